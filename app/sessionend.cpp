// The ends of a session: termination signals reach the UI thread through a pipe.
#include "app/sessionend.h"

#include "app/mainwindow.h"

#include <QGuiApplication>
#include <QSessionManager>
#include <QSocketNotifier>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace tavolin {

namespace {

// Write end for the signal handler, read end for the notifier; handlers are installed only after
// pipe2 succeeds.
int signalPipe[2] = {-1, -1};

extern "C" void OnEndSignal(int) {
    // The handler may interrupt code that is about to read errno, so write's errno is put back.
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(signalPipe[1], &byte, 1);
    errno = saved;
}

} // namespace

void EndSessionOnSignals(TfMain& window) {
    QObject::connect(qApp, &QGuiApplication::commitDataRequest, &window,
                     [&window](QSessionManager&) { window.commitSession(); });
    // Non-blocking: the handler never blocks on a full pipe, and the read loop stops once the pipe
    // is empty.
    if (::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, &window);
    QObject::connect(notifier, &QSocketNotifier::activated, &window, [&window, notifier] {
        char buf[16];
        while (::read(signalPipe[0], buf, sizeof buf) > 0) {
        }
        // Later signals then queue bytes unread, so endSession runs once.
        notifier->setEnabled(false);
        window.endSession();
    });
    struct sigaction sa {};
    sa.sa_handler = OnEndSignal;
    sigemptyset(&sa.sa_mask);
    // Slow system calls interrupted by these signals restart.
    sa.sa_flags = SA_RESTART;
    for (int sig : {SIGTERM, SIGHUP, SIGINT})
        ::sigaction(sig, &sa, nullptr);
}

} // namespace tavolin
