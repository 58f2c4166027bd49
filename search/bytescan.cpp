/*
 * Finds substrings, line breaks and bytes of 0x80 or above in a byte buffer with SSE2, testing
 * sixteen positions per step and finishing the tail byte by byte. AsciiNeedle and ChoiceNeedle
 * each provide a cheap two-position filter that FirstMatch uses to pick candidate starts, plus a
 * MatchesAt for the full comparison. Both Find methods clamp the end so every start leaves room
 * for the whole needle. With that clamp, each 16-byte load stays inside the data.
 */
#include "search/bytescan.h"

#include <algorithm>
#include <cstring>
#include <emmintrin.h>

namespace tavolin::bytescan {

namespace {

constexpr bool IsUpperLetter(unsigned char c) {
    return c >= 'A' && c <= 'Z';
}

// Upper-cases a-z only, which matches the upper-case letters the needle text must hold.
constexpr unsigned char FoldAscii(unsigned char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<unsigned char>(c - 32) : c;
}

// The first start in [s, to) where matches holds. candidates(s) gives a bit for each of
// the 16 starts from s that may match; only those are checked. The last starts, fewer
// than 16, are checked one by one.
template <class Candidates, class Matches>
std::size_t FirstMatch(const char* base, std::size_t s, std::size_t to, Candidates candidates,
                       Matches matches) {
    // Each block covers starts s to s+15; bits are visited lowest first, so the earliest passing
    // start is returned.
    while (s + 16 <= to) {
        unsigned mask = candidates(s);
        while (mask != 0) {
            const unsigned bit = static_cast<unsigned>(__builtin_ctz(mask));
            if (matches(base + s + bit))
                return s + bit;
            // Clears the lowest set bit; e.g. mask 0b1010 becomes 0b1000.
            mask &= mask - 1;
        }
        s += 16;
    }
    for (; s < to; ++s) {
        if (matches(base + s))
            return s;
    }
    return to;
}

} // namespace

AsciiNeedle::AsciiNeedle(std::string_view text, bool fold) : text_(text), fold_(fold) {
    // A letter is compared with 0x20 set, which makes both cases its lower case.
    auto prepare = [fold](unsigned char c, unsigned char& orMask, unsigned char& want) {
        // Example: with fold, 'K' (0x4B) gives orMask 0x20 and want 0x6B, so both 'K' and 'k' OR
        // to 0x6B; a digit keeps orMask 0 and must match exactly.
        if (fold && IsUpperLetter(c)) {
            orMask = 0x20;
            want = static_cast<unsigned char>(c | 0x20);
        } else {
            orMask = 0;
            want = c;
        }
    };
    const auto* u = reinterpret_cast<const unsigned char*>(text.data());
    prepare(u[0], firstOr_, firstWant_);
    // Only the first and last bytes are prepared; a one-byte text uses the same byte for both.
    prepare(u[text.size() - 1], lastOr_, lastWant_);
}

bool AsciiNeedle::MatchesAt(const char* p) const {
    if (!fold_)
        return std::memcmp(p, text_.data(), text_.size()) == 0;
    const auto* a = reinterpret_cast<const unsigned char*>(p);
    const auto* b = reinterpret_cast<const unsigned char*>(text_.data());
    for (std::size_t i = 0; i < text_.size(); ++i) {
        // The data byte is upper-cased and compared with the stored text, which is why a folded
        // text must hold its letters in upper case.
        if (FoldAscii(a[i]) != b[i])
            return false;
    }
    return true;
}

std::size_t AsciiNeedle::Find(std::string_view data, std::size_t from, std::size_t to) const {
    const std::size_t n = text_.size();
    // A text longer than the data cannot occur, so the no-match value to comes back at once.
    if (n > data.size())
        return to;
    // Starts beyond this leave no room for the text.
    const std::size_t lastStart = data.size() - n;
    // Example: 10 bytes of data and a 3-byte text give lastStart 7, so to is cut to 8 at most.
    if (to > lastStart + 1)
        to = lastStart + 1;
    const char* base = data.data();
    // Sixteen starts at a time: the first and the last byte of the text must both fit
    // before a start is compared in full.
    const __m128i firstOr = _mm_set1_epi8(static_cast<char>(firstOr_));
    const __m128i firstWant = _mm_set1_epi8(static_cast<char>(firstWant_));
    const __m128i lastOr = _mm_set1_epi8(static_cast<char>(lastOr_));
    const __m128i lastWant = _mm_set1_epi8(static_cast<char>(lastWant_));
    auto candidates = [&](std::size_t at) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(base + at));
        // This load is shifted by n-1, so lane i holds the byte where the text's last byte would
        // fall for start at+i.
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(base + at + n - 1));
        const __m128i eq = _mm_and_si128(_mm_cmpeq_epi8(_mm_or_si128(a, firstOr), firstWant),
                                         _mm_cmpeq_epi8(_mm_or_si128(b, lastOr), lastWant));
        return static_cast<unsigned>(_mm_movemask_epi8(eq));
    };
    return FirstMatch(base, from, to, candidates, [this](const char* p) { return MatchesAt(p); });
}

// Lays the characters end to end: starts_ gets each character's byte offset, and each byte gets an
// Offset listing the distinct values its forms have there.
ChoiceNeedle::ChoiceNeedle(std::vector<std::vector<std::string>> forms) : forms_(std::move(forms)) {
    std::vector<Offset> offsets;
    for (const auto& f : forms_) {
        starts_.push_back(size_);
        // The length comes from the first form; every form of one character must share it.
        const std::size_t len = f.front().size();
        for (std::size_t k = 0; k < len; ++k) {
            Offset o;
            o.at = size_ + k;
            for (const std::string& s : f) {
                const auto v = static_cast<unsigned char>(s[k]);
                if (std::find(o.values.begin(), o.values.end(), v) == o.values.end())
                    o.values.push_back(v);
            }
            offsets.push_back(std::move(o));
        }
        size_ += len;
    }
    // The two offsets that pass the fewest starts: few values, and not the lead byte of
    // a character of several bytes (in most scripts the same few leads are everywhere).
    auto cost = [](const Offset& o) {
        // Bytes from 0xC0 start multi-byte UTF-8 characters, and only the first listed value is
        // tested; e.g. values {0xD0} cost 5, while {'a','A'} cost 2.
        const bool lead = o.values.front() >= 0xC0;
        return o.values.size() + (lead ? 4 : 0);
    };
    std::stable_sort(offsets.begin(), offsets.end(),
                     [&](const Offset& x, const Offset& y) { return cost(x) < cost(y); });
    // Find keeps each offset's values in four-slot arrays, so either filter having more than four
    // leaves usable_ false.
    if (offsets.size() < 2 || offsets[0].values.size() > 4 || offsets[1].values.size() > 4)
        return;
    // Of the second best, the one farthest from the best: neighbours pass together.
    a_ = offsets[0];
    std::size_t second = 1;
    // Only offsets that tie with the second-best cost are considered, so the choice never makes
    // the filter costlier.
    for (std::size_t i = 2; i < offsets.size() && cost(offsets[i]) == cost(offsets[1]); ++i) {
        auto distance = [&](const Offset& o) { return o.at > a_.at ? o.at - a_.at : a_.at - o.at; };
        if (distance(offsets[i]) > distance(offsets[second]))
            second = i;
    }
    b_ = offsets[second];
    usable_ = true;
}

bool ChoiceNeedle::MatchesAt(const char* p) const {
    // Each character must match at least one of its forms at its own offset; the first character
    // with no matching form rejects the start.
    for (std::size_t i = 0; i < forms_.size(); ++i) {
        const char* at = p + starts_[i];
        const auto& f = forms_[i];
        if (std::none_of(f.begin(), f.end(), [&](const std::string& s) {
                return std::memcmp(at, s.data(), s.size()) == 0;
            }))
            return false;
    }
    return true;
}

namespace {

// Bytes equal to any of the values (at most four), as a mask.
inline __m128i AnyOf(__m128i data, const __m128i* values, std::size_t n) {
    __m128i m = _mm_cmpeq_epi8(data, values[0]);
    for (std::size_t i = 1; i < n; ++i)
        m = _mm_or_si128(m, _mm_cmpeq_epi8(data, values[i]));
    return m;
}

} // namespace

std::size_t ChoiceNeedle::Find(std::string_view data, std::size_t from, std::size_t to) const {
    const std::size_t n = size_;
    if (n > data.size())
        return to;
    const std::size_t lastStart = data.size() - n;
    if (to > lastStart + 1)
        to = lastStart + 1;
    const char* base = data.data();
    __m128i va[4], vb[4];
    // The constructor's check keeps each value count at four or fewer, so these arrays hold every
    // value.
    for (std::size_t i = 0; i < a_.values.size(); ++i)
        va[i] = _mm_set1_epi8(static_cast<char>(a_.values[i]));
    for (std::size_t i = 0; i < b_.values.size(); ++i)
        vb[i] = _mm_set1_epi8(static_cast<char>(b_.values[i]));
    auto candidates = [&](std::size_t at) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(base + at + a_.at));
        const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(base + at + b_.at));
        // A lane passes when its byte at a_.at is one of a_'s values and its byte at b_.at is one
        // of b_'s.
        return static_cast<unsigned>(_mm_movemask_epi8(
            _mm_and_si128(AnyOf(x, va, a_.values.size()), AnyOf(y, vb, b_.values.size()))));
    };
    return FirstMatch(base, from, to, candidates, [this](const char* p) { return MatchesAt(p); });
}

std::size_t FindLineBreak(std::string_view data, std::size_t from, std::size_t to) {
    const char* base = data.data();
    std::size_t s = from;
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i lf = _mm_set1_epi8('\n');
    while (s + 16 <= to) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(base + s));
        const unsigned mask = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(a, cr), _mm_cmpeq_epi8(a, lf))));
        // The first block that holds a CR or LF ends the scan; its lowest set bit gives the exact
        // position.
        if (mask != 0)
            return s + static_cast<unsigned>(__builtin_ctz(mask));
        s += 16;
    }
    for (; s < to; ++s) {
        if (base[s] == '\r' || base[s] == '\n')
            return s;
    }
    return to;
}

std::size_t FindHighByte(std::string_view data, std::size_t from, std::size_t to) {
    const char* base = data.data();
    std::size_t s = from;
    // Tests 64 bytes per step by ORing four loads: a lane's sign bit is set only if some byte
    // there is 0x80 or above. On a hit, the byte loop below finds the exact position, starting
    // from the block's first byte.
    while (s + 64 <= to) {
        const auto* p = reinterpret_cast<const __m128i*>(base + s);
        const __m128i any =
            _mm_or_si128(_mm_or_si128(_mm_loadu_si128(p), _mm_loadu_si128(p + 1)),
                         _mm_or_si128(_mm_loadu_si128(p + 2), _mm_loadu_si128(p + 3)));
        if (_mm_movemask_epi8(any) != 0)
            break;
        s += 64;
    }
    for (; s < to; ++s) {
        if (static_cast<unsigned char>(base[s]) >= 0x80)
            return s;
    }
    return to;
}

std::size_t FindHighByteBack(std::string_view data, std::size_t from, std::size_t to) {
    const char* base = data.data();
    std::size_t s = to;
    // Walks 64-byte blocks from to back toward from; on a hit, the byte loop scans back from that
    // block's end to find the last such byte.
    while (s >= from + 64) {
        const auto* p = reinterpret_cast<const __m128i*>(base + s - 64);
        const __m128i any =
            _mm_or_si128(_mm_or_si128(_mm_loadu_si128(p), _mm_loadu_si128(p + 1)),
                         _mm_or_si128(_mm_loadu_si128(p + 2), _mm_loadu_si128(p + 3)));
        if (_mm_movemask_epi8(any) != 0)
            break;
        s -= 64;
    }
    while (s > from) {
        --s;
        if (static_cast<unsigned char>(base[s]) >= 0x80)
            return s;
    }
    return std::string_view::npos;
}

} // namespace tavolin::bytescan
