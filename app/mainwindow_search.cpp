// The main window's side of searching: opening the find window, its buttons, find
// next and go to line. The engine does the work; these handlers feed it the window's
// fields and the active document and show what it found.
#include "app/mainwindow.h"
#include "app/ribbon.h"
#include "documents/vlsynedit.h"
#include "documents/worker.h"
#include "search/editoradapter.h"
#include "search/find.h"
#include "search/finder.h"
#include "search/regexsearch.h"

#include <QAction>
#include <QCheckBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace tavolin {

namespace {

const QString kFindCaption = QStringLiteral("Find text");
const QString kReplaceCaption = QStringLiteral("Replace text");

// The text without leading and trailing characters up to U+0020.
QString TrimLow(const QString& s) {
    qsizetype a = 0;
    qsizetype b = s.size();
    while (a < b && s.at(a).unicode() <= 0x20)
        ++a;
    while (b > a && s.at(b - 1).unicode() <= 0x20)
        --b;
    return s.mid(a, b - a);
}

} // namespace

void TfMain::buildSearch() {
    fFind = new TfFind(this);
    connect(button(QStringLiteral("findButton")), &QToolButton::clicked, this,
            [this] { showFindWindow(false); });
    connect(button(QStringLiteral("replaceButton")), &QToolButton::clicked, this,
            [this] { showFindWindow(true); });
    connect(button(QStringLiteral("goToLineButton")), &QToolButton::clicked, this,
            [this] { goToLineClicked(); });
    auto bind = [this](const char* name, std::function<void()> run) {
        QAction* a = action(QString::fromUtf8(name));
        a->setEnabled(true);
        connect(a, &QAction::triggered, this, std::move(run));
    };
    // Ctrl+F and Ctrl+R work only while both ribbon buttons are enabled; the window's
    // own handler checks that.
    bind("findAct", [this] { showFindWindow(false); });
    bind("findReplaceAct", [this] { showFindWindow(true); });
    bind("findNext", [this] { findNextExecute(); });
    bind("findPrevious", [this] { findNextExecute(true); });
    bind("gotolineAct", [this] { goToLineClicked(); });
}

void TfMain::createFinder() {
    if (Finder)
        return;
    Finder = std::make_unique<TATEditorFinder>();
    Finder->OnMatchFound = [this](TATEditorFinder* sender, TextPoint start, TextPoint end) {
        FinderFound(sender, start, end);
    };
    Finder->OnProgress = [this](int percent) {
        showProgress(percent);
        if (percent < 0)
            return;
        // Keep painting; input waits until the scan is done. Should the document go
        // meanwhile all the same, the operation stops.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        if (!finderAdapter_ || !finderAdapter_->Alive())
            throw TATFinderError("The document was closed during the search.");
    };
    Finder->OptMatchCase = false;
}

VLSynEdit* TfMain::pointFinderAtActiveEditor() {
    // The running search keeps its document.
    if (LongWorkRunning())
        return nullptr;
    VLSynEdit* ed = ActiveEditor();
    finderAdapter_ = ed ? std::make_unique<EditorAdapter>(*ed) : nullptr;
    if (Finder)
        Finder->Editor = finderAdapter_.get();
    return ed;
}

void TfMain::transferFindOptions() {
    Finder->OptMatchCase = fFind->chCase->isChecked();
    Finder->OptWholeWord = fFind->chWhole->isChecked();
    Finder->OptInSelectedText = fFind->chSelected->isChecked();
    Finder->OptFromPosition = fFind->chPos->isChecked();
    Finder->OptRegex = fFind->chRegex->isChecked();
    if (fFind->chAllDocs->isChecked())
        Finder->OptInSelectedText = false;
}

QWidget* TfMain::searchMessageParent() {
    // The find window stays on top: a box under it would leave it looking frozen.
    if (fFind && fFind->isVisible())
        return fFind;
    return this;
}

void TfMain::showSearchError(const QString& caption, const std::exception& e) {
    // An invalid expression is the find text's fault, whatever the button.
    const bool expression = dynamic_cast<const RegexSyntaxError*>(&e) != nullptr;
    dialogs_->message(searchMessageParent(),
                      {expression ? kFindCaption : caption, QString::fromUtf8(e.what()),
                       QMessageBox::Warning, QMessageBox::Ok});
}

bool TfMain::findFieldsReady() {
    VLSynEdit* ed = ActiveEditor();
    if (!Finder || !ed || TrimLow(fFind->txFind->text()).isEmpty() ||
        !HasTextAboveSpace(EditorAdapter(*ed))) {
        fFind->txFind->setFocus();
        return false;
    }
    return true;
}

void TfMain::showNothingFound() {
    dialogs_->message(searchMessageParent(), {kFindCaption, QStringLiteral("Nothing found."),
                                              QMessageBox::Information, QMessageBox::Ok});
}

// Runs an engine operation on the active document; an error (a refused replacement)
// reaches the user and the operation counts as not done.
bool TfMain::runFinder(const QString& caption, const std::function<void()>& fn) {
    // One search at a time: its progress dispatches events, and nothing may start
    // another on top of it or reach the document meanwhile.
    if (LongWorkRunning())
        return false;
    try {
        {
            const LongWork busy;
            fn();
        }
        return true;
    } catch (const std::exception& e) {
        showProgress(-1);
        showSearchError(caption, e);
        return false;
    }
}

void TfMain::showFindWindow(bool replaceMode) {
    if (!isEnabledByName(QStringLiteral("findButton")) ||
        !isEnabledByName(QStringLiteral("replaceButton")))
        return;
    if (!fFind->HandlersBound) {
        fFind->HandlersBound = true;
        connect(fFind->btnReplace, &QPushButton::clicked, this, &TfMain::btnReplaceClick);
        connect(fFind->btnReplaceAll, &QPushButton::clicked, this, &TfMain::btnReplaceAllClick);
        connect(fFind->btnCount, &QPushButton::clicked, this, &TfMain::btnCountClick);
        connect(fFind->btnFind, &QPushButton::clicked, this, [this] { btnFindClick(false); });
        connect(fFind->btnUp, &QPushButton::clicked, this, [this] { btnFindClick(true); });
    }
    fFind->ShowNear(this);
    fFind->lblCount->clear();
    // A selection the field cannot hold is left where it is.
    if (VLSynEdit* ed = ActiveEditor(); ed && ed->SelectedLength() <= fFind->txFind->maxLength()) {
        const QString selected = ed->SelectedText();
        if (!TrimLow(selected).isEmpty())
            fFind->txFind->setText(selected);
    }
    fFind->txFind->setFocus();
    fFind->txFind->selectAll();
    fFind->chReplace->setChecked(replaceMode);
}

void TfMain::btnFindClick(bool upward) {
    if (LongWorkRunning())
        return;
    fFind->lblCount->clear();
    if (Finder)
        Finder->OptUpward = upward;
    if (fFind->chAllDocs->isChecked()) {
        findInAllDocuments(upward);
        return;
    }
    if (!findFieldsReady())
        return;
    transferFindOptions();
    VLSynEdit* active = ActiveEditor();
    const QString text = fFind->txFind->text();
    if (!SearchFoundFlag) {
        Finder->SetStrFind(text);
    } else if (Finder->StrFind() != text || lastSearchEditor_ != active) {
        // A new text (also one that differs only in its blanks), or another document:
        // from the document's edge.
        Finder->OptFromPosition = false;
        Finder->SetStrFind(text);
    } else {
        Finder->OptFromPosition = true;
    }
    pointFinderAtActiveEditor();
    FindOrReplaceResult r;
    if (!runFinder(kFindCaption, [&] { r = Finder->FindOrReplace(false, true); }))
        return;
    FinderUpdateEditor(false);
    if (!r.found) {
        Finder->OptFromPosition = false;
        SearchFoundFlag = false;
        showNothingFound();
    }
}

// The common start of Count, Replace and Replace all: the fields checked, the options
// and the search text handed to the engine, which works on the active document from
// its edge.
bool TfMain::prepareFromEdge() {
    if (LongWorkRunning() || !findFieldsReady())
        return false;
    transferFindOptions();
    Finder->OptFromPosition = false;
    pointFinderAtActiveEditor();
    Finder->SetStrFind(fFind->txFind->text());
    return true;
}

// Replace and Replace all also hand over the replacement.
bool TfMain::prepareReplace() {
    fFind->lblCount->clear();
    if (!prepareFromEdge())
        return false;
    Finder->SetStrReplacement(fFind->txReplace->text());
    return true;
}

void TfMain::btnReplaceClick() {
    if (!prepareReplace())
        return;
    // The same texts and options as the last Replace, in the same document: on right
    // after that replacement, so one that still matches is not replaced again.
    const FindSettings now = fFind->Settings(Finder->OptUpward);
    VLSynEdit* ed = ActiveEditor();
    if (lastReplaceSettings_ == now && lastReplaceEditor_ == ed &&
        Finder->LastReplaced.start != kNoPoint)
        Finder->ContinueAt =
            Finder->OptUpward ? Finder->LastReplaced.start : Finder->LastReplaced.end;
    lastReplaceSettings_.reset();
    FindOrReplaceResult r;
    if (!runFinder(kReplaceCaption, [&] { r = Finder->FindOrReplace(true, true); }))
        return;
    FinderUpdateEditor(true);
    if (r.changed) {
        lastReplaceSettings_ = now;
        lastReplaceEditor_ = ed;
    }
    if (!r.found)
        showNothingFound();
}

void TfMain::btnReplaceAllClick() {
    if (fFind->chAllDocs->isChecked()) {
        replaceAllDocuments();
        return;
    }
    if (!prepareReplace())
        return;
    int count = 0;
    if (!runFinder(kReplaceCaption, [&] { count = Finder->ReplaceAll(); }))
        return;
    FinderUpdateEditor(true);
    dialogs_->message(searchMessageParent(),
                      {kReplaceCaption, QStringLiteral("Replaces made: ") + QString::number(count),
                       QMessageBox::Information, QMessageBox::Ok});
}

void TfMain::btnCountClick() {
    if (fFind->chAllDocs->isChecked()) {
        countAllDocuments();
        return;
    }
    if (!prepareFromEdge())
        return;
    int count = 0;
    if (!runFinder(kFindCaption, [&] { count = Finder->CountAll(); }))
        return;
    fFind->lblCount->setText(QStringLiteral("Count ") + QString::number(count));
}

void TfMain::findNextExecute(bool upward) {
    if (!Finder || LongWorkRunning())
        return;
    if (Finder->StrFind().isEmpty()) {
        // Before the window was first opened its buttons are not bound: nothing happens.
        fFind->btnFind->click();
        return;
    }
    VLSynEdit* previous = lastSearchEditor_;
    VLSynEdit* ed = pointFinderAtActiveEditor();
    if (!ed)
        return;
    // From the caret only in the document searched last; elsewhere from its edge.
    Finder->OptFromPosition = ed == previous;
    FindOrReplaceResult r;
    // Shift+F3 searches upward this once; the find window always searches down.
    Finder->OptUpward = upward;
    const bool ran = runFinder(kFindCaption, [&] { r = Finder->FindOrReplace(false, true); });
    Finder->OptUpward = false;
    if (!ran)
        return;
    FinderUpdateEditor(false);
    if (!r.found)
        showNothingFound();
}

void TfMain::FinderFound(TATEditorFinder*, TextPoint, TextPoint) {
    SearchFoundFlag = true;
    if (finderAdapter_ && finderAdapter_->Alive())
        lastSearchEditor_ = &finderAdapter_->Editor();
}

void TfMain::FinderUpdateEditor(bool updateWrap) {
    if (!finderAdapter_ || !finderAdapter_->Alive())
        return;
    VLSynEdit& ed = finderAdapter_->Editor();
    ed.Update(updateWrap);
    ed.ScrollToCaret();
    UpdateStatus();
}

void TfMain::goToLineClicked() {
    if (!isEnabledByName(QStringLiteral("goToLineButton")))
        return;
    VLSynEdit* ed = ActiveEditor();
    if (!ed)
        return;
    const int lines = ed->LineCount();
    const NumberPrompt prompt{QStringLiteral("Go to line"),
                              QStringLiteral("Line number (from 1 to ") + QString::number(lines) +
                                  QStringLiteral("):"),
                              1, lines};
    const std::optional<int> line = dialogs_->askNumber(this, prompt, 1);
    if (!line)
        return;
    ed->GoToPosition(TextPoint(0, *line - 1));
    ed->SetFocus();
    UpdateStatus();
}

} // namespace tavolin
