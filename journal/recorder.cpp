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
} // namespace

Recorder::Recorder(std::unique_ptr<Writer> writer, TabsFn tabs, QObject* parent)
    : QObject(parent), writer_(std::move(writer)), rewrites_(writer_->RunFolder()),
      tabs_(std::move(tabs)) {
    syncTimer_.setSingleShot(true);
    syncTimer_.setInterval(kSyncDelayMs);
    connect(&syncTimer_, &QTimer::timeout, this, &Recorder::Sync);
}

Recorder::~Recorder() {
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
        it.key()->SetEditObserver(nullptr);
        it.key()->SetInPlaceWatcher(nullptr);
    }
}

void Recorder::Watch(VLSynEdit* editor) {
    if (entries_.contains(editor))
        return;
    Entry e;
    e.id = nextId_++;
    entries_.insert(editor, e);
    editor->SetEditObserver(this);
    editor->SetInPlaceWatcher(&rewrites_);
    connect(editor, &QObject::destroyed, this, [this, editor] { forget(editor); });
    connect(editor, &VLSynEdit::OnChangeCaretPos, this, &Recorder::Touch);
    Touch();
}

void Recorder::forget(VLSynEdit* editor) {
    auto it = entries_.find(editor);
    if (it == entries_.end())
        return;
    if (it->journaled && !discarded_)
        writer_->Remove(it->id);
    entries_.erase(it);
}

Recorder::Entry* Recorder::entryOf(VLSynEdit* editor) {
    auto it = entries_.find(editor);
    return it == entries_.end() ? nullptr : &it.value();
}

void Recorder::Touch() {
    if (!discarded_ && !syncTimer_.isActive())
        syncTimer_.start();
}

void Recorder::Inserted(VLSynEdit* editor, int pos, std::string_view bytes) {
    Entry* e = entryOf(editor);
    if (!e)
        return;
    if (e->journaled && !e->stale)
        writer_->Insert(e->id, static_cast<std::uint32_t>(pos), bytes);
    else
        e->stale = true; // the snapshot Sync takes holds this edit
    Touch();
}

void Recorder::Deleted(VLSynEdit* editor, int pos, int length) {
    Entry* e = entryOf(editor);
    if (!e)
        return;
    if (e->journaled && !e->stale)
        writer_->Delete(e->id, static_cast<std::uint32_t>(pos), static_cast<std::uint32_t>(length));
    else
        e->stale = true;
    Touch();
}

void Recorder::Replaced(VLSynEdit* editor) {
    if (Entry* e = entryOf(editor))
        e->stale = true;
    Touch();
}

void Recorder::Sync() {
    syncTimer_.stop();
    if (discarded_)
        return;
    for (std::uint64_t id : writer_->TakeBroken())
        for (Entry& e : entries_)
            if (e.id == id)
                e.stale = true;
    const std::vector<TabDocument> tabs = tabs_();
    for (std::size_t i = 0; i < tabs.size(); ++i) {
        VLSynEdit* editor = tabs[i].editor;
        Entry* e = entryOf(editor);
        if (!e)
            continue;
        if (!editor->Unsaved) {
            if (e->journaled)
                writer_->Remove(e->id);
            e->journaled = false;
            e->stale = true;
            continue;
        }
        DocumentMeta meta = MetaOf(*editor, static_cast<std::uint32_t>(i), tabs[i].untitled);
        if (!e->journaled || e->stale) {
            writer_->Start(e->id, meta, std::string(editor->TextBytes()));
            e->journaled = true;
            e->stale = false;
        } else if (!(meta == e->meta)) {
            writer_->Meta(e->id, meta);
        }
        e->meta = std::move(meta);
    }
}

void Recorder::Flush() {
    Sync();
    if (!discarded_)
        writer_->Flush();
}

void Recorder::Discard() {
    syncTimer_.stop();
    if (discarded_)
        return;
    discarded_ = true;
    writer_->RemoveAll();
    writer_->Flush();
}

void Recorder::WhenDurable(std::function<void()> done) {
    Sync();
    QPointer<Recorder> self(this);
    writer_->WhenDurable([self, done = std::move(done)] {
        if (self)
            QMetaObject::invokeMethod(self, done, Qt::QueuedConnection);
    });
}

DocumentMeta MetaOf(const VLSynEdit& editor, std::uint32_t order, std::uint32_t untitled) {
    DocumentMeta m;
    m.order = order;
    m.untitled = editor.FilePath.isEmpty() ? untitled : 0;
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

void RestoreInto(VLSynEdit& editor, const DocumentMeta& meta, std::string_view text) {
    editor.SetTextBytes(text);
    const bool detect = editor.DetectOnLoad();
    editor.Encoding() = meta.encoding;
    editor.SetDetectOnLoad(detect);
    editor.SetDefaultLineEnd(meta.encoding.DefaultLineEnd);
    editor.FilePath = DecodeFileName(QByteArray::fromStdString(meta.path));
    editor.SetStamp(meta.stamp);
    std::vector<std::pair<int, int>> sels;
    for (const ByteSelection& s : meta.selections)
        sels.emplace_back(static_cast<int>(std::min<std::uint32_t>(s.caret, 0x7FFFFFFF)),
                          static_cast<int>(std::min<std::uint32_t>(s.anchor, 0x7FFFFFFF)));
    editor.SetByteSelections(sels, static_cast<int>(meta.mainSelection));
    editor.Unsaved = true;
}

} // namespace tavolin::journal
