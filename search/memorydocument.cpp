/*
 * Keeps a document as one byte string plus a table of line starts, rebuilt after every edit, and
 * answers the searcher's line, byte and position queries from them. Text edits turn each LF into
 * the chosen line break before the bytes go in; raw byte edits put bytes in unchanged. Outside an
 * undo group each edit saves a snapshot of the whole text. A group saves one snapshot at its
 * outermost begin and drops it at its end if the text came out unchanged, and Undo restores the
 * latest snapshot.
 */
#include "search/memorydocument.h"

#include "documents/utf16.h"

#include <QStringList>
#include <algorithm>

namespace tavolin {

MemoryDocument::MemoryDocument(std::string bytes) : text_(std::move(bytes)) {
    Reindex();
}

// Each LF-separated piece is joined with lineBreak, and that break is kept for later edits, so
// "a\nb" with CR LF gives the bytes a, CR, LF, b.
MemoryDocument MemoryDocument::FromText(const QString& text, const std::string& lineBreak) {
    std::string bytes;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (i > 0)
            bytes += lineBreak;
        bytes += utf::ToUtf8(lines[i]);
    }
    MemoryDocument doc(std::move(bytes));
    doc.SetLineBreak(lineBreak);
    return doc;
}

// Each CR, LF or CR LF pair ends a line, and the table then ends with the text's length, so it has
// LineCount() + 1 entries and an empty text still counts one line. For "a\r\nb" the table is {0,
// 3, 4}.
void MemoryDocument::Reindex() {
    starts_.clear();
    starts_.push_back(0);
    const std::size_t n = text_.size();
    for (std::size_t i = 0; i < n; ++i) {
        if (text_[i] == '\r') {
            if (i + 1 < n && text_[i + 1] == '\n')
                ++i;
            starts_.push_back(static_cast<qint64>(i + 1));
        } else if (text_[i] == '\n') {
            starts_.push_back(static_cast<qint64>(i + 1));
        }
    }
    starts_.push_back(static_cast<qint64>(n));
}

qint64 MemoryDocument::LineStartByte(int line) const {
    return starts_[static_cast<std::size_t>(std::clamp(line, 0, LineCount()))];
}

// The end steps back over the line's break, two bytes for CR LF; the last line has no break. The
// end > line start check keeps the look-back for a CR inside the line.
qint64 MemoryDocument::LineEndByte(int line) const {
    line = std::clamp(line, 0, LineCount() - 1);
    qint64 end = starts_[static_cast<std::size_t>(line) + 1];
    if (line + 1 < LineCount()) {
        --end; // LF or CR
        if (text_[static_cast<std::size_t>(end)] == '\n' &&
            end > starts_[static_cast<std::size_t>(line)] &&
            text_[static_cast<std::size_t>(end) - 1] == '\r')
            --end;
    }
    return end;
}

std::string_view MemoryDocument::Content(int line) const {
    const qint64 a = LineStartByte(line);
    return std::string_view(text_).substr(static_cast<std::size_t>(a),
                                          static_cast<std::size_t>(LineEndByte(line) - a));
}

int MemoryDocument::LineLength(int line) const {
    return static_cast<int>(utf::CountUnits(Content(line)));
}

bool MemoryDocument::LineIsAscii(int line) const {
    const std::string_view s = Content(line);
    return std::all_of(s.begin(), s.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

QString MemoryDocument::LineText(int line) const {
    return utf::ToUtf16(Content(line));
}

QString MemoryDocument::Text() const {
    return utf::ToUtf16(text_);
}

int MemoryDocument::LineOfByte(qint64 pos) const {
    // The last line start at or before pos (the final entry is the text's end).
    auto it = std::upper_bound(starts_.begin(), starts_.end() - 1, pos);
    return std::max(static_cast<int>(it - starts_.begin()) - 1, 0);
}

// The line is clamped into the text and a negative column counts as 0.
qint64 MemoryDocument::ByteOfPoint(TextPoint p) const {
    const int line = std::clamp(p.line.value, 0, LineCount() - 1);
    const std::string_view s = Content(line);
    return LineStartByte(line) +
           static_cast<qint64>(utf::ByteOfUnit(s, std::max(p.column.value, 0)));
}

// A byte inside a line break maps to the end of the line before it, because the column is counted
// only up to the line's content end.
TextPoint MemoryDocument::PointOfByte(qint64 pos) const {
    const int line = LineOfByte(pos);
    const qint64 start = LineStartByte(line);
    const qint64 upto = std::min(pos, LineEndByte(line));
    return TextPoint(static_cast<int>(utf::CountUnits(std::string_view(text_).substr(
                         static_cast<std::size_t>(start), static_cast<std::size_t>(upto - start)))),
                     line);
}

// The two ends may come in either order; the result is the position where the inserted bytes end,
// after their line breaks are written.
TextPoint MemoryDocument::ReplaceRange(TextPoint from, TextPoint to, const QString& text) {
    qint64 a = ByteOfPoint(from);
    qint64 b = ByteOfPoint(to);
    if (a > b)
        std::swap(a, b);
    return PointOfByte(a + Replace(a, b, text));
}

void MemoryDocument::ReplaceBytes(qint64 from, qint64 to, const QString& text) {
    Replace(from, to, text);
}

// A CR right before an LF is dropped, so CR LF and LF both become one line break; a lone CR stays
// as a byte.
qint64 MemoryDocument::Replace(qint64 a, qint64 b, const QString& text) {
    const std::string utf8 = utf::ToUtf8(text);
    std::string bytes;
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        if (utf8[i] == '\r' && i + 1 < utf8.size() && utf8[i + 1] == '\n')
            continue;
        if (utf8[i] == '\n')
            bytes += lineBreak_;
        else
            bytes.push_back(utf8[i]);
    }
    PutBytes(a, b, bytes);
    return static_cast<qint64>(bytes.size());
}

void MemoryDocument::ReplaceRawBytes(qint64 from, qint64 to, std::string_view bytes) {
    PutBytes(from, to, bytes);
}

// The whole line table is rebuilt, so each edit costs time in proportion to the text's length.
void MemoryDocument::PutBytes(qint64 a, qint64 b, std::string_view bytes) {
    if (undoDepth_ == 0)
        undo_.push_back(text_);
    text_.replace(static_cast<std::size_t>(a), static_cast<std::size_t>(b - a), bytes);
    Reindex();
}

// Groups nest: only the outermost begin saves a snapshot, and only the outermost end may drop it.
void MemoryDocument::BeginUndoGroup() {
    if (undoDepth_++ == 0)
        undo_.push_back(text_);
}

void MemoryDocument::EndUndoGroup() {
    if (--undoDepth_ == 0 && !undo_.empty() && undo_.back() == text_)
        undo_.pop_back(); // nothing changed
}

bool MemoryDocument::Undo() {
    if (undo_.empty())
        return false;
    text_ = std::move(undo_.back());
    undo_.pop_back();
    Reindex();
    return true;
}

// Any existing carets are replaced by this single one, and a selection end equal to the position
// counts as no selection.
void MemoryDocument::SetCaret(TextPoint pos, std::optional<TextPoint> selEnd) {
    if (selEnd && *selEnd == pos)
        selEnd.reset();
    carets_ = {FinderCaret{pos, selEnd}};
}

// Only the fromLine of the latest notification is kept.
void MemoryDocument::NotifyTextChanged(int fromLine) {
    ++TextChanges;
    FirstChangedLine = fromLine;
}

} // namespace tavolin
