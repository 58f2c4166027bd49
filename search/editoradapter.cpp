/*
 * Forwards the search engine's FinderEditor calls to a VLSynEdit held through a QPointer, passing
 * line numbers through LineIndex, narrowing byte offsets to int and converting carets and markers
 * to the finder's own types. Only the undo-group calls and the notifications check whether the
 * editor still exists, so they can be issued after it is destroyed; the other calls need a living
 * editor. HasTextAboveSpace scans the raw UTF-8 bytes instead of building a trimmed string.
 */
#include "search/editoradapter.h"

#include "documents/vlsynedit.h"

#include <algorithm>

namespace tavolin {

EditorAdapter::EditorAdapter(VLSynEdit& editor) : ed_(&editor) {}

int EditorAdapter::LineCount() const {
    return ed_->LineCount();
}

int EditorAdapter::LineLength(int line) const {
    return ed_->LineLength(LineIndex(line));
}

bool EditorAdapter::LineIsAscii(int line) const {
    return ed_->LineIsAscii(LineIndex(line));
}

QString EditorAdapter::LineText(int line) const {
    return ed_->LineText(LineIndex(line));
}

std::string_view EditorAdapter::TextBytes() const {
    return ed_->TextBytes();
}

qint64 EditorAdapter::LineStartByte(int line) const {
    return ed_->LineStartByte(LineIndex(line));
}

qint64 EditorAdapter::LineEndByte(int line) const {
    return ed_->LineEndByte(LineIndex(line));
}

int EditorAdapter::LineOfByte(qint64 pos) const {
    return ed_->LineOfByte(static_cast<int>(pos)).value;
}

qint64 EditorAdapter::ByteOfPoint(TextPoint p) const {
    return ed_->ByteOfPoint(p);
}

int EditorAdapter::LineBreakBytes() const {
    // Only the CR LF line end takes two bytes; the other endings take one, in line with LineBreak
    // below.
    return ed_->Encoding().DefaultLineEnd == cEndWin ? 2 : 1;
}

std::string EditorAdapter::LineBreak() const {
    switch (ed_->Encoding().DefaultLineEnd) {
    case cEndWin:
        return "\r\n";
    case cEndMac:
        return "\r";
    default:
        return "\n";
    }
}

TextPoint EditorAdapter::ReplaceRange(TextPoint from, TextPoint to, const QString& text) {
    return ed_->ReplaceRange(from, to, text);
}

void EditorAdapter::ReplaceBytes(qint64 from, qint64 to, const QString& text) {
    ed_->ReplaceBytes(static_cast<int>(from), static_cast<int>(to), text);
}

void EditorAdapter::ReplaceRawBytes(qint64 from, qint64 to, std::string_view bytes) {
    ed_->ReplaceRawBytes(static_cast<int>(from), static_cast<int>(to), bytes);
}

void EditorAdapter::BeginUndoGroup() {
    // The guard lets a search that began an undo group still end it after the editor is gone.
    if (ed_)
        ed_->BeginUndoGroup();
}

void EditorAdapter::EndUndoGroup() {
    if (ed_)
        ed_->EndUndoGroup();
}

std::vector<FinderCaret> EditorAdapter::Carets() const {
    std::vector<FinderCaret> out;
    const std::vector<CaretInfo> carets = ed_->Carets();
    out.reserve(carets.size());
    // Each editor caret becomes a finder caret of position and selection end, in the editor's
    // order.
    for (const CaretInfo& c : carets)
        out.push_back({c.pos, c.selEnd});
    return out;
}

void EditorAdapter::SetCaret(TextPoint pos, std::optional<TextPoint> selEnd) {
    ed_->SetCaret(pos, selEnd);
}

std::vector<FinderMarker> EditorAdapter::Markers() const {
    std::vector<FinderMarker> out;
    for (const auto& [pos, length] : ed_->Markers())
        out.push_back({pos, length});
    return out;
}

void EditorAdapter::ClearMarkers() {
    ed_->ClearMarkers();
}

void EditorAdapter::AddMarker(TextPoint pos, int length) {
    ed_->AddMarker(pos, length);
}

void EditorAdapter::NotifyCaretMoved() {
    if (ed_)
        emit ed_->OnChangeCaretPos(ed_);
}

// The line argument is not used: the editor gets one change signal and a full update.
void EditorAdapter::NotifyTextChanged(int) {
    if (!ed_)
        return;
    emit ed_->OnChange(ed_);
    ed_->Update();
}

bool HasTextAboveSpace(const FinderEditor& editor) {
    // Characters up to U+0020 are single bytes; every other byte belongs to a
    // character above it.
    const std::string_view bytes = editor.TextBytes();
    // Example: text made only of spaces, tabs and line breaks gives false; any letter, or any byte
    // of a multi-byte character (all 0x80 or above), gives true.
    return std::any_of(bytes.begin(), bytes.end(),
                       [](char c) { return static_cast<unsigned char>(c) > 0x20; });
}

} // namespace tavolin
