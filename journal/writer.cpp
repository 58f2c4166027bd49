// The journal's writer: a queue filled by the UI thread and a worker that appends,
// syncs, compacts and removes the files of one run.
#include "journal/faults.h"
#include "journal/files.h"
#include "journal/journal.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <deque>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <optional>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace tavolin::journal {

// ---- The fault seam ---------------------------------------------------------------------

namespace {

std::mutex faultMutex;
JournalFault plannedFault;
int stepsTaken = 0;

} // namespace

void PlanJournalFault(const JournalFault& fault) {
    std::lock_guard lock(faultMutex);
    plannedFault = fault;
    stepsTaken = 0;
}

int JournalStepsTaken() {
    std::lock_guard lock(faultMutex);
    return stepsTaken;
}

namespace detail {

int Step(JournalStep) {
    JournalFault fault;
    int n = 0;
    {
        std::lock_guard lock(faultMutex);
        n = ++stepsTaken;
        fault = plannedFault;
    }
    if (fault.at == 0 || n < fault.at || n >= fault.at + fault.times)
        return 0;
    if (fault.kill)
        ::raise(SIGKILL);
    return fault.error;
}

} // namespace detail

// ---- The writer -------------------------------------------------------------------------

namespace {

using Clock = std::chrono::steady_clock;
// How long the worker lets records gather before it writes them.
constexpr auto kGather = std::chrono::milliseconds(250);
// A log this much larger than its snapshot is compacted.
constexpr std::uint64_t kCompactSlack = 64 * 1024;
// The first wait before a failed write is tried again, and the longest.
constexpr auto kFirstRetry = std::chrono::milliseconds(1000);
constexpr auto kLongestRetry = std::chrono::milliseconds(32000);

struct Op {
    enum Kind : std::uint8_t {
        Start,
        Forked,
        Adopt,
        Meta,
        Insert,
        Delete,
        Remove,
        RemoveAll,
        Barrier
    };
    Kind kind;
    std::uint64_t doc = 0;
    std::string bytes; // the whole text for Start, a Meta record, the inserted bytes,
                       // the found file for Adopt
    std::uint32_t pos = 0;
    std::uint64_t len = 0;
    std::function<void()> done;
    std::string meta; // the Meta record of a Start or an Adopt; the head of a Forked one
    pid_t child = 0;  // the process writing a Forked snapshot
};

struct DocFile {
    // What is on disk: the file's good length (0: no file yet).
    std::uint64_t size = 0;
    std::uint64_t snapshotBytes = 0;
    std::uint64_t logBytes = 0;
    // A snapshot to write in place of the file: its Meta record and the text, or a
    // found file to copy.
    bool snapshot = false;
    std::string snapshotMeta;
    std::string snapshotText;
    std::string adoptFrom;
    std::uint64_t adoptBytes = 0;
    // A snapshot a child process writes: its process, its file and the file's length.
    pid_t child = 0;
    std::string childFile;
    std::uint64_t childBytes = 0;
    bool needsText = false; // the child failed: only the text handed over again helps
    std::string pending;    // records not yet written, after the file or the snapshot
    // The last Insert not yet made a record, so that typing becomes one record.
    bool hasInsert = false;
    std::uint32_t insertPos = 0;
    std::string insertBytes;
    int error = 0; // the errno of the write that failed; 0 when the file is good
};

} // namespace

struct Writer::State {
    std::string run;
    int lockFd = -1;
    int dirFd = -1;

    mutable std::mutex mutex;
    std::condition_variable wake;
    std::deque<Op> queue;
    Clock::time_point firstWaiting;
    bool urgent = false;
    bool stop = false;
    std::map<std::uint64_t, int> unprotected; // under mutex
    std::vector<std::uint64_t> needingText;   // under mutex
    std::uint64_t forks = 0;                  // the UI thread's
    std::function<void()> onUnprotected;      // under mutex
    std::atomic<std::uint64_t> failures{0};
    std::atomic<std::uint64_t> written{0};
    std::thread worker;

    // The worker's own.
    std::map<std::uint64_t, DocFile> files;
    bool removed = false;
    bool folderDirty = false;
    std::optional<Clock::time_point> retryAt;
    Clock::duration retryWait = kFirstRetry;

    std::string PathOf(std::uint64_t doc) const {
        return run + "/doc-" + std::to_string(doc) + ".journal";
    }
    void Push(Op op);
    // Queues the ops together: no batch takes some of them without the rest.
    void PushAll(std::vector<Op> ops);
    void Run();
    void Process(std::deque<Op>& batch);
    // Writes what the document has waiting; false (and its error set) on a failure.
    bool WriteDoc(std::uint64_t doc, DocFile& f);
    int WriteSnapshot(std::uint64_t doc, DocFile& f);
    int AppendPending(std::uint64_t doc, DocFile& f);
    void Forget(std::uint64_t doc, bool unlinkFile);
    void Compact(std::uint64_t doc, DocFile& f);
    // Creates (or empties) a journal file for writing, as an Open step.
    int OpenNew(const std::string& path, Fd& fd);
    int WriteNew(const std::string& path, std::string_view head, std::string_view body);
    int CopyNew(const std::string& path, const std::string& from, std::uint64_t bytes);
    void PublishUnprotected();
    // Waits for the child writing the document's snapshot; 0 or why it failed.
    static int Reap(DocFile& f);
};

int Writer::State::Reap(DocFile& f) {
    if (f.child == 0)
        return 0;
    int status = 0;
    while (::waitpid(f.child, &status, 0) < 0 && errno == EINTR) {
    }
    f.child = 0;
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
        return 0;
    ::unlink(f.childFile.c_str());
    f.childFile.clear();
    return WIFEXITED(status) && WEXITSTATUS(status) != 0 ? WEXITSTATUS(status) : EIO;
}

void Writer::State::Push(Op op) {
    std::vector<Op> ops;
    ops.push_back(std::move(op));
    PushAll(std::move(ops));
}

void Writer::State::PushAll(std::vector<Op> ops) {
    std::lock_guard lock(mutex);
    const bool first = queue.empty();
    if (first)
        firstWaiting = Clock::now();
    bool now = false;
    for (Op& op : ops) {
        now = now || op.kind == Op::Barrier || op.kind == Op::RemoveAll;
        queue.push_back(std::move(op));
    }
    if (now)
        urgent = true;
    // While records gather, the worker sleeps until its deadline: only the first record
    // or an urgent one needs to wake it, not every keystroke.
    if (first || now)
        wake.notify_one();
}

void Writer::State::Run() {
    while (true) {
        std::deque<Op> batch;
        {
            std::unique_lock lock(mutex);
            const auto ready = [&] {
                return stop || !queue.empty() || (retryAt && Clock::now() >= *retryAt);
            };
            if (retryAt)
                wake.wait_until(lock, *retryAt, ready);
            else
                wake.wait(lock, ready);
            if (queue.empty() && stop)
                return; // stopping, nothing left
            if (!queue.empty()) {
                // Let records gather a little, so a burst of typing costs one write.
                const Clock::time_point until = firstWaiting + kGather;
                wake.wait_until(lock, until, [&] { return stop || urgent; });
                urgent = false;
                batch.swap(queue);
            }
        }
        Process(batch);
    }
}

void Writer::State::Forget(std::uint64_t doc, bool unlinkFile) {
    if (auto it = files.find(doc); it != files.end()) {
        if (Reap(it->second) == 0 && !it->second.childFile.empty())
            ::unlink(it->second.childFile.c_str());
        files.erase(it);
    }
    if (unlinkFile) {
        if (Do(JournalStep::Remove, [&] { return ::unlink(PathOf(doc).c_str()); }) == 0)
            folderDirty = true;
    }
}

int Writer::State::OpenNew(const std::string& path, Fd& fd) {
    return Do(JournalStep::Open, [&] {
        fd.reset(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600));
        return fd.get();
    });
}

int Writer::State::WriteNew(const std::string& path, std::string_view head, std::string_view body) {
    Fd fd(-1);
    if (int err = OpenNew(path, fd); err != 0)
        return err;
    if (int err = WriteAll(fd.get(), head); err != 0)
        return err;
    if (int err = WriteAll(fd.get(), body); err != 0)
        return err;
    written += head.size() + body.size();
    return Do(JournalStep::Sync, [&] { return ::fdatasync(fd.get()); });
}

int Writer::State::CopyNew(const std::string& path, const std::string& from, std::uint64_t bytes) {
    Fd in(::open(from.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (in.get() < 0)
        return errno;
    Fd fd(-1);
    if (int err = OpenNew(path, fd); err != 0)
        return err;
    // In pieces, each a Write step; the kernel copies (or shares) the blocks.
    constexpr std::uint64_t kPiece = std::uint64_t{1} << 26;
    for (std::uint64_t left = bytes; left > 0;) {
        ssize_t n = 0;
        const std::size_t want = static_cast<std::size_t>(std::min(kPiece, left));
        if (int err = Do(JournalStep::Write,
                         [&] {
                             n = ::copy_file_range(in.get(), nullptr, fd.get(), nullptr, want, 0);
                             return n;
                         });
            err != 0) {
            return err;
        }
        if (n == 0)
            return EIO; // the file is shorter than it was
        left -= static_cast<std::uint64_t>(n);
        written += static_cast<std::uint64_t>(n);
    }
    return Do(JournalStep::Sync, [&] { return ::fdatasync(fd.get()); });
}

int Writer::State::WriteSnapshot(std::uint64_t doc, DocFile& f) {
    const std::string path = PathOf(doc);
    const std::string fresh = path + ".new";
    std::uint64_t size = 0;
    int err = 0;
    if (f.needsText) {
        return EIO; // nothing to write until the text comes again
    } else if (!f.childFile.empty()) {
        err = Reap(f);
        if (err != 0) {
            f.needsText = true;
            std::lock_guard lock(mutex);
            needingText.push_back(doc);
            return err;
        }
        err = Do(JournalStep::Rename, [&] { return ::rename(f.childFile.c_str(), path.c_str()); });
        if (err != 0) {
            ::unlink(f.childFile.c_str());
            f.childFile.clear();
            f.needsText = true;
            std::lock_guard lock(mutex);
            needingText.push_back(doc);
            return err;
        }
        f.childFile.clear();
        size = f.childBytes;
        folderDirty = true;
        f.size = size;
        f.snapshotBytes = size;
        f.logBytes = 0;
        f.snapshot = false;
        return 0;
    } else if (!f.adoptFrom.empty()) {
        err = CopyNew(fresh, f.adoptFrom, f.adoptBytes);
        size = f.adoptBytes;
    } else {
        const std::string head =
            std::string(kMagic) + f.snapshotMeta + TextRecordHead(f.snapshotText);
        err = WriteNew(fresh, head, f.snapshotText);
        size = head.size() + f.snapshotText.size();
    }
    if (err == 0)
        err = Do(JournalStep::Rename, [&] { return ::rename(fresh.c_str(), path.c_str()); });
    if (err != 0) {
        ::unlink(fresh.c_str());
        return err;
    }
    folderDirty = true;
    f.size = size;
    f.snapshotBytes = size;
    f.logBytes = 0;
    f.snapshot = false;
    // The text goes at once; a found file is the caller's to clear away.
    f.snapshotText = std::string();
    f.snapshotMeta.clear();
    f.adoptFrom.clear();
    return 0;
}

int Writer::State::AppendPending(std::uint64_t doc, DocFile& f) {
    if (f.pending.empty())
        return 0;
    // Opened for each batch and closed again: a thousand documents hold no descriptor.
    Fd fd(-1);
    if (int err = Do(JournalStep::Open,
                     [&] {
                         fd.reset(::open(PathOf(doc).c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC));
                         return fd.get();
                     });
        err != 0)
        return err;
    // A write that failed may have left part of a record: it goes first.
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0)
        return errno;
    if (static_cast<std::uint64_t>(st.st_size) != f.size &&
        ::ftruncate(fd.get(), static_cast<off_t>(f.size)) != 0)
        return errno;
    if (::lseek(fd.get(), static_cast<off_t>(f.size), SEEK_SET) < 0)
        return errno;
    if (int err = WriteAll(fd.get(), f.pending); err != 0)
        return err;
    if (int err = Do(JournalStep::Sync, [&] { return ::fdatasync(fd.get()); }); err != 0)
        return err;
    written += f.pending.size();
    f.size += f.pending.size();
    f.logBytes += f.pending.size();
    f.pending.clear();
    return 0;
}

bool Writer::State::WriteDoc(std::uint64_t doc, DocFile& f) {
    if (f.hasInsert) {
        f.pending += InsertRecord(f.insertPos, f.insertBytes);
        f.hasInsert = false;
        f.insertBytes.clear();
    }
    int err = f.snapshot ? WriteSnapshot(doc, f) : 0;
    if (err == 0)
        err = AppendPending(doc, f);
    if (err != 0) {
        ++failures;
        f.error = err;
        return false;
    }
    f.error = 0;
    return true;
}

void Writer::State::PublishUnprotected() {
    std::map<std::uint64_t, int> now;
    for (const auto& [doc, f] : files)
        if (f.error != 0)
            now.emplace(doc, f.error);
    std::function<void()> changed;
    {
        std::lock_guard lock(mutex);
        if (now == unprotected)
            return;
        unprotected = std::move(now);
        changed = onUnprotected;
    }
    if (changed)
        changed();
}

void Writer::State::Process(std::deque<Op>& batch) {
    std::vector<std::function<void()>> done;
    bool retryNow = retryAt && Clock::now() >= *retryAt;
    for (Op& op : batch) {
        if (op.kind == Op::Barrier) {
            done.push_back(std::move(op.done));
            retryNow = true;
            continue;
        }
        if (removed)
            continue;
        switch (op.kind) {
        case Op::Start:
        case Op::Forked:
        case Op::Adopt: {
            DocFile& f = files[op.doc];
            if (Reap(f) == 0 && !f.childFile.empty())
                ::unlink(f.childFile.c_str()); // an older snapshot, not needed now
            const std::uint64_t size = f.size;
            f = DocFile();
            f.size = size;
            f.snapshot = true;
            if (op.kind == Op::Forked) {
                f.child = op.child;
                f.childFile = std::move(op.bytes);
                f.childBytes = op.meta.size() + 9 + op.len;
            } else if (op.kind == Op::Start) {
                f.snapshotMeta = std::move(op.meta);
                f.snapshotText = std::move(op.bytes);
            } else {
                f.snapshotMeta = std::move(op.meta);
                f.adoptFrom = std::move(op.bytes);
                f.adoptBytes = op.len;
                f.pending = f.snapshotMeta; // the restored document's own state
            }
            break;
        }
        case Op::Remove:
            Forget(op.doc, true);
            break;
        case Op::RemoveAll: {
            files.clear();
            // Files of documents whose journal broke are removed too.
            RemoveFolder(run, dirFd);
            dirFd = -1;
            removed = true;
            break;
        }
        default: {
            auto it = files.find(op.doc);
            if (it == files.end())
                break; // removed: it waits for a new Start
            DocFile& f = it->second;
            if (op.kind == Op::Insert && f.hasInsert &&
                op.pos == f.insertPos + f.insertBytes.size()) {
                f.insertBytes += op.bytes;
                break;
            }
            if (f.hasInsert) {
                f.pending += InsertRecord(f.insertPos, f.insertBytes);
                f.hasInsert = false;
                f.insertBytes.clear();
            }
            if (op.kind == Op::Insert) {
                f.hasInsert = true;
                f.insertPos = op.pos;
                f.insertBytes = std::move(op.bytes);
            } else if (op.kind == Op::Delete) {
                f.pending += DeleteRecord(op.pos, static_cast<std::uint32_t>(op.len));
            } else {
                f.pending += op.bytes;
            }
            break;
        }
        }
    }
    if (!removed) {
        bool failing = false;
        for (auto& [doc, f] : files) {
            // A document whose last write failed waits for its turn to try again, while
            // its new records gather.
            if (f.error != 0 && !retryNow) {
                failing = true;
                continue;
            }
            failing = !WriteDoc(doc, f) || failing;
        }
        if (folderDirty && dirFd >= 0) {
            Do(JournalStep::Sync, [&] { return ::fsync(dirFd); });
            folderDirty = false;
        }
        if (!failing) {
            retryAt.reset();
            retryWait = kFirstRetry;
        } else if (!retryAt || retryNow) {
            retryAt = Clock::now() + retryWait;
            retryWait = std::min<Clock::duration>(retryWait * 2, kLongestRetry);
        }
        PublishUnprotected();
    }
    for (auto& fn : done)
        if (fn)
            fn();
    if (removed)
        return;
    for (auto& [doc, f] : files)
        if (f.error == 0 && f.logBytes > f.snapshotBytes + kCompactSlack) {
            Compact(doc, f);
            break; // one a batch
        }
}

void Writer::State::Compact(std::uint64_t doc, DocFile& f) {
    // The text is what the file says it is: replay it and write it as one snapshot.
    // The file is read piece by piece; only the text is held.
    GapText text;
    int err = 0;
    const ParsedDocument parsed = ReadDocumentFile(PathOf(doc), &text, err);
    if (err != 0 || !parsed.Restorable() || parsed.goodBytes != f.size) {
        f.snapshotBytes = f.logBytes; // try again when the log has grown as much again
        return;
    }
    f.snapshot = true;
    f.snapshotMeta = MetaRecord(*parsed.meta);
    f.snapshotText = text.Take();
    if (WriteDoc(doc, f)) {
        if (folderDirty && dirFd >= 0) {
            Do(JournalStep::Sync, [&] { return ::fsync(dirFd); });
            folderDirty = false;
        }
    } else {
        // The old file still holds everything; the snapshot is not needed to retry.
        f.snapshot = false;
        f.snapshotText = std::string();
        f.snapshotMeta.clear();
        f.error = 0;
        f.snapshotBytes = f.logBytes;
    }
}

Writer::Writer(const std::string& folder) : s_(std::make_unique<State>()) {
    EnsureFolder(folder);
    // The run's folder is made and locked under a name that no start looks at, then
    // renamed: a start never sees a run whose lock is not held yet.
    std::string tmpl = folder + "/new-run-XXXXXX";
    if (::mkdtemp(tmpl.data()) == nullptr)
        ThrowFolderErrno(errno);
    const std::string lock = tmpl + "/lock";
    const int fd = ::open(lock.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int err = errno;
        if (fd >= 0)
            ::close(fd);
        ::unlink(lock.c_str());
        ::rmdir(tmpl.c_str());
        ThrowFolderErrno(err);
    }
    s_->lockFd = fd;
    const std::string host = MachineName() + "\n";
    if (WriteAll(fd, host) != 0) {
        // A lock that does not name its machine is taken only on this one.
    }
    std::string name = folder + "/run-" + tmpl.substr(tmpl.size() - 6);
    if (::renameat2(AT_FDCWD, tmpl.c_str(), AT_FDCWD, name.c_str(), RENAME_NOREPLACE) != 0) {
        const int err = errno;
        ::close(fd);
        ::unlink(lock.c_str());
        ::rmdir(tmpl.c_str());
        ThrowFolderErrno(err);
    }
    s_->run = name;
    s_->dirFd = ::open(s_->run.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (s_->dirFd >= 0)
        ::fsync(s_->dirFd);
    s_->worker = std::thread([s = s_.get()] { s->Run(); });
}

Writer::~Writer() {
    {
        std::lock_guard lock(s_->mutex);
        s_->stop = true;
        s_->wake.notify_one();
    }
    s_->worker.join();
    for (auto& [doc, f] : s_->files)
        State::Reap(f);
    if (s_->dirFd >= 0)
        ::close(s_->dirFd);
    ::close(s_->lockFd);
}

void Writer::Start(std::uint64_t doc, const DocumentMeta& meta, std::string text) {
    // The text's record is made on the worker: the UI thread only moves it.
    s_->Push(Op{Op::Start, doc, std::move(text), 0, 0, {}, MetaRecord(meta), 0});
}

namespace {

// The forked child: writes the snapshot from the pieces it sees (a copy-on-write view
// of the parent) and ends; only system calls and a checksum, nothing that may wait on
// a lock another thread of the parent held.
[[noreturn]] void WriteSnapshotAndEnd(const char* path, std::string_view head,
                                      std::string_view first, std::string_view second) {
    const std::array<char, 9> textHead = TextRecordHead(first, second);
    const int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        ::_exit(errno & 0x7F);
    const std::string_view parts[] = {head, std::string_view(textHead.data(), textHead.size()),
                                      first, second};
    for (std::string_view part : parts)
        while (!part.empty()) {
            const ssize_t n = ::write(fd, part.data(), std::min<std::size_t>(part.size(), 1 << 26));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                ::_exit(n < 0 ? (errno & 0x7F) : EIO);
            part.remove_prefix(static_cast<std::size_t>(n));
        }
    ::_exit(::fdatasync(fd) == 0 ? 0 : (errno & 0x7F));
}

} // namespace

bool Writer::StartForked(std::uint64_t doc, const DocumentMeta& meta, std::string_view first,
                         std::string_view second) {
    const std::string head = std::string(kMagic) + MetaRecord(meta);
    const std::string file = s_->PathOf(doc) + ".fork-" + std::to_string(++s_->forks);
    const pid_t child = ::fork();
    if (child < 0)
        return false;
    if (child == 0)
        WriteSnapshotAndEnd(file.c_str(), head, first, second);
    s_->Push(Op{Op::Forked, doc, file, 0, first.size() + second.size(), {}, head, child});
    return true;
}

std::vector<std::uint64_t> Writer::TakeNeedingText() {
    std::lock_guard lock(s_->mutex);
    std::vector<std::uint64_t> out;
    out.swap(s_->needingText);
    return out;
}

void Writer::Adopt(std::uint64_t doc, const std::string& file, std::uint64_t bytes,
                   const DocumentMeta& meta) {
    s_->Push(Op{Op::Adopt, doc, file, 0, bytes, {}, MetaRecord(meta), 0});
}

void Writer::Meta(std::uint64_t doc, const DocumentMeta& meta) {
    s_->Push(Op{Op::Meta, doc, MetaRecord(meta), 0, 0, {}, {}, 0});
}

void Writer::Insert(std::uint64_t doc, std::uint32_t pos, std::string_view bytes) {
    s_->Push(Op{Op::Insert, doc, std::string(bytes), pos, 0, {}, {}, 0});
}

void Writer::Delete(std::uint64_t doc, std::uint32_t pos, std::uint32_t length) {
    s_->Push(Op{Op::Delete, doc, {}, pos, length, {}, {}, 0});
}

void Writer::Edits(std::uint64_t doc, std::vector<TextEdit> edits, const DocumentMeta& after) {
    std::vector<Op> ops;
    ops.reserve(edits.size() + 1);
    for (TextEdit& e : edits) {
        if (e.bytes.empty())
            ops.push_back(Op{Op::Delete, doc, {}, e.pos, e.length, {}, {}, 0});
        else
            ops.push_back(Op{Op::Insert, doc, std::move(e.bytes), e.pos, 0, {}, {}, 0});
    }
    ops.push_back(Op{Op::Meta, doc, MetaRecord(after), 0, 0, {}, {}, 0});
    s_->PushAll(std::move(ops));
}

void Writer::Remove(std::uint64_t doc) {
    s_->Push(Op{Op::Remove, doc, {}, 0, 0, {}, {}, 0});
}

void Writer::RemoveAll() {
    s_->Push(Op{Op::RemoveAll, 0, {}, 0, 0, {}, {}, 0});
}

void Writer::WhenDurable(std::function<void()> done) {
    s_->Push(Op{Op::Barrier, 0, {}, 0, 0, std::move(done), {}, 0});
}

void Writer::Flush() {
    std::mutex m;
    std::condition_variable cv;
    bool finished = false;
    WhenDurable([&] {
        std::lock_guard lock(m);
        finished = true;
        cv.notify_one();
    });
    std::unique_lock lock(m);
    cv.wait(lock, [&] { return finished; });
}

std::map<std::uint64_t, int> Writer::Unprotected() const {
    std::lock_guard lock(s_->mutex);
    return s_->unprotected;
}

void Writer::SetOnUnprotectedChanged(std::function<void()> changed) {
    std::lock_guard lock(s_->mutex);
    s_->onUnprotected = std::move(changed);
}

std::uint64_t Writer::Failures() const {
    return s_->failures;
}

const std::string& Writer::RunFolder() const {
    return s_->run;
}

std::uint64_t Writer::BytesWritten() const {
    return s_->written;
}

} // namespace tavolin::journal
