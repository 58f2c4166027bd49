// VLSynEdit: what keys and drops do.
//
// A key combination with Ctrl is a command, never text: QScintilla would type the
// character of Ctrl+1 or Ctrl+= when no command of its own is bound to it. AltGr (the
// group switch) types as usual.
//
// Files dropped on the text are not text: they are handed on through FilesDropped
// so the window opens them, as it does wherever else they land. Text dragged within
// or between editors stays QScintilla's.
#include "documents/vlsynedit.h"
#include "documents/vlsynedit_p.h"

#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QUrl>
#include <Qsci/qscicommandset.h>
#include <memory>

namespace tavolin {

QStringList LocalFilePaths(const QMimeData* data) {
    QStringList paths;
    if (!data || !data->hasUrls())
        return paths;
    for (const QUrl& url : data->urls())
        if (url.isLocalFile())
            paths << url.toLocalFile();
    return paths;
}

bool IsCommandKey(const QKeyEvent& e) {
    const Qt::KeyboardModifiers mods = e.modifiers();
    return (mods & Qt::ControlModifier) && !(mods & Qt::GroupSwitchModifier);
}

namespace {

// The key types a printable character beyond the BMP.
bool TypesBeyondTheBmp(const QKeyEvent& e) {
    const QString text = e.text();
    return !text.isEmpty() && text.at(0).isHighSurrogate() &&
           QChar::isPrint(text.toUcs4().value(0));
}

} // namespace

bool IsKeypadCommandKey(const QKeyEvent& e) {
    return IsCommandKey(e) && (e.modifiers() & Qt::KeypadModifier);
}

void VLSynEdit::keyPressEvent(QKeyEvent* e) {
    // The undo and redo keys go through undo() and redo(), which also step across a
    // whole-text rewrite.
    const int key =
        e->key() | static_cast<int>(e->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier |
                                                      Qt::AltModifier | Qt::MetaModifier));
    if (const QsciCommand* c = standardCommands()->boundTo(key)) {
        if (c->command() == QsciCommand::Undo || c->command() == QsciCommand::Redo) {
            if (c->command() == QsciCommand::Undo)
                undo();
            else
                redo();
            e->accept();
            return;
        }
    }
    if (!IsCommandKey(*e) && TypesBeyondTheBmp(*e)) {
        // QScintilla types a key's text only when its first UTF-16 unit is printable on
        // its own, so a character beyond the BMP (an emoji: a surrogate pair) was lost.
        // It goes in as the input method puts its text.
        QInputMethodEvent commit;
        commit.setCommitString(e->text());
        QsciScintilla::inputMethodEvent(&commit);
        e->accept();
        return;
    }
    if (!IsCommandKey(*e) || e->text().isEmpty()) {
        QsciScintilla::keyPressEvent(e);
        return;
    }
    // The same key without its text: QScintilla runs a command bound to it, or
    // leaves the event to the parent.
    QKeyEvent command(e->type(), e->key(), e->modifiers(), e->nativeScanCode(),
                      e->nativeVirtualKey(), e->nativeModifiers(), QString(), e->isAutoRepeat(),
                      static_cast<quint16>(e->count()));
    command.setAccepted(false);
    QsciScintilla::keyPressEvent(&command);
    e->setAccepted(command.isAccepted());
}

namespace {

// QScintilla takes any drag that carries links as links and drops nothing; a link
// dragged from a web page also carries its text, which is what belongs here.
std::unique_ptr<QMimeData> TextOnly(const QMimeData* data) {
    if (!data || !data->hasUrls() || !data->hasText())
        return nullptr;
    auto text = std::make_unique<QMimeData>();
    for (const QString& format : data->formats())
        if (format != QLatin1String("text/uri-list"))
            text->setData(format, data->data(format));
    return text;
}

} // namespace

void VLSynEdit::dragEnterEvent(QDragEnterEvent* e) {
    if (!LocalFilePaths(e->mimeData()).isEmpty()) {
        e->acceptProposedAction();
        return;
    }
    if (auto text = TextOnly(e->mimeData())) {
        QDragEnterEvent plain(e->position().toPoint(), e->possibleActions(), text.get(),
                              e->buttons(), e->modifiers());
        QsciScintilla::dragEnterEvent(&plain);
        e->setDropAction(plain.dropAction());
        e->setAccepted(plain.isAccepted());
        return;
    }
    QsciScintilla::dragEnterEvent(e);
}

void VLSynEdit::dragMoveEvent(QDragMoveEvent* e) {
    if (!LocalFilePaths(e->mimeData()).isEmpty()) {
        e->acceptProposedAction();
        return;
    }
    if (auto text = TextOnly(e->mimeData())) {
        QDragMoveEvent plain(e->position().toPoint(), e->possibleActions(), text.get(),
                             e->buttons(), e->modifiers());
        QsciScintilla::dragMoveEvent(&plain);
        e->setDropAction(plain.dropAction());
        e->setAccepted(plain.isAccepted());
        return;
    }
    QsciScintilla::dragMoveEvent(e);
}

void VLSynEdit::dropEvent(QDropEvent* e) {
    const QStringList paths = LocalFilePaths(e->mimeData());
    if (!paths.isEmpty()) {
        e->acceptProposedAction();
        emit FilesDropped(paths);
        return;
    }
    if (auto text = TextOnly(e->mimeData())) {
        QDropEvent plain(e->position(), e->possibleActions(), text.get(), e->buttons(),
                         e->modifiers());
        plain.setDropAction(e->dropAction());
        QsciScintilla::dropEvent(&plain);
        e->setDropAction(plain.dropAction());
        e->setAccepted(plain.isAccepted());
        return;
    }
    QsciScintilla::dropEvent(e);
}

} // namespace tavolin
