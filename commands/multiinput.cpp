/*
 * Provides one-line text and integer prompt dialogs that share a single layout routine, plus the
 * helpers and validator they use. build lays out the prompt band, field and buttons at fixed
 * spacings and centres the box on its owner's window. The text form installs OneLineValidator,
 * which turns line breaks into spaces and caps the length in code points. The number form adds
 * arrow buttons and Up/Down keys that step the value within [smallest_, largest_], and OK is
 * enabled only while the field parses inside that range. AskText and AskNumber run the dialog
 * modally and write back to the caller only on acceptance.
 */
#include "commands/multiinput.h"

#include "theme/colors.h"

#include <QApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QToolButton>
#include <algorithm>

namespace tavolin {

// A valid surrogate pair counts as one, and a lone surrogate counts as one too. For example, "a"
// followed by an emoji has size 3 and gives 2.
int CodePointCount(const QString& text) {
    int n = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            ++i;
        ++n;
    }
    return n;
}

// Stops after whole pairs, so a surrogate pair is never split. A count of 0 gives an empty string,
// and a count past the end gives the whole text.
QString FirstCodePoints(const QString& text, int count) {
    qsizetype i = 0;
    for (int n = 0; n < count && i < text.size(); ++n) {
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            ++i;
        ++i;
    }
    return text.left(i);
}

QValidator::State OneLineValidator::validate(QString& input, int& pos) const {
    // Only text holding a break, such as a paste, is rewritten.
    if (input.contains(QLatin1Char('\n')) || input.contains(QLatin1Char('\r')))
        input = Flatten(input, pos);
    // A cap of 0 or less means no limit. Invalid refuses the edit.
    if (max_ > 0 && CodePointCount(input) > max_)
        return Invalid;
    return Acceptable;
}

// A CR LF pair becomes one space, and a lone CR or LF becomes one space each. For every pair
// before the cursor, the cursor moves back one: "ab\r\ncd" with pos 6 gives "ab cd" with pos 5.
QString OneLineValidator::Flatten(const QString& input, int& pos) {
    QString out;
    out.reserve(input.size());
    int newPos = pos;
    for (qsizetype i = 0; i < input.size(); ++i) {
        const QChar c = input[i];
        if (c == QLatin1Char('\r') && i + 1 < input.size() && input[i + 1] == QLatin1Char('\n')) {
            if (i < pos)
                --newPos;
            continue; // the LF that follows becomes the space
        }
        out += (c == QLatin1Char('\r') || c == QLatin1Char('\n')) ? QChar(QLatin1Char(' ')) : c;
    }
    pos = std::clamp(newPos, 0, int(out.size()));
    return out;
}

namespace {

constexpr int kMargin = 15;
constexpr int kButtonHeight = 23;
constexpr int kArrowWidth = 17;

QString FontFamily() {
    return QStringLiteral("Segoe UI");
}

} // namespace

MultiInputDialog::MultiInputDialog(QWidget* owner, const TextPrompt& prompt, const QString& text)
    : QDialog(owner) {
    build(prompt.caption, prompt.prompt);
    field_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    int pos = 0;
    QString initial = OneLineValidator::Flatten(text, pos);
    // The initial text gets the same flattening and cap the validator would apply to typing.
    if (prompt.maxLength > 0)
        initial = FirstCodePoints(initial, prompt.maxLength);
    field_->setText(initial);
    field_->setValidator(new OneLineValidator(prompt.maxLength, field_));
    connect(field_, &QLineEdit::textChanged, this, [this] { updateOk(); });
    updateOk();
}

MultiInputDialog::MultiInputDialog(QWidget* owner, const NumberPrompt& prompt, int value)
    : QDialog(owner), numberForm_(true), smallest_(prompt.smallest),
      largest_(std::max(prompt.smallest, prompt.largest)), lastValue_(value) {
    build(prompt.caption, prompt.prompt);
    // The up-down arrows sit on the right edge of the field, which makes room for them.
    const QRect f = field_->geometry();
    field_->setGeometry(f.adjusted(0, 0, -kArrowWidth, 0));
    up_ = new QToolButton(this);
    down_ = new QToolButton(this);
    up_->setObjectName(QStringLiteral("btnUp"));
    down_->setObjectName(QStringLiteral("btnDown"));
    // An odd height gives the extra pixel to the down arrow: 23 splits into 11 and 12.
    const int half = f.height() / 2;
    up_->setGeometry(f.right() - kArrowWidth + 1, f.top(), kArrowWidth, half);
    down_->setGeometry(f.right() - kArrowWidth + 1, f.top() + half, kArrowWidth, f.height() - half);
    for (QToolButton* b : {up_, down_}) {
        b->setAutoRaise(true); // highlighted under the pointer
        b->setAutoRepeat(true);
        b->setFocusPolicy(Qt::NoFocus);
    }
    up_->setArrowType(Qt::UpArrow);
    down_->setArrowType(Qt::DownArrow);
    connect(up_, &QToolButton::clicked, this, [this] { step(1); });
    connect(down_, &QToolButton::clicked, this, [this] { step(-1); });
    field_->installEventFilter(this);

    // The minus sign is allowed only when the range reaches below zero. Empty text or "-" alone
    // passes the validator, but number() rejects it, which keeps OK disabled.
    const QString digits = smallest_ >= 0 ? QStringLiteral("[0-9]*") : QStringLiteral("-?[0-9]*");
    field_->setValidator(new QRegularExpressionValidator(QRegularExpression(digits), field_));
    field_->setAlignment(Qt::AlignCenter);
    field_->setText(QString::number(value));
    connect(field_, &QLineEdit::textChanged, this, [this] { updateOk(); });
    updateOk();
}

void MultiInputDialog::build(const QString& caption, const QString& prompt) {
    prompt_ = prompt;
    setWindowTitle(caption);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setFont(QFont(FontFamily(), 9));
    // Wide enough for the whole title in the title bar (its font is the desktop's, in
    // bold; the title bar's buttons and padding take about 140 pixels more).
    QFont titleFont = QApplication::font();
    titleFont.setBold(true);
    // kClientWidth is the minimum width. A long caption widens the box instead.
    const int clientWidth =
        std::max(kClientWidth, QFontMetrics(titleFont).horizontalAdvance(caption) + 140);

    QFont promptFont(FontFamily(), 11);
    const QRect start(kMargin, kMargin, clientWidth - 2 * kMargin, 2);
    // Measures the wrapped prompt to find its height, with at least 2 pixels kept so an empty
    // prompt still has a rectangle.
    const QRect need = QFontMetrics(promptFont).boundingRect(start, Qt::TextWordWrap, prompt);
    promptRect_ = QRect(QPoint(kMargin, kMargin), QPoint(clientWidth - kMargin - 1,
                                                         kMargin + std::max(2, need.height()) - 1));

    field_ = new QLineEdit(this);
    field_->setObjectName(QStringLiteral("txtValue"));
    const int editTop = promptRect_.bottom() + 1 + 8;
    const int editHeight = field_->sizeHint().height();
    field_->setGeometry(11, editTop, clientWidth - 22, editHeight);
    // The painted band ends 15 pixels below the field. The buttons sit 26 below it, so they are 11
    // pixels under the band's line.
    band_ = editTop + editHeight + 15;

    ok_ = new QPushButton(QStringLiteral("OK"), this);
    ok_->setObjectName(QStringLiteral("btnOK"));
    ok_->setDefault(true);
    cancel_ = new QPushButton(QStringLiteral("Cancel"), this);
    cancel_->setObjectName(QStringLiteral("btnCancel"));
    cancel_->setAutoDefault(false);
    connect(ok_, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);

    const int cancelW = cancel_->sizeHint().width();
    const int okW = ok_->sizeHint().width();
    const int buttonsTop = editTop + editHeight + 26;
    // Cancel keeps a 10-pixel right margin, and OK sits 7 pixels to its left.
    const int cancelLeft = clientWidth - cancelW - 10;
    cancel_->setGeometry(cancelLeft, buttonsTop, cancelW, kButtonHeight);
    ok_->setGeometry(cancelLeft - okW - 7, buttonsTop, okW, kButtonHeight);
    setFixedSize(clientWidth, buttonsTop + kButtonHeight + 11);
    field_->setFocus();
    // This runs after setFixedSize so the centring uses the final size.
    centreOnOwner();
}

void MultiInputDialog::centreOnOwner() {
    // Placed here, at its final size: Qt would centre it when shown, with a guess at
    // the window frame where the window system has not told it one.
    QWidget* owner = parentWidget() ? parentWidget()->window() : nullptr;
    if (!owner)
        return;
    const QRect ownerFrame = owner->frameGeometry();
    // The box gets a frame like its owner's.
    const QSize frame = QSize(width(), height()) + (ownerFrame.size() - owner->size());
    move(ownerFrame.x() + (ownerFrame.width() - frame.width()) / 2,
         ownerFrame.y() + (ownerFrame.height() - frame.height()) / 2);
}

std::optional<int> MultiInputDialog::number() const {
    bool ok = false;
    // The text is parsed as a 64-bit value, so an out-of-range int is rejected by the range check
    // instead of wrapping.
    const qlonglong n = field_->text().toLongLong(&ok);
    if (!ok || n < smallest_ || n > largest_)
        return std::nullopt;
    return int(n);
}

void MultiInputDialog::updateOk() {
    ok_->setEnabled(numberForm_ ? number().has_value() : !field_->text().isEmpty());
}

void MultiInputDialog::step(int delta) {
    // A field that does not parse steps from the last value, clamped. With range 1..10, an empty
    // field and lastValue_ 12, the base is 10, and Up gives 11, clamped back to 10.
    const qlonglong base = number().value_or(std::clamp(lastValue_, smallest_, largest_));
    lastValue_ = int(std::clamp<qlonglong>(base + delta, smallest_, largest_));
    field_->setText(QString::number(lastValue_));
    field_->selectAll();
}

bool MultiInputDialog::eventFilter(QObject* watched, QEvent* event) {
    if (watched == field_ && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Consuming the key keeps QLineEdit from treating Up and Down as cursor moves.
        if (key == Qt::Key_Up || key == Qt::Key_Down) {
            step(key == Qt::Key_Up ? 1 : -1);
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void MultiInputDialog::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const PromptColors colors = PromptColorsFor(QGuiApplication::palette());
    // The band covers from the top to band_, with a line at band_.
    p.fillRect(QRect(0, 0, width(), band_), colors.band);
    p.setPen(colors.line);
    p.drawLine(0, band_, width(), band_);
    p.setPen(colors.text);
    p.setFont(QFont(FontFamily(), 11));
    p.drawText(promptRect_, Qt::TextWordWrap, prompt_);
}

bool TMultiInputBox::AskText(QWidget* owner, const TextPrompt& prompt, QString& text) {
    MultiInputDialog dlg(owner, prompt, text);
    if (dlg.exec() != QDialog::Accepted)
        return false;
    // Only acceptance writes back, so a cancelled box leaves the caller's text unchanged.
    text = dlg.field()->text();
    return true;
}

bool TMultiInputBox::AskNumber(QWidget* owner, const NumberPrompt& prompt, int& value) {
    MultiInputDialog dlg(owner, prompt, value);
    if (dlg.exec() != QDialog::Accepted)
        return false;
    // The value is checked again because accept can run while the text is out of range, for
    // example through Enter. The caller's value is then left unchanged.
    const std::optional<int> n = dlg.number();
    if (!n)
        return false;
    value = *n;
    return true;
}

} // namespace tavolin
