// The texts the codec benchmarks work on, made once per run.
#pragma once

#include <cstddef>
#include <string>

namespace tavolin::bench {

inline constexpr std::size_t kDataSize = 100'000'000; // bytes of UTF-8 text, about

// UTF-8 texts of lines ending in LF: plain ASCII; a mix of ASCII, Cyrillic, Greek and
// CJK words; Russian (Cyrillic words); Western European (ASCII with some accents);
// Japanese (kana and kanji with ASCII).
const std::string& AsciiText();
const std::string& MixedText();
const std::string& RussianText();
const std::string& WesternText();
const std::string& JapaneseText();

} // namespace tavolin::bench
