// The window-free rules of the document model.
#include "documents/docmodel.h"

#include <QTest>

using namespace tavolin;

class TestDocModel : public QObject {
    Q_OBJECT
private slots:
    // Each of the two lengths must come back exactly that long and built only from characters of
    // kPageNamePool. The clash check below also needs 'Z' to be in the pool.
    void randomNameUsesPoolAndLength() {
        for (int len : {14, 15}) {
            const QString name = RandomName(len);
            QCOMPARE(name.size(), len);
            for (QChar c : name)
                QVERIFY2(kPageNamePool.contains(c), qPrintable(name));
        }
        // Drawn again on a clash: with a one-letter name and all but one letter taken,
        // the draw must land on the free letter.
        QStringList taken;
        // Every one-letter name except "Z" is marked taken. A length-1 draw can then pass only if
        // RandomName keeps drawing until it gets a name that is not in the list.
        for (QChar c : kPageNamePool)
            if (c != QLatin1Char('Z'))
                taken << QString(c);
        QCOMPARE(RandomName(1, taken), QStringLiteral("Z"));
    }

    // Names that contain "with BOM" must come back unchanged, not upper-cased as "UTF-8 WITH BOM".
    // Every other name comes back in upper case, for example "shift-jis" becomes "SHIFT-JIS".
    void encodingLabel_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("label");
        QTest::newRow("utf8 bom") << "UTF-8 with BOM" << "UTF-8 with BOM";
        QTest::newRow("utf16 le bom") << "UTF-16 LE with BOM" << "UTF-16 LE with BOM";
        QTest::newRow("cp1252") << "cp1252" << "CP1252";
        QTest::newRow("iso") << "iso-8859-1" << "ISO-8859-1";
        QTest::newRow("shift-jis") << "shift-jis" << "SHIFT-JIS";
        QTest::newRow("mac") << "mac" << "MAC";
    }
    void encodingLabel() {
        QFETCH(QString, name);
        QFETCH(QString, label);
        QCOMPARE(EncodingLabel(name), label);
    }

    // The arguments are already-formatted strings, in this order: line, column, length, selected,
    // zoom. The result has two leading spaces, and each field is joined to the next by three
    // spaces, a bar and three spaces.
    void statusFormat() {
        QCOMPARE(FormatStatus("1", "1", "0", "0", "100%"),
                 QStringLiteral("  Line: 1   |   Col: 1   |   Length: 0   |   Selected: 0   |   Zoom: 100%"));
    }

    // A caption is a one-character marker, then the name, then twelve spaces. The marker is a
    // space when the document is clean and '*' when it is changed. CaptionBase removes both the
    // marker and the padding.
    void captions() {
        QCOMPARE(CaptionBase(QStringLiteral(" Untitled 1            ")), QStringLiteral("Untitled 1"));
        QCOMPARE(CaptionBase(QStringLiteral("*Untitled 1            ")), QStringLiteral("Untitled 1"));
        QCOMPARE(ChangedCaption(QStringLiteral("a.txt")), QStringLiteral("*a.txt") + QString(12, ' '));
    }

    // Each row gives a path and the dialog fields expected from its last suffix. "a.tar.gz" gives
    // the filter "*.gz|*.gz" and the extension "gz". A name with no dot gives "*|*" and an empty
    // extension.
    void saveDialogs_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QString>("ext");
        QTest::newRow("txt") << "/tmp/x/a.txt" << "a.txt" << "*.txt|*.txt" << "txt";
        QTest::newRow("no extension") << "/tmp/x/README" << "README" << "*|*" << "";
        QTest::newRow("two dots") << "/tmp/x/a.tar.gz" << "a.tar.gz" << "*.gz|*.gz" << "gz";
    }
    void saveDialogs() {
        QFETCH(QString, path);
        QFETCH(QString, fileName);
        QFETCH(QString, filter);
        QFETCH(QString, ext);
        // Every save-as spec has the title "Save file as" and the folder part of the path, which
        // here is "/tmp/x".
        const SaveDialogSpec s = SaveAsDialogFor(path);
        QCOMPARE(s.title, QStringLiteral("Save file as"));
        QCOMPARE(s.folder, QStringLiteral("/tmp/x"));
        QCOMPARE(s.fileName, fileName);
        QCOMPARE(s.filter, filter);
        QCOMPARE(s.defaultExt, ext);
        QCOMPARE(PlainSaveDialog("/docs"),
                 (SaveDialogSpec{"Save file", "/docs", "", "Text file|*.txt", "txt"}));
        QCOMPARE(SaveAllDialog("/docs"), (SaveDialogSpec{"Save file", "/docs", "", "*.txt|*.txt", "txt"}));
        // Filter specs use the form "description|pattern", and Qt wants "description (pattern)".
        QCOMPARE(QtFilterFromSpec("Text file|*.txt"), QStringLiteral("Text file (*.txt)"));
        // "All files (*)" is added after the document's own filter, unless that filter's pattern
        // is already "*". The open dialog lists all files first.
        QCOMPARE(SaveDialogFilters("Text file|*.txt"),
                 (QStringList{"Text file (*.txt)", "All files (*)"}));
        QCOMPARE(SaveDialogFilters("*.log|*.log"), (QStringList{"*.log (*.log)", "All files (*)"}));
        QCOMPARE(SaveDialogFilters("*|*"), QStringList{"* (*)"}); // every file already
        QCOMPARE(OpenDialogFilters(), (QStringList{"All files (*)", "Text file (*.txt)"}));
    }

    // The list is one string with lines split by a bare '\r', and it must not contain any '\n'.
    void shortcutsList() {
        const QString text = ShortcutsListText();
        QVERIFY(!text.contains(QLatin1Char('\n')));
        const QStringList lines = text.split(QLatin1Char('\r'));
        QCOMPARE(lines.first(), QStringLiteral("New file: Ctrl+N"));
        // The conventional keys come as lines of their own beside the original ones.
        for (const char* line :
             {"Save file as: Ctrl+Alt+S", "Save file as: Ctrl+Shift+S", "Close window: Ctrl+Q",
              "Next tab: Ctrl+PgDn", "Previous tab: Ctrl+PgUp", "Find previous: Shift+F3",
              "Zoom 100%: Ctrl+0", "Custom zoom: Ctrl+Num2 OR Ctrl+MouseWheel Up/Down",
              "Zoom in: Ctrl+= OR Ctrl++", "Zoom out: Ctrl+-"})
            QVERIFY2(lines.contains(QString::fromUtf8(line)), line);
        // These two index checks fix the order: Save file as with Ctrl+Shift+S, then Save all
        // files, then Print, each right after the one before.
        QCOMPARE(lines.indexOf(QStringLiteral("Save file as: Ctrl+Shift+S")) + 1,
                 lines.indexOf(QStringLiteral("Save all files: Ctrl+Shift+Alt+S")));
        QCOMPARE(lines.indexOf(QStringLiteral("Save all files: Ctrl+Shift+Alt+S")) + 1,
                 lines.indexOf(QStringLiteral("Print: Ctrl+P")));
    }

    // Adding 21 paths to a list capped at 20 drops the oldest one, "/f1". The newest ends up first
    // and "/f2" ends up last.
    void recentFiles() {
        RecentFilesList r;
        for (int i = 1; i <= 21; ++i)
            QVERIFY(r.add(QStringLiteral("/f%1").arg(i)));
        QCOMPARE(r.entries().size(), 20);
        QCOMPARE(r.entries().first(), QStringLiteral("/f21"));
        QCOMPARE(r.entries().last(), QStringLiteral("/f2"));
        // add returns false when the path was already in the list and only moved to the top. The
        // size stays at 20.
        QVERIFY(!r.add(QStringLiteral("/f5"))); // moved, not added
        QCOMPARE(r.entries().first(), QStringLiteral("/f5"));
        QCOMPARE(r.entries().size(), 20);
        QVERIFY(r.add(QStringLiteral("/F5"))); // letter case counts
        // moveToTop reports false for a path that is not in the list.
        QVERIFY(!r.moveToTop(QStringLiteral("/nothing")));
        // Once the case-different "/F5" is removed, "/f5" is at the top again.
        r.remove(QStringLiteral("/F5"));
        QCOMPARE(r.entries().first(), QStringLiteral("/f5"));
    }
};

// QTEST_MAIN runs each private slot in turn. The generated moc file is included here because the
// Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestDocModel)
#include "tst_docmodel.moc"
