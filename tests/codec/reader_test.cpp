// The reader: encodings, line endings, the fallback pass, large and preset inputs.
#include "codec/codepages.h"
#include "helpers.h"

#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>
#include <vector>

namespace tavolin {
namespace {

using testing::FreshState;
using testing::Hex;
using testing::ReadBytes;
using testing::ToHex;

struct ReadCase {
    std::string bytes;
    std::string text;
    TATFileEncoding encoding;
    TEncConvId codePage;
    bool bom; // the flag of the encoding (Utf8Bom or UnicodeBom)
    TATLineEnds lineEnd;
};

std::string Ascii(std::size_t n) {
    return std::string(n, 'a');
}

const ReadCase kReadCases[] = {
    // Line endings; the first line decides the default.
    {"", "", cEncUTF8, eidCP1252, false, cEndWin},
    {"abc", "abc", cEncUTF8, eidCP1252, false, cEndWin},
    {"abc\n", "abc\n", cEncUTF8, eidCP1252, false, cEndUnix},
    {"a\r\nb\nc\rd", "a\r\nb\nc\rd", cEncUTF8, eidCP1252, false, cEndWin},
    {"a\nb\r\n", "a\nb\r\n", cEncUTF8, eidCP1252, false, cEndUnix},
    {"abc\r", "abc\r", cEncUTF8, eidCP1252, false, cEndMac},
    {"a\rb\r\n", "a\rb\r\n", cEncUTF8, eidCP1252, false, cEndMac},
    // Marks.
    {Hex("EF BB BF"), "", cEncUTF8, eidCP1252, true, cEndWin},
    {Hex("EF BB BF 61 0D 0A"), "a\r\n", cEncUTF8, eidCP1252, true, cEndWin},
    {Hex("FF FE 61 00 62"), "a", cEncWideLE, eidCP1252, true, cEndWin}, // odd byte dropped
    {Hex("FF FE 00 00"), "", cEnc32LE, eidCP1252, true, cEndWin},
    {Hex("FF FE 0A 01 0A 00"), "\xC4\x8A\n", cEncWideLE, eidCP1252, true, cEndUnix},
    {Hex("FE FF 00 41 00 0D"), "A\r", cEncWideBE, eidCP1252, true, cEndMac},
    {Hex("FF FE 0D 00 0A"), "\r", cEncWideLE, eidCP1252, true, cEndMac},
    // UTF-16 surrogates: a pair joins, a lone half stays in its 3-byte form.
    {Hex("FF FE 3D D8 00 DE 00 D8 41 00 00 DC"),
     "\xF0\x9F\x98\x80\xED\xA0\x80"
     "A\xED\xB0\x80",
     cEncWideLE, eidCP1252, true, cEndWin},
    // UTF-32: a unit beyond U+10FFFF gives the escapes of its bytes (U+DC00 + byte);
    // surrogates stay; trailing bytes are kept aside.
    {Hex("FF FE 00 00 00 F6 01 00 00 00 11 00 00 D8 00 00 41 00 00"),
     "\xF0\x9F\x98\x80\xED\xB0\x80\xED\xB0\x80\xED\xB0\x91\xED\xB0\x80\xED\xA0\x80", cEnc32LE,
     eidCP1252, true, cEndWin},
    {Hex("00 00 FE FF 00 00 00 41 00 00 00 0D 00 00 00 0A"), "A\r\n", cEnc32BE, eidCP1252, true,
     cEndWin},
    // Without a mark.
    {Hex("61 00 62 00 0D 00 0A 00"), "ab\r\n", cEncWideLE, eidCP1252, false, cEndWin},
    {Hex("00 61 00 62 00 0D 00 0A"), "ab\r\n", cEncWideBE, eidCP1252, false, cEndWin},
    {"caf\xC3\xA9 au lait", "caf\xC3\xA9 au lait", cEncUTF8, eidCP1252, false, cEndWin},
    {"caf\xE9 au lait", "caf\xC3\xA9 au lait", cEncAnsi, eidCP1252, false, cEndWin},
    {"# coding: cp1251\n\xC0\xC1", "# coding: cp1251\n\xD0\x90\xD0\x91", cEncAnsi, eidCP1251, false,
     cEndUnix},
    {"# coding: shift-jis\n\x82\xA0", "# coding: shift-jis\n\xE3\x81\x82", cEncAnsi, eidCP932,
     false, cEndUnix},
    {"<?xml version=\"1.0\" encoding=\"windows-1252\"?>\r\n\x80",
     "<?xml version=\"1.0\" encoding=\"windows-1252\"?>\r\n\xE2\x82\xAC", cEncAnsi, eidCP1252,
     false, cEndWin},
    // Strict UTF-8 failures read every byte again in the code page.
    {"0123456789\xC0\x80", "0123456789\xC3\x80\xE2\x82\xAC", cEncAnsi, eidCP1252, false, cEndWin},
    {"0123456789\xEF\xBF\xBE", "0123456789\xC3\xAF\xC2\xBF\xC2\xBE", cEncAnsi, eidCP1252, false,
     cEndWin},
    {"0123456789\xED\xA0\x80", "0123456789\xC3\xAD\xC2\xA0\xE2\x82\xAC", cEncAnsi, eidCP1252, false,
     cEndWin},
    {"0123456789\xF4\x90\x80\x80", "0123456789\xC3\xB4\xC2\x90\xE2\x82\xAC\xE2\x82\xAC", cEncAnsi,
     eidCP1252, false, cEndWin},
    {"0123456789\xEF\xBF\x41",
     "0123456789\xC3\xAF\xC2\xBF"
     "A",
     cEncAnsi, eidCP1252, false, cEndWin},
    // A 9-byte file is not scanned; its é fails the UTF-8 pass instead of becoming "?".
    {"caf\xE9 lait", "caf\xC3\xA9 lait", cEncAnsi, eidCP1252, false, cEndWin},
    {"0123456789\xFF", "0123456789\xC3\xBF", cEncAnsi, eidCP1252, false, cEndWin},
    // The mark belongs to the bytes read again, so the file saves back unchanged.
    {Hex("EF BB BF 61 FF"),
     "\xC3\xAF\xC2\xBB\xC2\xBF"
     "a\xC3\xBF",
     cEncAnsi, eidCP1252, true, cEndWin},
    // A coding comment naming UTF-8: the fallback takes the system code page.
    {"# coding: utf-8\n" + Ascii(8200) + "\xC0\x80",
     "# coding: utf-8\n" + Ascii(8200) + "\xC3\x80\xE2\x82\xAC", cEncAnsi, eidCP1252, false,
     cEndUnix},
    {Ascii(8191) + "\xE9", Ascii(8191) + "\xC3\xA9", cEncAnsi, eidCP1252, false, cEndWin},
};

TEST(ReadTextStream, Cases) {
    for (const ReadCase& c : kReadCases) {
        EncodingState state = FreshState();
        state.Utf8Bom = !c.bom;
        state.UnicodeBom = !c.bom;
        std::string text = ReadBytes(c.bytes, state);
        std::string what = ToHex(c.bytes.substr(0, 24));
        EXPECT_EQ(ToHex(text), ToHex(c.text)) << what;
        EXPECT_EQ(state.Encoding, c.encoding) << what;
        EXPECT_EQ(state.CodePage, c.codePage) << what;
        if (c.encoding == cEncUTF8 ||
            (c.encoding == cEncAnsi && c.bytes.starts_with("\xEF\xBB\xBF"))) {
            EXPECT_EQ(state.Utf8Bom, c.bom) << what;
        } else if (c.encoding != cEncAnsi) {
            EXPECT_EQ(state.UnicodeBom, c.bom) << what;
        }
        EXPECT_EQ(state.DefaultLineEnd, c.lineEnd) << what;
    }
}

TEST(ReadTextStream, MarkFlagOfAnsiStaysAsItWas) {
    EncodingState state = FreshState();
    state.Utf8Bom = true;
    state.UnicodeBom = true;
    ReadBytes("caf\xE9 au lait", state);
    EXPECT_EQ(state.Encoding, cEncAnsi);
    EXPECT_TRUE(state.Utf8Bom);
    EXPECT_TRUE(state.UnicodeBom);
}

struct PresetCase {
    TATFileEncoding encoding;
    TEncConvId codePage;
    std::string bytes;
    std::string text;
    TATFileEncoding encodingAfter;
    TEncConvId codePageAfter;
};

TEST(ReadTextStream, DetectionOffKeepsTheChosenEncoding) {
    const PresetCase cases[] = {
        {cEncAnsi, eidCP1251, "\xC0 caf\xC3\xA9 au lait", "\xD0\x90 caf\xD0\x93\xC2\xA9 au lait",
         cEncAnsi, eidCP1251},
        // A mark wins over the choice.
        {cEncAnsi, eidCP1252, Hex("FF FE 41 00"), "A", cEncWideLE, eidCP1252},
        {cEncWideBE, eidCP1252, Hex("00 41 00 0A"), "A\n", cEncWideBE, eidCP1252},
        {cEnc32LE, eidCP1252, Hex("41 00 00 00"), "A", cEnc32LE, eidCP1252},
        // Not UTF-8 after all: read in the code page.
        {cEncUTF8, eidCP1251, "\xC0", "\xD0\x90", cEncAnsi, eidCP1251},
        // A Unicode form named as a code page reads as that form.
        {cEncAnsi, eidUTF8, "caf\xC3\xA9", "caf\xC3\xA9", cEncAnsi, eidUTF8},
        {cEncAnsi, eidUTF8, "caf\xE9", "caf\xC3\xA9", cEncAnsi, eidCP1252},
        {cEncAnsi, eidUCS2BE, Hex("00 41 01 0A"), "A\xC4\x8A", cEncAnsi, eidUCS2BE},
        // An encoding value outside the enumeration fails the first pass.
        {static_cast<TATFileEncoding>(9), eidCP1251, "\xC0", "\xD0\x90", cEncAnsi, eidCP1251},
    };
    for (const PresetCase& c : cases) {
        EncodingState state = FreshState();
        state.DetectOnLoad = false;
        state.Encoding = c.encoding;
        state.CodePage = c.codePage;
        std::string text = ReadBytes(c.bytes, state);
        EXPECT_EQ(ToHex(text), ToHex(c.text)) << ToHex(c.bytes);
        EXPECT_EQ(state.Encoding, c.encodingAfter) << ToHex(c.bytes);
        EXPECT_EQ(state.CodePage, c.codePageAfter) << ToHex(c.bytes);
    }
}

TEST(ReadTextStream, ForcedUtf8KeepsAMarkAsText) {
    EncodingState state = FreshState();
    state.Encoding = cEncWideLE;
    std::string bytes = Hex("EF BB BF 61");
    MemoryStream stream(bytes);
    StringSink sink;
    ReadTextStream(stream, state, sink, true);
    EXPECT_EQ(sink.text, bytes);
    EXPECT_EQ(state.Encoding, cEncUTF8);
    EXPECT_FALSE(state.Utf8Bom);
}

TEST(ReadTextStream, DefaultDetectionEncodingAnsi) {
    EncodingState state = FreshState();
    state.DetectDefaultUtf8 = false;
    state.CodePage = eidCP1251;
    EXPECT_EQ(ReadBytes("\xC0\xC1", state), "\xD0\x90\xD0\x91");
    EXPECT_EQ(state.Encoding, cEncAnsi);
}

// A stream of a given size: a head, then a filler byte, then a tail at its very end.
class PatternStream : public ByteStream {
public:
    PatternStream(std::string head, std::int64_t size, std::string tail = {})
        : head_(std::move(head)), tail_(std::move(tail)), size_(size) {}
    std::int64_t Size() const override { return size_; }
    std::size_t ReadAt(std::int64_t pos, char* buf, std::size_t n) override {
        std::size_t count = static_cast<std::size_t>(std::clamp<std::int64_t>(size_ - pos, 0, n));
        for (std::size_t i = 0; i < count; ++i) {
            std::int64_t at = pos + static_cast<std::int64_t>(i);
            std::int64_t fromEnd = size_ - at;
            if (at < static_cast<std::int64_t>(head_.size())) {
                buf[i] = head_[static_cast<std::size_t>(at)];
            } else if (fromEnd <= static_cast<std::int64_t>(tail_.size())) {
                buf[i] = tail_[tail_.size() - static_cast<std::size_t>(fromEnd)];
            } else {
                buf[i] = (at % 64 == 63) ? '\n' : 'x';
            }
        }
        return count;
    }

private:
    std::string head_;
    std::string tail_;
    std::int64_t size_;
};

// Keeps the start and the end of the text, its size, and how it arrived.
class RecordingSink : public TextSink {
public:
    void Reserve(std::size_t bytes) override { reserved = bytes; }
    void Append(std::string_view utf8) override {
        ++appends;
        if (head.size() < 64) {
            head.append(utf8.substr(0, 64 - head.size()));
        }
        tail.append(utf8);
        if (tail.size() > 64) {
            tail.erase(0, tail.size() - 64);
        }
        size += utf8.size();
    }
    void Clear() override {
        ++clears;
        head.clear();
        tail.clear();
        size = 0;
    }
    std::string head;
    std::string tail;
    std::size_t size = 0;
    std::size_t reserved = 0;
    int appends = 0;
    int clears = 0;
};

constexpr std::int64_t kMiB = 1048576;

TEST(ReadTextStream, LargeStreamsSkipTheByteScans) {
    struct Case {
        std::string head;
        std::string tail;
        TATFileEncoding encoding;
        TEncConvId codePage;
        std::string tailText;
    };
    const Case cases[] = {
        // Looks like UTF-16 without a mark: read as UTF-8 anyway.
        {Hex("61 00 62 00 0D 00 0A 00"), "z", cEncUTF8, eidCP1252, "z"},
        // A mark still counts.
        {Hex("FF FE 61 00"), Hex("7A 00"), cEncWideLE, eidCP1252, "z"},
        // Not UTF-8: the code page of the coding comment serves the second pass.
        {"# coding: cp1251\n", "\xC0", cEncAnsi, eidCP1251, "\xD0\x90"},
        {"\xE9t\xE9", "z", cEncAnsi, eidCP1252, "z"},
    };
    for (const Case& c : cases) {
        PatternStream stream(c.head, 60 * kMiB, c.tail);
        EncodingState state = FreshState();
        RecordingSink sink;
        ReadTextStream(stream, state, sink, false);
        EXPECT_EQ(state.Encoding, c.encoding) << ToHex(c.head);
        EXPECT_EQ(state.CodePage, c.codePage) << ToHex(c.head);
        EXPECT_TRUE(sink.tail.ends_with(c.tailText)) << ToHex(c.head);
    }
}

TEST(ReadTextStream, PiecesProgressAndTheSecondPass) {
    // Valid UTF-8 for 3 MiB, then a byte that is not: the sink gets pieces, is cleared,
    // and gets the whole text again in the code page.
    PatternStream stream("caf\xC3\xA9\n", 3 * kMiB + 100, "\xFF");
    EncodingState state = FreshState();
    RecordingSink sink;
    std::vector<int> progress;
    ReadTextStream(stream, state, sink, false, [&](int p) { progress.push_back(p); });
    EXPECT_EQ(state.Encoding, cEncAnsi);
    EXPECT_GE(sink.clears, 2); // before the first pass and before the second
    EXPECT_GE(sink.appends, 4);
    EXPECT_EQ(sink.head.substr(0, 8), "caf\xC3\x83\xC2\xA9\n");
    EXPECT_TRUE(sink.tail.ends_with("x\xC3\xBF"));
    EXPECT_EQ(sink.size, 3 * kMiB + 100 + 3);
    EXPECT_GE(sink.reserved, std::size_t{3 * kMiB});
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back(), 0);
    EXPECT_LE(progress.size(), 8u); // about once per MiB and pass
    for (int p : progress) {
        EXPECT_GE(p, 0);
        EXPECT_LE(p, 100);
    }
}

TEST(ReadTextStream, SequencesAcrossPieceBoundaries) {
    // Multi-byte characters, surrogate pairs and CR LF pairs straddling the 1 MiB pieces.
    std::string body;
    while (body.size() < 3 * kMiB) {
        body += "ab\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\r\n";
    }
    for (TATFileEncoding enc : {cEncUTF8, cEncWideLE, cEncWideBE, cEnc32LE, cEnc32BE}) {
        for (std::size_t shift : {0, 1, 2, 3}) {
            std::string text = std::string(shift, 'z') + body;
            EncodingState state = FreshState();
            state.DetectOnLoad = false;
            state.Encoding = enc;
            state.UnicodeBom = false;
            state.Utf8Bom = false;
            std::string bytes = EncodeText(text, state);
            std::string back = ReadBytes(bytes, state);
            EXPECT_TRUE(back == text) << enc << " " << shift;
            EXPECT_EQ(state.Encoding, enc);
        }
    }
}

TEST(ReadTextStream, DbcsAndSystemCodePagesAcrossPieceBoundaries) {
    for (TEncConvId id : {eidCP932, eidGB2312}) {
        std::string line = "a\xE4\xB8\x80\xE4\xB8\x89\r\n"; // a, two ideographs
        std::string text;
        while (text.size() < 3 * kMiB) {
            text += line;
        }
        for (int shift : {0, 1}) {
            std::string bytes = std::string(static_cast<std::size_t>(shift), 'z') +
                                EncodeFromUtf8(text, id, ConvErrorMode::cemRaise);
            EncodingState state = FreshState();
            state.DetectOnLoad = false;
            state.Encoding = cEncAnsi;
            state.CodePage = id;
            std::string back = ReadBytes(bytes, state);
            EXPECT_TRUE(back == std::string(static_cast<std::size_t>(shift), 'z') + text)
                << EncConvName(id);
        }
    }
}

} // namespace
} // namespace tavolin
