// The texts of the count goals, generated with a fixed seed:
// - "100 MB ASCII": 1,956,885 LF lines of code-like words, about 51 bytes a line, 1 % of
//   the lines 200 to 1000 characters long; "needle" in varied case now and then;
// - "100 MB UTF-8": lines of Cyrillic, CJK and Latin words, to 100 MB; the Cyrillic
//   word "привет" in varied case now and then.
#pragma once

#include <cstddef>
#include <random>
#include <string>
#include <vector>

namespace tavolin::bench {

constexpr int kAsciiGoalLines = 1'956'885;
constexpr std::size_t kUtf8GoalBytes = 100'000'000;

namespace detail {

// Appends a line of words picked from `words` (and, once in a while, from `rare`) until
// it holds about `target` bytes.
inline void AppendLine(std::string& text, std::mt19937& rng, std::size_t target,
                       const std::vector<const char*>& words, const std::vector<const char*>& rare,
                       const char* separators) {
    const std::size_t start = text.size();
    std::uniform_int_distribution<std::size_t> pick(0, words.size() - 1);
    std::uniform_int_distribution<std::size_t> pickRare(0, rare.size() - 1);
    std::uniform_int_distribution<int> percent(0, 999);
    const std::string seps(separators);
    std::uniform_int_distribution<std::size_t> pickSep(0, seps.size() - 1);
    if (percent(rng) < 500)
        text.append(4 * static_cast<std::size_t>(percent(rng) % 3), ' ');
    while (text.size() - start < target) {
        text += percent(rng) < 6 ? rare[pickRare(rng)] : words[pick(rng)];
        text.push_back(seps[pickSep(rng)]);
    }
    text.push_back('\n');
}

} // namespace detail

inline std::string MakeAsciiGoalText() {
    const std::vector<const char*> words = {
        "int",    "return", "value", "index", "buffer", "const",  "auto",   "for",
        "if",     "else",   "size",  "count", "result", "string", "vector", "while",
        "struct", "data",   "node",  "next",  "begin",  "end",    "push",   "line",
        "needs",  "idle",   "ne",    "edle",  "i",      "x0",     "std",    "map"};
    const std::vector<const char*> needles = {"needle", "Needle",  "NEEDLE",
                                              "nEEdle", "needles", "neeDLE"};
    std::mt19937 rng(20261214);
    std::uniform_int_distribution<int> percent(0, 99);
    std::uniform_int_distribution<std::size_t> shortLine(28, 62);
    std::uniform_int_distribution<std::size_t> longLine(200, 1000);
    std::string text;
    text.reserve(105u << 20);
    for (int i = 0; i < kAsciiGoalLines; ++i)
        detail::AppendLine(text, rng, percent(rng) == 0 ? longLine(rng) : shortLine(rng), words,
                           needles, " ();,.= ");
    return text;
}

inline std::string MakeUtf8GoalText() {
    const std::vector<const char*> words = {
        "дом",  "кто",    "слово", "работа", "время", "город", "привычка", "ПРИ",
        "中文", "日本語", "漢字",  "東京",   "世界",  "文字",  "the",      "and",
        "text", "data",   "word",  "über",   "café",  "naïve", "straße",   "x"};
    const std::vector<const char*> rare = {"привет", "Привет", "ПРИВЕТ", "пРиВеТ"};
    std::mt19937 rng(20261215);
    std::uniform_int_distribution<int> percent(0, 99);
    std::uniform_int_distribution<std::size_t> shortLine(28, 90);
    std::uniform_int_distribution<std::size_t> longLine(200, 1000);
    std::string text;
    text.reserve(kUtf8GoalBytes + 4096);
    while (text.size() < kUtf8GoalBytes)
        detail::AppendLine(text, rng, percent(rng) == 0 ? longLine(rng) : shortLine(rng), words,
                           rare, " ,.");
    return text;
}

} // namespace tavolin::bench
