// File commands, recent files and the encoding menu, with dialog answers scripted.
#include "app/platform.h"
#include "app/ribbon.h"
#include "documents/filenames.h"
#include "windowfixture.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QMimeData>
#include <QStyle>
#include <QStyleFactory>
#include <QTabBar>
#include <QTimer>
#include <functional>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace tavolin;

namespace {
// Every tab caption ends with these twelve spaces after its marker and name, so the expected
// captions below add pad.
const QString pad(12, QLatin1Char(' '));
// This is the exact question a save asks when the file on disk no longer matches what was loaded
// or last saved.
const QString changedQuestion =
    QStringLiteral("The file has been changed by another program since it was opened. Overwrite it?");

// inodeOf stats the encoded file-name bytes and returns -1 if stat fails. An unchanged inode shows
// that the path was neither replaced nor removed and created again.
qint64 inodeOf(const QString& path) {
    struct stat st {};
    return ::stat(EncodeFileName(path).constData(), &st) == 0 ? qint64(st.st_ino) : -1;
}
} // namespace

// All slots share one temporary folder and use distinct file names. f.dialogs records every
// message and save dialog and hands out the scripted answers. When no save answer is scripted, the
// dialog counts as cancelled.
class TestFileCommands : public QObject {
    Q_OBJECT
    QTemporaryDir dir;

private slots:
    // The fixture starts with one untitled tab, so the first open lands at index 1. Opening the
    // same path again must select that tab instead of adding another one.
    void openingAnOpenPathActivatesItsTab() {
        const QString a = writeFile(dir, "same.txt", "abc");
        const QString upper = writeFile(dir, "SAME.txt", "ABC");
        WindowFixture f;
        f.w().OpenOrActivate(a);
        QCOMPARE(f.tabs(), 2);
        f.w().newDocumentClicked();
        QCOMPARE(f.tabs(), 3);
        f.w().OpenOrActivate(a);
        QCOMPARE(f.tabs(), 3);
        QCOMPARE(f.w().tabStrip->currentIndex(), 1);
        QCOMPARE(f.w().windowTitle(), QStringLiteral("Tavolin v1.1 - [ ") + a + QStringLiteral(" ]"));
        // A leading space in the caption marks the newly opened file as clean.
        f.w().OpenOrActivate(upper); // another letter case is another file
        QCOMPARE(f.tabs(), 4);
        QCOMPARE(f.w().tabCaption(3), QStringLiteral(" SAME.txt") + pad);
    }

    // Each file was written with its own name as its text. The tabs must follow the dialog's
    // order, and the last file must end up active.
    void openDialogOpensFilesInOrder() {
        QStringList files;
        for (const char* n : {"o1.txt", "o2.txt", "o3.txt"})
            files << writeFile(dir, n, n);
        WindowFixture f;
        f.dialogs->openAnswers = {files};
        f.w().openFiles();
        QCOMPARE(f.tabs(), 4);
        for (int i = 0; i < 3; ++i)
            QCOMPARE(f.w().EditorAt(i + 1)->FilePath, files[i]);
        QCOMPARE(f.w().tabStrip->currentIndex(), 3);
        QCOMPARE(f.active()->GetText(), QStringLiteral("o3.txt"));
        QVERIFY(!f.active()->Unsaved);
    }

    // The caret is placed after the final CRLF. The saved bytes show that the existing CRLF breaks
    // are written back as they were, and no dialog opens because the path is known.
    void saveWritesInPlaceAndClearsTheMark() {
        const QString p = writeFile(dir, "crlf.txt", "one\r\ntwo\r\n");
        WindowFixture f({p});
        QCOMPARE(f.tabs(), 1);
        QCOMPARE(f.w().tabCaption(0), QStringLiteral(" crlf.txt") + pad);
        f.active()->SetCaret(TextPoint(0, 2));
        f.type(QStringLiteral("x"));
        QCOMPARE(f.w().tabCaption(0), QStringLiteral("*crlf.txt") + pad);
        f.w().action("saveFileAct")->trigger();
        QCOMPARE(readFile(p), QByteArray("one\r\ntwo\r\nx"));
        // After a save the caption has no marker at all. A freshly opened file instead shows a
        // leading space.
        QCOMPARE(f.w().tabCaption(0), QStringLiteral("crlf.txt") + pad);
        QVERIFY(!f.active()->Unsaved);
        QVERIFY(f.dialogs->saves.isEmpty());
    }

    // Each kind makes loading fail in its own way: a file over 2 GiB, a file with write-only
    // rights, a folder, or a FIFO.
    void aFailedLoadBindsNoPath_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("too large") << QStringLiteral("large");
        QTest::newRow("write-only") << QStringLiteral("write-only");
        QTest::newRow("folder") << QStringLiteral("folder");
        QTest::newRow("fifo") << QStringLiteral("fifo");
    }

    void aFailedLoadBindsNoPath() {
        QFETCH(QString, kind);
        const QString p = dir.filePath(QStringLiteral("failed-") + kind);
        QByteArray before;
        if (kind == "large") {
            QFile f(p);
            QVERIFY(f.open(QIODevice::WriteOnly));
            // (1 << 31) + 1 = 2147483649 bytes, just over 2 GiB. Resizing an empty file leaves it
            // sparse, so this takes no real disk space.
            if (!f.resize((qint64(1) << 31) + 1)) // sparse: 2 GiB and one byte
                QSKIP("no sparse files here");
        } else if (kind == "write-only") {
            writeFile(dir, QStringLiteral("failed-") + kind, "secret");
            QFile::setPermissions(p, QFileDevice::WriteOwner);
            if (QFile(p).open(QIODevice::ReadOnly)) {
                QFile::remove(p);
                QSKIP("running with the rights to read any file (root): a write-only file reads");
            }
            before = "secret";
        } else if (kind == "folder") {
            QVERIFY(QDir().mkpath(p));
        } else {
            QVERIFY(::mkfifo(EncodeFileName(p).constData(), 0600) == 0);
        }
        // The inode is read before the window opens, so a later replacement of the path would show
        // up as a different value.
        const qint64 inode = inodeOf(p);
        WindowFixture f({p});
        // A failed load must give exactly one critical message and leave the document untitled.
        QCOMPARE(f.dialogs->messages.size(), 1); // the load error
        QCOMPARE(f.dialogs->messages[0].icon, QMessageBox::Critical);
        QVERIFY(f.active()->FilePath.isEmpty());
        // Typing and saving asks for a name and never writes to the file that failed.
        f.type(QStringLiteral("x"));
        f.w().action("saveFileAct")->trigger();
        // Because no path is bound, the save shows the plain "Save file" dialog. With no answer
        // scripted it is cancelled, and the document stays unsaved.
        QCOMPARE(f.dialogs->saves.size(), 1);
        QCOMPARE(f.dialogs->saves[0].title, QStringLiteral("Save file"));
        QVERIFY(f.active()->Unsaved);
        QCOMPARE(inodeOf(p), inode);
        if (kind == "large")
            QCOMPARE(QFileInfo(p).size(), (qint64(1) << 31) + 1);
        // Read rights are restored only to check that "secret" was not overwritten.
        if (kind == "write-only") {
            QFile::setPermissions(p, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
            QCOMPARE(readFile(p), before);
        }
    }

    // A path to a file that does not exist yet must open without any message and keep that path.
    // The save answer is scripted as the same path, so the text ends up at p whether or not a
    // dialog appears.
    void aPathWithoutAFileKeepsThePath() {
        const QString p = dir.filePath(QStringLiteral("not-yet.txt"));
        WindowFixture f({p});
        QVERIFY(f.dialogs->messages.isEmpty());
        QCOMPARE(f.active()->FilePath, p);
        f.type(QStringLiteral("new"));
        f.dialogs->saveAnswers = {p};
        f.w().action("saveFileAct")->trigger();
        QCOMPARE(readFile(p), QByteArray("new"));
    }

    void saveAsksAboutAnotherProgramsChange_data() {
        QTest::addColumn<QString>("change");
        QTest::newRow("none") << QStringLiteral("none");
        QTest::newRow("appended") << QStringLiteral("append");
        QTest::newRow("replaced by rename") << QStringLiteral("replace");
        QTest::newRow("removed and written again") << QStringLiteral("rewrite");
    }

    // The caret goes to the line after "one\n", so the edited text is "one\nmine". Each branch
    // then changes the file behind the window in one way and records the bytes the other program
    // left in theirs.
    void saveAsksAboutAnotherProgramsChange() {
        QFETCH(QString, change);
        const QString p = writeFile(dir, QStringLiteral("shared-") + change + QStringLiteral(".txt"), "one\n");
        WindowFixture f({p});
        f.active()->SetCaret(TextPoint(0, 1));
        f.type(QStringLiteral("mine"));
        QByteArray theirs = "one\n";
        if (change == "append") {
            QFile file(p);
            QVERIFY(file.open(QIODevice::Append));
            file.write("theirs\n");
            theirs += "theirs\n";
        } else if (change == "replace") {
            writeFile(dir, QStringLiteral("shared.tmp"), "replaced\n");
            QVERIFY(::rename(EncodeFileName(dir.filePath("shared.tmp")).constData(), EncodeFileName(p).constData()) == 0);
            theirs = "replaced\n";
        } else if (change == "rewrite") {
            QFile::remove(p);
            writeFile(dir, QStringLiteral("shared-") + change + QStringLiteral(".txt"), "two\n");
            theirs = "two\n";
        }
        // With no outside change, neither save asks anything. The second save checks that the
        // window's own first write is not counted as a change.
        if (change == "none") {
            f.w().action("saveFileAct")->trigger();
            QVERIFY(f.dialogs->messages.isEmpty());
            QCOMPARE(readFile(p), QByteArray("one\nmine"));
            // Our own save is no change of another program's.
            f.type(QStringLiteral("!"));
            f.w().action("saveFileAct")->trigger();
            QVERIFY(f.dialogs->messages.isEmpty());
            QCOMPARE(readFile(p), QByteArray("one\nmine!"));
            return;
        }
        // No: nothing is written and the document stays unsaved.
        f.dialogs->messageAnswers = {QMessageBox::No};
        f.w().action("saveFileAct")->trigger();
        QCOMPARE(f.dialogs->messages.size(), 1);
        QCOMPARE(f.dialogs->messages[0].text, changedQuestion);
        QCOMPARE(f.dialogs->messages[0].buttons, QMessageBox::Yes | QMessageBox::No);
        QCOMPARE(readFile(p), theirs);
        QVERIFY(f.active()->Unsaved);
        QCOMPARE(f.w().tabCaption(0), QStringLiteral("*") + FileNamePart(p) + pad);
        // Save all asks too.
        f.w().newDocumentClicked();
        f.type(QStringLiteral("other"));
        f.w().prevTabActExecute();
        f.dialogs->messageAnswers = {QMessageBox::No};
        f.w().saveAllClicked();
        QCOMPARE(f.dialogs->messages.size(), 2);
        QCOMPARE(readFile(p), theirs);
        // Yes: saved, and the next save asks nothing.
        f.dialogs->messageAnswers = {QMessageBox::Yes};
        f.w().action("saveFileAct")->trigger();
        QCOMPARE(f.dialogs->messages.size(), 3);
        QCOMPARE(readFile(p), QByteArray("one\nmine"));
        QVERIFY(!f.active()->Unsaved);
        f.type(QStringLiteral("!"));
        f.w().action("saveFileAct")->trigger();
        QCOMPARE(f.dialogs->messages.size(), 3);
        QCOMPARE(readFile(p), QByteArray("one\nmine!"));
    }

    void aFileNameThatIsNotUtf8Opens() {
        // The file name holds bytes that are not valid UTF-8. It is created with the raw open call
        // so no QString conversion takes place.
        const QByteArray name = EncodeFileName(dir.path()) + "/caf\xe9-\xff.txt";
        {
            const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            QVERIFY(fd >= 0);
            QCOMPARE(::write(fd, "latin", 5), ssize_t(5));
            ::close(fd);
        }
        const QString path = DecodeFileName(name);
        // Decoding and encoding again must give back the same bytes, or the window would read or
        // write a different path.
        QCOMPARE(EncodeFileName(path), name);
        WindowFixture f({path});
        QVERIFY(f.dialogs->messages.isEmpty());
        QCOMPARE(f.active()->GetText(), QStringLiteral("latin"));
        QCOMPARE(f.active()->FilePath, path);
        f.type(QStringLiteral("!"));
        f.w().action("saveFileAct")->trigger();
        QVERIFY(f.dialogs->saves.isEmpty());
        // The file is read back through the raw name. The six bytes are "!" typed at the start
        // followed by the five bytes of "latin", and no save dialog was needed.
        const int fd = ::open(name.constData(), O_RDONLY);
        QVERIFY(fd >= 0);
        char buf[16] = {};
        QCOMPARE(::read(fd, buf, sizeof buf), ssize_t(6));
        ::close(fd);
        QCOMPARE(QByteArray(buf), QByteArray("!latin"));
    }

    void saveDialogsOfEachKind() {
        const QString readme = writeFile(dir, "README", "r");
        WindowFixture f;
        f.type(QStringLiteral("x"));
        // An untitled document gets the plain dialog with the "Text file|*.txt" filter.
        f.w().saveFileClicked(); // untitled: plain save dialog, cancelled
        QCOMPARE(f.dialogs->saves.size(), 1);
        QCOMPARE(f.dialogs->saves[0].filter, QStringLiteral("Text file|*.txt"));
        QCOMPARE(f.dialogs->saves[0].title, QStringLiteral("Save file"));
        QVERIFY(f.active()->Unsaved);
        f.w().OpenOrActivate(readme);
        // Save As on a file with no suffix opens in its folder with its name filled in, and uses
        // the "*|*" filter.
        f.w().btnSaveClick(true);
        QCOMPARE(f.dialogs->saves[1].filter, QStringLiteral("*|*"));
        QCOMPARE(f.dialogs->saves[1].fileName, QStringLiteral("README"));
        QCOMPARE(f.dialogs->saves[1].folder, dir.path());
    }

    // A successful save-as binds the path. That drops the caption marker, puts the path in the
    // title, enables the path buttons and adds the path at the top of the recent list.
    void saveAsWritesTheNewFile() {
        WindowFixture f;
        f.type(QStringLiteral("hello"));
        const QString target = dir.filePath("saved-as.txt");
        f.dialogs->saveAnswers = {target};
        f.w().saveFileClicked();
        QCOMPARE(readFile(target), QByteArray("hello"));
        QCOMPARE(f.active()->FilePath, target);
        QCOMPARE(f.w().tabCaption(0), QStringLiteral("saved-as.txt") + pad);
        QCOMPARE(f.w().windowTitle(), QStringLiteral("Tavolin v1.1 - [ ") + target + QStringLiteral(" ]"));
        QVERIFY(f.enabled("copyPathButton"));
        QVERIFY(f.enabled("openFolderButton"));
        QCOMPARE(f.w().RecentFiles().first(), target);
        f.w().copyPathClicked();
        QCOMPARE(QApplication::clipboard()->text(), target);
    }

    // The link points to a target that does not exist. Saving through it must ask first, naming
    // both the link and the target.
    void saveAsThroughALinkToNothingAsksFirst() {
        WindowFixture f;
        f.type(QStringLiteral("hello"));
        const QString link = dir.filePath("dangling-link.txt");
        const QString target = dir.filePath("dangling-target.txt");
        QVERIFY(QFile::link(target, link));
        // No: nothing is written and the document stays unsaved.
        f.dialogs->saveAnswers = {link};
        f.dialogs->messageAnswers = {QMessageBox::No};
        f.w().saveFileClicked();
        QCOMPARE(f.dialogs->messages.size(), 1);
        QCOMPARE(f.dialogs->messages[0].text, link + QStringLiteral(" is a link to ") + target +
                                                  QStringLiteral(", which does not exist. Save the file there?"));
        QVERIFY(!QFileInfo::exists(target));
        QVERIFY(f.active()->Unsaved);
        // Yes: the target is written and the link stays.
        f.dialogs->saveAnswers = {link};
        f.dialogs->messageAnswers = {QMessageBox::Yes};
        f.w().saveFileClicked();
        // After Yes, the bytes go to the target and the link itself is still a symbolic link, not
        // a regular file.
        QCOMPARE(readFile(target), QByteArray("hello"));
        QVERIFY(QFileInfo(link).isSymLink());
        QVERIFY(!f.active()->Unsaved);
    }

    // Save all starts with the "*.txt|*.txt" dialog. Cancelling that first dialog stops the whole
    // run: only one dialog appears, and both documents stay unsaved.
    void saveAllCancelledOnTheFirstDialog() {
        WindowFixture f;
        f.type(QStringLiteral("a"));
        f.w().newDocumentClicked();
        f.type(QStringLiteral("b"));
        QVERIFY(f.enabled("saveAllButton"));
        f.w().saveAllClicked();
        QCOMPARE(f.dialogs->saves.size(), 1);
        QCOMPARE(f.dialogs->saves[0].filter, QStringLiteral("*.txt|*.txt"));
        QVERIFY(f.w().EditorAt(0)->Unsaved);
        QVERIFY(f.w().EditorAt(1)->Unsaved);
        QVERIFY(f.enabled("saveAllButton"));
    }

    // Answering Yes leads to a save dialog, which is cancelled here, so the close is abandoned.
    // The document being closed is also made active at index 0.
    void closingYesThenCancelKeepsTheDocument() {
        WindowFixture f;
        f.type(QStringLiteral("a"));
        f.w().newDocumentClicked();
        f.dialogs->messageAnswers = {QMessageBox::Yes};
        f.w().CloseDocument(f.w().PageNames[0]);
        QCOMPARE(f.tabs(), 2);
        QCOMPARE(f.dialogs->messages.last().text, QStringLiteral("Save the file?"));
        QVERIFY(f.w().EditorAt(0)->Unsaved);
        QCOMPARE(f.w().tabStrip->currentIndex(), 0);
        // No discards the changes and closes it.
        f.dialogs->messageAnswers = {QMessageBox::No};
        f.w().CloseDocument(f.w().PageNames[0]);
        QCOMPARE(f.tabs(), 1);
        QVERIFY(!f.enabled("closeOthersButton"));
    }

    // The only tab is clean, so closing it asks nothing and asks the program to end.
    void closingTheLastCleanTabEndsTheProgram() {
        WindowFixture f;
        f.w().closeCurDocActExecute();
        QVERIFY(f.dialogs->messages.isEmpty());
        QVERIFY(f.w().endRequested());
    }

    // Only the active third document has text, and that alone is enough for Close others to ask
    // once. Answering Yes closes the two clean tabs and keeps the active one.
    void closeOthersAsksEvenForTheActiveDocument() {
        WindowFixture f;
        f.w().newDocumentClicked();
        f.w().newDocumentClicked();
        f.type(QStringLiteral("keep"));
        f.dialogs->messageAnswers = {QMessageBox::Yes};
        f.w().closeOthersClicked();
        QCOMPARE(f.dialogs->messages.size(), 1);
        QCOMPARE(f.dialogs->messages[0].text, QStringLiteral("Some files have not been saved. Close anyway?"));
        QCOMPARE(f.tabs(), 1);
        QCOMPARE(f.w().Editors.size(), 1);
        QCOMPARE(f.active()->GetText(), QStringLiteral("keep"));
        QVERIFY(!f.enabled("closeOthersButton"));
        QVERIFY(!f.enabled("saveAllButton"));
    }

    // Enter at "Close anyway?" takes No, in every style: the work stays.
    void enterAtCloseAnywayKeepsTheWork_data() {
        // One row is added for each style the platform offers.
        QTest::addColumn<QString>("style");
        for (const QString& style : QStyleFactory::keys())
            QTest::newRow(qPrintable(style)) << style;
    }
    void enterAtCloseAnywayKeepsTheWork() {
        QFETCH(QString, style);
        const QString was = QApplication::style()->name();
        QApplication::setStyle(style);
        WindowFixture f;
        // Real message boxes replace the scripted ones. Pressing Enter therefore reaches whatever
        // button the box makes its default.
        f.w().setDialogs(std::make_unique<QtDialogs>());
        f.w().newDocumentClicked();
        f.w().newDocumentClicked();
        f.type(QStringLiteral("keep"));
        QString asked;
        // closeOthersClicked blocks inside the modal box, so this is queued before the call. It
        // checks again every 10 ms until the box is the active modal widget, then records its text
        // and presses Return.
        std::function<void()> pressEnter = [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box) {
                QTimer::singleShot(10, pressEnter);
                return;
            }
            asked = box->text();
            QTest::keyClick(box, Qt::Key_Return);
        };
        QTimer::singleShot(0, pressEnter);
        f.w().closeOthersClicked();
        // The style is restored before any comparison, so a failing check does not leave this
        // style in place for later rows.
        QApplication::setStyle(was);
        QCOMPARE(asked, QStringLiteral("Some files have not been saved. Close anyway?"));
        // All three tabs remain, which means Return must have chosen No.
        QCOMPARE(f.tabs(), 3);
        QCOMPARE(f.active()->GetText(), QStringLiteral("keep"));
    }

    void aFailedSaveKeepsTheOldBytesAndTheMark() {
        const QString p = writeFile(dir, "latin.txt", "plain ascii");
        WindowFixture f({p});
        // Choosing a code page for a file with a path asks whether to reload it.
        f.w().MenuEncClicks(QStringLiteral("iso-8859-1"));
        QCOMPARE(f.dialogs->messages.size(), 1); // reload question, answered Ok
        f.active()->SetCaret(TextPoint(0, 0));
        f.active()->InsertAtCaret(QString::fromUtf8("\u20ac")); // the euro sign is not in ISO-8859-1
        // tick lets pending work run before the save.
        f.tick();
        f.w().action("saveFileAct")->trigger();
        // The euro sign cannot be encoded, so the save fails. The file keeps its old bytes, a
        // critical message is shown and the '*' marker stays.
        QCOMPARE(readFile(p), QByteArray("plain ascii"));
        QCOMPARE(f.dialogs->messages.last().icon, QMessageBox::Critical);
        QVERIFY(f.active()->Unsaved);
        QCOMPARE(f.w().tabCaption(0), QStringLiteral("*latin.txt") + pad);
    }

    void encodingMenuReloadsInTheChosenCodePage() {
        const QString p = writeFile(dir, "cyr.txt", QByteArray("\xd0\x9f\xd1\x80\xd0\xb8", 6)); // "При" in UTF-8
        WindowFixture f({p});
        QCOMPARE(f.w().encodingLabel(), QStringLiteral("UTF-8"));
        // The six bytes are read again as CP1251, one character per byte, which gives the six
        // characters compared below. The question's caption must match the window title.
        f.dialogs->messageAnswers = {QMessageBox::Ok};
        f.w().MenuEncClicks(QStringLiteral("CP1251"));
        QCOMPARE(f.dialogs->messages.last().text, QStringLiteral("Encoding changed. Reload file in this encoding?"));
        QCOMPARE(f.dialogs->messages.last().caption, f.w().windowTitle());
        QCOMPARE(f.active()->GetText(), QString::fromUtf8("\u0420\u045f\u0421\u0402\u0420\u0451"));
        f.tick();
        QCOMPARE(f.w().encodingLabel(), QStringLiteral("CP1251"));
        // After the reload the document counts as unsaved, and UpdateDepth must return to 0.
        QVERIFY(f.active()->Unsaved);
        QCOMPARE(f.active()->UpdateDepth(), 0);
    }

    // The reload in another code page replaces unsaved edits, as one undo step: Ctrl+Z
    // brings back the text as it was typed, Ctrl+Y the reloaded one again.
    void encodingReloadIsOneUndoStep() {
        const QString p = writeFile(dir, "edited.txt", QByteArray("\xd0\x9f\xd1\x80\xd0\xb8", 6));
        WindowFixture f({p});
        // "new " is typed at the start, before the loaded text.
        f.type(QStringLiteral("new "));
        const QString typed = f.active()->GetText();
        QCOMPARE(typed, QString::fromUtf8("new \u041f\u0440\u0438"));
        f.dialogs->messageAnswers = {QMessageBox::Ok};
        f.w().MenuEncClicks(QStringLiteral("CP1251"));
        const QString reloaded = QString::fromUtf8("\u0420\u045f\u0421\u0402\u0420\u0451");
        QCOMPARE(f.active()->GetText(), reloaded);
        // Ctrl+Z and Ctrl+Y are sent as keys to the editor, and tick lets the change take effect.
        QTest::keyClick(f.active(), Qt::Key_Z, Qt::ControlModifier);
        f.tick();
        QCOMPARE(f.active()->GetText(), typed);
        QVERIFY(f.active()->Unsaved);
        QCOMPARE(f.w().tabCaption(0), QStringLiteral("*edited.txt") + pad);
        QTest::keyClick(f.active(), Qt::Key_Y, Qt::ControlModifier);
        f.tick();
        QCOMPARE(f.active()->GetText(), reloaded);
        QCOMPARE(f.w().encodingLabel(), QStringLiteral("CP1251"));
    }

    void aMarkWinsOverTheChosenEncoding() {
        // These bytes start with the UTF-16 LE byte order mark, and the label is expected to
        // reflect that.
        const QString p = writeFile(dir, "wide.txt", QByteArray("\xff\xfe" "a\0b\0", 6));
        WindowFixture f({p});
        f.tick();
        QCOMPARE(f.w().encodingLabel(), QStringLiteral("UTF-16 LE with BOM"));
        f.dialogs->messageAnswers = {QMessageBox::Ok};
        // When the file is reloaded after choosing CP1252, its mark still decides the decoding.
        // The text stays "ab" and the label does not change.
        f.w().MenuEncClicks(QStringLiteral("CP1252"));
        f.tick();
        QCOMPARE(f.active()->GetText(), QStringLiteral("ab"));
        QCOMPARE(f.w().encodingLabel(), QStringLiteral("UTF-16 LE with BOM"));
    }

    // With no file to reload, no question is asked. The chosen encoding is applied at the next
    // save, giving four bytes: the big-endian mark, then "A" as two bytes.
    void encodingOfAnUntitledDocumentAsksNothing() {
        WindowFixture f;
        f.w().MenuEncClicks(QStringLiteral("UTF-16 BE with BOM"));
        f.tick();
        QVERIFY(f.dialogs->messages.isEmpty());
        QCOMPARE(f.w().encodingLabel(), QStringLiteral("UTF-16 BE with BOM"));
        f.type(QStringLiteral("A"));
        const QString target = dir.filePath("be.txt");
        f.dialogs->saveAnswers = {target};
        f.w().saveFileClicked();
        QCOMPARE(readFile(target), QByteArray("\xfe\xff\x00\x41", 4));
    }

    // The top level holds ten Unicode entries, then a separator at index 10, then three submenus.
    // That puts "Europe" at index 11.
    void encodingMenuLayout() {
        WindowFixture f;
        QStringList top;
        for (QAction* a : f.w().mnuEnc->actions())
            top << (a->isSeparator() ? QStringLiteral("-") : a->text());
        QCOMPARE(top, (QStringList{"UTF-8", "UTF-8 with BOM", "UTF-16 LE", "UTF-16 LE with BOM", "UTF-16 BE",
                                   "UTF-16 BE with BOM", "UTF-32 LE", "UTF-32 LE with BOM", "UTF-32 BE",
                                   "UTF-32 BE with BOM", "-", "Europe", "Other", "Asian"}));
        QMenu* europe = f.w().mnuEnc->actions()[11]->menu();
        QCOMPARE(europe->actions().size(), 14);
        // A code page chosen from a submenu is shown upper-cased in the label.
        f.w().MenuEncClicks(QStringLiteral("iso-8859-2"));
        f.tick();
        QCOMPARE(f.w().encodingLabel(), QStringLiteral("ISO-8859-2"));
    }

    // The open button has no drop-down part until the recent list has an entry.
    void recentFilesKeepTheTwentyNewest() {
        WindowFixture f;
        QVERIFY(!f.w().button("openButton")->hasDropDownPart());
        QStringList paths;
        for (int i = 1; i <= 21; ++i)
            paths << writeFile(dir, QStringLiteral("r%1.txt").arg(i), "r");
        for (const QString& p : paths)
            f.w().OpenOrActivate(p);
        QVERIFY(f.w().button("openButton")->hasDropDownPart());
        const QStringList recent = f.w().RecentFiles();
        QCOMPARE(recent.size(), 20);
        QCOMPARE(recent.first(), paths.last());
        QCOMPARE(recent.last(), paths[1]);
        QCOMPARE(f.w().mnOpen->actions().size(), 20);
        // Closing a document moves its entry to the top.
        f.w().CloseDocument(f.w().PageNames[5]);
        QCOMPARE(f.w().RecentFiles().first(), paths[4]);
    }

    // Only p was ever in the recent list, so removing its vanished entry leaves the list empty.
    void aVanishedRecentFileIsReportedAndRemoved() {
        const QString p = writeFile(dir, "gone.txt", "g");
        WindowFixture f({p});
        f.w().newDocumentClicked();
        QFile::remove(p);
        f.w().mnItemClick(p);
        QCOMPARE(f.dialogs->messages.size(), 1);
        QCOMPARE(f.dialogs->messages[0].caption, QStringLiteral("Open file"));
        // The message puts "\r\n" between the sentence and the path.
        QCOMPARE(f.dialogs->messages[0].text, QStringLiteral("The following file does not exist:\r\n") + p);
        QVERIFY(f.w().RecentFiles().isEmpty());
    }

    void droppedFilesOpen() {
        const QString a = writeFile(dir, "d1.txt", "1");
        const QString b = writeFile(dir, "d2.txt", "2");
        WindowFixture f({a});
        // Dropping a path that is already open must not add a second tab for it. Only b opens, and
        // as the last file dropped it becomes active.
        f.w().FormDropFiles({a, b});
        QCOMPARE(f.tabs(), 2);
        QCOMPARE(f.active()->FilePath, b);
    }

    void tabSteppingWrapsAround() {
        WindowFixture f;
        f.w().newDocumentClicked();
        f.w().newDocumentClicked();
        // After two new documents the active index is 2. Stepping forward wraps to 0, and stepping
        // back wraps to 2 again.
        f.w().nextTabActExecute();
        QCOMPARE(f.w().tabStrip->currentIndex(), 0);
        f.w().prevTabActExecute();
        QCOMPARE(f.w().tabStrip->currentIndex(), 2);
    }

    void draggingATabMovesItsDocument() {
        WindowFixture f;
        f.w().newDocumentClicked();
        f.w().newDocumentClicked();
        const QStringList names = f.w().PageNames;
        QTabBar* bar = f.w().tabStrip->tabBar();
        const QPoint start = bar->tabRect(0).center();
        const QPoint end = bar->tabRect(2).center() + QPoint(5, 0);
        QTest::mousePress(bar, Qt::LeftButton, {}, start);
        // The first move goes just past the drag distance so that a drag starts. The events are
        // built by hand so that each move carries the held left button.
        for (const QPoint& p : {start + QPoint(QApplication::startDragDistance() + 2, 0), end}) {
            QMouseEvent move(QEvent::MouseMove, p, bar->mapToGlobal(p), Qt::NoButton, Qt::LeftButton,
                             Qt::NoModifier);
            QApplication::sendEvent(bar, &move);
        }
        QTest::mouseRelease(bar, Qt::LeftButton, {}, end);
        // Tab 0 is dropped past tab 2's centre, so it moves to the end. The pages, the editors and
        // their parent widgets must all follow the new order.
        QCOMPARE(f.w().PageNames, (QStringList{names[1], names[2], names[0]}));
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(f.w().tabStrip->widget(i)->objectName(), f.w().PageNames[i]);
            QCOMPARE(f.w().Editors[i]->parentWidget(), f.w().tabStrip->widget(i));
        }
        QCOMPARE(f.w().tabStrip->currentIndex(), 2);
        // The moved tab is "Untitled 1" at index 2. Typing must mark that tab and leave Editors[0]
        // clean.
        f.type(QStringLiteral("z"));
        QCOMPARE(f.w().tabCaption(2), QStringLiteral("*Untitled 1") + pad);
        QVERIFY(f.w().Editors[2]->Unsaved);
        QVERIFY(!f.w().Editors[0]->Unsaved);
    }

    void closeGlyphAndMiddleClickClose() {
        WindowFixture f;
        f.w().newDocumentClicked();
        f.w().newDocumentClicked();
        TabStrip* strip = f.w().tabStrip;
        QTabBar* bar = strip->tabBar();
        // Middle click on an inactive, unsaved tab: it is activated and asked about.
        f.w().EditorAt(0)->Unsaved = true;
        f.dialogs->messageAnswers = {QMessageBox::Cancel};
        QTest::mouseClick(bar, Qt::MiddleButton, {}, bar->tabRect(0).center());
        QCOMPARE(f.tabs(), 3);
        QCOMPARE(f.dialogs->messages.last().text, QStringLiteral("Save the file?"));
        QCOMPARE(strip->currentIndex(), 0);
        // Clearing the flag lets the following closes proceed without asking.
        f.w().EditorAt(0)->Unsaved = false;
        // A click on the active tab's glyph closes it; on its caption it does not.
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(0).center());
        QCOMPARE(f.tabs(), 3);
        const QString second = f.w().PageNames[1];
        // Only a click inside closeHitBox closes the tab. The former second tab then moves to the
        // front.
        QTest::mouseClick(bar, Qt::LeftButton, {}, strip->closeHitBox(0).center());
        QCOMPARE(f.tabs(), 2);
        QCOMPARE(f.w().PageNames.first(), second);
    }

    void deletedFileShowsTheTabNameInTheTitle() {
        const QString p = writeFile(dir, "del.txt", "d");
        WindowFixture f({p});
        f.w().newDocumentClicked();
        QFile::remove(p);
        f.w().prevTabActExecute();
        // Once the file is gone, the title shows only the tab name instead of the full path, and
        // the path buttons and Save As are disabled.
        QCOMPARE(f.w().windowTitle(), QStringLiteral("Tavolin v1.1 - [ del.txt ]"));
        QVERIFY(!f.enabled("copyPathButton"));
        QVERIFY(!f.enabled("saveAsButton"));
    }
};

// QTEST_MAIN runs each private slot in turn, and the moc include is needed for the Q_OBJECT class
// declared in this file.
QTEST_MAIN(TestFileCommands)
#include "tst_filecommands.moc"
