/*
 * Builds the modeless, always-on-top Find/Replace tool window and packs the user's entries into
 * FindSettings for the search engine. LayOut places every control from the designed constants,
 * widening columns and the window when the current font or style needs more room, and changeEvent
 * reruns it. Ticking Replace enables the replace field, shows the replace buttons, makes Replace
 * the default button and moves Count down. The window saves its place on activation changes and
 * returns there on later shows; closing only hides it.
 */
#include "search/find.h"

#include "theme/colors.h"

#include <QCheckBox>
#include <QEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionGroupBox>
#include <algorithm>

namespace tavolin {

namespace {

// The designed layout (client coordinates), kept wherever the font fits in it.
constexpr int kWindowWidth = 455;
constexpr int kWindowHeight = 164;
constexpr int kLabelLeft = 37;
constexpr int kCheckLeft = 12;
constexpr int kFieldLeft = 104;
constexpr int kFieldWidth = 256;
constexpr int kFieldHeight = 23;
constexpr int kFindTop = 8;
constexpr int kReplaceTop = 45;
constexpr int kGroupTop = 75;
constexpr int kGroupHeight = 80;
constexpr int kGroupPad = 8;
constexpr int kSecondColumn = 120;
constexpr int kCheckRowTop = 20;
constexpr int kCheckRowStep = 24;
constexpr int kButtonTop = 7;
constexpr int kButtonHeight = 25;
constexpr int kButtonColumn = 83;
constexpr int kCountTopFind = 44;
constexpr int kCountTopReplace = 81;
// Space between the bottom of the Count button and the count label below it.
constexpr int kLabelGap = 12;
// Between a caption and the field or the column beside it.
constexpr int kGap = 6;

QPushButton* MakeButton(QWidget* parent, const char* name, const QString& caption) {
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(QLatin1String(name));
    b->setAutoDefault(false); // only the chosen default button takes Enter
    return b;
}

QCheckBox* MakeCheck(QWidget* parent, const char* name, const QString& caption) {
    auto* c = new QCheckBox(caption, parent);
    c->setObjectName(QLatin1String(name));
    return c;
}

} // namespace

TfFind::TfFind(QWidget* parent) : QDialog(parent, Qt::Tool | Qt::WindowStaysOnTopHint) {
    setObjectName(QStringLiteral("fFind"));
    setWindowTitle(QStringLiteral("Find"));
    setModal(false);
    setAutoFillBackground(true);

    findLabel = new QLabel(QStringLiteral("Text to find:"), this);
    findLabel->setObjectName(QStringLiteral("findLabel"));
    txFind = new QLineEdit(this);
    txFind->setObjectName(QStringLiteral("txFind"));
    findLabel->setBuddy(txFind);

    // The captions are single symbols; the tool tip and accessible name give each button's
    // meaning.
    btnFind = MakeButton(this, "btnFind", QString(QChar(0x22C1)));
    btnFind->setToolTip(QStringLiteral("Find down"));
    btnFind->setAccessibleName(QStringLiteral("Find down"));
    btnUp = MakeButton(this, "btnUp", QString(QChar(0x22C0)));
    btnUp->setToolTip(QStringLiteral("Find up"));
    btnUp->setAccessibleName(QStringLiteral("Find up"));

    chReplace = MakeCheck(this, "chReplace", QStringLiteral("Replace with:"));
    txReplace = new QLineEdit(this);
    txReplace->setObjectName(QStringLiteral("txReplace"));
    // Stays disabled until chReplace is ticked, which chReplaceChange handles.
    txReplace->setEnabled(false);

    GroupBox1 = new QGroupBox(QStringLiteral(" Options  "), this);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    chCase = MakeCheck(GroupBox1, "chCase", QStringLiteral("Match case"));
    chWhole = MakeCheck(GroupBox1, "chWhole", QStringLiteral("Whole word only"));
    chPos = MakeCheck(GroupBox1, "chPos", QStringLiteral("From position"));
    chSelected = MakeCheck(GroupBox1, "chSelected", QStringLiteral("In selected text only"));
    chRegex = MakeCheck(GroupBox1, "chRegex", QStringLiteral("Regular expression"));
    chAllDocs = MakeCheck(GroupBox1, "chAllDocs", QStringLiteral("All open documents"));
    // Two scopes that exclude each other.
    connect(chAllDocs, &QCheckBox::toggled, this, [this](bool on) {
        // Clearing the other box fires its toggled(false), which that box's handler ignores, so
        // the pair never loops.
        if (on)
            chSelected->setChecked(false);
    });
    connect(chSelected, &QCheckBox::toggled, this, [this](bool on) {
        if (on)
            chAllDocs->setChecked(false);
    });

    btnReplace = MakeButton(this, "btnReplace", QStringLiteral("Replace"));
    // Hidden in find-only mode; chReplaceChange shows both replace buttons.
    btnReplace->hide();
    btnReplaceAll = MakeButton(this, "btnReplaceAll", QStringLiteral("Replace all"));
    btnReplaceAll->hide();
    btnCount = MakeButton(this, "btnCount", QStringLiteral("Count"));

    lblCount = new QLabel(this);
    lblCount->setObjectName(QStringLiteral("lblCount"));
    lblCount->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    QFont bold = lblCount->font();
    bold.setBold(true);
    lblCount->setFont(bold);
    // Light blue (16314087) with a green count, or their dark equivalents.
    FollowToolWindowColors(this, [this](const ToolWindowColors& colors) {
        QPalette count = lblCount->palette();
        count.setColor(QPalette::WindowText, colors.count);
        lblCount->setPalette(count);
    });

    btnClose = MakeButton(this, "btnClose", QStringLiteral("Close"));
    // Zero size and hidden, so it takes no room in the layout while still closing the window when
    // clicked.
    btnClose->setGeometry(0, 0, 0, 0);
    btnClose->hide();
    connect(btnClose, &QPushButton::clicked, this, &TfFind::btnCloseClick);

    // Enter triggers Find down until Replace is ticked.
    btnFind->setDefault(true);
    connect(chReplace, &QCheckBox::toggled, this, [this] { chReplaceChange(); });
    setTabOrder(txFind, txReplace);
    // LayOut reads the size hints of all the controls, so it runs only after every one has been
    // created.
    LayOut();
    FormCreate();
}

void TfFind::LayOut() {
    // The designed places hold for the designed font; a font that needs more room
    // moves the columns apart and widens the window, so no caption is cut off and
    // none touches the field beside it.
    const int labelWidth = findLabel->sizeHint().width();
    // The field column starts at the designed 104 unless the Replace check box or the Find
    // caption, plus a gap, is wider; e.g. a caption 110 wide gives 12 + 110 + 6 = 128.
    const int fieldLeft = std::max({kFieldLeft, kCheckLeft + chReplace->sizeHint().width() + kGap,
                                    kCheckLeft + labelWidth + kGap});
    // The caption keeps its designed left edge but shifts left when needed, so its right edge
    // stays kGap before the field.
    findLabel->setGeometry(std::min(kLabelLeft, fieldLeft - kGap - labelWidth),
                           kFindTop + (kFieldHeight - findLabel->sizeHint().height()) / 2,
                           labelWidth, findLabel->sizeHint().height());

    // The options: two columns of check boxes below the group's caption.
    QStyleOptionGroupBox option;
    option.initFrom(GroupBox1);
    option.text = GroupBox1->title();
    option.lineWidth = 1;
    option.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
    // The style's group-box contents rectangle tells where the caption ends; the designed 20 is a
    // minimum.
    const int captionBottom =
        std::max(kCheckRowTop, style()
                                   ->subControlRect(QStyle::CC_GroupBox, &option,
                                                    QStyle::SC_GroupBoxContents, GroupBox1)
                                   .top());
    const int checkHeight =
        std::max({chCase->sizeHint().height(), chWhole->sizeHint().height(),
                  chPos->sizeHint().height(), chSelected->sizeHint().height(),
                  chRegex->sizeHint().height(), chAllDocs->sizeHint().height()});
    // Rows are at least 4 pixels taller than the tallest check box.
    const int rowStep = std::max(kCheckRowStep, checkHeight + 4);
    // The second column starts past the widest first-column box plus two gaps, and never before
    // 120.
    const int secondColumn =
        std::max(kSecondColumn, kGroupPad +
                                    std::max({chCase->sizeHint().width(), chPos->sizeHint().width(),
                                              chRegex->sizeHint().width()}) +
                                    2 * kGap);
    const int groupWidth = std::max(
        kFieldWidth, secondColumn +
                         std::max({chWhole->sizeHint().width(), chSelected->sizeHint().width(),
                                   chAllDocs->sizeHint().width()}) +
                         kGroupPad);
    // Makes room for the caption, three rows and bottom padding; e.g. caption 20, step 24, box 20
    // and pad 8 give 96, so the group grows from 80.
    const int groupHeight =
        std::max(kGroupHeight, captionBottom + 2 * rowStep + checkHeight + kGroupPad);
    const auto place = [checkHeight](QCheckBox* box, int x, int y) {
        box->setGeometry(x, y, box->sizeHint().width(), checkHeight);
    };
    place(chCase, kGroupPad, captionBottom);
    place(chWhole, secondColumn, captionBottom);
    place(chPos, kGroupPad, captionBottom + rowStep);
    place(chSelected, secondColumn, captionBottom + rowStep);
    place(chRegex, kGroupPad, captionBottom + 2 * rowStep);
    place(chAllDocs, secondColumn, captionBottom + 2 * rowStep);

    // Both fields share the group's left edge and width, so the three stay aligned.
    txFind->setGeometry(fieldLeft, kFindTop, groupWidth, kFieldHeight);
    place(chReplace, kCheckLeft, kReplaceTop + (kFieldHeight - checkHeight) / 2);
    txReplace->setGeometry(fieldLeft, kReplaceTop, groupWidth, kFieldHeight);
    GroupBox1->setGeometry(fieldLeft, kGroupTop, groupWidth, groupHeight);

    // The buttons' column, right of the fields.
    const int buttonsLeft = fieldLeft + groupWidth + 4;
    int columnWidth = kButtonColumn;
    for (QPushButton* b : {btnReplace, btnReplaceAll, btnCount})
        columnWidth = std::max(columnWidth, b->sizeHint().width());
    // The two arrow buttons split the column with a 3-pixel gap; e.g. width 83 gives two 40-pixel
    // buttons, the second at offset 43.
    const int arrowWidth = (columnWidth - 3) / 2;
    btnFind->setGeometry(buttonsLeft, kButtonTop, arrowWidth, kButtonHeight);
    btnUp->setGeometry(buttonsLeft + columnWidth - arrowWidth, kButtonTop, arrowWidth,
                       kButtonHeight);
    // Replace takes the same place as the arrow buttons and is raised over them when shown.
    btnReplace->setGeometry(buttonsLeft, kButtonTop, columnWidth, kButtonHeight);
    btnReplaceAll->setGeometry(buttonsLeft, kCountTopFind, columnWidth, kButtonHeight);
    // Count sits lower while the replace buttons are visible, matching chReplaceChange.
    const int countTop = chReplace->isChecked() ? kCountTopReplace : kCountTopFind;
    btnCount->setGeometry(buttonsLeft, countTop, columnWidth, kButtonHeight);
    lblCount->setGeometry(buttonsLeft, countTop + kButtonHeight + kLabelGap, columnWidth,
                          std::max(20, lblCount->sizeHint().height()));

    // The window size is fixed and grows only past the designed 455 x 164.
    setFixedSize(std::max(kWindowWidth, buttonsLeft + columnWidth + 8),
                 std::max(kWindowHeight, kGroupTop + groupHeight + 9));
}

// A font or style change alters the size hints, so the whole layout is recomputed.
void TfFind::changeEvent(QEvent* e) {
    QDialog::changeEvent(e);
    // (Not while the constructor is still building the controls.)
    if ((e->type() == QEvent::FontChange || e->type() == QEvent::StyleChange) && btnClose)
        LayOut();
}

FindSettings TfFind::Settings(bool upward) const {
    // upward is the only field not read from a control; the caller passes it.
    return {.find = txFind->text(),
            .replacement = txReplace->text(),
            .matchCase = chCase->isChecked(),
            .wholeWord = chWhole->isChecked(),
            .fromPosition = chPos->isChecked(),
            .inSelection = chSelected->isChecked(),
            .regex = chRegex->isChecked(),
            .allDocuments = chAllDocs->isChecked(),
            .upward = upward};
}

void TfFind::FormCreate() {
    // HandlersBound stays false until the first show.
    HandlersBound = false;
    SavedTop = 0;
    SavedLeft = 0;
}

void TfFind::showEvent(QShowEvent* e) {
    HandlersBound = true;
    QDialog::showEvent(e);
}

bool TfFind::event(QEvent* e) {
    // Saves the position on both activation and deactivation, so ShowNear restores where the
    // window last gained or lost focus.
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
    // The first show with an owner is centred on it; later shows reuse the saved position. Either
    // saved coordinate being 0 counts as no saved position.
    if (!placed_ && owner) {
        const QRect r = owner->frameGeometry();
        move(r.center() - QPoint(width() / 2, height() / 2));
        placed_ = true;
    } else if (SavedTop != 0 && SavedLeft != 0) {
        move(SavedLeft, SavedTop);
    }
    // raise and activateWindow bring a window that is already visible to the front and give it
    // focus.
    show();
    raise();
    activateWindow();
}

QPushButton* TfFind::DefaultButton() const {
    // Matches the setDefault calls in chReplaceChange.
    return chReplace->isChecked() ? btnReplace : btnFind;
}

void TfFind::chReplaceChange() {
    const bool on = chReplace->isChecked();
    txReplace->setEnabled(on);
    btnReplace->setVisible(on);
    btnReplaceAll->setVisible(on);
    const int countTop = on ? kCountTopReplace : kCountTopFind;
    // Only the vertical place changes; the left edge and width from LayOut stay.
    btnCount->move(btnCount->x(), countTop);
    lblCount->move(lblCount->x(), countTop + kButtonHeight + kLabelGap);
    btnFind->setDefault(!on);
    btnReplace->setDefault(on);
    if (on) {
        setWindowTitle(QStringLiteral("Find and replace"));
        // Puts Replace above the arrow buttons that share its place.
        btnReplace->raise();
        txReplace->setFocus();
        txReplace->selectAll();
    } else {
        setWindowTitle(QStringLiteral("Find"));
    }
    // A count shown in the other mode is cleared.
    lblCount->clear();
}

} // namespace tavolin
