/*
 * Builds the benchmark texts. Each function makes its text on its first call from a fixed word
 * list and its own fixed seed, so every run and every case sharing a text see the same bytes.
 * MakeText draws words uniformly with a Mersenne Twister and joins them with spaces, breaking the
 * line after the first word that takes it past 70 bytes.
 */
#include "data.h"

#include <random>
#include <vector>

namespace tavolin::bench {

namespace {

// Lines of words drawn from the list until the text reaches kDataSize bytes.
std::string MakeText(const std::vector<std::string>& words, unsigned seed) {
    // A fixed seed gives the same word sequence, and so the same text, in every run.
    std::mt19937 rng(seed);
    // The list must not be empty: size() - 1 would wrap around.
    std::uniform_int_distribution<std::size_t> pick(0, words.size() - 1);
    std::string text;
    // The loop passes kDataSize by at most one word and a separator, and a final LF follows; the
    // extra 256 bytes cover that.
    text.reserve(kDataSize + 256);
    std::size_t lineStart = 0;
    while (text.size() < kDataSize) {
        text += words[pick(rng)];
        // Counted in bytes, not characters, so lines of multibyte words hold fewer characters. A
        // line ends once it holds 71 bytes or more.
        if (text.size() - lineStart > 70) {
            text += '\n';
            lineStart = text.size();
        } else {
            text += ' ';
        }
    }
    // The last word is followed by a space or an LF; this final LF comes after either one.
    text += '\n';
    return text;
}

} // namespace

const std::string& AsciiText() {
    // A function-local static is built once, on first use, and the later calls return the same
    // string.
    static const std::string text =
        MakeText({"the",        "quick", "brown", "fox",   "jumps", "over",  "lazy",
                  "dog",        "lorem", "ipsum", "dolor", "sit",   "amet,", "consectetur",
                  "adipiscing", "elit.", "0123",  "(x)",   "=",     "{}"},
                 1);
    return text;
}

const std::string& MixedText() {
    static const std::string text = MakeText(
        {"text", "\xD1\x82\xD0\xB5\xD0\xBA\xD1\x81\xD1\x82",
         "\xCE\xBA\xCE\xB5\xCE\xAF\xCE\xBC\xCE\xB5\xCE\xBD\xCE\xBF", "\xE6\x96\x87\xE5\xAD\x97",
         "caf\xC3\xA9", "na\xC3\xAFve", "word", "\xF0\x9F\x98\x80", "and", "\xD0\xB8"},
        2);
    return text;
}

const std::string& RussianText() {
    static const std::string text =
        MakeText({"\xD0\xBF\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82", "\xD0\xBC\xD0\xB8\xD1\x80",
                  "\xD1\x82\xD0\xB5\xD0\xBA\xD1\x81\xD1\x82", "\xD0\xB8", "\xD0\xB2",
                  "\xD0\xA0\xD0\xBE\xD1\x81\xD1\x81\xD0\xB8\xD1\x8F,", "\xD1\x91\xD0\xB6",
                  "\xD1\x84\xD0\xB0\xD0\xB9\xD0\xBB",
                  "\xD1\x81\xD1\x82\xD1\x80\xD0\xBE\xD0\xBA\xD0\xB0.", "2024"},
                 3);
    return text;
}

const std::string& WesternText() {
    static const std::string text = MakeText({"the", "caf\xC3\xA9", "r\xC3\xA9sum\xC3\xA9",
                                              "stra\xC3\x9F"
                                              "e",
                                              "and", "of", "text", "na\xC3\xAFve",
                                              "\xE2\x82\xAC"
                                              "5",
                                              "line", "word", "more", "words", "here"},
                                             4);
    return text;
}

const std::string& JapaneseText() {
    static const std::string text = MakeText(
        {"\xE3\x81\x93\xE3\x82\x93\xE3\x81\xAB\xE3\x81\xA1\xE3\x81\xAF", "\xE4\xB8\x96\xE7\x95\x8C",
         "\xE6\x96\x87\xE5\xAD\x97\xE5\x88\x97", "\xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88", "abc",
         "\xEF\xBD\xB1\xEF\xBD\xB2", "123", "\xE3\x80\x82"},
        5);
    return text;
}

} // namespace tavolin::bench
