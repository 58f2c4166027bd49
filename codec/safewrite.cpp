// Saving a file so that, however the save ends, the path holds the old bytes or the new
// ones and nothing in between.
//
// The usual way: the new bytes go into a file created beside the old one (unnamed
// until right before the rename, where the file system allows), which gets the old
// file's owner, group, extended attributes (ACLs among them, and no others) and mode,
// is synced, and is renamed over the old one; then the folder is synced. Where that
// would change what the file is (more than one hard link, an owner or attribute we may
// not set, a folder we may not write to, a mount point), the file is rewritten in place
// instead, with a complete copy of its old bytes kept beside it (or in the temporary
// folder) until the new bytes are on disk; a failed rewrite puts the old bytes back. A
// symbolic link is followed: its target is written and the link stays.
#include "codec/contenthash.h"
#include "codec/posixfile.h"
#include "codec/savesteps.h"
#include "codec/scratch.h"
#include "codec/textfile.h"

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <mutex>
#include <optional>
#include <string>
#include <sys/statvfs.h>
#include <sys/xattr.h>
#include <vector>

namespace tavolin {

namespace {

using detail::CheckRegular;
using detail::Do;
using detail::Fd;
using detail::FolderOf;
using detail::NameOf;
using detail::Scratch;
using detail::Step;
using detail::ThrowErrno;

constexpr std::size_t kBlock = std::size_t{1} << 20; // bytes per write step

// ---- Paths ----------------------------------------------------------------------------

// Whether a symbolic link may be followed: not one in a world-writable sticky folder
// (such as /tmp) that neither this user nor the folder's owner made, which could point
// a save at a file of this user's that another user chose. The kernel refuses to
// follow such links when it opens a path (fs.protected_symlinks); the links a save
// follows itself get the same rule.
void CheckLinkOwner(const std::string& link, const struct stat& st) {
    struct stat folder {};
    if (st.st_uid == ::geteuid() || ::stat(FolderOf(link).c_str(), &folder) != 0) {
        return;
    }
    if ((folder.st_mode & S_ISVTX) != 0 && (folder.st_mode & S_IWOTH) != 0 &&
        st.st_uid != folder.st_uid) {
        throw FileError("The file is a symbolic link that another user made in a shared "
                        "folder. It was not followed, and nothing was saved.");
    }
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
        CheckLinkOwner(p, st);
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

// Whether a rename's error means the name cannot be given a new file: besides the
// above, a mount point (EBUSY: a file bind-mounted into a container or sandbox) or a
// name on another file system than its folder (EXDEV).
bool CannotReplace(int err) {
    return CannotKeep(err) || err == EBUSY || err == EXDEV;
}

// ---- Attributes -----------------------------------------------------------------------

// The names of a file's extended attributes; nothing when the file system keeps none.
std::optional<std::vector<std::string>> AttributeNames(int fd, int& err) {
    err = 0;
    ssize_t size = ::flistxattr(fd, nullptr, 0);
    std::string names;
    while (size > 0) {
        names.assign(static_cast<std::size_t>(size), '\0');
        size = ::flistxattr(fd, names.data(), names.size());
        if (size >= 0 || errno != ERANGE) {
            break;
        }
        size = ::flistxattr(fd, nullptr, 0); // it grew meanwhile
    }
    if (size < 0) {
        if (errno != ENOTSUP && errno != EOPNOTSUPP) {
            err = errno;
        }
        return std::nullopt;
    }
    names.resize(static_cast<std::size_t>(size));
    std::vector<std::string> out;
    for (std::size_t at = 0; at < names.size();) {
        out.emplace_back(names.c_str() + at);
        at += out.back().size() + 1;
    }
    return out;
}

// Gives one open file exactly the extended attributes (ACLs included) of another:
// each of them copied, and every other removed, such as the access ACL a folder's
// default ACL gave the new file. 0 or the errno.
int CopyAttributes(int from, int to) {
    int err = 0;
    const auto names = AttributeNames(from, err);
    if (!names) {
        return err;
    }
    for (const std::string& name : *names) {
        ssize_t len = ::fgetxattr(from, name.c_str(), nullptr, 0);
        if (len < 0) {
            return errno;
        }
        std::string value(static_cast<std::size_t>(len), '\0');
        len = ::fgetxattr(from, name.c_str(), value.data(), value.size());
        if (len < 0) {
            return errno;
        }
        err = Do(SaveStep::Attributes, [&] {
            return ::fsetxattr(to, name.c_str(), value.data(), static_cast<std::size_t>(len), 0);
        });
        if (err != 0) {
            return err;
        }
    }
    const auto own = AttributeNames(to, err);
    if (!own) {
        return err;
    }
    for (const std::string& name : *own) {
        if (std::find(names->begin(), names->end(), name) != names->end()) {
            continue;
        }
        err = Do(SaveStep::Attributes, [&] { return ::fremovexattr(to, name.c_str()); });
        if (err != 0 && err != ENODATA) {
            return err;
        }
    }
    return 0;
}

// The file's capabilities, which the kernel removes whenever the file is written
// (like the set-user-ID bit); none when it has none.
std::optional<std::string> Capabilities(int fd) {
    constexpr const char* kName = "security.capability";
    const ssize_t len = ::fgetxattr(fd, kName, nullptr, 0);
    if (len < 0) {
        return std::nullopt;
    }
    std::string value(static_cast<std::size_t>(len), '\0');
    const ssize_t got = ::fgetxattr(fd, kName, value.data(), value.size());
    if (got < 0) {
        return std::nullopt;
    }
    value.resize(static_cast<std::size_t>(got));
    return value;
}

// Gives the written file its capabilities back. 0 or the errno.
int PutCapabilities(int fd, const std::optional<std::string>& caps) {
    if (!caps) {
        return 0;
    }
    return Do(SaveStep::Attributes, [&] {
        return ::fsetxattr(fd, "security.capability", caps->data(), caps->size(), 0);
    });
}

// ---- One save -------------------------------------------------------------------------

// What one save works with.
struct Save {
    std::string target;       // the file written (links followed)
    const std::string& bytes; // its new bytes
    const WriteOptions& options;
    std::string note; // for the user, when the save is done but a later step failed

    // Fails unless the file found is the one expected.
    void CheckFound(const FileStamp& found) const {
        if (options.expected && *options.expected != found) {
            throw FileChangedError();
        }
    }
    // Fails unless the file at the path is still the one expected.
    void CheckStill() const { CheckFound(StampOf(target)); }

    // After the rename: a folder that cannot be synced leaves the new bytes in place,
    // but maybe not for good.
    void SyncFolderAfterRename() {
        if (int err = SyncFolder(FolderOf(target)); err != 0) {
            note = std::string("The file was saved, but its folder could not be synced (") +
                   std::strerror(err) + "): a power cut may still undo the save.";
        }
    }
};

// ---- The ways of saving --------------------------------------------------------------

// A new file: written beside, then renamed to its name.
void WriteNew(Save& save) {
    const std::string folder = FolderOf(save.target);
    Scratch temp;
    Fail(temp.CreateNew(folder, NameOf(save.target), 0666, true));
    Fail(WriteAllAt(temp.fd(), save.bytes.data(), save.bytes.size(), 0));
    Fail(SyncFile(temp.fd()));
    Fail(temp.Close());
    Fail(temp.Name());
    // Where no file is expected, one that appeared meanwhile is not replaced.
    const bool noReplace = save.options.expected.has_value();
    save.CheckStill();
    int err = Do(SaveStep::Rename, [&] {
        if (noReplace) {
            int r = ::renameat2(AT_FDCWD, temp.path().c_str(), AT_FDCWD, save.target.c_str(),
                                RENAME_NOREPLACE);
            if (r == 0 || (errno != EINVAL && errno != ENOSYS)) {
                return r;
            }
        }
        return ::rename(temp.path().c_str(), save.target.c_str());
    });
    if (err == EEXIST && noReplace) {
        throw FileChangedError();
    }
    Fail(err);
    temp.Keep();
    save.SyncFolderAfterRename();
}

// Replaces a file with a single link by a new file renamed over it. False (and nothing
// changed) when the new file could not be given the old one's identity.
bool Replace(Save& save, int oldFd, const struct stat& st) {
    const std::string folder = FolderOf(save.target);
    Scratch temp;
    if (int err = temp.CreateNew(folder, NameOf(save.target), 0600, true); err != 0) {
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
        int err =
            Do(SaveStep::Attributes, [&] { return ::fchown(temp.fd(), st.st_uid, st.st_gid); });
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
    const std::optional<std::string> caps = Capabilities(oldFd);
    Fail(WriteAllAt(temp.fd(), save.bytes.data(), save.bytes.size(), 0));
    // After the writes, which would clear the set-user-ID and set-group-ID bits and
    // the capabilities.
    int err = Do(SaveStep::Attributes, [&] { return ::fchmod(temp.fd(), st.st_mode & 07777); });
    if (err == 0) {
        err = PutCapabilities(temp.fd(), caps);
    }
    if (err != 0) {
        if (CannotKeep(err)) {
            return false;
        }
        Fail(err);
    }
    Fail(SyncFile(temp.fd()));
    Fail(temp.Close());
    Fail(temp.Name());
    save.CheckStill();
    err = Do(SaveStep::Rename, [&] { return ::rename(temp.path().c_str(), save.target.c_str()); });
    if (err != 0) {
        if (CannotReplace(err)) {
            return false; // a sticky folder, a mount point, or a policy that forbids it
        }
        Fail(err);
    }
    temp.Keep();
    save.SyncFolderAfterRename();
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

// The old bytes of the file open for writing as fd, read through the path.
std::string ReadOld(const Save& save, const struct stat& st) {
    Fd in(::open(save.target.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (in.get() < 0) {
        ThrowErrno(errno);
    }
    struct stat seen {};
    if (::fstat(in.get(), &seen) != 0) {
        ThrowErrno(errno);
    }
    if (seen.st_dev != st.st_dev || seen.st_ino != st.st_ino) {
        throw FileChangedError(); // another file took the name meanwhile
    }
    std::string old(static_cast<std::size_t>(st.st_size), '\0');
    std::size_t done = 0;
    Fail(Do(SaveStep::Read, [&]() -> ssize_t {
        while (done < old.size()) {
            ssize_t r =
                ::pread(in.get(), old.data() + done, old.size() - done, static_cast<off_t>(done));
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
    int err = backup.CreateBackup(folder, NameOf(target));
    if (err != 0 && CannotKeep(err)) {
        const char* tmp = std::getenv("TMPDIR");
        folder = tmp && *tmp ? tmp : "/tmp";
        err = backup.CreateBackup(folder, NameOf(target));
    }
    Fail(err);
    Fail(WriteAllAt(backup.fd(), old.data(), old.size(), 0));
    Fail(SyncFile(backup.fd()));
    Fail(SyncFolder(folder));
}

// Writes bytes over the file's old ones (the mode as it was, for writes clear the
// set-user-ID and set-group-ID bits), and syncs them.
int Rewrite(int fd, const std::string& bytes, off_t oldSize, mode_t mode) {
    auto newSize = static_cast<off_t>(bytes.size());
    const std::optional<std::string> caps = Capabilities(fd);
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
    if (int err =
            WriteAllAt(fd, bytes.data(), static_cast<std::size_t>(std::min(oldSize, newSize)), 0);
        err != 0) {
        return err;
    }
    if (newSize < oldSize) {
        if (int err = Do(SaveStep::Truncate, [&] { return ::ftruncate(fd, newSize); }); err != 0) {
            return err;
        }
    }
    struct stat now {};
    if ((mode & 06000) != 0 && ::fstat(fd, &now) == 0 && (now.st_mode & 07777) != (mode & 07777)) {
        if (int err = Do(SaveStep::Attributes, [&] { return ::fchmod(fd, mode & 07777); });
            err != 0) {
            return err;
        }
    }
    if (int err = PutCapabilities(fd, caps); err != 0) {
        return err;
    }
    return SyncFile(fd);
}

// Tells the watcher that the rewrite is over; what it throws then is passed on only
// when nothing else is.
void EndRewrite(const Save& save, bool passOn) {
    if (!save.options.inPlace) {
        return;
    }
    if (passOn) {
        save.options.inPlace->RewriteEnded(save.target);
        return;
    }
    try {
        save.options.inPlace->RewriteEnded(save.target);
    } catch (...) {
    }
}

// Rewrites a file in place, keeping its inode.
void RewriteInPlace(Save& save, int fd, const struct stat& st) {
    const std::string old = ReadOld(save, st);
    Scratch backup;
    MakeBackup(backup, save.target, old);
    InPlaceWatcher* watcher = save.options.inPlace;
    int err = 0;
    std::exception_ptr thrown;
    try {
        if (watcher) {
            watcher->BackupMade(save.target, backup.path(), StampOf(st));
        }
        // Last look before the first byte is overwritten.
        struct stat now {};
        if (::fstat(fd, &now) != 0) {
            ThrowErrno(errno);
        }
        save.CheckFound(StampOf(now));
        save.CheckStill();
    } catch (...) {
        backup.Discard();
        EndRewrite(save, false);
        throw;
    }
    const std::optional<std::string> caps = Capabilities(fd);
    err = Rewrite(fd, save.bytes, static_cast<off_t>(old.size()), st.st_mode);
    if (err == 0 && watcher) {
        try {
            struct stat now {};
            if (::fstat(fd, &now) != 0) {
                ThrowErrno(errno);
            }
            watcher->NewBytesComplete(save.target, StampOf(now));
        } catch (...) {
            thrown = std::current_exception();
        }
    }
    if (err == 0 && !thrown) {
        // The new bytes are on disk; syncing the removal of the copy is a courtesy.
        backup.Discard();
        SyncFolder(FolderOf(save.target));
        EndRewrite(save, true);
        return;
    }
    // Put the old bytes back.
    int again = WriteAllAt(fd, old.data(), old.size(), 0);
    if (again == 0) {
        again =
            Do(SaveStep::Truncate, [&] { return ::ftruncate(fd, static_cast<off_t>(old.size())); });
    }
    if (again == 0 && (st.st_mode & 06000) != 0) {
        again = Do(SaveStep::Attributes, [&] { return ::fchmod(fd, st.st_mode & 07777); });
    }
    if (again == 0) {
        again = PutCapabilities(fd, caps);
    }
    if (again == 0) {
        again = SyncFile(fd);
    }
    if (again != 0) {
        const std::string kept = backup.path();
        backup.Keep();
        EndRewrite(save, false);
        const std::string why = thrown ? "The save was stopped" : std::strerror(err);
        throw FileError(why + ". The old content is kept in " + kept);
    }
    backup.Discard();
    EndRewrite(save, false);
    if (thrown) {
        std::rethrow_exception(thrown);
    }
    ThrowErrno(err);
}

void IgnoreFileSizeSignal() {
    // A file-size limit then fails the write with EFBIG instead of ending the program.
    static std::once_flag once;
    std::call_once(once, [] { std::signal(SIGXFSZ, SIG_IGN); });
}

} // namespace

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

std::optional<std::string> DanglingLinkTarget(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode) || ::stat(path.c_str(), &st) == 0 ||
        errno != ENOENT) {
        return std::nullopt;
    }
    try {
        return FollowLinks(path);
    } catch (const FileError&) {
        return std::nullopt; // saving reports it
    }
}

int RemoveSaveLeftovers(const std::string& path) {
    try {
        return detail::RemoveLeftoversBeside(FollowLinks(path));
    } catch (const FileError&) {
        return 0;
    }
}

WriteResult WriteTextFile(const std::string& path, std::string_view utf8,
                          const EncodingState& state, const WriteOptions& options) {
    const std::string bytes = EncodeText(utf8, state, options.progress);
    const ContentHash hash = HashBytes(bytes);
    IgnoreFileSizeSignal();
    detail::StartCounting();
    Save save{FollowLinks(path), bytes, options, {}};
    detail::RemoveLeftoversBeside(save.target);
    // Opening for writing asks the questions a save must answer first: may we write
    // this file at all (its mode, an immutable flag, a read-only mount)?
    Fd fd(::open(save.target.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC));
    if (fd.get() < 0) {
        if (errno != ENOENT) {
            ThrowErrno(errno);
        }
        save.CheckFound({});
        WriteNew(save);
        return {StampOf(save.target), save.note, hash};
    }
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) {
        ThrowErrno(errno);
    }
    CheckRegular(st);
    save.CheckFound(StampOf(st));
    ::fcntl(fd.get(), F_SETFL, ::fcntl(fd.get(), F_GETFL) & ~O_NONBLOCK);
    if (st.st_nlink == 1 && Replace(save, fd.get(), st)) {
        return {StampOf(save.target), save.note, hash};
    }
    RewriteInPlace(save, fd.get(), st);
    if (int err = fd.Close(); err != 0 && err != EINTR) {
        ThrowErrno(err);
    }
    return {StampOf(save.target), save.note, hash};
}

} // namespace tavolin
