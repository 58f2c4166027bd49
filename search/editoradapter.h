// The search engine's editor operations on the real editor control.
#pragma once

#include "search/findereditor.h"

#include <QPointer>

namespace tavolin {

class VLSynEdit;

// The operations need a living editor; after it is gone (Alive() false) only the
// undo group's end and the notifications may still be called, and do nothing.
class EditorAdapter : public FinderEditor {
public:
    explicit EditorAdapter(VLSynEdit& editor);
    VLSynEdit& Editor() const { return *ed_; }
    bool Alive() const { return !ed_.isNull(); }

    int LineCount() const override;
    int LineLength(int line) const override;
    bool LineIsAscii(int line) const override;
    QString LineText(int line) const override;
    std::string_view TextBytes() const override;
    qint64 LineStartByte(int line) const override;
    qint64 LineEndByte(int line) const override;
    int LineOfByte(qint64 pos) const override;
    qint64 ByteOfPoint(TextPoint p) const override;
    int LineBreakBytes() const override;
    std::string LineBreak() const override;
    TextPoint ReplaceRange(TextPoint from, TextPoint to, const QString& text) override;
    void ReplaceBytes(qint64 from, qint64 to, const QString& text) override;
    void ReplaceRawBytes(qint64 from, qint64 to, std::string_view bytes) override;
    void BeginUndoGroup() override;
    void EndUndoGroup() override;
    std::vector<FinderCaret> Carets() const override;
    void SetCaret(TextPoint pos, std::optional<TextPoint> selEnd) override;
    std::vector<FinderMarker> Markers() const override;
    void ClearMarkers() override;
    void AddMarker(TextPoint pos, int length) override;
    void NotifyCaretMoved() override;
    // Raises the editor's change event (the document becomes modified) and repaints.
    void NotifyTextChanged(int fromLine) override;

private:
    QPointer<VLSynEdit> ed_;
};

// Whether the editor's text holds a character above U+0020 (its trimmed text is not
// empty), found without copying the text.
bool HasTextAboveSpace(const FinderEditor& editor);

} // namespace tavolin
