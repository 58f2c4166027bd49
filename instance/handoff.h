// The frames a later start and the running instance exchange over the user's local
// socket. A frame is a 12-byte header (magic "TVLN", version, kind, payload length,
// all big-endian) followed by its payload. An open request's payload is a path count
// and each path as a length and its UTF-8 bytes; an empty list asks the running
// window to come to the front. The running instance answers each accepted request
// with an acknowledgement frame without payload.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace tavolin::handoff {

inline constexpr quint32 kMagic = 0x54564C4E; // "TVLN"
inline constexpr quint16 kVersion = 1;
inline constexpr int kHeaderSize = 12;
inline constexpr quint32 kMaxPayload = 1u << 20;
inline constexpr quint32 kMaxPathsPerFrame = 4096;
inline constexpr quint32 kMaxPathBytes = 64u * 1024;

enum class Kind : quint16 { Open = 1, Ack = 2 };

// One open request: its bytes on the wire and the paths it carries.
struct OpenFrame {
    QByteArray bytes;
    QStringList paths;
};

// Open requests for the paths, split so that no frame passes the limits; an empty
// list gives one frame without paths. Paths longer than kMaxPathBytes in UTF-8 are
// left out and listed in `tooLong`, and so is a name whose bytes are not UTF-8.
QList<OpenFrame> EncodeOpenRequests(const QStringList& paths, QStringList* tooLong = nullptr);
QByteArray EncodeAck();

// Reads one frame from a byte stream fed in pieces of any size. After Complete or
// Invalid the reader stays in that state until reset().
class FrameReader {
public:
    enum class State { NeedMore, Complete, Invalid };

    State feed(QByteArrayView bytes);
    void reset();
    State state() const { return state_; }
    Kind kind() const { return kind_; }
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
    quint32 length_ = 0;
    bool headerDone_ = false;
    QString error_;
};

// The paths of an open request's payload; nullopt when the payload is malformed
// (counts or sizes that do not add up, bytes left over, invalid UTF-8, a NUL, an empty
// or relative path, a path over the limit).
std::optional<QStringList> DecodePaths(const QByteArray& payload);

} // namespace tavolin::handoff
