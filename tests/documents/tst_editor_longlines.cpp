// Long lines in the editor: a long line in a fixed-pitch font is laid out by arithmetic
// (ASCII) or by adding the widths of its characters (tabs, other scripts), and its
// characters must stand exactly where measuring puts them in a short line; lines that
// need measuring (joining scripts, combining marks) still are measured; a click lands on
// the character under the pointer however far along the line.
#include "editorfixture.h"

#include <QTest>

using namespace tavolin;
using namespace tavolin::test;

namespace {

// The x of a byte position in the editor, relative to the start of its line.
long XOf(VLSynEdit& e, long pos) {
    return Send(e, Sci::SCI_POINTXFROMPOSITION, 0, pos) -
           Send(e, Sci::SCI_POINTXFROMPOSITION, 0, 0);
}

QByteArray Repeat(const QByteArray& piece, int bytes) {
    QByteArray text;
    while (text.size() < bytes)
        text += piece;
    text.truncate(bytes);
    return text;
}

} // namespace

class TestEditorLongLines : public QObject {
    Q_OBJECT
private slots:
    void longLinesStandWhereShortOnesDo_data() {
        QTest::addColumn<QByteArray>("piece");
        QTest::newRow("ASCII words") << QByteArray("alpha beta gamma; ");
        QTest::newRow("with a tab") << QByteArray("alpha\tbeta gamma ");
        QTest::newRow("with Cyrillic")
            << QByteArray("alpha \xd0\xb1\xd0\xb5\xd1\x82\xd0\xb0 gamma ");
        QTest::newRow("CJK and tabs")
            << QByteArray("\xe6\x97\xa5\xe6\x9c\xac\tdata \xe4\xb8\x96\xe7\x95\x8c\t\t");
        QTest::newRow("astral letters") << QByteArray("x\xf0\x90\x90\x80\xf0\x9d\x90\x80 yz\t");
        QTest::newRow("combining accent") << QByteArray("alpha e\xcc\x81 beta ");
        QTest::newRow("control character") << QByteArray("alpha \x01 beta ");
        QTest::newRow("broken sequence") << QByteArray("alpha \xe2\x82 beta ");
    }

    void longLinesStandWhereShortOnesDo() {
        QFETCH(QByteArray, piece);
        VLSynEdit shortLine, longLine;
        for (VLSynEdit* e : {&shortLine, &longLine}) {
            e->resize(600, 200);
            e->show();
        }
        QVERIFY(QTest::qWaitForWindowExposed(&longLine));
        // 3000 bytes are measured as before; 200 000 take the long-line way when they
        // can.
        // Whole pieces, so that the short line ends with a whole character.
        const QByteArray shortText = Repeat(piece, 3000 - 3000 % piece.size());
        SetBytes(shortLine, shortText);
        SetBytes(longLine, Repeat(piece, 200000));
        for (long pos : {1L, 17L, 100L, 1234L, static_cast<long>(shortText.size()) - 1}) {
            // Both at a character boundary of the same text.
            const long x = XOf(shortLine, pos);
            QVERIFY2(qAbs(XOf(longLine, pos) - x) <= 1,
                     qPrintable(QStringLiteral("at %1: %2 against %3")
                                    .arg(pos)
                                    .arg(XOf(longLine, pos))
                                    .arg(x)));
        }
        // Positions grow to the end of the long line.
        QVERIFY(XOf(longLine, 199999) > XOf(longLine, 100000));
        QVERIFY(XOf(longLine, 100000) > XOf(longLine, 2999));
    }

    void longLinesAreCountedInUtf16Units_data() {
        QTest::addColumn<QByteArray>("piece");
        QTest::newRow("ASCII") << QByteArray("alpha beta ");
        QTest::newRow("Cyrillic") << QByteArray("\xd0\xb1\xd0\xb5\xd1\x82\xd0\xb0 ");
        QTest::newRow("euro signs") << QByteArray("\xe2\x82\xac\xe2\x82\xac ");
        QTest::newRow("emoji") << QByteArray("\xf0\x9f\x98\x80 x ");
        QTest::newRow("broken sequences") << QByteArray("a\xe2\x82 \x80\xff b ");
    }

    void longLinesAreCountedInUtf16Units() {
        // Lines far longer than the blocks the count is taken in, so characters are
        // cut by the blocks' ends at every offset.
        QFETCH(QByteArray, piece);
        VLSynEdit e;
        QByteArray text;
        for (int i = 0; text.size() < 300000; ++i)
            text += piece + QByteArray(i % 7, 'z');
        const qint64 units = QString::fromUtf8(text).size();
        text += "\nend";
        e.SetTextBytes(std::string_view(text.constData(), static_cast<std::size_t>(text.size())));
        QCOMPARE(e.TextLength(), units + 4);
        // QScintilla's own index, which the positions of the editor contract use.
        QCOMPARE(Send(e, Sci::SCI_INDEXPOSITIONFROMLINE, 1, Sci::SC_LINECHARACTERINDEX_UTF16),
                 units + 1);
        QCOMPARE(e.Caret(0).pos, TextPoint(0, 0));
        e.SetCaret(TextPoint(static_cast<int>(units), 0));
        QCOMPARE(e.Caret(0).pos, TextPoint(static_cast<int>(units), 0));
    }

    void editsInALongLineKeepItsPositions_data() {
        QTest::addColumn<int>("at");
        QTest::addColumn<QByteArray>("inserted");
        QTest::newRow("letter at the start") << 0 << QByteArray("x");
        QTest::newRow("tab in the middle") << 100001 << QByteArray("\t");
        QTest::newRow("CJK near the end") << 199990 << QByteArray("\xe6\x97\xa5");
        QTest::newRow("Arabic: measured from now on") << 150000 << QByteArray("\xd8\xb3");
        QTest::newRow("across a mark") << 1020 << QByteArray("\xd0\xb1\t\t");
    }

    void editsInALongLineKeepItsPositions() {
        // The sum of widths is taken again only from the edit on: after the edit the
        // positions must be those of the same text laid out afresh.
        QFETCH(int, at);
        QFETCH(QByteArray, inserted);
        const QByteArray text =
            Repeat("ab\tc\xd0\xb1\xd0\xb5 \xe4\xb8\x96\xe7\x95\x8c de\t", 200000);
        VLSynEdit edited, fresh;
        for (VLSynEdit* e : {&edited, &fresh}) {
            e->resize(600, 200);
            e->show();
        }
        QVERIFY(QTest::qWaitForWindowExposed(&edited));
        SetBytes(edited, text);
        XOf(edited, 199000); // laid out before the edit
        const long pos =
            Send(edited, Sci::SCI_POSITIONAFTER, Send(edited, Sci::SCI_POSITIONBEFORE, at + 1));
        edited.SendScintilla(Sci::SCI_INSERTTEXT, static_cast<unsigned long>(at == 0 ? 0 : pos),
                             inserted.constData());
        SetBytes(fresh, Bytes(edited));
        for (long p : {1L, 1019L, 1030L, 99999L, 100010L, 150003L, 199999L, 200003L}) {
            const long q =
                Send(fresh, Sci::SCI_POSITIONBEFORE, Send(fresh, Sci::SCI_POSITIONAFTER, p));
            QCOMPARE(XOf(edited, q), XOf(fresh, q));
        }
    }

    void clickLandsOnTheCharacterUnderThePointer_data() {
        QTest::addColumn<QByteArray>("piece");
        QTest::addColumn<int>("bytes");
        QTest::newRow("16 MB of ASCII") << QByteArray("alpha beta gamma; ") << 16 * 1000 * 1000;
        QTest::newRow("12 MB of mixed scripts")
            << QByteArray("alpha\t\xd0\xb1\xd0\xb5\xd1\x82\xd0\xb0 \xe6\x97\xa5\xe6\x9c\xac ")
            << 12 * 1000 * 1000;
    }

    void clickLandsOnTheCharacterUnderThePointer() {
        // Far along a long line x is beyond 10^8 pixels, where single-precision
        // positions are 8 or 16 pixels apart.
        QFETCH(QByteArray, piece);
        QFETCH(int, bytes);
        VLSynEdit e;
        e.resize(600, 200);
        e.show();
        QVERIFY(QTest::qWaitForWindowExposed(&e));
        SetBytes(e, Repeat(piece, bytes));
        for (long target :
             {static_cast<long>(bytes) - 1001, static_cast<long>(bytes) / 2 + 1, 5000L}) {
            // A character start, brought into view.
            const long pos =
                Send(e, Sci::SCI_POSITIONAFTER, Send(e, Sci::SCI_POSITIONBEFORE, target));
            Send(e, Sci::SCI_GOTOPOS, pos);
            e.viewport()->repaint();
            const long x = Send(e, Sci::SCI_POINTXFROMPOSITION, 0, pos);
            const long y = Send(e, Sci::SCI_POINTYFROMPOSITION, 0, pos);
            QVERIFY2(x >= 0 && x < e.viewport()->width(), qPrintable(QString::number(x)));
            for (int dx : {1, 3}) {
                QCOMPARE(Send(e, Sci::SCI_CHARPOSITIONFROMPOINT, x + dx, y + 2), pos);
            }
            const long next = Send(e, Sci::SCI_POSITIONAFTER, pos);
            QCOMPARE(Send(e, Sci::SCI_CHARPOSITIONFROMPOINT,
                          Send(e, Sci::SCI_POINTXFROMPOSITION, 0, next) + 1, y + 2),
                     next);
        }
    }

    void typingAtTheEndOfALongLineKeepsTheBytes() {
        VLSynEdit e;
        e.resize(600, 200);
        e.show();
        const QByteArray text = Repeat("alpha beta gamma ", 100000);
        SetBytes(e, text);
        QKeyEvent end(QEvent::KeyPress, Qt::Key_End, Qt::ControlModifier);
        QCoreApplication::sendEvent(&e, &end);
        TypeText(e, QStringLiteral("xyz"));
        e.viewport()->repaint();
        QCOMPARE(Bytes(e), text + "xyz");
        QCOMPARE(e.Caret(0).pos, TextPoint(100003, 0));
        // The caret is in view: the view scrolled to the end of the line.
        const long caretX =
            Send(e, Sci::SCI_POINTXFROMPOSITION, 0, Send(e, Sci::SCI_GETCURRENTPOS));
        QVERIFY(caretX >= 0 && caretX <= e.viewport()->width());
    }
};

QTEST_MAIN(TestEditorLongLines)
#include "tst_editor_longlines.moc"
