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

} // namespace tavolin
