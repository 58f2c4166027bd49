// The engine that notices other programs' changes: the rule of a look (stamp, then
// hash), the content hash of reads and writes, and the watch itself on real files,
// with the file-system test played as a network file system.
#include "codec/contenthash.h"
#include "documents/filenames.h"
#include "documents/filewatch.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <utime.h>

using namespace tavolin;

namespace {

// Truncates the file and writes the bytes. A failed open records a test failure and returns from
// this helper only, so the calling test keeps running.
void Write(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// Moves the file's modification time on by a second, as a second write would.
void Touch(const QString& path) {
    // Reads the current times, keeps the access time, and adds one second to the modification time
    // with the nanoseconds unchanged. For example, 100.5 s becomes 101.5 s. Size and bytes stay as
    // they are, so only the stamp differs.
    struct stat st {};
    ::stat(EncodeFileName(path).constData(), &st);
    const struct timespec times[2] = {st.st_atim, {st.st_mtim.tv_sec + 1, st.st_mtim.tv_nsec}};
    ::utimensat(AT_FDCWD, EncodeFileName(path).constData(), times, 0);
}

// Hashes the file as it is now and pairs its stamp with that hash. This is the known state that
// Track starts from, so a later look compares against the bytes present at tracking time.
DiskState StateOf(const QString& path) {
    const StampAndHash s = HashFile(EncodeFileName(path).toStdString());
    return {s.stamp, s.hash};
}

// The findings for one document, across every batch a spy caught.
QList<FileLook> LooksOf(const QSignalSpy& spy, QObject* doc) {
    // Each emission of looked carries its batch as a list in the first argument. The findings for
    // this document are kept in emission order, so last() is the latest finding.
    QList<FileLook> out;
    for (const QList<QVariant>& call : spy)
        for (const FileLook& look : call.at(0).value<QList<FileLook>>())
            if (look.document == doc)
                out.push_back(look);
    return out;
}

} // namespace

// Lets QVariant hold the batch type so value<QList<FileLook>>() works. Together with the runtime
// registration in initTestCase, this lets QSignalSpy record the looked signal.
Q_DECLARE_METATYPE(QList<tavolin::FileLook>)

class TestFileWatch : public QObject {
    Q_OBJECT
private slots:
    // Registered before any spy is built, because a spy can only store argument types that are
    // known at runtime.
    void initTestCase() { qRegisterMetaType<QList<FileLook>>(); }

    // Table test of CompareDisk. Each row gives a known state, the current stamp and the hash that
    // the callback would return. It checks the verdict, the hash reported in seen, and how often
    // the hash was asked for.
    void compareRule() {
        // Every variant differs from the baseline a in what it changes. touched changes mtime
        // only, longer also changes size, replaced changes the inode, and the default-constructed
        // stamp stands for the deleted file.
        const FileStamp a{
            .exists = true, .device = 1, .inode = 10, .size = 5, .mtimeSec = 100, .mtimeNsec = 0};
        FileStamp touched = a;
        touched.mtimeSec = 200;
        FileStamp longer = touched;
        longer.size = 9;
        FileStamp replaced = touched;
        replaced.inode = 11;
        const FileStamp gone{};
        struct Row {
            const char* name;
            DiskState known;
            FileStamp now;
            std::optional<ContentHash> hashNow = {}; // none: the hash must not be asked for
            std::optional<ContentHash> seenHash = {};
            DiskChange expect;
        };
        // Rows read as rules. Equal stamps give None without hashing. A new stamp with the same
        // size is hashed, so a rename with the same bytes is still Same. A new size, or no known
        // hash, is Changed without hashing. When the known state is gone, a returning file is
        // hashed even though its size differs.
        const Row rows[] = {
            {.name = "same stamp",
             .known = {a, 7},
             .now = a,
             .seenHash = 7,
             .expect = DiskChange::None},
            {.name = "touched, same bytes",
             .known = {a, 7},
             .now = touched,
             .hashNow = 7,
             .seenHash = 7,
             .expect = DiskChange::Same},
            {.name = "same size, other bytes",
             .known = {a, 7},
             .now = touched,
             .hashNow = 8,
             .seenHash = 8,
             .expect = DiskChange::Changed},
            {.name = "replaced by rename, same bytes",
             .known = {a, 7},
             .now = replaced,
             .hashNow = 7,
             .seenHash = 7,
             .expect = DiskChange::Same},
            {.name = "other size: no hash needed",
             .known = {a, 7},
             .now = longer,
             .expect = DiskChange::Changed},
            {.name = "no hash known: any new stamp is a change",
             .known = {a, std::nullopt},
             .now = touched,
             .expect = DiskChange::Changed},
            {.name = "deleted keeps the last hash",
             .known = {a, 7},
             .now = gone,
             .seenHash = 7,
             .expect = DiskChange::Gone},
            {.name = "back with the same bytes",
             .known = {gone, 7},
             .now = longer,
             .hashNow = 7,
             .seenHash = 7,
             .expect = DiskChange::Same},
            {.name = "back with other bytes",
             .known = {gone, 7},
             .now = longer,
             .hashNow = 9,
             .seenHash = 9,
             .expect = DiskChange::Changed},
        };
        for (const Row& r : rows) {
            int asked = 0;
            DiskState seen;
            const DiskChange got = CompareDisk(
                r.known, r.now,
                [&] {
                    ++asked;
                    return StampAndHash{r.now, r.hashNow};
                },
                seen);
            QVERIFY2(got == r.expect, r.name);
            QVERIFY2(seen.hash == r.seenHash, r.name);
            // Exactly one call when the row supplies a hash, none otherwise, so CompareDisk hashes
            // at most once per look.
            QVERIFY2(asked == (r.hashNow ? 1 : 0), r.name);
            // For Gone the stamp in seen is not checked. In every other case seen must take on the
            // new stamp.
            if (got != DiskChange::Gone)
                QVERIFY2(seen.stamp == r.now, r.name);
        }
    }

    // The hash of a file is the same however its bytes were read or written.
    void hashOfReadsAndWrites() {
        // 300000 bytes cycling through 23 letters, fed in 13-byte pieces. 300000 = 13 × 23076 +
        // 12, so the final substr is only 12 bytes long, and the piecewise hash must still match
        // the one-shot hash.
        std::string bytes;
        for (int i = 0; i < 300000; ++i)
            bytes += static_cast<char>('a' + i % 23);
        ContentHasher pieces;
        for (std::size_t at = 0; at < bytes.size(); at += 13)
            pieces.Update(std::string_view(bytes).substr(at, 13));
        QCOMPARE(pieces.Value(), HashBytes(bytes));
        QVERIFY(HashBytes("abc") != HashBytes("abd"));
        // An empty input and a single zero byte must hash differently.
        QVERIFY(HashBytes("") != HashBytes(std::string(1, '\0')));

        QTemporaryDir dir;
        const std::string path = dir.filePath(QStringLiteral("a.txt")).toStdString();
        EncodingState state;
        // The same EncodingState is used for writing and reading. The hash WriteTextFile reports
        // must equal the hash of the raw bytes read back from disk.
        const WriteResult written = WriteTextFile(path, bytes, state);
        QCOMPARE(written.hash, HashBytes(readAll(QString::fromStdString(path)).toStdString()));
        StringSink sink;
        const ReadResult read = ReadTextFile(path, state, sink);
        QCOMPARE(read.hash, written.hash);
        // HashFile must agree with the write on both the hash and the stamp, with the WriteResult
        // seen as a FileStamp.
        const StampAndHash onDisk = HashFile(path);
        QCOMPARE(onDisk.hash, std::optional<ContentHash>(written.hash));
        QVERIFY(onDisk.stamp == static_cast<const FileStamp&>(written));
        // A path that does not exist gives a stamp whose exists flag is false.
        QVERIFY(!HashFile(path + ".none").stamp.exists);
    }

    // Real files, kernel events: each kind of change is found, a touch is only a new
    // stamp, and the watch is armed again after a replace.
    void watchRealFiles() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("f.txt"));
        Write(path, "one\n");
        FileWatch watch;
        // A zero gap between looks lets each step's finding arrive within its wait.
        watch.minLookGapMs = 0;
        QObject doc;
        watch.Track(&doc, path, StateOf(path));
        // A local temporary folder is watched through kernel events, so the document is not
        // polled.
        QVERIFY(!watch.Polled(&doc));
        QSignalSpy spy(&watch, &FileWatch::looked);

        struct Step {
            const char* name;
            std::function<void()> act;
            DiskChange expect;
        };
        const QString other = dir.filePath(QStringLiteral("new.tmp"));
        // The known state carries over from step to step, so order matters. "write after the
        // replace" shows the watch follows the new file after a rename. "same bytes again" changes
        // the stamp but not the hash, so it must be Same.
        const Step steps[] = {
            {"append",
             [&] {
                 QFile f(path);
                 f.open(QIODevice::Append);
                 f.write("two\n");
             },
             DiskChange::Changed},
            {"touch only", [&] { Touch(path); }, DiskChange::Same},
            {"replace by rename",
             [&] {
                 Write(other, "three\n");
                 std::rename(other.toUtf8().constData(), path.toUtf8().constData());
             },
             DiskChange::Changed},
            {"write after the replace",
             [&] {
                 QFile f(path);
                 f.open(QIODevice::Append);
                 f.write("4\n");
             },
             DiskChange::Changed},
            {"same bytes again",
             [&] {
                 Write(path, readAll(path));
                 Touch(path);
             },
             DiskChange::Same},
            {"delete", [&] { QFile::remove(path); }, DiskChange::Gone},
            {"back", [&] { Write(path, "five\n"); }, DiskChange::Changed},
        };
        for (const Step& s : steps) {
            // Each step clears the spy, acts, waits up to five seconds for a batch, then waits
            // briefly for any extra batch. Only the last finding for the document is compared.
            spy.clear();
            s.act();
            QVERIFY2(spy.wait(5000), s.name);
            QTest::qWait(200); // a second batch would be a fault too
            const QList<FileLook> looks = LooksOf(spy, &doc);
            QVERIFY2(!looks.isEmpty(), s.name);
            QVERIFY2(looks.last().change == s.expect, s.name);
        }
    }

    // A file whose folder the kernel cannot watch is looked at when the window or the
    // tab becomes active, and every poll while the window is active; never while not.
    void networkFileSystemIsPolled() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("n.txt"));
        Write(path, "one\n");
        FileWatch watch;
        watch.minLookGapMs = 0;
        watch.pollMs = 300;
        // The probe answers false for every path, so the watch treats the folder as unwatchable
        // and polls the document every 300 ms instead.
        watch.SetEventProbe([](const QString&) { return false; });
        QObject doc;
        watch.Track(&doc, path, StateOf(path));
        QVERIFY(watch.Polled(&doc));
        QSignalSpy spy(&watch, &FileWatch::looked);

        // The sequence below checks four things. Nothing is seen while the window is inactive.
        // Activating the window triggers a look. Polling finds changes while the window is active.
        // Activating the tab triggers a look after the window goes inactive.
        Write(path, "changed while inactive\n");
        QVERIFY(!spy.wait(1000)); // no kernel event, the window not active: nothing
        watch.SetWindowActive(true);
        QVERIFY(spy.wait(2000));
        QCOMPARE(LooksOf(spy, &doc).last().change, DiskChange::Changed);

        spy.clear();
        Write(path, "changed while active\n");
        QVERIFY(spy.wait(3000)); // the poll finds it
        QCOMPARE(LooksOf(spy, &doc).last().change, DiskChange::Changed);

        watch.SetWindowActive(false);
        spy.clear();
        Write(path, "changed again, inactive\n");
        QVERIFY(!spy.wait(1000));
        watch.TabActivated(&doc);
        QVERIFY(spy.wait(2000));
        QCOMPARE(LooksOf(spy, &doc).last().change, DiskChange::Changed);
    }

    // A file written continuously is looked at no more than once a second.
    void continuousWriterIsRateLimited() {
        // Uses the default minLookGapMs. The loop writes a line about every 20 ms for three
        // seconds, roughly 150 writes.
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("log.txt"));
        Write(path, "");
        FileWatch watch;
        QObject doc;
        watch.Track(&doc, path, StateOf(path));
        QSignalSpy spy(&watch, &FileWatch::looked);
        QElapsedTimer t;
        t.start();
        QFile log(path);
        QVERIFY(log.open(QIODevice::Append));
        while (t.elapsed() < 3000) {
            log.write("line\n");
            log.flush();
            QTest::qWait(20);
        }
        const qint64 ms = t.elapsed();
        // The extra 1.5 s lets a trailing look for the last writes arrive. The bound uses integer
        // division: 3010 ms allows at most 3010/1000 + 2 = 5 looks.
        QTest::qWait(1500);
        const int looks = static_cast<int>(LooksOf(spy, &doc).size());
        QVERIFY(looks >= 2);
        QVERIFY2(looks <= ms / 1000 + 2, qPrintable(QString::number(looks)));
    }

    // Many files changed at once come back in few batches, each file once.
    void manyFilesAtOnce() {
        // Two hundred files are tracked, each by its own document object kept alive in docs.
        QTemporaryDir dir;
        FileWatch watch;
        std::vector<std::unique_ptr<QObject>> docs;
        QStringList paths;
        for (int i = 0; i < 200; ++i) {
            paths << dir.filePath(QStringLiteral("f%1.txt").arg(i));
            Write(paths.back(), "old\n");
            docs.push_back(std::make_unique<QObject>());
            watch.Track(docs.back().get(), paths.back(), StateOf(paths.back()));
        }
        QSignalSpy spy(&watch, &FileWatch::looked);
        for (const QString& p : paths)
            Write(p, "new content\n");
        // Waits up to ten seconds until the batches together hold at least 200 findings. The 300
        // ms wait after it catches any late extra batch.
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                int n = 0;
                for (const QList<QVariant>& call : spy)
                    n += static_cast<int>(call.at(0).value<QList<FileLook>>().size());
                return n >= 200;
            }(),
            10000);
        QTest::qWait(300);
        int n = 0;
        for (const QList<QVariant>& call : spy)
            n += static_cast<int>(call.at(0).value<QList<FileLook>>().size());
        // Exactly 200 findings means each file was reported once. At most five emissions means the
        // findings were grouped into batches.
        QCOMPARE(n, 200);
        QVERIFY2(spy.size() <= 5, qPrintable(QString::number(spy.size())));
    }

private:
    // Used by the raw-byte checks, which must bypass the text read path.
    static QByteArray readAll(const QString& path) {
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }
};

// Creates the application object and runs the private slots in declaration order. The class is
// declared in this .cpp, so its .moc output is included here.
QTEST_MAIN(TestFileWatch)
#include "tst_filewatch.moc"
