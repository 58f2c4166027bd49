// The text transformations of the "Text", "Bullets" and "Remove" menus and "Clean
// document", as plain functions over a document's UTF-8 bytes.
//
// The input is the document as the editor holds it: UTF-8, every line with its own
// ending (CR LF, LF or CR; the last line has none, and is empty after a final
// break). Commands that change characters inside lines keep every line's ending;
// line breaks a command makes are `lineEnd`. Output goes to a TextSink in pieces,
// so a large document is never held twice in memory.
#pragma once

#include "codec/textfile.h"
#include "codec/types.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace tavolin {

enum class TextCommand {
    Lowercase,        // "lowercase"
    Uppercase,        // "UPPERCASE"
    SentenceCase,     // "Sentence case."
    CapitalizeWords,  // "Capitalize Each Word"
    AddLineBetween,   // "Add line between"
    AddTextAtStart,   // "Add text at beginning"
    AddTextAtEnd,     // "Add text at the end"
    RemoveSpaces,     // "All spaces"
    RemoveLineBreaks, // "Line breaks"
    RemoveEmptyLines, // "Empty lines"
    Trim,             // "Trim"
    TrimLeft,         // "Trim left"
    TrimRight,        // "Trim right"
    Clean,            // "Clean document"
    BulletList,       // "Bulleted list"
    NumberList,       // "Numered list"
    UpperLetterList,  // "Alphabet list (uppercase)"
    LowerLetterList,  // "Alphabet list (lowercase)"
};

struct TransformSpec {
    TextCommand command = TextCommand::Lowercase;
    std::string text;                  // UTF-8: the text to add, or a list's symbol
    std::string_view lineEnd = "\r\n"; // for line breaks the command makes
};

// Writes the transformed text to out and returns whether it differs from text.
// Reports progress (0 to 100) now and then when given. Throws what out throws
// (FileError("File is too large") past the editor's limit).
bool Transform(std::string_view text, const TransformSpec& spec, TextSink& out,
               const ProgressFn& progress = {});

// The bytes of the whole text once trimmed at both ends: U+0000 to U+0020, U+007F to
// U+00A0, U+2007, U+200E, U+200F, U+202F and U+FEFF go.
std::string_view TrimText(std::string_view text);

// The number of lines of a text (one more than its line endings).
std::int64_t CountLines(std::string_view text);

// Whether the command's result is sure to be larger than `limit` bytes, found before
// it is built. Only the commands that add to every line (line between, text at the
// start or end, the lists) can say so: their result's size follows from the text's
// size and its number of lines. Counts the lines only when the text is near the limit.
bool ResultLargerThan(std::string_view text, const TransformSpec& spec, std::uint64_t limit);

} // namespace tavolin
