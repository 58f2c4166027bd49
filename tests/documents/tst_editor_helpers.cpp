// The editor's helpers that need no widget: UTF-8/UTF-16 conversion, the counts of
// CR LF pairs and lone surrogates, and the loader sink.
#include "codec/types.h"
#include "documents/loadersink.h"
#include "documents/textfigures.h"
#include "documents/utf16.h"
#include "documents/worker.h"

#include <ILoader.h>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <string>

using namespace tavolin;

namespace {

// The size is passed explicitly, so NUL and high bytes are copied as they are.
std::string Bytes(const QByteArray& b) {
    return std::string(b.constData(), b.size());
}

// A loader that keeps what it is given.
class FakeLoader final : public ILoader {
public:
    // Release only counts its calls and never deletes, so the tests own every FakeLoader and
    // delete it themselves.
    int Release() override {
        ++released;
        return 0;
    }
    int AddData(const char* data, Sci_Position length) override {
        text.append(data, static_cast<std::size_t>(length));
        return 0;
    }
    void* ConvertToDocument() override { return this; }
    // Both index calls increase the same counter, so indexed counts calls of either kind.
    void IndexUTF16() override { ++indexed; }
    void IndexLines(int) override { ++indexed; }
    std::string text;
    int released = 0;
    int indexed = 0;
};

} // namespace

class TestEditorHelpers : public QObject {
    Q_OBJECT
private slots:
    void conversion_data();
    void conversion();
    void columns_data();
    void columns();
    void breaksAsLf();
    void figures_data();
    void figures();
    void sinkFillsAndStartsOver();
    void sinkRefusesTooLarge();
    void backgroundWork();
    void backgroundError();
};

// Rows marked false hold bytes that become U+FFFD, which ToUtf8 cannot turn back into the original
// bytes; lone surrogates written as three bytes (ED A0 80) still round-trip.
void TestEditorHelpers::conversion_data() {
    QTest::addColumn<QByteArray>("utf8");
    QTest::addColumn<QString>("utf16");
    QTest::addColumn<bool>("roundTrip");
    QTest::newRow("ascii") << QByteArray("abc") << QStringLiteral("abc") << true;
    QTest::newRow("two-byte") << QByteArray("h\xC3\xA9") << QStringLiteral("h\u00E9") << true;
    QTest::newRow("three-byte") << QByteArray("\xE2\x82\xAC") << QStringLiteral("\u20AC") << true;
    QTest::newRow("astral") << QByteArray("\xF0\x9F\x98\x80!")
                            << (QString(QChar(0xD83D)) + QChar(0xDE00) + QLatin1Char('!')) << true;
    QTest::newRow("lone high surrogate")
        << QByteArray("a\xED\xA0\x80"
                      "b")
        << (QStringLiteral("a") + QChar(0xD800) + QStringLiteral("b")) << true;
    QTest::newRow("lone low surrogate")
        << QByteArray("\xED\xBF\xBF") << QString(QChar(0xDFFF)) << true;
    QTest::newRow("noncharacter") << QByteArray("\xEF\xBF\xBF") << QString(QChar(0xFFFF)) << true;
    QTest::newRow("invalid byte") << QByteArray("a\xFF"
                                                "b")
                                  << (QStringLiteral("a") + QChar(0xFFFD) + QStringLiteral("b"))
                                  << false;
    // E2 82 lacks its third byte, and each of the two bytes gives its own U+FFFD.
    QTest::newRow("cut short") << QByteArray("a\xE2\x82")
                               << (QStringLiteral("a") + QChar(0xFFFD) + QChar(0xFFFD)) << false;
    QTest::newRow("overlong") << QByteArray("\xC0\x80") << (QString(QChar(0xFFFD)) + QChar(0xFFFD))
                              << false;
}

void TestEditorHelpers::conversion() {
    QFETCH(QByteArray, utf8);
    QFETCH(QString, utf16);
    QFETCH(bool, roundTrip);
    const std::string bytes = Bytes(utf8);
    QCOMPARE(utf::ToUtf16(bytes), utf16);
    // CountUnits must agree with ToUtf16; for example, the astral row's 4 bytes plus '!' make 3
    // units.
    QCOMPARE(utf::CountUnits(bytes), utf16.size());
    if (roundTrip)
        QCOMPARE(QByteArray::fromStdString(utf::ToUtf8(utf16)), utf8);
}

void TestEditorHelpers::columns_data() {
    QTest::addColumn<QByteArray>("utf8");
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("byte");
    // The bytes are a (1), é (2), 😀 (4), b (1), ED A0 80 (3) and c (1): 12 bytes in 7 UTF-16
    // units.
    const QByteArray mixed("a\xC3\xA9\xF0\x9F\x98\x80"
                           "b\xED\xA0\x80"
                           "c");
    QTest::newRow("start") << mixed << 0 << 0;
    QTest::newRow("after a") << mixed << 1 << 1;
    QTest::newRow("after e-acute") << mixed << 2 << 3;
    // Column 3 falls between the two halves of the emoji's pair and maps back to byte 3, where the
    // emoji starts.
    QTest::newRow("inside the pair") << mixed << 3 << 3;
    QTest::newRow("after the pair") << mixed << 4 << 7;
    QTest::newRow("after b") << mixed << 5 << 8;
    QTest::newRow("after the surrogate") << mixed << 6 << 11;
    QTest::newRow("end") << mixed << 7 << 12;
    // A column past the end is clamped to the byte length, 12.
    QTest::newRow("beyond the end") << mixed << 50 << 12;
}

void TestEditorHelpers::columns() {
    QFETCH(QByteArray, utf8);
    QFETCH(int, column);
    QFETCH(int, byte);
    QCOMPARE(static_cast<int>(utf::ByteOfUnit(Bytes(utf8), column)), byte);
}

void TestEditorHelpers::breaksAsLf() {
    // With true, CR LF, a lone CR and a lone LF all become \n; with false the bytes are left as
    // they are.
    QCOMPARE(utf::ToUtf16("a\r\nb\nc\rd\r", true), QStringLiteral("a\nb\nc\nd\n"));
    QCOMPARE(utf::ToUtf16("a\r\nb", false), QStringLiteral("a\r\nb"));
}

void TestEditorHelpers::figures_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("crlf");
    QTest::addColumn<int>("surrogates");
    QTest::addColumn<int>("cr");
    // cr counts every CR, including those inside pairs: "a\r\nb\r\n\r\n" has 3 pairs and 3 CRs.
    QTest::newRow("none") << QByteArray("abc\ndef\r") << 0 << 0 << 1;
    QTest::newRow("crlf") << QByteArray("a\r\nb\r\n\r\n") << 3 << 0 << 3;
    QTest::newRow("cr cr lf") << QByteArray("\r\r\n") << 1 << 0 << 2;
    QTest::newRow("surrogates") << QByteArray("\xED\xA0\x80\xED\xBF\xBF") << 0 << 2 << 0;
    // ED 9F BF is U+D7FF, just below the surrogate range, and ED A0 followed by 'a' is cut short,
    // so neither is counted.
    QTest::newRow("not a surrogate") << QByteArray("\xED\x9F\xBF\xED\xA0"
                                                   "a")
                                     << 0 << 0 << 0;
    // ED B0 80 is the low surrogate U+DC00.
    QTest::newRow("both") << QByteArray("x\xED\xB0\x80\r\ny") << 1 << 1 << 1;
}

void TestEditorHelpers::figures() {
    QFETCH(QByteArray, bytes);
    QFETCH(int, crlf);
    QFETCH(int, surrogates);
    QFETCH(int, cr);
    const ByteFigures want{.crlf = crlf, .surrogates = surrogates, .cr = cr};
    const std::string s = Bytes(bytes);
    QCOMPARE(CountFigures(s), want);
    // Fed in pieces cut at every place, and one byte at a time, the counts are the same.
    for (std::size_t cut = 0; cut <= s.size(); ++cut) {
        FigureScanner scanner;
        scanner.Feed(std::string_view(s).substr(0, cut));
        scanner.Feed(std::string_view(s).substr(cut));
        QCOMPARE(scanner.Result(), want);
    }
    FigureScanner single;
    for (char c : s)
        single.Feed(std::string_view(&c, 1));
    QCOMPARE(single.Result(), want);
}

void TestEditorHelpers::sinkFillsAndStartsOver() {
    std::vector<FakeLoader*> made;
    {
        // The factory ignores its size argument and records each loader, so the test can see when
        // a new one is made.
        LoaderSink sink(
            [&](std::size_t) {
                made.push_back(new FakeLoader);
                return made.back();
            },
            10);
        sink.Append("first\r\n");
        QCOMPARE(sink.Figures().crlf, 1);
        // Clear releases the first loader and resets the counts; no new loader is made until the
        // next Append, which is why made still has one entry here.
        sink.Clear(); // the reader's second pass
        QCOMPARE(made.size(), std::size_t(1));
        QCOMPARE(made[0]->released, 1);
        sink.Append("second\r");
        sink.Append("\n");
        QCOMPARE(sink.Size(), std::size_t(8));
        // The CR and LF arrive in separate Appends but still count as one pair, and the
        // "first\r\n" pair from before Clear is no longer counted.
        QCOMPARE(sink.Figures().crlf, 1);
        ILoader* taken = sink.Take();
        QCOMPARE(static_cast<FakeLoader*>(taken)->text, std::string("second\r\n"));
        QCOMPARE(static_cast<FakeLoader*>(taken)->indexed, 1); // built once, before the hand-over
    }
    QCOMPARE(made.size(), std::size_t(2));
    // The sink's destructor did not release the loader it handed over through Take.
    QCOMPARE(made[1]->released, 0); // taken, so the sink left it alone
    for (FakeLoader* l : made)
        delete l;
}

void TestEditorHelpers::sinkRefusesTooLarge() {
    FakeLoader loader;
    // The last argument caps the total at 8 bytes: eight bytes are accepted and a ninth is
    // refused.
    LoaderSink sink([&](std::size_t) { return &loader; }, 0, 8);
    sink.Append("12345678");
    try {
        sink.Append("9");
        QFAIL("no error");
    } catch (const FileError& e) {
        QCOMPARE(QString::fromUtf8(e.what()), QStringLiteral("File is too large"));
    }
    // The refused byte never reaches the loader.
    QCOMPARE(loader.text, std::string("12345678"));
}

void TestEditorHelpers::backgroundWork() {
    QThread* caller = QThread::currentThread();
    bool offThread = false;
    bool uiCall = false;
    int ticks = 0;
    // The timer fires only if the event loop keeps running while RunInBackground waits for the
    // work.
    QTimer timer; // keeps running while the work runs
    connect(&timer, &QTimer::timeout, this, [&] { ++ticks; });
    timer.start(1);
    QList<int> seen;
    RunInBackground(
        this,
        [&](const std::function<void(int)>& progress) {
            offThread = QThread::currentThread() != caller;
            // 50 is reported twice, but seen expects it once, so a repeated percentage is dropped.
            for (int p : {0, 50, 50, 100}) {
                progress(p);
                QThread::msleep(20);
            }
            // A call posted from the worker must run on the calling thread before RunInBackground
            // returns.
            RunOnUiThread(this, [&] { uiCall = QThread::currentThread() == caller; });
        },
        [&](int p) { seen.append(p); });
    QVERIFY(offThread);
    QVERIFY(uiCall);
    QVERIFY(ticks > 0);
    QCOMPARE(seen, (QList<int>{0, 50, 100})); // each new figure once
}

void TestEditorHelpers::backgroundError() {
    // An exception thrown inside the work is expected to come out of RunInBackground on the
    // calling thread.
    QVERIFY_THROWS_EXCEPTION(
        FileError,
        RunInBackground(
            this, [](const std::function<void(int)>&) { throw FileError("Permission denied"); },
            [](int) {}));
}

QTEST_GUILESS_MAIN(TestEditorHelpers)
#include "tst_editor_helpers.moc"
