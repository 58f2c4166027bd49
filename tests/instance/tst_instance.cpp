// One instance per user: the runtime folder, claiming or handing over, the server's
// treatment of its peers, and the queue that holds requests until the window is free.
#include "app/ribbon.h"
#include "instance/handoff.h"
#include "instance/handoffqueue.h"
#include "instance/instancechannel.h"
#include "instance/instanceserver.h"
#include "windowfixture.h"

#include <QDialog>
#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <future>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using namespace tavolin;

namespace {

// Stands in for another user in the cases that need root, because only root may chown a file to a
// different user.
constexpr uid_t kNobody = 65534;

// Converts to the local 8-bit file-name encoding the POSIX calls expect.
QByteArray bytes(const QString& path) {
    return QFile::encodeName(path);
}

// Returns the permission, setuid, setgid and sticky bits of the path itself, since lstat does not
// follow links, or -1 when the path does not exist.
int modeOf(const QString& path) {
    struct stat st {};
    return ::lstat(bytes(path).constData(), &st) == 0 ? static_cast<int>(st.st_mode & 07777) : -1;
}

// A socket bound at the path; listening or not (a socket left by a crashed server).
int boundSocket(const QString& path, bool listening) {
    // strncpy copies at most one byte less than sun_path, so the zeroed last byte always stays a
    // NUL terminator.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, bytes(path).constData(), sizeof addr.sun_path - 1);
    // With listening false the socket is bound but never listens, so connecting to it is refused,
    // as with the socket of a crashed server.
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        (listening && ::listen(fd, 8) != 0)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Returns -1 when nothing at the path accepts the connection.
int connectedSocket(const QString& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, bytes(path).constData(), sizeof addr.sun_path - 1);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Whether the peer closed the connection (reading gives end of file) within the time.
bool closedWithin(int fd, int ms) {
    // A timeout or poll error means the connection is not known to be closed.
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, ms) <= 0)
        return false;
    char c;
    // recv returning 0 is end of file and a negative value is an error such as a reset; both count
    // as closed. A byte of data means still open. MSG_DONTWAIT keeps the call from blocking.
    return ::recv(fd, &c, 1, MSG_DONTWAIT) <= 0;
}

// Runs a blocking start on a thread while this thread's event loop serves.
InstanceRole claimWhileServing(const InstanceChannel& channel, const QStringList& paths,
                               InstanceTimeouts timeouts = {}) {
    // ClaimOrHandOver blocks until the server answers, and the server runs on this thread's event
    // loop, so the call runs on another thread. Capturing by reference holds because get()
    // finishes before this function returns.
    auto result =
        std::async(std::launch::async, [&] { return ClaimOrHandOver(channel, paths, timeouts); });
    // Processes events in 5 ms steps so the InstanceServer can accept and answer meanwhile.
    while (result.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready)
        QTest::qWait(5);
    return result.get();
}

// A private 0700 folder passed as both runtime and temp folder; runtimeFolder shows such a folder
// is taken as it is, so the channel's folder is dir itself.
struct ChannelDir {
    QTemporaryDir dir;
    InstanceChannel channel;
    ChannelDir() {
        ::chmod(bytes(dir.path()).constData(), 0700);
        const ChannelLookup found = FindInstanceChannel({dir.path(), dir.path(), ::getuid()});
        channel = *found.channel;
    }
};

} // namespace

class TestInstance : public QObject {
    Q_OBJECT
private slots:
    void runtimeFolder_data() {
        // Only a 0700, absolute runtime folder owned by the user is taken. Every other case falls
        // back to tavolin-<uid> in the temp folder.
        QTest::addColumn<QString>("xdg"); // relative to the test folder; "-" for unset
        QTest::addColumn<int>("xdgMode");
        QTest::addColumn<bool>("xdgOfNobody");
        QTest::addColumn<QString>("expected"); // "xdg", "fallback" or "none"
        QTest::newRow("private runtime folder") << "run" << 0700 << false << "xdg";
        QTest::newRow("group may enter") << "run" << 0750 << false << "fallback";
        QTest::newRow("anyone may write") << "run" << 0777 << false << "fallback";
        QTest::newRow("relative path") << "relative" << 0700 << false << "fallback";
        QTest::newRow("unset") << "-" << 0 << false << "fallback";
        QTest::newRow("another user's folder") << "run" << 0700 << true << "fallback";
    }
    void runtimeFolder() {
        QFETCH(QString, xdg);
        QFETCH(int, xdgMode);
        QFETCH(bool, xdgOfNobody);
        QFETCH(QString, expected);
        // Giving the folder to another user needs chown, which only root may do.
        if (xdgOfNobody && ::getuid() != 0)
            QSKIP("needs root to give a folder to another user");
        QTemporaryDir base;
        const QString run = base.filePath(QStringLiteral("run"));
        QDir().mkdir(run);
        ::chmod(bytes(run).constData(), static_cast<mode_t>(xdgMode));
        if (xdgOfNobody)
            QCOMPARE(::chown(bytes(run).constData(), kNobody, kNobody), 0);
        const QString tmp = base.filePath(QStringLiteral("tmp"));
        QDir().mkdir(tmp);
        // "-" becomes an empty string, meaning the variable is unset.
        QString xdgValue = xdg == QLatin1String("-") ? QString() : base.filePath(xdg);
        // A bare relative "run" is refused even though base/run exists with mode 0700.
        if (xdg == QLatin1String("relative"))
            xdgValue = QStringLiteral("run");
        // The lookup takes the runtime folder, the temp folder and the uid, in that order.
        const ChannelLookup found = FindInstanceChannel({xdgValue, tmp, ::getuid()});
        QVERIFY2(found.channel, qPrintable(found.problem));
        // The fallback folder is named tavolin-<uid>, and in either folder the socket is named
        // tavolin-<uid>.socket.
        const QString fallback = QDir(tmp).filePath(QStringLiteral("tavolin-%1").arg(::getuid()));
        QCOMPARE(found.channel->folder, expected == QLatin1String("xdg") ? run : fallback);
        QCOMPARE(found.channel->socketPath,
                 QDir(found.channel->folder)
                     .filePath(QStringLiteral("tavolin-%1.socket").arg(::getuid())));
        // A fallback folder is created, or tightened, to 0700.
        if (expected == QLatin1String("fallback"))
            QCOMPARE(modeOf(fallback), 0700);
    }

    void fallbackFolderMustBeTheUsers_data() {
        QTest::addColumn<QString>("kind");
        // Only a folder open to others is accepted, after being tightened to 0700. A link, a plain
        // file or another user's folder is refused with a problem text.
        QTest::newRow("open to others, made private") << "loose";
        QTest::newRow("a link to a private folder") << "link";
        QTest::newRow("a file") << "file";
        QTest::newRow("another user's folder") << "foreign";
    }
    void fallbackFolderMustBeTheUsers() {
        QFETCH(QString, kind);
        if (kind == QLatin1String("foreign") && ::getuid() != 0)
            QSKIP("needs root to give a folder to another user");
        QTemporaryDir base;
        const QString folder = base.filePath(QStringLiteral("tavolin-%1").arg(::getuid()));
        if (kind == QLatin1String("loose")) {
            QDir().mkdir(folder);
            ::chmod(bytes(folder).constData(), 0777);
        } else if (kind == QLatin1String("link")) {
            QDir().mkdir(base.filePath(QStringLiteral("target")));
            ::chmod(bytes(base.filePath(QStringLiteral("target"))).constData(), 0700);
            // A link pointing at a private folder is still refused; the check looks at the name
            // itself.
            QFile::link(base.filePath(QStringLiteral("target")), folder);
        } else if (kind == QLatin1String("file")) {
            writeFile(base, QStringLiteral("tavolin-%1").arg(::getuid()), "x");
        } else {
            QDir().mkdir(folder);
            ::chmod(bytes(folder).constData(), 0700);
            QCOMPARE(::chown(bytes(folder).constData(), kNobody, kNobody), 0);
        }
        // With no runtime folder the lookup must use the fallback in base.
        const ChannelLookup found = FindInstanceChannel({QString(), base.path(), ::getuid()});
        if (kind == QLatin1String("loose")) {
            QVERIFY(found.channel);
            QCOMPARE(modeOf(folder), 0700);
        } else {
            QVERIFY(!found.channel);
            QVERIFY(!found.problem.isEmpty());
        }
    }

    void laterStartsHandOverInOrder() {
        ChannelDir d;
        // The first start gets back its own paths and the listening socket it must serve.
        const InstanceRole first = ClaimOrHandOver(d.channel, {QStringLiteral("/first")});
        QCOMPARE(first.kind, InstanceRole::Kind::First);
        QCOMPARE(first.paths, QStringList{"/first"});
        // The mask drops the file-type bits, so only the permission bits are compared.
        QCOMPARE(modeOf(d.channel.socketPath) & 0777, 0600);
        // The server takes over the listening socket that the claim opened.
        InstanceServer server(first.listenFd);
        QSignalSpy received(&server, &InstanceServer::requestReceived);
        QStringList many;
        for (int i = 0; i < 5000; ++i)
            many << QStringLiteral("/many/%1").arg(i);
        // Three later starts: two paths, none, and 5000. Each must hand over and get no paths back
        // to open itself.
        for (const QStringList& paths : {QStringList{"/a", "/b"}, QStringList{}, many}) {
            const InstanceRole later = claimWhileServing(d.channel, paths);
            QCOMPARE(later.kind, InstanceRole::Kind::HandedOver);
            QVERIFY(later.paths.isEmpty());
        }
        // The empty list still sends one request, as received[1] shows.
        QCOMPARE(received.size(), 4); // the big list came in two requests
        QCOMPARE(received[0][0].toStringList(), (QStringList{"/a", "/b"}));
        QCOMPARE(received[1][0].toStringList(), QStringList{});
        QCOMPARE(received[2][0].toStringList() + received[3][0].toStringList(), many);
        // Closing the server removes its socket file, so the next start can claim the place.
        server.close();
        QVERIFY(!QFile::exists(d.channel.socketPath));
    }

    // Whatever is left at the socket's place without a server behind it is replaced.
    void leftoversAreReplaced_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("socket of a crashed server") << "stale";
        QTest::newRow("a plain file") << "file";
        QTest::newRow("another user's listening socket") << "foreign";
    }
    void leftoversAreReplaced() {
        QFETCH(QString, kind);
        if (kind == QLatin1String("foreign") && ::getuid() != 0)
            QSKIP("needs root to give a socket to another user");
        ChannelDir d;
        int old = -1;
        if (kind == QLatin1String("file")) {
            writeFile(d.dir, QFileInfo(d.channel.socketPath).fileName(), "x");
        } else {
            // For "foreign" the socket listens and is given to nobody. For "stale" it is bound,
            // then closed, leaving the socket file with no listener.
            old = boundSocket(d.channel.socketPath, kind == QLatin1String("foreign"));
            QVERIFY(old >= 0);
            if (kind == QLatin1String("stale")) {
                ::close(old);
                old = -1;
            } else {
                QCOMPARE(::chown(bytes(d.channel.socketPath).constData(), kNobody, kNobody), 0);
            }
        }
        // In every case the new start claims the place and keeps its own paths.
        const InstanceRole role = ClaimOrHandOver(d.channel, {QStringLiteral("/x")});
        QCOMPARE(role.kind, InstanceRole::Kind::First);
        QCOMPARE(role.paths, QStringList{"/x"});
        if (old >= 0) {
            // The other user's server never even saw a connection.
            pollfd p{old, POLLIN, 0};
            // A poll result of 0 after 100 ms means no connection is pending on the other user's
            // socket.
            QCOMPARE(::poll(&p, 1, 100), 0);
            ::close(old);
        }
        InstanceServer server(role.listenFd);
        // The replaced socket works: a later start hands over to this server.
        QCOMPARE(claimWhileServing(d.channel, {QStringLiteral("/y")}).kind,
                 InstanceRole::Kind::HandedOver);
    }

    // A server that takes the connection but never answers: the start opens its paths
    // itself instead of losing them.
    void silentServerMeansRunningAlone() {
        ChannelDir d;
        // The socket listens but nothing ever accepts or answers; a connection waits in its
        // backlog.
        const int mute = boundSocket(d.channel.socketPath, true);
        QVERIFY(mute >= 0);
        InstanceTimeouts quick;
        // The answer time is cut to 300 ms so the start gives up quickly, keeps its paths and
        // explains why in note.
        quick.answer = 300;
        const InstanceRole role = ClaimOrHandOver(d.channel, {"/p", "/q"}, quick);
        QCOMPARE(role.kind, InstanceRole::Kind::Alone);
        QCOMPARE(role.paths, (QStringList{"/p", "/q"}));
        QVERIFY(!role.note.isEmpty());
        ::close(mute);
    }

    void lockHeldTooLongMeansRunningAlone() {
        ChannelDir d;
        // Holding an exclusive flock on the lock file makes the start wait for the lock until its
        // 200 ms are up.
        const int lock = ::open(bytes(d.channel.lockPath).constData(), O_RDWR | O_CREAT, 0600);
        QCOMPARE(::flock(lock, LOCK_EX), 0);
        InstanceTimeouts quick;
        quick.lock = 200;
        const InstanceRole role = ClaimOrHandOver(d.channel, {"/p"}, quick);
        QCOMPARE(role.kind, InstanceRole::Kind::Alone);
        QCOMPARE(role.paths, QStringList{"/p"});
        ::close(lock);
        // Closing the descriptor releases the lock, and the same call then claims the place.
        QCOMPARE(ClaimOrHandOver(d.channel, {"/p"}, quick).kind, InstanceRole::Kind::First);
    }

    // Two starts at the same moment: exactly one serves, the other hands over to it.
    void simultaneousStartsAgree() {
        ChannelDir d;
        // Both starts run on their own threads at once; neither can be answered until this thread
        // builds the server.
        std::future<InstanceRole> starts[] = {
            std::async(std::launch::async, [&] { return ClaimOrHandOver(d.channel, {"/a"}); }),
            std::async(std::launch::async, [&] { return ClaimOrHandOver(d.channel, {"/b"}); })};
        std::unique_ptr<InstanceServer> server;
        QStringList received;
        int first = 0;
        int handedOver = 0;
        // Loops until both futures are collected; after get() a future is no longer valid, so each
        // is counted once.
        for (int done = 0; done < 2;) {
            QTest::qWait(5);
            for (auto& start : starts) {
                if (!start.valid() ||
                    start.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready)
                    continue;
                ++done;
                const InstanceRole role = start.get();
                if (role.kind == InstanceRole::Kind::First) {
                    ++first;
                    // The one that serves starts answering as soon as it knows.
                    server = std::make_unique<InstanceServer>(role.listenFd);
                    connect(server.get(), &InstanceServer::requestReceived,
                            [&](const QStringList& p) { received += p; });
                } else if (role.kind == InstanceRole::Kind::HandedOver) {
                    ++handedOver;
                }
            }
        }
        QCOMPARE(first, 1);
        QCOMPARE(handedOver, 1);
        // Only the start that handed over adds a path; the serving start keeps its own.
        QCOMPARE(received.size(), 1);
    }

    void serverDropsSilentPeersAndKeepsServing() {
        ChannelDir d;
        // No paths are needed; the claim is made only to get a listening socket.
        const InstanceRole role = ClaimOrHandOver(d.channel, {});
        InstanceServer::Limits limits;
        // Peers get 1500 ms to send a request, and at most two peers are held at once.
        limits.peerTimeoutMs = 1500;
        limits.maxPeers = 2;
        InstanceServer server(role.listenFd, limits);
        QSignalSpy received(&server, &InstanceServer::requestReceived);
        const int silent1 = connectedSocket(d.channel.socketPath);
        const int silent2 = connectedSocket(d.channel.socketPath);
        QTRY_COMPARE(server.peerCount(), 2);
        // One too many is closed at once, long before the others' time is up.
        const int extra = connectedSocket(d.channel.socketPath);
        // The third peer must be closed within 1000 ms, well before the 1500 ms peer time ends.
        QTRY_VERIFY_WITH_TIMEOUT(closedWithin(extra, 0), 1000);
        QCOMPARE(server.peerCount(), 2);
        // Each silent peer is dropped when its time is up.
        QTRY_COMPARE(server.peerCount(), 0);
        QVERIFY(closedWithin(silent1, 0));
        QVERIFY(closedWithin(silent2, 0));
        // A truncated request is dropped the same way.
        const int cut = connectedSocket(d.channel.socketPath);
        const QByteArray frame = handoff::EncodeOpenRequests({"/t"})[0].bytes;
        // Everything but the last byte is sent, so the frame never completes and the peer is
        // dropped by its timeout without a request being emitted.
        QVERIFY(::send(cut, frame.constData(), static_cast<size_t>(frame.size() - 1), 0) > 0);
        QTRY_VERIFY(closedWithin(cut, 0));
        QCOMPARE(received.size(), 0);
        for (int fd : {silent1, silent2, extra, cut})
            ::close(fd);
        // After dropping peers the server still accepts and handles a proper request.
        QCOMPARE(claimWhileServing(d.channel, {"/ok"}).kind, InstanceRole::Kind::HandedOver);
        QCOMPARE(received.size(), 1);
    }

    void queueWaitsUntilReadyAndKeepsOrder() {
        bool ready = false;
        QStringList handled;
        // The queue takes a readiness check and a handler. Nothing else is called after ready
        // turns true, so the queue must check again by itself.
        HandOffQueue queue([&] { return ready; },
                           [&](const QStringList& p) {
                               handled += p;
                               // A handler that waits must not run the next request inside.
                               QTest::qWait(20);
                           });
        queue.enqueue({"/1"});
        queue.enqueue({"/2", "/3"});
        QTest::qWait(150);
        QVERIFY(handled.isEmpty());
        // pending() counts requests, not paths: two requests carry three paths.
        QCOMPARE(queue.pending(), 2);
        ready = true;
        // Requests are handled in arrival order, even though the handler's qWait runs a nested
        // event loop.
        QTRY_COMPARE(handled, (QStringList{"/1", "/2", "/3"}));
        QCOMPARE(queue.pending(), 0);
    }

    // A request that arrives while the window shows a modal dialog is handled after it.
    void windowTakesRequestsAfterAModalDialog() {
        QTemporaryDir dir;
        const QString a = writeFile(dir, QStringLiteral("a.txt"), "a");
        const QString b = writeFile(dir, QStringLiteral("b.txt"), "b");
        // The window starts with a open, in a single tab.
        WindowFixture f({a});
        QDialog modal(&f.w());
        bool handledDuringDialog = true;
        // The zero-delay timer fires inside modal.exec(), while the dialog's own loop is running.
        QTimer::singleShot(0, &modal, [&] {
            // After 200 ms of events under the dialog, nothing may have changed: still one tab and
            // one pending request.
            f.w().queueOtherInstance({b, a});
            QTest::qWait(200);
            handledDuringDialog = f.tabs() != 1 || f.w().pendingOtherInstances() != 1;
            modal.accept();
        });
        modal.exec();
        QVERIFY(!handledDuringDialog);
        QTRY_COMPARE(f.w().pendingOtherInstances(), 0);
        // For {b, a}, b opens in a second tab and a, already open, ends up current, so the title
        // names a.
        QTRY_COMPARE(f.w().windowTitle(), kTitlePrefix + a + kTitleSuffix);
        QCOMPARE(f.tabs(), 2);
        QCOMPARE(f.w().EditorAt(1)->FilePath, b);
        // Without paths nothing opens.
        f.w().queueOtherInstance({});
        // A request with no paths is still taken from the queue, but it opens no tab.
        QTRY_COMPARE(f.w().pendingOtherInstances(), 0);
        QCOMPARE(f.tabs(), 2);
    }
};

// The window needs widgets, so this test uses a full GUI application.
QTEST_MAIN(TestInstance)
#include "tst_instance.moc"
