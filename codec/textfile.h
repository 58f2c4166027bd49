// Reading a text file into UTF-8 text, and writing UTF-8 text back in a document's encoding.
//
// Inside the program a document's text is UTF-8 in which every line keeps its own
// ending bytes (CR LF, LF or CR). Lone UTF-16 surrogates from UTF-16/32 files are kept
// as their 3-byte generalized UTF-8 form (ED A0 80 .. ED BF BF) and written back as
// the same units.
#pragma once

#include "codec/types.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

struct stat;

namespace tavolin {

// What a file looked like when it was last read or written: its identity, size and
// modification time. Another program's change shows as a different stamp.
struct FileStamp {
    bool exists = false;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = 0;
    std::int64_t mtimeSec = 0;
    std::int64_t mtimeNsec = 0;
    bool operator==(const FileStamp&) const = default;
};

// The stamp of the file at a path (symbolic links followed); exists is off when there
// is none.
FileStamp StampOf(const std::string& path);
FileStamp StampOf(const struct stat& st);

// Where the reader puts the decoded text. Append may be called many times; Clear
// discards everything appended so far (the reader's fallback pass starts again).
class TextSink {
public:
    virtual ~TextSink() = default;
    virtual void Reserve(std::size_t bytes) = 0; // a hint: the expected total size
    virtual void Append(std::string_view utf8) = 0;
    virtual void Clear() = 0;
};

// A TextSink whose text can also be edited in place once appended (the recovery
// journal replays a document's edits into one). Positions are byte offsets of the
// text appended so far; the caller keeps them inside it.
class EditableTextSink : public TextSink {
public:
    virtual void Insert(std::size_t pos, std::string_view utf8) = 0;
    virtual void Delete(std::size_t pos, std::size_t length) = 0;
};

// A TextSink that collects the text in a string.
class StringSink : public TextSink {
public:
    void Reserve(std::size_t bytes) override { text.reserve(bytes); }
    void Append(std::string_view utf8) override { text.append(utf8); }
    void Clear() override { text.clear(); }
    std::string text;
};

// A readable, positionable byte stream that reports its size.
class ByteStream {
public:
    virtual ~ByteStream() = default;
    virtual std::int64_t Size() const = 0;
    // Reads up to n bytes at pos; returns the number read (fewer only at the end).
    // Throws FileError on a read error.
    virtual std::size_t ReadAt(std::int64_t pos, char* buf, std::size_t n) = 0;
};

// A ByteStream over bytes in memory (not owned).
class MemoryStream : public ByteStream {
public:
    explicit MemoryStream(std::string_view bytes) : bytes_(bytes) {}
    std::int64_t Size() const override { return static_cast<std::int64_t>(bytes_.size()); }
    std::size_t ReadAt(std::int64_t pos, char* buf, std::size_t n) override;

private:
    std::string_view bytes_;
};

// Called with a percentage from 0 to 100 while reading or writing.
using ProgressFn = std::function<void(int percent)>;

// Fills the sink from the stream and sets the encoding fields of the state
// (Encoding, CodePage, Utf8Bom, UnicodeBom, DefaultLineEnd), detecting the
// encoding unless forceUtf8 is on or state.DetectOnLoad is off.
// Throws CodecError when even the fallback pass fails.
void ReadTextStream(ByteStream& stream, EncodingState& state, TextSink& sink, bool forceUtf8,
                    const ProgressFn& progress = {});

// What a read found: the stamp of the file read, and the content hash
// (codec/contenthash.h) of the bytes read.
struct ReadResult : FileStamp {
    std::uint64_t hash = 0;
};

// Reads a file and returns the stamp and hash of what it read. Throws FileError with
// the system's message when the file cannot be opened or read, or is not a regular file
// (a folder, FIFO, socket or device); CodecError as ReadTextStream.
ReadResult ReadTextFile(const std::string& path, EncodingState& state, TextSink& sink,
                        const ProgressFn& progress = {});

// The bytes of the text in the state's encoding, with the byte-order mark when
// SaveBomFlag(state) and the state's TrailingBytes at the end. Progress is reported
// every 131,072 lines. Throws CodecError for a character the encoding cannot hold.
std::string EncodeText(std::string_view utf8, const EncodingState& state,
                       const ProgressFn& progress = {});

// Told of the steps of an in-place rewrite (a hard-linked file, or one whose
// identity a new file beside it could not keep), so that a crash in the middle can
// be undone at the next start. Called on the saving thread; each call returns only
// once what it records is durable. A call that throws fails the save like a failed
// step: nothing of the file is overwritten yet, or the old bytes are put back.
class InPlaceWatcher {
public:
    virtual ~InPlaceWatcher() = default;
    // The backup copy holds the old bytes (synced); nothing of the file is
    // overwritten yet. `before` is the file's stamp as opened.
    virtual void BackupMade(const std::string& target, const std::string& backup,
                            const FileStamp& before) = 0;
    // The file holds the complete new bytes (synced); `after` is its stamp.
    virtual void NewBytesComplete(const std::string& target, const FileStamp& after) = 0;
    // The rewrite is over, whichever way: the backup copy is gone, or (when even
    // putting the old bytes back failed) kept and named in the error.
    virtual void RewriteEnded(const std::string& target) = 0;
};

struct WriteOptions {
    ProgressFn progress = {};
    // When set, the file at the path must still be this one (checked against the
    // opened file and again right before the rename); otherwise the save fails with
    // FileChangedError and touches nothing. A stamp with exists off expects no file.
    std::optional<FileStamp> expected = {};
    InPlaceWatcher* inPlace = nullptr;
};

// What a save did: the stamp of the file written, and a note for the user when the
// save is done but something after it failed (the folder could not be synced, so the
// new name may not survive a power cut). The note is empty otherwise. The hash is the
// content hash (codec/contenthash.h) of the bytes written.
struct WriteResult : FileStamp {
    std::string note;
    std::uint64_t hash = 0;
};

// Writes the text to the file in the state's encoding and returns the stamp of the
// file written. The whole text is encoded before the file is touched. However the save
// ends (an error, the process killed, the power lost), the file holds its old bytes or
// its new ones; it keeps its owner, group, mode, extended attributes, ACLs and hard
// links, and a symbolic link keeps pointing at its target, which is written (not a
// link that another user made in a world-writable sticky folder, which the kernel
// would not follow either: FileError). Throws CodecError or FileError (with the
// system's message; when putting the old bytes back failed too, the message names the
// copy that holds them), FileChangedError as WriteOptions::expected says.
WriteResult WriteTextFile(const std::string& path, std::string_view utf8,
                          const EncodingState& state, const WriteOptions& options = {});

// When the path is a symbolic link to nothing (a dangling link), the path a save
// would create through it; nothing otherwise. A save writes through such a link, so
// the window asks first, as it does before replacing a file.
std::optional<std::string> DanglingLinkTarget(const std::string& path);

// Removes what killed saves of the file at the path (its symbolic links followed)
// left beside it: new files named ".NAME.tavolin-XXXXXX" that this user owns and no
// running save holds. Backup copies (".NAME.tavolin-backup-XXXXXX") are never removed:
// they can hold the only copy of the old bytes. Every save does this first; start-up
// code calls it for the files it knows of. Returns how many were removed; failures
// are passed over.
int RemoveSaveLeftovers(const std::string& path);

// Whether the state's encoding is written with a byte-order mark.
bool SaveBomFlag(const EncodingState& state);

// Display names: "UTF-8", "UTF-8 with BOM", "UTF-16 LE with BOM", ..., or the code
// page's lower-case name ("cp1251", "shift-jis", "mac").
std::string GetEncodingName(const EncodingState& state);
// Applies a display name or a code page name (ASCII letters compared case-insensitively).
void SetEncodingName(EncodingState& state, std::string_view name);

// The system's legacy code page, derived once from LC_ALL, LC_CTYPE or LANG.
TEncConvId CodePageFromSystem();

} // namespace tavolin
