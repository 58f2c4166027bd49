// Helpers that stand in for the desktop services the main window relies on.
#pragma once

#include <QByteArray>
#include <QKeySequence>
#include <QObject>
#include <QString>
#include <initializer_list>

class QAction;
class QKeyEvent;
class QWidget;
class QWindow;

namespace tavolin {

// Lets the event loop dispatch what is waiting (other handlers, timers, layout and
// painting may run in between) and returns as soon as nothing is left to dispatch,
// and never later than the given number of milliseconds.
void WaitProcessing(int milliseconds);

// One synthetic key event: press or release of a key with modifiers.
struct SyntheticKey {
    int key;
    Qt::KeyboardModifiers modifiers;
    bool press;
};

// Posts the key events to the widget itself, so they are processed after the current
// handler returns and can never reach another window.
void PostKeys(QWidget* target, std::initializer_list<SyntheticKey> keys);

// Whether the clipboard holds text worth pasting (a character above U+0020). The
// clipboard is read only once after each change of its content, never per question:
// another program may own a large clipboard, and each read is a transfer from it.
class ClipboardWatch : public QObject {
public:
    explicit ClipboardWatch(QObject* parent = nullptr);
    bool HasPastableText();
    // How often the clipboard was read.
    int Reads() const { return reads_; }

private:
    bool stale_ = true;
    bool hasText_ = false;
    int reads_ = 0;
};

// Runs the window's actions for keypad keys that come as plain key presses. Qt leaves
// the keypad out when it compares a key from the X server with the shortcuts, so a
// shortcut that names the keypad (Ctrl with keypad 0) never matches there: the key is
// delivered to the focused widget instead. This filter, on the application, catches
// it first, for widgets of the window, and triggers the enabled action whose shortcut
// names exactly that key; other keys pass.
class KeypadShortcuts : public QObject {
public:
    explicit KeypadShortcuts(QWidget* window);
    // The window's enabled action for a key, or none.
    static QAction* ActionFor(const QWidget& window, const QKeyEvent& key);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* window_;
};

// Brings the window to the front for a later start of the program: restores it when
// minimised, raises and activates it. `activationToken` is the token the desktop gave
// that start (XDG activation on Wayland); X11 needs none.
void BringToFront(QWidget* window, const QByteArray& activationToken);

// The user's Documents folder.
QString DocumentsFolder();

// Shows the file's folder in the desktop's file manager with the file selected
// (the freedesktop FileManager1 interface), falling back to opening the folder.
void ShowInFileManager(const QString& path);

// The file-name part of a path: the text after the last '/'.
QString FileNamePart(const QString& path);

// Whether a regular file (or a link to one) exists at the path.
bool FileExists(const QString& path);

// Whether the program runs as a native Wayland client. Wayland gives a client no
// global window positions, no stay-on-top style and no minimised state.
bool IsWaylandSession();
// Why "Always on top" is not offered on Wayland (its tooltip there).
inline const QString kNoStayOnTopOnWayland = QStringLiteral(
    "Wayland does not let a program keep its window above all others; use the window "
    "menu of your desktop instead.");

// Asks the Wayland compositor to bring the window forward and give it the focus,
// with the activation token a launcher handed to a later start of the program
// (xdg-activation). Without a token, or when the compositor offers no activation,
// the window asks for the focus itself, which a compositor may refuse. Returns
// whether the token was handed to the compositor. Does nothing outside Wayland.
bool ActivateOnWayland(QWindow* window, const QByteArray& token);

} // namespace tavolin
