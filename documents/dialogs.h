// The seam through which the main window asks the user: message boxes, file
// dialogs and the input box. The program uses the real Qt dialogs; tests supply the answers.
#pragma once

#include "commands/multiinput.h"

#include <QMessageBox>
#include <QString>
#include <QStringList>
#include <optional>

class QWidget;

namespace tavolin {

// What a save dialog shows: its title, start folder, proposed file name, filter
// ("Text file|*.txt" style: description|pattern) and default extension (no dot).
struct SaveDialogSpec {
    QString title;
    QString folder;
    QString fileName;
    QString filter;
    QString defaultExt;
    bool operator==(const SaveDialogSpec&) const = default;
};

struct OpenDialogSpec {
    QString folder;
};

// A modal message box: caption, text, icon and buttons.
struct MessageSpec {
    QString caption;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons = QMessageBox::Ok;
};

class Dialogs {
public:
    virtual ~Dialogs() = default;
    // The button pressed; QMessageBox::NoButton when the box was closed otherwise.
    virtual QMessageBox::StandardButton message(QWidget* parent, const MessageSpec& spec) = 0;
    // The chosen files in the dialog's order; empty on cancel.
    virtual QStringList openFiles(QWidget* parent, const OpenDialogSpec& spec) = 0;
    // The chosen path (with the default extension added when the name has none);
    // an empty optional on cancel.
    virtual std::optional<QString> saveFile(QWidget* parent, const SaveDialogSpec& spec) = 0;
    // The accepted text; an empty optional on Cancel.
    virtual std::optional<QString> askText(QWidget* parent, const TextPrompt& prompt,
                                           const QString& initial) = 0;
    // The accepted number; an empty optional on Cancel.
    virtual std::optional<int> askNumber(QWidget* parent, const NumberPrompt& prompt,
                                         int initial) = 0;
};

// The real Qt dialogs.
class QtDialogs : public Dialogs {
public:
    QMessageBox::StandardButton message(QWidget* parent, const MessageSpec& spec) override;
    QStringList openFiles(QWidget* parent, const OpenDialogSpec& spec) override;
    std::optional<QString> saveFile(QWidget* parent, const SaveDialogSpec& spec) override;
    std::optional<QString> askText(QWidget* parent, const TextPrompt& prompt, const QString& initial) override;
    std::optional<int> askNumber(QWidget* parent, const NumberPrompt& prompt, int initial) override;
};

// "Text file|*.txt" → "Text file (*.txt)"; "*.txt|*.txt" → "*.txt (*.txt)".
QString QtFilterFromSpec(const QString& filter);

inline const QString kAllFilesFilter = QStringLiteral("All files (*)");
// The save dialog's filters: the document's own first (it is the one selected), then
// "All files (*)" unless the first already shows every file.
QStringList SaveDialogFilters(const QString& filter);
// The open dialog's filters: every file first, then text files.
QStringList OpenDialogFilters();

} // namespace tavolin
