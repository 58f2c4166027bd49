// VLSynEdit: construction, change tracking and the notifications.
#include "documents/vlsynedit.h"

#include "documents/minimap.h"
#include "documents/vlsynedit_p.h"

#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTimer>
#include <QWheelEvent>
#include <algorithm>

namespace tavolin {

VLSynEdit::VLSynEdit(QWidget* parent)
    : QsciScintilla(parent), d(std::make_unique<Impl>(this)),
      font_(QStringLiteral("Consolas"), 11) {
    // A document without a style buffer: nothing here is ever styled, and a large
    // text needs half the memory.
    void* doc =
        reinterpret_cast<void*>(d->sci(SCI_CREATEDOCUMENT, 0, SC_DOCUMENTOPTION_STYLES_NONE));
    d->adoptDocument(doc);
    d->configure();
    // Scintilla paints every pixel it is asked to: nothing under the view needs painting
    // first, so a keystroke repaints the line it changed and not the tabs' frame too.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);

    d->connections.push_back(
        connect(this, &QsciScintillaBase::SCN_MODIFIED, this,
                [this](int pos, int type, const char* text, int len, int added, int, int, int, int,
                       int) { d->onModified(pos, type, text, len, added); }));
    // Without a lexer QScintilla asks the container to style; everything is style 0.
    d->connections.push_back(
        connect(this, &QsciScintillaBase::SCN_STYLENEEDED, this, [this](int pos) {
            const long styled = d->sci(SCI_GETENDSTYLED);
            d->sci(SCI_STARTSTYLING, static_cast<std::uintptr_t>(styled), 0);
            d->sci(SCI_SETSTYLING, static_cast<std::uintptr_t>(std::max<long>(0, pos - styled)), 0);
        }));
    d->connections.push_back(connect(this, &QsciScintillaBase::SCN_UPDATEUI, this, [this](int) {
        if (d->minimap)
            d->minimap->FollowEditor();
        if (d->depth == 0)
            d->flush();
    }));
    d->lastCarets = d->caretKey();
    // A change of the desktop's palette (to dark in the evening) repaints at once.
    FollowPalette(this, [this] { d->applyColors(); });
}

VLSynEdit::~VLSynEdit() {
    for (const auto& c : d->connections)
        disconnect(c);
    d->dropSnapshots(d->undoTexts);
    d->dropSnapshots(d->redoTexts);
    delete d->minimap;
    d->minimap = nullptr;
}

// --- Change tracking ---------------------------------------------------------------------

void VLSynEdit::SetEditObserver(EditObserver* observer) {
    d->observer = observer;
}

void VLSynEdit::Impl::onModified(int pos, int type, const char* text, int len, int linesAdded) {
    // The CR LF and lone-surrogate counts change only around the edit: count the
    // patterns in a window around it before and after, and take the difference. The
    // window reaches two bytes beyond the edit on both sides, enough for a pattern
    // that the edit splits or joins.
    if (type & SC_MOD_BEFOREINSERT) {
        beforeChange = figuresOf(pos - 2, pos + 2);
    } else if (type & SC_MOD_BEFOREDELETE) {
        beforeChange = figuresOf(pos - 2, pos + len + 2);
    } else if (type & (SC_MOD_INSERTTEXT | SC_MOD_DELETETEXT)) {
        const bool insert = (type & SC_MOD_INSERTTEXT) != 0;
        const ByteFigures after =
            insert ? figuresOf(pos - 2, pos + len + 2) : figuresOf(pos - 2, pos + 2);
        figures += after;
        figures -= beforeChange;
        beforeChange = ByteFigures();
        ++generation;
        // A new edit (not an undo or redo) ends the way forward to a rewritten text.
        if (!redoTexts.empty() && !(type & (SC_PERFORMED_UNDO | SC_PERFORMED_REDO)))
            dropSnapshots(redoTexts);
        if (quiet == 0) {
            changePending = true;
            if (depth == 0)
                flushLater();
        }
        if (linesAdded != 0)
            updateNumberMargin(false);
        if (observer) {
            if (insert)
                observer->Inserted(q, pos,
                                   text ? std::string_view(text, static_cast<std::size_t>(len))
                                        : view(pos, pos + len));
            else
                observer->Deleted(q, pos, len);
        }
    }
}

ByteFigures VLSynEdit::Impl::figuresOf(int from, int to) const {
    from = std::max(from, 0);
    to = std::min(to, length());
    FigureScanner scanner;
    forEachPiece(from, to, [&](std::string_view piece) { scanner.Feed(piece); });
    return scanner.Result();
}

// --- Notifications -----------------------------------------------------------------------

VLSynEdit::Impl::CaretKey VLSynEdit::Impl::caretKey() const {
    CaretKey k;
    k.count = sci(SCI_GETSELECTIONS);
    k.mainCaret = sci(SCI_GETCURRENTPOS);
    k.mainAnchor = sci(SCI_GETANCHOR);
    k.firstCaret = sci(SCI_GETSELECTIONNCARET, 0);
    k.firstAnchor = sci(SCI_GETSELECTIONNANCHOR, 0);
    k.lastCaret = sci(SCI_GETSELECTIONNCARET, static_cast<std::uintptr_t>(k.count - 1));
    return k;
}

void VLSynEdit::Impl::leave() {
    if (--depth == 0)
        flush();
}

void VLSynEdit::Impl::flush() {
    if (changePending) {
        changePending = false;
        emit q->OnChange(q);
    }
    const CaretKey now = caretKey();
    if (!(now == lastCarets)) {
        lastCarets = now;
        emit q->OnChangeCaretPos(q);
    }
}

void VLSynEdit::Impl::flushLater() {
    // An edit made outside any event or call of this class (a QScintilla message sent
    // directly): report it from the event loop.
    if (flushQueued)
        return;
    flushQueued = true;
    QTimer::singleShot(0, q, [this] {
        flushQueued = false;
        if (depth == 0)
            flush();
    });
}

bool VLSynEdit::event(QEvent* e) {
    EditScope scope(*d);
    // QScintilla claims every key bound to one of its commands before the window's
    // shortcuts see it, and it binds keys without regard to the keypad: with Num Lock
    // off, Ctrl with keypad 0 and 1 arrive as Ctrl+Insert and Ctrl+End. A Ctrl
    // combination on the keypad goes to the window's shortcuts first; when none
    // takes it, it comes back here as an ordinary key press.
    if (e->type() == QEvent::ShortcutOverride && IsKeypadCommandKey(*static_cast<QKeyEvent*>(e)))
        return QsciScintillaBase::event(e);
    return QsciScintilla::event(e);
}

bool VLSynEdit::viewportEvent(QEvent* e) {
    EditScope scope(*d);
    const bool result = QsciScintilla::viewportEvent(e);
    if (e->type() == QEvent::Resize)
        d->layoutMinimap();
    return result;
}

void VLSynEdit::undo() {
    EditScope scope(*d);
    if (!d->stepSnapshot(true))
        QsciScintilla::undo();
}

void VLSynEdit::redo() {
    EditScope scope(*d);
    if (!d->stepSnapshot(false))
        QsciScintilla::redo();
}

bool VLSynEdit::CanUndo() const {
    return d->sci(SCI_CANUNDO) != 0 || !d->undoTexts.empty();
}

bool VLSynEdit::CanRedo() const {
    return d->sci(SCI_CANREDO) != 0 || !d->redoTexts.empty();
}

void VLSynEdit::MarkChanged() {
    EditScope scope(*d);
    d->changePending = true;
}

void VLSynEdit::cut() {
    EditScope scope(*d);
    QsciScintilla::cut();
}

void VLSynEdit::paste() {
    EditScope scope(*d);
    QsciScintilla::paste();
}

// --- Mouse -------------------------------------------------------------------------------

void VLSynEdit::mousePressEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton && (e->modifiers() & Qt::ControlModifier)) {
        if (d->manyCarets) {
            // Ctrl+click adds a caret. (QScintilla on X11 would start a rectangular
            // selection instead.)
            setFocus(Qt::MouseFocusReason);
            const QPoint p = e->position().toPoint();
            const long pos =
                d->sci(SCI_POSITIONFROMPOINT, static_cast<std::uintptr_t>(p.x()), p.y());
            if (d->sci(SCI_GETSELECTIONEMPTY) && d->sci(SCI_GETSELECTIONS) == 1 &&
                d->sci(SCI_GETCURRENTPOS) == pos)
                return;
            d->sci(SCI_ADDSELECTION, static_cast<std::uintptr_t>(pos), pos);
            e->accept();
            return;
        }
        // A plain click: Ctrl would make QScintilla start a rectangular selection.
        QMouseEvent plain(e->type(), e->position(), e->scenePosition(), e->globalPosition(),
                          e->button(), e->buttons(), e->modifiers() & ~Qt::ControlModifier,
                          e->pointingDevice());
        QsciScintilla::mousePressEvent(&plain);
        return;
    }
    QsciScintilla::mousePressEvent(e);
}

void VLSynEdit::wheelEvent(QWheelEvent* e) {
    if (!(e->modifiers() & Qt::ControlModifier)) {
        d->wheelRest = 0;
        QsciScintilla::wheelEvent(e);
        return;
    }
    // Ctrl with the wheel zooms by 10 a notch, downwards only while above 60.
    e->accept();
    d->wheelRest += e->angleDelta().y();
    int scale = scale_;
    while (d->wheelRest >= QWheelEvent::DefaultDeltasPerStep) {
        d->wheelRest -= QWheelEvent::DefaultDeltasPerStep;
        scale += 10;
    }
    while (d->wheelRest <= -QWheelEvent::DefaultDeltasPerStep) {
        d->wheelRest += QWheelEvent::DefaultDeltasPerStep;
        if (scale > 60)
            scale -= 10;
    }
    if (scale != scale_) {
        SetOptScaleFont(scale);
        emit OnChangeZoom(this);
    }
}

void VLSynEdit::resizeEvent(QResizeEvent* e) {
    QsciScintilla::resizeEvent(e);
    d->layoutMinimap();
}

} // namespace tavolin
