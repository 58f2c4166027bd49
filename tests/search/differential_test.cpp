// The fast engine against a plain implementation of the search rules, written
// straight from them over UTF-16 lines, on thousands of seeded random documents.
#include "documents/utf16.h"
#include "search/finder.h"
#include "search/memorydocument.h"
#include "search/unicodetables.h"

#include <QStringList>
#include <gtest/gtest.h>
#include <optional>
#include <random>

namespace tavolin::test {
namespace {

using unicode::IsWordChar;
using unicode::Upper;

struct Options {
    bool matchCase = false, wholeWord = false, upward = false;
};

using Allowed = std::function<bool(TextPoint, TextPoint)>;
using Match = std::pair<TextPoint, TextPoint>;

// The literal rules, one candidate at a time.
class Reference {
public:
    // The document is decoded and split only at LF, while the search text has each CR LF turned
    // into LF, so a text over several lines is compared with document lines that Try joins again
    // with LF.
    Reference(const std::string& bytes, QString text, Options o, Allowed allowed)
        : opt_(o), allowed_(std::move(allowed)) {
        lines_ = utf::ToUtf16(bytes, true).split(QLatin1Char('\n'));
        text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
        nonAscii_ =
            std::any_of(text.begin(), text.end(), [](QChar c) { return c.unicode() >= 0x80; });
        // The text is folded once here; the document lines are folded per candidate in Try. parts_
        // comes from the folded text, so its lengths match the folded slices.
        text_ = Fold(text);
        parts_ = text_.split(QLatin1Char('\n'));
    }

    // Returns the first match from start towards end in the chosen direction, or none. There is
    // none when the text is empty, when start lies past the last line, or when the text has more
    // lines than the document. The end line is clamped to the last line.
    std::optional<Match> Find(TextPoint start, TextPoint end) const {
        const int n = static_cast<int>(lines_.size());
        const int parts = static_cast<int>(parts_.size());
        if (text_.isEmpty() || start.line.value >= n || parts > n)
            return std::nullopt;
        const int endLine = std::min(end.line.value, n - 1);
        if (!opt_.upward) {
            // Downward, line y is where a match starts, so a line shorter than the text's first
            // part is skipped. Candidate columns run from lo to len - len0, the last column where
            // the first part still fits.
            const int len0 = static_cast<int>(parts_.front().size());
            for (int y = start.line.value; y <= endLine; ++y) {
                const int len = static_cast<int>(lines_[y].size());
                if (len < len0 || (parts == 1 && nonAscii_ && IsAscii(lines_[y])))
                    continue;
                int lo = y == start.line.value ? start.column.value : 0;
                int hi = len - len0;
                // On the end line, a match must start before the end column: with end column 5,
                // starts 0 to 4 are tried.
                if (y == endLine)
                    hi = std::min(hi, end.column.value - 1);
                // Both bounds are clamped to at least 0, so column 0 of the end line is still
                // tried when the end column is 0. When lo ends up above hi, the loop below tries
                // nothing.
                lo = std::max(lo, 0);
                hi = std::max(hi, 0);
                for (int c = lo; c <= hi; ++c) {
                    if (auto m = Try(y, c))
                        return m;
                }
            }
            return std::nullopt;
        }
        // Upward, line y is where a match ends, so a line shorter than the text's last part is
        // skipped.
        const int lenLast = static_cast<int>(parts_.back().size());
        for (int y = start.line.value; y >= endLine; --y) {
            const int len = static_cast<int>(lines_[y].size());
            if (len < lenLast || (parts == 1 && nonAscii_ && IsAscii(lines_[y])))
                continue;
            // A text over several lines that ends on line y starts on line y - parts + 1, and its
            // first part must end that line, so only one column is tried. For "b\nc" in
            // "ab\ncd\nab\ncd" with y = 3: top = 2, c = 2 - 1 = 1, which gives 1,2-1,3.
            if (parts > 1) {
                const int top = y - parts + 1;
                if (top < 0)
                    continue;
                const int c =
                    static_cast<int>(lines_[top].size()) - static_cast<int>(parts_.front().size());
                if (c >= 0) {
                    if (auto m = Try(top, c))
                        return m;
                }
                continue;
            }
            // e is the column where the match ends. It starts at the caret column, clamped to the
            // line length, so a match may end exactly at the caret. In "xab ab" with the caret at
            // 3, Try(0, 1) gives 1,0-3,0.
            const int e0 = y == start.line.value ? std::min(start.column.value, len) : len;
            for (int e = e0; e >= lenLast; --e) {
                if (auto m = Try(y, e - lenLast))
                    return m;
            }
        }
        return std::nullopt;
    }

    // Every match, downward from the start, each from where the one before ended.
    std::vector<Match> Collect(TextPoint start, TextPoint end) const {
        // A copy with upward switched off, so counting always walks downward whatever the option
        // says. Each search starts where the last match ended, so matches never overlap: "aa" in
        // "aaa" counts once. Matches are never empty, so start always moves on and the loop ends.
        Reference down = *this;
        down.opt_.upward = false;
        std::vector<Match> out;
        while (start.line.value < static_cast<int>(lines_.size())) {
            const auto m = down.Find(start, end);
            if (!m)
                break;
            out.push_back(*m);
            start = m->second;
        }
        return out;
    }

private:
    static bool IsAscii(const QString& s) {
        return std::all_of(s.begin(), s.end(), [](QChar c) { return c.unicode() < 0x80; });
    }
    // Folds one code unit to one code unit through Upper, so lengths and columns of folded and
    // original strings stay equal. "ß" stays "ß", which is why "STRASSE" never matches "straße".
    QString Fold(QString s) const {
        if (!opt_.matchCase) {
            for (QChar& c : s)
                c = QChar(Upper(c.unicode()));
        }
        return s;
    }
    // The text at (c, y) of the lines joined by LF.
    std::optional<Match> Try(int y, int c) const {
        const int parts = static_cast<int>(parts_.size());
        if (y + parts - 1 >= lines_.size())
            return std::nullopt;
        QString joined = lines_[y];
        for (int k = 1; k < parts; ++k)
            joined += QLatin1Char('\n') + lines_[y + k];
        if (Fold(joined).mid(c, text_.size()) != text_)
            return std::nullopt;
        const TextPoint s(c, y);
        const TextPoint e = parts == 1
                                ? TextPoint(c + static_cast<int>(text_.size()), y)
                                : TextPoint(static_cast<int>(parts_.back().size()), y + parts - 1);
        // Whole word applies to one-line texts only. A match is rejected when it starts inside a
        // word (the unit before it and its first unit are both word units) or ends inside one.
        // "cat" in "concat" at 3 fails ('n', 'c'). ".5" in "3.5" at 1 passes, because '.' is not a
        // word unit and the match ends the line.
        if (parts == 1 && opt_.wholeWord) {
            const QString& line = lines_[y];
            const int n = static_cast<int>(text_.size());
            auto word = [&](int i) { return IsWordChar(line.at(i).unicode()); };
            if (c > 0 && word(c - 1) && word(c))
                return std::nullopt;
            if (c + n < line.size() && word(c + n - 1) && word(c + n))
                return std::nullopt;
        }
        // The selection rule is checked last, on the final points, so a match that fails it is
        // skipped and the scan goes on.
        if (!allowed_(s, e))
            return std::nullopt;
        return Match{s, e};
    }

    Options opt_;
    Allowed allowed_;
    // Document lines as decoded, unfolded; Try folds them per candidate.
    QStringList lines_;
    QString text_;
    // The folded text split at LF; its first and last parts bound the columns that Find tries.
    QStringList parts_;
    bool nonAscii_ = false;
};

// Pieces of random documents: letters that fold in surprising ways, a pair, a lone
// surrogate, an invalid byte, marks, punctuation and all three line breaks.
const char* const kPieces[] = {"a",
                               "b",
                               "A",
                               "B",
                               "i",
                               "I",
                               "s",
                               "S",
                               "\xC4\xB1",
                               "\xC5\xBF",
                               "\xC3\x9F",
                               "\xC3\xA9",
                               "\xC7\x85",
                               "\xC7\x86",
                               "\xD0\x9F",
                               "\xD0\xBF",
                               " ",
                               "_",
                               ".",
                               "5",
                               "\xF0\x9F\x98\x80",
                               "\xED\xA0\x80",
                               "\xFF",
                               "\xCC\x81",
                               "ab",
                               "AB",
                               "\n",
                               "\r\n",
                               "\r"};

// Between 0 and 40 pieces, so empty documents occur too.
std::string RandomDoc(std::mt19937& rng) {
    std::string s;
    const int n = std::uniform_int_distribution<int>(0, 40)(rng);
    for (int i = 0; i < n; ++i)
        s += kPieces[std::uniform_int_distribution<std::size_t>(0, std::size(kPieces) - 1)(rng)];
    return s;
}

// A slice of up to 6 units from a random start. mid stops at the end of the text, so a slice can
// be shorter. An empty document always takes the pieces branch. Turning LF into CR LF exercises
// the normalisation in Reference's constructor.
QString RandomText(std::mt19937& rng, const MemoryDocument& doc) {
    // Mostly a piece of the document, sometimes case-changed or with CR LF for LF.
    const QString all = utf::ToUtf16(doc.Bytes(), true);
    QString t;
    if (!all.isEmpty() && rng() % 4 != 0) {
        const int from =
            std::uniform_int_distribution<int>(0, static_cast<int>(all.size()) - 1)(rng);
        const int len = std::uniform_int_distribution<int>(1, 6)(rng);
        t = all.mid(from, len);
    } else {
        const int n = std::uniform_int_distribution<int>(1, 3)(rng);
        for (int i = 0; i < n; ++i)
            t += utf::ToUtf16(
                kPieces[std::uniform_int_distribution<std::size_t>(0, std::size(kPieces) - 1)(rng)],
                true);
    }
    if (rng() % 3 == 0)
        t = t.toUpper();
    if (rng() % 8 == 0)
        t.replace(QLatin1String("\n"), QLatin1String("\r\n"));
    return t;
}

// The column may equal the line length, so a point at the end of a line is chosen too.
TextPoint RandomPoint(std::mt19937& rng, const MemoryDocument& doc) {
    const int y = std::uniform_int_distribution<int>(0, doc.LineCount() - 1)(rng);
    return TextPoint(std::uniform_int_distribution<int>(0, doc.LineLength(y))(rng), y);
}

// Same "col,line-col,line" shape as Describe, with "none" for no match, so failures print both
// sides alike.
std::string Show(const std::optional<Match>& m) {
    if (!m)
        return "none";
    return std::to_string(m->first.column.value) + "," + std::to_string(m->first.line.value) + "-" +
           std::to_string(m->second.column.value) + "," + std::to_string(m->second.line.value);
}

// The fixed seed makes every round repeat exactly. Each round checks the count, one find from the
// caret, replace all and its undo against the reference.
TEST(Differential, EngineAgreesWithTheLiteralRules) {
    std::mt19937 rng(20261214);
    for (int round = 0; round < 6000; ++round) {
        MemoryDocument doc(RandomDoc(rng));
        const QString text = RandomText(rng, doc);
        if (text.isEmpty())
            continue;
        Options o;
        o.matchCase = rng() % 3 == 0;
        o.wholeWord = rng() % 3 == 0;
        o.upward = rng() % 2 == 0;
        // Drawn apart from the selection, so rounds with the option on but no selection also
        // occur; those must find nothing.
        const bool inSelection = rng() % 4 == 0;
        // One caret, with a selection half of the time.
        FinderCaret caret{RandomPoint(rng, doc), std::nullopt};
        if (rng() % 2 == 0) {
            const TextPoint other = RandomPoint(rng, doc);
            // A second point equal to the caret leaves the caret without a selection.
            if (other != caret.pos)
                caret.selEnd = other;
        }
        doc.SetCarets({caret});
        const TextPoint selA = caret.selEnd ? std::min(caret.pos, *caret.selEnd) : caret.pos;
        const TextPoint selB = caret.selEnd ? std::max(caret.pos, *caret.selEnd) : caret.pos;
        // The same end-inclusive rule as the table: a match must start before the selection's end
        // and may end exactly on it. Without a selection, nothing is allowed.
        const Allowed inside = [&](TextPoint s, TextPoint e) {
            return caret.selEnd && selA <= s && s < selB && selA <= e && e <= selB;
        };
        const Allowed anywhere = [](TextPoint, TextPoint) { return true; };
        const std::string bytes = doc.Bytes();
        // The end of the last line, used as the bound for searches over the whole document.
        const TextPoint docEnd(doc.LineLength(doc.LineCount() - 1), doc.LineCount() - 1);
        // Printed with any failing assertion in this round, so the document, text and options can
        // be replayed.
        SCOPED_TRACE("round " + std::to_string(round) + " doc '" + bytes + "' text '" +
                     text.toStdString() + "' case " + std::to_string(o.matchCase) + " whole " +
                     std::to_string(o.wholeWord) + " up " + std::to_string(o.upward) + " sel " +
                     std::to_string(inSelection));

        TATEditorFinder f;
        f.Editor = &doc;
        f.SetStrFind(text);
        f.OptMatchCase = o.matchCase;
        f.OptWholeWord = o.wholeWord;
        f.OptUpward = o.upward;
        f.OptInSelectedText = inSelection;
        const Reference ref(bytes, text, o, inSelection ? inside : anywhere);

        // Count: the whole document, or the selection.
        const auto expected = inSelection && caret.selEnd ? ref.Collect(selA, selB)
                                                          : ref.Collect(TextPoint(0, 0), docEnd);
        // With the option on but no selection, the whole document is collected under a predicate
        // that rejects everything, so the expected count is 0.
        ASSERT_EQ(f.CountAll(), static_cast<int>(expected.size()));

        // One find from the caret (beyond its selection), in the chosen direction.
        if (!inSelection) {
            f.OptFromPosition = true;
            // Starting past the selection: from its start when going up, from its end when going
            // down, so the selected text itself is not found again.
            const TextPoint from = caret.selEnd ? (o.upward ? selA : selB) : caret.pos;
            const auto want = ref.Find(from, o.upward ? TextPoint(0, 0) : docEnd);
            const FindOrReplaceResult r = f.FindOrReplace(false, true);
            ASSERT_EQ(r.found ? Show(Match{f.MatchStart, f.MatchEnd}) : "none", Show(want));
            // A found match moves the caret, so it is put back; replace all then starts from the
            // same carets the count used.
            doc.SetCarets({caret});
        }

        // Replace all: the same text as the reference's matches replaced one by one.
        f.SetStrReplacement(QStringLiteral("<\n>"));
        // Replacing from the last match back keeps the points of the earlier matches valid. The
        // replacement holds an LF and splits lines, which would shift every later point.
        MemoryDocument expectDoc(bytes);
        for (auto m = expected.rbegin(); m != expected.rend(); ++m)
            expectDoc.ReplaceRange(m->first, m->second, QStringLiteral("<\n>"));
        ASSERT_EQ(f.ReplaceAll(), static_cast<int>(expected.size()));
        ASSERT_EQ(doc.Bytes(), expectDoc.Bytes());
        // Replace all must undo in one step back to the original bytes. When nothing was replaced,
        // there is no step to undo.
        if (!expected.empty()) {
            doc.Undo();
            ASSERT_EQ(doc.Bytes(), bytes);
        }
    }
}

} // namespace
} // namespace tavolin::test
