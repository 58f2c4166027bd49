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

// Paths are compared as exact strings. Every matching tab is activated in turn, so with duplicates
// the last one ends up active. Returns whether any tab matched.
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

// btnNewClick reads NewTabTitle and NewTabPath, so both must be set before the call. A non-empty
// path makes it start the load.
void TfMain::openInNewTab(const QString& path) {
    NewTabTitle = FileNamePart(path);
    NewTabPath = path;
    btnNewClick();
}

// A path already open switches to its tab instead of loading a second copy. A different spelling
// of the same file does not match and opens a new tab.
void TfMain::OpenOrActivate(const QString& path) {
    if (!activateOpenPath(path))
        openInNewTab(path);
}

// Cancelling the dialog gives an empty list, and nothing opens.
void TfMain::openFiles() {
    const QStringList files = dialogs_->openFiles(this, {DocumentsFolder()});
    for (const QString& f : files)
        OpenOrActivate(f);
}

void TfMain::saveFileClicked() {
    btnSaveClick(false);
}

// Each path through here ends in one call to `then`: false when the user declines the link target,
// otherwise whatever the save job reports. The link target is decoded only for the question text;
// the save itself still goes to `path`.
void TfMain::saveTo(VLSynEdit* editor, const QString& path,
                    const std::optional<FileStamp>& expected, std::function<void(bool)> then) {
    // A link to nothing: the save creates its target, wherever that is.
    if (const std::optional<std::string> target =
            DanglingLinkTarget(EncodeFileName(path).toStdString())) {
        const QString text =
            QStringLiteral("%1 is a link to %2, which does not exist. Save the file there?")
                .arg(path, DecodeFileName(QByteArray::fromStdString(*target)));
        if (dialogs_->message(this, {kAppTitle, text, QMessageBox::Warning,
                                     QMessageBox::Yes | QMessageBox::No}) != QMessageBox::Yes)
            return then(false);
    }
    // A large text is written as long work; `then` follows when it is done.
    editor->StartSave(path, expected,
                      [this, then = std::move(then)](const JobOutcome& outcome,
                                                     const std::optional<QString>& note) {
                          if (outcome.error) {
                              // The old file keeps its bytes and the document stays unsaved.
                              showError(kAppTitle, ErrorText(outcome.error));
                              return then(false);
                          }
                          // A note still counts as a successful save; it is only shown to the
                          // user.
                          if (note)
                              showError(kAppTitle,
                                        *note); // saved, with something the user should know
                          then(true);
                      });
}

// `expected` starts as the stamp from the last load or save. If the disk stamp still equals it, no
// question is asked. Otherwise `expected` becomes the stamp seen now, so the save is checked
// against that file. The default button is No.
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
         QMessageBox::Warning, QMessageBox::Yes | QMessageBox::No, QMessageBox::No});
    return answer == QMessageBox::Yes; // Enter keeps the other program's file
}

void TfMain::markSaved(VLSynEdit* editor, int index) {
    editor->Update();
    setCaption(index, FileNamePart(editor->FilePath) + CaptionPad);
    editor->Unsaved = false;
    journalTouch();
}

// Callbacks look the tab up again instead of keeping an index. Tabs can be dropped or closed while
// a long save runs, and `EditorAt(i) == editor` finds the editor wherever its tab now is.
int TfMain::tabOfEditor(VLSynEdit* editor) const {
    for (int i = 0; i < tabStrip->count(); ++i)
        if (EditorAt(i) == editor)
            return i;
    return -1;
}

// `then` defaults to a no-op so callers may omit it.
void TfMain::btnSaveClick(bool saveAs, std::function<void(bool)> then) {
    if (!then)
        then = [](bool) {};
    VLSynEdit* ed = ActiveEditor();
    if (!ed)
        return then(false);
    // FileExists rather than a non-empty path: a document whose file is gone, or was named but
    // never written, goes through the save dialog.
    if (FileExists(ed->FilePath) && !saveAs) {
        std::optional<FileStamp> expected;
        if (!confirmOverwriteChanged(ed, expected))
            return then(false);
        saveTo(ed, ed->FilePath, expected, [this, ed, then](bool saved) {
            if (saved) {
                ed->Unsaved = false;
                ed->Update();
                setCaption(tabOfEditor(ed), FileNamePart(ed->FilePath) + CaptionPad);
                journalTouch();
            }
            then(saved);
        });
        return;
    }
    SaveAsDialog(saveAs, std::move(then));
}

// For a plain save of a document named "/tmp/notes.txt" that does not exist yet, the dialog opens
// in the documents folder with "notes.txt" filled in. Save as starts from the document's own path
// instead.
void TfMain::SaveAsDialog(bool saveAs, std::function<void(bool)> then) {
    if (!then)
        then = [](bool) {};
    VLSynEdit* ed = ActiveEditor();
    if (!ed)
        return then(false);
    SaveDialogSpec spec =
        saveAs ? SaveAsDialogFor(ed->FilePath) : PlainSaveDialog(DocumentsFolder());
    // A document named on the command line before its file exists keeps its name.
    if (!saveAs && !ed->FilePath.isEmpty())
        spec.fileName = FileNamePart(ed->FilePath);
    const std::optional<QString> chosen = dialogs_->saveFile(this, spec);
    if (!chosen)
        return then(false);
    // The document takes the chosen file as it is now, even if the save fails: a later
    // save then overwrites it without asking unless another program changes it.
    ed->FilePath = *chosen;
    // The stamp is taken from disk before writing, and no expected stamp is passed, so the chosen
    // file is overwritten without a changed-file check.
    ed->SetStamp(VLSynEdit::StampOnDisk(*chosen));
    saveTo(ed, *chosen, std::nullopt, [this, ed, path = *chosen, then](bool saved) {
        if (saved) {
            markSaved(ed, tabOfEditor(ed));
            setEnabledByName(QStringLiteral("saveAsButton"), true);
            AddRecentFile(path);
            UpdateTitle();
        }
        then(saved);
    });
}

// The button is enabled only when more than one document is unsaved (UpdateSaveAllButton). With a
// single unsaved document, this command does nothing.
void TfMain::saveAllClicked() {
    if (!isEnabledByName(QStringLiteral("saveAllButton")))
        return;
    saveAllFrom(0, tabStrip->count());
}

// `count` is fixed when the command starts. The second test stops the chain if tabs were closed
// meanwhile. With count 3, the save of index 2 calls `next`, which sets both buttons and calls
// saveAllFrom(3, 3), which only updates the title.
void TfMain::saveAllFrom(int i, int count) {
    // Each document's save may be long work: the next one follows when it is done.
    if (i >= count || i >= tabStrip->count()) {
        UpdateTitle();
        return;
    }
    const auto next = [this, i, count] {
        if (i == count - 1) {
            setEnabledByName(QStringLiteral("saveAsButton"), true);
            setEnabledByName(QStringLiteral("saveAllButton"), false);
        }
        saveAllFrom(i + 1, count);
    };
    VLSynEdit* ed = EditorAt(i);
    // Saved documents and missing editors are skipped. A declined overwrite also moves on to the
    // next document, while a cancelled save dialog ends the whole chain without touching the
    // buttons.
    if (!ed || !ed->Unsaved)
        return next();
    if (FileExists(ed->FilePath)) {
        std::optional<FileStamp> expected;
        if (!confirmOverwriteChanged(ed, expected))
            return next();
        saveTo(ed, ed->FilePath, expected, [this, ed, next](bool saved) {
            if (saved)
                markSaved(ed, tabOfEditor(ed));
            next();
        });
        return;
    }
    const std::optional<QString> chosen =
        dialogs_->saveFile(this, SaveAllDialog(DocumentsFolder()));
    if (!chosen)
        return UpdateTitle(); // the whole command stops here
    ed->FilePath = *chosen;
    ed->SetStamp(VLSynEdit::StampOnDisk(*chosen));
    saveTo(ed, *chosen, std::nullopt, [this, ed, path = *chosen, next](bool saved) {
        if (saved) {
            markSaved(ed, tabOfEditor(ed));
            AddRecentFile(path);
        }
        next();
    });
}

// The registry entry is found by the sheet's object name, not by the tab index. The editor, a
// child of the sheet, is deleted first; Qt drops it from the sheet's children, so deleting the
// sheet afterwards frees it only once. The guard marks the tab change as programmatic.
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

// The recent-file entry moves to the top even if the close is later cancelled. An unknown page
// name, or a page with no tab, leaves everything as it is.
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
            // The tab is made current because btnSaveClick saves the active editor. Without this,
            // "Yes" would save a different document.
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
            // The save may be long work: the tab closes when it is done.
            btnSaveClick(false, [this, doc](bool) {
                // The callback judges by the document's state rather than the bool: an empty path
                // or a still-set Unsaved flag means the save did not happen.
                if (doc->FilePath.isEmpty() || doc->Unsaved)
                    return; // the save did not go through: the document stays
                removeDocument(tabOfEditor(doc));
                if (tabStrip->count() == 0)
                    return endProgram();
                afterClose();
            });
            return;
        }
    }
    afterClose();
}

void TfMain::afterClose() {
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

// Tabs are removed from last to first. Removing a tab above the active one leaves `active` valid.
// Removing one below it shifts only the active tab, which the loop never visits again.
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

// The index wraps around: with three tabs, index 2 steps to 0. The guard keeps the strip's own
// change handling quiet, and tabSwitched then runs once.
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

// With three tabs, index 0 steps back to 2.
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

// Both registries move alike, so Editors[k] and PageNames[k] stay paired. Indexes outside the
// registries are ignored.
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
