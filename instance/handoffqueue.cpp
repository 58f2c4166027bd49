#include "instance/handoffqueue.h"

#include "documents/worker.h"

#include <QApplication>
#include <QScopedValueRollback>
#include <QThread>

namespace tavolin {

namespace {
// How often a waiting request looks again whether the window is free.
constexpr int kRetryMs = 50;
} // namespace

HandOffQueue::HandOffQueue(ReadyCheck ready, Handler handler, QObject* parent)
    : QObject(parent), ready_(std::move(ready)), handler_(std::move(handler)) {
    retry_.setSingleShot(true);
    connect(&retry_, &QTimer::timeout, this, &HandOffQueue::drain);
}

void HandOffQueue::enqueue(const HandOffRequest& request) {
    queue_.push_back(request);
    // Never handled inside the socket's own event: the handler waits and opens files.
    if (!retry_.isActive())
        retry_.start(0);
}

bool HandOffQueue::holdsFilesToOpen() const {
    for (const HandOffRequest& request : queue_)
        if (!request.paths.isEmpty() && !request.senderGone())
            return true;
    return false;
}

void HandOffQueue::drain() {
    if (handling_)
        return;
    const bool held = !queue_.empty();
    while (!queue_.empty() && queue_.front().senderGone())
        queue_.pop_front();
    if (queue_.empty()) {
        if (held)
            emit emptied();
        return;
    }
    if (!ready_()) {
        retry_.start(kRetryMs);
        return;
    }
    const HandOffRequest request = queue_.front();
    queue_.pop_front();
    // Taken from here on: the sender may end, the window opens its files.
    request.acknowledge();
    {
        const QScopedValueRollback guard(handling_, true);
        handler_(request);
    }
    if (!queue_.empty())
        retry_.start(0);
    else
        emit emptied();
}

bool AtOutermostEventLoop() {
    // The application's loop is level 1 (a test's waiting loop counts the same); a
    // modal dialog, menu or wait runs a loop of its own above it.
    return QThread::currentThread()->loopLevel() <= 1 && !QApplication::activeModalWidget() &&
           !QApplication::activePopupWidget() && !BackgroundWorkRunning();
}

} // namespace tavolin
