// FileWatch: notices changes that other programs make to the files of open documents.
//
// Each document's file is watched, and so is its folder, since many programs replace a
// file by renaming a new one over it (the watch of the file is armed again after such
// a replace). Kernel events only say where to look. A look compares the file's stamp
// (device, inode, size, modification time in ns) with the one last seen; when it
// differs but the size does not, the bytes are hashed and compared with the hash last
// seen, and the same bytes under a new stamp count as no change. Looks run on a worker
// thread, many files in one pass, and their findings come back as one batch.
//
// Where the kernel reports nothing (network and FUSE file systems, or when the
// kernel's watches run out), the file is looked at when the window or its tab becomes
// active, and every 2 s while the window is active. A file that keeps changing is
// looked at no more than once a second.
//
// The engine knows documents only as keys (the editor objects): a key that is
// destroyed is forgotten. It shows nothing and changes no document.
#pragma once

#include "codec/contenthash.h"
#include "codec/textfile.h"

#include <QElapsedTimer>
#include <QFileSystemWatcher>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QThreadPool>
#include <QTimer>
#include <functional>
#include <optional>

namespace tavolin {

// A file as it was last seen: its stamp and the hash of its bytes then (none when
// unknown). A file that is gone keeps the hash of the bytes it last had.
struct DiskState {
    FileStamp stamp;
    std::optional<ContentHash> hash;
};

// What a look found, compared with what was seen before.
enum class DiskChange : std::uint8_t {
    None,    // the same stamp
    Same,    // a new stamp over the same bytes (touched, or rewritten with them)
    Changed, // other bytes
    Gone,    // no file at the path any more
};

// The rule of a look. `hashNow` is asked for (at most once) only when the stamps
// differ but the sizes do not: it gives the file's current stamp and hash.
DiskChange CompareDisk(const DiskState& known, const FileStamp& now,
                       const std::function<StampAndHash()>& hashNow, DiskState& seen);

// Whether the kernel reports changes to files in the folder at the path: false for
// network and FUSE file systems (by their statfs type).
bool KernelReportsChanges(const QString& folder);

// One document's finding in a pass.
struct FileLook {
    QObject* document = nullptr;
    QString path;
    DiskChange change = DiskChange::None;
    bool wasGone = false;  // the file had been gone before this look
    DiskState before = {}; // what was seen before this look
    DiskState now = {};
};

class FileWatch : public QObject {
    Q_OBJECT
public:
    // Tells whether the kernel reports changes in a folder; replaceable for tests.
    using EventProbe = std::function<bool(const QString& folder)>;

    explicit FileWatch(QObject* parent = nullptr);
    ~FileWatch() override;

    void SetEventProbe(EventProbe probe) { probe_ = std::move(probe); }
    // Starts or follows watching a document's file as last read or written by the
    // document (also after it saved: its own write then raises nothing). An empty path
    // stops the watch.
    void Track(QObject* document, const QString& path, const DiskState& known);
    void Forget(QObject* document);
    // Whether a document's file is looked at by polling rather than by kernel events.
    bool Polled(QObject* document) const;

    // The window became active or inactive: polled files are looked at now, then every
    // 2 s while it stays active.
    void SetWindowActive(bool active);
    // A document's tab became active: its file is looked at now when it is polled.
    void TabActivated(QObject* document);
    // Looks at a document's file again soon (a finding the window could not act on yet).
    void LookAgain(QObject* document);

    // Figures a test can set: the rate limit and the wait for a burst to settle.
    int minLookGapMs = 1000;
    int settleMs = 60;
    int pollMs = 2000;

signals:
    // A pass found changes: one batch, only documents whose file changed.
    void looked(const QList<tavolin::FileLook>& changes);

private:
    struct Entry {
        QString path;
        QString folder;
        DiskState known;
        bool polled = false;
        bool dirty = false;
        qint64 due = 0; // when the next look may run (ms of clock_)
        qint64 lastLook = -1000000;
    };
    void arm(Entry& e);
    void disarm(const QString& path, const QString& folder);
    void pathEvent(const QString& path, bool folder);
    void markDirty(QObject* document, Entry& e, bool now);
    void schedule();
    void runPass();
    void passDone(const QList<FileLook>& results, const QHash<QObject*, DiskState>& asked);
    void schedulePoll();

    QFileSystemWatcher watcher_;
    QHash<QObject*, Entry> entries_;
    EventProbe probe_;
    QElapsedTimer clock_;
    QTimer passTimer_;
    QTimer pollTimer_;
    QThreadPool pool_;
    bool passRunning_ = false;
    bool windowActive_ = false;
};

} // namespace tavolin
