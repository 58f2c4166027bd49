/*
 * LoaderSink makes its loader lazily, on the first non-empty Append or at Finish, passes each
 * chunk both to it and to the figure scanner, and Take hands the indexed loader over and forgets
 * it; Release drops a loader that was not handed over.
 */
#include "documents/loadersink.h"

#include "codec/types.h"

#include <ILoader.h>
#include <QAccessible>
#include <Scintilla.h>
#include <algorithm>
#include <cerrno>
#include <cstring>

namespace tavolin {

std::size_t LoaderCapacity(std::size_t bytes) {
    // The spare is 64 KiB or 1/64 of the size, whichever is more: 1 MiB gets 1 MiB + 64 KiB, 64
    // MiB gets 65 MiB.
    const std::size_t spare = std::max<std::size_t>(64 * 1024, bytes / 64);
    return bytes + spare;
}

LoaderSink::LoaderSink(CreateLoader create, std::size_t sizeHint, std::size_t maxBytes)
    : create_(std::move(create)), hint_(sizeHint), maxBytes_(maxBytes),
      lineIndexes_(SC_LINECHARACTERINDEX_UTF16 |
                   (QAccessible::isActive() ? SC_LINECHARACTERINDEX_UTF32 : 0)) {}

LoaderSink::~LoaderSink() {
    Release();
}

void LoaderSink::Release() {
    if (loader_) {
        loader_->Release();
        loader_ = nullptr;
        finished_ = false;
    }
}

void LoaderSink::Ensure(std::size_t bytes) {
    if (loader_)
        return;
    loader_ = create_(LoaderCapacity(std::min(bytes, maxBytes_)));
    if (!loader_)
        throw FileError(std::strerror(ENOMEM));
}

void LoaderSink::Reserve(std::size_t bytes) {
    if (size_ == 0 && bytes > 0) {
        // Nothing is in yet: start over with the room the reader expects.
        Release();
        hint_ = bytes;
    }
}

void LoaderSink::Append(std::string_view utf8) {
    if (utf8.empty())
        return;
    finished_ = false;
    // Written as a difference so no sum can overflow; size_ never passes maxBytes_.
    if (utf8.size() > maxBytes_ - size_)
        throw FileTooLargeError();
    Ensure(std::max(hint_, utf8.size()));
    const int status = loader_->AddData(utf8.data(), static_cast<Sci_Position>(utf8.size()));
    if (status != SC_STATUS_OK)
        throw FileError(std::strerror(ENOMEM));
    size_ += utf8.size();
    scanner_.Feed(utf8);
}

void LoaderSink::Clear() {
    Release();
    size_ = 0;
    scanner_ = FigureScanner();
}

void LoaderSink::Finish() {
    if (finished_)
        return;
    Ensure(hint_);
    loader_->IndexLines(lineIndexes_);
    finished_ = true;
}

ILoader* LoaderSink::Take() {
    Finish();
    ILoader* l = loader_;
    // Clearing the pointer keeps Release and the destructor from releasing the loader the caller
    // now owns.
    finished_ = false;
    loader_ = nullptr;
    return l;
}

} // namespace tavolin
