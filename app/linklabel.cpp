/*
 * Gives LinkLabel an accessibility interface with the Link role; its name is the label's text and
 * its one action is press. The first LinkLabel built installs a factory once for the process. The
 * factory answers only for tavolin::LinkLabel objects. A press from assistive technology reaches
 * the window as the pressed signal, queued through the event loop. ApplyStatusColors colours the
 * status panel and the link from StatusColorsFor.
 */
#include "app/linklabel.h"

#include "theme/colors.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QGuiApplication>

namespace tavolin {

namespace {

class LinkLabelAccessible : public QAccessibleWidget {
public:
    explicit LinkLabelAccessible(LinkLabel* label) : QAccessibleWidget(label, QAccessible::Link) {}

    LinkLabel* label() const { return static_cast<LinkLabel*>(widget()); }

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name)
            return label()->text();
        return QAccessibleWidget::text(t);
    }

    QStringList actionNames() const override {
        // A disabled label reports no actions, and doAction below ignores a press on it.
        return label()->isEnabled() ? QStringList{pressAction()} : QStringList{};
    }

    QStringList keyBindingsForAction(const QString&) const override { return {}; }

    void doAction(const QString& name) override {
        // The signal is queued, so it is emitted after doAction has returned to the accessibility
        // layer.
        if (name == pressAction() && label()->isEnabled())
            QMetaObject::invokeMethod(label(), &LinkLabel::pressed, Qt::QueuedConnection);
    }
};

QAccessibleInterface* LinkLabelFactory(const QString& className, QObject* object) {
    // The class name is checked before the cast. Any other object gets nullptr, meaning this
    // factory has no interface for it.
    if (className == QLatin1String("tavolin::LinkLabel"))
        if (auto* label = qobject_cast<LinkLabel*>(object))
            return new LinkLabelAccessible(label);
    return nullptr;
}

} // namespace

LinkLabel::LinkLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {
    // The static local's initializer runs only on the first construction, so the factory is
    // installed once however many labels are built.
    static const bool installed = [] {
        QAccessible::installFactory(LinkLabelFactory);
        return true;
    }();
    (void)installed;
}

void ApplyStatusColors(QWidget* panel, QLabel* link) {
    const StatusColors colors = StatusColorsFor(QGuiApplication::palette());
    QPalette pal = panel->palette();
    pal.setColor(QPalette::Window, colors.panel);
    pal.setColor(QPalette::WindowText, colors.text);
    panel->setPalette(pal);
    // The hover colour goes through a style-sheet pseudo-state, because a palette has no role for
    // it.
    link->setStyleSheet(
        QStringLiteral("QLabel { color: %1; } QLabel:hover { color: %2; }")
            .arg(colors.link.name(QColor::HexRgb), colors.linkHover.name(QColor::HexRgb)));
}

} // namespace tavolin
