// Letter case of one UTF-16 code unit: Unicode's simple case mappings (one unit to one
// unit, so the text keeps its length in units), generated from the Unicode Character
// Database by tools/gen_unicode_tables.py --case. Unlike QChar::toUpper and toLower,
// characters that also have a special (longer) mapping get their simple one:
// U+0130 'İ' lowers to 'i', U+1F80 'ᾀ' uppers to U+1F88. Surrogates are not changed.
#pragma once

namespace tavolin::casemap {

char16_t Upper(char16_t c);
char16_t Lower(char16_t c);

} // namespace tavolin::casemap
