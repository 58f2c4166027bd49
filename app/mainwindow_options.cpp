// The options command, the window's stay-on-top style, the custom zoom, and the
// queue of requests from later starts of the program.
#include "app/mainwindow.h"
#include "app/platform.h"
#include "app/ribbon.h"
#include "documents/tabstrip.h"
#include "documents/vlsynedit.h"
#include "instance/handoffqueue.h"
#include "options/optionsdialog.h"

#include <QAction>
#include <QCheckBox>
#include <QDialog>
#include <QToolButton>

namespace tavolin {

void TfMain::setUpOptionsAndHandOff() {
    fOptions = new TfOptions(this);
    // Wayland has no way for a program to keep its window above all others.
    if (IsWaylandSession()) {
        fOptions->chOntop->setEnabled(false);
        fOptions->chOntop->setToolTip(kNoStayOnTopOnWayland);
    }
    handOff_ =
        new HandOffQueue([this] { return readyForOtherInstance(); },
                         [this](const HandOffRequest& request) {
                             otherInstanceStarted(request.paths, request.activationToken);
                         },
                         this);
    connect(this, &TfMain::startedUp, this, [this] { startupDone_ = true; });
    // A window kept open for handed-over files whose senders then went ends as asked.
    connect(handOff_, &HandOffQueue::emptied, this, [this] {
        if (tabStrip->count() == 0)
            endProgram();
    });
    connect(button(QStringLiteral("optionsButton")), &QToolButton::clicked, this,
            &TfMain::optionsClicked);
    connect(button(QStringLiteral("customZoomButton")), &QToolButton::clicked, this,
            &TfMain::customZoomClicked);
    QAction* zoomCustom = action(QStringLiteral("zoomCustom"));
    zoomCustom->setEnabled(true);
    connect(zoomCustom, &QAction::triggered, this, &TfMain::customZoomClicked);
}

void TfMain::optionsClicked() {
    const OptionStates copy = fOptions->states();
    // Tool windows of this window (find, insert) close while the options show.
    for (QDialog* tool : findChildren<QDialog*>(Qt::FindDirectChildrenOnly))
        if (tool != fOptions && tool->isVisible() && !tool->isModal())
            tool->close();
    if (!fOptions->execCentredOn(this)) {
        fOptions->setStates(copy);
        return;
    }
    const OptionStates chosen = fOptions->states();
    userOptions = chosen.editor;
    for (VLSynEdit* editor : Editors) {
        applyUserOptions(*editor, userOptions);
        editor->Update(false);
    }
    applyAlwaysOnTop(chosen.alwaysOnTop);
}

void TfMain::applyAlwaysOnTop(bool onTop) {
    if (IsWaylandSession() || windowFlags().testFlag(Qt::WindowStaysOnTopHint) == onTop)
        return;
    // Changing the flag hides the window; showing it again must not repeat the
    // start-up work.
    SkipNextShow = true;
    setWindowFlag(Qt::WindowStaysOnTopHint, onTop);
    show();
}

void TfMain::customZoomClicked() {
    VLSynEdit* ed = ActiveEditor();
    if (!ed)
        return;
    const std::optional<int> percent = dialogs_->askNumber(
        this,
        {QStringLiteral("Zoom"), QStringLiteral("Custom zoom % (from 100 to 500):"), 100, 500},
        ed->OptScaleFont());
    if (percent)
        zoomTo(*percent);
}

void TfMain::queueHandOff(const HandOffRequest& request) {
    handOff_->enqueue(request);
}

void TfMain::queueOtherInstance(const QStringList& paths) {
    handOff_->enqueue(HandOffRequest(paths));
}

int TfMain::pendingOtherInstances() const {
    return handOff_->pending();
}

bool TfMain::readyForOtherInstance() const {
    return startupDone_ && NewDocReady && !endRequested_ && AtOutermostEventLoop();
}

} // namespace tavolin
