// What the ribbon's buttons offer assistive technology: every enabled button can be
// pressed (a drop-down button then opens its menu, as a click does), and a button
// with a drop-down part can open its menu and holds that menu as its child, so the
// menu's commands can be reached. QToolButton's own interface offers no press for a
// button in instant-popup mode and a menu action that does nothing there.
//
// Actions run from the event loop after the request has been answered, so a command
// that opens a modal window or a menu does not hold the caller waiting.
#include "app/ribbon.h"

#include <QAccessible>
#include <QAccessibleWidget>

namespace tavolin {

namespace {

class RibbonButtonAccessible : public QAccessibleWidget {
public:
    explicit RibbonButtonAccessible(RibbonButton* b) : QAccessibleWidget(b, roleOf(b)) {}

    static QAccessible::Role roleOf(const RibbonButton* b) {
        switch (b->kind()) {
        case RibbonButton::Kind::DropDown:
            return b->hasDropDownPart() ? QAccessible::ButtonMenu : QAccessible::PushButton;
        case RibbonButton::Kind::Split:
            return b->hasDropDownPart() ? QAccessible::ButtonDropDown : QAccessible::PushButton;
        case RibbonButton::Kind::Plain:
            break;
        }
        return QAccessible::PushButton;
    }

    RibbonButton* button() const { return static_cast<RibbonButton*>(widget()); }

    QAccessible::Role role() const override { return roleOf(button()); }

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name) {
            const QString name = button()->accessibleName();
            return name.isEmpty() ? button()->caption() : name;
        }
        return QAccessibleWidget::text(t);
    }

    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.pressed = button()->isDown();
        s.hasPopup = button()->hasDropDownPart();
        return s;
    }

    QStringList actionNames() const override {
        RibbonButton* b = button();
        if (!b->isEnabled())
            return {};
        // Pressing a drop-down button opens its menu, as a click does.
        QStringList names{pressAction()};
        if (b->hasDropDownPart())
            names << showMenuAction();
        return names;
    }

    QStringList keyBindingsForAction(const QString&) const override { return {}; }

    // A button with a drop-down part holds its menu, so assistive technology reaches
    // the menu's commands through the button (a popup menu is no child of a window).
    QMenu* menu() const { return button()->hasDropDownPart() ? button()->ribbonMenu() : nullptr; }
    int childCount() const override { return menu() ? 1 : 0; }
    QAccessibleInterface* child(int index) const override {
        return index == 0 && menu() ? QAccessible::queryAccessibleInterface(menu()) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        return child && menu() && child->object() == menu() ? 0 : -1;
    }

    void doAction(const QString& name) override {
        RibbonButton* b = button();
        if (!b->isEnabled())
            return;
        const bool dropDownOnly = b->kind() == RibbonButton::Kind::DropDown && b->hasDropDownPart();
        if (name == showMenuAction() || (name == pressAction() && dropDownOnly)) {
            if (b->hasDropDownPart())
                QMetaObject::invokeMethod(b, &QToolButton::showMenu, Qt::QueuedConnection);
        } else if (name == pressAction()) {
            QMetaObject::invokeMethod(b, &QAbstractButton::click, Qt::QueuedConnection);
        }
    }
};

QAccessibleInterface* RibbonAccessibleFactory(const QString& className, QObject* object) {
    if (className == QLatin1String("tavolin::RibbonButton"))
        if (auto* b = qobject_cast<RibbonButton*>(object))
            return new RibbonButtonAccessible(b);
    return nullptr;
}

} // namespace

void InstallRibbonAccessibility() {
    static const bool installed = [] {
        QAccessible::installFactory(RibbonAccessibleFactory);
        return true;
    }();
    (void)installed;
}

} // namespace tavolin
