// The recovery journal: what it takes to bring back every document with unsaved
// changes after a crash, a kill, a power cut or the end of the session.
//
// Where. $XDG_STATE_HOME/tavolin/ (default ~/.local/state/tavolin/), a folder of mode
// 0700 owned by the user. Each run of the program owns a folder "run-XXXXXX" in it,
// holding a file "lock" that the run keeps locked (flock) for as long as it lives, and
// one file "doc-N.journal" (mode 0600) per journaled document. The run's folder gets
// its name only once its lock is held, and the lock file names the machine, so that a
// folder shared over the network (where locks may be local) never makes another
// machine's live run look dead. A start restores only the runs of this machine whose
// lock it can take: never a running program's, never another user's files (owner and
// mode are checked, symbolic links refused).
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
// Each batch of edits carries the carets after it (a Meta record written with it).
// A worker thread writes them within 250 ms of the first one waiting and syncs
// (fdatasync) right after, so an edit is on disk within 1 s and synced within 2 s
// while the disk keeps up, even while typing goes on. Compaction and file removal
// also run on the worker.
//
// Failure. Reading stops at the first record that is cut short, fails its checksum or
// does not apply to the text; everything before it is restored, and the file is kept
// for the user in a set-aside folder beside the journal, never deleted by the program.
// A file with another header (another version, garbage) is set aside whole. A write
// that fails leaves the document unprotected: the worker keeps what it could not write
// (the records, or the snapshot it was given) and tries again later, waiting longer
// each time; the editor never waits for the disk and never hands the text over again.
// No descriptor stays open between batches, so a thousand documents cost none.
#pragma once

#include "codec/textfile.h"
#include "codec/types.h"

#include <cstdint>
#include <functional>
#include <limits>
#include <map>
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
    bool hasText = false;            // a Text record was read (text holds it when kept)
    std::size_t textBytes = 0;       // the text's length after the log
    // Whether the document can come back (a Meta and a Text were read).
    bool Restorable() const { return meta.has_value() && hasText; }
};

// Reads a document's file from its bytes. Never throws on bad input.
ParsedDocument ParseDocument(std::string_view bytes);
// Reads a document's file from disk piece by piece (a regular file of this user, no
// symbolic link), replaying its text into the sink (none: only checked), and stops at
// upTo bytes. Memory: the text in the sink and one record at a time. error is set for
// a file that cannot be read (EPERM: not the user's own regular file); the result is
// then empty.
ParsedDocument ReadDocumentFile(const std::string& path, EditableTextSink* sink, int& error,
                                std::uint64_t upTo = std::numeric_limits<std::uint64_t>::max());

// A position of the text moved back onto a character's first byte, and off the LF of
// a CR LF pair: where a restored caret may stand.
std::size_t CharacterBoundary(std::string_view text, std::size_t pos);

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

// Why unsaved work is not journaled: the causes the window names.
enum class JournalTrouble : std::uint8_t {
    FolderIsLink, // the journal's folder is a symbolic link
    FolderNotOwn, // it belongs to another user
    NotAFolder,   // something else has its name
    DiskFull,     // no space (or quota) left where it is
    ReadOnly,     // on a read-only file system
    NoPermission, // not writable by this user
    TooManyFiles, // out of file descriptors
    Other,        // any other error of the system
};
// The cause a failed system call's errno stands for.
JournalTrouble TroubleOf(int error);

// The journal's folder cannot be used.
class JournalFolderError : public FileError {
public:
    JournalFolderError(JournalTrouble trouble, int error);
    JournalTrouble trouble;
    int error; // the errno, 0 when the cause is not a failed call
};

// $XDG_STATE_HOME/tavolin, or ~/.local/state/tavolin.
std::string DefaultFolder();

// A journaled document that a start found, from a run that ended without a normal end.
// Its text is not held: it is read again when the document is restored.
struct FoundDocument {
    std::string file; // its journal file
    std::string run;  // the run's folder
    ParsedDocument parsed;
    std::string older; // the older file that `file` (a complete new snapshot) replaces
};
// The found document's text, replayed into the sink. Throws FileError when the file no
// longer reads as it did.
void LoadText(const FoundDocument& doc, EditableTextSink& sink);
std::string LoadText(const FoundDocument& doc);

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

// One edit of a document's text, as the writer takes it.
struct TextEdit {
    std::uint32_t pos = 0;
    std::uint32_t length = 0; // deleted (when bytes is empty)
    std::string bytes;        // inserted
};

// The journal of one run: its folder, its lock and the worker that writes the records.
// Every call is made on one thread (the UI thread) and returns at once, except Flush.
class Writer {
public:
    // Creates the run's folder in the given journal folder (made 0700 if missing).
    // Throws JournalFolderError when the folder is not usable (not the user's, not a
    // folder, a symbolic link, not writable).
    explicit Writer(const std::string& folder);
    // Stops the worker after writing what is queued; the journal stays on disk.
    ~Writer();
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;

    // Starts (or starts again) a document's journal: its snapshot.
    void Start(std::uint64_t doc, const DocumentMeta& meta, std::string text);
    // Starts a document's journal from a found one (its first `bytes`, read and
    // replayed), copied on the worker, then the meta: the text is not handed over.
    void Adopt(std::uint64_t doc, const std::string& file, std::uint64_t bytes,
               const DocumentMeta& meta);
    void Meta(std::uint64_t doc, const DocumentMeta& meta);
    void Insert(std::uint64_t doc, std::uint32_t pos, std::string_view bytes);
    void Delete(std::uint64_t doc, std::uint32_t pos, std::uint32_t length);
    // Edits in order and the state after them, written in one batch.
    void Edits(std::uint64_t doc, std::vector<TextEdit> edits, const DocumentMeta& after);
    // The document's journal goes (saved, discarded or closed).
    void Remove(std::uint64_t doc);
    // Every document's journal and the run's folder go: a normal end.
    void RemoveAll();

    // Returns once everything queued so far is written and synced.
    void Flush();
    // Calls done on the worker once everything queued so far is written and synced
    // (a document waiting to be tried again is tried at once).
    void WhenDurable(std::function<void()> done);

    // The documents whose journal the last write failed, each with the errno; empty
    // when everything queued is on disk or on its way.
    std::map<std::uint64_t, int> Unprotected() const;
    // Called on the worker whenever Unprotected() changes.
    void SetOnUnprotectedChanged(std::function<void()> changed);

    // How many writes failed since the start.
    std::uint64_t Failures() const;
    const std::string& RunFolder() const;
    // Bytes written to journal files so far (for benchmarks).
    std::uint64_t BytesWritten() const;

    struct State;

private:
    std::unique_ptr<State> s_;
};

} // namespace tavolin::journal
