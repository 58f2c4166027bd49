// TfAbout: the about box.
#pragma once

#include <QDialog>

class QLabel;

namespace tavolin {

inline const QString kWebSite = QStringLiteral("https://tavolin.org");

class TfAbout : public QDialog {
    Q_OBJECT
public:
    explicit TfAbout(QWidget* parent = nullptr);
    // Shows the box modally, centred on the given window, with no control focused.
    void showCentredOn(QWidget* window);
    QLabel* webLink() const { return link_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QLabel* icon_ = nullptr;
    QLabel* link_ = nullptr;
};

} // namespace tavolin
