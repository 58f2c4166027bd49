// The text transformations over a document's bytes: one table per command family,
// lines with their endings in and out.
#include "commands/repeat.h"
#include "commands/transforms.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace tavolin {
namespace {

// Rows are written positionally, so the field order here is the order of the values in every table
// below.
struct Case {
    const char* name;
    TextCommand command;
    std::string in;
    std::string out;
    // Used as the added text by the AddText commands and as the marker symbol by the number and
    // letter lists.
    std::string text = {}; // the text to add or the list symbol
    // The ending of any line the command adds itself. line_between_default_end shows the CRLF
    // default placed after each existing ending, while each line keeps its own ending.
    std::string_view lineEnd = "\r\n";
};

void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

// Returns whatever the sink holds, whether or not a change was reported. Rows with equal in and
// out therefore expect Transform to write the full text even when it reports no change.
std::string Apply(const std::string& in, const TransformSpec& spec, bool* changed = nullptr) {
    StringSink sink;
    const bool c = Transform(in, spec, sink);
    if (changed)
        *changed = c;
    return sink.text;
}

class Transformations : public testing::TestWithParam<Case> {};

// The changed flag must be true exactly when the output bytes differ from the input, so
// upper_unchanged and clean_empty check that nothing is reported.
TEST_P(Transformations, LinesInLinesOut) {
    const Case& c = GetParam();
    bool changed = false;
    EXPECT_EQ(Apply(c.in, {c.command, c.text, c.lineEnd}, &changed), c.out);
    EXPECT_EQ(changed, c.in != c.out);
}

// The commands whose result size is known before they run: they add to every line.
bool AddsToEveryLine(TextCommand command) {
    // Only these commands lengthen every line by a known amount, so only their result size can be
    // known before they run.
    switch (command) {
    case TextCommand::AddLineBetween:
    case TextCommand::AddTextAtStart:
    case TextCommand::AddTextAtEnd:
    case TextCommand::BulletList:
    case TextCommand::NumberList:
    case TextCommand::UpperLetterList:
    case TextCommand::LowerLetterList:
        return true;
    default:
        return false;
    }
}

// The check made before a command runs agrees with the result it builds: sure that
// it is too large one byte under its size, never for the commands that cannot know.
TEST_P(Transformations, SizeCheckAgreesWithTheResult) {
    const Case& c = GetParam();
    const TransformSpec spec{c.command, c.text, c.lineEnd};
    const std::uint64_t size = c.out.size();
    EXPECT_FALSE(ResultLargerThan(c.in, spec, size));
    if (AddsToEveryLine(c.command))
        EXPECT_TRUE(ResultLargerThan(c.in, spec, size - 1));
    else
        EXPECT_FALSE(ResultLargerThan(c.in, spec, 0));
}

// Passed only to the List suite, whose tests are therefore named after their rows; the other
// suites get gtest's numbered names.
std::string Name(const testing::TestParamInfo<Case>& info) {
    return info.param.name;
}

// U+10400 DESERET CAPITAL LONG I and U+10428 its small letter: outside the basic
// plane, two UTF-16 units, so per-unit case mapping leaves them alone.
#define DESERET_CAPITAL "\xF0\x90\x90\x80"
#define DESERET_SMALL "\xF0\x90\x90\xA8"
// A four-byte character outside the basic plane, used to check that added text and markers are
// copied whole.
#define CLEF "\xF0\x9D\x84\x9E"       // U+1D11E
#define LONE_SURROGATE "\xED\xA0\x80" // U+D800 kept in its 3-byte form
// A no-break space. The RemoveEmptyLines rows trim it at the text's ends but keep a line holding
// only this character between other lines.
#define NBSP "\xC2\xA0"
// A byte-order mark, which trim_whole_text expects Trim to remove from the end of the text.
#define BOM "\xEF\xBB\xBF"

// Case mapping: each ending is kept, characters outside the basic plane and stray bytes are left
// as they are, and the byte length may change, as when a three-byte character lowers to "k".
INSTANTIATE_TEST_SUITE_P(
    Case, Transformations,
    testing::Values(Case{"lower_keeps_each_ending", TextCommand::Lowercase,
                         "ABC\r\nD\xC3\x89"
                         "F\nX\r",
                         "abc\r\nd\xC3\xA9"
                         "f\nx\r"},
                    Case{"lower_outside_basic_plane", TextCommand::Lowercase,
                         DESERET_CAPITAL "A" LONE_SURROGATE, DESERET_CAPITAL "a" LONE_SURROGATE},
                    Case{"lower_changes_byte_length", TextCommand::Lowercase, "\xE2\x84\xAAZ\n",
                         "kz\n"}, // KELVIN SIGN
                    // An overlong form of 'a' is three stray bytes, kept as they are,
                    // also where a dotless i makes the block go character by character.
                    Case{"upper_keeps_stray_bytes", TextCommand::Uppercase,
                         "\xE0\x81\xA1 \xC4\xB1 \xF4\x90\x80\x80",
                         "\xE0\x81\xA1 I \xF4\x90\x80\x80"},
                    Case{"upper_keeps_sharp_s", TextCommand::Uppercase,
                         "stra\xC3\x9F"
                         "e\n",
                         "STRA\xC3\x9F"
                         "E\n"},
                    Case{"upper_outside_basic_plane", TextCommand::Uppercase, DESERET_SMALL "a\r\n",
                         DESERET_SMALL "A\r\n"},
                    Case{"upper_empty_last_line", TextCommand::Uppercase, "a\rb\r\n", "A\rB\r\n"},
                    // Characters with a special casing as well get their simple one.
                    Case{"lower_dotted_capital_i", TextCommand::Lowercase, "\xC4\xB0x\n", "ix\n"},
                    Case{"upper_alpha_with_psili", TextCommand::Uppercase, "\xE1\xBE\x80",
                         "\xE1\xBE\x88"}, // U+1F80 to U+1F88
                    Case{"upper_unchanged", TextCommand::Uppercase, "1 2\n", "1 2\n"}));

// Following these rows, a capital comes at the text's first letter, and after a full stop,
// exclamation or question mark followed by exactly one space. Two spaces or a line break start
// nothing, and no letter is lowered.
INSTANTIATE_TEST_SUITE_P(
    Sentence, Transformations,
    testing::Values(Case{"three_delimiters", TextCommand::SentenceCase, "hello. world! again? yes",
                         "Hello. World! Again? Yes"},
                    Case{"full_stops_kept", TextCommand::SentenceCase, "...start", "...Start"},
                    Case{"two_spaces_no_start", TextCommand::SentenceCase, "one.  two",
                         "One.  two"},
                    Case{"line_break_no_start", TextCommand::SentenceCase, "one.\r\ntwo.\nthree",
                         "One.\r\ntwo.\nthree"},
                    Case{"leading_space", TextCommand::SentenceCase, " x. y", " X. Y"},
                    Case{"piece_of_one_space", TextCommand::SentenceCase, "a. .b. ", "A. .B. "},
                    Case{"ends_with_delimiter", TextCommand::SentenceCase, "a.", "A."},
                    Case{"nothing_lowered", TextCommand::SentenceCase, "ABC def", "ABC def"},
                    Case{"non_ascii_start", TextCommand::SentenceCase, "a. \xC3\xA9t\xC3\xA9",
                         "A. \xC3\xA9t\xC3\xA9"}));

// In these rows a word starts after a space or a backspace, but not after a tab or a line break.
// Only the first letter changes; the rest of the word is kept.
INSTANTIATE_TEST_SUITE_P(
    Capitalize, Transformations,
    testing::Values(
        Case{"rest_of_word_kept", TextCommand::CapitalizeWords, "hello wORLD", "Hello WORLD"},
        Case{"tab_no_start", TextCommand::CapitalizeWords, "a\tb", "A\tb"},
        Case{"line_break_no_start", TextCommand::CapitalizeWords, "a b\r\nc d\n", "A B\r\nc D\n"},
        Case{"backspace_starts", TextCommand::CapitalizeWords, "x\by", "X\bY"},
        Case{"non_ascii_words", TextCommand::CapitalizeWords, "\xC3\xA9mile z " CLEF,
             "\xC3\xA9mile Z " CLEF}));

// Added text goes on every line, including an empty last line after a final ending, so "a\nb\n"
// becomes "aX\nbX\nX" and an empty document gets the text once.
INSTANTIATE_TEST_SUITE_P(
    Add, Transformations,
    testing::Values(Case{"line_between_default_end", TextCommand::AddLineBetween, "a\nb\r\nc",
                         "a\n\r\nb\r\n\r\nc"},
                    Case{"line_between_lf_default",
                         TextCommand::AddLineBetween,
                         "a\rb\n",
                         "a\r\nb\n\n",
                         {},
                         "\n"},
                    Case{"line_between_one_line", TextCommand::AddLineBetween, "one", "one"},
                    Case{"start_every_line", TextCommand::AddTextAtStart, "a\r\nb\n", "Xa\r\nXb\nX",
                         "X"},
                    Case{"end_every_line", TextCommand::AddTextAtEnd, "a\nb\n", "aX\nbX\nX", "X"},
                    Case{"end_mixed_endings", TextCommand::AddTextAtEnd, "a\rb\r\nc",
                         "a" CLEF "\rb" CLEF "\r\nc" CLEF, CLEF},
                    Case{"start_empty_document", TextCommand::AddTextAtStart, "", "> ", "> "}));

// The RemoveLineBreaks rows turn each ending into a space and each pair of spaces into one space,
// so four spaces become two and three also become two. Clean empties any text.
INSTANTIATE_TEST_SUITE_P(
    Remove, Transformations,
    testing::Values(
        Case{"all_spaces", TextCommand::RemoveSpaces, " a b\t c \r\n  \n", "ab\tc\r\n\n"},
        Case{"line_breaks_join", TextCommand::RemoveLineBreaks, "a\nb", "a b"},
        Case{"line_breaks_double_space", TextCommand::RemoveLineBreaks, "a  b", "a b"},
        Case{"line_breaks_every_ending", TextCommand::RemoveLineBreaks, "a\r\nb\rc\n", "a b c "},
        Case{"line_breaks_four_and_three", TextCommand::RemoveLineBreaks, "a    b   c", "a  b  c"},
        Case{"line_breaks_space_before_end", TextCommand::RemoveLineBreaks, "a \r\nb", "a b"},
        Case{"empty_lines_one_line", TextCommand::RemoveEmptyLines, "  a  ", "  a  "},
        Case{"empty_lines_blank_ones", TextCommand::RemoveEmptyLines, "a\n\n  \nb", "a\nb"},
        Case{"empty_lines_only_blank", TextCommand::RemoveEmptyLines, "\n \n\t\n", ""},
        Case{"empty_lines_trim_ends", TextCommand::RemoveEmptyLines, " a\nb \n", "a\nb"},
        Case{"empty_lines_mixed_endings", TextCommand::RemoveEmptyLines, "a\r\n\r\nb\rc\n\n",
             "a\r\nb\rc"},
        Case{"empty_lines_nbsp_trimmed", TextCommand::RemoveEmptyLines, NBSP "\na\n" NBSP "\n \n",
             "a"},
        Case{"empty_lines_nbsp_inside_kept", TextCommand::RemoveEmptyLines, "a\n" NBSP "\nb",
             "a\n" NBSP "\nb"},
        Case{"trim_whole_text", TextCommand::Trim, " \t" NBSP "a b\r\n \xE2\x80\xAF" BOM, "a b"},
        Case{"trim_inner_lines_kept", TextCommand::Trim, " a \n b ", "a \n b"},
        Case{"trim_all_blank", TextCommand::Trim, " \r\n\t", ""},
        Case{"trim_keeps_other_spaces", TextCommand::Trim,
             "\xE3\x80\x80"
             "a",
             "\xE3\x80\x80"
             "a"},
        Case{"trim_left", TextCommand::TrimLeft, " \ta \r\n\t\tb\n", "a \r\nb\n"},
        Case{"trim_right_only_tabs", TextCommand::TrimRight, "a \t\r\n\t\t\rb", "a\r\n\rb"},
        Case{"clean", TextCommand::Clean, "abc\r\n", ""},
        Case{"clean_empty", TextCommand::Clean, "", ""}));

// Each marker is followed by one space. The empty last line gets a marker too, and letter markers
// are followed by the symbol, which may be several bytes long. A line that already starts with a
// bullet gets a second one.
INSTANTIATE_TEST_SUITE_P(List, Transformations,
                         testing::Values(Case{"bullets_empty_last_line", TextCommand::BulletList,
                                              "x\n", "\xE2\x80\xA2 x\n\xE2\x80\xA2 "},
                                         Case{"numbers_mixed_endings", TextCommand::NumberList,
                                              "a\r\nb\rc", "1) a\r\n2) b\r3) c", ")"},
                                         Case{"upper_letters", TextCommand::UpperLetterList,
                                              "a\n\nb", "A- a\nB- \nC- b", "-"},
                                         Case{"lower_letters_symbol_outside_basic_plane",
                                              TextCommand::LowerLetterList, "a\n",
                                              "a" CLEF " a\nb" CLEF " ", CLEF},
                                         Case{"twice_two_markers", TextCommand::BulletList,
                                              "\xE2\x80\xA2 x", "\xE2\x80\xA2 \xE2\x80\xA2 x"}),
                         Name);

// Compares long texts by their first difference (gtest's own diff of texts this long
// would take very long).
testing::AssertionResult SameText(const std::string& a, const std::string& b) {
    if (a == b)
        return testing::AssertionSuccess();
    // i ends at the first differing byte, or at the shorter size when one text is a prefix of the
    // other; substr at that position then yields an empty string rather than throwing.
    std::size_t i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i])
        ++i;
    return testing::AssertionFailure()
           << "sizes " << a.size() << " and " << b.size() << ", first difference at " << i << ": '"
           << a.substr(i, 20) << "' / '" << b.substr(i, 20) << "'";
}

// Builds count lines of "l" with no final ending, so Lines(3) is "l\nl\nl". count must be at least
// 1, because pop_back on an empty string is undefined.
std::string Lines(int count) {
    std::string s;
    for (int i = 0; i < count; ++i)
        s += "l\n";
    s.pop_back();
    return s;
}

TEST(Lists, NumbersRunOnWithoutPadding) {
    // Twelve lines, so the markers reach two digits.
    const std::string out = Apply(Lines(12), {TextCommand::NumberList, ".", "\n"});
    EXPECT_EQ(out.substr(0, 6), "1. l\n2");
    EXPECT_EQ(out.substr(out.size() - 5), "12. l");
}

// Numbers grow a digit at 10, 100, 1000: the size check counts each one's digits.
TEST(Lists, SizeCheckCountsEveryNumbersDigits) {
    // Each count sits on or beside the point where the numbers gain a digit, so an off-by-one in
    // the digit count shows up as a wrong size.
    for (int lines : {1, 9, 10, 11, 99, 100, 101, 999, 1000, 1001}) {
        const std::string in = Lines(lines);
        const TransformSpec spec{TextCommand::NumberList, ".", "\n"};
        const std::uint64_t size = Apply(in, spec).size();
        // Checked one byte under the real size and at it, so the predicted size must be exact, not
        // just an upper bound.
        EXPECT_TRUE(ResultLargerThan(in, spec, size - 1)) << lines;
        EXPECT_FALSE(ResultLargerThan(in, spec, size)) << lines;
    }
}

TEST(Lists, LettersStartAgainAfterZ) {
    const std::string out = Apply(Lines(60), {TextCommand::UpperLetterList, ")", "\n"});
    std::vector<char> letters;
    // Walks from one line start to the next. On the last line find returns npos, and npos + 1
    // wraps to 0, so the break at 646 has to run before the loop steps again.
    for (std::size_t at = 0; at < out.size(); at = out.find('\n', at) + 1) {
        letters.push_back(out[at]);
        if (out.find('\n', at) == std::string::npos)
            break;
    }
    // With 60 lines the letters run A to Z twice and then eight more: index 26 wraps back to A and
    // index 59 is 59 - 52 = 7, the letter H.
    ASSERT_EQ(letters.size(), 60u);
    EXPECT_EQ(letters[0], 'A');
    EXPECT_EQ(letters[25], 'Z');
    EXPECT_EQ(letters[26], 'A');
    EXPECT_EQ(letters[51], 'Z');
    EXPECT_EQ(letters[59], 'H');
}

// Texts larger than the output's pieces: every command gives the same result as on
// the small text it repeats, so nothing is lost or doubled at a piece boundary.
TEST(Transformations, LargeTextsCrossPieces) {
    // Each copy holds spaces, a sentence stop, a two-byte character, CRLF, LF, a tab, a no-break
    // space and a lone CR, so piece boundaries land inside many different kinds of sequence.
    const std::string unit = " ab. c\xC3\xA9  d \r\n \n\t" NBSP "x\r";
    std::string big;
    // Grows past 3 MiB in whole copies, so big is an exact repetition of unit.
    while (big.size() < (std::size_t{3} << 20))
        big += unit;
    const std::size_t copies = big.size() / unit.size();
    auto repeated = [copies](const std::string& s) {
        std::string out;
        for (std::size_t i = 0; i < copies; ++i)
            out += s;
        return out;
    };
    for (TextCommand c :
         {TextCommand::Uppercase, TextCommand::CapitalizeWords, TextCommand::RemoveSpaces,
          TextCommand::TrimRight, TextCommand::AddTextAtEnd}) {
        std::string small = Apply(unit, {c, "+", "\n"});
        std::string tail;
        // unit ends with "\r", so on its own the empty last line gets "+". In the big text that
        // line exists only after the last copy, so the small result drops its "+" and one is added
        // at the very end.
        if (c == TextCommand::AddTextAtEnd) { // the empty last line gets it once
            small.pop_back();
            tail = "+";
        }
        EXPECT_TRUE(SameText(Apply(big, {c, "+", "\n"}), repeated(small) + tail))
            << static_cast<int>(c);
    }
    // The blank " \n" line goes from each copy, and the whole text loses its leading space and its
    // final "\r"; substr(1, size - 2) removes the first and the last byte.
    std::string kept = repeated(" ab. c\xC3\xA9  d \r\n\t" NBSP "x\r");
    kept = kept.substr(1, kept.size() - 2);
    EXPECT_TRUE(SameText(Apply(big, {TextCommand::RemoveEmptyLines, {}, "\n"}), kept));
    // The copies join into one line, and the text's final ending turns into the single trailing
    // space.
    const std::string joined = Apply(big, {TextCommand::RemoveLineBreaks, {}, "\n"});
    EXPECT_TRUE(SameText(joined, repeated(" ab. c\xC3\xA9 d  \t" NBSP "x") + " "));
}

TEST(Transformations, ProgressRisesToTheEnd) {
    // 5 MiB of "a", large enough to be written in several pieces so that progress is reported more
    // than once.
    const std::string big(std::size_t{5} << 20, 'a');
    std::vector<int> seen;
    StringSink sink;
    Transform(big, {TextCommand::Uppercase, {}, "\n"}, sink, [&](int p) { seen.push_back(p); });
    ASSERT_FALSE(seen.empty());
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    // Reports must never go down, and the last one must reach at least 75, showing that progress
    // covers the whole run.
    EXPECT_GE(seen.back(), 75);
}

// The copies are joined with nothing between them; an empty text or a count of 0 gives an empty
// QString.
TEST(RepeatText, CopiesFollowEachOther) {
    EXPECT_EQ(RepeatText(QStringLiteral("ab"), 3), QStringLiteral("ababab"));
    EXPECT_EQ(RepeatText(QString(), 5), QString());
    EXPECT_EQ(RepeatText(QStringLiteral("x"), 0), QString());
}

} // namespace
} // namespace tavolin
