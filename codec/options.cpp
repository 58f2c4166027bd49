// The process-wide detection settings and the system's legacy code page.
#include "codec/codepages.h"
#include "codec/textfile.h"

#include <cstdlib>
#include <string>
#include <string_view>

namespace tavolin {

namespace {

// The locale's language ("pt") and territory ("BR") and modifier ("latin") from a value
// such as "pt_BR.UTF-8@latin".
struct LocaleParts {
    std::string language;
    std::string territory;
    std::string modifier;
};

// The parts after '@' and '.' are cut before '_' is looked for. For example, "pt_BR.UTF-8@latin"
// gives "pt", "BR" and "latin"; "C" gives language "C" with the rest empty.
LocaleParts SplitLocale(std::string_view value) {
    LocaleParts parts;
    std::size_t at = value.find('@');
    if (at != std::string_view::npos) {
        parts.modifier = value.substr(at + 1);
        value = value.substr(0, at);
    }
    std::size_t dot = value.find('.');
    if (dot != std::string_view::npos) {
        value = value.substr(0, dot);
    }
    std::size_t under = value.find('_');
    parts.language = value.substr(0, under);
    if (under != std::string_view::npos) {
        parts.territory = value.substr(under + 1);
    }
    return parts;
}

bool OneOf(std::string_view s, std::initializer_list<std::string_view> list) {
    for (std::string_view item : list) {
        if (s == item) {
            return true;
        }
    }
    return false;
}

// Returns the first non-empty variable in this order; with none set, the empty view makes
// CodePageForLocale return eidCP1252.
std::string_view LocaleValue() {
    for (const char* var : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char* value = std::getenv(var);
        if (value != nullptr && *value != '\0') {
            return value;
        }
    }
    return {};
}

} // namespace

// Only the language, the territory for "zh", and the modifier for "sr" count; the charset part is
// ignored, so "ru_RU.UTF-8" gives eidCP1251. Matching is case-sensitive, and any unlisted
// language, or "zh" without CN, SG, TW or HK, gives eidCP1252.
TEncConvId CodePageForLocale(std::string_view locale) {
    LocaleParts p = SplitLocale(locale);
    const std::string& lang = p.language;
    if (lang == "ja") {
        return eidCP932;
    }
    if (lang == "zh") {
        if (p.territory == "CN" || p.territory == "SG") {
            return eidCP936;
        }
        if (p.territory == "TW" || p.territory == "HK") {
            return eidCP950;
        }
        return eidCP1252;
    }
    if (lang == "ko") {
        return eidCP949;
    }
    if (lang == "th") {
        return eidCP874;
    }
    if (lang == "sr") {
        return p.modifier == "latin" ? eidCP1250 : eidCP1251;
    }
    if (OneOf(lang, {"ru", "uk", "be", "bg", "mk"})) {
        return eidCP1251;
    }
    if (OneOf(lang, {"pl", "cs", "sk", "hu", "sl", "hr", "ro", "sq", "bs"})) {
        return eidCP1250;
    }
    if (lang == "el") {
        return eidCP1253;
    }
    if (OneOf(lang, {"tr", "az"})) {
        return eidCP1254;
    }
    if (lang == "he") {
        return eidCP1255;
    }
    if (OneOf(lang, {"ar", "fa", "ur"})) {
        return eidCP1256;
    }
    if (OneOf(lang, {"lt", "lv", "et"})) {
        return eidCP1257;
    }
    if (lang == "vi") {
        return eidCP1258;
    }
    return eidCP1252;
}

TEncConvId CodePageFromSystem() {
    // Worked out once on the first call; later changes to the environment are not seen.
    static const TEncConvId id = CodePageForLocale(LocaleValue());
    return id;
}

TATEditorOptions& EditorOptions() {
    // Built once on the first call, with every field at its default except DefaultCodePage.
    // Callers share and may change this one object through the returned reference.
    static TATEditorOptions options = [] {
        TATEditorOptions o;
        o.DefaultCodePage = CodePageFromSystem();
        return o;
    }();
    return options;
}

} // namespace tavolin
