// Conversions between UTF-16 and UTF-8 for runs of characters below U+0800 (ASCII mixed
// with Latin, Greek, Cyrillic, Hebrew or Arabic letters), eight at a time with SSSE3.
// To UTF-8: every unit is widened to its two-byte form, and one shuffle drops the
// second byte of ASCII units. From UTF-8: the continuation bytes among the next nine
// choose a shuffle that puts each character's bytes into one 16-bit lane.
#include "codec/utf8.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define TAVOLIN_HAVE_BLOCKS 1
#endif

#include <array>
#include <bit>
#include <cstdint>

namespace tavolin::utf8 {

#if TAVOLIN_HAVE_BLOCKS

namespace {

// For each set of ASCII units (bit i: unit i is ASCII), the shuffle that keeps byte 2i
// of every unit and byte 2i + 1 of the others.
struct Shuffles {
    std::array<std::array<std::uint8_t, 16>, 256> table{};
    Shuffles() {
        for (int mask = 0; mask < 256; ++mask) {
            int k = 0;
            for (int i = 0; i < 8; ++i) {
                table[mask][k++] = static_cast<std::uint8_t>(2 * i);
                if ((mask & (1 << i)) == 0) {
                    table[mask][k++] = static_cast<std::uint8_t>(2 * i + 1);
                }
            }
            while (k < 16) {
                table[mask][k++] = 0x80; // zero
            }
        }
    }
};

const Shuffles kShuffles;

// For each set of continuation bytes among bytes 0 to 8 (bit j: byte j), the shuffle
// that puts the character starting at each byte j < 8 into a lane: [j, none] for a
// single byte, [j + 1, j] (low byte the continuation) for a two-byte character; and
// the number of characters.
struct Gathers {
    struct Entry {
        std::array<std::uint8_t, 16> shuffle;
        std::uint8_t count;
    };
    std::array<Entry, 512> table{};
    Gathers() {
        for (int mask = 0; mask < 512; ++mask) {
            Entry& e = table[mask];
            e.shuffle.fill(0x80);
            int lane = 0;
            for (int j = 0; j < 8; ++j) {
                if (mask & (1 << j)) {
                    continue; // a continuation byte, part of the character before
                }
                bool two = (mask & (1 << (j + 1))) != 0;
                e.shuffle[2 * lane] = static_cast<std::uint8_t>(two ? j + 1 : j);
                e.shuffle[2 * lane + 1] = static_cast<std::uint8_t>(two ? j : 0x80);
                ++lane;
            }
            e.count = static_cast<std::uint8_t>(lane);
        }
    }
};

const Gathers kGathers;

__attribute__((target("ssse3"))) std::size_t
Below800Ssse3(const unsigned char* in, std::size_t units, bool bigEndian, char*& outRef) {
    char* out = outRef;
    std::size_t i = 0;
    const __m128i swap = _mm_setr_epi8(1, 0, 3, 2, 5, 4, 7, 6, 9, 8, 11, 10, 13, 12, 15, 14);
    while (units - i >= 8) {
        __m128i u = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 2 * i));
        if (bigEndian) {
            u = _mm_shuffle_epi8(u, swap);
        }
        __m128i high = _mm_and_si128(u, _mm_set1_epi16(static_cast<short>(0xF800)));
        if (_mm_movemask_epi8(_mm_cmpeq_epi16(high, _mm_setzero_si128())) != 0xFFFF) {
            break;
        }
        // Two-byte form in memory order: lead 0xC0 | u >> 6, then 0x80 | u & 0x3F.
        __m128i lead = _mm_or_si128(_mm_srli_epi16(u, 6), _mm_set1_epi16(0xC0));
        __m128i cont = _mm_slli_epi16(
            _mm_or_si128(_mm_and_si128(u, _mm_set1_epi16(0x3F)), _mm_set1_epi16(0x80)), 8);
        __m128i ascii = _mm_cmpeq_epi16(
            _mm_and_si128(u, _mm_set1_epi16(static_cast<short>(0xFF80))), _mm_setzero_si128());
        __m128i wide = _mm_or_si128(_mm_and_si128(ascii, u),
                                    _mm_andnot_si128(ascii, _mm_or_si128(lead, cont)));
        int mask = _mm_movemask_epi8(_mm_packs_epi16(ascii, _mm_setzero_si128()));
        __m128i shuffle =
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(kShuffles.table[mask].data()));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_shuffle_epi8(wide, shuffle));
        out += 16 - std::popcount(static_cast<unsigned>(mask));
        i += 8;
    }
    outRef = out;
    return i;
}

// The UTF-16 units of the ASCII and two-byte characters that start among the next
// eight bytes at p (at least 16 bytes there), their count in count and the bytes they
// take in used; false when any of those bytes is something else.
__attribute__((target("ssse3"), always_inline)) inline bool Units(const char* p, __m128i& units,
                                                                  int& count, int& used) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    unsigned high = static_cast<unsigned>(_mm_movemask_epi8(v)) & 0x1FF;
    // Continuation bytes 80..BF and leads C0..DF among bytes 0 to 8; nothing of E0 and up.
    __m128i top2 = _mm_and_si128(v, _mm_set1_epi8(static_cast<char>(0xC0)));
    unsigned cont = static_cast<unsigned>(_mm_movemask_epi8(
                        _mm_cmpeq_epi8(top2, _mm_set1_epi8(static_cast<char>(0x80))))) &
                    0x1FF;
    __m128i top3 = _mm_and_si128(v, _mm_set1_epi8(static_cast<char>(0xE0)));
    unsigned lead = static_cast<unsigned>(_mm_movemask_epi8(
                        _mm_cmpeq_epi8(top3, _mm_set1_epi8(static_cast<char>(0xC0))))) &
                    0x1FF;
    // C0 and C1 would be overlong forms.
    __m128i low5 = _mm_and_si128(v, _mm_set1_epi8(0x1E));
    unsigned overlong =
        static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(low5, _mm_setzero_si128()))) & lead &
        0xFF;
    if (high != (cont | lead) || (cont & 1) != 0 || cont != ((lead << 1) & 0x1FF) ||
        overlong != 0) {
        return false;
    }
    const Gathers::Entry& e = kGathers.table[cont];
    __m128i lanes =
        _mm_shuffle_epi8(v, _mm_loadu_si128(reinterpret_cast<const __m128i*>(e.shuffle.data())));
    __m128i two = _mm_or_si128(_mm_srli_epi16(_mm_and_si128(lanes, _mm_set1_epi16(0x1F00)), 2),
                               _mm_and_si128(lanes, _mm_set1_epi16(0x3F)));
    __m128i ascii = _mm_cmpeq_epi16(
        _mm_and_si128(lanes, _mm_set1_epi16(static_cast<short>(0xFF80))), _mm_setzero_si128());
    units = _mm_or_si128(_mm_and_si128(ascii, lanes), _mm_andnot_si128(ascii, two));
    count = e.count;
    used = 8 + static_cast<int>((cont >> 8) & 1);
    return true;
}

__attribute__((target("ssse3"))) std::size_t FromUtf8Ssse3(const char*& pRef, const char* end,
                                                           bool bigEndian, char* out) {
    const char* p = pRef;
    std::size_t total = 0;
    const __m128i swap = _mm_setr_epi8(1, 0, 3, 2, 5, 4, 7, 6, 9, 8, 11, 10, 13, 12, 15, 14);
    __m128i units;
    int count = 0;
    int used = 0;
    while (end - p >= 16 && Units(p, units, count, used)) {
        if (bigEndian) {
            units = _mm_shuffle_epi8(units, swap);
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * total), units);
        p += used;
        total += static_cast<std::size_t>(count);
    }
    pRef = p;
    return total;
}

__attribute__((target("ssse3"))) std::size_t ToBytesSsse3(const char*& pRef, const char* end,
                                                          const std::uint8_t* table, char* out) {
    const char* p = pRef;
    std::size_t total = 0;
    __m128i units;
    int count = 0;
    int used = 0;
    while (end - p >= 16 && Units(p, units, count, used)) {
        // All eight lanes (the unused ones hold 0, which maps to 0).
        char* o = out + total;
        o[0] = static_cast<char>(table[_mm_extract_epi16(units, 0)]);
        o[1] = static_cast<char>(table[_mm_extract_epi16(units, 1)]);
        o[2] = static_cast<char>(table[_mm_extract_epi16(units, 2)]);
        o[3] = static_cast<char>(table[_mm_extract_epi16(units, 3)]);
        o[4] = static_cast<char>(table[_mm_extract_epi16(units, 4)]);
        o[5] = static_cast<char>(table[_mm_extract_epi16(units, 5)]);
        o[6] = static_cast<char>(table[_mm_extract_epi16(units, 6)]);
        o[7] = static_cast<char>(table[_mm_extract_epi16(units, 7)]);
        // A character the table lacks: byte 0 for a unit that is not 0.
        __m128i bytes = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(o)),
                                          _mm_setzero_si128());
        __m128i zero = _mm_setzero_si128();
        __m128i missing =
            _mm_andnot_si128(_mm_cmpeq_epi16(units, zero), _mm_cmpeq_epi16(bytes, zero));
        if (_mm_movemask_epi8(missing) != 0) {
            break;
        }
        p += used;
        total += static_cast<std::size_t>(count);
    }
    pRef = p;
    return total;
}

bool HaveSsse3() {
    static const bool have = __builtin_cpu_supports("ssse3");
    return have;
}

} // namespace

std::size_t Utf16Below800(const unsigned char* in, std::size_t units, bool bigEndian, char*& out) {
    return HaveSsse3() ? Below800Ssse3(in, units, bigEndian, out) : 0;
}

std::size_t Utf8Below800(const char*& p, const char* end, bool bigEndian, char* out) {
    return HaveSsse3() ? FromUtf8Ssse3(p, end, bigEndian, out) : 0;
}

std::size_t Utf8Below800ToBytes(const char*& p, const char* end, const std::uint8_t* table,
                                char* out) {
    return HaveSsse3() ? ToBytesSsse3(p, end, table, out) : 0;
}

#else

std::size_t Utf16Below800(const unsigned char*, std::size_t, bool, char*&) {
    return 0;
}

std::size_t Utf8Below800(const char*&, const char*, bool, char*) {
    return 0;
}

std::size_t Utf8Below800ToBytes(const char*&, const char*, const std::uint8_t*, char*) {
    return 0;
}

#endif

} // namespace tavolin::utf8
