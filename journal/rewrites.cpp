// In-place rewrites: their steps journaled while a save runs, and finished at the next
// start when a run was killed in the middle of one.
#include "journal/files.h"
#include "journal/journal.h"

#include <fcntl.h>
#include <sys/stat.h>

namespace tavolin::journal {

RewriteJournal::RewriteJournal(std::string runFolder) : folder_(std::move(runFolder)) {}

// Magic bytes open the file only on the first record of a new journal; O_APPEND keeps a later
// completion record after it.
void RewriteJournal::Record(const InterruptedRewrite& r, bool fresh) {
    // Written whole and synced before the save goes on; a failure stops the save.
    const std::string bytes = (fresh ? std::string(kMagic) : std::string()) + RewriteRecord(r);
    Fd fd(::open(r.journal.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (fd.get() < 0)
        ThrowErrno(errno);
    if (int err = WriteAll(fd.get(), bytes); err != 0)
        ThrowErrno(err);
    if (::fdatasync(fd.get()) != 0)
        ThrowErrno(errno);
    // Only a newly created journal needs its folder synced, so that its name survives a crash; a
    // folder that fails to open is skipped without error.
    if (fresh) {
        Fd dir(::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (dir.get() >= 0)
            ::fsync(dir.get());
    }
}

void RewriteJournal::BackupMade(const std::string& target, const std::string& backup,
                                const FileStamp& before) {
    InterruptedRewrite r;
    {
        std::lock_guard lock(mutex_);
        r.target = target;
        r.backup = backup;
        r.before = before;
        // The counter is read and advanced under the mutex, so concurrent rewrites get distinct
        // files, e.g. next_ 3 gives "<folder>/rewrite-3.journal". Record runs after the lock is
        // released, so its sync does not block other threads.
        r.journal = folder_ + "/rewrite-" + std::to_string(next_++) + ".journal";
        open_.push_back(r);
    }
    Record(r, true);
}

void RewriteJournal::NewBytesComplete(const std::string& target, const FileStamp& after) {
    InterruptedRewrite r;
    {
        std::lock_guard lock(mutex_);
        // Every open entry for the target is marked, and r keeps the last one; if none match,
        // r.journal stays empty and nothing is recorded.
        for (InterruptedRewrite& o : open_)
            if (o.target == target) {
                o.after = after;
                o.complete = true;
                r = o;
            }
    }
    if (!r.journal.empty())
        Record(r, false);
}

void RewriteJournal::RewriteEnded(const std::string& target) {
    std::lock_guard lock(mutex_);
    // erase returns the following element, so the loop advances only when nothing is erased.
    for (auto it = open_.begin(); it != open_.end();) {
        if (it->target == target) {
            ::unlink(it->journal.c_str());
            it = open_.erase(it);
        } else {
            ++it;
        }
    }
}

bool RewriteTargetUnchanged(const InterruptedRewrite& r) {
    const FileStamp now = StampOf(r.target);
    // A missing file, or one with a different device or inode, counts as changed.
    if (!now.exists || now.device != r.before.device || now.inode != r.before.inode)
        return false;
    return !r.complete || now.size == r.after.size;
}

void FinishRewrite(const InterruptedRewrite& r) {
    // An unfinished rewrite is undone by writing the backup over the target from offset 0,
    // truncating to the backup's length and syncing. A finished one only loses its backup and
    // journal, and the journal is always unlinked last.
    if (!r.complete) {
        // The old bytes go back into the file itself, which keeps its identity.
        std::string old;
        if (int err = ReadWholeFile(r.backup, old); err != 0)
            ThrowErrno(err);
        Fd fd(::open(r.target.c_str(), O_WRONLY | O_CLOEXEC));
        if (fd.get() < 0)
            ThrowErrno(errno);
        if (int err = WriteAll(fd.get(), old); err != 0)
            ThrowErrno(err);
        if (::ftruncate(fd.get(), static_cast<off_t>(old.size())) != 0 || ::fsync(fd.get()) != 0)
            ThrowErrno(errno);
    }
    ::unlink(r.backup.c_str());
    ::unlink(r.journal.c_str());
}

} // namespace tavolin::journal
