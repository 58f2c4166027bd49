// Loading and saving through the editor: byte-exact round trips, the state after a
// load, errors that leave the text alone, and the large-file path on a worker thread.
#include "codec/types.h"
#include "documents/minimap.h"
#include "editorfixture.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <sys/stat.h>

using namespace tavolin;
using namespace tavolin::test;

// Every file these tests write goes into one temporary directory that lives as long as the test
// object, so names reused across rows, such as in.txt, simply overwrite the previous row's file.
class TestEditorFiles : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void roundTrip_data();
    void roundTrip();
    void stateAfterLoad();
    void missingFile();
    void emptyFileKeepsTheLineEnd();
    void errorsKeepTheText_data();
    void errorsKeepTheText();
    void detectionSwitch();
    void saveErrors();
    void largeFile();
    void encodingName_data();
    void encodingName();

private:
    QString path(const QString& name) const { return dir_.filePath(name); }
    QTemporaryDir dir_;
};

void TestEditorFiles::initTestCase() {
    QVERIFY(dir_.isValid());
    // The "invalid utf-8 falls back" row expects cp1252, which is the code page set here before
    // any test runs.
    EditorOptions().DefaultCodePage = eidCP1252;
}

// Each row gives the file's bytes, the encoding name the load must report, the text with every
// line break read as \n, and the default line end taken from the file; saving must then give back
// the same bytes.
void TestEditorFiles::roundTrip_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("encoding");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("defaultEnd");
    QTest::newRow("utf-8 crlf") << QByteArray("h\xC3\xA9llo\r\nw\xC3\xB6rld\r\n")
                                << QStringLiteral("UTF-8")
                                << QStringLiteral("h\u00E9llo\nw\u00F6rld\n") << int(cEndWin);
    // CR LF, LF and lone CR all read back as \n, yet the save must still restore each original
    // ending byte for byte.
    QTest::newRow("utf-8 bom, mixed endings")
        << QByteArray("\xEF\xBB\xBF"
                      "a\nb\r\nc\rd")
        << QStringLiteral("UTF-8 with BOM") << QStringLiteral("a\nb\nc\nd") << int(cEndUnix);
    // The explicit length of 12 keeps the NUL bytes: BOM FF FE, then 'a' 00, then 00 D8 (a lone
    // U+D800 in little-endian order), then 'b' 00, '\r' 00, '\n' 00.
    QTest::newRow("utf-16 le with a lone surrogate")
        << QByteArray("\xFF\xFE"
                      "a\0\0\xD8"
                      "b\0\r\0\n\0",
                      12)
        << QStringLiteral("UTF-16 LE with BOM")
        << (QStringLiteral("a") + QChar(0xD800) + QStringLiteral("b\n")) << int(cEndWin);
    QTest::newRow("utf-16 be astral")
        << QByteArray("\xFE\xFF\xD8\x3D\xDE\x00", 6) << QStringLiteral("UTF-16 BE with BOM")
        << (QString(QChar(0xD83D)) + QChar(0xDE00)) << int(cEndWin);
    QTest::newRow("invalid utf-8 falls back")
        << QByteArray("caf\xE9\nna\xEFve\n") << QStringLiteral("cp1252")
        << QStringLiteral("caf\u00E9\nna\u00EFve\n") << int(cEndUnix);
    QTest::newRow("nul bytes") << QByteArray("a\0b\nc", 5) << QStringLiteral("UTF-8")
                               << QString::fromUtf16(u"a\0b\nc", 5) << int(cEndUnix);
    QTest::newRow("empty") << QByteArray() << QStringLiteral("UTF-8") << QString() << int(cEndWin);
    // Seven bytes leave the final 'b' without its second byte, so it is not in the text, yet the
    // byte-exact save must write it back.
    QTest::newRow("utf-16 le, odd length")
        << QByteArray("\xFF\xFE"
                      "a\0\n\0b",
                      7)
        << QStringLiteral("UTF-16 LE with BOM") << QStringLiteral("a\n") << int(cEndUnix);
    // Four bytes of BOM, four for 'a', then three that make no whole unit: 11 in all, and the
    // three spare bytes must survive the save.
    QTest::newRow("utf-32 be, three bytes over")
        << QByteArray("\0\0\xFE\xFF\0\0\0a\0\0\0", 11) << QStringLiteral("UTF-32 BE with BOM")
        << QStringLiteral("a") << int(cEndWin);
}

void TestEditorFiles::roundTrip() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, encoding);
    QFETCH(QString, text);
    QFETCH(int, defaultEnd);
    const QString in = path(QStringLiteral("in.txt"));
    const QString out = path(QStringLiteral("out.txt"));
    WriteFile(in, bytes);
    VLSynEdit e;
    // UTF-8 is set beforehand, so every row that reports another name shows that the load chose
    // the encoding from the bytes.
    e.SetEncodingName(QStringLiteral("UTF-8"));
    QVERIFY(e.LoadFile(in));
    QCOMPARE(e.GetEncodingName(), encoding);
    QCOMPARE(e.GetText(), text);
    // TextLength counts UTF-16 units; in the astral row it is 2 for one emoji.
    QCOMPARE(e.TextLength(), text.size());
    QCOMPARE(int(e.Encoding().DefaultLineEnd), defaultEnd);
    e.SaveFile(out);
    QCOMPARE(ReadFile(out), bytes);
}

// The editor is first given a minimap, text, a selection, an undo step, a marker and read-only
// mode; the load must clear all of these except read-only.
void TestEditorFiles::stateAfterLoad() {
    const QString file = path(QStringLiteral("state.txt"));
    WriteFile(file, "first\r\nsecond\r\n");
    VLSynEdit e;
    e.SetOptMinimapVisible(true);
    SetBytes(e, "old text");
    e.SetCaret(TextPoint(3, 0), TextPoint(1, 0));
    TypeText(e, QStringLiteral("x")); // something to undo
    e.AddMarker(TextPoint(0, 0), 2);
    e.SetReadOnly(true);
    QSignalSpy changes(&e, &VLSynEdit::OnChange);
    QVERIFY(e.LoadFile(file));
    // Queued signals are delivered here, so an OnChange posted by the load would be counted before
    // the check for zero.
    QCoreApplication::processEvents();
    QCOMPARE(changes.count(), 0);
    QCOMPARE(e.Caret(0).pos, TextPoint(0, 0));
    QVERIFY(!e.Caret(0).selEnd);
    QVERIFY(!Send(e, Sci::SCI_CANUNDO));
    QVERIFY(!e.isModified());
    QVERIFY(e.IsReadOnly()); // kept over to the new document
    QCOMPARE(e.MarkerCount(), 0);
    QVERIFY(e.Markers().empty()); // none of the old text's markers is left for a search
    e.AddMarker(TextPoint(0, 1), 3);
    QCOMPARE(e.Markers().size(), std::size_t(1));
    // "first\r\nsecond\r\n" has two ended lines plus the empty line after the last break, which
    // makes 3.
    QCOMPARE(e.LineCount(), 3);
    QCOMPARE(e.LineEnd(LineIndex(0)), cEndWin);
    QCOMPARE(e.Encoding().DefaultLineEnd, cEndWin);
    QCOMPARE(Send(e, Sci::SCI_GETEOLMODE), long(Sci::SC_EOL_CRLF));
    // The minimap has to show the new document, not the one it had before the load.
    QCOMPARE(e.MinimapView()->SendScintilla(Sci::SCI_GETDOCPOINTER),
             Send(e, Sci::SCI_GETDOCPOINTER));
    CheckLengths(e);
    // Editing goes on as usual, with undo, OnChange and the file's line ending.
    e.SetReadOnly(false);
    e.SetCaret(TextPoint(5, 0));
    QTest::keyClick(&e, Qt::Key_Return);
    QCOMPARE(changes.count(), 1);
    QCOMPARE(Bytes(e), QByteArray("first\r\n\r\nsecond\r\n"));
    QVERIFY(e.isModified());
    CheckLengths(e);
    e.undo();
    QCOMPARE(Bytes(e), QByteArray("first\r\nsecond\r\n"));
}

void TestEditorFiles::missingFile() {
    VLSynEdit e;
    SetBytes(e, "kept");
    e.SetEncodingName(QStringLiteral("UTF-16 LE"));
    // A missing file and a missing directory both make LoadFile return false rather than throw.
    QVERIFY(!e.LoadFile(path(QStringLiteral("no such file"))));
    QVERIFY(!e.LoadFile(path(QStringLiteral("no such dir/file.txt"))));
    QCOMPARE(Bytes(e), QByteArray("kept"));
    QCOMPARE(e.GetEncodingName(), QStringLiteral("UTF-16 LE"));
}

void TestEditorFiles::emptyFileKeepsTheLineEnd() {
    const QString file = path(QStringLiteral("empty.txt"));
    WriteFile(file, QByteArray());
    VLSynEdit e;
    // An empty file has no line break to detect, so the Unix ending set here must survive the load
    // and be used for a typed Return.
    e.SetDefaultLineEnd(cEndUnix);
    QVERIFY(e.LoadFile(file));
    QCOMPARE(e.Encoding().DefaultLineEnd, cEndUnix);
    QCOMPARE(Send(e, Sci::SCI_GETEOLMODE), long(Sci::SC_EOL_LF));
    TypeText(e, QStringLiteral("a"));
    QTest::keyClick(&e, Qt::Key_Return);
    QCOMPARE(Bytes(e), QByteArray("a\n"));
}

void TestEditorFiles::errorsKeepTheText_data() {
    QTest::addColumn<QString>("kind");
    QTest::newRow("folder") << QStringLiteral("folder");
    QTest::newRow("fifo") << QStringLiteral("fifo");
    QTest::newRow("unreadable") << QStringLiteral("unreadable");
    QTest::newRow("too large") << QStringLiteral("huge");
}

void TestEditorFiles::errorsKeepTheText() {
    QFETCH(QString, kind);
    const QString target = path(kind);
    if (kind == "folder") {
        QVERIFY(QDir().mkpath(target));
    } else if (kind == "fifo") {
        // Nothing writes to this pipe, so the test can pass only if the load fails rather than
        // waiting to read from it.
        QVERIFY(::mkfifo(QFile::encodeName(target).constData(), 0600) == 0);
    } else if (kind == "huge") {
        // Sparse: 9 GiB that take no room; refused before anything is read.
        QFile f(target);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // 9 << 30 is 9 663 676 416 bytes; a filesystem that cannot make the file sparse may refuse
        // the resize, and the row is then skipped.
        if (!f.resize(qint64(9) << 30))
            QSKIP("no sparse files here");
    } else {
        WriteFile(target, "secret");
        // Empty permissions deny reading, but a privileged user can still open the file, so that
        // case is skipped.
        QFile::setPermissions(target, QFileDevice::Permissions());
        if (QFile(target).open(QIODevice::ReadOnly))
            QSKIP("running with the rights to read any file");
    }
    VLSynEdit e;
    SetBytes(e, "kept\r\n");
    e.SetDefaultLineEnd(cEndWin);
    e.SetEncodingName(QStringLiteral("cp1251"));
    // The return value of LoadFile is ignored; each of these rows passes only if it throws
    // FileError.
    bool failed = false;
    try {
        e.LoadFile(target);
    } catch (const FileError& err) {
        failed = true;
        QVERIFY(QByteArray(err.what()).size() > 0);
        if (kind == "huge")
            QCOMPARE(QByteArray(err.what()), QByteArray("File is too large"));
    }
    QVERIFY(failed);
    QCOMPARE(Bytes(e), QByteArray("kept\r\n"));
    QCOMPARE(e.GetEncodingName(), QStringLiteral("cp1251"));
    CheckLengths(e);
    // The editor still works.
    TypeText(e, QStringLiteral("x"));
    QCOMPARE(Bytes(e), QByteArray("xkept\r\n"));
}

void TestEditorFiles::detectionSwitch() {
    const QString file = path(QStringLiteral("latin.txt"));
    // These are the UTF-8 bytes of "café"; with detection off, cp1252 reads C3 and A9 as two
    // separate characters.
    WriteFile(file, "caf\xC3\xA9");
    VLSynEdit e;
    e.SetDetectOnLoad(false);
    e.SetEncodingName(QStringLiteral("cp1252"));
    QVERIFY(e.LoadFile(file));
    QCOMPARE(e.GetEncodingName(), QStringLiteral("cp1252"));
    QCOMPARE(e.GetText(), QStringLiteral("caf\u00C3\u00A9"));
    QVERIFY(!e.DetectOnLoad());
    e.SetDetectOnLoad(true);
    QVERIFY(e.LoadFile(file));
    QCOMPARE(e.GetEncodingName(), QStringLiteral("UTF-8"));
    QCOMPARE(e.GetText(), QStringLiteral("caf\u00E9"));
}

void TestEditorFiles::saveErrors() {
    VLSynEdit e;
    e.ReplaceText(QStringLiteral("\u20AC uro"));
    e.SetEncodingName(QStringLiteral("iso-8859-1"));
    const QString file = path(QStringLiteral("euro.txt"));
    WriteFile(file, "old bytes");
    // The euro sign has no byte in iso-8859-1; the old bytes must still be on disk afterwards, so
    // nothing is written when encoding fails.
    QVERIFY_THROWS_EXCEPTION(CodecError, e.SaveFile(file));
    QCOMPARE(ReadFile(file), QByteArray("old bytes"));
    e.SetEncodingName(QStringLiteral("UTF-8"));
    QVERIFY_THROWS_EXCEPTION(FileError, e.SaveFile(path(QStringLiteral("no such dir/x.txt"))));
}

void TestEditorFiles::largeFile() {
    // Over a mebibyte: read and written on a worker thread, with progress.
    QByteArray bytes;
    // The loop appends whole lines until the text reaches at least 3 MiB; each line holds a
    // two-byte, a four-byte and a CR LF sequence.
    for (int i = 0; bytes.size() < 3 * 1024 * 1024; ++i)
        bytes += "line " + QByteArray::number(i) + " \xC3\xA9\xF0\x9F\x98\x80\r\n";
    const QString in = path(QStringLiteral("large.txt"));
    WriteFile(in, bytes);
    VLSynEdit e;
    QList<int> percents;
    connect(&e, &VLSynEdit::progress, &e, [&](int p) { percents.append(p); });
    QSignalSpy changes(&e, &VLSynEdit::OnChange);
    // The optional tells "callback not run yet" apart from a load that reported false.
    std::optional<bool> loaded;
    e.StartLoad(in, [&](const JobOutcome& outcome, bool l) {
        QVERIFY(outcome.ok());
        loaded = l;
    });
    // QTRY_VERIFY keeps the event loop running, which the callback needs in order to run.
    QTRY_VERIFY(loaded.has_value());
    QVERIFY(*loaded);
    QCOMPARE(changes.count(), 0);
    QVERIFY(!percents.isEmpty());
    // A final value of -1 is expected after the last real percentage.
    QCOMPARE(percents.last(), -1);
    QCOMPARE(Bytes(e), bytes);
    CheckLengths(e);
    QCOMPARE(e.LineLength(LineIndex(7)), QStringLiteral("line 7 \u00E9").size() + 2);
    percents.clear();
    const QString out = path(QStringLiteral("large-out.txt"));
    bool saved = false;
    // std::nullopt is passed as the second argument, and the optional string given to the callback
    // is not checked.
    e.StartSave(out, std::nullopt, [&](const JobOutcome& outcome, const std::optional<QString>&) {
        QVERIFY(outcome.ok());
        saved = true;
    });
    QTRY_VERIFY(saved);
    QVERIFY(!percents.isEmpty());
    QCOMPARE(percents.last(), -1);
    QCOMPARE(ReadFile(out), bytes);
    QVERIFY(!e.IsReadOnly());
    QVERIFY(!e.isModified());
}

// Each row sets one spelling and expects the editor to report a normalized one: UTF-16 in
// capitals, code pages in lower case.
void TestEditorFiles::encodingName_data() {
    QTest::addColumn<QString>("set");
    QTest::addColumn<QString>("get");
    QTest::newRow("utf-16 le lower case")
        << QStringLiteral("utf-16 le") << QStringLiteral("UTF-16 LE");
    QTest::newRow("code page in capitals") << QStringLiteral("CP1251") << QStringLiteral("cp1251");
    QTest::newRow("utf-8 with bom")
        << QStringLiteral("UTF-8 with BOM") << QStringLiteral("UTF-8 with BOM");
}

void TestEditorFiles::encodingName() {
    QFETCH(QString, set);
    QFETCH(QString, get);
    VLSynEdit e;
    e.SetEncodingName(set);
    QCOMPARE(e.GetEncodingName(), get);
}

QTEST_MAIN(TestEditorFiles)
#include "tst_editor_files.moc"
