/*
 * Builds TfMain's window and drives its lifecycle. The constructor lays out the ribbon, tab strip
 * and status line, runs the other build steps, and starts three timers. Each show queues FormShow;
 * only the first one does start-up work: restoring the journal, opening command-line files or a
 * first document, then creating the finder. Handlers set flags such as RefocusPending, and the 33
 * ms timers act on them on a later tick. Closing asks about unsaved tabs unless an end was already
 * requested or the session is ending, then flushes or discards the journal. Every question goes
 * through dialogs_, which setDialogs can replace.
 */
#include "app/mainwindow.h"

#include "app/about.h"
#include "app/linklabel.h"
#include "app/platform.h"
#include "app/ribbon.h"
#include "app/statusline.h"
#include "documents/docmodel.h"
#include "documents/tabstrip.h"
#include "documents/vlsynedit.h"
#include "instance/handoffqueue.h"
#include "journal/recorder.h"
#include "search/editoradapter.h"
#include "search/find.h"
#include "search/finder.h"
#include "theme/colors.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QProgressBar>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindowStateChangeEvent>

namespace tavolin {

TfMain::TfMain(QStringList arguments, QWidget* parent)
    : QMainWindow(parent), arguments_(std::move(arguments)),
      dialogs_(std::make_unique<QtDialogs>()) {
    setObjectName(QStringLiteral("fMain"));
    setWindowTitle(kAppTitle);
    setMinimumSize(416, 500);
    resize(777, 600);
    move(350, 250);
    setAcceptDrops(true);
    buildLayout();
    buildRibbon();
    buildActions();
    buildSearch();
    buildPrinting();
    buildTextCommands();
    buildLineTools();
    FormCreate();
    about_ = new TfAbout(this);
    setUpOptionsAndHandOff();
    setUpFileWatch();
}

TfMain::~TfMain() = default;

void TfMain::setDialogs(std::unique_ptr<Dialogs> dialogs) {
    dialogs_ = std::move(dialogs);
}

void TfMain::buildLayout() {
    auto* central = new QWidget(this);
    auto* column = new QVBoxLayout(central);
    column->setContentsMargins(0, 0, 0, 2);
    column->setSpacing(0);

    ribbonBar = new Ribbon(central);
    ribbonBar->setObjectName(QStringLiteral("ribbonBar"));
    ribbonBar->setFixedHeight(Ribbon::kHeight);
    column->addWidget(ribbonBar);
    column->addSpacing(5);

    tabStrip = new TabStrip(central);
    tabStrip->setObjectName(QStringLiteral("tabStrip"));
    column->addWidget(tabStrip, 1);

    statusLine = new StatusLine(central);
    statusPanel = statusLine;
    statusPanel->setObjectName(QStringLiteral("statusPanel"));
    statusPanel->setFixedHeight(24);
    statusPanel->setAutoFillBackground(true);
    statusLabel = statusLine->figures();
    statusLabel->setObjectName(QStringLiteral("statusLabel"));
    // No accessible name: a screen reader reads the status text itself.
    statusLabel->setAccessibleDescription(QStringLiteral("Status"));
    progressBar = statusLine->progressBar();
    progressBar->setObjectName(QStringLiteral("progressBar"));
    auto* link = new LinkLabel(QStringLiteral("UTF-8"), statusPanel);
    lblEnc = link;
    lblEnc->setObjectName(QStringLiteral("lblEnc"));
    lblEnc->setCursor(Qt::PointingHandCursor);
    lblEnc->setAccessibleDescription(QStringLiteral("Encoding"));
    // Pressed by assistive technology: the menu opens at the link instead of the pointer.
    connect(link, &LinkLabel::pressed, this, [this] {
        // A y offset of minus the menu's height puts the menu's bottom edge at the link's top, so
        // it opens above the status line.
        mnuEnc->popup(lblEnc->mapToGlobal(QPoint(0, -mnuEnc->sizeHint().height())));
    });
    // TfMain's eventFilter then sees the link's events.
    lblEnc->installEventFilter(this);
    statusLine->setEncodingLink(lblEnc);
    column->addWidget(statusPanel);
    // Grey 15790320 with the blue link, or their dark equivalents.
    FollowPalette(statusPanel, [this] { ApplyStatusColors(statusPanel, lblEnc); });

    setCentralWidget(central);

    // The designed tab sheet: it becomes the first document, or is freed when the
    // command line names files.
    auto* sheet = new QWidget;
    sheet->setObjectName(QStringLiteral("TabSheet1"));
    tabStrip->addTab(sheet, QString());

    connect(tabStrip, &QTabWidget::currentChanged, this, [this] {
        // programmaticTabChange_ lets code switch tabs without running tabSwitched.
        if (!programmaticTabChange_)
            tabSwitched();
    });
    connect(tabStrip, &TabStrip::closeRequested, this, [this](int index) {
        // The index is checked against the current count before the tab's widget is used. The
        // close goes by the page's objectName.
        if (index >= 0 && index < tabStrip->count())
            CloseDocument(tabStrip->widget(index)->objectName());
    });
    connect(tabStrip, &TabStrip::tabMoved, this, &TfMain::tabDropped);
    connect(tabStrip, &TabStrip::focusEditorRequested, this, [this] {
        if (VLSynEdit* ed = ActiveEditor())
            ed->SetFocus();
    });
}

void TfMain::FormCreate() {
    // Clears the registries and every deferred-work flag before the timers start reading them.
    Editors.clear();
    PageNames.clear();
    RefocusPending = false;
    SearchFoundFlag = false;
    SkipNextShow = false;
    TabChangePending = false;
    StatusDirty = false;
    NewDocReady = false;

    clipboard = new ClipboardWatch(this);
    refocusTimer = new QTimer(this);
    changeTab = new QTimer(this);
    changeStatus = new QTimer(this);
    for (QTimer* t : {refocusTimer, changeTab, changeStatus})
        t->setInterval(33);
    connect(refocusTimer, &QTimer::timeout, this, &TfMain::refocusTimerTick);
    connect(changeTab, &QTimer::timeout, this, &TfMain::changeTabTimer);
    connect(changeStatus, &QTimer::timeout, this, &TfMain::changeStatusTimer);
    refocusTimer->start();
    changeTab->start();
    changeStatus->start();

    buildEncodingMenu();
}

void TfMain::showEvent(QShowEvent* e) {
    QMainWindow::showEvent(e);
    // The start-up work runs once the show has completed, so its waits can dispatch
    // events safely.
    QMetaObject::invokeMethod(this, &TfMain::FormShow, Qt::QueuedConnection);
}

void TfMain::FormShow() {
    // SkipNextShow swallows one queued FormShow and is cleared by it.
    if (SkipNextShow) {
        SkipNextShow = false;
        return;
    }
    // shown_ confines start-up to the first show; later shows, such as after a restore, return
    // here.
    if (shown_)
        return;
    shown_ = true;
    CaptionPad = kCaptionPad;
    // Tabs left by a run that did not end normally come back first.
    const bool restored = restoreJournal();
    // No arguments and nothing restored: the designed sheet becomes the first document. Otherwise,
    // the sheet is deleted unless tabs were restored, and each argument opens in its own tab.
    // Example: two paths and no journal give exactly two tabs.
    if (arguments_.isEmpty() && !restored) {
        createFirstDocument();
    } else {
        if (!restored) {
            // Blocks currentChanged while the tab's widget is deleted, so tabSwitched does not run
            // for it.
            const QSignalBlocker block(tabStrip);
            delete tabStrip->widget(0);
        }
        for (const QString& arg : arguments_) {
            WaitProcessing(73);
            // NewTabTitle and NewTabPath are the inputs btnNewClick reads for the tab it creates.
            NewTabTitle = FileNamePart(arg);
            NewTabPath = arg;
            btnNewClick();
        }
    }
    // Set only after the start-up documents exist.
    NewDocReady = true;
    createFinder();
    emit startedUp();
}

bool TfMain::ConfirmCloseUnsaved() {
    // Counts the unsaved tabs; any number above zero leads to a single question for all of them.
    int unsaved = 0;
    for (int i = 0; i < tabStrip->count(); ++i)
        if (VLSynEdit* ed = EditorAt(i); ed && ed->Unsaved)
            ++unsaved;
    if (unsaved == 0)
        return true;
    const auto answer =
        dialogs_->message(this, {QStringLiteral("File not saved"),
                                 QStringLiteral("Some files have not been saved. Close anyway?"),
                                 QMessageBox::Question, QMessageBox::Yes | QMessageBox::No});
    return answer == QMessageBox::Yes;
}

void TfMain::closeEvent(QCloseEvent* e) {
    if (endRequested_ || sessionEnding_ || ConfirmCloseUnsaved()) {
        // Set before accepting, so a second close event does not ask again.
        endRequested_ = true;
        // A normal end leaves no journal; the end of a session keeps it.
        if (recorder_ && sessionEnding_)
            recorder_->Flush();
        else if (recorder_)
            recorder_->Discard();
        e->accept();
    } else {
        e->ignore();
    }
}

void TfMain::endProgram() {
    // Files a later start handed over while the last document was closing keep the
    // window open: they open in it once it is free.
    if (handOff_ && handOff_->holdsFilesToOpen())
        return;
    endRequested_ = true;
    close();
}

void TfMain::changeEvent(QEvent* e) {
    QMainWindow::changeEvent(e);
    // Any state change that leaves the window not minimised queues a refocus; the timer's tick
    // carries it out.
    if (e->type() == QEvent::WindowStateChange && !(windowState() & Qt::WindowMinimized))
        RefocusPending = true;
}

void TfMain::refocusTimerTick() {
    // The flag is cleared after the nudge, so one state change gives one refocus.
    if (RefocusPending) {
        NudgeCaret();
        RefocusPending = false;
    }
}

void TfMain::NudgeCaret() {
    // The focus goes back to the active editor, which repaints with its caret in view;
    // its carets and selections stay exactly as they were.
    VLSynEdit* ed = ActiveEditor();
    if (!ed)
        return;
    ed->SetFocus();
    ed->ScrollToCaret();
    ed->Update();
}

void TfMain::SendTouchKeys() {
    VLSynEdit* ed = ActiveEditor();
    // Each key is posted as a press and release. Ctrl is held across Home, so it arrives as
    // Ctrl+Home, and a Space is followed by a Backspace.
    PostKeys(ed, {{Qt::Key_Control, Qt::ControlModifier, true},
                  {Qt::Key_Home, Qt::ControlModifier, true},
                  {Qt::Key_Home, Qt::ControlModifier, false},
                  {Qt::Key_Control, Qt::NoModifier, false},
                  {Qt::Key_Space, Qt::NoModifier, true},
                  {Qt::Key_Space, Qt::NoModifier, false},
                  {Qt::Key_Backspace, Qt::NoModifier, true},
                  {Qt::Key_Backspace, Qt::NoModifier, false}});
}

void TfMain::hideTabsActExecute() {
    ribbonBar->setVisible(!ribbonBar->isVisible());
}

void TfMain::showProgress(int percent) {
    statusLine->showProgress(percent);
}

void TfMain::showError(const QString& caption, const QString& text) {
    dialogs_->message(this, {caption, text, QMessageBox::Critical, QMessageBox::Ok});
}

RibbonButton* TfMain::button(const QString& objectName) const {
    return ribbonBar->button(objectName);
}

QAction* TfMain::action(const QString& objectName) const {
    // An unknown name gives nullptr, the default value QHash::value returns.
    return actions_.value(objectName);
}

void TfMain::setEnabledByName(const QString& name, bool on) {
    // An unknown name is ignored here, and isEnabledByName reports false for it.
    if (RibbonButton* b = button(name))
        b->setEnabled(on);
}

bool TfMain::isEnabledByName(const QString& name) const {
    RibbonButton* b = button(name);
    return b && b->isEnabled();
}

QString TfMain::statusText() const {
    return statusLabel->text();
}

QString TfMain::encodingLabel() const {
    return lblEnc->text();
}

QString TfMain::tabCaption(int index) const {
    return tabStrip->tabText(index);
}

void TfMain::dragEnterEvent(QDragEnterEvent* e) {
    // Only drags carrying URLs are accepted.
    if (e->mimeData()->hasUrls())
        e->acceptProposedAction();
}

void TfMain::dropEvent(QDropEvent* e) {
    QStringList paths;
    for (const QUrl& url : e->mimeData()->urls())
        if (url.isLocalFile())
            paths << url.toLocalFile();
    if (paths.isEmpty())
        return;
    e->acceptProposedAction();
    // Opening waits while dispatching events; do it after the drop has completed.
    QTimer::singleShot(0, this, [this, paths] { FormDropFiles(paths); });
}

} // namespace tavolin
