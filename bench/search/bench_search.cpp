// The search engine on the big document of the editor benchmark (100 MiB, 2 million
// CR LF lines) in the real editor control, beside ripgrep ("rg -c", installed by
// bench/search/setup.sh) on the same bytes written to a file, timed in the same run.
//
//   QT_QPA_PLATFORM=offscreen bench_search --benchmark_filter=Count
//   QT_QPA_PLATFORM=offscreen bench_search --benchmark_filter=ReplaceAll   (own process:
//   its peak memory figure is the process's)
#include "../documents/bigtext.h"
#include "../documents/memory.h"
#include "documents/vlsynedit.h"
#include "goaltexts.h"
#include "search/editoradapter.h"
#include "search/finder.h"
#include "search/memorydocument.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <sys/resource.h>
#include <vector>

using namespace tavolin;
using Clock = std::chrono::steady_clock;

namespace {

using bench::PeakMiB;

double Seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

// The calling thread's CPU time so far.
double ThreadCpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// The document as a file (for ripgrep and for loading), written once per process.
const QString& TextFile() {
    static const QString path = [] {
        const QString p = QDir::temp().filePath(QStringLiteral("tavolin-bench-search.txt"));
        QFile f(p);
        if (f.size() != static_cast<qint64>(bench::kTextBytes)) {
            const std::string text = bench::MakeText();
            if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
                f.write(text.data(), static_cast<qint64>(text.size()));
        }
        return p;
    }();
    return path;
}

std::unique_ptr<VLSynEdit> LoadEditor() {
    auto e = std::make_unique<VLSynEdit>();
    e->LoadFile(TextFile());
    return e;
}

VLSynEdit& SharedEditor() {
    static std::unique_ptr<VLSynEdit> e = LoadEditor();
    return *e;
}

struct RipgrepRun {
    double seconds = 0; // best of three wall times
    long long matches = -1;
};

// ripgrep counting every match of the same word ("rg [-i] --count-matches").
RipgrepRun Ripgrep(const QString& word, bool matchCase, const QString& file = TextFile()) {
    const QByteArray cmd = QByteArray("rg --count-matches ") + (matchCase ? "" : "-i ") + "-- '" +
                           word.toUtf8() + "' '" + file.toUtf8() + "'";
    RipgrepRun run;
    run.seconds = 1e9;
    for (int i = 0; i < 3; ++i) {
        const auto t0 = Clock::now();
        FILE* out = popen(cmd.constData(), "r");
        if (!out)
            return {};
        long long n = 0;
        if (std::fscanf(out, "%lld", &n) == 1)
            run.matches = n;
        if (pclose(out) == -1)
            return {};
        run.seconds = std::min(run.seconds, Seconds(Clock::now() - t0));
    }
    return run;
}

struct SearchCase {
    const char* word;
    bool matchCase;
    bool findOnly; // one find from the edge instead of counting
    bool upward = false;
};

void RunSearch(benchmark::State& state, SearchCase c) {
    VLSynEdit& e = SharedEditor();
    EditorAdapter adapter(e);
    TATEditorFinder f;
    f.Editor = &adapter;
    f.SetStrFind(QString::fromUtf8(c.word));
    f.OptMatchCase = c.matchCase;
    f.OptUpward = c.upward;
    int found = 0;
    Clock::duration spent{};
    for (auto _ : state) {
        e.SetCaret(c.upward ? TextPoint(0, e.LineCount() - 1) : TextPoint(0, 0));
        const auto t0 = Clock::now();
        found = c.findOnly ? (f.FindOrReplace(false, true).found ? 1 : 0) : f.CountAll();
        spent += Clock::now() - t0;
    }
    const double ours = Seconds(spent) / static_cast<double>(state.iterations());
    const RipgrepRun rg = Ripgrep(QString::fromUtf8(c.word), c.matchCase);
    state.counters["matches"] = found;
    state.counters["rg_s"] = rg.seconds;
    state.counters["x_rg"] = rg.seconds > 0 ? ours / rg.seconds : 0;
}

// The goals' texts as files, written once per process.
QString GoalFile(bool utf8) {
    const QString path = QDir::temp().filePath(utf8 ? QStringLiteral("tavolin-goal-utf8.txt")
                                                    : QStringLiteral("tavolin-goal-ascii.txt"));
    QFile f(path);
    if (!f.exists()) {
        const std::string text = utf8 ? bench::MakeUtf8GoalText() : bench::MakeAsciiGoalText();
        if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            f.write(text.data(), static_cast<qint64>(text.size()));
    }
    return path;
}

// Count ignoring case on the goals' texts, in the real editor, against
// "rg -i --count-matches" on the same file: /0 "needle" on 100 MB ASCII, /1 "привет"
// on 100 MB UTF-8. The counts must agree.
void BM_CountGoal(benchmark::State& state) {
    const bool utf8 = state.range(0) != 0;
    const QString file = GoalFile(utf8);
    const QString word = utf8
                             ? QString::fromUtf8("\xD0\xBF\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82")
                             : QStringLiteral("needle");
    VLSynEdit e;
    e.LoadFile(file);
    EditorAdapter adapter(e);
    TATEditorFinder f;
    f.Editor = &adapter;
    f.SetStrFind(word);
    int found = 0;
    std::vector<double> times;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        found = f.CountAll();
        times.push_back(Seconds(Clock::now() - t0));
    }
    std::sort(times.begin(), times.end());
    const RipgrepRun rg = Ripgrep(word, false, file);
    if (rg.matches != found)
        state.SkipWithError("the count differs from ripgrep's");
    const double median = times[times.size() / 2];
    state.counters["matches"] = found;
    state.counters["ours_median_ms"] = median * 1000;
    state.counters["rg_best_ms"] = rg.seconds * 1000;
    state.counters["x_rg"] = rg.seconds > 0 ? median / rg.seconds : 0;
}

// One line of 400 KB with 40,000 matches of "word", replaced by "tea" in the real
// editor (shown): /0 an ASCII line, /1 the line with an "é" between the matches,
// /2 the same and a lone surrogate elsewhere in the document.
void BM_ReplaceAllLongLine(benchmark::State& state) {
    const int kind = static_cast<int>(state.range(0));
    std::string line;
    for (int i = 0; i < 40000; ++i)
        line += kind == 0 ? "xe word   " : "x\xC3\xA9 word  "; // 10 bytes
    std::string text = "first line\n" + line + "\nlast line";
    if (kind == 2)
        text += " \xED\xA0\x80";
    VLSynEdit e;
    e.resize(800, 600);
    e.show();
    EditorAdapter adapter(e);
    TATEditorFinder f;
    f.Editor = &adapter;
    f.SetStrFind(QStringLiteral("word"));
    f.SetStrReplacement(QStringLiteral("tea"));
    // The time is the replace all's; the repaint that follows (the editor laying out a
    // long line that is not all ASCII character by character) is reported apart.
    std::vector<double> replace;
    std::vector<double> cpu;
    std::vector<double> paint;
    for (auto _ : state) {
        e.SetTextBytes(text);
        QCoreApplication::processEvents();
        const auto t0 = Clock::now();
        const double c0 = ThreadCpuSeconds();
        if (f.ReplaceAll() != 40000)
            state.SkipWithError("wrong count");
        cpu.push_back(ThreadCpuSeconds() - c0);
        const auto t1 = Clock::now();
        QCoreApplication::processEvents();
        replace.push_back(Seconds(t1 - t0));
        paint.push_back(Seconds(Clock::now() - t1));
        state.SetIterationTime(replace.back());
    }
    std::sort(replace.begin(), replace.end());
    std::sort(paint.begin(), paint.end());
    std::sort(cpu.begin(), cpu.end());
    state.counters["replace_median_ms"] = replace[replace.size() / 2] * 1000;
    state.counters["replace_cpu_median_ms"] = cpu[cpu.size() / 2] * 1000;
    state.counters["repaint_median_ms"] = paint[paint.size() / 2] * 1000;
    state.counters["line_bytes"] = static_cast<double>(line.size());
}

// An upward find of the whole word "cat" from the end of one 400 KB line of "concat"
// (57,000 hits the whole-word rule rejects), the word itself at the line's start:
// /0 an ASCII line, /1 a line with "é" between the words.
void BM_FindUpRejectedHits(benchmark::State& state) {
    std::string line = "cat ";
    while (line.size() < 400000)
        line += state.range(0) == 0 ? "concat e " : "concat \xC3\xA9 ";
    MemoryDocument doc(line);
    TATEditorFinder f;
    f.Editor = &doc;
    f.SetStrFind(QStringLiteral("cat"));
    f.OptWholeWord = true;
    f.OptUpward = true;
    f.OptFromPosition = true;
    for (auto _ : state) {
        doc.SetCarets({FinderCaret{TextPoint(doc.LineLength(0), 0), std::nullopt}});
        if (!f.FindOrReplace(false, true).found || f.MatchStart != TextPoint(0, 0))
            state.SkipWithError("the word at the start was not found");
    }
}

// Replace all of "café" (125,000 matches), then one undo and a keystroke.
void BM_ReplaceAll(benchmark::State& state) {
    std::unique_ptr<VLSynEdit> e = LoadEditor();
    e->resize(800, 600);
    e->show();
    EditorAdapter adapter(*e);
    TATEditorFinder f;
    f.Editor = &adapter;
    f.SetStrFind(QString::fromUtf8("caf\xC3\xA9"));
    f.SetStrReplacement(QStringLiteral("tea"));
    // For comparison: a first keystroke far from the last edit, before replace all.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
    e->SetCaret(TextPoint(7, bench::kLines / 2));
    const auto b0 = Clock::now();
    QCoreApplication::sendEvent(e.get(), &press);
    QCoreApplication::sendEvent(e.get(), &release);
    const double before = Seconds(Clock::now() - b0);
    e->undo();
    e->SetCaret(TextPoint(0, 0));
    int count = 0;
    for (auto _ : state)
        count = f.ReplaceAll();
    const double peak = PeakMiB();
    // The keystroke right after, in the middle of the changed text.
    e->SetCaret(TextPoint(7, bench::kLines / 2));
    double keystroke = 0;
    double slowest = 0;
    constexpr int kKeys = 20;
    for (int i = 0; i < kKeys; ++i) {
        const auto k0 = Clock::now();
        QCoreApplication::sendEvent(e.get(), &press);
        QCoreApplication::sendEvent(e.get(), &release);
        const double t = Seconds(Clock::now() - k0);
        keystroke += t / kKeys;
        slowest = std::max(slowest, t);
    }
    // Undo the keystrokes (typing groups them into one step), then the whole replace
    // all in one step.
    e->undo();
    e->undo();
    QFile file(TextFile());
    file.open(QIODevice::ReadOnly);
    const std::string_view now = e->TextBytes();
    const QByteArray original = file.readAll();
    if (now != std::string_view(original.constData(), static_cast<std::size_t>(original.size())))
        state.SkipWithError("one undo did not restore the text");
    state.counters["replaced"] = count;
    state.counters["peak_x_text"] = peak / (static_cast<double>(bench::kTextBytes) / (1 << 20));
    state.counters["keystroke_ms"] = keystroke * 1000;
    state.counters["slowest_key_ms"] = slowest * 1000;
    state.counters["first_key_without_ms"] = before * 1000;
}

// Count of a Cyrillic word on one line of 7 MB (500,000 matches, every one on the same
// line), plain and as a whole word: each match must not decode the line again.
void BM_CountOnOneLongLine(benchmark::State& state) {
    std::string line;
    for (int i = 0; i < 500000; ++i)
        line += "\xD0\xB4\xD0\xBE\xD0\xBC \xD0\xBA\xD1\x82\xD0\xBE "; // "дом кто "
    MemoryDocument doc(line);
    TATEditorFinder f;
    f.Editor = &doc;
    f.SetStrFind(QString::fromUtf8("\xD0\xB4\xD0\xBE\xD0\xBC"));
    f.OptWholeWord = state.range(0) != 0;
    for (auto _ : state) {
        if (f.CountAll() != 500000)
            state.SkipWithError("wrong count");
    }
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const SearchCase cases[] = {
        {"TEXT", false, false},
        {"text", true, false},
        {"line 1999999", false, false},
        {"zebra", false, true},
        {"zebra", true, true},
        {"zebra", false, true, true},
        {"CAF\xC3\x89", false, false},
        {"\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82", false, false},
    };
    for (const SearchCase& c : cases) {
        const char* kind = !c.findOnly ? "BM_CountAll/"
                           : c.upward  ? "BM_FindAbsentUp/"
                                       : "BM_FindAbsent/";
        const std::string name = std::string(kind) + c.word + (c.matchCase ? "/case" : "/nocase");
        benchmark::RegisterBenchmark(name.c_str(), RunSearch, c)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(5);
    }
    benchmark::RegisterBenchmark("BM_CountOnOneLongLine", BM_CountOnOneLongLine)
        ->Arg(0)
        ->Arg(1)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(3);
    benchmark::RegisterBenchmark("BM_ReplaceAll", BM_ReplaceAll)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1);
    benchmark::RegisterBenchmark("BM_CountGoal", BM_CountGoal)
        ->Arg(0)
        ->Arg(1)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(5);
    benchmark::RegisterBenchmark("BM_ReplaceAllLongLine", BM_ReplaceAllLongLine)
        ->Arg(0)
        ->Arg(1)
        ->Arg(2)
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime()
        ->Iterations(5);
    benchmark::RegisterBenchmark("BM_FindUpRejectedHits", BM_FindUpRejectedHits)
        ->Arg(0)
        ->Arg(1)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(3);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
