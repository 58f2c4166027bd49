// The input box on the real dialog, offscreen: the OK-state rules, the limits, the
// arrows and the layout of a wrapping prompt.
#include "commands/multiinput.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <functional>

using namespace tavolin;

namespace {

const QString kSymbolPrompt = QStringLiteral("Symbol: \")\", \"-\", \".\"");

// Runs `drive` on the box once it is open (the box is modal, so from the event loop).
void whenOpen(std::function<void(MultiInputDialog*)> drive) {
    // The zero-delay timer fires only once the modal box's own event loop is running, so whenOpen
    // must be called before the AskText or AskNumber call that opens the box and blocks. A failing
    // QVERIFY here returns from the lambda, not from the test, but still marks the test failed.
    QTimer::singleShot(0, [drive] {
        // The box that the Ask call opened is the active modal widget; if some other kind of modal
        // widget were on top, the cast would give null and the QVERIFY fails.
        auto* dlg = qobject_cast<MultiInputDialog*>(QApplication::activeModalWidget());
        QVERIFY(dlg);
        drive(dlg);
    });
}

} // namespace

// Qt Test runs each private slot as a test; each slot whose name ends in _data supplies the rows
// that its namesake runs once per row.
class TestMultiInput : public QObject {
    Q_OBJECT
private slots:
    void textOkState_data();
    void textOkState();
    void textLimitCountsCharacters();
    void pastedLineBreaksBecomeSpaces();
    void askTextOkAndCancel();
    void enterDoesNothingWhileOkDisabled();
    void numberOkState_data();
    void numberOkState();
    void numberArrowsStayInRange();
    void askNumberReturnsTheField();
    void longPromptMovesEverythingDown();
    void boxIsCentredOnItsOwner_data();
    void boxIsCentredOnItsOwner();
};

void TestMultiInput::textOkState_data() {
    QTest::addColumn<QString>("initial");
    QTest::addColumn<int>("maxLength");
    // "-" is a marker rather than text, so no row can check typing a literal minus into this box.
    QTest::addColumn<QString>("typed"); // after clearing the field; "-" keeps it
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    // With a limit of 1, "ab" typed after clearing keeps only "a". An initial "abc" under a limit
    // of 2 opens as "ab". An empty field, whether cleared or empty from the start, always disables
    // OK.
    QTest::newRow("initial symbol") << ")" << 1 << "-"
                                    << ")" << true;
    QTest::newRow("emptied") << ")" << 1 << ""
                             << "" << false;
    QTest::newRow("second character refused") << ")" << 1 << "ab"
                                              << "a" << true;
    QTest::newRow("no limit") << "" << 0 << "abc def"
                              << "abc def" << true;
    QTest::newRow("empty start") << "" << 0 << "-"
                                 << "" << false;
    QTest::newRow("initial cut to the limit") << "abc" << 2 << "-"
                                              << "ab" << true;
}

void TestMultiInput::textOkState() {
    QFETCH(QString, initial);
    QFETCH(int, maxLength);
    QFETCH(QString, typed);
    QFETCH(QString, text);
    QFETCH(bool, ok);
    MultiInputDialog dlg(nullptr, TextPrompt{QStringLiteral("Caption"), kSymbolPrompt, maxLength},
                         initial);
    // Only rows other than "-" clear the field and type; the "-" rows check the field exactly as
    // the dialog built it from the initial text.
    if (typed != QLatin1String("-")) {
        dlg.field()->clear();
        QTest::keyClicks(dlg.field(), typed);
    }
    QCOMPARE(dlg.field()->text(), text);
    QCOMPARE(dlg.okButton()->isEnabled(), ok);
}

void TestMultiInput::textLimitCountsCharacters() {
    MultiInputDialog dlg(nullptr, TextPrompt{QStringLiteral("C"), kSymbolPrompt, 1}, QString());
    // This character is two UTF-16 units but one code point. It fills a limit of 1, so the "x"
    // after it is refused and OK stays enabled.
    const QString clef = QString::fromUtf8("\xF0\x9D\x84\x9E"); // U+1D11E, a surrogate pair
    dlg.field()->insert(clef);
    QCOMPARE(dlg.field()->text(), clef);
    dlg.field()->insert(QStringLiteral("x"));
    QCOMPARE(dlg.field()->text(), clef);
    QVERIFY(dlg.okButton()->isEnabled());
    // FirstCodePoints keeps one code point, which is two units, and CodePointCount gives 3 for
    // clef, "a", clef, although that string is five units.
    QCOMPARE(FirstCodePoints(clef + clef, 1), clef);
    QCOMPARE(CodePointCount(clef + QStringLiteral("a") + clef), 3);
}

void TestMultiInput::pastedLineBreaksBecomeSpaces() {
    MultiInputDialog dlg(nullptr,
                         TextPrompt{QStringLiteral("C"), QStringLiteral("Text to insert:"), 0},
                         QStringLiteral("<"));
    // A CR LF pair becomes one space, and a lone LF or lone CR each becomes one space. "<" plus "a
    // b c d" is 8 characters, and the cursor ends after the inserted text at 8.
    dlg.field()->insert(QStringLiteral("a\r\nb\nc\rd"));
    QCOMPARE(dlg.field()->text(), QStringLiteral("<a b c d"));
    QCOMPARE(dlg.field()->cursorPosition(), 8);
    // Even under a limit of 1, a line break is still taken as a single space rather than refused.
    MultiInputDialog one(nullptr, TextPrompt{QStringLiteral("C"), kSymbolPrompt, 1}, QString());
    one.field()->insert(QStringLiteral("\n"));
    QCOMPARE(one.field()->text(), QStringLiteral(" "));
}

void TestMultiInput::askTextOkAndCancel() {
    QString text = QStringLiteral(")");
    // Selecting all first makes the typed "." replace the initial ")". Clicking OK makes AskText
    // return true with the field's text.
    whenOpen([](MultiInputDialog* dlg) {
        QCOMPARE(dlg->windowTitle(), QStringLiteral("Number symbol after the number"));
        dlg->field()->selectAll();
        QTest::keyClicks(dlg->field(), QStringLiteral("."));
        QTest::mouseClick(dlg->okButton(), Qt::LeftButton);
    });
    QVERIFY(TMultiInputBox::AskText(
        nullptr, {QStringLiteral("Number symbol after the number"), kSymbolPrompt, 1}, text));
    QCOMPARE(text, QStringLiteral("."));

    // Escape cancels: AskText returns false and leaves text as it was, so the typed "zz" is lost.
    whenOpen([](MultiInputDialog* dlg) {
        QTest::keyClicks(dlg->field(), QStringLiteral("zz"));
        QTest::keyClick(dlg->field(), Qt::Key_Escape);
    });
    QVERIFY(!TMultiInputBox::AskText(nullptr, {QStringLiteral("C"), QStringLiteral("P"), 0}, text));
    QCOMPARE(text, QStringLiteral("."));
}

void TestMultiInput::enterDoesNothingWhileOkDisabled() {
    QString text = QStringLiteral("x");
    // Return with an empty field and a disabled OK must leave the box open. Once "y" enables OK,
    // Return accepts.
    whenOpen([](MultiInputDialog* dlg) {
        dlg->field()->clear();
        QTest::keyClick(dlg->field(), Qt::Key_Return);
        QVERIFY(dlg->isVisible());
        QTest::keyClicks(dlg->field(), QStringLiteral("y"));
        QTest::keyClick(dlg->field(), Qt::Key_Return);
    });
    QVERIFY(TMultiInputBox::AskText(nullptr, {QStringLiteral("C"), QStringLiteral("P"), 0}, text));
    QCOMPARE(text, QStringLiteral("y"));
}

void TestMultiInput::numberOkState_data() {
    QTest::addColumn<int>("smallest");
    QTest::addColumn<int>("largest");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    QTest::newRow("in range") << 1 << 500 << "250"
                              << "250" << true;
    // Text outside the range stays in the field as typed and only disables OK. Non-digits are
    // dropped, so "1a2" becomes "12". A minus sign is accepted only when the smallest value is
    // below zero. "99999999999" is beyond the largest int, so it is kept but can never be
    // accepted.
    QTest::newRow("zero") << 1 << 500 << "0"
                          << "0" << false;
    QTest::newRow("above largest") << 1 << 500 << "501"
                                   << "501" << false;
    QTest::newRow("empty") << 1 << 500 << ""
                           << "" << false;
    QTest::newRow("letters refused") << 1 << 500 << "1a2"
                                     << "12" << true;
    QTest::newRow("minus refused from 0") << 0 << 9 << "-3"
                                          << "3" << true;
    QTest::newRow("minus allowed below 0") << -5 << 5 << "-3"
                                           << "-3" << true;
    QTest::newRow("beyond 32 bits") << 1 << 2147483647 << "99999999999"
                                    << "99999999999" << false;
}

void TestMultiInput::numberOkState() {
    QFETCH(int, smallest);
    QFETCH(int, largest);
    QFETCH(QString, typed);
    QFETCH(QString, text);
    QFETCH(bool, ok);
    // The box opens holding the smallest value, which this test then clears before typing.
    MultiInputDialog dlg(
        nullptr, NumberPrompt{QStringLiteral("Go to line"), QStringLiteral("P"), smallest, largest},
        smallest);
    QCOMPARE(dlg.field()->alignment() & Qt::AlignHCenter, Qt::AlignHCenter);
    dlg.field()->clear();
    QTest::keyClicks(dlg.field(), typed);
    QCOMPARE(dlg.field()->text(), text);
    QCOMPARE(dlg.okButton()->isEnabled(), ok);
}

void TestMultiInput::numberArrowsStayInRange() {
    // With a range of 1 to 1, neither arrow can move the value, and OK stays enabled.
    MultiInputDialog one(nullptr, NumberPrompt{QStringLiteral("C"), QStringLiteral("P"), 1, 1}, 1);
    QTest::mouseClick(one.upButton(), Qt::LeftButton);
    QCOMPARE(one.field()->text(), QStringLiteral("1"));
    QTest::mouseClick(one.downButton(), Qt::LeftButton);
    QCOMPARE(one.field()->text(), QStringLiteral("1"));
    QVERIFY(one.okButton()->isEnabled());

    MultiInputDialog dlg(nullptr, NumberPrompt{QStringLiteral("C"), QStringLiteral("P"), 1, 3}, 2);
    // Starting from 2, the first Up gives 3 and the second is held at the largest value, 3.
    QTest::keyClick(dlg.field(), Qt::Key_Up);
    QTest::keyClick(dlg.field(), Qt::Key_Up);
    QCOMPARE(dlg.field()->text(), QStringLiteral("3"));
    dlg.field()->setText(QStringLiteral("0"));
    QVERIFY(!dlg.okButton()->isEnabled());
    // With "0" out of range, Down steps from the last value in range, 3, giving 2, and that
    // re-enables OK.
    QTest::mouseClick(dlg.downButton(), Qt::LeftButton); // from the last good value
    QCOMPARE(dlg.field()->text(), QStringLiteral("2"));
    QVERIFY(dlg.okButton()->isEnabled());
    // The arrows sit on the field's right edge.
    QCOMPARE(dlg.upButton()->geometry().left(), dlg.field()->geometry().right() + 1);
    QCOMPARE(dlg.upButton()->geometry().top(), dlg.field()->geometry().top());
}

void TestMultiInput::askNumberReturnsTheField() {
    int value = 7;
    // AskNumber fills the field with the value passed in, 7. Return accepts 42 and writes it back,
    // while a reject returns false and keeps 42.
    whenOpen([](MultiInputDialog* dlg) {
        QCOMPARE(dlg->field()->text(), QStringLiteral("7"));
        dlg->field()->setText(QStringLiteral("42"));
        QTest::keyClick(dlg->field(), Qt::Key_Return);
    });
    QVERIFY(TMultiInputBox::AskNumber(nullptr, {QStringLiteral("C"), QStringLiteral("P"), 1, 100},
                                      value));
    QCOMPARE(value, 42);
    whenOpen([](MultiInputDialog* dlg) { dlg->reject(); });
    QVERIFY(!TMultiInputBox::AskNumber(nullptr, {QStringLiteral("C"), QStringLiteral("P"), 1, 100},
                                       value));
    QCOMPARE(value, 42);
}

void TestMultiInput::longPromptMovesEverythingDown() {
    const QString longPrompt =
        QStringLiteral("Line number (from 1 to 2000000), and some more words so that the "
                       "prompt cannot fit on one line of this narrow box:");
    MultiInputDialog shortBox(
        nullptr, TextPrompt{QStringLiteral("C"), QStringLiteral("Text to insert:"), 0}, {});
    MultiInputDialog longBox(nullptr, TextPrompt{QStringLiteral("C"), longPrompt, 0}, {});
    for (MultiInputDialog* d : {&shortBox, &longBox}) {
        QCOMPARE(d->width(), MultiInputDialog::kClientWidth);
        // Each "+ 1" turns QRect's inclusive right or bottom into the first pixel past it. The
        // margins checked are: prompt 15 from the top, left and right; field 8 below the prompt,
        // 11 from each side; band 15 below the field; OK 26 below the field, 23 high; Cancel 10
        // from the right, 7 after OK; 11 below the buttons.
        QCOMPARE(d->promptRect().topLeft(), QPoint(15, 15));
        QCOMPARE(d->promptRect().right(), d->width() - 15 - 1);
        QCOMPARE(d->field()->geometry().top(), d->promptRect().bottom() + 1 + 8);
        QCOMPARE(d->field()->geometry().left(), 11);
        QCOMPARE(d->field()->geometry().width(), d->width() - 22);
        QCOMPARE(d->bandHeight(), d->field()->geometry().bottom() + 1 + 15);
        QCOMPARE(d->okButton()->geometry().top(), d->field()->geometry().bottom() + 1 + 26);
        QCOMPARE(d->okButton()->height(), 23);
        QCOMPARE(d->cancelButton()->geometry().right(), d->width() - 10 - 1);
        QCOMPARE(d->okButton()->geometry().right() + 1 + 7, d->cancelButton()->geometry().left());
        QCOMPARE(d->height(), d->okButton()->geometry().bottom() + 1 + 11);
    }
    // Because the box's width is fixed, the long prompt wraps and must be taller by at least two
    // line spacings less 2 pixels. The whole box grows by exactly that much, so everything under
    // the prompt shifts down unchanged.
    const int grown = longBox.promptRect().height() - shortBox.promptRect().height();
    QVERIFY(grown >= QFontMetrics(QFont(QStringLiteral("Segoe UI"), 11)).lineSpacing() * 2 - 2);
    QCOMPARE(longBox.height() - shortBox.height(), grown);
}

void TestMultiInput::boxIsCentredOnItsOwner_data() {
    QTest::addColumn<bool>("numberForm");
    QTest::newRow("text") << false;
    QTest::newRow("number") << true;
}

void TestMultiInput::boxIsCentredOnItsOwner() {
    // The main window at its designed place and size; the box at its final size.
    QFETCH(bool, numberForm);
    QWidget owner;
    // The owner is shown and exposed first, so its frame geometry is real before the box is
    // centred on it.
    owner.setGeometry(350, 250, 777, 600);
    owner.show();
    QVERIFY(QTest::qWaitForWindowExposed(&owner));
    QRect placed;
    // Only the box's frame is captured, and it is then rejected so that the Ask call returns; the
    // Ask result itself is not checked.
    whenOpen([&placed](MultiInputDialog* dlg) {
        placed = dlg->frameGeometry();
        dlg->reject();
    });
    if (numberForm) {
        int value = 1;
        TMultiInputBox::AskNumber(
            &owner, {QStringLiteral("Go to line"), QStringLiteral("Line:"), 1, 9}, value);
    } else {
        QString text;
        TMultiInputBox::AskText(
            &owner, {QStringLiteral("Caption"), QStringLiteral("Text to insert:"), 0}, text);
    }
    const QRect frame = owner.frameGeometry();
    // The centres are compared doubled, as 2x + width, to avoid halving, and a difference of 1 is
    // allowed for odd sizes. For example, an owner frame at x 350, width 777 gives 1477; a box at
    // x 538, width 400 gives 1476, which passes.
    QVERIFY2(
        std::abs(2 * placed.x() + placed.width() - (2 * frame.x() + frame.width())) <= 1,
        qPrintable(QStringLiteral("box at x %1, width %2").arg(placed.x()).arg(placed.width())));
    QVERIFY2(
        std::abs(2 * placed.y() + placed.height() - (2 * frame.y() + frame.height())) <= 1,
        qPrintable(QStringLiteral("box at y %1, height %2").arg(placed.y()).arg(placed.height())));
}

QTEST_MAIN(TestMultiInput)
#include "tst_multiinput.moc"
