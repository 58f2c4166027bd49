// Tavolin's entry: the start-up sequence and the event loop.
// (Large heap blocks ask for huge pages through the allocator in hugepages.cpp, so the
// program runs as it was started, under its own name and with the user's environment.)
#include "app/mainwindow.h"
#include "app/sessionend.h"
#include "codec/textfile.h"
#include "documents/filenames.h"
#include "documents/icons.h"
#include "instance/singleinstance.h"
#include "journal/journal.h"

#include <QApplication>
#include <csignal>
#include <cstdio>

int main(int argc, char** argv) {
    // Help, version and a hand-off to a running instance end here, without a display.
    const tavolin::StartupDecision startup = tavolin::DecideStartup(argc, argv);
    if (startup.exitCode)
        return *startup.exitCode;
    // Scaling to the screen's pixel density is on by default in Qt 6. Every argument is
    // a path, so none of them reaches Qt's own option parsing.
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    QApplication::setApplicationName(QStringLiteral("Tavolin"));
    QApplication::setApplicationVersion(QStringLiteral("1.1"));
    QApplication::setWindowIcon(tavolin::AppIcon(QStringLiteral("tavolin")));
    QGuiApplication::setDesktopFileName(QStringLiteral("org.tavolin.Tavolin"));
    // A save that meets a file-size limit must fail with an error, not end the program.
    std::signal(SIGXFSZ, SIG_IGN);

    tavolin::EditorOptions().DefaultCodePage = tavolin::CodePageFromSystem();

    tavolin::TfMain fMain(startup.paths);
    // Unsaved work is journaled for recovery; without a usable folder the status line
    // says so while there is unsaved work.
    fMain.enableRecovery(tavolin::journal::DefaultFolder());
    tavolin::EndSessionOnSignals(fMain);
    tavolin::ServeLaterStarts(
        fMain, startup.listenFd,
        [&fMain](const tavolin::HandOffRequest& request) { fMain.queueHandOff(request); });
    // The window keeps its designed position instead of being centred.
    fMain.show();
    return QApplication::exec();
}
