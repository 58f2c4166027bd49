// Long work off the UI thread: the work runs on a worker thread while the calling
// thread keeps dispatching events (painting, timers; never user input), so the window
// stays drawn. Used by loading and saving.
#pragma once

#include <QObject>
#include <functional>

namespace tavolin {

// Runs fn on the context object's thread (the UI thread); called from a worker, it
// waits until the UI thread has run it.
void RunOnUiThread(QObject* context, const std::function<void()>& fn);

// Runs work(progress) on a worker thread and returns when it ends, rethrowing its
// exception here. Each new percentage the work reports reaches onProgress on this
// thread.
void RunInBackground(QObject* context,
                     const std::function<void(const std::function<void(int)>&)>& work,
                     const std::function<void(int)>& onProgress);

// Long work that keeps the window painting while it runs: a load, a save, a text
// command (all through RunInBackground) and a search (its progress dispatches events).
// While a LongWork lives on the UI thread, LongWorkRunning() is true, and that is the
// one gate for everything that would act on documents in the middle of it: a later
// start's request, dropped files and a new search wait or are refused, and no key,
// click, wheel turn, shortcut or drop reaches any widget (they are swallowed), except
// inside a modal dialog opened meanwhile. Nests.
class LongWork {
public:
    LongWork();
    ~LongWork();
    LongWork(const LongWork&) = delete;
    LongWork& operator=(const LongWork&) = delete;
};

// Whether long work runs on this thread (events dispatched now run in the middle of
// it).
bool LongWorkRunning();
// The same (the name the loading and saving code knows).
bool BackgroundWorkRunning();

} // namespace tavolin
