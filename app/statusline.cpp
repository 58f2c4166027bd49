/*
 * StatusFigures paints only the whole leading fields of its text that fit its width. StatusLine
 * runs fitFields after every change of width, progress, wanted state or layout request to decide
 * which added fields get room. fitFields takes the line's inner width, subtracts the figures'
 * first field, the link and a visible progress bar, then walks the fields in the order added,
 * giving each its width plus spacing while room lasts. Every field sits in the layout just before
 * a spacer whose width follows the field's visibility, so a hidden field leaves no gap.
 */
#include "app/statusline.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QProgressBar>
#include <QStyle>
#include <QStyleOption>

namespace tavolin {

namespace {

// shownText cuts the figures' text only here, so a field is never painted in part.
const QString kSeparator = QStringLiteral("   |   ");
// fitFields counts this gap into each field's need and into the link's room.
constexpr int kSpacing = 12;

} // namespace

StatusFigures::StatusFigures(QWidget* parent) : QLabel(parent) {
    setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // An Ignored horizontal policy lets the layout give the figures any width, whatever their
    // text's size hint; the cutting happens when painting.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

QString StatusFigures::shownText(int width) const {
    const QFontMetrics fm(font());
    const QString all = text();
    if (fm.horizontalAdvance(all) <= width)
        return all;
    // The longest run of leading fields that fits.
    QString best;
    // Each separator ends a candidate prefix, and the loop stops at the first one too wide: for "A
    // |   B   |   C" where only "A   |   B" fits, that prefix is returned. If not even the first
    // field fits, the result is empty.
    for (qsizetype at = all.indexOf(kSeparator); at >= 0; at = all.indexOf(kSeparator, at + 1)) {
        const QString part = all.left(at);
        if (fm.horizontalAdvance(part) > width)
            break;
        best = part;
    }
    return best;
}

int StatusFigures::firstFieldWidth() const {
    const QString all = text();
    const qsizetype at = all.indexOf(kSeparator);
    // Without a separator the whole text is the first field; both margins are added so the
    // reserved room matches what is painted.
    return QFontMetrics(font()).horizontalAdvance(at < 0 ? all : all.left(at)) + 2 * margin();
}

QSize StatusFigures::minimumSizeHint() const {
    // A zero minimum width keeps the figures from forcing the line wider; only the label's height
    // is kept.
    return {0, QLabel::minimumSizeHint().height()};
}

void StatusFigures::paintEvent(QPaintEvent*) {
    QPainter p(this);
    QStyleOption opt;
    opt.initFrom(this);
    // Drawn in place of QLabel's painting, so only the fitting prefix shows while text() still
    // holds everything.
    style()->drawItemText(&p, contentsRect(), int(alignment()), opt.palette, isEnabled(),
                          shownText(), foregroundRole());
}

StatusLine::StatusLine(QWidget* parent) : QFrame(parent) {
    row_ = new QHBoxLayout(this);
    // The right margin of 7 is part of the width fitFields starts from.
    row_->setContentsMargins(0, 0, 7, 0);
    row_->setSpacing(0);
    figures_ = new StatusFigures(this);
    row_->addWidget(figures_, 1);
    progress_ = new QProgressBar(this);
    progress_->setRange(0, 100);
    progress_->setFixedWidth(160);
    progress_->setMaximumHeight(16);
    progress_->setAccessibleName(QStringLiteral("Progress"));
    progress_->hide();
    row_->addWidget(progress_);
}

void StatusLine::setEncodingLink(QLabel* link) {
    link_ = link;
    row_->addSpacing(kSpacing);
    row_->addWidget(link);
}

void StatusLine::addField(QWidget* field) {
    field->setParent(this);
    field->hide();
    // Left of the link, of its spacing and of the fields added before.
    const int at = row_->indexOf(progress_) + 1;
    row_->insertWidget(at, field);
    // A zero-width spacer right after each field; fitFields expects it at the field's index plus
    // one.
    row_->insertSpacing(at + 1, 0);
    fields_.append({field, false});
    fitFields();
}

void StatusLine::setFieldShown(QWidget* field, bool shown) {
    for (Field& f : fields_)
        if (f.widget == field)
            f.wanted = shown;
    fitFields();
}

bool StatusLine::fieldWanted(QWidget* field) const {
    for (const Field& f : fields_)
        if (f.widget == field)
            return f.wanted;
    return false;
}

void StatusLine::showProgress(int percent) {
    if (percent < 0) {
        progress_->hide();
    } else {
        progress_->setValue(percent);
        progress_->show();
    }
    fitFields();
}

void StatusLine::resizeEvent(QResizeEvent* e) {
    QFrame::resizeEvent(e);
    fitFields();
}

bool StatusLine::event(QEvent* e) {
    // A field's text changed, or the link's: the room left may have changed.
    if (e->type() == QEvent::LayoutRequest)
        fitFields();
    return QFrame::event(e);
}

void StatusLine::fitFields() {
    // Showing, hiding and resizing widgets below can lead back into event or resizeEvent; the flag
    // stops a second pass from starting inside this one.
    if (fitting_)
        return;
    fitting_ = true;
    const QMargins m = row_->contentsMargins();
    // Example: width 800 with margins 0 and 7, and a first field of 60, leaves 733; a link hint of
    // 90 plus 12 leaves 631; the visible 160-pixel bar leaves 471.
    int room = width() - m.left() - m.right() - figures_->firstFieldWidth();
    if (link_)
        room -= link_->sizeHint().width() + kSpacing;
    if (!progress_->isHidden())
        room -= progress_->width();
    bool changed = false;
    for (const Field& f : fields_) {
        const int need = f.widget->sizeHint().width() + kSpacing;
        // The loop does not stop at a field that misses out, so a narrower field added later can
        // still show after a wider one is hidden.
        const bool show = f.wanted && need <= room;
        if (show)
            room -= need;
        // Equal values mean the widget's visibility differs from what it should be.
        if (show == f.widget->isHidden()) {
            changed = true;
            f.widget->setVisible(show);
            // The spacing after a hidden field goes too.
            const int at = row_->indexOf(f.widget);
            if (QSpacerItem* gap = row_->itemAt(at + 1)->spacerItem())
                gap->changeSize(show ? kSpacing : 0, 0);
        }
    }
    // The layout is recomputed only when some visibility or spacer width actually changed.
    if (changed)
        row_->invalidate();
    fitting_ = false;
}

} // namespace tavolin
