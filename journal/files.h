// Small helpers over the journal's files and folders. Internal to the journal.
#pragma once

#include "codec/posixfile.h"
#include "journal/faults.h"

#include <cerrno>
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

} // namespace tavolin::journal
