// The search engine's table of cases, run on the in-memory document and on the real
// editor control: (document, search text, options, caret, operation) -> match, count
// or resulting text.
#pragma once

#include "search/finder.h"

#include <QString>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace tavolin::test {

// Chooses the engine call RunCase makes and the expected field Expected returns.
enum class Op { Find, Replace, ReplaceAll, Count };

struct FinderCase {
    // Also the gtest test name, so it must be unique within its table.
    const char* name = "";
    std::string doc{}; // bytes as the editor holds them
    QString find{};
    Op op = Op::Find;
    QString replacement{};
    bool matchCase = false, wholeWord = false, upward = false, fromPos = false, inSelection = false;
    std::optional<FinderCaret> caret{}; // the only caret; (0, 0) when none
    int runs = 1;                     // FindOrReplace calls; after the first, from the caret
    // Expected: the last match ("col,line-col,line", empty when nothing found), the count,
    // or the text's bytes afterwards.
    std::string match{};
    // The expected count for Count, and the expected return value for ReplaceAll.
    int count = -1;
    // The expected document bytes after Replace or ReplaceAll.
    std::string bytes{};
    // Used only when caret is set; these carets follow it in order.
    std::vector<FinderCaret> more{}; // further carets, after the first
    bool regex = false;            // the search text is a regular expression
};

// gtest finds this overload when printing a parameter, so a failing case shows its name instead of
// the raw bytes of the struct.
inline void PrintTo(const FinderCase& c, std::ostream* os) {
    *os << c.name;
}

// Builds texts beyond ASCII from UTF-16 literals, so the table states them as code units.
inline QString U(const char16_t* s) {
    return QString::fromUtf16(s);
}

// For example (1, 0) and (3, 0) give "1,0-3,0"; columns count UTF-16 code units.
inline std::string Describe(TextPoint a, TextPoint b) {
    return std::to_string(a.column.value) + "," + std::to_string(a.line.value) + "-" +
           std::to_string(b.column.value) + "," + std::to_string(b.line.value);
}

// The first pair is the selection's anchor and the second is the caret, so Sel(1, 0, 6, 0) puts
// the caret at (6, 0) with the selection reaching back to (1, 0).
inline FinderCaret Sel(int c1, int l1, int c2, int l2) {
    return FinderCaret{TextPoint(c2, l2), TextPoint(c1, l1)};
}
inline FinderCaret At(int c, int l) {
    return FinderCaret{TextPoint(c, l), std::nullopt};
}

// Rows name only the fields that differ from the defaults above.
// clang-format off
inline std::vector<FinderCase> FinderCases() {
    using O = Op;
    // A row with runs = 2 checks that a search moves on. In down_twice_moves_on, the first find
    // selects 0,0-2,0 and the second starts from the caret left at 2,0, so it finds 3,0-5,0.
    return {
        // Empty documents and impossible texts.
        {.name = "empty_find", .doc = "", .find = "a"},
        {.name = "empty_count", .doc = "", .find = "a", .op = O::Count, .count = 0},
        {.name = "empty_replace_all", .doc = "", .find = "a", .op = O::ReplaceAll, .replacement = "b", .count = 0},
        {.name = "more_lines_than_document", .doc = "a\nb", .find = "a\nb\nc"},
        // Letter case.
        {.name = "strasse_not_strasse", .doc = "stra\xC3\x9F" "e", .find = "STRASSE", .op = O::Count, .count = 0},
        {.name = "dz_title_finds_small", .doc = "x\xC7\x86", .find = U(u"\u01C5"), .match = "1,0-2,0"},
        {.name = "dz_small_finds_title", .doc = "\xC7\x85y", .find = U(u"\u01C6"), .match = "0,0-1,0"},
        {.name = "match_case", .doc = "Ab ab", .find = "ab", .matchCase = true, .match = "3,0-5,0"},
        {.name = "ignore_case", .doc = "xAB ab", .find = "ab", .op = O::Count, .count = 2},
        {.name = "long_s_is_s", .doc = "\xC5\xBFun", .find = "SUN", .match = "0,0-3,0"},
        {.name = "long_s_case_sensitive", .doc = "\xC5\xBFun sun", .find = "sun", .matchCase = true, .match = "4,0-7,0"},
        {.name = "dotless_i_is_i_in_ascii_text", .doc = "x\n\xC4\xB1n In", .find = "in", .op = O::Count, .count = 2},
        {.name = "dotless_i_skips_ascii_lines", .doc = "I\nI\xC4\xB1", .find = U(u"\u0131"), .op = O::Count, .count = 2},
        {.name = "dotless_i_ascii_only", .doc = "I i\nII", .find = U(u"\u0131"), .op = O::Count, .count = 0},
        // Whole words.
        {.name = "whole_cat_found", .doc = "a cat.", .find = "cat", .wholeWord = true, .match = "2,0-5,0"},
        {.name = "whole_cat_underscore", .doc = "cat_", .find = "cat", .wholeWord = true},
        {.name = "whole_concat", .doc = "concat", .find = "cat", .wholeWord = true},
        {.name = "whole_point_five", .doc = "3.5", .find = ".5", .wholeWord = true, .match = "1,0-3,0"},
        {.name = "whole_letter_before", .doc = "\xC3\xA9" "ab ab", .find = "ab", .wholeWord = true, .match = "4,0-6,0"},
        {.name = "whole_symbol_before", .doc = "\xE2\x82\xAC" "ab", .find = "ab", .wholeWord = true, .match = "1,0-3,0"},
        {.name = "whole_between_surrogate_pairs", .doc = "\xF0\x9F\x98\x80" "a\xF0\x9F\x98\x80", .find = "a", .wholeWord = true, .match = "2,0-3,0"},
        {.name = "whole_upward", .doc = "cat concat cat_ cat", .find = "cat", .wholeWord = true, .upward = true, .match = "16,0-19,0"},
        // Carets and direction.
        {.name = "down_from_caret_at_match", .doc = "abab", .find = "ab", .fromPos = true, .caret = At(2, 0), .match = "2,0-4,0"},
        {.name = "up_match_ending_at_caret", .doc = "xab ab", .find = "ab", .upward = true, .fromPos = true, .caret = At(3, 0), .match = "1,0-3,0"},
        {.name = "up_match_ending_after_caret", .doc = "xab ab", .find = "ab", .upward = true, .fromPos = true, .caret = At(5, 0), .match = "1,0-3,0"},
        {.name = "down_twice_moves_on", .doc = "ab ab ab", .find = "ab", .runs = 2, .match = "3,0-5,0"},
        {.name = "up_twice_moves_on", .doc = "ab ab ab", .find = "ab", .upward = true, .runs = 2, .match = "3,0-5,0"},
        {.name = "down_to_end_then_nothing", .doc = "ab ab", .find = "ab", .runs = 3},
        {.name = "down_next_line", .doc = "xx\nab", .find = "ab", .fromPos = true, .caret = At(1, 0), .match = "0,1-2,1"},
        {.name = "up_previous_line", .doc = "ab\nxx", .find = "ab", .upward = true, .fromPos = true, .caret = At(1, 1), .match = "0,0-2,0"},
        // Code units: non-BMP characters, lone surrogates, invalid bytes.
        {.name = "column_after_pair", .doc = "\xF0\x9F\x98\x80" "ab", .find = "ab", .match = "2,0-4,0"},
        {.name = "column_after_lone_surrogate", .doc = "x\xED\xA0\x80y", .find = "y", .match = "2,0-3,0"},
        {.name = "find_lone_surrogate", .doc = "ab\xED\xB0\x80", .find = U(u"\xDC00"), .match = "2,0-3,0"},
        {.name = "invalid_byte_one_unit", .doc = "\xFF" "ab", .find = "ab", .match = "1,0-3,0"},
        {.name = "cyrillic_ignore_case", .doc = "abc\n\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82", .find = U(u"\u043f\u0420\u0418"), .match = "0,1-3,1"},
        // Several lines.
        {.name = "two_lines", .doc = "ab\ncd", .find = "b\nc", .match = "1,0-1,1"},
        {.name = "two_lines_crlf_text", .doc = "ab\r\ncd", .find = "b\r\nc", .match = "1,0-1,1"},
        {.name = "mixed_endings", .doc = "ab\r\ncd\rx\nz", .find = "d\nx\nz", .match = "1,1-1,3"},
        {.name = "first_part_must_end_line", .doc = "abc\ncd", .find = "b\nc"},
        {.name = "middle_part_whole_line", .doc = "a\nxy\nb\na\nx\nb", .find = "a\nx\nb", .match = "0,3-1,5"},
        {.name = "lines_upward", .doc = "ab\ncd\nab\ncd", .find = "b\nc", .upward = true, .match = "1,2-1,3"},
        {.name = "lines_upward_twice", .doc = "ab\ncd\nab\ncd", .find = "b\nc", .upward = true, .runs = 2, .match = "1,0-1,1"},
        {.name = "empty_first_part", .doc = "ab\ncd", .find = "\ncd", .op = O::Count, .count = 1},
        {.name = "line_break_only", .doc = "a\nb\n", .find = "\n", .op = O::Count, .count = 2},
        {.name = "blank_lines_never_share_a_break", .doc = "a\n\n\nb", .find = "\n\n", .op = O::Count, .count = 1},
        {.name = "lone_cr_text_never", .doc = "a\rb", .find = "a\rb", .op = O::Count, .count = 0},
        // Count and replace all.
        {.name = "no_overlap", .doc = "aaa", .find = "aa", .op = O::Count, .count = 1},
        {.name = "count_ignores_direction", .doc = "ab ab ab", .find = "ab", .op = O::Count, .upward = true, .caret = At(5, 0), .count = 3},
        {.name = "count_in_selection", .doc = "ab ab ab", .find = "ab", .op = O::Count, .inSelection = true, .caret = Sel(1, 0, 6, 0), .count = 1},
        {.name = "count_in_selection_end_inclusive", .doc = "ab ab ab", .find = "ab", .op = O::Count, .inSelection = true, .caret = Sel(0, 0, 5, 0), .count = 2},
        {.name = "count_in_selection_without_one", .doc = "ab ab", .find = "ab", .op = O::Count, .inSelection = true, .count = 0},
        {.name = "replace_all_grows", .doc = "a a", .find = "a", .op = O::ReplaceAll, .replacement = "aa", .count = 2, .bytes = "aa aa"},
        {.name = "replace_all_lines", .doc = "ab\r\ncd\r\nab\r\ncd", .find = "b\nc", .op = O::ReplaceAll, .replacement = "-", .count = 2, .bytes = "a-d\r\na-d"},
        {.name = "replace_all_in_selection", .doc = "ab ab ab", .find = "ab", .op = O::ReplaceAll, .replacement = "X", .inSelection = true, .caret = Sel(2, 0, 8, 0), .count = 2, .bytes = "ab X X"},
        {.name = "replace_all_break", .doc = "a,b", .find = ",", .op = O::ReplaceAll, .replacement = "\n", .count = 1, .bytes = "a\nb"},
        {.name = "replace_all_blank_lines", .doc = "a\n\n\nb", .find = "\n\n", .op = O::ReplaceAll, .replacement = "\n", .count = 1, .bytes = "a\n\nb"},
        {.name = "replace_all_blank_lines_by_text", .doc = "a\r\n\r\n\r\nb", .find = "\n\n", .op = O::ReplaceAll, .replacement = "X", .count = 1, .bytes = "aX\r\nb"},
        // In selected text: a match lies wholly inside one selection.
        {.name = "replace_all_not_across_selections", .doc = "foo bar baz", .find = "foo bar ", .op = O::ReplaceAll, .replacement = "X", .inSelection = true, .caret = Sel(0, 0, 3, 0), .count = 0, .bytes = "foo bar baz", .more = {Sel(8, 0, 11, 0)}},
        {.name = "count_not_across_selections", .doc = "ab ab ab", .find = "b a", .op = O::Count, .inSelection = true, .caret = Sel(0, 0, 2, 0), .count = 1, .more = {Sel(3, 0, 8, 0)}},
        {.name = "count_in_each_selection", .doc = "ab ab ab", .find = "ab", .op = O::Count, .inSelection = true, .caret = Sel(0, 0, 2, 0), .count = 2, .more = {Sel(6, 0, 8, 0)}},
        {.name = "find_not_across_selections", .doc = "foo bar baz foo bar", .find = "foo bar", .inSelection = true, .caret = Sel(0, 0, 4, 0), .match = "12,0-19,0", .more = {Sel(5, 0, 19, 0)}},
        // Replace.
        {.name = "replace_first_each_time", .doc = "ab ab ab", .find = "ab", .op = O::Replace, .replacement = "x", .caret = At(7, 0), .runs = 2, .bytes = "x x ab"},
        {.name = "replace_upward_from_end", .doc = "ab ab", .find = "ab", .op = O::Replace, .replacement = "x", .upward = true, .bytes = "ab x"},
        {.name = "replace_nothing", .doc = "ab", .find = "zz", .op = O::Replace, .replacement = "x", .bytes = "ab"},
        // In selected text: the match is marked, the carets stay.
        {.name = "select_find_marks", .doc = "ab ab ab", .find = "ab", .inSelection = true, .caret = Sel(2, 0, 8, 0), .match = "3,0-5,0"},
        {.name = "select_find_next", .doc = "ab ab ab", .find = "ab", .inSelection = true, .caret = Sel(2, 0, 8, 0), .runs = 2, .match = "6,0-8,0"},
        {.name = "select_find_up_next", .doc = "ab ab ab", .find = "ab", .upward = true, .inSelection = true, .caret = Sel(0, 0, 8, 0), .runs = 2, .match = "3,0-5,0"},
        {.name = "select_up_lines_moves_on", .doc = "x\nab\ncd\nab\ncd", .find = "ab\ncd", .upward = true, .inSelection = true, .caret = Sel(0, 0, 2, 4), .runs = 2, .match = "0,1-2,2"},
        {.name = "select_none", .doc = "ab ab", .find = "ab", .inSelection = true},
    };
}
// clang-format on

// A document under test: the engine's view of it, and what the test needs besides.
class TestDocument {
public:
    virtual ~TestDocument() = default;
    // The finder reads and edits the document only through this reference.
    virtual FinderEditor& Editor() = 0;
    virtual void SetCarets(const std::vector<FinderCaret>& carets) = 0;
    virtual std::string Bytes() = 0;
    virtual void Undo() = 0;
};

// Runs a case; returns the observed result in the form the case expects.
inline std::string RunCase(const FinderCase& c, TestDocument& doc) {
    TATEditorFinder f;
    f.Editor = &doc.Editor();
    f.SetStrFind(c.find);
    f.SetStrReplacement(c.replacement);
    f.OptMatchCase = c.matchCase;
    f.OptWholeWord = c.wholeWord;
    f.OptUpward = c.upward;
    f.OptFromPosition = c.fromPos;
    f.OptInSelectedText = c.inSelection;
    f.OptRegex = c.regex;
    std::vector<FinderCaret> carets;
    // Without a caret in the case, the document keeps its own carets, and the further carets in
    // more are ignored.
    if (c.caret) {
        carets.push_back(*c.caret);
        carets.insert(carets.end(), c.more.begin(), c.more.end());
        doc.SetCarets(carets);
    }
    switch (c.op) {
    case Op::Count:
        return std::to_string(f.CountAll());
    case Op::ReplaceAll: {
        // The text after replace all is read before one undo is tried. "|undo failed" is added
        // only when something was replaced and one undo did not restore the bytes.
        // replace_all_grows yields "2|aa aa".
        const std::string before = doc.Bytes();
        const int n = f.ReplaceAll();
        const std::string after = doc.Bytes();
        doc.Undo();
        const std::string undone = doc.Bytes();
        return std::to_string(n) + "|" + after + (n > 0 && undone != before ? "|undo failed" : "");
    }
    case Op::Find:
    case Op::Replace: {
        FindOrReplaceResult r;
        // From the second run on, Find searches from the caret the previous find left. Replace
        // keeps the case's setting: in replace_first_each_time, each run searches from the start,
        // so "ab ab ab" becomes "x ab ab" and then "x x ab".
        for (int k = 0; k < c.runs; ++k) {
            if (k > 0 && c.op == Op::Find)
                f.OptFromPosition = true;
            r = f.FindOrReplace(c.op == Op::Replace, true);
        }
        // For Replace only the resulting text is compared, whether or not anything was found.
        if (c.op == Op::Replace)
            return doc.Bytes();
        // An empty string matches the default match field of a row that expects nothing found.
        if (!r.found)
            return "";
        // A match inside selections is marked; the carets stay as they were.
        if (f.MarkMatches) {
            const auto now = doc.Editor().Carets();
            if (!c.caret || now.size() != carets.size() || now[0].pos != c.caret->pos)
                return "carets moved";
            if (doc.Editor().Markers().size() != 1)
                return "no marker";
        } else {
            const auto carets = doc.Editor().Carets();
            // An empty match leaves the caret without a selection.
            const bool empty = f.MatchStart == f.MatchEnd;
            // Otherwise the only caret sits at the match's end with its selection anchored at the
            // match's start. An empty match may instead leave the caret with no selection.
            if (carets.size() != 1 || carets[0].pos != f.MatchEnd ||
                (carets[0].selEnd != f.MatchStart && !(empty && !carets[0].selEnd)))
                return "caret not on the match";
        }
        return Describe(f.MatchStart, f.MatchEnd);
    }
    }
    return {};
}

// Builds the same string shapes RunCase returns: a count, "count|bytes", the bytes, or the match
// text.
inline std::string Expected(const FinderCase& c) {
    switch (c.op) {
    case Op::Count:
        return std::to_string(c.count);
    case Op::ReplaceAll:
        return std::to_string(c.count) + "|" + c.bytes;
    case Op::Replace:
        return c.bytes;
    case Op::Find:
        return c.match;
    }
    return {};
}

} // namespace tavolin::test
