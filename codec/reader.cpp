// Reading a byte stream into a document's UTF-8 text.
#include "codec/codepages.h"
#include "codec/convert.h"
#include "codec/detect.h"
#include "codec/textfile.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace tavolin {

namespace {

constexpr std::size_t kPiece = std::size_t{1} << 20; // progress is reported per piece
constexpr std::int64_t kMiB = 1048576;

// Passes text on to the document's sink and finds the ending of the first line.
class TrackingSink final : public TextSink {
public:
    explicit TrackingSink(TextSink& target) : target_(target) {}

    void Reserve(std::size_t bytes) override { target_.Reserve(bytes); }
    void Append(std::string_view utf8) override {
        if (!decided_) {
            Track(utf8);
        }
        target_.Append(utf8);
    }
    void Clear() override {
        target_.Clear();
        decided_ = false;
        pendingCr_ = false;
        ending_ = cEndWin;
    }

    // The first line's ending, cEndWin when it has none.
    TATLineEnds FirstEnding() const { return pendingCr_ ? cEndMac : ending_; }

private:
    void Track(std::string_view text) {
        if (text.empty()) {
            return;
        }
        if (pendingCr_) {
            ending_ = text[0] == '\n' ? cEndWin : cEndMac;
            pendingCr_ = false;
            decided_ = true;
            return;
        }
        std::size_t at = text.find_first_of("\r\n");
        if (at == std::string_view::npos) {
            return;
        }
        if (text[at] == '\n') {
            ending_ = cEndUnix;
        } else if (at + 1 < text.size()) {
            ending_ = text[at + 1] == '\n' ? cEndWin : cEndMac;
        } else {
            pendingCr_ = true;
            return;
        }
        decided_ = true;
    }

    TextSink& target_;
    bool decided_ = false;
    bool pendingCr_ = false;
    TATLineEnds ending_ = cEndWin;
};

// The expected size of the text decoded from n bytes, as a hint for the sink.
std::size_t SizeHint(TATFileEncoding encoding, std::int64_t n) {
    auto bytes = static_cast<std::size_t>(n);
    switch (encoding) {
    case cEncWideLE:
    case cEncWideBE:
        return bytes / 2;
    case cEnc32LE:
    case cEnc32BE:
        return bytes / 4;
    default:
        return bytes;
    }
}

// One pass over the bytes [start, end) of the stream: decode and hand to the sink.
void DecodePass(ByteStream& stream, std::int64_t start, std::int64_t end, detail::Decoder& decoder,
                TextSink& sink, const ProgressFn& progress) {
    std::int64_t total = end - start;
    // Room for one piece and the few bytes carried over from the previous one.
    std::size_t room = static_cast<std::size_t>(std::min<std::int64_t>(kPiece, total)) + 16;
    std::unique_ptr<char[]> buf(new char[room]);
    std::size_t carry = 0;
    std::int64_t pos = start;
    while (true) {
        auto want = static_cast<std::size_t>(std::min<std::int64_t>(kPiece, end - pos));
        std::size_t got = want > 0 ? stream.ReadAt(pos, buf.get() + carry, want) : 0;
        pos += static_cast<std::int64_t>(got);
        bool last = got < want || pos >= end;
        std::size_t avail = carry + got;
        std::size_t used = decoder.Decode(buf.get(), avail, last, sink);
        if (last) {
            break;
        }
        carry = avail - used;
        std::memmove(buf.get(), buf.get() + used, carry);
        if (progress && total > 0) {
            progress(static_cast<int>((pos - start) * 100 / total));
        }
    }
}

// The code page of the single-byte pass: never a Unicode form.
TEncConvId FallbackCodePage(TEncConvId codePage) {
    if (!IsUnicodeId(codePage)) {
        return codePage;
    }
    TEncConvId def = EditorOptions().DefaultCodePage;
    return IsUnicodeId(def) ? eidCP1252 : def;
}

} // namespace

void ReadTextStream(ByteStream& stream, EncodingState& state, TextSink& sink, bool forceUtf8,
                    const ProgressFn& progress) {
    const TATEditorOptions& opt = EditorOptions();
    std::int64_t size = stream.Size();
    DetectedBom bom;
    if (forceUtf8) {
        state.Encoding = cEncUTF8;
    } else if (size > std::int64_t{opt.DetectMaxFileSizeMb} * kMiB) {
        bom = DetectEncoding(stream, state.Encoding, state.CodePage, opt.DetectCodingComment,
                             opt.DetectXmlDeclaration, 0, 0);
        if (!bom.found) {
            state.Encoding = cEncUTF8;
        }
    } else if (state.DetectOnLoad) {
        state.Encoding = state.DetectDefaultUtf8 ? cEncUTF8 : cEncAnsi;
        bom = DetectEncoding(stream, state.Encoding, state.CodePage, opt.DetectCodingComment,
                             opt.DetectXmlDeclaration, opt.DetectUtf16BufferWords,
                             opt.DetectUtf8BufferKb);
    } else {
        bom = DetectEncoding(stream, state.Encoding, state.CodePage, false, false, 0, 0);
    }
    if (state.Encoding == cEncUTF8) {
        state.Utf8Bom = bom.found;
    } else if (state.Encoding != cEncAnsi) {
        state.UnicodeBom = bom.found;
    }

    TrackingSink tracking(sink);
    tracking.Clear();
    state.TrailingBytes.clear();
    std::int64_t start = bom.length;
    if (size > start) {
        tracking.Reserve(SizeHint(state.Encoding, size - start));
        try {
            // A dangling part of a unit at the end is kept aside, to be written back.
            std::int64_t end =
                size - (size - start) % static_cast<std::int64_t>(CodeUnitBytes(state.Encoding));
            if (end < size) {
                state.TrailingBytes.resize(static_cast<std::size_t>(size - end));
                state.TrailingBytes.resize(
                    stream.ReadAt(end, state.TrailingBytes.data(), state.TrailingBytes.size()));
            }
            auto decoder = detail::MakeFileDecoder(state.Encoding, state.CodePage,
                                                   ConvErrorMode::cemQuestionMark, true);
            DecodePass(stream, start, end, *decoder, tracking, progress);
        } catch (const CodecError&) {
            // Not what it claimed to be: read every byte, a byte-order mark included, as
            // single bytes of the code page, so that saving gives back the same bytes.
            tracking.Clear();
            state.TrailingBytes.clear();
            start = 0;
            state.Encoding = cEncAnsi;
            state.CodePage = FallbackCodePage(state.CodePage);
            auto decoder = detail::MakeFileDecoder(cEncAnsi, state.CodePage,
                                                   ConvErrorMode::cemQuestionMark, true);
            DecodePass(stream, start, size, *decoder, tracking, progress);
        }
        // A text without lines (an empty file) keeps the ending it had.
        state.DefaultLineEnd = tracking.FirstEnding();
    }
    if (progress) {
        progress(0);
    }
}

} // namespace tavolin
