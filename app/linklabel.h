// A label that works as a link (the encoding link of the status line). Assistive
// technology reads its text as its name and can press it.
#pragma once

#include <QLabel>

namespace tavolin {

class LinkLabel : public QLabel {
    Q_OBJECT
public:
    explicit LinkLabel(const QString& text, QWidget* parent = nullptr);

signals:
    // Assistive technology pressed the link (from the event loop, after the request
    // was answered).
    void pressed();
};

// Gives the status line its colours for the application's palette: the panel's
// background and text, and the link's colour and its colour under the pointer.
void ApplyStatusColors(QWidget* panel, QLabel* link);

} // namespace tavolin
