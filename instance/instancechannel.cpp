/*
 * Implements the starting side of the per-user channel with POSIX calls. FindInstanceChannel picks
 * a private runtime folder and derives the socket and lock paths in it. ClaimOrHandOver takes the
 * lock file and tries to connect to a server on the socket. If one answers, it sends its open
 * frames one by one, each waiting for an acknowledgement; if none of this user serves, it unlinks
 * the socket path and binds a new listening socket while still holding the lock. Descriptor and
 * FileLock close their descriptors on scope exit, so early returns release them.
 */
#include "instance/instancechannel.h"

#include "instance/handoff.h"

#include <QDir>
#include <QFile>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <utility>

namespace tavolin {

namespace {

using Clock = std::chrono::steady_clock;

QString systemError(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

// A folder that belongs to the user and that nobody else may enter. `lstat` is used so
// that a link planted in a shared folder is never followed.
bool isPrivateFolder(const QByteArray& path, uid_t uid, bool followLinks) {
    // The mode test requires every group and other permission bit to be clear, so a folder with
    // mode 0700 passes and one with 0750 fails.
    struct stat st {};
    const int rc = followLinks ? ::stat(path.constData(), &st) : ::lstat(path.constData(), &st);
    return rc == 0 && S_ISDIR(st.st_mode) && st.st_uid == uid && (st.st_mode & 077) == 0;
}

std::optional<QString> ownTempFolder(const QString& tempFolder, uid_t uid, QString& problem) {
    const QString folder = QDir(tempFolder).filePath(QStringLiteral("tavolin-%1").arg(uid));
    const QByteArray path = QFile::encodeName(folder);
    // EEXIST is accepted so that a folder left by an earlier start is reused; the checks below
    // decide whether it can be used.
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST) {
        problem = QStringLiteral("cannot create %1: %2").arg(folder, systemError(errno));
        return std::nullopt;
    }
    struct stat st {};
    // lstat makes a link at this path fail the folder test, and the owner check refuses a folder
    // that another user created first.
    if (::lstat(path.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != uid) {
        problem = QStringLiteral("%1 is not a folder of this user").arg(folder);
        return std::nullopt;
    }
    // A folder of this user with looser bits is narrowed to 0700 and then checked once more.
    if ((st.st_mode & 077) != 0 && ::chmod(path.constData(), 0700) != 0) {
        problem = QStringLiteral("cannot make %1 private: %2").arg(folder, systemError(errno));
        return std::nullopt;
    }
    if (!isPrivateFolder(path, uid, false)) {
        problem = QStringLiteral("%1 is not private").arg(folder);
        return std::nullopt;
    }
    return folder;
}

bool fillAddress(const QString& path, sockaddr_un& addr) {
    const QByteArray bytes = QFile::encodeName(path);
    std::memset(&addr, 0, sizeof addr);
    addr.sun_family = AF_UNIX;
    // sun_path must keep a terminating NUL, so a path whose encoded length equals or exceeds the
    // array is refused; the memset leaves that NUL in place.
    if (static_cast<size_t>(bytes.size()) >= sizeof addr.sun_path)
        return false;
    std::memcpy(addr.sun_path, bytes.constData(), static_cast<size_t>(bytes.size()));
    return true;
}

// An exclusive lock on the lock file; released when it goes out of scope.
class FileLock {
public:
    ~FileLock() { release(); }
    // O_NOFOLLOW makes open fail on a link at the lock path. flock is tried without blocking every
    // 10 ms until the deadline, so a lock held by another start delays this one by about timeoutMs
    // at most.
    bool acquire(const QString& path, int timeoutMs) {
        fd_ = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW,
                     0600);
        if (fd_ < 0)
            return false;
        const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
        while (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
            // Only EWOULDBLOCK, a lock held elsewhere, and EINTR are retried; any other error
            // gives up at once and closes the file.
            if ((errno != EWOULDBLOCK && errno != EINTR) || Clock::now() >= deadline) {
                release();
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return true;
    }
    void release() {
        if (fd_ >= 0)
            ::close(fd_); // closing drops the lock
        fd_ = -1;
    }

private:
    int fd_ = -1;
};

// Owns one file descriptor and closes it on destruction; take() hands ownership out so the
// destructor no longer closes it.
class Descriptor {
public:
    explicit Descriptor(int fd = -1) : fd_(fd) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    int get() const { return fd_; }
    int take() { return std::exchange(fd_, -1); }
    void reset(int fd) {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = fd;
    }

private:
    int fd_;
};

enum class Reach { Connected, NoServer, NotOurs, Unreachable };

// The socket file is inspected before connecting: a missing file or one that is not a socket means
// NoServer, and a socket owned by another uid is NotOurs, so it is never connected to.
Reach connectTo(const QString& socketPath, int timeoutMs, Descriptor& out) {
    struct stat st {};
    if (::lstat(QFile::encodeName(socketPath).constData(), &st) != 0 || !S_ISSOCK(st.st_mode))
        return Reach::NoServer;
    if (st.st_uid != ::getuid())
        return Reach::NotOurs;
    sockaddr_un addr{};
    if (!fillAddress(socketPath, addr))
        return Reach::Unreachable;
    Descriptor fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (fd.get() < 0)
        return Reach::Unreachable;
    // A full queue of new connections makes connect wait; this bounds the wait.
    timeval tv{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
    ::setsockopt(fd.get(), SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
    // ECONNREFUSED means a socket file with no listener, as a crash leaves behind, and is treated
    // like no file at all so the caller replaces it.
    if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
        if (errno == ECONNREFUSED || errno == ENOENT)
            return Reach::NoServer;
        return Reach::Unreachable;
    }
    // Checking the listening process's uid as well refuses a server run by another user even when
    // the socket file belongs to this one.
    const std::optional<uid_t> peer = PeerUid(fd.get());
    if (!peer || *peer != ::getuid())
        return Reach::NotOurs;
    ::fcntl(fd.get(), F_SETFL, ::fcntl(fd.get(), F_GETFL) | O_NONBLOCK);
    out.reset(fd.take());
    return Reach::Connected;
}

enum class Delivery { Acked, Closed, TimedOut };

// Clamped at 0 so a passed deadline makes poll return at once; a negative timeout would make poll
// wait without limit.
int msLeft(Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    return static_cast<int>(std::max<long long>(0, left.count()));
}

// Writes one request and waits for its acknowledgement.
Delivery exchange(int fd, const QByteArray& frame, int timeoutMs) {
    // One deadline covers both writing the frame and reading the answer, so timeouts.answer is the
    // total allowed for each request.
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    qsizetype written = 0;
    while (written < frame.size()) {
        const ssize_t n = ::send(fd, frame.constData() + written,
                                 static_cast<size_t>(frame.size() - written), MSG_NOSIGNAL);
        if (n > 0) {
            written += n;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
            return Delivery::Closed;
        // Reached when the send buffer is full; waits for room until the deadline, and a poll
        // result of 0 means the server did not read in time.
        pollfd p{fd, POLLOUT, 0};
        if (::poll(&p, 1, msLeft(deadline)) == 0)
            return Delivery::TimedOut;
    }
    handoff::FrameReader reader;
    // An acknowledgement is a bare 12-byte header, which usually arrives in one read; the reader
    // still copes with it arriving in pieces.
    char buffer[64];
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, msLeft(deadline));
        if (ready == 0)
            return Delivery::TimedOut;
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            return Delivery::Closed;
        }
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK))
            continue;
        if (n <= 0)
            return Delivery::Closed;
        switch (reader.feed(QByteArrayView(buffer, n))) {
        case handoff::FrameReader::State::NeedMore:
            continue;
        case handoff::FrameReader::State::Invalid:
            return Delivery::Closed;
        case handoff::FrameReader::State::Complete:
            // Only an Ack frame with an empty payload counts; any other complete frame is handled
            // like a closed connection.
            return reader.kind() == handoff::Kind::Ack && reader.payload().isEmpty()
                       ? Delivery::Acked
                       : Delivery::Closed;
        }
    }
}

// Binds under a umask of 077 so the socket file has no group or other bits from the moment it
// appears, and then sets 0600 on it as well. The listen backlog of 64 is how many connections may
// wait to be accepted.
int bindAndListen(const QString& socketPath, QString& problem) {
    sockaddr_un addr{};
    if (!fillAddress(socketPath, addr)) {
        problem = QStringLiteral("the socket path %1 is too long").arg(socketPath);
        return -1;
    }
    Descriptor fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (fd.get() < 0) {
        problem = systemError(errno);
        return -1;
    }
    // The socket file is created for the user alone.
    const mode_t oldMask = ::umask(077);
    const int bound = ::bind(fd.get(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
    // errno is captured right after bind so the message reports bind's error and not one from a
    // later call.
    const int bindError = errno;
    ::umask(oldMask);
    if (bound != 0 || ::listen(fd.get(), 64) != 0) {
        problem = QStringLiteral("cannot serve on %1: %2")
                      .arg(socketPath, systemError(bound != 0 ? bindError : errno));
        return -1;
    }
    ::chmod(addr.sun_path, 0600);
    return fd.take();
}

InstanceRole alone(const QString& why, const QStringList& paths) {
    InstanceRole role;
    role.kind = InstanceRole::Kind::Alone;
    role.note = why;
    role.paths = paths;
    return role;
}

} // namespace

ChannelLookup FindInstanceChannel(const RuntimeFolderQuery& query) {
    ChannelLookup result;
    QString folder;
    const QByteArray xdg = QFile::encodeName(query.xdgRuntimeDir);
    // XDG_RUNTIME_DIR is used only when it is set, absolute and private to the uid; any other
    // value falls back to a folder in the temp folder.
    if (!xdg.isEmpty() && xdg.startsWith('/') && isPrivateFolder(xdg, query.uid, true)) {
        folder = query.xdgRuntimeDir;
    } else {
        const std::optional<QString> own =
            ownTempFolder(query.tempFolder, query.uid, result.problem);
        if (!own)
            return result;
        folder = *own;
    }
    const QDir dir(folder);
    InstanceChannel channel{folder,
                            dir.filePath(QStringLiteral("tavolin-%1.socket").arg(query.uid)),
                            dir.filePath(QStringLiteral("tavolin-%1.lock").arg(query.uid))};
    // The socket path length is checked here so a path too long for sun_path is reported before
    // any lock or socket is tried.
    sockaddr_un addr{};
    if (!fillAddress(channel.socketPath, addr)) {
        result.problem = QStringLiteral("the socket path %1 is too long").arg(channel.socketPath);
        return result;
    }
    result.channel = channel;
    return result;
}

ChannelLookup FindInstanceChannel() {
    return FindInstanceChannel(
        {qEnvironmentVariable("XDG_RUNTIME_DIR"), QDir::tempPath(), ::getuid()});
}

// SO_PEERCRED gives the credentials of the process at the other end; a failing call or an
// unexpected size yields nullopt.
std::optional<uid_t> PeerUid(int socketFd) {
    ucred cred{};
    socklen_t size = sizeof cred;
    if (::getsockopt(socketFd, SOL_SOCKET, SO_PEERCRED, &cred, &size) != 0 || size != sizeof cred)
        return std::nullopt;
    return cred.uid;
}

InstanceRole ClaimOrHandOver(const InstanceChannel& channel, const QStringList& paths,
                             const InstanceTimeouts& timeouts) {
    QStringList tooLong;
    const QList<handoff::OpenFrame> frames = handoff::EncodeOpenRequests(paths, &tooLong);
    qsizetype delivered = 0;
    // What this start opens itself when it does not hand everything over.
    const auto leftOver = [&] {
        // Paths of frames already acknowledged are left out: with frames A, B and C and only A
        // acknowledged, the result is the paths of B and C. With nothing delivered, it is every
        // requested path, those refused as too long included.
        if (delivered == 0)
            return paths;
        QStringList left;
        for (qsizetype i = delivered; i < frames.size(); ++i)
            left += frames[i].paths;
        return left;
    };
    // A server that closes without answering may be ending; then a later attempt finds
    // the socket gone and serves itself.
    for (int attempt = 0; attempt < 3; ++attempt) {
        // Each attempt takes the lock anew; it is released at the end of the iteration or on
        // return.
        FileLock lock;
        if (!lock.acquire(channel.lockPath, timeouts.lock))
            return alone(QStringLiteral("another start of Tavolin holds %1").arg(channel.lockPath),
                         leftOver());
        Descriptor fd;
        switch (connectTo(channel.socketPath, timeouts.connect, fd)) {
        case Reach::Connected: {
            // Released once a server is reached, so other starts are not held up while this one
            // sends its frames.
            lock.release();
            Delivery result = Delivery::Acked;
            // Frames go out in order and sending stops at the first one not acknowledged;
            // delivered then counts the acknowledged frames.
            while (delivered < frames.size() &&
                   (result = exchange(fd.get(), frames[delivered].bytes, timeouts.answer)) ==
                       Delivery::Acked)
                ++delivered;
            if (result == Delivery::Acked) {
                InstanceRole role;
                role.kind = InstanceRole::Kind::HandedOver;
                if (!tooLong.isEmpty())
                    role.note = QStringLiteral("paths that cannot be handed to the running window "
                                               "(too long, or not UTF-8): ") +
                                tooLong.join(u' ');
                return role;
            }
            // A timeout ends the attempts, while a closed connection falls through to the next
            // attempt, which may find the socket gone.
            if (result == Delivery::TimedOut)
                return alone(QStringLiteral("the running Tavolin does not answer"), leftOver());
            continue;
        }
        case Reach::Unreachable:
            return alone(
                QStringLiteral("cannot reach the running Tavolin at %1").arg(channel.socketPath),
                leftOver());
        case Reach::NoServer:
        case Reach::NotOurs:
            break;
        }
        // Nobody of this user serves: whatever is at the path (a socket left by a crash,
        // a stray file, a socket of another user) is replaced, never written to.
        ::unlink(QFile::encodeName(channel.socketPath).constData());
        QString problem;
        // Binding happens while the lock is still held, so a start waiting for the lock then finds
        // this socket and connects to it.
        const int listenFd = bindAndListen(channel.socketPath, problem);
        if (listenFd < 0)
            return alone(problem, leftOver());
        InstanceRole role;
        role.kind = InstanceRole::Kind::First;
        role.listenFd = listenFd;
        role.paths = leftOver();
        return role;
    }
    // Reached after three closed connections in a row; the start then opens its remaining paths on
    // its own.
    return alone(QStringLiteral("the running Tavolin closed the connection"), leftOver());
}

} // namespace tavolin
