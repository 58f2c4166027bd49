// Ribbon: a tabbed command bar across the top of the main window. A tab holds
// captioned panes; a pane holds large buttons (32 px icon over the caption), small
// buttons (16 px icon beside the caption, stacked in up to three rows per column) and
// separators. A button can be plain, a drop-down (a click opens its menu) or a split
// button (a click runs the command, the arrow opens the menu). Disabled buttons show
// greyed icons. Every tab, pane and button carries its caption as its accessible name.
//
// The buttons never take the keyboard focus, so a command started from the ribbon
// finds the focus where the user left it (in the active editor).
#pragma once

#include <QIcon>
#include <QMenu>
#include <QPointer>
#include <QString>
#include <QTabBar>
#include <QToolButton>
#include <QWidget>

class QHBoxLayout;
class QPainter;
class QStackedWidget;
class QVBoxLayout;

namespace tavolin {

// Gives ribbon buttons their actions for assistive technology (press, open the menu).
// Every ribbon installs it; installing it again does nothing.
void InstallRibbonAccessibility();

class RibbonButton : public QToolButton {
    Q_OBJECT
public:
    enum class Size { Large, Small };
    Q_ENUM(Size)
    enum class Kind { Plain, DropDown, Split };
    Q_ENUM(Kind)

    static constexpr int kLargeHeight = 66;
    static constexpr int kSmallHeight = 22;

    RibbonButton(Size size, const QString& caption, const QIcon& icon, QWidget* parent = nullptr);

    Size buttonSize() const { return size_; }
    Kind kind() const { return kind_; }
    // A plain button keeps its menu but shows no arrow and cannot open it.
    void setKind(Kind kind);
    // The menu a drop-down or split button opens; the button does not own it.
    void setRibbonMenu(QMenu* menu);
    QMenu* ribbonMenu() const { return menu_; }
    QString caption() const { return caption_; }
    // Whether the arrow part is shown (drop-down or split with a menu).
    bool hasDropDownPart() const;
    // The arrow part of a split button, the part that opens the menu (below the caption
    // of a large button, at the right end of a small one); empty without an arrow part.
    QRect menuPartRect() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void applyKind();
    QRect arrowRect() const;
    void paintFrame(QPainter& p) const;
    void paintArrow(QPainter& p, const QRect& r) const;

    Size size_;
    Kind kind_ = Kind::Plain;
    QString caption_;
    QPointer<QMenu> menu_;
    bool menuShown_ = false;
    QPoint hoverPos_{-1, -1};
};

class RibbonPane : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxRows = 3;

    explicit RibbonPane(const QString& caption, QWidget* parent = nullptr);
    QString caption() const { return caption_; }
    RibbonButton* addLargeButton(const QString& objectName, const QString& caption,
                                 const QIcon& icon);
    // newRow: the button goes below the previous small button in the same column;
    // otherwise (or when that column is full, or the previous item was not a small
    // button) it starts a new column.
    RibbonButton* addSmallButton(const QString& objectName, const QString& caption,
                                 const QIcon& icon, bool newRow);
    void addSeparator(const QString& objectName);
    // The pane's buttons in the order they were added (left to right, top to bottom).
    const QList<RibbonButton*>& buttons() const { return buttons_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void endColumn();
    void invalidateLayouts();

    QString caption_;
    QHBoxLayout* items_;
    QVBoxLayout* column_ = nullptr; // the current column of small buttons
    int rowsInColumn_ = 0;
    QList<RibbonButton*> buttons_;
};

// A tab of the ribbon. When its panes do not fit its width, the rightmost panes
// collapse, one after the other, into large drop-down buttons with the pane's caption;
// the menu of such a button holds the pane's commands (drop-down and split buttons
// bring their menus along as submenus). Nothing is ever cut off while the collapsed
// buttons fit; the tab's minimum width is that of all panes collapsed.
class RibbonTab : public QWidget {
    Q_OBJECT
public:
    explicit RibbonTab(const QString& caption, QWidget* parent = nullptr);
    QString caption() const { return caption_; }
    RibbonPane* addPane(const QString& caption);
    QList<RibbonPane*> panes() const;
    // The drop-down button that stands for the pane while it is collapsed (hidden
    // otherwise), and whether it is collapsed now.
    RibbonButton* collapsedButton(const RibbonPane* pane) const;
    bool isCollapsed(const RibbonPane* pane) const;
    // How many panes, from the right, are collapsed to fit the given width.
    int collapsedCountFor(int width) const;

    // With every pane shown.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Slot {
        RibbonPane* pane;
        RibbonButton* collapsed;
        QMenu* menu;
    };
    void fit();
    void fillMenu(const Slot& slot);

    QString caption_;
    QHBoxLayout* panes_;
    QList<Slot> slots_;
};

// The strip of tab captions at the top of the ribbon.
class RibbonTabBar : public QTabBar {
    Q_OBJECT
public:
    static constexpr int kHeight = 24;
    explicit RibbonTabBar(QWidget* parent = nullptr);

protected:
    QSize tabSizeHint(int index) const override;
    QSize minimumTabSizeHint(int index) const override { return tabSizeHint(index); }
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    int hoverIndex_ = -1;
};

class Ribbon : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 113;
    explicit Ribbon(QWidget* parent = nullptr);
    RibbonTab* addTab(const QString& caption);
    int tabCount() const;
    RibbonTab* tab(int index) const;
    int currentIndex() const;
    void setCurrentIndex(int index);
    QTabBar* tabBar() const;
    // A button of any tab by its object name, or nullptr.
    RibbonButton* button(const QString& objectName) const;

    // Colours shared by the ribbon's parts, derived from the palette.
    static QColor paneBackground(const QPalette& palette);
    static QColor borderColor(const QPalette& palette);

    QSize sizeHint() const override;
    // What every tab needs with all its panes collapsed.
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void placeChildren();

    RibbonTabBar* bar_;
    QStackedWidget* pages_;
};

} // namespace tavolin
