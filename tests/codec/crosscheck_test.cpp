// The generated code page tables against glibc's iconv, wherever iconv has the code page.
// Every difference found is listed here with the reason for our choice:
// - single-byte: bytes a standard leaves unassigned (glibc refuses them) are U+0080 +
//   (byte - 0x80) here; Mac OS Roman C6 and F0 follow Apple's current table.
// - 932: identical to glibc's CP932, user-defined rows F0 to F9 and the code written
//   for characters with several codes (IBM extensions FA to FC rather than the NEC
//   selection ED and EE, as Windows does; Python's encoder picks ED/EE) included.
// - 936, 949: glibc has none of the user-defined areas; we give their Private Use Area
//   characters as Windows does.
// - 950: glibc has the user-defined rows C6A1 to C8FE but not 81 to A0 and FA to FE;
//   Python's cp950 has the ETEN kana and numbers at C6A1 to C7FC and C740 to C77E,
//   which neither Windows nor glibc has, so the generator leaves them out.
#include "codec/codepages.h"
#include "helpers.h"

#include <gtest/gtest.h>
#include <iconv.h>
#include <optional>

namespace tavolin {
namespace {

using testing::ToHex;

// Converts all of the input with iconv (flushing what it holds back), or nothing.
std::optional<std::string> Iconv(const char* to, const char* from, std::string_view in) {
    iconv_t cd = ::iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        return std::nullopt;
    }
    std::string out(in.size() * 4 + 16, '\0');
    char* src = const_cast<char*>(in.data());
    std::size_t srcLeft = in.size();
    char* dst = out.data();
    std::size_t dstLeft = out.size();
    bool ok = ::iconv(cd, &src, &srcLeft, &dst, &dstLeft) != static_cast<std::size_t>(-1) &&
              ::iconv(cd, nullptr, nullptr, &dst, &dstLeft) != static_cast<std::size_t>(-1);
    ::iconv_close(cd);
    if (!ok || srcLeft != 0) {
        return std::nullopt;
    }
    out.resize(out.size() - dstLeft);
    return out;
}

std::optional<std::string> Ours(std::string_view in, TEncConvId id, bool encode) {
    try {
        return encode ? EncodeFromUtf8(in, id, ConvErrorMode::cemRaise)
                      : DecodeToUtf8(in, id, ConvErrorMode::cemRaise);
    } catch (const CodecError&) {
        return std::nullopt;
    }
}

char32_t FirstCodePoint(std::string_view s) {
    auto b = [&](std::size_t i) { return static_cast<char32_t>(static_cast<unsigned char>(s[i])); };
    if (s.size() == 1) {
        return b(0);
    }
    if (s.size() == 2) {
        return (b(0) & 0x1F) << 6 | (b(1) & 0x3F);
    }
    return (b(0) & 0x0F) << 12 | (b(1) & 0x3F) << 6 | (b(2) & 0x3F);
}

struct SingleByteCheck {
    TEncConvId id;
    const char* iconvName;
    // Bytes where glibc differs: Mac OS Roman as Apple defines it since Mac OS 8.5
    // (C6 is INCREMENT U+2206, F0 the Apple logo U+F8FF); glibc keeps the older GREEK
    // CAPITAL DELTA and a private character of its own.
    std::vector<int> known;
};

TEST(CrossCheck, SingleByteTablesAgreeWithIconv) {
    const SingleByteCheck checks[] = {
        {eidCP1250, "CP1250", {}},
        {eidCP1251, "CP1251", {}},
        {eidCP1252, "CP1252", {}},
        {eidCP1253, "CP1253", {}},
        {eidCP1254, "CP1254", {}},
        {eidCP1255, "CP1255", {}},
        {eidCP1256, "CP1256", {}},
        {eidCP1257, "CP1257", {}},
        {eidCP1258, "CP1258", {}},
        {eidCP437, "CP437", {}},
        {eidCP850, "CP850", {}},
        {eidCP852, "CP852", {}},
        {eidCP861, "CP861", {}},
        {eidCP865, "CP865", {}},
        {eidCP866, "CP866", {}},
        {eidCP874, "CP874", {}},
        {eidISO1, "ISO-8859-1", {}},
        {eidISO2, "ISO-8859-2", {}},
        {eidISO3, "ISO-8859-3", {}},
        {eidISO4, "ISO-8859-4", {}},
        {eidISO5, "ISO-8859-5", {}},
        {eidISO7, "ISO-8859-7", {}},
        {eidISO9, "ISO-8859-9", {}},
        {eidISO10, "ISO-8859-10", {}},
        {eidISO13, "ISO-8859-13", {}},
        {eidISO14, "ISO-8859-14", {}},
        {eidISO15, "ISO-8859-15", {}},
        {eidISO16, "ISO-8859-16", {}},
        {eidCPMac, "MACINTOSH", {0xC6, 0xF0}},
        {eidKOI8R, "KOI8-R", {}},
        {eidKOI8U, "KOI8-U", {}},
        {eidKOI8RU, "KOI8-RU", {}},
    };
    for (const SingleByteCheck& c : checks) {
        for (int b = 0x80; b <= 0xFF; ++b) {
            std::string byte(1, static_cast<char>(b));
            std::string ours = *Ours(byte, c.id, false);
            std::optional<std::string> theirs = Iconv("UTF-8", c.iconvName, byte);
            if (std::find(c.known.begin(), c.known.end(), b) != c.known.end()) {
                EXPECT_NE(theirs, ours) << c.iconvName << " " << b << " now agrees";
            } else if (!theirs) {
                // Unassigned in the standard: our table gives the C1 control or Latin-1
                // character of the same number, which maps back to the byte.
                EXPECT_EQ(FirstCodePoint(ours), static_cast<char32_t>(b))
                    << c.iconvName << " " << b;
            } else {
                EXPECT_EQ(ToHex(ours), ToHex(*theirs)) << c.iconvName << " byte " << b;
            }
        }
    }
}

struct DbcsCheck {
    TEncConvId id;
    const char* iconvName;
    // Rows of the user-defined areas that glibc leaves unmapped; we give their Private
    // Use Area characters as Windows does.
    bool (*glibcLacksArea)(unsigned lead, unsigned trail);
};

bool NoArea(unsigned, unsigned) {
    return false;
}

// glibc maps none of 936's areas.
bool Cp936Areas(unsigned, unsigned) {
    return true;
}

bool Cp949Areas(unsigned lead, unsigned) {
    return lead == 0xC9 || lead == 0xFE;
}

// glibc has C6A1 to C8FE.
bool Cp950Areas(unsigned lead, unsigned) {
    return (lead >= 0x81 && lead <= 0xA0) || lead >= 0xFA;
}

const DbcsCheck kDbcs[] = {
    {eidCP932, "CP932", NoArea},
    {eidCP936, "CP936", Cp936Areas},
    {eidCP949, "CP949", Cp949Areas},
    {eidCP950, "CP950", Cp950Areas},
};

bool IsLead(TEncConvId id, unsigned b) {
    if (id == eidCP932) {
        return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
    }
    return b >= 0x81 && b <= 0xFE;
}

TEST(CrossCheck, DoubleByteTablesAgreeWithIconv) {
    for (const DbcsCheck& c : kDbcs) {
        int same = 0;
        for (unsigned lead = 0x81; lead <= 0xFE; ++lead) {
            if (!IsLead(c.id, lead)) {
                continue;
            }
            for (unsigned trail = 0x40; trail <= 0xFE; ++trail) {
                std::string code{static_cast<char>(lead), static_cast<char>(trail)};
                std::optional<std::string> ours = Ours(code, c.id, false);
                std::optional<std::string> theirs = Iconv("UTF-8", c.iconvName, code);
                if (ours && theirs) {
                    EXPECT_EQ(ToHex(*ours), ToHex(*theirs)) << c.iconvName << " " << ToHex(code);
                    ++same;
                } else if (ours) {
                    char32_t cp = FirstCodePoint(*ours);
                    EXPECT_TRUE(cp >= 0xE000 && cp <= 0xF8FF && c.glibcLacksArea(lead, trail))
                        << c.iconvName << " only ours: " << ToHex(code);
                } else {
                    EXPECT_FALSE(theirs) << c.iconvName << " only glibc: " << ToHex(code);
                }
            }
        }
        EXPECT_GT(same, 7000) << c.iconvName;
    }
}

TEST(CrossCheck, DoubleByteEncodingAgreesWithIconv) {
    // Every character of the tables is written with the code glibc writes.
    for (const DbcsCheck& c : kDbcs) {
        for (unsigned lead = 0x80; lead <= 0xFE; ++lead) {
            for (unsigned trail = 0x40; trail <= 0xFE; ++trail) {
                std::string code{static_cast<char>(lead), static_cast<char>(trail)};
                std::optional<std::string> text = Ours(code, c.id, false);
                if (!text || text->size() < 2 || text->size() > 3) {
                    continue;
                }
                char32_t cp = FirstCodePoint(*text);
                if (cp >= 0xE000 && cp <= 0xF8FF) {
                    continue;
                }
                std::optional<std::string> ours = Ours(*text, c.id, true);
                std::optional<std::string> theirs = Iconv(c.iconvName, "UTF-8", *text);
                ASSERT_TRUE(ours) << c.iconvName << " " << ToHex(code);
                EXPECT_EQ(ToHex(*ours), ToHex(theirs.value_or("none")))
                    << c.iconvName << " U+" << std::hex << static_cast<std::uint32_t>(cp);
            }
        }
    }
}

} // namespace
} // namespace tavolin
