// Finding the runs a start may restore, and clearing them away afterwards.
#include "journal/files.h"
#include "journal/journal.h"

#include <algorithm>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <tuple>

namespace tavolin::journal {

namespace {

// Names in the folder without "." and "..", sorted so binary_search works on them and runs and
// documents are visited in a fixed order; a folder that cannot be opened gives an empty list.
std::vector<std::string> Entries(const std::string& folder) {
    std::vector<std::string> names;
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (dirent* e = ::readdir(dir)) {
            const std::string name = e->d_name;
            if (name != "." && name != "..")
                names.push_back(name);
        }
        ::closedir(dir);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// The lock of a run that no running program holds, taken; -1 otherwise.
int TakeLock(const std::string& run, std::int64_t* started) {
    // O_NOFOLLOW refuses a lock that is a symbolic link; O_NONBLOCK keeps the open from waiting on
    // a special file.
    const int fd = ::open((run + "/lock").c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return -1;
    struct stat st {};
    // The lock must be a regular file of this user and free: a flock someone else holds means a
    // running program owns the run.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid() ||
        ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return -1;
    }
    // A run of another machine (a folder shared over the network, where a lock may be
    // held only on the machine that took it) is never taken: it may be alive.
    char host[300] = {};
    // Reads at most 299 bytes, the owner's machine name and a newline; an empty file counts as
    // this machine's.
    const ssize_t n = ::pread(fd, host, sizeof host - 1, 0);
    const std::string_view owner(host, n > 0 ? static_cast<std::size_t>(n) : 0);
    if (!owner.empty() && owner != MachineName() + "\n") {
        ::close(fd);
        return -1;
    }
    *started = st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec;
    return fd;
}

bool EndsWith(const std::string& s, std::string_view tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

} // namespace

std::string DefaultFolder() {
    // XDG_STATE_HOME counts only when absolute; otherwise HOME, then the password entry's home,
    // with .local/state under it.
    const char* state = std::getenv("XDG_STATE_HOME");
    if (state != nullptr && state[0] == '/')
        return std::string(state) + "/tavolin";
    const char* home = std::getenv("HOME");
    std::string base = home != nullptr && home[0] == '/' ? home : "";
    if (base.empty())
        if (const passwd* pw = ::getpwuid(::geteuid()))
            base = pw->pw_dir;
    return base + "/.local/state/tavolin";
}

Recovery::Recovery(const std::string& folder) : folder_(folder) {
    // A folder that fails OwnFolder gives no runs and no documents.
    if (!OwnFolder(folder))
        return;
    struct Run {
        std::int64_t started;
        std::string path;
        int fd;
    };
    std::vector<Run> runs;
    for (const std::string& name : Entries(folder)) {
        if (!name.starts_with("run-"))
            continue;
        const std::string path = folder + "/" + name;
        if (!OwnFolder(path))
            continue;
        std::int64_t started = 0;
        const int fd = TakeLock(path, &started);
        // A taken lock stays open in runs_ until Finish or destruction, so no other start takes
        // the same run meanwhile.
        if (fd >= 0)
            runs.push_back({started, path, fd});
    }
    // Oldest run first, with the path breaking ties, so documents come back in the order their
    // runs started.
    std::sort(runs.begin(), runs.end(), [](const Run& a, const Run& b) {
        return std::tie(a.started, a.path) < std::tie(b.started, b.path);
    });
    for (const Run& run : runs) {
        runs_.emplace_back(run.path, run.fd);
        std::vector<FoundDocument> found;
        const std::vector<std::string> names = Entries(run.path);
        for (const std::string& name : names) {
            // A rewrite journal that cannot be read or parsed is skipped, not set aside.
            if (name.starts_with("rewrite-") && EndsWith(name, ".journal")) {
                std::string bytes;
                if (ReadWholeFile(run.path + "/" + name, bytes) != 0)
                    continue;
                if (auto r = ParseRewrite(bytes)) {
                    r->journal = run.path + "/" + name;
                    rewrites_.push_back(std::move(*r));
                }
                continue;
            }
            if (!name.starts_with("doc-"))
                continue;
            // A first snapshot that was written but not yet renamed stands alone.
            const bool lone =
                EndsWith(name, ".journal.new") &&
                !std::binary_search(names.begin(), names.end(), name.substr(0, name.size() - 4));
            if (!EndsWith(name, ".journal") && !lone)
                continue;
            FoundDocument doc{run.path + "/" + name, run.path, {}, {}};
            // Read through (nothing of the text is kept) to find what can be used.
            int err = 0;
            doc.parsed = ReadDocumentFile(doc.file, nullptr, err);
            if (err == EPERM)
                continue; // not the user's own regular file: left alone
            if (err != 0) {
                damaged_.push_back(doc.file); // unreadable: kept aside and named
                continue;
            }
            // A new snapshot that was complete but not yet renamed over the old file
            // is the later state of the document; the older file goes with it.
            if (!lone) {
                ParsedDocument parsed = ReadDocumentFile(doc.file + ".new", nullptr, err);
                if (err == 0 && parsed.Restorable() && !parsed.damaged) {
                    doc.older = doc.file;
                    doc.file += ".new";
                    doc.parsed = std::move(parsed);
                } else if (err != ENOENT && err != EPERM) {
                    damaged_.push_back(doc.file + ".new");
                }
            }
            // A damaged file that still has a restorable part is both offered and named damaged,
            // so Finish moves it aside even when it is restored.
            if (doc.parsed.damaged || !doc.parsed.Restorable())
                damaged_.push_back(doc.file);
            if (doc.parsed.Restorable())
                found.push_back(std::move(doc));
        }
        // Within a run, documents follow their journaled tab order; equal orders keep file-name
        // order through the index.
        std::vector<std::pair<std::uint32_t, std::size_t>> order;
        for (std::size_t i = 0; i < found.size(); ++i)
            order.emplace_back(found[i].parsed.meta ? found[i].parsed.meta->order : 0, i);
        std::sort(order.begin(), order.end());
        for (const auto& [key, i] : order)
            documents_.push_back(std::move(found[i]));
    }
}

void LoadText(const FoundDocument& doc, EditableTextSink& sink) {
    int err = 0;
    // The text goes to the sink this time, limited to the good bytes found before; different
    // counts mean the file changed in between.
    const ParsedDocument again = ReadDocumentFile(doc.file, &sink, err, doc.parsed.goodBytes);
    if (err != 0)
        ThrowErrno(err);
    if (!again.Restorable() || again.goodBytes != doc.parsed.goodBytes ||
        again.textBytes != doc.parsed.textBytes)
        throw FileError("The journal file " + doc.file + " changed while it was read");
}

std::string LoadText(const FoundDocument& doc) {
    GapText text;
    LoadText(doc, text);
    return text.Take();
}

Recovery::~Recovery() {
    for (const auto& [path, fd] : runs_)
        ::close(fd);
}

// restored[i] answers for documents_[i]; a missing answer counts as not restored.
std::string Recovery::Finish(const std::vector<bool>& restored) {
    std::vector<std::string> aside = damaged_;
    const auto setAsideToo = [&](const std::string& file) {
        if (!file.empty() && std::find(aside.begin(), aside.end(), file) == aside.end())
            aside.push_back(file);
    };
    for (std::size_t i = 0; i < documents_.size(); ++i)
        if (i >= restored.size() || !restored[i]) {
            setAsideToo(documents_[i].file);
            setAsideToo(documents_[i].older);
        }
    std::string setAside;
    if (!aside.empty()) {
        // The folder is named by local time to the second; on a clash it tries suffixes -2 to
        // -100, and any other mkdir failure sets nothing aside.
        char stamp[32];
        const std::time_t now = std::time(nullptr);
        std::tm tm{};
        ::localtime_r(&now, &tm);
        std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &tm);
        std::string base = folder_ + "/set-aside-" + stamp;
        setAside = base;
        for (int n = 2; ::mkdir(setAside.c_str(), 0700) != 0; ++n) {
            if (errno != EEXIST || n > 100) {
                setAside.clear();
                break;
            }
            setAside = base + "-" + std::to_string(n);
        }
        if (!setAside.empty()) {
            for (const std::string& file : aside) {
                // Example: ".../run-x/doc-3.journal" becomes "run-x-doc-3.journal", so equal names
                // from different runs do not clash.
                const std::size_t slash = file.rfind('/');
                const std::size_t runSlash = file.rfind('/', slash - 1);
                const std::string name =
                    file.substr(runSlash + 1, slash - runSlash - 1) + "-" + file.substr(slash + 1);
                ::rename(file.c_str(), (setAside + "/" + name).c_str());
            }
            // Syncing the directory makes the renames into it durable.
            if (const int fd = ::open(setAside.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
                fd >= 0) {
                ::fsync(fd);
                ::close(fd);
            }
        }
    }
    // What came back goes; a file that could not be set aside stays where it is.
    for (std::size_t i = 0; i < documents_.size(); ++i)
        if (i < restored.size() && restored[i] &&
            std::find(aside.begin(), aside.end(), documents_[i].file) == aside.end()) {
            const std::string& file = documents_[i].file;
            ::unlink(file.c_str());
            // A restored journal's leftover .new goes with it; when the .new itself was restored,
            // older names the old journal to remove.
            if (file.ends_with(".journal"))
                ::unlink((file + ".new").c_str());
            if (!documents_[i].older.empty())
                ::unlink(documents_[i].older.c_str());
        }
    for (const auto& [path, fd] : runs_) {
        // A run folder with nothing left but its lock goes.
        bool onlyLock = true;
        for (const std::string& name : Entries(path))
            onlyLock = onlyLock && name == "lock";
        // The lock is still held while its folder is removed and closed only afterwards.
        if (onlyLock)
            RemoveFolder(path, -1);
        ::close(fd);
    }
    // Emptying runs_ keeps the destructor from closing these descriptors a second time.
    runs_.clear();
    // The set-aside folder's path, empty when nothing was set aside or the folder could not be
    // made.
    return setAside;
}

} // namespace tavolin::journal
