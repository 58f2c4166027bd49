// The status line at every width the window takes, with the desktop's fonts: nothing
// is shown cut, the figures drop whole fields, added fields hide whole.
#include "app/ribbon.h"
#include "app/statusline.h"
#include "windowfixture.h"

#include <QFontDatabase>
#include <QProgressBar>
#include <QTest>

using namespace tavolin;

namespace {

// A widget shown in the line shows all of its text.
void verifyWhole(QWidget* line, QWidget* w) {
    // A hidden widget takes no room and shows no text, so it is not checked.
    if (w->isHidden())
        return;
    const QRect r(w->mapTo(line, QPoint(0, 0)), w->size());
    QVERIFY2(line->rect().contains(r), qPrintable(w->objectName()));
    // Any other label must be at least as wide as its size hint. The figures are left out because
    // they may show a shortened text, which the test checks on its own.
    if (auto* label = qobject_cast<QLabel*>(w); label && !qobject_cast<StatusFigures*>(w))
        QVERIFY2(label->sizeHint().width() <= label->width(), qPrintable(label->text()));
}

} // namespace

class TestStatusLine : public QObject {
    Q_OBJECT
private slots:
    void nothingShownCut_data() {
        QTest::addColumn<QString>("family");
        QTest::addColumn<int>("points");
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("progress");
        QTest::addColumn<bool>("fields");
        // The table has 4 families × 2 sizes × 3 widths × 2 × 2, which makes 96 rows; the empty
        // family stands for the application's current font.
        for (const char* family : {"", "DejaVu Sans", "Cantarell", "Noto Sans"})
            for (int points : {9, 11})
                for (int width : {777, 600, 416})
                    for (bool progress : {false, true})
                        for (bool fields : {false, true})
                            QTest::addRow("%s %d pt, %d px%s%s", *family ? family : "default",
                                          points, width, progress ? ", progress" : "",
                                          fields ? ", added fields" : "")
                                << QString::fromLatin1(family) << points << width << progress
                                << fields;
    }

    void nothingShownCut() {
        QFETCH(QString, family);
        QFETCH(int, points);
        QFETCH(int, width);
        QFETCH(bool, progress);
        QFETCH(bool, fields);
        // The chosen font is set before the fixture is built, so the window picks it up. It is
        // then restored at once so that the next row starts from the same font.
        const QFont saved = QApplication::font();
        if (!family.isEmpty()) {
            if (!QFontDatabase::families().contains(family))
                QSKIP("font not installed");
            QApplication::setFont(QFont(family, points));
        } else if (points != 9) {
            QSKIP("the default font has one size");
        }
        WindowFixture f;
        QApplication::setFont(saved);
        StatusLine* line = f.w().statusLine;
        QLabel* warning = nullptr;
        QLabel* lineEnds = nullptr;
        if (fields) {
            warning = new QLabel(QStringLiteral("Recovery journal off"));
            warning->setObjectName(QStringLiteral("warning"));
            lineEnds = new QLabel(QStringLiteral("CRLF"));
            lineEnds->setObjectName(QStringLiteral("lineEnds"));
            line->addField(lineEnds);
            line->addField(warning);
            line->setFieldShown(lineEnds, true);
            line->setFieldShown(warning, true);
        }
        // The text of 9000 lines fills the figures with large numbers before the widths are tried.
        f.active()->setText(QStringLiteral("1234567890\n").repeated(9000));
        f.tick();
        if (progress)
            line->showProgress(40);
        // Layout settles from the event loop, so the test waits after the resize and checks that
        // the window took the width.
        f.w().resize(width, 600);
        QTest::qWait(50);
        QCOMPARE(f.w().width(), width);

        // The figures: the whole text or its leading whole fields, at least the first.
        StatusFigures* figures = line->figures();
        const QString all = figures->text();
        const QString shown = figures->shownText();
        QVERIFY2(all.startsWith(shown), qPrintable(shown));
        QVERIFY2(shown.startsWith(QStringLiteral("  Line: ")), qPrintable(shown));
        // What is shown is either the whole text or a cut at a field boundary. If all is "  Line:
        // 5   |   Col: 3" and shown is "  Line: 5", the rest starts with the separator.
        QVERIFY2(shown == all || all.mid(shown.size()).startsWith(QStringLiteral("   |   ")),
                 qPrintable(shown));
        QVERIFY(QFontMetrics(figures->font()).horizontalAdvance(shown) <=
                figures->contentsRect().width());
        for (QWidget* w : line->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            verifyWhole(line, w);
        // The encoding label must stay shown at every width and with either font.
        QVERIFY(!f.w().lblEnc->isHidden());
        if (progress)
            QVERIFY(f.w().progressBar->isVisible());
        // The field farthest from the link hides first.
        if (fields && !lineEnds->isVisible())
            QVERIFY(!warning->isVisible());
        // At 777 pixels without progress, there is room for the line-ends field.
        if (fields && width == 777 && !progress) {
            QVERIFY(lineEnds->isVisible());
        }
    }

    // At the window's default width the figures show whole, as they always did.
    void figuresWholeAtDefaultWidth() {
        WindowFixture f;
        QTest::qWait(50);
        QCOMPARE(f.w().statusLine->figures()->shownText(), f.w().statusText());
        QVERIFY(f.w().statusText().endsWith(QStringLiteral("Zoom: 100%")));
    }

    // A field the owner does not show stays hidden whatever the room.
    void fieldShownOnlyWhenWanted() {
        WindowFixture f;
        auto* field = new QLabel(QStringLiteral("CRLF"));
        f.w().statusLine->addField(field);
        QTest::qWait(20);
        // A field added without setFieldShown stays hidden even though the line has room for it.
        QVERIFY(field->isHidden());
        f.w().statusLine->setFieldShown(field, true);
        QTest::qWait(20);
        QVERIFY(field->isVisible());
        field->setText(QStringLiteral("Mixed line ends"));
        QTest::qWait(20);
        // After a longer text, the field must have widened to show it whole.
        verifyWhole(f.w().statusLine, field);
        f.w().statusLine->setFieldShown(field, false);
        // Hiding takes effect at once, without a wait.
        QVERIFY(field->isHidden());
    }
};

QTEST_MAIN(TestStatusLine)
#include "tst_statusline.moc"
