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
    QSize s = QTabBar::tabSizeHint(index);
    s.setHeight(kTabHeight);
    return s;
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

void TabStripBar::paintEvent(QPaintEvent* event) {
    QTabBar::paintEvent(event);
    QPainter p(this);
    const QPixmap glyph = closeGlyph_.pixmap(QSize(kGlyphSize, kGlyphSize), devicePixelRatioF());
    for (int i = 0; i < count(); ++i) {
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
    setTabIcon(index, documentIcon_);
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
