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
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <cstring>
#include <qpa/qplatformnativeinterface.h>
#include <sys/stat.h>
#include <wayland-client.h>
#include <xdg-activation-v1-client-protocol.h>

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
    if (!window)
        return;
    if (IsWaylandSession()) {
        // Wayland tells a client neither its minimised state nor lets it raise itself:
        // the compositor does both for an activation request.
        if (window->windowHandle())
            ActivateOnWayland(window->windowHandle(), activationToken);
        return;
    }
    if (window->windowState() & Qt::WindowMinimized)
        window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->raise();
    window->activateWindow();
}

QString DocumentsFolder() {
    // A Documents folder that does not exist would become the name the dialog offers.
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return !dir.isEmpty() && QFileInfo(dir).isDir() ? dir : QDir::homePath();
}

void ShowInFileManager(const QString& path) {
    const QString uri = QUrl::fromLocalFile(path).toString();
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"),
        QStringLiteral("/org/freedesktop/FileManager1"),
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

bool IsWaylandSession() {
    return QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

namespace {

// The registry's globals this program binds: only the activation interface.
void OnGlobal(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t) {
    if (std::strcmp(interface, xdg_activation_v1_interface.name) == 0)
        *static_cast<xdg_activation_v1**>(data) = static_cast<xdg_activation_v1*>(
            wl_registry_bind(registry, name, &xdg_activation_v1_interface, 1));
}

void OnGlobalRemove(void*, wl_registry*, uint32_t) {}

const wl_registry_listener kRegistryListener{OnGlobal, OnGlobalRemove};

// A token is a printable string; anything else is not handed to the compositor.
bool UsableToken(const QByteArray& token) {
    if (token.isEmpty() || token.size() > 4096)
        return false;
    for (char c : token)
        if (static_cast<unsigned char>(c) <= 0x20 || static_cast<unsigned char>(c) >= 0x7f)
            return false;
    return true;
}

} // namespace

bool ActivateOnWayland(QWindow* window, const QByteArray& token) {
    if (!window || !IsWaylandSession())
        return false;
    QPlatformNativeInterface* native = QGuiApplication::platformNativeInterface();
    auto* display =
        native ? static_cast<wl_display*>(native->nativeResourceForIntegration("wl_display"))
               : nullptr;
    auto* surface =
        native ? static_cast<wl_surface*>(native->nativeResourceForWindow("surface", window))
               : nullptr;
    bool handed = false;
    if (display && surface && UsableToken(token)) {
        // The activation object lives on a queue of its own, so Qt's dispatch of the
        // display's events never meets it.
        wl_event_queue* queue = wl_display_create_queue(display);
        auto* wrapped = static_cast<wl_display*>(wl_proxy_create_wrapper(display));
        wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(wrapped), queue);
        wl_registry* registry = wl_display_get_registry(wrapped);
        xdg_activation_v1* activation = nullptr;
        wl_registry_add_listener(registry, &kRegistryListener, &activation);
        wl_display_roundtrip_queue(display, queue);
        if (activation) {
            xdg_activation_v1_activate(activation, token.constData(), surface);
            xdg_activation_v1_destroy(activation);
            handed = true;
        }
        wl_registry_destroy(registry);
        wl_proxy_wrapper_destroy(wrapped);
        wl_display_flush(display);
        wl_event_queue_destroy(queue);
    }
    if (!handed)
        window->requestActivate();
    return handed;
}

} // namespace tavolin
