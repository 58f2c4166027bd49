// Changes by other programs in the window: a tab without unsaved changes reloads in
// place; one with unsaved changes, or whose file went away, shows a bar inside the tab.
// The engine (documents/filewatch.h) decides what changed; this file only applies it.
#include "app/mainwindow.h"
#include "app/platform.h"
#include "documents/changebar.h"
#include "documents/docmodel.h"
#include "documents/filewatch.h"
#include "documents/tabstrip.h"
#include "documents/vlsynedit.h"
#include "documents/worker.h"

#include <QApplication>
#include <QBoxLayout>
#include <QGuiApplication>

namespace tavolin {

namespace {

// A finding waits while long work or a modal question runs: it may concern the very
// document that work is about.
bool WindowBusy() {
    return LongWorkRunning() || QApplication::activeModalWidget() != nullptr;
}

} // namespace

void TfMain::setUpFileWatch() {
    fileWatch_ = new FileWatch(this);
    connect(fileWatch_, &FileWatch::looked, this, &TfMain::filesLooked);
    connect(this, &TfMain::documentCreated, this, [this](VLSynEdit* editor) {
        connect(editor, &VLSynEdit::FileStampChanged, this, &TfMain::trackFile);
        // An edit after the file went away: its return no longer makes the text clean.
        connect(editor, &VLSynEdit::OnChange, this, [this](VLSynEdit* ed) {
            if (FileChangeBar* bar = changeBar(ed))
                bar->textWasSaved = false;
        });
        trackFile(editor);
        // A restored document may hold a stamp older than its file: look at once.
        fileWatch_->LookAgain(editor);
    });
    connect(tabStrip, &QTabWidget::currentChanged, this, [this] {
        if (VLSynEdit* ed = ActiveEditor())
            fileWatch_->TabActivated(ed);
    });
    connect(qApp, &QGuiApplication::applicationStateChanged, this,
            [this](Qt::ApplicationState state) {
                fileWatch_->SetWindowActive(state == Qt::ApplicationActive);
            });
    fileWatch_->SetWindowActive(QGuiApplication::applicationState() == Qt::ApplicationActive);
}

void TfMain::trackFile(VLSynEdit* editor) {
    fileWatch_->Track(editor, editor->FilePath, {editor->Stamp(), editor->LastHash()});
    // A file written by this document (a save, Save As to a new name) is its file again.
    FileChangeBar* bar = changeBar(editor);
    if (bar && bar->Showing() == FileChangeBar::Kind::Gone && editor->Stamp().exists)
        bar->Dismiss();
}

FileChangeBar* TfMain::changeBar(VLSynEdit* editor) const {
    QWidget* sheet = editor ? editor->parentWidget() : nullptr;
    return sheet ? sheet->findChild<FileChangeBar*>(QString(), Qt::FindDirectChildrenOnly)
                 : nullptr;
}

FileChangeBar* TfMain::ensureChangeBar(VLSynEdit* editor) {
    if (FileChangeBar* bar = changeBar(editor))
        return bar;
    QWidget* sheet = editor->parentWidget();
    auto* bar = new FileChangeBar(sheet);
    if (auto* column = qobject_cast<QBoxLayout*>(sheet->layout()))
        column->insertWidget(0, bar);
    connect(bar, &FileChangeBar::reloadRequested, this,
            [this, editor] { reloadChangedFile(editor); });
    connect(bar, &FileChangeBar::keepRequested, this, [this, editor] { keepMine(editor); });
    return bar;
}

void TfMain::filesLooked(const QList<FileLook>& looks) {
    // One pass, however many files it found changed: clean tabs reload quietly, the
    // others get their bar; nothing asks.
    for (const FileLook& look : looks) {
        auto* editor = qobject_cast<VLSynEdit*>(look.document);
        if (editor && indexOfEditor(editor) >= 0)
            applyLook(editor, look);
    }
    if (ActiveEditor()) {
        UpdateStatus();
        UpdateTitle();
    }
    UpdateSaveAllButton();
}

void TfMain::applyLook(VLSynEdit* editor, const FileLook& look) {
    if (editor->FilePath != look.path) {
        trackFile(editor); // the document took another name meanwhile
        return;
    }
    if (WindowBusy()) {
        fileWatch_->Track(editor, look.path, look.before);
        fileWatch_->LookAgain(editor);
        return;
    }
    FileChangeBar* bar = changeBar(editor);
    const bool gone = bar && bar->Showing() == FileChangeBar::Kind::Gone;
    const bool clean = gone ? bar->textWasSaved : !editor->Unsaved;
    switch (look.change) {
    case DiskChange::None:
        return;
    case DiskChange::Gone:
        markFileGone(editor, ensureChangeBar(editor));
        return;
    case DiskChange::Same:
        // The bytes this document last read or wrote: only the stamp moves on.
        if (editor->LastHash() && editor->LastHash() == look.now.hash) {
            editor->SetStampKeepingHash(look.now.stamp);
            if (gone) {
                bar->Dismiss();
                if (clean)
                    markClean(editor);
            }
            return;
        }
        if (!gone)
            return; // bytes the user already chose to keep their text over
        break;
    case DiskChange::Changed:
        break;
    }
    if (gone)
        bar->Dismiss();
    if (clean && reloadInPlace(editor))
        return;
    ensureChangeBar(editor)->ShowChanged(FileNamePart(editor->FilePath));
}

bool TfMain::reloadInPlace(VLSynEdit* editor) {
    try {
        if (!editor->ReloadFile())
            return false;
    } catch (const std::exception&) {
        return false; // the bar offers the reload, which then says why it fails
    }
    markClean(editor);
    if (FileChangeBar* bar = changeBar(editor))
        bar->Dismiss();
    return true;
}

void TfMain::markClean(VLSynEdit* editor) {
    const int index = tabStrip->indexOf(editor->parentWidget());
    if (index >= 0)
        setCaption(index, FileNamePart(editor->FilePath) + CaptionPad);
    editor->Unsaved = false;
    editor->Update();
    journalTouch();
    if (editor == ActiveEditor()) {
        UpdateStatus();
        UpdateTitle();
    }
    UpdateSaveAllButton();
}

void TfMain::markFileGone(VLSynEdit* editor, FileChangeBar* bar) {
    if (bar->Showing() != FileChangeBar::Kind::Gone)
        bar->textWasSaved = !editor->Unsaved;
    bar->ShowGone(FileNamePart(editor->FilePath));
    // The text now exists nowhere else: the tab is unsaved, so that closing it asks
    // and the journal keeps it.
    const int index = tabStrip->indexOf(editor->parentWidget());
    if (index >= 0)
        setCaption(index, ChangedCaption(CaptionBase(tabCaption(index))));
    editor->Unsaved = true;
    journalTouch();
    if (editor == ActiveEditor())
        UpdateTitle();
    UpdateSaveAllButton();
}

void TfMain::reloadChangedFile(VLSynEdit* editor) {
    if (WindowBusy())
        return;
    try {
        if (!editor->ReloadFile()) {
            markFileGone(editor, ensureChangeBar(editor));
            return;
        }
    } catch (const std::exception& e) {
        showError(kAppTitle, QString::fromUtf8(e.what()));
        return;
    }
    markClean(editor);
    if (FileChangeBar* bar = changeBar(editor))
        bar->Dismiss();
    editor->SetFocus();
}

void TfMain::keepMine(VLSynEdit* editor) {
    // The text stays as it is, and so does the stamp it last read or wrote: the next
    // save still asks before it overwrites the other program's file.
    if (FileChangeBar* bar = changeBar(editor))
        bar->Dismiss();
    editor->SetFocus();
}

} // namespace tavolin
