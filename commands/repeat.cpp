/*
 * Builds the text that "Repeat text" inserts, and the two fixed messages shown when a command's
 * result cannot be produced.
 */
#include "commands/repeat.h"

namespace tavolin {

QString RepeatText(const QString& text, int count) {
    if (count < 1 || text.isEmpty())
        return {};
    // The copies follow each other, so "ab" with count 3 gives "ababab".
    return text.repeated(count);
}

QString TooLargeMessage() {
    return QStringLiteral("The result would be 2 GB or larger, more than a document can hold. "
                          "The text was left as it was.");
}

QString NoMemoryMessage() {
    return QStringLiteral(
        "There is not enough memory for this command. The text was left as it was.");
}

} // namespace tavolin
