// The recovery journal: records read back, journals cut at every byte or spoilt with
// garbage, the writer with every step failing or the process killed there, and
// recovery among runs that are alive, dead or not the user's.
#include "codec/savefaults.h"
#include "filebytes.h"
#include "journal/faults.h"
#include "journal/journal.h"

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <random>
#include <sstream>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace tavolin::journal {
namespace {

namespace fs = std::filesystem;

using test::Slurp;
using test::Spit;

DocumentMeta SomeMeta(std::uint32_t order, std::uint32_t caret = 0) {
    DocumentMeta m;
    m.order = order;
    m.untitled = order + 1;
    m.path = "/tmp/a \xff name.txt";
    m.encoding.Encoding = cEncWideBE;
    m.encoding.CodePage = eidCP1251;
    m.encoding.Utf8Bom = false;
    m.encoding.DefaultLineEnd = cEndMac;
    m.encoding.TrailingBytes = std::string("\x00\x41", 2);
    m.stamp = {true, 7, 99, 12, 1700000000, 5};
    m.selections = {{caret, caret}, {1, 3}};
    m.mainSelection = 1;
    return m;
}

// One edit of a script: what a document's text goes through.
struct Edit {
    RecordKind kind;
    std::uint32_t pos = 0;
    std::string bytes; // inserted, or the whole text
    std::uint32_t len = 0;
};

std::string Apply(std::string text, const Edit& e) {
    switch (e.kind) {
    case RecordKind::Text:
        return e.bytes;
    case RecordKind::Insert:
        return text.insert(e.pos, e.bytes);
    case RecordKind::Delete:
        return text.erase(e.pos, e.len);
    default:
        return text;
    }
}

std::string RecordOf(const Edit& e, std::uint32_t order) {
    switch (e.kind) {
    case RecordKind::Text:
        return TextRecord(e.bytes);
    case RecordKind::Insert:
        return InsertRecord(e.pos, e.bytes);
    case RecordKind::Delete:
        return DeleteRecord(e.pos, e.len);
    default:
        return MetaRecord(SomeMeta(order));
    }
}

const std::vector<Edit> kScript = {
    {RecordKind::Text, 0, "one\r\ntwo\rthree\n\xed\xa0\x80 end", 0},
    {RecordKind::Insert, 3, "+\n", 0},
    {RecordKind::Meta, 0, {}, 0},
    {RecordKind::Delete, 0, {}, 2},
    {RecordKind::Insert, 0, std::string("\0\x01\xff", 3), 0},
    {RecordKind::Text, 0, "", 0},
    {RecordKind::Insert, 0, "again", 0},
    {RecordKind::Delete, 4, {}, 1},
};

// The journal of the script (a Meta first), and the text after each record.
struct Built {
    std::string bytes;
    std::vector<std::size_t> ends; // where each record ends
    std::vector<std::string> texts;
};

Built BuildScript() {
    Built b;
    b.bytes = std::string(kMagic) + MetaRecord(SomeMeta(0));
    b.ends.push_back(b.bytes.size());
    b.texts.push_back({});
    std::string text;
    std::uint32_t n = 1;
    for (const Edit& e : kScript) {
        text = Apply(text, e);
        b.bytes += RecordOf(e, n++);
        b.ends.push_back(b.bytes.size());
        b.texts.push_back(text);
    }
    return b;
}

// --- Records -----------------------------------------------------------------------------

TEST(JournalFormat, ScriptReadsBackWithTheLastMeta) {
    const Built b = BuildScript();
    const ParsedDocument p = ParseDocument(b.bytes);
    ASSERT_TRUE(p.Restorable());
    EXPECT_FALSE(p.damaged);
    EXPECT_EQ(*p.text, b.texts.back());
    EXPECT_EQ(*p.meta, SomeMeta(3));
    EXPECT_EQ(p.goodBytes, b.bytes.size());
}

TEST(JournalFormat, EveryCutRestoresExactlyTheCompleteRecords) {
    const Built b = BuildScript();
    for (std::size_t cut = 0; cut <= b.bytes.size(); ++cut) {
        SCOPED_TRACE(cut);
        const ParsedDocument p = ParseDocument(std::string_view(b.bytes).substr(0, cut));
        std::size_t complete = 0;
        while (complete < b.ends.size() && b.ends[complete] <= cut)
            ++complete;
        const bool atBoundary =
            cut == kMagic.size() || (complete > 0 && b.ends[complete - 1] == cut);
        EXPECT_EQ(p.damaged, cut != 0 && !atBoundary);
        if (complete < 2) { // Meta alone, or not even that
            EXPECT_FALSE(p.Restorable());
            continue;
        }
        ASSERT_TRUE(p.Restorable());
        EXPECT_EQ(*p.text, b.texts[complete - 1]);
        EXPECT_EQ(p.goodBytes, b.ends[complete - 1]);
    }
}

TEST(JournalFormat, GarbageStopsReadingWhereItStarts) {
    const Built b = BuildScript();
    std::mt19937 random(12345);
    for (int round = 0; round < 300; ++round) {
        SCOPED_TRACE(round);
        std::string bytes = b.bytes;
        const std::size_t at = kMagic.size() + random() % (bytes.size() - kMagic.size());
        const std::size_t n = 1 + random() % 16;
        for (std::size_t i = at; i < std::min(bytes.size(), at + n); ++i)
            bytes[i] = static_cast<char>(bytes[i] ^ static_cast<char>(1 + random() % 255));
        if (round % 3 == 0)
            for (int i = 0; i < 64; ++i)
                bytes.push_back(static_cast<char>(random()));
        const ParsedDocument p = ParseDocument(bytes);
        EXPECT_TRUE(p.damaged);
        std::size_t intact = 0; // records wholly before the damage
        while (intact < b.ends.size() && b.ends[intact] <= at)
            ++intact;
        if (p.Restorable()) {
            ASSERT_GE(intact, 2u);
            EXPECT_EQ(*p.text, b.texts[intact - 1]);
        }
    }
}

TEST(JournalFormat, OtherHeadersAndEditsOutsideTheTextAreRefused) {
    const std::string meta = MetaRecord(SomeMeta(0));
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"a later version", "TVJRNL2\n" + meta + TextRecord("x")},
        {"no Text", std::string(kMagic) + meta + InsertRecord(0, "x")},
        {"insert past the end",
         std::string(kMagic) + meta + TextRecord("ab") + InsertRecord(3, "x")},
        {"delete past the end", std::string(kMagic) + meta + TextRecord("ab") + DeleteRecord(1, 2)},
        {"zero length", std::string(kMagic) + meta + TextRecord("ab") + std::string(9, '\0')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ParsedDocument p = ParseDocument(c.bytes);
        EXPECT_EQ(p.damaged, !c.bytes.empty());
        if (p.Restorable()) {
            EXPECT_EQ(*p.text, "ab");
        }
    }
}

// --- The writer --------------------------------------------------------------------------

class JournalFolder : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/tavolin-journal-XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        root = tmpl;
        folder = (root / "state" / "tavolin").string();
    }
    void TearDown() override {
        PlanJournalFault({});
        fs::remove_all(root);
    }
    // The files of the documents in a run.
    static std::vector<fs::path> DocFiles(const std::string& run) {
        std::vector<fs::path> out;
        for (const auto& e : fs::directory_iterator(run))
            if (e.path().filename().string().starts_with("doc-"))
                out.push_back(e.path());
        std::sort(out.begin(), out.end());
        return out;
    }
    fs::path root;
    std::string folder;
};

// Feeds the script to a writer as document 1, a Flush after each step in flushAfter.
void Feed(Writer& w, const std::vector<Edit>& script) {
    std::uint32_t n = 1;
    for (const Edit& e : script) {
        switch (e.kind) {
        case RecordKind::Text:
            w.Start(1, SomeMeta(n), e.bytes);
            break;
        case RecordKind::Insert:
            w.Insert(1, e.pos, e.bytes);
            break;
        case RecordKind::Delete:
            w.Delete(1, e.pos, e.len);
            break;
        case RecordKind::Rewrite:
            break;
        case RecordKind::Meta:
            w.Meta(1, SomeMeta(n));
            break;
        }
        ++n;
        w.Flush();
    }
}

TEST_F(JournalFolder, WriterJournalsReadBackAndGoWhenRemoved) {
    Writer w(folder);
    EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms::owner_all);
    Feed(w, kScript);
    w.Start(2, SomeMeta(9), "second");
    w.Insert(2, 6, "!");
    w.Flush();
    auto files = DocFiles(w.RunFolder());
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(fs::status(files[0]).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    const ParsedDocument one = ParseDocument(Slurp(files[0]));
    ASSERT_TRUE(one.Restorable());
    EXPECT_EQ(*one.text, BuildScript().texts.back());
    EXPECT_EQ(*ParseDocument(Slurp(files[1])).text, "second!");

    w.Remove(2);
    w.Flush();
    EXPECT_EQ(DocFiles(w.RunFolder()).size(), 1u);
    w.RemoveAll();
    w.Flush();
    EXPECT_FALSE(fs::exists(w.RunFolder()));
}

TEST_F(JournalFolder, TypingBecomesFewRecordsAndTheLogIsCompacted) {
    Writer w(folder);
    w.Start(1, SomeMeta(0), std::string(1000, 'x'));
    std::string text(1000, 'x');
    // Typing in bursts, each one record, and deleting as much: the text stays small
    // while the log grows far past it.
    for (int burst = 0; burst < 3000; ++burst) {
        for (int key = 0; key < 50; ++key) {
            const auto pos = static_cast<std::uint32_t>(text.size());
            w.Insert(1, pos, "k");
            text += 'k';
        }
        w.Delete(1, 0, 50);
        text.erase(0, 50);
        if (burst % 50 == 0)
            w.Flush();
    }
    w.Flush();
    const auto files = DocFiles(w.RunFolder());
    ASSERT_EQ(files.size(), 1u);
    const std::string bytes = Slurp(files[0]);
    const ParsedDocument p = ParseDocument(bytes);
    ASSERT_TRUE(p.Restorable());
    EXPECT_EQ(*p.text, text);
    EXPECT_LT(bytes.size(), 100000u) << "the log was never compacted";
    // Typing is written as it comes (about 80 bytes a burst), compaction adds little.
    EXPECT_LT(w.BytesWritten(), 3000u * 80 * 2);
}

TEST_F(JournalFolder, AnEditReachesTheDiskWithoutAFlush) {
    Writer w(folder);
    w.Start(1, SomeMeta(0), "a");
    w.Flush();
    w.Insert(1, 1, "b");
    const auto file = DocFiles(w.RunFolder()).at(0);
    for (int i = 0; i < 100 && *ParseDocument(Slurp(file)).text != "ab"; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(*ParseDocument(Slurp(file)).text, "ab");
}

// The script's texts after each step, and how many steps of the writer's each took.
struct Walk {
    std::vector<std::string> texts; // texts[k]: after k script steps
    std::vector<int> stepsAfter;    // steps taken once script step k was flushed
};

Walk WalkScript(const std::string& folder) {
    Walk walk;
    walk.texts.push_back({});
    walk.stepsAfter.push_back(0);
    Writer w(folder);
    PlanJournalFault({});
    std::string text;
    for (const Edit& e : kScript) {
        Feed(w, {e});
        text = Apply(text, e);
        walk.texts.push_back(text);
        walk.stepsAfter.push_back(JournalStepsTaken());
    }
    return walk;
}

TEST_F(JournalFolder, AKillAtAnyStepLeavesAStateThatWasWritten) {
    const Walk walk = WalkScript(folder + "-walk");
    const int steps = walk.stepsAfter.back();
    ASSERT_GT(steps, 10);
    for (int at = 1; at <= steps; ++at) {
        SCOPED_TRACE(at);
        const std::string runs = folder + "-" + std::to_string(at);
        const pid_t pid = ::fork();
        if (pid == 0) {
            Writer w(runs);
            PlanJournalFault({at, EIO, true});
            Feed(w, kScript);
            ::_exit(0);
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
        Recovery recovery(runs);
        // Script steps flushed before the killed step must be there.
        std::size_t durable = 0;
        while (durable + 1 < walk.stepsAfter.size() && walk.stepsAfter[durable + 1] < at)
            ++durable;
        if (durable == 0 && recovery.Documents().empty())
            continue;
        ASSERT_EQ(recovery.Documents().size(), 1u);
        const std::string got = LoadText(recovery.Documents()[0]);
        bool seen = false;
        for (std::size_t k = durable; k < walk.texts.size(); ++k)
            seen = seen || (k > 0 && walk.texts[k] == got);
        EXPECT_TRUE(seen) << "restored '" << got << "', " << durable << " steps were durable";
    }
}

// A step that fails leaves the document unprotected until the writer tries again with
// what it kept (the snapshot it was given, the records it could not write): nothing
// has to be handed over again, and a torn record is cut away first.
TEST_F(JournalFolder, AFailedStepIsTriedAgainWithWhatTheWriterKept) {
    const Walk walk = WalkScript(folder + "-walk");
    for (int at = 1; at <= walk.stepsAfter.back(); ++at) {
        SCOPED_TRACE(at);
        {
            Writer w(folder);
            int told = 0;
            w.SetOnUnprotectedChanged([&] { ++told; });
            PlanJournalFault({at, ENOSPC, false});
            for (const Edit& e : kScript)
                Feed(w, {e}); // each Flush tries a failed document again at once
            PlanJournalFault({});
            w.Flush();
            EXPECT_TRUE(w.Unprotected().empty());
            EXPECT_EQ(told % 2, 0) << "told of the failure without its end";
            const ParsedDocument p = ParseDocument(Slurp(DocFiles(w.RunFolder()).at(0)));
            ASSERT_TRUE(p.Restorable());
            EXPECT_FALSE(p.damaged);
            EXPECT_EQ(*p.text, walk.texts.back());
            w.RemoveAll();
        }
        fs::remove_all(folder);
    }
}

// A disk that stays full: the writer says which document is unprotected and why, tries
// again less and less often while edits go on, and catches up once there is room.
TEST_F(JournalFolder, AWriterThatKeepsFailingBacksOffAndCatchesUp) {
    Writer w(folder);
    w.Start(1, SomeMeta(0), "start");
    w.Flush();
    PlanJournalFault({1, ENOSPC, false, 1000000});
    std::string text = "start";
    const auto begin = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - begin < std::chrono::milliseconds(3500)) {
        w.Insert(1, static_cast<std::uint32_t>(text.size()), "k");
        text += 'k';
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    const int tries = JournalStepsTaken();
    EXPECT_EQ(w.Unprotected(), (std::map<std::uint64_t, int>{{1, ENOSPC}}));
    EXPECT_EQ(TroubleOf(ENOSPC), JournalTrouble::DiskFull);
    // The first write and then tries after 1 s and 2 s: a few steps, not one per batch.
    EXPECT_LE(tries, 4) << "no back-off";
    PlanJournalFault({});
    w.Flush();
    EXPECT_TRUE(w.Unprotected().empty());
    EXPECT_EQ(*ParseDocument(Slurp(DocFiles(w.RunFolder()).at(0))).text, text);
}

// --- Recovery ----------------------------------------------------------------------------

// Leaves a dead run with the given documents (a child that is killed).
void DeadRun(const std::string& folder,
             const std::vector<std::pair<std::uint32_t, std::string>>& docs) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        Writer w(folder);
        std::uint64_t id = 1;
        for (const auto& [order, text] : docs)
            w.Start(id++, SomeMeta(order), text);
        w.Flush();
        ::raise(SIGKILL);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
}

TEST_F(JournalFolder, RecoveryTakesDeadRunsOnlyAndClearsThemWhenDone) {
    DeadRun(folder, {{1, "second"}, {0, "first"}});
    Writer alive(folder); // a running program's journal is never taken
    alive.Start(1, SomeMeta(0), "alive");
    alive.Flush();
    std::vector<std::string> texts;
    {
        Recovery r(folder);
        for (const auto& d : r.Documents())
            texts.push_back(LoadText(d));
        EXPECT_TRUE(r.Damaged().empty());
        // A second start meanwhile finds nothing: the dead run is locked now.
        EXPECT_TRUE(Recovery(folder).Documents().empty());
        EXPECT_EQ(r.Finish({true, true}), "");
    }
    EXPECT_EQ(texts, (std::vector<std::string>{"first", "second"}));
    EXPECT_TRUE(Recovery(folder).Documents().empty());
    int runs = 0;
    for (const auto& e : fs::directory_iterator(folder))
        runs += e.path().filename().string().starts_with("run-");
    EXPECT_EQ(runs, 1) << "the dead run's folder stays";
    EXPECT_EQ(DocFiles(alive.RunFolder()).size(), 1u);
}

TEST_F(JournalFolder, DamagedAndUnrestoredFilesAreSetAsideNeverDeleted) {
    DeadRun(folder, {{0, "kept"}, {1, "torn"}, {2, "not taken"}});
    fs::path run;
    for (const auto& e : fs::directory_iterator(folder))
        run = e.path();
    const auto files = DocFiles(run.string());
    ASSERT_EQ(files.size(), 3u);
    const std::string torn = Slurp(files[1]) + InsertRecord(4, "ed!").substr(0, 7);
    Spit(files[1], torn);
    Spit(run / "doc-9.journal", "TVJRNL9\nfrom the future");
    // A link to a journal elsewhere is not followed; nor is it touched.
    Spit(root / "elsewhere", Slurp(files[0]));
    fs::create_symlink(root / "elsewhere", run / "doc-7.journal");

    Recovery r(folder);
    ASSERT_EQ(r.Documents().size(), 3u);
    EXPECT_EQ(LoadText(r.Documents()[1]), "torn");
    EXPECT_EQ(r.Damaged().size(), 2u);
    const std::string aside = r.Finish({true, true, false});
    ASSERT_FALSE(aside.empty());
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(aside))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    ASSERT_EQ(names.size(), 3u);
    EXPECT_TRUE(names[0].ends_with("doc-2.journal")); // torn
    EXPECT_EQ(Slurp(fs::path(aside) / names[0]), torn);
    EXPECT_TRUE(names[1].ends_with("doc-3.journal")); // not taken
    EXPECT_TRUE(names[2].ends_with("doc-9.journal")); // another version
    EXPECT_FALSE(fs::exists(files[0]));
    EXPECT_TRUE(fs::is_symlink(run / "doc-7.journal"));
    EXPECT_TRUE(fs::exists(root / "elsewhere"));
}

TEST_F(JournalFolder, AnotherUsersFolderIsNeitherUsedNorRead) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to give a folder to another user";
    DeadRun(folder, {{0, "mine"}});
    ASSERT_EQ(::chown(folder.c_str(), 65534, 65534), 0);
    EXPECT_TRUE(Recovery(folder).Documents().empty());
    EXPECT_THROW(Writer{folder}, FileError);
    ASSERT_EQ(::chown(folder.c_str(), 0, 0), 0);
    for (const auto& e : fs::directory_iterator(folder))
        ASSERT_EQ(::chown(e.path().c_str(), 65534, 65534), 0);
    EXPECT_TRUE(Recovery(folder).Documents().empty());
}

} // namespace
} // namespace tavolin::journal

namespace tavolin::journal {
namespace {

// A save of a hard-linked file, killed at every one of its steps with the rewrite
// journaled: the next start puts the old bytes back or keeps the new ones, and the
// file then holds exactly one of them, with its links.
TEST_F(JournalFolder, AKilledRewriteInPlaceIsFinishedAtTheNextStart) {
    const std::string oldText(300000, 'o');
    const std::string newText(200000, 'n');
    const fs::path target = root / "linked.txt";
    EncodingState state;
    state.Utf8Bom = false;
    auto fresh = [&] {
        // Leftovers of a killed save would change the next save's steps.
        for (const auto& e : fs::directory_iterator(root))
            if (e.path().filename().string().starts_with(".linked.txt.tavolin"))
                fs::remove(e.path());
        fs::remove(target);
        fs::remove(root / "other-link");
        Spit(target, oldText);
        fs::create_hard_link(target, root / "other-link");
    };
    fresh();
    PlanSaveFault({});
    WriteTextFile(target.string(), newText, state);
    const int steps = SaveStepsTaken();
    ASSERT_GT(steps, 3);
    int restoredOld = 0;
    for (int at = 1; at <= steps; ++at) {
        SCOPED_TRACE(at);
        fresh();
        const std::string runs = folder + "-" + std::to_string(at);
        const pid_t pid = ::fork();
        if (pid == 0) {
            Writer w(runs);
            RewriteJournal rewrites(w.RunFolder());
            PlanSaveFault({at, EIO, true});
            try {
                WriteTextFile(target.string(), newText, state, {.inPlace = &rewrites});
            } catch (...) {
            }
            ::_exit(0);
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        Recovery recovery(runs);
        for (const InterruptedRewrite& r : recovery.Rewrites()) {
            EXPECT_TRUE(RewriteTargetUnchanged(r));
            FinishRewrite(r);
            restoredOld += r.complete ? 0 : 1;
            EXPECT_FALSE(fs::exists(r.backup));
        }
        const std::string now = Slurp(target);
        EXPECT_TRUE(now == oldText || now == newText) << "a mix of " << now.size() << " bytes";
        EXPECT_EQ(fs::hard_link_count(target), 2u);
    }
    PlanSaveFault({});
    EXPECT_GT(restoredOld, 0);
}

TEST_F(JournalFolder, ARewrittenFileChangedSinceIsNoticed) {
    const fs::path target = root / "t.txt";
    Spit(target, "old");
    InterruptedRewrite r;
    r.target = target.string();
    r.before = StampOf(r.target);
    EXPECT_TRUE(RewriteTargetUnchanged(r));
    fs::rename(target, root / "t.old"); // still there, so its inode is not reused
    Spit(target, "another file now");
    EXPECT_FALSE(RewriteTargetUnchanged(r));
}

} // namespace
} // namespace tavolin::journal
