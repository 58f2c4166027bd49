// Large documents in the editor control: filling it through the loader (and, for
// comparison, SCI_SETTEXT), loading a file end to end, and a keystroke with the
// status-line figures read in the change handler, also with assistive technology
// listening.
//
// Run each case in a fresh process so the peak memory figure is its own, for example
//   QT_QPA_PLATFORM=offscreen bench_editor --benchmark_filter=BM_LoadFile
#include "bigtext.h"
#include "documents/vlsynedit.h"
#include "memory.h"

#include <QAccessible>
#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <Qsci/qsciscintillabase.h>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <fstream>
#include <private/qguiapplication_p.h>
#include <qpa/qplatformaccessibility.h>
#include <qpa/qplatformintegration.h>
#include <string>
#include <sys/resource.h>

using tavolin::VLSynEdit;

namespace {

using tavolin::bench::CurrentMiB;
using tavolin::bench::kLines;
using tavolin::bench::kTextBytes;
using tavolin::bench::MakeText;
using tavolin::bench::PeakMiB;

qint64 ExpectedLength(const std::string& text) {
    // UTF-16 units with each CR LF counting 1: every line has 2 bytes of ending and the
    // accented letter is 2 bytes for 1 unit.
    return static_cast<qint64>(text.size()) - kLines - (kLines + 15) / 16;
}

void Check(benchmark::State& state, const VLSynEdit& e, const std::string& text) {
    if (e.TextLength() != ExpectedLength(text) || e.LineCount() != kLines + 1)
        state.SkipWithError("the text is not right");
}

// The whole process's peak, and what the editor added to the process that already held
// the text it was given.
void Report(benchmark::State& state, double textMiB, double beforeMiB) {
    state.counters["peak_MiB"] = PeakMiB();
    state.counters["peak_x_text"] = PeakMiB() / textMiB;
    state.counters["added_x_text"] = (PeakMiB() - beforeMiB) / textMiB;
}

void BM_FillThroughLoader(benchmark::State& state) {
    const std::string text = MakeText();
    const double before = CurrentMiB();
    for (auto _ : state) {
        VLSynEdit e;
        e.SetTextBytes(text);
        benchmark::DoNotOptimize(e.TextLength());
        state.PauseTiming();
        Check(state, e, text);
        state.ResumeTiming();
    }
    Report(state, static_cast<double>(text.size()) / (1 << 20), before);
}
BENCHMARK(BM_FillThroughLoader)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_FillWithSetText(benchmark::State& state) {
    const std::string text = MakeText();
    const double before = CurrentMiB();
    for (auto _ : state) {
        VLSynEdit e;
        e.SendScintilla(QsciScintillaBase::SCI_SETTEXT, 0UL, text.c_str());
        benchmark::DoNotOptimize(e.TextLength());
        state.PauseTiming();
        Check(state, e, text);
        state.ResumeTiming();
    }
    Report(state, static_cast<double>(text.size()) / (1 << 20), before);
}
BENCHMARK(BM_FillWithSetText)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_LoadFile(benchmark::State& state) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("big.txt"));
    std::size_t size = 0;
    {
        const std::string text = MakeText();
        std::ofstream(path.toStdString(), std::ios::binary)
            .write(text.data(), static_cast<std::streamsize>(text.size()));
        size = text.size();
    }
    for (auto _ : state) {
        VLSynEdit e;
        if (!e.LoadFile(path))
            state.SkipWithError("no file");
        benchmark::DoNotOptimize(e.TextLength());
        state.PauseTiming();
        if (e.TextLength() != static_cast<qint64>(size) - kLines - (kLines + 15) / 16)
            state.SkipWithError("the text is not right");
        state.ResumeTiming();
    }
    state.counters["peak_MiB"] = PeakMiB();
    state.counters["peak_x_text"] = PeakMiB() / (static_cast<double>(size) / (1 << 20));
}
BENCHMARK(BM_LoadFile)->Unit(benchmark::kMillisecond)->Iterations(3)->MeasureProcessCPUTime();

void BM_Keystroke(benchmark::State& state) {
    VLSynEdit e;
    {
        const std::string text = MakeText();
        e.SetTextBytes(text);
    }
    e.resize(800, 600);
    e.show();
    qint64 figures = 0;
    QObject::connect(&e, &VLSynEdit::OnChange, &e, [&](VLSynEdit* ed) {
        figures += ed->TextLength() + ed->SelectedLength();
        const tavolin::CaretInfo c = ed->Caret(0);
        figures += c.pos.column.value + c.pos.line.value;
    });
    // A letter, or Enter (a new line: the line tables change too).
    const bool enter = state.range(0) == 1;
    const Qt::Key key = enter ? Qt::Key_Return : Qt::Key_X;
    const QString text = enter ? QStringLiteral("\r") : QStringLiteral("x");
    e.SetCaret(tavolin::TextPoint(7, kLines / 2));
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    const qint64 before = e.TextLength();
    for (auto _ : state) {
        QCoreApplication::sendEvent(&e, &press);
        QCoreApplication::sendEvent(&e, &release);
    }
    if (e.TextLength() != before + static_cast<qint64>(state.iterations()))
        state.SkipWithError("the keystrokes did not all arrive");
    benchmark::DoNotOptimize(figures);
}
BENCHMARK(BM_Keystroke)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->Iterations(2000);

// What Qt's AT-SPI bridge reads of each event before it sends it on: the place and the
// text of an edit, and the text's caret (asked again) when the caret moves.
qint64 bridgeRead = 0;
void ReadAsTheBridge(QAccessibleEvent* event) {
    switch (event->type()) {
    case QAccessible::TextInserted: {
        const auto* e = static_cast<QAccessibleTextInsertEvent*>(event);
        bridgeRead += e->changePosition() + e->textInserted().size();
        break;
    }
    case QAccessible::TextRemoved: {
        const auto* e = static_cast<QAccessibleTextRemoveEvent*>(event);
        bridgeRead += e->changePosition() + e->textRemoved().size();
        break;
    }
    case QAccessible::TextCaretMoved:
        if (QAccessibleInterface* i = event->accessibleInterface())
            bridgeRead += i->textInterface()->cursorPosition();
        break;
    default:
        break;
    }
}

// Makes QAccessible active, as it is while a screen reader runs (the offscreen platform
// has no bridge of its own), with the events handed to ReadAsTheBridge.
void SetListening(bool on) {
    QAccessible::installUpdateHandler(on ? ReadAsTheBridge : nullptr);
    QGuiApplicationPrivate::platformIntegration()->accessibility()->setActive(on);
}

// A letter typed at the end of the loaded 100 MiB document and the view repainted, with
// assistive technology listening (1) or not (0), and the change handler of BM_Keystroke;
// also the time and memory of loading the text, and the first key apart.
void BM_KeystrokeAtEnd(benchmark::State& state) {
    const bool listening = state.range(0) == 1;
    SetListening(listening);
    VLSynEdit e;
    {
        const std::string text = MakeText();
        // The text through the loader, as a file opens (with its line indexes).
        const double residentBefore = CurrentMiB();
        QElapsedTimer load;
        load.start();
        e.SetTextBytes(text);
        state.counters["load_ms"] = static_cast<double>(load.nsecsElapsed()) / 1e6;
        state.counters["load_added_MiB"] = CurrentMiB() - residentBefore;
    }
    e.resize(800, 600);
    e.show();
    qint64 figures = 0;
    QObject::connect(&e, &VLSynEdit::OnChange, &e, [&](VLSynEdit* ed) {
        figures += ed->TextLength() + ed->SelectedLength();
        const tavolin::CaretInfo c = ed->Caret(0);
        figures += c.pos.column.value + c.pos.line.value;
    });
    e.SetCaret(tavolin::TextPoint(0, kLines));
    QKeyEvent press(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
    const auto type = [&] {
        QCoreApplication::sendEvent(&e, &press);
        QCoreApplication::sendEvent(&e, &release);
        // The repaint, after which the editor tells of its caret (and so of the caret
        // event that assistive technology hears).
        QCoreApplication::processEvents();
    };
    // The first key apart: it may make what later keys reuse.
    QElapsedTimer first;
    first.start();
    type();
    state.counters["first_key_ms"] = static_cast<double>(first.nsecsElapsed()) / 1e6;
    const qint64 before = e.TextLength();
    const qint64 readBefore = bridgeRead;
    for (auto _ : state)
        type();
    SetListening(false);
    if (e.TextLength() != before + static_cast<qint64>(state.iterations()))
        state.SkipWithError("the keystrokes did not all arrive");
    if (listening && bridgeRead == readBefore)
        state.SkipWithError("no accessibility event arrived");
    benchmark::DoNotOptimize(figures);
}
BENCHMARK(BM_KeystrokeAtEnd)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->Iterations(20);

} // namespace
