// The text commands in the real window: from their menus and keys, one undo step
// each, the modified mark, the questions they ask, and the insert window.
#include "app/ribbon.h"
#include "commands/insertwindow.h"
#include "commands/repeat.h"
#include "windowfixture.h"

#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <Qsci/qsciscintillabase.h>

using namespace tavolin;

namespace {

using Sci = QsciScintillaBase;

// Copies the editor's whole buffer as raw bytes, so comparisons see every CR, LF and UTF-8 byte
// exactly as stored. The pointer from SCI_GETCHARACTERPOINTER can move with the next change, so
// the bytes are copied into the QByteArray at once.
QByteArray Bytes(VLSynEdit* e) {
    const long len = e->SendScintilla(Sci::SCI_GETLENGTH);
    const auto* p = reinterpret_cast<const char*>(e->SendScintilla(Sci::SCI_GETCHARACTERPOINTER));
    return QByteArray(p, static_cast<qsizetype>(len));
}

// Finds a command by its action's objectName, not its shown text. It searches four menus in this
// order and returns the first match, or nullptr if none matches. Only menuCommand checks the
// result with QVERIFY; the other tests call trigger on it directly.
QAction* MenuItem(TfMain& w, const QString& caption) {
    for (QMenu* m : {w.mnCase, w.mnBullets, w.mnRemove, w.clean})
        for (QAction* a : m->actions())
            if (a->objectName() == caption)
                return a;
    return nullptr;
}

// Sends Ctrl+Z to the editor widget, so undo goes through the key handling rather than a direct
// call. Redo below does the same with Ctrl+Y.
void Undo(VLSynEdit* ed) {
    QTest::keyClick(ed, Qt::Key_Z, Qt::ControlModifier);
}
void Redo(VLSynEdit* ed) {
    QTest::keyClick(ed, Qt::Key_Y, Qt::ControlModifier);
}

} // namespace

// QTEST_MAIN runs each private slot as one test, and menuCommand runs once for every row that
// menuCommand_data adds. Each test builds its own WindowFixture, so no window state carries from
// one test to the next.
class TestTextCommands : public QObject {
    Q_OBJECT
private slots:
    void menuCommand_data();
    void menuCommand();
    void cancelledQuestionChangesNothing();
    void nothingToChangeMarksNothing();
    void tooLargeResultIsRefusedBeforeItIsBuilt();
    void cleanDocumentFromItsKey();
    void overtypeLosesNothing();
    void rewritesUndoAndRedoInOrder();
    void repeatTextAtEveryCaret();
    void repeatTextInARectangle();
    void repeatTextLargeInARectangle();
    void insertWindowKeys();
};

// Each row gives the item's object name, the bytes before, the answer queued for the command's
// text question, and the bytes after. An empty answer means the command must ask nothing. Several
// inputs mix CRLF, LF and CR, and most rows expect each line to keep its own end.
void TestTextCommands::menuCommand_data() {
    QTest::addColumn<QString>("item");
    QTest::addColumn<QByteArray>("in");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QByteArray>("out");
    QTest::newRow("lowercase") << "lowercase" << QByteArray("AB\r\nC\n\xC3\x89") << ""
                               << QByteArray("ab\r\nc\n\xC3\xA9");
    QTest::newRow("uppercase") << "UPPERCASE" << QByteArray("a\rb\n") << "" << QByteArray("A\rB\n");
    QTest::newRow("sentence") << "Sentence case." << QByteArray("one. two\r\nthree") << ""
                              << QByteArray("One. Two\r\nthree");
    QTest::newRow("capitalize") << "Capitalize Each Word" << QByteArray("ab cd\n") << ""
                                << QByteArray("Ab Cd\n");
    // The new empty line is written with CRLF while the existing LF stays, giving "a\n\r\nb".
    QTest::newRow("line between") << "Add line between" << QByteArray("a\nb") << ""
                                  << QByteArray("a\n\r\nb");
    // The text goes before each of the three lines, including the empty one after the final LF,
    // which gives the trailing "> ".
    QTest::newRow("text at start") << "Add text at beginning" << QByteArray("a\r\nb\n") << "> "
                                   << QByteArray("> a\r\n> b\n> ");
    // In the same way, "a\nb\n" has three lines, so X is added three times: "aX\nbX\nX".
    QTest::newRow("text at end") << "Add text at the end" << QByteArray("a\nb\n") << "X"
                                 << QByteArray("aX\nbX\nX");
    QTest::newRow("all spaces") << "All spaces" << QByteArray(" a b \r\n") << ""
                                << QByteArray("ab\r\n");
    // Each line end becomes a space and the double space inside the line becomes one, so "a\r\nb
    // c\n" turns into "a b c ".
    QTest::newRow("line breaks") << "Line breaks" << QByteArray("a\r\nb  c\n") << ""
                                 << QByteArray("a b c ");
    QTest::newRow("empty lines") << "Empty lines" << QByteArray(" a\n\n  \r\nb\n") << ""
                                 << QByteArray("a\nb");
    // Only the start and end of the whole text are trimmed. The space after "a" and the one before
    // "b" survive because they sit inside the text.
    QTest::newRow("trim") << "Trim" << QByteArray("\t a \n b \n") << "" << QByteArray("a \n b");
    QTest::newRow("trim left") << "Trim left" << QByteArray(" a\r\n\tb") << ""
                               << QByteArray("a\r\nb");
    // Tabs count as blanks too. The second line, which holds only whitespace, becomes empty and
    // keeps its LF.
    QTest::newRow("trim right") << "Trim right" << QByteArray("a \r\n\t\t\n") << ""
                                << QByteArray("a\r\n\n");
    // The bullet is also written before the empty last line.
    QTest::newRow("bullets") << "Bulleted list" << QByteArray("x\n") << ""
                             << QByteArray("\xE2\x80\xA2 x\n\xE2\x80\xA2 ");
    // The answer is the symbol after each number. Numbering starts at 1 and follows line order.
    QTest::newRow("numbers") << "Numered list" << QByteArray("a\r\nb") << "."
                             << QByteArray("1. a\r\n2. b");
    QTest::newRow("upper letters")
        << "Alphabet list (uppercase)" << QByteArray("a\rb") << ")" << QByteArray("A) a\rB) b");
    // The answer is one character outside the basic plane: a surrogate pair in the QString and
    // four bytes in UTF-8. The row expects it to be written whole after the letter.
    QTest::newRow("lower letters, symbol outside the basic plane")
        << "Alphabet list (lowercase)" << QByteArray("a") << QString::fromUtf8("\xF0\x9D\x84\x9E")
        << QByteArray("a\xF0\x9D\x84\x9E a");
}

// The caret is set away from the document start. This lets the checks below tell that the command
// moves it to TextPoint(0, 0), and that undo puts it back where it was.
void TestTextCommands::menuCommand() {
    QFETCH(QString, item);
    QFETCH(QByteArray, in);
    QFETCH(QString, answer);
    QFETCH(QByteArray, out);
    WindowFixture f;
    VLSynEdit* ed = f.active();
    ed->SetTextBytes(in.toStdString());
    ed->SetCaret(TextPoint(1, 0));
    const TextPoint caretBefore = ed->Caret(0).pos;
    // Only rows with an answer queue one, and the prompt count check expects a question for
    // exactly those rows.
    if (!answer.isEmpty())
        f.dialogs->textAnswers = {answer};
    QAction* a = MenuItem(f.w(), item);
    QVERIFY(a);
    a->trigger();
    QCOMPARE(Bytes(ed), out);
    QCOMPARE(f.dialogs->textPrompts.size(), answer.isEmpty() ? 0 : 1);
    QVERIFY(ed->Unsaved);
    // The modified mark must reach the tab caption as a '*', not only the editor's Unsaved flag.
    QVERIFY(f.w().tabCaption(0).contains(QLatin1Char('*')));
    QCOMPARE(ed->Caret(0).pos, TextPoint(0, 0));
    QCOMPARE(ed->CaretCount(), 1);
    // One undo step, with the keys; the caret comes back with the text.
    Undo(ed);
    QCOMPARE(Bytes(ed), in);
    QCOMPARE(ed->Caret(0).pos, caretBefore);
    // Redo must give the command's result again, with the caret at TextPoint(0, 0) as it was right
    // after the command.
    Redo(ed);
    QCOMPARE(Bytes(ed), out);
    QCOMPARE(ed->Caret(0).pos, TextPoint(0, 0));
}

// No answer is queued, and each of the three questions must leave "a\nb" untouched. The recorded
// prompts then show what each command asked.
void TestTextCommands::cancelledQuestionChangesNothing() {
    WindowFixture f;
    VLSynEdit* ed = f.active();
    ed->SetTextBytes("a\nb");
    for (const char* item : {"Numered list", "Alphabet list (lowercase)", "Add text at the end"}) {
        MenuItem(f.w(), QString::fromUtf8(item))->trigger();
        QCOMPARE(Bytes(ed), QByteArray("a\nb"));
    }
    QCOMPARE(f.dialogs->textPrompts.size(), 3);
    // The number question takes one symbol (maxLength 1) with ")" offered first. The end-of-line
    // question has maxLength 0.
    QCOMPARE(f.dialogs->textPrompts[0].caption, QStringLiteral("Number symbol after the number"));
    QCOMPARE(f.dialogs->textPrompts[0].prompt, QStringLiteral("Symbol: \")\", \"-\", \".\""));
    QCOMPARE(f.dialogs->textPrompts[0].maxLength, 1);
    QCOMPARE(f.dialogs->textInitials[0], QStringLiteral(")"));
    QCOMPARE(f.dialogs->textPrompts[1].caption, QStringLiteral("Number symbol after the char"));
    QCOMPARE(f.dialogs->textPrompts[2].caption, QStringLiteral("Add text at the end of each line"));
    QCOMPARE(f.dialogs->textPrompts[2].maxLength, 0);
    // Leaving a question unanswered must neither mark the document nor leave an undo step.
    QVERIFY(!ed->Unsaved);
    QVERIFY(!ed->CanUndo());
}

// 70,000 lines, each to get 32,768 bytes more: 2.3 GB, past what a document holds. The
// command says so at once, without building any of it, and the text stays as it was.
void TestTextCommands::tooLargeResultIsRefusedBeforeItIsBuilt() {
    WindowFixture f;
    VLSynEdit* ed = f.active();
    const QByteArray in = QByteArray("line\r\n").repeated(70000);
    ed->SetTextBytes(in.toStdString());
    MenuItem(f.w(), QStringLiteral("UPPERCASE"))->trigger();
    Undo(ed); // something to redo, which the refusal must keep
    // Cleared so that the check below sees only what the refused command does to the mark, not the
    // earlier UPPERCASE and its undo.
    ed->Unsaved = false;
    // A single answer of 32,768 'x' characters, queued so the command gets past its question and
    // reaches the size check.
    f.dialogs->textAnswers = {QString(32768, QLatin1Char('x'))};
    MenuItem(f.w(), QStringLiteral("Add text at the end"))->trigger();
    // Exactly one message, carrying the shared TooLargeMessage() text.
    QCOMPARE(f.dialogs->messages.size(), 1);
    QCOMPARE(f.dialogs->messages[0].text, TooLargeMessage());
    QVERIFY(Bytes(ed) == in);
    QVERIFY(!ed->Unsaved);
    // The refusal leaves the undo history as it was: nothing to undo, and the UPPERCASE step still
    // ready to redo.
    QVERIFY(!ed->CanUndo());
    QVERIFY(ed->CanRedo());
}

// Each command meets text it has nothing to change: one line, with no empty lines, nothing to put
// a line between, and already lowercase. Neither the Unsaved flag nor an undo step may appear.
void TestTextCommands::nothingToChangeMarksNothing() {
    WindowFixture f;
    VLSynEdit* ed = f.active();
    ed->SetTextBytes("  one line  ");
    for (const char* item : {"Empty lines", "Add line between", "lowercase", "Trim left"}) {
        ed->SetCaret(TextPoint(0, 0));
        // Trim left would remove the leading spaces, so for that item the text becomes "x", which
        // has none.
        if (QLatin1String(item) == QLatin1String("Trim left"))
            ed->SetTextBytes("x");
        MenuItem(f.w(), QString::fromUtf8(item))->trigger();
        QVERIFY(!ed->Unsaved);
        QVERIFY(!ed->CanUndo());
    }
}

void TestTextCommands::cleanDocumentFromItsKey() {
    WindowFixture f;
    VLSynEdit* ed = f.active();
    ed->SetTextBytes("abc\r\ndef");
    // With text, "New" has its drop-down part, which holds the "Clean document" item.
    f.w().UpdateStatus();
    // UpdateStatus and then tick do the status and tab work at once instead of waiting for the
    // window's timers, so the button's state is current.
    f.tick();
    QVERIFY(f.w().button(QStringLiteral("newButton"))->hasDropDownPart());
    // The shortcut goes to the main window, not to the editor, and empties the active document.
    QTest::keySequence(&f.w(), QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_N));
    QCOMPARE(Bytes(ed), QByteArray());
    QVERIFY(!ed->Unsaved); // emptying does not mark the document
    // Emptying is still one undo step, and it brings back the exact bytes, CRLF included.
    Undo(ed);
    QCOMPARE(Bytes(ed), QByteArray("abc\r\ndef"));
}

// Overwrite mode is on and the editor has focus while two commands run back to back. The result
// must hold both changes in full: "abc def\nx" becomes "ABC DEF\nX", then the space is removed to
// give "ABCDEF\nX".
void TestTextCommands::overtypeLosesNothing() {
    WindowFixture f;
    VLSynEdit* ed = f.active();
    ed->SetTextBytes("abc def\nx");
    ed->setOverwriteMode(true);
    ed->SetFocus();
    MenuItem(f.w(), QStringLiteral("UPPERCASE"))->trigger();
    MenuItem(f.w(), QStringLiteral("All spaces"))->trigger();
    QCoreApplication::processEvents(); // anything posted would arrive now
    QCOMPARE(Bytes(ed), QByteArray("ABCDEF\nX"));
    QVERIFY(ed->Unsaved);
}

// Worked through: "a b" becomes "A B". The command leaves the caret at TextPoint(0, 0), so the
// typed z goes first, giving "zA B", and All spaces then gives "zAB". Each of the three steps
// undoes on its own, in reverse order.
void TestTextCommands::rewritesUndoAndRedoInOrder() {
    WindowFixture f;
    VLSynEdit* ed = f.active();
    ed->SetTextBytes("a b");
    MenuItem(f.w(), QStringLiteral("UPPERCASE"))->trigger();
    QTest::keyClicks(ed, QStringLiteral("z"));
    MenuItem(f.w(), QStringLiteral("All spaces"))->trigger();
    QCOMPARE(Bytes(ed), QByteArray("zAB"));
    const QList<QByteArray> back = {"zA B", "A B", "a b"};
    for (const QByteArray& b : back) {
        Undo(ed);
        QCOMPARE(Bytes(ed), b);
    }
    QVERIFY(!ed->CanUndo());
    // Two redos restore UPPERCASE and the typed z, but not All spaces.
    Redo(ed);
    Redo(ed);
    QCOMPARE(Bytes(ed), QByteArray("zA B"));
    // A new edit ends the way forward.
    QTest::keyClicks(ed, QStringLiteral("q"));
    QVERIFY(!ed->CanRedo());
    // The redo after the new edit must not bring back "zAB".
    Redo(ed);
    QVERIFY(Bytes(ed) != QByteArray("zAB"));
}

void TestTextCommands::repeatTextAtEveryCaret() {
    WindowFixture f;
    VLSynEdit* ed = f.active();
    ed->SetTextBytes("12\n34\n56");
    // Allows several carets, which the command works on together.
    ed->SetOptCaretManyAllowed(true);
    ed->SetCaret(TextPoint(1, 0));
    ed->SendScintilla(Sci::SCI_ADDSELECTION, 4ul, 4l); // (1, 1)
    ed->SendScintilla(Sci::SCI_ADDSELECTION, 8ul, 7l); // "6" selected on line 2
    // The menu item opens the insert window; nothing is inserted until its button is pressed.
    MenuItem(f.w(), QStringLiteral("Repeat text"))->trigger();
    TfInsert* ins = f.w().fInsert;
    QVERIFY(ins->isVisible());
    QVERIFY(ins->windowFlags() & Qt::WindowStaysOnTopHint);
    QCOMPARE(ins->windowTitle(), QStringLiteral("Insert text in position"));
    QCOMPARE(ins->txtNum->minimum(), 1);
    QCOMPARE(ins->txtNum->maximum(), 1000);
    // "ab" goes in three times at every caret. At the third caret it replaces the selected "6", so
    // the last line becomes "5ababab".
    ins->txtText->setText(QStringLiteral("ab"));
    ins->txtNum->setValue(3);
    QTest::mouseClick(ins->btnInsert, Qt::LeftButton);
    QCOMPARE(Bytes(ed), QByteArray("1ababab2\n3ababab4\n5ababab"));
    // Afterwards each caret holds its six inserted bytes selected. The abs and min checks accept
    // the selection in either direction.
    QCOMPARE(ed->CaretCount(), 3);
    for (int i = 0; i < 3; ++i) {
        const CaretInfo c = ed->Caret(i);
        QVERIFY(c.selEnd.has_value());
        const int from = std::min(c.pos.column.value, c.selEnd->column.value);
        QCOMPARE(std::abs(c.pos.column.value - c.selEnd->column.value), 6);
        QCOMPARE(ed->LineText(c.pos.line).mid(from, 6), QStringLiteral("ababab"));
    }
    QVERIFY(ed->Unsaved);
    // One undo takes back all three insertions together.
    Undo(ed);
    QCOMPARE(Bytes(ed), QByteArray("12\n34\n56"));
    QVERIFY(ins->isVisible()); // stays open
}

void TestTextCommands::repeatTextInARectangle() {
    WindowFixture f;
    VLSynEdit* ed = f.active();
    // In "abc\r\ndef\nghi" the rectangle runs from byte 1 to byte 11, which is column 1 to 2 on
    // each of the three lines. That selects "b", "e" and "h", one caret each.
    ed->SetTextBytes("abc\r\ndef\nghi");
    ed->SendScintilla(Sci::SCI_SETRECTANGULARSELECTIONANCHOR, 1ul); // (1, 0)
    ed->SendScintilla(Sci::SCI_SETRECTANGULARSELECTIONCARET, 11ul); // (2, 2)
    QCOMPARE(ed->CaretCount(), 3);
    // Calls the window's handlers directly instead of going through the menu and the Insert
    // button.
    f.w().repeatTextClicked();
    f.w().fInsert->txtText->setText(QString::fromUtf8("\xF0\x9D\x84\x9E"));
    f.w().fInsert->txtNum->setValue(2);
    f.w().insertRepeatedText();
    const QByteArray two = "\xF0\x9D\x84\x9E\xF0\x9D\x84\x9E";
    // Each selected letter is replaced by the character twice, eight bytes per line, while the
    // line ends stay CRLF and LF.
    QCOMPARE(Bytes(ed), "a" + two + "c\r\nd" + two + "f\ng" + two + "i");
    QCOMPARE(ed->CaretCount(), 3);
    QCOMPARE(ed->SelectedText(), QString::fromUtf8(two));
    for (int i = 0; i < 3; ++i) {
        const CaretInfo c = ed->Caret(i);
        QVERIFY(c.selEnd.has_value());
        // The columns run from 1 to 5, a span of four for eight bytes, so a column here is not a
        // byte: each four-byte character takes two.
        QCOMPARE(std::min(c.pos.column.value, c.selEnd->column.value), 1);
        QCOMPARE(std::max(c.pos.column.value, c.selEnd->column.value), 5);
    }
    // After the insert, moving the caret must not extend the selection, which
    // SCI_GETMOVEEXTENDSSELECTION reports as 0.
    QCOMPARE(ed->SendScintilla(Sci::SCI_GETMOVEEXTENDSSELECTION), 0l);
}

// Over a megabyte inserted: the new text is built off the UI thread into a new
// document; the result, the selections and the one undo step stay as for a small one.
void TestTextCommands::repeatTextLargeInARectangle() {
    WindowFixture f;
    VLSynEdit* ed = f.active();
    // The lines are the numbers 10000 to 12999, five digits each. Their ends cycle through CRLF,
    // LF and CR, with none after the last, so the new document must keep all three kinds.
    constexpr int kLines = 3000;
    const char* const ends[] = {"\r\n", "\n", "\r"};
    QByteArray in;
    for (int i = 0; i < kLines; ++i) {
        in += QByteArray::number(10000 + i); // five digits
        if (i + 1 < kLines)
            in += ends[i % 3];
    }
    ed->SetTextBytes(in.toStdString());
    // The byte offset where the last line starts; adding 3 below gives its column 3.
    const long lastLine = ed->SendScintilla(Sci::SCI_POSITIONFROMLINE, kLines - 1);
    // The rectangle runs from column 2 of the first line to column 3 of the last. That covers the
    // third digit of every line and gives 3,000 carets.
    ed->SendScintilla(Sci::SCI_SETRECTANGULARSELECTIONANCHOR, 2ul); // (0, 2)
    ed->SendScintilla(Sci::SCI_SETRECTANGULARSELECTIONCARET,
                      static_cast<unsigned long>(lastLine + 3)); // (2999, 3)
    QCOMPARE(ed->CaretCount(), kLines);
    const QString piece = QString::fromUtf8("\xC3\xA9") + QString(48, QLatin1Char('x')); // 50 bytes
    f.w().repeatTextClicked();
    f.w().fInsert->txtText->setText(piece);
    f.w().fInsert->txtNum->setValue(10);
    f.w().insertRepeatedText();
    // Ten pieces give 500 bytes per line, 1.5 MB over 3,000 lines.
    const QByteArray inserted = piece.repeated(10).toUtf8();
    QByteArray out;
    for (int i = 0; i < kLines; ++i) {
        const QByteArray digits = QByteArray::number(10000 + i);
        // For example, "10000" becomes "10", then the 500 bytes, then "00": the third digit is
        // replaced.
        out += digits.left(2) + inserted + digits.mid(3);
        if (i + 1 < kLines)
            out += ends[i % 3];
    }
    // The size is checked first with QCOMPARE, so a mismatch reports both sizes; the full bytes
    // are then checked with QVERIFY.
    QCOMPARE(Bytes(ed).size(), out.size());
    QVERIFY(Bytes(ed) == out);
    QVERIFY(ed->Unsaved);
    const std::vector<CaretInfo> carets = ed->Carets();
    QCOMPARE(carets.size(), std::size_t{kLines});
    for (int i = 0; i < kLines; ++i) {
        const CaretInfo& c = carets[static_cast<std::size_t>(i)];
        QVERIFY(c.selEnd.has_value());
        QCOMPARE(c.pos.line.value, i);
        QCOMPARE(std::min(c.pos.column.value, c.selEnd->column.value), 2);
        // piece.size() is 49 UTF-16 units, with the accented letter counting as one, so each
        // selection spans columns 2 to 492.
        QCOMPARE(std::max(c.pos.column.value, c.selEnd->column.value),
                 2 + 10 * static_cast<int>(piece.size()));
    }
    // Undo brings the rectangle's carets back as plain selections, redo the inserted
    // texts selected.
    Undo(ed);
    QVERIFY(Bytes(ed) == in);
    // True only when there are exactly kLines carets, the i-th on line i, each with a selection
    // from column from to column to, in either direction.
    const auto spans = [ed](int from, int to) {
        const std::vector<CaretInfo> all = ed->Carets();
        if (all.size() != std::size_t{kLines})
            return false;
        for (int i = 0; i < kLines; ++i) {
            const CaretInfo& c = all[static_cast<std::size_t>(i)];
            if (!c.selEnd || c.pos.line.value != i ||
                std::min(c.pos.column.value, c.selEnd->column.value) != from ||
                std::max(c.pos.column.value, c.selEnd->column.value) != to)
                return false;
        }
        return true;
    };
    // After undo, each line's third digit is selected again, columns 2 to 3.
    QVERIFY(spans(2, 3));
    Redo(ed);
    QVERIFY(Bytes(ed) == out);
    QVERIFY(spans(2, 2 + 10 * static_cast<int>(piece.size())));
}

// The result "x- -y" shows the text going in after the first byte.
void TestTextCommands::insertWindowKeys() {
    WindowFixture f;
    VLSynEdit* ed = f.active();
    ed->SetTextBytes("xy");
    ed->SetCaret(TextPoint(1, 0));
    f.w().repeatTextClicked();
    TfInsert* ins = f.w().fInsert;
    ins->txtText->setFocus();
    ins->txtText->insert(QStringLiteral("-\r\n-"));
    QCOMPARE(ins->txtText->text(), QStringLiteral("- -")); // a pasted break stays out
    // Return in the text field inserts the text, once, as the button would.
    QTest::keyClick(ins->txtText, Qt::Key_Return);
    QCOMPARE(Bytes(ed), QByteArray("x- -y"));
    // Escape hides the insert window. Reopening shows the same window, f.w().fInsert, still
    // holding its text.
    QTest::keyClick(ins->txtText, Qt::Key_Escape);
    QVERIFY(!ins->isVisible());
    f.w().repeatTextClicked();
    QVERIFY(ins->isVisible());
    QCOMPARE(ins->txtText->text(), QStringLiteral("- -")); // kept
}

// QTEST_MAIN builds the application object and runs all the slots. The .moc include supplies the
// Q_OBJECT code for a class declared in this .cpp file.
QTEST_MAIN(TestTextCommands)
#include "tst_textcommands.moc"
