// VLSynEdit: loading, saving and the encoding state.
#include "codec/textfile.h"
#include "documents/filenames.h"
#include "documents/loadersink.h"
#include "documents/minimap.h"
#include "documents/undotexts.h"
#include "documents/vlsynedit.h"
#include "documents/vlsynedit_p.h"
#include "documents/worker.h"

#include <ILoader.h>
#include <QPointer>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace tavolin {

namespace {

// Marks a load or save as running; a second one started from the event loop meanwhile
// is refused.
class BusyGuard {
public:
    explicit BusyGuard(bool& busy) : busy_(busy) {
        if (busy_)
            throw FileError(std::strerror(EBUSY));
        busy_ = true;
    }
    ~BusyGuard() { busy_ = false; }
    BusyGuard(const BusyGuard&) = delete;
    BusyGuard& operator=(const BusyGuard&) = delete;

private:
    bool& busy_;
};

// A new loader with room for the given bytes. Making one resets the view state of the
// QScintilla widget that makes it, so a widget kept for it alone does it, on the UI
// thread; one made for every file was a tenth of the cost of opening many small ones.
// The application deletes it with the other widgets without a parent when it ends.
ILoader* MakeLoader(QObject* context, std::size_t bytes) {
    ILoader* loader = nullptr;
    RunOnUiThread(context, [&] {
        static QPointer<QsciScintillaBase> maker;
        if (!maker)
            maker = new QsciScintillaBase;
        loader = reinterpret_cast<ILoader*>(maker->SendScintilla(
            QsciScintillaBase::SCI_CREATELOADER, static_cast<unsigned long>(bytes),
            static_cast<long>(QsciScintillaBase::SC_DOCUMENTOPTION_STYLES_NONE)));
    });
    return loader;
}

// Ends a progress report with -1, however the work ended.
class ProgressEnd {
public:
    explicit ProgressEnd(VLSynEdit* editor) : editor_(editor) {}
    ~ProgressEnd() { emit editor_->progress(-1); }
    ProgressEnd(const ProgressEnd&) = delete;
    ProgressEnd& operator=(const ProgressEnd&) = delete;

private:
    VLSynEdit* editor_;
};

// Lifts read-only for the length of a scope, or sets it.
class ReadOnlyFor {
public:
    ReadOnlyFor(VLSynEdit* editor, bool ro) : editor_(editor), was_(editor->IsReadOnly()) {
        editor_->SetReadOnly(ro);
    }
    ~ReadOnlyFor() { editor_->SetReadOnly(was_); }
    ReadOnlyFor(const ReadOnlyFor&) = delete;
    ReadOnlyFor& operator=(const ReadOnlyFor&) = delete;

private:
    VLSynEdit* editor_;
    bool was_;
};

} // namespace

void VLSynEdit::Impl::switchTo(void* doc) {
    // Settings kept by the document rather than the view go over to the new one.
    const bool ro = sci(SCI_GETREADONLY) != 0;
    const long eol = sci(SCI_GETEOLMODE);
    const long tab = sci(SCI_GETTABWIDTH);
    sciPtr(SCI_SETDOCPOINTER, 0, doc);
    sciPtr(SCI_RELEASEDOCUMENT, 0, doc); // the editor's reference is the only one left
    if (minimap)
        minimap->SetDocument(doc);
    sci(SCI_SETREADONLY, ro);
    sci(SCI_SETEOLMODE, static_cast<std::uintptr_t>(eol));
    sci(SCI_SETTABWIDTH, static_cast<std::uintptr_t>(tab));
    ++generation;
    markers.clear();
    if (observer)
        observer->Replaced(q);
}

void VLSynEdit::Impl::adoptDocument(void* doc) {
    switchTo(doc);
    sci(SCI_SETCODEPAGE, SC_CP_UTF8);
    // A document from a loader has its index already, built where the text was.
    if ((sci(SCI_GETLINECHARACTERINDEX) & SC_LINECHARACTERINDEX_UTF16) == 0)
        sci(SCI_ALLOCATELINECHARACTERINDEX, SC_LINECHARACTERINDEX_UTF16);
    sci(SCI_SETUNDOCOLLECTION, 1);
    sci(SCI_EMPTYUNDOBUFFER);
    sci(SCI_SETSAVEPOINT);
    sci(SCI_SETEMPTYSELECTION, 0);
    sci(SCI_SETFIRSTVISIBLELINE, 0);
    sci(SCI_SETXOFFSET, 0);
    figures = ByteFigures();
    updateNumberMargin(false);
}

void VLSynEdit::Impl::startHistory(void* doc) {
    dropSnapshots(undoTexts);
    dropSnapshots(redoTexts);
    adoptDocument(doc);
}

void VLSynEdit::Impl::loadBytes(std::string_view bytes) {
    constexpr std::size_t kPiece = std::size_t{1} << 20;
    LoaderSink sink([this](std::size_t n) { return MakeLoader(q, n); }, bytes.size());
    for (std::size_t at = 0; at < bytes.size(); at += kPiece)
        sink.Append(bytes.substr(at, kPiece));
    ILoader* loader = sink.Take();
    startHistory(loader->ConvertToDocument());
    figures = sink.Figures();
}

// --- Whole-text rewrite and the texts kept for undo ------------------------------------------

VLSynEdit::Impl::Snapshot VLSynEdit::Impl::takeCurrent() {
    void* doc = reinterpret_cast<void*>(sci(SCI_GETDOCPOINTER));
    sciPtr(SCI_ADDREFDOCUMENT, 0, doc);
    return {doc, length(), figures, selections(), static_cast<int>(sci(SCI_GETMAINSELECTION))};
}

void VLSynEdit::Impl::boundUndoTexts() {
    std::vector<std::int64_t> sizes;
    sizes.reserve(undoTexts.size());
    for (const Snapshot& s : undoTexts)
        sizes.push_back(s.bytes);
    const std::size_t drop = OldUndoTextsToDrop(sizes, length(), q->UndoTextsFloor);
    for (std::size_t i = 0; i < drop; ++i)
        sciPtr(SCI_RELEASEDOCUMENT, 0, undoTexts[i].doc);
    undoTexts.erase(undoTexts.begin(), undoTexts.begin() + static_cast<std::ptrdiff_t>(drop));
}

void VLSynEdit::Impl::showSnapshot(const Snapshot& s) {
    switchTo(s.doc);
    sci(SCI_SETINDICATORCURRENT, kMarkerIndicator);
    sci(SCI_INDICATORCLEARRANGE, 0, length());
    // The carets come back where they were when the document was left.
    if (s.carets.empty()) {
        sci(SCI_SETEMPTYSELECTION, 0);
        sci(SCI_SETFIRSTVISIBLELINE, 0);
        sci(SCI_SETXOFFSET, 0);
    } else {
        restoreSelections(s.carets, s.mainCaret);
    }
    figures = s.figures;
    updateNumberMargin(false);
}

void VLSynEdit::Impl::dropSnapshots(std::vector<Snapshot>& list) {
    for (const Snapshot& s : list)
        sciPtr(SCI_RELEASEDOCUMENT, 0, s.doc);
    list.clear();
}

bool VLSynEdit::Impl::stepSnapshot(bool undo) {
    std::vector<Snapshot>& from = undo ? undoTexts : redoTexts;
    std::vector<Snapshot>& to = undo ? redoTexts : undoTexts;
    if (from.empty() || sci(undo ? SCI_CANUNDO : SCI_CANREDO) != 0)
        return false;
    const Snapshot next = std::move(from.back());
    from.pop_back();
    to.push_back(takeCurrent());
    showSnapshot(next);
    changePending = true; // reported as an undo is
    return true;
}

bool VLSynEdit::RewriteText(const TextRewrite& rewrite, std::int64_t expectedSize) {
    BusyGuard busy(d->busy);
    QuietScope scope(*d);
    // A new command ends the way forward; the texts kept for redo go first, so that
    // they are not held while the new text is built.
    d->dropSnapshots(d->redoTexts);
    const auto* bytes = reinterpret_cast<const char*>(d->sci(SCI_GETCHARACTERPOINTER));
    const std::string_view text(bytes, static_cast<std::size_t>(d->length()));
    const std::int64_t size = std::max(static_cast<std::int64_t>(text.size()), expectedSize);
    LoaderSink sink([this](std::size_t n) { return MakeLoader(this, n); },
                    static_cast<std::size_t>(size));
    bool changed = false;
    if (size >= kBackgroundBytes) {
        // The bytes are read in place: nothing may change them meanwhile.
        ReadOnlyFor frozen(this, true);
        ProgressEnd end(this);
        RunInBackground(
            this,
            [&](const std::function<void(int)>& report) {
                changed = rewrite(text, sink, report);
                if (changed)
                    sink.Finish();
            },
            [this](int percent) { emit progress(percent); });
    } else {
        changed = rewrite(text, sink, [](int) {});
    }
    if (!changed)
        return false;
    ILoader* loader = sink.Take();
    const ByteFigures figures = sink.Figures();
    // The rewrite is a new edit: what the old text's own redo would have brought back
    // is gone, as after any edit.
    d->sci(kSciDropRedo);
    d->undoTexts.push_back(d->takeCurrent());
    d->adoptDocument(loader->ConvertToDocument());
    d->figures = figures;
    d->boundUndoTexts();
    return true;
}

void VLSynEdit::SetTextBytes(std::string_view utf8) {
    QuietScope scope(*d);
    d->loadBytes(utf8);
}

bool VLSynEdit::LoadFile(const QString& path) {
    const QByteArray local = EncodeFileName(path);
    struct stat st {};
    if (::stat(local.constData(), &st) != 0 && (errno == ENOENT || errno == ENOTDIR))
        return false;
    // Every encoding takes at least one byte of text for four of the file's: a file
    // past four times the limit can never fit, and is not read at all.
    if (S_ISREG(st.st_mode) && static_cast<std::uint64_t>(st.st_size) / 4 > kMaxDocumentBytes)
        throw FileError("File is too large");
    BusyGuard busy(d->busy);
    QuietScope scope(*d);

    EncodingState state = enc_;
    const bool detect = enc_.DetectOnLoad;
    const std::size_t hint = S_ISREG(st.st_mode) ? static_cast<std::size_t>(st.st_size) : 0;
    LoaderSink sink([this](std::size_t bytes) { return MakeLoader(this, bytes); }, hint);
    const std::string file = local.toStdString();
    ReadResult stamp;
    if (S_ISREG(st.st_mode) && st.st_size >= kBackgroundBytes) {
        ProgressEnd end(this);
        RunInBackground(
            this,
            [&](const std::function<void(int)>& report) {
                stamp = ReadTextFile(file, state, sink, report);
                sink.Finish();
            },
            [this](int percent) { emit progress(percent); });
    } else {
        stamp = ReadTextFile(file, state, sink);
    }

    // The text is in: show it in place of the old one.
    ILoader* loader = sink.Take();
    const ByteFigures figures = sink.Figures();
    d->startHistory(loader->ConvertToDocument());
    d->figures = figures;
    state.DetectOnLoad = enc_.DetectOnLoad;
    enc_ = state;
    readAs_ = state;
    readDetected_ = detect;
    stamp_ = stamp;
    hash_ = stamp.hash;
    SetDefaultLineEnd(state.DefaultLineEnd);
    emit FileStampChanged(this);
    return true;
}

std::optional<QString> VLSynEdit::SaveFile(const QString& path,
                                           const std::optional<FileStamp>& expected) {
    BusyGuard busy(d->busy);
    const std::string file = EncodeFileName(path).toStdString();
    const auto* bytes = reinterpret_cast<const char*>(d->sci(SCI_GETCHARACTERPOINTER));
    const std::string_view text(bytes, static_cast<std::size_t>(d->length()));
    const EncodingState state = enc_;
    WriteResult written;
    if (static_cast<std::int64_t>(text.size()) >= kBackgroundBytes) {
        // The bytes are read in place: nothing may change them until the write is done.
        ReadOnlyFor frozen(this, true);
        ProgressEnd end(this);
        RunInBackground(
            this,
            [&](const std::function<void(int)>& report) {
                written =
                    WriteTextFile(file, text, state,
                                  {.progress = report, .expected = expected, .inPlace = inPlace_});
            },
            [this](int percent) { emit progress(percent); });
    } else {
        written = WriteTextFile(file, text, state, {.expected = expected, .inPlace = inPlace_});
    }
    stamp_ = written;
    hash_ = written.hash;
    // The file now holds this encoding: a reload reads it so, and an encoding the user
    // chose in place of the one read is not detected again.
    if (readAs_ && tavolin::GetEncodingName(*readAs_) != tavolin::GetEncodingName(state))
        readDetected_ = false;
    readAs_ = state;
    d->sci(SCI_SETSAVEPOINT);
    emit FileStampChanged(this);
    if (written.note.empty())
        return std::nullopt;
    return QString::fromStdString(written.note);
}

FileStamp VLSynEdit::StampOnDisk(const QString& path) {
    return StampOf(EncodeFileName(path).toStdString());
}

bool VLSynEdit::ChangedOnDisk(const QString& path) const {
    return StampOnDisk(path) != stamp_;
}

void VLSynEdit::SetStamp(const FileStamp& stamp) {
    stamp_ = stamp;
    hash_.reset();
    emit FileStampChanged(this);
}

void VLSynEdit::SetStampKeepingHash(const FileStamp& stamp) {
    stamp_ = stamp;
    emit FileStampChanged(this);
}

// --- Encoding ----------------------------------------------------------------------------

QString VLSynEdit::GetEncodingName() const {
    return QString::fromStdString(tavolin::GetEncodingName(enc_));
}

void VLSynEdit::SetEncodingName(const QString& name) {
    tavolin::SetEncodingName(enc_, name.toStdString());
}

void VLSynEdit::SetDefaultLineEnd(TATLineEnds end) {
    enc_.DefaultLineEnd = end;
    int mode = SC_EOL_CRLF;
    if (end == cEndUnix)
        mode = SC_EOL_LF;
    else if (end == cEndMac)
        mode = SC_EOL_CR;
    d->sci(SCI_SETEOLMODE, static_cast<std::uintptr_t>(mode));
}

} // namespace tavolin
