// UTF-8 <-> UTF-16 for the editor's text.
//
// The editor holds generalized UTF-8: besides ordinary UTF-8, a lone UTF-16 surrogate
// read from a UTF-16 or UTF-32 file is kept as its 3-byte form (ED A0 80 .. ED BF BF).
// These helpers turn such a surrogate into the same single UTF-16 unit and back, so a
// line survives a trip through QString. Any other invalid byte counts as one unit
// (U+FFFD), the same count QScintilla's UTF-16 line index gives it.
#pragma once

#include <QString>
#include <QStringView>
#include <cstddef>
#include <string>
#include <string_view>

namespace tavolin::utf {

// The length of the UTF-8 sequence at s[i] (at least 1) and the UTF-16 units it makes.
struct CharSpan {
    int bytes;
    int units;
};
CharSpan SpanAt(std::string_view s, std::size_t i);

// UTF-16 units of the bytes.
qsizetype CountUnits(std::string_view s);

// The byte offset where the given UTF-16 column starts, clamped to the text. A column
// inside a surrogate pair gives the start of that character.
std::size_t ByteOfUnit(std::string_view s, qsizetype units);

// UTF-16 text of the bytes (appended to out). With breaksAsLf every line break
// (CR LF, LF or CR) becomes one LF.
void AppendUtf16(QString& out, std::string_view s, bool breaksAsLf = false);
QString ToUtf16(std::string_view s, bool breaksAsLf = false);

// Generalized UTF-8 of the UTF-16 text; a lone surrogate becomes its 3-byte form.
std::string ToUtf8(QStringView s);

// Whether the bytes hold a lone surrogate in its 3-byte form: ED, A0..BF, 80..BF.
constexpr bool IsSurrogateSeq(unsigned char a, unsigned char b, unsigned char c) {
    return a == 0xED && b >= 0xA0 && b <= 0xBF && c >= 0x80 && c <= 0xBF;
}

} // namespace tavolin::utf
