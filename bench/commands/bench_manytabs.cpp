// The main window with many documents (Qt offscreen, the window shown and painted):
// opening N small files named on the command line, handed over by a later start, and
// restoring N unsaved tabs from a journal; then, with N tabs open, switching tabs,
// closing one, Save all and Close others. Each figure is the UI thread's wall and CPU
// time; per-tab figures divide by the tabs the step touched.
//
//   bench_manytabs --benchmark_filter='BM_Open/1000'
#include "app/mainwindow.h"
#include "documents/tabstrip.h"
#include "documents/vlsynedit.h"
#include "journal/journal.h"
#include "journal/recorder.h"
#include "scripteddialogs.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <ctime>
#include <memory>

using namespace tavolin;

namespace {

double threadCpuMs() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

// Wall and UI-thread CPU time of a stretch, in ms.
struct Stopwatch {
    QElapsedTimer wall;
    double cpu0 = threadCpuMs();
    Stopwatch() { wall.start(); }
    double wallMs() const { return static_cast<double>(wall.nsecsElapsed()) / 1e6; }
    double cpuMs() const { return threadCpuMs() - cpu0; }
};

QStringList writeFiles(const QTemporaryDir& dir, int count) {
    QStringList paths;
    for (int i = 1; i <= count; ++i) {
        const QString path =
            dir.filePath(QStringLiteral("f%1.txt").arg(i, 4, 10, QLatin1Char('0')));
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write("file " + QByteArray::number(i) + "\nsecond line\n");
        paths << path;
    }
    return paths;
}

std::unique_ptr<TfMain> makeWindow(const QStringList& args, const std::string& journalFolder = {}) {
    auto w = std::make_unique<TfMain>(args);
    w->setDialogs(std::make_unique<ScriptedDialogs>());
    w->resize(900, 700);
    if (!journalFolder.empty())
        w->enableRecovery(journalFolder);
    return w;
}

void settle() {
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

void report(benchmark::State& state, const Stopwatch& t, int touched) {
    state.counters["wall_ms"] = t.wallMs();
    state.counters["cpu_ms"] = t.cpuMs();
    state.counters["cpu_ms_per_tab"] = t.cpuMs() / touched;
}

// N files on the command line, until the first show's work is done and painted.
void BM_Open(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    QTemporaryDir dir;
    const QStringList files = writeFiles(dir, n);
    for (auto _ : state) {
        Stopwatch t;
        auto w = makeWindow(files);
        QSignalSpy started(w.get(), &TfMain::startedUp);
        w->show();
        if (started.isEmpty() && !started.wait(600000))
            state.SkipWithError("no start");
        settle();
        report(state, t, n);
        if (w->tabStrip->count() != n)
            state.SkipWithError("tabs missing");
    }
}
BENCHMARK(BM_Open)
    ->Arg(50)
    ->Arg(1000)
    ->Arg(2000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// N files handed over to a running window with one empty tab.
void BM_HandOff(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    QTemporaryDir dir;
    const QStringList files = writeFiles(dir, n);
    for (auto _ : state) {
        auto w = makeWindow({});
        QSignalSpy started(w.get(), &TfMain::startedUp);
        w->show();
        if (started.isEmpty())
            started.wait(10000);
        settle();
        Stopwatch t;
        w->otherInstanceStarted(files);
        settle();
        report(state, t, n);
        if (w->tabStrip->count() != n + 1)
            state.SkipWithError("tabs missing");
    }
}
BENCHMARK(BM_HandOff)
    ->Arg(1000)
    ->Arg(2000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// A journal of N unsaved untitled tabs of a line each, restored at the first show.
void BM_Restore(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    QTemporaryDir dir;
    const std::string folder = dir.filePath(QStringLiteral("state")).toStdString();
    for (auto _ : state) {
        {
            journal::Writer writer(folder);
            for (int i = 0; i < n; ++i) {
                journal::DocumentMeta meta;
                meta.order = static_cast<std::uint32_t>(i);
                meta.untitled = static_cast<std::uint32_t>(i + 1);
                meta.unsaved = true;
                writer.Start(static_cast<std::uint64_t>(i + 1), meta,
                             "unsaved text " + std::to_string(i) + "\n");
            }
            writer.Flush();
        }
        Stopwatch t;
        auto w = makeWindow({}, folder);
        QSignalSpy finished(w.get(), &TfMain::recoveryFinished);
        w->show();
        if (finished.isEmpty() && !finished.wait(600000))
            state.SkipWithError("not restored");
        settle();
        report(state, t, n);
        if (w->tabStrip->count() != n)
            state.SkipWithError("tabs missing");
        w->recorder()->Discard();
    }
}
BENCHMARK(BM_Restore)->Arg(1000)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// With N files open: the next tab 100 times; the last tab closed; Save all of N unsaved
// tabs; Close others.
void BM_TabSteps(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    QTemporaryDir dir;
    const QStringList files = writeFiles(dir, n);
    for (auto _ : state) {
        auto w = makeWindow(files);
        QSignalSpy started(w.get(), &TfMain::startedUp);
        w->show();
        if (started.isEmpty())
            started.wait(600000);
        settle();
        {
            Stopwatch t;
            for (int i = 0; i < 100; ++i) {
                w->nextTabActExecute();
                w->changeTabTimer();
                settle();
            }
            state.counters["switch_cpu_ms"] = t.cpuMs() / 100;
        }
        {
            Stopwatch t;
            w->closeCurDocActExecute();
            settle();
            state.counters["close_cpu_ms"] = t.cpuMs();
        }
        const int open = w->tabStrip->count();
        for (int i = 0; i < open; ++i) {
            w->EditorAt(i)->SetTextBytes("changed " + std::to_string(i) + "\n");
            w->EditorAt(i)->Unsaved = true;
        }
        w->UpdateSaveAllButton();
        {
            Stopwatch t;
            w->saveAllClicked();
            settle();
            state.counters["saveall_cpu_ms_per_tab"] = t.cpuMs() / open;
        }
        {
            Stopwatch t;
            w->closeOthersClicked();
            settle();
            state.counters["closeothers_cpu_ms_per_tab"] = t.cpuMs() / (open - 1);
        }
        if (w->tabStrip->count() != 1)
            state.SkipWithError("Close others left tabs");
    }
}
BENCHMARK(BM_TabSteps)->Arg(1000)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
