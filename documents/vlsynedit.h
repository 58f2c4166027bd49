// VLSynEdit: the editor control of one document, built on QScintilla.
//
// The only code of the program that talks to QScintilla. Positions of its contract are
// (column, line) from 0 with columns in UTF-16 code units, converted here from
// QScintilla's UTF-8 byte positions. Text is read from QScintilla as bytes, never
// through its lossy QString accessors, so a document round-trips byte for byte.
// It owns the document's encoding state.
#pragma once

#include "codec/types.h"
#include "documents/positions.h"

#include <QColor>
#include <QFont>
#include <QString>
#include <QStringList>
#include <Qsci/qsciscintilla.h>
#include <memory>
#include <optional>
#include <string_view>

class QKeyEvent;
class QMimeData;

namespace tavolin {

enum TATWrapMode { cWrapOff, cWrapOn };

// One caret: its position and the other end of its selection (none when empty).
struct CaretInfo {
    TextPoint pos;
    std::optional<TextPoint> selEnd;
};

struct EditorColors {
    QColor GutterBG{247, 247, 247};
    QColor GutterFont{145, 145, 145};
    QColor MarginRight{255, 255, 255};
};

class Minimap;

// The local files a drag carries (none for text or for links to elsewhere).
QStringList LocalFilePaths(const QMimeData* data);
// A key combination with Ctrl and without AltGr: a command, never text.
bool IsCommandKey(const QKeyEvent& e);
// The same with a key of the numeric keypad, in either Num Lock state.
bool IsKeypadCommandKey(const QKeyEvent& e);

class VLSynEdit : public QsciScintilla {
    Q_OBJECT
public:
    explicit VLSynEdit(QWidget* parent = nullptr);
    ~VLSynEdit() override;

    // The two per-file fields of a document.
    QString FilePath; // empty for a document never saved
    bool Unsaved = false;

    // --- Files -------------------------------------------------------------------
    // Loads a file: false (and nothing changes) when no file exists at the path.
    // Otherwise the text is replaced, the caret goes to (0, 0), the undo history is
    // empty and OnChange is not raised. Detection runs unless DetectOnLoad is off.
    // Throws FileError / CodecError on failure (the text is then left as it was).
    // Reads on a worker thread and keeps the window painting; emits progress().
    bool LoadFile(const QString& path);
    // Writes the text in the document's encoding. Throws FileError / CodecError; on
    // failure the file keeps its old bytes. Marks the text as saved (undo save point).
    void SaveFile(const QString& path);

    // --- Encoding ----------------------------------------------------------------
    EncodingState& Encoding() { return enc_; }
    const EncodingState& Encoding() const { return enc_; }
    QString GetEncodingName() const;
    void SetEncodingName(const QString& name);
    bool DetectOnLoad() const { return enc_.DetectOnLoad; }
    void SetDetectOnLoad(bool on) { enc_.DetectOnLoad = on; }
    // Sets DefaultLineEnd and the end-of-line mode used by Enter and paste.
    void SetDefaultLineEnd(TATLineEnds end);

    // --- Buffer (none of these raises OnChange; callers call Update) ---------------
    int LineCount() const;
    QString LineText(LineIndex line) const; // without its ending
    int LineLength(LineIndex line) const;   // UTF-16 units, without its ending
    bool LineIsAscii(LineIndex line) const; // O(1)
    TATLineEnds LineEnd(LineIndex line) const;
    void SetLineText(LineIndex line, const QString& text);  // undoable
    void InsertLine(LineIndex before, const QString& text); // undoable; ending DefaultLineEnd
    void DeleteLine(LineIndex line);                        // undoable
    bool IsReadOnly() const;
    void SetReadOnly(bool ro);
    // Replaces the text between two positions; returns the position after the
    // inserted text.
    TextPoint ReplaceRange(TextPoint from, TextPoint to, const QString& text);
    // Starts a new undo group: edits after it undo separately from edits before it.
    void BeginUndoGroup();
    void EndUndoGroup();

    // Lines joined by LF, a last LF only when the last line has an ending.
    QString GetText() const;
    // Replaces the whole text: each LF becomes DefaultLineEnd's bytes; encoding kept,
    // undo history emptied, caret at (0, 0), no OnChange.
    void ReplaceText(const QString& text);
    // The same with UTF-8 bytes taken as they are (every line keeps its own ending).
    // Throws FileError("File is too large") for 2 GiB and more.
    void SetTextBytes(std::string_view utf8);

    // Length of the whole text in UTF-16 units, each line break counting 1.
    // Kept up to date from change notifications (never recounted per keystroke).
    qint64 TextLength() const;
    // The same count for the first caret's selection (0 when none).
    qint64 SelectedLength() const;

    // --- Carets ------------------------------------------------------------------
    int CaretCount() const;
    CaretInfo Caret(int index) const;
    void SetCaret(TextPoint pos, std::optional<TextPoint> selEnd = std::nullopt);
    QString SelectedText() const; // the first caret's selection
    void SelectAll();             // selection from the start, caret at the end
    // Replaces the selection and inserts at every caret, leaving the inserted text
    // selected; raises OnChange.
    void InsertAtCaret(const QString& text);
    // Ignored outside the text; keeps 5 lines and 5 columns of margin in view.
    void GoToPosition(TextPoint pos);
    void ScrollToCaret();

    // --- Markers (match highlights) ------------------------------------------------
    void ClearMarkers();
    void AddMarker(TextPoint pos, int length); // negative length reaches left
    int MarkerCount() const;

    // --- Painting ------------------------------------------------------------------
    void Update(bool rewrap = false);
    void BeginUpdate();
    void EndUpdate();
    int UpdateDepth() const;
    void SetFocus();

    // --- Options -------------------------------------------------------------------
    int OptScaleFont() const { return scale_; }
    void SetOptScaleFont(int percent); // 0 means 100
    TATWrapMode OptWrapMode() const;
    void SetOptWrapMode(TATWrapMode mode);
    bool OptMinimapVisible() const;
    void SetOptMinimapVisible(bool on);
    bool OptCaretManyAllowed() const;
    void SetOptCaretManyAllowed(bool on);
    bool LineNumbersVisible() const;
    void SetLineNumbersVisible(bool on);
    int OptMarginRight() const;
    void SetOptMarginRight(int column);
    const EditorColors& Colors() const { return colors_; }
    void SetColors(const EditorColors& colors);
    QFont Font() const { return font_; }
    void SetFont(const QFont& font); // the size at 100 %
    Minimap* MinimapView() const;

    // QScintilla's own edit commands; each raises OnChange once it is done.
    void undo() override;
    void redo() override;
    void cut() override;
    void paste() override;

signals:
    void OnChange(tavolin::VLSynEdit* editor);
    void OnChangeCaretPos(tavolin::VLSynEdit* editor);
    void OnChangeZoom(tavolin::VLSynEdit* editor);
    // A long load or save reports its progress (0 to 100) and finishes with -1.
    void progress(int percent);
    // Files were dropped on the text (or on the minimap): the window opens them.
    void FilesDropped(const QStringList& paths);

protected:
    void wheelEvent(QWheelEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    // Every event passes here, so the notifications of what it did follow it at once.
    bool event(QEvent* e) override;
    bool viewportEvent(QEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dragMoveEvent(QDragMoveEvent* e) override;
    void dropEvent(QDropEvent* e) override;

public:
    struct Impl; // the inside, shared by the source files (vlsynedit_p.h)

private:
    std::unique_ptr<Impl> d;
    EncodingState enc_;
    EditorColors colors_;
    QFont font_;
    int scale_ = 100;
};

} // namespace tavolin
