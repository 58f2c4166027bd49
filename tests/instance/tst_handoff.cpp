// The command line and the frames of the hand-off between starts.
#include "instance/commandline.h"
#include "instance/handoff.h"

#include <QRandomGenerator>
#include <QTest>
#include <QtEndian>

using namespace tavolin;
using namespace tavolin::handoff;

// Registers the enum so QTest::addColumn and QFETCH can carry it in the data table.
Q_DECLARE_METATYPE(CommandLine::Action)

namespace {

// Four bytes, big-endian: 1 becomes 00 00 00 01.
QByteArray u32(quint32 v) {
    QByteArray out(4, '\0');
    qToBigEndian(v, out.data());
    return out;
}

// Builds a 12-byte header: magic at offset 0, version at 4, kind at 6, then the payload length.
// resize(8) makes room for the two 16-bit fields, which are written over the new bytes at once.
QByteArray header(quint32 magic, quint16 version, quint16 kind, quint32 length) {
    QByteArray out = u32(magic);
    out.resize(8);
    qToBigEndian(version, out.data() + 4);
    qToBigEndian(kind, out.data() + 6);
    return out + u32(length);
}

// Builds a payload by hand: a count, then each path as a length followed by its bytes. For {"/a"}
// that is 00000001 00000002 '/' 'a', ten bytes.
QByteArray payloadOf(const QList<QByteArray>& paths) {
    QByteArray out = u32(static_cast<quint32>(paths.size()));
    for (const QByteArray& p : paths)
        out += u32(static_cast<quint32>(p.size())) + p;
    return out;
}

} // namespace

class TestHandOff : public QObject {
    Q_OBJECT
private slots:
    // Relative paths are resolved against "/work/here", the folder commandLine() passes in, so
    // "../up.txt" becomes "/work/up.txt" and "./sub/x" becomes "/work/here/sub/x".
    void commandLine_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<CommandLine::Action>("action");
        QTest::addColumn<QStringList>("paths");
        using A = CommandLine::Action;
        QTest::newRow("none") << QStringList{} << A::Open << QStringList{};
        QTest::newRow("absolute and relative")
            << QStringList{"/etc/hosts", "notes.txt", "../up.txt", "./sub/x"} << A::Open
            << QStringList{"/etc/hosts", "/work/here/notes.txt", "/work/up.txt",
                           "/work/here/sub/x"};
        QTest::newRow("empty arguments are ignored")
            << QStringList{"", "a", ""} << A::Open << QStringList{"/work/here/a"};
        // --help wins even after a path, and the path is then not reported.
        QTest::newRow("help") << QStringList{"a", "--help"} << A::ShowHelp << QStringList{};
        QTest::newRow("version") << QStringList{"--version"} << A::ShowVersion << QStringList{};
        // After the first "--" every argument is a path, including a second "--".
        QTest::newRow("-- ends the options")
            << QStringList{"--", "--help", "--version", "--"} << A::Open
            << QStringList{"/work/here/--help", "/work/here/--version", "/work/here/--"};
        QTest::newRow("other dashes are paths")
            << QStringList{"-x", "--wrap"} << A::Open
            << QStringList{"/work/here/-x", "/work/here/--wrap"};
    }
    void commandLine() {
        QFETCH(QStringList, args);
        QFETCH(CommandLine::Action, action);
        QFETCH(QStringList, paths);
        // Giving the working folder explicitly keeps the expected paths independent of where the
        // test runs.
        const CommandLine line = ParseCommandLine(args, QStringLiteral("/work/here"));
        QCOMPARE(line.action, action);
        QCOMPARE(line.paths, paths);
    }

    void usageAndVersionTexts() {
        QVERIFY(UsageText().startsWith(QStringLiteral("Usage: tavolin [FILE]...\n")));
        QVERIFY(UsageText().contains(QStringLiteral("--version")));
        QCOMPARE(VersionText(), QStringLiteral("Tavolin 1.1\n"));
    }

    // Requests survive the wire in any split, and big lists are cut into several frames
    // without losing or reordering a path.
    void requestsRoundTrip_data() {
        QTest::addColumn<QStringList>("paths");
        QTest::addColumn<int>("frames");
        QTest::addColumn<int>("piece");
        // An empty list still makes one frame, the request to raise the window.
        QTest::newRow("raise") << QStringList{} << 1 << 1;
        // A piece of 1 feeds the frame byte by byte; the non-ASCII names check that multi-byte
        // UTF-8 survives being split.
        QTest::newRow("three, byte by byte")
            << QStringList{"/a/b.txt", QString::fromUtf8("/ä/ö ü.txt"), "/c"} << 1 << 1;
        QStringList many;
        for (int i = 0; i < 5000; ++i)
            many << QStringLiteral("/files/%1.txt").arg(i);
        // 5000 paths must be split into exactly two frames; they are fed in pieces of 4096 bytes.
        QTest::newRow("more than a frame holds") << many << 2 << 4096;
        QStringList long_;
        for (int i = 0; i < 40; ++i)
            long_ << QLatin1Char('/') + QString(30000, QLatin1Char('x')) + QString::number(i);
        // 40 paths of about 30000 bytes each, around 1.2 MB in all, must also split into exactly
        // two frames.
        QTest::newRow("more bytes than a frame holds") << long_ << 2 << 65536;
    }
    void requestsRoundTrip() {
        QFETCH(QStringList, paths);
        QFETCH(int, frames);
        QFETCH(int, piece);
        const QList<OpenFrame> encoded = EncodeOpenRequests(paths);
        QCOMPARE(encoded.size(), frames);
        QStringList received;
        for (const OpenFrame& frame : encoded) {
            // No frame may exceed a header plus the largest payload, the same limit the reader
            // enforces.
            QVERIFY(static_cast<quint64>(frame.bytes.size()) <= kHeaderSize + kMaxPayload);
            FrameReader reader;
            FrameReader::State state = FrameReader::State::NeedMore;
            // The state must still be NeedMore before each piece, so the reader may report
            // Complete only on the last piece; the min trims that last piece to the bytes left.
            for (qsizetype at = 0; at < frame.bytes.size(); at += piece) {
                QCOMPARE(state, FrameReader::State::NeedMore);
                state = reader.feed(
                    QByteArrayView(frame.bytes.constData() + at,
                                   std::min<qsizetype>(piece, frame.bytes.size() - at)));
            }
            QCOMPARE(state, FrameReader::State::Complete);
            QCOMPARE(reader.kind(), Kind::Open);
            const std::optional<QStringList> decoded = DecodePaths(reader.payload());
            QVERIFY(decoded);
            // Each frame records which paths it carries, and decoding must give exactly those.
            QCOMPARE(*decoded, frame.paths);
            received += *decoded;
        }
        // Joined in frame order, the decoded lists must give back the input unchanged and in
        // order.
        QCOMPARE(received, paths);
    }

    // Paths that no frame can carry are left out and named: one over the limit, and a
    // name whose bytes are not UTF-8 (kept as a lone surrogate).
    void pathsThatCannotTravelAreLeftOut() {
        // A slash plus kMaxPathBytes letters is kMaxPathBytes + 1 bytes, one over the limit.
        const QString tooLong = QLatin1Char('/') + QString(kMaxPathBytes, QLatin1Char('y'));
        const QString notUtf8 = QStringLiteral("/tmp/a") + QChar(char16_t(0xDCFF)) + ".txt";
        QStringList left;
        // The out-list receives the skipped paths in input order, and the paths that remain still
        // travel together in one frame.
        const QList<OpenFrame> frames = EncodeOpenRequests({"/a", tooLong, notUtf8, "/b"}, &left);
        QCOMPARE(frames.size(), 1);
        QCOMPARE(frames[0].paths, (QStringList{"/a", "/b"}));
        QCOMPARE(left, (QStringList{tooLong, notUtf8}));
    }

    void twoFramesInOneRead() {
        // An Open frame and an Ack arrive in one buffer. feed stops at the end of the first frame,
        // rest() hands back the unread bytes, and reset() must come before the next frame is read.
        const QByteArray bytes = EncodeOpenRequests({"/one"})[0].bytes + EncodeAck();
        FrameReader reader;
        QCOMPARE(reader.feed(bytes), FrameReader::State::Complete);
        const QByteArray rest = reader.rest();
        reader.reset();
        QCOMPARE(reader.feed(rest), FrameReader::State::Complete);
        QCOMPARE(reader.kind(), Kind::Ack);
        QVERIFY(reader.payload().isEmpty());
    }

    void badHeadersAreRefused_data() {
        QTest::addColumn<QByteArray>("bytes");
        // Text that does not start with the magic is refused as soon as the header is read.
        QTest::newRow("random bytes") << QByteArray("GET / HTTP/1.1\r\nHost: x\r\n\r\n");
        QTest::newRow("other version") << header(kMagic, 2, 1, 0);
        QTest::newRow("unknown kind") << header(kMagic, 1, 7, 0);
        // A length of 0xFFFFFFFF is refused from the header alone: only 12 bytes are fed, and the
        // answer must be Invalid rather than NeedMore.
        QTest::newRow("4 GiB payload") << header(kMagic, 1, 1, 0xFFFFFFFFu);
        // kMaxPayload itself must stay allowed, as requestsRoundTrip relies on, so the limit is
        // inclusive.
        QTest::newRow("just over the limit") << header(kMagic, 1, 1, kMaxPayload + 1);
    }
    void badHeadersAreRefused() {
        QFETCH(QByteArray, bytes);
        FrameReader reader;
        QCOMPARE(reader.feed(bytes), FrameReader::State::Invalid);
        QVERIFY(!reader.error().isEmpty());
        // Nothing more is taken once refused.
        QCOMPARE(reader.feed(EncodeAck()), FrameReader::State::Invalid);
    }

    void truncatedFramesWaitForMore() {
        const QByteArray frame = EncodeOpenRequests({"/a/b"})[0].bytes;
        // Every prefix shorter than the frame, including the empty one, must ask for more and
        // never be refused.
        for (qsizetype n = 0; n < frame.size(); ++n) {
            FrameReader reader;
            QCOMPARE(reader.feed(frame.left(n)), FrameReader::State::NeedMore);
        }
    }

    void badPayloadsAreRefused_data() {
        QTest::addColumn<QByteArray>("payload");
        // Even an empty list needs its four-byte count, so a payload of zero bytes is refused.
        QTest::newRow("empty") << QByteArray();
        // The count says two paths but only one follows.
        QTest::newRow("count without paths") << u32(2) + u32(2) + QByteArray("/a");
        QTest::newRow("bytes left over") << payloadOf({"/a"}) + "x";
        QTest::newRow("length past the end") << u32(1) + u32(100) + QByteArray("/a");
        QTest::newRow("empty path") << payloadOf({""});
        QTest::newRow("relative path") << payloadOf({"a.txt"});
        QTest::newRow("NUL inside") << payloadOf({QByteArray("/a\0b", 4)});
        QTest::newRow("invalid UTF-8") << payloadOf({"/a\xff\xfe"});
        QTest::newRow("lone surrogate") << payloadOf({"/a\xed\xa0\x80"});
        // The payload holds only the count, one over the limit, with no path data behind it.
        QTest::newRow("too many paths") << u32(kMaxPathsPerFrame + 1);
        QTest::newRow("path over the limit")
            << payloadOf({QByteArray("/") + QByteArray(kMaxPathBytes, 'z')});
    }
    void badPayloadsAreRefused() {
        QFETCH(QByteArray, payload);
        QVERIFY(!DecodePaths(payload));
    }

    // Damaged requests, fed in random pieces: the reader never reads past its input,
    // and whatever it accepts holds only absolute, NUL-free paths.
    void damagedRequestsNeverYieldBadPaths() {
        const QByteArray good =
            EncodeOpenRequests({"/a.txt", QString::fromUtf8("/dir/ü.txt"), "/b"})[0].bytes;
        // The fixed seed makes all 20000 rounds the same on every run.
        QRandomGenerator random(4242);
        for (int round = 0; round < 20000; ++round) {
            QByteArray bytes = good;
            // One to four bytes are overwritten at random places, possibly with the value they
            // already held.
            const int flips = 1 + random.bounded(4);
            for (int i = 0; i < flips; ++i)
                bytes[random.bounded(bytes.size())] = static_cast<char>(random.bounded(256));
            // In about one round in four the frame is also cut to a random length between 0 and
            // one byte short of its size.
            if (random.bounded(4) == 0)
                bytes.truncate(random.bounded(bytes.size()));
            FrameReader reader;
            FrameReader::State state = FrameReader::State::NeedMore;
            // Feeding stops once the state leaves NeedMore, in pieces of 1 to 8 bytes; with
            // nothing left after truncation the loop does not run at all.
            for (qsizetype at = 0; at < bytes.size() && state == FrameReader::State::NeedMore;) {
                const qsizetype n = std::min<qsizetype>(1 + random.bounded(8), bytes.size() - at);
                state = reader.feed(QByteArrayView(bytes.constData() + at, n));
                at += n;
            }
            // Only frames the reader takes whole are decoded; refused and unfinished ones are
            // skipped.
            if (state != FrameReader::State::Complete)
                continue;
            // DecodePaths may still refuse the payload; only when it accepts must every path hold.
            if (const std::optional<QStringList> paths = DecodePaths(reader.payload()))
                for (const QString& path : *paths)
                    QVERIFY(path.startsWith(QLatin1Char('/')) && !path.contains(QChar(0)));
        }
    }
};

// No widgets are needed, so the test runs without a GUI application.
QTEST_GUILESS_MAIN(TestHandOff)
#include "tst_handoff.moc"
