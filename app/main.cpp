// Tavolin's entry: the start-up sequence and the event loop.
#include "app/icons.h"
#include "app/mainwindow.h"
#include "app/singleinstance.h"
#include "codec/textfile.h"
#include "documents/filenames.h"

#include <QApplication>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

// Big documents live in large heap blocks; backing them with transparent huge pages
// saves most of the page-fault time of loading a big file. glibc reads this setting
// only when a process starts, so the program starts itself again once with it.
void restartWithHugePages(char** argv) {
    const char* tunables = std::getenv("GLIBC_TUNABLES");
    if (tunables && std::strstr(tunables, "glibc.malloc.hugetlb"))
        return;
    std::string value = "glibc.malloc.hugetlb=1";
    if (tunables && *tunables)
        value = std::string(tunables) + ":" + value;
    if (setenv("GLIBC_TUNABLES", value.c_str(), 1) != 0)
        return;
    execv("/proc/self/exe", argv);
    // Could not start again: go on as we are.
}

} // namespace

int main(int argc, char** argv) {
    restartWithHugePages(argv);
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
    tavolin::ServeLaterStarts(fMain, startup.listenFd);
    // The window keeps its designed position instead of being centred.
    fMain.show();
    return QApplication::exec();
}
