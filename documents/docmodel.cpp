/*
 * Holds the rules of the document model that need no window: random page names, the "*" mark and
 * pad of changed captions, the status and encoding strings, the three save-dialog specs, the
 * shortcut list and the recent-files list. RandomName keeps one generator for the whole process.
 * RecentFilesList keeps its entries newest first, at most kMax of them, and add() goes through
 * moveToTop() so that an existing path is never stored twice.
 */
#include "documents/docmodel.h"

#include <QDateTime>
#include <QFileInfo>
#include <random>

namespace tavolin {

QString RandomName(int length, const QStringList& taken) {
    // Seeded once, so names drawn in the same millisecond still differ.
    static std::mt19937 gen = [] {
        std::random_device rd;
        std::seed_seq seq{rd(), rd(), static_cast<unsigned>(QDateTime::currentMSecsSinceEpoch())};
        return std::mt19937(seq);
    }();
    // Any index of kPageNamePool is equally likely.
    std::uniform_int_distribution<int> pick(0, static_cast<int>(kPageNamePool.size()) - 1);
    QString name;
    // The whole name is drawn again while taken holds it; a length of 0 gives an empty name.
    do {
        name.clear();
        for (int i = 0; i < length; ++i)
            name += kPageNamePool[pick(gen)];
    } while (taken.contains(name));
    return name;
}

QString CaptionBase(const QString& caption) {
    // Trimming drops the pad that ChangedCaption adds, and every "*" goes, even inside the name:
    // "*notes.txt" followed by twelve spaces gives "notes.txt".
    QString base = caption.trimmed();
    base.remove(QLatin1Char('*'));
    return base;
}

QString ChangedCaption(const QString& base) { return QLatin1Char('*') + base + kCaptionPad; }

QString FormatStatus(const QString& line, const QString& column, const QString& length,
                     const QString& selected, const QString& zoom) {
    // The five-argument arg() fills %1 to %5 in one pass, so a value that holds "%2" is not
    // replaced again.
    return QStringLiteral("  Line: %1   |   Col: %2   |   Length: %3   |   Selected: %4   |   Zoom: %5")
        .arg(line, column, length, selected, zoom);
}

QString EncodingLabel(const QString& encodingName) {
    QString label = encodingName;
    // Only ASCII a to z are raised; other letters stay as they are. "utf-8 with bom" becomes
    // "UTF-8 WITH BOM", and then "UTF-8 with BOM".
    for (QChar& c : label)
        if (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            c = QChar(c.unicode() - 'a' + 'A');
    label.replace(QStringLiteral("WITH"), QStringLiteral("with"));
    return label;
}

SaveDialogSpec PlainSaveDialog(const QString& documentsFolder) {
    return {QStringLiteral("Save file"), documentsFolder, QString(), QStringLiteral("Text file|*.txt"),
            QStringLiteral("txt")};
}

// "notes.md" gives the filter "*.md|*.md" and the default extension "md". "Makefile" has no dot,
// so its filter is "*|*" and no extension is added.
SaveDialogSpec SaveAsDialogFor(const QString& filePath) {
    const QFileInfo info(filePath);
    const QString name = info.fileName();
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    const QString ext = dot < 0 ? QString() : name.mid(dot); // with its dot
    QString defaultExt = ext;
    defaultExt.remove(QLatin1Char('.'));
    return {QStringLiteral("Save file as"), info.absolutePath(), name,
            QStringLiteral("*") + ext + QStringLiteral("|*") + ext, defaultExt};
}

SaveDialogSpec SaveAllDialog(const QString& documentsFolder) {
    return {QStringLiteral("Save file"), documentsFolder, QString(), QStringLiteral("*.txt|*.txt"),
            QStringLiteral("txt")};
}

QString ShortcutsListText() {
    const QStringList lines = {
        QStringLiteral("New file: Ctrl+N"),
        QStringLiteral("Open file: Ctrl+O"),
        QStringLiteral("Save file: Ctrl+S"),
        QStringLiteral("Save file as: Ctrl+Alt+S"),
        QStringLiteral("Save file as: Ctrl+Shift+S"),
        QStringLiteral("Save all files: Ctrl+Shift+Alt+S"),
        QStringLiteral("Print: Ctrl+P"),
        QStringLiteral("Clean document: Ctrl+Alt+N"),
        QStringLiteral("Close others: Ctrl+Alt+W"),
        QStringLiteral("Close current file: Ctrl+W"),
        QStringLiteral("Close window: Ctrl+Q"),
        QStringLiteral("Next tab: Ctrl+PgDn"),
        QStringLiteral("Previous tab: Ctrl+PgUp"),
        QStringLiteral("Find: Ctrl+F"),
        QStringLiteral("Find next: F3"),
        QStringLiteral("Find previous: Shift+F3"),
        QStringLiteral("Find and replace: Ctrl+R"),
        QStringLiteral("Go to line: Ctrl+G"),
        QStringLiteral("Zoom 100%: Ctrl+Num0"),
        QStringLiteral("Zoom 100%: Ctrl+0"),
        QStringLiteral("Zoom 250%: Ctrl+Num1"),
        QStringLiteral("Custom zoom: Ctrl+Num2 OR Ctrl+MouseWheel Up/Down"),
        QStringLiteral("Zoom in: Ctrl+= OR Ctrl++"),
        QStringLiteral("Zoom out: Ctrl+-"),
    };
    // Lines are joined by a lone CR, with none after the last.
    return lines.join(QLatin1Char('\r'));
}

bool RecentFilesList::add(const QString& path) {
    // An existing path is only moved up, so the list never holds it twice.
    if (moveToTop(path))
        return false;
    entries_.prepend(path);
    // Adding to a full list drops the oldest entry: 20 entries plus a new one leaves the newest
    // 20.
    while (entries_.size() > kMax)
        entries_.removeLast();
    return true;
}

bool RecentFilesList::moveToTop(const QString& path) {
    const qsizetype i = entries_.indexOf(path);
    if (i < 0)
        return false;
    entries_.move(i, 0);
    return true;
}

// Removes every entry equal to path; a path that is not in the list changes nothing.
void RecentFilesList::remove(const QString& path) { entries_.removeAll(path); }

} // namespace tavolin
