// The ribbon's layout, its drop-down menus, the keyboard shortcuts, and the commands
// that belong to no other window: select all, cut, copy, paste, the shortcuts list,
// the about box and the fixed zoom steps.
#include "app/about.h"
#include "app/icons.h"
#include "app/mainwindow.h"
#include "app/platform.h"
#include "app/ribbon.h"
#include "documents/docmodel.h"
#include "documents/vlsynedit.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QMenu>

namespace tavolin {

namespace {

enum class Item { Large, Small, SmallRow, Separator };

struct RibbonItem {
    Item kind;
    const char* name;
    const char* caption;
    const char* icon;
    bool startEnabled;
};

struct RibbonPaneDef {
    const char* caption;
    std::initializer_list<RibbonItem> items;
};

QMenu* makeMenu(QWidget* parent, const char* objectName, std::initializer_list<const char*> items) {
    auto* menu = new QMenu(parent);
    menu->setObjectName(QLatin1String(objectName));
    for (const char* item : items) {
        if (QLatin1String(item) == QLatin1String("-"))
            menu->addSeparator();
        else
            menu->addAction(QString::fromUtf8(item))->setObjectName(QString::fromUtf8(item));
    }
    return menu;
}

} // namespace

void TfMain::buildRibbon() {
    const RibbonPaneDef home[] = {
        {"File",
         {{Item::Large, "SpkLargeButton1", "New", "new", true},
          {Item::Small, "SpkSmallButton12", "Open", "open", true},
          {Item::SmallRow, "SpkSmallButton13", "Copy path", "copy-path", false},
          {Item::SmallRow, "SpkSmallButton14", "Open folder", "open-folder", false},
          {Item::Separator, "SpkLargeButton4", "", "", true},
          {Item::Large, "SpkLargeButton3", "Save file", "save", false},
          {Item::Small, "SpkSmallButton2", "Save all", "save-all", false},
          {Item::SmallRow, "SpkSmallButton1", "Save file as", "save-as", false},
          {Item::SmallRow, "SpkSmallButton3", "Close others", "close-others", false}}},
        {"Selection",
         {{Item::Large, "SpkLargeButton13", "Select all", "select-all", false},
          {Item::Small, "SpkSmallButton5", "Cut ", "cut", false},
          {Item::SmallRow, "SpkSmallButton4", "Copy ", "copy", false},
          {Item::SmallRow, "SpkSmallButton6", "Paste  ", "paste", false}}},
        {"Edit",
         {{Item::Large, "SpkLargeButton14", "Text", "text", false},
          {Item::Large, "SpkLargeButton15", "Bullets", "bullets", false},
          {Item::Large, "SpkLargeButton16", "Remove", "remove", false},
          {Item::Separator, "SpkLargeButton11", "", "", true},
          {Item::Small, "SpkSmallButton7", "Find", "find", false},
          {Item::SmallRow, "SpkSmallButton8", "Replace", "replace", false},
          {Item::SmallRow, "SpkSmallButton9", "Go to line", "goto-line", false}}},
        {"Zoom",
         {{Item::Large, "SpkLargeButton5", "100%", "zoom-100", true},
          {Item::Small, "SpkSmallButton10", "250%", "zoom-250", true},
          {Item::SmallRow, "SpkSmallButton11", "Custom", "zoom-custom", true}}},
    };
    const RibbonPaneDef view[] = {
        {"Application",
         {{Item::Large, "SpkLargeButton20", "ShortCuts list", "shortcuts", true},
          {Item::Separator, "SpkLargeButton22", "", "", true},
          {Item::Large, "SpkLargeButton19", "Options", "options", true},
          {Item::Separator, "SpkLargeButton21", "", "", true},
          {Item::Large, "SpkLargeButton18", "About", "about", true}}},
    };
    auto addTab = [this](const char* caption, const auto& panes) {
        RibbonTab* tab = SpkToolbar1->addTab(QString::fromUtf8(caption));
        for (const RibbonPaneDef& def : panes) {
            RibbonPane* pane = tab->addPane(QString::fromUtf8(def.caption));
            for (const RibbonItem& it : def.items) {
                const QString name = QString::fromUtf8(it.name);
                const QString caption = QString::fromUtf8(it.caption);
                RibbonButton* b = nullptr;
                switch (it.kind) {
                case Item::Separator:
                    pane->addSeparator(name);
                    continue;
                case Item::Large:
                    b = pane->addLargeButton(name, caption, AppIcon(QString::fromUtf8(it.icon)));
                    break;
                case Item::Small:
                case Item::SmallRow:
                    b = pane->addSmallButton(name, caption, AppIcon(QString::fromUtf8(it.icon)),
                                             it.kind == Item::SmallRow);
                    break;
                }
                b->setEnabled(it.startEnabled);
            }
        }
    };
    addTab("   Home   ", home);
    addTab("   View   ", view);
    SpkToolbar1->setCurrentIndex(0);

    clean = makeMenu(this, "clean", {"Clean document"});
    clean->actions().first()->setShortcut(QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_N));
    clean->actions().first()->setShortcutVisibleInContextMenu(true);
    mnOpen = new QMenu(this);
    mnOpen->setObjectName(QStringLiteral("mnOpen"));
    mnCase = makeMenu(this, "mnCase",
                      {"Repeat text", "-", "lowercase", "UPPERCASE", "Sentence case.", "Capitalize Each Word",
                       "-", "Add line between", "Add text at beginning", "Add text at the end"});
    mnBullets = makeMenu(this, "mnBullets",
                         {"Bulleted list", "Numered list", "Alphabet list (uppercase)", "Alphabet list (lowercase)"});
    mnRemove = makeMenu(this, "mnRemove",
                        {"All spaces", "Line breaks", "Empty lines", "-", "Trim", "Trim left", "Trim right"});

    // "New" gets its drop-down part while the document has text; "Open" once the
    // recent-files menu has an entry.
    button(QStringLiteral("SpkLargeButton1"))->setRibbonMenu(clean);
    button(QStringLiteral("SpkLargeButton1"))->setKind(RibbonButton::Kind::Plain);
    button(QStringLiteral("SpkSmallButton12"))->setRibbonMenu(mnOpen);
    button(QStringLiteral("SpkSmallButton12"))->setKind(RibbonButton::Kind::Plain);
    for (auto [name, menu] : {std::pair{"SpkLargeButton14", mnCase}, std::pair{"SpkLargeButton15", mnBullets},
                              std::pair{"SpkLargeButton16", mnRemove}}) {
        RibbonButton* b = button(QString::fromUtf8(name));
        b->setRibbonMenu(menu);
        b->setKind(RibbonButton::Kind::DropDown);
    }

    auto onClick = [this](const char* name, auto handler) {
        connect(button(QString::fromUtf8(name)), &QToolButton::clicked, this, handler);
    };
    onClick("SpkLargeButton1", [this] { SpkLargeButton1Click(); });
    onClick("SpkSmallButton12", [this] { SpkLargeButton2Click(); });
    onClick("SpkSmallButton13", [this] { SpkSmallButton13Click(); });
    onClick("SpkSmallButton14", [this] { SpkSmallButton14Click(); });
    onClick("SpkLargeButton3", [this] { SpkLargeButton3Click(); });
    onClick("SpkSmallButton2", [this] { SpkSmallButton2Click(); });
    onClick("SpkSmallButton1", [this] { btnSaveClick(true); });
    onClick("SpkSmallButton3", [this] { SpkSmallButton3Click(); });
    onClick("SpkLargeButton13", [this] { SpkLargeButton13Click(); });
    onClick("SpkSmallButton5", [this] { SpkSmallButton5Click(); });
    onClick("SpkSmallButton4", [this] { SpkSmallButton4Click(); });
    onClick("SpkSmallButton6", [this] { SpkSmallButton6Click(); });
    onClick("SpkLargeButton5", [this] { zoomTo(100); });
    onClick("SpkSmallButton10", [this] { zoomTo(250); });
    onClick("SpkLargeButton20", [this] { SpkLargeButton20Click(); });
    onClick("SpkLargeButton18", [this] { SpkLargeButton18Click(); });
    connect(mnOpen, &QMenu::triggered, this, [this](QAction* a) { mnItemClick(a->text()); });
}

void TfMain::buildActions() {
    struct ActionDef {
        const char* name;
        QList<QKeySequence> keys;
        std::function<void()> run;
    };
    const auto ctrl = Qt::CTRL;
    const auto alt = Qt::ALT;
    const auto shift = Qt::SHIFT;
    const auto keypad = Qt::KeypadModifier;
    auto numpad = [keypad](Qt::Key key) {
        return QKeySequence(QKeyCombination(Qt::ControlModifier | keypad, key));
    };
    const ActionDef defs[] = {
        {"newDoc", {QKeySequence(ctrl | Qt::Key_N)}, [this] { SpkLargeButton1Click(); }},
        {"openFileAct", {QKeySequence(ctrl | Qt::Key_O)}, [this] { SpkLargeButton2Click(); }},
        {"saveFileAct", {QKeySequence(ctrl | Qt::Key_S)},
         [this] {
             if (isEnabledByName(QStringLiteral("SpkLargeButton3")))
                 SpkLargeButton3Click();
         }},
        {"saveFileAsAct", {QKeySequence(ctrl | alt | Qt::Key_S)},
         [this] {
             if (isEnabledByName(QStringLiteral("SpkSmallButton1")))
                 btnSaveClick(true);
         }},
        {"saveAllAct", {QKeySequence(ctrl | shift | alt | Qt::Key_S)}, [this] { SpkSmallButton2Click(); }},
        {"closeOtherAct", {QKeySequence(ctrl | alt | Qt::Key_W)}, [this] { SpkSmallButton3Click(); }},
        {"closeCurDocAct", {QKeySequence(ctrl | Qt::Key_W)}, [this] { closeCurDocActExecute(); }},
        {"cleanDoc", {QKeySequence(ctrl | alt | Qt::Key_N)}, [this] { cleanDocumentClicked(); }},
        {"findAct", {QKeySequence(ctrl | Qt::Key_F)}, nullptr},
        {"findReplaceAct", {QKeySequence(ctrl | Qt::Key_R)}, nullptr},
        {"findNext", {QKeySequence(Qt::Key_F3)}, nullptr},
        {"gotolineAct", {QKeySequence(ctrl | Qt::Key_G)}, nullptr},
        // Keypad digits with Num Lock off arrive as Insert, End and Down.
        {"zoomDef", {numpad(Qt::Key_0), numpad(Qt::Key_Insert)}, [this] { zoomTo(100); }},
        {"zoom1", {numpad(Qt::Key_1), numpad(Qt::Key_End)}, [this] { zoomTo(250); }},
        {"zoomCustom", {numpad(Qt::Key_2), numpad(Qt::Key_Down)}, nullptr},
        {"info", {QKeySequence(ctrl | Qt::Key_I)}, [this] { SpkLargeButton18Click(); }},
        {"hideTabsAct", {QKeySequence(Qt::Key_F11)}, [this] { hideTabsActExecute(); }},
        {"nextTabAct",
         {QKeySequence(ctrl | Qt::Key_Tab), QKeySequence(ctrl | alt | Qt::Key_Right)},
         [this] { nextTabActExecute(); }},
        {"prevTabAct",
         {QKeySequence(ctrl | shift | Qt::Key_Tab), QKeySequence(ctrl | shift | Qt::Key_Backtab),
          QKeySequence(ctrl | alt | Qt::Key_Left)},
         [this] { prevTabActExecute(); }},
    };
    for (const ActionDef& def : defs) {
        auto* a = new QAction(this);
        a->setObjectName(QString::fromUtf8(def.name));
        a->setShortcuts(def.keys);
        a->setShortcutContext(Qt::WindowShortcut);
        // Keys of commands this window does not offer yet stay reserved but disabled.
        if (def.run)
            connect(a, &QAction::triggered, this, def.run);
        else
            a->setEnabled(false);
        addAction(a);
        actions_.insert(a->objectName(), a);
    }
}

void TfMain::SpkLargeButton13Click() {
    VLSynEdit* ed = ActiveEditor();
    if (!ed)
        return;
    ed->SelectAll();
    ed->Update();
    UpdateStatus();
}

void TfMain::SpkSmallButton4Click() {
    if (VLSynEdit* ed = ActiveEditor())
        QApplication::clipboard()->setText(ed->SelectedText());
}

void TfMain::SpkSmallButton5Click() {
    VLSynEdit* ed = ActiveEditor();
    if (!ed)
        return;
    QApplication::clipboard()->setText(ed->SelectedText());
    PostKeys(ed, {{Qt::Key_Backspace, Qt::NoModifier, true}, {Qt::Key_Backspace, Qt::NoModifier, false}});
}

void TfMain::SpkSmallButton6Click() {
    PostKeys(ActiveEditor(), {{Qt::Key_Control, Qt::ControlModifier, true},
                              {Qt::Key_V, Qt::ControlModifier, true},
                              {Qt::Key_V, Qt::ControlModifier, false},
                              {Qt::Key_Control, Qt::NoModifier, false}});
}

void TfMain::SpkLargeButton20Click() {
    dialogs_->message(this, {QStringLiteral("ShortCuts list"), ShortcutsListText(), QMessageBox::Information,
                             QMessageBox::Ok});
}

void TfMain::SpkLargeButton18Click() { about_->showCentredOn(this); }

void TfMain::zoomTo(int percent) {
    VLSynEdit* ed = ActiveEditor();
    if (!ed)
        return;
    ed->SetOptScaleFont(percent);
    ed->Update(true);
    UpdateStatus();
}

void TfMain::ChangeZoom(VLSynEdit* editor) {
    if (editor->OptScaleFont() < 100)
        editor->SetOptScaleFont(100);
    if (editor->OptScaleFont() > 499)
        editor->SetOptScaleFont(500);
    UpdateStatus();
}

} // namespace tavolin
