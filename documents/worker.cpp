/*
 * Holds back user input while long work runs, and runs background jobs on their own threads. A
 * depth count shared by LongWork scopes and jobs installs one application-wide InputGate filter on
 * the first entry and deletes it on the last exit. A job registers itself and starts its worker
 * thread, and the worker then posts finish to the job's own queue. finish runs on the UI thread:
 * it joins the thread, unregisters the job, leaves long work, calls onProgress(-1) and done, and
 * once no job remains runs the callbacks queued by WhenNoJobRuns. The worker and the UI thread
 * share the job's State through a shared pointer.
 */
#include "documents/worker.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QThread>
#include <QWidget>
#include <atomic>
#include <thread>
#include <vector>

namespace tavolin {

void RunOnUiThread(QObject* context, const std::function<void()>& fn) {
    // On the context's own thread fn runs directly, because a blocking queued call into the
    // calling thread would deadlock.
    if (QThread::currentThread() == context->thread()) {
        fn();
        return;
    }
    QMetaObject::invokeMethod(context, fn, Qt::BlockingQueuedConnection);
}

namespace {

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

// Long work running on the UI thread: LongWork scopes and background jobs.
int longWorkDepth = 0;
std::vector<BackgroundJob*> jobs; // the newest last
std::vector<std::pair<QPointer<QObject>, std::function<void()>>> whenIdle;

// Holds input back while long work runs; a modal dialog opened meanwhile keeps its own,
// and Esc cancels the newest job that can be cancelled.
class InputGate : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Painting, timers and other non-input events pass, so the window keeps drawing.
        if (!isInput(event->type()))
            return false;
        // A modal window opened after the gate was installed gets its input. One already open at
        // that moment is held back like every other window.
        if (QWidget* modal = QApplication::activeModalWidget(); modal && modal != modalAtStart) {
            auto* widget = qobject_cast<QWidget*>(watched);
            if (widget && widget->window() == modal)
                return false;
        }
        // One Esc press cancels only the newest cancellable job, and auto-repeats cancel nothing.
        // The Esc event itself is still swallowed.
        if (event->type() == QEvent::KeyPress &&
            static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape &&
            !static_cast<QKeyEvent*>(event)->isAutoRepeat()) {
            for (auto it = jobs.rbegin(); it != jobs.rend(); ++it)
                if ((*it)->cancellable()) {
                    (*it)->cancel();
                    break;
                }
        }
        return true;
    }
    QWidget* modalAtStart = nullptr;
};

InputGate* inputGate = nullptr;

// This needs a QApplication, not only a QCoreApplication, and the application's own thread.
// Elsewhere the depth is still counted, but no gate is installed.
bool onGuiThread() {
    return qobject_cast<QApplication*>(QCoreApplication::instance()) &&
           QThread::currentThread() == QCoreApplication::instance()->thread();
}

void enterLongWork() {
    // Only the first entry installs the gate; nested entries only raise the count.
    if (longWorkDepth++ == 0 && onGuiThread()) {
        inputGate = new InputGate;
        inputGate->modalAtStart = QApplication::activeModalWidget();
        QCoreApplication::instance()->installEventFilter(inputGate);
    }
}

void leaveLongWork() {
    if (--longWorkDepth == 0 && inputGate) {
        delete inputGate; // removes the filter
        inputGate = nullptr;
    }
}

} // namespace

LongWork::LongWork() {
    enterLongWork();
}

LongWork::~LongWork() {
    leaveLongWork();
}

bool LongWorkRunning() {
    return longWorkDepth > 0;
}

bool BackgroundWorkRunning() {
    return LongWorkRunning();
}

bool JobRunning() {
    return !jobs.empty();
}

void WhenNoJobRuns(QObject* context, std::function<void()> fn) {
    // With no job running, fn runs at once whatever its context. Otherwise it waits, and it is
    // skipped if its context is gone by then.
    if (jobs.empty()) {
        fn();
        return;
    }
    whenIdle.emplace_back(context, std::move(fn));
}

// What the worker and the UI thread share; it outlives both the job and the thread.
struct BackgroundJob::State : JobControl {
    std::atomic<bool> cancelRequested{false};
    std::atomic<int> lastPercent{-1};
    bool cancellable = false;
    QPointer<BackgroundJob> job;
    QPointer<QObject> context;
    std::function<void(int)> onProgress; // touched on the UI thread only
    std::exception_ptr error;
    bool wasCancelled = false;
    std::thread worker;

    void report(int percent) override {
        // Cancellation is checked before the repeat test, so even a repeated percentage throws
        // once cancel is requested.
        if (cancellable && cancelRequested)
            throw JobCancelled();
        // exchange drops repeats: reporting 40 twice posts only once.
        if (lastPercent.exchange(percent) == percent || !context)
            return;
        QMetaObject::invokeMethod(
            context.data(),
            [this, percent, self = QPointer<BackgroundJob>(job)] {
                if (self && onProgress)
                    onProgress(percent);
            },
            Qt::QueuedConnection);
    }
    bool cancelled() const override { return cancellable && cancelRequested; }
};

BackgroundJob* BackgroundJob::Start(QObject* context, JobSpec spec) {
    return new BackgroundJob(context, std::move(spec));
}

BackgroundJob::BackgroundJob(QObject* context, JobSpec spec)
    : state_(std::make_shared<State>()), context_(context), spec_(std::move(spec)) {
    state_->cancellable = spec_.cancellable;
    state_->job = this;
    state_->context = context;
    state_->onProgress = spec_.onProgress;
    jobs.push_back(this);
    enterLongWork();
    // The work's end reaches the UI thread through this object's queue.
    std::shared_ptr<State> s = state_;
    // The worker catches every exception so that none leaves the thread, which would end the
    // program. finish is posted to the job's own queue and is skipped if the job is gone.
    s->worker = std::thread([s, work = spec_.work, self = QPointer<BackgroundJob>(this)] {
        try {
            work(*s);
        } catch (const JobCancelled&) {
            s->wasCancelled = true;
        } catch (...) {
            s->error = std::current_exception();
        }
        QMetaObject::invokeMethod(
            self.data(),
            [self] {
                if (self)
                    self->finish();
            },
            Qt::QueuedConnection);
    });
}

BackgroundJob::~BackgroundJob() {
    if (state_->worker.joinable())
        state_->worker.join();
}

void BackgroundJob::cancel() {
    state_->cancelRequested = true;
}

bool BackgroundJob::cancellable() const {
    return state_->cancellable;
}

void BackgroundJob::finish() {
    // Joining first makes the worker's writes to error and wasCancelled visible on this thread.
    state_->worker.join();
    // The job is unregistered and long work is left before done runs, so done sees JobRunning as
    // false and input flows again.
    std::erase(jobs, this);
    leaveLongWork();
    const JobOutcome outcome{state_->error, state_->wasCancelled};
    if (context_) {
        if (spec_.onProgress)
            spec_.onProgress(-1);
        if (spec_.done)
            spec_.done(outcome);
    }
    // deleteLater deletes the job only after control returns to the event loop, so the rest of
    // this method still runs.
    deleteLater();
    // (done may have started another job.)
    if (jobs.empty()) {
        // The waiting callbacks are moved out first, so any that call WhenNoJobRuns or start a job
        // do not change the list being walked.
        auto waiting = std::move(whenIdle);
        whenIdle.clear();
        for (auto& [context, fn] : waiting)
            if (context)
                fn();
    }
}

} // namespace tavolin
