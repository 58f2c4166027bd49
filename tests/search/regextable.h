// The search engine's cases for regular expressions, in the form of the engine's
// table (findertable.h): the program's own rules on top of PCRE2 (line ends,
// selections, upward search, empty matches), with their results written out.
#pragma once

#include "findertable.h"

namespace tavolin::test {

// clang-format off
inline std::vector<FinderCase> RegexCases() {
    using O = Op;
    return {
        // Letters: Unicode properties and case folding.
        {.name = "re_word_cyrillic", .doc = "\xD0\xBF\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82 \xD0\xBC\xD0\xB8\xD1\x80", .find = "\\w+", .op = O::Count, .count = 2, .regex = true},
        {.name = "re_fold_cyrillic", .doc = "x \xD0\x9F\xD0\xA0\xD0\x98\xD0\x92\xD0\x95\xD0\xA2", .find = U(u"\u043f\u0440\u0438\u0432\u0435\u0442"), .match = "2,0-8,0", .regex = true},
        {.name = "re_match_case", .doc = "Ab ab", .find = "a.", .matchCase = true, .match = "3,0-5,0", .regex = true},
        {.name = "re_whole_word", .doc = "cat concat cat_ cat", .find = "c\\w\\w", .op = O::Count, .wholeWord = true, .count = 2, .regex = true},
        {.name = "re_whole_word_backtracks", .doc = "catsup cat", .find = "cats?", .wholeWord = true, .match = "7,0-10,0", .regex = true},
        // Line ends: ^ and $ at every line, . never a line end, \n and \R any line end.
        {.name = "re_caret_quotes_every_line", .doc = "a\r\nb\n\nc\rd\n", .find = "^", .op = O::ReplaceAll, .replacement = "> ", .count = 6, .bytes = "> a\r\n> b\n> \n> c\r> d\n> ", .regex = true},
        {.name = "re_dollar_every_line_end", .doc = "a\r\nb\n\nc\rd\n", .find = "$", .op = O::Count, .count = 6, .regex = true},
        {.name = "re_dollar_before_crlf", .doc = "a\r\nb", .find = "a$", .match = "0,0-1,0", .regex = true},
        {.name = "re_dot_never_line_end", .doc = "ab\r\ncd\re", .find = ".+", .op = O::ReplaceAll, .replacement = "[$0]", .count = 3, .bytes = "[ab]\r\n[cd]\r[e]", .regex = true},
        {.name = "re_n_any_line_end", .doc = "a\r\nb\nc\rd", .find = "\\w\\n", .op = O::ReplaceAll, .replacement = "-", .count = 3, .bytes = "---d", .regex = true},
        {.name = "re_n_spans_mixed_lines", .doc = "a\r\nb\rc\nd", .find = "b\\nc\\nd", .match = "0,1-1,3", .regex = true},
        {.name = "re_n_in_class_is_lf", .doc = "a\r\nb\nc", .find = "[\\n]", .op = O::Count, .count = 1, .regex = true},
        {.name = "re_R_any_line_end", .doc = "a\r\nb\rc\n", .find = "\\R", .op = O::Count, .count = 3, .regex = true},
        {.name = "re_never_inside_crlf", .doc = "a\r\nb", .find = "a\\s", .op = O::Count, .count = 0, .regex = true},
        // Bytes that are not UTF-8 never stop a search and are never matched by '.'.
        {.name = "re_invalid_byte_not_dot", .doc = "a\xFF" "b", .find = "a.b", .op = O::Count, .count = 0, .regex = true},
        {.name = "re_after_invalid_byte", .doc = "a\xFF" "b", .find = "b", .match = "2,0-3,0", .regex = true},
        {.name = "re_after_lone_surrogate", .doc = "x\xED\xA0\x80y", .find = "y", .match = "2,0-3,0", .regex = true},
        // The document's edges.
        {.name = "re_edges", .doc = "abc", .find = "^a|c$", .op = O::Count, .count = 2, .regex = true},
        {.name = "re_dollar_at_end_after_break", .doc = "ab\n", .find = "$", .op = O::Count, .count = 2, .regex = true},
        {.name = "re_empty_document", .doc = "", .find = "^$", .op = O::Count, .count = 1, .regex = true},
        {.name = "re_lookahead", .doc = "foobar foobaz", .find = "foo(?=baz)", .match = "7,0-10,0", .regex = true},
        // Up: the last match of a forward scan ending at or before the caret.
        {.name = "re_up_before_caret", .doc = "ab ab ab", .find = "a\\w", .upward = true, .fromPos = true, .caret = At(7, 0), .match = "3,0-5,0", .regex = true},
        {.name = "re_up_ending_at_caret", .doc = "ab ab ab", .find = "a\\w", .upward = true, .fromPos = true, .caret = At(5, 0), .match = "3,0-5,0", .regex = true},
        {.name = "re_up_forward_scan", .doc = "aaaa", .find = "aa", .upward = true, .fromPos = true, .caret = At(3, 0), .match = "0,0-2,0", .regex = true},
        {.name = "re_up_twice", .doc = "ab\nab\nab", .find = "ab", .upward = true, .runs = 2, .match = "0,1-2,1", .regex = true},
        {.name = "re_down_twice", .doc = "ab\nab\nab", .find = "ab", .runs = 2, .match = "0,1-2,1", .regex = true},
        // Empty matches always move on.
        {.name = "re_empty_down_moves_on", .doc = "ab\ncd", .find = "^", .runs = 2, .match = "0,1-0,1", .regex = true},
        {.name = "re_empty_up_moves_on", .doc = "ab\ncd", .find = "^", .upward = true, .runs = 2, .match = "0,0-0,0", .regex = true},
        {.name = "re_empty_down_to_end", .doc = "ab\ncd", .find = "^", .runs = 3, .match = "", .regex = true},
        {.name = "re_x_star_replace_all", .doc = "xax", .find = "x*", .op = O::ReplaceAll, .replacement = "-", .count = 4, .bytes = "--a--", .regex = true},
        {.name = "re_word_boundaries", .doc = "ab cd", .find = "\\b", .op = O::Count, .count = 4, .regex = true},
        // Replacement texts.
        {.name = "re_groups", .doc = "John Smith", .find = "(\\w+) (\\w+)", .op = O::ReplaceAll, .replacement = "$2, $1", .count = 1, .bytes = "Smith, John", .regex = true},
        {.name = "re_named_groups", .doc = "2024-05", .find = "(?<y>\\d+)-(?<m>\\d+)", .op = O::ReplaceAll, .replacement = "${m}/${y} $0", .count = 1, .bytes = "05/2024 2024-05", .regex = true},
        {.name = "re_upper_case", .doc = "hello world", .find = "\\w+", .op = O::ReplaceAll, .replacement = "\\U$0", .count = 2, .bytes = "HELLO WORLD", .regex = true},
        {.name = "re_first_upper", .doc = "hello world", .find = "\\w+", .op = O::ReplaceAll, .replacement = "\\u$0!", .count = 2, .bytes = "Hello! World!", .regex = true},
        {.name = "re_lower_until_end", .doc = "AB CD", .find = "(\\w)(\\w)", .op = O::ReplaceAll, .replacement = "\\L$1\\E$2", .count = 2, .bytes = "aB cD", .regex = true},
        {.name = "re_break_and_tab", .doc = "a,b", .find = ",", .op = O::ReplaceAll, .replacement = "\\n\\t", .count = 1, .bytes = "a\n\tb", .regex = true},
        {.name = "re_escaped_backslash", .doc = "a,b", .find = ",", .op = O::ReplaceAll, .replacement = "\\\\n", .count = 1, .bytes = "a\\nb", .regex = true},
        {.name = "re_replace_first", .doc = "ab ab", .find = "(a)b", .op = O::Replace, .replacement = "[$1]", .bytes = "[a] ab", .regex = true},
        {.name = "re_replace_up", .doc = "ab ab", .find = "(a)b", .op = O::Replace, .replacement = "[$1]", .upward = true, .bytes = "ab [a]", .regex = true},
        // In selected text: the subject ends at the selection's end; lookbehind sees
        // before its start; a match lies wholly inside one selection.
        {.name = "re_selection_end_is_subject_end", .doc = "foo bar", .find = "\\w+$", .op = O::Count, .inSelection = true, .caret = Sel(0, 0, 3, 0), .count = 1, .regex = true},
        {.name = "re_lookbehind_before_selection", .doc = "ab", .find = "(?<=a)b", .op = O::Count, .inSelection = true, .caret = Sel(1, 0, 2, 0), .count = 1, .regex = true},
        {.name = "re_not_across_selections", .doc = "foo bar baz", .find = "foo.*", .op = O::ReplaceAll, .replacement = "X", .inSelection = true, .caret = Sel(0, 0, 3, 0), .count = 1, .bytes = "X bar baz", .more = {Sel(8, 0, 11, 0)}, .regex = true},
        {.name = "re_select_find_next", .doc = "ab ab ab", .find = "a.", .inSelection = true, .caret = Sel(2, 0, 8, 0), .runs = 2, .match = "6,0-8,0", .regex = true},
        {.name = "re_select_up", .doc = "ab ab ab", .find = "a.", .upward = true, .inSelection = true, .caret = Sel(0, 0, 5, 0), .match = "3,0-5,0", .regex = true},
    };
}
// clang-format on

} // namespace tavolin::test
