// VLSynEdit: carets, selections, scrolling to a position and the match markers.
#include "documents/loadersink.h"
#include "documents/utf16.h"
#include "documents/vlsynedit.h"
#include "documents/vlsynedit_p.h"

#include <algorithm>

namespace tavolin {

std::vector<VLSynEdit::Impl::Sel> VLSynEdit::Impl::selections() const {
    const int n = static_cast<int>(sci(SCI_GETSELECTIONS));
    std::vector<Sel> out;
    out.reserve(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        const auto k = static_cast<std::uintptr_t>(i);
        out.push_back({static_cast<int>(sci(SCI_GETSELECTIONNCARET, k)),
                       static_cast<int>(sci(SCI_GETSELECTIONNANCHOR, k))});
    }
    return out;
}

std::vector<int> VLSynEdit::Impl::orderByStart(const std::vector<Sel>& sels) {
    std::vector<int> order(sels.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = static_cast<int>(i);
    std::stable_sort(order.begin(), order.end(), [&sels](int a, int b) {
        return sels[static_cast<std::size_t>(a)].start() <
               sels[static_cast<std::size_t>(b)].start();
    });
    return order;
}

void VLSynEdit::Impl::restoreSelections(const std::vector<Sel>& sels, int mainIndex) {
    const int len = length();
    const auto at = [&sels](int i) { return sels[static_cast<std::size_t>(i)]; };
    const std::vector<int> order = orderByStart(sels);
    // Scintilla would trim nothing: no two overlap, and where two meet the first is not
    // empty (an empty selection where another starts is dropped).
    bool apart = true;
    for (std::size_t i = 1; i < order.size() && apart; ++i) {
        const Sel prev = at(order[i - 1]);
        const Sel cur = at(order[i]);
        apart =
            prev.end() < cur.start() || (prev.end() == cur.start() && prev.start() < prev.end());
    }
    const unsigned add = apart ? kSciAppendSelection : static_cast<unsigned>(SCI_ADDSELECTION);
    int mainNew = 0;
    for (std::size_t i = 0; i < order.size(); ++i) {
        const Sel s = at(order[i]);
        const auto caret = static_cast<std::uintptr_t>(std::clamp(s.caret, 0, len));
        const int anchor = std::clamp(s.anchor, 0, len);
        sci(i == 0 ? static_cast<unsigned>(SCI_SETSELECTION) : add, caret, anchor);
        if (order[i] == mainIndex)
            mainNew = static_cast<int>(i);
    }
    // Where selections met, Scintilla merged them and the numbers moved: the main one is
    // then at most the last.
    const int count = static_cast<int>(sci(SCI_GETSELECTIONS));
    sci(SCI_SETMAINSELECTION, static_cast<std::uintptr_t>(std::min(mainNew, count - 1)));
    sci(SCI_SCROLLCARET);
}

std::vector<std::pair<int, int>> VLSynEdit::ByteSelections(int* mainIndex) const {
    std::vector<std::pair<int, int>> out;
    for (const Impl::Sel& s : d->selections())
        out.emplace_back(s.caret, s.anchor);
    if (mainIndex)
        *mainIndex = static_cast<int>(d->sci(SCI_GETMAINSELECTION));
    return out;
}

void VLSynEdit::SetByteSelections(const std::vector<std::pair<int, int>>& selections,
                                  int mainIndex) {
    if (selections.empty())
        return;
    EditScope scope(*d);
    mainIndex = std::clamp(mainIndex, 0, static_cast<int>(selections.size()) - 1);
    // Positions from before the text changed (a journal's) may lie past its end or
    // inside a character: each goes to the start of its character, never between CR
    // and LF. Two that then coincide would type twice: the first of them stays.
    const auto boundary = [this](int pos) { return d->characterStart(pos); };
    std::vector<Impl::Sel> sels;
    int mainNew = 0;
    for (std::size_t i = 0; i < selections.size(); ++i) {
        const Impl::Sel s{boundary(selections[i].first), boundary(selections[i].second)};
        const auto same = std::find_if(sels.begin(), sels.end(), [&s](const Impl::Sel& t) {
            return t.caret == s.caret && t.anchor == s.anchor;
        });
        if (static_cast<int>(i) == mainIndex)
            mainNew = static_cast<int>(same - sels.begin());
        if (same == sels.end())
            sels.push_back(s);
    }
    d->restoreSelections(sels, mainNew);
}

// Carets are numbered from the top of the text, whatever order they were made in.
VLSynEdit::Impl::Sel VLSynEdit::Impl::sortedSelection(int index) const {
    if (sci(SCI_GETSELECTIONS) == 1)
        return {static_cast<int>(sci(SCI_GETSELECTIONNCARET, 0)),
                static_cast<int>(sci(SCI_GETSELECTIONNANCHOR, 0))};
    std::vector<Sel> all = selections();
    index = std::clamp(index, 0, static_cast<int>(all.size()) - 1);
    auto nth = all.begin() + index;
    std::nth_element(all.begin(), nth, all.end(),
                     [](const Sel& a, const Sel& b) { return a.caret < b.caret; });
    return *nth;
}

int VLSynEdit::CaretCount() const {
    return static_cast<int>(d->sci(SCI_GETSELECTIONS));
}

CaretInfo VLSynEdit::Caret(int index) const {
    CaretInfo info;
    if (index < 0 || index >= CaretCount())
        return info;
    const Impl::Sel s = d->sortedSelection(index);
    info.pos = d->toPoint(s.caret);
    if (s.anchor != s.caret)
        info.selEnd = d->toPoint(s.anchor);
    return info;
}

std::vector<CaretInfo> VLSynEdit::Carets() const {
    std::vector<Impl::Sel> all = d->selections();
    std::stable_sort(all.begin(), all.end(),
                     [](const Impl::Sel& a, const Impl::Sel& b) { return a.caret < b.caret; });
    std::vector<CaretInfo> out;
    out.reserve(all.size());
    for (const Impl::Sel& s : all) {
        CaretInfo info;
        info.pos = d->toPoint(s.caret);
        if (s.anchor != s.caret)
            info.selEnd = d->toPoint(s.anchor);
        out.push_back(info);
    }
    return out;
}

void VLSynEdit::SetCaret(TextPoint pos, std::optional<TextPoint> selEnd) {
    EditScope scope(*d);
    const int caret = d->toByte(pos);
    const int anchor = selEnd ? d->toByte(*selEnd) : caret;
    d->sci(SCI_SETSELECTION, static_cast<std::uintptr_t>(caret), anchor);
    d->sci(SCI_CHOOSECARETX);
}

QString VLSynEdit::SelectedText() const {
    const Impl::Sel s = d->sortedSelection(0);
    return utf::ToUtf16(d->view(s.start(), s.end()), true);
}

void VLSynEdit::SelectAll() {
    EditScope scope(*d);
    d->sci(SCI_SETSELECTION, static_cast<std::uintptr_t>(d->length()), 0);
}

void VLSynEdit::InsertAtCaret(const QString& text) {
    EditScope scope(*d);
    if (IsReadOnly())
        return;
    const std::string bytes = d->encodeText(text);
    const int inserted = static_cast<int>(bytes.size());
    const std::vector<Impl::Sel> sels = d->selections();
    // Scintilla's numbers of the selections, in the order of their starts.
    const std::vector<int> order = Impl::orderByStart(sels);
    const int mainIndex = static_cast<int>(d->sci(SCI_GETMAINSELECTION));
    const Impl::Sel mainSel = sels[static_cast<std::size_t>(mainIndex)];
    // Ranges of several carets may touch or overlap (a rectangular selection's do not);
    // merge overlapping ones so each piece of text is replaced once.
    std::vector<std::pair<int, int>> ranges;
    for (const int k : order) {
        const Impl::Sel& s = sels[static_cast<std::size_t>(k)];
        if (!ranges.empty() && s.start() < ranges.back().second)
            ranges.back().second = std::max(ranges.back().second, s.end());
        else
            ranges.emplace_back(s.start(), s.end());
    }
    // The result must stay within what the editor holds; refused before any change.
    std::int64_t size = d->length();
    for (const auto& [from, to] : ranges)
        size += inserted - (to - from);
    if (size > static_cast<std::int64_t>(kMaxDocumentBytes))
        throw FileError("File is too large");
    // In place, the bytes from the first place to the last are built, moved and kept
    // for undo on the UI thread. When that is a lot (a large text, many carets), the
    // whole new text is built off the UI thread instead, straight into a new document,
    // as the text commands do: the window keeps painting and shows progress, and the
    // old text is kept whole for the one undo step.
    const std::int64_t inPlace =
        static_cast<std::int64_t>(inserted) * static_cast<std::int64_t>(ranges.size()) +
        (ranges.back().second - ranges.front().first);
    if (inPlace >= kBackgroundBytes) {
        d->insertLarge(bytes, ranges, size);
        d->selectInserted(ranges, inserted, mainSel);
        MarkChanged();
        return;
    }
    // Several places become one replacement of the span from the first to the last,
    // the text between them kept: Scintilla then moves its bytes, and every selection,
    // once rather than once a caret.
    d->sci(SCI_BEGINUNDOACTION);
    if (ranges.size() == 1) {
        d->replaceBytes(ranges.front().first, ranges.front().second, bytes);
    } else {
        std::string span;
        span.reserve(static_cast<std::size_t>(size - d->length() + ranges.back().second -
                                              ranges.front().first));
        for (std::size_t i = 0; i < ranges.size(); ++i) {
            if (i > 0)
                d->forEachPiece(ranges[i - 1].second, ranges[i].first,
                                [&span](std::string_view piece) { span.append(piece); });
            span.append(bytes);
        }
        d->replaceBytes(ranges.front().first, ranges.back().second, span);
    }
    d->sci(SCI_ENDUNDOACTION);
    if (ranges.size() == sels.size() && sels.size() > 1) {
        // Each selection is still there (the edits moved it): it takes its inserted
        // text, one message each, in O(k) for k carets. A rectangle becomes a plain
        // multiple selection first (the second switch clears the "extend" mode that
        // the first one sets when leaving a rectangle).
        if (d->sci(SCI_SELECTIONISRECTANGLE) != 0) {
            d->sci(SCI_SETSELECTIONMODE, SC_SEL_STREAM);
            if (d->sci(SCI_GETMOVEEXTENDSSELECTION) != 0)
                d->sci(SCI_SETSELECTIONMODE, SC_SEL_STREAM);
        }
        int shift = 0;
        for (std::size_t i = 0; i < ranges.size(); ++i) {
            const int start = ranges[i].first + shift;
            const auto n = static_cast<std::uintptr_t>(order[i]);
            d->sci(SCI_SETSELECTIONNANCHOR, n, start);
            d->sci(SCI_SETSELECTIONNCARET, n, start + inserted);
            shift += inserted - (ranges[i].second - ranges[i].first);
        }
        d->sci(SCI_SCROLLCARET);
        return;
    }
    d->selectInserted(ranges, inserted, mainSel);
}

void VLSynEdit::Impl::insertLarge(std::string_view bytes,
                                  const std::vector<std::pair<int, int>>& ranges,
                                  std::int64_t newSize) {
    const auto total = static_cast<double>(std::max<std::int64_t>(newSize, 1));
    q->RewriteText(
        [&bytes, &ranges, total](std::string_view text, TextSink& out,
                                 const std::function<void(int)>& progress) {
            std::size_t at = 0;
            std::int64_t written = 0;
            std::int64_t nextReport = 0;
            for (const auto& [from, to] : ranges) {
                const auto start = static_cast<std::size_t>(from);
                out.Append(text.substr(at, start - at));
                out.Append(bytes);
                written += static_cast<std::int64_t>(start - at + bytes.size());
                at = static_cast<std::size_t>(to);
                if (written >= nextReport) {
                    progress(static_cast<int>(100.0 * static_cast<double>(written) / total));
                    nextReport = written + (std::int64_t{1} << 20);
                }
            }
            out.Append(text.substr(at));
            return true;
        },
        newSize);
}

void VLSynEdit::Impl::selectInserted(const std::vector<std::pair<int, int>>& ranges, int inserted,
                                     Sel mainSel) {
    // Select each inserted text; the caret that was the main one stays main.
    std::vector<Sel> inserts;
    inserts.reserve(ranges.size());
    int shift = 0;
    int mainNew = 0;
    for (std::size_t i = 0; i < ranges.size(); ++i) {
        const int start = ranges[i].first + shift;
        inserts.push_back({start + inserted, start});
        if (mainSel.start() >= ranges[i].first && mainSel.start() <= ranges[i].second)
            mainNew = static_cast<int>(i);
        shift += inserted - (ranges[i].second - ranges[i].first);
    }
    restoreSelections(inserts, mainNew);
}

void VLSynEdit::GoToPosition(TextPoint pos) {
    const int line = pos.line.value;
    if (!d->validLine(line) || pos.column.value < 0 || pos.column.value > LineLength(pos.line))
        return;
    EditScope scope(*d);
    const int byte = d->toByte(pos);
    d->sci(SCI_ENSUREVISIBLE, static_cast<std::uintptr_t>(line));
    d->sci(SCI_SETEMPTYSELECTION, static_cast<std::uintptr_t>(byte));
    d->sci(SCI_CHOOSECARETX);
    d->applyPolicy(true);
    d->sci(SCI_SCROLLCARET);
    d->applyPolicy(false);
}

void VLSynEdit::ScrollToCaret() {
    const Impl::Sel s = d->sortedSelection(0);
    d->sci(SCI_SCROLLRANGE, static_cast<std::uintptr_t>(s.anchor), s.caret);
}

// --- Markers -----------------------------------------------------------------------------

void VLSynEdit::ClearMarkers() {
    if (d->markers.empty())
        return;
    d->sci(SCI_SETINDICATORCURRENT, kMarkerIndicator);
    d->sci(SCI_INDICATORCLEARRANGE, 0, d->length());
    d->markers.clear();
}

void VLSynEdit::AddMarker(TextPoint pos, int length) {
    // The length runs along the line, leftwards when negative.
    const int line = pos.line.value;
    if (!d->validLine(line))
        return;
    // Every marker counts, also one that shows nothing (the end of a match over
    // several lines): a search continues from it.
    d->markers.emplace_back(pos, length);
    const int lineLen = LineLength(pos.line);
    int from = std::clamp(pos.column.value, 0, lineLen);
    int to = std::clamp(pos.column.value + length, 0, lineLen);
    if (from > to)
        std::swap(from, to);
    if (from == to)
        return;
    const int a = d->toByte(TextPoint(from, line));
    const int b = d->toByte(TextPoint(to, line));
    d->sci(SCI_SETINDICATORCURRENT, kMarkerIndicator);
    d->sci(SCI_INDICATORFILLRANGE, static_cast<std::uintptr_t>(a), b - a);
}

std::vector<std::pair<TextPoint, int>> VLSynEdit::Markers() const {
    return d->markers;
}

int VLSynEdit::MarkerCount() const {
    return static_cast<int>(d->markers.size());
}

} // namespace tavolin
