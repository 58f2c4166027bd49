// The ribbon's layout, its drop-down menus, the keyboard shortcuts, and the commands
// that belong to no other window: select all, cut, copy, paste, the shortcuts list,
// the about box and the fixed zoom steps.
#include "app/about.h"
#include "app/mainwindow.h"
#include "app/platform.h"
#include "app/ribbon.h"
#include "documents/docmodel.h"
#include "documents/icons.h"
#include "documents/vlsynedit.h"

#include <QAction>
#include <QMenu>
#include <algorithm>

namespace tavolin {

namespace {

// Large and Small map to the two button sizes; SmallRow is a small button with its row flag set,
// and Separator creates no button at all.
enum class Item { Large, Small, SmallRow, Separator };

// name becomes the widget's object name, through which button() and isEnabledByName find it later;
// startEnabled is the state the button gets when it is built.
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

// An item that is exactly "-" becomes a separator; every other item becomes an action whose object
// name equals its text. The menu is a child of parent.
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

// The tables are turned into widgets first: every menu, kind and click connection further down
// finds its button by the object name given here, so all of them must run after addTab.
void TfMain::buildRibbon() {
    // Besides New, Open, the three zoom buttons and the separators, every Home item starts
    // disabled.
    const RibbonPaneDef home[] = {
        {"File",
         {{Item::Large, "newButton", "New", "new", true},
          {Item::Small, "openButton", "Open", "open", true},
          {Item::SmallRow, "copyPathButton", "Copy path", "copy-path", false},
          {Item::SmallRow, "openFolderButton", "Open folder", "open-folder", false},
          {Item::SmallRow, "printButton", "Print", "print", false},
          {Item::Separator, "fileSeparator", "", "", true},
          {Item::Large, "saveButton", "Save file", "save", false},
          {Item::Small, "saveAllButton", "Save all", "save-all", false},
          {Item::SmallRow, "saveAsButton", "Save file as", "save-as", false},
          {Item::SmallRow, "closeOthersButton", "Close others", "close-others", false}}},
        {"Selection",
         {{Item::Large, "selectAllButton", "Select all", "select-all", false},
          {Item::Small, "cutButton", "Cut ", "cut", false},
          {Item::SmallRow, "copyButton", "Copy ", "copy", false},
          {Item::SmallRow, "pasteButton", "Paste  ", "paste", false}}},
        {"Edit",
         {{Item::Large, "textButton", "Text", "text", false},
          {Item::Large, "bulletsButton", "Bullets", "bullets", false},
          {Item::Large, "removeButton", "Remove", "remove", false},
          {Item::Large, "linesButton", "Lines", "lines", false},
          {Item::Separator, "editSeparator", "", "", true},
          {Item::Small, "findButton", "Find", "find", false},
          {Item::SmallRow, "replaceButton", "Replace", "replace", false},
          {Item::SmallRow, "goToLineButton", "Go to line", "goto-line", false}}},
        {"Zoom",
         {{Item::Large, "zoom100Button", "100%", "zoom-100", true},
          {Item::Small, "zoom250Button", "250%", "zoom-250", true},
          {Item::SmallRow, "customZoomButton", "Custom", "zoom-custom", true}}},
    };
    // Every View item starts enabled.
    const RibbonPaneDef view[] = {
        {"Application",
         {{Item::Large, "shortcutsButton", "ShortCuts list", "shortcuts", true},
          {Item::Separator, "shortcutsSeparator", "", "", true},
          {Item::Large, "optionsButton", "Options", "options", true},
          {Item::Separator, "optionsSeparator", "", "", true},
          {Item::Large, "aboutButton", "About", "about", true}}},
    };
    // Generic over the array types of home and view. For a separator, continue goes on with the
    // next item, so setEnabled is never reached while b is still null.
    auto addTab = [this](const char* caption, const auto& panes) {
        RibbonTab* tab = ribbonBar->addTab(QString::fromUtf8(caption));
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
    // Home is the tab shown first.
    ribbonBar->setCurrentIndex(0);

    clean = makeMenu(this, "clean", {"Clean document"});
    // The item shows the key of the action cleanDoc, which alone owns it: a second
    // shortcut with the same key would make both ambiguous, and neither would run.
    clean->actions().first()->setText(
        QStringLiteral("Clean document\t") +
        QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_N).toString(QKeySequence::NativeText));
    // The recent-files menu starts empty; rebuildRecentMenu fills it with one action per entry.
    mnOpen = new QMenu(this);
    mnOpen->setObjectName(QStringLiteral("mnOpen"));
    mnCase = makeMenu(this, "mnCase",
                      {"Repeat text", "-", "lowercase", "UPPERCASE", "Sentence case.",
                       "Capitalize Each Word", "-", "Add line between", "Add text at beginning",
                       "Add text at the end"});
    mnBullets = makeMenu(this, "mnBullets",
                         {"Bulleted list", "Numered list", "Alphabet list (uppercase)",
                          "Alphabet list (lowercase)"});
    mnRemove = makeMenu(
        this, "mnRemove",
        {"All spaces", "Line breaks", "Empty lines", "-", "Trim", "Trim left", "Trim right"});

    // "New" gets its drop-down part while the document has text; "Open" once the
    // recent-files menu has an entry.
    button(QStringLiteral("newButton"))->setRibbonMenu(clean);
    button(QStringLiteral("newButton"))->setKind(RibbonButton::Kind::Plain);
    button(QStringLiteral("openButton"))->setRibbonMenu(mnOpen);
    button(QStringLiteral("openButton"))->setKind(RibbonButton::Kind::Plain);
    // Text, Bullets and Remove open their menus from the start, unlike New and Open, which begin
    // plain.
    for (auto [name, menu] :
         {std::pair{"textButton", mnCase}, std::pair{"bulletsButton", mnBullets},
          std::pair{"removeButton", mnRemove}}) {
        RibbonButton* b = button(QString::fromUtf8(name));
        b->setRibbonMenu(menu);
        b->setKind(RibbonButton::Kind::DropDown);
    }

    // Looks the button up by object name and runs handler on each click, with the window as the
    // receiver.
    auto onClick = [this](const char* name, auto handler) {
        connect(button(QString::fromUtf8(name)), &QToolButton::clicked, this, handler);
    };
    onClick("newButton", [this] { newDocumentClicked(); });
    onClick("openButton", [this] { openFiles(); });
    onClick("copyPathButton", [this] { copyPathClicked(); });
    onClick("openFolderButton", [this] { openFolderClicked(); });
    onClick("saveButton", [this] { saveFileClicked(); });
    onClick("saveAllButton", [this] { saveAllClicked(); });
    // Save as goes through the same save routine with its flag set to true.
    onClick("saveAsButton", [this] { btnSaveClick(true); });
    onClick("closeOthersButton", [this] { closeOthersClicked(); });
    onClick("selectAllButton", [this] { selectAllClicked(); });
    onClick("cutButton", [this] { cutClicked(); });
    onClick("copyButton", [this] { copyClicked(); });
    onClick("pasteButton", [this] { pasteClicked(); });
    // Fixed steps; the custom zoom button gets no handler here, and its key zoomCustom stays
    // disabled in buildActions.
    onClick("zoom100Button", [this] { zoomTo(100); });
    onClick("zoom250Button", [this] { zoomTo(250); });
    onClick("shortcutsButton", [this] { shortcutsListClicked(); });
    onClick("aboutButton", [this] { aboutClicked(); });
    connect(mnOpen, &QMenu::triggered, this, [this](QAction* a) { mnItemClick(a->text()); });
}

// Each definition becomes one window action, stored in actions_ under its name. Entries whose run
// is null keep their keys but start disabled; buildSearch later looks up findAct, findReplaceAct,
// findNext, findPrevious and gotolineAct by name, enables them and connects them.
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
    // Ctrl together with the keypad flag, so the keypad digit and the top-row digit count as
    // different keys; zoomDef lists both forms.
    auto numpad = [keypad](Qt::Key key) {
        return QKeySequence(QKeyCombination(Qt::ControlModifier | keypad, key));
    };
    const ActionDef defs[] = {
        {"newDoc", {QKeySequence(ctrl | Qt::Key_N)}, [this] { newDocumentClicked(); }},
        {"openFileAct", {QKeySequence(ctrl | Qt::Key_O)}, [this] { openFiles(); }},
        {"saveFileAct",
         {QKeySequence(ctrl | Qt::Key_S)},
         [this] {
             // The shortcut does nothing while the ribbon's save button is disabled, as Save as
             // does below with its own button, so keys and ribbon stay in step.
             if (isEnabledByName(QStringLiteral("saveButton")))
                 saveFileClicked();
         }},
        {"saveFileAsAct",
         {QKeySequence(ctrl | alt | Qt::Key_S), QKeySequence(ctrl | shift | Qt::Key_S)},
         [this] {
             if (isEnabledByName(QStringLiteral("saveAsButton")))
                 btnSaveClick(true);
         }},
        {"saveAllAct",
         {QKeySequence(ctrl | shift | alt | Qt::Key_S)},
         [this] { saveAllClicked(); }},
        {"closeOtherAct", {QKeySequence(ctrl | alt | Qt::Key_W)}, [this] { closeOthersClicked(); }},
        {"closeCurDocAct", {QKeySequence(ctrl | Qt::Key_W)}, [this] { closeCurDocActExecute(); }},
        {"cleanDoc", {QKeySequence(ctrl | alt | Qt::Key_N)}, [this] { cleanDocumentClicked(); }},
        {"findAct", {QKeySequence(ctrl | Qt::Key_F)}, nullptr},
        {"findReplaceAct", {QKeySequence(ctrl | Qt::Key_R)}, nullptr},
        {"findNext", {QKeySequence(Qt::Key_F3)}, nullptr},
        {"findPrevious", {QKeySequence(shift | Qt::Key_F3)}, nullptr},
        {"gotolineAct", {QKeySequence(ctrl | Qt::Key_G)}, nullptr},
        // Keypad digits with Num Lock off arrive as Insert, End and Down.
        {"zoomDef",
         {numpad(Qt::Key_0), numpad(Qt::Key_Insert), QKeySequence(ctrl | Qt::Key_0)},
         [this] { zoomTo(100); }},
        {"zoom1", {numpad(Qt::Key_1), numpad(Qt::Key_End)}, [this] { zoomTo(250); }},
        {"zoomCustom", {numpad(Qt::Key_2), numpad(Qt::Key_Down)}, nullptr},
        // Ctrl++ is Ctrl+Shift+= on most layouts; Qt matches it as Ctrl++ as well.
        {"zoomIn",
         {QKeySequence(ctrl | Qt::Key_Equal), QKeySequence(ctrl | Qt::Key_Plus)},
         [this] { zoomBy(1); }},
        {"zoomOut", {QKeySequence(ctrl | Qt::Key_Minus)}, [this] { zoomBy(-1); }},
        {"info", {QKeySequence(ctrl | Qt::Key_I)}, [this] { aboutClicked(); }},
        {"hideTabsAct", {QKeySequence(Qt::Key_F11)}, [this] { hideTabsActExecute(); }},
        {"nextTabAct",
         {QKeySequence(ctrl | Qt::Key_Tab), QKeySequence(ctrl | alt | Qt::Key_Right),
          QKeySequence(ctrl | Qt::Key_PageDown)},
         [this] { nextTabActExecute(); }},
        {"prevTabAct",
         {QKeySequence(ctrl | shift | Qt::Key_Tab), QKeySequence(ctrl | shift | Qt::Key_Backtab),
          QKeySequence(ctrl | alt | Qt::Key_Left), QKeySequence(ctrl | Qt::Key_PageUp)},
         [this] { prevTabActExecute(); }},
        {"quitAct", {QKeySequence(ctrl | Qt::Key_Q)}, [this] { close(); }},
    };
    for (const ActionDef& def : defs) {
        auto* a = new QAction(this);
        a->setObjectName(QString::fromUtf8(def.name));
        // setShortcuts takes the whole list, so every key in it triggers the same action.
        a->setShortcuts(def.keys);
        // A window shortcut fires while this is the active top-level window, whichever of its
        // child widgets has focus.
        a->setShortcutContext(Qt::WindowShortcut);
        // Keys of commands this window does not offer yet stay reserved but disabled.
        if (def.run)
            connect(a, &QAction::triggered, this, def.run);
        else
            a->setEnabled(false);
        // An action's shortcuts fire only once it belongs to a widget; the window takes it here.
        addAction(a);
        actions_.insert(a->objectName(), a);
    }
    new KeypadShortcuts(this);
}

void TfMain::selectAllClicked() {
    VLSynEdit* ed = ActiveEditor();
    if (!ed)
        return;
    ed->SelectAll();
    ed->Update();
    UpdateStatus();
}

// Copy and Cut are the editor's own, as Ctrl+C and Ctrl+X: every selection of several
// carets or of a rectangle, each line with its own line ending.
void TfMain::copyClicked() {
    if (VLSynEdit* ed = ActiveEditor())
        ed->copy();
}

void TfMain::cutClicked() {
    if (VLSynEdit* ed = ActiveEditor())
        ed->cut();
}

void TfMain::pasteClicked() {
    // Unlike copy and cut, paste is sent as a synthetic key sequence (Ctrl down, V down, V up,
    // Ctrl up), so the editor handles it through its own Ctrl+V path.
    PostKeys(ActiveEditor(), {{Qt::Key_Control, Qt::ControlModifier, true},
                              {Qt::Key_V, Qt::ControlModifier, true},
                              {Qt::Key_V, Qt::ControlModifier, false},
                              {Qt::Key_Control, Qt::NoModifier, false}});
}

void TfMain::shortcutsListClicked() {
    dialogs_->message(this, {QStringLiteral("ShortCuts list"), ShortcutsListText(),
                             QMessageBox::Information, QMessageBox::Ok});
}

void TfMain::aboutClicked() {
    about_->showCentredOn(this);
}

// The percent reaches the editor unchecked; the callers shown pass 100, 250 or a value already
// clamped by zoomBy.
void TfMain::zoomTo(int percent) {
    VLSynEdit* ed = ActiveEditor();
    if (!ed)
        return;
    ed->SetOptScaleFont(percent);
    ed->Update(true);
    UpdateStatus();
}

void TfMain::zoomBy(int steps) {
    if (VLSynEdit* ed = ActiveEditor())
        zoomTo(std::clamp(ed->OptScaleFont() + 10 * steps, 100, 500));
}

void TfMain::ChangeZoom(VLSynEdit* editor) {
    // Pulls the editor's own scale back into the range 100 to 500, so 80 becomes 100 and 520
    // becomes 500; unlike zoomTo, it does not call Update on the editor.
    if (editor->OptScaleFont() < 100)
        editor->SetOptScaleFont(100);
    if (editor->OptScaleFont() > 499)
        editor->SetOptScaleFont(500);
    UpdateStatus();
}

} // namespace tavolin
