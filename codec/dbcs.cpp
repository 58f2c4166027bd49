// The double-byte Windows code pages 932, 936, 949 and 950: tables generated from the
// published mappings, plus the rules of their user-defined areas.
#include "codec/convert.h"
#include "codec/codepages.h"
#include "codec/utf8.h"

#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

namespace tavolin::detail {

namespace {

#include "codec/tables/cp932.inc"
#include "codec/tables/cp936.inc"
#include "codec/tables/cp949.inc"
#include "codec/tables/cp950.inc"

// The codes of 936 beyond its table that give U+E766 onwards, as inclusive ranges.
constexpr std::uint16_t kCp936Further[][2] = {
    {0xA2AB, 0xA2B0}, {0xA2E3, 0xA2E4}, {0xA2EF, 0xA2F0}, {0xA2FD, 0xA2FE}, {0xA4F4, 0xA4FE},
    {0xA5F7, 0xA5FE}, {0xA6B9, 0xA6C0}, {0xA6D9, 0xA6DF}, {0xA6EC, 0xA6ED}, {0xA6F3, 0xA6F3},
    {0xA6F6, 0xA6FE}, {0xA7C2, 0xA7D0}, {0xA7F2, 0xA7FE}, {0xA896, 0xA8A0}, {0xA8BC, 0xA8BC},
    {0xA8BF, 0xA8BF}, {0xA8C1, 0xA8C4}, {0xA8EA, 0xA8FE}, {0xA958, 0xA958}, {0xA95B, 0xA95B},
    {0xA95D, 0xA95F}, {0xA989, 0xA995}, {0xA997, 0xA9A3}, {0xA9F0, 0xA9FE}, {0xD7FA, 0xD7FE},
    {0xFE50, 0xFE7E}, {0xFE80, 0xFEA0},
};

bool In(unsigned v, unsigned lo, unsigned hi) {
    return v >= lo && v <= hi;
}

// The Private Use Area character of a two-byte code in a user-defined area, or 0.
char16_t UserDefined(TEncConvId id, unsigned lead, unsigned trail) {
    // Each code page maps its areas onto consecutive Private Use Area characters, row by row: a
    // base, plus the row times the row length, plus the trail's offset in the row. The constructor
    // calls this only for codes its tables leave empty, so a formula may also cover codes the
    // table already holds.
    switch (id) {
    case eidCP932:
        // Trail bytes 40 to 7E and 80 to FC: 188 codes a row.
        if (In(lead, 0xF0, 0xF9) && In(trail, 0x40, 0xFC) && trail != 0x7F) {
            // Worked: F0 40 gives U+E000. F0 80 gives E000 + 0x40 - 1 = U+E03F, so the skipped 7F
            // leaves no gap. F0 FC gives U+E0BB, the 188th code, and F1 40 starts the next row at
            // U+E0BC.
            return static_cast<char16_t>(0xE000 + (lead - 0xF0) * 188 + (trail - 0x40) -
                                         (trail > 0x7F ? 1 : 0));
        }
        return 0;
    case eidCP936: {
        // Worked: AA A1 gives U+E000 and AF FE gives E000 + 5 * 94 + 93 = U+E233, so the F8 rows
        // follow at U+E234.
        if (In(lead, 0xAA, 0xAF) && In(trail, 0xA1, 0xFE)) {
            return static_cast<char16_t>(0xE000 + (lead - 0xAA) * 94 + (trail - 0xA1));
        }
        if (In(lead, 0xF8, 0xFE) && In(trail, 0xA1, 0xFE)) {
            return static_cast<char16_t>(0xE234 + (lead - 0xF8) * 94 + (trail - 0xA1));
        }
        // Trails 40 to A0 make 97 codes a row: A1 40 gives U+E4C6 and A2 41 gives E4C6 + 97 + 1 =
        // U+E528.
        if (In(lead, 0xA1, 0xA7) && In(trail, 0x40, 0xA0)) {
            return static_cast<char16_t>(0xE4C6 + (lead - 0xA1) * 97 + (trail - 0x40));
        }
        // index counts the codes of the ranges before the matching one. A2AB gives U+E766, and
        // A2E3, after the six codes of the first range, gives U+E76C.
        unsigned code = lead << 8 | trail;
        unsigned index = 0;
        for (const auto& range : kCp936Further) {
            if (In(code, range[0], range[1])) {
                return static_cast<char16_t>(0xE766 + index + (code - range[0]));
            }
            index += range[1] - range[0] + 1u;
        }
        return 0;
    }
    case eidCP949:
        // Worked: C9 A1 gives U+E000 and C9 FE gives U+E05D; FE A1 continues at U+E05E.
        if (lead == 0xC9 && In(trail, 0xA1, 0xFE)) {
            return static_cast<char16_t>(0xE000 + (trail - 0xA1));
        }
        if (lead == 0xFE && In(trail, 0xA1, 0xFE)) {
            return static_cast<char16_t>(0xE05E + (trail - 0xA1));
        }
        return 0;
    case eidCP950: {
        // Trail bytes 40 to 7E and A1 to FE: 157 codes a row.
        if (!In(trail, 0x40, 0x7E) && !In(trail, 0xA1, 0xFE)) {
            return 0;
        }
        // t folds both trail spans into 0 to 156: 40 gives 0, 7E gives 62, A1 gives 0xA1 - 0x62 =
        // 63, and FE gives 156.
        unsigned t = trail < 0x80 ? trail - 0x40 : trail - 0x62;
        if (In(lead, 0x81, 0x8D)) {
            return static_cast<char16_t>(0xEEB8 + (lead - 0x81) * 157 + t);
        }
        if (In(lead, 0x8E, 0xA0)) {
            return static_cast<char16_t>(0xE311 + (lead - 0x8E) * 157 + t);
        }
        // Rows C7 and C8 in full, row C6 from trail A1 (C640 to C67E are in the table).
        if (In(lead, 0xC6, 0xC8)) {
            // Worked: C6 A1 gives F672 + 63 = U+F6B1, and C7 40 gives F672 + 157 = U+F70F.
            return static_cast<char16_t>(0xF672 + (lead - 0xC6) * 157 + t);
        }
        if (In(lead, 0xFA, 0xFE)) {
            return static_cast<char16_t>(0xE000 + (lead - 0xFA) * 157 + t);
        }
        return 0;
    }
    default:
        return 0;
    }
}

// The Private Use Area character of a single byte in a user-defined area, or 0.
char16_t UserDefinedByte(TEncConvId id, unsigned b) {
    // Only 932 and 949 have one-byte user-defined characters. The constructor asks only for bytes
    // that the one-byte table leaves empty.
    if (id == eidCP932) {
        switch (b) {
        case 0xA0:
            return 0xF8F0;
        case 0xFD:
            return 0xF8F1;
        case 0xFE:
            return 0xF8F2;
        case 0xFF:
            return 0xF8F3;
        default:
            return 0;
        }
    }
    if (id == eidCP949 && b == 0xFF) {
        return 0xF8F7;
    }
    return 0;
}

// A code page ready for use: direct tables from code to character and back (0: none).
struct DbcsCodePage {
    // Indexed by byte - 0x80. A 0 sends the decoder to its two-byte path.
    std::vector<char16_t> single;      // 128 one-byte characters of 0x80 to 0xFF
    // Indexed by lead << 8 | trail.
    std::vector<char16_t> decode;      // 65536 two-byte codes
    // Indexed by the UTF-16 unit. A value below 0x100 is a one-byte code; any other is lead << 8 |
    // trail.
    std::vector<std::uint16_t> encode; // 65536 characters

    DbcsCodePage(TEncConvId id, std::span<const std::uint16_t> singleTable,
                 std::span<const std::uint16_t> runs, std::span<const std::uint16_t> prefer)
        : single(128), decode(65536), encode(65536) {
        // runs holds groups of a starting code, a count and that many characters for consecutive
        // codes, and the data must keep code + count within 65536. When several codes give one
        // character, the first in run order is the one written back, unless prefer overrides it.
        for (std::size_t i = 0; i + 1 < runs.size();) {
            unsigned code = runs[i];
            unsigned count = runs[i + 1];
            for (unsigned k = 0; k < count; ++k) {
                char16_t ch = runs[i + 2 + k];
                decode[code + k] = ch;
                if (encode[ch] == 0) {
                    encode[ch] = static_cast<std::uint16_t>(code + k);
                }
            }
            i += 2 + count;
        }
        // prefer holds pairs of a character and a code; each pair replaces the write-back choice
        // made from the runs.
        for (std::size_t i = 0; i + 1 < prefer.size(); i += 2) {
            encode[prefer[i]] = prefer[i + 1];
        }
        // One-byte characters are filled after the two-byte ones. A table character therefore
        // always writes back as its single byte, even over a run or a prefer entry, while a
        // user-defined byte takes only a character that nothing has claimed yet.
        for (unsigned b = 0; b < 128; ++b) {
            char16_t ch = singleTable[b];
            if (ch == 0) {
                ch = UserDefinedByte(id, 0x80 + b);
                if (ch != 0 && encode[ch] == 0) {
                    encode[ch] = static_cast<std::uint16_t>(0x80 + b);
                }
            } else {
                encode[ch] = static_cast<std::uint16_t>(0x80 + b);
            }
            single[b] = ch;
        }
        // Every two-byte code that no table entry has gets its user-defined character,
        // which is written back as that code.
        for (unsigned code = 0x8000; code < 0x10000; ++code) {
            if (decode[code] == 0) {
                decode[code] = UserDefined(id, code >> 8, code & 0xFF);
                // A character already written back through the runs, prefer or the one-byte pass
                // keeps its earlier code.
                if (decode[code] != 0 && encode[decode[code]] == 0) {
                    encode[decode[code]] = static_cast<std::uint16_t>(code);
                }
            }
        }
    }
};

// Each code page is built on its first use.
const DbcsCodePage& CodePage(TEncConvId id) {
    // The function-local statics are built once, on the first call, with the thread-safe
    // initialization C++ guarantees, and they live until the program exits, so coders can hold
    // references to them. Any identifier other than 932, 936 and 949 gets the 950 tables.
    switch (id) {
    case eidCP932: {
        static const DbcsCodePage cp(id, kCp932Single, kCp932Runs, kCp932Prefer);
        return cp;
    }
    case eidCP936: {
        static const DbcsCodePage cp(id, kCp936Single, kCp936Runs, kCp936Prefer);
        return cp;
    }
    case eidCP949: {
        static const DbcsCodePage cp(id, kCp949Single, kCp949Runs, kCp949Prefer);
        return cp;
    }
    default: {
        static const DbcsCodePage cp(eidCP950, kCp950Single, kCp950Runs, kCp950Prefer);
        return cp;
    }
    }
}

// Decodes a piece into buf_ and hands it to the sink in one Append at the end. A lead byte at the
// end of a piece that is not the last is held back by returning fewer bytes than were offered.
class DbcsDecoder final : public Decoder {
public:
    DbcsDecoder(TEncConvId id, ConvErrorMode mode, bool lossless)
        : cp_(CodePage(id)), mode_(mode), lossless_(lossless) {}

    std::size_t Decode(const char* begin, std::size_t n, bool last, TextSink& sink) override {
        // One input byte gives at most three UTF-8 bytes, as a one-byte character or a byte escape
        // below U+10000, and a two-byte code also gives at most three. So n * 3 bounds the output.
        buf_.resize(n * 3 + 4);
        char* out = buf_.data();
        const auto* p = reinterpret_cast<const unsigned char*>(begin);
        const auto* end = p + n;
        while (p < end) {
            std::size_t ascii = utf8::AsciiPrefix(reinterpret_cast<const char*>(p),
                                                  reinterpret_cast<const char*>(end));
            std::memcpy(out, p, ascii);
            out += ascii;
            p += ascii;
            if (p >= end) {
                break;
            }
            // Indexing single by b - 0x80 needs b of 0x80 or above, which rests on the prefix scan
            // stopping at the first non-ASCII byte.
            unsigned b = *p;
            // In lossless mode a one-byte character is taken only if it writes back as the same
            // byte. Otherwise the byte goes to the escape path, so a save restores it.
            if (char16_t ch = cp_.single[b - 0x80]; ch != 0 && (!lossless_ || cp_.encode[ch] == b)) {
                out += utf8::Put(ch, out);
                ++p;
                continue;
            }
            // Returning here leaves the byte unused, and the caller offers it again in front of
            // the next piece. This happens for any byte without a one-byte character, whether it
            // is a lead byte or not.
            if (p + 1 >= end && !last) {
                break; // the trail byte comes with the next piece
            }
            if (lossless_) {
                // A code that reads as a character written back as the same code;
                // any other byte stands for itself.
                unsigned code = p + 1 < end ? (b << 8 | p[1]) : 0;
                char16_t ch = code != 0 ? cp_.decode[code] : 0;
                if (ch != 0 && cp_.encode[ch] == code) {
                    out += utf8::Put(ch, out);
                    p += 2;
                } else {
                    out += utf8::Put(kByteEscape + b, out);
                    ++p;
                }
                continue;
            }
            if (p + 1 >= end) {
                ++p; // a lead byte at the end is dropped
                continue;
            }
            unsigned trail = p[1];
            // The newline itself is not used here; the next turn copies it as ASCII, so a broken
            // code never swallows a line end.
            if (trail == '\n' || trail == '\r') {
                ++p; // a lead byte at the end of a line is dropped
                continue;
            }
            p += 2;
            // For a code with no character, cemQuestionMark writes ? and cemSkip drops it. Under
            // cemRaise or cemEmpty, Unconvertible throws, and nothing of this piece reaches the
            // sink.
            if (char16_t ch = cp_.decode[b << 8 | trail]; ch != 0) {
                out += utf8::Put(ch, out);
            } else if (Unconvertible(mode_, kErrFromDbcs)) {
                *out++ = '?';
            }
        }
        // Nothing is appended for a piece that produced no text, such as a lone held-back lead
        // byte.
        if (out != buf_.data()) {
            sink.Append(std::string_view(buf_.data(), static_cast<std::size_t>(out - buf_.data())));
        }
        // This equals n except when a lead byte was held back.
        return static_cast<std::size_t>(reinterpret_cast<const char*>(p) - begin);
    }

private:
    const DbcsCodePage& cp_;
    ConvErrorMode mode_;
    bool lossless_;
    // Scratch space kept between calls so that its capacity is reused.
    std::string buf_;
};

class DbcsEncoder final : public Encoder {
public:
    DbcsEncoder(TEncConvId id, ConvErrorMode mode, bool lossless)
        : cp_(CodePage(id)), mode_(mode), lossless_(lossless) {}

    void Encode(std::string_view text, std::string& outStr) override {
        std::size_t old = outStr.size();
        // Each UTF-8 character gives at most two bytes and takes at least one input byte, and a
        // skipped bad byte gives at most one. So twice the text length bounds the output, and the
        // final resize cuts it to what was written.
        outStr.resize(old + text.size() * 2);
        char* out = outStr.data() + old;
        const char* p = text.data();
        const char* end = p + text.size();
        while (p < end) {
            std::size_t ascii = utf8::AsciiPrefix(p, end);
            std::memcpy(out, p, ascii);
            out += ascii;
            p += ascii;
            if (p >= end) {
                break;
            }
            char32_t ch = 0;
            std::size_t len = utf8::Get(p, end, ch);
            // A zero length from utf8::Get is taken as a byte that is not UTF-8: that one byte is
            // skipped and goes to the unconvertible path.
            p += len == 0 ? 1 : len;
            // Characters above U+FFFF have no entry in the 16-bit table, so they are
            // unconvertible.
            std::uint16_t code = (len != 0 && ch <= 0xFFFF) ? cp_.encode[ch] : 0;
            // Codes of 0x100 and above are written lead byte first, and smaller nonzero codes are
            // one-byte characters. In lossless mode, a byte escape U+DC80 to U+DCFF with no code
            // is written back as its byte 0x80 to 0xFF.
            if (code >= 0x100) {
                *out++ = static_cast<char>(code >> 8);
                *out++ = static_cast<char>(code & 0xFF);
            } else if (code != 0) {
                *out++ = static_cast<char>(code);
            } else if (lossless_ && len != 0 && IsByteEscape(ch)) {
                *out++ = static_cast<char>(ch - kByteEscape);
            } else if (Unconvertible(mode_, kErrToDbcs)) {
                *out++ = '?';
            }
        }
        outStr.resize(static_cast<std::size_t>(out - outStr.data()));
    }

private:
    const DbcsCodePage& cp_;
    ConvErrorMode mode_;
    bool lossless_;
};

} // namespace

std::unique_ptr<Decoder> MakeDbcsDecoder(TEncConvId id, ConvErrorMode mode, bool lossless) {
    return std::make_unique<DbcsDecoder>(id, mode, lossless);
}

std::unique_ptr<Encoder> MakeDbcsEncoder(TEncConvId id, ConvErrorMode mode, bool lossless) {
    return std::make_unique<DbcsEncoder>(id, mode, lossless);
}

} // namespace tavolin::detail
