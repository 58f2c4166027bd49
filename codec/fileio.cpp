// Reading and writing text files: the file system side of the reader and the writer.
#include "codec/textfile.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace tavolin {

namespace {

constexpr std::int64_t kMaxFileSize = std::int64_t{1} << 31; // QScintilla uses int positions
constexpr std::size_t kUnknownSizeLimit = 20971520;          // files reporting size 0

[[noreturn]] void ThrowErrno(int err) {
    throw FileError(std::strerror(err));
}

// Closes a descriptor when it goes out of scope.
class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    int get() const { return fd_; }
    // Closes now, reporting the error of close.
    int Close() {
        int r = ::close(fd_);
        fd_ = -1;
        return r == 0 ? 0 : errno;
    }

private:
    int fd_;
};

// A regular file read with pread.
class FileStream final : public ByteStream {
public:
    FileStream(int fd, std::int64_t size) : fd_(fd), size_(size) {}
    std::int64_t Size() const override { return size_; }
    std::size_t ReadAt(std::int64_t pos, char* buf, std::size_t n) override {
        std::size_t done = 0;
        while (done < n) {
            ssize_t r = ::pread(fd_, buf + done, n - done,
                                static_cast<off_t>(pos) + static_cast<off_t>(done));
            if (r < 0) {
                if (errno == EINTR) {
                    continue;
                }
                ThrowErrno(errno);
            }
            if (r == 0) {
                break;
            }
            done += static_cast<std::size_t>(r);
        }
        return done;
    }

private:
    int fd_;
    std::int64_t size_;
};

// Reads a file that reports no size (such as those under /proc) up to the limit.
std::string ReadUnsized(int fd) {
    std::string bytes;
    char block[4096];
    while (bytes.size() < kUnknownSizeLimit) {
        ssize_t r = ::read(fd, block, sizeof block);
        if (r < 0) {
            if (errno == EINTR) {
                continue;
            }
            ThrowErrno(errno);
        }
        if (r == 0) {
            break;
        }
        bytes.append(block, static_cast<std::size_t>(r));
    }
    return bytes;
}

void CheckRegular(const struct stat& st) {
    if (S_ISDIR(st.st_mode)) {
        ThrowErrno(EISDIR);
    }
    if (!S_ISREG(st.st_mode)) {
        throw FileError("Not a regular file");
    }
}

void WriteAll(int fd, const char* p, std::size_t n, off_t at) {
    while (n > 0) {
        ssize_t r = ::pwrite(fd, p, n, at);
        if (r < 0) {
            if (errno == EINTR) {
                continue;
            }
            ThrowErrno(errno);
        }
        p += r;
        n -= static_cast<std::size_t>(r);
        at += r;
    }
}

// Makes room for the new bytes before the old ones are overwritten, so that a full disk
// fails the save while the file is still intact.
void ReserveSpace(int fd, off_t oldSize, off_t newSize) {
    if (newSize == 0) {
        return;
    }
    if (::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, newSize) == 0) {
        return;
    }
    int err = errno;
    if (err != EOPNOTSUPP && err != ENOSYS && err != EINVAL) {
        ThrowErrno(err);
    }
    // The file system cannot reserve: at least make sure the growth fits.
    struct statvfs vfs {};
    if (newSize > oldSize && ::fstatvfs(fd, &vfs) == 0 &&
        static_cast<unsigned long long>(vfs.f_bavail) * vfs.f_frsize <
            static_cast<unsigned long long>(newSize - oldSize)) {
        ThrowErrno(ENOSPC);
    }
}

// Opens an existing file for writing without truncating it, or creates a new one.
// created tells whether a new file (not a symbolic link's target) was made.
int OpenForWriting(const std::string& path, bool& created) {
    created = false;
    for (int attempt = 0; attempt < 3; ++attempt) {
        int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0 || errno != ENOENT) {
            return fd;
        }
        // O_EXCL refuses a dangling symbolic link; the next attempt creates its target.
        int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (attempt < 2 ? O_EXCL : 0);
        fd = ::open(path.c_str(), flags, 0666);
        if (fd >= 0) {
            created = (flags & O_EXCL) != 0;
            return fd;
        }
        if (errno != EEXIST) {
            return -1;
        }
    }
    return -1;
}

void IgnoreFileSizeSignal() {
    // A file-size limit then fails the write with EFBIG instead of ending the program.
    static std::once_flag once;
    std::call_once(once, [] { std::signal(SIGXFSZ, SIG_IGN); });
}

} // namespace

void ReadTextFile(const std::string& path, EncodingState& state, TextSink& sink,
                  const ProgressFn& progress) {
    // O_NONBLOCK: opening a FIFO must not wait for a writer.
    Fd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (fd.get() < 0) {
        ThrowErrno(errno);
    }
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) {
        ThrowErrno(errno);
    }
    CheckRegular(st);
    if (st.st_size >= kMaxFileSize) {
        throw FileError("File is too large");
    }
    if (st.st_size == 0) {
        std::string bytes = ReadUnsized(fd.get());
        MemoryStream stream(bytes);
        ReadTextStream(stream, state, sink, false, progress);
        return;
    }
    FileStream stream(fd.get(), st.st_size);
    ReadTextStream(stream, state, sink, false, progress);
}

void WriteTextFile(const std::string& path, std::string_view utf8, const EncodingState& state,
                   const ProgressFn& progress) {
    std::string bytes = EncodeText(utf8, state, progress);
    IgnoreFileSizeSignal();
    bool created = false;
    Fd fd(OpenForWriting(path, created));
    if (fd.get() < 0) {
        ThrowErrno(errno);
    }
    try {
        struct stat st {};
        if (::fstat(fd.get(), &st) != 0) {
            ThrowErrno(errno);
        }
        CheckRegular(st);
        ::fcntl(fd.get(), F_SETFL, ::fcntl(fd.get(), F_GETFL) & ~O_NONBLOCK);
        auto oldSize = static_cast<off_t>(st.st_size);
        auto newSize = static_cast<off_t>(bytes.size());
        ReserveSpace(fd.get(), oldSize, newSize);
        if (newSize > oldSize) {
            // The growth first: a size limit or a full disk stops the save here, before
            // any old byte has been overwritten.
            try {
                WriteAll(fd.get(), bytes.data() + oldSize,
                         static_cast<std::size_t>(newSize - oldSize), oldSize);
            } catch (const FileError&) {
                // Give back the part written; the error of the write is the one reported.
                int ignored = ::ftruncate(fd.get(), oldSize);
                (void)ignored;
                throw;
            }
        }
        WriteAll(fd.get(), bytes.data(), static_cast<std::size_t>(std::min(oldSize, newSize)), 0);
        if (newSize < oldSize && ::ftruncate(fd.get(), newSize) != 0) {
            ThrowErrno(errno);
        }
        if (::fsync(fd.get()) != 0 && errno != EINVAL && errno != EROFS) {
            ThrowErrno(errno);
        }
        if (int err = fd.Close(); err != 0 && err != EINTR) {
            ThrowErrno(err);
        }
    } catch (...) {
        if (created) {
            ::unlink(path.c_str());
        }
        throw;
    }
}

} // namespace tavolin
