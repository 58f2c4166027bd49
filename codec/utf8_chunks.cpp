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

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>

namespace tavolin::utf8 {

// Shorter runs are left out: testing every block for them would cost more than they save.
constexpr int kMinRun = 8;

std::array<LinearRun, 2> FindLinearRuns(const std::uint8_t* below800) {
    std::array<LinearRun, 2> best{};
    int cp = 0x80;
    while (cp < 0x800) {
        if (below800[cp] == 0) {
            ++cp;
            continue;
        }
        int first = cp;
        int delta = cp - below800[cp];
        while (cp < 0x800 && below800[cp] != 0 && cp - below800[cp] == delta) {
            ++cp;
        }
        LinearRun run{static_cast<std::int16_t>(first), static_cast<std::int16_t>(cp - first),
                      static_cast<std::int16_t>(delta)};
        if (run.count < kMinRun) {
            continue;
        }
        if (run.count > best[0].count) {
            best[1] = best[0];
            best[0] = run;
        } else if (run.count > best[1].count) {
            best[1] = run;
        }
    }
    return best;
}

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

// A linear run as vectors of 16-bit lanes.
struct RunLanes {
    __m128i first;
    __m128i count;
    __m128i delta;
};

__attribute__((target("ssse3,popcnt"), always_inline)) inline RunLanes Lanes(const LinearRun& r) {
    return RunLanes{_mm_set1_epi16(r.first), _mm_set1_epi16(r.count), _mm_set1_epi16(r.delta)};
}

// All ones in the lanes whose character lies in the run.
__attribute__((target("ssse3,popcnt"), always_inline)) inline __m128i In(__m128i units,
                                                                         const RunLanes& r) {
    __m128i d = _mm_sub_epi16(units, r.first); // characters are below U+0800: no overflow
    return _mm_and_si128(_mm_cmpgt_epi16(d, _mm_set1_epi16(-1)), _mm_cmplt_epi16(d, r.count));
}

// The two-byte character at q.
inline unsigned Char2(const char* q) {
    return (static_cast<unsigned>(static_cast<unsigned char>(q[0]) & 0x1F) << 6) |
           (static_cast<unsigned char>(q[1]) & 0x3F);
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

// A linear run for the blocks of bytes: a character of the run has its lead byte at most
// two above that of the run's first, which makes its offset in the run fit a byte.
struct RunBytes {
    __m128i lead;    // the lead byte of first (E0 for no run: no block passed on has it)
    __m128i offsets; // by lead byte above that of first (0..2; 3: further): the offset of
                     // the character with the low bits 0 in the run, less 256 if negative;
                     // 128 for 3, which puts every character out of the run
    __m128i last;    // count - 1, at most 127
    __m128i base;    // the byte of first
};

__attribute__((target("ssse3,popcnt"), always_inline)) inline RunBytes
ByteLanes(const LinearRun& r) {
    int count = std::min<int>(r.count, 128);
    int low = r.first & 0x3F;
    auto byte = [](int b) { return _mm_set1_epi8(static_cast<char>(b)); };
    return RunBytes{byte(count == 0 ? 0xE0 : 0xC0 + (r.first >> 6)),
                    _mm_setr_epi8(static_cast<char>(-low), static_cast<char>(64 - low),
                                  static_cast<char>(128 - low), static_cast<char>(128), 0, 0, 0, 0,
                                  0, 0, 0, 0, 0, 0, 0, 0),
                    byte(std::max(count, 1) - 1), byte(r.first - r.delta)};
}

// All ones in the lanes of a block of ASCII, lead bytes below E0 and continuation bytes
// (v) whose two-byte character, with the low bits of the byte after it (lo), lies in the
// run; bytes gets their bytes. ASCII and continuation bytes are far below a lead byte.
// The offset in the run of a character with its lead byte 0..2 above the first's is
// between -63 and 191, which as a byte is at most last only in the run.
__attribute__((target("ssse3,popcnt"), always_inline)) inline __m128i
InRun(__m128i v, __m128i lo, const RunBytes& r, __m128i& bytes) {
    __m128i above = _mm_min_epu8(_mm_sub_epi8(v, r.lead), Byte8(3));
    __m128i d = _mm_add_epi8(_mm_shuffle_epi8(r.offsets, above), lo);
    bytes = _mm_add_epi8(d, r.base);
    return _mm_cmpeq_epi8(_mm_min_epu8(d, r.last), d);
}

// Bytes that must be there from a block's start: the loads one byte on and the stores of
// the output, which may reach 24 bytes past its position (never ahead of the text's).
constexpr std::ptrdiff_t kBlockReach = 32;

// Converts 16-byte blocks (and the continuation byte a block's last character may need
// from after it) of ASCII and two-byte characters: the characters in the runs by
// subtraction, the others through the table. Stops before a block with anything else,
// an overlong form or a character the code page lacks.
__attribute__((target("ssse3,popcnt"), always_inline)) inline void
BlocksToBytes(const char*& pRef, const char* end, const std::uint8_t* below800,
              const RunBytes& run0, const RunBytes& run1, bool haveRun1, char*& oRef) {
    const char* p = pRef;
    char* o = oRef;
    unsigned carry = 0; // 1: the block starts with the end of the last one's last character
    while (end - p >= kBlockReach) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        auto high = static_cast<unsigned>(_mm_movemask_epi8(v));
        if (high == 0) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(o), v);
            o += 16;
            p += 16;
            continue;
        }
        auto cont = static_cast<unsigned>(_mm_movemask_epi8(Top(v, 0xC0, 0x80)));
        unsigned lead = high & ~cont;
        // Signed: E0..FF and ASCII.
        auto e0 = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpgt_epi8(v, Byte8(0xDF))));
        // Lead bytes below E0, each followed by one continuation byte.
        unsigned after = static_cast<unsigned>(!IsCont(p[16])) & (lead >> 15);
        if (((high & e0) | (cont ^ (((lead << 1) | carry) & 0xFFFF)) | after) != 0) {
            break;
        }
        __m128i v1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 1));
        __m128i lo = _mm_and_si128(v1, Byte8(0x3F));
        __m128i bytes;
        __m128i in = InRun(v, lo, run0, bytes);
        // The bytes of the characters in the runs, the others as they are (ASCII; the
        // rest is dropped or replaced below).
        __m128i res = _mm_or_si128(_mm_and_si128(in, bytes), _mm_andnot_si128(in, v));
        unsigned rest = lead & ~static_cast<unsigned>(_mm_movemask_epi8(in));
        if (haveRun1) {
            in = InRun(v, lo, run1, bytes);
            res = _mm_or_si128(_mm_and_si128(in, bytes), _mm_andnot_si128(in, res));
            rest &= ~static_cast<unsigned>(_mm_movemask_epi8(in));
        }
        unsigned starts = ~cont & 0xFFFF;
        unsigned lo8 = starts & 0xFF;
        _mm_storeu_si128(reinterpret_cast<__m128i*>(o), Pack(kPacks.bytes[lo8], res));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(o + std::popcount(lo8)),
                         Pack(kPacks.bytes[starts >> 8], _mm_srli_si128(res, 8)));
        // The first character outside the runs through the table without a branch (with
        // none, j is 16 and the byte lands where the next block's output starts); any
        // others one by one. Bit 31 of missing is set by an overlong form or a byte of 0.
        auto j = static_cast<unsigned>(std::countr_zero(rest | 0x10000u));
        unsigned ch = Char2(p + j);
        unsigned byte = below800[ch];
        o[std::popcount(starts & ((1u << j) - 1))] = static_cast<char>(byte);
        unsigned missing = rest == 0 ? 0 : (byte - 1) | (ch - 0x80);
        for (unsigned m = rest & (rest - 1); m != 0; m &= m - 1) {
            j = static_cast<unsigned>(std::countr_zero(m));
            ch = Char2(p + j);
            byte = below800[ch];
            o[std::popcount(starts & ((1u << j) - 1))] = static_cast<char>(byte);
            missing |= (byte - 1) | (ch - 0x80);
        }
        if ((missing >> 31) != 0) {
            break; // the slow path reports the character
        }
        o += std::popcount(starts);
        p += 16; // by whole blocks, so that where the next starts waits for no data
        carry = lead >> 15;
    }
    pRef = p + carry;
    oRef = o;
}

__attribute__((target("ssse3,popcnt"))) std::size_t ToBytesSsse3(const char*& pRef, const char* end,
                                                                 const ByteMap& map, char* out) {
    const char* p = pRef;
    char* o = out;
    const std::uint8_t* below800 = map.below800; // kept in a register past the byte stores
    const RunLanes run0 = Lanes(map.runs[0]);
    const RunLanes run1 = Lanes(map.runs[1]);
    const RunBytes bytes0 = ByteLanes(map.runs[0]);
    const RunBytes bytes1 = ByteLanes(map.runs[1]);
    const bool haveRun1 = map.runs[1].count != 0;
    while (true) {
        BlocksToBytes(p, end, below800, bytes0, bytes1, haveRun1, o);
        if (end - p < kChunkReach) {
            break;
        }
        Kinds k = Classify(p);
        std::uint64_t next = 0;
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
            // Each byte's character (below U+0800), less the delta of its run where it
            // lies in one: the bytes of ASCII and of characters in the runs. Packed to
            // the bytes that start characters; then the other lead bytes among them
            // replaced by the map's bytes, each at its rank among the starts.
            auto starts = static_cast<unsigned>(~k.cont >> (16 * b)) & 0xFFFF;
            unsigned lo = starts & 0xFF;
            unsigned hi = starts >> 8;
            auto lead2 = static_cast<unsigned>(k.lead2 >> (16 * b)) & 0xFFFF;
            auto lead3 = static_cast<unsigned>(k.lead3 >> (16 * b)) & 0xFFFF;
            __m128i v1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q + 1));
            __m128i a = Below800Units(_mm_unpacklo_epi8(v1, v));
            __m128i c = Below800Units(_mm_unpackhi_epi8(v1, v));
            __m128i a0 = In(a, run0);
            __m128i a1 = In(a, run1);
            __m128i c0 = In(c, run0);
            __m128i c1 = In(c, run1);
            auto inRun = static_cast<unsigned>(
                _mm_movemask_epi8(_mm_packs_epi16(_mm_or_si128(a0, a1), _mm_or_si128(c0, c1))));
            a = _mm_sub_epi16(
                a, _mm_or_si128(_mm_and_si128(a0, run0.delta), _mm_and_si128(a1, run1.delta)));
            c = _mm_sub_epi16(
                c, _mm_or_si128(_mm_and_si128(c0, run0.delta), _mm_and_si128(c1, run1.delta)));
            __m128i bytes = _mm_packus_epi16(a, c);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(o), Pack(kPacks.bytes[lo], bytes));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(o + std::popcount(lo)),
                             Pack(kPacks.bytes[hi], _mm_srli_si128(bytes, 8)));
            for (auto m = lead2 & ~inRun; m != 0; m &= m - 1) {
                int j = std::countr_zero(m);
                unsigned byte = below800[Char2(q + j)];
                o[std::popcount(starts & ((1u << j) - 1))] = static_cast<char>(byte);
                missing |= byte - 1;
            }
            for (auto m = lead3; m != 0; m &= m - 1) {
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
        p += kChunk + std::popcount(next); // past the continuation bytes it checked
    }
    pRef = p;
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
