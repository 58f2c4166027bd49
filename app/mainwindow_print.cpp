// "Print" in the File pane: its drop-down menu and Ctrl+P.
#include "app/mainwindow.h"
#include "app/platform.h"
#include "app/printcommands.h"
#include "app/ribbon.h"
#include "documents/tabstrip.h"
#include "documents/vlsynedit.h"

#include <QAction>
#include <QMenu>

namespace tavolin {

// A saved document gives its file name. An untitled one gives the caption base of the current tab,
// and with no active editor the title is empty.
QString TfMain::printTitle() const {
    VLSynEdit* ed = ActiveEditor();
    if (!ed)
        return {};
    if (!ed->FilePath.isEmpty())
        return FileNamePart(ed->FilePath);
    return CaptionBase(tabCaption(tabStrip->currentIndex()));
}

void TfMain::buildPrinting() {
    // PrintCommands receives callbacks rather than values, so it reads the active editor and title
    // each time it prints, and reports progress and errors through the window.
    printing_ = new PrintCommands(
        this, {.activeEditor = [this] { return ActiveEditor(); },
               .activeTitle = [this] { return printTitle(); },
               .progress = [this](int percent) { showProgress(percent); },
               .error = [this](const QString& text) { showError(QStringLiteral("Print"), text); }});
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("mnPrint"));
    // The item shows the key of the action printAct, which alone owns it.
    QAction* print =
        menu->addAction(QStringLiteral("Print…\t") +
                        QKeySequence(Qt::CTRL | Qt::Key_P).toString(QKeySequence::NativeText));
    // The object name leaves out the key text that is appended to the caption.
    print->setObjectName(QStringLiteral("Print…"));
    QAction* preview = menu->addAction(QStringLiteral("Print preview…"));
    preview->setObjectName(QStringLiteral("Print preview…"));
    connect(print, &QAction::triggered, this, [this] { printing_->Print(); });
    connect(preview, &QAction::triggered, this, [this] { printing_->Preview(); });
    RibbonButton* b = button(QStringLiteral("printButton"));
    b->setRibbonMenu(menu);
    b->setKind(RibbonButton::Kind::DropDown);

    auto* act = new QAction(this);
    act->setObjectName(QStringLiteral("printAct"));
    act->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_P));
    act->setShortcutContext(Qt::WindowShortcut);
    // Ctrl+P works anywhere in the window but prints only while the print button is enabled, so
    // the key obeys the same state as the button.
    connect(act, &QAction::triggered, this, [this] {
        if (isEnabledByName(QStringLiteral("printButton")))
            printing_->Print();
    });
    addAction(act);
    // Registered under "printAct", so looking it up by name in actions_ finds this action.
    actions_.insert(act->objectName(), act);
}

} // namespace tavolin
