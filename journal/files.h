// Small helpers over the journal's files and folders. Internal to the journal.
#pragma once

#include "codec/posixfile.h"
#include "codec/textfile.h"
#include "journal/faults.h"
#include "journal/journal.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>
#include <unistd.h>

namespace tavolin::journal {

namespace detail {
// Counts a step of the fault seam; the errno of a fault planned for it, or 0.
int Step(JournalStep kind);
} // namespace detail

// Runs a system call as a step: 0, or the errno of its failure or of a planned fault.
template <class Call> int Do(JournalStep kind, Call call) {
    if (int err = detail::Step(kind); err != 0)
        return err;
    while (true) {
        if (call() >= 0)
            return 0;
        if (errno != EINTR)
            return errno;
    }
}

// The codec's: a descriptor closed when it goes out of scope, and FileError with the
// system's message.
using tavolin::detail::Fd;
using tavolin::detail::ThrowErrno;

// Writes all the bytes as Write steps; 0 or the errno.
int WriteAll(int fd, std::string_view bytes);

// Reads a regular file of this user (no symbolic link) whole; 0 or the errno (EPERM
// for a file that is not the user's or not a regular file).
int ReadWholeFile(const std::string& path, std::string& out);

// Makes the folder (and missing parents) with mode 0700. Throws FileError when it is
// not a folder, is a symbolic link or belongs to another user; a folder open to others
// is made 0700.
void EnsureFolder(const std::string& folder);

// Whether the folder is the user's own, a real folder, not a symbolic link.
bool OwnFolder(const std::string& folder);

// Removes every file in the folder, then the folder; dirFd (if open) is closed.
void RemoveFolder(const std::string& folder, int dirFd);

// Throws JournalFolderError for the errno of a failure on the journal's folder.
[[noreturn]] void ThrowFolderErrno(int error);

// The name of this machine, as a run's lock file records it.
std::string MachineName();

// The text being rebuilt: a gap buffer, so that a run of edits in one place costs
// what the edits cost, not the text's length each.
class GapText : public EditableTextSink {
public:
    std::size_t Size() const { return buf_.size() - (gapEnd_ - gapStart_); }
    // Room for the text and the edits that follow.
    void Reserve(std::size_t bytes) override {
        if (Size() == 0 && buf_.capacity() < bytes + kRoom)
            buf_.reserve(bytes + kRoom);
    }
    void Append(std::string_view bytes) override { Insert(Size(), bytes); }
    void Clear() override {
        buf_.clear();
        gapStart_ = gapEnd_ = 0;
    }
    void Insert(std::size_t pos, std::string_view bytes) override {
        MoveGap(pos);
        if (gapEnd_ - gapStart_ < bytes.size())
            Grow(bytes.size());
        std::memcpy(buf_.data() + gapStart_, bytes.data(), bytes.size());
        gapStart_ += bytes.size();
    }
    void Delete(std::size_t pos, std::size_t length) override {
        MoveGap(pos);
        gapEnd_ += length;
    }
    std::string Take() {
        MoveGap(Size());
        buf_.resize(gapStart_);
        std::string out = std::move(buf_);
        buf_ = std::string();
        gapStart_ = gapEnd_ = 0;
        return out;
    }

private:
    static constexpr std::size_t kRoom = std::size_t{1} << 20;
    void MoveGap(std::size_t pos) {
        if (pos < gapStart_) {
            const std::size_t n = gapStart_ - pos;
            std::memmove(buf_.data() + gapEnd_ - n, buf_.data() + pos, n);
            gapStart_ -= n;
            gapEnd_ -= n;
        } else if (pos > gapStart_) {
            const std::size_t n = pos - gapStart_;
            std::memmove(buf_.data() + gapStart_, buf_.data() + gapEnd_, n);
            gapStart_ += n;
            gapEnd_ += n;
        }
    }
    void Grow(std::size_t need) {
        const std::size_t tail = buf_.size() - gapEnd_;
        const std::size_t extra =
            std::max(need, std::max(buf_.capacity() - buf_.size(), buf_.size() / 2 + 4096));
        buf_.resize(buf_.size() + extra);
        std::memmove(buf_.data() + gapEnd_ + extra, buf_.data() + gapEnd_, tail);
        gapEnd_ += extra;
    }
    std::string buf_;
    std::size_t gapStart_ = 0;
    std::size_t gapEnd_ = 0;
};

} // namespace tavolin::journal
