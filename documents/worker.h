// Long work off the UI thread, without a nested event loop.
//
// BackgroundJob::Start(context, {work, onProgress, done, cancellable}) returns at once.
//  - work(control) runs on a worker thread. It reports its percentage with
//    control.report(p); each new figure reaches onProgress on the context's thread.
//  - done(outcome) runs once on the context's thread, from its event loop, after the
//    work has ended: finished, failed (with the work's exception) or cancelled. It does
//    not run when the context object is gone by then.
//  - A cancellable job stops when the user presses Esc or cancel() is called:
//    control.report() then throws JobCancelled on the worker. Only work that has not
//    written anything the user keeps is started cancellable (a load, a text command
//    building its new text); a save is not.
//  - While a job runs, JobRunning() is true, and the window keeps painting and
//    answering, but input that would act on documents is held back in one place: no key,
//    click, wheel turn, shortcut or drop reaches any widget, except inside a modal
//    dialog opened meanwhile, and Esc, which cancels the newest cancellable job.
//
// LongWork is the same gate for work that runs on the UI thread itself and lets
// events through while it runs (a search's progress). RunOnUiThread lets a worker run a
// step on the UI thread.
#pragma once

#include <QObject>
#include <QPointer>
#include <exception>
#include <functional>
#include <memory>

namespace tavolin {

// Runs fn on the context object's thread (the UI thread); called from a worker, it
// waits until the UI thread has run it.
void RunOnUiThread(QObject* context, const std::function<void()>& fn);

// Thrown on the worker by JobControl::report once the job is cancelled.
struct JobCancelled : std::exception {
    const char* what() const noexcept override { return "cancelled"; }
};

// What the work sees of its job.
class JobControl {
public:
    virtual ~JobControl() = default;
    // A new percentage; throws JobCancelled when the job has been cancelled.
    virtual void report(int percent) = 0;
    // Whether the job has been cancelled (for work that checks without reporting).
    virtual bool cancelled() const = 0;
};

struct JobOutcome {
    std::exception_ptr error; // set when the work threw (not JobCancelled)
    bool cancelled = false;
    bool ok() const { return !error && !cancelled; }
    // Rethrows the work's exception, if any.
    void rethrow() const {
        if (error)
            std::rethrow_exception(error);
    }
};

struct JobSpec {
    std::function<void(JobControl&)> work;
    std::function<void(int)> onProgress = {}; // the percentage, then -1 at the end
    std::function<void(const JobOutcome&)> done = {};
    bool cancellable = false;
};

class BackgroundJob : public QObject {
    Q_OBJECT
public:
    // Starts the work; the job deletes itself after done has run.
    static BackgroundJob* Start(QObject* context, JobSpec spec);
    // Asks the work to stop (a job that is not cancellable goes on).
    void cancel();
    bool cancellable() const;

    ~BackgroundJob() override;

private:
    struct State;
    BackgroundJob(QObject* context, JobSpec spec);
    void finish();
    std::shared_ptr<State> state_;
    QPointer<QObject> context_;
    JobSpec spec_;
};

// Whether a background job runs now.
bool JobRunning();
// Runs fn on the UI thread once no job runs: at once when none does, else after the
// last one's `done`. Nothing runs when the context object is gone by then.
void WhenNoJobRuns(QObject* context, std::function<void()> fn);

// Long work on the UI thread that dispatches events while it runs: while a LongWork
// lives, input is held back as for a background job. Nests.
class LongWork {
public:
    LongWork();
    ~LongWork();
    LongWork(const LongWork&) = delete;
    LongWork& operator=(const LongWork&) = delete;
};

// Whether long work of either kind runs: events dispatched now run in the middle of it.
bool LongWorkRunning();
// The same (the name the loading and saving code knows).
bool BackgroundWorkRunning();

} // namespace tavolin
