// Where a caret may stand. A lone surrogate's 3-byte form (kept for UTF-16 and UTF-32
// files) and a noncharacter are one character to the arrow keys, to Backspace and
// Delete and to a click, as any other character is, and a byte that is not UTF-8 is
// one on its own; so no key leaves bytes that cannot be saved. Carets set from byte
// positions made for an older text (a journal's) land on a character, never between
// CR and LF, and never two on one place.
#include "editorfixture.h"

#include <QTest>

using namespace tavolin;
using namespace tavolin::test;

namespace {

// A byte position's point inside the character after it, in viewport coordinates.
QPoint PointOf(const VLSynEdit& e, int pos) {
    const int x = static_cast<int>(Send(e, Sci::SCI_POINTXFROMPOSITION, 0, pos));
    const int y = static_cast<int>(Send(e, Sci::SCI_POINTYFROMPOSITION, 0, pos));
    return QPoint(x + 2, y + static_cast<int>(Send(e, Sci::SCI_TEXTHEIGHT, 0)) / 2);
}

const QByteArray kSurrogate = "\xED\xA0\x80"; // U+D800 alone
const QByteArray kFFFE = "\xEF\xBF\xBE";      // noncharacters
const QByteArray kFDD0 = "\xEF\xB7\x90";
const QByteArray kFFFF = "\xEF\xBF\xBF";
const QByteArray k10FFFF = "\xF4\x8F\xBF\xBF"; // two UTF-16 units
const QByteArray k1FFFE = "\xF0\x9F\xBF\xBE";

struct KeyCase {
    const char* name;
    QByteArray bytes;
    int caret; // byte position before the key
    Qt::Key key;
    QByteArray after;
    int caretAfter; // byte position after it
    int column;     // the caret's column after it
};

const QList<KeyCase>& KeyCases() {
    static const QList<KeyCase> cases = {
        {.name = "Backspace after a lone surrogate",
         .bytes = "a" + kSurrogate + "b",
         .caret = 4,
         .key = Qt::Key_Backspace,
         .after = "ab",
         .caretAfter = 1,
         .column = 1},
        {.name = "Delete before a lone surrogate",
         .bytes = "a" + kSurrogate + "b",
         .caret = 1,
         .key = Qt::Key_Delete,
         .after = "ab",
         .caretAfter = 1,
         .column = 1},
        {.name = "Right over a lone surrogate",
         .bytes = "a" + kSurrogate + "b",
         .caret = 1,
         .key = Qt::Key_Right,
         .after = "a" + kSurrogate + "b",
         .caretAfter = 4,
         .column = 2},
        {.name = "Left over a lone surrogate",
         .bytes = "a" + kSurrogate + "b",
         .caret = 4,
         .key = Qt::Key_Left,
         .after = "a" + kSurrogate + "b",
         .caretAfter = 1,
         .column = 1},
        {.name = "Backspace after U+FFFE",
         .bytes = "a" + kFFFE + "b",
         .caret = 4,
         .key = Qt::Key_Backspace,
         .after = "ab",
         .caretAfter = 1,
         .column = 1},
        {.name = "Delete before U+FDD0",
         .bytes = "a" + kFDD0 + "b",
         .caret = 1,
         .key = Qt::Key_Delete,
         .after = "ab",
         .caretAfter = 1,
         .column = 1},
        {.name = "Right over U+FFFF",
         .bytes = "a" + kFFFF + "b",
         .caret = 1,
         .key = Qt::Key_Right,
         .after = "a" + kFFFF + "b",
         .caretAfter = 4,
         .column = 2},
        {.name = "Left over U+FDD0",
         .bytes = "a" + kFDD0 + "b",
         .caret = 4,
         .key = Qt::Key_Left,
         .after = "a" + kFDD0 + "b",
         .caretAfter = 1,
         .column = 1},
        {.name = "Right over U+10FFFF",
         .bytes = "a" + k10FFFF + "b",
         .caret = 1,
         .key = Qt::Key_Right,
         .after = "a" + k10FFFF + "b",
         .caretAfter = 5,
         .column = 3},
        {.name = "Backspace after U+1FFFE",
         .bytes = "a" + k1FFFE + "b",
         .caret = 5,
         .key = Qt::Key_Backspace,
         .after = "ab",
         .caretAfter = 1,
         .column = 1},
        // A stray lead byte is one character: Delete took the two after it along.
        {.name = "Delete before a stray lead byte",
         .bytes = "a\xED"
                  "bc",
         .caret = 1,
         .key = Qt::Key_Delete,
         .after = "abc",
         .caretAfter = 1,
         .column = 1},
        {.name = "Backspace after a stray lead byte",
         .bytes = "a\xED"
                  "bc",
         .caret = 2,
         .key = Qt::Key_Backspace,
         .after = "abc",
         .caretAfter = 1,
         .column = 1},
        {.name = "Right over a stray trail byte",
         .bytes = "a\x80"
                  "b",
         .caret = 1,
         .key = Qt::Key_Right,
         .after = "a\x80"
                  "b",
         .caretAfter = 2,
         .column = 2},
    };
    return cases;
}

struct SelectionCase {
    const char* name;
    QByteArray bytes;
    std::vector<std::pair<int, int>> selections; // (caret, anchor) bytes
    int mainIndex;
    QByteArray typed; // "Z" at every caret
    int carets;
};

const QList<SelectionCase>& SelectionCases() {
    const QByteArray privet = "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82"; // Привет
    static const QList<SelectionCase> cases = {
        {.name = "two past the end",
         .bytes = "hello",
         .selections = {{100, 100}, {200, 200}},
         .mainIndex = 1,
         .typed = "helloZ",
         .carets = 1},
        {.name = "inside a two-byte character",
         .bytes = privet,
         .selections = {{1, 1}},
         .mainIndex = 0,
         .typed = "Z" + privet,
         .carets = 1},
        {.name = "a selection from inside a character",
         .bytes = privet,
         .selections = {{5, 1}},
         .mainIndex = 0,
         .typed = "Z" + privet.mid(4),
         .carets = 1},
        {.name = "inside a lone surrogate",
         .bytes = "a" + kSurrogate,
         .selections = {{3, 3}},
         .mainIndex = 0,
         .typed = "aZ" + kSurrogate,
         .carets = 1},
        {.name = "inside an emoji",
         .bytes = "a\xF0\x9F\x98\x80",
         .selections = {{4, 4}},
         .mainIndex = 0,
         .typed = "aZ\xF0\x9F\x98\x80",
         .carets = 1},
        {.name = "between CR and LF",
         .bytes = "ab\r\ncd",
         .selections = {{3, 3}},
         .mainIndex = 0,
         .typed = "abZ\r\ncd",
         .carets = 1},
        {.name = "two that meet inside a character",
         .bytes = "x" + privet,
         .selections = {{2, 2}, {1, 1}, {5, 5}},
         .mainIndex = 2,
         .typed = "xZ\xD0\x9F\xD1\x80Z\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82",
         .carets = 2},
        {.name = "the same caret twice",
         .bytes = "hello",
         .selections = {{1, 1}, {3, 3}, {1, 1}},
         .mainIndex = 2,
         .typed = "hZelZlo",
         .carets = 2},
    };
    return cases;
}

} // namespace

class TestEditorCharacters : public QObject {
    Q_OBJECT
private slots:
    void keysStepOverWholeCharacters_data();
    void keysStepOverWholeCharacters();
    void clicksLandBesideWholeCharacters();
    void byteSelectionsLandOnCharacters_data();
    void byteSelectionsLandOnCharacters();
};

void TestEditorCharacters::keysStepOverWholeCharacters_data() {
    QTest::addColumn<int>("index");
    for (qsizetype i = 0; i < KeyCases().size(); ++i)
        QTest::newRow(KeyCases()[i].name) << static_cast<int>(i);
}

void TestEditorCharacters::keysStepOverWholeCharacters() {
    QFETCH(int, index);
    const KeyCase& c = KeyCases()[index];
    VLSynEdit e;
    SetBytes(e, c.bytes);
    Send(e, Sci::SCI_GOTOPOS, static_cast<unsigned long>(c.caret));
    QTest::keyClick(&e, c.key);
    QCOMPARE(Bytes(e).toHex(' '), c.after.toHex(' '));
    QCOMPARE(Send(e, Sci::SCI_GETCURRENTPOS), c.caretAfter);
    QCOMPARE(e.Caret(0).pos, TextPoint(c.column, 0));
    // The column leads back to the same byte.
    e.SetCaret(TextPoint(c.column, 0));
    QCOMPARE(Send(e, Sci::SCI_GETCURRENTPOS), c.caretAfter);
    CheckLengths(e);
}

void TestEditorCharacters::clicksLandBesideWholeCharacters() {
    // Each of the forms shows as its bytes; a click on any of them puts the caret at
    // one side of the whole form.
    const QByteArray bytes = "a" + kSurrogate + "b" + kFFFE + "c";
    const QList<QPair<int, int>> forms = {{1, 4}, {5, 8}};
    VLSynEdit e;
    e.resize(600, 200);
    e.show();
    QVERIFY(QTest::qWaitForWindowExposed(&e));
    SetBytes(e, bytes);
    for (const auto& [start, end] : forms) {
        for (int pos = start; pos < end; ++pos) {
            QTest::mouseClick(e.viewport(), Qt::LeftButton, Qt::NoModifier, PointOf(e, pos));
            const long at = Send(e, Sci::SCI_GETCURRENTPOS);
            QVERIFY2(
                at == start || at == end,
                qPrintable(
                    QStringLiteral("a click on byte %1 put the caret at %2").arg(pos).arg(at)));
        }
    }
}

void TestEditorCharacters::byteSelectionsLandOnCharacters_data() {
    QTest::addColumn<int>("index");
    for (qsizetype i = 0; i < SelectionCases().size(); ++i)
        QTest::newRow(SelectionCases()[i].name) << static_cast<int>(i);
}

void TestEditorCharacters::byteSelectionsLandOnCharacters() {
    QFETCH(int, index);
    const SelectionCase& c = SelectionCases()[index];
    VLSynEdit e;
    e.SetOptCaretManyAllowed(true);
    SetBytes(e, c.bytes);
    e.SetByteSelections(c.selections, c.mainIndex);
    QCOMPARE(e.CaretCount(), c.carets);
    TypeText(e, QStringLiteral("Z"));
    QCOMPARE(Bytes(e).toHex(' '), c.typed.toHex(' '));
    CheckLengths(e);
}

QTEST_MAIN(TestEditorCharacters)
#include "tst_editor_characters.moc"
