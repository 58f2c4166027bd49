// The status line's warning that unsaved work is not journaled: a field of its own
// beside the encoding link, naming the cause, with a tooltip saying what to do.
#pragma once

#include "journal/journal.h"

#include <QLabel>
#include <QString>
#include <optional>

namespace tavolin {

// The field's text for the cause.
QString JournalWarningText(journal::JournalTrouble trouble);
// What the tooltip says: what happened (in the journal folder given) and what to do.
QString JournalWarningTip(journal::JournalTrouble trouble, const QString& folder);

// The field, hidden while every unsaved document is journaled.
class JournalWarning : public QLabel {
    Q_OBJECT
public:
    JournalWarning(QString folder, QWidget* parent);
    void Show(std::optional<journal::JournalTrouble> trouble);

private:
    QString folder_;
};

} // namespace tavolin
