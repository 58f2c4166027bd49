// The journal's side in the window: keeps the journal of every document with unsaved
// changes in step with its editor, and puts a restored document back into one.
//
// Edits reach the writer as they happen (O(the edit)), gathered over one turn of the
// event loop and handed over together with the carets after them, so that a batch
// that changes the text always carries its carets. Everything else (whether a
// document is journaled at all, its snapshot after a load or a whole-text rewrite, its
// encoding and tab position) is brought in step by Sync, which runs 200 ms after
// anything changed: a document that is unsaved gets a journal (its snapshot taken
// then, so that a burst of edits right after a load costs one snapshot), one that is
// saved or closed loses it.
//
// When the journal cannot be written (its folder unusable, the disk full, out of
// descriptors) the work is unprotected: Trouble() names the cause and troubleChanged
// tells the window. The writer tries again on its own, waiting longer each time, with
// what it was given; a journal that could not even start is tried again the same way.
#pragma once

#include "documents/vlsynedit.h"
#include "journal/journal.h"

#include <QHash>
#include <QObject>
#include <QTimer>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace tavolin::journal {

// A document as the window lists it, in tab order.
struct TabDocument {
    VLSynEdit* editor = nullptr;
    std::uint32_t untitled = 0; // the number in an untitled document's caption, else 0
};

class Recorder : public QObject, public EditObserver {
    Q_OBJECT
public:
    using TabsFn = std::function<std::vector<TabDocument>()>;
    Recorder(std::unique_ptr<Writer> writer, TabsFn tabs, QObject* parent = nullptr);
    // Starts the journal in the folder; when it cannot start, the work is unprotected
    // and the start is tried again later.
    Recorder(std::string folder, TabsFn tabs, QObject* parent = nullptr);
    ~Recorder() override;

    // Follows a new editor's edits.
    void Watch(VLSynEdit* editor);
    // Something about the documents changed (saved, moved, encoding): Sync soon.
    void Touch();
    // Brings the journal in step with the documents now.
    void Sync();
    // Sync, then waits until the journal is on disk (the end of a session).
    void Flush();
    // A normal end: every journal goes, and nothing is written any more.
    void Discard();
    // Sync, then calls done on this object's thread once everything is on disk.
    void WhenDurable(std::function<void()> done);
    // Whether a journal is being written (it started).
    bool Journaling() const { return writer_ != nullptr; }
    Writer& writer() { return *writer_; }
    // Journals the steps of in-place rewrites in this run's folder (none while the
    // journal has not started).
    InPlaceWatcher* rewrites() { return rewrites_.get(); }
    // The restored editor's journal continues from the found one, copied by the
    // writer: its text is not handed over again.
    void Adopt(VLSynEdit* editor, const FoundDocument& found);

    // Why some unsaved document is not journaled now; none when all are.
    std::optional<JournalTrouble> Trouble() const;

    void Inserted(VLSynEdit* editor, int pos, std::string_view bytes) override;
    void Deleted(VLSynEdit* editor, int pos, int length) override;
    void Replaced(VLSynEdit* editor) override;

signals:
    // Trouble() may have changed.
    void troubleChanged();

private:
    struct Entry {
        std::uint64_t id = 0;
        bool journaled = false;
        bool stale = true;           // the journal (if any) needs a new snapshot
        DocumentMeta meta;           // as last written
        std::vector<TextEdit> edits; // not yet handed to the writer
    };
    Entry* entryOf(VLSynEdit* editor);
    void forget(VLSynEdit* editor);
    void setWriter(std::unique_ptr<Writer> writer);
    void tryStart();
    void handEdits();
    bool anyUnsaved() const;
    // Tells the window when Trouble() is another than it last told.
    void checkTrouble();

    std::unique_ptr<Writer> writer_;
    std::unique_ptr<RewriteJournal> rewrites_;
    std::string folder_;
    std::optional<JournalTrouble> startTrouble_;
    std::chrono::milliseconds startWait_;
    TabsFn tabs_;
    QHash<VLSynEdit*, Entry> entries_;
    std::uint64_t nextId_ = 1;
    QTimer syncTimer_;
    QTimer editsTimer_;
    QTimer startTimer_;
    bool discarded_ = false;
    std::optional<JournalTrouble> toldTrouble_;
};

// The state of a document as the journal keeps it.
DocumentMeta MetaOf(const VLSynEdit& editor, std::uint32_t order, std::uint32_t untitled);

// Puts a found document into a new editor: its text (read again from its file, piece
// by piece), encoding, line ending, path, file stamp and selections (each on a
// character boundary, outside a CR LF); it is marked unsaved. Throws FileError when
// the text cannot be read or is 2 GiB or more.
void RestoreInto(VLSynEdit& editor, const FoundDocument& found);

} // namespace tavolin::journal
