// What a save is told to expect and whom it tells: a save fails, touching nothing,
// when the file is no longer the one it expects (another program changed it at any
// step before it is replaced), and an in-place rewrite tells its watcher of the
// backup copy, of the complete new bytes and of its end, however it ends.
#include "codec/savefaults.h"
#include "filehelpers.h"
#include "helpers.h"

#include <set>
#include <sys/stat.h>

namespace tavolin {
namespace {

namespace fs = std::filesystem;
using testing::FreshState;
using testing::Slurp;
using testing::Spit;

class SaveWatch : public testing::FolderTest {
protected:
    void TearDown() override {
        PlanSaveFault({});
        FolderTest::TearDown();
    }
    // The save's error: "" when it went through, "changed" for FileChangedError.
    static std::string Save(const fs::path& p, const std::string& text,
                            const WriteOptions& options) {
        try {
            WriteTextFile(p, text, FreshState(), options);
        } catch (const FileChangedError&) {
            return "changed";
        } catch (const std::exception& e) {
            return e.what();
        }
        return "";
    }
    // Files in the folder whose name says a save made them.
    std::vector<std::string> SaveFiles() const {
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(dir_)) {
            if (e.path().filename().string().find("tavolin") != std::string::npos) {
                out.push_back(e.path().filename());
            }
        }
        return out;
    }
};

// Writes what the watcher is told, and checks the files at each call.
class Recorder : public InPlaceWatcher {
public:
    Recorder(std::string old, std::string fresh) : old_(std::move(old)), new_(std::move(fresh)) {}
    void BackupMade(const std::string& target, const std::string& backup,
                    const FileStamp& before) override {
        calls.push_back("backup");
        EXPECT_EQ(Slurp(backup), old_);
        EXPECT_EQ(Slurp(target), old_);
        EXPECT_EQ(before, StampOf(target));
        backup_ = backup;
        if (throwAt == "backup") {
            throw FileError("journal full");
        }
    }
    void NewBytesComplete(const std::string& target, const FileStamp& after) override {
        calls.push_back("new");
        EXPECT_EQ(Slurp(target), new_);
        EXPECT_EQ(after, StampOf(target));
        EXPECT_TRUE(fs::exists(backup_));
        if (throwAt == "new") {
            throw FileError("journal full");
        }
    }
    void RewriteEnded(const std::string&) override {
        calls.push_back("ended");
        backupGone = !fs::exists(backup_);
    }
    std::vector<std::string> calls;
    std::string throwAt;
    bool backupGone = false;

private:
    std::string old_;
    std::string new_;
    std::string backup_;
};

std::string Joined(const std::vector<std::string>& calls) {
    std::string s;
    for (const std::string& c : calls) {
        s += (s.empty() ? "" : " ") + c;
    }
    return s;
}

TEST_F(SaveWatch, AnInPlaceRewriteTellsItsWatcherHoweverItEnds) {
    const fs::path file = dir_ / "doc.txt";
    const std::string old(300'000, 'o');
    const std::string fresh(200'000, 'n');
    std::set<std::string> seen;
    for (int n = 0;; ++n) {
        Spit(file, old);
        if (!fs::exists(dir_ / "hard.txt")) {
            fs::create_hard_link(file, dir_ / "hard.txt");
        }
        Recorder watcher(old, fresh);
        PlanSaveFault({.at = n, .error = EIO});
        const std::string error = Save(file, fresh, {.inPlace = &watcher});
        const int taken = SaveStepsTaken();
        PlanSaveFault({});
        const std::string when = "fault at step " + std::to_string(n);
        const std::string calls = Joined(watcher.calls);
        seen.insert(calls);
        if (error.empty()) {
            // Done; syncing the folder after the copy is removed is a courtesy.
            EXPECT_TRUE(n == 0 || taken < n || SaveStepKind(n) == SaveStep::SyncFolder) << when;
            EXPECT_EQ(calls, "backup new ended") << when;
        } else {
            EXPECT_EQ(error, "Input/output error") << when;
            EXPECT_TRUE(calls == "" || calls == "backup ended") << when << ": " << calls;
        }
        EXPECT_TRUE(Slurp(file) == (error.empty() ? fresh : old)) << when;
        if (!watcher.calls.empty()) {
            EXPECT_TRUE(watcher.backupGone) << when;
        }
        EXPECT_TRUE(SaveFiles().empty()) << when;
        if (n > 0 && taken < n) {
            break;
        }
        ASSERT_LT(n, 100);
    }
    EXPECT_TRUE(seen.contains("") && seen.contains("backup ended"))
        << "no fault before and after the backup";

    // A watcher that cannot record stops the save: nothing overwritten, or the old
    // bytes put back.
    for (const char* at : {"backup", "new"}) {
        Spit(file, old);
        Recorder watcher(old, fresh);
        watcher.throwAt = at;
        EXPECT_EQ(Save(file, fresh, {.inPlace = &watcher}), "journal full") << at;
        EXPECT_EQ(watcher.calls.back(), "ended") << at;
        EXPECT_TRUE(watcher.backupGone) << at;
        EXPECT_TRUE(Slurp(file) == old) << at;
        EXPECT_TRUE(SaveFiles().empty()) << at;
    }
}

TEST_F(SaveWatch, AFileChangedBeforeItIsReplacedIsLeftAsTheOtherProgramWroteIt) {
    const fs::path file = dir_ / "doc.txt";
    struct Case {
        const char* name;
        bool hardLinked;
        bool replaced; // the other program renames a new file over it, else writes in place
    };
    const Case cases[] = {
        {"single link, written in place", false, false},
        {"single link, replaced", false, true},
        {"hard link, written in place", true, false},
        {"hard link, replaced", true, true},
    };
    for (const Case& c : cases) {
        // The steps a save takes up to the rename, or up to the first write over the
        // old bytes when it rewrites in place.
        auto prepare = [&] {
            fs::remove(dir_ / "hard.txt");
            Spit(file, "old\n");
            if (c.hardLinked) {
                fs::create_hard_link(file, dir_ / "hard.txt");
            }
            return StampOf(file);
        };
        prepare();
        ASSERT_EQ(Save(file, "new\n", {}), "") << c.name;
        int last = 0;
        bool backedUp = false;
        for (int n = 1; n <= SaveStepsTaken() && last == 0; ++n) {
            const SaveStep kind = SaveStepKind(n);
            backedUp = backedUp || kind == SaveStep::SyncFolder;
            if (kind == SaveStep::Rename || (c.hardLinked && backedUp && kind == SaveStep::Write)) {
                last = n;
            }
        }
        ASSERT_GT(last, 0) << c.name;
        // Changed after the save was asked for, before the file is opened, and at
        // every step before the last look (no save can see a change after that).
        for (int n = 0; n < last; ++n) {
            const FileStamp opened = prepare();
            auto change = [&] {
                if (c.replaced) {
                    Spit(dir_ / "theirs", "theirs, longer\n");
                    fs::rename(dir_ / "theirs", file);
                } else {
                    Spit(file, "theirs, longer\n");
                }
            };
            if (n == 0) {
                change();
            }
            PlanSaveFault({.onStep = [&](int step, SaveStep) {
                if (step == n) {
                    change();
                }
            }});
            const std::string error = Save(file, "new\n", {.expected = opened});
            PlanSaveFault({});
            const std::string when = std::string(c.name) + ", changed at step " + std::to_string(n);
            EXPECT_EQ(error, "changed") << when;
            EXPECT_EQ(Slurp(file), "theirs, longer\n") << when;
            EXPECT_TRUE(SaveFiles().empty()) << when;
        }
        // Unchanged, it saves; the stamp it returns is the next save's expectation.
        const FileStamp opened = prepare();
        WriteResult result = WriteTextFile(file, "new\n", FreshState(), {.expected = opened});
        EXPECT_EQ(Save(file, "newer\n", {.expected = result}), "") << c.name;
        EXPECT_EQ(Save(file, "newest\n", {.expected = result}), "changed") << c.name;
    }

    // A file that was expected to be absent, or to be there.
    fs::remove(file);
    EXPECT_EQ(Save(file, "new\n", {.expected = StampOf(file)}), "");
    EXPECT_EQ(Save(file, "newer\n", {.expected = FileStamp{}}), "changed");
    const FileStamp there = StampOf(file);
    fs::remove(file);
    EXPECT_EQ(Save(file, "new\n", {.expected = there}), "changed");
    EXPECT_FALSE(fs::exists(file));
    // A new file that appears while it is being written is not replaced.
    PlanSaveFault({.onStep = [&](int, SaveStep kind) {
        if (kind == SaveStep::Rename) {
            Spit(file, "theirs\n");
        }
    }});
    EXPECT_EQ(Save(file, "new\n", {.expected = FileStamp{}}), "changed");
    PlanSaveFault({});
    EXPECT_EQ(Slurp(file), "theirs\n");
    EXPECT_TRUE(SaveFiles().empty());
}

} // namespace
} // namespace tavolin
