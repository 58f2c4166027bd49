// The encoding link of the status line and its menu: re-read a file in another
// encoding, or choose the encoding of the next save.
#include "app/mainwindow.h"
#include "documents/vlsynedit.h"

#include <QCoreApplication>
#include <QCursor>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>

namespace tavolin {

// An empty group puts the item at the top level of mnuEnc; otherwise the item goes into the
// submenu whose text equals the group, which is created on first use. Submenus therefore appear in
// the order their groups first occur: Europe, Other, Asian. A caption of "-" adds a separator to
// that same target instead of an item. The trigger passes `name`, not the caption, so what is
// shown and what is applied can differ.
void TfMain::AddEncodingItem(const QString& group, const QString& caption, const QString& name) {
    QMenu* target = mnuEnc;
    if (!group.isEmpty()) {
        QMenu* sub = nullptr;
        for (QAction* a : mnuEnc->actions())
            if (a->menu() && a->text() == group)
                sub = a->menu();
        if (!sub) {
            sub = mnuEnc->addMenu(group);
            sub->setObjectName(group);
        }
        target = sub;
    }
    if (caption == QLatin1String("-")) {
        target->addSeparator();
        return;
    }
    QAction* item = target->addAction(caption);
    item->setObjectName(caption);
    connect(item, &QAction::triggered, this, [this, name] { MenuEncClicks(name); });
}

void TfMain::buildEncodingMenu() {
    if (!mnuEnc) {
        mnuEnc = new QMenu(this);
        mnuEnc->setObjectName(QStringLiteral("mnuEnc"));
    }
    // Without the clear, a second build would add every row again. The group lookup in
    // AddEncodingItem also starts from an empty menu.
    mnuEnc->clear();
    struct Row {
        const char* group;
        const char* caption;
        const char* name; // what the item applies; its caption when empty
    };
    static const Row rows[] = {
        {"", "UTF-8", ""},
        {"", "UTF-8 with BOM", ""},
        {"", "UTF-16 LE", ""},
        {"", "UTF-16 LE with BOM", ""},
        {"", "UTF-16 BE", ""},
        {"", "UTF-16 BE with BOM", ""},
        {"", "UTF-32 LE", ""},
        {"", "UTF-32 LE with BOM", ""},
        {"", "UTF-32 BE", ""},
        {"", "UTF-32 BE with BOM", ""},
        {"", "-", ""},
        {"Europe", "CP1250", ""},
        {"Europe", "CP1251", ""},
        {"Europe", "CP1252", ""},
        {"Europe", "CP1253", ""},
        {"Europe", "CP1257", ""},
        {"Europe", "-", ""},
        {"Europe", "CP437", ""},
        {"Europe", "CP850", ""},
        {"Europe", "CP852", ""},
        {"Europe", "CP866", ""},
        {"Europe", "-", ""},
        {"Europe", "ISO88591", "iso-8859-1"},
        {"Europe", "ISO88592", "iso-8859-2"},
        {"Europe", "Mac", ""},
        {"Other", "CP1254", ""},
        {"Other", "CP1255", ""},
        {"Other", "CP1256", ""},
        {"Asian", "CP874", ""},
        {"Asian", "CP932", ""},
        {"Asian", "CP936", ""},
        {"Asian", "CP949", ""},
        {"Asian", "CP950", ""},
        {"Asian", "CP1258", ""},
    };
    for (const Row& r : rows) {
        const QString caption = QString::fromUtf8(r.caption);
        // An empty name falls back to the caption. {"", "UTF-8", ""} applies "UTF-8", while
        // {"Europe", "ISO88591", "iso-8859-1"} shows ISO88591 under Europe and applies
        // "iso-8859-1".
        const QString name = *r.name ? QString::fromUtf8(r.name) : caption;
        AddEncodingItem(QString::fromUtf8(r.group), caption, name);
    }
}

void TfMain::lblEncClick() {
    mnuEnc->popup(QCursor::pos());
}

// UpdateStatus sets StatusDirty and starts the changeStatus timer, whose handler writes the new
// encoding into lblEnc.
void TfMain::MenuEncClicks(const QString& name) {
    ChangeEncoding(name);
    UpdateStatus();
}

// The name is set before asking, so it stays for the next save even if the user cancels. A
// document with no file only gets the name. On Ok, processEvents lets the message box go away
// before the reload. Detection on load is turned off so the file is read in the chosen encoding
// rather than a detected one. Every path, including cancel and failure, ends in ChangeEvent, which
// marks the tab as changed.
void TfMain::ChangeEncoding(const QString& name) {
    VLSynEdit* ed = ActiveEditor();
    if (!ed)
        return;
    ed->SetEncodingName(name);
    if (!ed->FilePath.isEmpty()) {
        const auto answer = dialogs_->message(
            this, {windowTitle(), QStringLiteral("Encoding changed. Reload file in this encoding?"),
                   QMessageBox::Question, QMessageBox::Ok | QMessageBox::Cancel});
        if (answer == QMessageBox::Ok) {
            QCoreApplication::processEvents();
            ed->BeginUpdate();
            ed->SetDetectOnLoad(false);
            try {
                ed->LoadFile(ed->FilePath, VLSynEdit::OldText::Undoable);
            } catch (const std::exception& e) {
                ed->SetDetectOnLoad(true);
                ed->EndUpdate();
                showError(kAppTitle, QString::fromUtf8(e.what()));
                ChangeEvent(ed);
                return;
            }
            ed->SetDetectOnLoad(true);
            ed->EndUpdate();
        }
    }
    ChangeEvent(ed);
}

// A left or right button release on the encoding label opens the menu at the cursor and consumes
// the event. Everything else goes to the base class.
bool TfMain::eventFilter(QObject* watched, QEvent* event) {
    if (watched == lblEnc) {
        if (event->type() == QEvent::MouseButtonRelease) {
            auto* me = static_cast<QMouseEvent*>(event);
            if (me->button() == Qt::LeftButton || me->button() == Qt::RightButton) {
                lblEncClick();
                return true;
            }
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

} // namespace tavolin
