// VLSynEdit: a text put together piece by piece and then edited in place, for the
// recovery journal's restore: the pieces go straight into the document being built,
// so the text is never held twice.
#include "codec/textfile.h"
#include "documents/loadersink.h"
#include "documents/vlsynedit.h"
#include "documents/vlsynedit_p.h"

#include <ILoader.h>
#include <optional>

namespace tavolin {

namespace {

ILoader* NewLoader(std::size_t bytes) {
    QsciScintillaBase maker; // making a loader resets its widget's view: a throwaway one
    return reinterpret_cast<ILoader*>(
        maker.SendScintilla(QsciScintillaBase::SCI_CREATELOADER, static_cast<unsigned long>(bytes),
                            static_cast<long>(QsciScintillaBase::SC_DOCUMENTOPTION_STYLES_NONE)));
}

// Appends fill a loader; the first edit puts the loader's document into the editor,
// and the edits that follow are made there, outside the undo history.
class EditorBuild final : public EditableTextSink {
public:
    explicit EditorBuild(VLSynEdit::Impl& d) : d_(d) {}
    void Reserve(std::size_t bytes) override {
        if (!inEditor_)
            Sink(bytes).Reserve(bytes);
    }
    void Append(std::string_view bytes) override {
        if (inEditor_)
            Insert(static_cast<std::size_t>(d_.length()), bytes);
        else
            Sink(bytes.size()).Append(bytes);
    }
    void Clear() override {
        if (inEditor_) {
            d_.sci(QsciScintillaBase::SCI_CLEARALL);
        } else if (sink_) {
            sink_->Clear();
        }
    }
    void Insert(std::size_t pos, std::string_view bytes) override {
        ToEditor();
        if (d_.length() + bytes.size() > kMaxDocumentBytes)
            throw FileError("File is too large");
        // Through the target, which takes any bytes (NULs too) and leaves the caret.
        d_.sci(QsciScintillaBase::SCI_SETTARGETRANGE, pos, static_cast<std::intptr_t>(pos));
        d_.sciPtr(QsciScintillaBase::SCI_REPLACETARGET, bytes.size(), bytes.data());
    }
    void Delete(std::size_t pos, std::size_t length) override {
        ToEditor();
        d_.sci(QsciScintillaBase::SCI_DELETERANGE, pos, static_cast<std::intptr_t>(length));
    }
    // Puts the text into the editor (if no edit did yet) and starts its history.
    void Finish() {
        ToEditor();
        d_.sci(QsciScintillaBase::SCI_SETUNDOCOLLECTION, 1);
        d_.sci(QsciScintillaBase::SCI_EMPTYUNDOBUFFER);
        d_.sci(QsciScintillaBase::SCI_SETSAVEPOINT);
    }

private:
    LoaderSink& Sink(std::size_t hint) {
        if (!sink_)
            sink_.emplace([](std::size_t n) { return NewLoader(n); }, hint);
        return *sink_;
    }
    void ToEditor() {
        if (inEditor_)
            return;
        LoaderSink& sink = Sink(0);
        ILoader* loader = sink.Take();
        const ByteFigures figures = sink.Figures();
        d_.startHistory(loader->ConvertToDocument());
        d_.figures = figures;
        sink_.reset();
        d_.sci(QsciScintillaBase::SCI_SETUNDOCOLLECTION, 0);
        inEditor_ = true;
    }
    VLSynEdit::Impl& d_;
    std::optional<LoaderSink> sink_;
    bool inEditor_ = false;
};

} // namespace

void VLSynEdit::BuildText(const std::function<void(EditableTextSink&)>& build) {
    QuietScope scope(*d);
    // The edits that rebuild the text are not the user's: nobody is told of each.
    EditObserver* observer = d->observer;
    d->observer = nullptr;
    try {
        EditorBuild text(*d);
        build(text);
        text.Finish();
    } catch (...) {
        d->observer = observer;
        SetTextBytes({});
        throw;
    }
    d->observer = observer;
    if (observer)
        observer->Replaced(this);
}

} // namespace tavolin
