/*
 * Runs the running instance's end of the channel on the event loop through Qt's local sockets. The
 * constructor adopts the listening descriptor. acceptPending refuses peers of another uid or
 * beyond maxPeers, and serve attaches a Peer, holding a FrameReader and a deadline timer, to each
 * accepted socket. Each complete open request is acknowledged and emitted as requestReceived,
 * while peers_ counts sockets from serve until they are destroyed.
 */
#include "instance/instanceserver.h"

#include "instance/handoff.h"
#include "instance/instancechannel.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>
#include <unistd.h>

namespace tavolin {

InstanceServer::InstanceServer(int listenFd, QObject* parent)
    : InstanceServer(listenFd, Limits{}, parent) {}

InstanceServer::InstanceServer(int listenFd, Limits limits, QObject* parent)
    : QObject(parent), server_(new QLocalServer(this)), limits_(limits) {
    // If the descriptor cannot be adopted it is closed here, and isListening then reports false.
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
        // The peer's uid is checked at accept time, so a connection of another user is aborted
        // before any of its bytes are read.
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
    // Parenting the Peer to the socket deletes its reader and timer together with the socket.
    explicit Peer(QLocalSocket* socket) : QObject(socket), deadline(this) {
        deadline.setSingleShot(true);
    }
    handoff::FrameReader reader;
    QTimer deadline;
};

} // namespace

void InstanceServer::serve(QLocalSocket* socket) {
    ++peers_;
    auto* peer = new Peer(socket);
    const auto drop = [socket] {
        socket->abort();
        socket->deleteLater();
    };
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    // peers_ drops whenever the socket is destroyed, whether by disconnect, timeout or a malformed
    // frame, so it counts live connections.
    connect(socket, &QObject::destroyed, this, [this] { --peers_; });
    connect(&peer->deadline, &QTimer::timeout, socket, drop);
    // The loop feeds the reader's leftover bytes back in, so two requests arriving in one read are
    // each acknowledged and emitted in order.
    connect(socket, &QLocalSocket::readyRead, socket, [this, socket, peer, drop] {
        QByteArray bytes = socket->readAll();
        // Several requests may follow each other on one connection.
        while (!bytes.isEmpty()) {
            using State = handoff::FrameReader::State;
            const State state = peer->reader.feed(bytes);
            bytes.clear();
            if (state == State::NeedMore)
                return;
            std::optional<QStringList> paths;
            if (state == State::Complete && peer->reader.kind() == handoff::Kind::Open)
                paths = handoff::DecodePaths(peer->reader.payload());
            // An Ack frame, an invalid frame or a payload that DecodePaths refuses drops the
            // connection without an answer.
            if (!paths) {
                drop();
                return;
            }
            bytes = peer->reader.rest();
            peer->reader.reset();
            // The deadline restarts after each answered request, giving the peer peerTimeoutMs for
            // its next one.
            peer->deadline.start(limits_.peerTimeoutMs);
            socket->write(handoff::EncodeAck());
            emit requestReceived(*paths);
        }
    });
    peer->deadline.start(limits_.peerTimeoutMs);
    // Bytes may have arrived before the readyRead handler was connected; emitting readyRead
    // processes them now.
    if (socket->bytesAvailable() > 0)
        emit socket->readyRead();
}

} // namespace tavolin
