// Saving a file so that, however the save ends, the path holds the old bytes or the new
// ones and nothing in between.
//
// The usual way: the new bytes go into a file created beside the old one, which gets
// the old file's owner, group, extended attributes (ACLs among them) and mode, is
// synced, and is renamed over the old one; then the folder is synced. Where that would
// change what the file is (more than one hard link, an owner or attribute we may not
// set, a folder we may not write to), the file is rewritten in place instead, with a
// complete copy of its old bytes kept beside it (or in the temporary folder) until the
// new bytes are on disk; a failed rewrite puts the old bytes back. A symbolic link is
// followed: its target is written and the link stays.
#include "codec/posixfile.h"
#include "codec/savefaults.h"
#include "codec/textfile.h"

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <sys/statvfs.h>
#include <sys/xattr.h>
#include <vector>

namespace tavolin {

namespace {

using detail::CheckRegular;
using detail::Fd;
using detail::ThrowErrno;

constexpr std::size_t kBlock = std::size_t{1} << 20; // bytes per write step

// ---- The fault seam -------------------------------------------------------------------

std::mutex faultMutex;
SaveFault plannedFault;
std::atomic<int> stepsTaken{0};
std::vector<SaveStep> stepKinds; // of the last save, under faultMutex

// Counts a step; returns the errno of a fault planned for it, or 0.
int Step(SaveStep kind) {
    SaveFault fault;
    int n = 0;
    {
        std::lock_guard lock(faultMutex);
        n = ++stepsTaken;
        stepKinds.push_back(kind);
        fault = plannedFault;
    }
    if (fault.at == 0 || n < fault.at || (n > fault.at && !fault.onward)) {
        return 0;
    }
    if (fault.kill) {
        ::raise(SIGKILL);
    }
    return fault.error;
}

void StartCounting() {
    std::lock_guard lock(faultMutex);
    stepsTaken = 0;
    stepKinds.clear();
}

// Runs a system call as a step: 0, or the errno of its failure or of a planned fault.
template <class Call> int Do(SaveStep kind, Call call) {
    if (int err = Step(kind); err != 0) {
        return err;
    }
    while (true) {
        if (call() >= 0) {
            return 0;
        }
        if (errno != EINTR) {
            return errno;
        }
    }
}

// ---- Paths ----------------------------------------------------------------------------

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

// The file a path stands for: symbolic links of its last part followed (the target of
// a dangling link is where a new file goes).
std::string FollowLinks(const std::string& path) {
    std::string p = path;
    for (int hop = 0; hop < 40; ++hop) {
        struct stat st {};
        if (::lstat(p.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
            return p;
        }
        std::string target(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
        ssize_t n = ::readlink(p.c_str(), target.data(), target.size());
        if (n < 0 || static_cast<std::size_t>(n) >= target.size()) {
            return p; // let opening the path report what is wrong
        }
        target.resize(static_cast<std::size_t>(n));
        p = target.starts_with('/') ? target : FolderOf(p) + "/" + target;
    }
    ThrowErrno(ELOOP);
}

// A file created for this save; removed again unless kept.
class Scratch {
public:
    Scratch() = default;
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;
    ~Scratch() { Discard(); }

    // Creates ".NAME.tavolin-XXXXXX" (the kind in place of "tavolin" for a backup) in
    // the folder; 0 or the errno.
    int Create(const std::string& folder, const std::string& name, const char* kind,
               mode_t mode) {
        static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
        std::random_device device;
        std::mt19937 random(device());
        std::string base = folder + "/." + name.substr(0, 180) + "." + kind + "-";
        for (int attempt = 0; attempt < 100; ++attempt) {
            std::string candidate = base;
            for (int i = 0; i < 6; ++i) {
                candidate += kLetters[random() % (sizeof kLetters - 1)];
            }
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
    int fd() const { return fd_.get(); }
    const std::string& path() const { return path_; }
    // Closes it as a step: 0 or the errno (close reports delayed write errors).
    int Close() {
        if (int err = Step(SaveStep::Sync); err != 0) {
            return err;
        }
        int err = fd_.Close();
        return err == EINTR ? 0 : err;
    }
    void Keep() { path_.clear(); }
    void Discard() {
        if (!path_.empty()) {
            ::unlink(path_.c_str());
            path_.clear();
        }
        fd_.reset(-1);
    }

private:
    Fd fd_;
    std::string path_;
};

int WriteAllAt(int fd, const char* p, std::size_t n, off_t at) {
    while (n > 0) {
        std::size_t block = std::min(n, kBlock);
        std::size_t done = 0;
        int err = Do(SaveStep::Write, [&]() -> ssize_t {
            while (done < block) {
                ssize_t r = ::pwrite(fd, p + done, block - done, at + static_cast<off_t>(done));
                if (r < 0) {
                    return r;
                }
                done += static_cast<std::size_t>(r);
            }
            return 0;
        });
        if (err != 0) {
            return err;
        }
        p += block;
        n -= block;
        at += static_cast<off_t>(block);
    }
    return 0;
}

// fsync as a step; file systems that cannot sync count as synced.
int SyncFile(int fd, SaveStep kind = SaveStep::Sync) {
    int err = Do(kind, [&] { return ::fsync(fd); });
    return (err == EINVAL || err == EROFS) ? 0 : err;
}

int SyncFolder(const std::string& folder) {
    Fd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() < 0) {
        return 0; // a folder we cannot open is a folder we cannot sync
    }
    return SyncFile(dir.get(), SaveStep::SyncFolder);
}

void Fail(int err) {
    if (err != 0) {
        ThrowErrno(err);
    }
}

// Whether an error means the file's identity cannot be kept this way (rather than a
// failure of the save).
bool CannotKeep(int err) {
    return err == EPERM || err == EACCES || err == ENOTSUP || err == EOPNOTSUPP || err == EROFS;
}

// Copies every extended attribute (ACLs included) from one open file to another;
// 0 or the errno.
int CopyAttributes(int from, int to) {
    ssize_t size = ::flistxattr(from, nullptr, 0);
    if (size < 0) {
        return (errno == ENOTSUP || errno == EOPNOTSUPP) ? 0 : errno;
    }
    std::string names(static_cast<std::size_t>(size), '\0');
    size = ::flistxattr(from, names.data(), names.size());
    if (size < 0) {
        return errno;
    }
    names.resize(static_cast<std::size_t>(size));
    for (std::size_t at = 0; at < names.size();) {
        const char* name = names.c_str() + at;
        at += std::strlen(name) + 1;
        ssize_t len = ::fgetxattr(from, name, nullptr, 0);
        if (len < 0) {
            return errno;
        }
        std::string value(static_cast<std::size_t>(len), '\0');
        len = ::fgetxattr(from, name, value.data(), value.size());
        if (len < 0) {
            return errno;
        }
        int err = Do(SaveStep::Attributes, [&] {
            return ::fsetxattr(to, name, value.data(), static_cast<std::size_t>(len), 0);
        });
        if (err != 0) {
            return err;
        }
    }
    return 0;
}

// ---- The ways of saving --------------------------------------------------------------

// A new file: written beside, then renamed to its name.
void WriteNew(const std::string& target, const std::string& bytes) {
    const std::string folder = FolderOf(target);
    Scratch temp;
    Fail(temp.Create(folder, NameOf(target), "tavolin", 0666));
    Fail(WriteAllAt(temp.fd(), bytes.data(), bytes.size(), 0));
    Fail(SyncFile(temp.fd()));
    Fail(temp.Close());
    Fail(Do(SaveStep::Rename, [&] { return ::rename(temp.path().c_str(), target.c_str()); }));
    temp.Keep();
    Fail(SyncFolder(folder));
}

// Replaces a file with a single link by a new file renamed over it. False (and nothing
// changed) when the new file could not be given the old one's identity.
bool Replace(const std::string& target, int oldFd, const struct stat& st,
             const std::string& bytes) {
    const std::string folder = FolderOf(target);
    Scratch temp;
    if (int err = temp.Create(folder, NameOf(target), "tavolin", 0600); err != 0) {
        if (CannotKeep(err)) {
            return false;
        }
        Fail(err);
    }
    struct stat own {};
    if (::fstat(temp.fd(), &own) != 0) {
        ThrowErrno(errno);
    }
    if (own.st_uid != st.st_uid || own.st_gid != st.st_gid) {
        int err = Do(SaveStep::Attributes, [&] { return ::fchown(temp.fd(), st.st_uid, st.st_gid); });
        if (err != 0) {
            if (CannotKeep(err)) {
                return false;
            }
            Fail(err);
        }
    }
    if (int err = CopyAttributes(oldFd, temp.fd()); err != 0) {
        if (CannotKeep(err)) {
            return false;
        }
        Fail(err);
    }
    Fail(WriteAllAt(temp.fd(), bytes.data(), bytes.size(), 0));
    // After the writes, which would clear the set-user-ID and set-group-ID bits.
    int err = Do(SaveStep::Attributes, [&] { return ::fchmod(temp.fd(), st.st_mode & 07777); });
    if (err != 0) {
        if (CannotKeep(err)) {
            return false;
        }
        Fail(err);
    }
    Fail(SyncFile(temp.fd()));
    Fail(temp.Close());
    err = Do(SaveStep::Rename, [&] { return ::rename(temp.path().c_str(), target.c_str()); });
    if (err != 0) {
        if (CannotKeep(err)) {
            return false; // a sticky folder, or a policy that forbids it
        }
        Fail(err);
    }
    temp.Keep();
    Fail(SyncFolder(folder));
    return true;
}

// Makes room for the new bytes before the old ones are overwritten, so that a full disk
// usually fails the save before anything needs putting back.
int ReserveSpace(int fd, off_t oldSize, off_t newSize) {
    if (newSize == 0 || ::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, newSize) == 0) {
        return 0;
    }
    int err = errno;
    if (err != EOPNOTSUPP && err != ENOSYS && err != EINVAL) {
        return err;
    }
    struct statvfs vfs {};
    if (newSize > oldSize && ::fstatvfs(fd, &vfs) == 0 &&
        static_cast<unsigned long long>(vfs.f_bavail) * vfs.f_frsize <
            static_cast<unsigned long long>(newSize - oldSize)) {
        return ENOSPC;
    }
    return 0;
}

std::string ReadOld(const std::string& target, off_t size) {
    Fd in(::open(target.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (in.get() < 0) {
        ThrowErrno(errno);
    }
    std::string old(static_cast<std::size_t>(size), '\0');
    std::size_t done = 0;
    Fail(Do(SaveStep::Read, [&]() -> ssize_t {
        while (done < old.size()) {
            ssize_t r = ::pread(in.get(), old.data() + done, old.size() - done,
                                static_cast<off_t>(done));
            if (r < 0) {
                return r;
            }
            if (r == 0) {
                break;
            }
            done += static_cast<std::size_t>(r);
        }
        return 0;
    }));
    old.resize(done);
    return old;
}

// A complete copy of the old bytes, on disk: beside the file, else in the temporary
// folder.
void MakeBackup(Scratch& backup, const std::string& target, const std::string& old) {
    std::string folder = FolderOf(target);
    int err = backup.Create(folder, NameOf(target), "tavolin-backup", 0600);
    if (err != 0 && CannotKeep(err)) {
        const char* tmp = std::getenv("TMPDIR");
        folder = tmp && *tmp ? tmp : "/tmp";
        err = backup.Create(folder, NameOf(target), "tavolin-backup", 0600);
    }
    Fail(err);
    Fail(WriteAllAt(backup.fd(), old.data(), old.size(), 0));
    Fail(SyncFile(backup.fd()));
    Fail(SyncFolder(folder));
}

int Rewrite(int fd, const std::string& bytes, off_t oldSize) {
    auto newSize = static_cast<off_t>(bytes.size());
    if (int err = ReserveSpace(fd, oldSize, newSize); err != 0) {
        return err;
    }
    if (newSize > oldSize) {
        // The growth first: a size limit or a full disk usually stops the save here,
        // before any old byte has been overwritten.
        if (int err = WriteAllAt(fd, bytes.data() + oldSize,
                                 static_cast<std::size_t>(newSize - oldSize), oldSize);
            err != 0) {
            return err;
        }
    }
    if (int err = WriteAllAt(fd, bytes.data(), static_cast<std::size_t>(std::min(oldSize, newSize)), 0);
        err != 0) {
        return err;
    }
    if (newSize < oldSize) {
        if (int err = Do(SaveStep::Truncate, [&] { return ::ftruncate(fd, newSize); }); err != 0) {
            return err;
        }
    }
    return SyncFile(fd);
}

// Rewrites a file in place, keeping its inode.
void RewriteInPlace(const std::string& target, int fd, const struct stat& st,
                    const std::string& bytes) {
    const std::string old = ReadOld(target, st.st_size);
    Scratch backup;
    MakeBackup(backup, target, old);
    int err = Rewrite(fd, bytes, static_cast<off_t>(old.size()));
    if (err == 0) {
        // The new bytes are on disk; syncing the removal of the copy is a courtesy.
        backup.Discard();
        SyncFolder(FolderOf(target));
        return;
    }
    // Put the old bytes back.
    int again = WriteAllAt(fd, old.data(), old.size(), 0);
    if (again == 0) {
        again = Do(SaveStep::Truncate, [&] { return ::ftruncate(fd, static_cast<off_t>(old.size())); });
    }
    if (again == 0) {
        again = SyncFile(fd);
    }
    if (again != 0) {
        const std::string kept = backup.path();
        backup.Keep();
        throw FileError(std::string(std::strerror(err)) + ". The old content is kept in " + kept);
    }
    ThrowErrno(err);
}

void IgnoreFileSizeSignal() {
    // A file-size limit then fails the write with EFBIG instead of ending the program.
    static std::once_flag once;
    std::call_once(once, [] { std::signal(SIGXFSZ, SIG_IGN); });
}

} // namespace

const char* SaveStepName(SaveStep step) {
    switch (step) {
    case SaveStep::Open:
        return "open";
    case SaveStep::Write:
        return "write";
    case SaveStep::Sync:
        return "sync";
    case SaveStep::Attributes:
        return "attributes";
    case SaveStep::Rename:
        return "rename";
    case SaveStep::SyncFolder:
        return "sync folder";
    case SaveStep::Truncate:
        return "truncate";
    case SaveStep::Read:
        return "read";
    }
    return "?";
}

void PlanSaveFault(const SaveFault& fault) {
    std::lock_guard lock(faultMutex);
    plannedFault = fault;
}

int SaveStepsTaken() {
    return stepsTaken;
}

SaveStep SaveStepKind(int n) {
    std::lock_guard lock(faultMutex);
    return n >= 1 && n <= static_cast<int>(stepKinds.size()) ? stepKinds[static_cast<std::size_t>(n - 1)]
                                                             : SaveStep::Open;
}

FileStamp StampOf(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        return {};
    }
    return StampOf(st);
}

FileStamp StampOf(const struct stat& st) {
    FileStamp s;
    s.exists = true;
    s.device = st.st_dev;
    s.inode = st.st_ino;
    s.size = st.st_size;
    s.mtimeSec = st.st_mtim.tv_sec;
    s.mtimeNsec = st.st_mtim.tv_nsec;
    return s;
}

FileStamp WriteTextFile(const std::string& path, std::string_view utf8, const EncodingState& state,
                        const ProgressFn& progress) {
    const std::string bytes = EncodeText(utf8, state, progress);
    IgnoreFileSizeSignal();
    StartCounting();
    const std::string target = FollowLinks(path);
    // Opening for writing asks the questions a save must answer first: may we write
    // this file at all (its mode, an immutable flag, a read-only mount)?
    Fd fd(::open(target.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC));
    if (fd.get() < 0) {
        if (errno != ENOENT) {
            ThrowErrno(errno);
        }
        WriteNew(target, bytes);
        return StampOf(target);
    }
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) {
        ThrowErrno(errno);
    }
    CheckRegular(st);
    ::fcntl(fd.get(), F_SETFL, ::fcntl(fd.get(), F_GETFL) & ~O_NONBLOCK);
    if (st.st_nlink == 1 && Replace(target, fd.get(), st, bytes)) {
        return StampOf(target);
    }
    RewriteInPlace(target, fd.get(), st, bytes);
    if (int err = fd.Close(); err != 0 && err != EINTR) {
        ThrowErrno(err);
    }
    return StampOf(target);
}

} // namespace tavolin
