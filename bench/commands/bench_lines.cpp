// One line tool in the main window on a file: the file is loaded as the program loads
// it, then the command runs from its handler (as the menu item's click does) until
// the new text is in the window and the status line is refreshed. Prints the time
// and the peak resident size. One command per process, so the peak is its own.
//
// Usage: bench_lines FILE COMMAND
//   COMMAND: sort (A to Z by code point), sort-f (the same, "Ignore case" on),
//            sort-locale (the locale's order, "Ignore case" on; the locale is the
//            process's, LC_ALL), dedupe, reverse, number, length, crlf, lf, cr
// Output: COMMAND SECONDS PEAK_MIB PEAK/DOCUMENT ADDED/DOCUMENT CHANGED
#include "../documents/memory.h"
#include "app/mainwindow.h"
#include "documents/vlsynedit.h"

#include <QApplication>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>

using namespace tavolin;

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: bench_lines FILE COMMAND\n");
        return 2;
    }
    QApplication app(argc, argv);
    const std::string command = argv[2];
    struct stat st {};
    if (::stat(argv[1], &st) != 0) {
        std::perror(argv[1]);
        return 1;
    }
    TfMain w{QStringList()};
    w.resize(900, 700);
    w.show();
    QCoreApplication::processEvents();
    VLSynEdit* ed = w.ActiveEditor();
    ed->LoadFile(QString::fromLocal8Bit(argv[1]));
    w.UpdateStatus();
    QCoreApplication::processEvents();
    const double docMiB = static_cast<double>(st.st_size) / (1 << 20);
    const double baseMiB = bench::CurrentMiB();

    const auto start = std::chrono::steady_clock::now();
    bool changed = false;
    auto sort = [&](LineCommand c, bool fold, bool locale) {
        w.lineSortOptions = {.ignoreCase = fold, .localeOrder = locale};
        return w.RunLineTool(c);
    };
    if (command == "sort")
        changed = sort(LineCommand::SortAToZ, false, false);
    else if (command == "sort-f")
        changed = sort(LineCommand::SortAToZ, true, false);
    else if (command == "sort-locale")
        changed = sort(LineCommand::SortAToZ, true, true);
    else if (command == "dedupe")
        changed = sort(LineCommand::RemoveDuplicates, true, true);
    else if (command == "reverse")
        changed = sort(LineCommand::Reverse, true, true);
    else if (command == "number")
        changed = sort(LineCommand::SortByNumber, true, true);
    else if (command == "length")
        changed = sort(LineCommand::SortByLength, true, true);
    else if (command == "crlf")
        changed = w.ConvertLineEndsTo(cEndWin);
    else if (command == "lf")
        changed = w.ConvertLineEndsTo(cEndUnix);
    else if (command == "cr")
        changed = w.ConvertLineEndsTo(cEndMac);
    else {
        std::fprintf(stderr, "unknown command %s\n", command.c_str());
        return 2;
    }
    QCoreApplication::processEvents();
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double peak = bench::PeakMiB();
    std::printf("%s %.3f %.0f %.2f %.2f %s\n", command.c_str(), seconds, peak, peak / docMiB,
                (peak - baseMiB) / docMiB, changed ? "changed" : "unchanged");
    return 0;
}
