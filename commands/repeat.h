// "Repeat text": the text to insert at every caret; and the message for a result
// larger than a document can hold.
#pragma once

#include <QString>

namespace tavolin {

// The text repeated count times, the copies following each other (empty for an empty
// text or a count below 1).
QString RepeatText(const QString& text, int count);

// The message for a command whose result would not fit in a document.
QString TooLargeMessage();
// The message for a command that ran out of memory.
QString NoMemoryMessage();

} // namespace tavolin
