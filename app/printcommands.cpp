/*
 * Runs the print and preview commands on the window's active editor. Print shows Qt's print dialog
 * on a printer kept for this object's life and hands an accepted setup to StartJob, which runs a
 * PrintJob in the background while a LongWork holds input back and an application-wide filter
 * turns Esc into Cancel. Preview instead runs a fresh PrintJob to the end each time the preview
 * dialog asks for pages. Every entry point returns at once while a job is running.
 */
#include "app/printcommands.h"

#include "documents/vlsynedit.h"
#include "documents/worker.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>

namespace tavolin {

QString PreviewTitle(bool truncated) {
    return truncated
               ? QStringLiteral("Print preview (the first %1 pages only)").arg(kPreviewPageLimit)
               : QStringLiteral("Print preview");
}

PrintCommands::PrintCommands(QWidget* window, Hooks hooks)
    : QObject(window), window_(window), hooks_(std::move(hooks)), printer_(NewDocumentPrinter()) {}

PrintCommands::~PrintCommands() {
    // The job, a child, goes with this object; the input gate with it.
    delete job_.data();
}

void PrintCommands::Print() {
    VLSynEdit* editor = hooks_.activeEditor();
    if (!editor || Running())
        return;
    QPrintDialog dialog(printer_.get(), window_);
    dialog.setOption(QAbstractPrintDialog::PrintSelection, editor->SelectedLength() > 0);
    dialog.setOption(QAbstractPrintDialog::PrintPageRange, true);
    dialog.setOption(QAbstractPrintDialog::PrintToFile, true);
    // Offered as all pages each time, so a range chosen in an earlier run is not the default.
    printer_->setPrintRange(QPrinter::AllPages);
    if (dialog.exec() != QDialog::Accepted)
        return;
    StartJob(*printer_);
}

void PrintCommands::StartJob(QPrinter& printer) {
    VLSynEdit* editor = hooks_.activeEditor();
    if (!editor || Running())
        return;
    busy_ = std::make_unique<LongWork>();
    // After the gate, so this filter sees Esc before the gate swallows it.
    qApp->installEventFilter(this);
    auto* job = new PrintJob(*editor, printer, {.title = hooks_.activeTitle()}, this);
    job_ = job;
    connect(job, &PrintJob::progress, this, [this](int percent) { hooks_.progress(percent); });
    connect(job, &PrintJob::finished, this, [this, job](PrintOutcome outcome) {
        // The filter, the gate and job_ are cleared before jobFinished, so its receivers already
        // see Running() as false.
        qApp->removeEventFilter(this);
        busy_.reset();
        job_ = nullptr;
        job->deleteLater();
        hooks_.progress(-1);
        if (outcome == PrintOutcome::Failed)
            hooks_.error(QStringLiteral("The document could not be printed."));
        emit jobFinished(outcome);
    });
    hooks_.progress(0);
    job->Start();
}

void PrintCommands::Cancel() {
    if (job_)
        job_->Cancel();
}

bool PrintCommands::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress && watched->isWidgetType() &&
        static_cast<QWidget*>(watched)->window() == window_ &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        Cancel();
        // Esc is consumed here and does not also reach the focused widget.
        return true;
    }
    return false;
}

void PrintCommands::Preview() {
    VLSynEdit* editor = hooks_.activeEditor();
    if (!editor || Running())
        return;
    QPrintPreviewDialog dialog(printer_.get(), window_);
    const QString title = hooks_.activeTitle();
    dialog.setWindowTitle(PreviewTitle(false));
    // The captures by reference stay valid because exec runs the dialog inside this call.
    connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog, [&](QPrinter* printer) {
        PrintJob job(*editor, *printer, {.title = title, .pageLimit = kPreviewPageLimit});
        if (job.RunToEnd() == PrintOutcome::Failed)
            return;
        dialog.setWindowTitle(PreviewTitle(job.Truncated()));
    });
    dialog.exec();
}

} // namespace tavolin
