// Printing a document to PDF, read back with poppler's pdftotext and pdftoppm: the
// header with the name, the footer "Page N of M", long lines wrapped, undecodable
// bytes as their blobs, line numbers as on screen, the selection alone, the font at
// 100 % whatever the zoom, black on white under a dark palette, the preview's page
// limit, and a long job's progress and cancel.
#include "documents/vlsynedit_print.h"
#include "editorfixture.h"

#include <QApplication>
#include <QImage>
#include <QPageSize>
#include <QPalette>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace tavolin;
using namespace tavolin::test;

namespace {

// Starts the program and waits up to 60 s for it. On a timeout or a nonzero exit it returns a
// "<program failed: stderr>" marker instead of the output, so the callers' contains() and page
// checks fail rather than read empty text.
QString Run(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return QStringLiteral("<%1 failed: %2>")
            .arg(program, QString::fromUtf8(p.readAllStandardError()));
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Reads the "Pages:" line of pdfinfo's report. mid(6) skips exactly the six characters of
// "Pages:". With no such line, for example when Run returned its failure marker, the result is -1,
// which never matches a real page count.
int PdfPages(const QString& pdf) {
    const QString info = Run(QStringLiteral("pdfinfo"), {pdf});
    for (const QString& line : info.split(QLatin1Char('\n')))
        if (line.startsWith(QStringLiteral("Pages:")))
            return line.mid(6).trimmed().toInt();
    return -1;
}

// -layout keeps the columns of the page, and "-" sends the text to standard output for Run to
// capture.
QString PdfText(const QString& pdf) {
    return Run(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
}

// Builds count lines "word i", numbered from 1, each ending in LF; Lines(3, "item") is "item
// 1\nitem 2\nitem 3\n".
QByteArray Lines(int count, const char* word) {
    QByteArray out;
    for (int i = 1; i <= count; ++i)
        out += QByteArray(word) + ' ' + QByteArray::number(i) + '\n';
    return out;
}

// Builds one line of words padded to four digits, each six bytes with its space; LongLine(400) is
// 400 × 6 + 4 = 2404 bytes, ending in "end" and LF.
QByteArray LongLine(int words) {
    QByteArray out;
    for (int i = 1; i <= words; ++i)
        out += QStringLiteral("w%1 ").arg(i, 4, 10, QLatin1Char('0')).toLatin1();
    return out + "end\n";
}

} // namespace

class TestEditorPrint : public QObject {
    Q_OBJECT

    QTemporaryDir dir;

    // What one print produced: the job's outcome, its page count, whether it stopped early, and
    // the path of its PDF.
    struct Printed {
        PrintOutcome outcome;
        int count;
        bool truncated;
        QString pdf;
    };

    Printed print(VLSynEdit& e, PrintSettings settings, bool selection = false) {
        // The counter is shared by every call in the run, so each print writes a fresh outN.pdf
        // and never reads back an earlier test's file.
        static int n = 0;
        const QString pdf = dir.filePath(QStringLiteral("out%1.pdf").arg(++n));
        std::unique_ptr<QPrinter> printer = NewDocumentPrinter();
        printer->setOutputFormat(QPrinter::PdfFormat);
        printer->setOutputFileName(pdf);
        // The page counts the tests expect, such as more than two pages for 150 lines, are taken
        // on this A5 page.
        printer->setPageSize(QPageSize(QPageSize::A5));
        printer->setPrintRange(selection ? QPrinter::Selection : QPrinter::AllPages);
        PrintJob job(e, *printer, std::move(settings));
        // The job is run to its end before its page count and truncation flag are read.
        const PrintOutcome outcome = job.RunToEnd();
        return {outcome, job.PageCount(), job.Truncated(), pdf};
    }

    // Every test starts from the same view: one fixed font, no line numbers, no wrap. A test that
    // wants line numbers turns them on after this call.
    static void setUp(VLSynEdit& e, const QByteArray& bytes) {
        e.SetFont(QFont(QStringLiteral("DejaVu Sans Mono"), 10));
        e.SetLineNumbersVisible(false);
        e.SetOptWrapMode(cWrapOff);
        SetBytes(e, bytes);
    }

private slots:
    void pagesCarryTheNameAndTheirNumbers() {
        VLSynEdit e;
        setUp(e, Lines(150, "row"));
        const Printed p = print(e, {.title = QStringLiteral("notes.txt")});
        QCOMPARE(p.outcome, PrintOutcome::Printed);
        QVERIFY(p.count > 2);
        QCOMPARE(PdfPages(p.pdf), p.count);
        const QString text = PdfText(p.pdf);
        // The title is in each page's header and nowhere in the body, so it occurs once per page.
        QCOMPARE(text.count(QStringLiteral("notes.txt")), p.count);
        for (int page = 1; page <= p.count; ++page)
            QVERIFY(text.contains(QStringLiteral("Page %1 of %2").arg(page).arg(p.count)));
        // "row 1" alone would also match "row 10" to "row 150", so the first row must be followed
        // by a line break or by layout spaces.
        QVERIFY(text.contains(QStringLiteral("row 1\n")) ||
                text.contains(QStringLiteral("row 1 ")));
        QVERIFY(text.contains(QStringLiteral("row 150")));
    }

    void whatIsPrinted_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("lineNumbers");
        QTest::addColumn<QStringList>("present");
        QTest::addColumn<QStringList>("absent");
        // The view does not wrap, the paper does: every word of the line is there.
        QTest::newRow("long line wraps")
            << LongLine(400) << false << QStringList{"w0001", "w0200", "w0400", "end"}
            << QStringList{};
        // Undecodable bytes print as the blobs the screen shows.
        QTest::newRow("escaped bytes") << QByteArray("ok \xFF\xFE end\n") << false
                                       << QStringList{"ok", "xFF", "xFE", "end"} << QStringList{};
        // With numbers on, the printed line carries its number in front, as the gutter shows it.
        QTest::newRow("line numbers shown")
            << Lines(3, "item") << true << QStringList{"1 item 1", "3 item 3"} << QStringList{};
        // With numbers off, the text is there but no number stands before it.
        QTest::newRow("line numbers hidden")
            << Lines(3, "item") << false << QStringList{"item 3"} << QStringList{"3 item 3"};
    }

    void whatIsPrinted() {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, lineNumbers);
        QFETCH(QStringList, present);
        QFETCH(QStringList, absent);
        VLSynEdit e;
        setUp(e, bytes);
        e.SetLineNumbersVisible(lineNumbers);
        const Printed p = print(e, {.title = QStringLiteral("Untitled 1")});
        QCOMPARE(p.outcome, PrintOutcome::Printed);
        QString text = PdfText(p.pdf);
        QVERIFY(text.contains(QStringLiteral("Untitled 1")));
        text = text.simplified(); // a wrapped line's pieces come on lines of their own
        for (const QString& s : present)
            QVERIFY2(text.contains(s),
                     qPrintable(s + QStringLiteral(" missing from: ") + text.left(400)));
        for (const QString& s : absent)
            QVERIFY2(!text.contains(s), qPrintable(s));
    }

    void selectionAlone() {
        VLSynEdit e;
        setUp(e, "alpha\nbeta\ngamma\n");
        e.SetCaret(TextPoint(4, 1), TextPoint(0, 1)); // "beta"
        // The true argument makes print() set the Selection print range.
        const QString text = PdfText(print(e, {.title = QStringLiteral("a.txt")}, true).pdf);
        QVERIFY(text.contains(QStringLiteral("beta")));
        QVERIFY(!text.contains(QStringLiteral("alpha")));
        QVERIFY(!text.contains(QStringLiteral("gamma")));
    }

    void zoomDoesNotScaleThePaper() {
        VLSynEdit e;
        setUp(e, Lines(200, "row"));
        const int at100 = print(e, {.title = QStringLiteral("a")}).count;
        // At 300 % the same 200 lines must take the same number of pages as at 100 %, so the
        // printout ignores the zoom.
        e.SetOptScaleFont(300);
        QCOMPARE(print(e, {.title = QStringLiteral("a")}).count, at100);
    }

    void blackOnWhiteUnderADarkPalette() {
        // The light palette is kept so it can be set back once the job has printed, before the
        // page is rendered and checked.
        const QPalette light = QApplication::palette();
        // QPalette built from one colour derives its roles from it; the background and text roles
        // are then set explicitly to dark grey and light grey.
        QPalette dark(QColor(30, 30, 30));
        for (auto role : {QPalette::Window, QPalette::Base})
            dark.setColor(role, QColor(30, 30, 30));
        for (auto role : {QPalette::WindowText, QPalette::Text})
            dark.setColor(role, QColor(230, 230, 230));
        QApplication::setPalette(dark);
        VLSynEdit e;
        setUp(e, Lines(40, "dark text on screen"));
        e.SetLineNumbersVisible(true);
        // Lightness is on the 0 to 255 scale. This check proves the editor's own scheme really
        // follows the dark palette before printing.
        QVERIFY(e.Scheme().paper.lightness() < 100); // the screen is dark
        const Printed p = print(e, {.title = QStringLiteral("a.txt")});
        QApplication::setPalette(light);
        const QString prefix = dir.filePath(QStringLiteral("page"));
        // Renders only page 1, at 60 dpi, as a PNG; pdftoppm names it after the prefix with
        // "-1.png" appended.
        Run(QStringLiteral("pdftoppm"),
            {QStringLiteral("-r"), QStringLiteral("60"), QStringLiteral("-f"), QStringLiteral("1"),
             QStringLiteral("-l"), QStringLiteral("1"), QStringLiteral("-png"), p.pdf, prefix});
        const QImage page(prefix + QStringLiteral("-1.png"));
        QVERIFY(!page.isNull());
        int darkPixels = 0;
        for (int y = 0; y < page.height(); ++y) {
            for (int x = 0; x < page.width(); ++x) {
                const QColor c = page.pixelColor(x, y);
                // Grey levels only: black ink, white paper and the edges between.
                QVERIFY2(qAbs(c.red() - c.green()) < 16 && qAbs(c.green() - c.blue()) < 16,
                         qPrintable(c.name()));
                darkPixels += c.lightness() < 128;
            }
        }
        // The centre or the top-left corner must be near white, so the page background is white
        // paper.
        QCOMPARE(page.pixelColor(page.width() / 2, page.height() / 2).lightness() > 200 ||
                     page.pixelColor(2, 2).lightness() > 200,
                 true);
        // Fewer than a tenth of the pixels may be dark; a page painted in the screen's dark
        // background would be almost all dark.
        QVERIFY(darkPixels < page.width() * page.height() / 10); // ink, not a dark page
    }

    void previewStopsAtItsLimit() {
        VLSynEdit e;
        setUp(e, Lines(400, "row"));
        // 400 rows would take many pages, so a limit of 2 must cut the job short and flag it as
        // truncated.
        const Printed p = print(e, {.title = QStringLiteral("long.txt"), .pageLimit = 2});
        QCOMPARE(p.outcome, PrintOutcome::Printed);
        QVERIFY(p.truncated);
        QCOMPARE(PdfPages(p.pdf), 2);
        const QString text = PdfText(p.pdf);
        QVERIFY(text.contains(QStringLiteral("Page 2")));
        // A truncated job's footer has the page number without the "of M" total, and no title or
        // row here contains " of ".
        QVERIFY(!text.contains(QStringLiteral(" of ")));
    }

    void longJobReportsProgressAndCancels() {
        VLSynEdit e;
        // 200000 lines keep the job busy long enough for it to report progress and be cancelled
        // before it ends.
        setUp(e, Lines(200000, "a row of a long document"));
        const QString pdf = dir.filePath(QStringLiteral("cancelled.pdf"));
        std::unique_ptr<QPrinter> printer = NewDocumentPrinter();
        printer->setOutputFormat(QPrinter::PdfFormat);
        printer->setOutputFileName(pdf);
        PrintJob job(e, *printer, {.title = QStringLiteral("big.log")});
        // The spies record every progress value and the outcome passed with finished.
        QSignalSpy progress(&job, &PrintJob::progress);
        QSignalSpy finished(&job, &PrintJob::finished);
        job.Start();
        QVERIFY(progress.wait(10000)); // the event loop runs between slices
        job.Cancel();
        QVERIFY(finished.wait(10000));
        // The first argument of the first finished signal is the outcome.
        QCOMPARE(finished.first().first().value<PrintOutcome>(), PrintOutcome::Cancelled);
        // The last progress before the cancel is below 100, so the job really stopped partway.
        QVERIFY(progress.last().first().toInt() < 100);
        // A cancelled job leaves no PDF file behind.
        QVERIFY(!QFile::exists(pdf));
    }
};

QTEST_MAIN(TestEditorPrint)
#include "tst_editor_print.moc"
