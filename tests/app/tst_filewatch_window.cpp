// Other programs' changes in the real window: a table of changes, each made to the
// file of a clean tab and of an edited one, checked by what the user sees (the text,
// the caret, the "*" of the caption and the bar in the tab); then the bar's buttons,
// undo of a reload, a file's return, the encoding of a reload and many files at once.
#include "app/platform.h"
#include "app/ribbon.h"
#include "documents/changebar.h"
#include "documents/filenames.h"
#include "journal/recorder.h"
#include "windowfixture.h"

#include <QAccessible>
#include <QPushButton>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

using namespace tavolin;

namespace {

using Kind = FileChangeBar::Kind;
constexpr int kPatience = 15000; // generous: a loaded machine is slow, never wrong

const QByteArray kInitial = "alpha\nbravo\ncharlie\n";
const QString kChangedQuestion = QStringLiteral(
    "The file has been changed by another program since it was opened. Overwrite it?");

QByteArray TextOf(VLSynEdit* ed) {
    const std::string_view t = ed->TextBytes();
    return QByteArray(t.data(), static_cast<qsizetype>(t.size()));
}

std::optional<Kind> BarOf(TfMain& w, VLSynEdit* ed) {
    FileChangeBar* bar = w.changeBar(ed);
    if (!bar || !bar->Showing())
        return std::nullopt;
    return bar->Showing();
}

bool Starred(TfMain& w, VLSynEdit* ed) {
    return w.tabCaption(w.tabStrip->indexOf(ed->parentWidget())).startsWith(QLatin1Char('*'));
}

void Rename(const QString& from, const QString& to) {
    QVERIFY(::rename(EncodeFileName(from).constData(), EncodeFileName(to).constData()) == 0);
}

void Append(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::Append));
    f.write(bytes);
}

void TouchLater(const QString& path) {
    struct stat st {};
    ::stat(EncodeFileName(path).constData(), &st);
    const struct timespec times[2] = {st.st_atim, {st.st_mtim.tv_sec + 2, st.st_mtim.tv_nsec}};
    ::utimensat(AT_FDCWD, EncodeFileName(path).constData(), times, 0);
}

// What another program does to a file.
struct Change {
    const char* name;
    std::function<void(const QString& path)> act;
    bool reloads = false;               // a clean tab then shows the file's new bytes
    TextPoint cleanCaret{2, 1};         // where the clean tab's caret is then
    bool cleanStarred = false;          // and whether its caption has "*"
    std::optional<Kind> cleanBar = {};  // and its bar
    std::optional<Kind> editedBar = {}; // the edited tab's bar ("*" always, text its own)
};

} // namespace

class TestFileWatchWindow : public QObject {
    Q_OBJECT
    QTemporaryDir dir;

private slots:
    void externalChanges() {
        const Change changes[] = {
            {.name = "append",
             .act = [](const QString& p) { Append(p, "delta\n"); },
             .reloads = true,
             .editedBar = Kind::Changed},
            {.name = "replace by rename",
             .act =
                 [this](const QString& p) {
                     const QString tmp =
                         writeFile(dir, QStringLiteral("incoming.tmp"), "alpha\nBRAVO\n");
                     Rename(tmp, p);
                 },
             .reloads = true,
             .editedBar = Kind::Changed},
            {.name = "truncate",
             .act =
                 [](const QString& p) {
                     QVERIFY(::truncate(EncodeFileName(p).constData(), 0) == 0);
                 },
             .reloads = true,
             .cleanCaret = {0, 0},
             .editedBar = Kind::Changed},
            {.name = "delete",
             .act = [](const QString& p) { QVERIFY(QFile::remove(p)); },
             .cleanStarred = true,
             .cleanBar = Kind::Gone,
             .editedBar = Kind::Gone},
            {.name = "move away",
             .act = [](const QString& p) { Rename(p, p + QStringLiteral(".moved")); },
             .cleanStarred = true,
             .cleanBar = Kind::Gone,
             .editedBar = Kind::Gone},
            {.name = "touch only",
             .act = [](const QString& p) { TouchLater(p); },
             .editedBar = std::nullopt},
            {.name = "same bytes rewritten",
             .act =
                 [](const QString& p) {
                     QFile f(p);
                     QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
                     f.write(kInitial);
                     f.close();
                     TouchLater(p);
                 },
             .editedBar = std::nullopt},
            {.name = "written continuously",
             .act =
                 [](const QString& p) {
                     for (int i = 0; i < 60; ++i) {
                         Append(p, "log line\n");
                         QTest::qWait(50); // the window runs meanwhile
                     }
                 },
             .reloads = true,
             .editedBar = Kind::Changed},
        };
        int n = 0;
        for (const Change& c : changes) {
            ++n;
            const QString clean = writeFile(dir, QStringLiteral("clean%1.txt").arg(n), kInitial);
            const QString edited = writeFile(dir, QStringLiteral("edited%1.txt").arg(n), kInitial);
            WindowFixture f({clean, edited});
            VLSynEdit* editedEd = f.active();
            editedEd->SetCaret(TextPoint(0, 0));
            f.type(QStringLiteral("X"));
            f.w().prevTabActExecute();
            VLSynEdit* cleanEd = f.active();
            QCOMPARE(cleanEd->FilePath, clean);
            cleanEd->SetCaret(TextPoint(2, 1));
            QTest::qWait(100); // the watches are armed

            c.act(clean);
            c.act(edited);
            const QByteArray cleanText = c.reloads ? readFile(clean) : kInitial;
            const auto settled = [&] {
                return TextOf(cleanEd) == cleanText && BarOf(f.w(), cleanEd) == c.cleanBar &&
                       Starred(f.w(), cleanEd) == c.cleanStarred &&
                       BarOf(f.w(), editedEd) == c.editedBar;
            };
            if (c.reloads || c.cleanBar || c.editedBar)
                QTRY_VERIFY2_WITH_TIMEOUT(settled(), c.name, kPatience);
            QTest::qWait(1500); // and nothing more happens
            QVERIFY2(settled(), c.name);
            QVERIFY2(cleanEd->Caret(0).pos == c.cleanCaret, c.name);
            QVERIFY2(cleanEd->Unsaved == c.cleanStarred, c.name);
            QVERIFY2(TextOf(editedEd) == "X" + kInitial, c.name);
            QVERIFY2(Starred(f.w(), editedEd) && editedEd->Unsaved, c.name);
            QVERIFY2(f.dialogs->messages.isEmpty(), c.name); // nothing asked
            if (c.editedBar)
                QVERIFY2(f.w().changeBar(editedEd)->Message() ==
                             FileNamePart(edited) +
                                 (c.editedBar == Kind::Gone
                                      ? QStringLiteral(" was deleted or moved by another program.")
                                      : QStringLiteral(" was changed by another program.")),
                         c.name);
        }
    }

    // The reload is one undo step: undo brings the old text back and marks the tab.
    void reloadIsOneUndoStep() {
        const QString p = writeFile(dir, QStringLiteral("undo.txt"), kInitial);
        WindowFixture f({p});
        VLSynEdit* ed = f.active();
        Append(p, "delta\n");
        QTRY_COMPARE_WITH_TIMEOUT(TextOf(ed), kInitial + "delta\n", kPatience);
        QVERIFY(!Starred(f.w(), ed));
        ed->undo();
        f.tick();
        QCOMPARE(TextOf(ed), kInitial);
        QVERIFY(Starred(f.w(), ed));
        QVERIFY(ed->Unsaved);
    }

    // Reload and Keep mine, by keyboard; Keep mine leaves the save's question.
    void barButtons() {
        const QString p = writeFile(dir, QStringLiteral("bar.txt"), kInitial);
        WindowFixture f({p});
        VLSynEdit* ed = f.active();
        f.type(QStringLiteral("mine "));
        Append(p, "theirs\n");
        QTRY_COMPARE_WITH_TIMEOUT(BarOf(f.w(), ed), std::optional<Kind>(Kind::Changed), kPatience);
        FileChangeBar* bar = f.w().changeBar(ed);
        QCOMPARE(bar->ReloadButton()->accessibleName().isEmpty()
                     ? bar->ReloadButton()->text().remove('&')
                     : bar->ReloadButton()->accessibleName(),
                 QStringLiteral("Reload"));
        QCOMPARE(bar->KeepButton()->text().remove('&'), QStringLiteral("Keep mine"));

        // The buttons' keys work in the active window, as the user's is.
        f.w().activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&f.w()));
        QTest::keyClick(ed, Qt::Key_R, Qt::AltModifier);
        QTRY_COMPARE(TextOf(ed), kInitial + "theirs\n");
        QVERIFY(!BarOf(f.w(), ed));
        QVERIFY(!Starred(f.w(), ed) && !ed->Unsaved);
        QCOMPARE(ed->Caret(0).pos, TextPoint(5, 0)); // where it was

        ed->SetCaret(TextPoint(0, 0));
        f.type(QStringLiteral("mine "));
        Append(p, "more\n");
        QTRY_COMPARE_WITH_TIMEOUT(BarOf(f.w(), ed), std::optional<Kind>(Kind::Changed), kPatience);
        QTest::keyClick(ed, Qt::Key_K, Qt::AltModifier);
        QTRY_VERIFY(!BarOf(f.w(), ed));
        QCOMPARE(TextOf(ed), "mine " + kInitial + "theirs\n");
        QVERIFY(Starred(f.w(), ed));
        f.dialogs->messageAnswers = {QMessageBox::No};
        f.w().action("saveFileAct")->trigger();
        QCOMPARE(f.dialogs->messages.size(), 1);
        QCOMPARE(f.dialogs->messages[0].text, kChangedQuestion);
        QCOMPARE(f.dialogs->messages[0].defaultButton, QMessageBox::No); // Enter overwrites nothing
        QCOMPARE(readFile(p), kInitial + "theirs\nmore\n");
    }

    // Tavolin's own saves raise nothing: a small one, and a large one written on a
    // worker while the window runs.
    void ownSaveRaisesNothing() {
        for (const qsizetype size : {qsizetype{20}, qsizetype{3} << 20}) {
            const QString p =
                writeFile(dir, QStringLiteral("own%1.txt").arg(size), QByteArray(size, 'a') + "\n");
            WindowFixture f({p});
            VLSynEdit* ed = f.active();
            ed->SetCaret(TextPoint(0, 0));
            f.type(QStringLiteral("mine"));
            f.w().action("saveFileAct")->trigger();
            QTRY_VERIFY(!ed->Unsaved);
            QTest::qWait(2000);
            QVERIFY(!BarOf(f.w(), ed));
            QVERIFY(!Starred(f.w(), ed));
            QVERIFY(f.dialogs->messages.isEmpty());
            QVERIFY(TextOf(ed).startsWith("mine"));
            ed->undo(); // the typing, not a reload
            QVERIFY(!TextOf(ed).startsWith("mine"));
        }
    }

    // The bar is an alert named by its message for assistive technology.
    void barIsAnAlert() {
        const QString p = writeFile(dir, QStringLiteral("alert.txt"), kInitial);
        WindowFixture f({p});
        VLSynEdit* ed = f.active();
        f.type(QStringLiteral("mine"));
        Append(p, "theirs\n");
        QTRY_COMPARE_WITH_TIMEOUT(BarOf(f.w(), ed), std::optional<Kind>(Kind::Changed), kPatience);
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(f.w().changeBar(ed));
        QVERIFY(a);
        QCOMPARE(a->role(), QAccessible::AlertMessage);
        QCOMPARE(a->text(QAccessible::Name),
                 QStringLiteral("alert.txt was changed by another program."));
        QStringList buttons;
        for (int i = 0; i < a->childCount(); ++i)
            if (a->child(i)->role() == QAccessible::Button)
                buttons << a->child(i)->text(QAccessible::Name);
        QCOMPARE(buttons, (QStringList{QStringLiteral("Reload"), QStringLiteral("Keep mine")}));
    }

    // A deleted file's tab keeps the rules of a path without a file; when the file
    // comes back with the same bytes the tab is clean again, with others it reloads.
    void fileGoneAndBack() {
        const QString p = writeFile(dir, QStringLiteral("back.txt"), kInitial);
        WindowFixture f({p});
        VLSynEdit* ed = f.active();
        QVERIFY(QFile::remove(p));
        QTRY_COMPARE_WITH_TIMEOUT(BarOf(f.w(), ed), std::optional<Kind>(Kind::Gone), kPatience);
        QVERIFY(ed->Unsaved && Starred(f.w(), ed));
        for (const char* name : {"saveAsButton", "copyPathButton", "openFolderButton"})
            QVERIFY2(!f.enabled(name), name);
        QCOMPARE(f.w().windowTitle(), kTitlePrefix + QStringLiteral("back.txt") + kTitleSuffix);

        writeFile(dir, QStringLiteral("back.txt"), kInitial);
        QTRY_VERIFY_WITH_TIMEOUT(!BarOf(f.w(), ed), kPatience);
        QVERIFY(!ed->Unsaved && !Starred(f.w(), ed));
        QVERIFY(f.enabled("copyPathButton"));

        QVERIFY(QFile::remove(p));
        QTRY_COMPARE_WITH_TIMEOUT(BarOf(f.w(), ed), std::optional<Kind>(Kind::Gone), kPatience);
        writeFile(dir, QStringLiteral("back.txt"), "other\n");
        QTRY_COMPARE_WITH_TIMEOUT(TextOf(ed), QByteArray("other\n"), kPatience);
        QVERIFY(!BarOf(f.w(), ed));
        QVERIFY(!ed->Unsaved && !Starred(f.w(), ed));

        // Gone while edited: the return of other bytes asks through the bar.
        f.type(QStringLiteral("mine"));
        QVERIFY(QFile::remove(p));
        QTRY_COMPARE_WITH_TIMEOUT(BarOf(f.w(), ed), std::optional<Kind>(Kind::Gone), kPatience);
        writeFile(dir, QStringLiteral("back.txt"), "third\n");
        QTRY_COMPARE_WITH_TIMEOUT(BarOf(f.w(), ed), std::optional<Kind>(Kind::Changed), kPatience);
        QCOMPARE(TextOf(ed), QByteArray("mineother\n"));

        // A save of a gone file goes through the save dialog.
        QVERIFY(QFile::remove(p));
        QTRY_COMPARE_WITH_TIMEOUT(BarOf(f.w(), ed), std::optional<Kind>(Kind::Gone), kPatience);
        const QString elsewhere = dir.filePath(QStringLiteral("saved-elsewhere.txt"));
        f.dialogs->saveAnswers = {elsewhere};
        f.w().action("saveFileAct")->trigger();
        QCOMPARE(f.dialogs->saves.size(), 1);
        QCOMPARE(readFile(elsewhere), QByteArray("mineother\n"));
        QVERIFY(!BarOf(f.w(), ed));
    }

    // A reload reads in the encoding last read: a chosen one stays, a detected one is
    // detected again.
    void reloadKeepsTheEncodingRule() {
        const QString chosen =
            writeFile(dir, QStringLiteral("chosen.txt"), "\xd0\x9f\xd1\x80\xd0\xb8");
        WindowFixture f({chosen});
        VLSynEdit* ed = f.active();
        f.dialogs->messageAnswers = {QMessageBox::Ok};
        f.w().MenuEncClicks(QStringLiteral("CP1251"));
        f.tick();
        f.w().action("saveFileAct")->trigger(); // clean again, in CP1251
        QVERIFY(!ed->Unsaved);
        writeFile(dir, QStringLiteral("chosen.txt"), "\xd0\x9c\xd0\xb8\xd1\x80"); // "Мир" in UTF-8
        QTRY_COMPARE_WITH_TIMEOUT(
            ed->GetText(), QString::fromUtf8("\u0420\u045a\u0420\u0451\u0421\u0402"), kPatience);
        QCOMPARE(ed->GetEncodingName(), QStringLiteral("cp1251"));

        const QString detected = writeFile(dir, QStringLiteral("detected.txt"), "abc\n");
        f.w().OpenOrActivate(detected);
        VLSynEdit* ed2 = f.active();
        writeFile(dir, QStringLiteral("detected.txt"), QByteArray("\xff\xfe\x1f\x04\x40\x04", 6));
        QTRY_COMPARE_WITH_TIMEOUT(ed2->GetText(), QString::fromUtf8("\u041f\u0440"), kPatience);
        QCOMPARE(ed2->GetEncodingName(), QStringLiteral("UTF-16 LE with BOM"));
    }

    // Tabs restored from the journal hold unsaved text: a file changed since gets the
    // bar, never a silent reload; an unchanged one gets nothing.
    void restoredTabsGetTheBar() {
        const QString folder = dir.filePath(QStringLiteral("state"));
        const QString changed = writeFile(dir, QStringLiteral("restored-changed.txt"), kInitial);
        const QString same = writeFile(dir, QStringLiteral("restored-same.txt"), kInitial);
        const auto start = [&](const QStringList& args) {
            auto w = std::make_unique<TfMain>(args);
            w->setDialogs(std::make_unique<ScriptedDialogs>());
            w->enableRecovery(folder.toStdString());
            QSignalSpy started(w.get(), &TfMain::startedUp);
            w->show();
            if (started.isEmpty())
                started.wait(20000);
            return w;
        };
        {
            auto a = start({changed, same});
            QTest::keyClicks(a->EditorAt(0), QStringLiteral("mine "));
            a->nextTabActExecute();
            QTest::keyClicks(a->EditorAt(1), QStringLiteral("mine "));
            a->recorder()->Flush();
        } // ends as a kill would
        Append(changed, "theirs\n");
        auto b = start({});
        QTRY_COMPARE(b->DocumentCount(), 2);
        VLSynEdit* changedEd = b->EditorAt(0);
        VLSynEdit* sameEd = b->EditorAt(1);
        QCOMPARE(changedEd->FilePath, changed);
        QTRY_COMPARE_WITH_TIMEOUT(BarOf(*b, changedEd), std::optional<Kind>(Kind::Changed),
                                  kPatience);
        QTest::qWait(1500);
        QCOMPARE(TextOf(changedEd), "mine " + kInitial);
        QVERIFY(!BarOf(*b, sameEd));
        QCOMPARE(TextOf(sameEd), "mine " + kInitial);
        QVERIFY(changedEd->Unsaved && sameEd->Unsaved);
    }

    // A checkout that rewrites 200 open files: clean tabs reload, the edited one gets
    // its bar, and nothing asks.
    void manyFilesAtOnce() {
        QStringList paths;
        for (int i = 0; i < 200; ++i)
            paths << writeFile(dir, QStringLiteral("many%1.txt").arg(i), kInitial);
        const QString edited = writeFile(dir, QStringLiteral("many-edited.txt"), kInitial);
        WindowFixture f(paths + QStringList{edited});
        VLSynEdit* editedEd = f.active();
        f.type(QStringLiteral("X"));
        QTest::qWait(200);
        for (const QString& p : paths + QStringList{edited})
            writeFile(dir, FileNamePart(p), "checked out\n");
        QTRY_VERIFY_WITH_TIMEOUT(BarOf(f.w(), editedEd) == Kind::Changed, kPatience);
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                for (int i = 0; i < 200; ++i)
                    if (TextOf(f.w().EditorAt(i)) != "checked out\n")
                        return false;
                return true;
            }(),
            kPatience);
        for (int i = 0; i < 200; ++i) {
            VLSynEdit* ed = f.w().EditorAt(i);
            QVERIFY(!ed->Unsaved && !Starred(f.w(), ed) && !BarOf(f.w(), ed));
        }
        QVERIFY(f.dialogs->messages.isEmpty());
    }
};

QTEST_MAIN(TestFileWatchWindow)
#include "tst_filewatch_window.moc"
