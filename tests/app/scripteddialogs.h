// Dialog answers for tests: each question takes the next scripted answer and is
// recorded, so a test can check what the window asked.
#pragma once

#include "app/dialogs.h"

#include <QList>
#include <deque>

namespace tavolin {

class ScriptedDialogs : public Dialogs {
public:
    std::deque<QMessageBox::StandardButton> messageAnswers;
    std::deque<QStringList> openAnswers;
    std::deque<std::optional<QString>> saveAnswers;

    QList<MessageSpec> messages;
    QList<SaveDialogSpec> saves;
    int opens = 0;

    QMessageBox::StandardButton message(QWidget*, const MessageSpec& spec) override {
        messages << spec;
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
        if (saveAnswers.empty())
            return std::nullopt;
        auto a = saveAnswers.front();
        saveAnswers.pop_front();
        return a;
    }
};

} // namespace tavolin
