// Small helpers over the journal's files and folders.
#include "journal/files.h"

#include "codec/types.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tavolin::journal {

// Splits the bytes into blocks of 4 MiB (1 << 22), each one write call counted as its own Write
// step, and returns the first errno that Do reports; for 10 MiB the steps are 4, 4 and 2 MiB when
// each write takes its whole block.
int WriteAll(int fd, std::string_view bytes) {
    // One step per write call: a kill can land between two of them.
    constexpr std::size_t kBlock = std::size_t{1} << 22;
    std::size_t at = 0;
    while (at < bytes.size()) {
        const std::size_t n = std::min(kBlock, bytes.size() - at);
        ssize_t wrote = 0;
        // Do returns a planned fault's errno without calling write, so `wrote` is only used after
        // a call that succeeded; EINTR is retried inside Do.
        const int err = Do(JournalStep::Write, [&] {
            wrote = ::write(fd, bytes.data() + at, n);
            return wrote;
        });
        if (err != 0)
            return err;
        // write may take fewer bytes than asked; the next turn of the loop starts where it
        // stopped, so a block can cost more than one step.
        at += static_cast<std::size_t>(wrote);
    }
    return 0;
}

int ReadWholeFile(const std::string& path, std::string& out) {
    // O_NOFOLLOW makes a symbolic link fail with ELOOP, and O_NONBLOCK keeps the open from waiting
    // on a FIFO before fstat refuses it as not a regular file.
    Fd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
    if (fd.get() < 0)
        return errno;
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0)
        return errno;
    if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid())
        return EPERM;
    // Files above 3 GiB (3 << 30 bytes) are refused before any memory is taken for them.
    if (st.st_size > (std::int64_t{3} << 30))
        return EFBIG;
    // The buffer is sized from fstat: a file that shrinks meanwhile ends early on a read of 0 and
    // is trimmed at the end, and one that grows is read only up to its size at fstat.
    out.resize(static_cast<std::size_t>(st.st_size));
    std::size_t at = 0;
    while (at < out.size()) {
        const ssize_t n = ::read(fd.get(), out.data() + at, out.size() - at);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return errno;
        if (n == 0)
            break;
        at += static_cast<std::size_t>(n);
    }
    out.resize(at);
    return 0;
}

bool OwnFolder(const std::string& folder) {
    struct stat st {};
    // lstat looks at the name itself, so a symbolic link to a folder of the user still yields
    // false.
    return ::lstat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid();
}

// errnos not listed fall to Other. ENOTDIR and EEXIST both mean that something other than a folder
// stands at a name on the path.
JournalTrouble TroubleOf(int error) {
    switch (error) {
    case ENOSPC:
    case EDQUOT:
        return JournalTrouble::DiskFull;
    case EROFS:
        return JournalTrouble::ReadOnly;
    case EACCES:
    case EPERM:
        return JournalTrouble::NoPermission;
    case EMFILE:
    case ENFILE:
        return JournalTrouble::TooManyFiles;
    case ELOOP:
        return JournalTrouble::FolderIsLink;
    case ENOTDIR:
    case EEXIST:
        return JournalTrouble::NotAFolder;
    default:
        return JournalTrouble::Other;
    }
}

// The message is the system's text for err, or a fixed one when err is 0, as for the checks in
// EnsureFolder that find a link, a non-folder or another owner.
JournalFolderError::JournalFolderError(JournalTrouble t, int err)
    : FileError(err != 0 ? std::strerror(err) : "The journal's folder cannot be used"), trouble(t),
      error(err) {}

void ThrowFolderErrno(int error) {
    throw JournalFolderError(TroubleOf(error), error);
}

std::string MachineName() {
    char name[256] = {};
    // One byte is held back from gethostname, so the zeroed last byte ends the string even when a
    // long name is cut; a failure yields an empty name.
    if (::gethostname(name, sizeof name - 1) != 0)
        return {};
    return name;
}

// The search starts at index 1 so that a leading slash does not ask mkdir for an empty path;
// "/a/b/c" makes "/a" and "/a/b" here, then "/a/b/c" below. Failures on parents are ignored:
// existing ones fail with EEXIST, and the lstat below decides.
void EnsureFolder(const std::string& folder) {
    // Parents first (as mkdir -p), each new one private.
    for (std::size_t slash = folder.find('/', 1); slash != std::string::npos;
         slash = folder.find('/', slash + 1))
        ::mkdir(folder.substr(0, slash).c_str(), 0700);
    // The mkdir error is kept so that when lstat fails too, the report names why the folder could
    // not be made (such as EACCES) rather than lstat's ENOENT; EEXIST is passed over, since then
    // lstat's own errno tells more.
    const int made = ::mkdir(folder.c_str(), 0700) == 0 ? 0 : errno;
    struct stat st {};
    if (::lstat(folder.c_str(), &st) != 0)
        ThrowFolderErrno(made != 0 && made != EEXIST ? made : errno);
    if (S_ISLNK(st.st_mode))
        throw JournalFolderError(JournalTrouble::FolderIsLink, 0);
    if (!S_ISDIR(st.st_mode))
        throw JournalFolderError(JournalTrouble::NotAFolder, 0);
    if (st.st_uid != ::geteuid())
        throw JournalFolderError(JournalTrouble::FolderNotOwn, 0);
    // Only the group and other bits (077) are checked; the owner's own bits are left as they are
    // unless a chmod to 0700 is needed.
    if ((st.st_mode & 077) != 0 && ::chmod(folder.c_str(), 0700) != 0)
        ThrowFolderErrno(errno);
}

// Every failure is ignored: an entry that unlink cannot remove stays, and rmdir then leaves the
// folder, since it removes only an empty one.
void RemoveFolder(const std::string& folder, int dirFd) {
    if (dirFd >= 0)
        ::close(dirFd);
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (dirent* e = ::readdir(dir)) {
            const std::string name = e->d_name;
            if (name != "." && name != "..")
                ::unlink((folder + "/" + name).c_str());
        }
        ::closedir(dir);
    }
    ::rmdir(folder.c_str());
}

} // namespace tavolin::journal
