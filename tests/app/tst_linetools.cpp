// The "Lines" menu and the line-ending field in the real window: the scope a
// selection gives, one undo step, the modified mark, the options, the field's text as
// edits change it, and the conversions with their counts.
#include "app/ribbon.h"
#include "windowfixture.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <Qsci/qsciscintillabase.h>

using namespace tavolin;

// TATLineEnds must be a registered metatype to serve as a QTest data column.
Q_DECLARE_METATYPE(tavolin::TATLineEnds)

namespace {

using Sci = QsciScintillaBase;

// The raw bytes come through Scintilla's character pointer and are copied at once, so line ends
// are compared exactly as stored.
QByteArray Bytes(VLSynEdit* e) {
    const long len = e->SendScintilla(Sci::SCI_GETLENGTH);
    const auto* p = reinterpret_cast<const char*>(e->SendScintilla(Sci::SCI_GETCHARACTERPOINTER));
    return QByteArray(p, static_cast<qsizetype>(len));
}

// Matches the exact objectName and gives null when no action has it.
QAction* Item(QMenu* menu, const QString& name) {
    for (QAction* a : menu->actions())
        if (a->objectName() == name)
            return a;
    return nullptr;
}

// Undo goes through Ctrl+Z, the user's path, rather than a direct call.
void Undo(VLSynEdit* ed) {
    QTest::keyClick(ed, Qt::Key_Z, Qt::ControlModifier);
}

// The (caret, anchor) byte positions of the main selection.
std::pair<int, int> MainSelection(VLSynEdit* ed) {
    // ByteSelections writes the index of the main selection into main.
    int main = 0;
    const auto all = ed->ByteSelections(&main);
    return all[static_cast<std::size_t>(main)];
}

} // namespace

class TestLineTools : public QObject {
    Q_OBJECT
private slots:
    void wholeDocument_data();
    void wholeDocument();
    void selectionKeepsItsLines();
    void mainSelectionOnly();
    void unchangedMarksNothing();
    void optionsKeptForTheRun();
    void buttonFollowsText();
    void lineEndField_data();
    void lineEndField();
    void fieldFollowsEdits();
    void convert();
    void largeDocumentOffTheUiThread();
};

// Line ends keep their positions while the line texts move. For example, in "b\r\nA\na" the first
// slot keeps CR LF and the last keeps none. With Ignore case on by default, A and a compare equal
// and keep their input order. By number, x9 comes before x10.
void TestLineTools::wholeDocument_data() {
    QTest::addColumn<QString>("item");
    QTest::addColumn<QByteArray>("in");
    QTest::addColumn<QByteArray>("out");
    QTest::newRow("a to z") << "Sort lines A to Z" << QByteArray("b\r\nA\na")
                            << QByteArray("A\r\na\nb");
    QTest::newRow("z to a") << "Sort lines Z to A" << QByteArray("a\nc\nb\n")
                            << QByteArray("c\nb\na\n");
    QTest::newRow("number") << "Sort lines by number" << QByteArray("x10\nx9\n")
                            << QByteArray("x9\nx10\n");
    QTest::newRow("length") << "Sort lines by length" << QByteArray("ccc\rb\r")
                            << QByteArray("b\rccc\r");
    QTest::newRow("reverse") << "Reverse lines" << QByteArray("1\n2\r\n3")
                             << QByteArray("3\n2\r\n1");
    QTest::newRow("duplicates") << "Remove duplicate lines" << QByteArray("a\nb\na\n")
                                << QByteArray("a\nb\n");
}

void TestLineTools::wholeDocument() {
    QFETCH(QString, item);
    QFETCH(QByteArray, in);
    QFETCH(QByteArray, out);
    WindowFixture f;
    VLSynEdit* ed = f.active();
    ed->SetTextBytes(in.toStdString());
    // The caret starts inside the text, and after a whole-document run it is expected at (0, 0).
    ed->SetCaret(TextPoint(1, 1));
    Item(f.w().mnLines, item)->trigger();
    QCOMPARE(Bytes(ed), out);
    QVERIFY(ed->Unsaved);
    QVERIFY(f.w().tabCaption(0).contains(QLatin1Char('*')));
    QCOMPARE(ed->Caret(0).pos, TextPoint(0, 0));
    Undo(ed);
    QCOMPARE(Bytes(ed), in);
}

void TestLineTools::selectionKeepsItsLines() {
    WindowFixture f;
    VLSynEdit* ed = f.active();
    ed->SetTextBytes("z\r\nd\r\nc\r\nb\r\na");
    // From the middle of "b" back to the start of "d": lines 1 to 3.
    ed->SetCaret(TextPoint(0, 1), TextPoint(1, 3));
    QVERIFY(f.w().RunLineTool(LineCommand::SortAToZ));
    QCOMPARE(Bytes(ed), QByteArray("z\r\nb\r\nc\r\nd\r\na"));
    // The same lines are selected, the caret at the end it was at.
    QCOMPARE(MainSelection(ed), (std::pair{3, 12}));
    // Again on the same selection: already sorted, nothing changes.
    QVERIFY(!f.w().RunLineTool(LineCommand::SortAToZ));
    // Reverse works on the same selection, which shows the selection was kept.
    QVERIFY(f.w().RunLineTool(LineCommand::Reverse));
    QCOMPARE(Bytes(ed), QByteArray("z\r\nd\r\nc\r\nb\r\na"));
    // One undo takes back only the reverse, not the earlier sort.
    Undo(ed);
    QCOMPARE(Bytes(ed), QByteArray("z\r\nb\r\nc\r\nd\r\na"));
}

void TestLineTools::mainSelectionOnly() {
    WindowFixture f;
    VLSynEdit* ed = f.active();
    ed->SetOptCaretManyAllowed(true);
    ed->SetTextBytes("d\nc\nb\na\n");
    // In "d\nc\nb\na\n", bytes 5 to 7 touch only the lines b and a. The first selection, over d
    // and c, is left as it is, and afterwards only one caret remains.
    ed->SetByteSelections({{0, 3}, {7, 5}}, 1); // the main one: line 2 to line 3
    QVERIFY(f.w().RunLineTool(LineCommand::SortAToZ));
    QCOMPARE(Bytes(ed), QByteArray("d\nc\na\nb\n"));
    QCOMPARE(ed->CaretCount(), 1);
}

void TestLineTools::unchangedMarksNothing() {
    WindowFixture f;
    VLSynEdit* ed = f.active();
    ed->SetTextBytes("a\nb\nc\n");
    // The text is already sorted, has no duplicates and has lines of equal length, so none of the
    // three tools changes it or adds an undo step.
    for (const char* item : {"Sort lines A to Z", "Remove duplicate lines", "Sort lines by length"})
        Item(f.w().mnLines, QString::fromUtf8(item))->trigger();
    QVERIFY(!ed->Unsaved);
    QVERIFY(!f.w().tabCaption(0).contains(QLatin1Char('*')));
    QVERIFY(!ed->CanUndo());
    // The text has only LF ends already, so converting to LF returns false and marks nothing.
    QVERIFY(!f.w().ConvertLineEndsTo(cEndUnix));
    QVERIFY(!ed->Unsaved);
}

void TestLineTools::optionsKeptForTheRun() {
    WindowFixture f;
    QAction* ignoreCase = Item(f.w().mnLines, QStringLiteral("Ignore case"));
    QAction* locale = Item(f.w().mnLines, QStringLiteral("Locale order"));
    // Both options start checked.
    QVERIFY(ignoreCase->isCheckable() && ignoreCase->isChecked());
    QVERIFY(locale->isCheckable() && locale->isChecked());
    // Triggering turns both off, so the sort becomes case-sensitive with capitals first.
    ignoreCase->trigger();
    locale->trigger();
    VLSynEdit* ed = f.active();
    ed->SetTextBytes("b\na\nB\nA");
    QVERIFY(f.w().RunLineTool(LineCommand::SortAToZ));
    QCOMPARE(Bytes(ed), QByteArray("A\nB\na\nb"));
    // Another document of the same run sorts with the same options.
    f.w().newDocumentClicked();
    QVERIFY(!Item(f.w().mnLines, QStringLiteral("Ignore case"))->isChecked());
    // Ignore case on again, with locale order still off: equal letters keep their input order, b B
    // a A giving a A b B.
    ignoreCase->trigger();
    ed = f.active();
    ed->SetTextBytes("b\nB\na\nA");
    QVERIFY(f.w().RunLineTool(LineCommand::SortAToZ));
    QCOMPARE(Bytes(ed), QByteArray("a\nA\nb\nB"));
}

void TestLineTools::buttonFollowsText() {
    WindowFixture f;
    f.tick();
    // An empty document gives the button nothing to work on, so it is disabled; one typed
    // character enables it.
    QVERIFY(!f.enabled("linesButton"));
    f.type(QStringLiteral("x"));
    QVERIFY(f.enabled("linesButton"));
    QCOMPARE(f.w().button(QStringLiteral("linesButton"))->text(), QStringLiteral("Lines"));
}

void TestLineTools::lineEndField_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<TATLineEnds>("defaultEnd");
    QTest::addColumn<QString>("label");
    // A text with no line ends shows the default: "ab" with the Mac default reads CR, and the
    // empty text with the Unix default reads LF.
    QTest::newRow("crlf") << QByteArray("a\r\nb") << cEndUnix << "CR LF";
    QTest::newRow("lf") << QByteArray("a\nb\n") << cEndWin << "LF";
    QTest::newRow("cr") << QByteArray("a\r") << cEndWin << "CR";
    QTest::newRow("mixed") << QByteArray("a\r\nb\n") << cEndWin << "Mixed";
    QTest::newRow("none: the default") << QByteArray("ab") << cEndMac << "CR";
    QTest::newRow("empty: the default") << QByteArray() << cEndUnix << "LF";
}

void TestLineTools::lineEndField() {
    QFETCH(QByteArray, text);
    QFETCH(TATLineEnds, defaultEnd);
    QFETCH(QString, label);
    WindowFixture f;
    VLSynEdit* ed = f.active();
    ed->SetTextBytes(text.toStdString());
    ed->SetDefaultLineEnd(defaultEnd);
    // UpdateStatus and a tick are needed before the label reflects the new text and default.
    f.w().UpdateStatus();
    f.tick();
    QCOMPARE(f.w().lblLineEnd->text(), label);
    QCOMPARE(f.w().lblLineEnd->accessibleDescription(), QStringLiteral("Line ends"));
}

void TestLineTools::fieldFollowsEdits() {
    WindowFixture f;
    VLSynEdit* ed = f.active();
    ed->SetTextBytes("a\nb");
    ed->SetDefaultLineEnd(cEndWin);
    f.w().UpdateStatus();
    f.tick();
    QCOMPARE(f.w().lblLineEnd->text(), QStringLiteral("LF"));
    ed->SetCaret(TextPoint(1, 1));
    // The Windows default makes Return insert CR LF next to the existing LF, so the text becomes
    // mixed; Backspace removes the CR LF and LF comes back.
    QTest::keyClick(ed, Qt::Key_Return); // a CR LF: now mixed
    f.tick();
    QCOMPARE(f.w().lblLineEnd->text(), QStringLiteral("Mixed"));
    QTest::keyClick(ed, Qt::Key_Backspace);
    f.tick();
    QCOMPARE(f.w().lblLineEnd->text(), QStringLiteral("LF"));
}

void TestLineTools::convert() {
    WindowFixture f;
    VLSynEdit* ed = f.active();
    // The counts are 1 CR LF (after a), 2 LF (after b and d) and 1 CR (after c).
    ed->SetTextBytes("a\r\nb\nc\rd\ne");
    ed->SetCaret(TextPoint(1, 3));
    f.w().UpdateStatus();
    f.tick();
    QCOMPARE(f.w().lblLineEnd->text(), QStringLiteral("Mixed"));
    // The menu counts each kind when it opens.
    QMenu* menu = f.w().mnuLineEnd;
    // Emitting aboutToShow runs the counting without showing the menu.
    emit menu->aboutToShow();
    QCOMPARE(Item(menu, QStringLiteral("count CR LF"))->text(), QStringLiteral("CR LF: 1 line"));
    QCOMPARE(Item(menu, QStringLiteral("count LF"))->text(), QStringLiteral("LF: 2 lines"));
    QCOMPARE(Item(menu, QStringLiteral("count CR"))->text(), QStringLiteral("CR: 1 line"));
    Item(menu, QStringLiteral("Convert to CR"))->trigger();
    QCOMPARE(Bytes(ed), QByteArray("a\rb\rc\rd\re"));
    // Converting also sets the default end to CR, so the Return below inserts a CR.
    QCOMPARE(ed->Encoding().DefaultLineEnd, cEndMac);
    QVERIFY(ed->Unsaved);
    QCOMPARE(ed->Caret(0).pos, TextPoint(1, 3));
    f.tick();
    QCOMPARE(f.w().lblLineEnd->text(), QStringLiteral("CR"));
    // Enter now makes a CR.
    QTest::keyClick(ed, Qt::Key_Return);
    QCOMPARE(Bytes(ed), QByteArray("a\rb\rc\rd\r\re"));
    // The first undo takes back the Return and the second the whole conversion.
    Undo(ed);
    Undo(ed);
    QCOMPARE(Bytes(ed), QByteArray("a\r\nb\nc\rd\ne"));
    Item(menu, QStringLiteral("Convert to CR LF"))->trigger();
    QCOMPARE(Bytes(ed), QByteArray("a\r\nb\r\nc\r\nd\r\ne"));
    f.tick();
    QCOMPARE(f.w().lblLineEnd->text(), QStringLiteral("CR LF"));
}

// Past the size that is rewritten on a worker thread: the same results, one undo step.
void TestLineTools::largeDocumentOffTheUiThread() {
    WindowFixture f;
    VLSynEdit* ed = f.active();
    std::string text;
    for (int i = 0; i < 200000; ++i)
        text += "line " + std::to_string(199999 - i) + "\n";
    ed->SetTextBytes(text);
    QVERIFY(f.w().RunLineTool(LineCommand::SortByNumber));
    QVERIFY(Bytes(ed).startsWith("line 0\nline 1\nline 2\n"));
    QVERIFY(f.w().ConvertLineEndsTo(cEndWin));
    QVERIFY(Bytes(ed).startsWith("line 0\r\nline 1\r\n"));
    QCOMPARE(ed->LineEnds().crlf, std::int64_t{200000});
    Undo(ed);
    Undo(ed);
    // Two undos, one for the conversion and one for the sort, bring back the exact original bytes.
    QCOMPARE(Bytes(ed), QByteArray::fromStdString(text));
}

QTEST_MAIN(TestLineTools)
#include "tst_linetools.moc"
