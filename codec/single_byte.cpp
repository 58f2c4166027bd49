// Single-byte code pages: one table of 128 characters per code page.
#include "codec/convert.h"
#include "codec/codepages.h"
#include "codec/utf8.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

namespace tavolin::detail {

namespace {

struct SingleByteTable {
    TEncConvId id;
    std::uint16_t chars[128];
};

#include "codec/tables/single_byte.inc"

// The UTF-8 form of one table character: up to 3 bytes and their count, 4 bytes in all
// so that it can be stored with one copy.
struct Utf8Char {
    char bytes[3];
    std::uint8_t len;
};

// A code page ready for use: the UTF-8 of every byte (ASCII included, so that decoding
// needs no branch per byte), and for encoding a two-level map from character to byte
// (0: the code page lacks the character).
struct SingleByteCodePage {
    std::array<Utf8Char, 256> decode{};
    std::array<std::uint8_t, 0x800> below800{}; // character below U+0800 → byte
    std::array<std::uint8_t, 256> pageOf{};     // high byte of the character → page + 1
    std::vector<std::array<std::uint8_t, 256>> pages;
    std::array<utf8::LinearRun, 2> runs{}; // where below800 is a subtraction

    std::uint8_t Byte(char32_t cp) const {
        if (cp < 0x800) {
            return below800[cp];
        }
        if (cp > 0xFFFF) {
            return 0;
        }
        std::uint8_t page = pageOf[cp >> 8];
        return page == 0 ? 0 : pages[page - 1][cp & 0xFF];
    }
};

struct AllCodePages {
    std::array<SingleByteCodePage, kEncConvIdCount> byId;
    std::array<bool, kEncConvIdCount> present{};

    AllCodePages() {
        for (const SingleByteTable& t : kSingleByteTables) {
            SingleByteCodePage& cp = byId[t.id];
            present[t.id] = true;
            for (int b = 0; b < 128; ++b) {
                cp.decode[b] = Utf8Char{{static_cast<char>(b), 0, 0}, 1};
                cp.below800[b] = static_cast<std::uint8_t>(b);
            }
            for (int i = 0; i < 128; ++i) {
                char32_t ch = t.chars[i];
                Utf8Char& u = cp.decode[0x80 + i];
                char tmp[4];
                u.len = static_cast<std::uint8_t>(utf8::Put(ch, tmp));
                std::memcpy(u.bytes, tmp, 3);
                std::uint8_t& page = cp.pageOf[ch >> 8];
                if (page == 0) {
                    cp.pages.emplace_back();
                    cp.pages.back().fill(0);
                    page = static_cast<std::uint8_t>(cp.pages.size());
                }
                cp.pages[page - 1][ch & 0xFF] = static_cast<std::uint8_t>(0x80 + i);
                if (ch < 0x800) {
                    cp.below800[ch] = static_cast<std::uint8_t>(0x80 + i);
                }
            }
            cp.runs = utf8::FindLinearRuns(cp.below800.data());
        }
    }
};

const AllCodePages& All() {
    static const AllCodePages all;
    return all;
}

const SingleByteCodePage& CodePage(TEncConvId id) {
    return All().byId[id];
}

bool Ascii8(const char* p) {
    std::uint64_t w;
    std::memcpy(&w, p, 8);
    return (w & 0x8080808080808080ULL) == 0;
}

class SingleByteDecoder final : public Decoder {
public:
    explicit SingleByteDecoder(TEncConvId id) : cp_(CodePage(id)) {}

    std::size_t Decode(const char* p, std::size_t n, bool, TextSink& sink) override {
        buf_.resize(n * 3 + 4);
        char* out = buf_.data();
        const char* end = p + n;
        auto put = [this, &out](char b) {
            const Utf8Char& u = cp_.decode[static_cast<unsigned char>(b)];
            std::memcpy(out, &u, 4);
            out += u.len;
        };
        while (end - p >= 8) {
            std::uint64_t w;
            std::memcpy(&w, p, 8);
            std::uint64_t high = w & 0x8080808080808080ULL;
            if (high == 0) {
                std::memcpy(out, p, 8);
                out += 8;
                p += 8;
            } else {
                for (int k = 0; k < 8; ++k) {
                    put(p[k]);
                }
                p += 8;
            }
        }
        while (p < end) {
            put(*p++);
        }
        if (out != buf_.data()) {
            sink.Append(std::string_view(buf_.data(), static_cast<std::size_t>(out - buf_.data())));
        }
        return n;
    }

private:
    const SingleByteCodePage& cp_;
    std::string buf_;
};

class SingleByteEncoder final : public Encoder {
public:
    SingleByteEncoder(TEncConvId id, ConvErrorMode mode) : cp_(CodePage(id)), mode_(mode) {}

    void Encode(std::string_view text, std::string& outStr) override {
        std::size_t old = outStr.size();
        outStr.resize(old + text.size());
        char* out = outStr.data() + old;
        const char* p = text.data();
        const char* end = p + text.size();
        const utf8::ByteMap map{cp_.below800.data(), cp_.pageOf.data(), cp_.pages.data(), cp_.runs};
        const char* retry = p; // where to try whole chunks again
        while (p < end) {
            if (p >= retry) {
                out += utf8::Utf8ToBytesChunks(p, end, map, out);
                retry = p + 64; // past the chunk that stopped them
            }
            if (end - p >= 8 && Ascii8(p)) {
                std::memcpy(out, p, 8);
                p += 8;
                out += 8;
                continue;
            }
            if (EncodeBelow800(p, end, out)) {
                continue;
            }
            char32_t ch = 0;
            std::size_t len = utf8::Get(p, end, ch);
            std::uint8_t b = 0;
            if (len == 0) {
                len = 1; // not UTF-8: a byte that no code page character gives
            } else if (ch < 0x80) {
                *out++ = static_cast<char>(ch);
                p += len;
                continue;
            } else {
                b = cp_.Byte(ch);
            }
            p += len;
            if (b != 0) {
                *out++ = static_cast<char>(b);
            } else if (Unconvertible(mode_, kErrToSingleByte)) {
                *out++ = '?';
            }
        }
        outStr.resize(static_cast<std::size_t>(out - outStr.data()));
    }

private:
    // Up to eight ASCII and two-byte characters that the code page has, at once.
    bool EncodeBelow800(const char*& p, const char* end, char*& out) const {
        std::size_t n = utf8::Utf8Below800ToBytes(p, end, cp_.below800.data(), out);
        out += n;
        return n > 0;
    }

    const SingleByteCodePage& cp_;
    ConvErrorMode mode_;
};

} // namespace

std::unique_ptr<Decoder> MakeSingleByteDecoder(TEncConvId id) {
    return std::make_unique<SingleByteDecoder>(id);
}

std::unique_ptr<Encoder> MakeSingleByteEncoder(TEncConvId id, ConvErrorMode mode) {
    return std::make_unique<SingleByteEncoder>(id, mode);
}

bool IsSingleByte(TEncConvId id) {
    return static_cast<int>(id) < kEncConvIdCount && All().present[id];
}

} // namespace tavolin::detail
