// The recovery journal: what it takes to bring back every document with unsaved
// changes after a crash, a kill, a power cut or the end of the session.
//
// Where. $XDG_STATE_HOME/tavolin/ (default ~/.local/state/tavolin/), a folder of mode
// 0700 owned by the user. Each run of the program owns a folder "run-XXXXXX" in it,
// holding a file "lock" that the run keeps locked (flock) for as long as it lives, and
// one file "doc-N.journal" (mode 0600) per journaled document. A start restores only the
// runs whose lock it can take: never a running program's, never another user's files
// (owner and mode are checked, symbolic links refused).
//
// Format of a document's file. The 8 bytes "TVJRNL1\n", then records, each:
//   u32 length of the body | u32 CRC-32 of the body | body = u8 kind, payload
// (little endian). Kinds:
//   Meta   the document's state: tab position, untitled number, path (raw bytes), the
//          encoding state (encoding, code page, BOM flags, default line end, the kept
//          odd tail), the file's stamp as last read or written, the selections (byte
//          positions) and the unsaved flag. The latest one holds.
//   Text   the whole text (UTF-8 as the editor holds it, each line's own ending).
//   Insert u32 byte position, the bytes inserted there.
//   Delete u32 byte position, u32 length.
// A file starts with Meta and Text (the snapshot); edits follow as Insert and Delete
// (the log). When the log outgrows the snapshot the writer compacts: it writes a new
// file beside with one Meta and one Text and renames it over the old one.
//
// Durability. The UI thread only appends records to a queue in memory (O(the edit)).
// A worker thread writes them within 250 ms of the first one waiting and syncs
// (fdatasync) right after, so an edit is on disk within 1 s and synced within 2 s
// while the disk keeps up, even while typing goes on. Compaction and file removal
// also run on the worker.
//
// Failure. Reading stops at the first record that is cut short, fails its checksum or
// does not apply to the text; everything before it is restored, and the file is kept
// for the user in a set-aside folder beside the journal, never deleted by the program.
// A file with another header (another version, garbage) is set aside whole. A write
// that fails marks the document's journal broken: the next sync starts it again with a
// fresh snapshot; the editor never waits for the disk.
#pragma once

#include "codec/textfile.h"
#include "codec/types.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavolin::journal {

inline constexpr std::string_view kMagic = "TVJRNL1\n";

enum class RecordKind : std::uint8_t { Meta = 1, Text = 2, Insert = 3, Delete = 4, Rewrite = 5 };

// One selection: the caret and the other end, as byte positions of the text.
struct ByteSelection {
    std::uint32_t caret = 0;
    std::uint32_t anchor = 0;
    bool operator==(const ByteSelection&) const = default;
};

// What a document needs besides its text to come back as it was.
struct DocumentMeta {
    std::uint32_t order = 0;    // tab position when last written
    std::uint32_t untitled = 0; // the number of an untitled document's caption, else 0
    std::string path;           // the file's name as the system holds it; empty if none
    EncodingState encoding;
    FileStamp stamp; // of the file as last read or written
    std::vector<ByteSelection> selections;
    std::uint32_t mainSelection = 0;
    bool unsaved = true;
    bool operator==(const DocumentMeta&) const;
};

// --- Records ------------------------------------------------------------------------

// A whole record (length, checksum, body), ready to be appended.
std::string MetaRecord(const DocumentMeta& meta);
std::string TextRecord(std::string_view text);
// A Text record without its payload: TextRecordHead(text) + text is TextRecord(text).
std::string TextRecordHead(std::string_view text);
std::string InsertRecord(std::uint32_t pos, std::string_view bytes);
std::string DeleteRecord(std::uint32_t pos, std::uint32_t length);

// What a document's file yields.
struct ParsedDocument {
    bool headerOk = false;
    std::optional<DocumentMeta> meta;
    std::optional<std::string> text; // the snapshot with the log applied
    std::size_t goodBytes = 0;       // the prefix that was read and applied
    bool damaged = false;            // something after goodBytes could not be used
    std::size_t snapshotBytes = 0;   // size of the last Text record
    std::size_t logBytes = 0;        // bytes of Insert and Delete records after it
    // Whether the document can come back (a Meta and a Text were read).
    bool Restorable() const { return meta.has_value() && text.has_value(); }
};

// Reads a document's file from its bytes. Never throws on bad input.
ParsedDocument ParseDocument(std::string_view bytes);

// --- Rewrites in place ---------------------------------------------------------------
// A save that rewrites a file in place (a hard-linked file) is journaled in its run's
// folder as "rewrite-N.journal": the magic, then Rewrite records (target, backup copy,
// the file's stamp before, and after once the new bytes are complete). The file goes
// when the rewrite ends.
struct InterruptedRewrite {
    std::string target;
    std::string backup;
    FileStamp before;
    FileStamp after;
    bool complete = false; // the new bytes were all written and synced
    std::string journal;   // the record's file
};
std::string RewriteRecord(const InterruptedRewrite& rewrite);
// The last complete record of a rewrite journal; none when there is none.
std::optional<InterruptedRewrite> ParseRewrite(std::string_view bytes);

// Records the steps of in-place rewrites in a run's folder; each call returns once
// what it records is synced.
class RewriteJournal : public InPlaceWatcher {
public:
    explicit RewriteJournal(std::string runFolder);
    void BackupMade(const std::string& target, const std::string& backup,
                    const FileStamp& before) override;
    void NewBytesComplete(const std::string& target, const FileStamp& after) override;
    void RewriteEnded(const std::string& target) override;

private:
    struct Open;
    void Record(const InterruptedRewrite& r, bool fresh);
    std::string folder_;
    std::mutex mutex_;
    std::vector<InterruptedRewrite> open_;
    std::uint64_t next_ = 1;
};

// Whether the file is still the one the rewrite left: its identity, and its size when
// the new bytes were complete.
bool RewriteTargetUnchanged(const InterruptedRewrite& rewrite);
// Ends an interrupted rewrite: the backup copy's bytes are written back into the file
// (or, when the new bytes were complete, kept), then the backup copy and the record go.
// Throws FileError (the backup copy and the record are then kept).
void FinishRewrite(const InterruptedRewrite& rewrite);

// --- The folder --------------------------------------------------------------------

// $XDG_STATE_HOME/tavolin, or ~/.local/state/tavolin.
std::string DefaultFolder();

// A journaled document that a start found, from a run that ended without a normal end.
struct FoundDocument {
    std::string file; // its journal file
    std::string run;  // the run's folder
    ParsedDocument parsed;
};

// The runs left behind, locked by the Recovery object while it lives, so that no other
// start takes them at the same time.
class Recovery {
public:
    // Looks for runs in the folder that no running program holds. Never throws:
    // a folder that is not the user's or cannot be read yields nothing.
    explicit Recovery(const std::string& folder);
    ~Recovery();
    Recovery(const Recovery&) = delete;
    Recovery& operator=(const Recovery&) = delete;

    // The documents found, run by run (oldest run first), each run's in tab order.
    const std::vector<FoundDocument>& Documents() const { return documents_; }
    // In-place rewrites that a killed run left unfinished.
    const std::vector<InterruptedRewrite>& Rewrites() const { return rewrites_; }
    // Files that yielded nothing restorable or were damaged (set aside by Finish).
    const std::vector<std::string>& Damaged() const { return damaged_; }

    // Ends the recovery: the damaged files, and those of documents that did not come
    // back (restored[i] false for Documents()[i]), are moved into a set-aside folder
    // (returned; empty when there was nothing to set aside), the files of the documents
    // that came back are removed, emptied run folders go and the locks are let go.
    // Call it only once the restored documents are journaled again and durable.
    std::string Finish(const std::vector<bool>& restored);

private:
    std::string folder_;
    std::vector<FoundDocument> documents_;
    std::vector<std::string> damaged_;
    std::vector<InterruptedRewrite> rewrites_;
    std::vector<std::pair<std::string, int>> runs_; // folder, locked descriptor
};

// --- The writer --------------------------------------------------------------------

// The journal of one run: its folder, its lock and the worker that writes the records.
// Every call is made on one thread (the UI thread) and returns at once, except Flush.
class Writer {
public:
    // Creates the run's folder in the given journal folder (made 0700 if missing).
    // Throws FileError when the folder is not usable (not the user's, not a folder).
    explicit Writer(const std::string& folder);
    // Stops the worker after writing what is queued; the journal stays on disk.
    ~Writer();
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;

    // Starts (or starts again) a document's journal: its snapshot.
    void Start(std::uint64_t doc, const DocumentMeta& meta, std::string text);
    void Meta(std::uint64_t doc, const DocumentMeta& meta);
    void Insert(std::uint64_t doc, std::uint32_t pos, std::string_view bytes);
    void Delete(std::uint64_t doc, std::uint32_t pos, std::uint32_t length);
    // The document's journal goes (saved, discarded or closed).
    void Remove(std::uint64_t doc);
    // Every document's journal and the run's folder go: a normal end.
    void RemoveAll();

    // Returns once everything queued so far is written and synced.
    void Flush();
    // Calls done on the worker once everything queued so far is written and synced.
    void WhenDurable(std::function<void()> done);
    // Documents whose journal a failed write broke since the last call; each needs a
    // new Start.
    std::vector<std::uint64_t> TakeBroken();

    // How many times a write broke a journal since the start.
    std::uint64_t Failures() const;
    const std::string& RunFolder() const;
    // Bytes written to journal files so far (for benchmarks).
    std::uint64_t BytesWritten() const;

    struct State;

private:
    std::unique_ptr<State> s_;
};

} // namespace tavolin::journal
