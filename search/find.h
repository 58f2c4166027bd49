// TfFind: the find and replace tool window. It holds the search text, the
// replacement, the options and the buttons; the main window binds the buttons to its
// handlers the first time it opens the window.
#pragma once

#include <QDialog>
#include <QString>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace tavolin {

// What the window asks for: its texts and options, compared as a whole.
struct FindSettings {
    QString find, replacement;
    bool matchCase = false, wholeWord = false, fromPosition = false, inSelection = false,
         regex = false, allDocuments = false, upward = false;
    bool operator==(const FindSettings&) const = default;
};

class TfFind : public QDialog {
    Q_OBJECT
public:
    explicit TfFind(QWidget* parent = nullptr);

    QLabel* findLabel = nullptr;
    QLineEdit* txFind = nullptr;
    QPushButton* btnFind = nullptr;
    QPushButton* btnUp = nullptr;
    QCheckBox* chReplace = nullptr;
    QLineEdit* txReplace = nullptr;
    QGroupBox* GroupBox1 = nullptr;
    QCheckBox* chCase = nullptr;
    QCheckBox* chWhole = nullptr;
    QCheckBox* chPos = nullptr;
    QCheckBox* chSelected = nullptr;
    QCheckBox* chRegex = nullptr;   // the search text is a regular expression
    QCheckBox* chAllDocs = nullptr; // every open document; excludes chSelected
    QPushButton* btnReplace = nullptr;
    QPushButton* btnReplaceAll = nullptr;
    QPushButton* btnCount = nullptr;
    QLabel* lblCount = nullptr;
    QPushButton* btnClose = nullptr;

    bool HandlersBound = false;
    int SavedTop = 0;
    int SavedLeft = 0;

    // Shows the window: first centred on the owner, afterwards where it was last.
    void ShowNear(QWidget* owner);
    // The mode switch, run when chReplace changes.
    void chReplaceChange();
    void btnCloseClick();
    // The texts and options now; the direction is the caller's.
    FindSettings Settings(bool upward) const;
    // The button Enter presses.
    QPushButton* DefaultButton() const;

    // Places the controls by the font's metrics: the designed places where the font
    // fits in them, more room where it needs it.
    void LayOut();

protected:
    bool event(QEvent* e) override;
    void changeEvent(QEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void reject() override;

private:
    void FormCreate();
    void FormActivate();
    bool placed_ = false;
};

} // namespace tavolin
