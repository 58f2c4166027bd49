// Choosing the conversion engine for an encoding or a code page.
#include "codec/convert.h"
#include "codec/codepages.h"

namespace tavolin {

namespace detail {

// The four double-byte code pages; both factories check these before IsSystem and IsSingleByte.
bool IsDbcs(TEncConvId id) {
    return id == eidCP932 || id == eidCP936 || id == eidCP949 || id == eidCP950;
}

// These three ids go to the system decoder and encoder rather than the double-byte ones.
bool IsSystem(TEncConvId id) {
    return id == eidCNS || id == eidGB2312 || id == eidEUC_KR;
}

// Applies the error mode to a character that cannot be converted. cemRaise throws CodecError with
// message. cemEmpty throws EmptyResult, which DecodeToUtf8 and EncodeFromUtf8 catch and turn into
// an empty string. Otherwise it returns true only for cemQuestionMark and false for cemSkip.
bool Unconvertible(ConvErrorMode mode, const char* message) {
    switch (mode) {
    case ConvErrorMode::cemRaise:
        throw CodecError(message);
    case ConvErrorMode::cemEmpty:
        throw EmptyResult{};
    case ConvErrorMode::cemQuestionMark:
        return true;
    case ConvErrorMode::cemSkip:
        break;
    }
    return false;
}

// An id that is not a Unicode form stays ANSI and is tried in turn as double-byte, system and
// single-byte; one that matches none falls through to the CodecError at the end, which
// ReadTextStream catches. mode and lossless reach only the double-byte and system decoders.
std::unique_ptr<Decoder> MakeFileDecoder(TATFileEncoding encoding, TEncConvId codePage,
                                         ConvErrorMode mode, bool lossless) {
    if (encoding == cEncAnsi) {
        // A Unicode form chosen as a code page reads as that form.
        switch (codePage) {
        case eidUTF8:
        case eidUTF8BOM:
            encoding = cEncUTF8;
            break;
        case eidUCS2LE:
            encoding = cEncWideLE;
            break;
        case eidUCS2BE:
            encoding = cEncWideBE;
            break;
        default:
            break;
        }
    }
    switch (encoding) {
    case cEncAnsi:
        if (IsDbcs(codePage)) {
            return MakeDbcsDecoder(codePage, mode, lossless);
        }
        if (IsSystem(codePage)) {
            return MakeSystemDecoder(codePage, mode, lossless);
        }
        if (IsSingleByte(codePage)) {
            return MakeSingleByteDecoder(codePage);
        }
        break;
    case cEncUTF8:
        return MakeUtf8Decoder();
    case cEncWideLE:
    case cEncWideBE:
        // Passes true, unlike the per-unit decoding in DecodeToUtf8.
        return MakeUtf16Decoder(encoding == cEncWideBE, true);
    case cEnc32LE:
    case cEnc32BE:
        return MakeUtf32Decoder(encoding == cEnc32BE);
    }
    throw CodecError("Unknown encoding value");
}

// Unlike the decoder side, Unicode code pages are mapped inside the cEncAnsi case. The single-byte
// encoder gets mode but not lossless.
std::unique_ptr<Encoder> MakeFileEncoder(TATFileEncoding encoding, TEncConvId codePage,
                                         ConvErrorMode mode, bool lossless) {
    switch (encoding) {
    case cEncAnsi:
        if (codePage == eidUTF8 || codePage == eidUTF8BOM) {
            return MakeUtf8Encoder();
        }
        if (codePage == eidUCS2LE || codePage == eidUCS2BE) {
            return MakeUtf16Encoder(codePage == eidUCS2BE, true);
        }
        if (IsDbcs(codePage)) {
            return MakeDbcsEncoder(codePage, mode, lossless);
        }
        if (IsSystem(codePage)) {
            return MakeSystemEncoder(codePage, mode, lossless);
        }
        if (IsSingleByte(codePage)) {
            return MakeSingleByteEncoder(codePage, mode);
        }
        break;
    case cEncUTF8:
        return MakeUtf8Encoder();
    case cEncWideLE:
    case cEncWideBE:
        return MakeUtf16Encoder(encoding == cEncWideBE, true);
    case cEnc32LE:
    case cEnc32BE:
        return MakeUtf32Encoder(encoding == cEnc32BE);
    }
    throw CodecError("Unknown encoding value");
}

} // namespace detail

// Empty input returns before any decoder is built, so even an id no factory handles gives an empty
// string.
std::string DecodeToUtf8(std::string_view bytes, TEncConvId id, ConvErrorMode mode) {
    if (bytes.empty()) {
        return {};
    }
    std::string out;
    switch (id) {
    case eidUTF8:
        // UTF-8 input is copied as it is, without being checked.
        return std::string(bytes);
    case eidUTF8BOM:
        // Drops the first three bytes without checking that they are a mark. For example,
        // "\xEF\xBB\xBFab" gives "ab", while "\xEF\xBB\xBF" or "ab" gives "".
        return bytes.size() > 3 ? std::string(bytes.substr(3)) : std::string();
    default:
        break;
    }
    std::unique_ptr<detail::Decoder> decoder;
    if (id == eidUCS2LE || id == eidUCS2BE) {
        // Every unit on its own: a surrogate pair gives two 3-byte sequences.
        decoder = detail::MakeUtf16Decoder(id == eidUCS2BE, false);
    } else {
        decoder = detail::MakeFileDecoder(cEncAnsi, id, mode);
    }
    detail::AppendSink sink(out);
    try {
        // One call with last set to true, so an incomplete sequence at the end is treated as final
        // rather than carried over.
        decoder->Decode(bytes.data(), bytes.size(), true, sink);
    } catch (const detail::EmptyResult&) {
        // Any text the decoder had already appended is dropped.
        return {};
    }
    return out;
}

// Empty text gives an empty result for every id, so eidUTF8BOM does not produce a lone 3-byte mark
// here.
std::string EncodeFromUtf8(std::string_view utf8, TEncConvId id, ConvErrorMode mode) {
    if (utf8.empty()) {
        return {};
    }
    std::string out;
    std::unique_ptr<detail::Encoder> encoder;
    switch (id) {
    case eidUTF8:
        return std::string(utf8);
    case eidUTF8BOM:
        // The mark is prepended even when the text already begins with one.
        return "\xEF\xBB\xBF" + std::string(utf8);
    case eidUCS2LE:
    case eidUCS2BE:
        // One unit per character; characters above U+FFFF are dropped.
        encoder = detail::MakeUtf16Encoder(id == eidUCS2BE, false);
        break;
    default:
        encoder = detail::MakeFileEncoder(cEncAnsi, id, mode);
        break;
    }
    try {
        encoder->Encode(utf8, out);
    } catch (const detail::EmptyResult&) {
        return {};
    }
    return out;
}

} // namespace tavolin
