// Ribbon: a tabbed command bar across the top of the main window. A tab holds
// captioned panes; a pane holds large buttons (32 px icon over the caption), small
// buttons (16 px icon beside the caption, stacked in up to three rows per column) and
// separators. A button can be plain, a drop-down (a click opens its menu) or a split
// button (a click runs the command, the arrow opens the menu). Disabled buttons show
// greyed icons. Every tab and button carries its caption as its accessible name.
#pragma once

#include <QIcon>
#include <QString>
#include <QToolButton>
#include <QWidget>

class QMenu;
class QTabBar;
class QStackedWidget;

namespace tavolin {

class RibbonButton : public QToolButton {
    Q_OBJECT
public:
    enum class Size { Large, Small };
    enum class Kind { Plain, DropDown, Split };

    RibbonButton(Size size, const QString& caption, const QIcon& icon, QWidget* parent = nullptr);

    Size size() const { return size_; }
    Kind kind() const { return kind_; }
    // A plain button keeps its menu but shows no arrow and cannot open it.
    void setKind(Kind kind);
    void setRibbonMenu(QMenu* menu); // the menu a drop-down or split button opens
    QMenu* ribbonMenu() const { return menu_; }
    QString caption() const { return text(); }
    // Whether the arrow part is shown (drop-down or split with a menu).
    bool hasDropDownPart() const;

private:
    void applyKind();
    Size size_;
    Kind kind_ = Kind::Plain;
    QMenu* menu_ = nullptr;
};

class RibbonPane : public QWidget {
    Q_OBJECT
public:
    explicit RibbonPane(const QString& caption, QWidget* parent = nullptr);
    QString caption() const { return caption_; }
    RibbonButton* addLargeButton(const QString& objectName, const QString& caption,
                                 const QIcon& icon);
    // newRow: the button goes below the previous small button in the same column;
    // otherwise it starts a new column.
    RibbonButton* addSmallButton(const QString& objectName, const QString& caption,
                                 const QIcon& icon, bool newRow);
    void addSeparator(const QString& objectName);

private:
    struct Layout;
    QString caption_;
    class QHBoxLayout* items_;
    class QVBoxLayout* column_ = nullptr; // the current column of small buttons
    int rowsInColumn_ = 0;
};

class RibbonTab : public QWidget {
    Q_OBJECT
public:
    explicit RibbonTab(const QString& caption, QWidget* parent = nullptr);
    QString caption() const { return caption_; }
    RibbonPane* addPane(const QString& caption);

private:
    QString caption_;
    class QHBoxLayout* panes_;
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
    // A button of any tab by its object name, or nullptr.
    RibbonButton* button(const QString& objectName) const;

private:
    QTabBar* bar_;
    QStackedWidget* pages_;
};

} // namespace tavolin
