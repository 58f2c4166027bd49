// The minimap: a small, read-only second view of an editor's document at the editor's
// right edge. A click or drag on it scrolls the editor there.
//
// It shares the editor's document, and QScintilla's read-only flag belongs to the
// document, so the minimap keeps from editing by refusing all input that could edit:
// keys, input methods, drops, pastes and middle clicks.
#pragma once

#include "theme/colors.h"

#include <Qsci/qsciscintillabase.h>

namespace tavolin {

class VLSynEdit;

class Minimap : public QsciScintillaBase {
    Q_OBJECT
public:
    static constexpr int kWidth = 120;

    explicit Minimap(VLSynEdit* editor);

    void SetDocument(void* doc);
    void SetFontFamily(const QString& family);
    // Its paper, text and view frame take the editor's colours.
    void SetScheme(const EditorScheme& scheme);
    // Scrolls so that the editor's visible lines are in view and marks them.
    void FollowEditor();
    // The document line at a point of the minimap's viewport.
    int LineAt(int y) const;

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void inputMethodEvent(QInputMethodEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dragMoveEvent(QDragMoveEvent* e) override;
    void dropEvent(QDropEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    bool canInsertFromMimeData(const QMimeData* source) const override;
    QByteArray fromMimeData(const QMimeData* source, bool& rectangular) const override;

private:
    long sci(unsigned msg, std::uintptr_t w = 0, std::intptr_t l = 0) const {
        return SendScintilla(msg, static_cast<unsigned long>(w), static_cast<long>(l));
    }
    void scrollEditorTo(int y);

    VLSynEdit* editor_;
    void applyStyle();

    QWidget* frame_; // marks the lines the editor shows
    QByteArray family_;
    EditorScheme scheme_;
};

} // namespace tavolin
