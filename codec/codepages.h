// Code page conversion: the names of the conversion identifiers and the conversion of
// bytes in a code page to UTF-8 and back.
#pragma once

#include "codec/types.h"

#include <array>
#include <string>
#include <string_view>

namespace tavolin {

// The lower-case name of every TEncConvId, indexed by its value.
extern const std::array<std::string_view, kEncConvIdCount> kEncConvNames;

// The name of an identifier ("cp1251", "shift-jis", "mac").
std::string_view EncConvName(TEncConvId id);

// The identifier of a lower-case name: "cp932", "cp936", "cp949" and "cp950" name the
// double-byte code pages; otherwise the first entry of the names table equal to the
// name; otherwise the default.
TEncConvId CodePageByName(std::string_view name, TEncConvId defaultId);

// Whether the identifier is one of the four Unicode forms (eidUTF8 .. eidUCS2BE).
constexpr bool IsUnicodeId(TEncConvId id) {
    return id <= eidUCS2BE;
}

// The fixed messages of the conversions.
inline constexpr const char* kErrToSingleByte = "Cannot convert UTF8 to single byte";
inline constexpr const char* kErrToDbcs = "Cannot convert UTF-8 to DBCS code page";
inline constexpr const char* kErrFromDbcs = "Cannot convert DBCS code page to UTF-8";

// Bytes in the code page to UTF-8. Empty bytes give an empty text. A code that cannot be
// converted is handled as the mode says (cemRaise throws CodecError).
std::string DecodeToUtf8(std::string_view bytes, TEncConvId id,
                         ConvErrorMode mode = ConvErrorMode::cemQuestionMark);

// UTF-8 text to bytes in the code page. An empty text gives no bytes. A character that
// the code page lacks (or a byte that is not UTF-8) is handled as the mode says.
std::string EncodeFromUtf8(std::string_view utf8, TEncConvId id,
                           ConvErrorMode mode = ConvErrorMode::cemQuestionMark);

// The code page that Windows uses as the legacy code page of a locale such as
// "ru_RU.UTF-8" (CodePageFromSystem applies it to the process's locale).
TEncConvId CodePageForLocale(std::string_view locale);

} // namespace tavolin
