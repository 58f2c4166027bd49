// Word wrap: lines are wrapped from the view outwards and the rest later, so after the
// caret jumps and the text changes while lines still wait, every line must end up with
// the height its layout has; a long wrapped line must break at word starts within the
// width, and a point must hit the character drawn there.
#include "editorfixture.h"

#include <QTest>

using namespace tavolin;
using namespace tavolin::test;

namespace {

constexpr int kWidth = 600;

// Words of varied length; every third line long enough to wrap into a few lines.
QByteArray Lines(int count) {
    static const char* words[] = {"alpha ", "be ", "gamma_delta ", "x ", "epsilon ", "zeta; "};
    QByteArray text;
    unsigned seed = 7;
    for (int line = 0; line < count; ++line) {
        const int length = line % 3 == 0 ? 150 + static_cast<int>(seed % 250) : 20;
        const qsizetype start = text.size();
        while (text.size() - start < length) {
            seed = seed * 1103515245u + 12345u;
            text += words[(seed >> 16) % 6];
        }
        text += '\n';
    }
    return text;
}

// The display lines before each line, as the view counts them, against the lines each
// line's layout has; the first line where they disagree, or -1.
int FirstLineOfWrongHeight(const VLSynEdit& e) {
    const long lines = Send(e, Sci::SCI_GETLINECOUNT);
    long display = Send(e, Sci::SCI_VISIBLEFROMDOCLINE, 0);
    for (long line = 0; line + 1 < lines; ++line) {
        const long next =
            Send(e, Sci::SCI_VISIBLEFROMDOCLINE, static_cast<unsigned long>(line + 1));
        if (next - display != Send(e, Sci::SCI_WRAPCOUNT, static_cast<unsigned long>(line)))
            return static_cast<int>(line);
        display = next;
    }
    return -1;
}

// Lets the editor finish its wrapping in the background; true once every line has its
// height.
bool WrappingSettles(const VLSynEdit& e) {
    for (int i = 0; i < 600; ++i) {
        QTest::qWait(50);
        if (FirstLineOfWrongHeight(e) < 0)
            return true;
    }
    return false;
}

void Key(VLSynEdit& e, int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QKeyEvent press(QEvent::KeyPress, key, mods);
    QCoreApplication::sendEvent(&e, &press);
    QKeyEvent release(QEvent::KeyRelease, key, mods);
    QCoreApplication::sendEvent(&e, &release);
}

// Whether the byte at a position is a space or a tab.
bool IsBlank(const QByteArray& text, long pos) {
    const char c = text.at(static_cast<qsizetype>(pos));
    return c == ' ' || c == '\t';
}

// Where the caret goes from a position with a command that moves it in its subline.
long DisplayLineEdge(VLSynEdit& e, long pos, unsigned command) {
    Send(e, Sci::SCI_GOTOPOS, static_cast<unsigned long>(pos));
    Send(e, command);
    return Send(e, Sci::SCI_GETCURRENTPOS);
}

long PosOfLine(const VLSynEdit& e, long line) {
    return Send(e, Sci::SCI_POSITIONFROMLINE, static_cast<unsigned long>(line));
}

} // namespace

class TestEditorWrap : public QObject {
    Q_OBJECT
private slots:
    // Steps taken right after wrap is turned on, while most lines still wait.
    void everyLineGetsItsHeight_data() {
        QTest::addColumn<QString>("steps");
        QTest::newRow("nothing") << QString();
        QTest::newRow("to the end") << QStringLiteral("end");
        QTest::newRow("to the end, lines deleted above the view") << QStringLiteral("end delete");
        QTest::newRow("to the end, lines added above the view") << QStringLiteral("end insert");
        QTest::newRow("to a line in the middle, lines deleted, page down")
            << QStringLiteral("middle delete pagedown");
        QTest::newRow("to a line in the middle, lines added, to the start")
            << QStringLiteral("middle insert start");
        QTest::newRow("narrower while waiting") << QStringLiteral("middle narrow");
    }

    void everyLineGetsItsHeight() {
        QFETCH(QString, steps);
        VLSynEdit e;
        e.resize(kWidth, 300);
        e.show();
        QVERIFY(QTest::qWaitForWindowExposed(&e));
        SetBytes(e, Lines(30000));
        e.SetOptWrapMode(cWrapOn);
        e.viewport()->repaint();
        for (const QString& step : steps.split(u' ', Qt::SkipEmptyParts)) {
            if (step == u"end") {
                Key(e, Qt::Key_End, Qt::ControlModifier);
            } else if (step == u"start") {
                Key(e, Qt::Key_Home, Qt::ControlModifier);
            } else if (step == u"middle") {
                e.GoToPosition(TextPoint(0, 15000));
            } else if (step == u"pagedown") {
                Key(e, Qt::Key_PageDown);
            } else if (step == u"delete") {
                // Lines 1000 to 1999 go, and half of line 2000.
                Send(e, Sci::SCI_DELETERANGE, static_cast<unsigned long>(PosOfLine(e, 1000)),
                     PosOfLine(e, 2000) + 30 - PosOfLine(e, 1000));
            } else if (step == u"insert") {
                // Long lines come in the middle of line 3000.
                const QByteArray more = Lines(200);
                Send(e, Sci::SCI_INSERTTEXT, static_cast<unsigned long>(PosOfLine(e, 3000) + 10),
                     reinterpret_cast<long>(more.constData()));
            } else if (step == u"narrow") {
                e.resize(kWidth - 150, 300);
            }
            e.viewport()->repaint();
        }
        QVERIFY2(
            WrappingSettles(e),
            qPrintable(
                QStringLiteral("line %1 has the wrong height").arg(FirstLineOfWrongHeight(e))));
    }

    // A line of a few hundred thousand characters, wrapped by arithmetic.
    void aLongLineBreaksAtWordsAndHitsRight_data() {
        QTest::addColumn<QByteArray>("piece");
        QTest::addColumn<bool>("typeAtTheEnd");
        QTest::newRow("words") << QByteArray("alpha beta gamma; ") << false;
        QTest::newRow("words, a letter typed at the end") << QByteArray("alpha be x ") << true;
        QTest::newRow("a word longer than the width")
            << (QByteArray(120, 'w') + QByteArray(" ab ")) << false;
        QTest::newRow("with a tab (measured)") << QByteArray("alpha\tbeta gamma ") << false;
    }

    void aLongLineBreaksAtWordsAndHitsRight() {
        QFETCH(QByteArray, piece);
        QFETCH(bool, typeAtTheEnd);
        VLSynEdit e;
        e.resize(kWidth, 300);
        e.show();
        QVERIFY(QTest::qWaitForWindowExposed(&e));
        QByteArray text;
        while (text.size() < 300000)
            text += piece;
        SetBytes(e, text);
        e.SetOptWrapMode(cWrapOn);
        Key(e, Qt::Key_End, Qt::ControlModifier);
        if (typeAtTheEnd) {
            TypeText(e, QStringLiteral("z"));
            text += 'z';
        }
        e.viewport()->repaint();
        QCOMPARE(Bytes(e), text);
        const long textWidth = e.viewport()->width();
        const long lineHeight = Send(e, Sci::SCI_TEXTHEIGHT, 0);
        const long sublines = Send(e, Sci::SCI_WRAPCOUNT, 0);
        const bool uniform = !piece.contains('\t');
        const double charWidth =
            Send(e, Sci::SCI_TEXTWIDTH, 0, reinterpret_cast<long>("xxxxxxxxxx")) / 10.0;
        QVERIFY(sublines > 100);
        // Sublines at places spread over the line: each starts at a word (unless a
        // word fills a whole subline) and ends within the width.
        for (long pos : {10L, 1000L, 150001L, 299000L, static_cast<long>(text.size()) - 5}) {
            e.viewport()->repaint();
            const long start = DisplayLineEdge(e, pos, Sci::SCI_HOMEDISPLAY);
            const long end = DisplayLineEdge(e, pos, Sci::SCI_LINEENDDISPLAY);
            QVERIFY2(start <= pos && pos <= end,
                     qPrintable(QStringLiteral("%1 not in %2..%3").arg(pos).arg(start).arg(end)));
            // A subline starts after a space, unless the one before it had nowhere to break.
            if (start > 0 && !IsBlank(text, start - 1)) {
                const long before = DisplayLineEdge(e, start - 1, Sci::SCI_HOMEDISPLAY);
                for (long p = before + 1; p < start; ++p)
                    QVERIFY2(!IsBlank(text, p - 1) || IsBlank(text, p),
                             qPrintable(QStringLiteral("the subline at %1 could break at %2")
                                            .arg(before)
                                            .arg(p)));
            }
            if (end < text.size())
                QVERIFY(Send(e, Sci::SCI_POINTXFROMPOSITION, 0, end) <= textWidth);
            // Every character of the subline is hit where it is drawn, on its subline.
            const long y = Send(e, Sci::SCI_POINTYFROMPOSITION, 0, start);
            for (long p = start; p < end; p += 7) {
                QCOMPARE(Send(e, Sci::SCI_POINTYFROMPOSITION, 0, p), y);
                const long x = Send(e, Sci::SCI_POINTXFROMPOSITION, 0, p);
                QCOMPARE(Send(e, Sci::SCI_POSITIONFROMPOINT, static_cast<unsigned long>(x + 1),
                              y + lineHeight / 2),
                         p);
            }
            // The next subline is the next row.
            if (end < text.size())
                QCOMPARE(Send(e, Sci::SCI_POINTYFROMPOSITION, 0, end + 1), y + lineHeight);
            // Its first word would not have fitted here (in a fixed-pitch font).
            long nextBreak = end + 2;
            while (nextBreak < text.size() &&
                   !(IsBlank(text, nextBreak - 1) && !IsBlank(text, nextBreak)))
                ++nextBreak;
            if (uniform && nextBreak < text.size() && nextBreak - start < 4 * piece.size()) {
                const long limit = e.viewport()->width() - Send(e, Sci::SCI_GETMARGINRIGHT);
                QVERIFY2(Send(e, Sci::SCI_POINTXFROMPOSITION, 0, start) +
                                 (nextBreak - start) * charWidth >=
                             limit - 2,
                         qPrintable(QStringLiteral("the subline at %1 could hold up to %2")
                                        .arg(start)
                                        .arg(nextBreak)));
            }
        }
    }
};

QTEST_MAIN(TestEditorWrap)
#include "tst_editor_wrap.moc"
