// The editor's carets, insert at caret, going to a position, markers, notifications,
// zoom, options and the minimap.
#include "documents/minimap.h"
#include "editorfixture.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

using namespace tavolin;
using namespace tavolin::test;

// Registers std::optional<TextPoint> with Qt's meta-type system, which QTest::addColumn, QFETCH
// and QCOMPARE need before they can carry it as a data column.
Q_DECLARE_METATYPE(std::optional<tavolin::TextPoint>)

namespace {

using Carets = QList<QPair<TextPoint, TextPoint>>; // (caret, anchor)

// A point inside the character at a byte position, in viewport coordinates.
QPoint PointOf(const VLSynEdit& e, int pos) {
    const int x = static_cast<int>(Send(e, Sci::SCI_POINTXFROMPOSITION, 0, pos));
    const int y = static_cast<int>(Send(e, Sci::SCI_POINTYFROMPOSITION, 0, pos));
    return QPoint(x + 2, y + static_cast<int>(Send(e, Sci::SCI_TEXTHEIGHT, 0)) / 2);
}

// Builds a wheel event at (10, 10) with only a vertical angle delta and no pixel delta, so 120 is
// one notch as Qt counts them. sendEvent delivers it at once, so callers can check the result on
// the next line.
void Wheel(QWidget* target, int deltaY, Qt::KeyboardModifiers mods) {
    const QPointF at(10, 10);
    QWheelEvent ev(at, target->mapToGlobal(at), QPoint(), QPoint(0, deltaY), Qt::NoButton, mods,
                   Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(target, &ev);
}

QByteArray Lines(int count, int width) {
    QByteArray text;
    for (int i = 0; i < count; ++i)
        text += "line " + QByteArray::number(i) + QByteArray(width, 'x') + "\n";
    return text;
}

} // namespace

// Each private slot is one test, and each *_data slot feeds rows to the slot of the same name.
// QTest runs them in the order declared.
class TestEditorCarets : public QObject {
    Q_OBJECT
private slots:
    void setCaret_data();
    void setCaret();
    void severalCarets();
    void insertAtCaret_data();
    void insertAtCaret();
    void ctrlClick_data();
    void ctrlClick();
    void onChange_data();
    void onChange();
    void caretMoved();
    void postedKeys();
    void goToPosition();
    void assistiveTechnologyHearsProgramMadeCarets();
    void goToPositionOutside_data();
    void goToPositionOutside();
    void markers();
    void zoom_data();
    void zoom();
    void options();
    void beginEndUpdate();
    void minimapRefusesEdits();
    void minimapScrollsEditor();
};

// --- Carets ------------------------------------------------------------------------------

void TestEditorCarets::setCaret_data() {
    // TextPoint takes (column, line), and columns count characters, not bytes. An empty selEnd
    // means a bare caret with no selection.
    QTest::addColumn<TextPoint>("pos");
    QTest::addColumn<std::optional<TextPoint>>("selEnd");
    QTest::addColumn<QString>("selected");
    QTest::newRow("caret only") << TextPoint(1, 1) << std::optional<TextPoint>() << QString();
    // The other end (2,1) lies after "é€", because é (2 bytes) and € (3 bytes) are one column
    // each. The CRLF between the lines comes back in the selected text as a single "\n".
    QTest::newRow("selection backwards")
        << TextPoint(0, 0) << std::optional<TextPoint>(TextPoint(2, 1))
        << QStringLiteral("ab\n\u00E9\u20AC");
    QTest::newRow("selection forwards")
        << TextPoint(2, 1) << std::optional<TextPoint>(TextPoint(1, 0))
        << QStringLiteral("b\n\u00E9\u20AC");
}

void TestEditorCarets::setCaret() {
    QFETCH(TextPoint, pos);
    QFETCH(std::optional<TextPoint>, selEnd);
    QFETCH(QString, selected);
    VLSynEdit e;
    SetBytes(e, "ab\r\n\xC3\xA9\xE2\x82\xAC!");
    e.SetCaret(pos, selEnd);
    // SetCaret leaves exactly one caret, whether or not it selects.
    QCOMPARE(e.CaretCount(), 1);
    const CaretInfo c = e.Caret(0);
    QCOMPARE(c.pos, pos);
    QCOMPARE(c.selEnd, selEnd);
    QCOMPARE(e.SelectedText(), selected);
    // The length uses the same units as QString::size: 5 for "ab\né€", although those characters
    // take 9 bytes in the document.
    QCOMPARE(e.SelectedLength(), selected.size());
    e.SelectAll();
    QCOMPARE(e.Caret(0).pos, TextPoint(3, 1));
    QCOMPARE(e.Caret(0).selEnd, std::optional<TextPoint>(TextPoint(0, 0)));
    QCOMPARE(e.SelectedLength(), e.TextLength());
}

void TestEditorCarets::severalCarets() {
    VLSynEdit e;
    e.SetOptCaretManyAllowed(true);
    SetBytes(e, "one\ntwo\nthree\n");
    // Made bottom-up; numbered from the top.
    Send(e, Sci::SCI_SETSELECTION, 10, 8); // "th" selected, caret after it
    Send(e, Sci::SCI_ADDSELECTION, 0, 0);  // start of "one"
    Send(e, Sci::SCI_ADDSELECTION, 5, 5);  // inside "two"
    QCOMPARE(e.CaretCount(), 3);
    QCOMPARE(e.Caret(0).pos, TextPoint(0, 0));
    QCOMPARE(e.Caret(1).pos, TextPoint(1, 1));
    QCOMPARE(e.Caret(2).pos, TextPoint(2, 2));
    QCOMPARE(e.Caret(2).selEnd, std::optional<TextPoint>(TextPoint(0, 2)));
    QCOMPARE(e.SelectedText(), QString()); // the first caret's selection
    QCOMPARE(e.SelectedLength(), 0);
    QCOMPARE(e.Caret(3).pos, TextPoint()); // no such caret
    const std::vector<CaretInfo> all = e.Carets(); // all at once, in the same order
    QCOMPARE(all.size(), std::size_t(3));
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(all[static_cast<std::size_t>(i)].pos, e.Caret(i).pos);
        QCOMPARE(all[static_cast<std::size_t>(i)].selEnd, e.Caret(i).selEnd);
    }
    // Switching several carets off keeps the first one.
    e.SetOptCaretManyAllowed(false);
    // The caret kept is the top one at (0,0), not the last one added and not the one that held a
    // selection.
    QCOMPARE(e.CaretCount(), 1);
    QCOMPARE(e.Caret(0).pos, TextPoint(0, 0));
}

// Each Carets entry is a (caret, anchor) pair. The selected column gives the carets expected after
// the insertion, read back from the top of the text: each caret sits after its inserted text, and
// its anchor sits before it.
void TestEditorCarets::insertAtCaret_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<Carets>("carets");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("result");
    QTest::addColumn<Carets>("selected");
    // é goes in at column 1 as its two UTF-8 bytes. It is then selected as one column, from 1 to
    // 2.
    QTest::newRow("one caret") << QByteArray("abc") << Carets{{TextPoint(1, 0), TextPoint(1, 0)}}
                               << QStringLiteral("\u00E9")
                               << QByteArray("a\xC3\xA9"
                                             "bc")
                               << Carets{{TextPoint(2, 0), TextPoint(1, 0)}};
    // Caret 3 with anchor 1 selects "bc". "X" replaces both characters and is left selected, from
    // column 1 to 2.
    QTest::newRow("replaces the selection")
        << QByteArray("abcd") << Carets{{TextPoint(3, 0), TextPoint(1, 0)}} << QStringLiteral("X")
        << QByteArray("aXd") << Carets{{TextPoint(2, 0), TextPoint(1, 0)}};
    // The carets are listed out of document order: one inside "ef", one at the start, and one
    // selecting "cd". "--" replaces "cd" and goes in before "ab" and between "e" and "f". The
    // expected carets come back ordered top-down.
    QTest::newRow("three carets") << QByteArray("ab\r\ncd\r\nef")
                                  << Carets{{TextPoint(1, 2), TextPoint(1, 2)},
                                            {TextPoint(0, 0), TextPoint(0, 0)},
                                            {TextPoint(2, 1), TextPoint(0, 1)}}
                                  << QStringLiteral("--") << QByteArray("--ab\r\n--\r\ne--f")
                                  << Carets{{TextPoint(2, 0), TextPoint(0, 0)},
                                            {TextPoint(2, 1), TextPoint(0, 1)},
                                            {TextPoint(3, 2), TextPoint(1, 2)}};
    // The "\n" in the inserted text comes out as "\r\n". The selection then spans the break, from
    // (1,0) to after "y" at (1,1).
    QTest::newRow("line break takes the file's ending")
        << QByteArray("ab\r\n") << Carets{{TextPoint(1, 0), TextPoint(1, 0)}}
        << QStringLiteral("x\ny") << QByteArray("ax\r\nyb\r\n")
        << Carets{{TextPoint(1, 1), TextPoint(1, 0)}};
}

void TestEditorCarets::insertAtCaret() {
    QFETCH(QByteArray, bytes);
    QFETCH(Carets, carets);
    QFETCH(QString, text);
    QFETCH(QByteArray, result);
    QFETCH(Carets, selected);
    VLSynEdit e;
    e.SetOptCaretManyAllowed(true);
    SetBytes(e, bytes);
    // This row set uses Windows line ends, which the last row's result relies on.
    e.SetDefaultLineEnd(cEndWin);
    // Placed through QScintilla, as Ctrl+clicks would.
    QList<QPair<long, long>> raw;
    for (const auto& c : carets) {
        e.SetCaret(c.first, c.second);
        raw.append({Send(e, Sci::SCI_GETCURRENTPOS), Send(e, Sci::SCI_GETANCHOR)});
    }
    // The first pair replaces whatever selection SetCaret left, and the remaining pairs are added
    // to it.
    Send(e, Sci::SCI_SETSELECTION, raw[0].first, raw[0].second);
    for (int i = 1; i < raw.size(); ++i)
        Send(e, Sci::SCI_ADDSELECTION, raw[i].first, raw[i].second);
    QCOMPARE(e.CaretCount(), carets.size());
    // The spy is attached only after the carets are set up, so only the insertion itself is
    // counted. The insertion must notify once for all carets together.
    QSignalSpy changes(&e, &VLSynEdit::OnChange);
    e.InsertAtCaret(text);
    QCOMPARE(Bytes(e), result);
    QCOMPARE(changes.count(), 1);
    QCOMPARE(e.CaretCount(), selected.size());
    for (int i = 0; i < selected.size(); ++i) {
        QCOMPARE(e.Caret(i).pos, selected[i].first);
        QCOMPARE(e.Caret(i).selEnd, std::optional<TextPoint>(selected[i].second));
    }
    CheckLengths(e);
    // A single undo brings back the original bytes, so the insertion at every caret is one undo
    // step.
    Send(e, Sci::SCI_UNDO); // one step
    QCOMPARE(Bytes(e), bytes);
}

void TestEditorCarets::ctrlClick_data() {
    QTest::addColumn<bool>("allowed");
    QTest::addColumn<int>("carets");
    QTest::newRow("several carets allowed") << true << 2;
    QTest::newRow("not allowed") << false << 1;
}

void TestEditorCarets::ctrlClick() {
    QFETCH(bool, allowed);
    QFETCH(int, carets);
    VLSynEdit e;
    e.resize(400, 300);
    e.show();
    // Waiting for the window to be exposed ensures layout and coordinates are final before PointOf
    // and the click use them.
    QVERIFY(QTest::qWaitForWindowExposed(&e));
    e.SetOptCaretManyAllowed(allowed);
    SetBytes(e, "first line\nsecond line\nthird line\n");
    e.SetCaret(TextPoint(0, 0));
    QTest::mouseClick(e.viewport(), Qt::LeftButton, Qt::ControlModifier, PointOf(e, 14));
    QCOMPARE(e.CaretCount(), carets);
    // The new caret lies below (0,0), so it is the last one counted. With several carets off, the
    // click replaces the caret instead, and carets - 1 is 0.
    QCOMPARE(e.Caret(carets - 1).pos, TextPoint(3, 1));
    QVERIFY(!e.Caret(carets - 1).selEnd);
}

// --- Notifications -----------------------------------------------------------------------

void TestEditorCarets::onChange_data() {
    // The first group edits the text through keys, the clipboard or the undo stack, and expects
    // one OnChange. The second group changes text through the program's API, or only moves the
    // selection or copies, and expects none.
    QTest::addColumn<QString>("op");
    QTest::addColumn<int>("changes");
    for (const char* op : {"type", "backspace", "enter", "ctrl+v", "paste", "cut", "undo", "ctrl+z",
                           "redo", "insert at caret"})
        QTest::newRow(op) << QString::fromLatin1(op) << 1;
    for (const char* op : {"replace text", "set line", "insert line", "delete line",
                           "replace range", "set caret", "select all", "copy"})
        QTest::newRow(op) << QString::fromLatin1(op) << 0;
}

void TestEditorCarets::onChange() {
    QFETCH(QString, op);
    QFETCH(int, changes);
    VLSynEdit e;
    SetBytes(e, "hello\nworld");
    // This gives Ctrl+V and paste the text "clip" to insert.
    QApplication::clipboard()->setText(QStringLiteral("clip"));
    // Something to undo and something to redo.
    e.SetCaret(TextPoint(5, 1));
    // Typing "!" at the end of "world" leaves a step on the undo stack.
    TypeText(e, QStringLiteral("!"));
    if (op == "redo")
        e.undo();
    e.SetCaret(TextPoint(1, 0), TextPoint(3, 0));
    // Flushes queued notifications from the setup so they cannot reach the spy.
    QCoreApplication::processEvents();
    const QByteArray before = Bytes(e);

    QSignalSpy spy(&e, &VLSynEdit::OnChange);
    if (op == "type")
        TypeText(e, QStringLiteral("x"));
    else if (op == "backspace")
        QTest::keyClick(&e, Qt::Key_Backspace);
    else if (op == "enter")
        QTest::keyClick(&e, Qt::Key_Return);
    else if (op == "ctrl+v")
        QTest::keyClick(&e, Qt::Key_V, Qt::ControlModifier);
    else if (op == "paste")
        e.paste();
    else if (op == "cut")
        e.cut();
    else if (op == "undo")
        e.undo();
    else if (op == "ctrl+z")
        QTest::keyClick(&e, Qt::Key_Z, Qt::ControlModifier);
    else if (op == "redo")
        e.redo();
    else if (op == "insert at caret")
        e.InsertAtCaret(QStringLiteral("ins"));
    else if (op == "replace text")
        e.ReplaceText(QStringLiteral("new"));
    else if (op == "set line")
        e.SetLineText(LineIndex(0), QStringLiteral("new"));
    else if (op == "insert line")
        e.InsertLine(LineIndex(1), QStringLiteral("new"));
    else if (op == "delete line")
        e.DeleteLine(LineIndex(0));
    else if (op == "replace range")
        e.ReplaceRange(TextPoint(0, 0), TextPoint(2, 0), QStringLiteral("new"));
    else if (op == "set caret")
        e.SetCaret(TextPoint(2, 1));
    else if (op == "select all")
        e.SelectAll();
    else if (op == "copy")
        QTest::keyClick(&e, Qt::Key_C, Qt::ControlModifier);
    // Raised at once, exactly once, and only when the text changed.
    QCOMPARE(spy.count(), changes);
    QCoreApplication::processEvents();
    // The count is checked again after the event loop runs, to catch a second, queued
    // notification.
    QCOMPARE(spy.count(), changes);
    // These three ops leave the text alone. Every other op must have changed the bytes, so a count
    // of 0 for an API edit is not explained by a no-op.
    if (op != "copy" && op != "set caret" && op != "select all")
        QVERIFY(Bytes(e) != before);
}

void TestEditorCarets::caretMoved() {
    VLSynEdit e;
    SetBytes(e, "abc\ndef");
    QSignalSpy moved(&e, &VLSynEdit::OnChangeCaretPos);
    e.SetCaret(TextPoint(1, 1));
    // OnChangeCaretPos fires once for a move, and not for a SetCaret to the place the caret
    // already holds.
    QCOMPARE(moved.count(), 1);
    e.SetCaret(TextPoint(1, 1));
    QCOMPARE(moved.count(), 1); // not moved
    QTest::keyClick(&e, Qt::Key_Right);
    QCOMPARE(moved.count(), 2);
    // After Right the caret is at (2,1). Shift+Left moves it to (1,1) and selects "e".
    QTest::keyClick(&e, Qt::Key_Left, Qt::ShiftModifier); // the selection changes
    QCOMPARE(moved.count(), 3);
    TypeText(e, QStringLiteral("x"));
    // Typing "x" replaces the selected "e", giving "dxf", and the caret ends after "x" at (2,1).
    QCOMPARE(moved.count(), 4);
    QCOMPARE(e.Caret(0).pos, TextPoint(2, 1));
}

// Keys posted to the editor, as the main window sends them, act once the event loop
// runs.
void TestEditorCarets::postedKeys() {
    VLSynEdit e;
    SetBytes(e, "abc\ndef");
    // The caret starts at column 2 of "def".
    e.SetCaret(TextPoint(2, 1));
    QSignalSpy changes(&e, &VLSynEdit::OnChange);
    auto post = [&](int key, Qt::KeyboardModifiers mods, const QString& text = {}) {
        // postEvent takes ownership of each heap-allocated event. Nothing runs until the event
        // loop does.
        QCoreApplication::postEvent(&e, new QKeyEvent(QEvent::KeyPress, key, mods, text));
        QCoreApplication::postEvent(&e, new QKeyEvent(QEvent::KeyRelease, key, mods, text));
    };
    // Ctrl+Home goes to (0,0). Space inserts " " and Backspace removes it, so the two text changes
    // cancel out. Right then moves to (1,0).
    post(Qt::Key_Home, Qt::ControlModifier);
    post(Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    post(Qt::Key_Backspace, Qt::NoModifier);
    post(Qt::Key_Right, Qt::NoModifier);
    QCOMPARE(changes.count(), 0);
    QCoreApplication::processEvents();
    QCOMPARE(changes.count(), 2);
    QCOMPARE(Bytes(e), QByteArray("abc\ndef"));
    QCOMPARE(e.Caret(0).pos, TextPoint(1, 0));
    // Left only moves the caret, so the change count stays at 2.
    post(Qt::Key_Left, Qt::NoModifier);
    QCoreApplication::processEvents();
    QCOMPARE(e.Caret(0).pos, TextPoint(0, 0));
    QCOMPARE(changes.count(), 2);
}

void TestEditorCarets::assistiveTechnologyHearsProgramMadeCarets() {
    // A search's selection, going to a line and an insertion at several carets are
    // made by the program, not with the keys: what the editor's accessible text
    // reports follows them, and each raises the update that carries the news to
    // assistive technology (while one listens).
    VLSynEdit e;
    e.resize(300, 200);
    e.show();
    QVERIFY(QTest::qWaitForWindowExposed(&e));
    e.SetDefaultLineEnd(cEndUnix);
    e.ReplaceText(QStringLiteral("one cat\ntwo cat"));
    // The widget's accessible interface need not offer a text interface, so its presence is
    // checked before use.
    QAccessibleTextInterface* text = QAccessible::queryAccessibleInterface(&e)->textInterface();
    QVERIFY(text);
    // Each selection is formatted as "start-end" in character offsets, joined by commas, so an
    // empty string means no selection.
    const auto selections = [text] {
        QStringList out;
        for (int i = 0; i < text->selectionCount(); ++i) {
            int start = 0;
            int end = 0;
            text->selection(i, &start, &end);
            out << QStringLiteral("%1-%2").arg(start).arg(end);
        }
        return out.join(QLatin1Char(','));
    };
    // The first argument of SCN_UPDATEUI is a flag mask. The check passes if any update carried
    // SC_UPDATE_SELECTION.
    QSignalSpy updates(&e, &QsciScintillaBase::SCN_UPDATEUI);
    const auto selectionUpdated = [&updates] {
        for (const QList<QVariant>& args : updates)
            if (args.at(0).toInt() & Sci::SC_UPDATE_SELECTION)
                return true;
        return false;
    };
    QCOMPARE(text->cursorPosition(), 0);

    // Columns 4 to 7 of "one cat" are "cat", so the cursor is at offset 7.
    e.SetCaret(TextPoint(7, 0), TextPoint(4, 0)); // as a search selects a match
    // QTRY_VERIFY runs the event loop until the update arrives or the wait times out, since the
    // update may come later.
    QTRY_VERIFY(selectionUpdated());
    QCOMPARE(text->cursorPosition(), 7);
    QCOMPARE(selections(), QStringLiteral("4-7"));

    updates.clear();
    e.GoToPosition(TextPoint(0, 1)); // as go to line does
    QTRY_VERIFY(selectionUpdated());
    QCOMPARE(text->cursorPosition(), 8);
    QCOMPARE(selections(), QString());

    // Two carets; an insertion selects the text inserted at each.
    Send(e, Sci::SCI_ADDSELECTION, 3, 3);
    updates.clear();
    e.InsertAtCaret(QStringLiteral("ab"));
    QTRY_VERIFY(selectionUpdated());
    // "ab" goes in at 3 (3-5). The insertion before it shifts the other caret from 8 to 10, so
    // that one reads 10-12.
    QCOMPARE(selections(), QStringLiteral("3-5,10-12"));
}

void TestEditorCarets::goToPosition() {
    VLSynEdit e;
    e.resize(300, 400);
    e.show();
    QVERIFY(QTest::qWaitForWindowExposed(&e));
    // Lines of about 206 characters force horizontal scrolling in a 300 px-wide editor when going
    // to column 180.
    SetBytes(e, Lines(300, 200));
    const long shown = Send(e, Sci::SCI_LINESONSCREEN);
    QVERIFY(shown > 10);
    // The lines are visited in mixed order so the view scrolls both down and up, including at the
    // first line and near the last.
    for (int line : {150, 20, 290, 0, 100}) {
        e.GoToPosition(TextPoint(180, line));
        QCOMPARE(e.Caret(0).pos, TextPoint(180, line));
        const long first = Send(e, Sci::SCI_GETFIRSTVISIBLELINE);
        QVERIFY2(line - first >= std::min(5, line), qPrintable(QString::number(first)));
        QVERIFY(first + shown - 1 - line >= std::min(5L, 299L - line));
        // Five columns of margin at either side.
        const long caretX =
            Send(e, Sci::SCI_POINTXFROMPOSITION, 0, Send(e, Sci::SCI_GETCURRENTPOS));
        // The width of "0" in the default style serves as one column's width.
        const long charWidth = e.SendScintilla(Sci::SCI_TEXTWIDTH,
                                               static_cast<unsigned long>(Sci::STYLE_DEFAULT), "0");
        // Margins 0 to 4 together give the x where the text area begins.
        long textLeft = 0;
        for (int m = 0; m < 5; ++m)
            textLeft += Send(e, Sci::SCI_GETMARGINWIDTHN, m);
        // The caret must be at least five columns inside both the left and right edges of the
        // text, with 1 px of slack.
        QVERIFY(caretX >= textLeft + 5 * charWidth - 1);
        QVERIFY(caretX <= e.viewport()->width() - 5 * charWidth + 1);
    }
}

void TestEditorCarets::goToPositionOutside_data() {
    QTest::addColumn<TextPoint>("pos");
    QTest::newRow("line past the end") << TextPoint(0, 3);
    QTest::newRow("negative line") << TextPoint(0, -1);
    QTest::newRow("column past the line") << TextPoint(4, 1);
    QTest::newRow("negative column") << TextPoint(-1, 0);
}

void TestEditorCarets::goToPositionOutside() {
    QFETCH(TextPoint, pos);
    VLSynEdit e;
    SetBytes(e, "abc\ndef\nghi");
    e.SetCaret(TextPoint(1, 1));
    e.GoToPosition(pos);
    QCOMPARE(e.Caret(0).pos, TextPoint(1, 1));
}

void TestEditorCarets::markers() {
    VLSynEdit e;
    SetBytes(e, "a\xC3\xA9"
                "cdef\nxyz");
    // Markers are read back through the container indicator: any nonzero value at a byte counts as
    // marked.
    const int ind = Sci::INDIC_CONTAINER;
    auto marked = [&](int pos) { return Send(e, Sci::SCI_INDICATORVALUEAT, ind, pos) != 0; };
    // In "aécdef\nxyz", é takes bytes 1 and 2 and c takes byte 3, so two columns from column 1
    // mark bytes 1 to 3.
    e.AddMarker(TextPoint(1, 0), 2); // "éc": bytes 1..4
    QVERIFY(!marked(0));
    QVERIFY(marked(1) && marked(3));
    QVERIFY(!marked(4));
    // A negative length marks backwards: two columns before column 3 of "xyz" are "yz", at bytes 9
    // and 10.
    e.AddMarker(TextPoint(3, 1), -2); // "yz"
    QVERIFY(!marked(8) && marked(9) && marked(10));
    // Column 4 is the "e" at byte 5. The mark covers "ef" (bytes 5 and 6) and stops before the LF
    // at byte 7.
    e.AddMarker(TextPoint(4, 0), 100); // clipped at the line's end
    QVERIFY(marked(5) && marked(6) && !marked(7));
    QCOMPARE(e.MarkerCount(), 3);
    e.ClearMarkers();
    QCOMPARE(e.MarkerCount(), 0);
    // The text is 11 bytes long, and none may keep a mark.
    for (int pos = 0; pos < 11; ++pos)
        QVERIFY(!marked(pos));
}

// --- Zoom and options --------------------------------------------------------------------

void TestEditorCarets::zoom_data() {
    QTest::addColumn<int>("start");
    QTest::addColumn<QList<int>>("deltas");
    QTest::addColumn<Qt::KeyboardModifiers>("mods");
    QTest::addColumn<int>("scale");
    QTest::addColumn<int>("emitted");
    const auto ctrl = Qt::KeyboardModifiers(Qt::ControlModifier);
    // Each 120 of wheel delta is one notch, and one notch changes the scale by 10 percent.
    QTest::newRow("one notch up") << 100 << QList<int>{120} << ctrl << 110 << 1;
    QTest::newRow("one notch down") << 100 << QList<int>{-120} << ctrl << 90 << 1;
    QTest::newRow("two notches at once") << 200 << QList<int>{240} << ctrl << 220 << 1;
    // Two half notches add up to one step and one signal, not two.
    QTest::newRow("half notches add up") << 100 << QList<int>{60, 60} << ctrl << 110 << 1;
    // 80 goes to 70 and then 60, and the third notch does nothing, so two signals. Starting at 65,
    // one notch down still steps to 55.
    QTest::newRow("down to 60") << 80 << QList<int>{-120, -120, -120} << ctrl << 60 << 2;
    QTest::newRow("not below 60") << 60 << QList<int>{-120} << ctrl << 60 << 0;
    QTest::newRow("from 65") << 65 << QList<int>{-120} << ctrl << 55 << 1;
    QTest::newRow("no ctrl scrolls")
        << 100 << QList<int>{120} << Qt::KeyboardModifiers() << 100 << 0;
}

void TestEditorCarets::zoom() {
    QFETCH(int, start);
    QFETCH(QList<int>, deltas);
    QFETCH(Qt::KeyboardModifiers, mods);
    QFETCH(int, scale);
    QFETCH(int, emitted);
    VLSynEdit e;
    e.resize(300, 200);
    e.show();
    e.SetFont(QFont(QStringLiteral("Consolas"), 11));
    e.SetOptScaleFont(start);
    QSignalSpy zoomed(&e, &VLSynEdit::OnChangeZoom);
    for (int delta : deltas)
        Wheel(e.viewport(), delta, mods);
    QCOMPARE(e.OptScaleFont(), scale);
    QCOMPARE(zoomed.count(), emitted);
    // Font size = 11 pt x percent / 100, in hundredths; QScintilla's own zoom untouched.
    QCOMPARE(Send(e, Sci::SCI_STYLEGETSIZEFRACTIONAL, Sci::STYLE_DEFAULT), long(11 * scale));
    QCOMPARE(Send(e, Sci::SCI_GETZOOM), 0L);
    // The keyboard must not move Scintilla's own zoom either, so that the scale option stays the
    // only source of the font size.
    QTest::keyClick(&e, Qt::Key_Plus, Qt::ControlModifier);
    QTest::keyClick(&e, Qt::Key_Minus, Qt::ControlModifier);
    QCOMPARE(Send(e, Sci::SCI_GETZOOM), 0L);
}

void TestEditorCarets::options() {
    VLSynEdit e;
    SetBytes(e, Lines(1200, 10));
    QCOMPARE(e.OptScaleFont(), 100);
    // Zero is not kept as a scale: it reads back as 100.
    e.SetOptScaleFont(0);
    QCOMPARE(e.OptScaleFont(), 100);
    e.SetOptWrapMode(cWrapOn);
    QCOMPARE(e.OptWrapMode(), cWrapOn);
    // Wrapping on maps to Scintilla's word wrap.
    QCOMPARE(Send(e, Sci::SCI_GETWRAPMODE), long(Sci::SC_WRAP_WORD));
    e.SetOptWrapMode(cWrapOff);
    QCOMPARE(Send(e, Sci::SCI_GETWRAPMODE), long(Sci::SC_WRAP_NONE));
    e.SetLineNumbersVisible(false);
    QCOMPARE(Send(e, Sci::SCI_GETMARGINWIDTHN, 0), 0L);
    e.SetLineNumbersVisible(true);
    const long width = Send(e, Sci::SCI_GETMARGINWIDTHN, 0);
    QVERIFY(width > 0);
    // Margin 1 is a fixed 5 px spacer, and margins 2 to 4 stay empty.
    QCOMPARE(Send(e, Sci::SCI_GETMARGINWIDTHN, 1), 5L); // the spacer
    for (int m = 2; m < 5; ++m)
        QCOMPARE(Send(e, Sci::SCI_GETMARGINWIDTHN, m), 0L);
    // The text has 1200 lines, so the number column is four digits wide and grows with the font at
    // 250%.
    e.SetOptScaleFont(250); // the number column grows with the font
    QVERIFY(Send(e, Sci::SCI_GETMARGINWIDTHN, 0) > width);
    EditorColors colors;
    colors.GutterBG = QColor(1, 2, 3);
    colors.GutterFont = QColor(4, 5, 6);
    colors.MarginRight = QColor(7, 8, 9);
    e.SetColors(colors);
    // Scintilla packs colours as blue << 16 | green << 8 | red, so QColor(1,2,3) reads back as (3
    // << 16) | (2 << 8) | 1. The gutter background also colours spacer margin 1.
    QCOMPARE(Send(e, Sci::SCI_STYLEGETBACK, Sci::STYLE_LINENUMBER), (3L << 16) | (2 << 8) | 1);
    QCOMPARE(Send(e, Sci::SCI_STYLEGETFORE, Sci::STYLE_LINENUMBER), (6L << 16) | (5 << 8) | 4);
    QCOMPARE(Send(e, Sci::SCI_GETMARGINBACKN, 1), (3L << 16) | (2 << 8) | 1);
    QCOMPARE(Send(e, Sci::SCI_GETEDGECOLOUR), (9L << 16) | (8 << 8) | 7);
    e.SetOptMarginRight(1234);
    QCOMPARE(e.OptMarginRight(), 1234);
    QCOMPARE(Send(e, Sci::SCI_GETEDGECOLUMN), 1234L);
}

void TestEditorCarets::beginEndUpdate() {
    VLSynEdit e;
    e.show();
    // BeginUpdate nests as a counter: painting stays off until the depth returns to 0.
    e.BeginUpdate();
    e.BeginUpdate();
    QCOMPARE(e.UpdateDepth(), 2);
    QVERIFY(!e.updatesEnabled());
    e.EndUpdate();
    QVERIFY(!e.updatesEnabled());
    e.EndUpdate();
    QCOMPARE(e.UpdateDepth(), 0);
    QVERIFY(e.updatesEnabled());
    // An extra EndUpdate leaves the depth at 0 instead of going negative.
    e.EndUpdate(); // unbalanced: ignored
    QCOMPARE(e.UpdateDepth(), 0);
}

// --- The minimap -------------------------------------------------------------------------

void TestEditorCarets::minimapRefusesEdits() {
    VLSynEdit e;
    e.resize(500, 300);
    e.show();
    QVERIFY(QTest::qWaitForWindowExposed(&e));
    SetBytes(e, "abc\ndef\n");
    // No minimap widget exists until the option is turned on.
    QVERIFY(!e.MinimapView());
    e.SetOptMinimapVisible(true);
    Minimap* map = e.MinimapView();
    QVERIFY(map);
    QVERIFY(map->isVisible());
    // The minimap views the editor's own document, not a copy, so it has the same document
    // pointer.
    QCOMPARE(map->SendScintilla(Sci::SCI_GETDOCPOINTER), Send(e, Sci::SCI_GETDOCPOINTER));
    QVERIFY(map->geometry().left() >= e.viewport()->geometry().right());
    // This gives paste, middle-click and drop something to insert if the minimap accepted edits.
    QApplication::clipboard()->setText(QStringLiteral("pasted"));

    QSignalSpy changes(&e, &VLSynEdit::OnChange);
    TypeText(*map, QStringLiteral("xyz"));
    QTest::keyClick(map, Qt::Key_V, Qt::ControlModifier);
    QTest::keyClick(map, Qt::Key_Delete);
    QTest::mouseClick(map->viewport(), Qt::MiddleButton, Qt::NoModifier, QPoint(5, 5));
    // The drop event does not take ownership of the mime data, so it is deleted once the event has
    // been handled.
    auto* data = new QMimeData;
    data->setText(QStringLiteral("dropped"));
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(map->viewport(), &drop);
    delete data;
    QCOMPARE(Bytes(e), QByteArray("abc\ndef\n"));
    QCOMPARE(changes.count(), 0);
    // The minimap never takes focus, so keys cannot reach it through normal focus.
    QCOMPARE(map->focusPolicy(), Qt::NoFocus);

    // The editor's edits show in the minimap's shared document; a new text keeps it shared.
    e.ReplaceText(QStringLiteral("new"));
    // Three bytes, "new", in the minimap show it still shares the document after ReplaceText.
    QCOMPARE(map->SendScintilla(Sci::SCI_GETLENGTH), 3L);
    e.SetOptMinimapVisible(false);
    QVERIFY(!e.MinimapView());
    QVERIFY(!map->isVisible());
}

void TestEditorCarets::minimapScrollsEditor() {
    VLSynEdit e;
    e.resize(500, 300);
    e.show();
    QVERIFY(QTest::qWaitForWindowExposed(&e));
    // Two thousand short lines give the minimap, with its smaller lines, a tall document to map.
    SetBytes(e, Lines(2000, 5));
    e.SetOptMinimapVisible(true);
    Minimap* map = e.MinimapView();
    QCOMPARE(Send(e, Sci::SCI_GETFIRSTVISIBLELINE), 0L);
    const QPoint low(20, map->viewport()->height() - 5);
    // LineAt turns a y in the minimap's viewport into a document line, here for a point 5 px above
    // its bottom.
    const int line = map->LineAt(low.y());
    QVERIFY(line > 50);
    QTest::mouseClick(map->viewport(), Qt::LeftButton, Qt::NoModifier, low);
    // The clicked line is in the middle of the editor now.
    const long first = Send(e, Sci::SCI_GETFIRSTVISIBLELINE);
    const long shown = Send(e, Sci::SCI_LINESONSCREEN);
    QVERIFY(first > 0);
    // After the click, the editor has scrolled so that the clicked line is among its visible
    // lines.
    QVERIFY(line >= first && line < first + shown);
    // The minimap followed: the clicked line is still under the pointer area.
    QVERIFY(map->SendScintilla(Sci::SCI_GETFIRSTVISIBLELINE) <= line);
}

// Creates the QApplication that the widgets, clipboard and accessibility need, and runs every slot
// of TestEditorCarets.
QTEST_MAIN(TestEditorCarets)
#include "tst_editor_carets.moc"
