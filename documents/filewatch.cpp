// FileWatch: kernel events and polling mark files to look at; passes look at them on a
// worker thread and report one batch.
#include "documents/filewatch.h"

#include "documents/filenames.h"

#include <QFileInfo>
#include <algorithm>
#include <sys/vfs.h>

namespace tavolin {

namespace {

// File systems whose changes made elsewhere (another machine, a user-space server)
// the kernel never reports.
bool RemoteFileSystem(long type) {
    // Only the low 32 bits are compared, so a type stored sign-extended in a long still matches
    // the 32-bit labels.
    switch (static_cast<unsigned long>(type) & 0xFFFFFFFFul) {
    case 0x6969:     // NFS
    case 0x517B:     // SMB
    case 0xFF534D42: // CIFS
    case 0xFE534D42: // SMB2
    case 0x65735546: // FUSE
    case 0x01021997: // 9P
    case 0x00C36400: // Ceph
    case 0x5346414F: // AFS
    case 0x73757245: // Coda
    case 0x564C:     // NCP
        return true;
    default:
        return false;
    }
}

// The absolute folder path is the key both for folder watches and for matching directoryChanged
// events.
QString FolderOf(const QString& path) {
    return QFileInfo(path).absolutePath();
}

} // namespace

// Decides what became of the file since known was recorded, and writes the state to remember into
// seen. hashNow is called only when the stamp alone cannot tell.
DiskChange CompareDisk(const DiskState& known, const FileStamp& now,
                       const std::function<StampAndHash()>& hashNow, DiskState& seen) {
    seen = known;
    // With the same stamp the file counts as unchanged without being read.
    if (now == known.stamp)
        return DiskChange::None;
    if (!now.exists) {
        seen.stamp = now; // the hash of the last bytes stays, for the file's return
        return DiskChange::Gone;
    }
    // The bytes can match only if the sizes match or the file was gone before. Known at 10 bytes
    // and now at 12 gives Changed at once, with no hash in seen.
    const bool sizeMayMatch = !known.stamp.exists || now.size == known.stamp.size;
    if (known.hash && sizeMayMatch) {
        // hashNow returns a fresh stamp along with the hash, so a file that vanishes during the
        // read still reports Gone.
        const StampAndHash current = hashNow();
        seen = {current.stamp, current.hash};
        if (!current.stamp.exists)
            return DiskChange::Gone;
        // Equal hashes under a new stamp, as after a touch or a rewrite of the same bytes, give
        // Same, and seen takes the new stamp.
        if (current.hash && *current.hash == *known.hash)
            return DiskChange::Same;
        return DiskChange::Changed;
    }
    seen = {now, std::nullopt};
    return DiskChange::Changed;
}

bool KernelReportsChanges(const QString& folder) {
    struct statfs fs {};
    // A folder that cannot be queried is treated as local and gets kernel watches.
    if (::statfs(EncodeFileName(folder).constData(), &fs) != 0)
        return true;
    return !RemoteFileSystem(static_cast<long>(fs.f_type));
}

FileWatch::FileWatch(QObject* parent) : QObject(parent), probe_(&KernelReportsChanges) {
    clock_.start();
    // A single worker thread means passes never overlap; schedule() also holds off until
    // passDone().
    pool_.setMaxThreadCount(1);
    passTimer_.setSingleShot(true);
    // The poll timer is single-shot; schedulePoll() restarts it after each round.
    pollTimer_.setSingleShot(true);
    connect(&passTimer_, &QTimer::timeout, this, &FileWatch::runPass);
    connect(&pollTimer_, &QTimer::timeout, this, [this] {
        for (auto it = entries_.begin(); it != entries_.end(); ++it)
            if (it->polled)
                markDirty(it.key(), *it, true);
        schedulePoll();
    });
    connect(&watcher_, &QFileSystemWatcher::fileChanged, this,
            [this](const QString& path) { pathEvent(path, false); });
    connect(&watcher_, &QFileSystemWatcher::directoryChanged, this,
            [this](const QString& path) { pathEvent(path, true); });
}

FileWatch::~FileWatch() {
    // A pass still running posts its result to this object: it ends first.
    pool_.waitForDone();
}

void FileWatch::arm(Entry& e) {
    // Remote folders are polled. A local one gets a watch on the folder, to see the file appear,
    // vanish or be replaced, and a watch on the file while it exists.
    e.polled = !probe_(e.folder);
    if (e.polled)
        return;
    const QStringList dirs = watcher_.directories();
    if (!dirs.contains(e.folder) && !watcher_.addPath(e.folder))
        e.polled = true; // the kernel's watches ran out
    if (e.known.stamp.exists && !watcher_.files().contains(e.path) && !watcher_.addPath(e.path))
        e.polled = true;
}

void FileWatch::disarm(const QString& path, const QString& folder) {
    // Runs after the entry has been erased or given its new path, so it removes only the watches
    // that no remaining entry needs.
    bool pathUsed = false;
    bool folderUsed = false;
    for (const Entry& e : std::as_const(entries_)) {
        pathUsed = pathUsed || e.path == path;
        folderUsed = folderUsed || e.folder == folder;
    }
    if (!pathUsed && watcher_.files().contains(path))
        watcher_.removePath(path);
    if (!folderUsed && watcher_.directories().contains(folder))
        watcher_.removePath(folder);
}

void FileWatch::Track(QObject* document, const QString& path, const DiskState& known) {
    auto it = entries_.find(document);
    if (it == entries_.end()) {
        // A document with no path is not tracked at all.
        if (path.isEmpty())
            return;
        // The document's destruction forgets its entry, so no dangling pointer stays as a key.
        connect(document, &QObject::destroyed, this, [this, document] { Forget(document); });
        it = entries_.insert(document, Entry{});
    }
    const QString oldPath = it->path;
    const QString oldFolder = it->folder;
    if (path.isEmpty()) {
        Forget(document);
        return;
    }
    it->path = path;
    it->folder = FolderOf(path);
    it->known = known;
    // The old watches are removed only after the entry holds its new path, so disarm() sees what
    // is still in use.
    if (!oldPath.isEmpty() && oldPath != path)
        disarm(oldPath, oldFolder);
    arm(*it);
    schedulePoll();
}

void FileWatch::Forget(QObject* document) {
    auto it = entries_.find(document);
    if (it == entries_.end())
        return;
    const QString path = it->path;
    const QString folder = it->folder;
    // Drops the connection made in Track, so a later Track connects once, not twice.
    disconnect(document, &QObject::destroyed, this, nullptr);
    entries_.erase(it);
    disarm(path, folder);
}

bool FileWatch::Polled(QObject* document) const {
    const auto it = entries_.constFind(document);
    return it != entries_.constEnd() && it->polled;
}

void FileWatch::SetWindowActive(bool active) {
    windowActive_ = active;
    // While the window is inactive nothing is polled, but kernel events still mark entries.
    if (!active) {
        pollTimer_.stop();
        return;
    }
    // On activation every polled file is looked at at once.
    for (auto it = entries_.begin(); it != entries_.end(); ++it)
        if (it->polled)
            markDirty(it.key(), *it, true);
    schedulePoll();
}

void FileWatch::TabActivated(QObject* document) {
    auto it = entries_.find(document);
    // Watched files are reported through kernel events, so only polled ones are looked at when
    // their tab is shown.
    if (it != entries_.end() && it->polled)
        markDirty(document, *it, true);
}

void FileWatch::LookAgain(QObject* document) {
    auto it = entries_.find(document);
    // Waits the settle delay, as for a kernel event.
    if (it != entries_.end())
        markDirty(document, *it, false);
}

void FileWatch::pathEvent(const QString& path, bool folder) {
    // A folder event marks every entry in that folder, since it can mean that a file was created,
    // removed or replaced.
    for (auto it = entries_.begin(); it != entries_.end(); ++it)
        if ((folder ? it->folder : it->path) == path)
            markDirty(it.key(), *it, false);
}

void FileWatch::markDirty(QObject*, Entry& e, bool now) {
    const qint64 t = clock_.elapsed();
    // The look is due after the settle delay, but never sooner than minLookGapMs after the last
    // look. At t = 1000 with lastLook 900, a delay of 200 and a gap of 500 give max(1200, 1400) =
    // 1400.
    const qint64 due = std::max(t + (now ? 0 : settleMs), e.lastLook + minLookGapMs);
    // An entry that is already dirty keeps its earlier due time, so repeated events cannot keep
    // pushing its look back.
    e.due = e.dirty ? std::min(e.due, due) : due;
    e.dirty = true;
    schedule();
}

void FileWatch::schedule() {
    // passDone() calls schedule() again when the pass ends.
    if (passRunning_)
        return;
    std::optional<qint64> first;
    for (const Entry& e : std::as_const(entries_))
        if (e.dirty)
            first = std::min(first.value_or(e.due), e.due);
    if (!first) {
        passTimer_.stop();
        return;
    }
    const qint64 wait = std::max<qint64>(0, *first - clock_.elapsed());
    // Restarts the timer only to make it fire sooner, never later.
    if (!passTimer_.isActive() || passTimer_.remainingTime() > wait)
        passTimer_.start(static_cast<int>(wait));
}

void FileWatch::runPass() {
    const qint64 t = clock_.elapsed();
    struct Ask {
        QObject* document;
        QString path;
        DiskState known;
    };
    QList<Ask> asks;
    QHash<QObject*, DiskState> asked;
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
        // Entries that are not yet due stay dirty for a later pass.
        if (!it->dirty || it->due > t)
            continue;
        it->dirty = false;
        it->lastLook = t;
        // Path and known state are copied, so the worker reads no member of this object.
        asks.push_back({it.key(), it->path, it->known});
        asked.insert(it.key(), it->known);
    }
    if (asks.isEmpty())
        return schedule();
    passRunning_ = true;
    pool_.start([this, asks, asked] {
        QList<FileLook> results;
        for (const Ask& a : asks) {
            const std::string file = EncodeFileName(a.path).toStdString();
            FileLook look{.document = a.document,
                          .path = a.path,
                          .wasGone = !a.known.stamp.exists,
                          .before = a.known,
                          .now = {}};
            look.change = CompareDisk(
                a.known, StampOf(file), [&file] { return HashFile(file); }, look.now);
            // Other bytes whose hash was not needed to see it: hashed now, so that a later
            // touch of them is known for what it is.
            if (look.change == DiskChange::Changed && !look.now.hash) {
                const StampAndHash h = HashFile(file);
                // The hash is kept only if the file did not change between the two reads.
                if (h.stamp == look.now.stamp)
                    look.now.hash = h.hash;
            }
            results.push_back(look);
        }
        // The call is queued, so passDone() runs on this object's thread and not on the worker.
        QMetaObject::invokeMethod(
            this, [this, results, asked] { passDone(results, asked); }, Qt::QueuedConnection);
    });
}

void FileWatch::passDone(const QList<FileLook>& results, const QHash<QObject*, DiskState>& asked) {
    passRunning_ = false;
    QList<FileLook> changes;
    for (const FileLook& r : results) {
        auto it = entries_.find(r.document);
        if (it == entries_.end())
            continue;
        // asked holds the known state as it was sent to the worker. A different state now means
        // the result describes a state the entry no longer holds.
        const DiskState& before = asked[r.document];
        if (it->path != r.path || it->known.stamp != before.stamp ||
            it->known.hash != before.hash) {
            // Tracked afresh meanwhile (the document saved or loaded): look again.
            markDirty(r.document, *it, true);
            continue;
        }
        // A new inode or device means another file now has this name, as when a program saves by
        // writing a new file and renaming it over the old one.
        const bool newFile = r.now.stamp.exists && (r.now.stamp.inode != before.stamp.inode ||
                                                    r.now.stamp.device != before.stamp.device);
        it->known = r.now;
        if (newFile && !it->polled && watcher_.files().contains(it->path))
            watcher_.removePath(it->path); // it watched the file replaced
        // arm() runs only while the file exists, watching a replaced or returned file again.
        if (r.now.stamp.exists && !it->polled)
            arm(*it);
        // None results are not reported; Same, Changed and Gone are.
        if (r.change != DiskChange::None)
            changes.push_back(r);
    }
    // Schedules the entries marked during this pass before receivers of looked() act.
    schedule();
    if (!changes.isEmpty())
        emit looked(changes);
}

void FileWatch::schedulePoll() {
    const bool anyPolled =
        std::any_of(entries_.cbegin(), entries_.cend(), [](const Entry& e) { return e.polled; });
    // The timer runs only while the window is active and at least one entry is polled; otherwise
    // it stops.
    if (windowActive_ && anyPolled && !pollTimer_.isActive())
        pollTimer_.start(pollMs);
    else if (!anyPolled || !windowActive_)
        pollTimer_.stop();
}

} // namespace tavolin
