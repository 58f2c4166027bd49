// The journal's records: building them, and reading a document's file back.
#include "journal/files.h"
#include "journal/journal.h"

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

namespace tavolin::journal {

namespace {

// The largest body a reader accepts: a document's text stays below 2 GiB.
constexpr std::uint64_t kMaxBody = std::numeric_limits<std::int32_t>::max();

// Zlib's crc32 takes lengths as uInt, so the bytes go in 1 GiB pieces. Passing an earlier result
// as start continues a checksum, so Crc(b, Crc(a)) equals the checksum of a followed by b; start 0
// is crc32's own initial value.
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
// Little endian, low byte first: 0x01020304 goes out as 04 03 02 01, the order Cursor::Number
// reads back.
void Put32(std::string& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}
void Put64(std::string& out, std::uint64_t v) {
    for (int i = 0; i < 8; ++i)
        out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}
// A u32 length, then the raw bytes, as Cursor::Bytes reads them.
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
    // Once failed is set, every later read yields 0, so a decoder can read all its fields and test
    // failed once at the end. at_ never passes the size, so the subtraction cannot wrap.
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
    // Takes everything left and never fails, even when nothing is left.
    std::string_view Rest() {
        std::string_view r = bytes_.substr(at_);
        at_ = bytes_.size();
        return r;
    }
    // The length comes first; one that claims more bytes than are left fails the cursor instead of
    // reading past the end.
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
    // The checksum covers the kind byte, then the payload, continued through Crc's start; the
    // length counts the kind byte too, so a Delete record (8-byte payload) has length 9 and takes
    // 17 bytes in all.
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

// Fields are read in the order MetaRecord writes them, so the two change together. Enum bytes are
// checked against the largest known value before they are cast.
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
    // Each selection takes 8 bytes, so a count above payload.size() / 8 cannot be real and is
    // refused before reserve: a 100-byte payload allows at most 12.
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
    // AtEnd refuses a payload with bytes left over, and the kept odd tail holds at most 3 bytes.
    if (c.failed || !c.AtEnd() || encoding > cEnc32BE || codePage >= kEncConvIdCount ||
        lineEnd > cEndMac || m.encoding.TrailingBytes.size() > 3)
        return std::nullopt;
    m.encoding.Encoding = static_cast<TATFileEncoding>(encoding);
    m.encoding.CodePage = static_cast<TEncConvId>(codePage);
    m.encoding.DefaultLineEnd = static_cast<TATLineEnds>(lineEnd);
    return m;
}

// Where the reader takes a document's bytes from.
class Source {
public:
    virtual ~Source() = default;
    // The next n bytes (valid until the next call), fewer only at the end.
    virtual std::string_view Take(std::size_t n) = 0;
    virtual std::uint64_t Remaining() const = 0;
    // Whether Take hands out views of bytes already in memory (a whole record can then
    // be checked before any of it is used).
    virtual bool InMemory() const = 0;
};

class MemorySource : public Source {
public:
    explicit MemorySource(std::string_view bytes) : bytes_(bytes) {}
    // substr clamps n, so fewer bytes come back only at the end.
    std::string_view Take(std::size_t n) override {
        const std::string_view r = bytes_.substr(0, n);
        bytes_.remove_prefix(r.size());
        return r;
    }
    std::uint64_t Remaining() const override { return bytes_.size(); }
    bool InMemory() const override { return true; }

private:
    std::string_view bytes_;
};

class FileSource : public Source {
public:
    FileSource(int fd, std::uint64_t size) : fd_(fd), left_(size) {}
    // The returned view points into buf_, which the next call reuses.
    std::string_view Take(std::size_t n) override {
        n = static_cast<std::size_t>(std::min<std::uint64_t>(n, left_));
        buf_.resize(n);
        std::size_t at = 0;
        while (at < n) {
            const ssize_t got = ::read(fd_, buf_.data() + at, n - at);
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                break;
            at += static_cast<std::size_t>(got);
        }
        // A file shorter than its stat size sets Remaining to 0, so the parse loop stops at the
        // next test.
        if (at < n)
            left_ = 0; // shorter than it said: what follows is not there
        else
            left_ -= n;
        buf_.resize(at);
        return buf_;
    }
    std::uint64_t Remaining() const override { return left_; }
    bool InMemory() const override { return false; }

private:
    int fd_;
    std::uint64_t left_;
    std::string buf_;
};

// Reads records from the source, replaying the text into the sink (none: only its
// length is followed), until the first record that cannot be used.
ParsedDocument Parse(Source& src, EditableTextSink* sink) {
    ParsedDocument out;
    // The size is taken before the first Take, since Remaining shrinks as bytes are taken.
    const std::uint64_t total = src.Remaining();
    if (src.Remaining() < kMagic.size() || src.Take(kMagic.size()) != kMagic) {
        // An empty file is not damaged; any other file without the magic is.
        out.damaged = total != 0;
        return out;
    }
    out.headerOk = true;
    std::uint64_t at = kMagic.size();
    out.goodBytes = at;
    std::uint64_t size = 0; // of the text
    // Fewer than 9 bytes cannot hold a head (8) and a kind byte (1); they are left and counted as
    // damage below.
    while (src.Remaining() >= 9) {
        Cursor head(src.Take(8));
        const std::uint64_t length = head.U32();
        const std::uint32_t crc = head.U32();
        // Length 0 would leave no kind byte; a length larger than what remains is a record cut
        // short.
        if (length == 0 || length > kMaxBody || length > src.Remaining())
            break;
        const auto k = static_cast<unsigned char>(src.Take(1)[0]);
        const auto kind = static_cast<RecordKind>(k);
        const std::uint64_t payloadBytes = length - 1;
        // The sum starts from the kind byte, as Head seeds it.
        std::uint32_t sum = Crc(std::string_view(reinterpret_cast<const char*>(&k), 1));
        bool applied = false;
        if (kind == RecordKind::Text && !src.InMemory()) {
            // A whole text is never held twice: it goes into the sink as it is read,
            // and a checksum that then fails leaves no text.
            if (sink) {
                sink->Clear();
                sink->Reserve(static_cast<std::size_t>(payloadBytes));
            }
            constexpr std::size_t kPiece = std::size_t{1} << 22;
            for (std::uint64_t left = payloadBytes; left > 0;) {
                const std::string_view piece =
                    src.Take(static_cast<std::size_t>(std::min<std::uint64_t>(kPiece, left)));
                // An empty piece means the file ended early; the sum then fails below.
                if (piece.empty())
                    break;
                sum = Crc(piece, sum);
                if (sink)
                    sink->Append(piece);
                left -= piece.size();
            }
            if (sum != crc) {
                // The sink was cleared and holds part of a text, so hasText is dropped even when
                // an earlier Text record had been read.
                out.hasText = false;
                break;
            }
            applied = true;
        } else {
            const std::string_view payload = src.Take(static_cast<std::size_t>(payloadBytes));
            // A payload cut short or a wrong checksum ends reading before the record is used.
            if (payload.size() != payloadBytes || Crc(payload, sum) != crc)
                break;
            switch (kind) {
            case RecordKind::Meta:
                // A Meta that passes its checksum but fails to decode still ends reading.
                if (auto meta = DecodeMeta(payload)) {
                    out.meta = std::move(meta);
                    applied = true;
                }
                break;
            case RecordKind::Text:
                if (sink) {
                    sink->Clear();
                    sink->Reserve(payload.size());
                    sink->Append(payload);
                }
                applied = true;
                break;
            case RecordKind::Insert: {
                Cursor c(payload);
                const std::uint32_t pos = c.U32();
                // An Insert needs a text before it and a position within it. With fewer than 4
                // payload bytes the cursor has failed, and && stops before payload.size() - 4 is
                // taken. The size is also kept within int32: text 10 bytes, 3 inserted at 10 gives
                // 13; position 11 is refused.
                if (out.hasText && !c.failed && pos <= size &&
                    payload.size() - 4 <= std::numeric_limits<std::int32_t>::max() - size) {
                    const std::string_view bytes = c.Rest();
                    if (sink)
                        sink->Insert(pos, bytes);
                    size += bytes.size();
                    applied = true;
                }
                break;
            }
            case RecordKind::Rewrite:
                // A Rewrite record in a document's file sets nothing, so reading ends there.
                break; // not in a document's journal
            case RecordKind::Delete: {
                Cursor c(payload);
                const std::uint32_t pos = c.U32();
                const std::uint32_t len = c.U32();
                // The payload must be exactly two u32s, and the range is checked as len <= size -
                // pos so that pos + len cannot wrap: with size 10, pos 7 len 3 leaves 7, while pos
                // 8 len 3 is refused.
                if (out.hasText && !c.failed && c.AtEnd() && pos <= size && len <= size - pos) {
                    if (sink)
                        sink->Delete(pos, len);
                    size -= len;
                    applied = true;
                }
                break;
            }
            }
        }
        if (!applied)
            break;
        // A Text record starts a new snapshot: its size (head and body) replaces the old one and
        // the log counts from 0. Meta records count in neither, so only edits make the log outgrow
        // the snapshot.
        if (kind == RecordKind::Text) {
            out.hasText = true;
            size = payloadBytes;
            out.snapshotBytes = static_cast<std::size_t>(length) + 8;
            out.logBytes = 0;
        } else if (kind != RecordKind::Meta) {
            out.logBytes += static_cast<std::size_t>(length) + 8;
        }
        at += 8 + length;
        // goodBytes advances only past records that were applied.
        out.goodBytes = static_cast<std::size_t>(at);
    }
    // Anything after the good prefix makes the file damaged, even a tail shorter than a head.
    out.damaged = out.goodBytes != total;
    // size is followed even without a sink, so the position checks hold while the text is only
    // checked.
    out.textBytes = static_cast<std::size_t>(size);
    return out;
}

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

// The order of these calls is the format that DecodeMeta reads back.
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

// Lets a caller write the 9 head bytes and then the text itself, without a second copy of a whole
// text joined to its head.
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
    // A MemorySource makes Parse check each Text record whole before it reaches the sink.
    MemorySource src(bytes);
    GapText text;
    ParsedDocument out = Parse(src, &text);
    if (out.hasText)
        out.text = text.Take();
    return out;
}

ParsedDocument ReadDocumentFile(const std::string& path, EditableTextSink* sink, int& error,
                                std::uint64_t upTo) {
    error = 0;
    Fd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
    struct stat st {};
    if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0) {
        error = errno == ELOOP ? EPERM : errno; // a symbolic link is not the user's file
        return {};
    }
    if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
        error = EPERM;
        return {};
    }
    // The source's size is the smaller of the file's size and upTo, so reading stops at upTo as if
    // the file ended there; a record cut at that point counts as damage.
    FileSource src(fd.get(), std::min<std::uint64_t>(static_cast<std::uint64_t>(st.st_size), upTo));
    return Parse(src, sink);
}

std::size_t CharacterBoundary(std::string_view text, std::size_t pos) {
    // Positions past the end are clamped to the text's length.
    pos = std::min(pos, text.size());
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    // A continuation byte belongs to the character of the lead byte before it when the
    // lead's sequence reaches this far (an undecodable byte stands alone).
    if (pos < text.size() && (byte(pos) & 0xC0) == 0x80) {
        for (std::size_t back = 1; back <= 3 && back <= pos; ++back) {
            const unsigned char b = byte(pos - back);
            if ((b & 0xC0) == 0x80)
                continue;
            // Example: in 61 C3 A9, position 2 is on A9; one byte back, C3 starts a 2-byte
            // sequence, which reaches this far, so the result is 1. In 61 A9 A9 at position 2, the
            // lead 61 has length 1 and the position stays.
            const std::size_t length = b >= 0xF0 && b <= 0xF7   ? 4
                                       : b >= 0xE0 && b <= 0xEF ? 3
                                       : b >= 0xC2 && b <= 0xDF ? 2
                                                                : 1;
            if (length > back)
                pos -= back;
            break;
        }
    }
    // Between the CR and LF of a pair the position moves before the CR: in "a\r\nb" 2 becomes 1.
    if (pos > 0 && pos < text.size() && text[pos - 1] == '\r' && text[pos] == '\n')
        --pos;
    return pos;
}

namespace {

// The same layout as the stamp fields in MetaRecord; GetStamp reads it back in this order.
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

// The journal member is not written into the record.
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
    // Anything without the magic yields nothing.
    if (!bytes.starts_with(kMagic))
        return std::nullopt;
    std::optional<InterruptedRewrite> last;
    std::size_t at = kMagic.size();
    // Each record that reads whole replaces the last; the first bad one ends the loop, and the
    // last good one before it is returned.
    while (bytes.size() - at >= 9) {
        Cursor head(bytes.substr(at, 8));
        const std::uint64_t length = head.U32();
        const std::uint32_t crc = head.U32();
        if (length == 0 || length > bytes.size() - at - 8)
            break;
        const std::string_view body = bytes.substr(at + 8, static_cast<std::size_t>(length));
        // Crc from 0 over the whole body equals the seeded sum that Head writes. Any kind other
        // than Rewrite ends reading.
        if (Crc(body) != crc || static_cast<RecordKind>(body[0]) != RecordKind::Rewrite)
            break;
        Cursor c(body.substr(1));
        InterruptedRewrite r;
        r.complete = c.U8() != 0;
        r.target = std::string(c.Bytes());
        r.backup = std::string(c.Bytes());
        r.before = GetStamp(c);
        r.after = GetStamp(c);
        // A record without a target or a backup name is not used.
        if (c.failed || !c.AtEnd() || r.target.empty() || r.backup.empty())
            break;
        last = std::move(r);
        at += 8 + static_cast<std::size_t>(length);
    }
    return last;
}

} // namespace tavolin::journal
