// Encoding a document's UTF-8 text into the bytes of its file.
#include "codec/codepages.h"
#include "codec/convert.h"
#include "codec/detect.h"
#include "codec/textfile.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace tavolin {

namespace {

constexpr std::size_t kPiece = std::size_t{1} << 20; // the text is encoded a piece at a time

// The end of the piece that starts at `from`: about kPiece bytes, on a character boundary.
std::size_t PieceEnd(std::string_view text, std::size_t from) {
    if (text.size() - from <= kPiece) {
        return text.size();
    }
    std::size_t end = from + kPiece;
    for (int back = 0; back < 3 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80; ++back) {
        --end;
    }
    return end;
}

constexpr std::size_t kLinesPerReport = 131072;

// The line endings in a piece (CR LF counted once); next is the byte after the piece.
std::size_t LineEnds(std::string_view piece, char next) {
    const char* p = piece.data();
    const char* end = p + piece.size();
    auto n = static_cast<std::size_t>(std::count(p, end, '\n'));
    // A CR ends a line of its own unless an LF follows.
    for (const void* q = std::memchr(p, '\r', piece.size()); q != nullptr;) {
        const char* cr = static_cast<const char*>(q);
        char after = cr + 1 < end ? cr[1] : next;
        n += after != '\n';
        q = std::memchr(cr + 1, '\r', static_cast<std::size_t>(end - cr - 1));
    }
    return n;
}

// The first line index from `from` on at which progress is reported.
std::size_t NextReport(std::size_t from) {
    constexpr std::size_t half = kLinesPerReport / 2;
    if (from <= half) {
        return half;
    }
    return half + (from - half + kLinesPerReport - 1) / kLinesPerReport * kLinesPerReport;
}

} // namespace

std::string EncodeText(std::string_view utf8, const EncodingState& state,
                       const ProgressFn& progress) {
    bool withMark = SaveBomFlag(state);
    auto encoder =
        detail::MakeFileEncoder(state.Encoding, state.CodePage, ConvErrorMode::cemRaise, true);
    std::string out;
    out.reserve(utf8.size() * CodeUnitBytes(state.Encoding) + 4 + state.TrailingBytes.size());
    if (withMark) {
        out.append(ByteOrderMark(state.Encoding));
    } else if (state.Encoding == cEncAnsi && state.CodePage == eidUTF8BOM && !utf8.empty()) {
        out.append(ByteOrderMark(cEncUTF8));
    }
    // Progress every 131,072 lines, half-way through each such stretch: the lines of
    // every piece are counted first, for the total.
    std::vector<std::size_t> pieceLines;
    std::size_t lines = 1;
    for (std::size_t pos = 0; progress && pos < utf8.size();) {
        std::size_t end = PieceEnd(utf8, pos);
        pieceLines.push_back(
            LineEnds(utf8.substr(pos, end - pos), end < utf8.size() ? utf8[end] : '\0'));
        lines += pieceLines.back();
        pos = end;
    }
    std::size_t line = 0;
    std::size_t pos = 0;
    for (std::size_t piece = 0; pos < utf8.size(); ++piece) {
        std::size_t end = PieceEnd(utf8, pos);
        encoder->Encode(utf8.substr(pos, end - pos), out);
        if (progress) {
            std::size_t before = line;
            line += pieceLines[piece];
            for (std::size_t at = NextReport(before); at <= line && at < lines;
                 at += kLinesPerReport) {
                progress(static_cast<int>(at * 100 / lines));
            }
        }
        pos = end;
    }
    encoder->Finish(out);
    if (state.Encoding != cEncAnsi && state.Encoding != cEncUTF8) {
        out.append(state.TrailingBytes);
    }
    if (progress) {
        progress(0);
    }
    return out;
}

} // namespace tavolin
