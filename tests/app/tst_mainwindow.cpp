// The main window: start-up, new documents, captions, the status line, the title and
// the command-availability rules.
#include "app/platform.h"
#include "app/ribbon.h"
#include "windowfixture.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QTabBar>

using namespace tavolin;

namespace {
const QString pad(12, QLatin1Char(' '));

// Selects by byte offsets: "rect CARET,ANCHOR" for a rectangle, else "CARET,ANCHOR"
// ranges separated by ';', one selection each.
void select(VLSynEdit* ed, const QString& selections) {
    // A rectangle is given as "rect CARET,ANCHOR": mid(5) drops the "rect " prefix, so "rect 7,1"
    // on "abc\r\ndef" puts the anchor at byte 1 (before 'b') and the caret at byte 7 (before 'f'),
    // which covers the column holding 'b' and 'e'.
    if (selections.startsWith(QLatin1String("rect "))) {
        const QStringList ends = selections.mid(5).split(QLatin1Char(','));
        ed->SendScintilla(QsciScintillaBase::SCI_SETSELECTIONMODE,
                          QsciScintillaBase::SC_SEL_RECTANGLE);
        ed->SendScintilla(QsciScintillaBase::SCI_SETRECTANGULARSELECTIONANCHOR,
                          ends[1].toLong());
        ed->SendScintilla(QsciScintillaBase::SCI_SETRECTANGULARSELECTIONCARET,
                          ends[0].toLong());
        return;
    }
    // Ranges are "CARET,ANCHOR" pairs split on ';'. The first one uses SCI_SETSELECTION, which
    // replaces whatever was selected, and each later one is added with SCI_ADDSELECTION. For
    // example, "3,0;18,14" on "one two three four" selects "one" and "four".
    const QStringList ranges = selections.split(QLatin1Char(';'));
    for (int i = 0; i < ranges.size(); ++i) {
        const QStringList ends = ranges[i].split(QLatin1Char(','));
        ed->SendScintilla(i == 0 ? QsciScintillaBase::SCI_SETSELECTION
                                 : QsciScintillaBase::SCI_ADDSELECTION,
                          ends[0].toULong(), ends[1].toLong());
    }
}
} // namespace

// Each private slot is a separate test, and each one builds a fresh WindowFixture, so no state
// carries from one test to the next.
class TestMainWindow : public QObject {
    Q_OBJECT
private slots:
    // Checks the state of a fresh window: one tab, a caption with a leading space (no unsaved
    // mark) plus the padding, the status line at zero, and NewDocReady set so that "New" is
    // accepted.
    void startsWithOneUntitledDocument() {
        WindowFixture f;
        QCOMPARE(f.tabs(), 1);
        QCOMPARE(f.w().tabCaption(0), QStringLiteral(" Untitled 1") + pad);
        QCOMPARE(f.w().windowTitle(), QStringLiteral("Tavolin v1.1 - [ Untitled 1 ]"));
        QCOMPARE(f.w().PageNames.size(), 1);
        QCOMPARE(f.w().PageNames.first().size(), 14);
        QCOMPARE(f.w().statusText(),
                 QStringLiteral("  Line: 1   |   Col: 1   |   Length: 0   |   Selected: 0   |   Zoom: 100%"));
        QCOMPARE(f.w().pos(), QPoint(350, 250));
        QCOMPARE(f.w().encodingLabel(), QStringLiteral("UTF-8"));
        QVERIFY(f.w().NewDocReady);
    }

    // Untitled numbers come from a counter that only grows. Closing "Untitled 3" (tab 2) and then
    // clicking New gives "Untitled 5" at tab 3, not a reused 3.
    void newDocumentsAreNumberedAndNeverReused() {
        WindowFixture f;
        for (int i = 0; i < 3; ++i)
            f.w().newDocumentClicked();
        QCOMPARE(f.tabs(), 4);
        for (int i = 1; i <= 4; ++i)
            QCOMPARE(f.w().tabCaption(i - 1), QStringLiteral(" Untitled %1").arg(i) + pad);
        QCOMPARE(f.w().PageNames.last().size(), 15);
        QCOMPARE(f.w().tabStrip->currentIndex(), 3);
        // Invariant: entry i of the registries is the document of tab i.
        for (int i = 0; i < f.tabs(); ++i)
            QCOMPARE(f.w().tabStrip->widget(i)->objectName(), f.w().PageNames[i]);
        // CloseDocument takes the page name, not the tab index, so the registry entry for tab 2 is
        // looked up by name.
        f.w().CloseDocument(f.w().PageNames[2]);
        f.w().newDocumentClicked();
        QCOMPARE(f.w().tabCaption(3), QStringLiteral(" Untitled 5") + pad);
    }

    // While NewDocReady is false, newDocumentClicked does nothing: no tab is added and
    // UntitledCount stays at 1.
    void newIsIgnoredWhileADocumentIsBeingCreated() {
        WindowFixture f;
        f.w().NewDocReady = false;
        f.w().newDocumentClicked();
        QCOMPARE(f.tabs(), 1);
        QCOMPARE(f.w().UntitledCount, 1);
    }

    // The leading space of the caption becomes '*' on the first change, and later typing does not
    // add a second mark.
    void typingMarksTheDocumentOnce() {
        WindowFixture f;
        f.type(QStringLiteral("a"));
        QCOMPARE(f.w().tabCaption(0), QStringLiteral("*Untitled 1") + pad);
        QVERIFY(f.active()->Unsaved);
        f.type(QStringLiteral("bc"));
        QCOMPARE(f.w().tabCaption(0), QStringLiteral("*Untitled 1") + pad);
        // The title never shows the mark.
        f.w().UpdateTitle();
        QCOMPARE(f.w().windowTitle(), QStringLiteral("Tavolin v1.1 - [ Untitled 1 ]"));
    }

    // Each button state is checked after f.tick(). With no text, all of the text buttons are off
    // and "New" has no drop-down part. One typed character turns them on, but cut stays off until
    // something is selected.
    void buttonsFollowTheText() {
        WindowFixture f;
        f.tick();
        const char* textButtons[] = {"saveButton", "selectAllButton", "textButton", "bulletsButton",
                                     "removeButton", "findButton", "replaceButton", "goToLineButton"};
        for (const char* b : textButtons)
            QVERIFY2(!f.enabled(b), b);
        QVERIFY(!f.w().button("newButton")->hasDropDownPart());
        QVERIFY(!f.enabled("cutButton"));
        f.type(QStringLiteral("x"));
        for (const char* b : textButtons)
            QVERIFY2(f.enabled(b), b);
        QVERIFY(f.w().button("newButton")->hasDropDownPart());
        QVERIFY(!f.enabled("cutButton"));
        f.w().selectAllClicked(); // select all
        f.tick();
        QVERIFY(f.enabled("cutButton"));
        QVERIFY(f.enabled("copyButton"));
        // Select-all over the single typed "x" counts one selected character.
        QCOMPARE(f.w().StatusSelected, QStringLiteral("1"));
    }

    // A clipboard made only of whitespace (space, tab, CR, LF) leaves Paste off, while " x " with
    // one visible character turns it on.
    void pasteFollowsTheClipboard() {
        WindowFixture f;
        QApplication::clipboard()->setText(QStringLiteral(" \t\r\n"));
        f.w().UpdateStatus();
        f.tick();
        QVERIFY(!f.enabled("pasteButton"));
        QApplication::clipboard()->setText(QStringLiteral(" x "));
        f.w().UpdateStatus();
        f.tick();
        QVERIFY(f.enabled("pasteButton"));
    }

    // Reads() counts clipboard reads. Five caret moves, each with UpdateStatus and a tick, must
    // leave it unchanged. A new clipboard content must raise it by exactly one and refresh the
    // Paste state.
    void clipboardIsReadOncePerChange() {
        // Another program may own a large clipboard: caret moves must not read it.
        WindowFixture f;
        f.type(QStringLiteral("some text"));
        QApplication::clipboard()->setText(QStringLiteral("x"));
        f.w().UpdateStatus();
        f.tick();
        const int reads = f.w().clipboard->Reads();
        for (int column = 0; column < 5; ++column) {
            f.active()->SetCaret(TextPoint(column, 0));
            f.w().UpdateStatus();
            f.tick();
        }
        QCOMPARE(f.w().clipboard->Reads(), reads);
        QVERIFY(f.enabled("pasteButton"));
        QApplication::clipboard()->setText(QStringLiteral(" "));
        f.w().UpdateStatus();
        f.tick();
        QCOMPARE(f.w().clipboard->Reads(), reads + 1);
        QVERIFY(!f.enabled("pasteButton"));
    }

    // The clipboard column holds the selected texts joined with nothing between them, in selection
    // order. A rectangle cut puts CR LF after every row, including the last.
    void cutAndCopyTakeEverySelection_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>(
            "selections"); // "caret,anchor;..." in bytes, or "rect caret,anchor"
        QTest::addColumn<bool>("cut");
        QTest::addColumn<QString>("clipboard");
        QTest::addColumn<QByteArray>("after");
        // Cutting 0-3 ("one") and 14-18 ("four") from "one two three four" leaves " two three ".
        QTest::newRow("cut two selections") << QByteArray("one two three four") << "3,0;18,14"
                                            << true << "onefour" << QByteArray(" two three ");
        QTest::newRow("copy two selections")
            << QByteArray("one two three four") << "3,0;18,14" << false << "onefour"
            << QByteArray("one two three four");
        QTest::newRow("copy keeps CR LF")
            << QByteArray("a\r\nb\r\n") << "0,6" << false << "a\r\nb\r\n"
            << QByteArray("a\r\nb\r\n");
        QTest::newRow("cut keeps CR LF")
            << QByteArray("a\r\nb\r\nc") << "0,6" << true << "a\r\nb\r\n"
            << QByteArray("c");
        QTest::newRow("cut a rectangle")
            << QByteArray("abc\r\ndef") << "rect 7,1" << true << "b\r\ne\r\n"
            << QByteArray("ac\r\ndf");
    }
    // The clipboard is set to "before" first, so a cut or copy that put nothing there would show
    // up as a mismatch. Unsaved must equal cut, because a copy never changes the text.
    void cutAndCopyTakeEverySelection() {
        QFETCH(QByteArray, text);
        QFETCH(QString, selections);
        QFETCH(bool, cut);
        QFETCH(QString, clipboard);
        QFETCH(QByteArray, after);
        WindowFixture f;
        f.w().userOptions.multiCarets = true;
        VLSynEdit* ed = f.active();
        ed->SetOptCaretManyAllowed(true);
        ed->SetTextBytes(text.toStdString());
        // Windows line ends are set so that the rectangle cut joins its rows with CR LF.
        ed->SetDefaultLineEnd(cEndWin);
        select(ed, selections);
        QApplication::clipboard()->setText(QStringLiteral("before"));
        if (cut)
            f.w().cutClicked();
        else
            f.w().copyClicked();
        QCoreApplication::processEvents();
        QCOMPARE(QApplication::clipboard()->text(), clipboard);
        QCOMPARE(QByteArray(ed->TextBytes().data(), qsizetype(ed->TextBytes().size())), after);
        QCOMPARE(ed->Unsaved, cut);
    }

    // Each row gives the text and its selections, in bytes, in the same format that select()
    // reads.
    void windowStateChangeKeepsCaretsAndSelections_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("selections"); // as above, in bytes
        QTest::newRow("a selection") << "abcdef"
                                     << "4,2";
        QTest::newRow("a selection at the start") << "abcdef"
                                                  << "0,3";
        QTest::newRow("caret on the empty last line") << "abc\n"
                                                      << "4,4";
        QTest::newRow("caret at the start") << "abc"
                                            << "0,0";
        QTest::newRow("several selections") << "one two three"
                                            << "3,0;5,4;13,8";
        QTest::newRow("a rectangle") << "abc\ndef\nghi"
                                     << "rect 10,1";
    }
    // Moves focus to the tab bar and then maximises the window. After the refocus has run, the
    // carets and selections (including whether they are rectangular), and focus on the editor,
    // must all be as before.
    void windowStateChangeKeepsCaretsAndSelections() {
        QFETCH(QString, text);
        QFETCH(QString, selections);
        WindowFixture f;
        f.w().userOptions.multiCarets = true;
        VLSynEdit* ed = f.active();
        ed->SetOptCaretManyAllowed(true);
        ed->ReplaceText(text);
        select(ed, selections);
        // Formats each caret as "column,line-endcolumn,endline", with -1,-1 when the caret has no
        // selection end, so that two snapshots compare as plain strings.
        const auto carets = [ed] {
            QStringList out;
            for (const CaretInfo& c : ed->Carets())
                out << QStringLiteral("%1,%2-%3,%4")
                           .arg(c.pos.column.value)
                           .arg(c.pos.line.value)
                           .arg(c.selEnd ? c.selEnd->column.value : -1)
                           .arg(c.selEnd ? c.selEnd->line.value : -1);
            return out.join(QLatin1Char(';'));
        };
        const QString before = carets();
        const long rectangular = ed->SendScintilla(QsciScintillaBase::SCI_SELECTIONISRECTANGLE);
        // Focus is taken off the editor first, so the check that it is the focus widget afterwards
        // shows the window put it back.
        f.w().tabStrip->tabBar()->setFocus();
        f.w().showMaximized();
        // Waits until the window has scheduled its refocus; the tick and processEvents below let
        // it run, after which RefocusPending must be clear again.
        QTRY_VERIFY(f.w().RefocusPending);
        f.tick();
        QCoreApplication::processEvents();
        QCOMPARE(carets(), before);
        QCOMPARE(ed->SendScintilla(QsciScintillaBase::SCI_SELECTIONISRECTANGLE), rectangular);
        QCOMPARE(f.w().focusWidget(), ed);
        QVERIFY(!f.w().RefocusPending);
    }

    // One unsaved document is not enough for "Save all"; it turns on only once a second document
    // is also unsaved.
    void saveAllNeedsTwoUnsavedDocuments() {
        WindowFixture f;
        f.type(QStringLiteral("a"));
        QVERIFY(!f.enabled("saveAllButton"));
        f.w().newDocumentClicked();
        f.type(QStringLiteral("b"));
        QVERIFY(f.enabled("saveAllButton"));
    }

    // Length is counted in UTF-16 units: "ab\nc" is 4 with the newline counted as one, and "a"
    // followed by an astral character is 3 because that character takes two units.
    void statusLine_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("length");
        QTest::newRow("two lines") << "ab\nc" << "4";
        QTest::newRow("astral counts two") << QString::fromUtf8("a\U0001F600") << "3";
    }
    void statusLine() {
        QFETCH(QString, text);
        QFETCH(QString, length);
        WindowFixture f;
        f.active()->ReplaceText(text);
        f.w().UpdateStatus();
        QCOMPARE(f.w().StatusLength, length);
    }

    void statusShowsTheLastOfTheFirstFiveCarets() {
        WindowFixture f;
        f.w().userOptions.multiCarets = true;
        f.active()->SetOptCaretManyAllowed(true);
        f.active()->ReplaceText(QStringLiteral("1\n2\n3\n4\n5\n6\n7\n"));
        VLSynEdit* ed = f.active();
        // Seven carets, one at the start of each line.
        ed->SetCaret(TextPoint(0, 0));
        // SCI_ADDSELECTION is given the same position for caret and anchor, so each added
        // selection is an empty caret at the start of its line.
        for (int line = 1; line < 7; ++line)
            ed->SendScintilla(QsciScintillaBase::SCI_ADDSELECTION,
                              ed->SendScintilla(QsciScintillaBase::SCI_POSITIONFROMLINE, line),
                              ed->SendScintilla(QsciScintillaBase::SCI_POSITIONFROMLINE, line));
        QCOMPARE(ed->CaretCount(), 7);
        f.w().UpdateStatus();
        QVERIFY2(f.w().statusText().startsWith(QStringLiteral("  Line: 5   |   Col: 1")),
                 qPrintable(f.w().statusText()));
    }

    // A window with nothing unsaved closes without a question. With unsaved text, the first answer
    // (No) makes close return false and keeps the tab, after exactly one "File not saved" message;
    // the second answer (Yes) lets the next close go ahead.
    void closingAsksOnlyWithUnsavedDocuments() {
        {
            WindowFixture f;
            QVERIFY(f.w().close());
            QVERIFY(f.dialogs->messages.isEmpty());
        }
        WindowFixture f;
        f.type(QStringLiteral("a"));
        f.dialogs->messageAnswers = {QMessageBox::No, QMessageBox::Yes};
        QVERIFY(!f.w().close());
        QCOMPARE(f.tabs(), 1);
        QCOMPARE(f.dialogs->messages.size(), 1);
        QCOMPARE(f.dialogs->messages[0].caption, QStringLiteral("File not saved"));
        QCOMPARE(f.dialogs->messages[0].text, QStringLiteral("Some files have not been saved. Close anyway?"));
        QVERIFY(f.w().close());
    }

    // The hide action hides only the ribbon, and the tab strip stays shown; a second trigger
    // brings the ribbon back.
    void f11TogglesTheRibbon() {
        WindowFixture f;
        QVERIFY(f.w().ribbonBar->isVisible());
        f.w().action("hideTabsAct")->trigger();
        QVERIFY(!f.w().ribbonBar->isVisible());
        QVERIFY(f.w().tabStrip->isVisible());
        f.w().action("hideTabsAct")->trigger();
        QVERIFY(f.w().ribbonBar->isVisible());
    }

    // After a tick, "Save file" and "Save as" are disabled on an empty untitled document, so
    // triggering their actions must not open a save dialog.
    void keysOfDisabledButtonsDoNothing() {
        WindowFixture f;
        f.tick();
        f.w().action("saveFileAct")->trigger(); // "Save file" is disabled: no dialog
        QVERIFY(f.dialogs->saves.isEmpty());
        f.w().action("saveFileAsAct")->trigger();
        QVERIFY(f.dialogs->saves.isEmpty());
    }

    // An action may carry several keys, so each entry checks only that the key is among its
    // shortcuts. zoomDef has both plain and keypad Ctrl+0, zoomIn has Ctrl+= and Ctrl++, and
    // nextTabAct has Ctrl+Tab, Ctrl+PageDown and Ctrl+Alt+Right.
    void shortcutsOfTheActionTable() {
        WindowFixture f;
        const QList<std::pair<const char*, QKeySequence>> keys = {
            {"newDoc", QKeySequence(Qt::CTRL | Qt::Key_N)},
            {"saveAllAct", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::ALT | Qt::Key_S)},
            {"zoomDef", QKeySequence(QKeyCombination(Qt::ControlModifier | Qt::KeypadModifier, Qt::Key_0))},
            {"nextTabAct", QKeySequence(Qt::CTRL | Qt::Key_Tab)},
            {"hideTabsAct", QKeySequence(Qt::Key_F11)},
            {"saveFileAsAct", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S)},
            {"nextTabAct", QKeySequence(Qt::CTRL | Qt::Key_PageDown)},
            {"prevTabAct", QKeySequence(Qt::CTRL | Qt::Key_PageUp)},
            {"findPrevious", QKeySequence(Qt::SHIFT | Qt::Key_F3)},
            {"quitAct", QKeySequence(Qt::CTRL | Qt::Key_Q)},
            {"zoomDef", QKeySequence(Qt::CTRL | Qt::Key_0)},
            {"zoomIn", QKeySequence(Qt::CTRL | Qt::Key_Equal)},
            {"zoomIn", QKeySequence(Qt::CTRL | Qt::Key_Plus)},
            {"zoomOut", QKeySequence(Qt::CTRL | Qt::Key_Minus)},
        };
        for (const auto& [name, key] : keys)
            QVERIFY2(f.w().action(name)->shortcuts().contains(key), name);
        QVERIFY(f.w()
                    .action("nextTabAct")
                    ->shortcuts()
                    .contains(QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_Right)));
    }

    // Records the first action seen for each key and fails on a second one, naming both. It runs
    // after typing, so actions that exist only with the drop-down are counted too.
    void noTwoCommandsShareAKey() {
        // Two shortcuts with one key are ambiguous, and neither runs.
        WindowFixture f;
        f.type(QStringLiteral("x")); // "New" gets its drop-down menu
        QVERIFY(f.w().button("newButton")->hasDropDownPart());
        QHash<QKeySequence, QString> owner;
        for (QAction* a : f.w().findChildren<QAction*>()) {
            for (const QKeySequence& key : a->shortcuts()) {
                QVERIFY2(!owner.contains(key),
                         qPrintable(key.toString() + QStringLiteral(": ") + owner.value(key) +
                                    QStringLiteral(" and ") + a->objectName()));
                owner.insert(key, a->objectName());
            }
        }
        // Ctrl+Alt+N must be owned by some action once the drop-down is there.
        QVERIFY(owner.contains(QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_N)));
    }

    // ChangeZoom clamps the scale to 100..500: 40 becomes 100 and 510 becomes 500.
    void zoomButtonsSetTheScale() {
        WindowFixture f;
        f.w().zoomTo(250);
        QVERIFY(f.w().statusText().endsWith(QStringLiteral("Zoom: 250%")));
        f.active()->SetOptScaleFont(40);
        f.w().ChangeZoom(f.active());
        QCOMPARE(f.active()->OptScaleFont(), 100);
        f.active()->SetOptScaleFont(510);
        f.w().ChangeZoom(f.active());
        QCOMPARE(f.active()->OptScaleFont(), 500);
        // The zoom keys step as the wheel does, a notch at a time, within 100 to 500 %.
        struct Step {
            int from;
            const char* action;
            int to;
        };
        // Each step sets the scale, triggers the action and expects the clamped result, for
        // example 495 + 10 gives 500, 105 - 10 gives 100, and any scale resets to 100 with
        // zoomDef. The status line must show the new value.
        for (const Step& s : {Step{.from = 100, .action = "zoomIn", .to = 110},
                              Step{.from = 495, .action = "zoomIn", .to = 500},
                              Step{.from = 500, .action = "zoomIn", .to = 500},
                              Step{.from = 250, .action = "zoomOut", .to = 240},
                              Step{.from = 105, .action = "zoomOut", .to = 100},
                              Step{.from = 100, .action = "zoomOut", .to = 100},
                              Step{.from = 370, .action = "zoomDef", .to = 100}}) {
            f.active()->SetOptScaleFont(s.from);
            f.w().action(s.action)->trigger();
            QCOMPARE(f.active()->OptScaleFont(), s.to);
            QVERIFY(f.w().statusText().endsWith(QStringLiteral("Zoom: %1%").arg(s.to)));
        }
    }

    // The shortcuts list is shown as a single message box with the Information icon and the
    // "ShortCuts list" caption.
    void shortcutsListBox() {
        WindowFixture f;
        f.w().shortcutsListClicked();
        QCOMPARE(f.dialogs->messages.size(), 1);
        QCOMPARE(f.dialogs->messages[0].caption, QStringLiteral("ShortCuts list"));
        QCOMPARE(f.dialogs->messages[0].icon, QMessageBox::Information);
    }

    // At least 23 ribbon buttons must exist, and each must expose its caption as its accessible
    // name.
    void everyButtonHasItsCaptionAsAccessibleName() {
        WindowFixture f;
        const auto buttons = f.w().ribbonBar->findChildren<RibbonButton*>();
        QVERIFY(buttons.size() >= 23);
        for (RibbonButton* b : buttons)
            QCOMPARE(b->accessibleName(), b->caption());
    }
};

// QTEST_MAIN builds the application and runs every private slot of TestMainWindow in declaration
// order, with the _data slots feeding their rows to the test of the same name.
QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
