#include "instance/handoff.h"

#include "documents/filenames.h"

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

QByteArray frame(Kind kind, const QByteArray& payload, quint16 version = kVersion) {
    QByteArray out;
    out.reserve(kHeaderSize + payload.size());
    appendU32(out, kMagic);
    appendU16(out, version);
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

OpenFrame openFrame(const QList<QByteArray>& encoded, const QStringList& paths,
                    const QByteArray& token) {
    QByteArray payload;
    appendU32(payload, static_cast<quint32>(encoded.size()));
    for (const QByteArray& path : encoded) {
        appendU32(payload, static_cast<quint32>(path.size()));
        payload += path;
    }
    appendU32(payload, static_cast<quint32>(token.size()));
    payload += token;
    return {frame(Kind::Open, payload), paths};
}

} // namespace

QList<OpenFrame> EncodeOpenRequests(const QStringList& paths, QStringList* tooLong,
                                    const QByteArray& activationToken) {
    const QByteArray token = static_cast<quint64>(activationToken.size()) <= kMaxTokenBytes
                                 ? activationToken
                                 : QByteArray();
    const qsizetype fixedSize = 8 + token.size(); // the count and the token
    QList<OpenFrame> frames;
    QList<QByteArray> current;
    QStringList currentPaths;
    qsizetype currentSize = fixedSize;
    for (const QString& path : paths) {
        const QByteArray name = EncodeFileName(path);
        if (static_cast<quint64>(name.size()) > kMaxPathBytes) {
            if (tooLong)
                *tooLong << path;
            continue;
        }
        const qsizetype size = 4 + name.size();
        if (!current.isEmpty() && (current.size() == kMaxPathsPerFrame ||
                                   static_cast<quint64>(currentSize + size) > kMaxPayload)) {
            frames << openFrame(current, currentPaths, token);
            current.clear();
            currentPaths.clear();
            currentSize = fixedSize;
        }
        current << name;
        currentPaths << path;
        currentSize += size;
    }
    if (!current.isEmpty() || frames.isEmpty())
        frames << openFrame(current, currentPaths, token);
    return frames;
}

QByteArray EncodeAck(quint16 version) {
    return frame(Kind::Ack, {}, version);
}

FrameReader::State FrameReader::fail(const QString& why) {
    error_ = why;
    buffer_.clear();
    payload_.clear();
    return state_ = State::Invalid;
}

void FrameReader::reset() {
    *this = FrameReader();
}

FrameReader::State FrameReader::feed(QByteArrayView bytes) {
    if (state_ != State::NeedMore) {
        if (state_ == State::Complete)
            rest_.append(bytes.data(), bytes.size());
        return state_;
    }
    buffer_.append(bytes.data(), bytes.size());
    if (!headerDone_) {
        if (buffer_.size() < kHeaderSize)
            return state_;
        const char* p = buffer_.constData();
        if (readU32(p) != kMagic)
            return fail(QStringLiteral("not a Tavolin frame"));
        version_ = readU16(p + 4);
        if (version_ < kOldestVersion || version_ > kVersion)
            return fail(QStringLiteral("unknown version %1").arg(version_));
        const quint16 kind = readU16(p + 6);
        if (kind != static_cast<quint16>(Kind::Open) && kind != static_cast<quint16>(Kind::Ack))
            return fail(QStringLiteral("unknown kind %1").arg(kind));
        kind_ = static_cast<Kind>(kind);
        length_ = readU32(p + 8);
        if (length_ > kMaxPayload)
            return fail(QStringLiteral("payload of %1 bytes is over the limit").arg(length_));
        headerDone_ = true;
        buffer_.remove(0, kHeaderSize);
    }
    if (static_cast<quint64>(buffer_.size()) < length_)
        return state_;
    payload_ = buffer_.left(length_);
    rest_ = buffer_.mid(length_);
    buffer_.clear();
    return state_ = State::Complete;
}

std::optional<OpenRequest> DecodeOpenRequest(const QByteArray& payload, quint16 version) {
    const char* p = payload.constData();
    const quint64 size = static_cast<quint64>(payload.size());
    if (size < 4 || version < kOldestVersion || version > kVersion)
        return std::nullopt;
    const quint32 count = readU32(p);
    if (count > kMaxPathsPerFrame)
        return std::nullopt;
    quint64 at = 4;
    OpenRequest request;
    QStringList& paths = request.paths;
    paths.reserve(count);
    for (quint32 i = 0; i < count; ++i) {
        if (size - at < 4)
            return std::nullopt;
        const quint32 length = readU32(p + at);
        at += 4;
        if (length == 0 || length > kMaxPathBytes || size - at < length)
            return std::nullopt;
        const QByteArrayView bytes(p + at, length);
        at += length;
        if (bytes.front() != '/' || bytes.contains('\0'))
            return std::nullopt;
        if (version == 1) {
            QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
            QString path = decoder.decode(bytes);
            if (decoder.hasError())
                return std::nullopt;
            paths << path;
        } else {
            paths << DecodeFileName(bytes.toByteArray());
        }
    }
    if (version >= 2) {
        if (size - at < 4)
            return std::nullopt;
        const quint32 length = readU32(p + at);
        at += 4;
        if (length > kMaxTokenBytes || size - at < length)
            return std::nullopt;
        request.activationToken = QByteArray(p + at, length);
        at += length;
    }
    if (at != size)
        return std::nullopt;
    return request;
}

std::optional<QStringList> DecodePaths(const QByteArray& payload, quint16 version) {
    if (std::optional<OpenRequest> request = DecodeOpenRequest(payload, version))
        return request->paths;
    return std::nullopt;
}

} // namespace tavolin::handoff
