// The recovery journal in the window: a run that ends without a normal end comes back
// at the next start (tabs, texts, encodings, carets, numbers, paths and stamps); a
// normal end, a save and a closed tab leave nothing; the end of a session keeps the
// journal and asks nothing; a running window's journal is never taken; and a child
// killed at random moments while it types and saves comes back as the user last saw it.
#include "app/ribbon.h"
#include "codec/savefaults.h"
#include "journal/journal.h"
#include "journal/recorder.h"
#include "windowfixture.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QTextStream>
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace tavolin {

namespace {

// A window with the journal on in the folder, started.
struct RecoveringWindow {
    std::unique_ptr<TfMain> window;
    ScriptedDialogs* dialogs = nullptr;
    explicit RecoveringWindow(const QString& folder, const QStringList& args = {}) {
        window = std::make_unique<TfMain>(args);
        auto d = std::make_unique<ScriptedDialogs>();
        dialogs = d.get();
        window->setDialogs(std::move(d));
        window->enableRecovery(folder.toStdString());
        QSignalSpy started(window.get(), &TfMain::startedUp);
        window->show();
        if (started.isEmpty())
            started.wait(20000);
    }
    TfMain& w() { return *window; }
    VLSynEdit* at(int i) { return window->EditorAt(i); }
    int tabs() const { return window->tabStrip->count(); }
    void type(const QString& text) { QTest::keyClicks(window->ActiveEditor(), text); }
    // The journal's state on disk, as after a kill.
    void flush() { window->recorder()->Flush(); }
};

// The journal files under the folder.
QStringList JournalFiles(const QString& folder) {
    QStringList out;
    QDirIterator it(folder, {QStringLiteral("doc-*")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        out << it.next();
    out.sort();
    return out;
}

QString TextOf(VLSynEdit* ed) {
    return QString::fromUtf8(ed->TextBytes().data(),
                             static_cast<qsizetype>(ed->TextBytes().size()));
}

} // namespace

class TestRecovery : public QObject {
    Q_OBJECT
private slots:
    void init() {
        QVERIFY(dir_.isValid());
        folder_ = dir_.path() + QStringLiteral("/state/tavolin");
    }
    void cleanup() {
        dir_.remove();
        dir_ = QTemporaryDir();
    }

    void killedRunComesBackAsItWas() {
        const QString file =
            writeFile(dir_, QStringLiteral("a.txt"), QByteArray("\xFE\xFF\0o\0l\0d\0\r", 10));
        QString fileText;
        {
            RecoveringWindow a(folder_, {file});
            QCOMPARE(a.at(0)->GetEncodingName(), QStringLiteral("UTF-16 BE with BOM"));
            a.type(QStringLiteral("new "));
            a.w().newDocumentClicked();
            a.type(QStringLiteral("first"));
            a.w().newDocumentClicked();
            a.type(QStringLiteral("second"));
            a.at(2)->SetCaret(TextPoint(2, 0), TextPoint(4, 0));
            fileText = TextOf(a.at(0));
            a.flush();
            QCOMPARE(JournalFiles(folder_).size(), 3);
        } // ends as a kill would: no close, no questions
        RecoveringWindow b(folder_, {});
        QSignalSpy finished(b.window.get(), &TfMain::recoveryFinished);
        QVERIFY(finished.wait(10000));
        QCOMPARE(b.tabs(), 3);
        QCOMPARE(b.w().tabCaption(0), QStringLiteral("*a.txt") + kCaptionPad);
        QCOMPARE(b.w().tabCaption(1), QStringLiteral("*Untitled 1") + kCaptionPad);
        QCOMPARE(b.w().tabCaption(2), QStringLiteral("*Untitled 2") + kCaptionPad);
        QCOMPARE(b.at(0)->FilePath, file);
        QCOMPARE(TextOf(b.at(0)), fileText);
        QCOMPARE(b.at(0)->GetEncodingName(), QStringLiteral("UTF-16 BE with BOM"));
        QCOMPARE(b.at(0)->Encoding().DefaultLineEnd, cEndMac);
        QVERIFY(b.at(0)->Unsaved);
        QVERIFY(!b.at(0)->ChangedOnDisk(file));
        QCOMPARE(TextOf(b.at(2)), QStringLiteral("second"));
        QCOMPARE(b.at(2)->Caret(0).pos, TextPoint(2, 0));
        QCOMPARE(b.at(2)->Caret(0).selEnd, std::optional<TextPoint>(TextPoint(4, 0)));
        QCOMPARE(b.dialogs->messages.size(), 1);
        QCOMPARE(
            b.dialogs->messages[0].text,
            QStringLiteral(
                "Tavolin restored 3 unsaved documents from a session that did not end normally."));
        // The numbers go on after the highest; the old journal is gone, the new one holds all
        // three.
        b.w().newDocumentClicked();
        QCOMPARE(b.w().tabCaption(3), QStringLiteral(" Untitled 3") + kCaptionPad);
        const QStringList files = JournalFiles(folder_);
        QCOMPARE(files.size(), 3);
        QCOMPARE(QDir(folder_).entryList({QStringLiteral("run-*")}, QDir::Dirs).size(), 1);
        // The restored file's tab still guards against another program's change.
        writeFile(dir_, QStringLiteral("a.txt"), "changed elsewhere");
        QVERIFY(b.at(0)->ChangedOnDisk(file));
    }

    // A save of a hard-linked file killed after the file was cut: the next start puts
    // the old bytes back and says so.
    void aKilledRewriteInPlaceIsUndoneAtTheNextStart() {
        const QByteArray oldBytes(300000, 'o');
        const QString file = writeFile(dir_, QStringLiteral("linked.txt"), oldBytes);
        QVERIFY(::link(QFile::encodeName(file).constData(),
                       QFile::encodeName(dir_.filePath(QStringLiteral("hard"))).constData()) == 0);
        EncodingState state;
        state.Utf8Bom = false;
        const std::string target = QFile::encodeName(file).toStdString();
        const std::string newText(200000, 'n');
        // Where the rewrite cuts the file to its new length.
        const pid_t probe = ::fork();
        if (probe == 0) {
            WriteTextFile(target, newText, state);
            int cut = 0;
            for (int k = 1; k <= SaveStepsTaken(); ++k)
                if (SaveStepKind(k) == SaveStep::Truncate && cut == 0)
                    cut = k;
            ::_exit(cut);
        }
        int status = 0;
        ::waitpid(probe, &status, 0);
        writeFile(dir_, QStringLiteral("linked.txt"), oldBytes);
        const int cut = WEXITSTATUS(status);
        QVERIFY(cut > 0);
        const pid_t pid = ::fork();
        if (pid == 0) {
            journal::Writer w(folder_.toStdString());
            journal::RewriteJournal rewrites(w.RunFolder());
            PlanSaveFault({cut, EIO, true});
            WriteTextFile(target, newText, state, {.inPlace = &rewrites});
            ::_exit(0);
        }
        ::waitpid(pid, &status, 0);
        QVERIFY(WIFSIGNALED(status));
        QVERIFY(readFile(file) != oldBytes);
        RecoveringWindow b(folder_);
        QCOMPARE(readFile(file), oldBytes);
        QCOMPARE(b.dialogs->messages.size(), 1);
        QCOMPARE(b.dialogs->messages[0].text,
                 QStringLiteral("Saving ") + file +
                     QStringLiteral(" was cut short; its old content was put back."));
    }

    void commandLineFilesOpenAfterTheRestoredTabs() {
        {
            RecoveringWindow a(folder_);
            a.type(QStringLiteral("kept"));
            a.flush();
        }
        const QString file = writeFile(dir_, QStringLiteral("b.txt"), "b");
        RecoveringWindow b(folder_, {file});
        QCOMPARE(b.tabs(), 2);
        QCOMPARE(b.w().tabCaption(0), QStringLiteral("*Untitled 1") + kCaptionPad);
        QCOMPARE(b.at(1)->FilePath, file);
        QCOMPARE(b.w().tabStrip->currentIndex(), 1);
    }

    void normalEndsLeaveNothing_data() {
        QTest::addColumn<int>("how");
        QTest::newRow("closing the window, discarding") << 0;
        QTest::newRow("saving") << 1;
        QTest::newRow("closing the tab without saving") << 2;
        QTest::newRow("closing every tab") << 3;
    }
    void normalEndsLeaveNothing() {
        QFETCH(int, how);
        const QString file = writeFile(dir_, QStringLiteral("c.txt"), "c");
        {
            RecoveringWindow a(folder_, {file});
            a.type(QStringLiteral("edit"));
            a.w().newDocumentClicked();
            a.type(QStringLiteral("untitled"));
            a.flush();
            QCOMPARE(JournalFiles(folder_).size(), 2);
            switch (how) {
            case 0:
                a.dialogs->messageAnswers = {QMessageBox::Yes};
                a.w().close();
                QCOMPARE(JournalFiles(folder_).size(), 0);
                QCOMPARE(QDir(folder_).entryList({QStringLiteral("run-*")}, QDir::Dirs).size(), 0);
                return;
            case 1:
                a.w().tabStrip->setCurrentIndex(0);
                a.w().saveFileClicked();
                break;
            case 2:
                a.dialogs->messageAnswers = {QMessageBox::No};
                a.w().closeCurDocActExecute();
                break;
            case 3:
                a.dialogs->messageAnswers = {QMessageBox::No, QMessageBox::No};
                a.w().closeCurDocActExecute();
                a.w().closeCurDocActExecute();
                QCOMPARE(QDir(folder_).entryList({QStringLiteral("run-*")}, QDir::Dirs).size(), 0);
                return;
            }
            a.flush();
            QCOMPARE(JournalFiles(folder_).size(), 1);
        }
    }

    void endOfSessionKeepsTheJournalAndAsksNothing() {
        {
            RecoveringWindow a(folder_);
            a.type(QStringLiteral("at logout"));
            a.w().commitSession();
            QCOMPARE(JournalFiles(folder_).size(), 1);
            a.w().close();
            QCOMPARE(a.dialogs->messages.size(), 0);
            QCOMPARE(JournalFiles(folder_).size(), 1);
        }
        RecoveringWindow b(folder_);
        QCOMPARE(b.tabs(), 1);
        QCOMPARE(TextOf(b.at(0)), QStringLiteral("at logout"));
    }

    void aRunningWindowsJournalIsNeverTaken() {
        RecoveringWindow a(folder_);
        a.type(QStringLiteral("mine"));
        a.flush();
        RecoveringWindow b(folder_);
        QCOMPARE(b.tabs(), 1);
        QCOMPARE(b.w().tabCaption(0), QStringLiteral(" Untitled 1") + kCaptionPad);
        QCOMPARE(b.dialogs->messages.size(), 0);
        b.type(QStringLiteral("theirs"));
        b.flush();
        a.type(QStringLiteral("!"));
        a.flush();
        QCOMPARE(JournalFiles(folder_).size(), 2);
        const std::string aRun = a.w().recorder()->writer().RunFolder();
        for (const QString& f : JournalFiles(folder_)) {
            QFile in(f);
            QVERIFY(in.open(QIODevice::ReadOnly));
            const QByteArray bytes = in.readAll();
            const auto parsed =
                journal::ParseDocument(std::string_view(bytes.constData(), bytes.size()));
            const bool mine = f.startsWith(QString::fromStdString(aRun));
            QCOMPARE(*parsed.text, std::string(mine ? "mine!" : "theirs"));
        }
    }

    // A child types into an untitled tab and a file's tab and saves now and then; each
    // state it shows is logged with the time. Killed at a random moment, the next start
    // must bring back exactly a state it showed, no older than the durability bound.
    void killedWhileTypingComesBackAsLastSeen() {
        if (!qEnvironmentVariableIsEmpty("TAVOLIN_RECOVERY_CHILD"))
            QSKIP("the child's own run");
        QRandomGenerator random(20261214);
        for (int round = 0; round < 6; ++round) {
            const QString work = dir_.path() + QStringLiteral("/round") + QString::number(round);
            QDir().mkpath(work);
            const QString file =
                writeFile(dir_, QStringLiteral("round%1.txt").arg(round), "start\n");
            QProcess child;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("TAVOLIN_RECOVERY_CHILD"), work + QStringLiteral("|") + file);
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
            child.setProcessEnvironment(env);
            child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("typingChild")});
            QVERIFY(child.waitForStarted());
            const QString log = work + QStringLiteral("/states.log");
            QElapsedTimer t;
            t.start();
            while (!QFile::exists(log) && t.elapsed() < 20000)
                QTest::qWait(20);
            QTest::qWait(300 + static_cast<int>(random.bounded(2500)));
            const qint64 killedAt = QDateTime::currentMSecsSinceEpoch();
            ::kill(static_cast<pid_t>(child.processId()), SIGKILL);
            child.waitForFinished();
            checkRestored(work, file, killedAt);
        }
    }

    void typingChild() {
        const QStringList where =
            qEnvironmentVariable("TAVOLIN_RECOVERY_CHILD").split(QLatin1Char('|'));
        if (where.size() != 2)
            QSKIP("run by killedWhileTypingComesBackAsLastSeen only");
        const QString work = where[0];
        RecoveringWindow a(work + QStringLiteral("/state"), {where[1]});
        a.w().newDocumentClicked();
        QFile log(work + QStringLiteral("/states.log"));
        QVERIFY(log.open(QIODevice::Append));
        QRandomGenerator random(static_cast<quint32>(QDateTime::currentMSecsSinceEpoch()));
        auto note = [&] {
            // tab, time, unsaved, hash of the text
            for (int i = 0; i < 2; ++i) {
                const auto text = a.at(i)->TextBytes();
                const QByteArray hash =
                    QCryptographicHash::hash(QByteArrayView(text.data(), text.size()),
                                             QCryptographicHash::Sha1)
                        .toHex();
                log.write(QByteArray::number(i) + ' ' +
                          QByteArray::number(QDateTime::currentMSecsSinceEpoch()) + ' ' +
                          (a.at(i)->Unsaved ? '1' : '0') + ' ' + hash + '\n');
            }
            log.flush();
        };
        note();
        for (int step = 0; step < 100000; ++step) {
            const int tab = static_cast<int>(random.bounded(2));
            a.w().tabStrip->setCurrentIndex(tab);
            const int what = static_cast<int>(random.bounded(20));
            if (what == 0 && tab == 0)
                a.w().saveFileClicked();
            else if (what < 4)
                QTest::keyClick(a.w().ActiveEditor(), Qt::Key_Backspace);
            else if (what == 4)
                QTest::keyClick(a.w().ActiveEditor(), Qt::Key_Return);
            else
                QTest::keyClicks(a.w().ActiveEditor(), QString(QChar(u'a' + random.bounded(26))));
            note();
            QTest::qWait(static_cast<int>(random.bounded(30)));
        }
    }

private:
    void checkRestored(const QString& work, const QString& file, qint64 killedAt) {
        // What the user saw, per tab: (time, unsaved, hash).
        struct Seen {
            qint64 time;
            bool unsaved;
            QByteArray hash;
        };
        QList<Seen> seen[2];
        QFile log(work + QStringLiteral("/states.log"));
        QVERIFY(log.open(QIODevice::ReadOnly));
        for (const QByteArray& line : log.readAll().split('\n')) {
            const QList<QByteArray> f = line.split(' ');
            if (f.size() == 4)
                seen[f[0].toInt()].append({f[1].toLongLong(), f[2] == "1", f[3]});
        }
        // Acceptable: the state shown at the bound, and every later one.
        constexpr qint64 kBound = 2000;
        auto acceptable = [&](int tab, const QByteArray& hash, bool unsaved) {
            const QList<Seen>& s = seen[tab];
            for (qsizetype i = 0; i < s.size(); ++i) {
                const bool late = s[i].time >= killedAt - kBound || i + 1 == s.size() ||
                                  s[i + 1].time >= killedAt - kBound;
                if (late && s[i].hash == hash && s[i].unsaved == unsaved)
                    return true;
            }
            return false;
        };
        RecoveringWindow b(work + QStringLiteral("/state"));
        auto hashOf = [](VLSynEdit* ed) {
            const auto text = ed->TextBytes();
            return QCryptographicHash::hash(QByteArrayView(text.data(), text.size()),
                                            QCryptographicHash::Sha1)
                .toHex();
        };
        bool fileTab = false;
        bool untitledTab = false;
        for (int i = 0; i < b.tabs(); ++i) {
            VLSynEdit* ed = b.at(i);
            if (!ed->Unsaved)
                continue; // a fresh first document: nothing came back
            const int tab = ed->FilePath.isEmpty() ? 1 : 0;
            (tab == 0 ? fileTab : untitledTab) = true;
            QVERIFY2(acceptable(tab, hashOf(ed), true),
                     qPrintable(QStringLiteral("tab %1 came back older than the bound").arg(tab)));
        }
        if (!fileTab) {
            // Saved (or never edited): the file holds a state the user saw as saved.
            const QByteArray bytes = readFile(file);
            const QByteArray hash =
                QCryptographicHash::hash(bytes, QCryptographicHash::Sha1).toHex();
            QVERIFY2(acceptable(0, hash, false),
                     "the file tab is gone, and the file is not as last saved");
        }
        if (!untitledTab && b.tabs() > 0)
            QVERIFY2(acceptable(1, QCryptographicHash::hash("", QCryptographicHash::Sha1).toHex(),
                                false),
                     "the untitled tab with text is gone");
    }

    QTemporaryDir dir_;
    QString folder_;
};

} // namespace tavolin

QTEST_MAIN(tavolin::TestRecovery)
#include "tst_recovery.moc"
