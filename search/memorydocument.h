// A plain document in memory with the editor operations of the search engine: the
// text's bytes with each line's own ending, carets, markers and a simple undo. Used
// by the tests and benchmarks of the engine (no widgets needed).
#pragma once

#include "search/findereditor.h"

#include <string>
#include <vector>

namespace tavolin {

class MemoryDocument : public FinderEditor {
public:
    // Bytes in generalized UTF-8 with any line endings (CR LF, LF, CR).
    explicit MemoryDocument(std::string bytes = {});
    // UTF-16 text; each LF is a line break written as lineBreak.
    static MemoryDocument FromText(const QString& text, const std::string& lineBreak = "\n");

    const std::string& Bytes() const { return text_; }
    // The whole text as UTF-16, lines joined by their own endings.
    QString Text() const;
    void SetLineBreak(std::string bytes) { lineBreak_ = std::move(bytes); }
    void SetCarets(std::vector<FinderCaret> carets) { carets_ = std::move(carets); }
    // Restores the text as it was before the last undo group; false when there is none.
    bool Undo();
    int UndoSteps() const { return static_cast<int>(undo_.size()); }

    // Notifications received.
    int TextChanges = 0;
    int FirstChangedLine = -1;
    int CaretMoves = 0;

    // FinderEditor
    int LineCount() const override { return static_cast<int>(starts_.size()) - 1; }
    int LineLength(int line) const override;
    bool LineIsAscii(int line) const override;
    QString LineText(int line) const override;
    std::string_view TextBytes() const override { return text_; }
    qint64 LineStartByte(int line) const override;
    qint64 LineEndByte(int line) const override;
    int LineOfByte(qint64 pos) const override;
    qint64 ByteOfPoint(TextPoint p) const override;
    int LineBreakBytes() const override { return static_cast<int>(lineBreak_.size()); }
    std::string LineBreak() const override { return lineBreak_; }
    TextPoint ReplaceRange(TextPoint from, TextPoint to, const QString& text) override;
    void ReplaceBytes(qint64 from, qint64 to, const QString& text) override;
    void ReplaceRawBytes(qint64 from, qint64 to, std::string_view bytes) override;
    void BeginUndoGroup() override;
    void EndUndoGroup() override;
    std::vector<FinderCaret> Carets() const override { return carets_; }
    void SetCaret(TextPoint pos, std::optional<TextPoint> selEnd) override;
    std::vector<FinderMarker> Markers() const override { return markers_; }
    void ClearMarkers() override { markers_.clear(); }
    void AddMarker(TextPoint pos, int length) override { markers_.push_back({pos, length}); }
    void NotifyCaretMoved() override { ++CaretMoves; }
    void NotifyTextChanged(int fromLine) override;

private:
    void Reindex();
    std::string_view Content(int line) const;
    TextPoint PointOfByte(qint64 pos) const;
    // Replaces bytes a to b by the text, its LFs written as the line break; returns
    // the bytes inserted.
    qint64 Replace(qint64 a, qint64 b, const QString& text);
    void PutBytes(qint64 a, qint64 b, std::string_view bytes);

    std::string text_;
    std::vector<qint64> starts_; // line starts, then the text's length
    std::string lineBreak_ = "\n";
    std::vector<FinderCaret> carets_{FinderCaret{}};
    std::vector<FinderMarker> markers_;
    std::vector<std::string> undo_;
    int undoDepth_ = 0;
};

} // namespace tavolin
