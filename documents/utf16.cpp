/*
 * Converts between the editor's generalized UTF-8 and UTF-16 and measures UTF-16 columns in its
 * bytes. CountUnits, ByteOfUnit and AppendUtf16 all walk the bytes with SpanAt, so counting,
 * column search and conversion agree on every invalid byte, which stays one byte and one unit.
 * ToUtf8 writes a lone surrogate as the 3-byte form SpanAt accepts, so text survives the round
 * trip.
 */
#include "documents/utf16.h"

namespace tavolin::utf {

namespace {

constexpr bool IsTrail(unsigned char c) {
    return (c & 0xC0) == 0x80;
}

// Bytes of a sequence by its lead byte; 0 for a byte that cannot start one.
constexpr int LeadLength(unsigned char b) {
    if (b >= 0xC2 && b <= 0xDF)
        return 2;
    if (b >= 0xE0 && b <= 0xEF)
        return 3;
    if (b >= 0xF0 && b <= 0xF4)
        return 4;
    return 0;
}

} // namespace

CharSpan SpanAt(std::string_view s, std::size_t i) {
    const auto* u = reinterpret_cast<const unsigned char*>(s.data()) + i;
    if (u[0] < 0x80)
        return {1, 1};
    const int n = LeadLength(u[0]);
    // A sequence cut off by the end of the text counts as one invalid byte.
    if (n == 0 || static_cast<std::size_t>(n) > s.size() - i)
        return {1, 1};
    for (int k = 1; k < n; ++k) {
        if (!IsTrail(u[k]))
            return {1, 1};
    }
    switch (n) {
    case 2:
        return {2, 1};
    case 3:
        if (u[0] == 0xE0 && u[1] < 0xA0)
            return {1, 1}; // overlong
        return {3, 1};     // includes a lone surrogate's 3-byte form
    default:
        if ((u[0] == 0xF0 && u[1] < 0x90) || (u[0] == 0xF4 && u[1] > 0x8F))
            return {1, 1}; // overlong or beyond U+10FFFF
        // Four bytes encode a code point above U+FFFF, which takes a surrogate pair; e.g. F0 9F 98
        // 80 gives 4 bytes and 2 units.
        return {4, 2};
    }
}

qsizetype CountUnits(std::string_view s) {
    qsizetype units = 0;
    std::size_t i = 0;
    while (i < s.size()) {
        // ASCII skips the SpanAt call; e.g. "a", C3 A9 and a 4-byte character give 1 + 1 + 2 = 4
        // units.
        if (static_cast<unsigned char>(s[i]) < 0x80) {
            ++units;
            ++i;
            continue;
        }
        const CharSpan c = SpanAt(s, i);
        units += c.units;
        i += static_cast<std::size_t>(c.bytes);
    }
    return units;
}

std::size_t ByteOfUnit(std::string_view s, qsizetype units) {
    std::size_t i = 0;
    qsizetype at = 0;
    while (i < s.size() && at < units) {
        const CharSpan c = SpanAt(s, i);
        // E.g. "a" then a 4-byte character, with units 2: after "a", at is 1 and the pair would
        // reach 3, so the result is byte 1. Units of zero or less give 0.
        if (at + c.units > units)
            break; // the column falls inside a surrogate pair
        at += c.units;
        i += static_cast<std::size_t>(c.bytes);
    }
    return i;
}

void AppendUtf16(QString& out, std::string_view s, bool breaksAsLf) {
    const qsizetype start = out.size();
    out.resize(start + static_cast<qsizetype>(s.size())); // never more units than bytes
    QChar* dst = out.data() + start;
    const auto* u = reinterpret_cast<const unsigned char*>(s.data());
    std::size_t i = 0;
    while (i < s.size()) {
        if (u[i] < 0x80) {
            if (breaksAsLf && u[i] == '\r') {
                // In CR LF the LF that follows is the break.
                if (i + 1 >= s.size() || u[i + 1] != '\n')
                    *dst++ = QChar(u'\n');
                ++i;
                continue;
            }
            *dst++ = QChar(u[i++]);
            continue;
        }
        const CharSpan c = SpanAt(s, i);
        switch (c.bytes) {
        case 1:
            *dst++ = QChar(QChar::ReplacementCharacter);
            break;
        case 2:
            *dst++ = QChar(static_cast<char16_t>(((u[i] & 0x1F) << 6) | (u[i + 1] & 0x3F)));
            break;
        // A surrogate's 3-byte form decodes to that surrogate's value, one unit, which ToUtf8
        // turns back into the same three bytes.
        case 3:
            *dst++ = QChar(static_cast<char16_t>(((u[i] & 0x0F) << 12) | ((u[i + 1] & 0x3F) << 6) |
                                                 (u[i + 2] & 0x3F)));
            break;
        default: {
            // SpanAt has rejected anything above U+10FFFF, so cp always splits into a valid high
            // and low surrogate.
            const char32_t cp = (char32_t(u[i] & 0x07) << 18) | (char32_t(u[i + 1] & 0x3F) << 12) |
                                (char32_t(u[i + 2] & 0x3F) << 6) | char32_t(u[i + 3] & 0x3F);
            *dst++ = QChar(QChar::highSurrogate(cp));
            *dst++ = QChar(QChar::lowSurrogate(cp));
            break;
        }
        }
        i += static_cast<std::size_t>(c.bytes);
    }
    out.resize(dst - out.data());
}

QString ToUtf16(std::string_view s, bool breaksAsLf) {
    QString out;
    AppendUtf16(out, s, breaksAsLf);
    return out;
}

std::string ToUtf8(QStringView s) {
    std::string out;
    out.reserve(static_cast<std::size_t>(s.size()));
    const qsizetype n = s.size();
    for (qsizetype i = 0; i < n; ++i) {
        char32_t c = s[i].unicode();
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
            continue;
        }
        // A high surrogate with no low one after it, or a lone low surrogate, stays uncombined and
        // reaches the 3-byte branch; e.g. U+D800 becomes ED A0 80.
        if (QChar::isHighSurrogate(c) && i + 1 < n && s[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(static_cast<char16_t>(c), s[i + 1].unicode());
            ++i;
        }
        if (c < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) { // a lone surrogate takes this form too
            out.push_back(static_cast<char>(0xE0 | (c >> 12)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (c >> 18)));
            out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

} // namespace tavolin::utf
