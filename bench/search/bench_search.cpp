// The search engine on the big document of the editor benchmark (100 MiB, 2 million
// CR LF lines) in the real editor control, beside ripgrep ("rg -c", installed by
// bench/search/setup.sh) on the same bytes written to a file, timed in the same run.
//
//   QT_QPA_PLATFORM=offscreen bench_search --benchmark_filter=Count
//   QT_QPA_PLATFORM=offscreen bench_search --benchmark_filter=ReplaceAll   (own process:
//   its peak memory figure is the process's)
#include "../documents/memory.h"
#include "../documents/bigtext.h"
#include "documents/vlsynedit.h"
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
#include <cstdlib>
#include <memory>
#include <sys/resource.h>

using namespace tavolin;
using Clock = std::chrono::steady_clock;

namespace {

using bench::PeakMiB;

double Seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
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

// ripgrep's best of three wall times for the same word.
double RipgrepSeconds(const QString& word, bool matchCase) {
    const QByteArray cmd = QByteArray("rg -c ") + (matchCase ? "" : "-i ") + "-- '" +
                           word.toUtf8() + "' '" + TextFile().toUtf8() + "' > /dev/null";
    double best = 1e9;
    for (int i = 0; i < 3; ++i) {
        const auto t0 = Clock::now();
        if (std::system(cmd.constData()) == -1)
            return 0;
        best = std::min(best, Seconds(Clock::now() - t0));
    }
    return best;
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
    const double rg = RipgrepSeconds(QString::fromUtf8(c.word), c.matchCase);
    state.counters["matches"] = found;
    state.counters["rg_s"] = rg;
    state.counters["x_rg"] = rg > 0 ? ours / rg : 0;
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
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
