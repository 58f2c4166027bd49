// Small helpers over POSIX files, shared by the reader, the writer and the journal.
#pragma once

#include "codec/types.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace tavolin::detail {

[[noreturn]] inline void ThrowErrno(int err) {
    throw FileError(std::strerror(err));
}

// Closes a descriptor when it goes out of scope.
class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    int get() const { return fd_; }
    void reset(int fd) {
        if (fd_ >= 0) {
            ::close(fd_);
        }
        fd_ = fd;
    }
    // Closes now; 0 or the errno of close.
    int Close() {
        int r = ::close(fd_);
        fd_ = -1;
        return r == 0 ? 0 : errno;
    }

private:
    int fd_;
};

// A folder or something else where a regular file is wanted: the error to report.
inline void CheckRegular(const struct stat& st) {
    if (S_ISDIR(st.st_mode)) {
        ThrowErrno(EISDIR);
    }
    if (!S_ISREG(st.st_mode)) {
        throw FileError("Not a regular file");
    }
}

// Reads what is left of a file to its end: FileError("File is too large") when that
// reaches the limit, FileError with the system's message on a read error.
std::string ReadToEnd(int fd, std::int64_t limit);

} // namespace tavolin::detail
