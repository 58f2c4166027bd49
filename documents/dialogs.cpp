/*
 * Turns the "description|pattern" filter strings into Qt's name-filter form, and runs the real
 * modal Qt dialogs behind the Dialogs interface. Each method builds its dialog on the stack, runs
 * exec() and maps anything but acceptance to an empty result.
 */
#include "documents/dialogs.h"

#include <QFileDialog>
#include <QFileInfo>

namespace tavolin {

// Takes the parts two at a time, so a trailing unpaired part is dropped: "A|*.a|B" gives "A
// (*.a)".
QString QtFilterFromSpec(const QString& filter) {
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList out;
    for (int i = 0; i + 1 < parts.size(); i += 2)
        out << parts[i] + QStringLiteral(" (") + parts[i + 1] + QLatin1Char(')');
    return out.join(QStringLiteral(";;"));
}

QStringList SaveDialogFilters(const QString& filter) {
    // Splitting the joined form again gives one entry per pair; an empty filter gives none, which
    // leaves only "All files (*)".
    QStringList out = QtFilterFromSpec(filter).split(QStringLiteral(";;"), Qt::SkipEmptyParts);
    // A spec whose last pattern is "*" already matches everything. SaveAsDialogFor gives "*|*" for
    // a name with no dot, and that becomes just "* (*)".
    if (!filter.endsWith(QStringLiteral("|*")))
        out << kAllFilesFilter;
    return out;
}

QStringList OpenDialogFilters() {
    return {kAllFilesFilter, QStringLiteral("Text file (*.txt)")};
}

QMessageBox::StandardButton QtDialogs::message(QWidget* parent, const MessageSpec& spec) {
    QMessageBox box(spec.icon, spec.caption, spec.text, spec.buttons, parent);
    const int rc = box.exec();
    const auto pressed = static_cast<QMessageBox::StandardButton>(rc);
    // A result that is none of the spec's buttons comes back as NoButton.
    return spec.buttons.testFlag(pressed) ? pressed : QMessageBox::NoButton;
}

QStringList QtDialogs::openFiles(QWidget* parent, const OpenDialogSpec& spec) {
    QFileDialog dlg(parent);
    dlg.setFileMode(QFileDialog::ExistingFiles);
    dlg.setAcceptMode(QFileDialog::AcceptOpen);
    dlg.setDirectory(spec.folder);
    dlg.setNameFilters(OpenDialogFilters());
    if (dlg.exec() != QDialog::Accepted)
        return {};
    return dlg.selectedFiles();
}

std::optional<QString> QtDialogs::saveFile(QWidget* parent, const SaveDialogSpec& spec) {
    QFileDialog dlg(parent, spec.title, spec.folder);
    dlg.setAcceptMode(QFileDialog::AcceptSave);
    dlg.setFileMode(QFileDialog::AnyFile);
    dlg.setNameFilters(SaveDialogFilters(spec.filter));
    dlg.setDefaultSuffix(spec.defaultExt);
    // Under "All files" a name is taken as typed: "Makefile" does not become
    // "Makefile.txt".
    QObject::connect(&dlg, &QFileDialog::filterSelected, &dlg, [&dlg, &spec](const QString& f) {
        dlg.setDefaultSuffix(f == kAllFilesFilter ? QString() : spec.defaultExt);
    });
    if (!spec.fileName.isEmpty())
        dlg.selectFile(spec.fileName);
    // QFileDialog asks before overwriting an existing file by default.
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty())
        return std::nullopt;
    return dlg.selectedFiles().first();
}

std::optional<QString> QtDialogs::askText(QWidget* parent, const TextPrompt& prompt, const QString& initial) {
    // AskText edits text in place and returns false on cancel; the edited copy is returned only
    // when it returns true.
    QString text = initial;
    if (!TMultiInputBox::AskText(parent, prompt, text))
        return std::nullopt;
    return text;
}

std::optional<int> QtDialogs::askNumber(QWidget* parent, const NumberPrompt& prompt, int initial) {
    int value = initial;
    if (!TMultiInputBox::AskNumber(parent, prompt, value))
        return std::nullopt;
    return value;
}

} // namespace tavolin
