/*
 * Guesses a file's encoding from its first bytes and writes the result to the caller's encoding
 * and code page. DetectEncoding tries these tests in order: a byte-order mark, a UTF-8 validity
 * scan over the first kilobytes, a coding comment in the first two lines, an XML declaration in
 * the first line, and a UTF-16 guess from zero bytes beside ASCII. A mark, valid UTF-8, a coding
 * comment or a declaration ends the search. Invalid UTF-8 only sets ANSI, which later tests may
 * replace. Names found in text go through NormalizeEncodingName and CodePageByName, and every read
 * starts at offset 0, so the scans need no order among themselves.
 */
#include "codec/detect.h"

#include "codec/codepages.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace tavolin {

namespace {

// A stream shorter than n gives a shorter string.
std::string ReadStart(ByteStream& stream, std::size_t n) {
    std::string bytes(n, '\0');
    std::size_t got = stream.ReadAt(0, bytes.data(), n);
    bytes.resize(got);
    return bytes;
}

bool StartsWith(std::string_view bytes, std::string_view mark) {
    return bytes.size() >= mark.size() && bytes.substr(0, mark.size()) == mark;
}

// Only the first occurrence is replaced, anywhere in the name: "windows-1251" becomes "cp1251" and
// "ibm866" becomes "cp866".
void ReplaceFirst(std::string& s, std::string_view what, std::string_view with) {
    std::size_t at = s.find(what);
    if (at != std::string::npos) {
        s.replace(at, what.size(), with);
    }
}

bool IsNameChar(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
}

// The name of a coding comment in one line, or empty.
std::string CodingName(std::string_view line) {
    // Only the first "coding" in the line is looked at, and "encoding" contains it. In "# -*-
    // coding: latin-1 -*-" the colon follows, the spaces are skipped, and letters, digits and
    // hyphens give "latin-1". An underscore or a dot ends the name.
    std::size_t at = line.find("coding");
    if (at == std::string_view::npos) {
        return {};
    }
    std::size_t after = at + 6;
    // A ':' or '=' must come right after "coding", followed by at least two more characters; a
    // space before the colon gives no name.
    if (line.size() < after + 3 || (line[after] != ':' && line[after] != '=')) {
        return {};
    }
    std::size_t i = after + 1;
    while (i < line.size() && line[i] == ' ') {
        ++i;
    }
    std::size_t start = i;
    while (i < line.size() && IsNameChar(line[i])) {
        ++i;
    }
    return std::string(line.substr(start, i - start));
}

bool IsCommentStart(std::string_view line) {
    // The marker must be at the very start of the line, so indented comments do not count.
    return line.starts_with("#") || line.starts_with(";") || line.starts_with("//") ||
           line.starts_with("--");
}

// Whether a low byte of a UTF-16 unit is plain ASCII text.
bool IsTextByte(unsigned char b) {
    return b == 9 || b == 10 || b == 13 || (b >= 32 && b <= 126);
}

} // namespace

// ASCII letters are lower-cased first, so the rewrites ignore case: "US-ASCII" ends as "cp437" and
// "UTF-8" as "utf8".
std::string NormalizeEncodingName(std::string_view name) {
    std::string s(name);
    for (char& c : s) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    ReplaceFirst(s, "windows-", "cp");
    ReplaceFirst(s, "ibm", "cp");
    ReplaceFirst(s, "iso_", "iso-");
    ReplaceFirst(s, "utf-8", "utf8");
    if (s == "us" || s == "us-ascii") {
        s = "cp437";
    }
    return s;
}

// Returns 0 for fewer than 10 bytes or no multi-byte sequence. It returns 1 for at least one
// multi-byte sequence and no fault. It returns 2 for a continuation byte out of place, or a lead
// byte followed by a non-continuation.
int ScanUtf8(ByteStream& stream, int kb) {
    if (stream.Size() < 10) {
        return 0;
    }
    // Only the low 16 bits of kb count and 0 becomes 1, so the window is 1 to 65535 KiB, less one
    // byte.
    unsigned k = static_cast<std::uint16_t>(kb);
    if (k == 0) {
        k = 1;
    }
    std::size_t n = std::size_t{k} * 1024 - 1;
    // The buffer is zeroed, so positions past the end of a short file read as NUL, which scans as
    // ASCII.
    std::vector<unsigned char> buf(std::size_t{k} * 1024, 0);
    stream.ReadAt(0, reinterpret_cast<char*>(buf.data()), n);
    int expected = 0;
    bool multiByte = false;
    for (std::size_t i = 0; i < n; ++i) {
        unsigned char b = buf[i];
        bool cont = (b & 0xC0) == 0x80;
        if (expected > 0) {
            multiByte = true;
            if (!cont) {
                return 2;
            }
            --expected;
            continue;
        }
        if (cont) {
            return 2;
        }
        if (b < 0x80) {
            expected = 0;
        } else if (b < 0xE0) {
            expected = 1;
        } else if (b < 0xF0) {
            expected = 2;
        } else if (b < 0xF8) {
            expected = 3;
        } else if (b < 0xFC) {
            expected = 4;
        } else {
            expected = 5;
        }
    }
    // A sequence cut off by the end of the window is no fault, and it counts as multi-byte only if
    // one of its continuations was seen.
    return multiByte ? 1 : 0;
}

bool ScanUtf16(ByteStream& stream, int units, bool& littleEndian) {
    std::int64_t size = stream.Size();
    if (size < 6) {
        return false;
    }
    // At most 80 units are read, and never past the end of the file.
    std::int64_t n = std::clamp(units, 3, 80);
    n = std::min<std::int64_t>(n, size / 2);
    std::string bytes = ReadStart(stream, static_cast<std::size_t>(n * 2));
    int le = 0;
    int be = 0;
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        auto lo = static_cast<unsigned char>(bytes[i]);
        auto hi = static_cast<unsigned char>(bytes[i + 1]);
        // A unit counts toward a byte order when one byte is zero and the other is tab, LF, CR or
        // printable ASCII. A unit with both bytes zero counts for neither.
        if (hi == 0 && IsTextByte(lo)) {
            ++le;
        } else if (lo == 0 && IsTextByte(hi)) {
            ++be;
        }
    }
    // At least (n / 3) * 2 units must be text in one order, and none in the other. Worked:
    // "hi\r\n" in UTF-16 LE is 8 bytes, so n = 4 and t = 2; with le = 4 and be = 0, it is
    // little-endian.
    int t = static_cast<int>(n / 3) * 2;
    if (be == 0 && le >= t) {
        littleEndian = true;
        return true;
    }
    if (le == 0 && be >= t) {
        littleEndian = false;
        return true;
    }
    return false;
}

bool ScanCodingComment(ByteStream& stream, TATFileEncoding& encoding, TEncConvId& codePage) {
    // CR and CR LF become LF so that all three line endings split the same way. Only 100 bytes are
    // seen, so a long first line can leave the second cut off.
    std::string text = ReadStart(stream, 100);
    std::string unified;
    unified.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            unified += '\n';
            if (i + 1 < text.size() && text[i + 1] == '\n') {
                ++i;
            }
        } else {
            unified += text[i];
        }
    }
    std::string_view rest = unified;
    for (int lineNo = 0; lineNo < 2; ++lineNo) {
        std::size_t lf = rest.find('\n');
        std::string_view line = rest.substr(0, lf);
        // The first line must be a non-empty comment before the second is looked at. A shebang
        // line without a coding name therefore still lets a coding comment on line two count.
        if (line.empty() || !IsCommentStart(line)) {
            return false;
        }
        std::string name = NormalizeEncodingName(CodingName(line));
        if (!name.empty()) {
            // An unknown name falls back to eidUTF8, so a coding comment with any name returns
            // true. Every Unicode identifier maps to plain UTF-8.
            TEncConvId id = CodePageByName(name, eidUTF8);
            if (IsUnicodeId(id)) {
                encoding = cEncUTF8;
                codePage = eidUTF8;
            } else {
                encoding = cEncAnsi;
                codePage = id;
            }
            return true;
        }
        if (lf == std::string_view::npos) {
            return false;
        }
        rest = rest.substr(lf + 1);
    }
    return false;
}

bool ScanXmlDeclaration(ByteStream& stream, TATFileEncoding& encoding, TEncConvId& codePage) {
    std::string text = ReadStart(stream, 70);
    // More than 20 bytes are needed, and only the first line of the first 70 is searched.
    if (text.size() <= 20) {
        return false;
    }
    text = text.substr(0, text.find('\n'));
    text = text.substr(0, text.find('\r'));
    // Only a double-quoted attribute with a space before it matches. The name ends at the closing
    // quote or at the end of the line.
    constexpr std::string_view kAttr = " encoding=\"";
    std::size_t at = text.find(kAttr);
    if (text.find("<?xml ") == std::string::npos || at == std::string::npos) {
        return false;
    }
    std::size_t start = at + kAttr.size();
    std::size_t quote = text.find('"', start);
    std::string name = NormalizeEncodingName(std::string_view(text).substr(
        start, quote == std::string::npos ? std::string::npos : quote - start));
    TEncConvId id = CodePageByName(name, eidUTF8);
    // Unknown names fall back to eidUTF8 and count as UTF-8, and the code page is left as it was.
    if (id == eidUTF8 || id == eidUTF8BOM) {
        encoding = cEncUTF8;
        return true;
    }
    // A UCS-2 name is not taken here; returning false leaves the UTF-16 scan to decide.
    if (id == eidUCS2LE || id == eidUCS2BE) {
        return false;
    }
    encoding = cEncAnsi;
    codePage = id;
    return true;
}

std::string_view ByteOrderMark(TATFileEncoding encoding) {
    switch (encoding) {
    case cEncUTF8:
        return "\xEF\xBB\xBF";
    case cEncWideLE:
        return "\xFF\xFE";
    case cEncWideBE:
        return "\xFE\xFF";
    case cEnc32LE:
        // The length is given explicitly because these marks hold NUL bytes, at which a C-string
        // length would stop.
        return std::string_view("\xFF\xFE\x00\x00", 4);
    case cEnc32BE:
        return std::string_view("\x00\x00\xFE\xFF", 4);
    // An empty mark would match any start; DetectEncoding asks only for the five encodings that
    // have a mark.
    default:
        return {};
    }
}

DetectedBom DetectEncoding(ByteStream& stream, TATFileEncoding& encoding, TEncConvId& codePage,
                           bool codingComment, bool xmlDeclaration, int utf16Units, int utf8Kb) {
    // UTF-32 LE is tested before UTF-16 LE: FF FE begins both.
    static constexpr TATFileEncoding kMarkOrder[] = {cEncUTF8, cEnc32LE, cEnc32BE, cEncWideLE,
                                                     cEncWideBE};
    // A file shorter than a mark yields fewer bytes, and StartsWith then rejects that mark.
    std::string start = ReadStart(stream, 4);
    for (TATFileEncoding candidate : kMarkOrder) {
        const std::string_view mark = ByteOrderMark(candidate);
        if (StartsWith(start, mark)) {
            encoding = candidate;
            // The code page is untouched when a mark is found, and the returned size is the number
            // of mark bytes.
            return {true, static_cast<int>(mark.size())};
        }
    }
    if (utf8Kb > 0) {
        // A result of 0 leaves encoding as the caller passed it; UTF-16 ASCII text gives 0, since
        // its zero bytes are ASCII. A result of 2 sets ANSI but goes on, so a coding comment, a
        // declaration or the UTF-16 guess can still replace it.
        int r = ScanUtf8(stream, utf8Kb);
        if (r == 1) {
            encoding = cEncUTF8;
            return {};
        }
        if (r == 2) {
            encoding = cEncAnsi;
        }
    }
    if (codingComment && ScanCodingComment(stream, encoding, codePage)) {
        return {};
    }
    if (xmlDeclaration && ScanXmlDeclaration(stream, encoding, codePage)) {
        return {};
    }
    bool littleEndian = false;
    // The UTF-16 guess runs last and overwrites whatever the UTF-8 scan set.
    if (utf16Units > 0 && ScanUtf16(stream, utf16Units, littleEndian)) {
        encoding = littleEndian ? cEncWideLE : cEncWideBE;
    }
    return {};
}

} // namespace tavolin
