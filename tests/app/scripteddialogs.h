// Dialog answers for tests: each question takes the next scripted answer and is
// recorded, so a test can check what the window asked.
#pragma once

#include "documents/dialogs.h"

#include <QList>
#include <deque>

namespace tavolin {

class ScriptedDialogs : public Dialogs {
public:
    std::deque<QMessageBox::StandardButton> messageAnswers;
    std::deque<QStringList> openAnswers;
    std::deque<std::optional<QString>> saveAnswers;
    // Input box answers; an empty optional (or none left) is Cancel.
    std::deque<std::optional<QString>> textAnswers;
    std::deque<std::optional<int>> numberAnswers;

    QList<MessageSpec> messages;
    QList<QWidget*> messageParents; // the window each message opened above
    QList<SaveDialogSpec> saves;
    QList<TextPrompt> textPrompts;
    QList<NumberPrompt> numberPrompts;
    QStringList textInitials;
    QList<int> numberInitials;
    int opens = 0;

    QMessageBox::StandardButton message(QWidget* parent, const MessageSpec& spec) override {
        messages << spec;
        messageParents << parent;
        if (messageAnswers.empty())
            return QMessageBox::Ok;
        const auto a = messageAnswers.front();
        messageAnswers.pop_front();
        return a;
    }
    QStringList openFiles(QWidget*, const OpenDialogSpec&) override {
        ++opens;
        if (openAnswers.empty())
            return {};
        QStringList a = openAnswers.front();
        openAnswers.pop_front();
        return a;
    }
    std::optional<QString> saveFile(QWidget*, const SaveDialogSpec& spec) override {
        saves << spec;
        return next(saveAnswers);
    }
    std::optional<QString> askText(QWidget*, const TextPrompt& prompt,
                                   const QString& initial) override {
        textPrompts << prompt;
        textInitials << initial;
        return next(textAnswers);
    }
    std::optional<int> askNumber(QWidget*, const NumberPrompt& prompt, int initial) override {
        numberPrompts << prompt;
        numberInitials << initial;
        return next(numberAnswers);
    }

private:
    // The next answer; none (Cancel) when the script has run out.
    template <class T> static std::optional<T> next(std::deque<std::optional<T>>& answers) {
        if (answers.empty())
            return std::nullopt;
        const bool given = answers.front().has_value();
        T value = given ? *answers.front() : T{};
        answers.pop_front();
        if (!given)
            return std::nullopt;
        return value;
    }
};

} // namespace tavolin
