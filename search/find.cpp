#include "search/find.h"

#include "theme/colors.h"

#include <QCheckBox>
#include <QEvent>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace tavolin {

namespace {

constexpr int kCountTopFind = 44;
constexpr int kCountTopReplace = 81;
constexpr int kLabelGap = 12;

QPushButton* MakeButton(QWidget* parent, const char* name, const QString& caption, QRect geometry) {
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(QLatin1String(name));
    b->setGeometry(geometry);
    b->setAutoDefault(false); // only the chosen default button takes Enter
    return b;
}

QCheckBox* MakeCheck(QWidget* parent, const char* name, const QString& caption, QPoint at) {
    auto* c = new QCheckBox(caption, parent);
    c->setObjectName(QLatin1String(name));
    c->move(at);
    c->adjustSize();
    return c;
}

} // namespace

TfFind::TfFind(QWidget* parent) : QDialog(parent, Qt::Tool | Qt::WindowStaysOnTopHint) {
    setObjectName(QStringLiteral("fFind"));
    setWindowTitle(QStringLiteral("Find"));
    setModal(false);
    setFixedSize(455, 164);
    setAutoFillBackground(true);

    findLabel = new QLabel(QStringLiteral("Text to find:"), this);
    findLabel->setObjectName(QStringLiteral("findLabel"));
    findLabel->move(37, 12);
    findLabel->adjustSize();
    txFind = new QLineEdit(this);
    txFind->setObjectName(QStringLiteral("txFind"));
    txFind->setGeometry(104, 8, 256, 23);
    findLabel->setBuddy(txFind);

    btnFind = MakeButton(this, "btnFind", QString(QChar(0x22C1)), QRect(364, 7, 40, 25));
    btnFind->setToolTip(QStringLiteral("Find down"));
    btnUp = MakeButton(this, "btnUp", QString(QChar(0x22C0)), QRect(407, 7, 40, 25));
    btnUp->setToolTip(QStringLiteral("Find up"));

    chReplace = MakeCheck(this, "chReplace", QStringLiteral("Replace with:"), QPoint(12, 47));
    txReplace = new QLineEdit(this);
    txReplace->setObjectName(QStringLiteral("txReplace"));
    txReplace->setGeometry(104, 45, 256, 23);
    txReplace->setEnabled(false);

    GroupBox1 = new QGroupBox(QStringLiteral(" Options  "), this);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    GroupBox1->setGeometry(104, 75, 256, 80);
    // The group's client area starts below its caption.
    const int top = 18;
    chCase = MakeCheck(GroupBox1, "chCase", QStringLiteral("Match case"), QPoint(8, top + 8 - 6));
    chWhole = MakeCheck(GroupBox1, "chWhole", QStringLiteral("Whole word only"),
                        QPoint(120, top + 8 - 6));
    chPos = MakeCheck(GroupBox1, "chPos", QStringLiteral("From position"), QPoint(8, top + 32 - 6));
    chSelected = MakeCheck(GroupBox1, "chSelected", QStringLiteral("In selected text only"),
                           QPoint(120, top + 32 - 6));

    btnReplace = MakeButton(this, "btnReplace", QStringLiteral("Replace"), QRect(364, 7, 83, 25));
    btnReplace->hide();
    btnReplaceAll =
        MakeButton(this, "btnReplaceAll", QStringLiteral("Replace all"), QRect(364, 44, 83, 25));
    btnReplaceAll->hide();
    btnCount =
        MakeButton(this, "btnCount", QStringLiteral("Count"), QRect(364, kCountTopFind, 83, 25));

    lblCount = new QLabel(this);
    lblCount->setObjectName(QStringLiteral("lblCount"));
    lblCount->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    QFont bold = lblCount->font();
    bold.setBold(true);
    lblCount->setFont(bold);
    // Light blue (16314087) with a green count, or their dark equivalents.
    FollowPalette(this, [this] {
        const ToolWindowColors colors = ToolWindowColorsFor(QGuiApplication::palette());
        QPalette pal = palette();
        pal.setColor(QPalette::Window, colors.window);
        pal.setColor(QPalette::WindowText, colors.text);
        setPalette(pal);
        QPalette count = lblCount->palette();
        count.setColor(QPalette::WindowText, colors.count);
        lblCount->setPalette(count);
    });
    lblCount->setGeometry(364, kCountTopFind + 25 + kLabelGap, 83, 20);

    btnClose = MakeButton(this, "btnClose", QStringLiteral("Close"), QRect(0, 0, 0, 0));
    btnClose->hide();
    connect(btnClose, &QPushButton::clicked, this, &TfFind::btnCloseClick);

    btnFind->setDefault(true);
    connect(chReplace, &QCheckBox::toggled, this, [this] { chReplaceChange(); });
    setTabOrder(txFind, txReplace);
    FormCreate();
}

void TfFind::FormCreate() {
    HandlersBound = false;
    SavedTop = 0;
    SavedLeft = 0;
}

void TfFind::showEvent(QShowEvent* e) {
    HandlersBound = true;
    QDialog::showEvent(e);
}

bool TfFind::event(QEvent* e) {
    if (e->type() == QEvent::WindowActivate || e->type() == QEvent::WindowDeactivate)
        FormActivate();
    return QDialog::event(e);
}

void TfFind::FormActivate() {
    SavedTop = y();
    SavedLeft = x();
}

void TfFind::reject() {
    btnCloseClick();
}

void TfFind::btnCloseClick() {
    hide();
}

void TfFind::ShowNear(QWidget* owner) {
    if (!placed_ && owner) {
        const QRect r = owner->frameGeometry();
        move(r.center() - QPoint(width() / 2, height() / 2));
        placed_ = true;
    } else if (SavedTop != 0 && SavedLeft != 0) {
        move(SavedLeft, SavedTop);
    }
    show();
    raise();
    activateWindow();
}

QPushButton* TfFind::DefaultButton() const {
    return chReplace->isChecked() ? btnReplace : btnFind;
}

void TfFind::chReplaceChange() {
    const bool on = chReplace->isChecked();
    txReplace->setEnabled(on);
    btnReplace->setVisible(on);
    btnReplaceAll->setVisible(on);
    const int countTop = on ? kCountTopReplace : kCountTopFind;
    btnCount->move(btnCount->x(), countTop);
    lblCount->move(lblCount->x(), countTop + 25 + kLabelGap);
    btnFind->setDefault(!on);
    btnReplace->setDefault(on);
    if (on) {
        setWindowTitle(QStringLiteral("Find and replace"));
        btnReplace->raise();
        txReplace->setFocus();
        txReplace->selectAll();
    } else {
        setWindowTitle(QStringLiteral("Find"));
    }
    lblCount->clear();
}

} // namespace tavolin
