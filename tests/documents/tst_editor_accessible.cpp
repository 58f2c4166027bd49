// The editor's accessible text while assistive technology listens: the offsets of the
// edits, the caret and the queries are characters (code points) from the start of the
// text, in every plane, before and after line breaks of every kind, and they stay right
// after edits that split or join a CR LF pair.
#include "documents/utf16.h"
#include "editorfixture.h"

#include <QAccessible>
#include <QApplication>
#include <QInputMethodEvent>
#include <QRandomGenerator>
#include <QTest>
#include <private/qguiapplication_p.h>
#include <qpa/qplatformaccessibility.h>
#include <qpa/qplatformintegration.h>

using namespace tavolin;
using namespace tavolin::test;

namespace {

// One event as assistive technology hears it.
struct Heard {
    QAccessible::Event type;
    int offset; // where the text changed, or the caret
    QString text;
};

QObject* listenedTo = nullptr;
QList<Heard> heard;

void Record(QAccessibleEvent* event) {
    if (event->object() != listenedTo)
        return;
    switch (event->type()) {
    case QAccessible::TextInserted: {
        const auto* e = static_cast<QAccessibleTextInsertEvent*>(event);
        heard.append({event->type(), e->changePosition(), e->textInserted()});
        break;
    }
    case QAccessible::TextRemoved: {
        const auto* e = static_cast<QAccessibleTextRemoveEvent*>(event);
        heard.append({event->type(), e->changePosition(), e->textRemoved()});
        break;
    }
    case QAccessible::TextCaretMoved:
        heard.append(
            {event->type(), static_cast<QAccessibleTextCursorEvent*>(event)->cursorPosition(), {}});
        break;
    default:
        break;
    }
}

// The last event of a kind, or an offset of -1 if none came.
Heard Last(QAccessible::Event type) {
    for (qsizetype i = heard.size() - 1; i >= 0; --i)
        if (heard.at(i).type == type)
            return heard.at(i);
    return {type, -1, {}};
}

// Characters (code points) in the UTF-8 bytes.
int CodePoints(const QByteArray& utf8) {
    return static_cast<int>(QString::fromUtf8(utf8).toUcs4().size());
}

// Text typed through the input method, the way characters beyond the keyboard's arrive.
void Type(QWidget& w, const QString& text) {
    QInputMethodEvent commit;
    commit.setCommitString(text);
    QCoreApplication::sendEvent(&w, &commit);
    QCoreApplication::processEvents();
}

void Press(QWidget& w, Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QKeyEvent press(QEvent::KeyPress, key, mods);
    QCoreApplication::sendEvent(&w, &press);
    QKeyEvent release(QEvent::KeyRelease, key, mods);
    QCoreApplication::sendEvent(&w, &release);
    QCoreApplication::processEvents();
}

// One character of the text as assistive technology counts it, at a byte position: a
// UTF-8 sequence (a noncharacter too) is one, and so is every other byte; the three bytes
// of a lone surrogate are three, as the text reported for them is three U+FFFD.
utf::CharSpan OffsetStep(const QByteArray& bytes, qsizetype i) {
    const std::string_view s(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    const utf::CharSpan c = utf::SpanAt(s, static_cast<std::size_t>(i));
    if (c.bytes == 3 &&
        utf::IsSurrogateSeq(static_cast<unsigned char>(s[i]), static_cast<unsigned char>(s[i + 1]),
                            static_cast<unsigned char>(s[i + 2])))
        return {1, 1};
    return c;
}

// Characters and UTF-16 units from the start of the bytes to a position, counted a
// character at a time, the way offsets were found before there was an index.
QPair<long, long> CountTo(const QByteArray& bytes, long pos) {
    long chars = 0;
    long units = 0;
    for (qsizetype i = 0; i < pos;) {
        const utf::CharSpan c = OffsetStep(bytes, i);
        ++chars;
        units += c.units;
        i += c.bytes;
    }
    return {chars, units};
}

// Every line's start as the editor's character indexes have it, against a count from
// the start of the text. Stops at the first line that differs.
void CheckLineIndex(const VLSynEdit& e) {
    const QByteArray bytes = Bytes(e);
    const long lines = Send(e, Sci::SCI_GETLINECOUNT);
    for (long line = 0; line <= lines; ++line) {
        const long pos =
            line < lines ? Send(e, Sci::SCI_POSITIONFROMLINE, line) : Send(e, Sci::SCI_GETLENGTH);
        const auto [chars, units] = CountTo(bytes, pos);
        QCOMPARE(Send(e, Sci::SCI_INDEXPOSITIONFROMLINE, line, Sci::SC_LINECHARACTERINDEX_UTF32),
                 chars);
        QCOMPARE(Send(e, Sci::SCI_INDEXPOSITIONFROMLINE, line, Sci::SC_LINECHARACTERINDEX_UTF16),
                 units);
    }
}

// The caret's offset at every character boundary of the text, and the position of every
// offset, against a count from the start of the text.
void CheckAllOffsets(VLSynEdit& e, QAccessibleTextInterface* text) {
    const QByteArray bytes = Bytes(e);
    const long length = bytes.size();
    QCOMPARE(text->characterCount(), static_cast<int>(CountTo(bytes, length).first));
    long pos = 0;
    for (int offset = 0;; ++offset) {
        Send(e, Sci::SCI_SETEMPTYSELECTION, pos);
        QCOMPARE(text->cursorPosition(), offset);
        text->setCursorPosition(offset);
        QCOMPARE(Send(e, Sci::SCI_GETCURRENTPOS), pos);
        if (pos == length)
            break;
        pos += OffsetStep(bytes, pos).bytes;
    }
}

} // namespace

class TestEditorAccessible : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void offsetsFollowEdits_data();
    void offsetsFollowEdits();
    void lineEndEditsKeepTheIndex_data();
    void lineEndEditsKeepTheIndex();
    void randomEditsKeepOffsets();
    void loadedTextHasItsIndex();
    void noncharacterIsOneCharacter();
    void caretOffsetsRunForward();
};

void TestEditorAccessible::initTestCase() {
    // The offscreen platform has no bridge: make QAccessible active as a running
    // screen reader does, with the events handed to Record.
    QAccessible::installUpdateHandler(Record);
    QGuiApplicationPrivate::platformIntegration()->accessibility()->setActive(true);
    QVERIFY(QAccessible::isActive());
}

void TestEditorAccessible::cleanupTestCase() {
    QGuiApplicationPrivate::platformIntegration()->accessibility()->setActive(false);
    QAccessible::installUpdateHandler(nullptr);
}

void TestEditorAccessible::init() {
    heard.clear();
}

void TestEditorAccessible::offsetsFollowEdits_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("place"); // a byte position in kText, or -1 for its end

    const QList<QPair<const char*, QString>> kinds = {
        {"ASCII", QStringLiteral("x")},
        {"two bytes", QStringLiteral("\u00e9")},
        {"three bytes", QStringLiteral("\u4e2d")},
        {"astral", QString::fromUcs4(U"\U0001F600")},
    };
    // The middle is after "é中" on the line after the CR LF line.
    const QList<QPair<const char*, int>> places = {{"start", 0}, {"middle", 17}, {"end", -1}};
    for (const auto& kind : kinds)
        for (const auto& place : places)
            QTest::addRow("%s at the %s", kind.first, place.first) << kind.second << place.second;
}

void TestEditorAccessible::offsetsFollowEdits() {
    // Lines of every width of character, one ending in CR LF, one in a lone CR.
    static const QByteArray kText = "first line\r\n"
                                    "\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80 middle\n"
                                    "\xF0\x9F\x98\x80 old\rlast \xC3\xA9";
    QFETCH(QString, typed);
    QFETCH(int, place);
    if (place < 0)
        place = static_cast<int>(kText.size());
    VLSynEdit e;
    e.resize(400, 300);
    e.show();
    QVERIFY(QTest::qWaitForWindowExposed(&e));
    listenedTo = &e;
    SetBytes(e, kText);
    QAccessibleTextInterface* text = QAccessible::queryAccessibleInterface(&e)->textInterface();
    QVERIFY(text);
    Send(e, Sci::SCI_GOTOPOS, static_cast<unsigned long>(place));
    QCoreApplication::processEvents();

    const int at = CodePoints(kText.left(place));
    const int width = static_cast<int>(typed.toUcs4().size());
    const QByteArray after = kText.left(place) + typed.toUtf8() + kText.mid(place);
    const int total = CodePoints(after);
    heard.clear();
    Type(e, typed);
    QCOMPARE(Last(QAccessible::TextInserted).offset, at);
    QCOMPARE(Last(QAccessible::TextInserted).text, typed);
    QCOMPARE(Last(QAccessible::TextCaretMoved).offset, at + width);
    QCOMPARE(text->cursorPosition(), at + width);
    QCOMPARE(text->characterCount(), total);
    QCOMPARE(text->text(0, total), QString::fromUtf8(after));
    QCOMPARE(text->text(at, at + width), typed);

    // The line around the typed text, as a screen reader reads it.
    int start = -1;
    int end = -1;
    text->textAtOffset(at, QAccessible::LineBoundary, &start, &end);
    const long line = Send(e, Sci::SCI_LINEFROMPOSITION, static_cast<unsigned long>(place));
    QCOMPARE(start, CodePoints(after.left(Send(e, Sci::SCI_POSITIONFROMLINE, line))));
    QCOMPARE(end, CodePoints(after.left(line + 1 < Send(e, Sci::SCI_GETLINECOUNT)
                                            ? Send(e, Sci::SCI_POSITIONFROMLINE, line + 1)
                                            : after.size())));

    // The text has no styles: one run of attributes from its start to its end.
    text->attributes(at, &start, &end);
    QCOMPARE(start, 0);
    QCOMPARE(end, total);

    // The caret moves across the typed character and to both ends.
    Press(e, Qt::Key_Left);
    QCOMPARE(Last(QAccessible::TextCaretMoved).offset, at);
    Press(e, Qt::Key_Right);
    QCOMPARE(Last(QAccessible::TextCaretMoved).offset, at + width);
    Press(e, Qt::Key_End, Qt::ControlModifier);
    QCOMPARE(Last(QAccessible::TextCaretMoved).offset, total);
    Press(e, Qt::Key_Home, Qt::ControlModifier);
    QCOMPARE(Last(QAccessible::TextCaretMoved).offset, 0);

    // Deleted again with Backspace.
    text->setCursorPosition(at + width);
    QCOMPARE(Send(e, Sci::SCI_GETCURRENTPOS), place + typed.toUtf8().size());
    QCoreApplication::processEvents();
    heard.clear();
    Press(e, Qt::Key_Backspace);
    QCOMPARE(Last(QAccessible::TextRemoved).offset, at);
    QCOMPARE(Last(QAccessible::TextRemoved).text, typed);
    QCOMPARE(Last(QAccessible::TextCaretMoved).offset, at);
    QCOMPARE(text->characterCount(), CodePoints(kText));
    listenedTo = nullptr;
}

void TestEditorAccessible::lineEndEditsKeepTheIndex_data() {
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<int>("pos");
    QTest::addColumn<int>("deleted");
    QTest::addColumn<QByteArray>("inserted");

    // "é" and "中" make lines whose characters are fewer than their bytes, so a line
    // start counted in bytes, or on the wrong line, shows.
    const QByteArray t = "\xC3\xA9\xC3\xA9\r\n\xE4\xB8\xAD\xE4\xB8\xAD\r\nend\xC3\xA9";
    QTest::newRow("text between CR and LF") << t << 5 << 0 << QByteArray("x\xC3\xA9");
    QTest::newRow("line break between CR and LF") << t << 5 << 0 << QByteArray("\n");
    QTest::newRow("LF after a lone CR")
        << QByteArray("\xC3\xA9\xC3\xA9\rb\xC3\xA9\r\nc") << 5 << 0 << QByteArray("\n");
    QTest::newRow("CR before an LF")
        << QByteArray("\xC3\xA9\xC3\xA9\nb\xC3\xA9\nc") << 4 << 0 << QByteArray("\r");
    QTest::newRow("text ending in CR before an LF") << t << 6 << 0 << QByteArray("\xC3\xA9\r");
    QTest::newRow("LF of a CR LF") << t << 5 << 1 << QByteArray();
    QTest::newRow("CR of a CR LF") << t << 4 << 1 << QByteArray();
    QTest::newRow("a line between CR and LF")
        << QByteArray("\xC3\xA9\xC3\xA9\rx\xC3\xA9\ny\nz") << 5 << 4 << QByteArray();
    QTest::newRow("lines from an LF on")
        << QByteArray("\xC3\xA9\xC3\xA9\r\nx\xC3\xA9\nyz") << 5 << 5 << QByteArray();
    QTest::newRow("CR LF and the line after") << t << 4 << 8 << QByteArray();
    QTest::newRow("replaced across CR LF") << t << 2 << 6 << QByteArray("\r\xE4\xB8\xAD");
    // Long runs of ASCII are counted many bytes at a time: every offset in them.
    const QByteArray runs = QByteArray(100, 'a') + "\xC3\xA9" + QByteArray(37, 'b') + "\r\n" +
                            QByteArray(70, 'c') + "\xF0\x9F\x98\x80" + QByteArray(33, 'd');
    QTest::newRow("long ASCII runs") << runs << 139 << 0 << QByteArray("\r");
}

void TestEditorAccessible::lineEndEditsKeepTheIndex() {
    // The character index is kept up to date by the edits themselves; one that splits
    // or joins a CR LF pair changes the lines on both sides of it.
    QFETCH(QByteArray, before);
    QFETCH(int, pos);
    QFETCH(int, deleted);
    QFETCH(QByteArray, inserted);
    VLSynEdit e;
    SetBytes(e, before);
    QAccessibleTextInterface* text = QAccessible::queryAccessibleInterface(&e)->textInterface();
    QVERIFY(text);
    QCOMPARE(text->characterCount(), CodePoints(before));
    if (deleted > 0)
        Send(e, Sci::SCI_DELETERANGE, static_cast<unsigned long>(pos), deleted);
    if (!inserted.isEmpty())
        e.SendScintilla(Sci::SCI_INSERTTEXT, static_cast<unsigned long>(pos), inserted.constData());
    const QByteArray after = before.left(pos) + inserted + before.mid(pos + deleted);
    QCOMPARE(Bytes(e), after);
    CheckLineIndex(e);
    QCOMPARE(text->characterCount(), CodePoints(after));
    CheckAllOffsets(e, text);
}

void TestEditorAccessible::randomEditsKeepOffsets() {
    // Edits anywhere, of every width of character and every line break, and bytes that
    // are not UTF-8 (a lone surrogate, stray lead and trail bytes).
    const QList<QByteArray> pieces = {"a",    "bc",  "\xC3\xA9", "\xE4\xB8\xAD", "\xF0\x9F\x98\x80",
                                      "\r",   "\n",  "\r\n",     "x\r\ny",       "\xED\xA0\x80",
                                      "\xE4", "\xB8"};
    QRandomGenerator random(20261214);
    VLSynEdit e;
    SetBytes(e, "start\r\n\xC3\xA9\r\nend");
    QAccessibleTextInterface* text = QAccessible::queryAccessibleInterface(&e)->textInterface();
    QVERIFY(text);
    QVERIFY(text->characterCount() > 0);
    for (int step = 0; step < 400; ++step) {
        const long length = Send(e, Sci::SCI_GETLENGTH);
        const long chars = Send(e, Sci::SCI_COUNTCHARACTERS, 0, length);
        const long pos =
            Send(e, Sci::SCI_POSITIONRELATIVE, 0, random.bounded(static_cast<int>(chars) + 1));
        if (length > 40 || random.bounded(3) == 0) {
            const long end = Send(e, Sci::SCI_POSITIONRELATIVE, pos, random.bounded(1, 5));
            if (end > pos)
                Send(e, Sci::SCI_DELETERANGE, static_cast<unsigned long>(pos), end - pos);
        } else {
            const QByteArray piece = pieces.at(random.bounded(static_cast<int>(pieces.size())));
            e.SendScintilla(Sci::SCI_INSERTTEXT, static_cast<unsigned long>(pos),
                            piece.constData());
        }
        CheckLineIndex(e);
        if (QTest::currentTestFailed()) {
            qWarning() << "after step" << step << "the text is" << Bytes(e).toHex(' ');
            return;
        }
    }
    CheckAllOffsets(e, text);
}

void TestEditorAccessible::loadedTextHasItsIndex() {
    // A text loaded while assistive technology listens comes with its character index
    // (built where the text was filled in, off the UI thread for a big file), so the
    // first offset asked for does not have to build it.
    QByteArray bytes;
    for (int i = 0; i < 50; ++i)
        bytes += "line \xC3\xA9\xF0\x9F\x98\x80 " + QByteArray::number(i) + (i % 2 ? "\r\n" : "\n");
    VLSynEdit e;
    e.SetTextBytes(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    QVERIFY(Send(e, Sci::SCI_GETLINECHARACTERINDEX) & Sci::SC_LINECHARACTERINDEX_UTF32);
    CheckLineIndex(e);
    QAccessibleTextInterface* text = QAccessible::queryAccessibleInterface(&e)->textInterface();
    QVERIFY(text);
    QCOMPARE(text->characterCount(), CodePoints(bytes));
}

void TestEditorAccessible::noncharacterIsOneCharacter() {
    // U+FFFE is one character, as in the text reported for it, on its own line and
    // on the lines before others.
    VLSynEdit e;
    const QByteArray bytes = "a\xEF\xBF\xBE\nb\xEF\xBF\xBF\r\n\xE4\xB8\xAD";
    SetBytes(e, bytes);
    QAccessibleTextInterface* text = QAccessible::queryAccessibleInterface(&e)->textInterface();
    QVERIFY(text);
    QCOMPARE(text->characterCount(), 8);
    QCOMPARE(text->text(0, 8), QString::fromUtf8(bytes));
    QCOMPARE(text->text(1, 2), QStringLiteral("\uFFFE"));
    Send(e, Sci::SCI_GOTOPOS, 4);
    QCOMPARE(text->cursorPosition(), 2);
    Send(e, Sci::SCI_GOTOPOS, static_cast<unsigned long>(bytes.size()));
    QCOMPARE(text->cursorPosition(), 8);
}

void TestEditorAccessible::caretOffsetsRunForward() {
    // The arrow keys step over a noncharacter (one character) and a lone surrogate (three)
    // whole: the caret's offsets only grow, and each is where its character starts.
    VLSynEdit e;
    e.resize(400, 300);
    e.show();
    QVERIFY(QTest::qWaitForWindowExposed(&e));
    listenedTo = &e;
    SetBytes(e, "a\xEF\xBF\xBE"
                "b\xED\xA0\x80"
                "c");
    QAccessibleTextInterface* text = QAccessible::queryAccessibleInterface(&e)->textInterface();
    QVERIFY(text);
    QCOMPARE(text->text(0, 7), QStringLiteral("a\uFFFE"
                                              "b\uFFFD\uFFFD\uFFFD"
                                              "c"));
    QList<int> heardOffsets;
    QList<int> offsets;
    for (int i = 0; i < 5; ++i) {
        Press(e, Qt::Key_Right);
        heardOffsets << Last(QAccessible::TextCaretMoved).offset;
        offsets << text->cursorPosition();
    }
    QCOMPARE(offsets, (QList<int>{1, 2, 3, 6, 7}));
    QCOMPARE(heardOffsets, offsets);
    offsets.clear();
    for (int i = 0; i < 5; ++i) {
        Press(e, Qt::Key_Left);
        offsets << text->cursorPosition();
    }
    QCOMPARE(offsets, (QList<int>{6, 3, 2, 1, 0}));
    listenedTo = nullptr;
}

QTEST_MAIN(TestEditorAccessible)
#include "tst_editor_accessible.moc"
