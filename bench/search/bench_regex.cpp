// Regular expressions in the search engine, in the real editor control, beside
// ripgrep in the same run ("rg -i --pcre2 --count-matches" and "rg -i --count-matches",
// installed by bench/search/setup.sh):
//
//   BM_RegexCount/0..3    Count ignoring case of \bneed\w*, ^\s*$, [A-Z][a-z]+ing\b on
//                         the 100 MB ASCII text and привет\s+\w+ on the 100 MB UTF-8 text
//                         (the texts of bench/search/goaltexts.h, as peers_files.py
//                         writes them)
//   BM_RegexReplaceAll    Replace all of 1,000,000 matches in the 100 MiB CR LF text of
//                         the editor benchmark, one undo step; peak memory over the text
//                         (run it in its own process)
//   BM_RegexCountMany     Count across 50 documents of 2 MB, beside "rg -j1 -i
//                         --count-matches" over the same 50 files
#include "../documents/bigtext.h"
#include "../documents/memory.h"
#include "documents/vlsynedit.h"
#include "goaltexts.h"
#include "search/editoradapter.h"
#include "search/finder.h"

#include <QDir>
#include <QFile>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

using namespace tavolin;
using Clock = std::chrono::steady_clock;

namespace {

double Seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

// Writes `make()` into the temp folder only when the file is missing, or when `size` is nonzero
// and differs from the file's size; a `size` of 0 keeps any existing file whatever its length. A
// failed open still returns the path.
QString WriteOnce(const QString& name, std::size_t size, const std::function<std::string()>& make) {
    const QString path = QDir::temp().filePath(name);
    QFile f(path);
    if (!f.exists() || (size && static_cast<std::size_t>(f.size()) != size)) {
        const std::string text = make();
        if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            f.write(text.data(), static_cast<qint64>(text.size()));
    }
    return path;
}

// Size 0 means an existing goal file is reused as is; the names and folder are those
// bench_search's GoalFile writes, so the two benchmarks share these files.
QString GoalFile(bool utf8) {
    return utf8 ? WriteOnce(QStringLiteral("tavolin-goal-utf8.txt"), 0, bench::MakeUtf8GoalText)
                : WriteOnce(QStringLiteral("tavolin-goal-ascii.txt"), 0, bench::MakeAsciiGoalText);
}

// `seconds` starts at 1e9 so the first std::min takes the first run's time. When popen fails the
// caller gets these defaults, and ratios over them come out near zero.
struct RgRun {
    double seconds = 1e9; // best of three
    long long matches = 0;
};

// ripgrep's total over its output lines (one count, or "file:count" per file).
RgRun Ripgrep(const QByteArray& args) {
    RgRun run;
    // Three runs. `matches` keeps the last run's total, `seconds` the fastest wall time, which
    // includes starting the process and reading its output.
    for (int i = 0; i < 3; ++i) {
        const auto t0 = Clock::now();
        FILE* out = popen(("rg " + args).constData(), "r");
        if (!out)
            return {};
        long long total = 0;
        char line[4096];
        while (std::fgets(line, sizeof line, out)) {
            // The last colon separates path from count. For "f07.txt:12\n" atoll reads 12 and
            // stops at the newline; a bare "12\n" from a one-file run has no colon and is read
            // whole.
            const char* colon = std::strrchr(line, ':');
            total += std::atoll(colon ? colon + 1 : line);
        }
        pclose(out);
        run.matches = total;
        run.seconds = std::min(run.seconds, Seconds(Clock::now() - t0));
    }
    return run;
}

// Single quotes keep the shell that popen starts from splitting the path or expression at spaces.
QByteArray Quoted(const QString& s) {
    return "'" + s.toUtf8() + "'";
}

// Indexed by BM_RegexCount's argument 0..3; only index 3 is run on the UTF-8 goal text, and
// BM_RegexCountMany uses index 0.
const char* const kExpressions[] = {"\\bneed\\w*", "^\\s*$", "[A-Z][a-z]+ing\\b",
                                    "\xD0\xBF\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82\\s+\\w+"};

void BM_RegexCount(benchmark::State& state) {
    const auto k = static_cast<std::size_t>(state.range(0));
    const QString file = GoalFile(k == 3);
    const QString expression = QString::fromUtf8(kExpressions[k]);
    VLSynEdit e;
    e.LoadFile(file);
    EditorAdapter adapter(e);
    TATEditorFinder f;
    f.Editor = &adapter;
    f.OptRegex = true;
    f.SetStrFind(expression);
    int found = 0;
    std::vector<double> times;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        found = f.CountAll();
        times.push_back(Seconds(Clock::now() - t0));
    }
    std::sort(times.begin(), times.end());
    // With Iterations(3) this is times[1], the middle of the three sorted times. ripgrep runs
    // after the loop, so it is outside these times.
    const double median = times[times.size() / 2];
    const RgRun pcre =
        Ripgrep("-i --pcre2 --count-matches -e " + Quoted(expression) + " " + Quoted(file));
    const RgRun plain = Ripgrep("-i --count-matches -e " + Quoted(expression) + " " + Quoted(file));
    state.counters["matches"] = found;
    state.counters["rg_matches"] = static_cast<double>(pcre.matches);
    state.counters["ours_ms"] = median * 1000;
    state.counters["rg_pcre2_ms"] = pcre.seconds * 1000;
    state.counters["rg_ms"] = plain.seconds * 1000;
    // Ours over ripgrep's best time: 300 ms against 100 ms gives 3.
    state.counters["x_rg_pcre2"] = median / pcre.seconds;
    state.counters["x_rg"] = median / plain.seconds;
}

void BM_RegexReplaceAll(benchmark::State& state) {
    const QString file =
        WriteOnce(QStringLiteral("tavolin-bench-search.txt"), bench::kTextBytes, bench::MakeText);
    VLSynEdit e;
    e.LoadFile(file);
    EditorAdapter adapter(e);
    TATEditorFinder f;
    f.Editor = &adapter;
    f.OptRegex = true;
    // Every line with an even number: 1,000,000 matches.
    f.SetStrFind(QStringLiteral("^line (\\d*[02468]) "));
    f.SetStrReplacement(QStringLiteral("L$1 "));
    int count = 0;
    double seconds = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        // Iterations(1): a second pass would start on lines that now begin with "L" and match
        // none.
        count = f.ReplaceAll();
        seconds = Seconds(Clock::now() - t0);
    }
    // The process's peak, which is why this benchmark is run in its own process.
    const double peak = bench::PeakMiB();
    e.undo();
    QFile original(file);
    original.open(QIODevice::ReadOnly);
    const QByteArray bytes = original.readAll();
    // The undone text is compared with the bytes on disk, so the replace all must have been one
    // undo step.
    if (e.TextBytes() !=
        std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())))
        state.SkipWithError("one undo did not restore the text");
    state.counters["replaced"] = count;
    state.counters["seconds"] = seconds;
    // Peak MiB per MiB of text: a 250 MiB peak over the 100 MiB text gives 2.5.
    state.counters["peak_x_text"] = peak / (static_cast<double>(bench::kTextBytes) / (1 << 20));
}

void BM_RegexCountMany(benchmark::State& state) {
    // 50 documents of 2 MB: slices of the ASCII goal text.
    const QString big = GoalFile(false);
    QFile in(big);
    in.open(QIODevice::ReadOnly);
    const QByteArray all = in.readAll();
    const QString dir = QDir::temp().filePath(QStringLiteral("tavolin-regex-many"));
    QDir().mkpath(dir);
    std::vector<std::unique_ptr<VLSynEdit>> editors;
    QByteArray files;
    for (int i = 0; i < 50; ++i) {
        // Files f00.txt to f49.txt. Slice i is bytes i·2,000,000 to (i+1)·2,000,000, cut mid-line,
        // and ripgrep reads the same files, so the two counts see the same boundaries.
        const QString path = dir + QStringLiteral("/f%1.txt").arg(i, 2, 10, QLatin1Char('0'));
        QFile out(path);
        if (out.open(QIODevice::WriteOnly | QIODevice::Truncate))
            out.write(all.mid(static_cast<qsizetype>(i) * 2'000'000, 2'000'000));
        out.close();
        editors.push_back(std::make_unique<VLSynEdit>());
        editors.back()->LoadFile(path);
        files += " " + Quoted(path);
    }
    const QString expression = QString::fromUtf8(kExpressions[0]);
    TATEditorFinder f;
    f.OptRegex = true;
    f.SetStrFind(expression);
    long long found = 0;
    std::vector<double> times;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        found = 0;
        // The editors are loaded before the loop; each iteration builds a new adapter per editor
        // inside the timing and resets `found`.
        for (auto& e : editors) {
            EditorAdapter adapter(*e);
            f.Editor = &adapter;
            found += f.CountAll();
        }
        times.push_back(Seconds(Clock::now() - t0));
    }
    std::sort(times.begin(), times.end());
    const double median = times[times.size() / 2];
    // -j1 keeps ripgrep to one thread, matching the one-document-at-a-time loop above.
    const RgRun rg = Ripgrep("-j1 -i --count-matches -e " + Quoted(expression) + files);
    state.counters["matches"] = static_cast<double>(found);
    state.counters["rg_matches"] = static_cast<double>(rg.matches);
    state.counters["ours_ms"] = median * 1000;
    state.counters["rg_ms"] = rg.seconds * 1000;
    state.counters["x_rg"] = median / rg.seconds;
}

// DenseRange(0, 3) runs arguments 0, 1, 2 and 3, one per expression.
BENCHMARK(BM_RegexCount)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_RegexReplaceAll)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_RegexCountMany)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
