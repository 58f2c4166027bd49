// UTF-8 helpers shared by the conversions, the reader and the writer.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace tavolin::utf8 {

// Writes the UTF-8 form of a code point below 0x110000 (surrogates included, as their
// generalized 3-byte form) at out; returns the byte count.
inline std::size_t Put(char32_t cp, char* out) {
    if (cp < 0x80) {
        out[0] = static_cast<char>(cp);
        return 1;
    }
    if (cp < 0x800) {
        out[0] = static_cast<char>(0xC0 | (cp >> 6));
        out[1] = static_cast<char>(0x80 | (cp & 0x3F));
        return 2;
    }
    if (cp < 0x10000) {
        out[0] = static_cast<char>(0xE0 | (cp >> 12));
        out[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out[2] = static_cast<char>(0x80 | (cp & 0x3F));
        return 3;
    }
    out[0] = static_cast<char>(0xF0 | (cp >> 18));
    out[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out[3] = static_cast<char>(0x80 | (cp & 0x3F));
    return 4;
}

// The length of the run of ASCII bytes at the start of [p, end).
inline std::size_t AsciiPrefix(const char* p, const char* end) {
    const char* start = p;
    while (end - p >= 16) {
        std::uint64_t a;
        std::uint64_t b;
        std::memcpy(&a, p, 8);
        std::memcpy(&b, p + 8, 8);
        if (((a | b) & 0x8080808080808080ULL) != 0) {
            break;
        }
        p += 16;
    }
    while (p < end && static_cast<unsigned char>(*p) < 0x80) {
        ++p;
    }
    return static_cast<std::size_t>(p - start);
}

// Reads one character of generalized UTF-8 (surrogates allowed, no overlong forms, at
// most U+10FFFF) at p; returns its length (1 to 4), or 0 when the bytes there are not
// such a character.
inline std::size_t Get(const char* p, const char* end, char32_t& cp) {
    auto b0 = static_cast<unsigned char>(p[0]);
    if (b0 < 0x80) {
        cp = b0;
        return 1;
    }
    std::ptrdiff_t avail = end - p;
    auto cont = [p](int i) { return (static_cast<unsigned char>(p[i]) & 0xC0) == 0x80; };
    auto low = [p](int i) {
        return static_cast<char32_t>(static_cast<unsigned char>(p[i]) & 0x3F);
    };
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        if (avail < 2 || !cont(1)) {
            return 0;
        }
        cp = (static_cast<char32_t>(b0 & 0x1F) << 6) | low(1);
        return 2;
    }
    if (b0 >= 0xE0 && b0 <= 0xEF) {
        if (avail < 3 || !cont(1) || !cont(2)) {
            return 0;
        }
        cp = (static_cast<char32_t>(b0 & 0x0F) << 12) | (low(1) << 6) | low(2);
        return cp >= 0x800 ? 3 : 0;
    }
    if (b0 >= 0xF0 && b0 <= 0xF4) {
        if (avail < 4 || !cont(1) || !cont(2) || !cont(3)) {
            return 0;
        }
        cp = (static_cast<char32_t>(b0 & 0x07) << 18) | (low(1) << 12) | (low(2) << 6) | low(3);
        return (cp >= 0x10000 && cp <= 0x10FFFF) ? 4 : 0;
    }
    return 0;
}

// Reads an ASCII character or a two-byte character at p (at least two bytes there)
// without branching on which it is; returns its length, or 0 when the bytes there are
// something else. The fast path of the encoders for alphabetic scripts.
inline std::size_t GetBelow800(const char* p, char32_t& cp) {
    auto b0 = static_cast<unsigned char>(p[0]);
    auto b1 = static_cast<unsigned char>(p[1]);
    bool two = static_cast<unsigned>(b0 - 0xC2) <= 0xDFu - 0xC2u && (b1 & 0xC0) == 0x80;
    if (b0 >= 0x80 && !two) {
        return 0;
    }
    cp = two ? static_cast<char32_t>((b0 & 0x1F) << 6 | (b1 & 0x3F)) : b0;
    return two ? 2 : 1;
}

// Strict validation of file content read as UTF-8: every byte of 0x80 or more must
// start a complete sequence of 2 to 4 bytes of a character from U+0080 to U+10FFFF,
// in its shortest form, neither a surrogate nor U+FFFE or U+FFFF.
// Returns the length of the valid prefix of [p, end) that ends on a character
// boundary; *bad is set when the bytes after it are certainly invalid (rather than a
// sequence cut off by the end of the data).
std::size_t ValidateStrict(const char* p, const char* end, bool* bad);

// The length of the run of whole 16-byte blocks at the start of [p, end) in which the
// block validator (SSSE3, where the processor has it) found nothing wrong; 0 without it.
// A sequence may run on past the last block.
std::size_t ValidBlocks(const char* p, const char* end);

// Converts whole groups of eight UTF-16 units (little or big endian) below U+0800 to
// UTF-8 at out, advancing out (16 bytes of room per group); stops at the first group
// with a unit of U+0800 or more. Returns the units converted; 0 without SSSE3.
std::size_t Utf16Below800(const unsigned char* in, std::size_t units, bool bigEndian, char*& out);

// Reads the ASCII and two-byte characters at p, eight bytes at a time while at least
// 16 bytes are left, and writes them as UTF-16 units (little or big endian) at out, with
// 16 bytes of room beyond them; advances p past them and returns their count. Stops
// where one of the next eight bytes is something else (a longer or a broken sequence);
// returns 0 without SSSE3.
std::size_t Utf8Below800(const char*& p, const char* end, bool bigEndian, char* out);

// The same characters through a table from character (below U+0800) to byte (0: none),
// written as one byte each, with 8 bytes of room beyond them; also stops before a group
// with a character the table lacks.
std::size_t Utf8Below800ToBytes(const char*& p, const char* end, const std::uint8_t* table,
                                char* out);

// Converts the text at p to UTF-16 units (little or big endian) at out, 64 bytes at a
// time while at least 80 bytes are left, with 16 bytes of room beyond them (two output
// bytes per text byte always suffice); advances p past what it converted, which ends on
// a character boundary, and returns the units written. Stops before a chunk that holds
// anything but ASCII and two-byte characters; returns 0 without SSSE3.
std::size_t Utf8ToUtf16Chunks(const char*& p, const char* end, bool bigEndian, char* out);

// A range of characters below U+0800 that a code page maps to bytes in the same order:
// the characters first .. first + count - 1 give the bytes character - delta.
struct LinearRun {
    std::int16_t first = 0;
    std::int16_t count = 0; // 0: no run
    std::int16_t delta = 0;
};

// The two longest such ranges among the characters from U+0080 to U+07FF of a map from
// character (below U+0800) to byte (0: none).
std::array<LinearRun, 2> FindLinearRuns(const std::uint8_t* below800);

// A code page's map from character to byte (0: the code page lacks the character).
struct ByteMap {
    const std::uint8_t* below800;               // characters below U+0800
    const std::uint8_t* pageOf;                 // high byte of a character → page + 1
    const std::array<std::uint8_t, 256>* pages; // the pages, by low byte
    std::array<LinearRun, 2> runs;              // where below800 is a subtraction
};

// The same into a single-byte code page: one byte per character, one output byte per
// text byte of room always suffices. Also takes three-byte characters; stops before a
// chunk that holds anything else, a character the map lacks or an overlong form.
std::size_t Utf8ToBytesChunks(const char*& p, const char* end, const ByteMap& map, char* out);

} // namespace tavolin::utf8
