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

enum class Op { Find, Replace, ReplaceAll, Count };

struct FinderCase {
    const char* name;
    std::string doc; // bytes as the editor holds them
    QString find;
    Op op = Op::Find;
    QString replacement{};
    bool matchCase = false, wholeWord = false, upward = false, fromPos = false, inSelection = false;
    std::optional<FinderCaret> caret{}; // the only caret; (0, 0) when none
    int runs = 1;                     // FindOrReplace calls; after the first, from the caret
    // Expected: the last match ("col,line-col,line", empty when nothing found), the count,
    // or the text's bytes afterwards.
    std::string match{};
    int count = -1;
    std::string bytes{};
    std::vector<FinderCaret> more{}; // further carets, after the first
    bool regex = false;            // the search text is a regular expression
};

inline void PrintTo(const FinderCase& c, std::ostream* os) {
    *os << c.name;
}

inline QString U(const char16_t* s) {
    return QString::fromUtf16(s);
}

inline std::string Describe(TextPoint a, TextPoint b) {
    return std::to_string(a.column.value) + "," + std::to_string(a.line.value) + "-" +
           std::to_string(b.column.value) + "," + std::to_string(b.line.value);
}

inline FinderCaret Sel(int c1, int l1, int c2, int l2) {
    return FinderCaret{TextPoint(c2, l2), TextPoint(c1, l1)};
}
inline FinderCaret At(int c, int l) {
    return FinderCaret{TextPoint(c, l), std::nullopt};
}

// Rows leave the expectations they do not need at their defaults.
// clang-format off
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
inline std::vector<FinderCase> FinderCases() {
    using O = Op;
    return {
        // Empty documents and impossible texts.
        {"empty_find", "", "a", O::Find, {}, false, false, false, false, false, {}, 1, ""},
        {"empty_count", "", "a", O::Count, {}, false, false, false, false, false, {}, 1, "", 0},
        {"empty_replace_all", "", "a", O::ReplaceAll, "b", false, false, false, false, false, {}, 1, "", 0, ""},
        {"more_lines_than_document", "a\nb", "a\nb\nc", O::Find, {}, false, false, false, false, false, {}, 1, ""},
        // Letter case.
        {"strasse_not_strasse", "stra\xC3\x9F" "e", "STRASSE", O::Count, {}, false, false, false, false, false, {}, 1, "", 0},
        {"dz_title_finds_small", "x\xC7\x86", U(u"\u01C5"), O::Find, {}, false, false, false, false, false, {}, 1, "1,0-2,0"},
        {"dz_small_finds_title", "\xC7\x85y", U(u"\u01C6"), O::Find, {}, false, false, false, false, false, {}, 1, "0,0-1,0"},
        {"match_case", "Ab ab", "ab", O::Find, {}, true, false, false, false, false, {}, 1, "3,0-5,0"},
        {"ignore_case", "xAB ab", "ab", O::Count, {}, false, false, false, false, false, {}, 1, "", 2},
        {"long_s_is_s", "\xC5\xBFun", "SUN", O::Find, {}, false, false, false, false, false, {}, 1, "0,0-3,0"},
        {"long_s_case_sensitive", "\xC5\xBFun sun", "sun", O::Find, {}, true, false, false, false, false, {}, 1, "4,0-7,0"},
        {"dotless_i_is_i_in_ascii_text", "x\n\xC4\xB1n In", "in", O::Count, {}, false, false, false, false, false, {}, 1, "", 2},
        {"dotless_i_skips_ascii_lines", "I\nI\xC4\xB1", U(u"\u0131"), O::Count, {}, false, false, false, false, false, {}, 1, "", 2},
        {"dotless_i_ascii_only", "I i\nII", U(u"\u0131"), O::Count, {}, false, false, false, false, false, {}, 1, "", 0},
        // Whole words.
        {"whole_cat_found", "a cat.", "cat", O::Find, {}, false, true, false, false, false, {}, 1, "2,0-5,0"},
        {"whole_cat_underscore", "cat_", "cat", O::Find, {}, false, true, false, false, false, {}, 1, ""},
        {"whole_concat", "concat", "cat", O::Find, {}, false, true, false, false, false, {}, 1, ""},
        {"whole_point_five", "3.5", ".5", O::Find, {}, false, true, false, false, false, {}, 1, "1,0-3,0"},
        {"whole_letter_before", "\xC3\xA9" "ab ab", "ab", O::Find, {}, false, true, false, false, false, {}, 1, "4,0-6,0"},
        {"whole_symbol_before", "\xE2\x82\xAC" "ab", "ab", O::Find, {}, false, true, false, false, false, {}, 1, "1,0-3,0"},
        {"whole_between_surrogate_pairs", "\xF0\x9F\x98\x80" "a\xF0\x9F\x98\x80", "a", O::Find, {}, false, true, false, false, false, {}, 1, "2,0-3,0"},
        {"whole_upward", "cat concat cat_ cat", "cat", O::Find, {}, false, true, true, false, false, {}, 1, "16,0-19,0"},
        // Carets and direction.
        {"down_from_caret_at_match", "abab", "ab", O::Find, {}, false, false, false, true, false, At(2, 0), 1, "2,0-4,0"},
        {"up_match_ending_at_caret", "xab ab", "ab", O::Find, {}, false, false, true, true, false, At(3, 0), 1, "1,0-3,0"},
        {"up_match_ending_after_caret", "xab ab", "ab", O::Find, {}, false, false, true, true, false, At(5, 0), 1, "1,0-3,0"},
        {"down_twice_moves_on", "ab ab ab", "ab", O::Find, {}, false, false, false, false, false, {}, 2, "3,0-5,0"},
        {"up_twice_moves_on", "ab ab ab", "ab", O::Find, {}, false, false, true, false, false, {}, 2, "3,0-5,0"},
        {"down_to_end_then_nothing", "ab ab", "ab", O::Find, {}, false, false, false, false, false, {}, 3, ""},
        {"down_next_line", "xx\nab", "ab", O::Find, {}, false, false, false, true, false, At(1, 0), 1, "0,1-2,1"},
        {"up_previous_line", "ab\nxx", "ab", O::Find, {}, false, false, true, true, false, At(1, 1), 1, "0,0-2,0"},
        // Code units: non-BMP characters, lone surrogates, invalid bytes.
        {"column_after_pair", "\xF0\x9F\x98\x80" "ab", "ab", O::Find, {}, false, false, false, false, false, {}, 1, "2,0-4,0"},
        {"column_after_lone_surrogate", "x\xED\xA0\x80y", "y", O::Find, {}, false, false, false, false, false, {}, 1, "2,0-3,0"},
        {"find_lone_surrogate", "ab\xED\xB0\x80", U(u"\xDC00"), O::Find, {}, false, false, false, false, false, {}, 1, "2,0-3,0"},
        {"invalid_byte_one_unit", "\xFF" "ab", "ab", O::Find, {}, false, false, false, false, false, {}, 1, "1,0-3,0"},
        {"cyrillic_ignore_case", "abc\n\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82", U(u"\u043f\u0420\u0418"), O::Find, {}, false, false, false, false, false, {}, 1, "0,1-3,1"},
        // Several lines.
        {"two_lines", "ab\ncd", "b\nc", O::Find, {}, false, false, false, false, false, {}, 1, "1,0-1,1"},
        {"two_lines_crlf_text", "ab\r\ncd", "b\r\nc", O::Find, {}, false, false, false, false, false, {}, 1, "1,0-1,1"},
        {"mixed_endings", "ab\r\ncd\rx\nz", "d\nx\nz", O::Find, {}, false, false, false, false, false, {}, 1, "1,1-1,3"},
        {"first_part_must_end_line", "abc\ncd", "b\nc", O::Find, {}, false, false, false, false, false, {}, 1, ""},
        {"middle_part_whole_line", "a\nxy\nb\na\nx\nb", "a\nx\nb", O::Find, {}, false, false, false, false, false, {}, 1, "0,3-1,5"},
        {"lines_upward", "ab\ncd\nab\ncd", "b\nc", O::Find, {}, false, false, true, false, false, {}, 1, "1,2-1,3"},
        {"lines_upward_twice", "ab\ncd\nab\ncd", "b\nc", O::Find, {}, false, false, true, false, false, {}, 2, "1,0-1,1"},
        {"empty_first_part", "ab\ncd", "\ncd", O::Count, {}, false, false, false, false, false, {}, 1, "", 1},
        {"line_break_only", "a\nb\n", "\n", O::Count, {}, false, false, false, false, false, {}, 1, "", 2},
        {"blank_lines_never_share_a_break", "a\n\n\nb", "\n\n", O::Count, {}, false, false, false, false, false, {}, 1, "", 1},
        {"lone_cr_text_never", "a\rb", "a\rb", O::Count, {}, false, false, false, false, false, {}, 1, "", 0},
        // Count and replace all.
        {"no_overlap", "aaa", "aa", O::Count, {}, false, false, false, false, false, {}, 1, "", 1},
        {"count_ignores_direction", "ab ab ab", "ab", O::Count, {}, false, false, true, false, false, At(5, 0), 1, "", 3},
        {"count_in_selection", "ab ab ab", "ab", O::Count, {}, false, false, false, false, true, Sel(1, 0, 6, 0), 1, "", 1},
        {"count_in_selection_end_inclusive", "ab ab ab", "ab", O::Count, {}, false, false, false, false, true, Sel(0, 0, 5, 0), 1, "", 2},
        {"count_in_selection_without_one", "ab ab", "ab", O::Count, {}, false, false, false, false, true, {}, 1, "", 0},
        {"replace_all_grows", "a a", "a", O::ReplaceAll, "aa", false, false, false, false, false, {}, 1, "", 2, "aa aa"},
        {"replace_all_lines", "ab\r\ncd\r\nab\r\ncd", "b\nc", O::ReplaceAll, "-", false, false, false, false, false, {}, 1, "", 2, "a-d\r\na-d"},
        {"replace_all_in_selection", "ab ab ab", "ab", O::ReplaceAll, "X", false, false, false, false, true, Sel(2, 0, 8, 0), 1, "", 2, "ab X X"},
        {"replace_all_break", "a,b", ",", O::ReplaceAll, "\n", false, false, false, false, false, {}, 1, "", 1, "a\nb"},
        {"replace_all_blank_lines", "a\n\n\nb", "\n\n", O::ReplaceAll, "\n", false, false, false, false, false, {}, 1, "", 1, "a\n\nb"},
        {"replace_all_blank_lines_by_text", "a\r\n\r\n\r\nb", "\n\n", O::ReplaceAll, "X", false, false, false, false, false, {}, 1, "", 1, "aX\r\nb"},
        // In selected text: a match lies wholly inside one selection.
        {"replace_all_not_across_selections", "foo bar baz", "foo bar ", O::ReplaceAll, "X", false, false, false, false, true, Sel(0, 0, 3, 0), 1, "", 0, "foo bar baz", {Sel(8, 0, 11, 0)}},
        {"count_not_across_selections", "ab ab ab", "b a", O::Count, {}, false, false, false, false, true, Sel(0, 0, 2, 0), 1, "", 1, "", {Sel(3, 0, 8, 0)}},
        {"count_in_each_selection", "ab ab ab", "ab", O::Count, {}, false, false, false, false, true, Sel(0, 0, 2, 0), 1, "", 2, "", {Sel(6, 0, 8, 0)}},
        {"find_not_across_selections", "foo bar baz foo bar", "foo bar", O::Find, {}, false, false, false, false, true, Sel(0, 0, 4, 0), 1, "12,0-19,0", -1, "", {Sel(5, 0, 19, 0)}},
        // Replace.
        {"replace_first_each_time", "ab ab ab", "ab", O::Replace, "x", false, false, false, false, false, At(7, 0), 2, "", -1, "x x ab"},
        {"replace_upward_from_end", "ab ab", "ab", O::Replace, "x", false, false, true, false, false, {}, 1, "", -1, "ab x"},
        {"replace_nothing", "ab", "zz", O::Replace, "x", false, false, false, false, false, {}, 1, "", -1, "ab"},
        // In selected text: the match is marked, the carets stay.
        {"select_find_marks", "ab ab ab", "ab", O::Find, {}, false, false, false, false, true, Sel(2, 0, 8, 0), 1, "3,0-5,0"},
        {"select_find_next", "ab ab ab", "ab", O::Find, {}, false, false, false, false, true, Sel(2, 0, 8, 0), 2, "6,0-8,0"},
        {"select_find_up_next", "ab ab ab", "ab", O::Find, {}, false, false, true, false, true, Sel(0, 0, 8, 0), 2, "3,0-5,0"},
        {"select_up_lines_moves_on", "x\nab\ncd\nab\ncd", "ab\ncd", O::Find, {}, false, false, true, false, true, Sel(0, 0, 2, 4), 2, "0,1-2,2"},
        {"select_none", "ab ab", "ab", O::Find, {}, false, false, false, false, true, {}, 1, ""},
    };
}
#pragma GCC diagnostic pop
// clang-format on

// A document under test: the engine's view of it, and what the test needs besides.
class TestDocument {
public:
    virtual ~TestDocument() = default;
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
    if (c.caret) {
        carets.push_back(*c.caret);
        carets.insert(carets.end(), c.more.begin(), c.more.end());
        doc.SetCarets(carets);
    }
    switch (c.op) {
    case Op::Count:
        return std::to_string(f.CountAll());
    case Op::ReplaceAll: {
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
        for (int k = 0; k < c.runs; ++k) {
            if (k > 0 && c.op == Op::Find)
                f.OptFromPosition = true;
            r = f.FindOrReplace(c.op == Op::Replace, true);
        }
        if (c.op == Op::Replace)
            return doc.Bytes();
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
            if (carets.size() != 1 || carets[0].pos != f.MatchEnd ||
                (carets[0].selEnd != f.MatchStart && !(empty && !carets[0].selEnd)))
                return "caret not on the match";
        }
        return Describe(f.MatchStart, f.MatchEnd);
    }
    }
    return {};
}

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
