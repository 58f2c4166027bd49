// File commands: open, save, save as, save all, close, close others, copy path, open
// folder, and stepping and moving tabs.
#include "app/mainwindow.h"
#include "app/platform.h"
#include "app/ribbon.h"
#include "documents/docmodel.h"
#include "documents/filenames.h"
#include "documents/tabstrip.h"
#include "documents/vlsynedit.h"

#include <QApplication>
#include <QClipboard>
#include <QScopedValueRollback>

namespace tavolin {

bool TfMain::activateOpenPath(const QString& path) {
    bool matched = false;
    for (int i = 0; i < tabStrip->count(); ++i) {
        VLSynEdit* ed = EditorAt(i);
        if (!ed || ed->FilePath != path)
            continue;
        matched = true;
        activateTab(i);
        setEnabledByName(QStringLiteral("saveAsButton"), true);
        AddRecentFile(path); // moves an existing entry to the top
    }
    return matched;
}

void TfMain::openInNewTab(const QString& path) {
    NewTabTitle = FileNamePart(path);
    NewTabPath = path;
    btnNewClick();
}

void TfMain::OpenOrActivate(const QString& path) {
    if (!activateOpenPath(path))
        openInNewTab(path);
}

void TfMain::openFiles() {
    const QStringList files = dialogs_->openFiles(this, {DocumentsFolder()});
    for (const QString& f : files)
        OpenOrActivate(f);
}

void TfMain::saveFileClicked() {
    btnSaveClick(false);
}

bool TfMain::saveTo(VLSynEdit* editor, const QString& path, const std::optional<FileStamp>& expected) {
    // A link to nothing: the save creates its target, wherever that is.
    if (const std::optional<std::string> target = DanglingLinkTarget(EncodeFileName(path).toStdString())) {
        const QString text = QStringLiteral("%1 is a link to %2, which does not exist. Save the file there?")
                                 .arg(path, DecodeFileName(QByteArray::fromStdString(*target)));
        if (dialogs_->message(this, {kAppTitle, text, QMessageBox::Warning, QMessageBox::Yes | QMessageBox::No}) !=
            QMessageBox::Yes)
            return false;
    }
    try {
        if (const std::optional<QString> note = editor->SaveFile(path, expected))
            showError(kAppTitle, *note); // saved, with something the user should know
        return true;
    } catch (const std::exception& e) {
        // The old file keeps its bytes and the document stays unsaved.
        showError(kAppTitle, QString::fromUtf8(e.what()));
        return false;
    }
}

bool TfMain::confirmOverwriteChanged(VLSynEdit* editor, std::optional<FileStamp>& expected) {
    expected = editor->LastStamp();
    const FileStamp now = VLSynEdit::StampOnDisk(editor->FilePath);
    if (now == *expected)
        return true;
    // What the user agrees to overwrite is the file seen now; a later change still
    // stops the save.
    expected = now;
    const auto answer = dialogs_->message(
        this,
        {kAppTitle,
         QStringLiteral(
             "The file has been changed by another program since it was opened. Overwrite it?"),
         QMessageBox::Warning, QMessageBox::Yes | QMessageBox::No});
    return answer == QMessageBox::Yes;
}

void TfMain::markSaved(VLSynEdit* editor, int index) {
    editor->Update();
    setCaption(index, FileNamePart(editor->FilePath) + CaptionPad);
    editor->Unsaved = false;
    journalTouch();
}

void TfMain::btnSaveClick(bool saveAs) {
    VLSynEdit* ed = ActiveEditor();
    if (!ed)
        return;
    if (FileExists(ed->FilePath) && !saveAs) {
        std::optional<FileStamp> expected;
        if (!confirmOverwriteChanged(ed, expected) || !saveTo(ed, ed->FilePath, expected))
            return;
        ed->Unsaved = false;
        ed->Update();
        setCaption(tabStrip->currentIndex(), FileNamePart(ed->FilePath) + CaptionPad);
        journalTouch();
        return;
    }
    SaveAsDialog(saveAs);
}

bool TfMain::SaveAsDialog(bool saveAs) {
    VLSynEdit* ed = ActiveEditor();
    if (!ed)
        return false;
    const SaveDialogSpec spec =
        saveAs ? SaveAsDialogFor(ed->FilePath) : PlainSaveDialog(DocumentsFolder());
    const std::optional<QString> chosen = dialogs_->saveFile(this, spec);
    if (!chosen)
        return false;
    // The document takes the chosen file as it is now, even if the save fails: a later
    // save then overwrites it without asking unless another program changes it.
    ed->FilePath = *chosen;
    ed->SetStamp(VLSynEdit::StampOnDisk(*chosen));
    if (!saveTo(ed, *chosen))
        return false;
    markSaved(ed, tabStrip->currentIndex());
    setEnabledByName(QStringLiteral("saveAsButton"), true);
    AddRecentFile(*chosen);
    UpdateTitle();
    return true;
}

void TfMain::saveAllClicked() {
    if (!isEnabledByName(QStringLiteral("saveAllButton")))
        return;
    const int count = tabStrip->count();
    for (int i = 0; i < count; ++i) {
        VLSynEdit* ed = EditorAt(i);
        if (!ed)
            continue;
        const bool wasUnsaved = ed->Unsaved;
        if (wasUnsaved && FileExists(ed->FilePath)) {
            std::optional<FileStamp> expected;
            if (confirmOverwriteChanged(ed, expected) && saveTo(ed, ed->FilePath, expected))
                markSaved(ed, i);
        }
        if (wasUnsaved && !FileExists(ed->FilePath)) {
            const std::optional<QString> chosen =
                dialogs_->saveFile(this, SaveAllDialog(DocumentsFolder()));
            if (!chosen)
                return; // the whole command stops here
            ed->FilePath = *chosen;
            ed->SetStamp(VLSynEdit::StampOnDisk(*chosen));
            if (saveTo(ed, *chosen)) {
                markSaved(ed, i);
                AddRecentFile(*chosen);
            }
        }
        if (i == count - 1) {
            setEnabledByName(QStringLiteral("saveAsButton"), true);
            setEnabledByName(QStringLiteral("saveAllButton"), false);
        }
    }
    UpdateTitle();
}

void TfMain::removeDocument(int index) {
    const QScopedValueRollback guard(programmaticTabChange_, true);
    QWidget* sheet = tabStrip->widget(index);
    const qsizetype k = PageNames.indexOf(sheet->objectName());
    if (k >= 0) {
        delete Editors.takeAt(k);
        PageNames.removeAt(k);
    }
    tabStrip->removeTab(index);
    delete sheet;
}

void TfMain::CloseDocument(const QString& pageName) {
    const qsizetype k = PageNames.indexOf(pageName);
    if (k < 0)
        return;
    VLSynEdit* doc = Editors[k];
    MoveRecentToTop(doc->FilePath);
    int tab = -1;
    for (int i = 0; i < tabStrip->count(); ++i)
        if (tabStrip->widget(i)->objectName() == pageName)
            tab = i;
    if (tab < 0)
        return;

    if (!doc->Unsaved) {
        removeDocument(tab);
        if (tabStrip->count() == 0)
            return endProgram();
    } else {
        {
            const QScopedValueRollback guard(programmaticTabChange_, true);
            tabStrip->setCurrentIndex(tab);
        }
        const auto answer =
            dialogs_->message(this, {QStringLiteral("File not saved"),
                                     QStringLiteral("Save the file?"), QMessageBox::Question,
                                     QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel});
        if (answer == QMessageBox::No) {
            removeDocument(tab);
            if (tabStrip->count() == 0)
                return endProgram();
        } else if (answer == QMessageBox::Yes) {
            btnSaveClick(false);
            if (doc->FilePath.isEmpty() || doc->Unsaved)
                return; // the save did not go through: the document stays
            removeDocument(tabStrip->currentIndex());
            if (tabStrip->count() == 0)
                return endProgram();
        }
    }

    if (VLSynEdit* ed = ActiveEditor()) {
        ed->SetFocus();
        setEnabledByName(QStringLiteral("saveAsButton"), FileExists(ed->FilePath));
    }
    UpdateSaveAllButton();
    UpdateTitle();
    UpdateStatus();
    tabStrip->tabBar()->update();
    setEnabledByName(QStringLiteral("closeOthersButton"), tabStrip->count() > 1);
}

void TfMain::closeCurDocActExecute() {
    if (QWidget* w = tabStrip->currentWidget())
        CloseDocument(w->objectName());
}

void TfMain::closeOthersClicked() {
    if (!isEnabledByName(QStringLiteral("closeOthersButton")))
        return;
    if (!ConfirmCloseUnsaved())
        return;
    const int active = tabStrip->currentIndex();
    for (int i = tabStrip->count() - 1; i >= 0; --i) {
        if (i == active)
            continue;
        if (VLSynEdit* ed = EditorAt(i))
            MoveRecentToTop(ed->FilePath);
        removeDocument(i);
    }
    setEnabledByName(QStringLiteral("saveAllButton"), false);
    setEnabledByName(QStringLiteral("closeOthersButton"), false);
}

void TfMain::copyPathClicked() {
    if (VLSynEdit* ed = ActiveEditor())
        QApplication::clipboard()->setText(ed->FilePath);
}

void TfMain::openFolderClicked() {
    if (VLSynEdit* ed = ActiveEditor())
        ShowInFileManager(ed->FilePath);
}

void TfMain::nextTabActExecute() {
    const int n = tabStrip->count();
    if (n == 0)
        return;
    const int cur = tabStrip->currentIndex();
    {
        const QScopedValueRollback guard(programmaticTabChange_, true);
        tabStrip->setCurrentIndex(cur == n - 1 ? 0 : cur + 1);
    }
    tabSwitched();
}

void TfMain::prevTabActExecute() {
    const int n = tabStrip->count();
    if (n == 0)
        return;
    const int cur = tabStrip->currentIndex();
    {
        const QScopedValueRollback guard(programmaticTabChange_, true);
        tabStrip->setCurrentIndex(cur == 0 ? n - 1 : cur - 1);
    }
    tabSwitched();
}

void TfMain::tabDropped(int from, int to) {
    // The tab strip has moved the page; the registries follow so the invariant holds.
    if (from < 0 || from >= PageNames.size() || to < 0 || to >= PageNames.size())
        return;
    Editors.move(from, to);
    PageNames.move(from, to);
    journalTouch();
    NudgeCaret();
}

} // namespace tavolin
