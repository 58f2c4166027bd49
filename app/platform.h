// Helpers that stand in for the desktop services the main window relies on.
#pragma once

#include <QByteArray>
#include <QKeySequence>
#include <QString>
#include <initializer_list>

class QWidget;
class QWindow;

namespace tavolin {

// Waits the given number of milliseconds while the event loop keeps dispatching
// events (other handlers, timers and painting may run in between).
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
