// The recovery journal in the window: a run that ends without a normal end comes back
// at the next start (tabs, texts, encodings, carets, numbers, paths and stamps); a
// normal end, a save and a closed tab leave nothing; the end of a session keeps the
// journal and asks nothing; a running window's journal is never taken; and a child
// killed at random moments while it types and saves comes back as the user last saw it.
#include "app/ribbon.h"
#include "codec/savefaults.h"
#include "journal/faults.h"
#include "journal/journal.h"
#include "journal/recorder.h"
#include "windowfixture.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLabel>
#include <QProcess>
#include <QRandomGenerator>
#include <QStringDecoder>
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
    explicit RecoveringWindow(const QString& folder, const QStringList& args = {},
                              std::unique_ptr<ScriptedDialogs> d = {}) {
        window = std::make_unique<TfMain>(args);
        if (!d)
            d = std::make_unique<ScriptedDialogs>();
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
    // Any letters, as a keyboard layout for them would send them.
    void type(const QString& text) {
        for (const QChar c : text)
            QTest::sendKeyEvent(QTest::Click, window->ActiveEditor(), Qt::Key_unknown, QString(c),
                                Qt::NoModifier);
    }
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

// Dialog answers that first run a step of the test, at the first message.
struct HookedDialogs : ScriptedDialogs {
    std::function<void()> atFirstMessage;
    QMessageBox::StandardButton message(QWidget* w, const MessageSpec& spec) override {
        if (atFirstMessage)
            std::exchange(atFirstMessage, nullptr)();
        return ScriptedDialogs::message(w, spec);
    }
};

bool ValidUtf8(std::string_view bytes) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    (void)decoder.decode(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
    return !decoder.hasError();
}

// The status line's journal warning.
QLabel* WarningOf(TfMain& w) {
    return w.findChild<QLabel*>(QStringLiteral("journalWarning"));
}

// Leaves a killed run in the folder with one untitled document.
void DeadRun(const QString& folder, const std::string& text, std::uint32_t caret) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        journal::Writer w(folder.toStdString());
        journal::DocumentMeta meta;
        meta.untitled = 1;
        meta.selections = {{caret, caret}};
        w.Start(1, meta, text);
        w.Flush();
        ::raise(SIGKILL);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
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

    // Typed, moved, Backspace, then killed before the journal's next sync: the caret
    // comes back where it was, on a character, and the next letter keeps the text valid.
    void aCaretComesBackOnTheCharacterItWasOn() {
        QString shown;
        TextPoint caret;
        {
            RecoveringWindow a(folder_);
            a.type(QStringLiteral("Привет мир"));
            a.flush();
            for (int i = 0; i < 3; ++i)
                QTest::keyClick(a.w().ActiveEditor(), Qt::Key_Left);
            a.flush();
            QTest::keyClick(a.w().ActiveEditor(), Qt::Key_Backspace);
            QCoreApplication::processEvents(); // the edit goes over, not yet the sync
            a.w().recorder()->writer().Flush();
            shown = TextOf(a.at(0));
            caret = a.at(0)->Caret(0).pos;
        } // a kill: nothing more is written
        RecoveringWindow b(folder_);
        QCOMPARE(TextOf(b.at(0)), shown);
        QCOMPARE(b.at(0)->Caret(0).pos, caret);
        b.type(QStringLiteral("z"));
        QVERIFY(ValidUtf8(b.at(0)->TextBytes()));
        QCOMPARE(TextOf(b.at(0)), QStringLiteral("Приветzмир"));
    }

    // A caret that an older run wrote between CR and LF, or inside a character, comes
    // back on the boundary before it.
    void aCaretInsideALineEndOrACharacterComesBackBeforeIt_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<int>("caret");
        QTest::addColumn<int>("restored");
        QTest::newRow("between CR and LF") << QByteArray("a\r\nb") << 2 << 1;
        QTest::newRow("inside a letter") << QByteArray("\xD0\xB8z") << 1 << 0;
    }
    void aCaretInsideALineEndOrACharacterComesBackBeforeIt() {
        QFETCH(QByteArray, text);
        QFETCH(int, caret);
        QFETCH(int, restored);
        DeadRun(folder_, text.toStdString(), static_cast<std::uint32_t>(caret));
        RecoveringWindow b(folder_);
        int main = 0;
        QCOMPARE(b.at(0)->ByteSelections(&main).at(0).first, restored);
        b.type(QStringLiteral("z"));
        QVERIFY(ValidUtf8(b.at(0)->TextBytes()));
    }

    // A document found in the journal that then cannot be read (here it is cut while
    // the start asks about a cut-short save): the window starts with its first
    // document, names where the journal was kept, and so does every later start.
    void aDocumentThatCannotComeBackLeavesAWorkingWindow() {
        DeadRun(folder_, std::string(100000, 'x'), 0);
        QString run;
        for (const QString& f : JournalFiles(folder_))
            run = QFileInfo(f).absolutePath();
        QVERIFY(!run.isEmpty());
        // A cut-short save of a file that is gone: the start asks before the documents.
        journal::InterruptedRewrite r;
        r.target = (dir_.path() + QStringLiteral("/gone.txt")).toStdString();
        r.backup = (dir_.path() + QStringLiteral("/gone.backup")).toStdString();
        QFile rewrite(run + QStringLiteral("/rewrite-1.journal"));
        QVERIFY(rewrite.open(QIODevice::WriteOnly));
        rewrite.write(
            QByteArray::fromStdString(std::string(journal::kMagic) + journal::RewriteRecord(r)));
        rewrite.close();
        auto d = std::make_unique<HookedDialogs>();
        d->messageAnswers = {QMessageBox::No};
        d->atFirstMessage = [&] {
            const QString file = JournalFiles(folder_).at(0);
            QVERIFY(QFile::resize(file, QFileInfo(file).size() / 2));
        };
        RecoveringWindow b(folder_, {}, std::move(d));
        QCOMPARE(b.tabs(), 1);
        QVERIFY(b.at(0) != nullptr);
        QCOMPARE(b.w().tabCaption(0), QStringLiteral(" Untitled 1") + kCaptionPad);
        QTRY_COMPARE(b.dialogs->messages.size(), 2);
        QVERIFY(b.dialogs->messages.last().text.startsWith(
            QStringLiteral("Tavolin could not restore the unsaved work from a session that did not "
                           "end normally; it was kept in ")));
        b.type(QStringLiteral("still works"));
        QCOMPARE(TextOf(b.at(0)), QStringLiteral("still works"));
        RecoveringWindow c(folder_);
        QCOMPARE(c.tabs(), 1);
        QVERIFY(c.at(0) != nullptr);
    }

    // A failed Save As leaves the document bound to the chosen file as it was then: the
    // next save overwrites it without a false alarm, but a real change still asks.
    void aFailedSaveAsThenSaveRaisesNoFalseAlarm_data() {
        QTest::addColumn<bool>("changedMeanwhile");
        QTest::newRow("unchanged since it was chosen") << false;
        QTest::newRow("changed by another program") << true;
    }
    void aFailedSaveAsThenSaveRaisesNoFalseAlarm() {
        QFETCH(bool, changedMeanwhile);
        const QString a = writeFile(dir_, QStringLiteral("a.txt"), "a");
        const QString chosen = writeFile(dir_, QStringLiteral("chosen.txt"), "theirs");
        RecoveringWindow w(folder_, {a});
        w.type(QStringLiteral("mine "));
        w.dialogs->saveAnswers = {chosen};
        PlanSaveFault({1, EIO});
        bool saved = true;
        w.w().SaveAsDialog(true, [&saved](bool ok) { saved = ok; });
        QVERIFY(!saved);
        PlanSaveFault({});
        QCOMPARE(w.at(0)->FilePath, chosen);
        QCOMPARE(readFile(chosen), QByteArray("theirs"));
        const qsizetype before = w.dialogs->messages.size();
        if (changedMeanwhile) {
            QTest::qWait(20);
            writeFile(dir_, QStringLiteral("chosen.txt"), "changed again");
        }
        w.dialogs->messageAnswers = {QMessageBox::No};
        w.w().btnSaveClick(false);
        if (changedMeanwhile) {
            QCOMPARE(w.dialogs->messages.size(), before + 1);
            QVERIFY(w.dialogs->messages.last().text.contains(
                QStringLiteral("changed by another program")));
            QCOMPARE(readFile(chosen), QByteArray("changed again"));
        } else {
            QCOMPARE(w.dialogs->messages.size(), before);
            QCOMPARE(readFile(chosen), QByteArray("mine a"));
        }
    }

    // Unsaved work that is not journaled shows a warning beside the encoding link,
    // naming the cause, until the journal works again.
    void unprotectedWorkIsShownUntilTheJournalWorksAgain_data() {
        QTest::addColumn<int>("how");
        QTest::addColumn<QString>("text");
        QTest::newRow("a symbolic link")
            << 0 << QStringLiteral("Not protected: journal folder is a link");
        QTest::newRow("a file") << 1 << QStringLiteral("Not protected: journal folder is a file");
        QTest::newRow("a full disk") << 2 << QStringLiteral("Not protected: disk full");
        QTest::newRow("a read-only disk")
            << 3 << QStringLiteral("Not protected: disk is read-only");
        QTest::newRow("out of descriptors")
            << 4 << QStringLiteral("Not protected: too many open files");
    }
    void unprotectedWorkIsShownUntilTheJournalWorksAgain() {
        QFETCH(int, how);
        QFETCH(QString, text);
        QDir().mkpath(QFileInfo(folder_).absolutePath());
        if (how == 0) {
            QDir().mkpath(dir_.path() + QStringLiteral("/elsewhere"));
            QVERIFY(QFile::link(dir_.path() + QStringLiteral("/elsewhere"), folder_));
        } else if (how == 1) {
            writeFile(dir_, QStringLiteral("state/tavolin"), "a file");
        }
        RecoveringWindow a(folder_);
        QLabel* warning = WarningOf(a.w());
        QVERIFY(warning);
        QVERIFY(!warning->isVisible()); // nothing unsaved yet
        const int errors[] = {0, 0, ENOSPC, EROFS, EMFILE};
        if (errors[how] != 0)
            journal::PlanJournalFault({1, errors[how], false, 1000000});
        a.type(QStringLiteral("unprotected"));
        QTRY_VERIFY_WITH_TIMEOUT(warning->isVisible(), 5000);
        QCOMPARE(warning->text(), QStringLiteral("⚠ ") + text);
        QVERIFY(warning->toolTip().contains(QStringLiteral("save your work")));
        // Beside the encoding link, at the right of the status line.
        QVERIFY(warning->geometry().right() <=
                a.w().findChild<QLabel*>(QStringLiteral("lblEnc"))->geometry().left());
        // Mended: the warning goes once the journal works again, and the text is in it.
        if (how < 2)
            QFile::remove(folder_);
        journal::PlanJournalFault({});
        QTRY_VERIFY_WITH_TIMEOUT(!warning->isVisible(), 10000);
        a.flush();
        QCOMPARE(JournalFiles(folder_).size(), 1);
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
                // Latin and Cyrillic letters: a caret can land inside a two-byte one.
                a.type(QString(QChar(random.bounded(2) == 0 ? u'a' + random.bounded(26)
                                                            : u'\u0430' + random.bounded(32))));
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
            int main = 0;
            for (const auto& [caret, anchor] : ed->ByteSelections(&main)) {
                QCOMPARE(static_cast<int>(journal::CharacterBoundary(ed->TextBytes(), caret)),
                         caret);
                QCOMPARE(static_cast<int>(journal::CharacterBoundary(ed->TextBytes(), anchor)),
                         anchor);
            }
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
