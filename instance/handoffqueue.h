// Requests of later starts wait here until the window can take them: not while it is
// still starting up, shows a modal dialog, runs a nested wait or loads or saves a file.
// They are then handled one at a time, in the order they arrived.
#pragma once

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
    using Handler = std::function<void(const QStringList&)>;

    HandOffQueue(ReadyCheck ready, Handler handler, QObject* parent = nullptr);

    void enqueue(const QStringList& paths);
    int pending() const { return static_cast<int>(queue_.size()); }

private:
    void drain();

    ReadyCheck ready_;
    Handler handler_;
    std::deque<QStringList> queue_;
    QTimer retry_;
    bool handling_ = false;
};

// Whether the event loop runs at its outermost level: no modal dialog, message box,
// menu or nested wait is running, and no file is being loaded or saved.
bool AtOutermostEventLoop();

} // namespace tavolin
