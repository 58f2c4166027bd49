// Word wrap in big documents: turning it on, Ctrl+End, Page Down, Go to line and a
// keystroke, each with the view painted again as in the window, in a file of 2 million
// short lines (100 MB) and in a file of one 20 MB line.
//
// Each case reports the time of the step itself (what the window leaves unanswered
// while it runs) and `stall_ms`, the longest single pass of the event loop while the
// editor then finishes its wrapping in the background (or for 2 s at most).
//
//   bench_wrap --benchmark_filter=BM_Wrap
#include "documents/vlsynedit.h"
#include "memory.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <fstream>
#include <functional>
#include <string>

using tavolin::TextPoint;
using tavolin::VLSynEdit;

namespace {

enum FileKind : std::int64_t { kManyLines = 0, kOneLine = 1, kOneMixedLine = 2 };

// 100 MB of code-like lines of about 51 bytes, 1 % of them 200 to 1000 characters long,
// 20 MB of ASCII words in one line, or 20 MB of words in Cyrillic, CJK and Latin with
// tabs in one line.
QString MakeFile(const QTemporaryDir& dir, std::int64_t kind) {
    const QString path = dir.filePath(QStringLiteral("wrap.txt"));
    static const char* words[] = {"int ",    "value ", "return ", "if ",   "(count ", "+ ",
                                  "index) ", "{ ",     "} ",      "size ", "buffer ", "= "};
    std::ofstream out(path.toStdString(), std::ios::binary);
    unsigned seed = 12345;
    auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 16; };
    std::string text;
    if (kind == kOneMixedLine) {
        static const char* mixed[] = {"\xd0\xb4\xd0\xb0\xd0\xbd\xd0\xbd\xd1\x8b\xd0\xb5 ",
                                      "\xe4\xb8\x96\xe7\x95\x8c ", "value\t",
                                      "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e\t"};
        while (text.size() < 20u * 1000 * 1000)
            text += mixed[next() % 4];
    } else if (kind == kOneLine) {
        while (text.size() < 20u * 1000 * 1000)
            text += words[next() % 12];
        text.resize(20u * 1000 * 1000);
    } else {
        text.reserve(101u * 1000 * 1000);
        while (text.size() < 100u * 1000 * 1000) {
            const std::size_t length = next() % 100 == 0 ? 200 + next() % 800 : 44 + next() % 14;
            const std::size_t start = text.size();
            while (text.size() - start < length)
                text += words[next() % 12];
            text.resize(start + length);
            text += '\n';
        }
    }
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    return path;
}

void Paint(VLSynEdit& e) {
    e.viewport()->repaint();
    QCoreApplication::processEvents();
}

void Key(VLSynEdit& e, int key, Qt::KeyboardModifiers mods = Qt::NoModifier,
         const QString& text = QString()) {
    QKeyEvent press(QEvent::KeyPress, key, mods, text);
    QKeyEvent release(QEvent::KeyRelease, key, mods, text);
    QCoreApplication::sendEvent(&e, &press);
    QCoreApplication::sendEvent(&e, &release);
}

// The longest pass of the event loop while the editor works on in the background, for
// at most the given time, in milliseconds.
double LongestStall(int forMs) {
    QElapsedTimer all;
    all.start();
    double longest = 0;
    while (all.elapsed() < forMs) {
        QElapsedTimer one;
        one.start();
        QCoreApplication::processEvents();
        longest = std::max(longest, static_cast<double>(one.nsecsElapsed()) / 1e6);
    }
    return longest;
}

struct Fixture {
    QTemporaryDir dir;
    VLSynEdit e;
    explicit Fixture(benchmark::State& state) {
        e.resize(800, 600);
        e.show();
        if (!e.LoadFile(MakeFile(dir, state.range(0))))
            state.SkipWithError("no file");
        Paint(e);
    }
    void WrapOn() {
        e.SetOptWrapMode(tavolin::cWrapOn);
        Paint(e);
    }
};

// Times one step (with its paint) per iteration; `prepare` runs untimed before each.
void TimeStep(benchmark::State& state, Fixture& f, const std::function<void()>& prepare,
              const std::function<void()>& step) {
    double stall = 0;
    for (auto _ : state) {
        state.PauseTiming();
        prepare();
        state.ResumeTiming();
        step();
        Paint(f.e);
        state.PauseTiming();
        stall = std::max(stall, LongestStall(2000));
        state.ResumeTiming();
    }
    state.counters["stall_ms"] = stall;
    state.counters["peak_MiB"] = tavolin::bench::PeakMiB();
}

void BM_WrapOn(benchmark::State& state) {
    Fixture f(state);
    TimeStep(
        state, f, [&] { f.e.SetOptWrapMode(tavolin::cWrapOff), Paint(f.e); }, [&] { f.WrapOn(); });
}

// Wrap turned off again once every line is wrapped.
void BM_WrapOff(benchmark::State& state) {
    Fixture f(state);
    TimeStep(
        state, f,
        [&] {
            f.WrapOn();
            LongestStall(2000);
        },
        [&] { f.e.SetOptWrapMode(tavolin::cWrapOff); });
}

void BM_WrapCtrlEnd(benchmark::State& state) {
    Fixture f(state);
    TimeStep(
        state, f,
        [&] {
            f.e.SetOptWrapMode(tavolin::cWrapOff);
            Key(f.e, Qt::Key_Home, Qt::ControlModifier);
            f.WrapOn();
        },
        [&] { Key(f.e, Qt::Key_End, Qt::ControlModifier); });
}

void BM_WrapPageDown(benchmark::State& state) {
    Fixture f(state);
    f.WrapOn();
    TimeStep(
        state, f, [] {}, [&] { Key(f.e, Qt::Key_PageDown); });
}

void BM_WrapGoToLine(benchmark::State& state) {
    Fixture f(state);
    int step = 0;
    TimeStep(
        state, f,
        [&] {
            f.e.SetOptWrapMode(tavolin::cWrapOff);
            Key(f.e, Qt::Key_Home, Qt::ControlModifier);
            f.WrapOn();
        },
        [&] {
            const int lines = f.e.LineCount();
            f.e.GoToPosition(TextPoint(0, lines / 3 + (step++ % 7) * (lines / 10)));
        });
}

// A letter typed at the end of the wrapped document.
void BM_WrapKeystroke(benchmark::State& state) {
    Fixture f(state);
    f.WrapOn();
    Key(f.e, Qt::Key_End, Qt::ControlModifier);
    Paint(f.e);
    LongestStall(2000);
    const qint64 before = f.e.TextLength();
    for (auto _ : state) {
        Key(f.e, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
        Paint(f.e);
    }
    if (f.e.TextLength() != before + static_cast<qint64>(state.iterations()))
        state.SkipWithError("the keystrokes did not all arrive");
}

#define WRAP_CASE(name, iterations)                                                                \
    BENCHMARK(name)                                                                                \
        ->ArgName("oneline")                                                                       \
        ->Arg(kManyLines)                                                                          \
        ->Arg(kOneLine)                                                                            \
        ->Arg(kOneMixedLine)                                                                       \
        ->Unit(benchmark::kMillisecond)                                                            \
        ->Iterations(iterations)
WRAP_CASE(BM_WrapOn, 3);
WRAP_CASE(BM_WrapOff, 3);
WRAP_CASE(BM_WrapCtrlEnd, 3);
WRAP_CASE(BM_WrapPageDown, 5);
WRAP_CASE(BM_WrapGoToLine, 3);
WRAP_CASE(BM_WrapKeystroke, 10);

} // namespace
