// The line tools of the "Lines" menu (sort, reverse, remove duplicate lines) and the
// conversion of line endings, as plain functions over a document's UTF-8 bytes.
//
// The input is the document as the editor holds it: UTF-8 (invalid bytes kept as they
// are), every line with its own ending (CR LF, LF or CR; the last line has none, and
// is empty after a final break). Lines move without their endings: the line at
// position i of the result takes the ending that position i had, and the result's
// last line takes the old last line's ending. An empty last line after a final break
// is not a line to work on. Bytes are never changed inside a line.
//
// Scope: with a selection across lines, the command works on the whole lines the
// selection touches (one that ends at a line's start leaves that line out); with
// none, or one inside a line, on the whole document.
//
// Work may be cancelled from another thread: the functions then throw
// LineWorkCancelled and write nothing more (a partly filled sink is for the caller to
// drop).
#pragma once

#include "codec/textfile.h"
#include "codec/types.h"

#include <QLocale>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace tavolin {

enum class LineCommand {
    SortAToZ,         // "Sort lines A to Z"
    SortZToA,         // "Sort lines Z to A"
    SortByNumber,     // "Sort lines by number": runs of digits compare as numbers
    SortByLength,     // "Sort lines by length": code points, shortest first
    Reverse,          // "Reverse lines"
    RemoveDuplicates, // "Remove duplicate lines": the first of each kept; exact bytes
};

// The two check items of the menu. Every sort is stable; duplicates ignore both.
struct LineSortOptions {
    bool ignoreCase = true;  // "Ignore case"
    bool localeOrder = true; // "Locale order": the locale's collation; off: code points
};

// The two ends of the main selection, as byte positions of the text (either order).
struct ByteSelection {
    std::size_t anchor = 0;
    std::size_t caret = 0;
};

struct LineCommandSpec {
    LineCommand command = LineCommand::SortAToZ;
    LineSortOptions options = {};
    std::optional<ByteSelection> selection = std::nullopt; // none: the whole document
    QLocale locale = QLocale();                            // whose order "Locale order" follows
    const std::atomic<bool>* cancel = nullptr;
};

// Where the lines worked on are, in bytes of the result: [from, to), to just after the
// last line's ending (or at the text's end).
struct LineCommandResult {
    bool changed = false;
    bool wholeDocument = true;
    std::size_t from = 0;
    std::size_t to = 0;
};

struct LineWorkCancelled {};

// Writes the result to out only when it differs from text (result.changed). Reports
// progress (0 to 100) when given. Throws LineWorkCancelled, and what out throws.
LineCommandResult RunLineCommand(std::string_view text, const LineCommandSpec& spec, TextSink& out,
                                 const ProgressFn& progress = {});

// How many line endings of each kind a text has.
LineEndCounts CountLineEnds(std::string_view text);

// Writes the text with every line ending turned into `end`'s bytes (cEndWin, cEndUnix
// or cEndMac) to out, when that changes it; returns whether it does. Throws
// LineWorkCancelled, and what out throws.
bool ConvertLineEnds(std::string_view text, TATLineEnds end, TextSink& out,
                     const ProgressFn& progress = {}, const std::atomic<bool>* cancel = nullptr);

// The size of the text once converted.
std::uint64_t ConvertedSize(std::string_view text, const LineEndCounts& counts, TATLineEnds end);

} // namespace tavolin
