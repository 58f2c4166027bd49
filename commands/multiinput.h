// TMultiInputBox: a small modal box that asks for one line of text or one whole
// number. The dialog is built in code for each question and lives for one call.
#pragma once

#include <QDialog>
#include <QString>
#include <QValidator>
#include <optional>

class QLineEdit;
class QPushButton;
class QToolButton;

namespace tavolin {

struct TextPrompt {
    QString caption;
    QString prompt;
    int maxLength = 0; // characters (code points); <= 0: no limit
};

struct NumberPrompt {
    QString caption;
    QString prompt;
    int smallest = 0;
    int largest = 0;
};

class TMultiInputBox {
public:
    // true and the field's text on OK; false and text unchanged otherwise.
    static bool AskText(QWidget* owner, const TextPrompt& prompt, QString& text);
    // true and the field's number on OK; false and value unchanged otherwise.
    static bool AskNumber(QWidget* owner, const NumberPrompt& prompt, int& value);
};

// The dialog behind both questions; tests drive it directly.
class MultiInputDialog : public QDialog {
    Q_OBJECT
public:
    MultiInputDialog(QWidget* owner, const TextPrompt& prompt, const QString& text);
    MultiInputDialog(QWidget* owner, const NumberPrompt& prompt, int value);

    QLineEdit* field() const { return field_; }
    QPushButton* okButton() const { return ok_; }
    QPushButton* cancelButton() const { return cancel_; }
    QToolButton* upButton() const { return up_; } // number form only, else null
    QToolButton* downButton() const { return down_; }
    QRect promptRect() const { return promptRect_; }
    int bandHeight() const { return band_; }
    // The field's number when it is a whole number within the range.
    std::optional<int> number() const;

    static constexpr int kClientWidth = 287;

protected:
    void paintEvent(QPaintEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void build(const QString& caption, const QString& prompt);
    // Centres the box on its owner's window.
    void centreOnOwner();
    void updateOk();
    void step(int delta);

    QString prompt_;
    QRect promptRect_;
    int band_ = 0;
    bool numberForm_ = false;
    int smallest_ = 0;
    int largest_ = 0;
    int lastValue_ = 0;
    QLineEdit* field_ = nullptr;
    QPushButton* ok_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QToolButton* up_ = nullptr;
    QToolButton* down_ = nullptr;
};

// A one-line field's rule: a pasted line break becomes a space (CR LF counts as one
// break), and the length limit counts characters, so a surrogate pair is never split.
class OneLineValidator : public QValidator {
public:
    OneLineValidator(int maxLength, QObject* parent) : QValidator(parent), max_(maxLength) {}
    State validate(QString& input, int& pos) const override;
    // The text with each line break turned into a space; pos follows the change.
    static QString Flatten(const QString& input, int& pos);

private:
    int max_;
};

// The first `count` code points of a text (a surrogate pair is one code point).
QString FirstCodePoints(const QString& text, int count);
// The number of code points of a text.
int CodePointCount(const QString& text);

} // namespace tavolin
