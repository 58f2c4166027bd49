// VLSynEdit: positions, lines and the whole text.
#include "documents/utf16.h"
#include "documents/vlsynedit.h"
#include "documents/vlsynedit_p.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace tavolin {

// --- Bytes and positions -----------------------------------------------------------------

std::string_view VLSynEdit::Impl::view(int from, int to) const {
    // An empty or reversed range returns an empty view without asking QScintilla for a pointer.
    if (from >= to)
        return {};
    // The range pointer gives to - from contiguous bytes starting at from; the view holds only
    // until the text changes.
    const auto* p = reinterpret_cast<const char*>(
        sci(SCI_GETRANGEPOINTER, static_cast<std::uintptr_t>(from), to - from));
    return {p, static_cast<std::size_t>(to - from)};
}

bool VLSynEdit::Impl::lineIsAscii(int line) const {
    // QScintilla's UTF-16 index counts one unit per byte for ASCII, but also for a byte
    // that is not UTF-8 (and for each byte of a lone surrogate's 3-byte form): a line
    // it counts so is read to be sure, eight bytes at a time.
    const long units = indexOf(line + 1) - indexOf(line);
    const long bytes = lineStart(line + 1) - lineStart(line);
    // A line whose unit count differs from its byte count holds a multibyte character, so it
    // cannot be ASCII; equal counts only make it a candidate that must be scanned.
    if (units != bytes)
        return false;
    bool ascii = true;
    forEachPiece(lineStart(line), lineStart(line + 1), [&](std::string_view piece) {
        std::size_t i = 0;
        // Eight bytes are tested at once: any byte with its high bit set leaves the masked word
        // nonzero; memcpy reads the word without relying on the piece's alignment.
        for (; ascii && i + 8 <= piece.size(); i += 8) {
            std::uint64_t word;
            std::memcpy(&word, piece.data() + i, sizeof(word));
            ascii = (word & 0x8080808080808080ULL) == 0;
        }
        // The tail shorter than eight bytes is checked byte by byte; once ascii is false, both
        // loops stop, and the loops of any later piece never start.
        for (; ascii && i < piece.size(); ++i)
            ascii = static_cast<unsigned char>(piece[i]) < 0x80;
    });
    return ascii;
}

qint64 VLSynEdit::Impl::unitsBetween(int from, int to) const {
    // Empty or reversed ranges have no units.
    if (from >= to)
        return 0;
    const int lineA = lineOf(from);
    const int lineB = lineOf(to);
    if (lineA == lineB) {
        const std::string_view bytes = view(from, to);
        return utf::CountUnits(bytes) - CountFigures(bytes).crlf;
    }
    // Whole lines from the index, the two partial lines counted here; then QScintilla's
    // count made ours: a CR LF pair is one unit, a lone surrogate one instead of three.
    auto indexUnits = [&](int lineBegin, int pos) {
        const std::string_view bytes = view(lineBegin, pos);
        return utf::CountUnits(bytes) + 2 * CountFigures(bytes).surrogates;
    };
    qint64 units = indexOf(lineB) - indexOf(lineA);
    units += indexUnits(lineStart(lineB), to);
    units -= indexUnits(lineStart(lineA), from);
    ByteFigures inside;
    // For the whole text the cached figures serve; when the text has no CR LF and no lone
    // surrogate, inside stays zero and nothing is scanned.
    if (from == 0 && to == length())
        inside = figures;
    else if (figures.crlf != 0 || figures.surrogates != 0)
        inside = figuresOf(from, to);
    return units - inside.crlf - 2 * inside.surrogates;
}

int VLSynEdit::Impl::toByte(TextPoint p) const {
    // The line is clamped into the text, and a column at or before 0 gives the line's start.
    const int line = std::clamp(p.line.value, 0, lineCount() - 1);
    const int start = lineStart(line);
    const int end = contentEnd(line);
    const int column = p.column.value;
    if (column <= 0)
        return start;
    // When the line's units equal its bytes and the text has no lone surrogate, each column is one
    // byte, e.g. column 10 of a 6-byte line gives start + 6 after the clamp to the content end.
    if (indexOf(line + 1) - indexOf(line) == lineStart(line + 1) - start && figures.surrogates == 0)
        return std::min(start + column, end);
    // Otherwise the line's content is walked to the byte where unit `column` begins.
    return start + static_cast<int>(utf::ByteOfUnit(view(start, end), column));
}

TextPoint VLSynEdit::Impl::toPoint(int pos) const {
    pos = std::clamp(pos, 0, length());
    const int line = lineOf(pos);
    const int start = lineStart(line);
    // A position inside the line ending counts as the content end, so it maps to the last column
    // of the line.
    const int bytes = std::min(pos, contentEnd(line)) - start;
    if (indexOf(line + 1) - indexOf(line) == lineStart(line + 1) - start && figures.surrogates == 0)
        return TextPoint(bytes, line);
    // Slow path: the units of the bytes before the position are counted.
    return TextPoint(static_cast<int>(utf::CountUnits(view(start, start + bytes))), line);
}

int VLSynEdit::Impl::characterStart(int pos) const {
    pos = std::clamp(pos, 0, length());
    const int line = lineOf(pos);
    const int start = lineStart(line);
    const int end = contentEnd(line);
    if (pos > end)
        return end; // between CR and LF
    // A character is at most four bytes: the nearest lead before whose sequence reaches
    // past the position holds it.
    // The bytes are read one at a time, so the buffer's gap stays where it is.
    for (int k = 1; k <= 3 && pos - k >= start; ++k) {
        char bytes[4];
        // At most four bytes are read, fewer near the content end, so a sequence is judged only on
        // this line's bytes.
        const int n = std::min(end - (pos - k), 4);
        for (int i = 0; i < n; ++i)
            bytes[i] =
                static_cast<char>(sci(SCI_GETCHARAT, static_cast<std::uintptr_t>(pos - k + i)));
        // A sequence starting k bytes back that spans more than k bytes covers pos, e.g. a 3-byte
        // character starting at pos - 2 spans 3 > 2, so pos - 2 is returned.
        if (utf::SpanAt(std::string_view(bytes, static_cast<std::size_t>(n)), 0).bytes > k)
            return pos - k;
    }
    // No sequence within three bytes back reaches pos, so a character already starts there.
    return pos;
}

std::string VLSynEdit::Impl::encodeText(QStringView text) const {
    const std::string utf8 = utf::ToUtf8(text);
    // Text without LF needs no conversion, and a lone CR in it stays as it is.
    if (utf8.find('\n') == std::string::npos)
        return utf8;
    // Each LF becomes DefaultLineEnd's bytes, and a CR right before an LF is dropped, so "a\r\nb"
    // with a CR LF default gives "a\r\nb", not "a\r\r\nb".
    const std::string_view eol = LineEndBytes(q->enc_.DefaultLineEnd);
    std::string out;
    out.reserve(utf8.size() + utf8.size() / 16);
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const char c = utf8[i];
        if (c == '\r' && i + 1 < utf8.size() && utf8[i + 1] == '\n')
            continue; // CR LF is one break
        if (c == '\n')
            out.append(eol);
        else
            out.push_back(c);
    }
    return out;
}

void VLSynEdit::Impl::replaceBytes(int from, int to, std::string_view bytes) {
    // The target range is set first; the replace then takes the explicit length, so bytes are
    // inserted by count, zero bytes included.
    sci(SCI_SETTARGETRANGE, static_cast<std::uintptr_t>(from), to);
    sciPtr(SCI_REPLACETARGET, bytes.size(), bytes.data());
}

// --- Lines -------------------------------------------------------------------------------

namespace {

// The buffer operations are the program's, not the user's: they work on a read-only
// document too.
class Writable {
public:
    // The read-only flag is recorded here and restored by the destructor, so the edit leaves the
    // document read-only again even when it throws.
    explicit Writable(VLSynEdit::Impl& d)
        : d_(d), ro_(d.sci(QsciScintillaBase::SCI_GETREADONLY) != 0) {
        if (ro_)
            d_.sci(QsciScintillaBase::SCI_SETREADONLY, 0);
    }
    ~Writable() {
        if (ro_)
            d_.sci(QsciScintillaBase::SCI_SETREADONLY, 1);
    }
    Writable(const Writable&) = delete;
    Writable& operator=(const Writable&) = delete;

private:
    VLSynEdit::Impl& d_;
    bool ro_;
};

} // namespace

int VLSynEdit::LineCount() const {
    return d->lineCount();
}

QString VLSynEdit::LineText(LineIndex line) const {
    // An invalid line gives an empty string.
    if (!d->validLine(line.value))
        return {};
    return utf::ToUtf16(d->view(d->lineStart(line.value), d->contentEnd(line.value)));
}

int VLSynEdit::LineLength(LineIndex line) const {
    const int ln = line.value;
    if (!d->validLine(ln))
        return 0;
    const int start = d->lineStart(ln);
    const int end = d->contentEnd(ln);
    // The index counts each ending byte as one unit, so the ending's bytes are taken off, e.g. 7
    // units with a CR LF ending give 5.
    const long units = d->indexOf(ln + 1) - d->indexOf(ln) - (d->lineStart(ln + 1) - end);
    // The index counts a lone surrogate as three units and this contract as one; the line is
    // scanned only when the text holds any.
    if (d->figures.surrogates == 0)
        return static_cast<int>(units);
    return static_cast<int>(units - 2 * CountFigures(d->view(start, end)).surrogates);
}

bool VLSynEdit::LineIsAscii(LineIndex line) const {
    return d->validLine(line.value) && d->lineIsAscii(line.value);
}

TATLineEnds VLSynEdit::LineEnd(LineIndex line) const {
    if (!d->validLine(line.value))
        return cEndNone;
    const int end = d->contentEnd(line.value);
    // The ending is the bytes between the content end and the next line's start; the last line has
    // none, giving cEndNone.
    const std::string_view e = d->view(end, d->lineStart(line.value + 1));
    if (e == "\r\n")
        return cEndWin;
    if (e == "\n")
        return cEndUnix;
    if (e == "\r")
        return cEndMac;
    return cEndNone;
}

void VLSynEdit::SetLineText(LineIndex line, const QString& text) {
    if (!d->validLine(line.value))
        return;
    QuietScope scope(*d);
    Writable writable(*d);
    // Only the content is replaced and the ending stays; an LF in the text splits the line in two.
    d->replaceBytes(d->lineStart(line.value), d->contentEnd(line.value), d->encodeText(text));
}

void VLSynEdit::InsertLine(LineIndex before, const QString& text) {
    const int ln = before.value;
    const int count = d->lineCount();
    // before equal to the line count appends after the last line.
    if (ln < 0 || ln > count)
        return;
    QuietScope scope(*d);
    Writable writable(*d);
    const std::string_view eol = LineEndBytes(enc_.DefaultLineEnd);
    if (ln < count) {
        const std::string bytes = d->encodeText(text) + std::string(eol);
        const int at = d->lineStart(ln);
        d->replaceBytes(at, at, bytes);
    } else {
        // After the last line, which then gets an ending.
        const std::string bytes = std::string(eol) + d->encodeText(text);
        const int at = d->length();
        d->replaceBytes(at, at, bytes);
    }
}

void VLSynEdit::DeleteLine(LineIndex line) {
    const int ln = line.value;
    if (!d->validLine(ln))
        return;
    QuietScope scope(*d);
    Writable writable(*d);
    // A line that is not the last is removed together with its ending.
    if (ln + 1 < d->lineCount())
        d->replaceBytes(d->lineStart(ln), d->lineStart(ln + 1), {});
    else if (ln > 0)
        d->replaceBytes(d->contentEnd(ln - 1), d->length(), {}); // with the ending before it
    else
        d->replaceBytes(0, d->length(), {});
}

bool VLSynEdit::IsReadOnly() const {
    return d->sci(SCI_GETREADONLY) != 0;
}

void VLSynEdit::SetReadOnly(bool ro) {
    d->sci(SCI_SETREADONLY, ro);
}

TextPoint VLSynEdit::ReplaceRange(TextPoint from, TextPoint to, const QString& text) {
    QuietScope scope(*d);
    Writable writable(*d);
    int a = d->toByte(from);
    int b = d->toByte(to);
    // Ends given in either order are swapped; the point returned is after the inserted bytes,
    // converted back to a column.
    if (a > b)
        std::swap(a, b);
    const std::string bytes = d->encodeText(text);
    d->replaceBytes(a, b, bytes);
    return d->toPoint(a + static_cast<int>(bytes.size()));
}

void VLSynEdit::ReplaceBytes(int from, int to, const QString& text) {
    QuietScope scope(*d);
    Writable writable(*d);
    from = std::clamp(from, 0, d->length());
    // to is kept at or after from, so a reversed pair becomes an empty range at from, an
    // insertion.
    to = std::clamp(to, from, d->length());
    d->replaceBytes(from, to, d->encodeText(text));
}

void VLSynEdit::ReplaceRawBytes(int from, int to, std::string_view bytes) {
    QuietScope scope(*d);
    Writable writable(*d);
    from = std::clamp(from, 0, d->length());
    to = std::clamp(to, from, d->length());
    d->replaceBytes(from, to, bytes);
}

void VLSynEdit::BeginUndoGroup() {
    // Each call needs a matching EndUndoGroup; the edits between them undo as one step.
    d->sci(SCI_BEGINUNDOACTION);
}

void VLSynEdit::EndUndoGroup() {
    d->sci(SCI_ENDUNDOACTION);
}

// --- The whole text ----------------------------------------------------------------------

QString VLSynEdit::GetText() const {
    const int len = d->length();
    // The character pointer gives the whole text as one contiguous piece, so the view covers all
    // len bytes.
    const auto* bytes = reinterpret_cast<const char*>(d->sci(SCI_GETCHARACTERPOINTER));
    return utf::ToUtf16(std::string_view(bytes, static_cast<std::size_t>(len)), true);
}

void VLSynEdit::ReplaceText(const QString& text) {
    // encodeText turns each LF into DefaultLineEnd's bytes before the byte path loads them.
    SetTextBytes(d->encodeText(text));
}

qint64 VLSynEdit::TextLength() const {
    // Example: "ab\r\nc" is 5 index units; its one CR LF pair counts 1, giving 4.
    return d->indexOf(d->lineCount()) - d->figures.crlf - 2 * d->figures.surrogates;
}

LineEndCounts VLSynEdit::LineEnds() const {
    LineEndCounts counts;
    counts.crlf = d->figures.crlf;
    // figures.cr counts CRs of CR LF pairs too, so those are taken off; the LF endings are the
    // rest of the line count minus one, e.g. 4 lines with 1 CR LF and 1 lone CR leave 1 LF.
    counts.cr = d->figures.cr - d->figures.crlf;
    counts.lf = (d->lineCount() - 1) - counts.crlf - counts.cr;
    return counts;
}

qint64 VLSynEdit::SelectedLength() const {
    const Impl::Sel s = d->sortedSelection(0);
    const int from = s.start();
    const int to = s.end();
    if (from == to)
        return 0;
    auto& cache = d->selCache;
    // The count is cached by range and generation, so repeated calls on an unchanged selection do
    // not rescan; a new range or generation forces a recount.
    if (cache.from != from || cache.to != to || cache.generation != d->generation) {
        cache.from = from;
        cache.to = to;
        cache.generation = d->generation;
        cache.units = d->unitsBetween(from, to);
    }
    return cache.units;
}

} // namespace tavolin
