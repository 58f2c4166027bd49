// A file of one long line in the editor control: opening it to a painted view, and a
// keystroke at its end with the view painted again, as in the window.
//
// Run each case in a fresh process so the peak memory figure is its own, for example
//   bench_longline --benchmark_filter=BM_LongLineOpen/20
#include "memory.h"
#include "documents/vlsynedit.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <Qsci/qsciscintillabase.h>
#include <benchmark/benchmark.h>
#include <fstream>
#include <string>
#include <sys/resource.h>

using tavolin::VLSynEdit;

namespace {

// A file of the given number of megabytes (10^6) of ASCII words and no line break.
QString MakeLongLineFile(const QTemporaryDir& dir, std::int64_t megabytes) {
    const QString path = dir.filePath(QStringLiteral("line.txt"));
    static const char* words[] = {"alpha ", "beta ", "gamma ", "delta ", "epsilon ", "zeta "};
    std::string block;
    for (unsigned i = 0; block.size() < (1u << 20); i = i * 1103515245u + 12345u)
        block += words[(i >> 16) % 6];
    std::ofstream out(path.toStdString(), std::ios::binary);
    for (std::int64_t left = megabytes * 1000 * 1000; left > 0;) {
        const auto n = static_cast<std::streamsize>(std::min<std::int64_t>(left, block.size()));
        out.write(block.data(), n);
        left -= n;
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
    const QString path = MakeLongLineFile(dir, state.range(0));
    for (auto _ : state) {
        VLSynEdit e;
        e.resize(800, 600);
        e.show();
        if (!e.LoadFile(path))
            state.SkipWithError("no file");
        Paint(e);
        state.PauseTiming();
        if (e.LineCount() != 1 || e.TextLength() != state.range(0) * 1000 * 1000)
            state.SkipWithError("the text is not right");
        state.ResumeTiming();
    }
    state.counters["peak_MiB"] = PeakMiB();
    state.counters["peak_x_file"] = PeakMiB() * (1 << 20) / (static_cast<double>(state.range(0)) * 1e6);
}
BENCHMARK(BM_LongLineOpen)->Arg(20)->Arg(300)->Unit(benchmark::kMillisecond)->Iterations(1);

// A letter typed at the end of the line, the caret kept in view and the view painted.
void BM_LongLineKeystroke(benchmark::State& state) {
    QTemporaryDir dir;
    const QString path = MakeLongLineFile(dir, state.range(0));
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
BENCHMARK(BM_LongLineKeystroke)->Arg(20)->Arg(300)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
