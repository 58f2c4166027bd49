// Byte scans over the document's UTF-8 text for the search engine's fast paths.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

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

// A text prepared for scanning where each character may stand in one of several
// forms of one byte length each (its upper and lower case in UTF-8, say). Two byte
// offsets of the text, each with at most four possible values there, filter sixteen
// starts at a time; a start that passes is compared form by form.
class ChoiceNeedle {
public:
    // The forms of each character in turn (at least one each, all of one length).
    explicit ChoiceNeedle(std::vector<std::vector<std::string>> forms);
    // Whether two offsets with at most four values each were found; otherwise the
    // needle cannot be used.
    bool Usable() const { return usable_; }
    std::size_t size() const { return size_; } // bytes
    // As AsciiNeedle::Find.
    std::size_t Find(std::string_view data, std::size_t from, std::size_t to) const;
    bool MatchesAt(const char* p) const;

private:
    struct Offset {
        std::size_t at = 0;
        std::vector<unsigned char> values;
    };
    std::vector<std::vector<std::string>> forms_;
    std::vector<std::size_t> starts_; // of each character
    std::size_t size_ = 0;
    Offset a_, b_;
    bool usable_ = false;
};

// The first CR or LF in [from, to); to when there is none.
std::size_t FindLineBreak(std::string_view data, std::size_t from, std::size_t to);

// The first byte of 0x80 or above in [from, to); to when there is none.
std::size_t FindHighByte(std::string_view data, std::size_t from, std::size_t to);

// The last byte of 0x80 or above in [from, to); npos when there is none.
std::size_t FindHighByteBack(std::string_view data, std::size_t from, std::size_t to);

} // namespace tavolin::bytescan
