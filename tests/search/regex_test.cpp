// Regular expressions in the search engine: errors, limits, the document's line break
// in replacements, going on past a replacement, and the engine against PCRE2 run on
// the whole text at once (the reference knows nothing of chunks, columns or selections).
#define PCRE2_CODE_UNIT_WIDTH 8
#include "findertable.h"
#include "search/memorydocument.h"
#include "search/regexsearch.h"

#include <gtest/gtest.h>
#include <pcre2.h>
#include <random>

namespace tavolin::test {
namespace {

TATEditorFinder RegexFinder(MemoryDocument& doc, const QString& find) {
    TATEditorFinder f;
    f.Editor = &doc;
    f.OptRegex = true;
    f.SetStrFind(find);
    return f;
}

TEST(Regex, InvalidExpressionSaysWhereAndWhy) {
    struct Row {
        const char* find = nullptr;
        const char* message = nullptr;
    };
    const Row rows[] = {
        {.find = "a(",
         .message = "Invalid regular expression at character 2: missing closing parenthesis"},
        {.find = "\xD0\xBF(?<=a+)",
         .message =
             "Invalid regular expression at character 1: lookbehind assertion is not fixed length"},
        {.find = "[a",
         .message = "Invalid regular expression at character 2: missing terminating ] for "
                    "character class"},
    };
    for (const Row& r : rows) {
        MemoryDocument doc("abc");
        TATEditorFinder f = RegexFinder(doc, QString::fromUtf8(r.find));
        try {
            f.CountAll();
            ADD_FAILURE() << r.find;
        } catch (const RegexSyntaxError& e) {
            EXPECT_STREQ(e.what(), r.message);
        }
    }
}

TEST(Regex, InvalidReplacementChangesNothing) {
    MemoryDocument doc("ab ab");
    TATEditorFinder f = RegexFinder(doc, QStringLiteral("a"));
    f.SetStrReplacement(QStringLiteral("$9"));
    EXPECT_THROW(f.ReplaceAll(), RegexReplacementError);
    EXPECT_THROW(f.FindOrReplace(true, true), RegexReplacementError);
    EXPECT_EQ(doc.Bytes(), "ab ab");
    EXPECT_EQ(doc.UndoSteps(), 0);
}

TEST(Regex, CatastrophicExpressionHitsTheLimit) {
    MemoryDocument doc(std::string(40000, 'a') + "b\nab");
    TATEditorFinder f = RegexFinder(doc, QStringLiteral("(a+)+$"));
    f.SetStrReplacement(QStringLiteral("x"));
    EXPECT_THROW(f.CountAll(), RegexLimitError);
    EXPECT_THROW(f.ReplaceAll(), RegexLimitError);
    EXPECT_EQ(doc.UndoSteps(), 0);
    try {
        f.FindOrReplace(false, true);
        FAIL();
    } catch (const RegexLimitError& e) {
        EXPECT_STREQ(e.what(), "The regular expression is too complex for this text.");
    }
}

// \n in the replacement is the document's line break; a group keeps the bytes it took.
TEST(Regex, ReplacementLineBreakIsTheDocuments) {
    MemoryDocument doc("a\r\nb\nc");
    doc.SetLineBreak("\r\n");
    TATEditorFinder f = RegexFinder(doc, QStringLiteral("(\\w)\\n"));
    f.SetStrReplacement(QStringLiteral("[$0]\\n"));
    EXPECT_EQ(f.ReplaceAll(), 2);
    EXPECT_EQ(doc.Bytes(), "[a\r\n]\r\n[b\n]\r\nc");
}

// Replace goes on right after the previous replacement when the window asks for it,
// also when the replacement still matches, and past an empty match.
TEST(Regex, ReplaceContinuesAfterTheReplacement) {
    struct Row {
        const char* name = nullptr;
        std::string doc{};
        QString find{}, replacement{};
        bool regex = false, upward = false;
        int presses = 0;
        std::string bytes{};
        int found = 0; // presses that found a match
    };
    const Row rows[] = {
        {.name = "plain",
         .doc = "foo foo foo",
         .find = "foo",
         .replacement = "Foo",
         .presses = 2,
         .bytes = "Foo Foo foo",
         .found = 2},
        {.name = "plain_grows",
         .doc = "a a",
         .find = "a",
         .replacement = "aa",
         .presses = 2,
         .bytes = "aa aa",
         .found = 2},
        {.name = "regex",
         .doc = "foo foo foo",
         .find = "f\\w+",
         .replacement = "F$0",
         .regex = true,
         .presses = 3,
         .bytes = "Ffoo Ffoo Ffoo",
         .found = 3},
        {.name = "regex_upward",
         .doc = "ab ab ab",
         .find = "a",
         .replacement = "aa",
         .regex = true,
         .upward = true,
         .presses = 2,
         .bytes = "ab aab aab",
         .found = 2},
        {.name = "empty_matches",
         .doc = "a\nb",
         .find = "^",
         .replacement = "> ",
         .regex = true,
         .presses = 3,
         .bytes = "> a\n> b",
         .found = 2},
        {.name = "empty_by_empty",
         .doc = "ab",
         .find = "\\b",
         .replacement = "",
         .regex = true,
         .presses = 3,
         .bytes = "ab",
         .found = 2},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        MemoryDocument doc(r.doc);
        TATEditorFinder f;
        f.Editor = &doc;
        f.OptRegex = r.regex;
        f.OptUpward = r.upward;
        f.SetStrFind(r.find);
        f.SetStrReplacement(r.replacement);
        int found = 0;
        for (int k = 0; k < r.presses; ++k) {
            if (k > 0)
                f.ContinueAt = r.upward ? f.LastReplaced.start : f.LastReplaced.end;
            found += f.FindOrReplace(true, true).found ? 1 : 0;
        }
        EXPECT_EQ(doc.Bytes(), r.bytes);
        EXPECT_EQ(found, r.found);
    }
}

// --- The engine against PCRE2 on the whole text ------------------------------------------

// The reference: every match of a global loop over the whole text, with the program's
// own rule written out: no match starts or ends between the CR and LF of a line break.
std::vector<std::pair<std::size_t, std::size_t>>
ReferenceMatches(const std::string& pattern, bool matchCase, const std::string& text) {
    int error = 0;
    PCRE2_SIZE offset = 0;
    pcre2_compile_context* cc = pcre2_compile_context_create(nullptr);
    pcre2_set_newline(cc, PCRE2_NEWLINE_ANYCRLF);
    pcre2_set_bsr(cc, PCRE2_BSR_ANYCRLF);
    pcre2_code* code =
        pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(),
                      PCRE2_UTF | PCRE2_UCP | PCRE2_MATCH_INVALID_UTF | PCRE2_MULTILINE |
                          PCRE2_ALT_CIRCUMFLEX | (matchCase ? 0 : PCRE2_CASELESS),
                      &error, &offset, cc);
    pcre2_compile_context_free(cc);
    EXPECT_NE(code, nullptr) << pattern;
    // The same matcher as the engine's: PCRE2's interpreter and its JIT differ on
    // empty matches next to bytes that are not UTF-8.
    pcre2_jit_compile(code, PCRE2_JIT_COMPLETE);
    std::vector<std::pair<std::size_t, std::size_t>> out;
    pcre2_match_data* md = pcre2_match_data_create_from_pattern(code, nullptr);
    auto split = [&](std::size_t p) {
        return p > 0 && p < text.size() && text[p - 1] == '\r' && text[p] == '\n';
    };
    std::size_t from = 0;
    uint32_t options = 0;
    while (from <= text.size()) {
        const int rc = pcre2_match(code, reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(),
                                   from, options, md, nullptr);
        if (rc < 0)
            break;
        const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(md);
        if (split(ov[0]) || split(ov[1])) {
            from = ov[0] + 1;
            while (from < text.size() && (static_cast<unsigned char>(text[from]) & 0xC0) == 0x80)
                ++from;
            options = 0;
            continue;
        }
        out.emplace_back(ov[0], ov[1]);
        from = ov[1];
        options = ov[0] == ov[1] ? PCRE2_NOTEMPTY_ATSTART : 0;
    }
    pcre2_match_data_free(md);
    pcre2_code_free(code);
    return out;
}

const char* const kDocPieces[] = {"a",
                                  "b",
                                  "A",
                                  "ab",
                                  "x",
                                  " ",
                                  "\n",
                                  "\r\n",
                                  "\r",
                                  "\xC3\xA9",
                                  "\xD0\x9F",
                                  "\xD0\xBF",
                                  "5",
                                  "_",
                                  "\xFF",
                                  "\xF0\x9F\x98\x80",
                                  "\xED\xA0\x80",
                                  "\xC3\x9F",
                                  "ss",
                                  "\t"};
const char* const kPatternPieces[] = {
    "a",    "b",   "ab",    ".",  "\\w", "\\w+",   "\\s*",  "^",       "$",        "x*",  "[ab]",
    "[^a]", "\\b", "(a|b)", "b?", "\\R", "(?<=a)", "(?=b)", "\\p{Lu}", "\xC3\x89", "\\d", "+?"};

std::string Random(std::mt19937& rng, const char* const* pieces, std::size_t n, int most) {
    std::string s;
    const int k = std::uniform_int_distribution<int>(0, most)(rng);
    for (int i = 0; i < k; ++i)
        s += pieces[std::uniform_int_distribution<std::size_t>(0, n - 1)(rng)];
    return s;
}

TEST(RegexDifferential, CountReplaceAndFindAgreeWithPcre2OnTheWholeText) {
    std::mt19937 rng(20261215);
    int compared = 0;
    for (int round = 0; round < 4000; ++round) {
        const std::string text = Random(rng, kDocPieces, std::size(kDocPieces), 30);
        std::string pattern = Random(rng, kPatternPieces, std::size(kPatternPieces), 3);
        if (pattern.empty() || pattern.rfind("+?", 0) == 0)
            pattern = "a" + pattern;
        const bool matchCase = rng() % 2 == 0;
        // Patterns PCRE2 refuses (a quantifier after an assertion is fine, "(?<=a)+?"
        // is not) are skipped; the engine's own errors are tested above.
        MemoryDocument probe(text);
        TATEditorFinder check = RegexFinder(probe, QString::fromUtf8(pattern));
        try {
            check.CountAll();
        } catch (const RegexSyntaxError&) {
            continue;
        }
        SCOPED_TRACE("round " + std::to_string(round) + " text '" + text + "' pattern '" + pattern +
                     "' case " + std::to_string(matchCase));
        const auto want = ReferenceMatches(pattern, matchCase, text);

        MemoryDocument doc(text);
        TATEditorFinder f = RegexFinder(doc, QString::fromUtf8(pattern));
        f.OptMatchCase = matchCase;
        ASSERT_EQ(f.CountAll(), static_cast<int>(want.size()));

        // Find down from the document's start, match after match.
        for (std::size_t k = 0; k < std::min<std::size_t>(want.size(), 4); ++k) {
            f.OptFromPosition = k > 0;
            ASSERT_TRUE(f.FindOrReplace(false, true).found);
            ASSERT_EQ(doc.ByteOfPoint(f.MatchStart), static_cast<qint64>(want[k].first));
            ASSERT_EQ(doc.ByteOfPoint(f.MatchEnd), static_cast<qint64>(want[k].second));
        }

        // Replace all: the reference's matches replaced from the last to the first.
        std::string expected = text;
        for (auto m = want.rbegin(); m != want.rend(); ++m)
            expected.replace(m->first, m->second - m->first,
                             "<" + text.substr(m->first, m->second - m->first) + ">");
        f.SetStrReplacement(QStringLiteral("<$0>"));
        ASSERT_EQ(f.ReplaceAll(), static_cast<int>(want.size()));
        ASSERT_EQ(doc.Bytes(), expected);
        ++compared;
    }
    EXPECT_GT(compared, 1000);
}

// Long texts are scanned in chunks: matches that run over a chunk's edge, empty
// matches and line ends there are all found as on the whole text.
TEST(RegexDifferential, ChunkEdgesChangeNothing) {
    std::mt19937 rng(5);
    std::string text;
    while (text.size() < (13u << 20)) {
        const int kind = std::uniform_int_distribution<int>(0, 9)(rng);
        if (kind == 0)
            text += std::string(std::uniform_int_distribution<int>(1, 200000)(rng), '\n');
        else if (kind == 1)
            text += "needle\xD0\xBF\r\n";
        else
            text += std::string(std::uniform_int_distribution<int>(1, 90000)(rng), 'x') + " ";
    }
    MemoryDocument doc(text);
    for (const char* pattern : {"^\\s*$", "x+ ", "needle\\w*\\R", "\\bx", "$"}) {
        SCOPED_TRACE(pattern);
        TATEditorFinder f = RegexFinder(doc, QString::fromUtf8(pattern));
        EXPECT_EQ(f.CountAll(), static_cast<int>(ReferenceMatches(pattern, false, text).size()));
    }
}

} // namespace
} // namespace tavolin::test
