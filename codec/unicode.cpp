// Decoders and encoders of the Unicode forms: UTF-8 (strict when reading), UTF-16 and
// UTF-32 in both byte orders.
#include "codec/codepages.h"
#include "codec/convert.h"
#include "codec/utf8.h"

#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tavolin::detail {

namespace {

constexpr const char* kErrUtf8 = "UTF-8 decode error";

// Enlarges out by extra bytes and returns a pointer to the first new byte. The encoders reserve a
// worst-case size up front and write through this pointer, so any other resize of out before
// Shrink would leave the pointer dangling.
char* Grow(std::string& out, std::size_t extra) {
    std::size_t old = out.size();
    out.resize(old + extra);
    return out.data() + old;
}

// Cuts out back to the bytes actually written; end must point into out's buffer, at or before its
// current end.
void Shrink(std::string& out, const char* end) {
    out.resize(static_cast<std::size_t>(end - out.data()));
}

// ---- UTF-8 -------------------------------------------------------------------------

class Utf8Decoder final : public Decoder {
public:
    // Only the strictly valid prefix is appended and counted in the return value. A sequence cut
    // off by the end of a piece that is not the last stays unconsumed.
    std::size_t Decode(const char* p, std::size_t n, bool last, TextSink& sink) override {
        bool bad = false;
        std::size_t ok = utf8::ValidateStrict(p, p + n, &bad);
        // bad marks bytes that are certainly invalid. On the last piece, a cut-off tail has no
        // later piece to complete it, so it is an error as well.
        if (bad || (last && ok < n)) {
            throw CodecError(kErrUtf8);
        }
        if (ok > 0) {
            sink.Append(std::string_view(p, ok));
        }
        return ok;
    }
};

class Utf8Encoder final : public Encoder {
public:
    // The text is already UTF-8, so it is appended unchanged.
    void Encode(std::string_view utf8, std::string& out) override { out.append(utf8); }
};

// ---- UTF-16 ------------------------------------------------------------------------

template <bool BigEndian> char16_t Unit16(const unsigned char* p) {
    // For the bytes 0x12 0x34, big endian gives 0x1234 and little endian gives 0x3412.
    return BigEndian ? static_cast<char16_t>((p[0] << 8) | p[1])
                     : static_cast<char16_t>(p[0] | (p[1] << 8));
}

// Copies a run of ASCII units as bytes; returns the number of units copied.
template <bool BigEndian>
std::size_t AsciiUnits16(const unsigned char* p, std::size_t units, char* out) {
    std::size_t i = 0;
#if defined(__SSE2__)
    // Each 16-bit lane that has any bit above bit 6 set is not ASCII.
    const __m128i mask = _mm_set1_epi16(static_cast<short>(0xFF80));
    // Each step takes 16 units, which is 32 input bytes read as two loads, and stores 16 output
    // bytes at out + i.
    while (units - i >= 16) {
        __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 2 * i));
        __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 2 * i + 16));
        if constexpr (BigEndian) {
            // Swaps the two bytes of each lane so the mask and the pack see the unit's value.
            a = _mm_or_si128(_mm_slli_epi16(a, 8), _mm_srli_epi16(a, 8));
            b = _mm_or_si128(_mm_slli_epi16(b, 8), _mm_srli_epi16(b, 8));
        }
        __m128i bad = _mm_and_si128(_mm_or_si128(a, b), mask);
        // Every byte of bad must compare equal to zero, which gives all 16 movemask bits.
        if (_mm_movemask_epi8(_mm_cmpeq_epi8(bad, _mm_setzero_si128())) != 0xFFFF) {
            break;
        }
        // Every unit is below 0x80 here, so the saturating pack keeps each one exactly as a byte.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(a, b));
        i += 16;
    }
#endif
    while (i < units) {
        char16_t u = Unit16<BigEndian>(p + 2 * i);
        if (u >= 0x80) {
            break;
        }
        out[i++] = static_cast<char>(u);
    }
    return i;
}

// Writes a character below U+0800 as one or two bytes of UTF-8, choosing without a
// branch; always stores two bytes.
inline char* PutBelow800(char16_t u, char* out) {
    // For u = 0x41 it stores 0x41 and a spare byte and returns out + 1, so the next write covers
    // the spare byte. For u = 0xE9 it stores 0xC3 0xA9 and returns out + 2. Two bytes of room are
    // always needed.
    bool two = u >= 0x80;
    out[0] = static_cast<char>(two ? 0xC0 | (u >> 6) : u);
    out[1] = static_cast<char>(0x80 | (u & 0x3F));
    return out + 1 + (two ? 1 : 0);
}

template <bool BigEndian> class Utf16Decoder final : public Decoder {
public:
    // When joinPairs is false, or a high surrogate has no low one after it, each surrogate is
    // written alone in its three-byte form.
    explicit Utf16Decoder(bool joinPairs) : joinPairs_(joinPairs) {}

    std::size_t Decode(const char* p, std::size_t n, bool last, TextSink& sink) override {
        const auto* in = reinterpret_cast<const unsigned char*>(p);
        // An odd trailing byte is not a unit and is never converted.
        std::size_t units = n / 2;
        // No unit yields more than three UTF-8 bytes, and a joined pair yields four for two units.
        // The extra 16 bytes give room for the block stores and the two-byte stores of PutBelow800
        // past the last character.
        buf_.resize(units * 3 + 16);
        char* out = buf_.data();
        std::size_t i = 0;
        while (i < units) {
            std::size_t ascii = AsciiUnits16<BigEndian>(in + 2 * i, units - i, out);
            out += ascii;
            i += ascii;
            // Units below U+0800 (Latin, Greek, Cyrillic, Hebrew, Arabic with ASCII) eight
            // at a time, then four at a time.
            i += utf8::Utf16Below800(in + 2 * i, units - i, BigEndian, out);
            while (units - i >= 4) {
                const unsigned char* q = in + 2 * i;
                char16_t a = Unit16<BigEndian>(q);
                char16_t b = Unit16<BigEndian>(q + 2);
                char16_t c = Unit16<BigEndian>(q + 4);
                char16_t d = Unit16<BigEndian>(q + 6);
                // Values below 0x800 use only bits 0 to 10, so the OR stays below 0x800 exactly
                // when all four do.
                if ((a | b | c | d) >= 0x800) {
                    break;
                }
                // The nesting writes a, b, c and d in that order.
                out = PutBelow800(d, PutBelow800(c, PutBelow800(b, PutBelow800(a, out))));
                i += 4;
            }
            // This point is reached when fewer than four units are left or one of the next four is
            // 0x800 or more. The single unit at i is then handled alone.
            if (i >= units) {
                break;
            }
            char16_t u = Unit16<BigEndian>(in + 2 * i);
            if (joinPairs_ && u >= 0xD800 && u <= 0xDBFF) {
                if (i + 1 < units) {
                    char16_t v = Unit16<BigEndian>(in + 2 * i + 2);
                    if (v >= 0xDC00 && v <= 0xDFFF) {
                        // For u = 0xD83D and v = 0xDE00, the result is 0x10000 + (0x3D << 10) +
                        // 0x200 = 0x1F600.
                        char32_t cp = 0x10000 + ((char32_t(u) - 0xD800) << 10) + (v - 0xDC00);
                        out += utf8::Put(cp, out);
                        i += 2;
                        continue;
                    }
                } else if (!last) {
                    // i stays on the high surrogate, so used excludes its two bytes. On the last
                    // piece it falls through and is written alone.
                    break; // the low half may follow in the next piece
                }
            }
            out += utf8::Put(u, out);
            ++i;
        }
        // Only when the last piece is fully converted is everything counted, including an odd byte
        // that is dropped. Otherwise, for n = 7 on a piece that is not the last, 6 bytes are used
        // and one waits.
        std::size_t used = (i == units && last) ? n : i * 2;
        if (out != buf_.data()) {
            sink.Append(std::string_view(buf_.data(), static_cast<std::size_t>(out - buf_.data())));
        }
        return used;
    }

private:
    bool joinPairs_;
    std::string buf_;
};

template <bool BigEndian> void PutUnit16(char16_t u, char* out) {
    out[BigEndian ? 0 : 1] = static_cast<char>(u >> 8);
    out[BigEndian ? 1 : 0] = static_cast<char>(u & 0xFF);
}

template <bool BigEndian> class Utf16Encoder final : public Encoder {
public:
    // When pairs is false, characters of U+10000 and above produce no units at all.
    Utf16Encoder(bool pairs) : pairs_(pairs) {}

    void Encode(std::string_view text, std::string& outStr) override {
        char* out = Grow(outStr, text.size() * 2);
        const char* p = text.data();
        const char* end = p + text.size();
        // After the chunk converter stops, it is not tried again until p has passed the 64-byte
        // chunk that stopped it. This keeps it from being retried on every turn of the loop.
        const char* retry = p; // where to try whole chunks again
        while (p < end) {
            if (p >= retry) {
                out += 2 * utf8::Utf8ToUtf16Chunks(p, end, BigEndian, out);
                retry = p + 64; // past the chunk that stopped them
            }
#if defined(__SSE2__)
            while (end - p >= 16) {
                __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
                // A set high bit in any of the 16 bytes means the block is not all ASCII.
                if (_mm_movemask_epi8(a) != 0) {
                    break;
                }
                __m128i zero = _mm_setzero_si128();
                // Interleaving with zero turns each byte into a unit, [b, 0] for little endian or
                // [0, b] for big endian.
                __m128i lo = BigEndian ? _mm_unpacklo_epi8(zero, a) : _mm_unpacklo_epi8(a, zero);
                __m128i hi = BigEndian ? _mm_unpackhi_epi8(zero, a) : _mm_unpackhi_epi8(a, zero);
                _mm_storeu_si128(reinterpret_cast<__m128i*>(out), lo);
                _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16), hi);
                p += 16;
                out += 32;
            }
#endif
            // ASCII and two-byte characters: eight at a time, then one by one (up to 16
            // before looking for ASCII blocks again).
            out += 2 * utf8::Utf8Below800(p, end, BigEndian, out);
            // Caps the one-by-one loop at 16 characters. A long run then goes back through the
            // chunk and block paths above.
            int budget = 16;
            char32_t cp = 0;
            std::size_t len = 0;
            // GetBelow800 reads two bytes, so a single final byte is left to Get.
            while (budget > 0 && end - p >= 2 && (len = utf8::GetBelow800(p, cp)) != 0) {
                PutUnit16<BigEndian>(static_cast<char16_t>(cp), out);
                out += 2;
                p += len;
                --budget;
            }
            // The budget ran out while characters were still converting, so the outer loop starts
            // again.
            if (budget == 0) {
                continue;
            }
            if (p >= end) {
                break;
            }
            // Get also accepts surrogates, so a surrogate code point becomes one unit below.
            len = utf8::Get(p, end, cp);
            if (len == 0) {
                throw CodecError(kErrUtf8);
            }
            p += len;
            if (cp < 0x10000) {
                PutUnit16<BigEndian>(static_cast<char16_t>(cp), out);
                out += 2;
            } else if (pairs_) {
                // For 0x1F600, this leaves 0xF600, giving the units 0xD83D and 0xDE00.
                cp -= 0x10000;
                PutUnit16<BigEndian>(static_cast<char16_t>(0xD800 + (cp >> 10)), out);
                PutUnit16<BigEndian>(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)), out + 2);
                out += 4;
            }
        }
        Shrink(outStr, out);
    }

private:
    bool pairs_;
};

// ---- UTF-32 ------------------------------------------------------------------------

template <bool BigEndian> char32_t Unit32(const unsigned char* p) {
    return BigEndian
               ? (char32_t(p[0]) << 24) | (char32_t(p[1]) << 16) | (char32_t(p[2]) << 8) | p[3]
               : (char32_t(p[3]) << 24) | (char32_t(p[2]) << 16) | (char32_t(p[1]) << 8) | p[0];
}

// A UTF-32 unit that cannot stand in the text as itself: beyond Unicode, or one of the
// surrogates that stand for single bytes (kByteEscape + b). Such a unit reads as the
// four byte escapes of its bytes, and four byte escapes in a row are written back as
// those bytes, so that an unedited file saves back byte for byte.
constexpr bool IsUnitEscaped(char32_t unit) {
    // Either the value is too large for Unicode, or its bits above the low eight equal
    // kByteEscape.
    return unit >= 0x110000 || (unit & ~char32_t{0xFF}) == kByteEscape;
}

template <bool BigEndian> class Utf32Decoder final : public Decoder {
public:
    std::size_t Decode(const char* p, std::size_t n, bool last, TextSink& sink) override {
        const auto* in = reinterpret_cast<const unsigned char*>(p);
        std::size_t units = n / 4;
        // The worst case per unit is four escapes, which is twelve bytes.
        buf_.resize(units * 12 + 1);
        char* out = buf_.data();
        for (std::size_t i = 0; i < units; ++i) {
            char32_t cp = Unit32<BigEndian>(in + 4 * i);
            if (cp < 0x80) {
                *out++ = static_cast<char>(cp);
            } else if (IsUnitEscaped(cp)) {
                for (std::size_t k = 0; k < 4; ++k) {
                    // The bytes go out in file order, whatever the byte order. Re-encoding the
                    // four escapes as four raw bytes therefore restores the unit exactly.
                    out += utf8::Put(kByteEscape + in[4 * i + k], out);
                }
            } else {
                // Any other unit from 0x80 up to 0x10FFFF is written by Put, and surrogates
                // outside the escape range get their three-byte form.
                out += utf8::Put(cp, out); // surrogates stay as they are
            }
        }
        if (out != buf_.data()) {
            sink.Append(std::string_view(buf_.data(), static_cast<std::size_t>(out - buf_.data())));
        }
        // On the last piece, one to three trailing bytes are counted as used but produce nothing.
        // Otherwise they are left for the next piece.
        return last ? n : units * 4;
    }

private:
    std::string buf_;
};

template <bool BigEndian> class Utf32Encoder final : public Encoder {
public:
    void Encode(std::string_view text, std::string& outStr) override {
        // No character produces more than four bytes. The extra 16 bytes cover up to three escapes
        // held over from the previous call, which take 12 bytes when flushed.
        char* out = Grow(outStr, text.size() * 4 + 16);
        const char* p = text.data();
        const char* end = p + text.size();
        while (p < end) {
            char32_t cp = 0;
            std::size_t len = utf8::Get(p, end, cp);
            if (len == 0) {
                throw CodecError(kErrUtf8);
            }
            p += len;
            // group_ and groupSize_ carry across calls, so between calls groupSize_ is 0 to 3.
            if ((cp & ~char32_t{0xFF}) == kByteEscape) {
                // Byte escapes come in fours; a group may go on in the next piece.
                group_[groupSize_++] = static_cast<char>(cp & 0xFF);
                if (groupSize_ == 4) {
                    std::memcpy(out, group_, 4);
                    out += 4;
                    groupSize_ = 0;
                }
                continue;
            }
            // Any other character ends a shorter group first, which keeps the output in text
            // order.
            out = FlushGroup(out);
            out = PutUnit(cp, out);
        }
        Shrink(outStr, out);
    }
    // Writes any one to three escapes still held after the final Encode; without this call they
    // would never be written.
    void Finish(std::string& outStr) override {
        char* out = Grow(outStr, 16);
        Shrink(outStr, FlushGroup(out));
    }

private:
    static char* PutUnit(char32_t cp, char* out) {
        for (int k = 0; k < 4; ++k) {
            // Big endian puts the most significant byte first (shift 24 at k = 0); little endian
            // puts it last.
            int shift = BigEndian ? 24 - 8 * k : 8 * k;
            out[k] = static_cast<char>((cp >> shift) & 0xFF);
        }
        return out + 4;
    }
    // Fewer than four byte escapes in a row are no unit's bytes: they are written as
    // the surrogates they are.
    char* FlushGroup(char* out) {
        for (int k = 0; k < groupSize_; ++k) {
            // For held bytes 0x41 and 0xFF, this writes the units kByteEscape + 0x41 and
            // kByteEscape + 0xFF.
            out = PutUnit(kByteEscape + static_cast<unsigned char>(group_[k]), out);
        }
        groupSize_ = 0;
        return out;
    }
    char group_[4] = {};
    int groupSize_ = 0;
};

} // namespace

std::unique_ptr<Decoder> MakeUtf8Decoder() {
    return std::make_unique<Utf8Decoder>();
}

std::unique_ptr<Encoder> MakeUtf8Encoder() {
    return std::make_unique<Utf8Encoder>();
}

// The byte order is fixed at compile time through the template argument, so each factory picks the
// instance that matches.
std::unique_ptr<Decoder> MakeUtf16Decoder(bool bigEndian, bool joinPairs) {
    if (bigEndian) {
        return std::make_unique<Utf16Decoder<true>>(joinPairs);
    }
    return std::make_unique<Utf16Decoder<false>>(joinPairs);
}

std::unique_ptr<Encoder> MakeUtf16Encoder(bool bigEndian, bool pairs) {
    if (bigEndian) {
        return std::make_unique<Utf16Encoder<true>>(pairs);
    }
    return std::make_unique<Utf16Encoder<false>>(pairs);
}

std::unique_ptr<Decoder> MakeUtf32Decoder(bool bigEndian) {
    if (bigEndian) {
        return std::make_unique<Utf32Decoder<true>>();
    }
    return std::make_unique<Utf32Decoder<false>>();
}

std::unique_ptr<Encoder> MakeUtf32Encoder(bool bigEndian) {
    if (bigEndian) {
        return std::make_unique<Utf32Encoder<true>>();
    }
    return std::make_unique<Utf32Encoder<false>>();
}

} // namespace tavolin::detail
