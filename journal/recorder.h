// The journal's side in the window: keeps the journal of every document with unsaved
// changes in step with its editor, and puts a restored document back into one.
//
// Edits reach the writer as they happen (O(the edit)). Everything else (whether a
// document is journaled at all, its snapshot after a load or a whole-text rewrite, its
// carets, encoding and tab position) is brought in step by Sync, which runs 200 ms
// after anything changed: a document that is unsaved gets a journal (its snapshot
// taken then, so that a burst of edits right after a load costs one snapshot), one
// that is saved or closed loses it.
#pragma once

#include "documents/vlsynedit.h"
#include "journal/journal.h"

#include <QHash>
#include <QObject>
#include <QTimer>
#include <functional>
#include <memory>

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
    Writer& writer() { return *writer_; }
    // Journals the steps of in-place rewrites in this run's folder.
    InPlaceWatcher* rewrites() { return &rewrites_; }

    void Inserted(VLSynEdit* editor, int pos, std::string_view bytes) override;
    void Deleted(VLSynEdit* editor, int pos, int length) override;
    void Replaced(VLSynEdit* editor) override;

private:
    struct Entry {
        std::uint64_t id = 0;
        bool journaled = false;
        bool stale = true; // the journal (if any) needs a new snapshot
        DocumentMeta meta; // as last written
    };
    Entry* entryOf(VLSynEdit* editor);
    void forget(VLSynEdit* editor);

    std::unique_ptr<Writer> writer_;
    RewriteJournal rewrites_;
    TabsFn tabs_;
    QHash<VLSynEdit*, Entry> entries_;
    std::uint64_t nextId_ = 1;
    QTimer syncTimer_;
    bool discarded_ = false;
};

// The state of a document as the journal keeps it.
DocumentMeta MetaOf(const VLSynEdit& editor, std::uint32_t order, std::uint32_t untitled);

// Puts a journaled document into a new editor: its text, encoding, line ending, path,
// file stamp and selections; it is marked unsaved. Throws FileError for a text of
// 2 GiB or more.
void RestoreInto(VLSynEdit& editor, const DocumentMeta& meta, std::string_view text);

} // namespace tavolin::journal
