// The search engine on the in-memory document: the table of cases, the precondition
// messages, events, and the refusals that protect the text.
#include "findertable.h"
#include "regextable.h"
#include "search/memorydocument.h"
#include "search/unicodetables.h"

#include <gtest/gtest.h>
#include <random>

namespace tavolin::test {
namespace {

// Adapts the in-memory document to TestDocument so the shared table runs on it; every call
// forwards to the wrapped document.
class MemoryTestDocument : public TestDocument {
public:
    explicit MemoryTestDocument(std::string bytes) : doc_(std::move(bytes)) {}
    FinderEditor& Editor() override { return doc_; }
    void SetCarets(const std::vector<FinderCaret>& carets) override { doc_.SetCarets(carets); }
    std::string Bytes() override { return doc_.Bytes(); }
    void Undo() override { doc_.Undo(); }

private:
    MemoryDocument doc_;
};

class FinderTable : public testing::TestWithParam<FinderCase> {};

// Both sides are strings of the same shape, so a failing case prints the observed and the expected
// result next to each other.
TEST_P(FinderTable, OnMemoryDocument) {
    const FinderCase& c = GetParam();
    MemoryTestDocument doc(c.doc);
    EXPECT_EQ(RunCase(c, doc), Expected(c));
}

// gtest uses this as the test name, so case names must be unique and use only letters, digits and
// underscores.
std::string CaseName(const testing::TestParamInfo<FinderCase>& info) {
    return std::string(info.param.name);
}

// Both tables run through the same fixture, under the prefixes Cases and Regex.
INSTANTIATE_TEST_SUITE_P(Cases, FinderTable, testing::ValuesIn(FinderCases()), CaseName);
INSTANTIATE_TEST_SUITE_P(Regex, FinderTable, testing::ValuesIn(RegexCases()), CaseName);

TEST(UnicodeTables, UpperCaseAndWords) {
    using namespace unicode;
    EXPECT_EQ(Upper(u'a'), u'A');
    EXPECT_EQ(Upper(u'\u00DF'), u'\u00DF'); // ß stays
    EXPECT_EQ(Upper(u'\u0131'), u'I');      // dotless i
    EXPECT_EQ(Upper(u'\u017F'), u'S');      // long s
    EXPECT_EQ(Upper(u'\u01C6'), u'\u01C4');
    EXPECT_EQ(Upper(u'\u01C5'), u'\u01C4');
    EXPECT_EQ(Upper(u'\u0444'), u'\u0424');
    // A lone high surrogate folds to itself.
    EXPECT_EQ(Upper(char16_t(0xD83D)), char16_t(0xD83D));
    EXPECT_EQ(CategoryOf(char16_t(0xD800)), Category::Cs);
    EXPECT_EQ(CategoryOf(u'\u4E00'), Category::Lo); // inside a range of the data file
    EXPECT_EQ(CategoryOf(u'\uFFFF'), Category::Cn);
    // Within ASCII, the word units are exactly the digits, the letters and underscore.
    for (char16_t c = 0; c < 0x80; ++c) {
        const bool word =
            (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
        EXPECT_EQ(IsWordChar(c), word) << int(c);
    }
    EXPECT_TRUE(IsWordChar(u'\u0301'));  // a mark
    EXPECT_TRUE(IsWordChar(u'\u00B2'));  // No
    EXPECT_TRUE(IsWordChar(u'\u203F'));  // Pc
    EXPECT_FALSE(IsWordChar(u'\u20AC')); // Sc
}

// The checks come in a fixed order: no editor, then empty text, then no carets. Each one throws
// TATFinderError with its exact message, so each step fixes the previous cause before provoking
// the next.
TEST(Finder, PreconditionMessages) {
    TATEditorFinder f;
    f.SetStrFind(QStringLiteral("a"));
    try {
        f.FindOrReplace(false, true);
        FAIL();
    } catch (const TATFinderError& e) {
        EXPECT_STREQ(e.what(), "Finder.Editor not set");
    }
    MemoryDocument doc("abc");
    f.Editor = &doc;
    f.SetStrFind(QString());
    try {
        f.FindOrReplace(false, true);
        FAIL();
    } catch (const TATFinderError& e) {
        EXPECT_STREQ(e.what(), "Finder.StrFind is empty");
    }
    f.SetStrFind(QStringLiteral("b"));
    doc.SetCarets({});
    try {
        f.FindOrReplace(false, true);
        FAIL();
    } catch (const TATFinderError& e) {
        EXPECT_STREQ(e.what(), "Finder.FinderCarets is empty");
    }
}

// Count and replace all find two matches each, yet the callback fires only for the one
// FindOrReplace, at its first match.
TEST(Finder, FoundEventOnlyForFindOrReplace) {
    MemoryDocument doc("ab ab");
    TATEditorFinder f;
    f.Editor = &doc;
    f.SetStrFind(QStringLiteral("ab"));
    int events = 0;
    f.OnMatchFound = [&](TATEditorFinder*, TextPoint s, TextPoint e) {
        ++events;
        EXPECT_EQ(Describe(s, e), "0,0-2,0");
    };
    EXPECT_TRUE(f.FindOrReplace(false, true).found);
    EXPECT_EQ(f.CountAll(), 2);
    EXPECT_EQ(f.ReplaceAll(), 2);
    EXPECT_EQ(events, 1);
}

// Setting the same text again keeps the last match. A different text resets both ends to kNoPoint.
TEST(Finder, NewTextForgetsTheMatch) {
    MemoryDocument doc("ab");
    TATEditorFinder f;
    f.Editor = &doc;
    f.SetStrFind(QStringLiteral("ab"));
    ASSERT_TRUE(f.FindOrReplace(false, true).found);
    f.SetStrFind(QStringLiteral("ab"));
    EXPECT_EQ(f.MatchStart, TextPoint(0, 0));
    f.SetStrFind(QStringLiteral("b"));
    EXPECT_EQ(f.MatchStart, kNoPoint);
    EXPECT_EQ(f.MatchEnd, kNoPoint);
}

TEST(Finder, ReplacementAlwaysReportsTheChange) {
    MemoryDocument doc("x\nab");
    TATEditorFinder f;
    f.Editor = &doc;
    f.SetStrFind(QStringLiteral("ab"));
    f.SetStrReplacement(QStringLiteral("c"));
    const FindOrReplaceResult r = f.FindOrReplace(true, true);
    EXPECT_TRUE(r.found && r.changed);
    EXPECT_EQ(doc.TextChanges, 1);
    EXPECT_EQ(doc.FirstChangedLine, 1);
    EXPECT_EQ(doc.Bytes(), "x\nc");
    f.SetStrFind(QStringLiteral("zz"));
    EXPECT_FALSE(f.FindOrReplace(true, true).changed);
    EXPECT_EQ(doc.TextChanges, 1);
}

// "AB" ignores case and finds all four "ab" across CR LF, LF and CR lines. The caret stays at (1,
// 1) although text before it on that line grew, and the whole replacement is one change and one
// undo step.
TEST(Finder, ReplaceAllNeverMovesTheCaretAndUndoesInOneStep) {
    MemoryDocument doc("ab\r\nab ab\rab");
    doc.SetCarets({FinderCaret{TextPoint(1, 1), std::nullopt}});
    TATEditorFinder f;
    f.Editor = &doc;
    f.SetStrFind(QStringLiteral("AB"));
    f.SetStrReplacement(QStringLiteral("abab"));
    EXPECT_EQ(f.ReplaceAll(), 4);
    EXPECT_EQ(doc.Bytes(), "abab\r\nabab abab\rabab");
    EXPECT_EQ(doc.Carets()[0].pos, TextPoint(1, 1));
    EXPECT_EQ(doc.TextChanges, 1);
    EXPECT_EQ(doc.FirstChangedLine, 0);
    EXPECT_EQ(doc.UndoSteps(), 1);
    doc.Undo();
    EXPECT_EQ(doc.Bytes(), "ab\r\nab ab\rab");
}

// "a a a" is 5 bytes. Three "bbb" would make 5 + 3·2 = 11 > 10, so the call throws and leaves the
// text and the undo stack untouched. With "bb" the result is 5 + 3 = 8 bytes.
TEST(Finder, RefusesToGrowTheTextBeyondTheLimit) {
    MemoryDocument doc("a a a");
    TATEditorFinder f;
    f.Editor = &doc;
    f.MaxTextBytes = 10;
    f.SetStrFind(QStringLiteral("a"));
    f.SetStrReplacement(QStringLiteral("bbb"));
    EXPECT_THROW(f.ReplaceAll(), TATFinderError);
    EXPECT_EQ(doc.Bytes(), "a a a");
    EXPECT_EQ(doc.UndoSteps(), 0);
    f.SetStrReplacement(QStringLiteral("bb")); // exactly 8 bytes: allowed
    EXPECT_EQ(f.ReplaceAll(), 3);
    // The text is now 8 bytes; one "ccc" for "bb" would make 9 > 8, so even a single replace is
    // refused.
    f.MaxTextBytes = 8;
    f.SetStrFind(QStringLiteral("bb"));
    f.SetStrReplacement(QStringLiteral("ccc"));
    EXPECT_THROW(f.FindOrReplace(true, true), TATFinderError);
    EXPECT_EQ(doc.Bytes(), "bb bb bb");
}

// At least two reports are required: values 0 to 100 while scanning and -1 as the last one, for
// about 20 MiB of text.
TEST(Finder, ProgressEndsOnLongScans) {
    std::string big;
    while (big.size() < (20u << 20))
        big += "some words on a line\n";
    MemoryDocument doc(big);
    TATEditorFinder f;
    f.Editor = &doc;
    std::vector<int> seen;
    f.OnProgress = [&](int p) { seen.push_back(p); };
    f.SetStrFind(QStringLiteral("absent"));
    EXPECT_EQ(f.CountAll(), 0);
    ASSERT_GE(seen.size(), 2u);
    EXPECT_EQ(seen.back(), -1);
    for (std::size_t i = 0; i + 1 < seen.size(); ++i)
        EXPECT_TRUE(seen[i] >= 0 && seen[i] <= 100);
}

// The byte scans work in chunks (megabytes); matches on both sides of every chunk edge
// are found, downward and upward, at the right columns.
TEST(Finder, ScansAcrossChunkEdges) {
    std::string text;
    std::vector<TextPoint> at;
    std::mt19937 rng(7);
    // Lines of 40 to 30000 'x' hold one "abc" each, until the text passes 18 MiB, so several chunk
    // edges fall inside the text. Every third line ends with CR LF.
    for (int y = 0; text.size() < (18u << 20); ++y) {
        std::string line(std::uniform_int_distribution<int>(40, 30000)(rng), 'x');
        const int col =
            std::uniform_int_distribution<int>(0, static_cast<int>(line.size()) - 3)(rng);
        line.replace(static_cast<std::size_t>(col), 3, "abc");
        at.emplace_back(col, y);
        text += line;
        text += (y % 3 == 0) ? "\r\n" : "\n";
    }
    MemoryDocument doc(text);
    TATEditorFinder f;
    f.Editor = &doc;
    f.SetStrFind(QStringLiteral("ABC"));
    EXPECT_EQ(f.CountAll(), static_cast<int>(at.size()));
    // Up from the end, one match after the other.
    f.OptUpward = true;
    doc.SetCarets({FinderCaret{TextPoint(0, doc.LineCount() - 1), std::nullopt}});
    f.OptFromPosition = true;
    // Each find starts from the caret the previous one left on its match, so the k-th find must
    // return the k-th match counted from the end.
    for (int k = 0; k < 120; ++k) {
        ASSERT_TRUE(f.FindOrReplace(false, true).found);
        const TextPoint want = at[at.size() - 1 - static_cast<std::size_t>(k)];
        ASSERT_EQ(Describe(f.MatchStart, f.MatchEnd),
                  Describe(want, TextPoint(want.column.value + 3, want.line.value)));
    }
}

} // namespace
} // namespace tavolin::test
