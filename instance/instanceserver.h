// The running instance's side of the channel: it takes the requests of later starts
// of the same user without ever blocking the window. Each connection gets a deadline;
// a peer of another user, a malformed or oversized frame or a peer that is too slow
// is dropped, and only a well-formed request is acknowledged and passed on.
#pragma once

#include <QObject>
#include <QStringList>

class QLocalServer;
class QLocalSocket;

namespace tavolin {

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
    // A later start's paths (absolute, in order; empty: bring the window to the front).
    void requestReceived(const QStringList& paths);

private:
    void acceptPending();
    void serve(QLocalSocket* socket);

    QLocalServer* server_ = nullptr;
    Limits limits_;
    int peers_ = 0;
};

} // namespace tavolin
