// Display names, choosing an encoding by name, the mark flag and the system code page.
#include "codec/codepages.h"
#include "helpers.h"

#include <gtest/gtest.h>

namespace tavolin {
namespace {

using testing::FreshState;

TEST(GetEncodingName, EveryForm) {
    struct Case {
        TATFileEncoding encoding;
        TEncConvId codePage;
        bool bom;
        std::string_view name;
    };
    const Case cases[] = {
        {cEncUTF8, eidCP1252, false, "UTF-8"},
        {cEncUTF8, eidCP1252, true, "UTF-8 with BOM"},
        {cEncWideLE, eidCP1252, true, "UTF-16 LE with BOM"},
        {cEncWideBE, eidCP1252, false, "UTF-16 BE"},
        {cEnc32LE, eidCP1252, false, "UTF-32 LE"},
        {cEnc32BE, eidCP1252, true, "UTF-32 BE with BOM"},
        {cEncAnsi, eidCP1251, true, "cp1251"},
        {cEncAnsi, eidCP932, false, "shift-jis"},
        {cEncAnsi, eidCPMac, false, "mac"},
    };
    for (const Case& c : cases) {
        EncodingState s = FreshState();
        s.Encoding = c.encoding;
        s.CodePage = c.codePage;
        (c.encoding == cEncUTF8 ? s.Utf8Bom : s.UnicodeBom) = c.bom;
        (c.encoding == cEncUTF8 ? s.UnicodeBom : s.Utf8Bom) = !c.bom;
        EXPECT_EQ(GetEncodingName(s), c.name);
    }
}

TEST(SetEncodingName, Cases) {
    struct Case {
        std::string_view name;
        TATFileEncoding encoding;
        TEncConvId codePage;
        bool utf8Bom;
        bool unicodeBom;
    };
    // Each starts from UTF-8 with a mark, code page cp1250, UnicodeBom on.
    const Case cases[] = {
        {"", cEncUTF8, eidCP1250, true, true},
        {"utf-8 WITH bom", cEncUTF8, eidCP1250, true, true},
        {"UTF-8", cEncUTF8, eidCP1250, false, true},
        {"utf-16 le", cEncWideLE, eidCP1250, true, false},
        {"UTF-32 BE with BOM", cEnc32BE, eidCP1250, true, true},
        {"CP1251", cEncAnsi, eidCP1251, true, true},
        {"ISO-8859-2", cEncAnsi, eidISO2, true, true},
        {"Mac", cEncAnsi, eidCPMac, true, true},
        {"latin2", cEncAnsi, eidCP1252, true, true},
        {"CP932", cEncAnsi, eidCP932, true, true},
        {"Windows-1251", cEncAnsi, eidCP1252, true, true}, // only lower-cased, not rewritten
        {"utf8", cEncAnsi, eidUTF8, true, true},
    };
    // Names match without regard to case, and an empty name changes nothing. A Unicode name sets
    // only its own mark flag: "utf-16 le" clears UnicodeBom and leaves Utf8Bom on. Unknown names
    // such as "latin2" and "Windows-1251" fall back to cEncAnsi with cp1252, and "utf8" becomes
    // cEncAnsi with the eidUTF8 code page.
    for (const Case& c : cases) {
        EncodingState s = FreshState();
        s.Encoding = cEncUTF8;
        s.Utf8Bom = true;
        s.UnicodeBom = true;
        s.CodePage = eidCP1250;
        SetEncodingName(s, c.name);
        EXPECT_EQ(s.Encoding, c.encoding) << c.name;
        EXPECT_EQ(s.CodePage, c.codePage) << c.name;
        EXPECT_EQ(s.Utf8Bom, c.utf8Bom) << c.name;
        EXPECT_EQ(s.UnicodeBom, c.unicodeBom) << c.name;
    }
}

// With Utf8Bom on and UnicodeBom off, the result follows the encoding: cEncAnsi gives false
// whatever the flags, UTF-8 gives Utf8Bom, and the UTF-32 form gives UnicodeBom.
TEST(SaveBomFlag, ByEncoding) {
    EncodingState s = FreshState();
    s.Utf8Bom = true;
    s.UnicodeBom = false;
    s.Encoding = cEncAnsi;
    EXPECT_FALSE(SaveBomFlag(s));
    s.Encoding = cEncUTF8;
    EXPECT_TRUE(SaveBomFlag(s));
    s.Encoding = cEnc32BE;
    EXPECT_FALSE(SaveBomFlag(s));
    // A value outside the named encodings must throw rather than return a flag.
    s.Encoding = static_cast<TATFileEncoding>(6);
    try {
        SaveBomFlag(s);
        ADD_FAILURE() << "no error";
    } catch (const CodecError& e) {
        EXPECT_STREQ(e.what(), "Unknown encoding on saving");
    }
}

// The code page follows the language, and for Chinese the region: SG gives 936, HK gives 950, and
// MO falls back to 1252. The @latin modifier moves Serbian from 1251 to 1250. The part after the
// dot does not change the result, and C, POSIX, an empty string and unlisted languages give 1252.
TEST(CodePageForLocale, WindowsChoicePerLanguage) {
    const std::pair<std::string_view, TEncConvId> cases[] = {
        {"ja_JP.UTF-8", eidCP932},  {"zh_CN.UTF-8", eidCP936}, {"zh_SG", eidCP936},
        {"zh_TW.UTF-8", eidCP950},  {"zh_HK.Big5", eidCP950},  {"zh_MO", eidCP1252},
        {"ko_KR.EUC-KR", eidCP949}, {"th_TH", eidCP874},       {"ru_RU.UTF-8", eidCP1251},
        {"uk_UA", eidCP1251},       {"be_BY", eidCP1251},      {"bg_BG", eidCP1251},
        {"mk_MK", eidCP1251},       {"sr_RS", eidCP1251},      {"sr_RS@latin", eidCP1250},
        {"pl_PL.UTF-8", eidCP1250}, {"cs_CZ", eidCP1250},      {"sk_SK", eidCP1250},
        {"hu_HU", eidCP1250},       {"sl_SI", eidCP1250},      {"hr_HR", eidCP1250},
        {"ro_RO", eidCP1250},       {"sq_AL", eidCP1250},      {"bs_BA", eidCP1250},
        {"el_GR.UTF-8", eidCP1253}, {"tr_TR", eidCP1254},      {"az_AZ", eidCP1254},
        {"he_IL", eidCP1255},       {"ar_EG", eidCP1256},      {"fa_IR", eidCP1256},
        {"ur_PK", eidCP1256},       {"lt_LT", eidCP1257},      {"lv_LV", eidCP1257},
        {"et_EE", eidCP1257},       {"vi_VN", eidCP1258},      {"de_DE.UTF-8", eidCP1252},
        {"C", eidCP1252},           {"POSIX", eidCP1252},      {"", eidCP1252},
    };
    for (auto [locale, id] : cases) {
        EXPECT_EQ(CodePageForLocale(locale), id) << locale;
    }
}

} // namespace
} // namespace tavolin
