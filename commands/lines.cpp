#include "commands/lines.h"

#include "codec/utf8.h"
#include "commands/casemap.h"

#include <QCollator>
#include <QStringView>
#include <algorithm>
#include <cstring>
#include <exception>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace tavolin {

namespace {

constexpr std::size_t kChunk = std::size_t{1} << 20;

// One line of the text: where its content starts and how long it is; its ending
// follows the content.
struct Line {
    std::uint32_t start;
    std::uint32_t length;
};

// Reports progress within a part of the work (from `low` to `high` percent) and
// checks for cancellation now and then.
class Stage {
public:
    Stage(const ProgressFn& fn, const std::atomic<bool>* cancel) : fn_(fn), cancel_(cancel) {}
    void at(int percent) {
        if (cancel_ && cancel_->load(std::memory_order_relaxed))
            throw LineWorkCancelled();
        if (fn_ && percent != last_) {
            last_ = percent;
            fn_(percent);
        }
    }
    bool cancelled() const { return cancel_ && cancel_->load(std::memory_order_relaxed); }

private:
    const ProgressFn& fn_;
    const std::atomic<bool>* cancel_;
    int last_ = -1;
};

// The position after the line break at p, or p when there is none there.
std::size_t AfterBreak(std::string_view text, std::size_t p) {
    if (p >= text.size())
        return p;
    if (text[p] == '\r')
        return p + 1 < text.size() && text[p + 1] == '\n' ? p + 2 : p + 1;
    return text[p] == '\n' ? p + 1 : p;
}

// Where the line that holds p starts.
std::size_t LineStartOf(std::string_view text, std::size_t p) {
    while (p > 0 && text[p - 1] != '\n' && text[p - 1] != '\r')
        --p;
    return p;
}

// Where the content of the line starting at p ends.
std::size_t ContentEnd(std::string_view text, std::size_t p) {
    const char* s = text.data();
    const std::size_t n = text.size();
    const void* lf = std::memchr(s + p, '\n', n - p);
    const std::size_t lfAt = lf ? static_cast<std::size_t>(static_cast<const char*>(lf) - s) : n;
    const void* cr = std::memchr(s + p, '\r', lfAt - p);
    return cr ? static_cast<std::size_t>(static_cast<const char*>(cr) - s) : lfAt;
}

// Finds where lines' contents end, going forward through a text: remembers the next
// LF and the next CR, so a text with only one kind is not searched again for the other
// at every line.
class BreakFinder {
public:
    explicit BreakFinder(std::string_view text) : text_(text) {}
    // Where the content of the line starting at p ends.
    std::size_t contentEnd(std::size_t p) {
        if (lf_ < p || !started_)
            lf_ = find('\n', p);
        if (cr_ < p || !started_)
            cr_ = find('\r', p);
        started_ = true;
        return std::min(lf_, cr_);
    }

private:
    std::size_t find(char c, std::size_t from) const {
        const std::size_t n = text_.size();
        const void* q = from < n ? std::memchr(text_.data() + from, c, n - from) : nullptr;
        return q ? static_cast<std::size_t>(static_cast<const char*>(q) - text_.data()) : n;
    }
    std::string_view text_;
    std::size_t lf_ = 0;
    std::size_t cr_ = 0;
    bool started_ = false;
};

// The bytes [begin, end) the command works on: whole lines, the last one's ending
// included (end is a line's start or the text's end).
struct Scope {
    std::size_t begin = 0;
    std::size_t end = 0;
    bool whole = true;
};

Scope ScopeOf(std::string_view text, const std::optional<ByteSelection>& sel) {
    if (sel) {
        const std::size_t lo = std::min({sel->anchor, sel->caret, text.size()});
        const std::size_t hi = std::min(std::max(sel->anchor, sel->caret), text.size());
        const std::size_t first = LineStartOf(text, lo);
        const std::size_t last = LineStartOf(text, hi);
        if (first != last) {
            // A selection that ends at a line's start leaves that line out.
            if (hi == last)
                return {first, last, false};
            return {first, AfterBreak(text, ContentEnd(text, last)), false};
        }
    }
    Scope s{0, text.size(), true};
    return s;
}

// The lines of [begin, end). The empty line after a final break is none.
std::vector<Line> LinesOf(std::string_view text, std::size_t begin, std::size_t end, Stage& stage) {
    std::vector<Line> lines;
    std::size_t p = begin;
    std::size_t nextCheck = p + kChunk * 8;
    BreakFinder breaks(text);
    while (p < end) {
        const std::size_t c = breaks.contentEnd(p);
        lines.push_back({static_cast<std::uint32_t>(p), static_cast<std::uint32_t>(c - p)});
        p = AfterBreak(text, c);
        if (p >= nextCheck) {
            nextCheck = p + kChunk * 8;
            stage.at(static_cast<int>(10 * (p - begin) / std::max<std::size_t>(end - begin, 1)));
        }
    }
    return lines;
}

// --- Orders ------------------------------------------------------------------------

// The next character of a line as a number to compare: its code point, or past every
// code point for a byte that starts no character.
char32_t NextToken(const char*& p, const char* end) {
    const auto b = static_cast<unsigned char>(*p);
    if (b < 0x80) {
        ++p;
        return b;
    }
    char32_t cp = 0;
    if (const std::size_t n = utf8::Get(p, end, cp)) {
        p += n;
        return cp;
    }
    ++p;
    return 0x110000 + b;
}

char32_t Fold(char32_t cp) {
    if (cp < 0x80)
        return cp >= 'A' && cp <= 'Z' ? cp + 32 : cp;
    if (cp < 0x10000)
        return casemap::Lower(static_cast<char16_t>(cp));
    return cp;
}

// Code point order, letters folded to lower case.
int CompareFolded(std::string_view a, std::string_view b) {
    const char* p = a.data();
    const char* pe = p + a.size();
    const char* q = b.data();
    const char* qe = q + b.size();
    while (p < pe && q < qe) {
        const char32_t x = Fold(NextToken(p, pe));
        const char32_t y = Fold(NextToken(q, qe));
        if (x != y)
            return x < y ? -1 : 1;
    }
    return (p < pe) - (q < qe);
}

// Natural order by code points: a run of ASCII digits is one token, compared by its
// value, and sorts where its first digit would; letters folded when `fold`.
int CompareNatural(std::string_view a, std::string_view b, bool fold) {
    const char* p = a.data();
    const char* pe = p + a.size();
    const char* q = b.data();
    const char* qe = q + b.size();
    auto digit = [](const char* s, const char* e) { return s < e && *s >= '0' && *s <= '9'; };
    while (p < pe && q < qe) {
        if (digit(p, pe) && digit(q, qe)) {
            while (p + 1 < pe && *p == '0' && digit(p + 1, pe))
                ++p;
            while (q + 1 < qe && *q == '0' && digit(q + 1, qe))
                ++q;
            const char* ps = p;
            const char* qs = q;
            while (digit(p, pe))
                ++p;
            while (digit(q, qe))
                ++q;
            if (p - ps != q - qs)
                return p - ps < q - qs ? -1 : 1;
            if (const int c = std::memcmp(ps, qs, static_cast<std::size_t>(p - ps)))
                return c < 0 ? -1 : 1;
            continue;
        }
        // A number sorts as its first digit does.
        char32_t x = digit(p, pe) ? '0' : NextToken(p, pe);
        char32_t y = digit(q, qe) ? '0' : NextToken(q, qe);
        if (fold) {
            x = Fold(x);
            y = Fold(y);
        }
        if (x != y)
            return x < y ? -1 : 1;
    }
    return (p < pe) - (q < qe);
}

// Converts a line to UTF-16 for the collator; a byte that starts no character becomes
// U+FFFD.
void ToUtf16(std::string_view s, std::u16string& out) {
    out.resize(s.size());
    const char* p = s.data();
    const char* e = p + s.size();
    std::size_t n = 0;
    while (p < e) {
        const std::size_t ascii = utf8::AsciiPrefix(p, e);
        for (std::size_t i = 0; i < ascii; ++i)
            out[n++] = static_cast<unsigned char>(p[i]);
        p += ascii;
        if (p == e)
            break;
        char32_t cp = 0;
        const std::size_t len = utf8::Get(p, e, cp);
        if (len == 0) {
            out[n++] = 0xFFFD;
            ++p;
        } else if (cp >= 0x10000) {
            out[n++] = static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
            out[n++] = static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
            p += len;
        } else {
            out[n++] = static_cast<char16_t>(cp);
            p += len;
        }
    }
    out.resize(n);
}

// The number of characters of a line; a byte that starts none counts as one.
std::uint32_t CodePoints(std::string_view s) {
    const char* p = s.data();
    const char* e = p + s.size();
    std::uint32_t n = 0;
    while (p < e) {
        const std::size_t ascii = utf8::AsciiPrefix(p, e);
        n += static_cast<std::uint32_t>(ascii);
        p += ascii;
        if (p < e) {
            NextToken(p, e);
            ++n;
        }
    }
    return n;
}

// A line to sort: a prefix of its sort order as a number (equal prefixes say nothing;
// a smaller one means a smaller line), then the line.
struct Entry {
    std::uint64_t key;
    std::uint32_t index;
    std::uint32_t pad = 0;
};

// The first eight bytes of a line, big-endian, zeros after its end: memcmp order.
std::uint64_t BytePrefix(std::string_view s) {
    std::uint64_t k = 0;
    const std::size_t n = std::min<std::size_t>(s.size(), 8);
    for (std::size_t i = 0; i < 8; ++i)
        k = (k << 8) | (i < n ? static_cast<unsigned char>(s[i]) : 0u);
    return k;
}

// The same for the folded order, character by character: folded ASCII as it is, 0x80
// for the first other character (which then decides nothing), zeros after.
std::uint64_t FoldedPrefix(std::string_view s) {
    std::uint64_t k = 0;
    int i = 0;
    const char* p = s.data();
    const char* e = p + s.size();
    while (i < 8 && p < e) {
        const char32_t t = Fold(NextToken(p, e));
        ++i;
        if (t >= 0x80) {
            k = (k << 8) | 0x80u;
            break;
        }
        k = (k << 8) | t;
    }
    for (; i < 8; ++i)
        k <<= 8;
    return k;
}

// Compares two lines in full; the sort's comparison, one per thread.
using FullCompare = std::function<int(std::string_view, std::string_view)>;

class Sorter {
public:
    Sorter(std::string_view text, const std::vector<Line>& lines, bool descending, Stage& stage)
        : text_(text), lines_(lines), descending_(descending), stage_(stage) {}

    // Sorts the entries stably, in two halves on two threads, then merges them.
    // makeCompare gives each thread its own comparison.
    void sort(std::vector<Entry>& entries, const std::function<FullCompare()>& makeCompare) {
        const std::size_t n = entries.size();
        const std::size_t half = n / 2;
        std::atomic<bool> stop{false};
        expected_ = std::max<std::uint64_t>(1, static_cast<std::uint64_t>(n) * 20);
        std::exception_ptr error;
        auto run = [&](std::size_t from, std::size_t to, bool reports, std::exception_ptr& err) {
            try {
                const FullCompare full = makeCompare();
                std::uint64_t count = 0;
                auto less = [&](const Entry& a, const Entry& b) {
                    if ((++count & 0xFFFF) == 0) {
                        if (stop.load(std::memory_order_relaxed) || stage_.cancelled())
                            throw LineWorkCancelled();
                        if (reports)
                            stage_.at(10 + static_cast<int>(std::min<std::uint64_t>(
                                               60, count * 2 * 60 / expected_)));
                    }
                    if (a.key != b.key)
                        return descending_ ? a.key > b.key : a.key < b.key;
                    const int c = full(view(a.index), view(b.index));
                    return descending_ ? c > 0 : c < 0;
                };
                std::stable_sort(entries.begin() + static_cast<std::ptrdiff_t>(from),
                                 entries.begin() + static_cast<std::ptrdiff_t>(to), less);
            } catch (...) {
                err = std::current_exception();
                stop = true;
            }
        };
        if (n < 4096) {
            run(0, n, true, error);
        } else {
            std::exception_ptr other;
            std::thread helper([&] { run(half, n, false, other); });
            run(0, half, true, error);
            helper.join();
            if (!error)
                error = other;
            if (!error) {
                const FullCompare full = makeCompare();
                std::vector<Entry> merged;
                merged.reserve(n);
                auto less = [&](const Entry& a, const Entry& b) {
                    if (a.key != b.key)
                        return descending_ ? a.key > b.key : a.key < b.key;
                    const int c = full(view(a.index), view(b.index));
                    return descending_ ? c > 0 : c < 0;
                };
                // Equal lines: those of the first half first, so the sort stays stable.
                std::merge(entries.begin(), entries.begin() + static_cast<std::ptrdiff_t>(half),
                           entries.begin() + static_cast<std::ptrdiff_t>(half), entries.end(),
                           std::back_inserter(merged), less);
                entries.swap(merged);
            }
        }
        if (error)
            std::rethrow_exception(error);
        stage_.at(70);
    }

private:
    std::string_view view(std::uint32_t i) const {
        return text_.substr(lines_[i].start, lines_[i].length);
    }

    std::string_view text_;
    const std::vector<Line>& lines_;
    bool descending_;
    Stage& stage_;
    std::uint64_t expected_ = 1;
};

// The collator comparison: each line converted to UTF-16 into buffers of its own.
FullCompare CollatorCompare(const LineCommandSpec& spec, bool numeric) {
    auto collator = std::make_shared<QCollator>(spec.locale);
    collator->setCaseSensitivity(spec.options.ignoreCase ? Qt::CaseInsensitive : Qt::CaseSensitive);
    collator->setNumericMode(numeric);
    auto a16 = std::make_shared<std::u16string>();
    auto b16 = std::make_shared<std::u16string>();
    return [collator, a16, b16](std::string_view a, std::string_view b) {
        ToUtf16(a, *a16);
        ToUtf16(b, *b16);
        return collator->compare(QStringView(a16->data(), static_cast<qsizetype>(a16->size())),
                                 QStringView(b16->data(), static_cast<qsizetype>(b16->size())));
    };
}

// The order of the lines after the command: indexes into lines.
std::vector<std::uint32_t> SortedOrder(std::string_view text, const std::vector<Line>& lines,
                                       const LineCommandSpec& spec, Stage& stage) {
    const auto n = static_cast<std::uint32_t>(lines.size());
    std::vector<std::uint32_t> order;
    auto view = [&](std::uint32_t i) { return text.substr(lines[i].start, lines[i].length); };
    switch (spec.command) {
    case LineCommand::Reverse:
        order.resize(n);
        for (std::uint32_t i = 0; i < n; ++i)
            order[i] = n - 1 - i;
        return order;
    case LineCommand::RemoveDuplicates: {
        // Open addressing over the line numbers, with each line's hash beside it.
        std::size_t size = 16;
        while (size < static_cast<std::size_t>(n) * 2)
            size *= 2;
        struct Slot {
            std::uint32_t hash;
            std::uint32_t indexPlusOne;
        };
        std::vector<Slot> table(size, Slot{0, 0});
        order.reserve(n);
        const std::hash<std::string_view> hasher;
        for (std::uint32_t i = 0; i < n; ++i) {
            if ((i & 0xFFFF) == 0)
                stage.at(10 + static_cast<int>(60ull * i / std::max<std::uint32_t>(n, 1)));
            const std::string_view line = view(i);
            const std::size_t h = hasher(line);
            const auto h32 = static_cast<std::uint32_t>(h ^ (h >> 32));
            std::size_t at = h & (size - 1);
            bool seen = false;
            for (;; at = (at + 1) & (size - 1)) {
                Slot& s = table[at];
                if (s.indexPlusOne == 0) {
                    s = {h32, i + 1};
                    break;
                }
                if (s.hash == h32 && view(s.indexPlusOne - 1) == line) {
                    seen = true;
                    break;
                }
            }
            if (!seen)
                order.push_back(i);
        }
        return order;
    }
    default:
        break;
    }

    std::vector<Entry> entries(n);
    const bool fold = spec.options.ignoreCase;
    // The C locale's order is the code points' (its collator would not compare
    // numbers either).
    const bool locale = spec.options.localeOrder && spec.locale.language() != QLocale::C;
    std::function<FullCompare()> makeCompare;
    std::uint64_t (*prefix)(std::string_view) = nullptr;
    bool descending = spec.command == LineCommand::SortZToA;
    switch (spec.command) {
    case LineCommand::SortByLength:
        for (std::uint32_t i = 0; i < n; ++i)
            entries[i] = {CodePoints(view(i)), i};
        makeCompare = [] {
            return FullCompare([](std::string_view, std::string_view) { return 0; });
        };
        break;
    case LineCommand::SortByNumber:
        if (locale)
            makeCompare = [&spec] { return CollatorCompare(spec, true); };
        else
            makeCompare = [fold] {
                return FullCompare([fold](std::string_view a, std::string_view b) {
                    return CompareNatural(a, b, fold);
                });
            };
        break;
    default:
        if (locale) {
            makeCompare = [&spec] { return CollatorCompare(spec, false); };
        } else if (fold) {
            prefix = FoldedPrefix;
            makeCompare = [] { return FullCompare(CompareFolded); };
        } else {
            prefix = BytePrefix;
            makeCompare = [] {
                return FullCompare(
                    [](std::string_view a, std::string_view b) { return a.compare(b); });
            };
        }
        break;
    }
    if (spec.command != LineCommand::SortByLength) {
        for (std::uint32_t i = 0; i < n; ++i)
            entries[i] = {prefix ? prefix(view(i)) : 0, i};
    }
    Sorter(text, lines, descending, stage).sort(entries, makeCompare);
    order.resize(n);
    for (std::uint32_t i = 0; i < n; ++i)
        order[i] = entries[i].index;
    return order;
}

// Buffers the output into large pieces for the sink.
class Output {
public:
    explicit Output(TextSink& sink) : sink_(sink) { buf_.reserve(kChunk); }
    void append(std::string_view s) {
        if (buf_.size() + s.size() > kChunk) {
            flush();
            if (s.size() >= kChunk) {
                sink_.Append(s);
                return;
            }
        }
        buf_.append(s);
    }
    void flush() {
        if (!buf_.empty())
            sink_.Append(buf_);
        buf_.clear();
    }

private:
    TextSink& sink_;
    std::string buf_;
};

} // namespace

LineCommandResult RunLineCommand(std::string_view text, const LineCommandSpec& spec, TextSink& out,
                                 const ProgressFn& progress) {
    Stage stage(progress, spec.cancel);
    const Scope scope = ScopeOf(text, spec.selection);
    LineCommandResult result;
    result.wholeDocument = scope.whole;
    result.from = scope.begin;
    result.to = scope.end;
    const std::vector<Line> lines = LinesOf(text, scope.begin, scope.end, stage);
    if (lines.size() < 2)
        return result;
    const std::vector<std::uint32_t> order = SortedOrder(text, lines, spec, stage);
    auto content = [&](std::uint32_t i) { return text.substr(lines[i].start, lines[i].length); };
    auto ending = [&](std::size_t i) {
        const std::size_t at = lines[i].start + lines[i].length;
        return text.substr(at, AfterBreak(text, at) - at);
    };
    result.changed = order.size() != lines.size();
    for (std::uint32_t i = 0; i < order.size() && !result.changed; ++i)
        result.changed = order[i] != i && content(order[i]) != content(i);
    if (!result.changed)
        return result;

    out.Reserve(text.size());
    Output o(out);
    o.append(text.substr(0, scope.begin));
    std::size_t written = scope.begin;
    for (std::size_t i = 0; i < order.size(); ++i) {
        if ((i & 0xFFFF) == 0)
            stage.at(70 + static_cast<int>(30 * i / order.size()));
        const std::string_view c = content(order[i]);
        // The last line takes the old last line's ending.
        const std::string_view e = ending(i + 1 == order.size() ? lines.size() - 1 : i);
        o.append(c);
        o.append(e);
        written += c.size() + e.size();
    }
    result.to = written;
    o.append(text.substr(scope.end));
    o.flush();
    stage.at(100);
    return result;
}

LineEndCounts CountLineEnds(std::string_view text) {
    LineEndCounts counts;
    const char* p = text.data();
    const char* end = p + text.size();
    std::int64_t cr = 0;
    std::int64_t lf = 0;
    for (const char* q = p; q < end; ++q) {
        q = static_cast<const char*>(std::memchr(q, '\r', static_cast<std::size_t>(end - q)));
        if (!q)
            break;
        ++cr;
        if (q + 1 < end && q[1] == '\n')
            ++counts.crlf;
    }
    for (const char* q = p; q < end; ++q) {
        q = static_cast<const char*>(std::memchr(q, '\n', static_cast<std::size_t>(end - q)));
        if (!q)
            break;
        ++lf;
    }
    counts.cr = cr - counts.crlf;
    counts.lf = lf - counts.crlf;
    return counts;
}

std::uint64_t ConvertedSize(std::string_view text, const LineEndCounts& counts, TATLineEnds end) {
    const std::int64_t breaks = counts.crlf + counts.lf + counts.cr;
    const std::int64_t now = 2 * counts.crlf + counts.lf + counts.cr;
    const std::int64_t then = breaks * static_cast<std::int64_t>(LineEndBytes(end).size());
    return static_cast<std::uint64_t>(static_cast<std::int64_t>(text.size()) - now + then);
}

bool ConvertLineEnds(std::string_view text, TATLineEnds end, TextSink& out,
                     const ProgressFn& progress, const std::atomic<bool>* cancel) {
    Stage stage(progress, cancel);
    const std::string_view want = LineEndBytes(end);
    const std::size_t n = text.size();
    // Finds the first ending that is not already the one wanted.
    BreakFinder breaks(text);
    auto nextBreak = [&](std::size_t from) { return from < n ? breaks.contentEnd(from) : n; };
    std::size_t p = nextBreak(0);
    while (p < n && text.substr(p, want.size()) == want && AfterBreak(text, p) - p == want.size())
        p = nextBreak(p + want.size());
    if (p == n)
        return false;
    out.Reserve(static_cast<std::size_t>(ConvertedSize(text, CountLineEnds(text), end)));
    Output o(out);
    std::size_t from = 0;
    std::size_t nextCheck = kChunk * 8;
    while (p < n) {
        o.append(text.substr(from, p - from));
        o.append(want);
        from = AfterBreak(text, p);
        p = nextBreak(from);
        if (from >= nextCheck) {
            nextCheck = from + kChunk * 8;
            stage.at(static_cast<int>(100 * static_cast<std::uint64_t>(from) / n));
        }
    }
    o.append(text.substr(from));
    o.flush();
    stage.at(100);
    return true;
}

} // namespace tavolin
