// The recovery journal on a 100 MiB document: the UI thread's time per key typed at
// the end with the journal on and off (and the longest key), the journal's bytes per
// key when every key is written on its own, and restoring the tab against opening
// the file.
//   QT_QPA_PLATFORM=offscreen bench_journal
#include "bigtext.h"
#include "journal/recorder.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <fstream>

namespace {

using tavolin::VLSynEdit;
using tavolin::bench::MakeText;
namespace journal = tavolin::journal;

// An editor holding the big text with the caret at its end, unsaved.
void Fill(VLSynEdit& e) {
    e.SetTextBytes(MakeText());
    e.resize(800, 600);
    e.show();
    e.SetCaret(tavolin::TextPoint(0, e.LineCount() - 1));
    e.Unsaved = true;
}

std::unique_ptr<journal::Recorder> JournalFor(VLSynEdit& e, const QTemporaryDir& dir) {
    auto r = std::make_unique<journal::Recorder>(
        std::make_unique<journal::Writer>(dir.filePath(QStringLiteral("state")).toStdString()),
        [&e] {
            return std::vector<journal::TabDocument>{{&e, 1}};
        });
    r->Watch(&e);
    r->Flush(); // the snapshot, before the keys
    return r;
}

// Keys at the end of the text; Arg(1) with the journal on. The journal's sync runs
// every second key (at 10 keys a second it runs about that often).
void BM_KeyAtEnd(benchmark::State& state) {
    VLSynEdit e;
    Fill(e);
    QTemporaryDir dir;
    std::unique_ptr<journal::Recorder> recorder;
    if (state.range(0) == 1)
        recorder = JournalFor(e, dir);
    QKeyEvent press(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
    qint64 longest = 0;
    int n = 0;
    QElapsedTimer t;
    for (auto _ : state) {
        t.start();
        QCoreApplication::sendEvent(&e, &press);
        QCoreApplication::sendEvent(&e, &release);
        if (recorder && ++n % 2 == 0)
            recorder->Sync();
        longest = std::max(longest, t.nsecsElapsed());
    }
    state.counters["longest_key_ms"] = static_cast<double>(longest) / 1e6;
    if (recorder)
        recorder->Flush();
}
BENCHMARK(BM_KeyAtEnd)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->Iterations(4000);

// The journal's own UI-thread work per key, without the editor's: the edit handed to
// the writer's queue, and every second key the sync (carets and state compared, a
// Meta queued when they moved).
void BM_JournalWorkPerKey(benchmark::State& state) {
    VLSynEdit e;
    Fill(e);
    QTemporaryDir dir;
    auto recorder = JournalFor(e, dir);
    auto pos = static_cast<int>(e.TextBytes().size());
    int n = 0;
    qint64 longest = 0;
    QElapsedTimer t;
    for (auto _ : state) {
        t.start();
        recorder->Inserted(&e, pos++, "x");
        if (++n % 2 == 0) {
            e.SetByteSelections({{pos, pos}}, 0); // the caret moved (timed too)
            recorder->Sync();
        }
        longest = std::max(longest, t.nsecsElapsed());
    }
    state.counters["longest_ms"] = static_cast<double>(longest) / 1e6;
}
BENCHMARK(BM_JournalWorkPerKey)->Unit(benchmark::kMicrosecond)->Iterations(20000);

// The UI thread's part of a first edit (or a whole-text rewrite) of the 100 MiB text:
// the copy of the text that the snapshot is written from on the worker.
void BM_SnapshotCopy(benchmark::State& state) {
    VLSynEdit e;
    Fill(e);
    QTemporaryDir dir;
    auto recorder = JournalFor(e, dir);
    for (auto _ : state) {
        state.PauseTiming();
        recorder->Flush();
        recorder->Replaced(&e);
        state.ResumeTiming();
        recorder->Sync();
    }
    recorder->Flush();
}
BENCHMARK(BM_SnapshotCopy)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

// Journal bytes per key when each key is written and synced on its own (typing slower
// than the writer gathers), the carets' Meta included.
void BM_BytesPerKey(benchmark::State& state) {
    VLSynEdit e;
    e.SetTextBytes("some text\r\n");
    e.Unsaved = true;
    QTemporaryDir dir;
    auto recorder = JournalFor(e, dir);
    const std::uint64_t before = recorder->writer().BytesWritten();
    QKeyEvent press(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
    for (auto _ : state) {
        QCoreApplication::sendEvent(&e, &press);
        QCoreApplication::sendEvent(&e, &release);
        recorder->Flush();
    }
    state.counters["bytes_per_key"] =
        static_cast<double>(recorder->writer().BytesWritten() - before) /
        static_cast<double>(state.iterations());
}
BENCHMARK(BM_BytesPerKey)->Unit(benchmark::kMillisecond)->Iterations(200);

void BM_OpenFile(benchmark::State& state) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("big.txt"));
    {
        const std::string text = MakeText();
        std::ofstream(path.toStdString(), std::ios::binary)
            .write(text.data(), static_cast<std::streamsize>(text.size()));
    }
    for (auto _ : state) {
        VLSynEdit e;
        e.LoadFile(path);
        benchmark::DoNotOptimize(e.TextLength());
    }
}
BENCHMARK(BM_OpenFile)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// Reading the journal a killed run left (a 100 MiB snapshot and some typing) and
// putting the text into a new tab's editor.
void BM_RestoreTab(benchmark::State& state) {
    QTemporaryDir dir;
    const std::string folder = dir.filePath(QStringLiteral("state")).toStdString();
    {
        journal::Writer w(folder);
        journal::DocumentMeta meta;
        w.Start(1, meta, MakeText());
        for (std::uint32_t i = 0; i < 1000; ++i)
            w.Insert(1, i, "x");
        w.Flush();
    }
    for (auto _ : state) {
        journal::Recovery r(folder);
        if (r.Documents().size() != 1) {
            state.SkipWithError("nothing to restore");
            break;
        }
        VLSynEdit e;
        journal::RestoreInto(e, r.Documents()[0]);
        benchmark::DoNotOptimize(e.TextLength());
    }
}
BENCHMARK(BM_RestoreTab)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

} // namespace
