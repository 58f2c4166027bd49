// Helpers that stand in for the desktop services the main window relies on.
#pragma once

#include <QByteArray>
#include <QKeySequence>
#include <QString>
#include <initializer_list>

class QWidget;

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

} // namespace tavolin
