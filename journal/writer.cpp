// The journal's writer: a queue filled by the UI thread and a worker that appends,
// syncs, compacts and removes the files of one run.
#include "journal/faults.h"
#include "journal/files.h"
#include "journal/journal.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <deque>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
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
    if (fault.at == 0 || n != fault.at)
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

struct Op {
    enum Kind : std::uint8_t { Start, Meta, Insert, Delete, Remove, RemoveAll, Barrier };
    Kind kind;
    std::uint64_t doc = 0;
    std::string bytes; // the whole text for Start, a Meta record, the inserted bytes
    std::uint32_t pos = 0;
    std::uint32_t len = 0;
    std::function<void()> done;
    std::string meta; // the Meta record of a Start
};

struct DocFile {
    int fd = -1;
    std::uint64_t snapshotBytes = 0;
    std::uint64_t logBytes = 0;
    std::string pending; // records not yet written
    // The last Insert not yet made a record, so that typing becomes one record.
    bool hasInsert = false;
    std::uint32_t insertPos = 0;
    std::string insertBytes;
};

} // namespace

struct Writer::State {
    std::string run;
    int lockFd = -1;
    int dirFd = -1;

    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable drained;
    std::deque<Op> queue;
    Clock::time_point firstWaiting;
    bool urgent = false;
    bool stop = false;
    std::vector<std::uint64_t> broken; // under mutex
    std::atomic<std::uint64_t> failures{0};
    std::atomic<std::uint64_t> written{0};
    std::thread worker;

    // The worker's own.
    std::map<std::uint64_t, DocFile> files;
    bool removed = false;
    bool folderDirty = false;

    std::string PathOf(std::uint64_t doc) const {
        return run + "/doc-" + std::to_string(doc) + ".journal";
    }
    void Push(Op op);
    void Run();
    void Process(std::deque<Op>& batch);
    // A new file holding the Meta record and the text as a Text record.
    void StartFile(std::uint64_t doc, const std::string& meta, std::string_view text);
    void Append(std::uint64_t doc, DocFile& f);
    void Break(std::uint64_t doc);
    void Forget(std::uint64_t doc, bool unlinkFile);
    void Compact(std::uint64_t doc, DocFile& f);
    bool WriteNew(const std::string& path, std::string_view head, std::string_view body);
};

void Writer::State::Push(Op op) {
    std::lock_guard lock(mutex);
    const bool first = queue.empty();
    if (first)
        firstWaiting = Clock::now();
    const bool now = op.kind == Op::Barrier || op.kind == Op::RemoveAll;
    if (now)
        urgent = true;
    queue.push_back(std::move(op));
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
            wake.wait(lock, [&] { return stop || !queue.empty(); });
            if (queue.empty())
                return; // stopping, nothing left
            // Let records gather a little, so a burst of typing costs one write.
            const Clock::time_point until = firstWaiting + kGather;
            wake.wait_until(lock, until, [&] { return stop || urgent; });
            urgent = false;
            batch.swap(queue);
        }
        Process(batch);
    }
}

void Writer::State::Break(std::uint64_t doc) {
    Forget(doc, false);
    ++failures;
    std::lock_guard lock(mutex);
    broken.push_back(doc);
}

void Writer::State::Forget(std::uint64_t doc, bool unlinkFile) {
    auto it = files.find(doc);
    if (it != files.end()) {
        if (it->second.fd >= 0)
            ::close(it->second.fd);
        files.erase(it);
    }
    if (unlinkFile) {
        if (Do(JournalStep::Remove, [&] { return ::unlink(PathOf(doc).c_str()); }) == 0)
            folderDirty = true;
    }
}

bool Writer::State::WriteNew(const std::string& path, std::string_view head,
                             std::string_view body) {
    Fd fd(-1);
    if (Do(JournalStep::Open, [&] {
            fd.reset(
                ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600));
            return fd.get();
        }) != 0)
        return false;
    if (WriteAll(fd.get(), head) != 0 || WriteAll(fd.get(), body) != 0)
        return false;
    written += head.size() + body.size();
    return Do(JournalStep::Sync, [&] { return ::fdatasync(fd.get()); }) == 0;
}

void Writer::State::StartFile(std::uint64_t doc, const std::string& meta, std::string_view text) {
    Forget(doc, false);
    const std::string path = PathOf(doc);
    const std::string fresh = path + ".new";
    const std::string head = std::string(kMagic) + meta + TextRecordHead(text);
    if (!WriteNew(fresh, head, text) ||
        Do(JournalStep::Rename, [&] { return ::rename(fresh.c_str(), path.c_str()); }) != 0) {
        ::unlink(fresh.c_str());
        Break(doc);
        return;
    }
    folderDirty = true;
    DocFile f;
    if (Do(JournalStep::Open, [&] {
            f.fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC);
            return f.fd;
        }) != 0) {
        Break(doc);
        return;
    }
    f.snapshotBytes = meta.size() + head.size() + text.size();
    files[doc] = std::move(f);
}

void Writer::State::Append(std::uint64_t doc, DocFile& f) {
    if (f.hasInsert) {
        f.pending += InsertRecord(f.insertPos, f.insertBytes);
        f.hasInsert = false;
        f.insertBytes.clear();
    }
    if (f.pending.empty())
        return;
    if (WriteAll(f.fd, f.pending) != 0) {
        Break(doc);
        return;
    }
    written += f.pending.size();
    f.logBytes += f.pending.size();
    f.pending.clear();
    if (Do(JournalStep::Sync, [&] { return ::fdatasync(f.fd); }) != 0)
        Break(doc);
}

void Writer::State::Process(std::deque<Op>& batch) {
    std::vector<std::function<void()>> done;
    for (Op& op : batch) {
        if (op.kind == Op::Barrier) {
            done.push_back(std::move(op.done));
            continue;
        }
        if (removed)
            continue;
        switch (op.kind) {
        case Op::Start:
            StartFile(op.doc, op.meta, op.bytes);
            op.bytes = std::string(); // a whole text: let it go at once
            break;
        case Op::Remove:
            Forget(op.doc, true);
            break;
        case Op::RemoveAll: {
            std::vector<std::uint64_t> docs;
            for (const auto& [doc, f] : files)
                docs.push_back(doc);
            for (std::uint64_t doc : docs)
                Forget(doc, true);
            // Files of documents whose journal broke are removed too.
            RemoveFolder(run, dirFd);
            dirFd = -1;
            removed = true;
            break;
        }
        default: {
            auto it = files.find(op.doc);
            if (it == files.end())
                break; // broken or removed: it waits for a new Start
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
                f.pending += DeleteRecord(op.pos, op.len);
            } else {
                f.pending += op.bytes;
            }
            break;
        }
        }
    }
    if (!removed) {
        std::vector<std::uint64_t> docs;
        for (const auto& [doc, f] : files)
            docs.push_back(doc);
        for (std::uint64_t doc : docs)
            if (auto it = files.find(doc); it != files.end())
                Append(doc, it->second);
        if (folderDirty && dirFd >= 0) {
            Do(JournalStep::Sync, [&] { return ::fsync(dirFd); });
            folderDirty = false;
        }
    }
    for (auto& fn : done)
        if (fn)
            fn();
    if (removed)
        return;
    for (auto& [doc, f] : files)
        if (f.logBytes > f.snapshotBytes + kCompactSlack) {
            Compact(doc, f);
            break; // the map may have changed
        }
}

void Writer::State::Compact(std::uint64_t doc, DocFile& f) {
    // The text is what the file says it is: read it back and write it as one snapshot.
    std::string bytes;
    if (ReadWholeFile(PathOf(doc), bytes) != 0) {
        f.snapshotBytes = f.logBytes; // try again when the log has grown as much again
        return;
    }
    ParsedDocument parsed = ParseDocument(bytes);
    bytes.clear();
    bytes.shrink_to_fit();
    if (!parsed.Restorable() || parsed.damaged) {
        Break(doc);
        return;
    }
    StartFile(doc, MetaRecord(*parsed.meta), *parsed.text);
    if (folderDirty && dirFd >= 0) {
        Do(JournalStep::Sync, [&] { return ::fsync(dirFd); });
        folderDirty = false;
    }
}

Writer::Writer(const std::string& folder) : s_(std::make_unique<State>()) {
    EnsureFolder(folder);
    std::string tmpl = folder + "/run-XXXXXX";
    if (::mkdtemp(tmpl.data()) == nullptr)
        ThrowErrno(errno);
    s_->run = tmpl;
    s_->lockFd = ::open((s_->run + "/lock").c_str(),
                        O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (s_->lockFd < 0 || ::flock(s_->lockFd, LOCK_EX | LOCK_NB) != 0) {
        const int err = errno;
        ::rmdir(s_->run.c_str());
        ThrowErrno(err);
    }
    s_->dirFd = ::open(s_->run.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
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
        if (f.fd >= 0)
            ::close(f.fd);
    if (s_->dirFd >= 0)
        ::close(s_->dirFd);
    ::close(s_->lockFd);
}

void Writer::Start(std::uint64_t doc, const DocumentMeta& meta, std::string text) {
    // The text's record is made on the worker: the UI thread only moves it.
    s_->Push(Op{Op::Start, doc, std::move(text), 0, 0, {}, MetaRecord(meta)});
}

void Writer::Meta(std::uint64_t doc, const DocumentMeta& meta) {
    s_->Push(Op{Op::Meta, doc, MetaRecord(meta), 0, 0, {}, {}});
}

void Writer::Insert(std::uint64_t doc, std::uint32_t pos, std::string_view bytes) {
    s_->Push(Op{Op::Insert, doc, std::string(bytes), pos, 0, {}, {}});
}

void Writer::Delete(std::uint64_t doc, std::uint32_t pos, std::uint32_t length) {
    s_->Push(Op{Op::Delete, doc, {}, pos, length, {}, {}});
}

void Writer::Remove(std::uint64_t doc) {
    s_->Push(Op{Op::Remove, doc, {}, 0, 0, {}, {}});
}

void Writer::RemoveAll() {
    s_->Push(Op{Op::RemoveAll, 0, {}, 0, 0, {}, {}});
}

void Writer::WhenDurable(std::function<void()> done) {
    s_->Push(Op{Op::Barrier, 0, {}, 0, 0, std::move(done), {}});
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

std::vector<std::uint64_t> Writer::TakeBroken() {
    std::lock_guard lock(s_->mutex);
    std::vector<std::uint64_t> out;
    out.swap(s_->broken);
    return out;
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
