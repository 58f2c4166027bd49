// The editor operations the search engine works through. The real editor control
// offers them through an adapter (search/editoradapter.h); tests and benchmarks also
// use a plain in-memory document (search/memorydocument.h).
//
// Positions are (column, line) from 0, columns in UTF-16 code units. Lines are the
// text's lines without their line-break characters (CR LF, LF or CR).
#pragma once

#include "documents/positions.h"

#include <QString>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavolin {

// One caret: its position and the other end of its selection (none when empty).
struct FinderCaret {
    TextPoint pos;
    std::optional<TextPoint> selEnd;
};

// A match marker: a position and a horizontal length (negative reaches left).
struct FinderMarker {
    TextPoint pos;
    int length = 0;
};

class FinderEditor {
public:
    virtual ~FinderEditor() = default;

    // --- Lines ------------------------------------------------------------------------
    virtual int LineCount() const = 0;
    virtual int LineLength(int line) const = 0; // UTF-16 units
    virtual bool LineIsAscii(int line) const = 0;
    virtual QString LineText(int line) const = 0;

    // --- The bytes behind the lines, for the scans -------------------------------------
    // The whole text in generalized UTF-8 (a lone surrogate in its 3-byte form, any
    // other invalid byte counting as one unit), lines separated by their own endings;
    // valid until the next edit.
    virtual std::string_view TextBytes() const = 0;
    virtual qint64 LineStartByte(int line) const = 0; // the text's length for LineCount()
    virtual qint64 LineEndByte(int line) const = 0;   // where the line's content ends
    virtual int LineOfByte(qint64 pos) const = 0;
    // The byte where a position starts (clamped into the text).
    virtual qint64 ByteOfPoint(TextPoint p) const = 0;
    // The bytes a line break takes when a text with LF is inserted.
    virtual int LineBreakBytes() const = 0;
    // Those bytes: CR LF, LF or CR.
    virtual std::string LineBreak() const = 0;

    // --- Edits --------------------------------------------------------------------------
    // Replaces the text between two positions; returns the position after the inserted
    // text. An LF in the text is a line break.
    virtual TextPoint ReplaceRange(TextPoint from, TextPoint to, const QString& text) = 0;
    // The same between two byte positions where characters start (as ByteOfPoint gives
    // them), with no column converted either way: replace all knows its matches' bytes.
    virtual void ReplaceBytes(qint64 from, qint64 to, const QString& text) = 0;
    // The same with the bytes put in as they are: no line break is converted.
    virtual void ReplaceRawBytes(qint64 from, qint64 to, std::string_view bytes) = 0;
    // Everything between the two calls undoes as one step.
    virtual void BeginUndoGroup() = 0;
    virtual void EndUndoGroup() = 0;

    // --- Carets and markers ---------------------------------------------------------------
    virtual std::vector<FinderCaret> Carets() const = 0; // in caret order
    virtual void SetCaret(TextPoint pos, std::optional<TextPoint> selEnd) = 0;
    virtual std::vector<FinderMarker> Markers() const = 0;
    virtual void ClearMarkers() = 0;
    virtual void AddMarker(TextPoint pos, int length) = 0;

    // --- Notifications ----------------------------------------------------------------------
    virtual void NotifyCaretMoved() = 0;
    virtual void NotifyTextChanged(int fromLine) = 0;
};

} // namespace tavolin
