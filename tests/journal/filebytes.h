// Whole-file reads and writes for the journal's tests.
#pragma once

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

namespace tavolin::journal::test {

// Reads the whole file as raw bytes by streaming its buffer into a string; a file that cannot be
// opened yields an empty string.
inline std::string Slurp(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Replaces the file's contents with exactly these bytes, creating the file if it is absent; binary
// mode keeps the bytes unchanged.
inline void Spit(const std::filesystem::path& p, std::string_view bytes) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

} // namespace tavolin::journal::test
