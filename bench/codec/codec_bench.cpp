// The codec's reading and writing speed against memcpy and glibc's iconv on the same
// data, with a table of MB/s and ratios at the end. Every speed counts the bytes of the
// file (read from, or written), so that reading and writing compare directly.
#include "codec/codepages.h"
#include "codec/textfile.h"
#include "data.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstring>
#include <iconv.h>
#include <malloc.h>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace tavolin::bench {
namespace {

// One data set in one file encoding. The name becomes part of the benchmark names and keys the
// cache in FileBytes, so each name must be unique.
struct Case {
    std::string name;
    const std::string& (*text)();
    TATFileEncoding encoding;
    TEncConvId codePage;
    const char* iconvName;
};

const Case kCases[] = {
    {"ascii utf-8", AsciiText, cEncUTF8, eidCP1252, "UTF-8"},
    {"mixed utf-8", MixedText, cEncUTF8, eidCP1252, "UTF-8"},
    {"cp1251", RussianText, cEncAnsi, eidCP1251, "CP1251"},
    {"cp1252", WesternText, cEncAnsi, eidCP1252, "CP1252"},
    {"utf-16le ascii", AsciiText, cEncWideLE, eidCP1252, "UTF-16LE"},
    {"utf-16le russian", RussianText, cEncWideLE, eidCP1252, "UTF-16LE"},
    {"cp932", JapaneseText, cEncAnsi, eidCP932, "CP932"},
};

EncodingState StateOf(const Case& c) {
    EncodingState s;
    s.Encoding = c.encoding;
    s.CodePage = c.codePage;
    // UTF-8 files carry no mark, so MarkLength is 0 for them.
    s.Utf8Bom = false;
    s.UnicodeBom = true; // big UTF-16 files are read by their mark
    return s;
}

// The file bytes of a case, made once.
const std::string& FileBytes(const Case& c) {
    // The first call for a case encodes its whole text, about 100 MB; every caller makes this call
    // outside its timed loop.
    static std::map<std::string, std::string> made;
    auto it = made.find(c.name);
    if (it == made.end()) {
        it = made.emplace(c.name, EncodeText(c.text(), StateOf(c))).first;
    }
    return it->second;
}

std::size_t MarkLength(const Case& c) {
    // The two bytes of the UTF-16LE mark that StateOf asks for. iconv is given the body without
    // them, but the speeds still count them.
    return c.encoding == cEncWideLE ? 2 : 0;
}

// One iconv conversion of the whole input into a buffer sized for it.
void IconvAll(const char* to, const char* from, std::string_view in, std::string& out) {
    // Opening and closing the descriptor fall inside each timed run. `out` must already be large
    // enough for the whole result; its size is not changed, and only `dst` shows how far iconv
    // wrote.
    iconv_t cd = ::iconv_open(to, from);
    char* src = const_cast<char*>(in.data());
    std::size_t srcLeft = in.size();
    char* dst = out.data();
    std::size_t dstLeft = out.size();
    if (::iconv(cd, &src, &srcLeft, &dst, &dstLeft) == static_cast<std::size_t>(-1)) {
        std::fprintf(stderr, "iconv %s -> %s failed\n", from, to);
        std::abort();
    }
    ::iconv_close(cd);
    benchmark::DoNotOptimize(dst);
}

void ReadOurs(benchmark::State& st, const Case& c) {
    const std::string& bytes = FileBytes(c);
    StringSink sink;
    // Filling and then clearing leaves the text's size plus 64 bytes of capacity, with the pages
    // already touched.
    sink.text.assign(c.text().size() + 64, '\0'); // memory the sink already owns
    sink.text.clear();
    for (auto _ : st) {
        // A fresh state every pass: the read sets Encoding, which the check below compares with
        // the case.
        EncodingState s = StateOf(c);
        MemoryStream stream(bytes);
        ReadTextStream(stream, s, sink, false);
        benchmark::DoNotOptimize(sink.text.data());
        // A read that detects another encoding or yields a text of another length marks the run as
        // failed, and its speed stays out of the table.
        if (s.Encoding != c.encoding || sink.text.size() != c.text().size()) {
            st.SkipWithError("read a different text");
            break;
        }
    }
    st.SetBytesProcessed(static_cast<std::int64_t>(st.iterations() * bytes.size()));
}

void ReadIconv(benchmark::State& st, const Case& c) {
    const std::string& bytes = FileBytes(c);
    std::string_view body = std::string_view(bytes).substr(MarkLength(c));
    // The UTF-8 result has exactly the source text's size; the 16 bytes are slack.
    std::string out(c.text().size() + 16, '\0');
    for (auto _ : st) {
        IconvAll("UTF-8", c.iconvName, body, out);
    }
    st.SetBytesProcessed(static_cast<std::int64_t>(st.iterations() * bytes.size()));
}

void CopyBytes(benchmark::State& st, const std::string& bytes) {
    std::string out(bytes.size(), '\0');
    for (auto _ : st) {
        std::memcpy(out.data(), bytes.data(), bytes.size());
        benchmark::DoNotOptimize(out.data());
        // Forces the copied bytes to count as written, so the memcpy cannot be dropped.
        benchmark::ClobberMemory();
    }
    st.SetBytesProcessed(static_cast<std::int64_t>(st.iterations() * bytes.size()));
}

void WriteOurs(benchmark::State& st, const Case& c) {
    const std::string& text = c.text();
    EncodingState s = StateOf(c);
    for (auto _ : st) {
        // Each pass builds a new string, so allocating the result is part of the measured write.
        std::string bytes = EncodeText(text, s);
        benchmark::DoNotOptimize(bytes.data());
    }
    // Counted in file bytes rather than text bytes, so the read and write speeds of a case compare
    // directly.
    st.SetBytesProcessed(static_cast<std::int64_t>(st.iterations() * FileBytes(c).size()));
}

void WriteIconv(benchmark::State& st, const Case& c) {
    const std::string& text = c.text();
    std::string out(FileBytes(c).size() + 16, '\0');
    for (auto _ : st) {
        IconvAll(c.iconvName, "UTF-8", text, out);
    }
    st.SetBytesProcessed(static_cast<std::int64_t>(st.iterations() * FileBytes(c).size()));
}

// Collects the speed of every run and prints the comparison table at the end.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs) {
            auto it = r.counters.find("bytes_per_second");
            if (it != r.counters.end() && !r.error_occurred) {
                // Keyed by the registered name, for example "read/cp1251/tavolin"; bytes per
                // second over 1e6 gives MB/s.
                speed_[r.run_name.function_name] = it->second.value / 1e6;
            }
        }
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        std::printf("\nMB/s of file bytes (10^6 bytes per second)\n\n");
        std::printf("| Work | Data | Tavolin | iconv | memcpy | vs iconv | vs memcpy |"
                    " write vs read |\n");
        std::printf("|---|---|---:|---:|---:|---:|---:|---:|\n");
        // A run that is missing or failed reads as 0, and any ratio over a 0 is printed as 0.
        for (const std::string work : {"read", "write"}) {
            for (const Case& c : kCases) {
                std::string base = work + "/" + c.name + "/";
                double ours = Speed(base + "tavolin");
                double iconv = Speed(base + "iconv");
                // The same memcpy speed serves as the baseline for both the read and the write row
                // of a case.
                double copy = Speed("copy/" + c.name);
                double read = Speed("read/" + c.name + "/tavolin");
                std::printf("| %s | %s | %.0f | %.0f | %.0f | %.2f | %.2f |", work.c_str(),
                            c.name.c_str(), ours, iconv, copy, iconv > 0 ? ours / iconv : 0,
                            copy > 0 ? ours / copy : 0);
                if (work == "write" && read > 0) {
                    // For example, a write at 500 MB/s over a read at 1000 MB/s prints 0.50.
                    std::printf(" %.2f |\n", ours / read);
                } else {
                    std::printf(" |\n");
                }
            }
        }
    }

private:
    double Speed(const std::string& name) const {
        auto it = speed_.find(name);
        return it == speed_.end() ? 0 : it->second;
    }
    std::map<std::string, double> speed_;
};

void RegisterAll() {
    for (const Case& c : kCases) {
        std::string read = "read/" + c.name + "/";
        std::string write = "write/" + c.name + "/";
        // Every benchmark reports in milliseconds and runs for at least one second.
        auto reg = [](const std::string& name, auto fn) {
            benchmark::RegisterBenchmark(name.c_str(), fn)
                ->Unit(benchmark::kMillisecond)
                ->MinTime(1.0);
        };
        // The lambdas keep references to entries of kCases, which lives for the whole program.
        reg("copy/" + c.name, [&c](benchmark::State& st) { CopyBytes(st, FileBytes(c)); });
        reg(read + "tavolin", [&c](benchmark::State& st) { ReadOurs(st, c); });
        reg(read + "iconv", [&c](benchmark::State& st) { ReadIconv(st, c); });
        reg(write + "tavolin", [&c](benchmark::State& st) { WriteOurs(st, c); });
        reg(write + "iconv", [&c](benchmark::State& st) { WriteIconv(st, c); });
    }
}

} // namespace
} // namespace tavolin::bench

int main(int argc, char** argv) {
    // Large blocks from the heap rather than fresh mappings, so that every run measures
    // the conversion rather than the kernel's first touch of new pages.
    ::mallopt(M_MMAP_THRESHOLD, 1 << 30);
    ::mallopt(M_TRIM_THRESHOLD, 1 << 30);
    benchmark::Initialize(&argc, argv);
    tavolin::bench::RegisterAll();
    tavolin::bench::RatioReporter reporter;
    // With this reporter, Finalize prints the ratio table once all runs are done.
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
