// Code page conversion: the names, the single-byte and double-byte tables, the
// user-defined areas, the system code pages and the error modes.
#include "codec/codepages.h"
#include "helpers.h"

#include <gtest/gtest.h>

namespace tavolin {
namespace {

using testing::Hex;
using testing::ToHex;
using M = ConvErrorMode;

// Every id's name maps back to that id. An unknown name gives back the second argument, as
// "latin2" and the upper-case "CP1251" show, while the cp932 to cp950 aliases are recognised.
TEST(CodePageByName, EveryNameAndTheAliases) {
    for (int i = 0; i < kEncConvIdCount; ++i) {
        auto id = static_cast<TEncConvId>(i);
        EXPECT_EQ(CodePageByName(EncConvName(id), eidCP1252), id) << EncConvName(id);
    }
    EXPECT_EQ(CodePageByName("cp932", eidUTF8), eidCP932);
    EXPECT_EQ(CodePageByName("cp936", eidUTF8), eidCP936);
    EXPECT_EQ(CodePageByName("cp949", eidUTF8), eidCP949);
    EXPECT_EQ(CodePageByName("cp950", eidUTF8), eidCP950);
    EXPECT_EQ(CodePageByName("latin2", eidCP1252), eidCP1252);
    EXPECT_EQ(CodePageByName("CP1251", eidUTF8), eidUTF8); // names are lower case
    EXPECT_EQ(EncConvName(eidCP932), "shift-jis");
    EXPECT_EQ(EncConvName(eidCPMac), "mac");
}

// The 32 single-byte pages, each checked below for all 256 byte values.
constexpr TEncConvId kSingleByte[] = {
    eidCP1250, eidCP1251, eidCP1252, eidCP1253, eidCP1254, eidCP1255, eidCP1256, eidCP1257,
    eidCP1258, eidCP437,  eidCP850,  eidCP852,  eidCP861,  eidCP865,  eidCP866,  eidCP874,
    eidISO1,   eidISO2,   eidISO3,   eidISO4,   eidISO5,   eidISO7,   eidISO9,   eidISO10,
    eidISO13,  eidISO14,  eidISO15,  eidISO16,  eidCPMac,  eidKOI8R,  eidKOI8U,  eidKOI8RU,
};

// Decoding one byte and encoding the result in cemRaise mode must give the byte back. So no byte
// fails in either direction, and no two bytes of a page decode to the same text.
TEST(SingleByte, EveryByteIsOneCharacterThatEncodesBack) {
    for (TEncConvId id : kSingleByte) {
        for (int b = 0; b < 256; ++b) {
            std::string byte(1, static_cast<char>(b));
            std::string text = DecodeToUtf8(byte, id, M::cemRaise);
            // For bytes from 0x80 up, the size is compared with itself, so only bytes below 0x80
            // must decode to exactly one byte. The two checks after it hold for every byte.
            ASSERT_EQ(text.size(), b < 0x80 ? 1u : text.size()) << EncConvName(id);
            ASSERT_GE(text.size(), 1u);
            ASSERT_LE(text.size(), 3u) << EncConvName(id) << " " << b;
            EXPECT_EQ(EncodeFromUtf8(text, id, M::cemRaise), byte)
                << EncConvName(id) << " byte " << b;
        }
    }
}

// One conversion to check. encode takes UTF-8 input to the page, and decode goes the other way.
// The input and the expected output are hex text, as Hex reads it.
struct Case {
    TEncConvId id;
    bool encode; // else decode
    std::string_view input;
    M mode;
    // An expectation that starts with "!" names the CodecError message instead of output.
    std::string_view expected; // hex; "!" followed by an error text when it fails
};

// The rows show the error modes: cemRaise throws, cemQuestionMark writes 3F for each character it
// cannot convert, cemSkip leaves that character out, and cemEmpty returns nothing at all. For
// CP932, a lone lead byte at the end is dropped even under cemRaise. A lead byte before 0A is
// dropped while the 0A stays, and a bad pair such as 81 20 counts as one character. eidUTF8BOM
// drops the first three bytes on decode and adds EF BB BF on encode.
const Case kCases[] = {
    // Single byte.
    {eidISO9, true, "C3 90", M::cemRaise, "!Cannot convert UTF8 to single byte"},
    {eidCP437, true, "C4 86", M::cemRaise, "!Cannot convert UTF8 to single byte"},
    {eidISO1, true, "E2 82 AC", M::cemQuestionMark, "3F"},
    {eidISO1, true, "E2 82 AC", M::cemRaise, "!Cannot convert UTF8 to single byte"},
    {eidISO1, true, "61 E2 82 AC 62", M::cemSkip, "61 62"},
    {eidISO1, true, "61 E2 82 AC 62", M::cemEmpty, ""},
    {eidISO1, true, "61 FF 62", M::cemQuestionMark, "61 3F 62"}, // not UTF-8
    {eidCP1252, false, "81 8D 8F 90 9D", M::cemRaise, "C2 81 C2 8D C2 8F C2 90 C2 9D"},
    {eidCP1252, true, "C3 A9", M::cemRaise, "E9"},
    {eidCP1251, false, "C0 FF", M::cemRaise, "D0 90 D1 8F"},
    {eidISO15, false, "A4", M::cemRaise, "E2 82 AC"},
    {eidKOI8U, false, "93 AE", M::cemRaise, "E2 8C A0 E2 95 9D"},
    {eidKOI8RU, false, "93 96 97 98 99 9B 9C 9D 9F AE BE", M::cemRaise,
     "E2 80 9C E2 80 9D E2 80 94 E2 84 96 E2 84 A2 C2 BB C2 AE C2 AB C2 A4 D1 9E D0 8E"},
    // Double byte with own tables.
    {eidCP932, false, "B1 41", M::cemRaise, "EF BD B1 41"},
    {eidCP932, true, "EF BD B1", M::cemRaise, "B1"},
    {eidCP932, false, "88 9F", M::cemRaise, "E4 BA 9C"},
    {eidCP932, true, "E4 BA 9C", M::cemRaise, "88 9F"},
    {eidCP932, false, "61 88", M::cemRaise, "61"},              // lone lead byte at the end
    {eidCP932, false, "88 0A 61", M::cemRaise, "0A 61"},        // lead byte before a line end
    {eidCP932, false, "81 20 61", M::cemQuestionMark, "3F 61"}, // both bytes used
    {eidCP932, false, "81 20", M::cemRaise, "!Cannot convert DBCS code page to UTF-8"},
    {eidCP932, false, "F0 40", M::cemRaise, "EE 80 80"}, // U+E000
    {eidCP932, false, "F9 FC", M::cemRaise, "EE 9D 97"}, // U+E757
    {eidCP932, false, "A0 FD FE FF", M::cemRaise, "EF A3 B0 EF A3 B1 EF A3 B2 EF A3 B3"},
    {eidCP932, true, "EE 80 80", M::cemRaise, "F0 40"}, // user-defined, back to its code
    {eidCP932, true, "E2 85 B0", M::cemRaise, "FA 40"}, // IBM extension, not EE EF
    {eidCP932, true, "EF BF A2", M::cemRaise, "81 CA"}, // U+FFE2 has three codes
    {eidCP936, false, "80", M::cemRaise, "E2 82 AC"},
    {eidCP936, true, "E2 82 AC", M::cemRaise, "80"},
    {eidCP936, false, "AA A1 F8 A1 A1 40", M::cemRaise, "EE 80 80 EE 88 B4 EE 93 86"},
    {eidCP936, false, "A2 AB FE A0", M::cemRaise, "EE 9D A6 EE A1 A4"}, // U+E766, U+E864
    {eidCP936, true, "E4 B8 AD", M::cemRaise, "D6 D0"},
    {eidCP949, false, "C9 A1 FE A1 FF", M::cemRaise, "EE 80 80 EE 81 9E EF A3 B7"},
    {eidCP949, false, "B0 A1", M::cemRaise, "EA B0 80"},
    {eidCP949, true, "EA B0 80", M::cemRaise, "B0 A1"},
    {eidCP950, false, "81 40 8E 40 C6 A1 FA 40 FE FE", M::cemRaise,
     "EE BA B8 EE 8C 91 EF 9A B1 EE 80 80 EE 8C 90"},
    {eidCP950, false, "A4 40", M::cemRaise, "E4 B8 80"},
    {eidCP950, true, "E4 B8 80", M::cemRaise, "A4 40"},
    {eidCP950, true, "F0 9F 98 80", M::cemSkip, ""},
    // System code pages.
    {eidGB2312, false, "A4 A1 0D 0A", M::cemRaise, "E3 81 81 0D 0A"},
    {eidGB2312, true, "E3 81 81", M::cemRaise, "A4 A1"},
    {eidGB2312, true, "EA B0 80", M::cemRaise, "!Cannot convert UTF-8 to DBCS code page"},
    {eidGB2312, true, "61 EA B0 80", M::cemQuestionMark, "61 3F"},
    {eidGB2312, false, "A4 61", M::cemQuestionMark, "3F 61"},
    {eidGB2312, false, "A4 61", M::cemRaise, "!Cannot convert DBCS code page to UTF-8"},
    {eidEUC_KR, false, "B0 A1", M::cemRaise, "EA B0 80"},
    {eidEUC_KR, true, "EA B0 80", M::cemRaise, "B0 A1"},
    {eidCNS, false, "C4 A1", M::cemRaise, "E4 B8 80"},
    {eidCNS, true, "E4 B8 80", M::cemRaise, "C4 A1"},
    // The Unicode forms as code pages.
    {eidUTF8BOM, false, "61 62 63 64", M::cemRaise, "64"},
    {eidUTF8BOM, false, "61 62", M::cemRaise, ""},
    {eidUTF8BOM, true, "61", M::cemRaise, "EF BB BF 61"},
    {eidUTF8, false, "FF 61", M::cemRaise, "FF 61"},
    {eidUCS2LE, false, "3D D8 00 DE 41 00 0A", M::cemRaise, "ED A0 BD ED B8 80 41"},
    {eidUCS2BE, true, "41 F0 9F 98 80 42", M::cemRaise, "00 41 00 42"},
};

// Runs each case and reports it by page name, direction and input hex. Both sides are compared in
// ToHex form, so spacing in the expectation does not matter. An expected error that does not come
// fails the first EXPECT, and an unexpected error fails the comparison in the catch. Only
// CodecError is caught.
TEST(Conversion, Cases) {
    for (const Case& c : kCases) {
        std::string input = Hex(c.input);
        std::string what = std::string(EncConvName(c.id)) + (c.encode ? " encode " : " decode ") +
                           std::string(c.input);
        try {
            std::string out =
                c.encode ? EncodeFromUtf8(input, c.id, c.mode) : DecodeToUtf8(input, c.id, c.mode);
            EXPECT_FALSE(c.expected.starts_with("!")) << what << " gave " << ToHex(out);
            EXPECT_EQ(ToHex(out), ToHex(Hex(c.expected))) << what;
        } catch (const CodecError& e) {
            EXPECT_EQ("!" + std::string(e.what()), c.expected) << what;
        }
    }
}

// Empty input stays empty in both directions for every id, so eidUTF8BOM adds no EF BB BF to an
// empty text.
TEST(Conversion, EmptyInputGivesEmptyOutput) {
    for (int i = 0; i < kEncConvIdCount; ++i) {
        auto id = static_cast<TEncConvId>(i);
        EXPECT_EQ(DecodeToUtf8("", id, M::cemRaise), "") << EncConvName(id);
        EXPECT_EQ(EncodeFromUtf8("", id, M::cemRaise), "") << EncConvName(id);
    }
}

TEST(Conversion, UserDefinedCharactersEncode) {
    // Every Private Use Area character that a code reads as can be written, as a code
    // that reads as the same character (the first of several codes for one character).
    for (TEncConvId id : {eidCP932, eidCP936, eidCP949, eidCP950}) {
        // Lead bytes run from 0x81 to 0xFE, and trail bytes from 0x40 to 0xFE.
        for (unsigned lead = 0x81; lead <= 0xFE; ++lead) {
            // A byte that decodes to something on its own in cemSkip mode is a single-byte
            // character of the page, not a lead byte, so its whole row is skipped.
            if (!DecodeToUtf8(std::string(1, static_cast<char>(lead)), id, M::cemSkip).empty()) {
                continue; // a character of its own, not a lead byte
            }
            for (unsigned trail = 0x40; trail <= 0xFE; ++trail) {
                std::string code{static_cast<char>(lead), static_cast<char>(trail)};
                std::string text;
                try {
                    // Pairs that throw under cemRaise are not codes of the page and are skipped.
                    text = DecodeToUtf8(code, id, M::cemRaise);
                } catch (const CodecError&) {
                    continue; // not a code of the page
                }
                // Reads the code point of a three-byte UTF-8 result: four bits from the first byte
                // and six from each of the others. EE 80 80, for example, gives 0xE000. Results of
                // any other length give 0, which the range check below leaves out.
                char32_t first = text.size() == 3 ? ((text[0] & 0x0F) << 12) |
                                                        ((text[1] & 0x3F) << 6) | (text[2] & 0x3F)
                                                  : 0;
                // Only results in the Private Use Area, E000 to F8FF, are checked.
                if (first >= 0xE000 && first <= 0xF8FF) {
                    // The code that is written may differ from the one that was read. Decoding it
                    // again must give the same character, and that is all the check compares.
                    std::string back = EncodeFromUtf8(text, id, M::cemRaise);
                    EXPECT_EQ(ToHex(DecodeToUtf8(back, id, M::cemRaise)), ToHex(text))
                        << EncConvName(id);
                }
            }
        }
    }
}

} // namespace
} // namespace tavolin
