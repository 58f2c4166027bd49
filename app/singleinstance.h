// Start-up of Tavolin as a single instance per user: reading the command line,
// handing its paths to a running instance, and serving later starts.
#pragma once

#include <QStringList>
#include <optional>

namespace tavolin {

class TfMain;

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

// Passes later starts' requests to the window (queued until it can take them) and
// stops serving when the last window closes.
void ServeLaterStarts(TfMain& window, int listenFd);

} // namespace tavolin
