// Files that save back byte for byte although some of their bytes are no text: a
// dangling part of a UTF-16 or UTF-32 unit at the end, and bytes that the system's
// double-byte code page cannot read, whatever the locale.
#include "codec/codepages.h"
#include "helpers.h"

#include <gtest/gtest.h>
#include <random>

namespace tavolin {
namespace {

using testing::FreshState;
using testing::Hex;
using testing::ReadBytes;
using testing::ToHex;

// Reads the bytes as a file is opened and writes them back unedited.
std::string Back(std::string_view bytes, EncodingState& state) {
    std::string text = ReadBytes(bytes, state);
    return EncodeText(text, state);
}

TEST(Lossless, DanglingPartsOfAUnitAreKept) {
    struct Case {
        const char* bytes;
        const char* name;
        const char* text;
    };
    const Case cases[] = {
        {"FF FE 61 00 62", "UTF-16 LE with BOM", "a"},
        {"FE FF 00 61 00", "UTF-16 BE with BOM", "a"},
        {"FF FE 61", "UTF-16 LE with BOM", ""},
        {"FF FE 00 00 61 00 00 00 0A", "UTF-32 LE with BOM", "a"},
        {"00 00 FE FF 00 00 00 61 00 00 0A", "UTF-32 BE with BOM", "a"},
        {"FF FE 00 00 61 00 00 00 0A 00 00", "UTF-32 LE with BOM", "a"},
    };
    for (const Case& c : cases) {
        std::string bytes = Hex(c.bytes);
        EncodingState s = FreshState();
        std::string text = ReadBytes(bytes, s);
        EXPECT_EQ(GetEncodingName(s), c.name) << c.bytes;
        EXPECT_EQ(text, c.text) << c.bytes;
        EXPECT_EQ(ToHex(EncodeText(text, s)), ToHex(bytes)) << c.bytes;
        // Edits keep the dangling bytes at the end; another encoding drops them.
        ASSERT_FALSE(s.TrailingBytes.empty()) << c.bytes;
        EXPECT_TRUE(EncodeText(text + "b", s).ends_with(s.TrailingBytes)) << c.bytes;
        SetEncodingName(s, "UTF-8");
        EXPECT_EQ(EncodeText(text, s), text) << c.bytes;
    }
}

TEST(Lossless, UnitsThatAreNoCharactersAreKept) {
    struct Case {
        const char* bytes;
        const char* name;
    };
    const Case cases[] = {
        // UTF-16 LE text whose first character is U+0000 reads as UTF-32 LE.
        {"FF FE 00 00 48 00 69 00 0A 00", "UTF-32 LE with BOM"},
        {"FF FE 00 00 00 00 11 00 61 00 00 00 FF FF FF FF", "UTF-32 LE with BOM"},
        {"00 00 FE FF 80 00 00 41 00 00 00 0A", "UTF-32 BE with BOM"},
        // Surrogates alone, in a pair, and in the range that stands for bytes.
        {"FF FE 00 00 3D D8 00 00 00 DE 00 00 41 DC 00 00 00 DC 00 00", "UTF-32 LE with BOM"},
        {"00 00 FE FF 00 00 DC FF 00 00 DC 80 00 00 DC 80 00 00 DC 80", "UTF-32 BE with BOM"},
    };
    for (const Case& c : cases) {
        const std::string bytes = Hex(c.bytes);
        EncodingState s = FreshState();
        const std::string text = ReadBytes(bytes, s);
        EXPECT_EQ(GetEncodingName(s), c.name) << c.bytes;
        EXPECT_EQ(text.find("\xEF\xBF\xBD"), std::string::npos) << c.bytes; // no U+FFFD
        EXPECT_EQ(ToHex(EncodeText(text, s)), ToHex(bytes)) << c.bytes;
    }
    // A unit beyond Unicode shows as the escapes of its bytes; fewer than four of them
    // (after an edit) are written as the surrogates they are.
    EncodingState s = FreshState();
    const std::string text = ReadBytes(Hex("FF FE 00 00 48 00 69 00"), s);
    EXPECT_EQ(ToHex(text), "ED B1 88 ED B0 80 ED B1 A9 ED B0 80");
    EXPECT_EQ(ToHex(EncodeText(text.substr(3), s)),
              "FF FE 00 00 00 DC 00 00 69 DC 00 00 00 DC 00 00");
    // Groups of four survive the pieces the writer encodes a large text in.
    std::string big = Hex("FF FE 00 00");
    for (int i = 0; i < 300'000; ++i) {
        big += Hex(i % 3 == 0 ? "61 00 00 00" : "00 00 00 80");
    }
    EncodingState b = FreshState();
    EXPECT_TRUE(Back(big, b) == big);
}

TEST(Lossless, AnEmptyFileKeepsTheLineEnding) {
    for (TATLineEnds end : {cEndUnix, cEndMac, cEndWin}) {
        EncodingState s = FreshState();
        s.DefaultLineEnd = end;
        ReadBytes("", s);
        EXPECT_EQ(s.DefaultLineEnd, end);
        ReadBytes("\xEF\xBB\xBF", s);
        EXPECT_EQ(s.DefaultLineEnd, end);
    }
    EncodingState s = FreshState();
    s.DefaultLineEnd = cEndMac;
    ReadBytes("a", s); // a line without an ending
    EXPECT_EQ(s.DefaultLineEnd, cEndWin);
}

// The system code page of each locale that has a double-byte one.
struct LocaleCase {
    const char* locale;
    TEncConvId codePage;
};
const LocaleCase kLocales[] = {
    {"ja_JP.UTF-8", eidCP932},
    {"zh_CN.UTF-8", eidCP936},
    {"ko_KR.UTF-8", eidCP949},
    {"zh_TW.UTF-8", eidCP950},
};

// Sets the system code page for one test and puts cp1252 back afterwards.
class SystemCodePage {
public:
    explicit SystemCodePage(TEncConvId id) { EditorOptions().DefaultCodePage = id; }
    ~SystemCodePage() { EditorOptions().DefaultCodePage = eidCP1252; }
};

TEST(Lossless, BrokenDoubleByteFilesSaveBack) {
    // Shift-JIS with a lead byte before a line break, a lead byte at the very end, a
    // code outside the table, a trail byte alone, and bytes that no table has.
    const std::string broken = Hex("82 A0 82 0A 81 7F 41 85 40 0D 0A FF 80 FD 20 82 A2 82");
    for (const LocaleCase& c : kLocales) {
        ASSERT_EQ(CodePageForLocale(c.locale), c.codePage);
        SystemCodePage page(c.codePage);
        EncodingState s = FreshState();
        s.CodePage = c.codePage;
        std::string text = ReadBytes(broken, s);
        EXPECT_EQ(s.Encoding, cEncAnsi) << c.locale;
        EXPECT_EQ(s.CodePage, c.codePage) << c.locale;
        EXPECT_EQ(text.find('?'), std::string::npos) << c.locale;
        EXPECT_EQ(ToHex(EncodeText(text, s)), ToHex(broken)) << c.locale;
    }
    // A byte that cannot be read shows as its escape, U+DC00 plus the byte.
    SystemCodePage page(eidCP932);
    EncodingState s = FreshState();
    s.CodePage = eidCP932;
    EXPECT_EQ(ToHex(ReadBytes(Hex("82 A0 82 0A"), s)), "E3 81 82 ED B2 82 0A");
}

TEST(Lossless, EveryEucTwCodeSavesBack) {
    // Plane 1 has a two-byte and a four-byte form (8E A1 xx xx); iconv writes both as
    // two bytes, so the four-byte form reads as escapes. The other planes have only
    // four-byte codes. Codes iconv cannot read are escapes too.
    std::string all;
    for (int plane : {0, 0xA1, 0xA2, 0xA3}) {
        for (int a = 0xA1; a <= 0xFE; ++a) {
            for (int b = 0xA1; b <= 0xFE; ++b) {
                if (plane != 0) {
                    all += '\x8E';
                    all += static_cast<char>(plane);
                }
                all += static_cast<char>(a);
                all += static_cast<char>(b);
                all += '\n';
            }
        }
    }
    for (const std::string& bytes : {all, Hex("41 8E A1 A4"), Hex("8E A2 A1 A1 8E")}) {
        EncodingState s = FreshState();
        s.DetectOnLoad = false;
        s.Encoding = cEncAnsi;
        s.CodePage = eidCNS;
        EXPECT_TRUE(Back(bytes, s) == bytes) << ToHex(bytes.substr(0, 16));
        EXPECT_EQ(s.CodePage, eidCNS);
    }
    EncodingState s = FreshState();
    s.DetectOnLoad = false;
    s.Encoding = cEncAnsi;
    s.CodePage = eidCNS;
    EXPECT_EQ(ToHex(ReadBytes(Hex("A4 A1 8E A1 A4 A1"), s)),
              "EF BC 90 ED B2 8E ED B2 A1 ED B2 A4 ED B2 A1");
    // A character of another plane is read as itself.
    EXPECT_EQ(ReadBytes(Hex("8E A2 A1 A1"), s).find("\xED\xB2"), std::string::npos);
}

TEST(Lossless, RandomBinarySavesBack) {
    std::mt19937 rng(20261214);
    for (const LocaleCase& c : kLocales) {
        SystemCodePage page(c.codePage);
        for (int run = 0; run < 200; ++run) {
            std::string bytes(static_cast<std::size_t>(rng() % 3000), '\0');
            for (char& b : bytes) {
                b = static_cast<char>(rng());
            }
            EncodingState s = FreshState();
            s.CodePage = c.codePage;
            std::string back = Back(bytes, s);
            EXPECT_TRUE(back == bytes)
                << c.locale << " run " << run << " read as " << GetEncodingName(s);
        }
    }
}

TEST(Lossless, EscapesOnlyInFiles) {
    // The conversion functions keep their own rules for what they cannot convert.
    EXPECT_EQ(ToHex(DecodeToUtf8(Hex("81 7F"), eidCP932, ConvErrorMode::cemQuestionMark)), "3F");
    EXPECT_THROW(EncodeFromUtf8("\xED\xB2\x82", eidCP932, ConvErrorMode::cemRaise), CodecError);
}

} // namespace
} // namespace tavolin
