// The code pages converted by glibc's iconv: 20000 (EUC-TW), 20936 (GB2312) and
// 51949 (EUC-KR).
#include "codec/codepages.h"
#include "codec/convert.h"
#include "codec/utf8.h"

#include <cerrno>
#include <iconv.h>
#include <optional>
#include <unordered_map>

namespace tavolin::detail {

namespace {

const char* IconvName(TEncConvId id) {
    switch (id) {
    case eidCNS:
        return "EUC-TW";
    case eidGB2312:
        return "GB2312";
    default:
        return "EUC-KR";
    }
}

// An iconv conversion, closed with the object.
class Iconv {
public:
    Iconv(const char* to, const char* from, const char* failure) : cd_(::iconv_open(to, from)) {
        if (cd_ == reinterpret_cast<iconv_t>(-1)) {
            throw CodecError(failure);
        }
    }
    Iconv(const Iconv&) = delete;
    Iconv& operator=(const Iconv&) = delete;
    ~Iconv() { ::iconv_close(cd_); }

    // Converts as much as possible; returns 0 or the errno of the stop.
    int Run(const char*& in, std::size_t& inLeft, char*& out, std::size_t& outLeft) {
        char* src = const_cast<char*>(in); // iconv's interface is not const-correct
        std::size_t r = ::iconv(cd_, &src, &inLeft, &out, &outLeft);
        in = src;
        return r == static_cast<std::size_t>(-1) ? errno : 0;
    }

private:
    iconv_t cd_;
};

// The bytes of one character that starts with a byte of 0x80 or more: all three
// encodings are EUC (two bytes of A1..FE), and EUC-TW adds four-byte codes 8E A1..B0
// xx xx for its other planes.
std::size_t EucLength(TEncConvId id, unsigned char lead) {
    return id == eidCNS && lead == 0x8E ? 4 : 2;
}

class SystemDecoder final : public Decoder {
public:
    SystemDecoder(TEncConvId id, ConvErrorMode mode, bool lossless)
        : id_(id), cd_("UTF-8", IconvName(id), kErrFromDbcs), mode_(mode), lossless_(lossless) {}

    std::size_t Decode(const char* p, std::size_t n, bool last, TextSink& sink) override {
        // A character of up to 4 bytes gives at most 3 bytes of UTF-8, an escape 3 per
        // byte; "?" one per byte.
        buf_.resize(n * 3 + 16);
        char* out = buf_.data();
        std::size_t outLeft = buf_.size();
        const char* in = p;
        std::size_t inLeft = n;
        while (inLeft > 0) {
            if (lossless_) {
                if (!DecodeLossless(in, inLeft, out, last)) {
                    break;
                }
                continue;
            }
            int err = cd_.Run(in, inLeft, out, outLeft);
            if (err == 0) {
                break;
            }
            if (err == EINVAL && !last) {
                break; // the rest of the character comes with the next piece
            }
            if (err == E2BIG) {
                throw CodecError(kErrFromDbcs); // cannot happen: the buffer is sized for all
            }
            // An invalid byte, or a character cut off by the end: one byte is skipped.
            ++in;
            --inLeft;
            if (Unconvertible(mode_, kErrFromDbcs)) {
                *out++ = '?';
                --outLeft;
            }
        }
        if (out != buf_.data()) {
            sink.Append(std::string_view(buf_.data(), static_cast<std::size_t>(out - buf_.data())));
        }
        return static_cast<std::size_t>(in - p);
    }

private:
    // Decodes ASCII or one character so that saving gives back the same bytes: a code
    // that iconv cannot read, or whose character it would write as other bytes, reads
    // as the escapes of its bytes (U+DC00 + byte), as the double-byte code pages do.
    // False when the character goes on in the next piece.
    bool DecodeLossless(const char*& in, std::size_t& inLeft, char*& out, bool last) {
        auto lead = static_cast<unsigned char>(*in);
        if (lead < 0x80) {
            *out++ = *in++;
            --inLeft;
            return true;
        }
        const std::size_t len = EucLength(id_, lead);
        if (inLeft < len && !last) {
            return false;
        }
        const Known* known = inLeft >= len ? &Lookup(std::string_view(in, len)) : nullptr;
        if (known && known->readable) {
            if (known->roundTrips) {
                out = std::copy(known->utf8.begin(), known->utf8.end(), out);
            } else {
                for (std::size_t k = 0; k < len; ++k) {
                    out += utf8::Put(kByteEscape + static_cast<unsigned char>(in[k]), out);
                }
            }
            in += len;
            inLeft -= len;
            return true;
        }
        // The lead byte alone; the next bytes are read again on their own.
        out += utf8::Put(kByteEscape + lead, out);
        ++in;
        --inLeft;
        return true;
    }

    // What a code reads as: nothing, a character that writes back as the same code, or
    // one that writes back as another.
    struct Known {
        bool readable = false;
        bool roundTrips = false;
        std::string utf8;
    };

    const Known& Lookup(std::string_view code) {
        auto [it, added] = known_.try_emplace(std::string(code));
        if (added) {
            it->second = Check(code);
        }
        return it->second;
    }

    Known Check(std::string_view code) {
        Known known;
        char text[16];
        const char* in = code.data();
        std::size_t inLeft = code.size();
        char* out = text;
        std::size_t outLeft = sizeof text;
        if (cd_.Run(in, inLeft, out, outLeft) != 0 || inLeft != 0 || out == text) {
            return known;
        }
        known.readable = true;
        known.utf8.assign(text, out);
        if (!back_) {
            back_.emplace(IconvName(id_), "UTF-8", kErrToDbcs);
        }
        char bytes[16];
        in = known.utf8.data();
        inLeft = known.utf8.size();
        out = bytes;
        outLeft = sizeof bytes;
        known.roundTrips = back_->Run(in, inLeft, out, outLeft) == 0 && inLeft == 0 &&
                           std::string_view(bytes, static_cast<std::size_t>(out - bytes)) == code;
        return known;
    }

    TEncConvId id_;
    Iconv cd_;
    std::optional<Iconv> back_; // opened on the first character to check
    ConvErrorMode mode_;
    bool lossless_;
    std::string buf_;
    std::unordered_map<std::string, Known> known_;
};

class SystemEncoder final : public Encoder {
public:
    SystemEncoder(TEncConvId id, ConvErrorMode mode, bool lossless)
        : cd_(IconvName(id), "UTF-8", kErrToDbcs), mode_(mode), lossless_(lossless) {}

    void Encode(std::string_view text, std::string& outStr) override {
        // A character of 2 to 4 bytes of UTF-8 gives at most 4 bytes; ASCII one.
        std::size_t old = outStr.size();
        outStr.resize(old + text.size() * 2 + 16);
        char* out = outStr.data() + old;
        std::size_t outLeft = outStr.size() - old;
        const char* in = text.data();
        std::size_t inLeft = text.size();
        while (inLeft > 0) {
            int err = cd_.Run(in, inLeft, out, outLeft);
            if (err == 0) {
                break;
            }
            if (err == E2BIG) {
                throw CodecError(kErrToDbcs); // cannot happen: the buffer is sized for all
            }
            // A character the code page lacks, or bytes that are not UTF-8.
            char32_t ch = 0;
            std::size_t len = utf8::Get(in, in + inLeft, ch);
            len = len == 0 ? 1 : len;
            in += len;
            inLeft -= len;
            if (lossless_ && len == 3 && IsByteEscape(ch)) {
                *out++ = static_cast<char>(ch - kByteEscape);
                --outLeft;
            } else if (Unconvertible(mode_, kErrToDbcs)) {
                *out++ = '?';
                --outLeft;
            }
        }
        outStr.resize(static_cast<std::size_t>(out - outStr.data()));
    }

private:
    Iconv cd_;
    ConvErrorMode mode_;
    bool lossless_;
};

} // namespace

std::unique_ptr<Decoder> MakeSystemDecoder(TEncConvId id, ConvErrorMode mode, bool lossless) {
    return std::make_unique<SystemDecoder>(id, mode, lossless);
}

std::unique_ptr<Encoder> MakeSystemEncoder(TEncConvId id, ConvErrorMode mode, bool lossless) {
    return std::make_unique<SystemEncoder>(id, mode, lossless);
}

} // namespace tavolin::detail
