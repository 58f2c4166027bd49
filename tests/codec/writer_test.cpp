// The writer: the bytes of a text in every encoding, and its errors.
#include "codec/codepages.h"
#include "helpers.h"

#include <gtest/gtest.h>
#include <vector>

namespace tavolin {
namespace {

using testing::FreshState;
using testing::Hex;
using testing::ToHex;

// One UTF-8 text and the state it is written with; bom sets both Utf8Bom and UnicodeBom.
struct WriteCase {
    std::string text;
    TATFileEncoding encoding;
    TEncConvId codePage;
    bool bom;
    std::string_view expected; // hex, or "!" and the error text
};

// As a worked case, "\xF0\x9F\x98\x80" is U+1F600: in UTF-32LE it is 00 F6 01 00, and in UTF-16LE
// it is the pair D83D DE00, written 3D D8 00 DE. With cEncAnsi the bom flag writes no mark, while
// eidUTF8BOM writes EF BB BF, except when the text is empty.
const WriteCase kWriteCases[] = {
    {"", cEncUTF8, eidCP1252, false, ""},
    {"", cEncUTF8, eidCP1252, true, "EF BB BF"},
    {"", cEncWideLE, eidCP1252, true, "FF FE"},
    {"", cEncAnsi, eidCP1252, true, ""},
    {"abc\n", cEncUTF8, eidCP1252, false, "61 62 63 0A"},
    {"a\r\nb\rc\n", cEncUTF8, eidCP1252, true, "EF BB BF 61 0D 0A 62 0D 63 0A"},
    {"A\r\n", cEncWideBE, eidCP1252, false, "00 41 00 0D 00 0A"},
    {"A\r\n", cEncWideLE, eidCP1252, false, "41 00 0D 00 0A 00"},
    {"A\r\n", cEnc32LE, eidCP1252, true, "FF FE 00 00 41 00 00 00 0D 00 00 00 0A 00 00 00"},
    {"A\r\n", cEnc32BE, eidCP1252, true, "00 00 FE FF 00 00 00 41 00 00 00 0D 00 00 00 0A"},
    {"\xF0\x9F\x98\x80", cEnc32LE, eidCP1252, false, "00 F6 01 00"},
    {"\xF0\x9F\x98\x80", cEncWideLE, eidCP1252, false, "3D D8 00 DE"},
    // Lone surrogates go back to the same units.
    {"\xED\xA0\x80"
     "A",
     cEncWideBE, eidCP1252, false, "D8 00 00 41"},
    {"\xED\xA0\xBD\xED\xB8\x80", cEnc32BE, eidCP1252, false, "00 00 D8 3D 00 00 DE 00"},
    {"\xED\xA0\x80", cEncUTF8, eidCP1252, false, "ED A0 80"},
    {"a\xFF", cEncWideLE, eidCP1252, false, "!UTF-8 decode error"},
    {"\xC3\xA9", cEncAnsi, eidCP1252, false, "E9"},
    {"\xE2\x82\xAC", cEncAnsi, eidISO1, false, "!Cannot convert UTF8 to single byte"},
    {"\xE4\xB8\x80", cEncAnsi, eidCP1252, false, "!Cannot convert UTF8 to single byte"},
    {"\xE3\x81\x82", cEncAnsi, eidCP932, false, "82 A0"},
    {"\xEA\xB0\x80", cEncAnsi, eidCP932, false, "!Cannot convert UTF-8 to DBCS code page"},
    {"\xEA\xB0\x80", cEncAnsi, eidGB2312, false, "!Cannot convert UTF-8 to DBCS code page"},
    // Unicode forms named as code pages write as those forms, the mark once.
    {"a\nb", cEncAnsi, eidUTF8BOM, false, "EF BB BF 61 0A 62"},
    {"", cEncAnsi, eidUTF8BOM, false, ""},
    {"\xF0\x9F\x98\x80", cEncAnsi, eidUCS2LE, false, "3D D8 00 DE"},
    {"a", static_cast<TATFileEncoding>(7), eidCP1252, false, "!Unknown encoding on saving"},
};

TEST(EncodeText, Cases) {
    for (const WriteCase& c : kWriteCases) {
        // Starts from FreshState so that only the four fields a case names differ between cases.
        EncodingState s = FreshState();
        s.Encoding = c.encoding;
        s.CodePage = c.codePage;
        s.Utf8Bom = c.bom;
        s.UnicodeBom = c.bom;
        try {
            // A case that does not throw must not expect an error, and one that throws must expect
            // "!" followed by the message; passing both sides through ToHex compares the bytes and
            // ignores spacing in the table.
            std::string bytes = EncodeText(c.text, s);
            EXPECT_EQ(ToHex(bytes), ToHex(Hex(c.expected))) << ToHex(c.text);
            EXPECT_FALSE(c.expected.starts_with("!")) << ToHex(c.text);
        } catch (const CodecError& e) {
            EXPECT_EQ("!" + std::string(e.what()), c.expected) << ToHex(c.text);
        }
    }
}

// The percentages are the fractions rounded down: 65,536 / 300,001 is 21.8 % and 196,608 / 300,001
// is 65.5 %.
TEST(EncodeText, ReportsProgressEvery131072Lines) {
    // Lines 65,536 and 196,608 of 300,001: 21 % and 65 %, then 0 at the end, whatever
    // the endings and however the pieces cut them.
    for (std::string_view line : {"a\n", "abc\r\n", "abcdef\r"}) {
        std::string text;
        for (int i = 0; i < 300000; ++i) {
            text += line;
        }
        EncodingState s = FreshState();
        s.Encoding = cEncWideLE;
        // With no mark, there are no FF FE bytes to add to the size checked below.
        s.UnicodeBom = false;
        std::vector<int> progress;
        std::string bytes = EncodeText(text, s, [&](int p) { progress.push_back(p); });
        // Each ASCII byte, line endings included, becomes one two-byte UTF-16 unit, so the output
        // is exactly twice the text.
        EXPECT_EQ(bytes.size(), text.size() * 2);
        EXPECT_EQ(progress, (std::vector<int>{21, 65, 0})) << ToHex(line);
    }
}

} // namespace
} // namespace tavolin
