// The conversion engines behind the reader, the writer and DecodeToUtf8/EncodeFromUtf8:
// one decoder and one encoder per family of encodings. Internal to the codec.
#pragma once

#include "codec/textfile.h"

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace tavolin::detail {

// Turns bytes into UTF-8, a piece at a time.
class Decoder {
public:
    virtual ~Decoder() = default;
    // Decodes the start of [p, p + n) and hands the text to the sink; returns how many
    // bytes were used. The bytes left over (a sequence cut off by the end of the piece)
    // must be offered again in front of the next piece. With last on, every byte is used.
    // Throws CodecError when the bytes cannot be decoded under the decoder's rules.
    virtual std::size_t Decode(const char* p, std::size_t n, bool last, TextSink& sink) = 0;
};

// Turns UTF-8 text into bytes. The text is offered in pieces that end on character
// boundaries; each call appends to out. Throws CodecError for a character the target
// cannot hold, when the mode is cemRaise.
class Encoder {
public:
    virtual ~Encoder() = default;
    virtual void Encode(std::string_view utf8, std::string& out) = 0;
    // Appends what is held back at the end of the last piece (nothing for most).
    virtual void Finish(std::string& out) { (void)out; }
};

// Lossless code pages: a byte b that a double-byte code page cannot decode (or that
// would not be written back as the same bytes) reads as the lone surrogate U+DC00 + b,
// and such a surrogate is written back as the byte b.
constexpr char16_t kByteEscape = 0xDC00;
constexpr bool IsByteEscape(char32_t ch) {
    return ch >= 0xDC80 && ch <= 0xDCFF;
}

// The decoder of a file's bytes in an encoding: strict UTF-8, UTF-16/32 (surrogate pairs
// joined, lone surrogates kept in their generalized form), or the code page (lossless
// when asked).
std::unique_ptr<Decoder> MakeFileDecoder(TATFileEncoding encoding, TEncConvId codePage,
                                         ConvErrorMode mode, bool lossless = false);
// The encoder of a document's text into an encoding (no byte-order mark); lossless:
// byte escapes are written as their bytes.
std::unique_ptr<Encoder> MakeFileEncoder(TATFileEncoding encoding, TEncConvId codePage,
                                         ConvErrorMode mode, bool lossless = false);

// The families, for the dispatch above and for DecodeToUtf8/EncodeFromUtf8.
std::unique_ptr<Decoder> MakeUtf8Decoder();
std::unique_ptr<Decoder> MakeUtf16Decoder(bool bigEndian, bool joinPairs);
std::unique_ptr<Decoder> MakeUtf32Decoder(bool bigEndian);
std::unique_ptr<Encoder> MakeUtf8Encoder();
std::unique_ptr<Encoder> MakeUtf16Encoder(bool bigEndian, bool pairs);
std::unique_ptr<Encoder> MakeUtf32Encoder(bool bigEndian);
std::unique_ptr<Decoder> MakeSingleByteDecoder(TEncConvId id);
std::unique_ptr<Encoder> MakeSingleByteEncoder(TEncConvId id, ConvErrorMode mode);
std::unique_ptr<Decoder> MakeDbcsDecoder(TEncConvId id, ConvErrorMode mode, bool lossless);
std::unique_ptr<Encoder> MakeDbcsEncoder(TEncConvId id, ConvErrorMode mode, bool lossless);
std::unique_ptr<Decoder> MakeSystemDecoder(TEncConvId id, ConvErrorMode mode, bool lossless);
std::unique_ptr<Encoder> MakeSystemEncoder(TEncConvId id, ConvErrorMode mode, bool lossless);

// Family tests on conversion identifiers.
bool IsSingleByte(TEncConvId id);
bool IsDbcs(TEncConvId id);   // 932, 936, 949, 950: own tables
bool IsSystem(TEncConvId id); // CNS, GB2312, EUC-KR: glibc iconv

// Raised inside a conversion under cemEmpty and caught where the whole result is made.
struct EmptyResult {};

// What a conversion does with a character or code it cannot convert: throws CodecError
// with the message (cemRaise) or EmptyResult (cemEmpty); returns true when a "?" is to
// be written in its place (cemQuestionMark), false when it is dropped (cemSkip).
bool Unconvertible(ConvErrorMode mode, const char* message);

// A sink that appends to a string, used where a whole result is wanted.
class AppendSink : public TextSink {
public:
    explicit AppendSink(std::string& out) : out_(out) {}
    void Reserve(std::size_t bytes) override { out_.reserve(out_.size() + bytes); }
    void Append(std::string_view utf8) override { out_.append(utf8); }
    void Clear() override { out_.clear(); }

private:
    std::string& out_;
};

} // namespace tavolin::detail
