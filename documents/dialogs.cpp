#include "documents/dialogs.h"

#include <QFileDialog>
#include <QFileInfo>

namespace tavolin {

QString QtFilterFromSpec(const QString& filter) {
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList out;
    for (int i = 0; i + 1 < parts.size(); i += 2)
        out << parts[i] + QStringLiteral(" (") + parts[i + 1] + QLatin1Char(')');
    return out.join(QStringLiteral(";;"));
}

QMessageBox::StandardButton QtDialogs::message(QWidget* parent, const MessageSpec& spec) {
    QMessageBox box(spec.icon, spec.caption, spec.text, spec.buttons, parent);
    if (spec.defaultButton != QMessageBox::NoButton)
        box.setDefaultButton(spec.defaultButton);
    const int rc = box.exec();
    const auto pressed = static_cast<QMessageBox::StandardButton>(rc);
    return spec.buttons.testFlag(pressed) ? pressed : QMessageBox::NoButton;
}

QStringList QtDialogs::openFiles(QWidget* parent, const OpenDialogSpec& spec) {
    QFileDialog dlg(parent);
    dlg.setFileMode(QFileDialog::ExistingFiles);
    dlg.setAcceptMode(QFileDialog::AcceptOpen);
    dlg.setDirectory(spec.folder);
    if (dlg.exec() != QDialog::Accepted)
        return {};
    return dlg.selectedFiles();
}

std::optional<QString> QtDialogs::saveFile(QWidget* parent, const SaveDialogSpec& spec) {
    QFileDialog dlg(parent, spec.title, spec.folder);
    dlg.setAcceptMode(QFileDialog::AcceptSave);
    dlg.setFileMode(QFileDialog::AnyFile);
    dlg.setNameFilter(QtFilterFromSpec(spec.filter));
    dlg.setDefaultSuffix(spec.defaultExt);
    if (!spec.fileName.isEmpty())
        dlg.selectFile(spec.fileName);
    // QFileDialog asks before overwriting an existing file by default.
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty())
        return std::nullopt;
    return dlg.selectedFiles().first();
}

std::optional<QString> QtDialogs::askText(QWidget* parent, const TextPrompt& prompt,
                                          const QString& initial) {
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
