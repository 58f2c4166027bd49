// Documents: the registries and their lookups, new documents, the change event, the
// tab switch, the status line, the title and the command-availability rules.
#include "app/mainwindow.h"
#include "app/platform.h"
#include "app/ribbon.h"
#include "documents/docmodel.h"
#include "documents/icons.h"
#include "documents/tabstrip.h"
#include "documents/vlsynedit.h"
#include "journal/recorder.h"

#include <QLabel>
#include <QScopedValueRollback>
#include <QTimer>
#include <QVBoxLayout>

namespace tavolin {

QString ErrorText(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    }
}

VLSynEdit* TfMain::EditorAt(int tabIndex) const {
    if (tabIndex < 0 || tabIndex >= tabStrip->count())
        return nullptr;
    // The tab's sheet holds its editor: no search through the registries, which made
    // every pass over the tabs cost the square of their number.
    return tabStrip->widget(tabIndex)->findChild<VLSynEdit*>(QString(), Qt::FindDirectChildrenOnly);
}

VLSynEdit* TfMain::ActiveEditor() const {
    return EditorAt(tabStrip->currentIndex());
}

int TfMain::DocumentCount() const {
    return static_cast<int>(Editors.size());
}

int TfMain::indexOfEditor(VLSynEdit* editor) const {
    return static_cast<int>(Editors.indexOf(editor));
}

void TfMain::setCaption(int index, const QString& caption) {
    // Setting a tab's text lays the tabs out again and repaints the whole page under
    // them, even when the text is the same, as it is at every keystroke after the first.
    if (tabStrip->tabText(index) != caption)
        tabStrip->setTabText(index, caption);
}

void TfMain::newDocumentClicked() {
    if (!NewDocReady)
        return;
    NewDocReady = false;
    ++UntitledCount;
    NewTabPath.clear();
    NewTabTitle = QStringLiteral("Untitled ") + QString::number(UntitledCount);
    btnNewClick();
}

void TfMain::setupNewEditor(VLSynEdit* editor, QWidget* sheet) {
    NewEditor = editor;
    configEditor(*editor, userOptions);
    auto* layout = new QVBoxLayout(sheet);
    layout->setContentsMargins(0, 3, 1, 0);
    layout->addWidget(editor);
    editor->FilePath.clear();
    editor->Unsaved = false;
    editor->SetOptScaleFont(100);
    bindEditor(editor);
    if (recorder_)
        recorder_->Watch(editor);
}

void TfMain::bindEditor(VLSynEdit* editor) {
    connect(editor, &VLSynEdit::OnChange, this, &TfMain::ChangeEvent);
    connect(editor, &VLSynEdit::OnChangeZoom, this, &TfMain::ChangeZoom);
    connect(editor, &VLSynEdit::OnChangeCaretPos, this, &TfMain::CaretMoved);
    connect(editor, &VLSynEdit::progress, this, &TfMain::showProgress);
    // Files dropped on the text open as they do on the rest of the window, once the
    // drop has completed.
    connect(editor, &VLSynEdit::FilesDropped, this, [this](const QStringList& paths) {
        QTimer::singleShot(0, this, [this, paths] { FormDropFiles(paths); });
    });
}

void TfMain::btnNewClick() {
    NewPageName = RandomName(15, PageNames);
    auto* sheet = new QWidget;
    sheet->setObjectName(NewPageName);
    const QString caption = QLatin1Char(' ') + NewTabTitle + CaptionPad;
    auto* editor = new VLSynEdit(sheet);
    setupNewEditor(editor, sheet);
    editor->SetOptMarginRight(editor->width() + 1000);
    statusLabel->setText(FormatStatus(QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("0"),
                                      QStringLiteral("0"), QStringLiteral("100%")));
    Editors.append(editor);
    PageNames.append(NewPageName);
    setEnabledByName(QStringLiteral("closeOthersButton"), true);

    const QString path = NewTabPath;
    if (!path.isEmpty()) {
        setEnabledByName(QStringLiteral("saveAsButton"), true);
        editor->FilePath = path;
        // A large file loads as long work; the tab is there meanwhile.
        editor->StartLoad(path, [this, editor, path](const JobOutcome& outcome, bool) {
            if (!outcome.ok()) {
                // The document stays empty and gets no file: a save goes through the
                // save dialog and can never overwrite the file that could not be read.
                editor->FilePath.clear();
                if (outcome.error) // named: it may be one of several files
                    showError(kAppTitle, path + QStringLiteral(": ") + ErrorText(outcome.error));
            }
            // (A small file is in before its tab is shown.)
            if (editor == ActiveEditor() || tabStrip->indexOf(editor->parentWidget()) < 0)
                lblEnc->setText(EncodingLabel(editor->GetEncodingName()));
            if (editor == ActiveEditor()) {
                UpdateStatus();
                UpdateTitle();
                editor->Update();
            }
        });
        AddRecentFile(path);
    }
    WaitProcessing(133);

    {
        const QScopedValueRollback guard(programmaticTabChange_, true);
        tabStrip->addTab(sheet, AppIcon(QStringLiteral("tab-document")), caption);
        tabStrip->setCurrentIndex(tabStrip->count() - 1);
    }
    UpdateStatus();
    UpdateTitle();
    editor->Update();
    NewDocReady = true;
    emit documentCreated(editor);
}

void TfMain::createFirstDocument() {
    ++UntitledCount;
    QWidget* sheet = tabStrip->widget(0);
    tabStrip->setTabText(0, QStringLiteral(" Untitled ") + QString::number(UntitledCount) +
                                CaptionPad);
    tabStrip->setTabIcon(0, AppIcon(QStringLiteral("tab-document")));
    NewPageName = RandomName(14, PageNames);
    auto* editor = new VLSynEdit(sheet);
    setupNewEditor(editor, sheet);
    lblEnc->setText(EncodingLabel(editor->GetEncodingName()));
    editor->SetOptMarginRight(editor->width() + 1000);
    statusLabel->setText(FormatStatus(QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("0"),
                                      QStringLiteral("0"), QStringLiteral("100%")));
    sheet->setObjectName(NewPageName);
    Editors.append(editor);
    PageNames.append(NewPageName);
    UpdateStatus();
    UpdateTitle();
    emit documentCreated(editor);
}

void TfMain::ChangeEvent(VLSynEdit*) {
    VLSynEdit* ed = ActiveEditor();
    const int index = tabStrip->currentIndex();
    if (!ed || index < 0)
        return;
    const QString base =
        FileExists(ed->FilePath) ? FileNamePart(ed->FilePath) : CaptionBase(tabCaption(index));
    setCaption(index, ChangedCaption(base));
    ed->Unsaved = true;
    ed->ClearMarkers();
    UpdateStatus();
    UpdateSaveAllButton();
    journalTouch();
}

void TfMain::CaretMoved(VLSynEdit*) {
    UpdateStatus();
}

void TfMain::tabSwitched() {
    UpdateTitle();
    SearchFoundFlag = false;
    if (VLSynEdit* ed = ActiveEditor())
        ed->SetFocus();
    update();
    TabChangePending = true;
    if (!changeTab->isActive())
        changeTab->start();
}

void TfMain::UpdateSaveAllButton() {
    int unsaved = 0;
    for (int i = 0; i < tabStrip->count(); ++i)
        if (VLSynEdit* ed = EditorAt(i); ed && ed->Unsaved)
            ++unsaved;
    setEnabledByName(QStringLiteral("saveAllButton"), unsaved > 1);
}

void TfMain::UpdateStatus() {
    VLSynEdit* ed = ActiveEditor();
    if (!ed)
        return;
    // The position shown is the fifth caret's from the top, or the last one's when
    // there are fewer; each look at a caret reads all of them, so only that one is read.
    QString line;
    QString column;
    const int last = std::min(ed->CaretCount() - 1, 4);
    if (last >= 0) {
        const CaretInfo c = ed->Caret(last);
        line = QString::number(c.pos.line.value + 1);
        column = QString::number(c.pos.column.value + 1);
    }
    const QString zoom = QString::number(ed->OptScaleFont()) + QLatin1Char('%');
    StatusLength = ed->TextLength();
    StatusSelected = ed->SelectedLength();
    statusLabel->setText(FormatStatus(line, column, QString::number(StatusLength),
                                      QString::number(StatusSelected), zoom));
    StatusDirty = true;
    if (!changeStatus->isActive())
        changeStatus->start();
}

void TfMain::UpdateTitle() {
    VLSynEdit* ed = ActiveEditor();
    if (!ed)
        return;
    const bool hasFile = FileExists(ed->FilePath);
    for (const char* name : {"saveAsButton", "copyPathButton", "openFolderButton"})
        setEnabledByName(QString::fromUtf8(name), hasFile);
    if (hasFile)
        setWindowTitle(kTitlePrefix + ed->FilePath + kTitleSuffix);
    else
        setWindowTitle(kTitlePrefix + CaptionBase(tabCaption(tabStrip->currentIndex())) +
                       kTitleSuffix);
}

void TfMain::changeTabTimer() {
    if (!TabChangePending)
        return;
    TabChangePending = false;
    UpdateStatus();
}

void TfMain::changeStatusTimer() {
    if (!StatusDirty)
        return;
    StatusDirty = false;
    setEnabledByName(QStringLiteral("pasteButton"), clipboard->HasPastableText());
    const bool hasText = StatusLength != 0;
    for (const char* name :
         {"selectAllButton", "saveButton", "textButton", "bulletsButton", "removeButton",
          "linesButton", "findButton", "replaceButton", "goToLineButton"})
        setEnabledByName(QString::fromUtf8(name), hasText);
    button(QStringLiteral("newButton"))
        ->setKind(hasText ? RibbonButton::Kind::Split : RibbonButton::Kind::Plain);
    setEnabledByName(QStringLiteral("printButton"), ActiveEditor() != nullptr);
    const bool hasSelection = StatusSelected != 0;
    setEnabledByName(QStringLiteral("cutButton"), hasSelection);
    setEnabledByName(QStringLiteral("copyButton"), hasSelection);
    if (VLSynEdit* ed = ActiveEditor())
        lblEnc->setText(EncodingLabel(ed->GetEncodingName()));
    UpdateLineEndLabel();
}

} // namespace tavolin
