/*
 * Builds and parses the frames of the hand-off protocol. Small helpers write big-endian integers
 * and wrap a payload in the 12-byte header. EncodeOpenRequests packs paths into as many open
 * frames as the limits require, and EncodeAck makes an empty acknowledgement. On the reading side,
 * FrameReader gathers bytes until it has checked the header and holds the announced payload,
 * keeping any surplus in rest(). DecodePaths then checks an open payload field by field against
 * the same limits from the header.
 */
#include "instance/handoff.h"

#include <QStringDecoder>
#include <QtEndian>

namespace tavolin::handoff {

namespace {

void appendU32(QByteArray& out, quint32 value) {
    char bytes[4];
    qToBigEndian(value, bytes);
    out.append(bytes, 4);
}

void appendU16(QByteArray& out, quint16 value) {
    char bytes[2];
    qToBigEndian(value, bytes);
    out.append(bytes, 2);
}

// Fields go in the order magic, version, kind, payload length, which is 4+2+2+4 = kHeaderSize
// bytes; feed reads them back at offsets 0, 4, 6 and 8.
QByteArray frame(Kind kind, const QByteArray& payload) {
    QByteArray out;
    out.reserve(kHeaderSize + payload.size());
    appendU32(out, kMagic);
    appendU16(out, kVersion);
    appendU16(out, static_cast<quint16>(kind));
    appendU32(out, static_cast<quint32>(payload.size()));
    out += payload;
    return out;
}

quint32 readU32(const char* p) {
    return qFromBigEndian<quint32>(p);
}
quint16 readU16(const char* p) {
    return qFromBigEndian<quint16>(p);
}

// Payload layout is a 4-byte count, then for each path a 4-byte length and its bytes. Two paths of
// 5 and 7 bytes give 4 + (4+5) + (4+7) = 24 bytes. The QString paths travel beside the bytes so
// the caller knows which paths each frame carried.
OpenFrame openFrame(const QList<QByteArray>& encoded, const QStringList& paths) {
    QByteArray payload;
    appendU32(payload, static_cast<quint32>(encoded.size()));
    for (const QByteArray& path : encoded) {
        appendU32(payload, static_cast<quint32>(path.size()));
        payload += path;
    }
    return {frame(Kind::Open, payload), paths};
}

} // namespace

QList<OpenFrame> EncodeOpenRequests(const QStringList& paths, QStringList* tooLong) {
    QList<OpenFrame> frames;
    QList<QByteArray> current;
    QStringList currentPaths;
    // Starts at 4 for the path count every payload begins with; each path then adds 4 bytes for
    // its length plus its UTF-8 bytes.
    qsizetype currentSize = 4;
    for (const QString& path : paths) {
        const QByteArray utf8 = path.toUtf8();
        // A name whose bytes are not UTF-8 (kept as lone surrogates) has no UTF-8 form.
        const bool utf8Name = QString::fromUtf8(utf8) == path;
        // A refused path is skipped rather than failing the call, so the remaining paths still go
        // out.
        if (!utf8Name || static_cast<quint64>(utf8.size()) > kMaxPathBytes) {
            if (tooLong)
                *tooLong << path;
            continue;
        }
        const qsizetype size = 4 + utf8.size();
        // A frame is closed before a path that would be its 4097th or push the payload past
        // kMaxPayload. With 4097 paths of 10 bytes, the payload is 4 + 4096*14 = 57348 bytes, so
        // the count limit closes the first frame and the last path starts a second one.
        if (!current.isEmpty() && (current.size() == kMaxPathsPerFrame ||
                                   static_cast<quint64>(currentSize + size) > kMaxPayload)) {
            frames << openFrame(current, currentPaths);
            current.clear();
            currentPaths.clear();
            currentSize = 4;
        }
        current << utf8;
        currentPaths << path;
        currentSize += size;
    }
    // The frames.isEmpty() test makes an empty list, or one whose paths were all refused, still
    // yield one frame with count 0.
    if (!current.isEmpty() || frames.isEmpty())
        frames << openFrame(current, currentPaths);
    return frames;
}

QByteArray EncodeAck() {
    return frame(Kind::Ack, {});
}

// Clearing the buffers drops any partial data, and state_ stays Invalid, so later feed calls
// return at once until reset().
FrameReader::State FrameReader::fail(const QString& why) {
    error_ = why;
    buffer_.clear();
    payload_.clear();
    return state_ = State::Invalid;
}

// Assigning a fresh reader clears every field, rest_ and error_ included, so a caller must copy
// rest() before calling this.
void FrameReader::reset() {
    *this = FrameReader();
}

FrameReader::State FrameReader::feed(QByteArrayView bytes) {
    // After a complete frame, further bytes are kept in rest_ so nothing sent after the frame is
    // lost; an invalid reader ignores input.
    if (state_ != State::NeedMore) {
        if (state_ == State::Complete)
            rest_.append(bytes.data(), bytes.size());
        return state_;
    }
    buffer_.append(bytes.data(), bytes.size());
    // The header is parsed once, when at least 12 bytes have arrived. It is then removed, so
    // buffer_ afterwards holds only payload bytes.
    if (!headerDone_) {
        if (buffer_.size() < kHeaderSize)
            return state_;
        const char* p = buffer_.constData();
        if (readU32(p) != kMagic)
            return fail(QStringLiteral("not a Tavolin frame"));
        if (readU16(p + 4) != kVersion)
            return fail(QStringLiteral("unknown version %1").arg(readU16(p + 4)));
        const quint16 kind = readU16(p + 6);
        if (kind != static_cast<quint16>(Kind::Open) && kind != static_cast<quint16>(Kind::Ack))
            return fail(QStringLiteral("unknown kind %1").arg(kind));
        kind_ = static_cast<Kind>(kind);
        length_ = readU32(p + 8);
        // The announced length is checked as soon as the header is read, so a header announcing a
        // huge payload is refused before the reader waits for it.
        if (length_ > kMaxPayload)
            return fail(QStringLiteral("payload of %1 bytes is over the limit").arg(length_));
        headerDone_ = true;
        buffer_.remove(0, kHeaderSize);
    }
    if (static_cast<quint64>(buffer_.size()) < length_)
        return state_;
    // With length_ 10 and 15 bytes buffered, payload_ takes the first 10 bytes and rest_ the last
    // 5, the start of whatever follows on the stream.
    payload_ = buffer_.left(length_);
    rest_ = buffer_.mid(length_);
    buffer_.clear();
    return state_ = State::Complete;
}

std::optional<QStringList> DecodePaths(const QByteArray& payload) {
    const char* p = payload.constData();
    const quint64 size = static_cast<quint64>(payload.size());
    if (size < 4)
        return std::nullopt;
    // The count is bounded before reserve, so a forged count cannot ask for a huge allocation.
    const quint32 count = readU32(p);
    if (count > kMaxPathsPerFrame)
        return std::nullopt;
    quint64 at = 4;
    QStringList paths;
    paths.reserve(count);
    for (quint32 i = 0; i < count; ++i) {
        // Each check leaves at no greater than size, so size - at cannot wrap; this guards every
        // read against a truncated payload.
        if (size - at < 4)
            return std::nullopt;
        const quint32 length = readU32(p + at);
        at += 4;
        if (length == 0 || length > kMaxPathBytes || size - at < length)
            return std::nullopt;
        const QByteArrayView bytes(p + at, length);
        at += length;
        // front() is valid here because length is at least 1; only absolute paths without a NUL
        // byte are accepted.
        if (bytes.front() != '/' || bytes.contains('\0'))
            return std::nullopt;
        // Decoding with an error check, rather than a converting call that replaces bad bytes,
        // lets invalid UTF-8 refuse the whole payload.
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        QString path = decoder.decode(bytes);
        if (decoder.hasError())
            return std::nullopt;
        paths << path;
    }
    // Bytes left after the declared paths make the payload malformed as well.
    if (at != size)
        return std::nullopt;
    return paths;
}

} // namespace tavolin::handoff
