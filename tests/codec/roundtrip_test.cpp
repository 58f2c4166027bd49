// Reading then writing without edits gives back the same bytes, for random inputs in
// every encoding, with and without a byte-order mark.
#include "codec/codepages.h"
#include "helpers.h"

#include <gtest/gtest.h>
#include <random>
#include <vector>

namespace tavolin {
namespace {

using testing::FreshState;
using testing::ReadBytes;
using testing::ToHex;

using Rng = std::mt19937;

// Both bounds are inclusive, so Pick(rng, 0, 9) yields one of ten values and Pick(rng, 0, 0)
// always yields 0.
int Pick(Rng& rng, int lo, int hi) {
    return std::uniform_int_distribution<int>(lo, hi)(rng);
}

// Random bytes with plenty of line breaks, ASCII and bytes of 0x80 and above.
std::string RandomBytes(Rng& rng, int maxLen) {
    // The length runs from 0 to maxLen inclusive, so empty inputs are generated too.
    std::string out(static_cast<std::size_t>(Pick(rng, 0, maxLen)), '\0');
    for (char& c : out) {
        // Ten kinds: 0 gives a carriage return, 1 a line feed, 2 to 5 printable ASCII, and 6 to 9
        // any byte. About four tenths of the bytes come from the full range, half of those at 0x80
        // or above.
        int kind = Pick(rng, 0, 9);
        c = static_cast<char>(kind == 0   ? '\r'
                              : kind == 1 ? '\n'
                              : kind < 6  ? Pick(rng, 0x20, 0x7E)
                                          : Pick(rng, 0, 255));
    }
    return out;
}

// A random code point, surrogates included, biased to line breaks and ASCII.
char32_t RandomCodePoint(Rng& rng) {
    // Nine cases. Case 3 gives lone surrogates, and cases 7 and 8 can also land in the surrogate
    // range, so unpaired units must survive the round trip.
    switch (Pick(rng, 0, 8)) {
    case 0:
        return Pick(rng, 0, 1) ? U'\r' : U'\n';
    case 1:
    case 2:
        return static_cast<char32_t>(Pick(rng, 0, 0x7F));
    case 3:
        return static_cast<char32_t>(Pick(rng, 0xD800, 0xDFFF));
    case 4:
        return static_cast<char32_t>(Pick(rng, 0x10000, 0x10FFFF));
    case 5:
    case 6:
        return static_cast<char32_t>(Pick(rng, 0x80, 0x7FF));
    default:
        return static_cast<char32_t>(Pick(rng, 0x80, 0xFFFF));
    }
}

// Appends the low size bytes of v, most significant first when bigEndian. For v = 0x1F600 and size
// 4 that is 00 01 F6 00 big-endian and 00 F6 01 00 little-endian.
void PutUnit(std::string& out, std::uint32_t v, int size, bool bigEndian) {
    for (int i = 0; i < size; ++i) {
        int shift = bigEndian ? 8 * (size - 1 - i) : 8 * i;
        out += static_cast<char>((v >> shift) & 0xFF);
    }
}

// The 32-bit marks are built with an explicit length because they contain zero bytes, which would
// end a plain literal early. The UTF-32LE mark starts with the UTF-16LE one.
std::string_view Mark(TATFileEncoding e) {
    switch (e) {
    case cEncUTF8:
        return "\xEF\xBB\xBF";
    case cEncWideLE:
        return "\xFF\xFE";
    case cEncWideBE:
        return "\xFE\xFF";
    case cEnc32LE:
        return std::string_view("\xFF\xFE\x00\x00", 4);
    case cEnc32BE:
        return std::string_view("\x00\x00\xFE\xFF", 4);
    default:
        return {};
    }
}

// Whether bytes would be taken for another encoding's mark.
bool StartsWithAMark(std::string_view bytes) {
    // Only encodings that have a mark are tried, so the empty view from the default case is never
    // tested here.
    for (TATFileEncoding e : {cEncUTF8, cEncWideLE, cEncWideBE, cEnc32LE, cEnc32BE}) {
        if (bytes.starts_with(Mark(e))) {
            return true;
        }
    }
    return false;
}

// Random bytes in a Unicode form: units of any value (UTF-8: any bytes at all).
std::string RandomUnicode(Rng& rng, TATFileEncoding e) {
    if (e == cEncUTF8) {
        return RandomBytes(rng, 80);
    }
    // Code units are 4 bytes for the 32-bit forms and 2 for the wide ones.
    int unit = (e == cEnc32LE || e == cEnc32BE) ? 4 : 2;
    bool big = e == cEncWideBE || e == cEnc32BE;
    std::string out;
    int n = Pick(rng, 0, 40);
    for (int i = 0; i < n; ++i) {
        char32_t cp = RandomCodePoint(rng);
        // Code points above the 16-bit range become a surrogate pair. U+1F600 minus 0x10000 is
        // 0xF600, giving 0xD800 + 0x3D = D83D and 0xDC00 + 0x200 = DE00.
        if (unit == 2 && cp >= 0x10000) {
            cp -= 0x10000;
            PutUnit(out, 0xD800 + (cp >> 10), 2, big);
            PutUnit(out, 0xDC00 + (cp & 0x3FF), 2, big);
        } else {
            // Surrogates drawn on their own are written as single units, unpaired.
            PutUnit(out, cp, unit, big);
        }
    }
    return out;
}

// Random text made of canonical codes of a double-byte or system code page.
std::string RandomCanonical(Rng& rng, TEncConvId id, const std::vector<std::string>& codes) {
    std::string out;
    int n = Pick(rng, 0, 40);
    for (int i = 0; i < n; ++i) {
        // One pick in four is a printable ASCII byte or a line feed; the rest are canonical codes.
        if (Pick(rng, 0, 3) == 0) {
            out += static_cast<char>(Pick(rng, 0, 1) ? Pick(rng, 0x20, 0x7E) : '\n');
        } else {
            // codes must not be empty; the caller asserts it holds more than 5000 entries.
            out +=
                codes[static_cast<std::size_t>(Pick(rng, 0, static_cast<int>(codes.size()) - 1))];
        }
    }
    (void)id;
    return out;
}

// Every one- and two-byte code that decodes to something that encodes back to it.
std::vector<std::string> CanonicalCodes(TEncConvId id) {
    std::vector<std::string> codes;
    // Only lead bytes from 0x80 are searched; ASCII is added separately by RandomCanonical.
    for (int lead = 0x80; lead <= 0xFF; ++lead) {
        std::string one(1, static_cast<char>(lead));
        std::string text = DecodeToUtf8(one, id, ConvErrorMode::cemSkip);
        // A lone byte counts when it decodes to non-empty text that encodes back to the same byte.
        // Its trail bytes are then not tried.
        if (!text.empty() && EncodeFromUtf8(text, id, ConvErrorMode::cemSkip) == one) {
            codes.push_back(one);
            continue;
        }
        // With cemSkip, a pair that does not decode gives text that either is empty or fails the
        // re-encode comparison, so it is left out.
        for (int trail = 0x40; trail <= 0xFE; ++trail) {
            std::string two{static_cast<char>(lead), static_cast<char>(trail)};
            text = DecodeToUtf8(two, id, ConvErrorMode::cemSkip);
            if (!text.empty() && EncodeFromUtf8(text, id, ConvErrorMode::cemSkip) == two) {
                codes.push_back(two);
            }
        }
    }
    return codes;
}

// The same state goes to both calls because reading can change its Encoding, and writing uses that
// result.
std::string ReadAndWrite(const std::string& bytes, EncodingState& state) {
    std::string text = ReadBytes(bytes, state);
    return EncodeText(text, state);
}

TEST(RoundTrip, RandomBytesWithDetection) {
    // A fixed seed lets a failing case number be rerun exactly.
    Rng rng(20240611);
    int checked = 0;
    for (int i = 0; i < 6000; ++i) {
        // Every tenth case allows up to 12000 bytes; the others allow up to 120.
        std::string bytes = RandomBytes(rng, i % 10 == 0 ? 12000 : 120);
        if (i % 7 == 0) {
            // Every seventh case gets a mark, cycling through encoding values 1 to 5 as i
            // advances.
            bytes.insert(0, Mark(static_cast<TATFileEncoding>(1 + i % 5)));
        }
        EncodingState state = FreshState();
        std::string back = ReadAndWrite(bytes, state);
        // What cannot come back: the odd bytes after the last whole unit of UTF-16/32,
        // and UTF-32 values beyond U+10FFFF.
        if (state.Encoding != cEncAnsi && state.Encoding != cEncUTF8) {
            continue;
        }
        ++checked;
        ASSERT_EQ(ToHex(back), ToHex(bytes)) << "case " << i << " " << GetEncodingName(state);
    }
    // At least 4000 of the 6000 cases must be detected as ANSI or UTF-8 and compared.
    EXPECT_GT(checked, 4000);
}

TEST(RoundTrip, EveryUnicodeFormWithAndWithoutMark) {
    Rng rng(7);
    for (TATFileEncoding e : {cEncUTF8, cEncWideLE, cEncWideBE, cEnc32LE, cEnc32BE}) {
        for (bool mark : {false, true}) {
            for (int i = 0; i < 800; ++i) {
                std::string body = RandomUnicode(rng, e);
                // A body without a mark that starts with mark bytes would be read as marked, so it
                // is skipped.
                if (!mark && StartsWithAMark(body)) {
                    continue;
                }
                std::string bytes = (mark ? std::string(Mark(e)) : std::string()) + body;
                EncodingState state = FreshState();
                // Detection is off and the encoding is fixed, so the bytes are read as e even when
                // they look like something else.
                state.DetectOnLoad = false;
                state.Encoding = e;
                std::string back = ReadAndWrite(bytes, state);
                ASSERT_EQ(ToHex(back), ToHex(bytes)) << "encoding " << e << " case " << i;
            }
        }
    }
}

TEST(RoundTrip, EverySingleByteCodePage) {
    Rng rng(11);
    // Runs through every conversion id from eidCP1250 upward. The double-byte and system pages
    // listed next are skipped here and tested from canonical codes instead, since random bytes
    // need not be valid for them.
    for (int id = eidCP1250; id < kEncConvIdCount; ++id) {
        auto cp = static_cast<TEncConvId>(id);
        if (cp == eidCP932 || cp == eidCP936 || cp == eidCP949 || cp == eidCP950 || cp == eidCNS ||
            cp == eidGB2312 || cp == eidEUC_KR) {
            continue;
        }
        for (int i = 0; i < 300; ++i) {
            std::string bytes = RandomBytes(rng, 100);
            if (StartsWithAMark(bytes)) {
                continue;
            }
            EncodingState state = FreshState();
            state.DetectOnLoad = false;
            state.Encoding = cEncAnsi;
            state.CodePage = cp;
            std::string back = ReadAndWrite(bytes, state);
            ASSERT_EQ(ToHex(back), ToHex(bytes)) << EncConvName(cp) << " case " << i;
        }
    }
}

TEST(RoundTrip, DoubleByteAndSystemCodePagesFromCanonicalCodes) {
    Rng rng(13);
    for (TEncConvId cp : {eidCP932, eidCP936, eidCP949, eidCP950, eidCNS, eidGB2312, eidEUC_KR}) {
        std::vector<std::string> codes = CanonicalCodes(cp);
        // This also guarantees a non-empty list for the random indexing in RandomCanonical.
        ASSERT_GT(codes.size(), 5000u) << EncConvName(cp);
        for (int i = 0; i < 300; ++i) {
            std::string bytes = RandomCanonical(rng, cp, codes);
            EncodingState state = FreshState();
            state.DetectOnLoad = false;
            state.Encoding = cEncAnsi;
            state.CodePage = cp;
            std::string back = ReadAndWrite(bytes, state);
            ASSERT_EQ(ToHex(back), ToHex(bytes)) << EncConvName(cp) << " case " << i;
        }
    }
}

} // namespace
} // namespace tavolin
