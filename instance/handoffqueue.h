// Requests of later starts wait here until the window can take them: not while it is
// still starting up, shows a modal dialog, runs a nested wait or long work (a load, a
// save, a search, a text command). They are then handled one at a time, in the order
// they arrived, each acknowledged to its sender as the window takes it; a request
// whose sender has gone meanwhile (it opened its files itself) is dropped.
#pragma once

#include "instance/instanceserver.h"

#include <QObject>
#include <QStringList>
#include <QTimer>
#include <deque>
#include <functional>

namespace tavolin {

class HandOffQueue : public QObject {
    Q_OBJECT
public:
    using ReadyCheck = std::function<bool()>;
    using Handler = std::function<void(const HandOffRequest&)>;

    HandOffQueue(ReadyCheck ready, Handler handler, QObject* parent = nullptr);

    void enqueue(const HandOffRequest& request);
    int pending() const { return static_cast<int>(queue_.size()); }
    // Whether a request with paths waits whose sender is still there.
    bool holdsFilesToOpen() const;

signals:
    // The last waiting request was handled or dropped.
    void emptied();

private:
    void drain();

    ReadyCheck ready_;
    Handler handler_;
    std::deque<HandOffRequest> queue_;
    QTimer retry_;
    bool handling_ = false;
};

// Whether the event loop runs at its outermost level: no modal dialog, message box,
// menu or nested wait is running, and no file is being loaded or saved.
bool AtOutermostEventLoop();

} // namespace tavolin
