// Encoding identifiers and the encoding state of one document's text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace tavolin {

// The form of a file's bytes.
enum TATFileEncoding : std::uint8_t {
    cEncAnsi,   // a code page, the one named by CodePage
    cEncUTF8,
    cEncWideLE, // UTF-16 little endian
    cEncWideBE, // UTF-16 big endian
    cEnc32LE,   // UTF-32 little endian
    cEnc32BE,   // UTF-32 big endian
};

// The ending stored with every line.
enum TATLineEnds : std::uint8_t {
    cEndNone, // no ending (only the last line)
    cEndWin,  // CR LF
    cEndUnix, // LF
    cEndMac,  // CR
};

// The bytes of a line ending that a new line break gets (CR LF for cEndNone too).
constexpr std::string_view LineEndBytes(TATLineEnds end) {
    switch (end) {
    case cEndUnix:
        return "\n";
    case cEndMac:
        return "\r";
    default:
        return "\r\n";
    }
}

// How many line endings of each kind a text has.
struct LineEndCounts {
    std::int64_t crlf = 0;
    std::int64_t lf = 0; // LF alone
    std::int64_t cr = 0; // CR alone
    bool operator==(const LineEndCounts&) const = default;
};

// The style of a text with these counts: its one kind of ending, cEndNone when it has
// several ("Mixed"), `none` when it has no ending at all.
constexpr TATLineEnds LineEndStyle(const LineEndCounts& counts, TATLineEnds none) {
    const int kinds = (counts.crlf > 0) + (counts.lf > 0) + (counts.cr > 0);
    if (kinds == 0)
        return none;
    if (kinds > 1)
        return cEndNone;
    return counts.crlf > 0 ? cEndWin : counts.lf > 0 ? cEndUnix : cEndMac;
}

// The bytes of one code unit of an encoding's file bytes.
constexpr std::size_t CodeUnitBytes(TATFileEncoding encoding) {
    switch (encoding) {
    case cEncWideLE:
    case cEncWideBE:
        return 2;
    case cEnc32LE:
    case cEnc32BE:
        return 4;
    default:
        return 1;
    }
}

// The conversion identifiers: four Unicode forms and 39 code pages, numbered 0 to 42.
enum TEncConvId : std::uint8_t {
    eidUTF8, eidUTF8BOM, eidUCS2LE, eidUCS2BE,
    eidCP1250, eidCP1251, eidCP1252, eidCP1253, eidCP1254, eidCP1255, eidCP1256, eidCP1257,
    eidCP1258,
    eidCP437, eidCP850, eidCP852, eidCP861, eidCP865, eidCP866, eidCP874,
    eidCP932, eidCP936, eidCNS, eidCP949, eidCP950, eidGB2312, eidEUC_KR,
    eidISO1, eidISO2, eidISO3, eidISO4, eidISO5, eidISO7, eidISO9, eidISO10, eidISO13, eidISO14,
    eidISO15, eidISO16,
    eidCPMac, eidKOI8R, eidKOI8U, eidKOI8RU,
};
inline constexpr int kEncConvIdCount = 43;

// What a conversion does with a character it cannot convert.
enum class ConvErrorMode : std::uint8_t {
    cemSkip,         // the character is dropped
    cemRaise,        // the conversion fails with its message
    cemQuestionMark, // "?" is written in its place
    cemEmpty,        // the whole result is the empty string
};

// Process-wide detection settings, fixed for the run.
struct TATEditorOptions {
    TEncConvId DefaultCodePage = eidCP1252; // set at start-up from the system's locale
    int DetectMaxFileSizeMb = 50;
    int DetectUtf8BufferKb = 8;
    int DetectUtf16BufferWords = 5;
    bool DetectCodingComment = true;
    bool DetectXmlDeclaration = true;
};
TATEditorOptions& EditorOptions();

// The encoding state of a document's text.
struct EncodingState {
    TATFileEncoding Encoding = cEncUTF8;
    TEncConvId CodePage = EditorOptions().DefaultCodePage;
    bool Utf8Bom = true;
    bool UnicodeBom = true;
    TATLineEnds DefaultLineEnd = cEndWin;
    bool DetectOnLoad = true;
    bool DetectDefaultUtf8 = true;
    // The bytes after the last whole unit of a UTF-16 or UTF-32 file (1 to 3), kept to
    // be written back after the text while the encoding stays the one read.
    std::string TrailingBytes;
};

// A failure of the codec, carrying one of its fixed texts
// ("UTF-8 decode error", "Cannot convert UTF8 to single byte", ...).
class CodecError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A failure of the file system, carrying the system's message
// (for example "Permission denied").
class FileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The file at the path is no longer the one a save expected there: another program
// changed, replaced or removed it. The save touched nothing.
class FileChangedError : public FileError {
public:
    FileChangedError()
        : FileError("The file has been changed by another program since it was opened or "
                    "last saved. It was left as the other program wrote it.") {}
};

} // namespace tavolin
