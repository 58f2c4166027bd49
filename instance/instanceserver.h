// The running instance's side of the channel: it takes the requests of later starts
// of the same user without ever blocking the window. Each connection gets a deadline
// for its next frame; a peer of another user, a malformed or oversized frame or a peer
// that is too slow is dropped. A well-formed request is passed on, and acknowledged
// only when the window takes it: a later start that gave up waiting (and opened its
// files itself) has gone by then, and its request is dropped.
#pragma once

#include "instance/handoff.h"

#include <QByteArray>
#include <QMetaType>
#include <QObject>
#include <QPointer>
#include <QStringList>

class QLocalServer;
class QLocalSocket;

namespace tavolin {

// A later start's request as the window takes it. One made in this process (no
// sender) never goes.
class HandOffRequest {
public:
    HandOffRequest() = default;
    explicit HandOffRequest(QStringList paths, QByteArray activationToken = {})
        : paths(std::move(paths)), activationToken(std::move(activationToken)) {}

    // Absolute, in order; empty: bring the window to the front.
    QStringList paths;
    // The later start's activation token from the desktop; empty when it had none.
    QByteArray activationToken;

    // Whether the start that sent it has closed its end (it then opens its files itself).
    bool senderGone() const;
    // Tells the sender that the window takes the request, so it ends. Once only.
    void acknowledge() const;

private:
    friend class InstanceServer;
    QPointer<QLocalSocket> socket_;
    QPointer<QObject> peer_; // the connection's state in the server
    quint16 version_ = handoff::kVersion;
    bool fromSender_ = false;
};

class InstanceServer : public QObject {
    Q_OBJECT
public:
    struct Limits {
        int peerTimeoutMs = 5000; // for each request, from the connection or the last answer
        int maxPeers = 16;        // connections served at once; more are closed at once
    };

    // Serves on a bound, listening socket and takes it over.
    explicit InstanceServer(int listenFd, QObject* parent = nullptr);
    InstanceServer(int listenFd, Limits limits, QObject* parent = nullptr);
    ~InstanceServer() override;

    bool isListening() const;
    // Stops taking requests and removes the socket file.
    void close();
    int peerCount() const { return peers_; }

signals:
    // A later start's request; it waits for acknowledge() before it sends another.
    void requestReceived(const tavolin::HandOffRequest& request);

private:
    void acceptPending();
    void serve(QLocalSocket* socket);

    QLocalServer* server_ = nullptr;
    Limits limits_;
    int peers_ = 0;
};

} // namespace tavolin

Q_DECLARE_METATYPE(tavolin::HandOffRequest)
