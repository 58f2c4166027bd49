// Encoding UTF-8 text of ASCII, two-byte and three-byte characters 64 bytes at a time,
// with SSSE3. A chunk is first checked as a whole with one bit per byte (continuation
// bytes exactly where the lead bytes before them ask for them), so that where each
// character starts is known for every byte at once and the conversion has no chain from
// one character to the next. Each 16-byte block then gives one value per byte (the
// character that starts there), and a shuffle keeps the values of the bytes that start
// characters.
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

constexpr std::ptrdiff_t kChunk = 64;
// Bytes that must be there from a chunk's start: its 64, the two continuation bytes that
// may be due after it, and the 16-byte loads one byte on.
constexpr std::ptrdiff_t kChunkReach = 80;

// The kinds of the bytes of a chunk, one bit per byte.
struct Kinds {
    std::uint64_t cont = 0;  // 80..BF
    std::uint64_t lead2 = 0; // C2..DF
    std::uint64_t lead3 = 0; // E0..EF
    std::uint64_t other = 0; // C0, C1, F0..FF
};

__attribute__((target("ssse3,popcnt"), always_inline)) inline std::uint64_t Bits(__m128i m) {
    return static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(m)));
}

__attribute__((target("ssse3,popcnt"), always_inline)) inline __m128i Byte8(int b) {
    return _mm_set1_epi8(static_cast<char>(b));
}

__attribute__((target("ssse3,popcnt"), always_inline)) inline __m128i Top(__m128i v, int mask,
                                                                          int value) {
    return _mm_cmpeq_epi8(_mm_and_si128(v, Byte8(mask)), Byte8(value));
}

__attribute__((target("ssse3,popcnt"), always_inline)) inline Kinds Classify(const char* p) {
    Kinds k;
    for (int i = 0; i < 4; ++i) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i));
        std::uint64_t high = Bits(v);
        if (high == 0) {
            continue;
        }
        std::uint64_t cont = Bits(Top(v, 0xC0, 0x80));
        std::uint64_t lead2 = Bits(Top(v, 0xE0, 0xC0)) & ~Bits(Top(v, 0xFE, 0xC0));
        std::uint64_t lead3 = Bits(Top(v, 0xF0, 0xE0));
        int shift = 16 * i;
        k.cont |= cont << shift;
        k.lead2 |= lead2 << shift;
        k.lead3 |= lead3 << shift;
        k.other |= (high & ~(cont | lead2 | lead3)) << shift;
    }
    return k;
}

bool IsCont(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// Whether the chunk at p holds whole characters of one to three bytes, given the
// continuation bytes due at its start (carry: bits 0 and 1). On success, carry becomes
// those due at the start of the next chunk, which have been checked to be there.
// Three-byte characters are not checked for overlong forms here.
bool Whole(const Kinds& k, const char* p, std::uint64_t& carry) {
    std::uint64_t due = (k.lead2 << 1) | (k.lead3 << 1) | (k.lead3 << 2) | carry;
    if (k.other != 0 || k.cont != due) {
        return false;
    }
    std::uint64_t next =
        (k.lead2 >> 63) | (k.lead3 >> 63) | ((k.lead3 >> 62) & 1) | ((k.lead3 >> 63) << 1);
    if (((next & 1) != 0 && !IsCont(p[64])) || ((next & 2) != 0 && !IsCont(p[65]))) {
        return false;
    }
    carry = next;
    return true;
}

// For each set of lanes to keep (bit i: the 16-bit lane i), the shuffle that packs their
// bytes to the front; and for each set of bytes among eight, the shuffle that packs them.
struct Packs {
    std::array<std::array<std::uint8_t, 16>, 256> lanes{};
    std::array<std::array<std::uint8_t, 16>, 256> bytes{};
    Packs() {
        for (int mask = 0; mask < 256; ++mask) {
            lanes[mask].fill(0x80);
            bytes[mask].fill(0x80);
            int k = 0;
            for (int i = 0; i < 8; ++i) {
                if ((mask & (1 << i)) != 0) {
                    lanes[mask][2 * k] = static_cast<std::uint8_t>(2 * i);
                    lanes[mask][2 * k + 1] = static_cast<std::uint8_t>(2 * i + 1);
                    bytes[mask][k] = static_cast<std::uint8_t>(i);
                    ++k;
                }
            }
        }
    }
};

const Packs kPacks;

__attribute__((target("ssse3,popcnt"), always_inline)) inline __m128i
Pack(const std::array<std::uint8_t, 16>& shuffle, __m128i v) {
    return _mm_shuffle_epi8(v, _mm_loadu_si128(reinterpret_cast<const __m128i*>(shuffle.data())));
}

// The 16-bit lanes holding, for each byte of a half block, the byte before it (low) and
// the byte itself (high); give the character below U+0800 that would start there.
__attribute__((target("ssse3,popcnt"), always_inline)) inline __m128i Below800Units(__m128i x) {
    __m128i two = _mm_or_si128(_mm_srli_epi16(_mm_and_si128(x, _mm_set1_epi16(0x1F00)), 2),
                               _mm_and_si128(x, _mm_set1_epi16(0x3F)));
    __m128i notAscii = _mm_srai_epi16(x, 15);
    return _mm_or_si128(_mm_and_si128(notAscii, two),
                        _mm_andnot_si128(notAscii, _mm_srli_epi16(x, 8)));
}

__attribute__((target("ssse3,popcnt"))) std::size_t ToUtf16Ssse3(const char*& pRef, const char* end,
                                                                 bool bigEndian, char* out) {
    const char* p = pRef;
    char* o = out;
    std::uint64_t carry = 0;
    const __m128i swap = _mm_setr_epi8(1, 0, 3, 2, 5, 4, 7, 6, 9, 8, 11, 10, 13, 12, 15, 14);
    while (end - p >= kChunkReach) {
        __m128i v[4];
        for (int b = 0; b < 4; ++b) {
            v[b] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * b));
        }
        if (_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(v[0], v[1]), _mm_or_si128(v[2], v[3]))) ==
            0) {
            for (int b = 0; b < 4; ++b) { // all ASCII: widen
                _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 32 * b),
                                 bigEndian ? _mm_unpacklo_epi8(_mm_setzero_si128(), v[b])
                                           : _mm_unpacklo_epi8(v[b], _mm_setzero_si128()));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 32 * b + 16),
                                 bigEndian ? _mm_unpackhi_epi8(_mm_setzero_si128(), v[b])
                                           : _mm_unpackhi_epi8(v[b], _mm_setzero_si128()));
            }
            o += 128;
            p += kChunk;
            continue;
        }
        Kinds k = Classify(p);
        std::uint64_t next = carry;
        if (k.lead3 != 0 || !Whole(k, p, next)) {
            break;
        }
        std::uint64_t starts = ~k.cont;
        for (int b = 0; b < 4; ++b, starts >>= 16) {
            const char* q = p + 16 * b;
            __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
            auto lo = static_cast<unsigned>(starts & 0xFF);
            auto hi = static_cast<unsigned>((starts >> 8) & 0xFF);
            __m128i a;
            __m128i c;
            if (_mm_movemask_epi8(v) == 0) {
                a = _mm_unpacklo_epi8(v, _mm_setzero_si128());
                c = _mm_unpackhi_epi8(v, _mm_setzero_si128());
            } else {
                __m128i v1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q + 1));
                a = Pack(kPacks.lanes[lo], Below800Units(_mm_unpacklo_epi8(v1, v)));
                c = Pack(kPacks.lanes[hi], Below800Units(_mm_unpackhi_epi8(v1, v)));
            }
            if (bigEndian) {
                a = _mm_shuffle_epi8(a, swap);
                c = _mm_shuffle_epi8(c, swap);
            }
            _mm_storeu_si128(reinterpret_cast<__m128i*>(o), a);
            o += 2 * std::popcount(lo);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(o), c);
            o += 2 * std::popcount(hi);
        }
        carry = next;
        p += kChunk;
    }
    pRef = p + std::popcount(carry);
    return static_cast<std::size_t>(o - out) / 2;
}

// The byte of a three-byte character at q; 0 when the code page lacks it or the form is
// overlong.
std::uint8_t Byte3(const char* q, const ByteMap& map) {
    auto b = [q](int i) { return static_cast<char32_t>(static_cast<unsigned char>(q[i])); };
    char32_t cp = ((b(0) & 0x0F) << 12) | ((b(1) & 0x3F) << 6) | (b(2) & 0x3F);
    if (cp < 0x800) {
        return 0;
    }
    std::uint8_t page = map.pageOf[cp >> 8];
    return page == 0 ? 0 : map.pages[page - 1][cp & 0xFF];
}

__attribute__((target("ssse3,popcnt"))) std::size_t ToBytesSsse3(const char*& pRef, const char* end,
                                                                 const ByteMap& map, char* out) {
    const char* p = pRef;
    char* o = out;
    std::uint64_t carry = 0;
    alignas(16) std::uint16_t units[16];
    const std::uint8_t* below800 = map.below800; // kept in a register past the byte stores
    while (end - p >= kChunkReach) {
        Kinds k = Classify(p);
        std::uint64_t next = carry;
        if (!Whole(k, p, next)) {
            break;
        }
        char* chunkOut = o;
        unsigned missing = 0; // bit 8 set by a byte of 0 from the map
        for (int b = 0; b < 4; ++b) {
            const char* q = p + 16 * b;
            __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
            if (_mm_movemask_epi8(v) == 0) {
                _mm_storeu_si128(reinterpret_cast<__m128i*>(o), v);
                o += 16;
                continue;
            }
            // The bytes that start characters, packed; then the lead bytes among them
            // replaced by the map's bytes, each at its rank among the starts.
            auto starts = static_cast<unsigned>(~k.cont >> (16 * b)) & 0xFFFF;
            unsigned lo = starts & 0xFF;
            unsigned hi = starts >> 8;
            _mm_storeu_si128(reinterpret_cast<__m128i*>(o), Pack(kPacks.bytes[lo], v));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(o + std::popcount(lo)),
                             Pack(kPacks.bytes[hi], _mm_srli_si128(v, 8)));
            __m128i v1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q + 1));
            _mm_store_si128(reinterpret_cast<__m128i*>(units),
                            Below800Units(_mm_unpacklo_epi8(v1, v)));
            _mm_store_si128(reinterpret_cast<__m128i*>(units + 8),
                            Below800Units(_mm_unpackhi_epi8(v1, v)));
            for (auto m = static_cast<unsigned>(k.lead2 >> (16 * b)) & 0xFFFF; m != 0; m &= m - 1) {
                int j = std::countr_zero(m);
                unsigned byte = below800[units[j]];
                o[std::popcount(starts & ((1u << j) - 1))] = static_cast<char>(byte);
                missing |= byte - 1;
            }
            for (auto m = static_cast<unsigned>(k.lead3 >> (16 * b)) & 0xFFFF; m != 0; m &= m - 1) {
                int j = std::countr_zero(m);
                unsigned byte = Byte3(q + j, map);
                o[std::popcount(starts & ((1u << j) - 1))] = static_cast<char>(byte);
                missing |= byte - 1;
            }
            o += std::popcount(starts);
        }
        if ((missing & 0x100) != 0) {
            o = chunkOut; // the slow path reports the character
            break;
        }
        carry = next;
        p += kChunk;
    }
    pRef = p + std::popcount(carry);
    return static_cast<std::size_t>(o - out);
}

bool HaveSsse3() {
    static const bool have = __builtin_cpu_supports("ssse3") && __builtin_cpu_supports("popcnt");
    return have;
}

} // namespace

std::size_t Utf8ToUtf16Chunks(const char*& p, const char* end, bool bigEndian, char* out) {
    return HaveSsse3() ? ToUtf16Ssse3(p, end, bigEndian, out) : 0;
}

std::size_t Utf8ToBytesChunks(const char*& p, const char* end, const ByteMap& map, char* out) {
    return HaveSsse3() ? ToBytesSsse3(p, end, map, out) : 0;
}

#else

std::size_t Utf8ToUtf16Chunks(const char*&, const char*, bool, char*) {
    return 0;
}

std::size_t Utf8ToBytesChunks(const char*&, const char*, const ByteMap&, char*) {
    return 0;
}

#endif

} // namespace tavolin::utf8
