// The new file and the backup copy of a save, and removing what killed saves left.
#include "codec/scratch.h"

#include "codec/savesteps.h"
#include "codec/textfile.h"

#include <dirent.h>
#include <fcntl.h>
#include <random>
#include <sys/file.h>

namespace tavolin {

namespace detail {

namespace {

// The 36 characters a suffix is drawn from; IsLeftoverName accepts only these.
constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
constexpr std::size_t kSuffix = 6;

// ".NAME.KIND-" for a file of the folder.
std::string BaseName(const std::string& name, const char* kind) {
    // Cutting the name to 180 bytes keeps the whole entry at most 203 bytes: 1 + 180 + 1 + 14 for
    // "tavolin-backup" + 1 + 6 suffix characters.
    return "." + name.substr(0, 180) + "." + kind + "-";
}

std::string RandomSuffix() {
    static thread_local std::mt19937 random(std::random_device{}());
    std::string s;
    for (std::size_t i = 0; i < kSuffix; ++i) {
        // sizeof counts the terminating NUL, hence the minus 1, so the index falls in 0..35.
        s += kLetters[random() % (sizeof kLetters - 1)];
    }
    return s;
}

// Whether a name is BASE followed by a suffix of RandomSuffix's letters.
bool IsLeftoverName(const std::string& entry, const std::string& base) {
    // With base ".a.tavolin-" (11 bytes), only 17-byte entries that start with it can match.
    if (entry.size() != base.size() + kSuffix || !entry.starts_with(base)) {
        return false;
    }
    return entry.find_first_not_of(kLetters, base.size()) == std::string::npos;
}

// The file of an unnamed descriptor, as a path linkat can follow.
std::string ProcPath(int fd) {
    return "/proc/self/fd/" + std::to_string(fd);
}

} // namespace

// "notes" gives ".", "/notes" gives "/", "a/b/c" gives "a/b".
std::string FolderOf(const std::string& path) {
    std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
    std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

int Scratch::createNamed(mode_t mode) {
    // O_EXCL makes a name already taken fail with EEXIST; only that error leads to another random
    // suffix, and 100 collisions return EEXIST.
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string candidate = base_ + RandomSuffix();
        int fd = -1;
        int err = Do(SaveStep::Open, [&] {
            fd = ::open(candidate.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode);
            return fd;
        });
        if (err == 0) {
            fd_.reset(fd);
            path_ = candidate;
            return 0;
        }
        if (err != EEXIST) {
            return err;
        }
    }
    return EEXIST;
}

int Scratch::CreateNew(const std::string& folder, const std::string& name, mode_t mode,
                       bool unnamed) {
    folder_ = folder;
    base_ = folder + "/" + BaseName(name, "tavolin");
    // Starting at EOPNOTSUPP sends a save that does not try an unnamed file straight to the named
    // one.
    int err = EOPNOTSUPP;
    // Name later links the unnamed file through /proc/self/fd, so it is only tried when that
    // folder can be searched.
    if (unnamed && !UnnamedFilesRefused() && ::access("/proc/self/fd", X_OK) == 0) {
        int fd = -1;
        err = Do(SaveStep::Open, [&] {
            fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, mode);
            return fd;
        });
        if (err == 0) {
            fd_.reset(fd);
        }
    }
    // File systems without unnamed files say so in several ways.
    if (err == EOPNOTSUPP || err == EISDIR || err == EINVAL || err == ENOENT) {
        err = createNamed(mode);
    }
    if (err != 0) {
        return err;
    }
    // A leftover is what no save holds: lock it at once, and keep the lock on a
    // duplicate so that closing the file for writing (which reports late write
    // errors) does not drop it.
    if (::flock(fd_.get(), LOCK_EX | LOCK_NB) == 0) {
        // The duplicate shares the open file description that holds the flock lock, so the lock
        // lasts until both descriptors are closed; when locking fails, hold_ stays empty and the
        // save goes on.
        hold_.reset(::fcntl(fd_.get(), F_DUPFD_CLOEXEC, 0));
    }
    return 0;
}

int Scratch::CreateBackup(const std::string& folder, const std::string& name) {
    folder_ = folder;
    base_ = folder + "/" + BaseName(name, "tavolin-backup");
    return createNamed(0600);
}

// A file already named needs nothing. hold_ is preferred because Close may already have closed
// fd_; following the /proc link gives the unnamed file a name in the folder.
int Scratch::Name() {
    if (!path_.empty()) {
        return 0;
    }
    const int fd = hold_.get() >= 0 ? hold_.get() : fd_.get();
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string candidate = base_ + RandomSuffix();
        int err = Do(SaveStep::Link, [&] {
            return ::linkat(AT_FDCWD, ProcPath(fd).c_str(), AT_FDCWD, candidate.c_str(),
                            AT_SYMLINK_FOLLOW);
        });
        if (err == 0) {
            path_ = candidate;
            return 0;
        }
        if (err != EEXIST) {
            return err;
        }
    }
    return EEXIST;
}

int Scratch::Close() {
    // The planned fault is counted as a Sync step before the descriptor is closed.
    if (int err = Step(SaveStep::Sync); err != 0) {
        return err;
    }
    int err = fd_.Close();
    // EINTR from close is reported as success.
    return err == EINTR ? 0 : err;
}

// Clearing the path keeps a later Discard from unlinking the file, which stays on disk.
void Scratch::Keep() {
    path_.clear();
    fd_.reset(-1);
    hold_.reset(-1);
}

void Scratch::Discard() {
    // An unnamed file has no path; closing its descriptors is all that is done for it.
    if (!path_.empty()) {
        ::unlink(path_.c_str());
        path_.clear();
    }
    fd_.reset(-1);
    hold_.reset(-1);
}

// Returns how many entries were removed, and 0 when the folder cannot be opened or read.
int RemoveLeftoversBeside(const std::string& target) {
    const std::string folder = FolderOf(target);
    const std::string base = BaseName(NameOf(target), "tavolin");
    Fd dirFd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dirFd.get() < 0) {
        return 0;
    }
    // closedir closes the descriptor fdopendir was given, so it gets a duplicate and dirFd stays
    // open for openat.
    DIR* dir = ::fdopendir(::fcntl(dirFd.get(), F_DUPFD_CLOEXEC, 0));
    if (!dir) {
        return 0;
    }
    int removed = 0;
    while (const dirent* e = ::readdir(dir)) {
        const std::string entry = e->d_name;
        if (!IsLeftoverName(entry, base)) {
            continue;
        }
        // O_NOFOLLOW refuses symbolic links, and O_NONBLOCK keeps the open from waiting on a FIFO.
        Fd file(
            ::openat(dirFd.get(), entry.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        struct stat st {};
        if (file.get() < 0 || ::fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode) ||
            st.st_uid != ::geteuid()) {
            continue;
        }
        // A save that still runs holds its file locked.
        if (::flock(file.get(), LOCK_EX | LOCK_NB) != 0) {
            continue;
        }
        struct stat now {};
        // The entry is unlinked only if it still names the inode that was locked, so a file put
        // there after the check is left alone.
        if (::fstatat(dirFd.get(), entry.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 &&
            now.st_dev == st.st_dev && now.st_ino == st.st_ino &&
            ::unlinkat(dirFd.get(), entry.c_str(), 0) == 0) {
            ++removed;
        }
    }
    ::closedir(dir);
    return removed;
}

} // namespace detail

} // namespace tavolin
