// "Print…" and "Print preview…" of the main window: Qt's print and preview dialogs
// around a PrintJob, with progress in the status line and Esc to cancel.
#pragma once

#include "documents/vlsynedit_print.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>

class QPrinter;
class QWidget;

namespace tavolin {

class LongWork;
class VLSynEdit;

// The preview draws at most this many pages of a long document, and says so.
inline constexpr int kPreviewPageLimit = 100;

// The preview window's title: it says when only the first pages are shown.
QString PreviewTitle(bool truncated);

class PrintCommands : public QObject {
    Q_OBJECT
public:
    struct Hooks {
        std::function<VLSynEdit*()> activeEditor;
        std::function<QString()> activeTitle; // the file's name or the untitled caption
        std::function<void(int)> progress;    // 0 to 100, then -1
        std::function<void(const QString&)> error;
    };
    PrintCommands(QWidget* window, Hooks hooks);
    ~PrintCommands() override;

    void Print();   // the print dialog, then the job
    void Preview(); // the preview dialog
    // Prints the active document on this printer as the print dialog's accept does.
    void StartJob(QPrinter& printer);
    bool Running() const { return job_ != nullptr; }
    // Cancels the running job (Esc does this).
    void Cancel();
    QPrinter& Printer() { return *printer_; }

signals:
    void jobFinished(tavolin::PrintOutcome outcome);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* window_;
    Hooks hooks_;
    std::unique_ptr<QPrinter> printer_; // keeps the user's choices for the run
    QPointer<PrintJob> job_;
    // Holds the window's input back while the job reads the document.
    std::unique_ptr<LongWork> busy_;
};

} // namespace tavolin
