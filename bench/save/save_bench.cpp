// Times saving a 100 MB text over an existing file of the same size with WriteTextFile,
// end to end (encoding, writing, syncing), in a folder given on the command line.
// With "linked", the file has a second hard link, so it is rewritten in place.
// Usage: save_bench FOLDER [RUNS] [linked]
#include "codec/textfile.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: save_bench FOLDER [RUNS] [linked]\n");
        return 2;
    }
    const std::string path = std::string(argv[1]) + "/save-bench.txt";
    const int runs = argc > 2 ? std::atoi(argv[2]) : 5;
    const bool linked = argc > 3 && std::string(argv[3]) == "linked";
    const std::string link = path + ".link";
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
    if (linked && ::link(path.c_str(), link.c_str()) != 0) {
        std::perror("link");
        return 1;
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
    if (linked) {
        std::remove(link.c_str());
    }
    std::sort(seconds.begin(), seconds.end());
    std::printf("100 MB save%s, %d runs: min %.3f s, median %.3f s, max %.3f s\n", linked ? " in place" : "", runs,
                seconds.front(), seconds[seconds.size() / 2], seconds.back());
    return 0;
}
