// TabStrip: the row of document tabs above the editors, one tab per document.
//
// Every tab shows the small document image and, over the blank end of its caption,
// a close glyph; the active tab's caption is drawn in bold just left of the glyph.
// A left click on the active tab's glyph or a middle click on any tab asks to close
// that document; a left drag moves the active tab to the tab it is dropped on, or to
// the end when it is dropped on the empty part of the tab row. The strip decides
// nothing about documents itself: it reports requests through its signals and the
// main window acts on them.
//
// Geometry helpers work in the coordinates of the tab bar (tabBar()), from the
// rectangle of a tab with its right edge taken as left + width.
#pragma once

#include <QHash>
#include <QIcon>
#include <QPoint>
#include <QRect>
#include <QTabBar>
#include <QTabWidget>

class QPainter;

namespace tavolin {

class TabStripBar : public QTabBar {
    Q_OBJECT
public:
    static constexpr int kTabHeight = 30;
    static constexpr int kGlyphSize = 13;
    static constexpr int kBoldPointSize = 8;

    explicit TabStripBar(QWidget* parent = nullptr);

    QRect closeGlyphRect(int index) const;
    QRect closeHitBox(int index) const;
    QPoint boldCaptionPos(int index, int textWidth) const;
    // The text drawn in bold for a caption: one space, the caption without its
    // leading and trailing spaces, one space.
    static QString boldCaptionText(const QString& caption);
    // The bold font of the active caption, derived from the tab bar's font.
    QFont boldCaptionFont() const;
    // Whether a point lies in the tab row: the band of the tabs across the whole
    // width of the tab strip, including the empty part right of the last tab.
    bool inTabRow(const QPoint& pos) const;

signals:
    void closeRequested(int index);
    void focusEditorRequested();
    // A drag of the active tab ended in the tab row, over tab `target` or over no tab
    // (-1).
    void activeTabDropped(int target);

protected:
    QSize tabSizeHint(int index) const override;
    QSize minimumTabSizeHint(int index) const override;
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void paintBoldCaption(QPainter& p, int index) const;
    void paintTabs(QPainter& p);
    void endDrag();
    // The first tab that reaches into the bar from the left; count() when none does.
    int firstTabInView() const;
    // The part of the bar the tabs show in: all of it, or the part beside the scroll
    // buttons while they are shown.
    QRect tabArea() const;

    QIcon closeGlyph_;
    // The size of a tab by its caption, whether it has an icon and whether it stands
    // first or last: laying out the bar asks for every tab's size, at every tab added.
    mutable QHash<QString, QSize> sizeHints_;
    QPoint pressPos_;
    bool dragArmed_ = false; // a left press on a tab, not yet moved far enough
    bool dragging_ = false;
};

class TabStrip : public QTabWidget {
    Q_OBJECT
public:
    explicit TabStrip(QWidget* parent = nullptr);

    TabStripBar* stripBar() const { return bar_; }
    QRect closeGlyphRect(int index) const { return bar_->closeGlyphRect(index); }
    QRect closeHitBox(int index) const { return bar_->closeHitBox(index); }
    QPoint boldCaptionPos(int index, int textWidth) const {
        return bar_->boldCaptionPos(index, textWidth);
    }

    // The next tab, from the last to the first; then tabSwitched().
    void activateNext();
    // The previous tab, from the first to the last; then tabSwitched().
    void activatePrevious();
    // Moves tab `from` (its page along with it) to position `to`, then emits
    // tabMoved(from, to). Out-of-range positions and from == to do nothing.
    void moveTab(int from, int to);

signals:
    // The user asked to close the document of tab `index`.
    void closeRequested(int index);
    // The active editor should take the keyboard focus (after a non-left press and
    // after a drop).
    void focusEditorRequested();
    // Tab `from` now stands at position `to`; its page has already moved.
    void tabMoved(int from, int to);
    // The active tab was changed by activateNext() or activatePrevious().
    void tabSwitched();

protected:
    void tabInserted(int index) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void dropActiveTab(int target);

    TabStripBar* bar_;
    QIcon documentIcon_;
};

} // namespace tavolin
