#include "documents/tabstrip.h"

#include "documents/icons.h"

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QProxyStyle>
#include <QSignalBlocker>
#include <QStyleFactory>
#include <QStyleOptionTab>
#include <QToolButton>
#include <algorithm>

namespace tavolin {

namespace {

int rightEdge(const QRect& r) {
    return r.x() + r.width();
}

// The tab bar's style: the platform's, except that the active tab's label is left
// without its text (the bar draws it in bold itself), captions are shown literally
// (an "&" in a file name is not a mnemonic), and the tab under the pointer is lit.
class TabStripStyle : public QProxyStyle {
public:
    explicit TabStripStyle(QStyle* base) : QProxyStyle(base) {}

    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override {
        const auto* tab = qstyleoption_cast<const QStyleOptionTab*>(option);
        if (element == CE_TabBarTabLabel && tab) {
            QStyleOptionTab copy(*tab);
            if (tab->state & State_Selected)
                copy.text.clear();
            else
                copy.text.replace(QLatin1Char('&'), QLatin1String("&&"));
            QProxyStyle::drawControl(element, &copy, painter, widget);
            return;
        }
        QProxyStyle::drawControl(element, option, painter, widget);
        if (element == CE_TabBarTabShape && tab && (tab->state & State_MouseOver) &&
            (tab->state & State_Enabled) && !(tab->state & State_Selected)) {
            QColor hover = tab->palette.color(QPalette::Highlight);
            hover.setAlpha(28);
            painter->save();
            painter->setRenderHint(QPainter::Antialiasing);
            QPainterPath path;
            path.addRoundedRect(QRectF(tab->rect).adjusted(2, 3, -2, -1), 3, 3);
            painter->fillPath(path, hover);
            painter->restore();
        }
    }
};

QStyle* applicationStyleCopy() {
    // A separate instance of the application's style, so the proxy never changes
    // how other widgets are drawn. Null falls back to QProxyStyle's default.
    return QStyleFactory::create(QApplication::style()->name());
}

} // namespace

// ---------------------------------------------------------------------------------------
// TabStripBar

TabStripBar::TabStripBar(QWidget* parent)
    : QTabBar(parent), closeGlyph_(AppIcon(QStringLiteral("tab-close"))) {
    auto* style = new TabStripStyle(applicationStyleCopy());
    style->setParent(this);
    setStyle(style);
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_Hover);
    setMouseTracking(true);
    setAcceptDrops(false);
    setElideMode(Qt::ElideNone);
    setUsesScrollButtons(true);
    setExpanding(false);
    setIconSize(QSize(16, 16));
}

QSize TabStripBar::tabSizeHint(int index) const {
    // The platform's size of a tab follows from its caption and icon, the font and the
    // style (changeEvent forgets the sizes when those change), and for some styles
    // from whether it stands at an end or is the active one.
    const int where = (tabIcon(index).isNull() ? 1 : 0) | (index == 0 ? 2 : 0) |
                      (index == count() - 1 ? 4 : 0) | (index == currentIndex() ? 8 : 0);
    const QString key = tabText(index) + QChar(char16_t(where));
    if (const auto it = sizeHints_.constFind(key); it != sizeHints_.cend())
        return *it;
    if (sizeHints_.size() > 2 * count() + 64)
        sizeHints_.clear(); // captions that are gone
    QSize s = QTabBar::tabSizeHint(index);
    s.setHeight(kTabHeight);
    sizeHints_.insert(key, s);
    return s;
}

void TabStripBar::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        sizeHints_.clear();
    QTabBar::changeEvent(event);
}

QSize TabStripBar::minimumTabSizeHint(int index) const {
    return tabSizeHint(index);
}

QRect TabStripBar::closeGlyphRect(int index) const {
    const QRect r = tabRect(index);
    if (!r.isValid())
        return {};
    const int top = r.top() + (index == currentIndex() ? 7 : 9);
    return QRect(rightEdge(r) - 21, top, kGlyphSize, kGlyphSize);
}

QRect TabStripBar::closeHitBox(int index) const {
    const QRect r = tabRect(index);
    if (!r.isValid())
        return {};
    return QRect(QPoint(rightEdge(r) - 22, r.top() + 5), QSize(15, 17));
}

QPoint TabStripBar::boldCaptionPos(int index, int textWidth) const {
    const QRect r = tabRect(index);
    return QPoint(rightEdge(r) - textWidth - 39, r.top() + 7);
}

QString TabStripBar::boldCaptionText(const QString& caption) {
    return QLatin1Char(' ') + caption.trimmed() + QLatin1Char(' ');
}

QFont TabStripBar::boldCaptionFont() const {
    QFont f = font();
    f.setPointSize(kBoldPointSize);
    f.setBold(true);
    return f;
}

bool TabStripBar::inTabRow(const QPoint& pos) const {
    const QWidget* host = parentWidget();
    const int left = host ? -x() : 0;
    const int width = host ? host->width() : this->width();
    return pos.y() >= 0 && pos.y() < height() && pos.x() >= left && pos.x() < left + width;
}

void TabStripBar::paintBoldCaption(QPainter& p, int index) const {
    const QString text = boldCaptionText(tabText(index));
    const QFont f = boldCaptionFont();
    const QFontMetrics fm(f);
    const QSize size(fm.horizontalAdvance(text), fm.height());
    if (size.isEmpty())
        return;
    // Rendered on its own image exactly as large as the text, then copied into place.
    const qreal dpr = devicePixelRatioF();
    QImage image(size * dpr, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    image.fill(Qt::transparent);
    {
        QPainter ip(&image);
        ip.setFont(f);
        const QColor custom = tabTextColor(index);
        ip.setPen(custom.isValid() ? custom : palette().color(QPalette::WindowText));
        ip.drawText(QRect(QPoint(0, 0), size), Qt::AlignLeft | Qt::AlignVCenter, text);
    }
    p.drawImage(boldCaptionPos(index, size.width()), image);
}

int TabStripBar::firstTabInView() const {
    // Tabs stand left to right, so the first whose right edge is in view is found by
    // halving.
    int lo = 0;
    int hi = count();
    while (lo < hi) {
        const int mid = lo + (hi - lo) / 2;
        if (rightEdge(tabRect(mid)) > 0)
            hi = mid;
        else
            lo = mid + 1;
    }
    return lo;
}

QRect TabStripBar::tabArea() const {
    const auto buttons = findChildren<QToolButton*>(Qt::FindDirectChildrenOnly);
    if (std::none_of(buttons.cbegin(), buttons.cend(),
                     [](QToolButton* b) { return b->isVisible(); }))
        return rect();
    QStyleOption opt;
    opt.initFrom(this);
    const QRect left = style()->subElementRect(QStyle::SE_TabBarScrollLeftButton, &opt, this);
    const QRect right = style()->subElementRect(QStyle::SE_TabBarScrollRightButton, &opt, this);
    const bool leftOnLeft = left.x() < width() / 2;
    const bool rightOnLeft = right.x() < width() / 2;
    if (leftOnLeft && rightOnLeft)
        return QRect(rightEdge(right), 0, width() - rightEdge(right), height());
    if (!leftOnLeft && !rightOnLeft)
        return QRect(0, 0, left.x(), height());
    return QRect(rightEdge(left), 0, right.x() - rightEdge(left), height());
}

void TabStripBar::paintTabs(QPainter& p) {
    // As QTabBar paints, except that only the tabs in view are looked at: with
    // hundreds of tabs, preparing every tab for every paint cost more than the rest
    // of the window's paint.
    const int n = count();
    QStyleOptionTabBarBase base;
    base.initFrom(this);
    base.shape = shape();
    base.documentMode = documentMode();
    if (n > 0)
        base.tabBarRect = tabRect(0) | tabRect(n - 1);
    const int selected = currentIndex();
    base.selectedTabRect = tabRect(selected);
    if (drawBase()) {
        QStyleOptionTab overlapOpt;
        overlapOpt.shape = shape();
        const int overlap = style()->pixelMetric(QStyle::PM_TabBarBaseOverlap, &overlapOpt, this);
        if (parentWidget() && overlap > 0)
            base.rect = QRect(0, height() - overlap, width(), overlap);
        style()->drawPrimitive(QStyle::PE_FrameTabBarBase, &base, &p, this);
    }
    const QRect area = tabArea();
    if (area != rect())
        p.setClipRegion(QRegion(area));
    const int first = firstTabInView();
    int last = first;
    for (int i = first; i < n && tabRect(i).x() <= width(); ++i) {
        last = i;
        if (i == selected || !isTabVisible(i))
            continue;
        QStyleOptionTab tab;
        initStyleOption(&tab, i);
        if (!(tab.state & QStyle::State_Enabled))
            tab.palette.setCurrentColorGroup(QPalette::Disabled);
        style()->drawControl(QStyle::CE_TabBarTab, &tab, &p, this);
    }
    if (selected >= 0 && selected >= first && selected <= last) {
        QStyleOptionTab tab;
        initStyleOption(&tab, selected);
        style()->drawControl(QStyle::CE_TabBarTab, &tab, &p, this);
    }
    // Tabs cut off at either side of the area are marked as the style marks them.
    if (area != rect() && n > 0) {
        const auto tear = [&](int index, QStyle::SubElement where, QStyle::PrimitiveElement what) {
            QStyleOptionTab tab;
            initStyleOption(&tab, index);
            tab.rect = rect();
            tab.rect = style()->subElementRect(where, &tab, this);
            style()->drawPrimitive(what, &tab, &p, this);
        };
        p.setClipping(false);
        if (tabRect(0).x() < area.x())
            tear(std::min(first, n - 1), QStyle::SE_TabBarTearIndicatorLeft,
                 QStyle::PE_IndicatorTabTearLeft);
        if (rightEdge(tabRect(n - 1)) > rightEdge(area))
            tear(last, QStyle::SE_TabBarTearIndicatorRight, QStyle::PE_IndicatorTabTearRight);
    }
}

void TabStripBar::paintEvent(QPaintEvent* event) {
    if (shape() != QTabBar::RoundedNorth) {
        QTabBar::paintEvent(event);
    } else {
        QPainter p(this);
        paintTabs(p);
    }
    QPainter p(this);
    const QPixmap glyph = closeGlyph_.pixmap(QSize(kGlyphSize, kGlyphSize), devicePixelRatioF());
    for (int i = firstTabInView(); i < count() && tabRect(i).x() <= width(); ++i) {
        p.drawPixmap(closeGlyphRect(i).topLeft(), glyph);
        if (i == currentIndex())
            paintBoldCaption(p, i);
    }
}

void TabStripBar::mousePressEvent(QMouseEvent* event) {
    QTabBar::mousePressEvent(event);
    const QPoint pos = event->position().toPoint();
    if (event->button() == Qt::LeftButton) {
        dragArmed_ = tabAt(pos) >= 0;
        pressPos_ = pos;
        return;
    }
    // Keep the release for this bar (a middle click closes the tab under it).
    event->accept();
    emit focusEditorRequested();
}

void TabStripBar::mouseMoveEvent(QMouseEvent* event) {
    QTabBar::mouseMoveEvent(event);
    if (!dragArmed_ || !(event->buttons() & Qt::LeftButton))
        return;
    const QPoint moved = event->position().toPoint() - pressPos_;
    if (!dragging_ && moved.manhattanLength() >= QApplication::startDragDistance()) {
        dragging_ = true;
        setCursor(Qt::DragMoveCursor);
    }
}

void TabStripBar::endDrag() {
    if (dragging_)
        unsetCursor();
    dragArmed_ = false;
    dragging_ = false;
}

void TabStripBar::mouseReleaseEvent(QMouseEvent* event) {
    QTabBar::mouseReleaseEvent(event);
    const QPoint pos = event->position().toPoint();
    switch (event->button()) {
    case Qt::LeftButton: {
        const bool wasDragging = dragging_;
        endDrag();
        if (wasDragging) {
            if (inTabRow(pos))
                emit activeTabDropped(tabAt(pos));
        } else if (closeHitBox(currentIndex()).contains(pos)) {
            emit closeRequested(currentIndex());
        }
        break;
    }
    case Qt::MiddleButton: {
        event->accept();
        const int index = tabAt(pos);
        if (index >= 0)
            emit closeRequested(index);
        break;
    }
    default:
        event->accept();
        break;
    }
}

// ---------------------------------------------------------------------------------------
// TabStrip

TabStrip::TabStrip(QWidget* parent)
    : QTabWidget(parent), bar_(new TabStripBar(this)),
      documentIcon_(AppIcon(QStringLiteral("tab-document"))) {
    setTabBar(bar_);
    setFocusPolicy(Qt::NoFocus);
    setAcceptDrops(false);
    connect(bar_, &TabStripBar::closeRequested, this, &TabStrip::closeRequested);
    connect(bar_, &TabStripBar::focusEditorRequested, this, &TabStrip::focusEditorRequested);
    connect(bar_, &TabStripBar::activeTabDropped, this, &TabStrip::dropActiveTab);
}

void TabStrip::tabInserted(int index) {
    QTabWidget::tabInserted(index);
    // A page's updates are on only while it is shown. Each change of the shown page
    // turns the updates of the page stack off and on again, which visits every widget
    // under it whose updates are on: with hundreds of documents that walk was most of
    // the cost of adding or switching a tab.
    QWidget* page = widget(index);
    page->installEventFilter(this);
    if (page != currentWidget())
        page->setUpdatesEnabled(false);
    // Setting an icon lays all tabs out again: only a tab added without one gets it.
    if (tabIcon(index).isNull())
        setTabIcon(index, documentIcon_);
}

bool TabStrip::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::ShowToParent || event->type() == QEvent::HideToParent)
        if (auto* page = qobject_cast<QWidget*>(watched))
            page->setUpdatesEnabled(event->type() == QEvent::ShowToParent);
    return QTabWidget::eventFilter(watched, event);
}

void TabStrip::activateNext() {
    const int n = count();
    if (n == 0)
        return;
    const int current = currentIndex();
    setCurrentIndex(current >= n - 1 ? 0 : current + 1);
    emit tabSwitched();
}

void TabStrip::activatePrevious() {
    const int n = count();
    if (n == 0)
        return;
    const int current = currentIndex();
    setCurrentIndex(current <= 0 ? n - 1 : current - 1);
    emit tabSwitched();
}

void TabStrip::moveTab(int from, int to) {
    const int n = count();
    if (from == to || from < 0 || to < 0 || from >= n || to >= n)
        return;
    {
        // QTabWidget moves the page along with the tab. The active document stays the
        // same, only its position changes, so the change of currentIndex() this causes
        // is not reported as a tab switch.
        const QSignalBlocker quiet(this);
        bar_->moveTab(from, to);
    }
    emit tabMoved(from, to);
}

void TabStrip::dropActiveTab(int target) {
    const int from = currentIndex();
    if (from >= 0)
        moveTab(from, target < 0 ? count() - 1 : target);
    emit focusEditorRequested();
}

} // namespace tavolin
