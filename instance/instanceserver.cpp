#include "instance/instanceserver.h"

#include "instance/handoff.h"
#include "instance/instancechannel.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>
#include <cerrno>
#include <sys/socket.h>
#include <unistd.h>

namespace tavolin {

InstanceServer::InstanceServer(int listenFd, QObject* parent)
    : InstanceServer(listenFd, Limits{}, parent) {}

InstanceServer::InstanceServer(int listenFd, Limits limits, QObject* parent)
    : QObject(parent), server_(new QLocalServer(this)), limits_(limits) {
    if (!server_->listen(listenFd))
        ::close(listenFd);
    connect(server_, &QLocalServer::newConnection, this, &InstanceServer::acceptPending);
}

InstanceServer::~InstanceServer() {
    close();
}

bool InstanceServer::isListening() const {
    return server_->isListening();
}

void InstanceServer::close() {
    if (server_->isListening())
        server_->close(); // removes the socket file
}

void InstanceServer::acceptPending() {
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        const std::optional<uid_t> peer = PeerUid(static_cast<int>(socket->socketDescriptor()));
        if (!peer || *peer != ::getuid() || peers_ >= limits_.maxPeers) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        serve(socket);
    }
}

namespace {

// One connection's reader and deadline; lives as long as its socket.
struct Peer : QObject {
    Peer(QLocalSocket* socket, int timeoutMs)
        : QObject(socket), deadline(this), timeoutMs(timeoutMs) {
        deadline.setSingleShot(true);
    }
    handoff::FrameReader reader;
    QTimer deadline;
    int timeoutMs;
    // A request was passed on and waits for the window; the sender waits for its answer.
    bool awaiting = false;
};

} // namespace

bool HandOffRequest::senderGone() const {
    if (!fromSender_)
        return false;
    if (!socket_ || socket_->state() != QLocalSocket::ConnectedState)
        return true;
    // The end of the stream may not have been read yet.
    char c;
    const ssize_t n =
        ::recv(static_cast<int>(socket_->socketDescriptor()), &c, 1, MSG_PEEK | MSG_DONTWAIT);
    return n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR);
}

void HandOffRequest::acknowledge() const {
    if (!fromSender_ || !socket_ || !peer_)
        return;
    auto* peer = static_cast<Peer*>(peer_.data());
    if (!peer->awaiting)
        return;
    peer->awaiting = false;
    socket_->write(handoff::EncodeAck(version_));
    socket_->flush();
    peer->deadline.start(peer->timeoutMs);
}

void InstanceServer::serve(QLocalSocket* socket) {
    ++peers_;
    auto* peer = new Peer(socket, limits_.peerTimeoutMs);
    const auto drop = [socket] {
        socket->abort();
        socket->deleteLater();
    };
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QObject::destroyed, this, [this] { --peers_; });
    connect(&peer->deadline, &QTimer::timeout, socket, drop);
    connect(socket, &QLocalSocket::readyRead, socket, [this, socket, peer, drop] {
        QByteArray bytes = socket->readAll();
        // Several requests may follow each other on one connection.
        while (!bytes.isEmpty()) {
            using State = handoff::FrameReader::State;
            const State state = peer->reader.feed(bytes);
            bytes.clear();
            if (state == State::NeedMore)
                return;
            std::optional<handoff::OpenRequest> open;
            // A sender waits for the answer before it sends the next request.
            if (state == State::Complete && peer->reader.kind() == handoff::Kind::Open &&
                !peer->awaiting)
                open = handoff::DecodeOpenRequest(peer->reader.payload(), peer->reader.version());
            if (!open) {
                drop();
                return;
            }
            HandOffRequest request(open->paths, open->activationToken);
            request.socket_ = socket;
            request.peer_ = peer;
            request.version_ = peer->reader.version();
            request.fromSender_ = true;
            bytes = peer->reader.rest();
            peer->reader.reset();
            // The sender's own deadline bounds its wait for the window.
            peer->deadline.stop();
            peer->awaiting = true;
            emit requestReceived(request);
        }
    });
    peer->deadline.start(limits_.peerTimeoutMs);
    if (socket->bytesAvailable() > 0)
        emit socket->readyRead();
}

} // namespace tavolin
