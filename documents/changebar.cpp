// FileChangeBar: a label and two buttons in a row, in the palette's tooltip colours.
#include "documents/changebar.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace tavolin {

namespace {

// The bar is an alert to assistive technology, named by its message.
class BarAccessible : public QAccessibleWidget {
public:
    // The AlertMessage role makes assistive technology treat the bar as an alert, not as a plain
    // frame.
    explicit BarAccessible(QWidget* w) : QAccessibleWidget(w, QAccessible::AlertMessage) {}
    // The accessible name is Message(), so it is empty while the bar is dismissed; all other texts
    // come from the base class.
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name)
            return static_cast<FileChangeBar*>(widget())->Message();
        return QAccessibleWidget::text(t);
    }
};

// Any object that is not a FileChangeBar widget gets nullptr, which leaves it to the other
// factories and to Qt's default interfaces.
QAccessibleInterface* BarFactory(const QString& className, QObject* object) {
    if (className == QLatin1String("tavolin::FileChangeBar") && object && object->isWidgetType())
        return new BarAccessible(static_cast<QWidget*>(object));
    return nullptr;
}

} // namespace

FileChangeBar::FileChangeBar(QWidget* parent) : QFrame(parent) {
    // The function-local static runs the lambda once, on the first bar built, so the factory is
    // installed only once however many bars exist.
    static const bool factory = [] {
        QAccessible::installFactory(&BarFactory);
        return true;
    }();
    (void)factory;
    setObjectName(QStringLiteral("fileChangeBar"));
    setFrameShape(QFrame::StyledPanel);
    // Needed for the ToolTipBase background role to be painted at all.
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::ToolTipBase);
    setForegroundRole(QPalette::ToolTipText);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 3, 4, 3);
    label_ = new QLabel(this);
    label_->setObjectName(QStringLiteral("fileChangeMessage"));
    label_->setForegroundRole(QPalette::ToolTipText);
    label_->setWordWrap(true);
    row->addWidget(label_, 1);
    reload_ = new QPushButton(QStringLiteral("&Reload"), this);
    reload_->setObjectName(QStringLiteral("fileChangeReload"));
    keep_ = new QPushButton(QStringLiteral("&Keep mine"), this);
    keep_->setObjectName(QStringLiteral("fileChangeKeep"));
    for (QPushButton* b : {reload_, keep_}) {
        // None of the buttons is auto-default, so none can become a default button that Enter
        // presses.
        b->setAutoDefault(false);
        row->addWidget(b);
    }
    setTabOrder(reload_, keep_);
    connect(reload_, &QPushButton::clicked, this, &FileChangeBar::reloadRequested);
    connect(keep_, &QPushButton::clicked, this, &FileChangeBar::keepRequested);
    // A new bar starts hidden; only present() shows it.
    hide();
}

void FileChangeBar::ShowChanged(const QString& name) {
    present(Kind::Changed, name + QStringLiteral(" was changed by another program."));
}

void FileChangeBar::ShowGone(const QString& name) {
    present(Kind::Gone, name + QStringLiteral(" was deleted or moved by another program."));
}

void FileChangeBar::present(Kind kind, const QString& message) {
    // Compares against what the bar shows now, before kind_ is stored. After Dismiss() kind_ is
    // empty, so the same message given again is shown and announced anew.
    const bool same = kind_ == kind && label_->text() == message;
    kind_ = kind;
    if (same)
        return; // already said: no flicker, no second announcement
    label_->setText(message);
    // For a gone file only the message appears, without buttons.
    reload_->setVisible(kind == Kind::Changed);
    keep_->setVisible(kind == Kind::Changed);
    setAccessibleName(message);
    show();
    // NameChanged comes first, so the name is already current when the following Alert is read.
    QAccessibleEvent named(this, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&named);
    QAccessibleEvent alert(this, QAccessible::Alert);
    QAccessible::updateAccessibility(&alert);
}

void FileChangeBar::Dismiss() {
    // The label keeps its old text, but Showing() and Message() return nothing until the next
    // present().
    kind_.reset();
    hide();
}

std::optional<FileChangeBar::Kind> FileChangeBar::Showing() const {
    return kind_;
}

QString FileChangeBar::Message() const {
    return kind_ ? label_->text() : QString();
}

} // namespace tavolin
