// Tavolin's entry: the start-up sequence and the event loop.
// (Large heap blocks ask for huge pages through the allocator in hugepages.cpp, so the
// program runs as it was started, under its own name and with the user's environment.)
#include "app/icons.h"
#include "app/mainwindow.h"
#include "codec/textfile.h"

#include <QApplication>
#include <csignal>

int main(int argc, char** argv) {
    // Scaling to the screen's pixel density is on by default in Qt 6.
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tavolin"));
    QApplication::setApplicationVersion(QStringLiteral("1.1"));
    QApplication::setWindowIcon(tavolin::AppIcon(QStringLiteral("tavolin")));
    // A save that meets a file-size limit must fail with an error, not end the program.
    std::signal(SIGXFSZ, SIG_IGN);

    tavolin::EditorOptions().DefaultCodePage = tavolin::CodePageFromSystem();

    QStringList paths = QApplication::arguments();
    paths.removeFirst();
    tavolin::TfMain fMain(paths);
    // The window keeps its designed position instead of being centred.
    fMain.show();
    return QApplication::exec();
}
