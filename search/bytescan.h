// Byte scans over the document's UTF-8 text for the search engine's fast paths.
#pragma once

#include <cstddef>
#include <string_view>

namespace tavolin::bytescan {

// An ASCII search text prepared for scanning. With fold, letters match in either
// case (the text must hold upper-case letters); other bytes match exactly.
class AsciiNeedle {
public:
    AsciiNeedle(std::string_view text, bool fold);
    std::size_t size() const { return text_.size(); }
    // The first start s in [from, to) where the text occurs in data (s + size() may
    // reach up to data.size()); to when there is none.
    std::size_t Find(std::string_view data, std::size_t from, std::size_t to) const;
    bool MatchesAt(const char* p) const;

private:
    std::string_view text_;
    bool fold_;
    unsigned char firstOr_, firstWant_, lastOr_, lastWant_;
};

// The first CR or LF in [from, to); to when there is none.
std::size_t FindLineBreak(std::string_view data, std::size_t from, std::size_t to);

// The first byte of 0x80 or above in [from, to); to when there is none.
std::size_t FindHighByte(std::string_view data, std::size_t from, std::size_t to);

// The last byte of 0x80 or above in [from, to); npos when there is none.
std::size_t FindHighByteBack(std::string_view data, std::size_t from, std::size_t to);

} // namespace tavolin::bytescan
