// "Repeat text": the text to insert at every caret, and the size rule that keeps a
// document below what the editor can hold.
#pragma once

#include <QString>
#include <cstdint>

namespace tavolin {

// The largest text a document holds, in UTF-8 bytes (the editor's positions are ints).
inline constexpr std::int64_t kLargestTextBytes = 0x7FFFFFFF;

// The text repeated count times, the copies following each other (empty for an empty
// text or a count below 1).
QString RepeatText(const QString& text, int count);

// What an insertion at every caret does to the size.
struct InsertionSize {
    std::int64_t documentBytes = 0; // the text now
    std::int64_t replacedBytes = 0; // the selections that the insertion replaces
    std::int64_t insertedBytes = 0; // one copy of the inserted text
    std::int64_t places = 0;        // carets
};

// Whether the text stays below 2 GiB (at most kLargestTextBytes) after the insertion.
bool InsertionFits(const InsertionSize& size);

// The message for a command whose result would not fit in a document.
QString TooLargeMessage();

} // namespace tavolin
