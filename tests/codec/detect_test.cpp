// Encoding detection: byte-order marks and the four content scans.
#include "codec/detect.h"
#include "helpers.h"

#include <gtest/gtest.h>

namespace tavolin {
namespace {

using testing::Hex;

std::string Repeat(std::string_view s, std::size_t times) {
    std::string out;
    for (std::size_t i = 0; i < times; ++i) {
        out += s;
    }
    return out;
}

// The expected rewrites lower-case the name, turn a leading "windows-" or "IBM" into "cp" (only
// once, as "windows-windows-1" shows), turn "ISO_" into "iso-", drop the hyphen from UTF-8, send
// both ASCII aliases to cp437, and leave an empty name empty.
TEST(NormalizeEncodingName, Rewrites) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"Windows-1251", "cp1251"},
        {"IBM866", "cp866"},
        {"ISO_8859-1", "iso-8859-1"},
        {"UTF-8", "utf8"},
        {"US-ASCII", "cp437"},
        {"us", "cp437"},
        {"Shift_JIS", "shift_jis"},
        {"windows-windows-1", "cpwindows-1"},
        {"", ""},
    };
    for (auto [in, out] : cases) {
        EXPECT_EQ(NormalizeEncodingName(in), out) << in;
    }
}

// The cases read ScanUtf8's result as 0 when nothing is decided (too short, all ASCII, or the
// non-ASCII byte lies outside the window), 1 when well-formed multi-byte sequences are seen, and 2
// when the structure is broken.
TEST(ScanUtf8, Cases) {
    // 8191 bytes put the 0xE9 at offset 8191, which the case below expects an 8 KiB scan to leave
    // unexamined.
    const std::string ascii8191 = Repeat("a", 8191);
    const std::pair<std::string, int> cases[] = {
        {"caf\xC3\xA9", 0}, // under 10 bytes: not scanned
        {"plain ascii text", 0},
        {"caf\xC3\xA9 au lait", 1},
        {"caf\xE9 au lait", 2},                    // Latin-1 é followed by a letter
        {"twelve bytes\xC3", 2},                   // cut short: the zero after it counts
        {"0123456789\xC0\x80", 1},                 // overlong, but the structure is fine
        {"0123456789\xFF\x80\x80\x80\x80\x80", 1}, // FF expects five continuation bytes
        {"0123456789\x80", 2},                     // stray continuation byte
        {ascii8191 + "\xE9", 0},                   // beyond the examined bytes
        {Repeat("a", 8189) + "\xE2\x82\xAC", 1},   // cut at byte 8191 inside a sequence
        {Repeat("a", 8190) + "\xC3\xA9", 0},       // cut right after the lead byte
    };
    for (const auto& [bytes, expected] : cases) {
        MemoryStream s(bytes);
        EXPECT_EQ(ScanUtf8(s, 8), expected) << testing::ToHex(bytes.substr(0, 16));
    }
    // The KiB count is 16 bits; 0 counts as 1.
    std::string late = Repeat("a", 1500) + "\xE9 rest";
    // The lone 0xE9 sits at offset 1500, so only a window of at least 1501 bytes can see it.
    MemoryStream s(late);
    // A count of 0 is taken as 1 KiB, and 1024 bytes stop short of offset 1500, so the result is
    // 0.
    EXPECT_EQ(ScanUtf8(s, 0), 0);
    // 65536 cut to 16 bits is 0, which then counts as 1, so this gives the same 0 as the line
    // above.
    EXPECT_EQ(ScanUtf8(s, 65536), 0);
    // 2 KiB reaches offset 1500, where 0xE9 followed by a space breaks the structure, so the
    // result is 2.
    EXPECT_EQ(ScanUtf8(s, 2), 2);
}

// ScanUtf16 takes a count of code units to judge and reports the byte order through its bool
// reference. The cases show that a text needs at least 6 bytes and that 4 plain units out of 5 are
// enough.
TEST(ScanUtf16, Cases) {
    struct Case {
        std::string_view hex;
        int units;
        bool found;
        bool little;
    };
    const Case cases[] = {
        {"61 00 62 00 0D 00 0A 00", 5, true, true},
        {"00 61 00 62 00 0D 00 0A", 5, true, false},
        {"00 61 00 62", 5, false, false}, // fewer than 6 bytes
        {"61 00 00 62 00 63", 5, false, false},
        {"61 00 62 00 63 00", 5, true, true},
        {"61 00 62 00 E9 00 0A 00 0D 00", 5, true, true},   // 4 of 5 units are enough
        {"E9 00 E9 00 E9 00 E9 00 0D 00", 5, false, false}, // 1 of 5 is too few
        {"61 62 63 64 65 66 67 68", 5, false, false},
        {"09 00 41 00 42 00", 0, true, true}, // units below 3 count as 3
    };
    for (const Case& c : cases) {
        std::string bytes = Hex(c.hex);
        MemoryStream s(bytes);
        // Seeding the opposite of the expected order proves the scan itself wrote the flag. The
        // flag is checked only when the scan reports a find.
        bool little = !c.little;
        EXPECT_EQ(ScanUtf16(s, c.units, little), c.found) << c.hex;
        if (c.found) {
            EXPECT_EQ(little, c.little) << c.hex;
        }
    }
}

// Both declaration scans share this case shape. The expected outputs are compared against values
// seeded before each scan, so a case that is not found shows them left alone.
struct DeclCase {
    std::string_view text;
    bool found;
    TATFileEncoding encoding;
    TEncConvId codePage;
};

// The cases accept a declaration on the first line, or on the second only after a "#!" line. LF,
// CRLF and a lone CR all end a line. A recognised name that is not in the names table still counts
// as found and yields UTF-8.
TEST(ScanCodingComment, Cases) {
    const DeclCase cases[] = {
        {"# -*- coding: cp1251 -*-\nx", true, cEncAnsi, eidCP1251},
        {"# -*- coding: latin-1 -*-\n", true, cEncUTF8, eidUTF8}, // not in the names table
        {"#!/usr/bin/python\n# coding=cp1251\n", true, cEncAnsi, eidCP1251},
        {"#!/usr/bin/python\r\n# coding=cp1251\r\n", true, cEncAnsi, eidCP1251},
        {"#!/bin/sh\r# coding=Windows-1250\r", true, cEncAnsi, eidCP1250},
        {"#!/usr/bin/python\n#\n# coding=cp1251\n", false, cEncAnsi, eidCP1252}, // third line
        {"print(1)\n# coding=cp1251\n", false, cEncAnsi, eidCP1252},
        {"\n# coding=cp1251\n", false, cEncAnsi, eidCP1252},
        {"// coding: koi8r", true, cEncAnsi, eidKOI8R},
        {"-- coding:shift-jis", true, cEncAnsi, eidCP932},
        {"; coding=utf-8", true, cEncUTF8, eidUTF8},
        {"; coding=utf16le", true, cEncUTF8, eidUTF8},
        {"# coding:a", false, cEncAnsi, eidCP1252}, // fewer than three characters follow
        {"# coding:cp1251", true, cEncAnsi, eidCP1251},
        {"# coding cp1251", false, cEncAnsi, eidCP1252},     // no ':' or '='
        {"# Coding: cp1251", false, cEncAnsi, eidCP1252},    // letter case as written
        {"# coding:   !cp1251", false, cEncAnsi, eidCP1252}, // empty name
        {"# coding: gbk;x", true, cEncAnsi, eidCP936},
    };
    for (const DeclCase& c : cases) {
        std::string bytes(c.text);
        MemoryStream s(bytes);
        // A miss must leave the cEncAnsi and eidCP1252 seeded here unchanged.
        TATFileEncoding enc = cEncAnsi;
        TEncConvId cp = eidCP1252;
        EXPECT_EQ(ScanCodingComment(s, enc, cp), c.found) << c.text;
        EXPECT_EQ(enc, c.encoding) << c.text;
        EXPECT_EQ(cp, c.codePage) << c.text;
    }
}

// The cases accept only a lower-case "<?xml" with the declaration on one line and the name in
// double quotes. A missing closing quote is tolerated. UTF-16 and Shift_JIS set UTF-8 but keep the
// seeded code page.
TEST(ScanXmlDeclaration, Cases) {
    const DeclCase cases[] = {
        {"<?xml version=\"1.0\" encoding=\"windows-1252\"?>", true, cEncAnsi, eidCP1252},
        {"<?xml version=\"1.0\" encoding=\"ISO-8859-2\"?><a/>", true, cEncAnsi, eidISO2},
        {"<?xml version=\"1.0\" encoding='windows-1251'?>", false, cEncAnsi, eidCP1250},
        {"<?xml version=\"1.0\" encoding=\"UTF-16\"?>", true, cEncUTF8, eidCP1250},
        {"<?xml version=\"1.0\" encoding=\"Shift_JIS\"?>", true, cEncUTF8, eidCP1250},
        {"<?xml version=\"1.0\" encoding=\"utf16le\"?>", false, cEncAnsi, eidCP1250},
        {"<?xml version=\"1.0\" encoding=\"koi8r", true, cEncAnsi, eidKOI8R}, // no quote
        {"<?xml encoding=\"mac\"", false, cEncAnsi, eidCP1250},               // 20 bytes or fewer
        {"<?xml version=\"1.0\"\n encoding=\"cp1251\"?>", false, cEncAnsi, eidCP1250},
        {"<?XML version=\"1.0\" encoding=\"cp1251\"?>", false, cEncAnsi, eidCP1250},
    };
    for (const DeclCase& c : cases) {
        std::string bytes(c.text);
        MemoryStream s(bytes);
        TATFileEncoding enc = cEncAnsi;
        // eidCP1250 differs from every code page a case finds, so an unchanged value is visible.
        TEncConvId cp = eidCP1250;
        EXPECT_EQ(ScanXmlDeclaration(s, enc, cp), c.found) << c.text;
        EXPECT_EQ(enc, c.encoding) << c.text;
        EXPECT_EQ(cp, c.codePage) << c.text;
    }
}

// The cases check the marks first, and the four-byte UTF-32 marks win over the two-byte ones that
// share their first bytes. Three bytes FF FE 00 are too short for UTF-32 and give UTF-16LE. After
// the marks, valid UTF-8 structure outranks a coding comment, the comment decides only when the
// UTF-8 scan finds damage, and the UTF-16 scan catches text with no mark.
TEST(DetectEncoding, MarksAndOrder) {
    struct Case {
        std::string bytes;
        TATFileEncoding encoding;
        TEncConvId codePage;
        int markLength;
    };
    const std::string latin = "caf\xE9 au lait, ";
    const Case cases[] = {
        {Hex("EF BB BF"), cEncUTF8, eidCP1252, 3},
        {Hex("FF FE 00 00 41 00 00 00"), cEnc32LE, eidCP1252, 4},
        {Hex("00 00 FE FF"), cEnc32BE, eidCP1252, 4},
        {Hex("FF FE 41 00"), cEncWideLE, eidCP1252, 2},
        {Hex("FF FE 00"), cEncWideLE, eidCP1252, 2},
        {Hex("FE FF 00 41"), cEncWideBE, eidCP1252, 2},
        {Hex("EF BB"), cEncUTF8, eidCP1252, 0},
        {"plain ascii text", cEncUTF8, eidCP1252, 0},
        {"caf\xC3\xA9 au lait", cEncUTF8, eidCP1252, 0},
        {latin, cEncAnsi, eidCP1252, 0},
        // UTF-8 structure wins over a coding comment.
        {"# coding: cp1251\ncaf\xC3\xA9", cEncUTF8, eidCP1252, 0},
        {"# coding: cp1251\ncaf\xE9", cEncAnsi, eidCP1251, 0},
        {"# coding: utf-8\ncaf\xE9 au lait", cEncUTF8, eidUTF8, 0},
        {"<?xml version=\"1.0\" encoding=\"koi8u\"?>", cEncAnsi, eidKOI8U, 0},
        {Hex("61 00 62 00 0D 00 0A 00"), cEncWideLE, eidCP1252, 0},
        {Hex("00 61 00 62 00 0D 00 0A 00 63 00 64"), cEncWideBE, eidCP1252, 0},
    };
    for (const Case& c : cases) {
        MemoryStream s(c.bytes);
        TATFileEncoding enc = cEncUTF8;
        TEncConvId cp = eidCP1252;
        // 5 and 8 are the same figures passed to ScanUtf16 and ScanUtf8 above.
        DetectedBom bom = DetectEncoding(s, enc, cp, true, true, 5, 8);
        EXPECT_EQ(enc, c.encoding) << testing::ToHex(c.bytes);
        EXPECT_EQ(cp, c.codePage) << testing::ToHex(c.bytes);
        EXPECT_EQ(bom.found, c.markLength > 0) << testing::ToHex(c.bytes);
        EXPECT_EQ(bom.length, c.markLength) << testing::ToHex(c.bytes);
    }
}

// With both scans switched off and zero counts, even a coding comment over Latin-1 bytes changes
// nothing. The cEncWideBE seed is one no scan would choose for this text, so any write would show.
TEST(DetectEncoding, SwitchedOffScansDecideNothing) {
    std::string bytes = "# coding: cp1251\ncaf\xE9 au lait";
    MemoryStream s(bytes);
    TATFileEncoding enc = cEncWideBE;
    TEncConvId cp = eidCP1252;
    DetectedBom bom = DetectEncoding(s, enc, cp, false, false, 0, 0);
    EXPECT_FALSE(bom.found);
    EXPECT_EQ(enc, cEncWideBE);
    EXPECT_EQ(cp, eidCP1252);
}

} // namespace
} // namespace tavolin
