#include "codec/utf8.h"

#include <algorithm>

namespace tavolin::utf8 {

namespace {

bool IsCont(unsigned char b) {
    return (b & 0xC0) == 0x80;
}

// The length of the valid strict sequence at p (2 to 4), 0 when it is invalid, or -1
// when the data ends before the sequence could be judged.
int StrictSequence(const unsigned char* p, const unsigned char* end) {
    unsigned char b0 = p[0];
    std::ptrdiff_t avail = end - p;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        if (avail < 2) {
            return -1;
        }
        return IsCont(p[1]) ? 2 : 0;
    }
    if (b0 >= 0xE0 && b0 <= 0xEF) {
        // Second byte range: no overlong forms after E0, no surrogates after ED.
        unsigned char lo = b0 == 0xE0 ? 0xA0 : 0x80;
        unsigned char hi = b0 == 0xED ? 0x9F : 0xBF;
        if (avail < 2) {
            return -1;
        }
        if (p[1] < lo || p[1] > hi) {
            return 0;
        }
        if (avail < 3) {
            return -1;
        }
        if (!IsCont(p[2])) {
            return 0;
        }
        // U+FFFE and U+FFFF are refused.
        if (b0 == 0xEF && p[1] == 0xBF && p[2] >= 0xBE) {
            return 0;
        }
        return 3;
    }
    if (b0 >= 0xF0 && b0 <= 0xF4) {
        unsigned char lo = b0 == 0xF0 ? 0x90 : 0x80;
        unsigned char hi = b0 == 0xF4 ? 0x8F : 0xBF;
        if (avail < 2) {
            return -1;
        }
        if (p[1] < lo || p[1] > hi) {
            return 0;
        }
        if (avail < 3) {
            return -1;
        }
        if (!IsCont(p[2])) {
            return 0;
        }
        if (avail < 4) {
            return -1;
        }
        return IsCont(p[3]) ? 4 : 0;
    }
    return 0;
}

} // namespace

std::size_t ValidateStrict(const char* begin, const char* end, bool* bad) {
    // Whole blocks first; then byte by byte from the start of the character in which
    // the blocks stopped.
    const char* p = begin + ValidBlocks(begin, end);
    p -= std::min<std::ptrdiff_t>(3, p - begin);
    while (p > begin && IsCont(static_cast<unsigned char>(*p))) {
        --p;
    }
    *bad = false;
    while (p < end) {
        p += AsciiPrefix(p, end);
        if (p >= end) {
            break;
        }
        int len = StrictSequence(reinterpret_cast<const unsigned char*>(p),
                                 reinterpret_cast<const unsigned char*>(end));
        if (len <= 0) {
            *bad = len == 0;
            break;
        }
        p += len;
    }
    return static_cast<std::size_t>(p - begin);
}

} // namespace tavolin::utf8
