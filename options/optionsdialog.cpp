/*
 * Builds the fixed-size options dialog: one tab page with four editor check boxes and one
 * application check box, plus Cancel and Save buttons wired to reject and accept. states and
 * setStates convert between the check boxes and OptionStates, in the field order of
 * UserEditorOptions followed by alwaysOnTop. Each show the program asks for records the current
 * states in shownWith_, and reject writes them back. A cancelled or closed dialog therefore leaves
 * the boxes as they were when it opened, while Save keeps what the user ticked.
 */
#include "options/optionsdialog.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QTabWidget>
#include <QVBoxLayout>

namespace tavolin {

namespace {

QLabel* boldLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    return label;
}

// The object name set from the C string matches the member field that receives the box.
QCheckBox* checkBox(const char* name, const QString& caption, QWidget* parent) {
    auto* box = new QCheckBox(caption, parent);
    box->setObjectName(QLatin1String(name));
    return box;
}

} // namespace

TfOptions::TfOptions(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("fOptions"));
    setWindowTitle(QStringLiteral("Configuration"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    setFixedSize(414, 485);

    optionPages = new QTabWidget(this);
    optionPages->setObjectName(QStringLiteral("optionPages"));
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("TabSheet1"));
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(10);
    column->addWidget(boldLabel(QStringLiteral("Editor: ________________________________"), page));
    chWrap = checkBox("chWrap", QStringLiteral("Wrap text"), page);
    chCarets = checkBox("chCarets", QStringLiteral("Multi carets"), page);
    chMap = checkBox("chMap", QStringLiteral("Show mini map"), page);
    chLineN = checkBox("chLineN", QStringLiteral("Show line numbers"), page);
    for (QCheckBox* box : {chWrap, chCarets, chMap, chLineN})
        column->addWidget(box);
    column->addSpacing(12);
    column->addWidget(boldLabel(QStringLiteral("Application: __________________________"), page));
    chOntop = checkBox("chOntop", QStringLiteral("Always on top"), page);
    column->addWidget(chOntop);
    column->addStretch(1);
    optionPages->addTab(page, QStringLiteral("   Options   "));

    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    // Cancel is not auto-default, so Enter in the dialog goes to Save, the default button.
    btnCancel->setAutoDefault(false);
    btnSave = new QPushButton(QStringLiteral("Save"), this);
    btnSave->setObjectName(QStringLiteral("btnSave"));
    btnSave->setDefault(true);
    connect(btnCancel, &QPushButton::clicked, this, &TfOptions::reject);
    connect(btnSave, &QPushButton::clicked, this, &TfOptions::accept);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnCancel);
    buttons->addWidget(btnSave);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(optionPages, 1);
    layout->addLayout(buttons);
}

OptionStates TfOptions::states() const {
    // The brace order must follow UserEditorOptions' fields (wrap, carets, mini map, line
    // numbers), then alwaysOnTop.
    return {{chWrap->isChecked(), chCarets->isChecked(), chMap->isChecked(), chLineN->isChecked()},
            chOntop->isChecked()};
}

void TfOptions::setStates(const OptionStates& states) {
    chWrap->setChecked(states.editor.wrapText);
    chCarets->setChecked(states.editor.multiCarets);
    chMap->setChecked(states.editor.showMiniMap);
    chLineN->setChecked(states.editor.showLineNumbers);
    chOntop->setChecked(states.alwaysOnTop);
}

bool TfOptions::execCentredOn(QWidget* owner) {
    if (owner) {
        const QRect frame = owner->frameGeometry();
        // Puts the dialog's centre on the centre of the owner's frame; e.g. a frame centred at
        // (600, 400) and this 414x485 dialog give a top-left of (393, 158).
        move(frame.center() - QPoint(width() / 2, height() / 2));
    }
    return exec() == QDialog::Accepted;
}

void TfOptions::showEvent(QShowEvent* event) {
    // Spontaneous shows come from the window system, such as restoring a minimized window; only a
    // show the program requested takes a new snapshot, so the states to restore on cancel are not
    // overwritten midway.
    if (!event->spontaneous())
        shownWith_ = states();
    QDialog::showEvent(event);
}

void TfOptions::reject() {
    // Restores before closing, so a later states() call sees the values the dialog opened with.
    setStates(shownWith_);
    QDialog::reject();
}

} // namespace tavolin
