// The rules of the document model that need no window: page names, tab captions,
// the status line's format, the encoding label, the save dialogs and the recent-files
// list.
#pragma once

#include "documents/dialogs.h"

#include <QString>
#include <QStringList>

namespace tavolin {

inline const QString kCaptionPad = QString(12, QLatin1Char(' '));

// A random name of the given length from the 49-letter pool (no I, O or d). The
// generator is seeded once; a name already in `taken` is drawn again.
QString RandomName(int length, const QStringList& taken = {});
inline const QString kPageNamePool =
    QStringLiteral("ABCDEFGHJKLMNPQRSTUVWXYZabcefghijklmnopqrstuvwxyz");

// A caption with leading and trailing spaces removed and every "*" removed.
QString CaptionBase(const QString& caption);
// The caption after an edit: "*" + base + pad.
QString ChangedCaption(const QString& base);

// The status line: "  Line: 1   |   Col: 1   |   Length: 0   |   Selected: 0   |   Zoom: 100%".
QString FormatStatus(const QString& line, const QString& column, const QString& length,
                     const QString& selected, const QString& zoom);

// The encoding link's text: the name in upper case with every "WITH" turned back into
// "with" ("UTF-8 with BOM", "CP1251", "ISO-8859-2").
QString EncodingLabel(const QString& encodingName);

// The save dialogs.
SaveDialogSpec PlainSaveDialog(const QString& documentsFolder);
SaveDialogSpec SaveAsDialogFor(const QString& filePath);
SaveDialogSpec SaveAllDialog(const QString& documentsFolder);

// The shortcuts list's text, lines separated by a single CR.
QString ShortcutsListText();

// The recent-files list: newest first, at most 20, no duplicates (exact comparison).
class RecentFilesList {
public:
    static constexpr int kMax = 20;
    // Adds the path at the top, or moves an existing entry there. Returns true when a
    // new entry was created.
    bool add(const QString& path);
    // Moves an existing entry to the top; returns false when there is none.
    bool moveToTop(const QString& path);
    void remove(const QString& path);
    const QStringList& entries() const { return entries_; }

private:
    QStringList entries_;
};

} // namespace tavolin
