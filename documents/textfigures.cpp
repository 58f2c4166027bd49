/*
 * Counts CR bytes, CR LF pairs and lone-surrogate 3-byte forms in bytes that may arrive in pieces.
 * CountInside finds patterns lying wholly in one chunk by jumping between CR or ED bytes with
 * memchr. Feed first counts patterns that begin in the last two bytes of earlier chunks and end in
 * the new one, then adds CountInside, then keeps the chunk's last bytes for the next call.
 */
#include "documents/textfigures.h"

#include "documents/utf16.h"

#include <cstring>

namespace tavolin {

namespace {

// Patterns wholly inside one chunk.
ByteFigures CountInside(std::string_view s) {
    ByteFigures f;
    const char* p = s.data();
    const char* end = p + s.size();
    for (const char* q = p; q < end;) {
        q = static_cast<const char*>(std::memchr(q, '\r', static_cast<std::size_t>(end - q)));
        if (!q)
            break;
        ++f.cr;
        // A CR as the chunk's last byte is counted as a CR here, but its pair with a following LF
        // is counted only by Feed's join step.
        if (q + 1 < end && q[1] == '\n')
            ++f.crlf;
        ++q;
    }
    for (const char* q = p; q < end;) {
        q = static_cast<const char*>(std::memchr(q, 0xED, static_cast<std::size_t>(end - q)));
        if (!q)
            break;
        if (q + 2 < end && utf::IsSurrogateSeq(0xED, static_cast<unsigned char>(q[1]),
                                               static_cast<unsigned char>(q[2])))
            ++f.surrogates;
        ++q;
    }
    return f;
}

} // namespace

void FigureScanner::Feed(std::string_view chunk) {
    if (chunk.empty())
        return;
    // Patterns that start in the bytes kept from earlier chunks and end in this one.
    if (tailLen_ > 0) {
        unsigned char join[4];
        int n = 0;
        for (int i = 0; i < tailLen_; ++i)
            join[n++] = tail_[i];
        // A pattern that starts in the tail needs at most two more bytes, so the join buffer holds
        // at most four.
        for (std::size_t i = 0; i < chunk.size() && i < 2; ++i)
            join[n++] = static_cast<unsigned char>(chunk[i]);
        for (int start = 0; start < tailLen_; ++start) {
            // Requiring the pattern's last byte to lie in the new chunk skips patterns wholly
            // inside the tail, which were already counted; e.g. tail "x\r" with chunk "\n" counts
            // one CR LF at start 1.
            if (start + 1 < n && start + 1 >= tailLen_ && join[start] == '\r' &&
                join[start + 1] == '\n')
                ++figures_.crlf;
            if (start + 2 < n && start + 2 >= tailLen_ &&
                utf::IsSurrogateSeq(join[start], join[start + 1], join[start + 2]))
                ++figures_.surrogates;
        }
    }
    figures_ += CountInside(chunk);
    // Keep the last two bytes of everything fed so far.
    if (chunk.size() >= 2) {
        tail_[0] = static_cast<unsigned char>(chunk[chunk.size() - 2]);
        tail_[1] = static_cast<unsigned char>(chunk.back());
        // Two bytes are enough: a 3-byte surrogate form can begin at most two bytes before a
        // chunk.
        tailLen_ = 2;
    } else if (tailLen_ == 2) {
        tail_[0] = tail_[1];
        tail_[1] = static_cast<unsigned char>(chunk[0]);
    } else {
        tail_[tailLen_++] = static_cast<unsigned char>(chunk[0]);
    }
}

ByteFigures CountFigures(std::string_view bytes) {
    FigureScanner s;
    s.Feed(bytes);
    return s.Result();
}

} // namespace tavolin
