/*
 * Builds a non-modal tool window with a one-line text field and a repeat count, and hands back the
 * field's text repeated that many times. The window is centred on its owner only the first time it
 * is shown; later shows leave it where it was. Clicking Insert only emits insertRequested, so the
 * owner must connect to it and then call RepeatedText. A zero-size Close button wired to reject
 * lets Esc hide the window, and every show sets the public HandlersBound flag.
 */
#include "commands/insertwindow.h"

#include "commands/multiinput.h"
#include "commands/repeat.h"
#include "theme/colors.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <algorithm>

namespace tavolin {

TfInsert::TfInsert(QWidget* owner) : QDialog(owner) {
    setObjectName(QStringLiteral("fInsert"));
    setWindowTitle(QStringLiteral("Insert text in position"));
    setWindowFlags(Qt::Tool | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint |
                   Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setModal(false);
    setFixedSize(350, 80);
    setAutoFillBackground(true);
    // Light blue (16314087), or its dark equivalent.
    FollowToolWindowColors(this);

    textLabel = new QLabel(QStringLiteral("Text to insert:"), this);
    textLabel->setObjectName(QStringLiteral("textLabel"));
    textLabel->move(10, 12);
    textLabel->adjustSize();
    txtText = new QLineEdit(this);
    txtText->setObjectName(QStringLiteral("txtText"));
    txtText->setGeometry(85, 8, 256, 23);
    // A limit of 0 means no length cap, and the validator turns pasted line breaks into spaces, so
    // the field always holds one line.
    txtText->setValidator(new OneLineValidator(0, txtText));
    textLabel->setBuddy(txtText);

    repeatLabel = new QLabel(QStringLiteral("Repeat text:"), this);
    repeatLabel->setObjectName(QStringLiteral("repeatLabel"));
    repeatLabel->move(18, 48);
    repeatLabel->adjustSize();
    txtNum = new QSpinBox(this);
    txtNum->setObjectName(QStringLiteral("txtNum"));
    txtNum->setGeometry(85, 45, 154, 23);
    txtNum->setRange(1, 1000);
    txtNum->setValue(1);
    repeatLabel->setBuddy(txtNum);
    // The labels end before the fields, whatever the font: the fields move right and
    // the window widens when the labels need more room than designed.
    const int fieldLeft = std::max(85, 10 + std::max(textLabel->width(), repeatLabel->width()) + 6);
    textLabel->move(fieldLeft - 6 - textLabel->width(), textLabel->y());
    repeatLabel->move(fieldLeft - 6 - repeatLabel->width(), repeatLabel->y());
    txtText->move(fieldLeft, txtText->y());
    txtNum->move(fieldLeft, txtNum->y());

    btnInsert = new QPushButton(QStringLiteral("Insert"), this);
    btnInsert->setObjectName(QStringLiteral("btnInsert"));
    btnInsert->setGeometry(258, 44, 83, 25);
    btnInsert->setDefault(true);
    // Lines up the button's right edge with the text field's: at fieldLeft 85 the field's right is
    // 340, so the button sits at 341 - 83 = 258, the designed place.
    btnInsert->move(txtText->geometry().right() + 1 - btnInsert->width(), btnInsert->y());
    // At fieldLeft 85 this gives 340 + 10 = 350, the designed width. It only grows when the fields
    // were moved right.
    setFixedSize(std::max(350, txtText->geometry().right() + 10), 80);
    // The cancel button: invisible, so Esc hides the window.
    btnClose = new QPushButton(QStringLiteral("Close"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    btnClose->setGeometry(0, 0, 0, 0);
    btnClose->setAutoDefault(false);
    // Without focus and auto-default, Tab never reaches the hidden button and Enter still goes to
    // Insert.
    btnClose->setFocusPolicy(Qt::NoFocus);
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnInsert, &QPushButton::clicked, this, &TfInsert::insertRequested);
}

void TfInsert::ShowBesideOwner() {
    // placed_ stays true after the first placement, so later calls keep the position the user
    // left.
    if (!placed_ && parentWidget()) {
        const QRect owner = parentWidget()->frameGeometry();
        move(owner.center() - QPoint(width() / 2, height() / 2));
        placed_ = true;
    }
    show();
    // Brings the window forward even when it is already visible behind the editor.
    raise();
    activateWindow();
}

QString TfInsert::RepeatedText() const {
    return RepeatText(txtText->text(), txtNum->value());
}

void TfInsert::showEvent(QShowEvent* e) {
    // Set on every show, before the base class handles the event.
    HandlersBound = true;
    QDialog::showEvent(e);
}

} // namespace tavolin
