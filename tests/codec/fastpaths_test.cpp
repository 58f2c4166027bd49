// The fast paths (block validation, eight-at-a-time conversions) against plain
// references (a byte-by-byte validator, glibc's iconv), on random text with random damage.
#include "codec/codepages.h"
#include "codec/utf8.h"
#include "helpers.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <iconv.h>
#include <optional>
#include <random>
#include <string_view>

namespace tavolin {
namespace {

// The reference: the valid prefix that ends on a character boundary, and whether the
// rest is certainly invalid (rather than cut off by the end).
std::size_t Reference(std::string_view s, bool& bad) {
    std::size_t i = 0;
    bad = false;
    while (i < s.size()) {
        auto b = static_cast<unsigned char>(s[i]);
        if (b < 0x80) {
            ++i;
            continue;
        }
        int len = b >= 0xC2 && b <= 0xDF   ? 2
                  : b >= 0xE0 && b <= 0xEF ? 3
                  : b >= 0xF0 && b <= 0xF4 ? 4
                                           : 0;
        if (len == 0) {
            bad = true;
            return i;
        }
        char32_t cp = b & (len == 2 ? 0x1F : len == 3 ? 0x0F : 0x07);
        for (int k = 1; k < len; ++k) {
            if (i + k >= s.size()) {
                return i; // cut off: not decided yet... unless what is there is wrong
            }
            auto c = static_cast<unsigned char>(s[i + k]);
            if ((c & 0xC0) != 0x80) {
                bad = true;
                return i;
            }
            cp = cp << 6 | (c & 0x3F);
            // Judge the prefix as soon as it settles the range.
            if (k == 1 &&
                ((len == 3 && b == 0xE0 && c < 0xA0) || (len == 3 && b == 0xED && c > 0x9F) ||
                 (len == 4 && b == 0xF0 && c < 0x90) || (len == 4 && b == 0xF4 && c > 0x8F))) {
                bad = true;
                return i;
            }
        }
        if (cp == 0xFFFE || cp == 0xFFFF) {
            bad = true;
            return i;
        }
        i += static_cast<std::size_t>(len);
    }
    return i;
}

std::string RandomText(std::mt19937& rng) {
    static const char* const pieces[] = {
        "a",
        " ",
        "\n",
        "\xC3\xA9",
        "\xD0\x96",
        "\xE2\x82\xAC",
        "\xE6\x96\x87",
        "\xF0\x9F\x98\x80",
        "\xEF\xBF\xBD",
        "\xEF\xBF\xBE",
        "\xED\x9F\xBF",
        "\xED\xA0\x80",
        "\xF4\x8F\xBF\xBF",
        "\xF4\x90\x80\x80",
        "\xE0\xA0\x80",
        "\xE0\x9F\xBF",
        "\xC0\x80",
        "\xC2\x80",
        "\x80",
        "\xFF",
    };
    std::uniform_int_distribution<int> pick(0, 19);
    std::uniform_int_distribution<int> len(0, 120);
    std::string s;
    int n = len(rng);
    for (int i = 0; i < n; ++i) {
        // Mostly valid characters; the damaged ones now and then.
        int k = pick(rng);
        if (k >= 9 && pick(rng) < 17) {
            k = pick(rng) % 9;
        }
        s += pieces[k];
    }
    if (!s.empty() && pick(rng) < 5) {
        s.resize(s.size() - 1); // cut inside the last character, maybe
    }
    return s;
}

TEST(FastPaths, StrictValidationAgreesWithTheReference) {
    std::mt19937 rng(99);
    for (int i = 0; i < 200000; ++i) {
        std::string s = RandomText(rng);
        bool refBad = false;
        std::size_t refLen = Reference(s, refBad);
        bool bad = false;
        std::size_t len = utf8::ValidateStrict(s.data(), s.data() + s.size(), &bad);
        ASSERT_EQ(bad, refBad) << testing::ToHex(s);
        if (!bad) {
            ASSERT_EQ(len, refLen) << testing::ToHex(s);
        }
    }
}

std::optional<std::string> Iconv(const char* to, const char* from, std::string_view in) {
    iconv_t cd = ::iconv_open(to, from);
    std::string out(in.size() * 4 + 16, '\0');
    char* src = const_cast<char*>(in.data());
    std::size_t srcLeft = in.size();
    char* dst = out.data();
    std::size_t dstLeft = out.size();
    bool ok = ::iconv(cd, &src, &srcLeft, &dst, &dstLeft) != static_cast<std::size_t>(-1);
    ::iconv_close(cd);
    if (!ok || srcLeft != 0) {
        return std::nullopt;
    }
    out.resize(out.size() - dstLeft);
    return out;
}

// Text mostly of ASCII and two-byte letters, with now and then a longer character, a
// character cp1251 lacks, or a broken sequence.
std::string AlphabeticText(std::mt19937& rng) {
    static const char* const pieces[] = {
        "a",
        " ",
        "\n",
        "\xD0\x96",
        "\xD1\x8F",
        "\xD0\xB0",
        "\xD0\x81",
        "\xC2\xAB", // common
        "\xC3\xA9",
        "\xE2\x80\x94",
        "\xE6\x96\x87",
        "\xF0\x9F\x98\x80",
        "\xC0\x80",
        "\x80",
        "\xD0",
        "\xFF",
    };
    std::uniform_int_distribution<int> pick(0, 15);
    std::uniform_int_distribution<int> len(0, 64);
    std::string s;
    int n = len(rng);
    for (int i = 0; i < n; ++i) {
        int k = pick(rng);
        if (k >= 8 && pick(rng) < 14) {
            k = pick(rng) % 8;
        }
        s += pieces[k];
    }
    return s;
}

std::optional<std::string> Ours(std::string_view text, const EncodingState& s) {
    try {
        return EncodeText(text, s);
    } catch (const CodecError&) {
        return std::nullopt;
    }
}

TEST(FastPaths, EncodingAgreesWithIconv) {
    std::mt19937 rng(5);
    EncodingState utf16 = testing::FreshState();
    utf16.Encoding = cEncWideBE;
    utf16.UnicodeBom = false;
    EncodingState cp1251 = testing::FreshState();
    cp1251.Encoding = cEncAnsi;
    cp1251.CodePage = eidCP1251;
    for (int i = 0; i < 50000; ++i) {
        std::string text = AlphabeticText(rng);
        EXPECT_EQ(Ours(text, utf16), Iconv("UTF-16BE", "UTF-8", text)) << testing::ToHex(text);
        EXPECT_EQ(Ours(text, cp1251), Iconv("CP1251", "UTF-8", text)) << testing::ToHex(text);
    }
}

using namespace std::literals;

// Characters some targets lack, and damaged sequences.
const std::string_view kRare[] = {
    "\xE6\x96\x87"sv, "\xF0\x9F\x98\x80"sv, "\xE0\x9F\xBF"sv, "\xE0\xA0\x80"sv,
    "\xED\xA0\x80"sv, "\xC0\x80"sv,         "\xC1\xBF"sv,     "\x80"sv,
    "\xD0"sv,         "\xE2\x82"sv,         "\xFF"sv,         "\x00"sv,
};

// Long text for the 64-byte chunk encoders: runs of ASCII, two- and three-byte letters,
// and, at a rate that varies from text to text, characters some targets lack and
// damaged sequences, so that chunks pass and fail at every place.
std::string ChunkText(std::mt19937& rng) {
    static const std::string_view good[] = {
        "a"sv,        "word "sv,    "\n"sv,       "\xD0\x96"sv,     "\xD1\x8F"sv,
        "\xD0\xB0"sv, "\xD1\x91"sv, "\xC2\xAB"sv, "\xC3\xA9"sv,     "\xC3\x9F"sv,
        "\xD7\x90"sv, "\xCE\xB1"sv, "\xDF\xBF"sv, "\xE2\x80\x94"sv, "\xE2\x82\xAC"sv,
    };
    std::uniform_int_distribution<std::size_t> pickGood(0, std::size(good) - 1);
    std::uniform_int_distribution<std::size_t> pickRare(0, std::size(kRare) - 1);
    std::uniform_int_distribution<int> per1000(0, 999);
    const int rates[] = {0, 3, 30};
    int rate = rates[rng() % 3];
    int n = static_cast<int>(rng() % 300);
    std::string s;
    for (int i = 0; i < n; ++i) {
        s += per1000(rng) < rate ? kRare[pickRare(rng)] : good[pickGood(rng)];
    }
    return s;
}

// The simple path: every character (or byte that starts no character) on its own, too
// short for the chunk encoders.
std::optional<std::string> OneByOne(std::string_view text, TEncConvId id) {
    std::string out;
    const char* p = text.data();
    const char* end = p + text.size();
    try {
        while (p < end) {
            char32_t cp = 0;
            std::size_t len = std::max<std::size_t>(utf8::Get(p, end, cp), 1);
            out += EncodeFromUtf8(std::string_view(p, len), id);
            p += len;
        }
    } catch (const CodecError&) {
        return std::nullopt;
    }
    return out;
}

std::optional<std::string> Whole(std::string_view text, TEncConvId id) {
    try {
        return EncodeFromUtf8(text, id);
    } catch (const CodecError&) {
        return std::nullopt;
    }
}

TEST(FastPaths, ChunkEncodingAgreesWithTheSimplePath) {
    std::mt19937 rng(7);
    const TEncConvId targets[] = {eidCP1251, eidCP1252, eidCP1253, eidCP1255,
                                  eidCP866,  eidUCS2LE, eidUCS2BE};
    for (int i = 0; i < 20000; ++i) {
        std::string text = ChunkText(rng);
        for (TEncConvId id : targets) {
            ASSERT_EQ(Whole(text, id), OneByOne(text, id))
                << EncConvName(id) << ": " << testing::ToHex(text);
        }
    }
}

TEST(FastPaths, ChunkEncodingAgreesWithTheSimplePathAtEveryOffset) {
    const TEncConvId targets[] = {eidCP1251, eidCP1252, eidUCS2LE};
    for (std::string_view odd : kRare) {
        for (std::size_t at = 0; at < 200; ++at) {
            // The odd piece at every place of three chunks, after ASCII or two-byte letters.
            std::string ascii = std::string(at, 'a') + std::string(odd) + std::string(200, 'b');
            std::string letters = std::string(at % 2, 'a');
            while (letters.size() < at) {
                letters += "\xD0\x96";
            }
            letters += std::string(odd);
            while (letters.size() < 400) {
                letters += "\xD1\x8F";
            }
            for (const std::string& text : {ascii, letters}) {
                for (TEncConvId id : targets) {
                    ASSERT_EQ(Whole(text, id), OneByOne(text, id))
                        << EncConvName(id) << ": " << testing::ToHex(text);
                }
            }
        }
    }
}

// Text dense in the letters from first to last (in turn, a space after every seventh),
// at least n bytes long.
std::string Letters(char32_t first, char32_t last, std::size_t n) {
    std::string s;
    char buf[4];
    for (char32_t ch = first, k = 1; s.size() < n; ch = ch == last ? first : ch + 1, ++k) {
        s.append(buf, utf8::Put(ch, buf));
        if (k % 7 == 0) {
            s += ' ';
        }
    }
    return s;
}

// The blocks that convert letters by subtraction, with letters outside the subtraction
// ranges, letters the code page lacks and damaged sequences at every place of a few
// blocks and chunks.
TEST(FastPaths, LetterBlocksAgreeWithTheSimplePathAtEveryOffset) {
    struct Script {
        char32_t first;
        char32_t last;
    };
    const Script scripts[] = {
        {0x410, 0x44F}, // Russian: cp1251, cp866, KOI8-R
        {0xA0, 0xFF},   // Western: cp1252, ISO-8859-1
        {0x386, 0x3CE}, // Greek: cp1253
        {0x5D0, 0x5EA}, // Hebrew: cp1255
    };
    const std::string_view odd[] = {
        "\xD0\x81"sv, // Ё
        "\xD1\x91"sv, // ё
        "\xD0\x8F"sv, // U+040F, just before the Russian letters
        "\xD1\x90"sv, // U+0450, just after them
        "\xC2\x9F"sv, // U+009F, just before the Western letters
        "\xC4\x80"sv, // U+0100, just after them
        "\xC2\xAB"sv, // «
        "\xCE\x85"sv, // U+0385
        "\xD7\xAA"sv, // U+05EA
        "\xDF\xBF"sv, // U+07FF
        "\xC2\x80"sv, // U+0080
        "\xE2\x82\xAC"sv, "\xC0\x80"sv, "\xC1\xBF"sv,     "\xD0"sv,
        "\x80"sv,         "\xFF"sv,     "\xE0\x9F\xBF"sv, "\xF0\x9F\x98\x80"sv,
    };
    const TEncConvId targets[] = {eidCP1251, eidCP1252, eidCP1253, eidCP1255,
                                  eidCP866,  eidISO1,   eidKOI8R};
    for (const Script& script : scripts) {
        const std::string letters = Letters(script.first, script.last, 400);
        for (std::string_view piece : odd) {
            for (std::size_t at = 0; at < 150; ++at) {
                for (std::size_t shift : {0, 1}) {
                    // The letters cut at a character boundary at or after at, then the
                    // odd piece, then more letters (starting a byte on with shift: the
                    // first is then a broken sequence in a different place).
                    std::string text = letters.substr(0, at);
                    while (!text.empty() &&
                           (static_cast<unsigned char>(text.back()) & 0xC0) == 0xC0) {
                        text.pop_back();
                    }
                    text += piece;
                    text += letters.substr(shift * (at % 3), 250);
                    for (TEncConvId id : targets) {
                        ASSERT_EQ(Whole(text, id), OneByOne(text, id))
                            << EncConvName(id) << ": " << testing::ToHex(text);
                    }
                }
            }
        }
    }
}

TEST(FastPaths, Utf16DecodingAgreesWithIconv) {
    std::mt19937 rng(6);
    std::uniform_int_distribution<int> kind(0, 9);
    for (int i = 0; i < 50000; ++i) {
        std::string bytes;
        int n = static_cast<int>(rng() % 70);
        for (int k = 0; k < n; ++k) {
            int w = kind(rng);
            unsigned u = w < 4   ? 0x20 + rng() % 0x5F
                         : w < 8 ? 0x80 + rng() % 0x780
                                 : 0x800 + rng() % 0xC000;
            bytes += static_cast<char>(u & 0xFF);
            bytes += static_cast<char>(u >> 8);
        }
        EncodingState s = testing::FreshState();
        s.DetectOnLoad = false;
        s.Encoding = cEncWideLE;
        std::string text = testing::ReadBytes(bytes, s);
        std::optional<std::string> theirs = Iconv("UTF-8", "UTF-16LE", bytes);
        if (theirs) { // not when it holds a lone surrogate
            EXPECT_EQ(testing::ToHex(text), testing::ToHex(*theirs));
        }
    }
}

} // namespace
} // namespace tavolin
