/*
 * Turns a journal trouble into the status line's warning: a short cause for the field's text, and
 * a longer tooltip saying what happened, where, and what to do. JournalWarning keeps the journal
 * folder it was built with and uses it in every tooltip. Show either fills and shows the field for
 * a trouble, or empties and hides it when there is none. The field starts hidden, so nothing shows
 * until Show receives a trouble.
 */
#include "app/journalwarning.h"

namespace tavolin {

using journal::JournalTrouble;

QString JournalWarningText(JournalTrouble trouble) {
    QString cause;
    // Each case sets a short cause. A value matching no case leaves cause empty, and the text is
    // then only the prefix.
    switch (trouble) {
    case JournalTrouble::FolderIsLink:
        cause = QStringLiteral("journal folder is a link");
        break;
    case JournalTrouble::FolderNotOwn:
        cause = QStringLiteral("journal folder is not yours");
        break;
    case JournalTrouble::NotAFolder:
        cause = QStringLiteral("journal folder is a file");
        break;
    case JournalTrouble::DiskFull:
        cause = QStringLiteral("disk full");
        break;
    case JournalTrouble::ReadOnly:
        cause = QStringLiteral("disk is read-only");
        break;
    case JournalTrouble::NoPermission:
        cause = QStringLiteral("journal folder not writable");
        break;
    case JournalTrouble::TooManyFiles:
        cause = QStringLiteral("too many open files");
        break;
    case JournalTrouble::Other:
        cause = QStringLiteral("journal cannot be written");
        break;
    }
    // Example: DiskFull gives "Not protected: disk full".
    return QStringLiteral("Not protected: ") + cause;
}

QString JournalWarningTip(JournalTrouble trouble, const QString& folder) {
    QString what;
    // These messages are full sentences for the tooltip. Most of them name the folder through %1.
    switch (trouble) {
    case JournalTrouble::FolderIsLink:
        what = QStringLiteral("The journal folder %1 is a symbolic link, which Tavolin does not "
                              "follow. Put a folder of your own in its place.");
        break;
    case JournalTrouble::FolderNotOwn:
        what = QStringLiteral("The journal folder %1 belongs to another user. Make it yours, or "
                              "remove it so that Tavolin makes a new one.");
        break;
    case JournalTrouble::NotAFolder:
        what = QStringLiteral("Something that is not a folder has the journal folder's name, %1. "
                              "Move it away.");
        break;
    case JournalTrouble::DiskFull:
        what =
            QStringLiteral("The disk that holds the journal folder %1 is full. Free some space.");
        break;
    case JournalTrouble::ReadOnly:
        what = QStringLiteral("The journal folder %1 is on a disk mounted read-only. Make the disk "
                              "writable.");
        break;
    case JournalTrouble::NoPermission:
        what = QStringLiteral("You may not write in the journal folder %1. Make it writable for "
                              "you.");
        break;
    case JournalTrouble::TooManyFiles:
        what = QStringLiteral("Tavolin has as many files open as the system allows. Close some "
                              "tabs.");
        break;
    case JournalTrouble::Other:
        what = QStringLiteral("Writing to the journal folder %1 fails.");
        break;
    }
    // Only messages with a placeholder get the folder. TooManyFiles has none, because its cause is
    // not the folder.
    if (what.contains(QStringLiteral("%1")))
        what = what.arg(folder);
    // The tooltip is built from a fixed lead, the sentence for the cause, and a fixed closing. For
    // NoPermission, it tells the user that unsaved changes are not journaled, says the folder is
    // not writable and what to do, and ends by saying to save until the journal works again.
    return QStringLiteral("Unsaved changes are not journaled, so a crash would lose them. ") +
           what +
           QStringLiteral(" Until then, save your work. Tavolin keeps trying and this warning goes "
                          "when the journal works again.");
}

JournalWarning::JournalWarning(QString folder, QWidget* parent)
    : QLabel(parent), folder_(std::move(folder)) {
    setObjectName(QStringLiteral("journalWarning"));
    setAccessibleDescription(QStringLiteral("Journal"));
    // Hidden from the start, so the field takes no room until a trouble arrives.
    hide();
}

void JournalWarning::Show(std::optional<JournalTrouble> trouble) {
    // No trouble: the field hides and drops both its text and its tooltip, so no earlier cause
    // lingers.
    if (!trouble) {
        hide();
        clear();
        setToolTip({});
        return;
    }
    // The visible text is a warning sign followed by the short cause.
    setText(QStringLiteral("\u26A0 ") + JournalWarningText(*trouble));
    // The tooltip uses the folder fixed at construction.
    setToolTip(JournalWarningTip(*trouble, folder_));
    show();
}

} // namespace tavolin
