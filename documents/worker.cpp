#include "documents/worker.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QThread>
#include <QWidget>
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

// LongWork scopes alive on this thread.
thread_local int longWorkDepth = 0;

bool isInput(QEvent::Type type) {
    switch (type) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
    case QEvent::InputMethod:
        return true;
    default:
        return false;
    }
}

// Swallows input while long work runs; a modal dialog opened meanwhile keeps its own.
class InputGate : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (!isInput(event->type()))
            return false;
        if (QWidget* modal = QApplication::activeModalWidget(); modal && modal != modalAtStart) {
            auto* widget = qobject_cast<QWidget*>(watched);
            if (widget && widget->window() == modal)
                return false;
        }
        return true;
    }
    QWidget* modalAtStart = nullptr;
};

InputGate* inputGate = nullptr;

} // namespace

LongWork::LongWork() {
    if (longWorkDepth++ == 0 && qobject_cast<QApplication*>(QCoreApplication::instance()) &&
        QThread::currentThread() == QCoreApplication::instance()->thread()) {
        inputGate = new InputGate;
        inputGate->modalAtStart = QApplication::activeModalWidget();
        QCoreApplication::instance()->installEventFilter(inputGate);
    }
}

LongWork::~LongWork() {
    if (--longWorkDepth == 0 && inputGate) {
        delete inputGate; // removes the filter
        inputGate = nullptr;
    }
}

bool LongWorkRunning() {
    return longWorkDepth > 0;
}

bool BackgroundWorkRunning() {
    return LongWorkRunning();
}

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
    {
        const LongWork busy;
        while (!shared->done)
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents |
                                            QEventLoop::WaitForMoreEvents);
    }
    worker.join();
    shared->open = false;
    if (error)
        std::rethrow_exception(error);
}

} // namespace tavolin
