// Fuzzes detection, reading and writing back. The first byte of the input chooses how
// the rest is read; whenever reading then writing must give the same bytes, it must.
#include "codec/codepages.h"
#include "codec/textfile.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

using namespace tavolin;

namespace {

bool IsSingleByteCodePage(TEncConvId id) {
    switch (id) {
    case eidUTF8:
    case eidUTF8BOM:
    case eidUCS2LE:
    case eidUCS2BE:
    case eidCP932:
    case eidCP936:
    case eidCP949:
    case eidCP950:
    case eidCNS:
    case eidGB2312:
    case eidEUC_KR:
        return false;
    default:
        return true;
    }
}

std::uint32_t Unit32(const std::string& b, std::size_t at, bool big) {
    auto u = [&](std::size_t i) {
        return static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + i]));
    };
    return big ? u(0) << 24 | u(1) << 16 | u(2) << 8 | u(3)
               : u(3) << 24 | u(2) << 16 | u(1) << 8 | u(0);
}

// Whether writing the text read from bytes must give the bytes back.
bool MustRoundTrip(const std::string& bytes, const EncodingState& s) {
    switch (s.Encoding) {
    case cEncUTF8:
        return true;
    case cEncAnsi:
        return IsSingleByteCodePage(s.CodePage) || s.CodePage == eidUTF8;
    case cEncWideLE:
    case cEncWideBE:
        return (bytes.size() - (s.UnicodeBom ? 2 : 0)) % 2 == 0;
    case cEnc32LE:
    case cEnc32BE: {
        std::size_t mark = s.UnicodeBom ? 4 : 0;
        if ((bytes.size() - mark) % 4 != 0) {
            return false;
        }
        for (std::size_t at = mark; at < bytes.size(); at += 4) {
            if (Unit32(bytes, at, s.Encoding == cEnc32BE) > 0x10FFFF) {
                return false;
            }
        }
        return true;
    }
    }
    return false;
}

void Check(const std::string& bytes, EncodingState& state) {
    MemoryStream stream(bytes);
    StringSink sink;
    ReadTextStream(stream, state, sink, false);
    std::string back;
    try {
        back = EncodeText(sink.text, state);
    } catch (const CodecError&) {
        if (MustRoundTrip(bytes, state)) {
            std::abort();
        }
        return;
    }
    if (MustRoundTrip(bytes, state) && back != bytes) {
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    unsigned choice = data[0];
    std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    EditorOptions().DefaultCodePage = eidCP1252;

    // As a file is opened: full detection.
    EncodingState detected;
    detected.Utf8Bom = false;
    Check(bytes, detected);

    // As a file is read again in a chosen encoding: only a mark can change it.
    EncodingState chosen;
    chosen.DetectOnLoad = false;
    chosen.Encoding = static_cast<TATFileEncoding>(choice % 6);
    chosen.CodePage = static_cast<TEncConvId>((choice / 6) % kEncConvIdCount);
    if (chosen.Encoding == cEncAnsi &&
        (chosen.CodePage == eidUTF8BOM || chosen.CodePage == eidUCS2LE ||
         chosen.CodePage == eidUCS2BE)) {
        chosen.CodePage = eidUTF8;
    }
    Check(bytes, chosen);

    // The conversion unit on its own, in every error mode.
    auto id = static_cast<TEncConvId>((choice / 6) % kEncConvIdCount);
    auto mode = static_cast<ConvErrorMode>(choice % 4);
    try {
        std::string text = DecodeToUtf8(bytes, id, mode);
        EncodeFromUtf8(text, id, mode);
        EncodeFromUtf8(bytes, id, mode);
    } catch (const CodecError&) {
    }
    return 0;
}
