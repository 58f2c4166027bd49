// Encoding a document's UTF-8 text into the bytes of its file.
#include "codec/convert.h"
#include "codec/codepages.h"
#include "codec/detect.h"
#include "codec/textfile.h"

namespace tavolin {

namespace {

constexpr std::size_t kPiece = std::size_t{1} << 20; // progress is reported per piece

// The bytes per text byte to reserve for the result.
std::size_t Growth(TATFileEncoding encoding) {
    switch (encoding) {
    case cEncWideLE:
    case cEncWideBE:
        return 2;
    case cEnc32LE:
    case cEnc32BE:
        return 4;
    default:
        return 1;
    }
}

// The end of the piece that starts at `from`: about kPiece bytes, on a character boundary.
std::size_t PieceEnd(std::string_view text, std::size_t from) {
    if (text.size() - from <= kPiece) {
        return text.size();
    }
    std::size_t end = from + kPiece;
    for (int back = 0; back < 3 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80; ++back) {
        --end;
    }
    return end;
}

} // namespace

std::string EncodeText(std::string_view utf8, const EncodingState& state,
                       const ProgressFn& progress) {
    bool withMark = SaveBomFlag(state);
    auto encoder = detail::MakeFileEncoder(state.Encoding, state.CodePage, ConvErrorMode::cemRaise);
    std::string out;
    out.reserve(utf8.size() * Growth(state.Encoding) + 4);
    if (withMark) {
        out.append(ByteOrderMark(state.Encoding));
    } else if (state.Encoding == cEncAnsi && state.CodePage == eidUTF8BOM && !utf8.empty()) {
        out.append(ByteOrderMark(cEncUTF8));
    }
    std::size_t pos = 0;
    while (pos < utf8.size()) {
        std::size_t end = PieceEnd(utf8, pos);
        encoder->Encode(utf8.substr(pos, end - pos), out);
        pos = end;
        if (progress && pos < utf8.size()) {
            progress(static_cast<int>(pos * 100 / utf8.size()));
        }
    }
    if (progress) {
        progress(0);
    }
    return out;
}

} // namespace tavolin
