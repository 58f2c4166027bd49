// Saves that cannot rename a new file over the old one, and saves that are done though
// a step after the rename failed: a file bind-mounted over another (a mount point
// cannot be renamed over), a name on another file system, the set-ID bits of a file
// rewritten in place by its owner, and a folder that cannot be synced.
#include "codec/savefaults.h"
#include "filehelpers.h"
#include "helpers.h"

#include <grp.h>
#include <sys/mount.h>
#include <sys/stat.h>

namespace tavolin {
namespace {

namespace fs = std::filesystem;
using testing::FreshState;
using testing::InChild;
using testing::Slurp;
using testing::Spit;

class SaveFallback : public testing::FolderTest {
protected:
    void TearDown() override {
        // Clears any planned fault so that a test which stops early leaves no fault for the next
        // test.
        PlanSaveFault({});
        FolderTest::TearDown();
    }
};

// Turns a save into a comparable string: the text of whatever it throws, or "" when it goes
// through.
std::string SaveError(const fs::path& p, const std::string& text) {
    try {
        WriteTextFile(p, text, FreshState());
    } catch (const std::exception& e) {
        return e.what();
    }
    return "";
}

ino_t InodeOf(const fs::path& p) {
    // The result of stat is not checked, so a missing file leaves st zeroed and gives inode 0.
    struct stat st {};
    ::stat(p.c_str(), &st);
    return st.st_ino;
}

// The number of the first step of a kind in the last save; 0 when there is none.
int FirstStep(SaveStep kind) {
    // Steps of the last save are numbered from 1, so a number found here can be passed as
    // PlanSaveFault's .at to fail that same step in the next save of the same starting file.
    for (int n = 1; n <= SaveStepsTaken(); ++n) {
        if (SaveStepKind(n) == kind) {
            return n;
        }
    }
    return 0;
}

TEST_F(SaveFallback, ARenameThatCannotReplaceTheNameRewritesInPlace) {
    const fs::path file = dir_ / "doc.txt";
    Spit(file, "old\n");
    // A fault-free save is run only to number its steps and find the rename.
    ASSERT_EQ(SaveError(file, "new\n"), "");
    const int rename = FirstStep(SaveStep::Rename);
    ASSERT_GT(rename, 0);
    // EBUSY is the error for renaming over a mount point, EXDEV for a name on another file system;
    // each is injected at the rename, and the save must still succeed.
    for (int error : {EBUSY, EXDEV}) {
        Spit(file, "old\n");
        const ino_t inode = InodeOf(file);
        PlanSaveFault({.at = rename, .error = error});
        EXPECT_EQ(SaveError(file, "new\n"), "") << error;
        PlanSaveFault({});
        EXPECT_EQ(Slurp(file), "new\n") << error;
        // An unchanged inode shows that the new bytes went into the old file rather than into a
        // new file renamed over it.
        EXPECT_EQ(InodeOf(file), inode) << error;
        // Exactly one entry means only doc.txt is left, with no temporary or backup file beside
        // it.
        EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
    }
}

TEST_F(SaveFallback, ABindMountedFileIsSaved) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to bind-mount a file";
    }
    const fs::path source = dir_ / "source.txt";
    fs::create_directory(dir_ / "inside");
    const fs::path mounted = dir_ / "inside" / "hosts";
    Spit(source, "old\n");
    Spit(mounted, "under the mount\n");
    // The child makes its own mount namespace with / made private recursively, so the bind mount
    // never shows outside it, and it joins the save's error, the bytes read through the mount and
    // the names in "inside" with "|".
    const std::string result = InChild([&] {
        if (::unshare(CLONE_NEWNS) != 0 ||
            ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
            return std::string("skip: no mount namespace");
        }
        if (::mount(source.c_str(), mounted.c_str(), nullptr, MS_BIND, nullptr) != 0) {
            return std::string("skip: cannot bind-mount");
        }
        std::string out = SaveError(mounted, "new\n");
        out += "|" + Slurp(mounted);
        for (const auto& e : fs::directory_iterator(dir_ / "inside")) {
            out += "|" + e.path().filename().string();
        }
        return out;
    });
    if (result.starts_with("skip:")) {
        GTEST_SKIP() << result;
    }
    // No error, the new bytes, and hosts as the only name in the folder.
    EXPECT_EQ(result, "|new\n|hosts");
    // Outside the namespace, the new bytes sit in source, the file bound over hosts, while the
    // file under the mount point is untouched.
    EXPECT_EQ(Slurp(source), "new\n");
    EXPECT_EQ(Slurp(mounted), "under the mount\n");
}

TEST_F(SaveFallback, TheOwnerKeepsTheSetIdBitsOfAHardLinkedFile) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to save as a user who owns the file (root keeps the bits)";
    }
    ::chmod(dir_.c_str(), 0777);
    const fs::path file = dir_ / "tool";
    Spit(file, "old\n");
    // The link shares the file's inode, so reading "new\n" through it shows that the bytes were
    // written into the same file.
    fs::create_hard_link(file, dir_ / "tool-link");
    ASSERT_EQ(::chown(file.c_str(), 65534, 65534), 0);
    ASSERT_EQ(::chmod(file.c_str(), 06755), 0);
    for (bool fails : {false, true}) {
        const std::string result = InChild([&] {
            // Groups and gid are dropped before the uid, because once the uid is dropped the
            // process can no longer change them.
            if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0) {
                return std::string("cannot drop privileges");
            }
            // In the failing pass, a first save writes "new\n" and numbers the steps; the second
            // save, of "newer\n", then fails at its first Attributes step, and the link must still
            // read "new\n" with the bits at 06755.
            if (fails) {
                // Putting the bits back fails: the old bytes go back, with their bits.
                WriteTextFile(file, "new\n", FreshState());
                PlanSaveFault({.at = FirstStep(SaveStep::Attributes), .error = EIO});
            }
            return SaveError(file, fails ? "newer\n" : "new\n");
        });
        EXPECT_EQ(result, fails ? "Input/output error" : "") << fails;
        struct stat st {};
        ASSERT_EQ(::stat(file.c_str(), &st), 0);
        // Masks the mode to the permission and set-ID bits.
        EXPECT_EQ(st.st_mode & 07777, 06755u) << fails;
        EXPECT_EQ(Slurp(dir_ / "tool-link"), "new\n") << fails;
    }
}

TEST_F(SaveFallback, AFolderThatCannotBeSyncedAfterTheRenameLeavesADoneSaveWithANote) {
    const fs::path file = dir_ / "doc.txt";
    for (bool exists : {true, false}) {
        fs::remove(file);
        if (exists) {
            Spit(file, "old\n");
        }
        ASSERT_EQ(SaveError(file, "new\n"), "");
        const int sync = FirstStep(SaveStep::SyncFolder);
        // Makes sure the failed sync is one taken after the rename, not one before it.
        ASSERT_GT(sync, FirstStep(SaveStep::Rename));
        // Resets the file to the state of the clean save, so that step number sync is the same
        // step in the faulted save.
        fs::remove(file);
        if (exists) {
            Spit(file, "old\n");
        }
        PlanSaveFault({.at = sync, .error = EIO});
        const WriteResult result = WriteTextFile(file, "new\n", FreshState());
        PlanSaveFault({});
        EXPECT_EQ(Slurp(file), "new\n");
        // The cast compares only the FileStamp part of the result with the stamp of the file now
        // on disk.
        EXPECT_EQ(static_cast<const FileStamp&>(result), StampOf(file));
        EXPECT_EQ(result.note, "The file was saved, but its folder could not be synced "
                               "(Input/output error): a power cut may still undo the save.");
    }
}

} // namespace
} // namespace tavolin
