#include "documents/worker.h"

#include <QCoreApplication>
#include <QThread>
#include <atomic>
#include <exception>
#include <memory>
#include <thread>

namespace tavolin {

void RunOnUiThread(QObject* context, const std::function<void()>& fn) {
    if (QThread::currentThread() == context->thread()) {
        fn();
        return;
    }
    QMetaObject::invokeMethod(context, fn, Qt::BlockingQueuedConnection);
}

namespace {

// What the worker and the waiting thread share. Progress events posted late find it
// closed rather than a finished call's stack; `open` and `onProgress` are only touched
// on the waiting thread.
struct Shared {
    bool open = true;
    std::function<void(int)> onProgress;
    std::atomic<int> lastPercent{-1};
    std::atomic<bool> done{false};
};

// RunInBackground calls waiting on the UI thread.
thread_local int backgroundDepth = 0;

} // namespace

bool BackgroundWorkRunning() { return backgroundDepth > 0; }

void RunInBackground(QObject* context,
                     const std::function<void(const std::function<void(int)>&)>& work,
                     const std::function<void(int)>& onProgress) {
    auto shared = std::make_shared<Shared>();
    shared->onProgress = onProgress;
    std::exception_ptr error;

    const std::function<void(int)> report = [shared, context](int percent) {
        if (shared->lastPercent.exchange(percent) == percent)
            return;
        QMetaObject::invokeMethod(
            context,
            [shared, percent] {
                if (shared->open && shared->onProgress)
                    shared->onProgress(percent);
            },
            Qt::QueuedConnection);
    };

    std::thread worker([&] {
        try {
            work(report);
        } catch (...) {
            error = std::current_exception();
        }
        shared->done = true;
        // Wake the waiting loop.
        QMetaObject::invokeMethod(
            context, [] {}, Qt::QueuedConnection);
    });
    ++backgroundDepth;
    while (!shared->done)
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents |
                                        QEventLoop::WaitForMoreEvents);
    --backgroundDepth;
    worker.join();
    shared->open = false;
    if (error)
        std::rethrow_exception(error);
}

} // namespace tavolin
