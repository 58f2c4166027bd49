// The frames a later start and the running instance exchange over the user's local
// socket. A frame is a 12-byte header (magic "TVLN", version, kind, payload length,
// all big-endian) followed by its payload. An empty list of paths asks the running
// window to come to the front.
// - Version 2 (written by this program): an open request's payload is a path count,
//   each path as a length and its bytes as the system holds the name (any bytes but
//   NUL, so a name that is not UTF-8 travels as it is), then the activation token of
//   the later start as a length and its bytes (empty when it has none).
// - Version 1 (read from starts of earlier releases): a path count and each path as a
//   length and its UTF-8 bytes; no token.
// The running instance answers a request with an acknowledgement frame without
// payload, in the request's version, once the window takes the request.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace tavolin::handoff {

inline constexpr quint32 kMagic = 0x54564C4E; // "TVLN"
inline constexpr quint16 kVersion = 2;
inline constexpr quint16 kOldestVersion = 1;
inline constexpr int kHeaderSize = 12;
inline constexpr quint32 kMaxPayload = 1u << 20;
inline constexpr quint32 kMaxPathsPerFrame = 4096;
inline constexpr quint32 kMaxPathBytes = 64u * 1024;
inline constexpr quint32 kMaxTokenBytes = 4096;

enum class Kind : quint16 { Open = 1, Ack = 2 };

// One open request: its bytes on the wire and the paths it carries.
struct OpenFrame {
    QByteArray bytes;
    QStringList paths;
};

// What an open request carries.
struct OpenRequest {
    QStringList paths;
    QByteArray activationToken;
    bool operator==(const OpenRequest&) const = default;
};

// Open requests for the paths, split so that no frame passes the limits; an empty
// list gives one frame without paths. Every frame carries the activation token (one
// over kMaxTokenBytes is left out). Names are written as the system's bytes
// (EncodeFileName); those longer than kMaxPathBytes are left out and listed in
// `tooLong`.
QList<OpenFrame> EncodeOpenRequests(const QStringList& paths, QStringList* tooLong = nullptr,
                                    const QByteArray& activationToken = {});
// The answer to a request of that version.
QByteArray EncodeAck(quint16 version = kVersion);

// Reads one frame from a byte stream fed in pieces of any size. After Complete or
// Invalid the reader stays in that state until reset().
class FrameReader {
public:
    enum class State { NeedMore, Complete, Invalid };

    State feed(QByteArrayView bytes);
    void reset();
    State state() const { return state_; }
    Kind kind() const { return kind_; }
    quint16 version() const { return version_; }
    const QByteArray& payload() const { return payload_; }
    // The bytes fed after the end of the completed frame.
    const QByteArray& rest() const { return rest_; }
    // Why the frame was refused (for the log of a test, never shown to the user).
    const QString& error() const { return error_; }

private:
    State fail(const QString& why);

    State state_ = State::NeedMore;
    QByteArray buffer_;
    QByteArray payload_;
    QByteArray rest_;
    Kind kind_ = Kind::Open;
    quint16 version_ = kVersion;
    quint32 length_ = 0;
    bool headerDone_ = false;
    QString error_;
};

// An open request's payload of that version, names decoded with DecodeFileName (bytes
// that are not UTF-8 become lone surrogates, so the file still opens); nullopt when the
// payload is malformed (counts or sizes that do not add up, bytes left over, a NUL,
// an empty or relative path, a path or token over the limit; in version 1 also
// invalid UTF-8).
std::optional<OpenRequest> DecodeOpenRequest(const QByteArray& payload, quint16 version = kVersion);
// Its paths alone.
std::optional<QStringList> DecodePaths(const QByteArray& payload, quint16 version = kVersion);

} // namespace tavolin::handoff
