// The find window with the real main window, headless: opening, the mode switch,
// default buttons, the handlers' messages, find next and go to line.
#include "app/ribbon.h"
#include "documents/tabstrip.h"
#include "search/find.h"
#include "search/finder.h"
#include "windowfixture.h"

#include <QAccessible>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>

namespace tavolin {

// Drives the find window through a real main window in a WindowFixture, clicking its buttons and
// checking the active editor's caret and text, the count label, and the messages and number
// prompts gathered in f.dialogs. Each slot builds its own fixture, so nothing passes from one test
// to the next.
class TestFindWindow : public QObject {
    Q_OBJECT

    static void setText(WindowFixture& f, const QString& text) {
        // Replaces the whole text of the active editor, not just the selection.
        f.active()->ReplaceText(text);
        // Tells the main window that the document changed and then ticks, so state that hangs on
        // the text follows it before the test goes on; keysFollowTheButtons and goToLine depend on
        // this for their on and off checks.
        f.w().ChangeEvent(f.active());
        f.tick();
    }
    static QString selection(WindowFixture& f) {
        const CaretInfo c = f.active()->Caret(0);
        if (!c.selEnd)
            return QStringLiteral("none");
        return QStringLiteral("%1,%2-%3,%4")
            .arg(c.selEnd->column.value)
            .arg(c.selEnd->line.value)
            .arg(c.pos.column.value)
            .arg(c.pos.line.value);
    }

private slots:
    void modeSwitchAndDefaultButtons() {
        WindowFixture f;
        setText(f, QStringLiteral("abc"));
        TfFind* w = f.w().fFind;
        f.w().showFindWindow(true);
        QVERIFY(w->isVisible());
        QCOMPARE(w->windowTitle(), QStringLiteral("Find and replace"));
        QVERIFY(w->txReplace->isEnabled());
        QVERIFY(w->btnReplace->isVisible() && w->btnReplaceAll->isVisible());
        QVERIFY(w->btnReplace->isDefault() && !w->btnFind->isDefault());
        QCOMPARE(w->btnCount->y(), 81);
        // The count label is expected 25 + 12 = 37 pixels below the Count button, at 118; after
        // the switch to find mode the button moves up to 44.
        QCOMPARE(w->lblCount->y(), 81 + 25 + 12);
        QCOMPARE(w->focusWidget(), w->txReplace);

        w->txFind->setFocus();
        // Unticking chReplace is the mode switch: the title, the replace field, the visible
        // buttons and the default button all change together.
        w->chReplace->setChecked(false);
        QCOMPARE(w->windowTitle(), QStringLiteral("Find"));
        QVERIFY(!w->txReplace->isEnabled() && !w->btnReplace->isVisible());
        QVERIFY(w->btnFind->isDefault() && !w->btnReplace->isDefault());
        QCOMPARE(w->btnCount->y(), 44);
        QCOMPARE(w->focusWidget(), w->txFind); // the focus stays where it was

        // Enter in the find field presses the default button: here, Find.
        w->txFind->setText(QStringLiteral("b"));
        w->txFind->setFocus();
        QTest::keyClick(w->txFind, Qt::Key_Return);
        QCOMPARE(selection(f), QStringLiteral("1,0-2,0"));

        // Esc hides the window and keeps its fields.
        QTest::keyClick(w->txFind, Qt::Key_Escape);
        QVERIFY(!w->isVisible());
        // Reopening in find mode shows the field as it was left, with the focus back on txFind and
        // chReplace still unticked.
        f.w().showFindWindow(false);
        QCOMPARE(w->txFind->text(), QStringLiteral("b"));
        QCOMPARE(w->focusWidget(), w->txFind);
        QVERIFY(!w->chReplace->isChecked());
    }

    void openingTakesTheSelection() {
        WindowFixture f;
        setText(f, QStringLiteral("  \nword"));
        TfFind* w = f.w().fFind;
        w->txFind->setText(QStringLiteral("old"));
        // A selection of blanks alone does not replace the field: "old" stays and is selected
        // whole, so typing overwrites it.
        f.active()->SetCaret(TextPoint(2, 0), TextPoint(0, 0)); // only spaces
        f.w().showFindWindow(false);
        QCOMPARE(w->txFind->text(), QStringLiteral("old"));
        QCOMPARE(w->txFind->selectedText(), QStringLiteral("old"));
        f.active()->SetCaret(TextPoint(4, 1), TextPoint(1, 1));
        f.w().showFindWindow(false);
        QCOMPARE(w->txFind->text(), QStringLiteral("ord"));
    }

    void findThenNothingFound() {
        WindowFixture f;
        setText(f, QStringLiteral("ab x ab"));
        TfFind* w = f.w().fFind;
        f.w().showFindWindow(false);
        w->txFind->setText(QStringLiteral("ab"));
        w->btnFind->click();
        // Find down walks the two matches at 0-2 and 5-7; the third click does not wrap round to
        // the top but reports "Nothing found." and clears SearchFoundFlag.
        QCOMPARE(selection(f), QStringLiteral("0,0-2,0"));
        QVERIFY(f.w().SearchFoundFlag);
        w->btnFind->click();
        QCOMPARE(selection(f), QStringLiteral("5,0-7,0"));
        w->btnFind->click();
        QCOMPARE(f.dialogs->messages.size(), 1);
        QCOMPARE(f.dialogs->messages[0].text, QStringLiteral("Nothing found."));
        QCOMPARE(f.dialogs->messages[0].caption, QStringLiteral("Find text"));
        QVERIFY(!f.w().SearchFoundFlag);
        // Up from the end, then a changed text starts at the edge again.
        w->btnUp->click();
        // After the failed search, Up starts from the end and finds the last "ab" at 5-7 again.
        QCOMPARE(selection(f), QStringLiteral("5,0-7,0"));
        w->txFind->setText(QStringLiteral("x"));
        w->chPos->setChecked(true);
        w->btnFind->click();
        QCOMPARE(selection(f), QStringLiteral("3,0-4,0"));
        // Count counts the whole document after an upward search.
        w->txFind->setText(QStringLiteral("AB"));
        w->btnCount->click();
        // Both "ab" are counted though the field says "AB": with chCase left unticked, case is
        // ignored.
        QCOMPARE(w->lblCount->text(), QStringLiteral("Count 2"));
    }

    void aTextThatDiffersOnlyInBlanksIsANewSearch() {
        // The blanks around a word are part of what is searched: " the " is not "the".
        WindowFixture f;
        setText(f, QStringLiteral("other the end"));
        TfFind* w = f.w().fFind;
        f.w().showFindWindow(false);
        w->txFind->setText(QStringLiteral("the"));
        w->btnFind->click();
        QCOMPARE(selection(f), QStringLiteral("1,0-4,0"));
        w->txFind->setText(QStringLiteral(" the "));
        w->btnFind->click();
        // " the " in "other the end" is columns 5 to 10, with the blank on each side; the "the"
        // inside "other" at 1-4 no longer fits.
        QCOMPARE(selection(f), QStringLiteral("5,0-10,0"));
        // The same text again continues after the caret, where it is not.
        w->btnFind->click();
        QCOMPARE(f.dialogs->messages.size(), 1);
        QCOMPARE(f.dialogs->messages[0].text, QStringLiteral("Nothing found."));
    }

    void arrowButtonsHaveNames() {
        // A screen reader reads what the buttons do, not the symbols on them.
        WindowFixture f;
        TfFind* w = f.w().fFind;
        for (const auto& [button, name] :
             {std::pair{w->btnFind, "Find down"}, std::pair{w->btnUp, "Find up"}}) {
            // The interface is what screen readers query; QVERIFY stops the slot before a null
            // interface is used, and its Name must be the spoken text, not the arrow on the
            // button.
            QAccessibleInterface* a = QAccessible::queryAccessibleInterface(button);
            QVERIFY(a);
            QCOMPARE(a->text(QAccessible::Name), QString::fromUtf8(name));
        }
    }

    void layoutFollowsTheFont_data() {
        // Three sizes of one font; each row runs layoutFollowsTheFont once.
        QTest::addColumn<QFont>("font");
        QTest::newRow("DejaVu Sans 9") << QFont(QStringLiteral("DejaVu Sans"), 9);
        QTest::newRow("DejaVu Sans 10") << QFont(QStringLiteral("DejaVu Sans"), 10);
        QTest::newRow("DejaVu Sans 12") << QFont(QStringLiteral("DejaVu Sans"), 12);
    }
    void layoutFollowsTheFont() {
        // Every caption shows whole, apart from the field or the column beside it.
        QFETCH(QFont, font);
        WindowFixture f;
        TfFind* w = f.w().fFind;
        w->setFont(font);
        // Whole means at least as wide as the size hint, at least one text line high, and ending
        // more than 2 pixels inside the parent's right edge.
        const auto whole = [](QWidget* c) {
            return c->width() >= c->sizeHint().width() &&
                   c->height() >= c->fontMetrics().height() &&
                   c->geometry().right() < c->parentWidget()->width() - 2;
        };
        const auto apart = [](QWidget* left, QWidget* right) {
            // QRect::right() is the last pixel column, so a label whose right() is 60 needs its
            // neighbour to start at 64 or later.
            return left->geometry().right() + 3 < right->x();
        };
        for (QWidget* c : std::initializer_list<QWidget*>{
                 w->findLabel, w->chReplace, w->chCase, w->chWhole, w->chPos, w->chSelected,
                 w->btnReplace, w->btnReplaceAll, w->btnCount, w->GroupBox1, w->txFind,
                 w->txReplace})
            QVERIFY2(whole(c), qPrintable(c->objectName()));
        QVERIFY(apart(w->findLabel, w->txFind));
        QVERIFY(apart(w->chReplace, w->txReplace));
        QVERIFY(apart(w->chCase, w->chWhole));
        QVERIFY(apart(w->chPos, w->chSelected));
        // The find field, Find down and Find up lie left to right without touching, and Up ends
        // inside the window.
        QVERIFY(w->txFind->geometry().right() < w->btnFind->x());
        QVERIFY(w->btnFind->geometry().right() < w->btnUp->x());
        QVERIFY(w->btnUp->geometry().right() < w->width());
        QVERIFY(w->GroupBox1->geometry().bottom() < w->height());
        // The last option, chSelected, ends within the group box's height.
        QVERIFY(w->chSelected->y() + w->chSelected->height() <= w->GroupBox1->height());
    }

    void multiLineSelectionSearchesLines() {
        WindowFixture f;
        setText(f, QStringLiteral("ab\ncd\nab\ncd"));
        TfFind* w = f.w().fFind;
        f.active()->SetCaret(TextPoint(1, 1), TextPoint(1, 0));
        f.w().showFindWindow(false);
        QCOMPARE(w->txFind->text(), QStringLiteral("b\nc"));
        w->btnFind->click(); // a new search starts at the top
        QCOMPARE(selection(f), QStringLiteral("1,0-1,1"));
        w->btnFind->click();
        QCOMPARE(selection(f), QStringLiteral("1,2-1,3"));
    }

    void longSelectionStaysOutOfTheField() {
        WindowFixture f;
        const QString big(40000, QLatin1Char('w'));
        setText(f, big);
        TfFind* w = f.w().fFind;
        w->txFind->setText(QStringLiteral("kept"));
        f.active()->SelectAll();
        f.w().showFindWindow(false);
        // A 40000-character selection is not copied into the field, so "kept" stays.
        QCOMPARE(w->txFind->text(), QStringLiteral("kept"));
    }

    void longScansShowProgress() {
        WindowFixture f;
        QString text;
        for (int i = 0; i < 400000; ++i)
            text += QStringLiteral("a line of some words %1\n").arg(i);
        setText(f, text);
        TfFind* w = f.w().fFind;
        f.w().showFindWindow(false);
        w->txFind->setText(QStringLiteral("WORDS"));
        // The spy must exist before the click to record the progress bar's updates during the
        // count.
        QSignalSpy shown(f.w().progressBar, &QProgressBar::valueChanged);
        w->btnCount->click();
        // Every one of the 400000 lines holds "words" once, and the case is ignored, so the count
        // equals the number of lines.
        QCOMPARE(w->lblCount->text(), QStringLiteral("Count 400000"));
        QVERIFY(!shown.isEmpty());
        QVERIFY(f.w().progressBar->isHidden()); // gone once the count is done
    }

    void emptyTextsOnlyFocusTheField() {
        WindowFixture f;
        setText(f, QStringLiteral(" \t "));
        TfFind* w = f.w().fFind;
        f.w().showFindWindow(false);
        w->txFind->setText(QStringLiteral("a"));
        w->chReplace->setFocus();
        // The document holds only blanks; Find and Count neither report nor count, and only move
        // the focus from chReplace to txFind.
        w->btnFind->click();
        w->btnCount->click();
        QCOMPARE(w->focusWidget(), w->txFind);
        QVERIFY(f.dialogs->messages.isEmpty());
        QVERIFY(w->lblCount->text().isEmpty());
    }

    void replaceAndReplaceAll() {
        WindowFixture f;
        setText(f, QStringLiteral("cat cat cat"));
        // Cleared so the test can see Replace set it again and the tab caption gain '*'.
        f.active()->Unsaved = false;
        TfFind* w = f.w().fFind;
        f.w().showFindWindow(true);
        w->txFind->setText(QStringLiteral("cat"));
        w->txReplace->setText(QStringLiteral("dog"));
        f.active()->SetCaret(TextPoint(11, 0));
        // With the caret at the end, Replace still changes the first "cat", not a match near the
        // caret.
        w->btnReplace->click();
        QCOMPARE(f.active()->GetText(), QStringLiteral("dog cat cat"));
        QVERIFY(f.active()->Unsaved);
        QVERIFY(f.w().tabCaption(0).contains(QLatin1Char('*')));
        w->btnReplaceAll->click();
        QCOMPARE(f.active()->GetText(), QStringLiteral("dog dog dog"));
        // Two "cat" are left after the single Replace; the second Replace all finds none and
        // reports 0, and the lone Replace after it reports "Nothing found."
        QCOMPARE(f.dialogs->messages.last().text, QStringLiteral("Replaces made: 2"));
        QCOMPARE(f.dialogs->messages.last().caption, QStringLiteral("Replace text"));
        w->btnReplaceAll->click();
        QCOMPARE(f.dialogs->messages.last().text, QStringLiteral("Replaces made: 0"));
        w->btnReplace->click();
        QCOMPARE(f.dialogs->messages.last().text, QStringLiteral("Nothing found."));
    }

    void findNextBeforeAnySearch() {
        WindowFixture f;
        setText(f, QStringLiteral("abc"));
        // Find next before any search does nothing: no window, no message and no selection.
        f.w().findNextExecute();
        QVERIFY(!f.w().fFind->isVisible());
        QVERIFY(f.dialogs->messages.isEmpty());
        QCOMPARE(selection(f), QStringLiteral("none"));
    }

    void findNextContinuesOnlyInTheSameDocument() {
        WindowFixture f;
        setText(f, QStringLiteral("x1 x2"));
        TfFind* w = f.w().fFind;
        f.w().showFindWindow(false);
        w->txFind->setText(QStringLiteral("x"));
        w->btnFind->click();
        f.w().findNextExecute();
        // Find next goes on from the first "x" at 0-1 to the one at 3-4.
        QCOMPARE(selection(f), QStringLiteral("3,0-4,0"));
        // Another document: F3 starts at its top, whatever its caret.
        f.w().newDocumentClicked();
        QCOMPARE(f.tabs(), 2);
        setText(f, QStringLiteral("ax bx"));
        f.active()->SetCaret(TextPoint(4, 0));
        f.w().findNextExecute();
        // The match at 1-2 shows the search began at the top; from the caret at 4 it would have
        // found 4-5.
        QCOMPARE(selection(f), QStringLiteral("1,0-2,0"));
        // Closing the searched document leaves nothing behind that Find could use.
        f.active()->Unsaved = false;
        f.w().closeCurDocActExecute();
        QCOMPARE(f.tabs(), 1);
        w->btnFind->click();
        // In "x1 x2", the tab left, Find matches the first "x" at 0-1, since nothing survives the
        // close to continue from.
        QCOMPARE(selection(f), QStringLiteral("0,0-1,0"));
    }

    // Replace goes on right after a replacement that still matches; the messages
    // open above the find window.
    void replaceGoesOnPastItsReplacement() {
        // "Foo" still matches "foo" with case ignored, so each press must go on after its
        // replacement; otherwise the same word would be replaced again and again. Three presses
        // change all three, and the fourth finds nothing.
        WindowFixture f;
        setText(f, QStringLiteral("foo foo foo"));
        TfFind* w = f.w().fFind;
        f.w().showFindWindow(true);
        w->txFind->setText(QStringLiteral("foo"));
        w->txReplace->setText(QStringLiteral("Foo"));
        for (int k = 0; k < 3; ++k)
            w->btnReplace->click();
        QCOMPARE(f.active()->GetText(), QStringLiteral("Foo Foo Foo"));
        QVERIFY(f.dialogs->messages.isEmpty());
        w->btnReplace->click();
        QCOMPARE(f.dialogs->messages.last().text, QStringLiteral("Nothing found."));
        // The message is parented to the find window, not the main window.
        QCOMPARE(f.dialogs->messageParents.last(), static_cast<QWidget*>(w));
        // Another replacement text starts at the edge again.
        w->txReplace->setText(QStringLiteral("fOO"));
        w->btnReplace->click();
        // A new replacement text is a new search, so the first word at the top becomes "fOO".
        QCOMPARE(f.active()->GetText(), QStringLiteral("fOO Foo Foo"));
    }

    void regularExpressions() {
        WindowFixture f;
        setText(f, QStringLiteral("a\nb"));
        TfFind* w = f.w().fFind;
        f.w().showFindWindow(true);
        w->chRegex->setChecked(true);
        w->txFind->setText(QStringLiteral("a("));
        // The invalid pattern stops Replace all before any change, with the message under the
        // caption "Find text" and parented to the find window.
        w->btnReplaceAll->click();
        QCOMPARE(f.dialogs->messages.last().text,
                 QStringLiteral(
                     "Invalid regular expression at character 2: missing closing parenthesis"));
        QCOMPARE(f.dialogs->messages.last().caption, QStringLiteral("Find text"));
        QCOMPARE(f.dialogs->messageParents.last(), static_cast<QWidget*>(w));
        QCOMPARE(f.active()->GetText(), QStringLiteral("a\nb"));
        w->txFind->setText(QStringLiteral("^"));
        w->txReplace->setText(QStringLiteral("> "));
        w->btnReplaceAll->click();
        // "^" matches at the start of each of the two lines, so each gets "> ".
        QCOMPARE(f.active()->GetText(), QStringLiteral("> a\n> b"));
        QCOMPARE(f.dialogs->messages.last().text, QStringLiteral("Replaces made: 2"));
        w->txReplace->setText(QStringLiteral("$9"));
        w->txFind->setText(QStringLiteral("a"));
        // "a" has no group 9, so "$9" is rejected and the text stays as it was.
        w->btnReplace->click();
        QVERIFY(
            f.dialogs->messages.last().text.startsWith(QStringLiteral("Invalid replacement text")));
        QCOMPARE(f.active()->GetText(), QStringLiteral("> a\n> b"));
    }

    void allOpenDocuments() {
        WindowFixture f;
        setText(f, QStringLiteral("cat dog"));
        f.w().newDocumentClicked();
        setText(f, QStringLiteral("no pets"));
        f.w().newDocumentClicked();
        setText(f, QStringLiteral("cat cat"));
        // Tabs 0, 1 and 2 hold "cat dog", "no pets" and "cat cat"; the search begins in tab 0.
        f.w().tabStrip->setCurrentIndex(0);
        TfFind* w = f.w().fFind;
        f.w().showFindWindow(true);
        w->chSelected->setChecked(true);
        w->chAllDocs->setChecked(true);
        // Ticking chAllDocs unticks chSelected, so the two options are never on together.
        QVERIFY(!w->chSelected->isChecked());
        w->txFind->setText(QStringLiteral("cat"));
        w->btnCount->click();
        // One match in tab 0 plus two in tab 2; tab 1, with none, is not counted among the
        // documents.
        QCOMPARE(w->lblCount->text(), QStringLiteral("Count 3 in 2 documents"));
        // Down: on into the next tab that holds a match, and no wrapping round.
        w->chReplace->setChecked(false);
        w->btnFind->click();
        // The first click finds "cat" in tab 0 at 0-3; the second skips tab 1, which has no match,
        // and lands on tab 2.
        QCOMPARE(f.w().tabStrip->currentIndex(), 0);
        w->btnFind->click();
        QCOMPARE(f.w().tabStrip->currentIndex(), 2);
        QCOMPARE(selection(f), QStringLiteral("0,0-3,0"));
        w->btnFind->click();
        QCOMPARE(selection(f), QStringLiteral("4,0-7,0"));
        w->btnFind->click();
        QCOMPARE(f.dialogs->messages.last().text, QStringLiteral("Nothing found."));
        // After the last match of tab 2 the search reports and stays there rather than going back
        // to tab 0.
        QCOMPARE(f.w().tabStrip->currentIndex(), 2);
        // Up from the end of the last tab back into the first.
        w->btnUp->click();
        w->btnUp->click();
        w->btnUp->click();
        QCOMPARE(f.w().tabStrip->currentIndex(), 0);
        QCOMPARE(selection(f), QStringLiteral("0,0-3,0"));
        w->chReplace->setChecked(true);
        w->txReplace->setText(QStringLiteral("cow"));
        w->btnReplaceAll->click();
        // Replace all changes tabs 0 and 2 only and marks both unsaved; tab 1 keeps its text.
        QCOMPARE(f.dialogs->messages.last().text,
                 QStringLiteral("Replaced 3 occurrences in 2 documents."));
        QVERIFY(f.w().tabCaption(0).contains(QLatin1Char('*')));
        QVERIFY(f.w().tabCaption(2).contains(QLatin1Char('*')));
        QCOMPARE(f.w().EditorAt(2)->GetText(), QStringLiteral("cow cow"));
    }

    void goToLine() {
        WindowFixture f;
        setText(f, QStringLiteral("1\n2\n3\n4\n5"));
        // The queued answer 3 stands for the user's input to the next number prompt.
        f.dialogs->numberAnswers = {3};
        f.w().goToLineClicked();
        QCOMPARE(f.dialogs->numberPrompts.size(), 1);
        QCOMPARE(f.dialogs->numberPrompts[0].caption, QStringLiteral("Go to line"));
        // The range runs from 1 to the line count, 5, and the prompt starts at 1.
        QCOMPARE(f.dialogs->numberPrompts[0].prompt, QStringLiteral("Line number (from 1 to 5):"));
        QCOMPARE(f.dialogs->numberPrompts[0].smallest, 1);
        QCOMPARE(f.dialogs->numberPrompts[0].largest, 5);
        QCOMPARE(f.dialogs->numberInitials[0], 1);
        QCOMPARE(f.active()->Caret(0).pos, TextPoint(0, 2));
        QCOMPARE(selection(f), QStringLiteral("none"));
        // Cancel changes nothing; a one-line document accepts only 1.
        f.w().goToLineClicked();
        QCOMPARE(f.active()->Caret(0).pos, TextPoint(0, 2));
        setText(f, QStringLiteral("one"));
        f.w().goToLineClicked();
        QCOMPARE(f.dialogs->numberPrompts.last().largest, 1);
        // An empty document: the command is off.
        setText(f, QString());
        f.w().goToLineClicked();
        // The empty document adds no prompt: the three are from the five-line, cancelled and
        // one-line calls.
        QCOMPARE(f.dialogs->numberPrompts.size(), 3);
    }

    void keysFollowTheButtons() {
        WindowFixture f;
        f.tick();
        // The actions are looked up by object name; the fixture starts with an empty document, so
        // Find does not open.
        f.w().action(QStringLiteral("findAct"))->trigger();
        QVERIFY(!f.w().fFind->isVisible()); // an empty document: Find is off
        setText(f, QStringLiteral("text"));
        f.w().action(QStringLiteral("findReplaceAct"))->trigger();
        // findReplaceAct opens the window with chReplace ticked, in replace mode.
        QVERIFY(f.w().fFind->isVisible());
        QVERIFY(f.w().fFind->chReplace->isChecked());
    }
};

} // namespace tavolin

// QTEST_MAIN builds the application and runs each private slot in turn; the moc include supplies
// the Q_OBJECT code for a class defined in this .cpp.
QTEST_MAIN(tavolin::TestFindWindow)
#include "tst_find_window.moc"
