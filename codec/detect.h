// Deciding a file's encoding from its first bytes: the byte-order mark and four
// content scans (UTF-8 structure, a coding comment, an XML declaration, UTF-16 without
// a mark). Every scan reads only the start of the stream.
#pragma once

#include "codec/textfile.h"

#include <string>
#include <string_view>

namespace tavolin {

// What DetectEncoding found of a byte-order mark.
struct DetectedBom {
    bool found = false;
    int length = 0;
};

// The byte-order mark of an encoding; empty for cEncAnsi.
std::string_view ByteOrderMark(TATFileEncoding encoding);

// Tests for a byte-order mark (EF BB BF, FF FE 00 00, 00 00 FE FF, FF FE, FE FF in that
// order); without one runs ScanUtf8 (when utf8Kb > 0), ScanCodingComment (when
// codingComment), ScanXmlDeclaration (when xmlDeclaration) and ScanUtf16 (when
// utf16Units > 0), the first decision ending it. May change encoding and codePage.
DetectedBom DetectEncoding(ByteStream& stream, TATFileEncoding& encoding, TEncConvId& codePage,
                           bool codingComment, bool xmlDeclaration, int utf16Units, int utf8Kb);

// The structure of the first kb × 1024 − 1 bytes: 0 undecided (too short, or no
// multi-byte sequence), 1 UTF-8, 2 not UTF-8.
int ScanUtf8(ByteStream& stream, int kb);

// Whether up to `units` 16-bit units at the start look like ASCII text in UTF-16
// without a mark; when found, littleEndian tells the byte order.
bool ScanUtf16(ByteStream& stream, int units, bool& littleEndian);

// A coding comment ("# -*- coding: cp1251 -*-") on one of the first two lines.
bool ScanCodingComment(ByteStream& stream, TATFileEncoding& encoding, TEncConvId& codePage);

// The encoding attribute of an XML declaration in the first line.
bool ScanXmlDeclaration(ByteStream& stream, TATFileEncoding& encoding, TEncConvId& codePage);

// Lower-cases ASCII letters and rewrites common spellings: "windows-" and "ibm" become
// "cp", "iso_" becomes "iso-", "utf-8" becomes "utf8", "us" and "us-ascii" become "cp437".
std::string NormalizeEncodingName(std::string_view name);

} // namespace tavolin
