#include "app/platform.h"

#include "documents/filenames.h"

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
#include <cstring>
#include <qpa/qplatformnativeinterface.h>
#include <sys/stat.h>
#include <wayland-client.h>
#include <xdg-activation-v1-client-protocol.h>

namespace tavolin {

void WaitProcessing(int milliseconds) {
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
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

QString DocumentsFolder() {
    QString dir = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (dir.isEmpty())
        dir = QDir::homePath();
    return dir;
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
