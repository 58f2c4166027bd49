// Saves that end badly: every step of a save made to fail, or the process killed there
// or at random moments, and real failures of the file system. After each, the file
// holds exactly its old bytes or exactly its new ones, keeps what it is (links, mode,
// owner, attributes), and nothing is left beside it after a save that went through.
#include "codec/savefaults.h"
#include "filehelpers.h"
#include "helpers.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <random>
#include <set>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <thread>

namespace tavolin {
namespace {

namespace fs = std::filesystem;
using testing::FreshState;
using testing::InChild;
using testing::Slurp;
using testing::Spit;

// Plans no fault again when a test ends, however it ends.
class SafeSave : public testing::FolderTest {
protected:
    void TearDown() override {
        PlanSaveFault({});
        FolderTest::TearDown();
    }
};

// A text of several write blocks, different from the old one at both ends.
std::string Text(char fill, std::size_t size) {
    std::string t(size, fill);
    for (std::size_t i = 80; i < size; i += 81) {
        t[i] = '\n';
    }
    return t;
}

// How the file to save sits in its folder.
enum class Layout { Single, HardLink, Symlink, New };

struct LayoutCase {
    const char* name;
    Layout layout;
    std::size_t oldSize;
    std::size_t newSize;
    std::set<SaveStep> steps; // kinds of step the save must pass through
};

const LayoutCase kLayouts[] = {
    {"single link, shrinking", Layout::Single, 3'500'000, 2'300'000,
     {SaveStep::Open, SaveStep::Write, SaveStep::Attributes, SaveStep::Sync, SaveStep::Rename,
      SaveStep::SyncFolder}},
    {"single link, growing", Layout::Single, 1'000, 2'300'000,
     {SaveStep::Open, SaveStep::Write, SaveStep::Rename}},
    {"hard link, shrinking", Layout::HardLink, 3'500'000, 2'300'000,
     {SaveStep::Read, SaveStep::Open, SaveStep::Write, SaveStep::Sync, SaveStep::Truncate,
      SaveStep::SyncFolder}},
    {"hard link, growing", Layout::HardLink, 1'000, 2'300'000,
     {SaveStep::Read, SaveStep::Open, SaveStep::Write, SaveStep::Sync}},
    {"symbolic link", Layout::Symlink, 2'000'000, 2'100'000, {SaveStep::Rename}},
    {"new file", Layout::New, 0, 2'300'000, {SaveStep::Open, SaveStep::Write, SaveStep::Rename}},
};

// A folder with the file of a layout; checks what must hold after any save.
class Scene {
public:
    Scene(const fs::path& dir, const LayoutCase& c)
        : dir_(dir), c_(c), old_(Text('o', c.oldSize)), new_(Text('n', c.newSize)) {
        file_ = dir_ / "doc.txt";
        Reset();
        struct stat st {};
        ::stat(file_.c_str(), &st);
        inode_ = st.st_ino;
    }
    // Puts the old state back (the file's inode stays for links to keep seeing it).
    void Reset() {
        if (c_.layout == Layout::New) {
            fs::remove(file_);
            return;
        }
        Spit(file_, old_);
        ::chmod(file_.c_str(), 0640);
        if (c_.layout == Layout::HardLink && !fs::exists(dir_ / "hard.txt")) {
            fs::create_hard_link(file_, dir_ / "hard.txt");
        }
        if (c_.layout == Layout::Symlink && !fs::exists(dir_ / "sym.txt")) {
            fs::create_symlink("doc.txt", dir_ / "sym.txt");
        }
    }
    // The path the save is given.
    std::string SavePath() const {
        return c_.layout == Layout::Symlink ? (dir_ / "sym.txt").string() : file_.string();
    }
    const std::string& New() const { return new_; }
    const std::string& Old() const { return old_; }
    bool HoldsOld() const {
        return c_.layout == Layout::New ? !fs::exists(file_) : Slurp(file_) == old_;
    }
    bool HoldsNew() const { return fs::exists(file_) && Slurp(file_) == new_; }

    // The file's identity, whatever it holds.
    void CheckIdentity(const std::string& when) const {
        if (c_.layout == Layout::New) {
            return;
        }
        struct stat st {};
        ASSERT_EQ(::stat(file_.c_str(), &st), 0) << when;
        EXPECT_EQ(st.st_mode & 07777, 0640u) << when;
        if (c_.layout == Layout::HardLink) {
            EXPECT_EQ(st.st_ino, inode_) << when;
            EXPECT_EQ(st.st_nlink, 2u) << when;
        }
        if (c_.layout == Layout::Symlink) {
            EXPECT_TRUE(fs::is_symlink(dir_ / "sym.txt")) << when;
            EXPECT_EQ(fs::read_symlink(dir_ / "sym.txt"), "doc.txt") << when;
        }
    }
    // Files in the folder other than the layout's own.
    std::vector<std::string> Leftovers() const {
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(dir_)) {
            std::string name = e.path().filename();
            if (name != "doc.txt" && name != "hard.txt" && name != "sym.txt") {
                out.push_back(name);
            }
        }
        return out;
    }
    // A backup copy beside the file that holds the old bytes.
    bool BackupHoldsOld() const {
        for (const auto& e : fs::directory_iterator(dir_)) {
            if (e.path().filename().string().find("tavolin-backup") != std::string::npos &&
                Slurp(e.path()) == old_) {
                return true;
            }
        }
        return false;
    }
    // New files of a save (".doc.txt.tavolin-XXXXXX") and backup copies beside the file.
    int NewFileLeftovers() const { return Count(".doc.txt.tavolin-", 6); }
    int Backups() const { return Count(".doc.txt.tavolin-backup-", 6); }
    void RemoveLeftovers() const {
        for (const std::string& name : Leftovers()) {
            fs::remove(dir_ / name);
        }
    }

private:
    int Count(const std::string& prefix, std::size_t suffix) const {
        int n = 0;
        for (const std::string& name : Leftovers()) {
            n += name.starts_with(prefix) && name.size() == prefix.size() + suffix;
        }
        return n;
    }
    fs::path dir_;
    LayoutCase c_;
    std::string old_;
    std::string new_;
    fs::path file_;
    ino_t inode_ = 0;
};

std::string SaveError(const std::string& path, const std::string& text) {
    EncodingState s = FreshState();
    try {
        WriteTextFile(path, text, s);
    } catch (const std::exception& e) {
        return e.what();
    }
    return {};
}

TEST_F(SafeSave, EveryStepThatFailsLeavesOldOrNew) {
    for (const LayoutCase& c : kLayouts) {
        fs::path dir = dir_ / c.name;
        fs::create_directory(dir);
        Scene scene(dir, c);
        std::set<SaveStep> seen;
        for (int n = 1;; ++n) {
            scene.Reset();
            PlanSaveFault({.at = n, .error = EIO});
            std::string error = SaveError(scene.SavePath(), scene.New());
            std::string when = std::string(c.name) + ", step " + std::to_string(n);
            PlanSaveFault({});
            scene.CheckIdentity(when);
            if (SaveStepsTaken() < n) {
                // Every step went through: the save is done.
                EXPECT_EQ(error, "") << when;
                EXPECT_TRUE(scene.HoldsNew()) << when;
                EXPECT_TRUE(scene.Leftovers().empty()) << when << ": " << scene.Leftovers()[0];
                break;
            }
            SaveStep kind = SaveStepKind(n);
            seen.insert(kind);
            when += std::string(" (") + SaveStepName(kind) + ")";
            // A folder that cannot be synced after the new bytes are in place leaves
            // them there; a rewrite in place then even counts as done.
            if (kind == SaveStep::SyncFolder && error.empty()) {
                EXPECT_TRUE(scene.HoldsNew()) << when;
            } else {
                EXPECT_EQ(error, "Input/output error") << when;
            }
            if (kind == SaveStep::SyncFolder) {
                EXPECT_TRUE(scene.HoldsOld() || scene.HoldsNew()) << when;
            } else {
                EXPECT_TRUE(scene.HoldsOld()) << when;
            }
            EXPECT_TRUE(scene.Leftovers().empty()) << when << ": " << scene.Leftovers()[0];
            ASSERT_LT(n, 200) << c.name;
        }
        for (SaveStep kind : c.steps) {
            EXPECT_TRUE(seen.contains(kind)) << c.name << ": no " << SaveStepName(kind) << " step";
        }
    }
}

TEST_F(SafeSave, KilledAtEveryStepLeavesOldOrNew) {
    for (const LayoutCase& c : kLayouts) {
        fs::path dir = dir_ / c.name;
        fs::create_directory(dir);
        Scene scene(dir, c);
        // The kinds of the steps, from a save that goes through.
        ASSERT_EQ(SaveError(scene.SavePath(), scene.New()), "");
        std::vector<SaveStep> kinds;
        for (int n = 1; n <= SaveStepsTaken(); ++n) {
            kinds.push_back(SaveStepKind(n));
        }
        for (int n = 1;; ++n) {
            scene.Reset();
            std::string result = InChild([&] {
                PlanSaveFault({.at = n, .kill = true});
                return SaveError(scene.SavePath(), scene.New()).empty() ? "saved" : "failed";
            });
            std::string when = std::string(c.name) + ", killed at step " + std::to_string(n);
            scene.CheckIdentity(when);
            if (result == "saved") {
                EXPECT_TRUE(scene.HoldsNew()) << when;
                EXPECT_TRUE(scene.Leftovers().empty()) << when;
                break;
            }
            ASSERT_EQ(result, "child died") << when;
            // Rewritten in place, the old bytes may be in the backup copy beside it.
            EXPECT_TRUE(scene.HoldsOld() || scene.HoldsNew() || scene.BackupHoldsOld()) << when;
            // The new file has a name only between its link and the rename; the next
            // save (here its first step) removes it then, and never a backup copy.
            ASSERT_LE(n, static_cast<int>(kinds.size())) << when;
            const bool named = kinds[static_cast<std::size_t>(n - 1)] == SaveStep::Rename;
            if (!named) {
                EXPECT_EQ(scene.NewFileLeftovers(), 0) << when;
            }
            const int backups = scene.Backups();
            RemoveSaveLeftovers(scene.SavePath());
            EXPECT_EQ(scene.NewFileLeftovers(), 0) << when;
            EXPECT_EQ(scene.Backups(), backups) << when;
            scene.RemoveLeftovers();
            ASSERT_LT(n, 200) << c.name;
        }
    }
}

TEST_F(SafeSave, WithoutUnnamedFilesAKilledSaveLeavesWhatTheNextSaveRemoves) {
    const LayoutCase& c = kLayouts[0];
    Scene scene(dir_, c);
    int killedAfterOpen = 0;
    for (int n = 1;; ++n) {
        scene.Reset();
        std::string result = InChild([&] {
            PlanSaveFault({.at = n, .kill = true, .noUnnamedFiles = true});
            return SaveError(scene.SavePath(), scene.New()).empty() ? "saved" : "failed";
        });
        if (result == "saved") {
            break;
        }
        const std::string when = "killed at step " + std::to_string(n);
        ASSERT_EQ(result, "child died") << when;
        killedAfterOpen += scene.NewFileLeftovers();
        // The next save finds what the killed one left and removes it.
        ASSERT_EQ(SaveError(scene.SavePath(), scene.Old()), "") << when;
        EXPECT_TRUE(scene.Leftovers().empty()) << when;
        ASSERT_LT(n, 200);
    }
    EXPECT_GT(killedAfterOpen, 0) << "no save was killed while its named new file existed";

    // A save that is still running holds its new file: it is left alone.
    scene.Reset();
    int removedMeanwhile = -1;
    PlanSaveFault({.noUnnamedFiles = true, .onStep = [&](int, SaveStep kind) {
                       if (kind == SaveStep::Rename) {
                           removedMeanwhile = RemoveSaveLeftovers(scene.SavePath());
                       }
                   }});
    EXPECT_EQ(SaveError(scene.SavePath(), scene.New()), "");
    PlanSaveFault({});
    EXPECT_EQ(removedMeanwhile, 0);
    EXPECT_TRUE(scene.HoldsNew());
    // Nor are files that only look like leftovers: another user's, another file's,
    // a backup copy, a name of another shape.
    const std::vector<std::string> others = {".doc.txt.tavolin-backup-abc123", ".doc.txt.tavolin-abc12",
                                             ".doc.txt.tavolin-ABC123", ".other.txt.tavolin-abc123"};
    for (const std::string& name : others) {
        Spit(dir_ / name, "keep");
    }
    Spit(dir_ / ".doc.txt.tavolin-zzz999", "another user's");
    const bool chowned = ::chown((dir_ / ".doc.txt.tavolin-zzz999").c_str(), 65534, 65534) == 0;
    EXPECT_EQ(RemoveSaveLeftovers(scene.SavePath()), chowned ? 0 : 1);
    for (const std::string& name : others) {
        EXPECT_TRUE(fs::exists(dir_ / name)) << name;
    }
}

TEST_F(SafeSave, KilledAtRandomMomentsOfALargeSave) {
    // A 48 MB save in a child process killed with SIGKILL at random moments.
    std::mt19937 random(std::random_device{}());
    for (Layout layout : {Layout::Single, Layout::HardLink}) {
        LayoutCase c{"large", layout, 40'000'000, 48'000'000, {}};
        fs::path dir = dir_ / (layout == Layout::Single ? "single" : "linked");
        fs::create_directory(dir);
        Scene scene(dir, c);
        auto start = std::chrono::steady_clock::now();
        ASSERT_EQ(SaveError(scene.SavePath(), scene.New()), "");
        auto duration = std::chrono::steady_clock::now() - start;
        int olds = 0;
        int news = 0;
        for (int run = 0; run < 6; ++run) {
            scene.Reset();
            pid_t pid = ::fork();
            if (pid == 0) {
                SaveError(scene.SavePath(), scene.New());
                ::_exit(0);
            }
            std::uniform_int_distribution<long long> pick(0, duration.count());
            std::this_thread::sleep_for(decltype(duration)(pick(random)));
            ::kill(pid, SIGKILL);
            int status = 0;
            ::waitpid(pid, &status, 0);
            std::string when = "run " + std::to_string(run);
            scene.CheckIdentity(when);
            olds += scene.HoldsOld();
            news += scene.HoldsNew();
            EXPECT_TRUE(scene.HoldsOld() || scene.HoldsNew() || scene.BackupHoldsOld()) << when;
            scene.RemoveLeftovers();
        }
        RecordProperty(layout == Layout::Single ? "single_old_new" : "linked_old_new",
                       std::to_string(olds) + "/" + std::to_string(news));
    }
}

TEST_F(SafeSave, AFailedRestoreNamesTheCopyOfTheOldBytes) {
    LayoutCase c{"restore", Layout::HardLink, 300'000, 200'000, {}};
    Scene scene(dir_, c);
    ASSERT_EQ(SaveError(scene.SavePath(), scene.New()), "");
    // The first write of the rewrite comes after the backup copy's folder is synced.
    int firstRewrite = 0;
    bool backupSynced = false;
    for (int n = 1; n <= SaveStepsTaken() && firstRewrite == 0; ++n) {
        backupSynced = backupSynced || SaveStepKind(n) == SaveStep::SyncFolder;
        if (backupSynced && SaveStepKind(n) == SaveStep::Write) {
            firstRewrite = n;
        }
    }
    ASSERT_GT(firstRewrite, 0);
    scene.Reset();
    PlanSaveFault({.at = firstRewrite, .error = EIO, .onward = true});
    std::string error = SaveError(scene.SavePath(), scene.New());
    PlanSaveFault({});
    const std::string prefix = "Input/output error. The old content is kept in ";
    ASSERT_TRUE(error.starts_with(prefix)) << error;
    EXPECT_TRUE(Slurp(error.substr(prefix.size())) == scene.Old());
}

// The identity a save keeps: each case prepares doc.txt and checks it after the save.
struct IdentityCase {
    const char* name;
    bool needsRoot;
    std::function<std::string(const fs::path& dir)> prepare; // "skip: why" to skip
    std::function<void(const fs::path& dir)> check;
};

ino_t InodeOf(const fs::path& p) {
    struct stat st {};
    ::stat(p.c_str(), &st);
    return st.st_ino;
}

// The file's security.capability value; empty when it has none.
std::string CapabilityOf(const fs::path& p) {
    char value[64] = {};
    const ssize_t n = ::getxattr(p.c_str(), "security.capability", value, sizeof value);
    return n > 0 ? std::string(value, static_cast<std::size_t>(n)) : std::string();
}

// Gives doc.txt (hard-linked as "link" when linked) and a reference file "ref" the
// capability cap_net_bind_service+ep.
std::string SetCapability(const fs::path& d, bool linked) {
    // struct vfs_cap_data, revision 2: effective flag, permitted bit 10.
    const std::uint32_t cap[5] = {0x02000001u, 1u << 10, 0, 0, 0};
    Spit(d / "ref", "reference");
    for (const fs::path& p : {d / "doc.txt", d / "ref"}) {
        if (::setxattr(p.c_str(), "security.capability", cap, sizeof cap, 0) != 0) {
            return "skip: no file capabilities here";
        }
    }
    if (linked) {
        fs::create_hard_link(d / "doc.txt", d / "link");
    }
    return CapabilityOf(d / "doc.txt").empty() ? "skip: capabilities not kept" : "";
}

const IdentityCase kIdentity[] = {
    {"hard link", false,
     [](const fs::path& d) {
         fs::create_hard_link(d / "doc.txt", d / "other.txt");
         return std::string();
     },
     [](const fs::path& d) {
         EXPECT_EQ(Slurp(d / "other.txt"), "new\n");
         EXPECT_EQ(InodeOf(d / "other.txt"), InodeOf(d / "doc.txt"));
     }},
    {"symbolic link", false,
     [](const fs::path& d) {
         fs::rename(d / "doc.txt", d / "target.txt");
         fs::create_symlink("target.txt", d / "doc.txt");
         return std::string();
     },
     [](const fs::path& d) {
         EXPECT_TRUE(fs::is_symlink(d / "doc.txt"));
         EXPECT_EQ(Slurp(d / "target.txt"), "new\n");
     }},
    {"mode", false,
     [](const fs::path& d) {
         ::chmod((d / "doc.txt").c_str(), 02741);
         return std::string();
     },
     [](const fs::path& d) {
         struct stat st {};
         ::stat((d / "doc.txt").c_str(), &st);
         EXPECT_EQ(st.st_mode & 07777, 02741u);
     }},
    {"owner and group", true,
     [](const fs::path& d) {
         return ::chown((d / "doc.txt").c_str(), 4321, 4322) == 0 ? std::string()
                                                                 : std::string("skip: chown");
     },
     [](const fs::path& d) {
         struct stat st {};
         ::stat((d / "doc.txt").c_str(), &st);
         EXPECT_EQ(st.st_uid, 4321u);
         EXPECT_EQ(st.st_gid, 4322u);
     }},
    {"extended attribute", false,
     [](const fs::path& d) {
         return ::setxattr((d / "doc.txt").c_str(), "user.tavolin", "kept", 4, 0) == 0
                    ? std::string()
                    : std::string("skip: no user extended attributes here");
     },
     [](const fs::path& d) {
         char value[16] = {};
         EXPECT_EQ(::getxattr((d / "doc.txt").c_str(), "user.tavolin", value, sizeof value), 4);
         EXPECT_STREQ(value, "kept");
     }},
    // The kernel drops a file's capabilities when it is written; a save puts them back,
    // both when the file is replaced and when a hard-linked one is rewritten in place.
    {"capabilities", true, [](const fs::path& d) { return SetCapability(d, false); },
     [](const fs::path& d) { EXPECT_EQ(CapabilityOf(d / "doc.txt"), CapabilityOf(d / "ref")); }},
    {"capabilities of a hard-linked file", true,
     [](const fs::path& d) { return SetCapability(d, true); },
     [](const fs::path& d) {
         EXPECT_EQ(CapabilityOf(d / "doc.txt"), CapabilityOf(d / "ref"));
         EXPECT_EQ(InodeOf(d / "doc.txt"), InodeOf(d / "link"));
     }},
    {"access control list", false,
     [](const fs::path& d) {
         std::string cmd = "setfacl -m u:65534:rw '" + (d / "doc.txt").string() + "' 2>/dev/null";
         return std::system(cmd.c_str()) == 0 ? std::string()
                                              : std::string("skip: setfacl (package acl) fails");
     },
     [](const fs::path& d) {
         std::string cmd =
             "getfacl -cpn '" + (d / "doc.txt").string() + "' | grep -q '^user:65534:rw-'";
         EXPECT_EQ(std::system(cmd.c_str()), 0);
     }},
    {"no ACL in a folder with a default ACL", false,
     [](const fs::path& d) {
         ::chmod((d / "doc.txt").c_str(), 0640);
         std::string cmd = "setfacl -d -m u:65534:rw '" + d.string() + "' 2>/dev/null";
         return std::system(cmd.c_str()) == 0 ? std::string()
                                              : std::string("skip: setfacl (package acl) fails");
     },
     [](const fs::path& d) {
         // The new file must not inherit what the old one did not have.
         EXPECT_EQ(::getxattr((d / "doc.txt").c_str(), "system.posix_acl_access", nullptr, 0), -1);
         std::string cmd = "getfacl -cpn '" + (d / "doc.txt").string() + "' | grep -q 65534";
         EXPECT_NE(std::system(cmd.c_str()), 0);
         struct stat st {};
         ::stat((d / "doc.txt").c_str(), &st);
         EXPECT_EQ(st.st_mode & 07777, 0640u);
     }},
};

TEST_F(SafeSave, TheFileKeepsWhatItIs) {
    for (const IdentityCase& c : kIdentity) {
        SCOPED_TRACE(c.name);
        fs::path dir = dir_ / c.name;
        fs::create_directory(dir);
        Spit(dir / "doc.txt", "old content\n");
        if (c.needsRoot && ::geteuid() != 0) {
            std::printf("skipped %s: needs root\n", c.name);
            continue;
        }
        if (std::string why = c.prepare(dir); !why.empty()) {
            std::printf("skipped %s: %s\n", c.name, why.c_str());
            continue;
        }
        ASSERT_EQ(SaveError((dir / "doc.txt").string(), "new\n"), "");
        c.check(dir);
        std::set<std::string> names;
        for (const auto& e : fs::directory_iterator(dir)) {
            names.insert(e.path().filename());
        }
        for (const std::string& n : names) {
            EXPECT_EQ(n.find("tavolin"), std::string::npos) << "left over: " << n;
        }
    }
}

TEST_F(SafeSave, AFolderWeCannotWriteIsRewrittenInPlace) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to make a user who may write the file but not its folder";
    }
    fs::path folder = dir_ / "locked";
    fs::path scratch = dir_ / "scratch";
    fs::create_directory(folder);
    fs::create_directory(scratch);
    ::chmod(dir_.c_str(), 0755);
    ::chmod(folder.c_str(), 0755);
    ::chmod(scratch.c_str(), 0777);
    fs::path file = folder / "doc.txt";
    Spit(file, "old content\n");
    ASSERT_EQ(::chown(file.c_str(), 65534, 65534), 0);
    ino_t before = InodeOf(file);
    std::string result = InChild([&] {
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) {
            return std::string("cannot drop privileges");
        }
        ::setenv("TMPDIR", scratch.c_str(), 1);
        return SaveError(file, "new\n");
    });
    EXPECT_EQ(result, "");
    EXPECT_EQ(Slurp(file), "new\n");
    EXPECT_EQ(InodeOf(file), before);
    EXPECT_TRUE(fs::is_empty(scratch));
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
}

TEST_F(SafeSave, AFileSizeLimitAboveOrBelowTheFile) {
    struct Case {
        const char* name;
        std::size_t oldSize, newSize;
        rlim_t limit;
        bool linked;
    };
    const Case cases[] = {
        {"below the old size", 200'000, 199'999, 100'000, false},
        {"below the old size, linked", 200'000, 199'999, 100'000, true},
        {"between old and new", 100'000, 300'000, 200'000, false},
        {"between old and new, linked", 100'000, 300'000, 200'000, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::path dir = dir_ / c.name;
        fs::create_directory(dir);
        std::string old = Text('o', c.oldSize);
        Spit(dir / "doc.txt", old);
        if (c.linked) {
            fs::create_hard_link(dir / "doc.txt", dir / "hard.txt");
        }
        std::string result = InChild([&] {
            rlimit lim{c.limit, c.limit};
            ::setrlimit(RLIMIT_FSIZE, &lim);
            return SaveError(dir / "doc.txt", Text('n', c.newSize));
        });
        EXPECT_EQ(result, "File too large");
        EXPECT_TRUE(Slurp(dir / "doc.txt") == old);
        EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()),
                  c.linked ? 2 : 1);
    }
}

// Mounts a file system at dir in a private mount namespace of the calling (child)
// process: a small tmpfs, or a btrfs image; returns an empty string or why it could not.
std::string MountAt(const fs::path& dir, const std::string& kind) {
    if (::unshare(CLONE_NEWNS) != 0) {
        return "skip: no mount namespace";
    }
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        return "skip: cannot make mounts private";
    }
    if (kind == "tmpfs") {
        return ::mount("tavolin", dir.c_str(), "tmpfs", 0, "size=4m") == 0 ? ""
                                                                          : "skip: cannot mount";
    }
    fs::path image = dir.parent_path() / "btrfs.img";
    std::string make = "truncate -s 120M " + image.string() + " && mkfs.btrfs -q -M " +
                       image.string() + " >/dev/null 2>&1 && mount -o loop " + image.string() +
                       " " + dir.string() + " 2>/dev/null";
    return std::system(make.c_str()) == 0 ? "" : "skip: cannot make or mount a btrfs image";
}

// Fills the file system at dir with files of a mebibyte, then removes some of them
// again to leave about `room` bytes (to the next mebibyte).
void FillUpTo(const fs::path& dir, std::size_t room) {
    std::string block(65536, 'f');
    for (int i = 0;; ++i) {
        fs::path p = dir / ("filler" + std::to_string(i));
        std::FILE* f = std::fopen(p.c_str(), "wb");
        if (!f) {
            break;
        }
        std::size_t written = 0;
        while (std::fwrite(block.data(), 1, block.size(), f) == block.size() && written < (1u << 20)) {
            written += block.size();
        }
        // Copy-on-write file systems may report a full disk only when syncing.
        bool full = std::fflush(f) != 0 || ::fsync(fileno(f)) != 0;
        full = std::fclose(f) != 0 || full || written < (1u << 20);
        if (full) {
            break;
        }
    }
    // Give some room back.
    for (int i = 0; room > 0; ++i) {
        fs::path p = dir / ("filler" + std::to_string(i));
        if (!fs::exists(p)) {
            break;
        }
        std::size_t size = fs::file_size(p);
        fs::remove(p);
        room = size >= room ? 0 : room - size;
    }
    ::sync();
}

TEST_F(SafeSave, AFullFileSystemLeavesOldBytes) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to mount a small file system";
    }
    for (const std::string kind : {"tmpfs", "btrfs"}) {
        if (kind == "btrfs" && std::system("command -v mkfs.btrfs >/dev/null 2>&1") != 0) {
            std::printf("skipped btrfs: mkfs.btrfs is not installed (package btrfs-progs)\n");
            continue;
        }
        fs::path mnt = dir_ / kind;
        fs::create_directory(mnt);
        std::string result = InChild([&] {
            if (std::string why = MountAt(mnt, kind); !why.empty()) {
                return why;
            }
            std::string out;
            const std::string old = Text('o', 1'000'000);
            Spit(mnt / "doc.txt", old);
            Spit(mnt / "linked.txt", old);
            fs::create_hard_link(mnt / "linked.txt", mnt / "hard.txt");
            FillUpTo(mnt, 1'500'000);
            for (const char* name : {"doc.txt", "linked.txt", "new.txt"}) {
                std::string error = SaveError(mnt / name, Text('n', 3'000'000));
                bool intact = name == std::string("new.txt") ? !fs::exists(mnt / name)
                                                             : Slurp(mnt / name) == old;
                out += std::string(name) + ": " + error + (intact ? ", intact" : ", changed") + "\n";
            }
            for (const auto& e : fs::directory_iterator(mnt)) {
                if (e.path().filename().string().find("tavolin") != std::string::npos) {
                    out += "left over: " + e.path().filename().string() + "\n";
                }
            }
            ::umount2(mnt.c_str(), MNT_DETACH);
            return out;
        });
        if (result.starts_with("skip:")) {
            std::printf("skipped %s: %s\n", kind.c_str(), result.c_str());
            continue;
        }
        EXPECT_EQ(result, "doc.txt: No space left on device, intact\n"
                          "linked.txt: No space left on device, intact\n"
                          "new.txt: No space left on device, intact\n")
            << kind;
    }
}

} // namespace
} // namespace tavolin
