// VLSynEdit: the text's bytes and byte positions, for the search engine's scans.
#include "documents/vlsynedit.h"
#include "documents/vlsynedit_p.h"

#include <algorithm>

namespace tavolin {

std::string_view VLSynEdit::TextBytes() const {
    const int len = d->length();
    // Closes the gap once; later calls find the text in one piece already.
    const auto* bytes = reinterpret_cast<const char*>(d->sci(SCI_GETCHARACTERPOINTER));
    return {bytes, static_cast<std::size_t>(len)};
}

int VLSynEdit::LineStartByte(LineIndex line) const {
    const int count = d->lineCount();
    if (line.value >= count)
        return d->length();
    return d->lineStart(std::max(line.value, 0));
}

int VLSynEdit::LineEndByte(LineIndex line) const {
    return d->contentEnd(std::clamp(line.value, 0, d->lineCount() - 1));
}

LineIndex VLSynEdit::LineOfByte(int pos) const {
    return LineIndex(d->lineOf(std::clamp(pos, 0, d->length())));
}

int VLSynEdit::ByteOfPoint(TextPoint p) const {
    return d->toByte(p);
}

} // namespace tavolin
