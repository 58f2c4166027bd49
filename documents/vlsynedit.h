// VLSynEdit: the editor control of one document, built on QScintilla.
//
// The only code of the program that talks to QScintilla. Positions of its contract are
// (column, line) from 0 with columns in UTF-16 code units, converted here from
// QScintilla's UTF-8 byte positions. Text is read from QScintilla as bytes, never
// through its lossy QString accessors, so a document round-trips byte for byte.
// It owns the document's encoding state.
#pragma once

#include "codec/textfile.h"
#include "codec/types.h"
#include "documents/positions.h"
#include "documents/undotexts.h"
#include "documents/worker.h"
#include "theme/colors.h"

#include <QColor>
#include <QFont>
#include <QString>
#include <QStringList>
#include <Qsci/qsciscintilla.h>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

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
class TextSink;
class EditableTextSink;
class VLSynEdit;

// Told of every change to an editor's text as it happens, in byte positions of
// TextBytes() (the recovery journal listens here). Called on the UI thread, after the
// change; it must not change the text.
class EditObserver {
public:
    virtual ~EditObserver() = default;
    virtual void Inserted(VLSynEdit* editor, int pos, std::string_view bytes) = 0;
    virtual void Deleted(VLSynEdit* editor, int pos, int length) = 0;
    // The whole text is another one: a load, a whole-text rewrite, an undo or redo
    // across one.
    virtual void Replaced(VLSynEdit* editor) = 0;
};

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
    // What a load does with the text it replaces: a file opened into the editor starts
    // a new history; a re-read of the document's own file (in another encoding) keeps
    // the old text one undo step away.
    enum class OldText { Dropped, Undoable };
    // Loads a file: false (and nothing changes) when no file exists at the path.
    // Otherwise the text is replaced, the caret goes to (0, 0), the undo history is
    // empty (or, with OldText::Undoable, holds the old text as one step) and OnChange is
    // not raised. Detection runs unless DetectOnLoad is off.
    // Throws FileError / CodecError on failure (the text is then left as it was).
    // Reads in place, however large the file (for callers that can wait).
    bool LoadFile(const QString& path, OldText old = OldText::Dropped);
    // Writes the text in the document's encoding. Throws FileError / CodecError; on
    // failure the file keeps its old bytes. Marks the text as saved (undo save point).
    // When `expected` is set, the file at the path must still be that one (checked
    // again right before it is replaced); otherwise FileChangedError, and the file is
    // left as it is. Returns a note for the user when the save is done but something
    // after it failed (see WriteResult).
    std::optional<QString> SaveFile(const QString& path,
                                    const std::optional<FileStamp>& expected = std::nullopt);
    // The same three as long work of the window: a large file or text is read, written
    // or built as a BackgroundJob (documents/worker.h), emitting progress(); a small
    // one in place. `done` runs on the UI thread once the work has ended (before the
    // call returns when it was small), with the outcome and what the call above
    // returns. Meanwhile the text is read-only and another load, save or rewrite of
    // this document is refused (FileError). A load and a rewrite can be cancelled: the
    // document is then left as it was.
    using LoadDone = std::function<void(const JobOutcome&, bool loaded)>;
    using SaveDone = std::function<void(const JobOutcome&, const std::optional<QString>& note)>;
    using RewriteDone = std::function<void(const JobOutcome&, bool changed)>;
    void StartLoad(const QString& path, LoadDone done, OldText old = OldText::Dropped);
    void StartSave(const QString& path, const std::optional<FileStamp>& expected, SaveDone done);
    // The stamp of the file this document last read or wrote.
    const FileStamp& LastStamp() const { return stamp_; }
    // The stamp of the file at the path now.
    static FileStamp StampOnDisk(const QString& path);
    // Whether the file at the path is another than this document last read or wrote
    // (its identity, size or modification time differ): another program changed it.
    bool ChangedOnDisk(const QString& path) const;
    // The stamp of the file as this document last read or wrote it; a restored
    // document gets its old one back, so that ChangedOnDisk still guards its save.
    // Setting a stamp alone forgets the hash: nothing is known of those bytes.
    const FileStamp& Stamp() const { return stamp_; }
    void SetStamp(const FileStamp& stamp);
    // The content hash (codec/contenthash.h) of the bytes last read or written; none for
    // a document that never read or wrote its file in this run.
    const std::optional<std::uint64_t>& LastHash() const { return hash_; }
    // The file was found with a new stamp but the same bytes (touched, or rewritten
    // with what it held): only the stamp moves on.
    void SetStampKeepingHash(const FileStamp& stamp);
    // Reads the file at FilePath again in place of the text, as one undo step: the
    // encoding last read is used again, detected afresh only when it was detected
    // rather than chosen (see EncodingDetected). Carets, selections and the scroll
    // position keep their lines and columns where those still exist. Like LoadFile it
    // reads a large file on a worker thread (progress()); no OnChange. False (and
    // nothing changes) when no file exists at the path. Throws FileError / CodecError,
    // the text left as it was.
    bool ReloadFile();
    // Whether the encoding of the last read was detected (not chosen by the user).
    bool EncodingDetected() const { return readDetected_; }

    // Told of the steps of a save that rewrites the file in place (none: nullptr).
    void SetInPlaceWatcher(InPlaceWatcher* watcher) { inPlace_ = watcher; }
    // The observer told of every change to the text (none: nullptr).
    void SetEditObserver(EditObserver* observer);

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
    bool LineIsAscii(LineIndex line) const; // every byte below 0x80
    TATLineEnds LineEnd(LineIndex line) const;
    void SetLineText(LineIndex line, const QString& text);  // undoable
    void InsertLine(LineIndex before, const QString& text); // undoable; ending DefaultLineEnd
    void DeleteLine(LineIndex line);                        // undoable
    bool IsReadOnly() const;
    void SetReadOnly(bool ro);
    // Replaces the text between two positions; returns the position after the
    // inserted text.
    TextPoint ReplaceRange(TextPoint from, TextPoint to, const QString& text);
    // The same between two byte positions where characters start; converts no column.
    void ReplaceBytes(int from, int to, const QString& text);
    // The same with the bytes put in as they are (no line break converted).
    void ReplaceRawBytes(int from, int to, std::string_view bytes);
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
    // The same for a text built piece by piece and then edited in place (the recovery
    // journal replays a document into it): the text is never held twice. Throws what
    // build throws, leaving the editor empty.
    void BuildText(const std::function<void(EditableTextSink&)>& build);
    // The text's bytes as the editor holds them, in two pieces (either may be empty),
    // without moving anything: valid until the next change.
    std::pair<std::string_view, std::string_view> TextPieces() const;

    // --- Whole-text rewrite, one undo step ------------------------------------------
    // rewrite(text, out, progress) writes the new text, UTF-8 with its own line
    // endings, to out and returns whether it differs from text. Unless it reports no
    // change, the new text replaces the document: caret at (0, 0), encoding kept, no
    // OnChange. The old text is kept with its own undo history: one undo brings it
    // back, and redo the new one again (a rewrite lets go of what redo would have
    // brought back, in the kept texts and in the old text's own history). A large text
    // is rewritten off the UI thread (the window keeps painting; progress() is
    // reported). Throws FileError("File is too large") when the result reaches 2 GiB;
    // the document is then unchanged. expectedSize, when known, is the new text's size:
    // a large result is then also built off the UI thread when the text it comes from
    // is small.
    using TextRewrite = std::function<bool(std::string_view text, TextSink& out,
                                           const std::function<void(int)>& progress)>;
    bool RewriteText(const TextRewrite& rewrite, std::int64_t expectedSize = 0);
    // The same as long work (see StartLoad).
    void StartRewrite(TextRewrite rewrite, std::int64_t expectedSize, RewriteDone done);
    // The texts kept for undo across rewrites hold together at most the larger of this
    // and twice the document; past that the oldest go, and undo stops at the oldest
    // one left (see documents/undotexts.h). The last rewrite can always be undone.
    std::int64_t UndoTextsFloor = kUndoTextsFloor;
    // Raises OnChange the way an edit typed by the user does.
    void MarkChanged();
    bool CanUndo() const;
    bool CanRedo() const;

    // Length of the whole text in UTF-16 units, each line break counting 1.
    // Kept up to date from change notifications (never recounted per keystroke).
    qint64 TextLength() const;
    // The same count for the first caret's selection (0 when none).
    qint64 SelectedLength() const;
    // How many line endings of each kind the text has; kept up to date the same way.
    LineEndCounts LineEnds() const;

    // --- Carets ------------------------------------------------------------------
    int CaretCount() const;
    CaretInfo Caret(int index) const;
    // Every caret, from the top of the text: one pass, where Caret(i) for each i
    // would look at all the carets each time.
    std::vector<CaretInfo> Carets() const;
    void SetCaret(TextPoint pos, std::optional<TextPoint> selEnd = std::nullopt);
    // The selections as (caret, anchor) byte positions of TextBytes(), in the editor's
    // own order, and the number of the main one; set back the same way (positions
    // clamped into the text and moved to the start of their character, outside a CR LF
    // pair; duplicates and overlapping ones dropped).
    std::vector<std::pair<int, int>> ByteSelections(int* mainIndex) const;
    void SetByteSelections(const std::vector<std::pair<int, int>>& selections, int mainIndex);
    QString SelectedText() const; // the first caret's selection
    void SelectAll();             // selection from the start, caret at the end
    // Replaces the selection and inserts at every caret, leaving the inserted text
    // selected; raises OnChange. Throws FileError("File is too large"), changing
    // nothing, when the text would reach 2 GiB.
    void InsertAtCaret(const QString& text);
    // Ignored outside the text; keeps 5 lines and 5 columns of margin in view.
    void GoToPosition(TextPoint pos);
    void ScrollToCaret();

    // --- Markers (match highlights) ------------------------------------------------
    void ClearMarkers();
    void AddMarker(TextPoint pos, int length); // negative length reaches left
    int MarkerCount() const;
    // The markers added since they were last cleared: position and length.
    std::vector<std::pair<TextPoint, int>> Markers() const;

    // --- Bytes, for the search engine's scans ---------------------------------------
    // The whole text as the editor holds it (generalized UTF-8, each line's own
    // ending) in one piece; valid until the next edit.
    std::string_view TextBytes() const;
    int LineStartByte(LineIndex line) const; // LineCount() gives the text's length
    int LineEndByte(LineIndex line) const;   // where the line's content ends
    LineIndex LineOfByte(int pos) const;
    int ByteOfPoint(TextPoint p) const; // clamped into the text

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
    // The configured colours, those of a light palette.
    const EditorColors& Colors() const { return colors_; }
    void SetColors(const EditorColors& colors);
    // The colours the text area is drawn in: the configured ones in a light palette,
    // dark equivalents in a dark one. They follow the application's palette at once.
    const EditorScheme& Scheme() const { return scheme_; }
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
    // The file the document last read or wrote is another: a load, a save, a reload,
    // or a stamp set from outside.
    void FileStampChanged(tavolin::VLSynEdit* editor);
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
    FileStamp stamp_;                   // of the file last read or written
    std::optional<std::uint64_t> hash_; // of the bytes last read or written
    // The encoding state of the last read, and whether it was detected then.
    std::optional<EncodingState> readAs_;
    bool readDetected_ = true;
    InPlaceWatcher* inPlace_ = nullptr;
    // Work in place or as a job; finish runs on the UI thread at its end.
    void runWork(bool background, bool cancellable, std::function<void(JobControl&)> work,
                 std::function<void(const JobOutcome&)> finish);
    void loadFile(const QString& path, OldText old, bool background, LoadDone done);
    void saveFile(const QString& path, const std::optional<FileStamp>& expected, bool background,
                  SaveDone done);
    void rewriteText(TextRewrite rewrite, std::int64_t expectedSize, bool background,
                     RewriteDone done);
    EditorColors colors_;
    EditorScheme scheme_;
    QFont font_;
    int scale_ = 100;
};

} // namespace tavolin
