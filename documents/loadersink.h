// A TextSink that fills a QScintilla document through Scintilla's loader interface,
// so a large text is built once, in place, off the UI thread.
#pragma once

#include "codec/textfile.h"
#include "documents/textfigures.h"

#include <cstddef>
#include <cstdint>
#include <functional>

class ILoader;

namespace tavolin {

// The largest text the editor holds: positions are ints, so 2 GiB and more is refused.
inline constexpr std::size_t kMaxDocumentBytes = 0x7FFFFFFFu;

class LoaderSink : public TextSink {
public:
    // create makes a new, empty loader with room for the given number of bytes; it may
    // be called from the thread that fills the sink. sizeHint is the expected size
    // when the reader gives none.
    using CreateLoader = std::function<ILoader*(std::size_t bytes)>;
    LoaderSink(CreateLoader create, std::size_t sizeHint, std::size_t maxBytes = kMaxDocumentBytes);
    ~LoaderSink() override;
    LoaderSink(const LoaderSink&) = delete;
    LoaderSink& operator=(const LoaderSink&) = delete;

    void Reserve(std::size_t bytes) override;
    // Throws FileError("File is too large") past the limit.
    void Append(std::string_view utf8) override;
    void Clear() override;

    // Ends the filling: the text is declared UTF-8 and its UTF-16 line index is built,
    // on the calling thread. Take does it when it has not been done. While assistive
    // technology listens (QAccessible active when the sink was made), the UTF-32 line
    // index that the editor's accessible text reads its offsets from is built with it.
    void Finish();
    // Hands the filled loader over (an empty one when nothing was appended); the caller
    // then owns its reference.
    ILoader* Take();
    std::size_t Size() const { return size_; }
    const ByteFigures& Figures() const { return scanner_.Result(); }

private:
    void Ensure(std::size_t bytes);
    void Release();

    CreateLoader create_;
    std::size_t hint_;
    std::size_t maxBytes_;
    std::size_t size_ = 0;
    ILoader* loader_ = nullptr;
    bool finished_ = false;
    int lineIndexes_; // SC_LINECHARACTERINDEX_* built by Finish
    FigureScanner scanner_;
};

// The room to ask for when the text is expected to be `bytes` long: a little spare so
// the first edits and the save do not move the whole text.
std::size_t LoaderCapacity(std::size_t bytes);

} // namespace tavolin
