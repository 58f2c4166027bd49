// Tavolin's entry: the start-up sequence and the event loop.
#include "app/icons.h"
#include "app/mainwindow.h"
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
    // Scaling to the screen's pixel density is on by default in Qt 6.
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tavolin"));
    QApplication::setApplicationVersion(QStringLiteral("1.1"));
    QApplication::setWindowIcon(tavolin::AppIcon(QStringLiteral("tavolin")));
    // A save that meets a file-size limit must fail with an error, not end the program.
    std::signal(SIGXFSZ, SIG_IGN);

    tavolin::EditorOptions().DefaultCodePage = tavolin::CodePageFromSystem();

    // The paths as the system gives them: a name whose bytes are not UTF-8 still opens.
    QStringList paths;
    for (int i = 1; i < argc; ++i)
        paths << tavolin::DecodeFileName(QByteArray(argv[i]));
    tavolin::TfMain fMain(paths);
    // The window keeps its designed position instead of being centred.
    fMain.show();
    return QApplication::exec();
}
