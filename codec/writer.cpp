// Encoding a document's UTF-8 text into the bytes of its file.
#include "codec/convert.h"
#include "codec/codepages.h"
#include "codec/detect.h"
#include "codec/textfile.h"

namespace tavolin {

namespace {

constexpr std::size_t kPiece = std::size_t{1} << 20; // the text is encoded a piece at a time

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

constexpr std::size_t kLinesPerReport = 131072;

// The line endings in a piece (CR LF counted once); next is the byte after the piece.
std::size_t LineEnds(std::string_view piece, char next) {
    std::size_t n = 0;
    const std::size_t size = piece.size();
    for (std::size_t i = 0; i < size; ++i) {
        char c = piece[i];
        char after = i + 1 < size ? piece[i + 1] : next;
        n += (c == '\n') + (c == '\r' && after != '\n');
    }
    return n;
}

// The number of lines of a text: one more than its line endings.
std::size_t LineCount(std::string_view text) {
    return LineEnds(text, '\0') + 1;
}

// The first line index from `from` on at which progress is reported.
std::size_t NextReport(std::size_t from) {
    constexpr std::size_t half = kLinesPerReport / 2;
    if (from <= half) {
        return half;
    }
    return half + (from - half + kLinesPerReport - 1) / kLinesPerReport * kLinesPerReport;
}

} // namespace

std::string EncodeText(std::string_view utf8, const EncodingState& state,
                       const ProgressFn& progress) {
    bool withMark = SaveBomFlag(state);
    auto encoder =
        detail::MakeFileEncoder(state.Encoding, state.CodePage, ConvErrorMode::cemRaise, true);
    std::string out;
    out.reserve(utf8.size() * Growth(state.Encoding) + 4 + state.TrailingBytes.size());
    if (withMark) {
        out.append(ByteOrderMark(state.Encoding));
    } else if (state.Encoding == cEncAnsi && state.CodePage == eidUTF8BOM && !utf8.empty()) {
        out.append(ByteOrderMark(cEncUTF8));
    }
    // Progress every 131,072 lines, half-way through each such stretch.
    const std::size_t lines = progress ? LineCount(utf8) : 0;
    std::size_t line = 0;
    std::size_t pos = 0;
    while (pos < utf8.size()) {
        std::size_t end = PieceEnd(utf8, pos);
        std::string_view piece = utf8.substr(pos, end - pos);
        encoder->Encode(piece, out);
        if (progress) {
            std::size_t before = line;
            line += LineEnds(piece, end < utf8.size() ? utf8[end] : '\0');
            for (std::size_t at = NextReport(before); at <= line && at < lines; at += kLinesPerReport) {
                progress(static_cast<int>(at * 100 / lines));
            }
        }
        pos = end;
    }
    if (state.Encoding != cEncAnsi && state.Encoding != cEncUTF8) {
        out.append(state.TrailingBytes);
    }
    if (progress) {
        progress(0);
    }
    return out;
}

} // namespace tavolin
