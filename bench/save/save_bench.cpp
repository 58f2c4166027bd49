// Times saving a 100 MB text over an existing file of the same size with WriteTextFile,
// end to end (encoding, writing, syncing), in a folder given on the command line.
// Usage: save_bench FOLDER [RUNS]
#include "codec/textfile.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: save_bench FOLDER [RUNS]\n");
        return 2;
    }
    const std::string path = std::string(argv[1]) + "/save-bench.txt";
    const int runs = argc > 2 ? std::atoi(argv[2]) : 5;
    // 100 MB of CR LF lines, mostly ASCII with an accented letter now and then.
    std::string text;
    text.reserve(100'000'000 + 100);
    for (int i = 0; text.size() < 100'000'000; ++i) {
        text += "line ";
        text += std::to_string(i);
        text += (i % 16 == 0) ? " caf\xC3\xA9 au lait, a little longer\r\n"
                              : " plain ascii text of a typical line\r\n";
    }
    {
        std::ofstream f(path, std::ios::binary | std::ios::trunc);
        f.write(text.data(), static_cast<std::streamsize>(text.size()));
    }
    tavolin::EncodingState state;
    state.Utf8Bom = false;
    std::vector<double> seconds;
    for (int r = 0; r < runs; ++r) {
        text[r] = static_cast<char>('a' + r); // a different text each time
        auto start = std::chrono::steady_clock::now();
        tavolin::WriteTextFile(path, text, state);
        seconds.push_back(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    std::remove(path.c_str());
    std::sort(seconds.begin(), seconds.end());
    std::printf("100 MB save, %d runs: min %.3f s, median %.3f s, max %.3f s\n", runs,
                seconds.front(), seconds[seconds.size() / 2], seconds.back());
    return 0;
}
