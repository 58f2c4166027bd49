// The journal's own faults, each in a table or a small scene: carets on character
// boundaries, a newer snapshot set aside with its older file, runs of another machine
// and runs being made, a thousand documents under a small descriptor limit, unusable
// folders named by their cause, and a found journal continued without its text.
#include "filebytes.h"
#include "journal/faults.h"
#include "journal/journal.h"

#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tavolin::journal {
namespace {

namespace fs = std::filesystem;

using test::Slurp;
using test::Spit;

DocumentMeta MetaWith(std::uint32_t order, std::uint32_t caret) {
    DocumentMeta m;
    m.order = order;
    m.untitled = order + 1;
    m.selections = {{caret, caret}};
    return m;
}

TEST(JournalCarets, ARestoredCaretStandsOnACharacterBoundaryOutsideCrLf) {
    const struct {
        const char* name;
        std::string text;
        std::size_t pos;
        std::size_t want;
    } cases[] = {
        {.name = "ASCII", .text = "abc", .pos = 1, .want = 1},
        {.name = "inside a two-byte letter", .text = "\xD0\xB8z", .pos = 1, .want = 0},
        {.name = "after a two-byte letter", .text = "\xD0\xB8z", .pos = 2, .want = 2},
        {.name = "inside a four-byte one", .text = "a\xF0\x9F\x98\x80", .pos = 4, .want = 1},
        {.name = "inside a lone surrogate's form", .text = "a\xED\xA0\x80z", .pos = 3, .want = 1},
        {.name = "stray continuation bytes", .text = "a\x80\x80z", .pos = 2, .want = 2},
        {.name = "a lead cut short", .text = "\xE2\x82z", .pos = 1, .want = 0},
        {.name = "between CR and LF", .text = "a\r\nb", .pos = 2, .want = 1},
        {.name = "after CR LF", .text = "a\r\nb", .pos = 3, .want = 3},
        {.name = "after a lone CR", .text = "a\rb", .pos = 2, .want = 2},
        {.name = "past the end", .text = "ab", .pos = 10, .want = 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CharacterBoundary(c.text, c.pos), c.want);
    }
}

class JournalFaults : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/tavolin-journal-faults-XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        root = tmpl;
        folder = (root / "state").string();
    }
    void TearDown() override {
        PlanJournalFault({});
        fs::remove_all(root);
    }
    // A run as a killed program leaves it: its folder, its lock (naming the host
    // given) and the files given.
    fs::path DeadRun(const std::string& name, const std::string& host,
                     const std::vector<std::pair<std::string, std::string>>& files) {
        const fs::path run = fs::path(folder) / name;
        fs::create_directories(run);
        fs::permissions(folder, fs::perms::owner_all);
        Spit(run / "lock", host);
        for (const auto& [file, bytes] : files)
            Spit(run / file, bytes);
        return run;
    }
    static std::string Journal(const DocumentMeta& meta, std::string_view text) {
        return std::string(kMagic) + MetaRecord(meta) + TextRecord(text);
    }
    static std::string Host() {
        char name[256] = {};
        ::gethostname(name, sizeof name - 1);
        return std::string(name) + "\n";
    }
    std::vector<std::string> SetAside() const {
        std::vector<std::string> names;
        for (const auto& e : fs::recursive_directory_iterator(folder))
            if (e.path().parent_path().filename().string().starts_with("set-aside-"))
                names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    fs::path root;
    std::string folder;
};

// A complete new snapshot stands for the document: when the document does not come
// back, the snapshot is set aside with the older file, and when it does, both go.
TEST_F(JournalFaults, ANewerSnapshotIsSetAsideWithTheOlderFile) {
    for (const bool restored : {false, true}) {
        SCOPED_TRACE(restored);
        fs::remove_all(folder);
        DeadRun("run-aaaaaa", Host(),
                {{"doc-1.journal", Journal(MetaWith(0, 0), "older")},
                 {"doc-1.journal.new", Journal(MetaWith(0, 0), "newer")}});
        Recovery r(folder);
        ASSERT_EQ(r.Documents().size(), 1u);
        EXPECT_EQ(LoadText(r.Documents()[0]), "newer");
        r.Finish({restored});
        if (restored) {
            EXPECT_TRUE(SetAside().empty());
            EXPECT_FALSE(fs::exists(fs::path(folder) / "run-aaaaaa"));
        } else {
            EXPECT_EQ(SetAside(), (std::vector<std::string>{"run-aaaaaa-doc-1.journal",
                                                            "run-aaaaaa-doc-1.journal.new"}));
        }
    }
}

// Which runs a start takes: only a dead run of this machine whose lock is complete.
TEST_F(JournalFaults, RunsOfOtherMachinesAndRunsBeingMadeAreLeftAlone) {
    const struct {
        const char* name;
        std::string folderName;
        std::string lock;
        bool taken;
    } cases[] = {
        {.name = "this machine's", .folderName = "run-aaaaaa", .lock = Host(), .taken = true},
        {.name = "an older version's lock, empty",
         .folderName = "run-bbbbbb",
         .lock = "",
         .taken = true},
        {.name = "another machine's (a shared folder)",
         .folderName = "run-cccccc",
         .lock = "elsewhere.example\n",
         .taken = false},
        {.name = "a run still being made",
         .folderName = "new-run-dddddd",
         .lock = Host(),
         .taken = false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(folder);
        DeadRun(c.folderName, c.lock, {{"doc-1.journal", Journal(MetaWith(0, 0), "text")}});
        {
            Recovery r(folder);
            EXPECT_EQ(r.Documents().size(), c.taken ? 1u : 0u);
            r.Finish(std::vector<bool>(r.Documents().size(), true));
        }
        EXPECT_EQ(fs::exists(fs::path(folder) / c.folderName / "doc-1.journal"), !c.taken);
    }
}

// A start that meets another start's run while it is being made: the run is only seen
// once its lock is held, so the other start never clears it away.
TEST_F(JournalFaults, ALiveRunIsNeverClearedAwayByAnotherStart) {
    for (int round = 0; round < 200; ++round) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            Recovery(folder).Finish({});
            ::_exit(0);
        }
        Writer w(folder);
        w.Start(1, MetaWith(0, 0), "alive");
        w.Flush();
        int status = 0;
        ::waitpid(pid, &status, 0);
        ASSERT_TRUE(fs::exists(fs::path(w.RunFolder()) / "doc-1.journal")) << round;
        w.RemoveAll();
        w.Flush();
    }
}

// A thousand unsaved documents under a descriptor limit far below a thousand: no
// journal fails, and the program keeps its descriptors.
TEST_F(JournalFaults, AThousandDocumentsFitASmallDescriptorLimit) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        const rlimit small{64, 64};
        if (::setrlimit(RLIMIT_NOFILE, &small) != 0)
            ::_exit(2);
        Writer w(folder);
        for (std::uint64_t doc = 1; doc <= 1000; ++doc)
            w.Start(doc, MetaWith(static_cast<std::uint32_t>(doc), 0), "text");
        w.Flush();
        for (std::uint64_t doc = 1; doc <= 1000; ++doc)
            w.Insert(doc, 4, "!");
        w.Flush();
        int files = 0;
        for (const auto& e : fs::directory_iterator(w.RunFolder()))
            files += e.path().filename().string().starts_with("doc-") ? 1 : 0;
        const int fd = ::open("/dev/null", O_RDONLY);
        ::_exit(w.Unprotected().empty() && w.Failures() == 0 && files == 1000 && fd >= 0 && fd < 16
                    ? 0
                    : 1);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// A journal folder that cannot be used is refused with its cause, and nothing in it
// or behind it is touched.
TEST_F(JournalFaults, AnUnusableFolderIsNamedByItsCause) {
    const struct {
        const char* name;
        std::function<void(const fs::path&)> make;
        JournalTrouble trouble;
        bool needsRoot;
    } cases[] = {
        {.name = "a symbolic link",
         .make =
             [](const fs::path& p) {
                 fs::create_directories(p.parent_path() / "elsewhere");
                 fs::create_directory_symlink(p.parent_path() / "elsewhere", p);
             },
         .trouble = JournalTrouble::FolderIsLink,
         .needsRoot = false},
        {.name = "a file",
         .make =
             [](const fs::path& p) {
                 fs::create_directories(p.parent_path());
                 Spit(p, "not a folder");
             },
         .trouble = JournalTrouble::NotAFolder,
         .needsRoot = false},
        {.name = "another user's",
         .make =
             [](const fs::path& p) {
                 fs::create_directories(p);
                 if (::chown(p.c_str(), 65534, 65534) != 0)
                     throw std::runtime_error("chown");
             },
         .trouble = JournalTrouble::FolderNotOwn,
         .needsRoot = true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needsRoot && ::geteuid() != 0)
            continue;
        fs::remove_all(root / "case");
        const fs::path where = root / "case" / "state";
        c.make(where);
        try {
            Writer w(where.string());
            ADD_FAILURE() << "the folder was used";
        } catch (const JournalFolderError& e) {
            EXPECT_EQ(e.trouble, c.trouble);
        }
        EXPECT_TRUE(Recovery(where.string()).Documents().empty());
    }
    const struct {
        int error;
        JournalTrouble trouble;
    } errors[] = {
        {ENOSPC, JournalTrouble::DiskFull},     {EDQUOT, JournalTrouble::DiskFull},
        {EROFS, JournalTrouble::ReadOnly},      {EACCES, JournalTrouble::NoPermission},
        {EMFILE, JournalTrouble::TooManyFiles}, {EIO, JournalTrouble::Other},
    };
    for (const auto& e : errors)
        EXPECT_EQ(TroubleOf(e.error), e.trouble) << e.error;
}

// A found journal goes on in the new run as a copy made by the writer, with the new
// state after it; a torn tail is left behind.
TEST_F(JournalFaults, AFoundJournalIsContinuedWithoutItsText) {
    const std::string found = Journal(MetaWith(0, 2), "restored") + InsertRecord(8, "!");
    DeadRun("run-aaaaaa", Host(),
            {{"doc-1.journal", found + InsertRecord(0, "torn").substr(0, 6)}});
    Recovery r(folder);
    ASSERT_EQ(r.Documents().size(), 1u);
    Writer w(folder);
    w.Adopt(7, r.Documents()[0].file, r.Documents()[0].parsed.goodBytes, MetaWith(3, 9));
    w.Insert(7, 9, "?");
    w.Flush();
    const ParsedDocument p = ParseDocument(Slurp(fs::path(w.RunFolder()) / "doc-7.journal"));
    ASSERT_TRUE(p.Restorable());
    EXPECT_FALSE(p.damaged);
    EXPECT_EQ(*p.text, "restored!?");
    EXPECT_EQ(p.meta->order, 3u);
    EXPECT_EQ(p.meta->selections.at(0).caret, 9u);
}

// Every batch of edits carries the carets after it.
TEST_F(JournalFaults, EditsAreWrittenWithTheirCarets) {
    Writer w(folder);
    w.Start(1, MetaWith(0, 0), "\xD0\x9F\xD1\x80\xD0\xB8");
    w.Flush();
    w.Edits(1, {{.pos = 4, .length = 2, .bytes = {}}, {.pos = 4, .length = 0, .bytes = "z"}},
            MetaWith(0, 5));
    w.Flush();
    const ParsedDocument p = ParseDocument(Slurp(fs::path(w.RunFolder()) / "doc-1.journal"));
    ASSERT_TRUE(p.Restorable());
    EXPECT_EQ(*p.text, "\xD0\x9F\xD1\x80z");
    EXPECT_EQ(p.meta->selections.at(0).caret, 5u);
}

// A large snapshot is written by a forked child from the text's two pieces; the edits
// queued meanwhile follow it. A child that fails asks for the text once.
TEST_F(JournalFaults, AForkedSnapshotHoldsTheTextOrAsksForIt) {
    Writer w(folder);
    const std::string first = "one half, ";
    const std::string second = "the other";
    ASSERT_TRUE(w.StartForked(1, MetaWith(0, 0), first, second));
    w.Insert(1, 19, "!");
    w.Flush();
    ParsedDocument p = ParseDocument(Slurp(fs::path(w.RunFolder()) / "doc-1.journal"));
    ASSERT_TRUE(p.Restorable());
    EXPECT_FALSE(p.damaged);
    EXPECT_EQ(*p.text, "one half, the other!");
    EXPECT_TRUE(w.TakeNeedingText().empty());

    // The child cannot make its file (a folder has the name it would take).
    fs::create_directory(fs::path(w.RunFolder()) / "doc-2.journal.fork-2");
    ASSERT_TRUE(w.StartForked(2, MetaWith(1, 0), first, second));
    w.Flush();
    EXPECT_EQ(w.TakeNeedingText(), std::vector<std::uint64_t>{2});
    EXPECT_EQ(w.Unprotected().count(2), 1u);
    w.Start(2, MetaWith(1, 0), first + second);
    w.Flush();
    EXPECT_TRUE(w.Unprotected().empty());
    p = ParseDocument(Slurp(fs::path(w.RunFolder()) / "doc-2.journal"));
    ASSERT_TRUE(p.Restorable());
    EXPECT_EQ(*p.text, "one half, the other");
}

} // namespace
} // namespace tavolin::journal
