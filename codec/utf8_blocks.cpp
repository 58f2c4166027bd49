// Strict UTF-8 validation of 16-byte blocks with SSSE3 table look-ups: three look-ups
// classify every byte together with the one before it, and two saturating subtractions
// check the third and fourth bytes of longer sequences.
#include "codec/utf8.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define TAVOLIN_HAVE_BLOCKS 1
#endif

namespace tavolin::utf8 {

#if TAVOLIN_HAVE_BLOCKS

namespace {

// The error classes of a byte pair (the byte before, the byte).
constexpr char kTooShort = 1 << 0;  // a lead or ASCII byte after a lead byte
constexpr char kTooLong = 1 << 1;   // a continuation byte after ASCII
constexpr char kOverlong3 = 1 << 2; // E0 followed by 80..9F
constexpr char kTooLarge = 1 << 3;  // above U+10FFFF
constexpr char kSurrogate = 1 << 4; // ED followed by A0..BF
constexpr char kOverlong2 = 1 << 5; // C0 or C1
constexpr char kTooLarge1000 = 1 << 6;
constexpr char kOverlong4 = 1 << 6; // F0 followed by 80..8F
constexpr char kTwoConts = static_cast<char>(1 << 7);
constexpr char kCarry = kTooShort | kTooLong | kTwoConts;

__attribute__((target("ssse3"))) __m128i Lookup(__m128i table, __m128i nibbles) {
    return _mm_shuffle_epi8(table, nibbles);
}

__attribute__((target("ssse3"))) __m128i High(__m128i v) {
    return _mm_and_si128(_mm_srli_epi16(v, 4), _mm_set1_epi8(0x0F));
}

// The errors of a block, given the block before it.
__attribute__((target("ssse3"))) __m128i BlockErrors(__m128i input, __m128i prevInput) {
    const __m128i byte1HighTable = _mm_setr_epi8(
        kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTwoConts,
        kTwoConts, kTwoConts, kTwoConts, kTooShort | kOverlong2, kTooShort,
        kTooShort | kOverlong3 | kSurrogate, kTooShort | kTooLarge | kTooLarge1000 | kOverlong4);
    const __m128i byte1LowTable = _mm_setr_epi8(
        kCarry | kOverlong3 | kOverlong2 | kOverlong4, kCarry | kOverlong2, kCarry, kCarry,
        kCarry | kTooLarge, kCarry | kTooLarge | kTooLarge1000, kCarry | kTooLarge | kTooLarge1000,
        kCarry | kTooLarge | kTooLarge1000, kCarry | kTooLarge | kTooLarge1000,
        kCarry | kTooLarge | kTooLarge1000, kCarry | kTooLarge | kTooLarge1000,
        kCarry | kTooLarge | kTooLarge1000, kCarry | kTooLarge | kTooLarge1000,
        kCarry | kTooLarge | kTooLarge1000 | kSurrogate, kCarry | kTooLarge | kTooLarge1000,
        kCarry | kTooLarge | kTooLarge1000);
    const __m128i byte2HighTable = _mm_setr_epi8(
        kTooShort, kTooShort, kTooShort, kTooShort, kTooShort, kTooShort, kTooShort, kTooShort,
        kTooLong | kOverlong2 | kTwoConts | kOverlong3 | kTooLarge1000 | kOverlong4,
        kTooLong | kOverlong2 | kTwoConts | kOverlong3 | kTooLarge,
        kTooLong | kOverlong2 | kTwoConts | kSurrogate | kTooLarge,
        kTooLong | kOverlong2 | kTwoConts | kSurrogate | kTooLarge, kTooShort, kTooShort, kTooShort,
        kTooShort);

    __m128i prev1 = _mm_alignr_epi8(input, prevInput, 15);
    __m128i special = _mm_and_si128(
        _mm_and_si128(Lookup(byte1HighTable, High(prev1)),
                      Lookup(byte1LowTable, _mm_and_si128(prev1, _mm_set1_epi8(0x0F)))),
        Lookup(byte2HighTable, High(input)));
    __m128i prev2 = _mm_alignr_epi8(input, prevInput, 14);
    __m128i prev3 = _mm_alignr_epi8(input, prevInput, 13);
    // Bit 7 set where a third (after E0..FF) or fourth (after F0..FF) byte is due.
    __m128i third = _mm_subs_epu8(prev2, _mm_set1_epi8(static_cast<char>(0xE0 - 0x80)));
    __m128i fourth = _mm_subs_epu8(prev3, _mm_set1_epi8(static_cast<char>(0xF0 - 0x80)));
    __m128i must23 =
        _mm_and_si128(_mm_or_si128(third, fourth), _mm_set1_epi8(static_cast<char>(0x80)));
    __m128i errors = _mm_xor_si128(must23, special);
    // U+FFFE and U+FFFF (EF BF BE, EF BF BF) are refused too.
    __m128i nonchar =
        _mm_and_si128(_mm_and_si128(_mm_cmpeq_epi8(prev2, _mm_set1_epi8(static_cast<char>(0xEF))),
                                    _mm_cmpeq_epi8(prev1, _mm_set1_epi8(static_cast<char>(0xBF)))),
                      _mm_cmpeq_epi8(_mm_and_si128(input, _mm_set1_epi8(static_cast<char>(0xFE))),
                                     _mm_set1_epi8(static_cast<char>(0xBE))));
    return _mm_or_si128(errors, nonchar);
}

// Non-zero where the block ends inside a sequence.
__attribute__((target("ssse3"))) __m128i Incomplete(__m128i input) {
    const __m128i maxValue = _mm_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
                                           static_cast<char>(0xF0 - 1), static_cast<char>(0xE0 - 1),
                                           static_cast<char>(0xC0 - 1));
    return _mm_subs_epu8(input, maxValue);
}

__attribute__((target("ssse3"))) std::size_t ValidBlocksSsse3(const char* begin, const char* end) {
    const char* p = begin;
    __m128i prev = _mm_setzero_si128();
    __m128i prevIncomplete = _mm_setzero_si128();
    while (end - p >= 16) {
        __m128i input = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        __m128i errors;
        if (_mm_movemask_epi8(input) == 0) {
            errors = prevIncomplete; // ASCII after a sequence that had not ended
        } else {
            errors = BlockErrors(input, prev);
            prevIncomplete = Incomplete(input);
        }
        if (_mm_movemask_epi8(_mm_cmpeq_epi8(errors, _mm_setzero_si128())) != 0xFFFF) {
            break;
        }
        if (_mm_movemask_epi8(input) == 0) {
            prevIncomplete = _mm_setzero_si128();
        }
        prev = input;
        p += 16;
    }
    return static_cast<std::size_t>(p - begin);
}

bool HaveSsse3() {
    static const bool have = __builtin_cpu_supports("ssse3");
    return have;
}

} // namespace

std::size_t ValidBlocks(const char* begin, const char* end) {
    return HaveSsse3() ? ValidBlocksSsse3(begin, end) : 0;
}

#else

std::size_t ValidBlocks(const char*, const char*) {
    return 0;
}

#endif

} // namespace tavolin::utf8
