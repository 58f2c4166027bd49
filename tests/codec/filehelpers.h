// Helpers of the tests that read and write real files: whole-file reads and writes, a
// fresh folder per test, and running a piece of a test in a child process.
#pragma once

#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <string_view>
#include <sys/wait.h>
#include <unistd.h>

namespace tavolin::testing {

namespace fs = std::filesystem;

inline std::string Slurp(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

inline void Spit(const fs::path& p, std::string_view bytes) {
    std::ofstream f(p, std::ios::binary | std::ios::trunc);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A fixture with a fresh folder, removed afterwards.
class FolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/tavolin-codec-XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    fs::path dir_;
};

// Runs fn in a child process and returns what it returned, so that limits, privileges
// and mounts stay with the child; "child died" when it did not end normally.
inline std::string InChild(const std::function<std::string()>& fn) {
    int pipeFd[2];
    if (::pipe(pipeFd) != 0) {
        return "pipe failed";
    }
    pid_t pid = ::fork();
    if (pid == 0) {
        ::close(pipeFd[0]);
        std::string out = fn();
        ssize_t w = ::write(pipeFd[1], out.data(), out.size());
        ::_exit(w == static_cast<ssize_t>(out.size()) ? 0 : 1);
    }
    ::close(pipeFd[1]);
    std::string out;
    char buf[256];
    ssize_t r;
    while ((r = ::read(pipeFd[0], buf, sizeof buf)) > 0) {
        out.append(buf, static_cast<std::size_t>(r));
    }
    ::close(pipeFd[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!WIFEXITED(status)) {
        return "child died";
    }
    return out;
}

} // namespace tavolin::testing
