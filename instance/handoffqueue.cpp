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

void HandOffQueue::enqueue(const QStringList& paths) {
    queue_.push_back(paths);
    // Never handled inside the socket's own event: the handler waits and opens files.
    if (!retry_.isActive())
        retry_.start(0);
}

void HandOffQueue::drain() {
    if (handling_ || queue_.empty())
        return;
    if (!ready_()) {
        retry_.start(kRetryMs);
        return;
    }
    const QStringList paths = queue_.front();
    queue_.pop_front();
    {
        const QScopedValueRollback guard(handling_, true);
        handler_(paths);
    }
    if (!queue_.empty())
        retry_.start(0);
}

bool AtOutermostEventLoop() {
    // The application's loop is level 1 (a test's waiting loop counts the same); a
    // modal dialog, menu or wait runs a loop of its own above it.
    return QThread::currentThread()->loopLevel() <= 1 && !QApplication::activeModalWidget() &&
           !QApplication::activePopupWidget() && !BackgroundWorkRunning();
}

} // namespace tavolin
