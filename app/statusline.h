// The status line under the tabs. From the left: the document's figures, the progress
// bar of long work, the fields added with addField, and the encoding link at the right
// end. Nothing is ever shown cut: when the line is too narrow the figures drop their
// last fields whole ("Zoom: 100%" before "Selected: 0"), then added fields hide whole,
// the one farthest from the encoding link first. The figures always keep their first
// field's room, and the encoding link always shows.
//
// A field is any widget (a label, a link). Its owner never calls setVisible on it:
// setFieldShown says whether it has something to show, and the line shows it when it
// also has room. A change of its text lays the line out again by itself.
#pragma once

#include <QFrame>
#include <QLabel>
#include <QList>

class QHBoxLayout;
class QProgressBar;

namespace tavolin {

// The figures' text, "  Line: 1   |   Col: 1   |   ...". Its text() is always the
// whole text (what a screen reader reads); it paints the leading fields that fit.
class StatusFigures : public QLabel {
    Q_OBJECT
public:
    explicit StatusFigures(QWidget* parent = nullptr);
    // The leading whole fields of the text that fit in `width` pixels of this font.
    QString shownText(int width) const;
    // What is painted now.
    QString shownText() const { return shownText(contentsRect().width()); }
    // The width of the first field: the room the figures keep.
    int firstFieldWidth() const;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* e) override;
};

class StatusLine : public QFrame {
    Q_OBJECT
public:
    explicit StatusLine(QWidget* parent = nullptr);

    StatusFigures* figures() const { return figures_; }
    QProgressBar* progressBar() const { return progress_; }
    // Puts the encoding link at the right end (once, when the window is built).
    void setEncodingLink(QLabel* link);

    // Adds a field left of the encoding link and of the fields added before it; the
    // line owns it from now on. It starts not shown.
    void addField(QWidget* field);
    void setFieldShown(QWidget* field, bool shown);
    // Whether the field has something to show (it may still have no room).
    bool fieldWanted(QWidget* field) const;

    // Shows the progress bar at a percentage; below zero hides it.
    void showProgress(int percent);

protected:
    void resizeEvent(QResizeEvent* e) override;
    bool event(QEvent* e) override;

private:
    // Decides which added fields have room.
    void fitFields();

    struct Field {
        QWidget* widget;
        bool wanted;
    };
    QHBoxLayout* row_ = nullptr;
    StatusFigures* figures_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QLabel* link_ = nullptr;
    QList<Field> fields_; // in the order added: nearest the link first
    bool fitting_ = false;
};

} // namespace tavolin
