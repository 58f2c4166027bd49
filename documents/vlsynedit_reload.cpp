// VLSynEdit: reading the file again in place, after another program changed it.
#include "codec/textfile.h"
#include "documents/filenames.h"
#include "documents/loadersink.h"
#include "documents/vlsynedit.h"
#include "documents/vlsynedit_p.h"

#include <algorithm>
#include <cerrno>
#include <sys/stat.h>

namespace tavolin {

namespace {

// Where the view stood, by line and column, so that a new text can take it back.
struct ViewPlace {
    struct Selection {
        TextPoint caret;
        TextPoint anchor;
    };
    std::vector<Selection> selections;
    int mainIndex = 0;
    int topLine = 0; // the document line at the top of the view
    int xOffset = 0;
};

} // namespace

bool VLSynEdit::ReloadFile() {
    const QByteArray local = EncodeFileName(FilePath);
    struct stat st {};
    // If stat fails for any other reason the reload still goes on: st stays zeroed, so S_ISREG is
    // false, the size check is skipped and RewriteText is given 0 as its size.
    if (FilePath.isEmpty() ||
        (::stat(local.constData(), &st) != 0 && (errno == ENOENT || errno == ENOTDIR)))
        return false;
    if (S_ISREG(st.st_mode) && static_cast<std::uint64_t>(st.st_size) / 4 > kMaxDocumentBytes)
        throw FileError("File is too large");

    // The selections are saved by the values ByteSelections returns and turned back into byte
    // offsets after the new text is in. The top line is saved as a document line, not a visible
    // one, so changes in wrapping do not move it.
    ViewPlace place;
    for (const auto& [caret, anchor] : ByteSelections(&place.mainIndex))
        place.selections.push_back({d->toPoint(caret), d->toPoint(anchor)});
    place.topLine = static_cast<int>(d->sci(
        SCI_DOCLINEFROMVISIBLE, static_cast<std::uintptr_t>(d->sci(SCI_GETFIRSTVISIBLELINE))));
    place.xOffset = static_cast<int>(d->sci(SCI_GETXOFFSET));

    // The read uses the encoding last chosen for reading if there is one, else the current one.
    // DetectOnLoad follows readDetected_ for this read only, and is set back to enc_'s value
    // before the state is stored.
    EncodingState state = readAs_.value_or(enc_);
    state.DetectOnLoad = readDetected_;
    state.TrailingBytes.clear();
    const std::string file = local.toStdString();
    ReadResult read;
    // The callback ignores the text it is handed and reads the file from disk into the sink. The
    // ReadResult it keeps gives the new stamp and hash afterwards.
    const auto reread = [&](std::string_view, TextSink& out,
                            const std::function<void(int)>& progress) {
        read = ReadTextFile(file, state, out, progress);
        return true;
    };
    RewriteText(reread, S_ISREG(st.st_mode) ? static_cast<std::int64_t>(st.st_size) : 0);

    state.DetectOnLoad = enc_.DetectOnLoad;
    enc_ = state;
    readAs_ = state;
    stamp_ = read;
    hash_ = read.hash;
    SetDefaultLineEnd(state.DefaultLineEnd);

    {
        QuietScope scope(*d);
        std::vector<std::pair<int, int>> sels;
        for (const ViewPlace::Selection& s : place.selections)
            sels.emplace_back(d->toByte(s.caret), d->toByte(s.anchor));
        SetByteSelections(sels, place.mainIndex);
        // The new text may be shorter: a saved top line of 500 in a 120-line text becomes 119.
        const int top = std::clamp(place.topLine, 0, d->lineCount() - 1);
        d->sci(SCI_SETFIRSTVISIBLELINE,
               static_cast<std::uintptr_t>(
                   d->sci(SCI_VISIBLEFROMDOCLINE, static_cast<std::uintptr_t>(top))));
        d->sci(SCI_SETXOFFSET, static_cast<std::uintptr_t>(place.xOffset));
    }
    emit FileStampChanged(this);
    return true;
}

} // namespace tavolin
