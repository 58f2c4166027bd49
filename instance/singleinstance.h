// Start-up of Tavolin as a single instance per user: reading the command line,
// handing its paths to a running instance, and serving later starts.
#pragma once

#include <QStringList>
#include <functional>
#include <optional>

class QObject;

namespace tavolin {

struct StartupDecision {
    // Set when this start is over: help or version printed, or paths handed over.
    std::optional<int> exitCode;
    // The paths the window of this start opens.
    QStringList paths;
    // The listening socket this start serves on; -1 when it runs on its own.
    int listenFd = -1;
};

// Runs before the application object exists, so "--help", "--version" and a hand-off
// need no display.
StartupDecision DecideStartup(int argc, char** argv);

// Serves later starts on the listening socket for as long as `window` lives, passing
// each request to `take` (which queues it until the window can handle it), and stops
// serving when the last window closes.
void ServeLaterStarts(QObject& window, int listenFd,
                      const std::function<void(const QStringList&)>& take);

} // namespace tavolin
