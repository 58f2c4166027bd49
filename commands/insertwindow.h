// TfInsert: the tool window of "Repeat text". It stays on top beside the editor and
// keeps its text, count and place between uses; its Insert button asks the main
// window to insert.
#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

namespace tavolin {

class TfInsert : public QDialog {
    Q_OBJECT
public:
    explicit TfInsert(QWidget* owner);

    QLabel* textLabel = nullptr;
    QLineEdit* txtText = nullptr;
    QLabel* repeatLabel = nullptr;
    QSpinBox* txtNum = nullptr;
    QPushButton* btnInsert = nullptr;
    QPushButton* btnClose = nullptr;
    bool HandlersBound = false;

    // Shows the window: centred on its owner the first time, where it was after that.
    void ShowBesideOwner();
    // The text to insert: the field's text repeated the field's number of times.
    QString RepeatedText() const;

signals:
    void insertRequested();

protected:
    void showEvent(QShowEvent* e) override;

private:
    bool placed_ = false;
};

} // namespace tavolin
