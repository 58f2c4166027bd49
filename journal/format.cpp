// The journal's records: building them, and reading a document's file back.
#include "journal/journal.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <zlib.h>

namespace tavolin::journal {

namespace {

// The largest body a reader accepts: a document's text stays below 2 GiB.
constexpr std::uint64_t kMaxBody = std::numeric_limits<std::int32_t>::max();

std::uint32_t Crc(std::string_view bytes, std::uint32_t start = 0) {
    uLong crc = start;
    // zlib takes lengths as uInt; feed it in pieces.
    constexpr std::size_t kPiece = std::size_t{1} << 30;
    for (std::size_t at = 0; at < bytes.size(); at += kPiece) {
        const std::size_t n = std::min(kPiece, bytes.size() - at);
        crc = crc32(crc, reinterpret_cast<const Bytef*>(bytes.data() + at), static_cast<uInt>(n));
    }
    return static_cast<std::uint32_t>(crc);
}

void Put8(std::string& out, std::uint8_t v) {
    out.push_back(static_cast<char>(v));
}
void Put32(std::string& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}
void Put64(std::string& out, std::uint64_t v) {
    for (int i = 0; i < 8; ++i)
        out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}
void PutBytes(std::string& out, std::string_view bytes) {
    Put32(out, static_cast<std::uint32_t>(bytes.size()));
    out.append(bytes);
}

// Reads fields from a body; any read past the end sets failed and yields zeros.
class Cursor {
public:
    explicit Cursor(std::string_view bytes) : bytes_(bytes) {}
    bool failed = false;
    bool AtEnd() const { return at_ == bytes_.size(); }
    std::uint64_t Number(int size) {
        if (failed || bytes_.size() - at_ < static_cast<std::size_t>(size)) {
            failed = true;
            return 0;
        }
        std::uint64_t v = 0;
        for (int i = 0; i < size; ++i)
            v |= std::uint64_t{static_cast<unsigned char>(bytes_[at_ + i])} << (8 * i);
        at_ += static_cast<std::size_t>(size);
        return v;
    }
    std::uint8_t U8() { return static_cast<std::uint8_t>(Number(1)); }
    std::uint32_t U32() { return static_cast<std::uint32_t>(Number(4)); }
    std::uint64_t U64() { return Number(8); }
    std::string_view Rest() {
        std::string_view r = bytes_.substr(at_);
        at_ = bytes_.size();
        return r;
    }
    std::string_view Bytes() {
        const std::uint32_t n = U32();
        if (failed || bytes_.size() - at_ < n) {
            failed = true;
            return {};
        }
        std::string_view r = bytes_.substr(at_, n);
        at_ += n;
        return r;
    }

private:
    std::string_view bytes_;
    std::size_t at_ = 0;
};

// The 9 bytes before a record's payload: length, checksum and kind.
std::string Head(RecordKind kind, std::string_view payload) {
    const auto k = static_cast<std::uint8_t>(kind);
    uLong crc = crc32(0L, Z_NULL, 0);
    crc = crc32(crc, &k, 1);
    std::string out;
    Put32(out, static_cast<std::uint32_t>(payload.size() + 1));
    Put32(out, Crc(payload, static_cast<std::uint32_t>(crc)));
    Put8(out, k);
    return out;
}

std::string Record(RecordKind kind, std::string_view payload) {
    std::string out = Head(kind, payload);
    out.append(payload);
    return out;
}

std::optional<DocumentMeta> DecodeMeta(std::string_view payload) {
    Cursor c(payload);
    DocumentMeta m;
    m.order = c.U32();
    m.untitled = c.U32();
    m.unsaved = c.U8() != 0;
    m.path = std::string(c.Bytes());
    const std::uint8_t encoding = c.U8();
    const std::uint8_t codePage = c.U8();
    m.encoding.Utf8Bom = c.U8() != 0;
    m.encoding.UnicodeBom = c.U8() != 0;
    const std::uint8_t lineEnd = c.U8();
    m.encoding.DetectOnLoad = c.U8() != 0;
    m.encoding.DetectDefaultUtf8 = c.U8() != 0;
    m.encoding.TrailingBytes = std::string(c.Bytes());
    m.stamp.exists = c.U8() != 0;
    m.stamp.device = c.U64();
    m.stamp.inode = c.U64();
    m.stamp.size = static_cast<std::int64_t>(c.U64());
    m.stamp.mtimeSec = static_cast<std::int64_t>(c.U64());
    m.stamp.mtimeNsec = static_cast<std::int64_t>(c.U64());
    const std::uint32_t count = c.U32();
    if (c.failed || count > payload.size() / 8)
        return std::nullopt;
    m.selections.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        ByteSelection s;
        s.caret = c.U32();
        s.anchor = c.U32();
        m.selections.push_back(s);
    }
    m.mainSelection = c.U32();
    if (c.failed || !c.AtEnd() || encoding > cEnc32BE || codePage >= kEncConvIdCount ||
        lineEnd > cEndMac || m.encoding.TrailingBytes.size() > 3)
        return std::nullopt;
    m.encoding.Encoding = static_cast<TATFileEncoding>(encoding);
    m.encoding.CodePage = static_cast<TEncConvId>(codePage);
    m.encoding.DefaultLineEnd = static_cast<TATLineEnds>(lineEnd);
    return m;
}

// The text being rebuilt: a gap buffer, so that a run of edits in one place costs
// what the edits cost, not the text's length each.
class GapText {
public:
    // The text copied once into a buffer with room for the edits that follow.
    explicit GapText(std::string_view text) {
        constexpr std::size_t kRoom = std::size_t{1} << 20;
        buf_.reserve(text.size() + kRoom);
        buf_.append(text);
        gapStart_ = buf_.size();
        buf_.resize(buf_.size() + kRoom);
        gapEnd_ = buf_.size();
    }
    std::size_t Size() const { return buf_.size() - (gapEnd_ - gapStart_); }
    void Insert(std::size_t pos, std::string_view bytes) {
        MoveGap(pos);
        if (gapEnd_ - gapStart_ < bytes.size())
            Grow(bytes.size());
        std::memcpy(buf_.data() + gapStart_, bytes.data(), bytes.size());
        gapStart_ += bytes.size();
    }
    void Delete(std::size_t pos, std::size_t length) {
        MoveGap(pos);
        gapEnd_ += length;
    }
    std::string Take() {
        MoveGap(Size());
        buf_.resize(gapStart_);
        return std::move(buf_);
    }

private:
    void MoveGap(std::size_t pos) {
        if (pos < gapStart_) {
            const std::size_t n = gapStart_ - pos;
            std::memmove(buf_.data() + gapEnd_ - n, buf_.data() + pos, n);
            gapStart_ -= n;
            gapEnd_ -= n;
        } else if (pos > gapStart_) {
            const std::size_t n = pos - gapStart_;
            std::memmove(buf_.data() + gapStart_, buf_.data() + gapEnd_, n);
            gapStart_ += n;
            gapEnd_ += n;
        }
    }
    void Grow(std::size_t need) {
        const std::size_t tail = buf_.size() - gapEnd_;
        const std::size_t extra = std::max(need, buf_.size() / 2 + 4096);
        buf_.resize(buf_.size() + extra);
        std::memmove(buf_.data() + gapEnd_ + extra, buf_.data() + gapEnd_, tail);
        gapEnd_ += extra;
    }
    std::string buf_;
    std::size_t gapStart_ = 0;
    std::size_t gapEnd_ = 0;
};

} // namespace

bool DocumentMeta::operator==(const DocumentMeta& o) const {
    const EncodingState& a = encoding;
    const EncodingState& b = o.encoding;
    return order == o.order && untitled == o.untitled && path == o.path && stamp == o.stamp &&
           selections == o.selections && mainSelection == o.mainSelection && unsaved == o.unsaved &&
           a.Encoding == b.Encoding && a.CodePage == b.CodePage && a.Utf8Bom == b.Utf8Bom &&
           a.UnicodeBom == b.UnicodeBom && a.DefaultLineEnd == b.DefaultLineEnd &&
           a.DetectOnLoad == b.DetectOnLoad && a.DetectDefaultUtf8 == b.DetectDefaultUtf8 &&
           a.TrailingBytes == b.TrailingBytes;
}

std::string MetaRecord(const DocumentMeta& m) {
    std::string p;
    Put32(p, m.order);
    Put32(p, m.untitled);
    Put8(p, m.unsaved ? 1 : 0);
    PutBytes(p, m.path);
    Put8(p, m.encoding.Encoding);
    Put8(p, m.encoding.CodePage);
    Put8(p, m.encoding.Utf8Bom ? 1 : 0);
    Put8(p, m.encoding.UnicodeBom ? 1 : 0);
    Put8(p, m.encoding.DefaultLineEnd);
    Put8(p, m.encoding.DetectOnLoad ? 1 : 0);
    Put8(p, m.encoding.DetectDefaultUtf8 ? 1 : 0);
    PutBytes(p, m.encoding.TrailingBytes);
    Put8(p, m.stamp.exists ? 1 : 0);
    Put64(p, m.stamp.device);
    Put64(p, m.stamp.inode);
    Put64(p, static_cast<std::uint64_t>(m.stamp.size));
    Put64(p, static_cast<std::uint64_t>(m.stamp.mtimeSec));
    Put64(p, static_cast<std::uint64_t>(m.stamp.mtimeNsec));
    Put32(p, static_cast<std::uint32_t>(m.selections.size()));
    for (const ByteSelection& s : m.selections) {
        Put32(p, s.caret);
        Put32(p, s.anchor);
    }
    Put32(p, m.mainSelection);
    return Record(RecordKind::Meta, p);
}

std::string TextRecord(std::string_view text) {
    return Record(RecordKind::Text, text);
}

std::string TextRecordHead(std::string_view text) {
    return Head(RecordKind::Text, text);
}

std::string InsertRecord(std::uint32_t pos, std::string_view bytes) {
    std::string p;
    p.reserve(bytes.size() + 4);
    Put32(p, pos);
    p.append(bytes);
    return Record(RecordKind::Insert, p);
}

std::string DeleteRecord(std::uint32_t pos, std::uint32_t length) {
    std::string p;
    Put32(p, pos);
    Put32(p, length);
    return Record(RecordKind::Delete, p);
}

ParsedDocument ParseDocument(std::string_view bytes) {
    ParsedDocument out;
    if (!bytes.starts_with(kMagic)) {
        out.damaged = !bytes.empty();
        return out;
    }
    out.headerOk = true;
    std::size_t at = kMagic.size();
    out.goodBytes = at;
    std::optional<GapText> text;
    while (at < bytes.size()) {
        if (bytes.size() - at < 9)
            break;
        Cursor head(bytes.substr(at, 8));
        const std::uint64_t length = head.U32();
        const std::uint32_t crc = head.U32();
        if (length == 0 || length > kMaxBody || length > bytes.size() - at - 8)
            break;
        const std::string_view body = bytes.substr(at + 8, static_cast<std::size_t>(length));
        if (Crc(body) != crc)
            break;
        const auto kind = static_cast<RecordKind>(static_cast<unsigned char>(body[0]));
        const std::string_view payload = body.substr(1);
        bool applied = false;
        switch (kind) {
        case RecordKind::Meta:
            if (auto meta = DecodeMeta(payload)) {
                out.meta = std::move(meta);
                applied = true;
            }
            break;
        case RecordKind::Text:
            text.emplace(payload);
            out.snapshotBytes = static_cast<std::size_t>(length) + 8;
            out.logBytes = 0;
            applied = true;
            break;
        case RecordKind::Insert: {
            Cursor c(payload);
            const std::uint32_t pos = c.U32();
            if (text && !c.failed && pos <= text->Size() &&
                payload.size() - 4 <= std::numeric_limits<std::int32_t>::max() - text->Size()) {
                text->Insert(pos, c.Rest());
                out.logBytes += static_cast<std::size_t>(length) + 8;
                applied = true;
            }
            break;
        }
        case RecordKind::Rewrite:
            break; // not in a document's journal
        case RecordKind::Delete: {
            Cursor c(payload);
            const std::uint32_t pos = c.U32();
            const std::uint32_t len = c.U32();
            if (text && !c.failed && c.AtEnd() && pos <= text->Size() &&
                len <= text->Size() - pos) {
                text->Delete(pos, len);
                out.logBytes += static_cast<std::size_t>(length) + 8;
                applied = true;
            }
            break;
        }
        }
        if (!applied)
            break;
        at += 8 + static_cast<std::size_t>(length);
        out.goodBytes = at;
    }
    out.damaged = out.goodBytes != bytes.size();
    if (text)
        out.text = text->Take();
    return out;
}

namespace {

void PutStamp(std::string& p, const FileStamp& s) {
    Put8(p, s.exists ? 1 : 0);
    Put64(p, s.device);
    Put64(p, s.inode);
    Put64(p, static_cast<std::uint64_t>(s.size));
    Put64(p, static_cast<std::uint64_t>(s.mtimeSec));
    Put64(p, static_cast<std::uint64_t>(s.mtimeNsec));
}

FileStamp GetStamp(Cursor& c) {
    FileStamp s;
    s.exists = c.U8() != 0;
    s.device = c.U64();
    s.inode = c.U64();
    s.size = static_cast<std::int64_t>(c.U64());
    s.mtimeSec = static_cast<std::int64_t>(c.U64());
    s.mtimeNsec = static_cast<std::int64_t>(c.U64());
    return s;
}

} // namespace

std::string RewriteRecord(const InterruptedRewrite& r) {
    std::string p;
    Put8(p, r.complete ? 1 : 0);
    PutBytes(p, r.target);
    PutBytes(p, r.backup);
    PutStamp(p, r.before);
    PutStamp(p, r.after);
    return Record(RecordKind::Rewrite, p);
}

std::optional<InterruptedRewrite> ParseRewrite(std::string_view bytes) {
    if (!bytes.starts_with(kMagic))
        return std::nullopt;
    std::optional<InterruptedRewrite> last;
    std::size_t at = kMagic.size();
    while (bytes.size() - at >= 9) {
        Cursor head(bytes.substr(at, 8));
        const std::uint64_t length = head.U32();
        const std::uint32_t crc = head.U32();
        if (length == 0 || length > bytes.size() - at - 8)
            break;
        const std::string_view body = bytes.substr(at + 8, static_cast<std::size_t>(length));
        if (Crc(body) != crc || static_cast<RecordKind>(body[0]) != RecordKind::Rewrite)
            break;
        Cursor c(body.substr(1));
        InterruptedRewrite r;
        r.complete = c.U8() != 0;
        r.target = std::string(c.Bytes());
        r.backup = std::string(c.Bytes());
        r.before = GetStamp(c);
        r.after = GetStamp(c);
        if (c.failed || !c.AtEnd() || r.target.empty() || r.backup.empty())
            break;
        last = std::move(r);
        at += 8 + static_cast<std::size_t>(length);
    }
    return last;
}

} // namespace tavolin::journal
