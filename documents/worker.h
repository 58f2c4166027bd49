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

// Whether a RunInBackground call is waiting on this thread (events dispatched now run
// in the middle of a load or save).
bool BackgroundWorkRunning();

} // namespace tavolin
