// The find window's scope "All open documents": Count and Replace all over every
// document in tab order, and Find down and up going on into the next or previous tab
// (without wrapping round). The engine works on one document at a time.
#include "app/mainwindow.h"
#include "documents/tabstrip.h"
#include "documents/vlsynedit.h"
#include "documents/worker.h"
#include "search/editoradapter.h"
#include "search/find.h"
#include "search/finder.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <algorithm>

namespace tavolin {

namespace {

const QString kFindCaption = QStringLiteral("Find text");
const QString kReplaceCaption = QStringLiteral("Replace text");

bool Blank(const QString& s) {
    return std::all_of(s.begin(), s.end(), [](QChar c) { return c.unicode() <= 0x20; });
}

// The common start: the find text checked and handed over.
bool PrepareAll(TATEditorFinder* finder, TfFind& find) {
    if (!finder || Blank(find.txFind->text())) {
        find.txFind->setFocus();
        return false;
    }
    finder->SetStrFind(find.txFind->text());
    return true;
}

} // namespace

void TfMain::forEachDocumentInFinder(const std::function<void(VLSynEdit*)>& fn) {
    for (int i = 0; i < tabStrip->count(); ++i) {
        VLSynEdit* ed = EditorAt(i);
        if (!ed)
            continue;
        finderAdapter_ = std::make_unique<EditorAdapter>(*ed);
        Finder->Editor = finderAdapter_.get();
        fn(ed);
    }
}

void TfMain::countAllDocuments() {
    if (LongWorkRunning() || !PrepareAll(Finder.get(), *fFind))
        return;
    transferFindOptions();
    Finder->OptFromPosition = false;
    qint64 total = 0;
    int documents = 0;
    const bool done = runFinder(kFindCaption, [&] {
        forEachDocumentInFinder([&](VLSynEdit*) {
            const int n = Finder->CountAll();
            total += n;
            documents += n > 0 ? 1 : 0;
        });
    });
    pointFinderAtActiveEditor();
    if (done)
        fFind->lblCount->setText(
            QStringLiteral("Count %1 in %2 documents").arg(total).arg(documents));
}

void TfMain::replaceAllDocuments() {
    fFind->lblCount->clear();
    if (LongWorkRunning() || !PrepareAll(Finder.get(), *fFind))
        return;
    transferFindOptions();
    Finder->OptFromPosition = false;
    Finder->SetStrReplacement(fFind->txReplace->text());
    qint64 total = 0;
    int documents = 0;
    // Each document changes as one undo step of its own; its tab gets its "*".
    const bool done = runFinder(kReplaceCaption, [&] {
        forEachDocumentInFinder([&](VLSynEdit* ed) {
            const int n = Finder->ReplaceAll();
            if (n > 0) {
                ed->Update(true);
                total += n;
                ++documents;
            }
        });
    });
    pointFinderAtActiveEditor();
    UpdateStatus();
    if (!done)
        return;
    dialogs_->message(
        searchMessageParent(),
        {kReplaceCaption,
         QStringLiteral("Replaced %1 occurrences in %2 documents.").arg(total).arg(documents),
         QMessageBox::Information, QMessageBox::Ok});
}

void TfMain::findInAllDocuments(bool upward) {
    fFind->lblCount->clear();
    if (LongWorkRunning() || !PrepareAll(Finder.get(), *fFind))
        return;
    transferFindOptions();
    Finder->OptUpward = upward;
    // As within one document: the same text goes on from the caret where the last
    // search found it; anything else starts at the edge (or the caret, by option).
    const QString text = fFind->txFind->text();
    VLSynEdit* active = ActiveEditor();
    if (SearchFoundFlag && Finder->StrFind() == text && lastSearchEditor_ == active)
        Finder->OptFromPosition = true;
    else if (SearchFoundFlag)
        Finder->OptFromPosition = false;
    Finder->SetStrFind(text);
    int index = tabStrip->currentIndex();
    while (index >= 0 && index < tabStrip->count()) {
        VLSynEdit* ed = EditorAt(index);
        FindOrReplaceResult r;
        if (ed) {
            finderAdapter_ = std::make_unique<EditorAdapter>(*ed);
            Finder->Editor = finderAdapter_.get();
            if (!runFinder(kFindCaption, [&] { r = Finder->FindOrReplace(false, true); })) {
                pointFinderAtActiveEditor();
                return;
            }
        }
        if (r.found) {
            if (index != tabStrip->currentIndex()) {
                activateTab(index);
                // The switch was the search's own: it goes on from here next time.
                SearchFoundFlag = true;
                lastSearchEditor_ = ed;
                pointFinderAtActiveEditor();
            }
            FinderUpdateEditor(false);
            return;
        }
        // The next document from its edge.
        Finder->OptFromPosition = false;
        index += upward ? -1 : 1;
    }
    pointFinderAtActiveEditor();
    Finder->OptFromPosition = false;
    SearchFoundFlag = false;
    showNothingFound();
}

} // namespace tavolin
