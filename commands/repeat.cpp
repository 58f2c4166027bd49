#include "commands/repeat.h"

namespace tavolin {

QString RepeatText(const QString& text, int count) {
    if (count < 1 || text.isEmpty())
        return {};
    return text.repeated(count);
}

bool InsertionFits(const InsertionSize& size) {
    if (size.insertedBytes < 0 || size.places < 0)
        return false;
    if (size.places == 0 || size.insertedBytes == 0)
        return true;
    const std::int64_t left = kLargestTextBytes - (size.documentBytes - size.replacedBytes);
    // insertedBytes * places <= left, without overflow.
    return left > 0 && size.insertedBytes <= left / size.places;
}

QString TooLargeMessage() {
    return QStringLiteral("The result would be 2 GB or larger, more than a document can hold. "
                          "The text was left as it was.");
}

} // namespace tavolin
