// The line tools and the line-ending conversion over a document's bytes: one table of
// small documents × commands with the bytes expected, then the parts a table cannot
// show (a long text sorted on two threads, cancelling).
#include "commands/lines.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace tavolin {
namespace {

// One row of the table: a command, the input bytes and the bytes expected. The defaults mean
// code-point order, the whole document and the en_US locale, so most rows name only the command
// and the two texts.
struct Case {
    const char* name;
    LineCommand command;
    std::string in;
    std::string out;
    LineSortOptions options = {.ignoreCase = false, .localeOrder = false};
    // Left empty, the command works on the whole document and the test expects wholeDocument to be
    // reported.
    std::optional<ByteSelection> selection = {};
    // Where the lines worked on are in the result; checked when a selection is given.
    std::size_t from = 0;
    // With from, the byte range the command reports for the lines it worked on. Leaving both at 0
    // with a selection makes the test expect the whole document instead, as in
    // selection_inside_a_line_is_the_document.
    std::size_t to = 0;
    // Turned into a QLocale for the spec. The rows that change it (de_DE, sv_SE, C) also turn
    // locale order on, so this name decides where an umlaut sorts or whether letters fall back to
    // code points.
    const char* locale = "en_US";
};

// gtest prints a parameter through this overload, so a failing row shows its name rather than a
// dump of the struct's bytes.
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

class LineCommands : public testing::TestWithParam<Case> {};

TEST_P(LineCommands, BytesOut) {
    const Case& c = GetParam();
    LineCommandSpec spec{.command = c.command,
                         .options = c.options,
                         .selection = c.selection,
                         .locale = QLocale(QString::fromLatin1(c.locale))};
    StringSink sink;
    const LineCommandResult r = RunLineCommand(c.in, spec, sink);
    // The command must report a change exactly when the expected bytes differ from the input, so
    // rows with equal in and out check that nothing is reported.
    EXPECT_EQ(r.changed, c.in != c.out);
    // An unchanged result is taken to be the input itself, because the sink is expected to stay
    // empty then.
    EXPECT_EQ(r.changed ? sink.text : c.in, c.out);
    if (!r.changed) {
        EXPECT_TRUE(sink.text.empty()) << "nothing is built for an unchanged text";
    }
    // Example: selection_inside_a_line_is_the_document selects bytes 2 to 3 of "d\nc\nb\na\n",
    // leaves from and to at 0, and expects the whole text sorted to "a\nb\nc\nd\n".
    EXPECT_EQ(r.wholeDocument, !c.selection || (c.from == 0 && c.to == 0));
    // The range is compared only when part of the document was worked on; a whole-document result
    // carries no range worth checking.
    if (c.selection && !r.wholeDocument) {
        EXPECT_EQ(r.from, c.from);
        EXPECT_EQ(r.to, c.to);
    }
}

// The four combinations of the two sort switches, named once and used by the table rows.
constexpr LineSortOptions kCodePoints{.ignoreCase = false, .localeOrder = false};
constexpr LineSortOptions kFolded{.ignoreCase = true, .localeOrder = false};
// Locale order with case folded. With this, locale_z_to_a_stable keeps E before e in descending
// order, because equal keys stay in input order.
constexpr LineSortOptions kLocale{.ignoreCase = true, .localeOrder = true};
// Locale order that keeps case: locale_with_case_lower_first expects e before E, unlike code
// points, where E comes first.
constexpr LineSortOptions kLocaleCased{.ignoreCase = false, .localeOrder = true};

// "é" and "ä" in UTF-8.
#define E_ACUTE "\xC3\xA9"
#define A_UMLAUT "\xC3\xA4"
#define O_UMLAUT "\xC3\xB6"

// In the selection rows a line counts when the selection touches it before its column 0. In
// "d\nc\nb\na\n" the lines start at 0, 2, 4 and 6, so anchor 2 and caret 5 cover "c\n" and "b\n",
// giving the range 2 to 6. Going backwards from 6 to 3 gives the same lines, because 6 is the
// column 0 of "a". Removing duplicates over 4 to 7 in "a\nx\nx\nx\na" joins two "x\n" lines into
// one, so the reported end shrinks to 6.
const Case kCases[] = {
    // Line endings stay where they were: position i keeps ending i.
    {.name = "sort_lf", .command = LineCommand::SortAToZ, .in = "b\na\nc\n", .out = "a\nb\nc\n"},
    {.name = "sort_crlf_no_final_end",
     .command = LineCommand::SortAToZ,
     .in = "b\r\nc\r\na",
     .out = "a\r\nb\r\nc"},
    {.name = "sort_cr", .command = LineCommand::SortAToZ, .in = "b\ra\r", .out = "a\rb\r"},
    {.name = "sort_mixed",
     .command = LineCommand::SortAToZ,
     .in = "c\r\nb\na\r",
     .out = "a\r\nb\nc\r"},
    {.name = "sort_mixed_no_final_end",
     .command = LineCommand::SortAToZ,
     .in = "c\r\nb\na",
     .out = "a\r\nb\nc"},
    {.name = "sort_empty_lines_first",
     .command = LineCommand::SortAToZ,
     .in = "b\n\na\n",
     .out = "\na\nb\n"},
    {.name = "empty_document", .command = LineCommand::SortAToZ, .in = "", .out = ""},
    {.name = "one_line", .command = LineCommand::Reverse, .in = "zyx", .out = "zyx"},
    {.name = "one_line_and_final_end", .command = LineCommand::Reverse, .in = "b\n", .out = "b\n"},
    {.name = "final_end_alone", .command = LineCommand::SortAToZ, .in = "\n", .out = "\n"},
    {.name = "sorted_already", .command = LineCommand::SortAToZ, .in = "a\nb\nc", .out = "a\nb\nc"},
    {.name = "equal_lines_sorted",
     .command = LineCommand::SortZToA,
     .in = "a\na\na",
     .out = "a\na\na"},
    {.name = "equal_lines_reversed",
     .command = LineCommand::Reverse,
     .in = "a\na\n",
     .out = "a\na\n"},
    // Case and accents.
    {.name = "code_points_upper_first",
     .command = LineCommand::SortAToZ,
     .in = "b\nB\na\nA\n",
     .out = "A\nB\na\nb\n"},
    {.name = "ignore_case_stable",
     .command = LineCommand::SortAToZ,
     .in = "b\nB\na\nA\n",
     .out = "a\nA\nb\nB\n",
     .options = kFolded},
    {.name = "ignore_case_beyond_ascii",
     .command = LineCommand::SortAToZ,
     .in = "\xC3\x89t\xC3\xA9\n" E_ACUTE "a\n",
     .out = E_ACUTE "a\n\xC3\x89t\xC3\xA9\n",
     .options = kFolded},
    {.name = "code_points_accent_after_z",
     .command = LineCommand::SortAToZ,
     .in = "f\nE\n" E_ACUTE "\ne\n",
     .out = "E\ne\nf\n" E_ACUTE "\n"},
    {.name = "locale_accent_beside_its_letter",
     .command = LineCommand::SortAToZ,
     .in = "f\nE\n" E_ACUTE "\ne\n",
     .out = "E\ne\n" E_ACUTE "\nf\n",
     .options = kLocale},
    {.name = "locale_with_case_lower_first",
     .command = LineCommand::SortAToZ,
     .in = "f\nE\n" E_ACUTE "\ne\n",
     .out = "e\nE\n" E_ACUTE "\nf\n",
     .options = kLocaleCased},
    {.name = "locale_z_to_a_stable",
     .command = LineCommand::SortZToA,
     .in = "f\nE\n" E_ACUTE "\ne\n",
     .out = "f\n" E_ACUTE "\nE\ne\n",
     .options = kLocale},
    {.name = "locale_german_umlaut_with_o",
     .command = LineCommand::SortAToZ,
     .in = "zebra\n" O_UMLAUT "l\nol\nApfel",
     .out = "Apfel\nol\n" O_UMLAUT "l\nzebra",
     .options = kLocale,
     .locale = "de_DE"},
    {.name = "locale_swedish_umlaut_after_z",
     .command = LineCommand::SortAToZ,
     .in = "zebra\n" O_UMLAUT "l\nol\nApfel",
     .out = "Apfel\nol\nzebra\n" O_UMLAUT "l",
     .options = kLocale,
     .locale = "sv_SE"},
    // Numbers of different widths.
    {.name = "number_natural",
     .command = LineCommand::SortByNumber,
     .in = "file10\nfile2\nFile1\n",
     .out = "File1\nfile2\nfile10\n",
     .options = kFolded},
    {.name = "number_widths_and_zeros",
     .command = LineCommand::SortByNumber,
     .in = "10\n9\n100\n007\n",
     .out = "007\n9\n10\n100\n",
     .options = kCodePoints},
    {.name = "number_locale",
     .command = LineCommand::SortByNumber,
     .in = "file10\nfile2\nfile1\n",
     .out = "file1\nfile2\nfile10\n",
     .options = kLocale},
    {.name = "number_c_locale_by_code_points",
     .command = LineCommand::SortByNumber,
     .in = "x10\nX9\n",
     .out = "X9\nx10\n",
     .options = kLocale,
     .locale = "C"},
    {.name = "number_beside_text",
     .command = LineCommand::SortByNumber,
     .in = "b\n12\na\n3\n",
     .out = "3\n12\na\nb\n",
     .options = kCodePoints},
    {.name = "letters_sort_as_text_numbers_by_value",
     .command = LineCommand::SortAToZ,
     .in = "10\n9\n",
     .out = "10\n9\n",
     .options = kCodePoints},
    // Length in characters, stable.
    {.name = "length_in_characters",
     .command = LineCommand::SortByLength,
     .in = "ccc\n" A_UMLAUT "\nbb\nx\n",
     .out = A_UMLAUT "\nx\nbb\nccc\n"},
    {.name = "reverse_mixed",
     .command = LineCommand::Reverse,
     .in = "1\r\n2\n3",
     .out = "3\r\n2\n1"},
    // Duplicates compare exactly; the last line keeps the last ending.
    {.name = "duplicates_exact",
     .command = LineCommand::RemoveDuplicates,
     .in = "a\r\nb\na\r\nA\nb",
     .out = "a\r\nb\nA",
     .options = kLocale},
    {.name = "duplicates_final_end",
     .command = LineCommand::RemoveDuplicates,
     .in = "x\ny\nx\n",
     .out = "x\ny\n"},
    {.name = "duplicates_none",
     .command = LineCommand::RemoveDuplicates,
     .in = "x\nX\n",
     .out = "x\nX\n"},
    // Invalid bytes stay as they are.
    {.name = "invalid_bytes_kept",
     .command = LineCommand::SortAToZ,
     .in = "b\xFF\n\xFE\na\n",
     .out = "a\nb\xFF\n\xFE\n"},
    {.name = "invalid_bytes_kept_folded",
     .command = LineCommand::SortAToZ,
     .in = "\xFE\nB\xFF\na\n",
     .out = "a\nB\xFF\n\xFE\n",
     .options = kFolded},
    {.name = "invalid_bytes_kept_locale",
     .command = LineCommand::SortAToZ,
     .in = "\xC3\nb\n\xED\xA0\x80",
     .out = "b\n\xED\xA0\x80\n\xC3",
     .options = kLocale},
    // Selections.
    {.name = "selection_across_lines",
     .command = LineCommand::SortAToZ,
     .in = "d\nc\nb\na\n",
     .out = "d\nb\nc\na\n",
     .selection = ByteSelection{.anchor = 2, .caret = 5},
     .from = 2,
     .to = 6},
    {.name = "selection_backwards_ending_at_column_0",
     .command = LineCommand::SortAToZ,
     .in = "d\nc\nb\na\n",
     .out = "d\nb\nc\na\n",
     .selection = ByteSelection{.anchor = 6, .caret = 3},
     .from = 2,
     .to = 6},
    {.name = "selection_inside_a_line_is_the_document",
     .command = LineCommand::SortAToZ,
     .in = "d\nc\nb\na\n",
     .out = "a\nb\nc\nd\n",
     .selection = ByteSelection{.anchor = 2, .caret = 3}},
    {.name = "selection_to_the_end_without_final_end",
     .command = LineCommand::SortAToZ,
     .in = "c\r\nb\r\na",
     .out = "c\r\na\r\nb",
     .selection = ByteSelection{.anchor = 3, .caret = 7},
     .from = 3,
     .to = 7},
    {.name = "selection_of_one_whole_line_changes_nothing",
     .command = LineCommand::Reverse,
     .in = "b\na\n",
     .out = "b\na\n",
     .selection = ByteSelection{.anchor = 0, .caret = 2},
     .from = 0,
     .to = 2},
    {.name = "selection_removes_duplicates_inside_it",
     .command = LineCommand::RemoveDuplicates,
     .in = "a\nx\nx\nx\na",
     .out = "a\nx\nx\na",
     .selection = ByteSelection{.anchor = 4, .caret = 7},
     .from = 4,
     .to = 6},
};

// The name generator uses each row's name as the test name, so every name must be unique and made
// only of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Table, LineCommands, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& info) { return info.param.name; });

// Enough lines for the two-thread sort and its merge: the result is the reference's
// stable sort.
TEST(LineSort, LongTextMatchesAStableSort) {
    // A fixed seed makes the 20000 lines the same on every run, so a failure can be reproduced.
    std::mt19937 rng(7);
    std::vector<std::string> lines;
    std::string text;
    for (int i = 0; i < 20000; ++i) {
        std::string line;
        // Lengths run from 0 to 11 over a seven-character alphabet, so the text holds many empty
        // and equal lines; these show whether the sort is stable.
        const int len = static_cast<int>(rng() % 12);
        for (int k = 0; k < len; ++k)
            line += "aAbB0 z"[rng() % 7];
        lines.push_back(line);
        text += line + (i % 3 == 0 ? "\r\n" : "\n");
    }
    // Four runs: code points or ASCII-folded case, each ascending and descending.
    for (const bool fold : {false, true}) {
        for (const bool descending : {false, true}) {
            // Takes the line by value and lowers only A to Z, which is full case folding here
            // because the alphabet is ASCII.
            auto key = [fold](std::string s) {
                if (fold)
                    std::transform(s.begin(), s.end(), s.begin(),
                                   [](char c) { return c >= 'A' && c <= 'Z' ? char(c + 32) : c; });
                return s;
            };
            std::vector<std::string> expected = lines;
            // Descending swaps the arguments rather than reversing an ascending result, so equal
            // keys still keep their input order, as the command's stable Z-to-A sort must.
            std::stable_sort(expected.begin(), expected.end(), [&](const auto& a, const auto& b) {
                return descending ? key(b) < key(a) : key(a) < key(b);
            });
            StringSink sink;
            // The returned result is not checked here; only the bytes written to the sink are
            // compared.
            RunLineCommand(text,
                           {.command = descending ? LineCommand::SortZToA : LineCommand::SortAToZ,
                            .options = {.ignoreCase = fold, .localeOrder = false}},
                           sink);
            std::string want;
            for (std::size_t i = 0; i < expected.size(); ++i)
                want += expected[i] + (i % 3 == 0 ? "\r\n" : "\n");
            EXPECT_EQ(sink.text, want) << "fold " << fold << " descending " << descending;
        }
    }
}

// The flag is set before the call, so each command must stop with LineWorkCancelled and leave its
// sink empty rather than hand back a partial result.
TEST(LineSort, CancelledWritesNothing) {
    std::string text;
    // 100000 lines whose values repeat every 977 lines, so both the sort and the duplicate removal
    // have real work to cancel.
    for (int i = 0; i < 100000; ++i)
        text += std::to_string(i % 977) + "\n";
    const std::atomic<bool> cancel{true};
    // The same cancelled flag is tried on a sort and on duplicate removal, and then on the
    // line-end conversion.
    for (const LineCommand c : {LineCommand::SortAToZ, LineCommand::RemoveDuplicates}) {
        StringSink sink;
        EXPECT_THROW(RunLineCommand(text, {.command = c, .cancel = &cancel}, sink),
                     LineWorkCancelled);
        EXPECT_TRUE(sink.text.empty());
    }
    StringSink sink;
    // Here the flag is the fifth argument of the conversion; only the exception is checked, not
    // the sink.
    EXPECT_THROW(ConvertLineEnds(text, cEndWin, sink, {}, &cancel), LineWorkCancelled);
}

// One row for the line-end table: the text, the counts of each ending kind, the style read from
// those counts and the expected text for each of the three targets.
struct EndsCase {
    const char* name;
    std::string in;
    LineEndCounts counts;
    TATLineEnds style; // with cEndWin for a text without endings
    std::string toCrLf;
    std::string toLf;
    std::string toCr;
};

class LineEnds : public testing::TestWithParam<EndsCase> {};

// Counts the endings, reads the style from the counts, then converts to each target and checks the
// bytes, the changed flag and the size predicted before converting.
TEST_P(LineEnds, CountedAndConverted) {
    const EndsCase& c = GetParam();
    EXPECT_EQ(CountLineEnds(c.in), c.counts);
    // cEndWin is the fallback. A text without endings gets it back, as in the none and empty rows,
    // while a mix of kinds gives cEndNone.
    EXPECT_EQ(LineEndStyle(c.counts, cEndWin), c.style);
    const std::pair<TATLineEnds, std::string> targets[] = {
        {cEndWin, c.toCrLf}, {cEndUnix, c.toLf}, {cEndMac, c.toCr}};
    for (const auto& [end, want] : targets) {
        StringSink sink;
        const bool changed = ConvertLineEnds(c.in, end, sink);
        // Converting to the style the text already has, such as the crlf row to cEndWin, must
        // report no change.
        EXPECT_EQ(changed, want != c.in) << int(end);
        EXPECT_EQ(changed ? sink.text : c.in, want) << int(end);
        // The size comes from the counts alone. In the mixed row, 10 bytes with one CRLF, two LF
        // and two CR give 10 + 2 + 2 = 14 bytes as CRLF and 10 - 1 = 9 bytes as LF.
        EXPECT_EQ(ConvertedSize(c.in, c.counts, end), want.size()) << int(end);
    }
}

// The lf_cr_is_two row shows that an LF followed by a CR is two separate endings; only a CR
// followed by an LF forms one CRLF.
INSTANTIATE_TEST_SUITE_P(Table, LineEnds,
                         testing::Values(EndsCase{.name = "none",
                                                  .in = "abc",
                                                  .counts = {},
                                                  .style = cEndWin,
                                                  .toCrLf = "abc",
                                                  .toLf = "abc",
                                                  .toCr = "abc"},
                                         EndsCase{.name = "empty",
                                                  .in = "",
                                                  .counts = {},
                                                  .style = cEndWin,
                                                  .toCrLf = "",
                                                  .toLf = "",
                                                  .toCr = ""},
                                         EndsCase{.name = "crlf",
                                                  .in = "a\r\nb\r\n",
                                                  .counts = {.crlf = 2},
                                                  .style = cEndWin,
                                                  .toCrLf = "a\r\nb\r\n",
                                                  .toLf = "a\nb\n",
                                                  .toCr = "a\rb\r"},
                                         EndsCase{.name = "lf",
                                                  .in = "a\nb",
                                                  .counts = {.lf = 1},
                                                  .style = cEndUnix,
                                                  .toCrLf = "a\r\nb",
                                                  .toLf = "a\nb",
                                                  .toCr = "a\rb"},
                                         EndsCase{.name = "cr",
                                                  .in = "\r\r",
                                                  .counts = {.cr = 2},
                                                  .style = cEndMac,
                                                  .toCrLf = "\r\n\r\n",
                                                  .toLf = "\n\n",
                                                  .toCr = "\r\r"},
                                         EndsCase{.name = "mixed",
                                                  .in = "a\r\nb\nc\rd\n\r",
                                                  .counts = {.crlf = 1, .lf = 2, .cr = 2},
                                                  .style = cEndNone,
                                                  .toCrLf = "a\r\nb\r\nc\r\nd\r\n\r\n",
                                                  .toLf = "a\nb\nc\nd\n\n",
                                                  .toCr = "a\rb\rc\rd\r\r"},
                                         EndsCase{.name = "lf_cr_is_two",
                                                  .in = "\n\r",
                                                  .counts = {.lf = 1, .cr = 1},
                                                  .style = cEndNone,
                                                  .toCrLf = "\r\n\r\n",
                                                  .toLf = "\n\n",
                                                  .toCr = "\r\r"}),
                         [](const testing::TestParamInfo<EndsCase>& info) {
                             return info.param.name;
                         });

} // namespace
} // namespace tavolin
