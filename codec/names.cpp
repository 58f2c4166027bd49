// The names of the conversion identifiers and the display names of encodings.
#include "codec/codepages.h"
#include "codec/textfile.h"

#include <cstdlib>

namespace tavolin {

// EncConvName indexes this table by id and CodePageByName returns the matching index as the id, so
// the order must follow TEncConvId.
const std::array<std::string_view, kEncConvIdCount> kEncConvNames = {
    "utf8",        "utf8_bom",    "utf16le",     "utf16be",    "cp1250",      "cp1251",
    "cp1252",      "cp1253",      "cp1254",      "cp1255",     "cp1256",      "cp1257",
    "cp1258",      "cp437",       "cp850",       "cp852",      "cp861",       "cp865",
    "cp866",       "cp874",       "shift-jis",   "gbk",        "cns",         "uhc",
    "big5",        "gb2312",      "euc-kr",      "iso-8859-1", "iso-8859-2",  "iso-8859-3",
    "iso-8859-4",  "iso-8859-5",  "iso-8859-7",  "iso-8859-9", "iso-8859-10", "iso-8859-13",
    "iso-8859-14", "iso-8859-15", "iso-8859-16", "mac",        "koi8r",       "koi8u",
    "koi8ru",
};

std::string_view EncConvName(TEncConvId id) {
    // Ids at or beyond kEncConvIdCount give an empty name.
    return static_cast<int>(id) < kEncConvIdCount ? kEncConvNames[id] : std::string_view();
}

// The ids for cp932, cp936, cp949 and cp950 have no entry in the table, so they are matched first.
// Matching is exact and case-sensitive; any other name returns defaultId.
TEncConvId CodePageByName(std::string_view name, TEncConvId defaultId) {
    if (name == "cp932") {
        return eidCP932;
    }
    if (name == "cp936") {
        return eidCP936;
    }
    if (name == "cp949") {
        return eidCP949;
    }
    if (name == "cp950") {
        return eidCP950;
    }
    for (int i = 0; i < kEncConvIdCount; ++i) {
        if (kEncConvNames[i] == name) {
            return static_cast<TEncConvId>(i);
        }
    }
    return defaultId;
}

namespace {

struct UnicodeName {
    TATFileEncoding encoding;
    bool bom;
    std::string_view name;
};

// Each encoding appears once without a mark and once with one; GetEncodingName looks up by the
// pair, and SetEncodingName by the name, ignoring case.
constexpr UnicodeName kUnicodeNames[] = {
    {cEncUTF8, false, "UTF-8"},       {cEncUTF8, true, "UTF-8 with BOM"},
    {cEncWideLE, false, "UTF-16 LE"}, {cEncWideLE, true, "UTF-16 LE with BOM"},
    {cEncWideBE, false, "UTF-16 BE"}, {cEncWideBE, true, "UTF-16 BE with BOM"},
    {cEnc32LE, false, "UTF-32 LE"},   {cEnc32LE, true, "UTF-32 LE with BOM"},
    {cEnc32BE, false, "UTF-32 BE"},   {cEnc32BE, true, "UTF-32 BE with BOM"},
};

char LowerAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string LowerAscii(std::string_view s) {
    std::string out(s);
    for (char& c : out) {
        c = LowerAscii(c);
    }
    return out;
}

bool EqualNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (LowerAscii(a[i]) != LowerAscii(b[i])) {
            return false;
        }
    }
    return true;
}

} // namespace

// UTF-8 uses its own flag, and the four wider forms share UnicodeBom; an encoding value outside
// the switch throws.
bool SaveBomFlag(const EncodingState& state) {
    switch (state.Encoding) {
    case cEncAnsi:
        return false;
    case cEncUTF8:
        return state.Utf8Bom;
    case cEncWideLE:
    case cEncWideBE:
    case cEnc32LE:
    case cEnc32BE:
        return state.UnicodeBom;
    }
    throw CodecError("Unknown encoding on saving");
}

std::string GetEncodingName(const EncodingState& state) {
    if (state.Encoding == cEncAnsi) {
        // For example, cEncAnsi with eidCP1251 gives "cp1251".
        return std::string(EncConvName(state.CodePage));
    }
    bool bom = state.Encoding == cEncUTF8 ? state.Utf8Bom : state.UnicodeBom;
    for (const UnicodeName& u : kUnicodeNames) {
        if (u.encoding == state.Encoding && u.bom == bom) {
            return std::string(u.name);
        }
    }
    return {};
}

void SetEncodingName(EncodingState& state, std::string_view name) {
    // An empty name, or the name the state already shows, leaves everything untouched,
    // TrailingBytes included.
    if (name.empty() || EqualNoCase(name, GetEncodingName(state))) {
        return;
    }
    for (const UnicodeName& u : kUnicodeNames) {
        if (EqualNoCase(name, u.name)) {
            if (u.encoding != state.Encoding) {
                state.TrailingBytes.clear(); // they belong to the encoding they were read in
            }
            state.Encoding = u.encoding;
            (u.encoding == cEncUTF8 ? state.Utf8Bom : state.UnicodeBom) = u.bom;
            return;
        }
    }
    // Any other name means ANSI. It is lower-cased before the case-sensitive lookup, so "CP1251"
    // gives eidCP1251, while an unknown name such as "latin1" gives eidCP1252.
    state.TrailingBytes.clear();
    state.Encoding = cEncAnsi;
    state.CodePage = CodePageByName(LowerAscii(name), eidCP1252);
}

} // namespace tavolin
