// The journal's side in the window.
#include "journal/recorder.h"

#include "documents/filenames.h"

#include <QMetaObject>
#include <QPointer>
#include <algorithm>

namespace tavolin::journal {

namespace {
// How long after a change the journal is brought in step.
constexpr int kSyncDelayMs = 200;
// The first wait before a journal that could not start is tried again, and the longest.
constexpr std::chrono::milliseconds kFirstStartRetry(1000);
// Waits between start attempts double from the first and stop growing at the longest: 1000, 2000,
// 4000, 8000, 16000, then 32000 ms every time after that.
constexpr std::chrono::milliseconds kLongestStartRetry(32000);
} // namespace

// The timers are wired before any writer is set, because setWriter and tryStart start them; a null
// writer with no folder leaves Journaling() false for good, since tryStart returns at once while
// folder_ is empty.
Recorder::Recorder(std::unique_ptr<Writer> writer, TabsFn tabs, QObject* parent)
    : QObject(parent), startWait_(kFirstStartRetry), tabs_(std::move(tabs)) {
    syncTimer_.setSingleShot(true);
    syncTimer_.setInterval(kSyncDelayMs);
    connect(&syncTimer_, &QTimer::timeout, this, &Recorder::Sync);
    // The edits of one turn of the event loop go over together, with the carets after them.
    editsTimer_.setSingleShot(true);
    editsTimer_.setInterval(0);
    connect(&editsTimer_, &QTimer::timeout, this, &Recorder::handEdits);
    startTimer_.setSingleShot(true);
    connect(&startTimer_, &QTimer::timeout, this, &Recorder::tryStart);
    if (writer)
        setWriter(std::move(writer));
}

Recorder::Recorder(std::string folder, TabsFn tabs, QObject* parent)
    : Recorder(std::unique_ptr<Writer>(), std::move(tabs), parent) {
    // The folder must be in place before tryStart, which does nothing while folder_ is empty.
    folder_ = std::move(folder);
    // No editor is watched yet, so anyUnsaved() is false and a failed start arms no retry here;
    // the next Sync calls tryStart again.
    tryStart();
}

// Detaches from the writer's callback and from every editor still watched, so neither calls into
// this object once it is gone.
Recorder::~Recorder() {
    if (writer_)
        writer_->SetOnUnprotectedChanged({});
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
        it.key()->SetEditObserver(nullptr);
        it.key()->SetInPlaceWatcher(nullptr);
    }
}

void Recorder::setWriter(std::unique_ptr<Writer> writer) {
    writer_ = std::move(writer);
    // The rewrite journal lives in the writer's run folder, so each new writer gets a new one.
    rewrites_ = std::make_unique<RewriteJournal>(writer_->RunFolder());
    QPointer<Recorder> self(this);
    // The callback runs on the writer's worker; the guard is checked again inside the queued call
    // because the recorder may be gone by the time it runs.
    writer_->SetOnUnprotectedChanged([self] {
        // On the worker: the window hears of it on its own thread.
        QMetaObject::invokeMethod(
            self.data(),
            [self] {
                if (self)
                    self->checkTrouble();
            },
            Qt::QueuedConnection);
    });
    // Nothing recorded for an earlier writer counts for this one: each document is marked for a
    // fresh snapshot at the next Sync, and every editor gets the new rewrite journal.
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
        it.key()->SetInPlaceWatcher(rewrites_.get());
        it->stale = true;
        it->journaled = false;
    }
}

void Recorder::tryStart() {
    // Nothing to do once started or discarded, or when the recorder was given a writer rather than
    // a folder.
    if (writer_ || discarded_ || folder_.empty())
        return;
    try {
        setWriter(std::make_unique<Writer>(folder_));
        startTrouble_.reset();
        startWait_ = kFirstStartRetry;
        // setWriter marked every document stale, so the Sync scheduled here snapshots each unsaved
        // document into the new journal.
        Touch();
    } catch (const JournalFolderError& e) {
        startTrouble_ = e.trouble;
    } catch (const std::exception&) {
        startTrouble_ = JournalTrouble::Other;
    }
    // Runs on success and on failure, so the window hears of a cleared start trouble as well as a
    // new one.
    checkTrouble();
    // The timer guard keeps a Sync-driven call from restarting a wait already running; after
    // failures that waited 1 s and 2 s, the next wait is 4 s.
    if (!writer_ && anyUnsaved() && !startTimer_.isActive()) {
        // Only while there is work to protect, each time a little later.
        startTimer_.start(startWait_);
        startWait_ = std::min(startWait_ * 2, kLongestStartRetry);
    }
}

void Recorder::checkTrouble() {
    const std::optional<JournalTrouble> now = Trouble();
    // Two empty optionals, or two holding the same trouble, compare equal, so the signal goes out
    // only on a real change.
    if (now == toldTrouble_)
        return;
    toldTrouble_ = now;
    emit troubleChanged();
}

// Reads Unsaved from each editor itself, not from its entry; true on the first unsaved one.
bool Recorder::anyUnsaved() const {
    for (auto it = entries_.cbegin(); it != entries_.cend(); ++it)
        if (it.key()->Unsaved)
            return true;
    return false;
}

// A second Watch of the same editor is ignored, so it keeps its first id and is not connected
// twice.
void Recorder::Watch(VLSynEdit* editor) {
    if (entries_.contains(editor))
        return;
    Entry e;
    // Ids only count up, so no two entries of this recorder share one.
    e.id = nextId_++;
    entries_.insert(editor, e);
    editor->SetEditObserver(this);
    editor->SetInPlaceWatcher(rewrites_.get());
    // Closing an editor drops its entry and, if it had a journal, removes that journal.
    connect(editor, &QObject::destroyed, this, [this, editor] { forget(editor); });
    // Caret moves only schedule a Sync; they reach the journal as a meta change or with the next
    // batch of edits.
    connect(editor, &VLSynEdit::OnChangeCaretPos, this, &Recorder::Touch);
    Touch();
}

void Recorder::forget(VLSynEdit* editor) {
    auto it = entries_.find(editor);
    if (it == entries_.end())
        return;
    // After Discard everything was already removed, and without a writer nothing was ever written.
    if (it->journaled && !discarded_ && writer_)
        writer_->Remove(it->id);
    entries_.erase(it);
}

Recorder::Entry* Recorder::entryOf(VLSynEdit* editor) {
    auto it = entries_.find(editor);
    return it == entries_.end() ? nullptr : &it.value();
}

void Recorder::Touch() {
    // An active timer is not restarted, so a steady stream of changes still syncs 200 ms after the
    // first of them instead of being put off again and again.
    if (!discarded_ && !syncTimer_.isActive())
        syncTimer_.start();
}

void Recorder::Inserted(VLSynEdit* editor, int pos, std::string_view bytes) {
    Entry* e = entryOf(editor);
    if (!e)
        return;
    // Edits are recorded only against a current snapshot; otherwise the stale mark makes Sync take
    // a new snapshot that already holds this edit.
    if (e->journaled && !e->stale) {
        // Example: inserting "ab" at 10 gives a record ending at 12; typing "c" at 12 extends it
        // to "abc" at 10. A deletion record has empty bytes and is never extended.
        if (!e->edits.empty() && !e->edits.back().bytes.empty() &&
            e->edits.back().pos + e->edits.back().bytes.size() == static_cast<std::size_t>(pos))
            e->edits.back().bytes.append(bytes); // typing: one record
        else
            e->edits.push_back({static_cast<std::uint32_t>(pos), 0, std::string(bytes)});
        // With a zero interval, handEdits runs once the current turn of the event loop ends,
        // taking every edit made in that turn.
        if (!editsTimer_.isActive())
            editsTimer_.start();
    } else {
        e->stale = true; // the snapshot Sync takes holds this edit
    }
    Touch();
}

void Recorder::Deleted(VLSynEdit* editor, int pos, int length) {
    Entry* e = entryOf(editor);
    if (!e)
        return;
    // Deletions are never merged: each becomes its own record with empty bytes.
    if (e->journaled && !e->stale) {
        e->edits.push_back(
            {static_cast<std::uint32_t>(pos), static_cast<std::uint32_t>(length), std::string()});
        if (!editsTimer_.isActive())
            editsTimer_.start();
    } else {
        e->stale = true;
    }
    Touch();
}

// A whole-text replacement is not expressed as edits; pending ones are dropped because the next
// snapshot already contains their result.
void Recorder::Replaced(VLSynEdit* editor) {
    if (Entry* e = entryOf(editor)) {
        e->stale = true;
        e->edits.clear(); // the next snapshot holds them
    }
    Touch();
}

void Recorder::handEdits() {
    // Stopped first because Sync and Adopt also call this directly.
    editsTimer_.stop();
    if (discarded_ || !writer_)
        return;
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
        Entry& e = it.value();
        if (e.edits.empty())
            continue;
        // The carets after the edits go in the same batch: a caret is never restored
        // against a text it was not set in.
        DocumentMeta after = e.meta;
        after.selections.clear();
        int main = 0;
        for (const auto& [caret, anchor] : it.key()->ByteSelections(&main))
            after.selections.push_back(
                {static_cast<std::uint32_t>(caret), static_cast<std::uint32_t>(anchor)});
        after.mainSelection = static_cast<std::uint32_t>(main);
        writer_->Edits(e.id, std::move(e.edits), after);
        e.edits.clear();
        // Remembering the meta with its new carets keeps Sync from writing a separate Meta record
        // for carets this batch already carried.
        e.meta = std::move(after);
    }
}

void Recorder::Sync() {
    // Sync is also called directly (Flush, WhenDurable); stopping the timer avoids a second pass
    // right after.
    syncTimer_.stop();
    if (discarded_)
        return;
    if (!writer_) {
        // Tried again on its own schedule; meanwhile only what is shown may change.
        if (startTimer_.isActive())
            checkTrouble();
        else
            tryStart();
        return;
    }
    // Pending edits go out first so any snapshot or meta written below comes after them in the
    // journal.
    handEdits();
    // The tab list is asked for each time; a document's index in it is its journaled order, and
    // tabs whose editor is not watched are skipped.
    const std::vector<TabDocument> tabs = tabs_();
    for (std::size_t i = 0; i < tabs.size(); ++i) {
        VLSynEdit* editor = tabs[i].editor;
        Entry* e = entryOf(editor);
        if (!e)
            continue;
        // A saved document loses its journal; marking it stale makes it get a fresh snapshot if it
        // becomes unsaved again.
        if (!editor->Unsaved) {
            if (e->journaled)
                writer_->Remove(e->id);
            e->journaled = false;
            e->stale = true;
            continue;
        }
        DocumentMeta meta = MetaOf(*editor, static_cast<std::uint32_t>(i), tabs[i].untitled);
        // Start writes the whole text: on first journaling and after a Replaced or stale mark;
        // otherwise only meta that changed goes out.
        if (!e->journaled || e->stale) {
            writer_->Start(e->id, meta, std::string(editor->TextBytes()));
            e->journaled = true;
            e->stale = false;
        } else if (!(meta == e->meta)) {
            writer_->Meta(e->id, meta);
        }
        e->meta = std::move(meta);
    }
    checkTrouble();
}

void Recorder::Adopt(VLSynEdit* editor, const FoundDocument& found) {
    Entry* e = entryOf(editor);
    if (!e || !writer_ || discarded_)
        return;
    // Pending edits of every document go out first, and this editor's are then dropped because the
    // adopted journal replaces them.
    handEdits();
    const std::vector<TabDocument> tabs = tabs_();
    std::uint32_t order = 0;
    std::uint32_t untitled = 0;
    // An editor missing from the tab list keeps order and untitled at 0.
    for (std::size_t i = 0; i < tabs.size(); ++i)
        if (tabs[i].editor == editor) {
            order = static_cast<std::uint32_t>(i);
            untitled = tabs[i].untitled;
        }
    e->meta = MetaOf(*editor, order, untitled);
    e->edits.clear();
    // The writer continues the found file's first goodBytes instead of writing a new snapshot, so
    // the entry ends journaled and not stale.
    writer_->Adopt(e->id, found.file, found.parsed.goodBytes, e->meta);
    e->journaled = true;
    e->stale = false;
}

std::optional<JournalTrouble> Recorder::Trouble() const {
    // After Discard nothing is meant to be journaled, so nothing is reported.
    if (discarded_)
        return std::nullopt;
    if (!writer_)
        return anyUnsaved() ? startTrouble_ : std::nullopt;
    const std::map<std::uint64_t, int> failing = writer_->Unprotected();
    if (failing.empty())
        return std::nullopt;
    // std::map orders by id, so the trouble shown is the one held for the lowest failing id: {3:
    // a, 7: b} gives TroubleOf(a).
    return TroubleOf(failing.begin()->second);
}

void Recorder::Flush() {
    Sync();
    // When Sync could not start a writer there is nothing to flush.
    if (!discarded_ && writer_)
        writer_->Flush();
}

void Recorder::Discard() {
    // The timers stop even on a repeated Discard, so no timer callback runs after it.
    syncTimer_.stop();
    editsTimer_.stop();
    startTimer_.stop();
    if (discarded_)
        return;
    discarded_ = true;
    if (!writer_)
        return;
    // Flush follows RemoveAll so the removals are on disk before Discard returns.
    writer_->RemoveAll();
    writer_->Flush();
}

void Recorder::WhenDurable(std::function<void()> done) {
    Sync();
    QPointer<Recorder> self(this);
    if (!writer_) {
        // Without a writer there is nothing pending; done is still queued, so it never runs inside
        // this call.
        QMetaObject::invokeMethod(this, done, Qt::QueuedConnection);
        return;
    }
    // done goes back to this object's thread and is dropped if the recorder was destroyed first.
    writer_->WhenDurable([self, done = std::move(done)] {
        if (self)
            QMetaObject::invokeMethod(self, done, Qt::QueuedConnection);
    });
}

DocumentMeta MetaOf(const VLSynEdit& editor, std::uint32_t order, std::uint32_t untitled) {
    DocumentMeta m;
    m.order = order;
    // A document with a path records 0 whatever number the tab list gives it.
    m.untitled = editor.FilePath.isEmpty() ? untitled : 0;
    // RestoreInto reverses this with DecodeFileName.
    m.path = EncodeFileName(editor.FilePath).toStdString();
    m.encoding = editor.Encoding();
    m.stamp = editor.Stamp();
    int main = 0;
    for (const auto& [caret, anchor] : editor.ByteSelections(&main))
        m.selections.push_back(
            {static_cast<std::uint32_t>(caret), static_cast<std::uint32_t>(anchor)});
    m.mainSelection = static_cast<std::uint32_t>(main);
    m.unsaved = editor.Unsaved;
    return m;
}

void RestoreInto(VLSynEdit& editor, const FoundDocument& found) {
    const DocumentMeta& meta = *found.parsed.meta;
    // LoadText throws when the file cannot be read or changed since it was found, so nothing below
    // runs on a half-restored text.
    editor.BuildText([&](EditableTextSink& sink) { LoadText(found, sink); });
    // Assigning the journaled encoding would carry its detect-on-load setting; the editor's own is
    // saved here and put back after.
    const bool detect = editor.DetectOnLoad();
    editor.Encoding() = meta.encoding;
    editor.SetDetectOnLoad(detect);
    editor.SetDefaultLineEnd(meta.encoding.DefaultLineEnd);
    editor.FilePath = DecodeFileName(QByteArray::fromStdString(meta.path));
    editor.SetStamp(meta.stamp);
    // Carets written before the last edits, or by an older version, may point inside a
    // character or between CR and LF: each goes to the boundary before it.
    const std::string_view text = editor.TextBytes();
    std::vector<std::pair<int, int>> sels;
    for (const ByteSelection& s : meta.selections)
        sels.emplace_back(static_cast<int>(CharacterBoundary(text, s.caret)),
                          static_cast<int>(CharacterBoundary(text, s.anchor)));
    editor.SetByteSelections(sels, static_cast<int>(meta.mainSelection));
    // Marked unsaved so that, once watched, the next Sync gives the restored document a journal.
    editor.Unsaved = true;
}

} // namespace tavolin::journal
