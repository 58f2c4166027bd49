// TfOptions: the options dialog. Its check boxes hold the user's options for the run;
// nothing is kept between runs.
#pragma once

#include "options/editoroptions.h"

#include <QDialog>

class QCheckBox;
class QPushButton;
class QTabWidget;

namespace tavolin {

// The five check states of the dialog.
struct OptionStates {
    UserEditorOptions editor;
    bool alwaysOnTop = false;
    bool operator==(const OptionStates&) const = default;
};

class TfOptions : public QDialog {
    Q_OBJECT
public:
    explicit TfOptions(QWidget* parent = nullptr);

    OptionStates states() const;
    void setStates(const OptionStates& states);

    // Shows the dialog modally, centred on the owner; true when "Save" closed it.
    bool execCentredOn(QWidget* owner);

    QTabWidget* optionPages = nullptr;
    QCheckBox* chWrap = nullptr;
    QCheckBox* chCarets = nullptr;
    QCheckBox* chMap = nullptr;
    QCheckBox* chLineN = nullptr;
    QCheckBox* chOntop = nullptr;
    QPushButton* btnCancel = nullptr;
    QPushButton* btnSave = nullptr;

public slots:
    // Cancel, Esc and the close box: the states the dialog was shown with come back.
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    OptionStates shownWith_;
};

} // namespace tavolin
