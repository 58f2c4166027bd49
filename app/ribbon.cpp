/*
 * Lays out and paints a ribbon. A Ribbon places a RibbonTabBar and a stack of RibbonTab pages by
 * hand, without a layout, and keeps the bar's index and the stack's page in step. Each tab holds
 * RibbonPanes in a row, and each pane holds large buttons, separators and columns of up to
 * kMaxRows small buttons. When a tab is too narrow, fit() hides its rightmost panes and shows for
 * each a holder pane with one large drop-down button whose menu is rebuilt from that pane's
 * buttons. RibbonButton paints its own frame, icon, caption and arrow, and decides itself which
 * part of a split button a click hits.
 */
#include "app/ribbon.h"

#include "theme/colors.h"

#include <QAbstractButton>
#include <QBoxLayout>
#include <QImage>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStackedWidget>

namespace tavolin {

namespace {

// Geometry of the ribbon, in device-independent pixels. The tab strip and the panes
// below it fill Ribbon::kHeight exactly: 24 + 3 + 66 + 17 + 3 = 113.
constexpr int kPaneTop = 3;
constexpr int kPaneBottom = 3;
constexpr int kCaptionHeight = 17;
constexpr int kPaneSideMargin = 2;
constexpr int kItemSpacing = 1;
constexpr int kSeparatorWidth = 5;

// A large button stacks a 32-pixel icon from y 4 and its caption from y 37; a drop-down's arrow
// row runs from y 53 to its bottom edge.
constexpr int kLargeIcon = 32;
constexpr int kLargeIconTop = 4;
constexpr int kLargeCaptionTop = 37;
constexpr int kLargeCaptionHeight = 17;
constexpr int kLargeArrowTop = 53; // the arrow row under the caption
constexpr int kLargeMinWidth = 36;
constexpr int kLargePadding = 4;

constexpr int kSmallIcon = 16;
constexpr int kSmallIconLeft = 3;
// Small-button text starts 4 pixels after the icon: 3 + 16 + 4 = 23.
constexpr int kSmallTextLeft = kSmallIconLeft + kSmallIcon + 4;
constexpr int kSmallTextRight = 2;
constexpr int kSmallArrowWidth = 14;

QColor mix(const QColor& a, const QColor& b, qreal t) {
    return QColor::fromRgbF(a.redF() + (b.redF() - a.redF()) * t,
                            a.greenF() + (b.greenF() - a.greenF()) * t,
                            a.blueF() + (b.blueF() - a.blueF()) * t);
}

QColor withAlpha(QColor c, int alpha) {
    c.setAlpha(alpha);
    return c;
}

// The picture of a disabled button: grey and lighter, whatever the style does.
QPixmap greyed(const QPixmap& source) {
    QImage img = source.toImage().convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < img.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < img.width(); ++x) {
            const QRgb px = line[x];
            // Maps any grey level into the upper half: black becomes 128 and white 255, so the
            // picture looks faded; alpha drops to three quarters, 255 to 191.
            const int grey = 128 + qGray(px) / 2;
            line[x] = qRgba(grey, grey, grey, qAlpha(px) * 3 / 4);
        }
    }
    QPixmap result = QPixmap::fromImage(img);
    // Keeps the ratio so a high-DPI picture draws at the same logical size.
    result.setDevicePixelRatio(source.devicePixelRatio());
    return result;
}

// A thin vertical line between the items of a pane.
class RibbonSeparator : public QWidget {
public:
    explicit RibbonSeparator(QWidget* parent) : QWidget(parent) {
        // As tall as a large button, so the line spans the pane's item row.
        setFixedSize(kSeparatorWidth, RibbonButton::kLargeHeight);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setPen(Ribbon::borderColor(palette()));
        const int x = width() / 2;
        p.drawLine(x, 4, x, height() - 5);
    }
};

} // namespace

// ---------------------------------------------------------------------------------------
// RibbonButton

RibbonButton::RibbonButton(Size size, const QString& caption, const QIcon& icon, QWidget* parent)
    : QToolButton(parent), size_(size), caption_(caption) {
    setText(caption);
    setIcon(icon);
    setAccessibleName(caption);
    setAutoRaise(true);
    // A click on the ribbon leaves the keyboard focus where it was.
    setFocusPolicy(Qt::NoFocus);
    // Move events arrive without a pressed button, so a split button can repaint as the pointer
    // crosses between its parts.
    setMouseTracking(true);
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    if (size == Size::Large) {
        setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        setIconSize(QSize(kLargeIcon, kLargeIcon));
    } else {
        setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        setIconSize(QSize(kSmallIcon, kSmallIcon));
    }
    applyKind();
}

void RibbonButton::setKind(Kind kind) {
    if (kind_ == kind)
        return;
    kind_ = kind;
    applyKind();
}

void RibbonButton::setRibbonMenu(QMenu* menu) {
    if (menu_ == menu)
        return;
    // The old menu's signals must no longer change menuShown_.
    if (menu_)
        disconnect(menu_, nullptr, this, nullptr);
    menu_ = menu;
    menuShown_ = false;
    if (menu) {
        connect(menu, &QMenu::aboutToShow, this, [this] {
            menuShown_ = true;
            update();
        });
        connect(menu, &QMenu::aboutToHide, this, [this] {
            menuShown_ = false;
            update();
        });
        // A command chosen by assistive technology closes the open menu, as a click does.
        connect(menu, &QMenu::triggered, this, [menu] {
            if (menu->isVisible())
                menu->close();
        });
    }
    applyKind();
}

bool RibbonButton::hasDropDownPart() const {
    // A plain button never shows an arrow, even when a menu is attached.
    return kind_ != Kind::Plain && menu_;
}

void RibbonButton::applyKind() {
    // QToolButton only knows the menu while the arrow part is shown, so a plain
    // button has no way to open it.
    QMenu* const shown = hasDropDownPart() ? menu_.data() : nullptr;
    // Split opens the menu only from its arrow; a drop-down opens it from anywhere on the button.
    setPopupMode(kind_ == Kind::Split ? MenuButtonPopup : InstantPopup);
    if (menu() != shown)
        setMenu(shown);
    updateGeometry();
    update();
}

QRect RibbonButton::arrowRect() const {
    if (!hasDropDownPart())
        return {};
    if (size_ == Size::Large)
        return QRect(0, kLargeArrowTop, width(), height() - kLargeArrowTop);
    return QRect(width() - kSmallArrowWidth, 0, kSmallArrowWidth, height());
}

QRect RibbonButton::menuPartRect() const {
    // Only a split button has a separate menu part; a drop-down's whole area opens its menu.
    return kind_ == Kind::Split ? arrowRect() : QRect();
}

QSize RibbonButton::sizeHint() const {
    const int textWidth = fontMetrics().horizontalAdvance(caption_);
    if (size_ == Size::Large)
        return QSize(qMax(kLargeMinWidth, textWidth + kLargePadding), kLargeHeight);
    const int arrow = hasDropDownPart() ? kSmallArrowWidth : 0;
    // Icon area, caption, right margin and arrow: a 40-pixel caption with an arrow gives 23 + 40 +
    // 2 + 14 = 79.
    return QSize(kSmallTextLeft + textWidth + kSmallTextRight + arrow, kSmallHeight);
}

void RibbonButton::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && kind_ == Kind::Split && hasDropDownPart()) {
        // The arrow part is tested against this button's own arrowRect, the area paintArrow draws
        // in.
        if (menuPartRect().contains(event->position().toPoint())) {
            showMenu();
            return;
        }
        // The command part. QToolButton would test the style's own arrow area, which
        // is not where this button draws its arrow.
        QAbstractButton::mousePressEvent(event);
        return;
    }
    QToolButton::mousePressEvent(event);
}

void RibbonButton::mouseMoveEvent(QMouseEvent* event) {
    const QPoint pos = event->position().toPoint();
    // Repaints only when the pointer crosses between command part and menu part, the two areas
    // paintFrame highlights differently.
    if (kind_ == Kind::Split && menuPartRect().contains(pos) != menuPartRect().contains(hoverPos_))
        update();
    hoverPos_ = pos;
    QToolButton::mouseMoveEvent(event);
}

void RibbonButton::leaveEvent(QEvent* event) {
    // A point outside any rectangle, so no part counts as hovered.
    hoverPos_ = QPoint(-1, -1);
    update();
    QToolButton::leaveEvent(event);
}

void RibbonButton::paintFrame(QPainter& p) const {
    // An open menu keeps the button drawn as pressed.
    const bool down = isDown() || menuShown_;
    // Disabled or idle buttons get no frame at all.
    if (!isEnabled() || (!underMouse() && !down))
        return;
    const QColor hl = palette().color(QPalette::Highlight);
    QPainterPath shape;
    // The half-pixel inset puts the one-pixel antialiased outline on pixel centres.
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const QRect menuPart = menuPartRect();
    if (menuPart.isEmpty()) {
        // Pressed buttons fill at alpha 70, hovered ones at 32.
        p.fillPath(shape, withAlpha(hl, down ? 70 : 32));
    } else {
        // Split button: the part under the pointer (or the pressed part) stands out.
        p.fillPath(shape, withAlpha(hl, 18));
        // The menu part stands out while its menu is open, or while hovered with the command part
        // not held down.
        const bool menuActive = menuShown_ || (!isDown() && menuPart.contains(hoverPos_));
        QRect commandPart = rect();
        // The command part is the rest of the button, above the arrow row for large buttons and
        // left of the arrow for small ones.
        if (size_ == Size::Large)
            commandPart.setBottom(menuPart.top() - 1);
        else
            commandPart.setRight(menuPart.left() - 1);
        // Clipping keeps the square part fill inside the rounded corners.
        p.setClipPath(shape);
        p.fillRect(menuActive ? menuPart : commandPart, withAlpha(hl, down ? 70 : 32));
        p.setClipping(false);
        p.setPen(withAlpha(hl, 110));
        if (size_ == Size::Large)
            p.drawLine(QPointF(1, menuPart.top() + 0.5),
                       QPointF(width() - 1, menuPart.top() + 0.5));
        else
            p.drawLine(QPointF(menuPart.left() + 0.5, 1),
                       QPointF(menuPart.left() + 0.5, height() - 1));
    }
    p.setPen(withAlpha(hl, 120));
    p.setBrush(Qt::NoBrush);
    p.drawPath(shape);
    p.restore();
}

void RibbonButton::paintArrow(QPainter& p, const QRect& r) const {
    const QPointF c = QRectF(r).center();
    QPainterPath chevron;
    // A downward chevron 7 pixels wide and 3.5 high around the rectangle's centre.
    chevron.moveTo(c.x() - 3.5, c.y() - 1.5);
    chevron.lineTo(c.x(), c.y() + 2);
    chevron.lineTo(c.x() + 3.5, c.y() - 1.5);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // Keeps the pen's colour, which paintEvent has set to the text colour.
    p.setPen(QPen(p.pen().color(), 1.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(chevron);
    p.restore();
}

void RibbonButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    paintFrame(p);

    const bool large = size_ == Size::Large;
    const int extent = large ? kLargeIcon : kSmallIcon;
    const QPoint iconPos = large ? QPoint((width() - extent) / 2, kLargeIconTop)
                                 : QPoint(kSmallIconLeft, (height() - extent) / 2);
    // Rendered at the device ratio so the icon stays sharp on high-DPI screens.
    QPixmap pm = icon().pixmap(QSize(extent, extent), devicePixelRatioF());
    if (!isEnabled())
        pm = greyed(pm);
    p.drawPixmap(iconPos, pm);

    p.setPen(
        palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
    const QRect arrow = arrowRect();
    if (large) {
        p.drawText(QRect(2, kLargeCaptionTop, width() - 4, kLargeCaptionHeight),
                   Qt::AlignHCenter | Qt::AlignVCenter, caption_);
    } else {
        // A small button's caption stops where its arrow begins.
        const int right = arrow.isEmpty() ? width() : arrow.left();
        p.drawText(QRect(kSmallTextLeft, 0, right - kSmallTextLeft, height()),
                   Qt::AlignLeft | Qt::AlignVCenter, caption_);
    }
    if (!arrow.isEmpty())
        paintArrow(p, arrow);
}

// ---------------------------------------------------------------------------------------
// RibbonPane

RibbonPane::RibbonPane(const QString& caption, QWidget* parent)
    : QWidget(parent), caption_(caption) {
    setAccessibleName(caption);
    // As wide as its items (or its caption); the tab's spare room stays at its end.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    auto* outer = new QVBoxLayout(this);
    // The bottom margin reserves the caption strip, 17 + 3 pixels, below the items; the extra
    // pixel on the right leaves room for the border line paintEvent draws.
    outer->setContentsMargins(kPaneSideMargin, kPaneTop, kPaneSideMargin + 1,
                              kCaptionHeight + kPaneBottom);
    outer->setSpacing(0);
    auto* centred = new QHBoxLayout;
    centred->setSpacing(0);
    items_ = new QHBoxLayout;
    items_->setSpacing(kItemSpacing);
    // Stretches on both sides centre the items when the caption is wider than they are.
    centred->addStretch();
    centred->addLayout(items_);
    centred->addStretch();
    outer->addLayout(centred);
}

void RibbonPane::invalidateLayouts() {
    // The size hint counts a new item at once, before any layout pass.
    QObject* o = column_ ? static_cast<QObject*>(column_) : items_;
    // Walks from the innermost layout up through every layout among its ancestors, so each level
    // recomputes its hint.
    for (; o; o = o->parent())
        if (auto* l = qobject_cast<QLayout*>(o))
            l->invalidate();
}

void RibbonPane::endColumn() {
    // The next small button starts a new column.
    column_ = nullptr;
    rowsInColumn_ = 0;
}

RibbonButton* RibbonPane::addLargeButton(const QString& objectName, const QString& caption,
                                         const QIcon& icon) {
    endColumn();
    auto* b = new RibbonButton(RibbonButton::Size::Large, caption, icon, this);
    b->setObjectName(objectName);
    items_->addWidget(b, 0, Qt::AlignTop);
    buttons_.append(b);
    invalidateLayouts();
    return b;
}

RibbonButton* RibbonPane::addSmallButton(const QString& objectName, const QString& caption,
                                         const QIcon& icon, bool newRow) {
    // A new column starts unless the caller asks for another row, and also when there is no column
    // yet or it already holds kMaxRows buttons.
    if (!newRow || !column_ || rowsInColumn_ >= kMaxRows) {
        column_ = new QVBoxLayout;
        column_->setSpacing(0);
        // The stretch stays last: inserting at rowsInColumn_ puts each button above it, so the
        // third goes to index 2 and the column stays top-aligned.
        column_->addStretch();
        items_->addLayout(column_);
        rowsInColumn_ = 0;
    }
    auto* b = new RibbonButton(RibbonButton::Size::Small, caption, icon, this);
    b->setObjectName(objectName);
    column_->insertWidget(rowsInColumn_++, b, 0, Qt::AlignLeft);
    buttons_.append(b);
    invalidateLayouts();
    return b;
}

void RibbonPane::addSeparator(const QString& objectName) {
    endColumn();
    auto* s = new RibbonSeparator(this);
    s->setObjectName(objectName);
    items_->addWidget(s, 0, Qt::AlignTop);
    invalidateLayouts();
}

QSize RibbonPane::sizeHint() const {
    QSize s = QWidget::sizeHint();
    // Caption plus both side margins plus 9: a 60-pixel caption asks for at least 73.
    const int captionWidth = fontMetrics().horizontalAdvance(caption_) + 2 * kPaneSideMargin + 9;
    s.setWidth(qMax(s.width(), captionWidth));
    return s;
}

void RibbonPane::paintEvent(QPaintEvent*) {
    QPainter p(this);
    QColor text = palette().color(QPalette::WindowText);
    text.setAlphaF(0.65);
    p.setPen(text);
    // The caption sits in the strip the bottom margin reserved.
    const QRect captionRect(0, height() - kCaptionHeight - kPaneBottom, width() - 1,
                            kCaptionHeight);
    p.drawText(captionRect, Qt::AlignCenter, caption_);
    p.setPen(Ribbon::borderColor(palette()));
    // The pane's right border, inset 4 pixels from the top and 5 from the bottom.
    p.drawLine(width() - 1, 4, width() - 1, height() - 5);
}

// ---------------------------------------------------------------------------------------
// RibbonTab

RibbonTab::RibbonTab(const QString& caption, QWidget* parent) : QWidget(parent), caption_(caption) {
    setAccessibleName(caption);
    panes_ = new QHBoxLayout(this);
    panes_->setContentsMargins(0, 0, 0, 0);
    panes_->setSpacing(0);
    panes_->addStretch();
}

RibbonPane* RibbonTab::addPane(const QString& caption) {
    auto* pane = new RibbonPane(caption, this);
    // Inserted before the trailing stretch, so panes pack to the left and spare room stays at the
    // end.
    panes_->insertWidget(panes_->count() - 1, pane);
    // Its stand-in while collapsed: a large drop-down button with the pane's caption,
    // in a pane frame of its own so the tab keeps its look.
    auto* holder = new RibbonPane(QString(), this);
    auto* collapsed = holder->addLargeButton(QString(), caption, QIcon());
    collapsed->setObjectName(QStringLiteral("collapsed:") + caption);
    auto* menu = new QMenu(collapsed);
    menu->setObjectName(QStringLiteral("collapsedMenu:") + caption);
    collapsed->setRibbonMenu(menu);
    collapsed->setKind(RibbonButton::Kind::DropDown);
    // Hidden until fit collapses this pane.
    holder->hide();
    panes_->insertWidget(panes_->count() - 1, holder);
    const Slot slot{pane, collapsed, menu};
    slots_.append(slot);
    // Rebuilt on each opening, so entries follow the buttons' current state.
    connect(menu, &QMenu::aboutToShow, this, [this, slot] { fillMenu(slot); });
    fit();
    return pane;
}

QList<RibbonPane*> RibbonTab::panes() const {
    QList<RibbonPane*> list;
    for (const Slot& s : slots_)
        list.append(s.pane);
    return list;
}

RibbonButton* RibbonTab::collapsedButton(const RibbonPane* pane) const {
    for (const Slot& s : slots_)
        if (s.pane == pane)
            return s.collapsed;
    return nullptr;
}

bool RibbonTab::isCollapsed(const RibbonPane* pane) const {
    const RibbonButton* b = collapsedButton(pane);
    // isHidden reads the explicit hide flag, so the answer holds while the whole tab is off
    // screen.
    return b && !b->parentWidget()->isHidden();
}

// Tries collapsing the last k panes for k = 0, 1 and so on and returns the first k that fits.
// Panes of 200, 150 and 120 with 50-wide holders in 400 pixels: k = 0 needs 470, k = 1 needs 200 +
// 150 + 50 = 400, so 1. Returns n when nothing fits.
int RibbonTab::collapsedCountFor(int width) const {
    const int n = static_cast<int>(slots_.size());
    for (int k = 0; k < n; ++k) {
        int total = 0;
        for (int i = 0; i < n; ++i)
            total += i < n - k ? slots_[i].pane->sizeHint().width()
                               : slots_[i].collapsed->parentWidget()->sizeHint().width();
        if (total <= width)
            return k;
    }
    return n;
}

QSize RibbonTab::sizeHint() const {
    int total = 0;
    for (const Slot& s : slots_)
        total += s.pane->sizeHint().width();
    // The preferred width has every pane expanded.
    return QSize(total, QWidget::sizeHint().height());
}

QSize RibbonTab::minimumSizeHint() const {
    int total = 0;
    for (const Slot& s : slots_)
        total += s.collapsed->parentWidget()->sizeHint().width();
    // The minimum width has every pane collapsed.
    return QSize(total, QWidget::minimumSizeHint().height());
}

void RibbonTab::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    fit();
}

void RibbonTab::fit() {
    const int n = static_cast<int>(slots_.size());
    const int k = collapsedCountFor(width());
    for (int i = 0; i < n; ++i) {
        const Slot& s = slots_[i];
        // Panes collapse from the right end of the tab.
        const bool collapse = i >= n - k;
        // Panes already in the right state are left alone, so repeated resizes do not refill
        // menus.
        if (collapse == isCollapsed(s.pane))
            continue;
        if (collapse) {
            // The picture of the pane's first large button.
            for (RibbonButton* b : s.pane->buttons())
                if (b->buttonSize() == RibbonButton::Size::Large) {
                    s.collapsed->setIcon(b->icon());
                    break;
                }
            for (RibbonButton* b : s.pane->buttons())
                b->installEventFilter(this);
            fillMenu(s);
        }
        s.pane->setVisible(!collapse);
        s.collapsed->parentWidget()->setVisible(collapse);
    }
}

void RibbonTab::fillMenu(const Slot& slot) {
    QMenu* menu = slot.menu;
    // An open, already filled menu is not rebuilt under the user.
    if (menu->isVisible() && !menu->actions().isEmpty())
        return;
    menu->clear();
    for (RibbonButton* b : slot.pane->buttons()) {
        const QString caption = b->caption().trimmed();
        QMenu* sub = b->hasDropDownPart() ? b->ribbonMenu() : nullptr;
        // An untitled submenu takes the button's caption, so its entry has a label.
        if (sub && sub->title().isEmpty())
            sub->setTitle(caption);
        // Plain and split buttons get a command entry; a drop-down gets only its submenu.
        // Triggering the entry clicks the button, so the button's own handlers run.
        if (!sub || b->kind() == RibbonButton::Kind::Split) {
            QAction* command = menu->addAction(b->icon(), caption);
            command->setObjectName(b->objectName());
            command->setEnabled(b->isEnabled());
            connect(command, &QAction::triggered, b, &QAbstractButton::click);
        }
        if (sub) {
            QAction* more = menu->addMenu(sub);
            if (b->kind() == RibbonButton::Kind::DropDown)
                more->setIcon(b->icon());
            more->setEnabled(b->isEnabled());
        }
    }
}

bool RibbonTab::eventFilter(QObject* watched, QEvent* event) {
    // A button of a collapsed pane changed its enabled state: its menu is refilled so entries
    // match.
    if (event->type() == QEvent::EnabledChange)
        for (const Slot& s : slots_)
            if (watched->parent() == s.pane && isCollapsed(s.pane))
                fillMenu(s);
    return QWidget::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------------------
// RibbonTabBar

RibbonTabBar::RibbonTabBar(QWidget* parent) : QTabBar(parent) {
    setDrawBase(false);
    setExpanding(false);
    setDocumentMode(true);
    setUsesScrollButtons(false);
    setElideMode(Qt::ElideNone);
    setFocusPolicy(Qt::NoFocus);
    setMouseTracking(true);
    setFixedHeight(kHeight);
}

QSize RibbonTabBar::tabSizeHint(int index) const {
    // Each tab is its text plus 8 pixels, with no style margins.
    return QSize(fontMetrics().horizontalAdvance(tabText(index)) + 8, kHeight);
}

void RibbonTabBar::mouseMoveEvent(QMouseEvent* event) {
    const int hover = tabAt(event->position().toPoint());
    if (hover != hoverIndex_) {
        hoverIndex_ = hover;
        update();
    }
    QTabBar::mouseMoveEvent(event);
}

void RibbonTabBar::leaveEvent(QEvent* event) {
    hoverIndex_ = -1;
    update();
    QTabBar::leaveEvent(event);
}

void RibbonTabBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPalette& pal = palette();
    for (int i = 0; i < count(); ++i) {
        const QRect r = tabRect(i);
        if (i == currentIndex()) {
            // The current tab opens into the pane area below it: no bottom edge.
            const QRectF box = QRectF(r).adjusted(0.5, 2.5, -0.5, 0);
            const qreal radius = 3;
            QPainterPath outline;
            // The outline is open at the bottom and reaches one pixel below the box; its fill
            // covers the border line Ribbon draws along the bar's last row, so the current tab
            // opens into the panes.
            outline.moveTo(box.left(), box.bottom() + 1);
            outline.lineTo(box.left(), box.top() + radius);
            outline.quadTo(box.topLeft(), QPointF(box.left() + radius, box.top()));
            outline.lineTo(box.right() - radius, box.top());
            outline.quadTo(box.topRight(), QPointF(box.right(), box.top() + radius));
            outline.lineTo(box.right(), box.bottom() + 1);
            p.fillPath(outline, Ribbon::paneBackground(pal));
            p.setPen(Ribbon::borderColor(pal));
            p.drawPath(outline);
        } else if (i == hoverIndex_) {
            QPainterPath hover;
            hover.addRoundedRect(QRectF(r).adjusted(1, 3, -1, -2), 3, 3);
            p.fillPath(hover, withAlpha(pal.color(QPalette::Highlight), 30));
        }
        p.setPen(pal.color(QPalette::WindowText));
        // Moved down 2 pixels to centre in the current tab's lowered box.
        p.drawText(r.adjusted(0, 2, 0, 0), Qt::AlignCenter, tabText(i));
    }
}

// ---------------------------------------------------------------------------------------
// Ribbon

Ribbon::Ribbon(QWidget* parent) : QWidget(parent) {
    InstallRibbonAccessibility();
    setFixedHeight(kHeight);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // A little smaller than the window's text, like the captions of a toolbar, so
    // the Home tab fits a window of the designed width.
    QFont small = font();
    // A font set in pixels has no point size, so its pixel size is scaled instead, never below 1:
    // 13 pixels become 11.
    if (small.pointSizeF() > 0)
        small.setPointSizeF(small.pointSizeF() * 0.9);
    else
        small.setPixelSize(qMax(1, small.pixelSize() * 9 / 10));
    setFont(small);
    // No layout: the tabs keep their natural width and a narrow window clips them,
    // instead of the ribbon's contents setting the window's minimum width.
    bar_ = new RibbonTabBar(this);
    pages_ = new QStackedWidget(this);
    // addTab adds page and tab in the same order, so their indices match.
    connect(bar_, &QTabBar::currentChanged, pages_, &QStackedWidget::setCurrentIndex);
}

QSize Ribbon::sizeHint() const {
    // Plus 4 for the bar's x offset in placeChildren.
    int width = bar_->sizeHint().width() + 4;
    for (int i = 0; i < tabCount(); ++i)
        width = qMax(width, tab(i)->sizeHint().width());
    return QSize(width, kHeight);
}

QSize Ribbon::minimumSizeHint() const {
    int width = bar_->sizeHint().width() + 4;
    for (int i = 0; i < tabCount(); ++i)
        width = qMax(width, tab(i)->minimumSizeHint().width());
    return QSize(width, kHeight);
}

void Ribbon::placeChildren() {
    bar_->setGeometry(4, 0, bar_->sizeHint().width(), RibbonTabBar::kHeight);
    const int top = RibbonTabBar::kHeight;
    // The pages fill the rest; resizing a RibbonTab there runs its fit.
    pages_->setGeometry(0, top, width(), height() - top);
}

void Ribbon::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeChildren();
}

bool Ribbon::event(QEvent* event) {
    // A tab, pane or button was added or changed its size.
    if (event->type() == QEvent::LayoutRequest)
        placeChildren();
    return QWidget::event(event);
}

RibbonTab* Ribbon::addTab(const QString& caption) {
    // The page exists before the tab: adding the first tab emits currentChanged, and
    // setCurrentIndex must find it.
    auto* tab = new RibbonTab(caption, pages_);
    pages_->addWidget(tab);
    const int index = bar_->addTab(caption);
    bar_->setAccessibleTabName(index, caption);
    placeChildren();
    return tab;
}

int Ribbon::tabCount() const {
    return pages_->count();
}

RibbonTab* Ribbon::tab(int index) const {
    return qobject_cast<RibbonTab*>(pages_->widget(index));
}

int Ribbon::currentIndex() const {
    return bar_->currentIndex();
}

void Ribbon::setCurrentIndex(int index) {
    bar_->setCurrentIndex(index);
}

QTabBar* Ribbon::tabBar() const {
    return bar_;
}

RibbonButton* Ribbon::button(const QString& objectName) const {
    // An empty name would match any button, so it finds none instead.
    if (objectName.isEmpty())
        return nullptr;
    return pages_->findChild<RibbonButton*>(objectName);
}

QColor Ribbon::paneBackground(const QPalette& palette) {
    return RibbonPaneBackground(palette);
}

QColor Ribbon::borderColor(const QPalette& palette) {
    // The border lies 45% of the way from the window colour to the dark one.
    return mix(palette.color(QPalette::Window), palette.color(QPalette::Dark), 0.45);
}

void Ribbon::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QPalette& pal = palette();
    // The divider is the tab bar's last row; the current tab paints over it.
    const int line = RibbonTabBar::kHeight - 1;
    p.fillRect(QRect(0, 0, width(), line + 1), pal.color(QPalette::Window));
    p.fillRect(QRect(0, line + 1, width(), height() - line - 1), paneBackground(pal));
    p.setPen(borderColor(pal));
    p.drawLine(0, line, width() - 1, line);
    // A bottom line closes the pane area.
    p.drawLine(0, height() - 1, width() - 1, height() - 1);
}

} // namespace tavolin
