// The search engine's character tables, one entry per UTF-16 code unit (generated
// from the Unicode Character Database by tools/gen_unicode_tables.py).
#pragma once

#include "commands/casemap.h"

namespace tavolin::unicode {

// General categories, in the order of the generated table's codes.
enum class Category : unsigned char {
    Cn,
    Lu,
    Ll,
    Lt,
    Lm,
    Lo,
    Mn,
    Mc,
    Me,
    Nd,
    Nl,
    No,
    Pc,
    Pd,
    Ps,
    Pe,
    Pi,
    Pf,
    Po,
    Sm,
    Sc,
    Sk,
    So,
    Zs,
    Zl,
    Zp,
    Cc,
    Cf,
    Cs,
    Co
};

// The simple upper-case mapping of one code unit (one unit to one unit: 'ß' stays,
// 'ı' becomes 'I'; surrogates are not changed), the same the letter-case commands use.
using casemap::Upper;

// The category code: the Category in the low 5 bits, 0x80 for word characters
// (letters, marks, numbers and connector punctuation).
unsigned char CategoryCode(char16_t c);

inline Category CategoryOf(char16_t c) {
    return static_cast<Category>(CategoryCode(c) & 0x1F);
}

inline bool IsWordChar(char16_t c) {
    return (CategoryCode(c) & 0x80) != 0;
}

} // namespace tavolin::unicode
