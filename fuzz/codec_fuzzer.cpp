// Fuzzes detection, reading and writing back, and saving through the writer's fault
// seam. The first byte of the input chooses how the rest is read; whenever reading then
// writing must give the same bytes, it must; and a save that fails at any step leaves
// the file with its old bytes or its new ones, and nothing beside it.
#include "codec/codepages.h"
#include "codec/savefaults.h"
#include "codec/textfile.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <string>
#include <unistd.h>

using namespace tavolin;

namespace {

// Code pages that give back every byte: the single-byte ones and the four double-byte
// ones of the system (bytes they cannot read are kept as escapes).
bool IsLosslessCodePage(TEncConvId id) {
    switch (id) {
    case eidUTF8:
    case eidUTF8BOM:
    case eidUCS2LE:
    case eidUCS2BE:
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
        return IsLosslessCodePage(s.CodePage) || s.CodePage == eidUTF8;
    case cEncWideLE:
    case cEncWideBE:
        return true; // a dangling last byte included
    case cEnc32LE:
    case cEnc32BE: {
        // Units beyond Unicode read as U+FFFD.
        std::size_t mark = s.UnicodeBom ? 4 : 0;
        for (std::size_t at = mark; at + 4 <= bytes.size(); at += 4) {
            if (Unit32(bytes, at, s.Encoding == cEnc32BE) > 0x10FFFF) {
                return false;
            }
        }
        return true;
    }
    }
    return false;
}

std::string Slurp(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

void Spit(const std::string& path, const std::string& bytes) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The folder of the saves: TAVOLIN_FUZZ_DIR (fuzz/run.sh makes one in memory, where
// syncing costs nothing), else a new one in /tmp.
const std::string& Folder() {
    static const std::string dir = [] {
        if (const char* given = std::getenv("TAVOLIN_FUZZ_DIR"); given && *given) {
            return std::string(given);
        }
        char tmpl[] = "/tmp/tavolin-fuzz-XXXXXX";
        if (::mkdtemp(tmpl) == nullptr) {
            std::abort();
        }
        return std::string(tmpl);
    }();
    return dir;
}

int EntriesIn(const std::string& dir) {
    int n = 0;
    if (DIR* d = ::opendir(dir.c_str())) {
        while (dirent* e = ::readdir(d)) {
            n += e->d_name[0] != '.' || (e->d_name[1] != '\0' && e->d_name[1] != '.');
        }
        ::closedir(d);
    }
    return n;
}

// Saves an edited text over a file holding the bytes, with a fault at one step: the
// file must hold the old bytes or the new ones, with nothing left beside it.
void SaveWithFault(const std::string& bytes, const std::string& text, const EncodingState& state,
                   unsigned choice) {
    std::string edited = text + "x";
    std::string expected;
    try {
        expected = EncodeText(edited, state);
    } catch (const CodecError&) {
        return;
    }
    const std::string path = Folder() + "/doc.txt";
    const std::string link = Folder() + "/hard.txt";
    ::unlink(path.c_str());
    ::unlink(link.c_str());
    Spit(path, bytes);
    const bool linked = choice & 1;
    if (linked && ::link(path.c_str(), link.c_str()) != 0) {
        std::abort();
    }
    PlanSaveFault({.at = static_cast<int>(choice >> 1) % 24 + 1, .error = EIO});
    bool saved = true;
    try {
        WriteTextFile(path, edited, state);
    } catch (const FileError&) {
        saved = false;
    }
    PlanSaveFault({});
    std::string now = Slurp(path);
    if (now != bytes && now != expected) {
        std::abort();
    }
    if (saved && now != expected) {
        std::abort();
    }
    if (linked && Slurp(link) != now) {
        std::abort();
    }
    if (EntriesIn(Folder()) != (linked ? 2 : 1)) {
        std::abort();
    }
}

void Check(const std::string& bytes, EncodingState& state, unsigned choice) {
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
    SaveWithFault(back, sink.text, state, choice);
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
    Check(bytes, detected, choice);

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
    Check(bytes, chosen, choice / 6);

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
