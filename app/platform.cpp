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
