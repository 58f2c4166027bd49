#include "app/platform.h"

#include "documents/filenames.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QKeyEvent>
#include <QPointer>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>
#include <QWidget>
#include <algorithm>
#include <sys/stat.h>

namespace tavolin {

namespace {

// Ends a wait once nothing is left to dispatch. A marker event is posted at the lowest
// priority, behind everything already posted (layout requests, the paint that updates
// post at that priority too); when it arrives and nothing but timers ran since it was
// posted, the loop is idle. Otherwise another marker goes behind what that round posted.
class IdleProbe : public QObject {
public:
    explicit IdleProbe(QEventLoop& loop) : loop_(loop) {}

    void post() { QCoreApplication::postEvent(this, new QEvent(kMarker), Qt::LowEventPriority); }

    bool event(QEvent* e) override {
        if (e->type() != kMarker)
            return QObject::event(e);
        if (dispatched_ == 0) {
            loop_.quit();
            return true;
        }
        dispatched_ = 0;
        post();
        return true;
    }

    bool eventFilter(QObject* watched, QEvent* e) override {
        // The windows' periodic timers and the caret's blinking do not keep a wait going.
        if (watched != this && e->type() != QEvent::Timer)
            ++dispatched_;
        return false;
    }

private:
    static inline const QEvent::Type kMarker =
        static_cast<QEvent::Type>(QEvent::registerEventType());
    QEventLoop& loop_;
    long dispatched_ = 0;
};

} // namespace

void WaitProcessing(int milliseconds) {
    QEventLoop loop;
    IdleProbe probe(loop);
    QCoreApplication::instance()->installEventFilter(&probe);
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    probe.post();
    loop.exec();
}

void PostKeys(QWidget* target, std::initializer_list<SyntheticKey> keys) {
    if (!target)
        return;
    for (const SyntheticKey& k : keys) {
        const QEvent::Type type = k.press ? QEvent::KeyPress : QEvent::KeyRelease;
        QString text;
        if (k.key == Qt::Key_Space && !(k.modifiers & Qt::ControlModifier))
            text = QStringLiteral(" ");
        else if (k.key == Qt::Key_Backspace)
            text = QString(QChar(8));
        QCoreApplication::postEvent(target, new QKeyEvent(type, k.key, k.modifiers, text));
    }
}

ClipboardWatch::ClipboardWatch(QObject* parent) : QObject(parent) {
    connect(QApplication::clipboard(), &QClipboard::dataChanged, this, [this] { stale_ = true; });
}

bool ClipboardWatch::HasPastableText() {
    if (stale_) {
        stale_ = false;
        ++reads_;
        const QString text = QApplication::clipboard()->text();
        hasText_ =
            std::any_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() > 32; });
    }
    return hasText_;
}

KeypadShortcuts::KeypadShortcuts(QWidget* window) : QObject(window), window_(window) {
    qApp->installEventFilter(this);
}

QAction* KeypadShortcuts::ActionFor(const QWidget& window, const QKeyEvent& key) {
    const Qt::KeyboardModifiers mods = key.modifiers();
    if (!(mods & Qt::KeypadModifier) || key.key() == 0)
        return nullptr;
    const QKeySequence pressed(QKeyCombination(mods, Qt::Key(key.key())));
    for (QAction* action : window.actions())
        if (action->isEnabled() && action->shortcuts().contains(pressed))
            return action;
    return nullptr;
}

bool KeypadShortcuts::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType() ||
        static_cast<QWidget*>(watched)->window() != window_)
        return false;
    QAction* action = ActionFor(*window_, *static_cast<QKeyEvent*>(event));
    if (!action)
        return false;
    action->trigger();
    return true;
}

void BringToFront(QWidget* window, const QByteArray& activationToken) {
    Q_UNUSED(activationToken);
    if (!window)
        return;
    if (window->windowState() & Qt::WindowMinimized)
        window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->raise();
    window->activateWindow();
}

QString DocumentsFolder() {
    QString dir = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (dir.isEmpty())
        dir = QDir::homePath();
    return dir;
}

void ShowInFileManager(const QString& path) {
    const QString uri = QUrl::fromLocalFile(path).toString();
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    call << QStringList{uri} << QString();
    const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, 3000);
    if (reply.type() != QDBusMessage::ReplyMessage)
        QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(path).absolutePath()));
}

QString FileNamePart(const QString& path) {
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? path : path.mid(slash + 1);
}

bool FileExists(const QString& path) {
    if (path.isEmpty())
        return false;
    struct stat st {};
    return ::stat(EncodeFileName(path).constData(), &st) == 0 && S_ISREG(st.st_mode);
}

} // namespace tavolin
