// Printing a document: QScintilla's printer, laid out for paper. Part of VLSynEdit, the
// one door to QScintilla.
//
// The text prints black on white whatever the palette, in the document's font at its
// size at 100 % whatever the zoom, with long lines wrapped whether or not the view
// wraps, with line numbers when the editor shows them, and with undecodable bytes in
// the same blobs as on screen. Each page has a header with the document's name and a
// footer "Page N of M".
#pragma once

#include <QObject>
#include <QPrinter>
#include <QString>
#include <memory>

namespace tavolin {

class VLSynEdit;

// A printer for documents: QScintilla's printer, whose page format draws the header and
// the footer. Hand it to Qt's print and preview dialogs, then to a PrintJob.
std::unique_ptr<QPrinter> NewDocumentPrinter();

struct PrintSettings {
    // The header: the file's name, or the untitled caption.
    QString title;
    // Prints at most this many pages (0: every page). A longer document is counted
    // only that far, and its footers say "Page N" without the total.
    int pageLimit = 0;
};

enum class PrintOutcome { Printed, Cancelled, Failed };

// Prints one document on a printer from the dialogs (its page range and "Print
// selection" included). Started, it works a slice at a time from the event loop, so
// the window keeps painting; first it counts the pages (for "of M"), then it draws
// them. The document must not change while the job lives: the caller holds its edits
// back. Deleting the job cancels it.
class PrintJob : public QObject {
    Q_OBJECT
public:
    PrintJob(VLSynEdit& editor, QPrinter& printer, PrintSettings settings,
             QObject* parent = nullptr);
    ~PrintJob() override;

    // Runs in slices from the event loop; progress() and then finished() follow.
    void Start();
    // Runs at once to the end (the preview, which draws while its dialog asks).
    PrintOutcome RunToEnd();
    // Stops at the next slice; the printer's job is aborted, a PDF file removed.
    void Cancel();

    // The pages of the whole range, once counted (at most pageLimit + 1).
    int PageCount() const;
    // Whether the pages were cut at the limit.
    bool Truncated() const;

signals:
    // 0 to 100 while it runs.
    void progress(int percent);
    void finished(tavolin::PrintOutcome outcome);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
    void step();
};

} // namespace tavolin
