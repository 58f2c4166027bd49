// The code pages converted by glibc's iconv: 20000 (EUC-TW), 20936 (GB2312) and
// 51949 (EUC-KR).
#include "codec/convert.h"
#include "codec/codepages.h"
#include "codec/utf8.h"

#include <cerrno>
#include <iconv.h>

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

class SystemDecoder final : public Decoder {
public:
    SystemDecoder(TEncConvId id, ConvErrorMode mode, bool lossless)
        : cd_("UTF-8", IconvName(id), kErrFromDbcs), mode_(mode), lossless_(lossless) {}

    std::size_t Decode(const char* p, std::size_t n, bool last, TextSink& sink) override {
        // A character of up to 4 bytes gives at most 3 bytes of UTF-8; "?" one per byte.
        buf_.resize(n * 3 + 16);
        char* out = buf_.data();
        std::size_t outLeft = buf_.size();
        const char* in = p;
        std::size_t inLeft = n;
        while (inLeft > 0) {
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
            // An invalid byte, or a character cut off by the end: one byte is skipped,
            // or kept as its escape.
            auto b = static_cast<unsigned char>(*in);
            ++in;
            --inLeft;
            if (lossless_) {
                std::size_t len = b < 0x80 ? (*out = static_cast<char>(b), 1)
                                           : utf8::Put(kByteEscape + b, out);
                out += len;
                outLeft -= len;
            } else if (Unconvertible(mode_, kErrFromDbcs)) {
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
    Iconv cd_;
    ConvErrorMode mode_;
    bool lossless_;
    std::string buf_;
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
