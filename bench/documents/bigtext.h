// The big document of the editor and search benchmarks: 100 MiB in 2 million CR LF
// lines, mostly ASCII, with "café" on every 16th line.
#pragma once

#include <cstddef>
#include <string>

namespace tavolin::bench {

constexpr std::size_t kTextBytes = 100u << 20; // 100 MiB
constexpr int kLines = 2'000'000;

inline std::string MakeText() {
    std::string text;
    text.reserve(kTextBytes);
    const std::size_t perLine = kTextBytes / kLines; // with its ending
    for (int i = 0; i < kLines; ++i) {
        const std::size_t start = text.size();
        text += "line ";
        text += std::to_string(i);
        text += (i % 16 == 0) ? " caf\xC3\xA9 " : " text ";
        const std::size_t target = (i + 1 == kLines) ? kTextBytes : start + perLine;
        while (text.size() + 2 < target)
            text.push_back(static_cast<char>('a' + text.size() % 26));
        text += "\r\n";
    }
    return text;
}

} // namespace tavolin::bench
