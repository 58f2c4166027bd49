// Paths that reach the window besides the open dialog: the recent-files menu,
// dropped files and paths handed over by a later start of the program.
#include "app/mainwindow.h"
#include "app/platform.h"
#include "app/ribbon.h"
#include "documents/docmodel.h"
#include "documents/tabstrip.h"
#include "documents/vlsynedit.h"
#include "documents/worker.h"

#include <QMenu>
#include <QScopedValueRollback>
#include <QTimer>

namespace tavolin {

// Each action's text is the bare path: the menu's triggered signal, connected in buildRibbon,
// hands that text to mnItemClick as the file to open.
void TfMain::rebuildRecentMenu() {
    mnOpen->clear();
    for (const QString& path : recent_.entries())
        mnOpen->addAction(path)->setObjectName(QStringLiteral("recentEntry"));
}

// Only an add that reports true turns the open button into a split button; the menu is rebuilt
// either way.
void TfMain::AddRecentFile(const QString& path) {
    if (recent_.add(path))
        button(QStringLiteral("openButton"))->setKind(RibbonButton::Kind::Split);
    rebuildRecentMenu();
}

void TfMain::MoveRecentToTop(const QString& path) {
    if (recent_.moveToTop(path))
        rebuildRecentMenu();
}

QStringList TfMain::RecentFiles() const {
    return recent_.entries();
}

void TfMain::activateTab(int index) {
    {
        // The flag is set only while the strip changes its index and is restored on leaving the
        // block, so tabSwitched then runs with its earlier value.
        const QScopedValueRollback guard(programmaticTabChange_, true);
        tabStrip->setCurrentIndex(index);
    }
    tabSwitched();
}

void TfMain::mnItemClick(const QString& path) {
    if (!FileExists(path)) {
        dialogs_->message(this, {QStringLiteral("Open file"),
                                 QStringLiteral("The following file does not exist:\r\n") + path,
                                 QMessageBox::Critical, QMessageBox::Ok});
        // The missing file leaves both the list and the menu, so it cannot be picked again.
        recent_.remove(path);
        rebuildRecentMenu();
        return;
    }
    OpenOrActivate(path);
    UpdateTitle();
}

void TfMain::FormDropFiles(const QStringList& paths) {
    // Files dropped just before long work began open once it is over.
    if (LongWorkRunning()) {
        // Retries every 50 ms with its own copy of the paths; because the timer is bound to this
        // window, a retry still pending when the window is destroyed never runs.
        QTimer::singleShot(50, this, [this, paths] { FormDropFiles(paths); });
        return;
    }
    for (const QString& path : paths)
        OpenOrActivate(path);
    raise();
}

void TfMain::MessageReceiver(const QString& path, const QByteArray& activationToken) {
    if (windowState() & Qt::WindowMinimized)
        setWindowState(windowState() & ~Qt::WindowMinimized);
    OpenOrActivate(path);
    WaitProcessing(73);
    BringToFront(this, activationToken);
}

void TfMain::otherInstanceStarted(const QStringList& paths, const QByteArray& activationToken) {
    if (paths.isEmpty()) {
        BringToFront(this, activationToken);
        if (VLSynEdit* ed = ActiveEditor())
            ed->Update();
        return;
    }
    // Each path goes through MessageReceiver, so the window is restored and brought forward once
    // per path.
    for (const QString& path : paths)
        MessageReceiver(path, activationToken);
}

} // namespace tavolin
