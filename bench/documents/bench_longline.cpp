// A file of one long line in the editor control: opening it to a painted view, and a
// keystroke at its end with the view painted again, as in the window.
//
// Run each case in a fresh process so the peak memory figure is its own, for example
//   bench_longline --benchmark_filter=BM_LongLineOpen/20000/0
#include "documents/vlsynedit.h"
#include "memory.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <Qsci/qsciscintillabase.h>
#include <benchmark/benchmark.h>
#include <fstream>
#include <string>
#include <sys/resource.h>

using tavolin::VLSynEdit;

namespace {

// What a long line is made of.
enum class Kind { Ascii = 0, Mixed = 1, OneTab = 2 };

// A file of one line and no line break, of the given number of kilobytes (10^3):
// ASCII words; words of Cyrillic, CJK and Latin with tabs; or ASCII words with one tab
// and one "\xc3\xa9" near the start.
QString MakeLongLineFile(const QTemporaryDir& dir, std::int64_t kilobytes, Kind kind) {
    const QString path = dir.filePath(QStringLiteral("line.txt"));
    static const char* ascii[] = {"alpha ", "beta ", "gamma ", "delta ", "epsilon ", "zeta "};
    static const char* mixed[] = {"\xd0\xb4\xd0\xb0\xd0\xbd\xd0\xbd\xd1\x8b\xd0\xb5 ",
                                  "\xe4\xb8\x96\xe7\x95\x8c ",
                                  "value\t",
                                  "\xd0\xbf\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82 ",
                                  "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e\t",
                                  "text "};
    const char** words = kind == Kind::Mixed ? mixed : ascii;
    std::string block;
    for (unsigned i = 0; block.size() < (1u << 20); i = i * 1103515245u + 12345u)
        block += words[(i >> 16) % 6];
    if (kind == Kind::OneTab)
        block.replace(100, 3, "\t\xc3\xa9");
    std::ofstream out(path.toStdString(), std::ios::binary);
    for (std::int64_t left = kilobytes * 1000; left > 0;) {
        auto n = static_cast<std::streamsize>(std::min<std::int64_t>(left, block.size()));
        // The file ends with a whole character.
        while (n > 0 && n < static_cast<std::streamsize>(block.size()) && (block[n] & 0xC0) == 0x80)
            --n;
        if (n == 0)
            break;
        out.write(block.data(), n);
        left -= n;
        // The pieces after the first are plain words.
        if (kind == Kind::OneTab)
            block.replace(100, 3, "abc");
    }
    return path;
}

using tavolin::bench::PeakMiB;

// Paints the view now, as the window does after an event.
void Paint(VLSynEdit& e) {
    e.viewport()->repaint();
    QCoreApplication::processEvents();
}

void BM_LongLineOpen(benchmark::State& state) {
    QTemporaryDir dir;
    const QString path = MakeLongLineFile(dir, state.range(0), static_cast<Kind>(state.range(1)));
    const qint64 length = QFileInfo(path).size();
    for (auto _ : state) {
        VLSynEdit e;
        e.resize(800, 600);
        e.show();
        if (!e.LoadFile(path))
            state.SkipWithError("no file");
        Paint(e);
        state.PauseTiming();
        if (e.LineCount() != 1 || (state.range(1) == 0 && e.TextLength() != length))
            state.SkipWithError("the text is not right");
        state.ResumeTiming();
    }
    state.counters["peak_MiB"] = PeakMiB();
    state.counters["peak_x_file"] = PeakMiB() * (1 << 20) / static_cast<double>(length);
}
// Arguments: kilobytes, and what the line is made of (Kind).
BENCHMARK(BM_LongLineOpen)
    ->Args({20000, 0})
    ->Args({300000, 0})
    ->Args({20000, 1})
    ->Args({500, 2})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// A letter typed at the end of the line, the caret kept in view and the view painted.
void BM_LongLineKeystroke(benchmark::State& state) {
    QTemporaryDir dir;
    const QString path = MakeLongLineFile(dir, state.range(0), static_cast<Kind>(state.range(1)));
    VLSynEdit e;
    e.resize(800, 600);
    e.show();
    if (!e.LoadFile(path))
        state.SkipWithError("no file");
    QKeyEvent end(QEvent::KeyPress, Qt::Key_End, Qt::ControlModifier);
    QCoreApplication::sendEvent(&e, &end);
    Paint(e);
    QKeyEvent press(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
    const qint64 before = e.TextLength();
    for (auto _ : state) {
        QCoreApplication::sendEvent(&e, &press);
        QCoreApplication::sendEvent(&e, &release);
        Paint(e);
    }
    if (e.TextLength() != before + static_cast<qint64>(state.iterations()))
        state.SkipWithError("the keystrokes did not all arrive");
    state.counters["peak_MiB"] = PeakMiB();
}
BENCHMARK(BM_LongLineKeystroke)
    ->Args({20000, 0})
    ->Args({300000, 0})
    ->Args({20000, 1})
    ->Args({500, 2})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

} // namespace
