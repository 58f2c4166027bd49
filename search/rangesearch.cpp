/*
 * Finds the next occurrence of a literal pattern within a line range of an editor's UTF-8 bytes,
 * downward or upward, and counts every occurrence in the whole text. SearchPattern prepares the
 * pattern once: its line parts (upper-cased when case is ignored), a byte needle (ASCII, or
 * per-character choices), and the byte forms whose lines the needle cannot judge. RangeSearcher
 * uses byte scans to jump to candidate lines. It then turns a hit's byte into a UTF-16 column
 * through a cached line and a running column, and checks whole words and the finder's
 * IsMatchAllowed. Its caches (current line, decoded line, line length, special lines) persist
 * between calls on one searcher, which takes the text's bytes and line count when it is built.
 */
#include "search/rangesearch.h"

#include "documents/utf16.h"
#include "search/unicodetables.h"

#include <QStringList>
#include <algorithm>
#include <cstring>

namespace tavolin {

namespace {

using unicode::IsWordChar;
using unicode::Upper;

// Bytes scanned between two progress reports, and lines visited.
constexpr qint64 kChunkBytes = 8 << 20;
// The multi-part searches go line by line and report progress once every 65536 lines; the byte
// scans report once per kChunkBytes, which is 8 MiB.
constexpr int kChunkLines = 1 << 16;

// The non-ASCII code units whose upper case is ASCII.
const std::vector<char16_t>& UnitsFoldingToAscii() {
    // Built on the first call by testing every unit from 0x80 to 0xFFFF. Such a unit can match an
    // ASCII letter of a folded pattern without holding that letter's byte, so lines holding one
    // must be compared unit by unit.
    static const std::vector<char16_t> units = [] {
        std::vector<char16_t> out;
        for (unsigned c = 0x80; c <= 0xFFFF; ++c) {
            if (Upper(static_cast<char16_t>(c)) < 0x80)
                out.push_back(static_cast<char16_t>(c));
        }
        return out;
    }();
    return units;
}

// Bytes are read unsigned, so the same templates compare the raw bytes of an all-ASCII line and a
// decoded UTF-16 line alike.
template <class Unit> inline char16_t UnitAt(const Unit* s, int i) {
    if constexpr (sizeof(Unit) == 1)
        return static_cast<unsigned char>(s[i]);
    else
        return static_cast<char16_t>(s[i]);
}

// The part was upper-cased when the pattern was built, so with fold only the text's units are
// folded here. The caller keeps c plus the part's length within the line.
template <class Unit> bool EqualAt(const Unit* s, int c, const QString& part, bool fold) {
    const auto* p = reinterpret_cast<const char16_t*>(part.utf16());
    const int n = static_cast<int>(part.size());
    if (fold) {
        for (int i = 0; i < n; ++i) {
            if (Upper(UnitAt(s, c + i)) != p[i])
                return false;
        }
    } else {
        for (int i = 0; i < n; ++i) {
            if (UnitAt(s, c + i) != p[i])
                return false;
        }
    }
    return true;
}

// The whole-word rule on a line's units for a candidate at c of length n.
template <class Unit> bool WholeWordOk(const Unit* s, int len, int c, int n) {
    // A boundary fails only where the units on both sides of it are word characters. "cat" at
    // column 3 of "concat" fails because 'n' and 'c' both are, while a pattern starting with a
    // non-word unit may start right after a word.
    if (c > 0 && IsWordChar(UnitAt(s, c - 1)) && IsWordChar(UnitAt(s, c)))
        return false;
    if (c + n < len && IsWordChar(UnitAt(s, c + n - 1)) && IsWordChar(UnitAt(s, c + n)))
        return false;
    return true;
}

// Every code unit (no surrogate) with the given upper case, in the order of their values.
std::vector<char16_t> UnitsWithUpper(char16_t upper) {
    // Pairs (upper case, unit), sorted, made once.
    static const std::vector<std::pair<char16_t, char16_t>> byUpper = [] {
        // One pair for each of the 63,488 units outside the surrogate range; sorting by upper
        // case, then by unit, lets a lower_bound find each group already in ascending unit order.
        std::vector<std::pair<char16_t, char16_t>> v;
        for (unsigned c = 0; c <= 0xFFFF; ++c) {
            if (c < 0xD800 || c > 0xDFFF)
                v.emplace_back(Upper(static_cast<char16_t>(c)), static_cast<char16_t>(c));
        }
        std::sort(v.begin(), v.end());
        return v;
    }();
    std::vector<char16_t> out;
    // (upper, 0) sorts before every pair with that upper case, so the walk starts at the group's
    // first unit; an upper case that no unit has gives an empty list.
    auto it = std::lower_bound(byUpper.begin(), byUpper.end(), std::make_pair(upper, char16_t(0)));
    for (; it != byUpper.end() && it->first == upper; ++it)
        out.push_back(it->second);
    return out;
}

const char16_t* Utf16(const QString& s) {
    return reinterpret_cast<const char16_t*>(s.utf16());
}

} // namespace

// nonAscii is judged before folding, on the text with CR LF already turned into LF. A part that
// still holds a CR marks the pattern impossible: the document's lines hold no line-break
// characters, so Find rejects such a pattern at once.
SearchPattern::SearchPattern(const QString& text, bool matchCase, bool wholeWord_)
    : fold(!matchCase), wholeWord(wholeWord_) {
    // CR LF (text pasted from a Windows file) is a line break like LF.
    QString t = text;
    t.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    for (QChar c : t)
        nonAscii = nonAscii || c.unicode() >= 0x80;
    if (fold) {
        for (QChar& c : t)
            c = QChar(Upper(c.unicode()));
    }
    // "ab\ncd" gives the parts "ab" and "cd"; a trailing LF gives an empty last part.
    for (const QString& part : t.split(QLatin1Char('\n')))
        parts.push_back(part);
    for (const QString& part : parts)
        impossible = impossible || part.contains(QLatin1Char('\r'));
    // Checked on the original text: a surrogate or a replacement character leaves the pattern
    // without a choice needle.
    const bool plainUnits = std::none_of(text.begin(), text.end(), [](QChar c) {
        return c.isSurrogate() || c == QChar::ReplacementCharacter;
    });
    if (parts.size() == 1 && nonAscii && !impossible && plainUnits) {
        // Each character in its forms of the byte length it has in the text (with
        // fold: every unit of the same upper case); forms of another length make their
        // lines special.
        std::vector<std::vector<std::string>> forms;
        for (QChar typed : text) {
            // This is the byte length of the character as typed. With fold, a unit of the same
            // upper case whose UTF-8 has another length cannot sit on the same byte stretch, so
            // its bytes go into specials once each, and lines holding them are compared unit by
            // unit.
            const std::size_t length = utf::ToUtf8(QStringView(&typed, 1)).size();
            std::vector<std::string> same;
            const std::vector<char16_t> units =
                fold ? UnitsWithUpper(Upper(typed.unicode()))
                     : std::vector<char16_t>{static_cast<char16_t>(typed.unicode())};
            for (char16_t u : units) {
                std::string bytes = utf::ToUtf8(QStringView(&u, 1));
                if (bytes.size() == length)
                    same.push_back(std::move(bytes));
                else if (std::find(specials.begin(), specials.end(), bytes) == specials.end())
                    specials.push_back(std::move(bytes));
            }
            forms.push_back(std::move(same));
        }
        bytescan::ChoiceNeedle n(std::move(forms));
        // When the needle cannot be used, specials are dropped too: without choices, the downward
        // search of a non-ASCII pattern decodes each line with a high byte and does not consult
        // them.
        if (n.Usable())
            choices.emplace(std::move(n));
        else
            specials.clear();
    }
    // An ASCII one-part pattern gets a byte needle over its folded bytes. With fold, each
    // non-ASCII unit whose upper case is one of the pattern's letters becomes a special, because
    // the needle cannot see it.
    if (parts.size() == 1 && !nonAscii && !impossible) {
        ascii = t.toLatin1().toStdString();
        needle.emplace(ascii, fold);
        if (fold) {
            for (char16_t u : UnitsFoldingToAscii()) {
                if (ascii.find(static_cast<char>(Upper(u))) != std::string::npos)
                    specials.push_back(utf::ToUtf8(QStringView(&u, 1)));
            }
        }
    }
}

// The first progress report comes after kChunkBytes have been scanned.
RangeSearcher::RangeSearcher(const FinderEditor& editor, const SearchPattern& pattern,
                             const TATTextFinder& rules, const std::function<void(int)>& progress)
    : ed_(editor), pat_(pattern), rules_(rules), progress_(progress),
      lineCount_(editor.LineCount()), bytes_(editor.TextBytes()), nextReport_(kChunkBytes) {}

// done and total share one unit, bytes or lines. The percent is clamped to 0..100, so 3 of 8 gives
// 37. Nothing is reported without a callback or when total is 0 or less.
void RangeSearcher::Progress(qint64 done, qint64 total) {
    if (!progress_ || total <= 0)
        return;
    reported_ = true;
    progress_(static_cast<int>(std::clamp<qint64>(done * 100 / total, 0, 100)));
}

// Reports at most once per kChunkBytes: after a report at 9 MiB, the next comes at 17 MiB or
// later. The upward scans pass the bytes covered from the text's end.
void RangeSearcher::ProgressPast(qint64 doneBytes, qint64 totalBytes) {
    if (doneBytes < nextReport_)
        return;
    Progress(doneBytes, totalBytes);
    nextReport_ = doneBytes + kChunkBytes;
}

// next is the start of the line after y, and the break before it is trimmed off to give end, so
// "ab\r\n" from byte 0 has next 4 and end 2. The running column restarts at the line's start.
void RangeSearcher::SetLine(int y, qint64 start, qint64 next) {
    line_.y = y;
    line_.start = start;
    line_.next = next;
    // Every line but the last ends with CR LF, LF or CR.
    qint64 end = next;
    if (y + 1 < lineCount_ && end > start) {
        if (bytes_[static_cast<std::size_t>(end - 1)] == '\n') {
            --end;
            if (end > start && bytes_[static_cast<std::size_t>(end - 1)] == '\r')
                --end;
        } else if (bytes_[static_cast<std::size_t>(end - 1)] == '\r') {
            --end;
        }
    }
    line_.end = end;
    line_.colByte = start;
    line_.col = 0;
}

const RangeSearcher::LineInfo& RangeSearcher::LineAt(qint64 pos) {
    // A pos inside the cached line returns that line untouched, keeping its running column.
    if (line_.y >= 0 && pos >= line_.start && pos < line_.next)
        return line_;
    // A hit shortly after the current line: walk there over the line breaks.
    constexpr qint64 kWalk = 1024;
    if (line_.y >= 0 && pos >= line_.next && pos - line_.next < kWalk) {
        const auto total = static_cast<qint64>(bytes_.size());
        qint64 start = line_.next;
        // Each step finds the next break, and CR LF counts as one break of two bytes. When no
        // break is left, the line runs to the text's end, and the last line stops the walk
        // wherever pos is.
        for (int y = line_.y + 1; y < lineCount_; ++y) {
            qint64 next = static_cast<qint64>(bytescan::FindLineBreak(
                bytes_, static_cast<std::size_t>(start), static_cast<std::size_t>(total)));
            if (next < total)
                next += (bytes_[static_cast<std::size_t>(next)] == '\r' && next + 1 < total &&
                         bytes_[static_cast<std::size_t>(next) + 1] == '\n')
                            ? 2
                            : 1;
            if (pos < next || y + 1 == lineCount_) {
                SetLine(y, start, next);
                return line_;
            }
            start = next;
        }
    }
    // Farther hits, and hits before the cached line, ask the editor for the line.
    const int y = ed_.LineOfByte(pos);
    SetLine(y, ed_.LineStartByte(y), ed_.LineStartByte(y + 1));
    return line_;
}

namespace {

// UTF-16 units of the bytes [from, to), both where characters start.
qint64 UnitsBetween(std::string_view bytes, std::size_t from, std::size_t to) {
    // With no byte of 0x80 or above, each byte is one unit, so the count is the byte difference.
    if (bytescan::FindHighByte(bytes, from, to) == to)
        return static_cast<qint64>(to - from);
    return utf::CountUnits(bytes.substr(from, to - from));
}

} // namespace

int RangeSearcher::ColumnOf(qint64 pos) {
    // The hits are ASCII bytes, where the units of the bytes on either side can be
    // counted apart without cutting a character: a hit before the last one (an upward
    // search) is counted back from it, when that is nearer than the line's start.
    if (pos < line_.colByte) {
        // Precondition: line_ is pos's line, since LineAt was just called for it. With the running
        // column at byte 500 and the line starting at 100, a hit at 450 is counted back over 50
        // bytes, while a hit at 120 restarts from the line's start and counts 20.
        if (line_.colByte - pos <= pos - line_.start) {
            line_.col -= static_cast<int>(UnitsBetween(bytes_, static_cast<std::size_t>(pos),
                                                       static_cast<std::size_t>(line_.colByte)));
            line_.colByte = pos;
            return line_.col;
        }
        line_.colByte = line_.start;
        line_.col = 0;
    }
    // A hit after the running position adds only the bytes in between, so ascending hits on a long
    // line cost one pass over it.
    line_.col += static_cast<int>(UnitsBetween(bytes_, static_cast<std::size_t>(line_.colByte),
                                               static_cast<std::size_t>(pos)));
    line_.colByte = pos;
    return line_.col;
}

bool RangeSearcher::IsAsciiLine(int y) const {
    const auto from = static_cast<std::size_t>(ed_.LineStartByte(y));
    const auto to = static_cast<std::size_t>(ed_.LineEndByte(y));
    return bytescan::FindHighByte(bytes_, from, to) == to;
}

int RangeSearcher::LineLength(int y) {
    // Only the last line asked for is remembered.
    if (y != lengthLine_) {
        lengthLine_ = y;
        length_ = ed_.LineLength(y);
    }
    return length_;
}

const std::vector<int>& RangeSearcher::SpecialLines() {
    // Computed once per searcher over the whole text, whatever the range, and kept for every later
    // call; the result is sorted and holds no duplicates.
    if (specialLines_)
        return *specialLines_;
    std::vector<int> lines;
    for (const std::string& seq : pat_.specials) {
        std::size_t at = 0;
        while (at < bytes_.size()) {
            // memchr finds each candidate by its first byte. After a full match the scan jumps to
            // the next line's start, because one hit already marks the line.
            const void* hit = std::memchr(bytes_.data() + at, seq[0], bytes_.size() - at);
            if (!hit)
                break;
            at = static_cast<std::size_t>(static_cast<const char*>(hit) - bytes_.data());
            if (bytes_.compare(at, seq.size(), seq) == 0) {
                const int y = ed_.LineOfByte(static_cast<qint64>(at));
                lines.push_back(y);
                at = static_cast<std::size_t>(ed_.LineStartByte(y + 1)); // one is enough
                continue;
            }
            ++at;
        }
    }
    std::sort(lines.begin(), lines.end());
    lines.erase(std::unique(lines.begin(), lines.end()), lines.end());
    specialLines_ = std::move(lines);
    return *specialLines_;
}

bool RangeSearcher::Find(TextPoint start, TextPoint end, bool upward, TATFinderResult& match) {
    // An empty pattern, an empty document, a start line outside the text, more parts than lines,
    // or an impossible pattern finds nothing. The end line is clamped to the last line; one-part
    // patterns go to the byte-scan searches and the others to the line-by-line ones.
    const int parts = static_cast<int>(pat_.parts.size());
    if (pat_.parts.empty() || (parts == 1 && pat_.parts[0].isEmpty()) || lineCount_ == 0 ||
        start.line.value >= lineCount_ || start.line.value < 0 || parts > lineCount_ ||
        pat_.impossible)
        return false;
    end.line = LineIndex(std::min(end.line.value, lineCount_ - 1));
    if (parts == 1)
        return upward ? FindUpOneLine(start, end, match) : FindDownOneLine(start, end, match);
    return upward ? FindUpLines(start, end, match) : FindDownLines(start, end, match);
}

std::optional<qint64> RangeSearcher::CountWhole(bool everyMatchAllowed) {
    // The whole-text count applies only when every match is allowed, a byte needle exists, whole
    // words are off, the text has lines and there is no special line. Otherwise the empty result
    // leaves the counting to the caller.
    if (!everyMatchAllowed || (!pat_.needle && !pat_.choices) || pat_.wholeWord ||
        lineCount_ == 0 || !SpecialLines().empty())
        return std::nullopt;
    // A match of a text with a character outside ASCII holds a byte of 0x80 or above:
    // its line is never one of those the rules skip as all ASCII.
    return pat_.needle ? CountBytes(*pat_.needle) : CountBytes(*pat_.choices);
}

template <class Needle> qint64 RangeSearcher::CountBytes(const Needle& needle) {
    // The text holds no line-break byte, so no match crosses a line, and matches on a
    // line follow one another as in the byte scan.
    const auto n = static_cast<qint64>(needle.size());
    const auto total = static_cast<qint64>(bytes_.size());
    // With a text shorter than the needle, limit is 0 or less and the count is 0.
    const qint64 limit = total - n + 1; // starts below this
    qint64 count = 0;
    qint64 pos = 0;
    while (pos < limit) {
        const qint64 chunkEnd = std::min(limit, pos + kChunkBytes);
        const auto hit = static_cast<qint64>(
            needle.Find(bytes_, static_cast<std::size_t>(pos), static_cast<std::size_t>(chunkEnd)));
        if (hit >= chunkEnd) {
            pos = chunkEnd;
            ProgressPast(pos, total);
            continue;
        }
        ++count;
        // The scan resumes after the whole hit, so counted matches never overlap: "aa" in "aaaa"
        // counts 2.
        pos = hit + n;
    }
    return count;
}

// The window holds the columns where the first part may start: from the start column on the start
// line (0 on other lines) up to len - n, and on the end line, before end's column. For len 10, n
// 3, start column 2 and end column 5 on one line, the window is 2 to 4.
bool RangeSearcher::DownWindow(int y, int len, TextPoint start, TextPoint end, Window& w) const {
    const int n = static_cast<int>(pat_.parts.front().size());
    if (len < n)
        return false;
    w.lo = std::max(y == start.line.value ? start.column.value : 0, 0);
    w.hi = len - n;
    if (y == end.line.value)
        w.hi = std::min(w.hi, end.column.value - 1);
    w.hi = std::max(w.hi, 0);
    return w.lo <= w.hi;
}

template <class Unit>
bool RangeSearcher::MatchInUnits(int y, const Unit* s, int len, Window w, bool upward,
                                 TATFinderResult& match) {
    const QString& part = pat_.parts.front();
    const int n = static_cast<int>(part.size());
    const char16_t first = Utf16(part)[0];
    // Columns are tried from lo upward, or from hi downward for an upward search, so the first one
    // accepted is the nearest to the start. The first unit is compared before the whole part; w.hi
    // must not exceed len - n.
    for (int k = 0; k <= w.hi - w.lo; ++k) {
        const int c = upward ? w.hi - k : w.lo + k;
        const char16_t u = UnitAt(s, c);
        if ((pat_.fold ? Upper(u) : u) != first || !EqualAt(s, c, part, pat_.fold))
            continue;
        if (pat_.wholeWord && !WholeWordOk(s, len, c, n))
            continue;
        if (!rules_.IsMatchAllowed(TextPoint(c, y), TextPoint(c + n, y)))
            continue;
        match = {TextPoint(c, y), TextPoint(c + n, y)};
        return true;
    }
    return false;
}

bool RangeSearcher::MatchInLine(int y, Window w, bool upward, TATFinderResult& match) {
    // Decoded once for all the searches of an operation that meet it.
    const QString& text = DecodedLine(y, ed_.LineStartByte(y), ed_.LineEndByte(y));
    return MatchInUnits(y, Utf16(text), static_cast<int>(text.size()), w, upward, match);
}

// A one-line cache keyed by the line number only: a later call for the same line returns the
// buffer without looking at start and end. resize(0) keeps the buffer's storage for the next line.
const QString& RangeSearcher::DecodedLine(int y, qint64 start, qint64 end) {
    if (y != bufferedLine_) {
        lineBuffer_.resize(0);
        utf::AppendUtf16(lineBuffer_, bytes_.substr(static_cast<std::size_t>(start),
                                                    static_cast<std::size_t>(end - start)));
        bufferedLine_ = y;
    }
    return lineBuffer_;
}

bool RangeSearcher::Accept(int y, int col, const QString* lineText) {
    const auto n = static_cast<int>(pat_.parts.front().size());
    // The whole-word test runs here only when the decoded text is given; AcceptHit has already
    // done it on the bytes when the hit's neighbours are ASCII.
    if (pat_.wholeWord && lineText &&
        !WholeWordOk(Utf16(*lineText), static_cast<int>(lineText->size()), col, n))
        return false;
    return rules_.IsMatchAllowed(TextPoint(col, y), TextPoint(col + n, y));
}

bool RangeSearcher::FindDownOneLine(TextPoint start, TextPoint end, TATFinderResult& match) {
    const int y0 = start.line.value;
    const int y1 = end.line.value;
    if (y1 < y0)
        return false;
    // A pattern with a choice needle takes the choice scan, a non-ASCII pattern without one
    // decodes every line with a high byte, and an ASCII pattern uses its byte needle.
    if (pat_.choices)
        return FindDownChoices(y0, y1, start, end, match);
    return pat_.nonAscii ? FindDownNonAscii(y0, y1, start, end, match)
                         : FindDownAscii(y0, y1, start, end, match);
}

bool RangeSearcher::FindDownAscii(int y0, int y1, TextPoint start, TextPoint end,
                                  TATFinderResult& match) {
    const bytescan::AsciiNeedle& needle = *pat_.needle;
    const qint64 n = static_cast<qint64>(needle.size());            // bytes
    const auto units = static_cast<int>(pat_.parts.front().size()); // UTF-16 units
    const qint64 total = static_cast<qint64>(bytes_.size());
    const std::vector<int>& specials = SpecialLines();
    auto special = std::lower_bound(specials.begin(), specials.end(), y0);
    int cur = y0;
    // Runs of ordinary lines are scanned with the needle up to the next special line. That line is
    // then compared unit by unit, and the scan goes on after it.
    while (cur <= y1) {
        const bool specialAhead = special != specials.end() && *special <= y1;
        const int runEnd = specialAhead ? *special - 1 : y1;
        if (cur <= runEnd) {
            // Every hit lies inside one line: the text holds no line-break byte.
            qint64 pos;
            // On the start line, a start equal to the last match's end reuses that match's end
            // byte and skips converting the column.
            if (cur != y0)
                pos = ed_.LineStartByte(cur);
            else if (start == lastEnd_)
                pos = lastEndByte_;
            else
                pos = ed_.ByteOfPoint(start);
            // The end byte of the run's last line is cached between calls.
            if (runEnd != runEndLine_) {
                runEndLine_ = runEnd;
                runEndByte_ = ed_.LineEndByte(runEnd);
            }
            const qint64 limit = runEndByte_ - n + 1; // starts below this
            while (pos < limit) {
                const qint64 chunkEnd = std::min(limit, pos + kChunkBytes);
                const auto hit = static_cast<qint64>(needle.Find(
                    bytes_, static_cast<std::size_t>(pos), static_cast<std::size_t>(chunkEnd)));
                if (hit >= chunkEnd) {
                    pos = chunkEnd;
                    ProgressPast(pos, total);
                    continue;
                }
                // The next scan resumes one byte after the hit, so an overlapping candidate is
                // still tried when this one is rejected.
                pos = hit + 1;
                const LineInfo& li = LineAt(hit);
                const int y = li.y;
                const int col = ColumnOf(hit);
                // Hits left of the start column on the start line are passed over.
                if (y == y0 && col < start.column.value)
                    continue;
                if (y == y1) {
                    const int len = LineLength(y);
                    // On the end line, a hit past the window's last column ends the search,
                    // because every later hit lies farther right.
                    if (col > std::max(std::min(len - units, end.column.value - 1), 0))
                        return false;
                }
                if (!AcceptHit(hit, col))
                    continue;
                match = {TextPoint(col, y), TextPoint(col + units, y)};
                // lastEnd_ and lastEndByte_ let the next search from this match's end start at
                // that byte directly.
                lastEnd_ = match.end;
                lastEndByte_ = hit + n;
                return true;
            }
        }
        if (!specialAhead)
            break;
        // A line that may hold 'ı' or 'ſ' is compared unit by unit.
        const int y = *special++;
        Window w{};
        if (DownWindow(y, LineLength(y), start, end, w) && MatchInLine(y, w, false, match))
            return true;
        cur = y + 1;
    }
    return false;
}

bool RangeSearcher::FindDownChoices(int y0, int y1, TextPoint start, TextPoint end,
                                    TATFinderResult& match) {
    // Only lines where the byte scan finds the text, and lines where a form of a
    // character of another byte length may stand, can hold a match: they are decoded
    // (once for all the searches of an operation) and compared unit by unit, which
    // gives the columns at once.
    const bytescan::ChoiceNeedle& needle = *pat_.choices;
    const auto total = static_cast<qint64>(bytes_.size());
    const std::vector<int>& specials = SpecialLines();
    auto special = std::lower_bound(specials.begin(), specials.end(), y0);
    // Starts below this (the text needs room after them).
    const qint64 limit =
        std::min(ed_.LineStartByte(y1 + 1), total - static_cast<qint64>(needle.size()) + 1);
    auto inLine = [&](int y) {
        const QString& units = DecodedLine(y, ed_.LineStartByte(y), ed_.LineEndByte(y));
        const int len = static_cast<int>(units.size());
        Window w{};
        return DownWindow(y, len, start, end, w) &&
               MatchInUnits(y, Utf16(units), len, w, false, match);
    };
    int y = y0;
    // When y0 is the line decoded last, it is searched from the start column at once, and the byte
    // scan starts on the next line.
    if (y0 == bufferedLine_) {
        if (inLine(y0))
            return true;
        y = y0 + 1;
    }
    while (y <= y1) {
        while (special != specials.end() && *special < y)
            ++special;
        const bool specialAhead = special != specials.end() && *special <= y1;
        // Scan up to the next special line at most.
        const qint64 stop = specialAhead ? std::min(ed_.LineStartByte(*special), limit) : limit;
        // line becomes the line of the first hit, else the next special line, else a line past y1
        // when neither is found.
        int line = specialAhead ? *special : y1 + 1;
        for (qint64 pos = ed_.LineStartByte(y); pos < stop;) {
            const qint64 chunkEnd = std::min(stop, pos + kChunkBytes);
            const auto hit = static_cast<qint64>(needle.Find(bytes_, static_cast<std::size_t>(pos),
                                                             static_cast<std::size_t>(chunkEnd)));
            if (hit < chunkEnd) {
                line = LineAt(hit).y;
                break;
            }
            pos = chunkEnd;
            ProgressPast(pos, total);
        }
        // Nothing left up to y1 ends the search.
        if (line > y1)
            return false;
        // A text with a character outside ASCII skips lines that are all ASCII; a line
        // with a hit of the scan holds a byte of 0x80 or above.
        const bool specialLine = specialAhead && line == *special;
        // The chosen line is decoded and searched whole within the window; a line without a match
        // moves the search on to the next line.
        if (!(specialLine && IsAsciiLine(line)) && inLine(line))
            return true;
        y = line + 1;
    }
    return false;
}

bool RangeSearcher::FindDownNonAscii(int y0, int y1, TextPoint start, TextPoint end,
                                     TATFinderResult& match) {
    // Only lines with a byte of 0x80 or above can hold the text.
    const qint64 total = static_cast<qint64>(bytes_.size());
    qint64 pos = ed_.LineStartByte(y0);
    const qint64 limit = ed_.LineStartByte(y1 + 1);
    if (y0 == bufferedLine_) {
        // The line of the last match, decoded already: search on from the start column
        // without scanning its bytes again.
        const int len = static_cast<int>(lineBuffer_.size());
        Window w{};
        if (DownWindow(y0, len, start, end, w) &&
            MatchInUnits(y0, Utf16(lineBuffer_), len, w, false, match))
            return true;
        pos = ed_.LineStartByte(y0 + 1);
    }
    // Each high byte found leads to its line, which is searched whole. The scan then resumes at
    // the next line's start, so a line is decoded once however many high bytes it holds.
    while (pos < limit) {
        const qint64 chunkEnd = std::min(limit, pos + kChunkBytes);
        const auto hit = static_cast<qint64>(bytescan::FindHighByte(
            bytes_, static_cast<std::size_t>(pos), static_cast<std::size_t>(chunkEnd)));
        if (hit >= chunkEnd) {
            pos = chunkEnd;
            ProgressPast(pos, total);
            continue;
        }
        const LineInfo& li = LineAt(hit);
        const int y = li.y;
        pos = li.next;
        const QString& units = DecodedLine(y, li.start, li.end);
        const int len = static_cast<int>(units.size());
        Window w{};
        if (DownWindow(y, len, start, end, w) &&
            MatchInUnits(y, Utf16(units), len, w, false, match))
            return true;
    }
    return false;
}

bool RangeSearcher::AcceptHit(qint64 hit, int col) {
    // Precondition: line_ is the hit's line, as set by LineAt before ColumnOf. The pattern is
    // ASCII, so with ASCII neighbours each byte around the hit is one unit, and the whole-word
    // test on the bytes gives the same answer as on the decoded line.
    const LineInfo& li = line_;
    // Whole words look at the UTF-16 neighbours: read them from the bytes when they
    // are ASCII, else from the line's text.
    const QString* text = nullptr;
    if (pat_.wholeWord) {
        const qint64 n = static_cast<qint64>(pat_.ascii.size());
        const bool beforeHigh = col > 0 && static_cast<unsigned char>(bytes_[hit - 1]) >= 0x80;
        const bool afterHigh =
            hit + n < li.end && static_cast<unsigned char>(bytes_[hit + n]) >= 0x80;
        if (beforeHigh || afterHigh) {
            text = &DecodedLine(li.y, li.start, li.end);
        } else {
            const char* s = bytes_.data() + li.start;
            const int at = static_cast<int>(hit - li.start);
            if (!WholeWordOk(s, static_cast<int>(li.end - li.start), at, static_cast<int>(n)))
                return false;
        }
    }
    return Accept(li.y, col, text);
}

bool RangeSearcher::FindUpOneLine(TextPoint start, TextPoint end, TATFinderResult& match) {
    const int y0 = start.line.value;
    // Upward, end's column is not used: its line, clamped to 0, is searched from column 0.
    // Non-ASCII patterns take the high-byte scan, because no choice needle runs upward.
    const int y1 = std::max(end.line.value, 0);
    if (y0 < y1)
        return false;
    return pat_.nonAscii ? FindUpNonAscii(y0, y1, start, match) : FindUpAscii(y0, y1, start, match);
}

bool RangeSearcher::FindUpAscii(int y0, int y1, TextPoint start, TATFinderResult& match) {
    // The needle scans only forward, so the text is taken in 1 MiB chunks from the start position
    // back. Every hit of a chunk is collected, then the hits are tried from the last, nearest the
    // start, to the first.
    constexpr qint64 kBackChunk = 1 << 20;
    const bytescan::AsciiNeedle& needle = *pat_.needle;
    const qint64 n = static_cast<qint64>(needle.size());
    const qint64 total = static_cast<qint64>(bytes_.size());
    const std::vector<int>& specials = SpecialLines();
    // special - 1 is the nearest special line at or before y0; the needle scan covers the ordinary
    // lines after it.
    auto special = std::upper_bound(specials.begin(), specials.end(), y0);
    int cur = y0;
    while (cur >= y1) {
        const bool specialBelow = special != specials.begin() && *(special - 1) >= y1;
        const int runStart = specialBelow ? *(special - 1) + 1 : y1;
        if (runStart <= cur) {
            // Matches end at the start position on its line, anywhere below it.
            const qint64 lo = ed_.LineStartByte(runStart);
            const qint64 endByte = cur == y0 ? ed_.ByteOfPoint(start) : ed_.LineEndByte(cur);
            // On y0 a match must end by the start position, so starts stay below endByte - n + 1:
            // for a start at byte 40 and a 3-byte needle, the last start tried is 37.
            qint64 chunkHi = endByte - n + 1; // starts below this
            while (chunkHi > lo) {
                const qint64 chunkLo = std::max(lo, chunkHi - kBackChunk);
                hits_.clear();
                for (qint64 p = chunkLo; p < chunkHi; ++p) {
                    p = static_cast<qint64>(needle.Find(bytes_, static_cast<std::size_t>(p),
                                                        static_cast<std::size_t>(chunkHi)));
                    if (p >= chunkHi)
                        break;
                    hits_.push_back(p);
                }
                for (auto h = hits_.rbegin(); h != hits_.rend(); ++h) {
                    const int y = LineAt(*h).y;
                    const int col = ColumnOf(*h);
                    if (AcceptHit(*h, col)) {
                        match = {TextPoint(col, y), TextPoint(col + static_cast<int>(n), y)};
                        return true;
                    }
                }
                // The next chunk takes only starts below this chunk's low end, so no hit is tried
                // twice.
                chunkHi = chunkLo;
                ProgressPast(total - chunkHi, total);
            }
        }
        if (!specialBelow)
            break;
        // A line that may hold 'ı' or 'ſ' is compared unit by unit.
        const int y = *--special;
        const int len = LineLength(y);
        // On y0 the match must end by the start column, so the window runs from 0 to that column
        // minus n.
        const int ends = y == y0 ? std::min(start.column.value, len) : len;
        if (ends - n >= 0 && MatchInLine(y, Window{0, ends - static_cast<int>(n)}, true, match))
            return true;
        cur = y - 1;
    }
    return false;
}

bool RangeSearcher::FindUpNonAscii(int y0, int y1, TextPoint start, TATFinderResult& match) {
    // Only lines with a byte of 0x80 or above can hold the text.
    const int n = static_cast<int>(pat_.parts.front().size());
    const qint64 total = static_cast<qint64>(bytes_.size());
    const qint64 lo = ed_.LineStartByte(y1);
    // The scan starts at the end of y0 and goes back. FindHighByteBack gives the last high byte
    // before pos, and the search resumes at that line's start, so each line is decoded once.
    qint64 pos = ed_.LineStartByte(y0 + 1);
    while (pos > lo) {
        const std::size_t hit = bytescan::FindHighByteBack(bytes_, static_cast<std::size_t>(lo),
                                                           static_cast<std::size_t>(pos));
        if (hit == std::string_view::npos)
            break;
        const LineInfo& li = LineAt(static_cast<qint64>(hit));
        const int y = li.y;
        pos = li.start;
        const QString& units = DecodedLine(y, li.start, li.end);
        const int len = static_cast<int>(units.size());
        const int ends = y == y0 ? std::min(start.column.value, len) : len;
        if (ends - n >= 0 && MatchInUnits(y, Utf16(units), len, Window{0, ends - n}, true, match))
            return true;
        ProgressPast(total - pos, total);
    }
    return false;
}

namespace {

// A line's units, from the bytes when it is all ASCII.
struct LineUnits {
    QString text;
    const char* bytes = nullptr;
    int len = 0;
    // No bounds check is done; the callers compare line lengths first.
    char16_t operator[](int i) const {
        return bytes ? static_cast<unsigned char>(bytes[i]) : text.at(i).unicode();
    }
};

// Uses the editor's own line calls rather than the searcher's caches.
LineUnits UnitsOf(const FinderEditor& ed, std::string_view bytes, int y) {
    LineUnits u;
    if (ed.LineIsAscii(y)) {
        const qint64 from = ed.LineStartByte(y);
        u.bytes = bytes.data() + from;
        u.len = static_cast<int>(ed.LineEndByte(y) - from);
    } else {
        u.text = ed.LineText(y);
        u.len = static_cast<int>(u.text.size());
    }
    return u;
}

// from plus the part's length must lie within the line.
bool Equal(const LineUnits& line, int from, const QString& part, bool fold) {
    for (int i = 0; i < part.size(); ++i) {
        const char16_t u = line[from + i];
        if ((fold ? Upper(u) : u) != part.at(i).unicode())
            return false;
    }
    return true;
}

} // namespace

// A multi-part match ends its first line with the first part, fills each middle line exactly with
// its part, and begins its last line with the last part. For the parts "ab" and "cd", a line
// "xxab" followed by a line starting "cd" matches from (2, y) to (2, y + 1).
bool RangeSearcher::FindDownLines(TextPoint start, TextPoint end, TATFinderResult& match) {
    const int parts = static_cast<int>(pat_.parts.size());
    const QString& first = pat_.parts.front();
    const QString& last = pat_.parts.back();
    const int n = static_cast<int>(first.size());
    for (int y = start.line.value; y <= end.line.value && y + parts - 1 < lineCount_; ++y) {
        if ((y - start.line.value) % kChunkLines == kChunkLines - 1)
            Progress(y, lineCount_);
        const int len = ed_.LineLength(y);
        Window w{};
        // The first part's start, len - n, must fall inside the window, and all lengths are
        // checked before any unit is read.
        if (!DownWindow(y, len, start, end, w) || len - n < w.lo || len - n > w.hi)
            continue;
        bool fits = ed_.LineLength(y + parts - 1) >= last.size();
        for (int k = 1; fits && k < parts - 1; ++k)
            fits = ed_.LineLength(y + k) == pat_.parts[static_cast<std::size_t>(k)].size();
        if (!fits)
            continue;
        bool equal = Equal(UnitsOf(ed_, bytes_, y), len - n, first, pat_.fold);
        for (int k = 1; equal && k < parts - 1; ++k)
            equal = Equal(UnitsOf(ed_, bytes_, y + k), 0, pat_.parts[static_cast<std::size_t>(k)],
                          pat_.fold);
        if (!equal || !Equal(UnitsOf(ed_, bytes_, y + parts - 1), 0, last, pat_.fold))
            continue;
        const TextPoint ms(len - n, y);
        const TextPoint me(static_cast<int>(last.size()), y + parts - 1);
        if (!rules_.IsMatchAllowed(ms, me))
            continue;
        match = {ms, me};
        return true;
    }
    return false;
}

bool RangeSearcher::FindUpLines(TextPoint start, TextPoint end, TATFinderResult& match) {
    const int parts = static_cast<int>(pat_.parts.size());
    const QString& first = pat_.parts.front();
    const QString& last = pat_.parts.back();
    // y is the candidate's last line; the loop bounds it by end's line, so the match's first line,
    // top, may lie above end's line.
    for (int y = start.line.value; y >= end.line.value && y - parts + 1 >= 0; --y) {
        if ((start.line.value - y) % kChunkLines == kChunkLines - 1)
            Progress(lineCount_ - y, lineCount_);
        const int top = y - parts + 1;
        if (ed_.LineLength(y) < last.size())
            continue;
        bool fits = true;
        for (int k = 1; fits && k < parts - 1; ++k)
            fits = ed_.LineLength(top + k) == pat_.parts[static_cast<std::size_t>(k)].size();
        const int topLen = ed_.LineLength(top);
        if (!fits || topLen < first.size())
            continue;
        bool equal = Equal(UnitsOf(ed_, bytes_, y), 0, last, pat_.fold);
        for (int k = 1; equal && k < parts - 1; ++k)
            equal = Equal(UnitsOf(ed_, bytes_, top + k), 0, pat_.parts[static_cast<std::size_t>(k)],
                          pat_.fold);
        // The first part must end the top line, so it starts at topLen minus its length.
        const int col = topLen - static_cast<int>(first.size());
        if (!equal || !Equal(UnitsOf(ed_, bytes_, top), col, first, pat_.fold))
            continue;
        const TextPoint ms(col, top);
        const TextPoint me(static_cast<int>(last.size()), y);
        if (!rules_.IsMatchAllowed(ms, me))
            continue;
        match = {ms, me};
        return true;
    }
    return false;
}

} // namespace tavolin
