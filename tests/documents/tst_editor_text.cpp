// The editor's text: positions in UTF-16 columns, lines and their endings, the whole
// text, the buffer operations and the length figures kept up to date.
#include "editorfixture.h"

#include <QRegularExpression>
#include <QTest>
#include <algorithm>
#include <random>

using namespace tavolin;
using namespace tavolin::test;

class TestEditorText : public QObject {
    Q_OBJECT
private slots:
    void positions_data();
    void positions();
    void lines_data();
    void lines();
    void linesAtEveryOffset();
    void getText_data();
    void getText();
    void replaceText_data();
    void replaceText();
    void lengthsAcrossEdits_data();
    void lengthsAcrossEdits();
    void selectedLength_data();
    void selectedLength();
    void typingKeepsLengths();
    void randomEdits();
    void bufferOperations_data();
    void bufferOperations();
    void undoGroup();
    void rewriteEndsTheWayForward();
    void rewriteUndoTextsBounded_data();
    void rewriteUndoTextsBounded();
    void readOnly();
};

// --- Positions ---------------------------------------------------------------------------

void TestEditorText::positions_data() {
    // Each row sets the caret by UTF-16 column and line, then checks the byte offset Scintilla
    // holds and the column read back.
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("line");
    QTest::addColumn<int>("byte");
    QTest::addColumn<int>("backColumn"); // the column read back
    const QByteArray text("a\xC3\xA9\xF0\x9F\x98\x80"
                          "b\r\n\xE2\x82\xAC\xED\xA0\x80z\nend");
    QTest::newRow("start") << text << 0 << 0 << 0 << 0;
    QTest::newRow("after two-byte") << text << 2 << 0 << 3 << 2;
    QTest::newRow("after astral") << text << 4 << 0 << 7 << 4;
    // Column 3 falls between the two halves of the astral character, so the caret goes to byte 3
    // before it and reads back as column 2.
    QTest::newRow("inside astral") << text << 3 << 0 << 3 << 2;
    QTest::newRow("line end") << text << 5 << 0 << 8 << 5;
    // A column past the end clamps to the line end: byte 8, column 5.
    QTest::newRow("past line end") << text << 40 << 0 << 8 << 5;
    QTest::newRow("second line euro") << text << 1 << 1 << 13 << 1;
    QTest::newRow("after lone surrogate") << text << 2 << 1 << 16 << 2;
    QTest::newRow("second line end") << text << 3 << 1 << 17 << 3;
    QTest::newRow("last line") << text << 2 << 2 << 20 << 2;
    QTest::newRow("line past the end") << text << 1 << 9 << 19 << 1;
}

void TestEditorText::positions() {
    QFETCH(QByteArray, bytes);
    QFETCH(int, column);
    QFETCH(int, line);
    QFETCH(int, byte);
    QFETCH(int, backColumn);
    VLSynEdit e;
    SetBytes(e, bytes);
    e.SetCaret(TextPoint(column, line));
    QCOMPARE(Send(e, Sci::SCI_GETCURRENTPOS), long(byte));
    const CaretInfo c = e.Caret(0);
    QCOMPARE(c.pos.column.value, backColumn);
    // The line read back is clamped to the last line, as the byte offsets show.
    QCOMPARE(c.pos.line.value, std::min(line, e.LineCount() - 1));
    // Setting a caret alone leaves no selection end.
    QVERIFY(!c.selEnd);
}

// --- Lines -------------------------------------------------------------------------------

void TestEditorText::lines_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<QList<int>>("ends");
    QTest::addColumn<QList<int>>("lengths");
    QTest::addColumn<QList<bool>>("ascii");
    // An empty buffer still has one line: empty, with no ending, and counted as ASCII.
    QTest::newRow("empty") << QByteArray() << QStringList{QString()} << QList<int>{cEndNone}
                           << QList<int>{0} << QList<bool>{true};
    QTest::newRow("mixed endings") << QByteArray("a\r\nb\nc\rd") << QStringList{"a", "b", "c", "d"}
                                   << QList<int>{cEndWin, cEndUnix, cEndMac, cEndNone}
                                   << QList<int>{1, 1, 1, 1} << QList<bool>{true, true, true, true};
    QTest::newRow("final break") << QByteArray("abc\n") << QStringList{"abc", ""}
                                 << QList<int>{cEndUnix, cEndNone} << QList<int>{3, 0}
                                 << QList<bool>{true, true};
    // Lengths are UTF-16 units: "xé" is 2, the astral character is a surrogate pair of 2, and the
    // three-byte lone surrogate is 1.
    QTest::newRow("non-ascii") << QByteArray("x\xC3\xA9\r\n\xF0\x9F\x98\x80\nplain\n\xED\xA0\x80")
                               << QStringList{QStringLiteral("x\u00E9"),
                                              QString(QChar(0xD83D)) + QChar(0xDE00), "plain",
                                              QString(QChar(0xD800))}
                               << QList<int>{cEndWin, cEndUnix, cEndUnix, cEndNone}
                               << QList<int>{2, 2, 5, 1} << QList<bool>{false, false, true, false};
    // A byte that is not UTF-8 is one unit, as an ASCII byte is, but the line is not ASCII.
    QTest::newRow("stray bytes") << QByteArray("caf\xED\nx\x80\r\nok")
                                 << QStringList{QStringLiteral("caf\uFFFD"),
                                                QStringLiteral("x\uFFFD"), "ok"}
                                 << QList<int>{cEndUnix, cEndWin, cEndNone} << QList<int>{4, 2, 2}
                                 << QList<bool>{false, false, true};
}

void TestEditorText::lines() {
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, texts);
    QFETCH(QList<int>, ends);
    QFETCH(QList<int>, lengths);
    QFETCH(QList<bool>, ascii);
    VLSynEdit e;
    SetBytes(e, bytes);
    QCOMPARE(e.LineCount(), texts.size());
    for (int i = 0; i < texts.size(); ++i) {
        const LineIndex ln(i);
        QCOMPARE(e.LineText(ln), texts[i]);
        QCOMPARE(int(e.LineEnd(ln)), ends[i]);
        QCOMPARE(e.LineLength(ln), lengths[i]);
        QCOMPARE(e.LineIsAscii(ln), ascii[i]);
    }
    // An index one past the last line gives an empty text.
    QCOMPARE(e.LineText(LineIndex(texts.size())), QString());
    // A negative index gives no line ending.
    QCOMPARE(e.LineEnd(LineIndex(-1)), cEndNone);
    CheckLengths(e);
}

void TestEditorText::linesAtEveryOffset() {
    // Line ends fall at every offset of the words the line scan passes over, and a CR LF
    // straddles every word boundary.
    QByteArray bytes;
    QList<int> ends;
    // The fixed seed makes the same text on every run.
    std::mt19937 random(7);
    const QList<QByteArray> breaks{"\r", "\n", "\r\n"};
    // Each line is 1 to 20 copies of one letter, a third of them followed by é, then a CR, an LF
    // or a CR LF chosen at random. ends records each choice in order.
    while (bytes.size() < 20000) {
        bytes +=
            QByteArray(1 + static_cast<int>(random() % 20), 'a' + static_cast<char>(random() % 26));
        if (random() % 3 == 0)
            bytes += "\xC3\xA9";
        const int kind = static_cast<int>(random() % 3);
        bytes += breaks[kind];
        ends.append(kind == 0 ? cEndMac : kind == 1 ? cEndUnix : cEndWin);
    }
    VLSynEdit e;
    SetBytes(e, bytes);
    // The alternation tries \r\n first, so a CR LF is one break. The split also yields the empty
    // line after the last break, which LineCount counts too, while the loop checks only the lines
    // that have an ending.
    const QStringList texts =
        QString::fromUtf8(bytes).split(QRegularExpression(QStringLiteral("\r\n|\r|\n")));
    QCOMPARE(e.LineCount(), texts.size());
    for (int i = 0; i < ends.size(); ++i) {
        QCOMPARE(e.LineText(LineIndex(i)), texts[i]);
        QCOMPARE(int(e.LineEnd(LineIndex(i))), ends[i]);
    }
    CheckLengths(e);
}

// --- The whole text ----------------------------------------------------------------------

void TestEditorText::getText_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    // GetText gives every ending as a single LF: "ab\r\nc" reads as "ab\nc", and TextLength is its
    // 4 units.
    QTest::newRow("two lines") << QByteArray("ab\r\nc") << QStringLiteral("ab\nc");
    QTest::newRow("mixed, final break") << QByteArray("a\rb\r\nc\n") << QStringLiteral("a\nb\nc\n");
    // A lone low surrogate written as three bytes comes back as that one unit, so the length is 2.
    QTest::newRow("surrogate kept")
        << QByteArray("\xED\xB0\x80!") << (QString(QChar(0xDC00)) + QLatin1Char('!'));
}

void TestEditorText::getText() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    VLSynEdit e;
    SetBytes(e, bytes);
    QCOMPARE(e.GetText(), text);
    QCOMPARE(e.TextLength(), text.size());
}

void TestEditorText::replaceText_data() {
    QTest::addColumn<int>("defaultEnd");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");
    // Each LF of the new text is written with the document's default ending, here CR LF.
    QTest::newRow("crlf file stays crlf")
        << int(cEndWin) << QStringLiteral("a\nb\n") << QByteArray("a\r\nb\r\n");
    QTest::newRow("lf file") << int(cEndUnix) << QStringLiteral("a\nb") << QByteArray("a\nb");
    QTest::newRow("cr file") << int(cEndMac) << QStringLiteral("a\nb") << QByteArray("a\rb");
    // A CR LF already in the text stays one break and is not doubled.
    QTest::newRow("crlf given is one break")
        << int(cEndWin) << QStringLiteral("a\r\nb") << QByteArray("a\r\nb");
    // A lone surrogate is stored in its three-byte form.
    QTest::newRow("lone surrogate")
        << int(cEndUnix) << (QString(QChar(0xD801)) + "x") << QByteArray("\xED\xA0\x81x");
}

void TestEditorText::replaceText() {
    QFETCH(int, defaultEnd);
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);
    VLSynEdit e;
    // The encoding name is set after the text is loaded, so the check below shows that ReplaceText
    // keeps it.
    SetBytes(e, "old text\nhere");
    e.SetEncodingName(QStringLiteral("UTF-16 BE"));
    e.SetDefaultLineEnd(TATLineEnds(defaultEnd));
    e.SetCaret(TextPoint(3, 1));
    QSignalSpy changes(&e, &VLSynEdit::OnChange);
    e.ReplaceText(text);
    QCOMPARE(Bytes(e), bytes);
    QCOMPARE(e.GetEncodingName(), QStringLiteral("UTF-16 BE"));
    QCOMPARE(e.Caret(0).pos, TextPoint(0, 0));
    // Replacing the whole text leaves nothing to undo.
    QVERIFY(!Send(e, Sci::SCI_CANUNDO));
    // Events are processed so that a queued OnChange would have arrived; none may.
    QCoreApplication::processEvents();
    QCOMPARE(changes.count(), 0);
    CheckLengths(e);
    // A whole-text round trip keeps the bytes.
    e.ReplaceText(e.GetText());
    QCOMPARE(Bytes(e), bytes);
}

// --- Length figures ----------------------------------------------------------------------

void TestEditorText::lengthsAcrossEdits_data() {
    // TextLength counts UTF-16 units with each break as one. For "split crlf", inserting x between
    // CR and LF turns one break into two: "a\rx\nb" reads as a, break, x, break, b, which is 5.
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("pos");
    QTest::addColumn<QByteArray>("insert"); // empty: delete
    QTest::addColumn<int>("deleteLength");
    QTest::addColumn<int>("length"); // TextLength afterwards
    QTest::newRow("split crlf") << QByteArray("a\r\nb") << 2 << QByteArray("x") << 0 << 5;
    QTest::newRow("join crlf by deleting") << QByteArray("a\rx\nb") << 2 << QByteArray() << 1 << 3;
    QTest::newRow("join by inserting cr") << QByteArray("a\nb") << 1 << QByteArray("\r") << 0 << 3;
    QTest::newRow("join by inserting lf") << QByteArray("a\rb") << 2 << QByteArray("\n") << 0 << 3;
    QTest::newRow("delete lf of crlf") << QByteArray("a\r\nb") << 2 << QByteArray() << 1 << 3;
    QTest::newRow("delete cr of crlf") << QByteArray("a\r\nb") << 1 << QByteArray() << 1 << 3;
    QTest::newRow("delete crlf") << QByteArray("a\r\nb") << 1 << QByteArray() << 2 << 2;
    QTest::newRow("insert several crlf")
        << QByteArray("ab") << 1 << QByteArray("\r\n\r\n\n") << 0 << 5;
    // A CR before a CR LF makes two breaks: a, CR, CR LF, b, which is 4.
    QTest::newRow("cr inserted before crlf")
        << QByteArray("a\r\nb") << 1 << QByteArray("\r") << 0 << 4;
    // x inside the three-byte surrogate leaves three stray bytes plus x, 4 units. Deleting the x
    // in the next row rejoins them into one unit.
    QTest::newRow("split a surrogate")
        << QByteArray("\xED\xA0\x80") << 1 << QByteArray("x") << 0 << 4;
    QTest::newRow("rejoin a surrogate")
        << QByteArray("\xEDx\xA0\x80") << 1 << QByteArray() << 1 << 1;
    // The 8 bytes are a, CR LF, the three-byte surrogate and CR LF.
    QTest::newRow("delete everything")
        << QByteArray("a\r\n\xED\xA0\x80\r\n") << 0 << QByteArray() << 8 << 0;
}

void TestEditorText::lengthsAcrossEdits() {
    QFETCH(QByteArray, bytes);
    QFETCH(int, pos);
    QFETCH(QByteArray, insert);
    QFETCH(int, deleteLength);
    QFETCH(int, length);
    VLSynEdit e;
    SetBytes(e, bytes);
    CheckLengths(e);
    const qint64 before = e.TextLength();
    // An empty insert column means the row deletes deleteLength bytes at pos.
    if (insert.isEmpty())
        Send(e, Sci::SCI_DELETERANGE, pos, deleteLength);
    else
        e.SendScintilla(Sci::SCI_INSERTTEXT, static_cast<unsigned long>(pos), insert.constData());
    QCOMPARE(e.TextLength(), qint64(length));
    CheckLengths(e);
    // Undo must give back the exact bytes and the old length, and redo the new length, so the
    // figures follow both directions.
    Send(e, Sci::SCI_UNDO);
    QCOMPARE(Bytes(e), bytes);
    QCOMPARE(e.TextLength(), before);
    Send(e, Sci::SCI_REDO);
    QCOMPARE(e.TextLength(), qint64(length));
}

void TestEditorText::selectedLength_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<TextPoint>("from");
    QTest::addColumn<TextPoint>("to");
    QTest::addColumn<int>("length");
    // The lines are "ab", "c" plus an astral character (3 units), a lone surrogate (1 unit) and
    // "z". Each break counts as 1: "three lines" is 2 + 1 + 3 + 1 + 1 = 8.
    const QByteArray text("ab\r\nc\xF0\x9F\x98\x80\n\xED\xA0\x80\r\nz");
    QTest::newRow("in a line") << text << TextPoint(0, 0) << TextPoint(2, 0) << 2;
    QTest::newRow("over crlf") << text << TextPoint(1, 0) << TextPoint(1, 1) << 3;
    QTest::newRow("astral") << text << TextPoint(1, 1) << TextPoint(3, 1) << 2;
    QTest::newRow("three lines") << text << TextPoint(0, 0) << TextPoint(1, 2) << 8;
    // The anchor lies after the caret here, and the length is the same as selecting forwards: 3 +
    // 1 + 1 + 1 + 1 = 7.
    QTest::newRow("backwards") << text << TextPoint(1, 3) << TextPoint(0, 1) << 7;
    QTest::newRow("all") << text << TextPoint(0, 0) << TextPoint(1, 3) << 10;
    QTest::newRow("empty") << text << TextPoint(1, 1) << TextPoint(1, 1) << 0;
}

void TestEditorText::selectedLength() {
    QFETCH(QByteArray, bytes);
    QFETCH(TextPoint, from);
    QFETCH(TextPoint, to);
    QFETCH(int, length);
    VLSynEdit e;
    SetBytes(e, bytes);
    // The caret goes to "to" and the anchor to "from".
    e.SetCaret(to, from);
    QCOMPARE(e.SelectedLength(), qint64(length));
    CheckLengths(e);
}

void TestEditorText::typingKeepsLengths() {
    VLSynEdit e;
    SetBytes(e, "one\r\ntwo\r\n");
    e.SetDefaultLineEnd(cEndWin);
    e.SetCaret(TextPoint(3, 0));
    // With CR LF as the default, Return at the end of "one" inserts a CR LF.
    QTest::keyClick(&e, Qt::Key_Return);
    QCOMPARE(Bytes(e), QByteArray("one\r\n\r\ntwo\r\n"));
    // One Backspace removes both bytes of that CR LF. é and € then follow "one", for 3 + 2 + 1 + 3
    // + 1 = 10 units.
    QTest::keyClick(&e, Qt::Key_Backspace);
    TypeText(e, QStringLiteral("é€"));
    QCOMPARE(e.TextLength(), qint64(10));
    CheckLengths(e);
    // A key that types a character beyond the BMP (as an emoji on the keyboard does):
    // its text is a surrogate pair.
    QKeyEvent emoji(QEvent::KeyPress, 0, Qt::NoModifier, QString::fromUcs4(U"\U0001F600"));
    QCoreApplication::sendEvent(&e, &emoji);
    QCOMPARE(Bytes(e), QByteArray("one\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\r\ntwo\r\n"));
    QCOMPARE(e.TextLength(), qint64(12));
    CheckLengths(e);
    e.SelectAll();
    QCOMPARE(e.SelectedLength(), e.TextLength());
    QTest::keyClick(&e, Qt::Key_Delete);
    QCOMPARE(e.TextLength(), qint64(0));
    // After undoing the delete, the figures must match the restored text.
    Send(e, Sci::SCI_UNDO);
    CheckLengths(e);
}

// Random edits at every kind of place, with undo and redo: the figures always match
// the text.
void TestEditorText::randomEdits() {
    // The pieces include each break, multi-byte and lone-surrogate sequences, and pieces ending in
    // CR or starting with LF, so inserts make and split CR LF pairs.
    const QList<QByteArray> pieces{
        "\r", "\n", "\r\n", "a", "\xC3\xA9", "\xF0\x9F\x98\x80", "\xED\xA0\x80", "xy\r", "\nz"};
    VLSynEdit e;
    SetBytes(e, "start\r\nof\rthe\ntext");
    std::mt19937 random(12345);
    // Returns 0 to n - 1.
    auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    auto boundary = [&](int pos) {
        // A position that does not cut a UTF-8 sequence (a CR LF pair may be cut).
        const QByteArray bytes = Bytes(e);
        // Steps back over continuation bytes (10xxxxxx) to the start of a sequence. Positions 0
        // and the end stay as they are.
        while (pos > 0 && pos < bytes.size() &&
               (static_cast<unsigned char>(bytes[pos]) & 0xC0) == 0x80)
            --pos;
        return pos;
    };
    for (int step = 0; step < 1500; ++step) {
        const int len = static_cast<int>(Send(e, Sci::SCI_GETLENGTH));
        const int action = pick(10);
        // Half of the steps insert one to three pieces, and so does every step on an empty text.
        // Three in ten delete, one undoes and one redoes.
        if (action < 5 || len == 0) {
            QByteArray text;
            for (int k = pick(3) + 1; k > 0; --k)
                text += pieces[pick(pieces.size())];
            e.SendScintilla(Sci::SCI_INSERTTEXT,
                            static_cast<unsigned long>(boundary(pick(len + 1))), text.constData());
        } else if (action < 8) {
            const int from = boundary(pick(len + 1));
            // from is never a continuation byte, so stepping to back stops at from at the lowest
            // and the delete length is never negative. At most 5 bytes go.
            const int to = boundary(std::min(len, from + pick(6)));
            Send(e, Sci::SCI_DELETERANGE, from, to - from);
        } else if (action == 8) {
            Send(e, Sci::SCI_UNDO);
        } else {
            Send(e, Sci::SCI_REDO);
        }
        // After every step each figure is compared with a value recomputed from the text itself.
        QCOMPARE(e.TextLength(), e.GetText().size());
        for (int i = 0; i < e.LineCount(); ++i) {
            const QString line = e.LineText(LineIndex(i));
            QCOMPARE(e.LineLength(LineIndex(i)), line.size());
            const bool ascii =
                std::all_of(line.begin(), line.end(), [](QChar c) { return c.unicode() < 0x80; });
            QCOMPARE(e.LineIsAscii(LineIndex(i)), ascii);
        }
        if (QTest::currentTestFailed())
            return;
    }
}

// --- Buffer operations -------------------------------------------------------------------

void TestEditorText::bufferOperations_data() {
    QTest::addColumn<QString>("op");
    QTest::addColumn<int>("line");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("set line") << "set" << 1 << "B\u00E9" << QByteArray("a\r\nB\xC3\xA9\nc");
    QTest::newRow("set last line") << "set" << 2 << "" << QByteArray("a\r\nb\n");
    // An inserted line takes the default CR LF as its ending.
    QTest::newRow("insert before first")
        << "insert" << 0 << "new" << QByteArray("new\r\na\r\nb\nc");
    // Index 3 is one past the last line: the old last line gets a CR LF and the new line has none.
    QTest::newRow("insert after last") << "insert" << 3 << "new" << QByteArray("a\r\nb\nc\r\nnew");
    QTest::newRow("delete middle") << "delete" << 1 << "" << QByteArray("a\r\nc");
    // Deleting the last line removes the break before it.
    QTest::newRow("delete last") << "delete" << 2 << "" << QByteArray("a\r\nb");
    QTest::newRow("delete out of range") << "delete" << 7 << "" << QByteArray("a\r\nb\nc");
    QTest::newRow("replace range") << "range" << 0 << "X\nY" << QByteArray("aX\r\nYc");
}

void TestEditorText::bufferOperations() {
    QFETCH(QString, op);
    QFETCH(int, line);
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);
    VLSynEdit e;
    const QByteArray original("a\r\nb\nc");
    SetBytes(e, original);
    e.SetDefaultLineEnd(cEndWin);
    e.SetReadOnly(true); // the program's own operations still work
    QSignalSpy changes(&e, &VLSynEdit::OnChange);
    if (op == "set") {
        e.SetLineText(LineIndex(line), text);
    } else if (op == "insert") {
        e.InsertLine(LineIndex(line), text);
    } else if (op == "delete") {
        e.DeleteLine(LineIndex(line));
    } else {
        const TextPoint after = e.ReplaceRange(TextPoint(1, 0), TextPoint(0, 2), text);
        QCOMPARE(after, TextPoint(1, 1));
    }
    QCOMPARE(Bytes(e), bytes);
    QVERIFY(e.IsReadOnly());
    CheckLengths(e);
    QCoreApplication::processEvents();
    QCOMPARE(changes.count(), 0);
    // Read-only is lifted before the undo. One undo restores the original, so each operation is a
    // single undo step.
    e.SetReadOnly(false);
    Send(e, Sci::SCI_UNDO);
    QCOMPARE(Bytes(e), original);
}

void TestEditorText::undoGroup() {
    VLSynEdit e;
    SetBytes(e, "a\nb\nc");
    // This edit is outside the group and stays a step of its own.
    e.SetLineText(LineIndex(0), QStringLiteral("A"));
    e.BeginUndoGroup();
    e.SetLineText(LineIndex(1), QStringLiteral("B"));
    e.DeleteLine(LineIndex(2));
    e.EndUndoGroup();
    QCOMPARE(Bytes(e), QByteArray("A\nB"));
    e.undo(); // the group at once
    QCOMPARE(Bytes(e), QByteArray("A\nb\nc"));
    e.undo();
    QCOMPARE(Bytes(e), QByteArray("a\nb\nc"));
}

// --- Whole-text rewrites -------------------------------------------------------------------

namespace {

// A rewrite to the given text.
bool RewriteTo(VLSynEdit& e, const QByteArray& text) {
    // The callback ignores the old text and the progress reporter and writes the given bytes.
    // RewriteTo passes on RewriteText's result.
    return e.RewriteText([&](std::string_view, TextSink& out, const std::function<void(int)>&) {
        out.Append(std::string_view(text.constData(), static_cast<std::size_t>(text.size())));
        return true;
    });
}

} // namespace

// A rewrite after an undo is a new edit: the edit undone before it never comes back.
void TestEditorText::rewriteEndsTheWayForward() {
    VLSynEdit e;
    SetBytes(e, "");
    TypeText(e, QStringLiteral("xy"));
    e.BeginUndoGroup(); // "z" is a step of its own
    e.EndUndoGroup();
    TypeText(e, QStringLiteral("z"));
    // Only "z" is undone, so it waits to be redone.
    e.undo();
    QCOMPARE(Bytes(e), QByteArray("xy"));
    QVERIFY(RewriteTo(e, "XY"));
    // Undoing the rewrite gives "xy" back, and redoing it gives "XY". With no redo left, the
    // undone "z" is gone.
    e.undo();
    QCOMPARE(Bytes(e), QByteArray("xy"));
    e.redo();
    QCOMPARE(Bytes(e), QByteArray("XY"));
    QVERIFY(!e.CanRedo());
    e.undo();
    e.undo();
    QCOMPARE(Bytes(e), QByteArray(""));
    QVERIFY(!e.CanUndo());
    e.redo();
    QCOMPARE(Bytes(e), QByteArray("xy"));
    e.redo();
    QCOMPARE(Bytes(e), QByteArray("XY"));
    QVERIFY(!e.CanRedo());
}

void TestEditorText::rewriteUndoTextsBounded_data() {
    QTest::addColumn<qint64>("floor");
    QTest::addColumn<QByteArrayList>("texts"); // the first, then one per rewrite
    QTest::addColumn<int>("undos");            // whole-text steps that undo can take back
    // Six 4-byte texts make five rewrites.
    const QByteArrayList four = {"abcd", "ABCD", "abcD", "aBCD", "Abcd", "abCd"};
    QTest::newRow("within the floor") << qint64(1000) << four << 5;
    // The rows fit a bound of the larger of the floor and twice the current document. Here that is
    // max(10, 8) = 10: two kept texts are 8 bytes, and a third would be 12.
    QTest::newRow("past the floor") << qint64(10) << four << 2;
    QTest::newRow("twice the document")
        << qint64(1) << QByteArrayList{"abcd", "abc", "ab", "abcde", "abcdef"} << 3;
    // Even far past the bound, the text before the last rewrite is kept, so one undo remains.
    QTest::newRow("the last one always") << qint64(1) << QByteArrayList{"abcdefgh", "a"} << 1;
}

// Past the bound the oldest texts go; undo stops at the oldest one left.
void TestEditorText::rewriteUndoTextsBounded() {
    QFETCH(qint64, floor);
    QFETCH(QByteArrayList, texts);
    QFETCH(int, undos);
    VLSynEdit e;
    // The floor is set before the first text is loaded and before any rewrite.
    e.UndoTextsFloor = floor;
    SetBytes(e, texts.front());
    for (int i = 1; i < texts.size(); ++i)
        QVERIFY(RewriteTo(e, texts[i]));
    for (int k = 1; k <= undos; ++k) {
        QVERIFY(e.CanUndo());
        e.undo();
        // The k-th undo gives the text k rewrites back from the last.
        QCOMPARE(Bytes(e), texts[texts.size() - 1 - k]);
    }
    QVERIFY(!e.CanUndo());
}

void TestEditorText::readOnly() {
    VLSynEdit e;
    SetBytes(e, "abc");
    e.SetReadOnly(true);
    QVERIFY(e.IsReadOnly());
    // Neither keys nor InsertAtCaret change a read-only text.
    QTest::keyClicks(&e, QStringLiteral("xyz"));
    e.InsertAtCaret(QStringLiteral("q"));
    QCOMPARE(Bytes(e), QByteArray("abc"));
    e.SetReadOnly(false);
    // Once writable, typing goes in at the caret, which is still at the start.
    QTest::keyClicks(&e, QStringLiteral("x"));
    QCOMPARE(Bytes(e), QByteArray("xabc"));
}

QTEST_MAIN(TestEditorText)
#include "tst_editor_text.moc"
