// The inside of VLSynEdit, shared by its source files.
#pragma once

#include "documents/textfigures.h"
#include "documents/vlsynedit.h"

#include <QMetaObject>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tavolin {

// The match highlight's indicator.
inline constexpr int kMarkerIndicator = QsciScintillaBase::INDIC_CONTAINER;
// Margins: line numbers, then the spacer.
inline constexpr int kNumberMargin = 0;
inline constexpr int kSpacerMargin = 1;
inline constexpr int kSpacerWidth = 5;
// Loads and saves of at least this many bytes run on a worker thread.
inline constexpr std::int64_t kBackgroundBytes = 1 << 20;
// Adds a selection that overlaps and touches none of the others, in constant time
// (SCI_ADDSELECTION compares a new selection with every one there is). Our QScintilla
// has it from third_party/qscintilla/append-selection.patch.
inline constexpr unsigned kSciAppendSelection = 9901;
// Lets go of the current document's way forward (what redo would bring back), as a
// new edit does; from third_party/qscintilla/drop-redo.patch.
inline constexpr unsigned kSciDropRedo = 9902;

struct VLSynEdit::Impl {
    explicit Impl(VLSynEdit* editor) : q(editor) {}

    VLSynEdit* q;

    // --- QScintilla messages with plain arguments ------------------------------------
    long sci(unsigned msg, std::uintptr_t w = 0, std::intptr_t l = 0) const {
        return q->SendScintilla(msg, static_cast<unsigned long>(w), static_cast<long>(l));
    }
    long sciPtr(unsigned msg, std::uintptr_t w, const void* p) const {
        return q->SendScintilla(msg, static_cast<unsigned long>(w), const_cast<void*>(p));
    }

    // --- The document's bytes ---------------------------------------------------------
    int length() const { return static_cast<int>(sci(SCI_GETLENGTH)); }
    int lineCount() const { return static_cast<int>(sci(SCI_GETLINECOUNT)); }
    bool validLine(int line) const { return line >= 0 && line < lineCount(); }
    int lineStart(int line) const { return static_cast<int>(sci(SCI_POSITIONFROMLINE, line)); }
    int contentEnd(int line) const { return static_cast<int>(sci(SCI_GETLINEENDPOSITION, line)); }
    int lineOf(int pos) const { return static_cast<int>(sci(SCI_LINEFROMPOSITION, pos)); }
    // The UTF-16 index where the line starts, as QScintilla counts.
    // Scintilla keeps it right across every edit, also one that splits or joins a CR LF
    // pair (third_party/qscintilla/utf8-index-line-ends.patch).
    long indexOf(int line) const {
        return sci(SCI_INDEXPOSITIONFROMLINE, line, SC_LINECHARACTERINDEX_UTF16);
    }
    // A contiguous view of the bytes (moves the gap when the range spans it).
    std::string_view view(int from, int to) const;
    // Calls fn with the bytes of [from, to) in pieces, without moving the gap.
    template <class Fn> void forEachPiece(int from, int to, Fn fn) const;
    ByteFigures figuresOf(int from, int to) const;
    // UTF-16 units of [from, to), each line break counting 1.
    qint64 unitsBetween(int from, int to) const;
    bool lineIsAscii(int line) const;

    // --- Positions ------------------------------------------------------------------
    int toByte(TextPoint p) const; // clamped into the text
    TextPoint toPoint(int pos) const;
    // The position clamped into the text, at the start of the character it falls in
    // (a lone surrogate's 3-byte form is one) and before a CR LF pair it splits.
    int characterStart(int pos) const;

    // The UTF-8 bytes of a text to insert: CR LF or LF become the default line end.
    std::string encodeText(QStringView text) const;
    void replaceBytes(int from, int to, std::string_view bytes);

    // --- Change tracking --------------------------------------------------------------
    ByteFigures figures;      // of the whole document
    ByteFigures beforeChange; // of the window around the change being made
    quint64 generation = 0;   // counts edits
    void onModified(int pos, int type, const char* text, int len, int linesAdded);
    EditObserver* observer = nullptr;

    // --- Notifications ----------------------------------------------------------------
    // Events and calls nest; OnChange and OnChangeCaretPos follow the outermost one.
    int depth = 0;
    int quiet = 0; // edits inside raise no OnChange
    bool changePending = false;
    bool flushQueued = false;
    struct CaretKey {
        long count = 0, mainCaret = -1, mainAnchor = -1, firstCaret = -1, firstAnchor = -1,
             lastCaret = -1;
        bool operator==(const CaretKey&) const = default;
    };
    CaretKey lastCarets;
    CaretKey caretKey() const;
    void enter() { ++depth; }
    void leave();
    void flush();
    void flushLater();

    // --- Carets -----------------------------------------------------------------------
    struct Sel {
        int caret;
        int anchor;
        int start() const { return caret < anchor ? caret : anchor; }
        int end() const { return caret < anchor ? anchor : caret; }
    };
    std::vector<Sel> selections() const; // in Scintilla's order
    // Their numbers, in the order of their starts.
    static std::vector<int> orderByStart(const std::vector<Sel>& sels);
    Sel sortedSelection(int index) const;
    // Puts back selections read with selections(), mainIndex the main one's number
    // there; in O(k) when they are apart, as Scintilla keeps them.
    void restoreSelections(const std::vector<Sel>& sels, int mainIndex);
    // Inserts bytes in place of each range (sorted, apart) as one new document built
    // off the UI thread: one undo step brings the old text back.
    void insertLarge(std::string_view bytes, const std::vector<std::pair<int, int>>& ranges,
                     std::int64_t newSize);
    // Selects the text inserted in place of each range; the main caret stays main.
    void selectInserted(const std::vector<std::pair<int, int>>& ranges, int inserted, Sel mainSel);
    mutable struct {
        int from = -1, to = -1;
        quint64 generation = 0;
        qint64 units = 0;
    } selCache;

    // --- View -------------------------------------------------------------------------
    Minimap* minimap = nullptr;
    bool wrap = false;
    bool manyCarets = false;
    bool lineNumbers = true;
    bool minimapVisible = false;
    int marginRight = 0;
    int wheelRest = 0;
    int updateDepth = 0;
    std::vector<std::pair<TextPoint, int>> markers; // the match markers, in order added
    int numberDigits = 0;
    bool busy = false; // a load or save is running
    std::vector<QMetaObject::Connection> connections;

    void configure();
    void applyFont();
    void applyColors();
    void updateNumberMargin(bool force);
    void layoutMinimap();
    void applyPolicy(bool margins);
    // Shows a document made elsewhere (a loader's) in place of the current one, with a
    // history of its own that starts empty; the texts kept for undo and redo stay.
    void adoptDocument(void* doc);
    // adoptDocument, the texts kept for undo and redo let go first: a new text.
    void startHistory(void* doc);
    // Shows another document: the view's settings that the document keeps go over to
    // it, and what belonged to the old text (markers, a stale index) is let go.
    void switchTo(void* doc);

    // --- Texts replaced by a whole-text rewrite, kept for undo and redo ------------------
    struct Snapshot {
        void* doc;              // one reference held
        std::int64_t bytes = 0; // the text's length
        ByteFigures figures;
        std::vector<Sel> carets; // as they were when the document was left
        int mainCaret = 0;
    };
    std::vector<Snapshot> undoTexts; // the last one is the most recent
    std::vector<Snapshot> redoTexts;
    // Lets the oldest texts kept for undo go while they hold more than they may
    // (OldUndoTextsToDrop): undo then stops at the oldest one left.
    void boundUndoTexts();
    Snapshot takeCurrent(); // a reference to the current document
    // Shows a kept document again, with its own history.
    void showSnapshot(const Snapshot& s);
    void dropSnapshots(std::vector<Snapshot>& list);
    // Undo (or redo) across a rewrite, when the current document's own history is at
    // its end; false when there is none.
    bool stepSnapshot(bool undo);
    // A new document holding the bytes, through a loader.
    void loadBytes(std::string_view bytes);
};

// An edit made through the control: OnChange once the outermost scope ends.
class EditScope {
public:
    explicit EditScope(VLSynEdit::Impl& d) : d_(d) { d_.enter(); }
    ~EditScope() { d_.leave(); }
    EditScope(const EditScope&) = delete;
    EditScope& operator=(const EditScope&) = delete;

private:
    VLSynEdit::Impl& d_;
};

// A programmatic change: edits inside raise no OnChange.
class QuietScope {
public:
    explicit QuietScope(VLSynEdit::Impl& d) : d_(d) {
        d_.enter();
        ++d_.quiet;
    }
    ~QuietScope() {
        --d_.quiet;
        d_.leave();
    }
    QuietScope(const QuietScope&) = delete;
    QuietScope& operator=(const QuietScope&) = delete;

private:
    VLSynEdit::Impl& d_;
};

template <class Fn> void VLSynEdit::Impl::forEachPiece(int from, int to, Fn fn) const {
    if (from >= to)
        return;
    const int gap = static_cast<int>(sci(SCI_GETGAPPOSITION));
    if (from < gap && gap < to) {
        fn(view(from, gap));
        fn(view(gap, to));
    } else {
        fn(view(from, to));
    }
}

} // namespace tavolin
