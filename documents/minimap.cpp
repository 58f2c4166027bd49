/*
 * Minimap is a second Scintilla view on the editor's own document, drawn at 2 points with margins,
 * caret and selection hidden. FollowEditor scrolls it in proportion to the editor and lays a
 * translucent Frame over the editor's visible lines; a left press or drag, and the wheel, scroll
 * the editor and then call FollowEditor so the two stay in step. Input that could edit the shared
 * document is accepted and dropped here.
 */
#include "documents/minimap.h"

#include "documents/vlsynedit.h"

#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>
#include <algorithm>

namespace tavolin {

namespace {

class Frame : public QWidget {
public:
    explicit Frame(QWidget* parent) : QWidget(parent) {
        // Mouse events pass through the frame to the viewport beneath, so clicks on it scroll too.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
    }
    QColor fill{0, 0, 0, 24};
    QColor line{0, 0, 0, 60};

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), fill);
        p.setPen(line);
        p.drawRect(rect().adjusted(0, 0, -1, -1));
    }
};

} // namespace

Minimap::Minimap(VLSynEdit* editor) : QsciScintillaBase(editor), editor_(editor) {
    setFocusPolicy(Qt::NoFocus);
    setContextMenuPolicy(Qt::NoContextMenu);
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setCursor(Qt::ArrowCursor);
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);

    // Zero: the minimap asks for no modification notices about the shared document.
    sci(SCI_SETMODEVENTMASK, 0);
    sci(SCI_SETVSCROLLBAR, 0);
    sci(SCI_SETHSCROLLBAR, 0);
    for (int m = 0; m < 5; ++m) // the five margins
        sci(SCI_SETMARGINWIDTHN, static_cast<std::uintptr_t>(m), 0);
    sci(SCI_SETCARETSTYLE, CARETSTYLE_INVISIBLE);
    sci(SCI_SETCARETLINEVISIBLE, 0);
    sci(SCI_SETENDATLASTLINE, 0);
    sci(SCI_ANNOTATIONSETVISIBLE, ANNOTATION_HIDDEN);
    sci(SCI_SETSELALPHA, 0);
    SetDocument(reinterpret_cast<void*>(editor->SendScintilla(SCI_GETDOCPOINTER)));

    frame_ = new Frame(viewport());
    frame_->hide();
}

void Minimap::SetDocument(void* doc) {
    SendScintilla(SCI_SETDOCPOINTER, 0UL, doc);
    sci(SCI_SETEMPTYSELECTION, 0);
}

void Minimap::SetFontFamily(const QString& family) {
    family_ = family.toUtf8();
    applyStyle();
}

void Minimap::SetScheme(const EditorScheme& scheme) {
    scheme_ = scheme;
    auto* frame = static_cast<Frame*>(frame_);
    frame->fill = scheme.minimapFrameFill;
    frame->line = scheme.minimapFrameLine;
    frame->update();
    applyStyle();
}

void Minimap::applyStyle() {
    // Scintilla colours are 0xBBGGRR: red (255, 0, 0) becomes 0x0000FF.
    const auto ref = [](const QColor& c) { return (c.blue() << 16) | (c.green() << 8) | c.red(); };
    if (!family_.isEmpty())
        SendScintilla(SCI_STYLESETFONT, static_cast<unsigned long>(STYLE_DEFAULT),
                      static_cast<void*>(const_cast<char*>(family_.constData())));
    sci(SCI_STYLESETSIZEFRACTIONAL, STYLE_DEFAULT, 200); // 2 points
    sci(SCI_STYLESETFORE, STYLE_DEFAULT, ref(scheme_.minimapText));
    sci(SCI_STYLESETBACK, STYLE_DEFAULT, ref(scheme_.minimapPaper));
    // Copies the default style into every style, so each gets the small font and the minimap's
    // colours.
    sci(SCI_STYLECLEARALL);
}

void Minimap::FollowEditor() {
    if (!isVisible())
        return;
    const long total = editor_->SendScintilla(SCI_GETLINECOUNT);
    const long edFirstVisible = editor_->SendScintilla(SCI_GETFIRSTVISIBLELINE);
    // The first visible line counts display lines; this turns it into a document line.
    const long edFirst = editor_->SendScintilla(SCI_DOCLINEFROMVISIBLE, edFirstVisible);
    const long edShown = std::max<long>(1, editor_->SendScintilla(SCI_LINESONSCREEN));
    const long shown = std::max<long>(1, sci(SCI_LINESONSCREEN));
    // Proportional: the minimap's top follows the editor's as far as both can scroll.
    long first = 0;
    // Example: total 1000, shown 200, edShown 50, edFirst 475 gives edRange 950 and first 800 *
    // 475 / 950 = 400; with edFirst 950 or more, first is 800. When the minimap shows every line,
    // first stays 0.
    if (total > shown) {
        // At least 1, so the division holds when the editor shows the whole text.
        const long edRange = std::max<long>(1, total - edShown);
        first = std::clamp<long>((total - shown) * std::min(edFirst, edRange) / edRange, 0,
                                 total - shown);
    }
    if (sci(SCI_GETFIRSTVISIBLELINE) != first)
        sci(SCI_SETFIRSTVISIBLELINE, static_cast<std::uintptr_t>(first));
    const int lineHeight = std::max<int>(1, static_cast<int>(sci(SCI_TEXTHEIGHT, 0)));
    // Continuing the example: the frame starts 75 lines down and is 50 lines high; near the end,
    // total - edFirst keeps it to the lines that exist, and it is never under one line high.
    const int top = static_cast<int>(edFirst - first) * lineHeight;
    const int height = static_cast<int>(std::min(edShown, total - edFirst)) * lineHeight;
    frame_->setGeometry(0, top, viewport()->width(), std::max(height, lineHeight));
    frame_->show();
    frame_->raise();
}

int Minimap::LineAt(int y) const {
    const int lineHeight = std::max<int>(1, static_cast<int>(sci(SCI_TEXTHEIGHT, 0)));
    const long line = sci(SCI_GETFIRSTVISIBLELINE) + std::max(0, y) / lineHeight;
    return static_cast<int>(std::min<long>(line, sci(SCI_GETLINECOUNT) - 1));
}

void Minimap::scrollEditorTo(int y) {
    // The clicked line goes to the middle of the editor.
    const long line = LineAt(y);
    const long visible = editor_->SendScintilla(SCI_VISIBLEFROMDOCLINE, line);
    const long shown = editor_->SendScintilla(SCI_LINESONSCREEN);
    editor_->SendScintilla(SCI_SETFIRSTVISIBLELINE, std::max<long>(0, visible - shown / 2));
    FollowEditor();
}

// --- Refused input -------------------------------------------------------------------------
// Taken and dropped here: an ignored event would go on to the editor, the parent.

void Minimap::keyPressEvent(QKeyEvent* e) {
    e->accept();
}
void Minimap::inputMethodEvent(QInputMethodEvent* e) {
    e->accept();
}
void Minimap::contextMenuEvent(QContextMenuEvent* e) {
    e->accept();
}

// Files dropped here open like files dropped anywhere else; text is refused.
void Minimap::dragEnterEvent(QDragEnterEvent* e) {
    if (!LocalFilePaths(e->mimeData()).isEmpty()) {
        e->acceptProposedAction();
        return;
    }
    // Accepted with no action: the drag is kept from the editor and nothing is dropped.
    e->setDropAction(Qt::IgnoreAction);
    e->accept();
}

void Minimap::dragMoveEvent(QDragMoveEvent* e) {
    if (!LocalFilePaths(e->mimeData()).isEmpty()) {
        e->acceptProposedAction();
        return;
    }
    e->setDropAction(Qt::IgnoreAction);
    e->accept();
}

void Minimap::dropEvent(QDropEvent* e) {
    const QStringList paths = LocalFilePaths(e->mimeData());
    if (!paths.isEmpty()) {
        e->acceptProposedAction();
        // Files go out through the editor's own signal, so they open as files dropped on the
        // editor do.
        emit editor_->FilesDropped(paths);
        return;
    }
    e->setDropAction(Qt::IgnoreAction);
    e->accept();
}

// With fromMimeData's empty text, pastes and drops put nothing into the document.
bool Minimap::canInsertFromMimeData(const QMimeData*) const {
    return false;
}

QByteArray Minimap::fromMimeData(const QMimeData*, bool& rectangular) const {
    rectangular = false;
    return {};
}

// --- The mouse scrolls the editor ----------------------------------------------------------

void Minimap::mousePressEvent(QMouseEvent* e) {
    // Only the left button scrolls; other buttons, the middle one too, are accepted and do
    // nothing.
    if (e->button() == Qt::LeftButton)
        scrollEditorTo(e->position().toPoint().y());
    e->accept();
}

void Minimap::mouseMoveEvent(QMouseEvent* e) {
    if (e->buttons() & Qt::LeftButton)
        scrollEditorTo(e->position().toPoint().y());
    e->accept();
}

void Minimap::mouseReleaseEvent(QMouseEvent* e) {
    e->accept();
}
void Minimap::mouseDoubleClickEvent(QMouseEvent* e) {
    e->accept();
}

void Minimap::wheelEvent(QWheelEvent* e) {
    // One step is 120 units: 240 up gives 2 notches and scrolls the editor 6 lines up; a delta
    // under 120 gives 0.
    const int notches = e->angleDelta().y() / QWheelEvent::DefaultDeltasPerStep;
    editor_->SendScintilla(SCI_LINESCROLL, 0UL, static_cast<long>(-3 * notches));
    FollowEditor();
    e->accept();
}

} // namespace tavolin
