// Reading text files: the file system side of the reader.
#include "codec/contenthash.h"
#include "codec/posixfile.h"
#include "codec/textfile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace tavolin {

namespace {

using detail::CheckRegular;
using detail::Fd;
using detail::ThrowErrno;

constexpr std::int64_t kMaxFileSize = std::int64_t{1} << 31; // QScintilla uses int positions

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

// Hashes what the reader reads, in the order of the file: each byte once, however
// often and in whatever pieces the reader reads it.
class HashingStream final : public ByteStream {
public:
    explicit HashingStream(ByteStream& inner) : inner_(inner) {}
    std::int64_t Size() const override { return inner_.Size(); }
    std::size_t ReadAt(std::int64_t pos, char* buf, std::size_t n) override {
        const std::size_t r = inner_.ReadAt(pos, buf, n);
        const std::int64_t end = pos + static_cast<std::int64_t>(r);
        if (pos <= hashed_ && end > hashed_) {
            hasher_.Update({buf + (hashed_ - pos), static_cast<std::size_t>(end - hashed_)});
            hashed_ = end;
        }
        return r;
    }
    // The hash of the whole stream, reading what the reader left unread.
    ContentHash Finish() {
        std::string block(std::size_t{1} << 20, '\0');
        while (hashed_ < Size()) {
            if (ReadAt(hashed_, block.data(), block.size()) == 0)
                break;
        }
        return hasher_.Value();
    }

private:
    ByteStream& inner_;
    ContentHasher hasher_;
    std::int64_t hashed_ = 0;
};

} // namespace

std::string detail::ReadToEnd(int fd, std::int64_t limit) {
    std::string bytes;
    constexpr std::size_t kBlock = 65536;
    // One byte past the limit tells a file of exactly the limit from a longer one.
    const auto most = static_cast<std::size_t>(limit) + 1;
    while (true) {
        if (bytes.size() + kBlock > bytes.capacity()) {
            bytes.reserve(std::min(std::max(bytes.capacity() * 2, bytes.size() + kBlock), most));
        }
        std::size_t at = bytes.size();
        bytes.resize(std::min(bytes.capacity(), most));
        ssize_t r = ::read(fd, bytes.data() + at, bytes.size() - at);
        bytes.resize(at + static_cast<std::size_t>(std::max<ssize_t>(r, 0)));
        if (r < 0) {
            if (errno == EINTR) {
                continue;
            }
            ThrowErrno(errno);
        }
        if (r == 0) {
            return bytes;
        }
        if (static_cast<std::int64_t>(bytes.size()) >= limit) {
            throw FileError("File is too large");
        }
    }
}

ReadResult ReadTextFile(const std::string& path, EncodingState& state, TextSink& sink,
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
        // Some file systems (/proc, some FUSE ones) report no size: read to the end.
        std::string bytes = detail::ReadToEnd(fd.get(), kMaxFileSize);
        MemoryStream stream(bytes);
        ReadTextStream(stream, state, sink, false, progress);
        return {StampOf(st), HashBytes(bytes)};
    }
    FileStream file(fd.get(), st.st_size);
    HashingStream stream(file);
    ReadTextStream(stream, state, sink, false, progress);
    return {StampOf(st), stream.Finish()};
}

} // namespace tavolin
