// Printing a document through QScintilla's printer and a hidden view of the same text.
#include "documents/vlsynedit_print.h"

#include "documents/vlsynedit.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFontMetrics>
#include <QPainter>
#include <QTimer>
#include <Qsci/qsciprinter.h>
#include <Qsci/qsciscintillabase.h>
#include <algorithm>

namespace tavolin {

namespace {

// A slice of the work between two returns to the event loop.
constexpr qint64 kSliceMs = 30;

// The header and the footer of each page, in the document's font, black.
class DocumentPrinter : public QsciPrinter {
public:
    DocumentPrinter() : QsciPrinter(QPrinter::HighResolution) {}

    QString title;
    QFont font;
    int total = 0; // 0 while unknown

    // With total 10, page 3 reads "Page 3 of 10"; while total is still 0 it reads "Page 3".
    QString footer(int page) const {
        return total > 0 ? QStringLiteral("Page %1 of %2").arg(page).arg(total)
                         : QStringLiteral("Page %1").arg(page);
    }

    // Called while counting (drawing false) as well as while drawing, so both phases take the same
    // space off each page and lay the text out on the same pages.
    void formatPage(QPainter& painter, bool drawing, QRect& area, int page) override {
        const QFontMetrics fm(font, painter.device());
        const int line = fm.height();
        if (drawing) {
            painter.save();
            painter.setFont(font);
            painter.setPen(Qt::black);
            const QRect header(area.left(), area.top(), area.width(), line);
            painter.drawText(header, Qt::AlignLeft | Qt::AlignVCenter,
                             fm.elidedText(title, Qt::ElideMiddle, area.width()));
            // The footer's bottom row is the area's bottom row, since bottom() is one pixel short
            // of top() + height().
            const QRect footerRect(area.left(), area.bottom() + 1 - line, area.width(), line);
            painter.drawText(footerRect, Qt::AlignHCenter | Qt::AlignVCenter, footer(page));
            painter.restore();
        }
        area.adjust(0, line + line / 2, 0, -(line + line / 2));
    }
};

} // namespace

std::unique_ptr<QPrinter> NewDocumentPrinter() {
    return std::make_unique<DocumentPrinter>();
}

// One job's state across both phases: pos and page restart at the range's start between counting
// and drawing, and phase only moves forward from Idle through Counting and Drawing to Done.
struct PrintJob::Impl {
    VLSynEdit& editor;
    QPrinter& printer;
    // Null when the printer is not a DocumentPrinter; then pages print with no header or footer,
    // and every use checks it first.
    DocumentPrinter* pages; // the same printer, when it is one of ours
    PrintSettings settings;
    // A view of the editor's document laid out for paper; never shown.
    QsciScintillaBase view;
    QPainter painter;
    enum class Phase { Idle, Counting, Drawing, Done } phase = Phase::Idle;
    long start = 0;
    long end = 0;
    long pos = 0;
    int page = 0;  // the last page counted or passed
    int count = 0; // pages of the whole range
    bool truncated = false;
    bool drewOne = false;
    bool cancelled = false;
    PrintOutcome outcome = PrintOutcome::Printed;

    Impl(VLSynEdit& e, QPrinter& p, PrintSettings s)
        : editor(e), printer(p), pages(dynamic_cast<DocumentPrinter*>(&p)), settings(std::move(s)) {
    }

    long sci(unsigned msg, unsigned long w = 0, long l = 0) {
        return view.SendScintilla(msg, w, l);
    }

    void setUpView() {
        using B = QsciScintillaBase;
        // The view shares the editor's document: no copy of the text.
        view.SendScintilla(B::SCI_SETDOCPOINTER, 0,
                           reinterpret_cast<void*>(editor.SendScintilla(B::SCI_GETDOCPOINTER)));
        const QFont font = editor.Font();
        const QByteArray family = font.family().toUtf8();
        // A font sized in pixels has no positive point size, so 11 points stands in for it.
        const qreal points = font.pointSizeF() > 0 ? font.pointSizeF() : 11.0;
        view.SendScintilla(B::SCI_STYLESETFONT, B::STYLE_DEFAULT, family.constData());
        // Scintilla takes the size in hundredths of a point: 10.5 points becomes 1050, and nothing
        // goes below 100.
        sci(B::SCI_STYLESETSIZEFRACTIONAL, B::STYLE_DEFAULT, std::max(100L, long(points * 100)));
        sci(B::SCI_STYLESETBOLD, B::STYLE_DEFAULT, font.bold());
        sci(B::SCI_STYLESETITALIC, B::STYLE_DEFAULT, font.italic());
        // Copies the default style onto every style, so it must come after the default's font,
        // size and weight are set.
        sci(B::SCI_STYLECLEARALL);
        sci(B::SCI_SETTABWIDTH,
            static_cast<unsigned long>(editor.SendScintilla(B::SCI_GETTABWIDTH)));
        sci(B::SCI_SETPRINTCOLOURMODE, B::SC_PRINT_BLACKONWHITE);
        sci(B::SCI_SETPRINTMAGNIFICATION, 0);
        sci(B::SCI_SETPRINTWRAPMODE, B::SC_WRAP_WORD);
        // Only a line-number margin prints; Scintilla sizes it for paper itself.
        sci(B::SCI_SETMARGINTYPEN, 0, B::SC_MARGIN_NUMBER);
        sci(B::SCI_SETMARGINWIDTHN, 0, editor.LineNumbersVisible() ? 1 : 0);
        // Margins 1 to 4 get no width, so only margin 0 can print.
        for (unsigned long m = 1; m < 5; ++m)
            sci(B::SCI_SETMARGINWIDTHN, m, 0);
        // Match highlights belong to the screen.
        for (unsigned long i = 0; i <= static_cast<unsigned long>(B::INDIC_MAX); ++i)
            sci(B::SCI_INDICSETSTYLE, i, B::INDIC_HIDDEN);
        // The header and footer use the same font at the same point size as the text; total goes
        // back to 0 until counting gives a new one.
        if (pages) {
            QFont f(font);
            f.setPointSizeF(points);
            pages->font = f;
            pages->title = settings.title;
            pages->total = 0;
        }
    }

    // With "Print selection", the range runs from the lowest to the highest end of the non-empty
    // selections. Selections (10, 20) and (40, 35) give 10 to 40. With only empty selections, the
    // whole text prints.
    void chooseRange() {
        end = sci(QsciScintillaBase::SCI_GETLENGTH);
        start = 0;
        if (printer.printRange() != QPrinter::Selection)
            return;
        int main = 0;
        const auto selections = editor.ByteSelections(&main);
        long lo = end;
        long hi = 0;
        for (const auto& [caret, anchor] : selections) {
            if (caret == anchor)
                continue;
            lo = std::min<long>(lo, std::min(caret, anchor));
            hi = std::max<long>(hi, std::max(caret, anchor));
        }
        if (lo < hi) {
            start = lo;
            end = hi;
        }
    }

    // The printer's whole page in device pixels; formatPage and SCI_FORMATRANGE work inside it.
    QRect pageArea() const { return QRect(0, 0, printer.width(), printer.height()); }

    // Lays out (and draws, when asked) the page from pos; false when no text fitted.
    bool formatOne(bool draw) {
        QRect area = pageArea();
        if (pages)
            pages->formatPage(painter, draw, area, page);
        const long next =
            view.SendScintilla(QsciScintillaBase::SCI_FORMATRANGE, draw, &painter, area, pos, end);
        // A page that takes no text would otherwise repeat forever, so the phase fails instead.
        if (next <= pos)
            return false;
        pos = next;
        return true;
    }

    // A bound of 0 means none: from 2 and to 0 takes page 2 and every page after it.
    bool inPrinterRange(int p) const {
        const int from = printer.fromPage();
        const int to = printer.toPage();
        return (from == 0 || p >= from) && (to == 0 || p <= to);
    }

    // The view and the range must be ready before painting begins; a painter that will not start
    // on the printer fails the job.
    bool begin() {
        setUpView();
        chooseRange();
        if (!painter.begin(&printer))
            return false;
        phase = Phase::Counting;
        pos = start;
        page = 0;
        return true;
    }

    // One page of the current phase; false when the phase is over.
    bool countStep() {
        if (pos >= end)
            return false;
        // The page is counted before the limit check, so with a limit of 5 a sixth page makes page
        // 6 and marks the job truncated; count ends at limit + 1.
        ++page;
        if (settings.pageLimit > 0 && page > settings.pageLimit) {
            truncated = true;
            return false;
        }
        if (!formatOne(false)) {
            outcome = PrintOutcome::Failed;
            return false;
        }
        return true;
    }

    bool drawStep() {
        if (start >= end && page == 0) {
            // An empty document (or range) still gets its page with header and footer.
            page = 1;
            QRect area = pageArea();
            if (pages && inPrinterRange(1))
                pages->formatPage(painter, true, area, 1);
            return false;
        }
        if (pos >= end || (settings.pageLimit > 0 && page >= settings.pageLimit))
            return false;
        ++page;
        // Past the dialog's last page, nothing more is laid out.
        if (printer.toPage() > 0 && page > printer.toPage())
            return false;
        const bool draw = inPrinterRange(page);
        // A new sheet starts only between drawn pages, so pages skipped before the range leave no
        // blank sheets.
        if (draw && drewOne && !printer.newPage()) {
            outcome = PrintOutcome::Failed;
            return false;
        }
        drewOne = drewOne || draw;
        if (!formatOne(draw)) {
            outcome = PrintOutcome::Failed;
            return false;
        }
        return true;
    }

    int percent() const {
        const long span = std::max(1L, end - start);
        const int half = int((pos - start) * 50 / span);
        // Counting fills 0 to 50 and drawing 50 to 100: drawing with start 0, end 1000 and pos 400
        // gives 50 + 20 = 70.
        return phase == Phase::Counting ? half : 50 + half;
    }

    // Advances the work for at most the given time (-1: to the end); true when done.
    bool advance(qint64 budgetMs) {
        QElapsedTimer clock;
        clock.start();
        while (phase != Phase::Done) {
            if (cancelled) {
                finish();
                return true;
            }
            if (phase == Phase::Counting) {
                if (!countStep()) {
                    // An empty range still counts as one page, the one drawStep prints with only
                    // its header and footer.
                    count = std::max(page, 1);
                    // A truncated count is not the total, so the footers keep saying "Page N".
                    if (pages && !truncated)
                        pages->total = count;
                    if (outcome == PrintOutcome::Failed) {
                        finish();
                        return true;
                    }
                    phase = Phase::Drawing;
                    pos = start;
                    page = 0;
                }
            } else if (!drawStep()) {
                finish();
                return true;
            }
            // The clock is read only after a whole page, so each slice does at least one page even
            // when that page takes longer than the budget.
            if (budgetMs >= 0 && clock.elapsed() >= budgetMs)
                return false;
        }
        return true;
    }

    // The printer's job is aborted before the painter ends, and a PDF written so far is deleted.
    void finish() {
        if (cancelled) {
            outcome = PrintOutcome::Cancelled;
            printer.abort();
        }
        if (painter.isActive())
            painter.end();
        if (cancelled && printer.outputFormat() == QPrinter::PdfFormat &&
            !printer.outputFileName().isEmpty())
            QFile::remove(printer.outputFileName());
        phase = Phase::Done;
    }
};

PrintJob::PrintJob(VLSynEdit& editor, QPrinter& printer, PrintSettings settings, QObject* parent)
    : QObject(parent), d(std::make_unique<Impl>(editor, printer, std::move(settings))) {}

// Only a job that has begun and not finished is cancelled; Idle and Done need nothing.
PrintJob::~PrintJob() {
    if (d->phase != Impl::Phase::Done && d->phase != Impl::Phase::Idle) {
        d->cancelled = true;
        d->finish();
    }
}

void PrintJob::Start() {
    if (!d->begin()) {
        d->phase = Impl::Phase::Done;
        // The failure goes out from the event loop, after Start has returned.
        QTimer::singleShot(0, this, [this] { emit finished(PrintOutcome::Failed); });
        return;
    }
    QTimer::singleShot(0, this, &PrintJob::step);
}

void PrintJob::step() {
    // Each slice that does not finish reports progress and queues the next one, so the event loop
    // runs between slices.
    if (!d->advance(kSliceMs)) {
        emit progress(d->percent());
        QTimer::singleShot(0, this, &PrintJob::step);
        return;
    }
    emit finished(d->outcome);
}

PrintOutcome PrintJob::RunToEnd() {
    if (!d->begin()) {
        d->phase = Impl::Phase::Done;
        return PrintOutcome::Failed;
    }
    d->advance(-1);
    return d->outcome;
}

void PrintJob::Cancel() {
    // Only sets the flag; advance sees it before its next page and finish does the rest.
    d->cancelled = true;
}

int PrintJob::PageCount() const {
    // Stays 0 until counting ends.
    return d->count;
}

bool PrintJob::Truncated() const {
    return d->truncated;
}

} // namespace tavolin
