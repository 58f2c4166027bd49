/*
 * Finds, counts and replaces text in one editor, either literally or by regular expression. Each
 * operation opens a Scope, which builds a Searcher from the current search text and options and
 * lends it to the finder through searcher_ until the scope closes. FindOrReplace copies the
 * carets, picks one start point and finds a single match, and it may replace that match and move
 * the caret. ReplaceAll and ReplaceAllRegex collect every match first, check the final size
 * against MaxTextBytes and then edit by byte offsets from the last match to the first, inside one
 * undo group. Regex matches are found on the editor's bytes, and any match whose edge falls
 * between a CR and its LF is passed over.
 */
#include "search/finder.h"

#include "documents/utf16.h"
#include "search/bytescan.h"
#include "search/rangesearch.h"
#include "search/regexsearch.h"

#include <algorithm>
#include <memory>

namespace tavolin {

// Only a changed search text clears the match, so setting the same text again keeps MatchStart and
// MatchEnd.
void TATTextFinder::SetStrFind(const QString& text) {
    if (text == strFind_)
        return;
    strFind_ = text;
    ClearMatch();
}

void TATTextFinder::SetStrReplacement(const QString& text) {
    if (text != strReplacement_)
        strReplacement_ = text;
}

// --- One operation's search state -------------------------------------------------------

// Either the literal search or the regular expression.
struct TATEditorFinder::Searcher {
    // Only one engine is engaged. With OptRegex it is a RegexScanner over the editor's whole text
    // bytes; otherwise it is a RangeSearcher driven by a SearchPattern. ReportedProgress and
    // FindMatchInRange tell the two apart by which optional is set.
    Searcher(const TATEditorFinder& f, bool upward) : upward(upward) {
        if (f.OptRegex) {
            regex = std::make_unique<RegexPattern>(f.StrFind(), f.OptMatchCase, f.OptWholeWord);
            scanner.emplace(*regex, f.Editor->TextBytes(), &f.OnProgress);
        } else {
            pattern.emplace(f.StrFind(), f.OptMatchCase, f.OptWholeWord);
            range.emplace(*f.Editor, *pattern, f, f.OnProgress);
        }
    }
    bool ReportedProgress() const {
        return range ? range->ReportedProgress() : scanner->ReportedProgress();
    }
    bool upward;
    // Members are destroyed in reverse order, so pattern and regex outlive the range and scanner
    // built from them.
    std::optional<SearchPattern> pattern;
    std::optional<RangeSearcher> range;
    std::unique_ptr<RegexPattern> regex;
    std::optional<RegexScanner> scanner;
};

// Prepares the search text for one operation and ends the progress it reported.
class TATEditorFinder::Scope {
public:
    // An empty search text leaves searcher_ null. FindMatchInRange then finds nothing, so counts
    // and regex replace-alls come out as 0.
    Scope(TATEditorFinder& f, bool upward) : f_(f) {
        if (!f_.StrFind().isEmpty())
            searcher_ = std::make_unique<Searcher>(f_, upward);
        f_.searcher_ = searcher_.get();
    }
    // The borrowed pointer is cleared before the owned Searcher is destroyed. OnProgress(-1) is
    // sent only when the searcher reported progress.
    ~Scope() {
        f_.searcher_ = nullptr;
        if (searcher_ && searcher_->ReportedProgress() && f_.OnProgress)
            f_.OnProgress(-1);
    }
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

private:
    TATEditorFinder& f_;
    std::unique_ptr<Searcher> searcher_;
};

namespace {

// Ends the editor's undo group when the operation ends, however it ends.
class UndoGroup {
public:
    explicit UndoGroup(FinderEditor& ed) : ed_(ed) { ed_.BeginUndoGroup(); }
    ~UndoGroup() { ed_.EndUndoGroup(); }
    UndoGroup(const UndoGroup&) = delete;
    UndoGroup& operator=(const UndoGroup&) = delete;

private:
    FinderEditor& ed_;
};

// The bytes of matches in document order, each column counted on from the one before
// on its line: every line is walked once, however many matches it holds.
class ByteWalker {
public:
    explicit ByteWalker(const FinderEditor& ed) : ed_(ed), text_(ed.TextBytes()) {}

    // Turns a UTF-16 column into a byte offset. It restarts from the line's first byte only on a
    // new line or on a column behind the last one; otherwise it continues from where the previous
    // call stopped. Example: for ASCII points (1,L) then (3,L), the first call walks 1 byte and
    // the second walks 2 more. Negative columns count as 0.
    qint64 ByteOf(TextPoint p) {
        const int want = std::max(p.column.value, 0);
        if (p.line.value != line_ || want < col_) {
            line_ = p.line.value;
            at_ = ed_.LineStartByte(line_);
            end_ = ed_.LineEndByte(line_);
            col_ = 0;
        }
        // The view ends at the line's end byte, so a character span is read only within the line.
        const std::string_view line =
            text_.substr(0, static_cast<std::size_t>(std::max(end_, at_)));
        while (col_ < want && at_ < end_) {
            // A run of ASCII bytes is a run of units.
            const auto to = static_cast<qint64>(bytescan::FindHighByte(
                text_, static_cast<std::size_t>(at_),
                static_cast<std::size_t>(std::min(end_, at_ + (want - col_)))));
            col_ += static_cast<int>(to - at_);
            at_ = to;
            if (col_ == want || at_ == end_)
                break;
            // A non-ASCII character advances by its UTF-16 units and its byte count. A surrogate
            // pair is 2 units.
            const utf::CharSpan c = utf::SpanAt(line, static_cast<std::size_t>(at_));
            if (col_ + c.units > want)
                break; // inside a surrogate pair: the character's start, as ByteOfPoint
            col_ += c.units;
            at_ += c.bytes;
        }
        return at_;
    }

private:
    const FinderEditor& ed_;
    std::string_view text_;
    int line_ = -1;
    qint64 at_ = 0, end_ = 0;
    int col_ = 0;
};

// A caret without selEnd has no selection. The endpoints are ordered, so a selection made
// backwards works the same way. With endInclusive a point may sit exactly on the selection's end,
// which suits a match's end but not its start.
bool InSelection(const FinderCaret& c, TextPoint p, bool endInclusive) {
    if (!c.selEnd)
        return false;
    const TextPoint a = std::min(c.pos, *c.selEnd);
    const TextPoint b = std::max(c.pos, *c.selEnd);
    return a <= p && (endInclusive ? p <= b : p < b);
}

} // namespace

// --- Match and its events -----------------------------------------------------------------

void TATEditorFinder::ClearMatch() {
    // Both ends become kNoPoint, so a failed search leaves no stale match behind.
    MatchStart = kNoPoint;
    MatchEnd = kNoPoint;
}

// CollectMatches passes false, so counting and replace-all fire no OnMatchFound per match.
void TATEditorFinder::NotifyMatchFound(bool withEvent) {
    if (withEvent && OnMatchFound)
        OnMatchFound(this, MatchStart, MatchEnd);
}

bool TATEditorFinder::IsMatchAllowed(TextPoint start, TextPoint end) const {
    // Without OptInSelectedText every match is allowed.
    if (!OptInSelectedText)
        return true;
    // Wholly inside one selection: a match that runs from one selection into another
    // would take the unselected text between them.
    return std::any_of(FinderCarets.begin(), FinderCarets.end(), [&](const FinderCaret& c) {
        return InSelection(c, start, false) && InSelection(c, end, true);
    });
}

bool TATEditorFinder::FindMatchInRange(TextPoint start, TextPoint end, bool withEvent,
                                       bool upward) {
    // The scope's searcher serves one direction. A call with the other direction, or with no
    // searcher, finds nothing. The regex path writes MatchStart and MatchEnd itself; the literal
    // path returns them in m.
    if (!searcher_ || searcher_->upward != upward)
        return false;
    if (searcher_->scanner) {
        if (!FindRegexInRange(start, end, upward, skipEmptyAtStart_))
            return false;
        NotifyMatchFound(withEvent);
        return true;
    }
    TATFinderResult m;
    if (!searcher_->range->Find(start, end, upward, m))
        return false;
    MatchStart = m.start;
    MatchEnd = m.end;
    NotifyMatchFound(withEvent);
    return true;
}

// --- Carets, fragments, markers ---------------------------------------------------------------

void TATEditorFinder::CopyCarets() {
    // The caret snapshot is taken, and MarkMatches is reset so that PlaceCaret moves the real
    // caret unless FindOrReplace turns marking on again.
    FinderCarets = Editor->Carets();
    MarkMatches = false;
}

// There is one fragment per non-empty selection, ordered start before end and listed in caret
// order, not text order. Without OptInSelectedText the list stays empty. FragmentIndex -1 means no
// fragment is chosen.
void TATEditorFinder::RebuildFragments() {
    Fragments.clear();
    FragmentIndex = -1;
    if (!OptInSelectedText)
        return;
    for (const FinderCaret& c : FinderCarets) {
        if (!c.selEnd || *c.selEnd == c.pos)
            continue;
        const TextPoint a = std::min(c.pos, *c.selEnd);
        const TextPoint b = std::max(c.pos, *c.selEnd);
        Fragments.push_back({a.column.value, a.line.value, b.column.value, b.line.value});
    }
}

// TextPoint takes the column first. An empty editor gives (0,0); otherwise the result is the end
// of the last line.
TextPoint TATEditorFinder::DocumentEnd() const {
    const int last = Editor->LineCount() - 1;
    return last < 0 ? TextPoint(0, 0) : TextPoint(Editor->LineLength(last), last);
}

// Gives the point to continue from after a marked match. After a find, PlaceCaret leaves the
// single marker at the match end, with a length reaching back to the match start on one line.
// Upward, adding that length gives the start. Example: a match at columns 4..9 leaves a marker at
// 9 with length -5, and 9 + (-5) = 4. A multi-line match has length 0, so markedMatch_.start is
// used instead.
std::optional<TextPoint> TATEditorFinder::MarkerStart() const {
    const std::vector<FinderMarker> markers = Editor->Markers();
    // Without exactly one marker, the search starts at the front caret's selection start, or from
    // no marker at all.
    if (markers.size() != 1) {
        if (!FinderCarets.empty() && FinderCarets.front().selEnd)
            return std::min(FinderCarets.front().pos, *FinderCarets.front().selEnd);
        return std::nullopt;
    }
    TextPoint p = markers.front().pos;
    if (OptUpward) {
        if (p == markedMatch_.end && markers.front().length == 0)
            p = markedMatch_.start; // a multi-line match: continue before its start
        else
            p.column = Utf16Column(p.column.value + markers.front().length);
    }
    // The point is used only inside a selection. Otherwise the start of the first selection, in
    // caret order, that begins after it is used, and failing that there is no marker start.
    for (const FinderCaret& c : FinderCarets) {
        if (InSelection(c, p, false))
            return p;
    }
    for (const FinderCaret& c : FinderCarets) {
        if (c.selEnd && std::min(c.pos, *c.selEnd) > p)
            return std::min(c.pos, *c.selEnd);
    }
    return std::nullopt;
}

void TATEditorFinder::PlaceCaret(TextPoint pos, std::optional<TextPoint> selEnd) {
    // While matches are marked, the caret is left alone so the selections survive. One marker
    // shows the match, with a length only when it stays on one line. markedMatch_ keeps the
    // ordered range for MarkerStart.
    if (MarkMatches) {
        Editor->ClearMarkers();
        const int length =
            selEnd && selEnd->line == pos.line ? selEnd->column.value - pos.column.value : 0;
        Editor->AddMarker(pos, length);
        if (selEnd)
            markedMatch_ = {std::min(pos, *selEnd), std::max(pos, *selEnd)};
        return;
    }
    // ReplaceAll clears FireCaretEvents, so its many edits send no caret notifications of their
    // own.
    Editor->SetCaret(pos, selEnd);
    if (FireCaretEvents)
        Editor->NotifyCaretMoved();
}

TextPoint TATEditorFinder::ReplaceRange(TextPoint start, TextPoint end, const QString& text,
                                        bool updateCaret) {
    // Records the earliest changed line for NotifyTextChanged. The caret moves past the new text
    // only forward, since an upward search continues from the match start.
    FirstReplacedLine = std::min(FirstReplacedLine, start.line.value);
    const TextPoint after = Editor->ReplaceRange(start, end, text);
    if (updateCaret && !OptUpward)
        PlaceCaret(after, std::nullopt);
    return after;
}

// --- Find or replace ------------------------------------------------------------------------

FindOrReplaceResult TATEditorFinder::FindOrReplace(bool replace, bool updateCaret) {
    FindOrReplaceResult result;
    // INT_MAX lets std::min take the first line actually replaced.
    FirstReplacedLine = INT_MAX;
    // ContinueAt serves this one call, however it ends.
    struct Once {
        std::optional<TextPoint>& at;
        ~Once() { at.reset(); }
    } once{ContinueAt};
    if (!Editor)
        throw TATFinderError("Finder.Editor not set");
    CopyCarets();
    // Marking applies when searching in selected text and at least one caret has a selection. With
    // OptInSelectedText and no selection, the call returns not found without throwing.
    MarkMatches =
        OptInSelectedText && std::any_of(FinderCarets.begin(), FinderCarets.end(),
                                         [](const FinderCaret& c) { return c.selEnd.has_value(); });
    if (OptInSelectedText && !MarkMatches)
        return result;
    if (StrFind().isEmpty())
        throw TATFinderError("Finder.StrFind is empty");
    if (FinderCarets.empty())
        throw TATFinderError("Finder.FinderCarets is empty");
    // The undo group exists only for a replacement and spans the whole call, whether it finds,
    // fails or throws.
    std::optional<UndoGroup> group;
    if (replace)
        group.emplace(*Editor);
    RebuildFragments();
    // The front caret's selection is turned so pos is the edge in the search direction: the end
    // forward, the start upward. Searching from the position then steps over the selected text,
    // such as the previous match.
    FinderCaret& first = FinderCarets.front();
    if (first.selEnd) {
        const TextPoint a = std::min(first.pos, *first.selEnd);
        const TextPoint b = std::max(first.pos, *first.selEnd);
        first.pos = OptUpward ? a : b;
        first.selEnd = OptUpward ? b : a;
    }
    Scope scope(*this, OptUpward);
    bool changed = false;
    // The fragments are tried in the search direction until one holds a match. Example: with 3
    // fragments upward, FragmentIndex runs 2, 1, 0.
    if (OptInSelectedText && !Fragments.empty()) {
        const int n = static_cast<int>(Fragments.size());
        for (int k = 0; k < n && !result.found; ++k) {
            FragmentIndex = OptUpward ? n - 1 - k : k;
            result.found = FindOrReplaceOne(replace, updateCaret, changed);
        }
    } else {
        result.found = FindOrReplaceOne(replace, updateCaret, changed);
    }
    result.changed = changed;
    // A replacement always tells the editor its text changed, so the document counts
    // as modified.
    if (changed)
        Editor->NotifyTextChanged(FirstReplacedLine);
    return result;
}

// Start priority: ContinueAt, then the marker, then the current fragment's edge, then the front
// caret with OptFromPosition, then the document edge. Only the fragment and edge starts clear
// fromCaret. An upward search runs from the document end back to (0,0).
bool TATEditorFinder::FindOrReplaceOne(bool replace, bool updateCaret, bool& changed) {
    if (Editor->LineCount() == 0)
        return false;
    const TextPoint docEnd = DocumentEnd();
    TextPoint start = OptUpward ? docEnd : TextPoint(0, 0);
    const TextPoint end = OptUpward ? TextPoint(0, 0) : docEnd;
    std::optional<TextPoint> marker;
    if (OptFromPosition && MarkMatches && !ContinueAt)
        marker = MarkerStart();
    bool fromCaret = true;
    if (ContinueAt) {
        start = *ContinueAt;
    } else if (marker) {
        start = *marker;
    } else if (FragmentIndex >= 0 && FragmentIndex < static_cast<int>(Fragments.size())) {
        const TATEditorFragment& f = Fragments[static_cast<std::size_t>(FragmentIndex)];
        start = OptUpward ? f.End() : f.Start();
        fromCaret = false;
    } else if (OptFromPosition) {
        start = FinderCarets.front().pos;
    } else {
        fromCaret = false;
    }
    // An empty match is not found twice at one place: the search from it moves on.
    skipEmptyAtStart_ = fromCaret && emptyMatchAt_ && *emptyMatchAt_ == start;
    return FindOrReplaceInRange(start, end, replace, updateCaret, changed);
}

// The caret goes to the match start before any replacement. That way a replacement made while
// MarkMatches is set updates the marker rather than the selections.
bool TATEditorFinder::FindOrReplaceInRange(TextPoint start, TextPoint end, bool replace,
                                           bool updateCaret, bool& changed) {
    ClearMatch();
    if (!FindMatchInRange(start, end, true, OptUpward))
        return false;
    const TextPoint matchStart = MatchStart;
    const TextPoint matchEnd = MatchEnd;
    if (updateCaret)
        PlaceCaret(matchStart, std::nullopt);
    const bool empty = matchStart == matchEnd;
    // emptyMatchAt_ is set only for an empty regex match, so the next search from that same point
    // does not find it again.
    emptyMatchAt_.reset();
    if (replace) {
        if (OptRegex) {
            ReplaceRegexMatch(matchStart, matchEnd, updateCaret);
        } else {
            // The growth check happens before the edit, so a throw leaves the text unchanged.
            CheckGrowth({{Editor->ByteOfPoint(matchStart), Editor->ByteOfPoint(matchEnd)}});
            LastReplaced = {matchStart, ReplaceRange(matchStart, matchEnd, StrReplacement(), true)};
        }
        changed = true;
        if (OptRegex && empty)
            emptyMatchAt_ = OptUpward ? LastReplaced.start : LastReplaced.end;
    } else if (OptRegex && empty) {
        emptyMatchAt_ = matchStart;
    }
    if (updateCaret) {
        if (replace)
            PlaceCaret(matchEnd, std::nullopt);
        else
            PlaceCaret(matchEnd, matchStart);
    }
    return true;
}

// --- Count and replace all ---------------------------------------------------------------------

qint64 TATEditorFinder::CollectMatches(TextPoint start, TextPoint end,
                                       std::vector<TATFinderResult>* out) {
    // Forward searches repeat without events, counting each match and optionally storing it. The
    // loop stops at the first miss or once the start passes the last line.
    qint64 count = 0;
    const int lines = Editor->LineCount();
    while (start.line.value < lines) {
        if (!FindMatchInRange(start, end, false, false))
            break;
        ++count;
        if (out)
            out->push_back({MatchStart, MatchEnd});
        // On from the match's end, also after a match that starts at the end of its
        // line: the next match may not reuse the line break it took.
        start = MatchEnd;
    }
    return count;
}

// Regex counting runs over the fragments, or over the whole text when not searching in selections.
// Literal counting goes fragment by fragment, then tries the searcher's CountWhole, and otherwise
// falls back to walking every match.
int TATEditorFinder::CountAll() {
    if (!Editor)
        throw TATFinderError("Finder.Editor not set");
    CopyCarets();
    RebuildFragments();
    Scope scope(*this, false);
    if (OptRegex)
        return searcher_ ? static_cast<int>(CountRegex()) : 0;
    qint64 sum = 0;
    if (!Fragments.empty()) {
        for (FragmentIndex = 0; FragmentIndex < static_cast<int>(Fragments.size());
             ++FragmentIndex) {
            const TATEditorFragment& f = Fragments[static_cast<std::size_t>(FragmentIndex)];
            sum += CollectMatches(f.Start(), f.End(), nullptr);
        }
    } else if (const auto whole =
                   searcher_ ? searcher_->range->CountWhole(!OptInSelectedText) : std::nullopt) {
        sum = *whole;
    } else {
        sum = CollectMatches(TextPoint(0, 0), DocumentEnd(), nullptr);
    }
    return static_cast<int>(sum);
}

// Computes the size after each range is swapped for the replacement. Each '\n' is one UTF-8 byte
// but LineBreakBytes in the editor, so each break adds LineBreakBytes - 1. Example: "a\nb" with a
// 2-byte break inserts 4 bytes; ten 6-byte ranges then shrink the text by 20.
void TATEditorFinder::CheckGrowth(const std::vector<ByteRange>& ranges) const {
    const std::string bytes = utf::ToUtf8(StrReplacement());
    const qint64 breaks = StrReplacement().count(QLatin1Char('\n'));
    const qint64 inserted =
        static_cast<qint64>(bytes.size()) + breaks * (Editor->LineBreakBytes() - 1);
    qint64 size = static_cast<qint64>(Editor->TextBytes().size());
    for (const ByteRange& r : ranges)
        size += inserted - (r.to - r.from);
    if (size > MaxTextBytes)
        throw TATFinderError("Nothing was replaced: the text would grow to 2 GiB or more.");
}

int TATEditorFinder::ReplaceAll() {
    if (!Editor)
        throw TATFinderError("Finder.Editor not set");
    FirstReplacedLine = INT_MAX;
    CopyCarets();
    RebuildFragments();
    if (OptRegex)
        return ReplaceAllRegex();
    // Every match is collected before the text changes.
    std::vector<TATFinderResult> matches;
    {
        // The scope closes before any edit, so its progress ends and searcher_ is cleared before
        // replacement progress starts.
        Scope scope(*this, false);
        if (!Fragments.empty()) {
            for (FragmentIndex = 0; FragmentIndex < static_cast<int>(Fragments.size());
                 ++FragmentIndex) {
                const TATEditorFragment& f = Fragments[static_cast<std::size_t>(FragmentIndex)];
                CollectMatches(f.Start(), f.End(), &matches);
            }
        } else {
            CollectMatches(TextPoint(0, 0), DocumentEnd(), &matches);
        }
    }
    // Their bytes, found in one pass; they are replaced by bytes, from the last to the
    // first, so that no column is converted while the text changes and the bytes of the
    // matches not yet replaced stay valid.
    std::stable_sort(
        matches.begin(), matches.end(),
        [](const TATFinderResult& a, const TATFinderResult& b) { return a.start < b.start; });
    std::vector<ByteRange> ranges;
    ranges.reserve(matches.size());
    // The walker is cheap only on points in ascending order, which the sort above provides.
    ByteWalker walker(*Editor);
    for (const TATFinderResult& m : matches) {
        const qint64 from = walker.ByteOf(m.start);
        ranges.push_back({from, walker.ByteOf(m.end)});
        FirstReplacedLine = std::min(FirstReplacedLine, m.start.line.value);
    }
    CheckGrowth(ranges);
    const auto total = static_cast<qint64>(ranges.size());
    int count = 0;
    {
        UndoGroup group(*Editor);
        // Caret events are restored when the block ends, even when a replacement throws.
        struct QuietCarets {
            bool& fire;
            ~QuietCarets() { fire = true; }
        } quiet{FireCaretEvents};
        FireCaretEvents = false;
        // Example: 100000 replacements give max(2000, 16384) = 16384, reporting about every 16%.
        // 1000000 give 20000, every 2%. Fewer than 16384 report nothing.
        const qint64 step = std::max<qint64>(total / 50, 1 << 14);
        const bool report = total >= step && OnProgress;
        // Last to first, so each edit leaves the byte ranges before it untouched.
        for (auto r = ranges.rbegin(); r != ranges.rend(); ++r) {
            Editor->ReplaceBytes(r->from, r->to, StrReplacement());
            ++count;
            if (report && count % step == 0)
                OnProgress(static_cast<int>(count * 100 / total));
        }
        if (report)
            OnProgress(-1);
    }
    // Both notifications go out only when something was replaced.
    if (count > 0) {
        Editor->NotifyTextChanged(FirstReplacedLine);
        Editor->NotifyCaretMoved();
    }
    return count;
}

// --- Regular expressions ------------------------------------------------------------------

namespace {

// A position between the CR and the LF of one line break: no position of the editor.
bool SplitsBreak(std::string_view text, qint64 p) {
    return p > 0 && p < static_cast<qint64>(text.size()) &&
           text[static_cast<std::size_t>(p) - 1] == '\r' &&
           text[static_cast<std::size_t>(p)] == '\n';
}

// A match is rejected when either of its edges splits a line break.
bool SplitsBreak(std::string_view text, const ByteMatch& m) {
    return SplitsBreak(text, m.from) || SplitsBreak(text, m.to);
}

// Steps at least one byte and then past UTF-8 continuation bytes (10xxxxxx), so the next scan
// starts on a character and cannot stall. Example: from a byte followed by a continuation byte, it
// moves 2 bytes.
qint64 NextCharStart(std::string_view text, qint64 p) {
    ++p;
    while (p < static_cast<qint64>(text.size()) &&
           (static_cast<unsigned char>(text[static_cast<std::size_t>(p)]) & 0xC0) == 0x80)
        ++p;
    return p;
}

// Every match from `from` whose start is at most maxStart, leaving out those that
// would split a line break.
void EachMatch(RegexScanner& scanner, std::string_view text, qint64 from, qint64 end,
               qint64 maxStart, const std::function<bool(const ByteMatch&)>& visit) {
    bool afterEmpty = false;
    while (from <= end) {
        const std::optional<ByteMatch> m = scanner.Next(from, end, afterEmpty, maxStart);
        if (!m || m->from > maxStart)
            return;
        if (SplitsBreak(text, *m)) {
            from = NextCharStart(text, m->from);
            afterEmpty = false;
            continue;
        }
        if (!visit(*m))
            return;
        from = m->to;
        afterEmpty = m->Empty();
    }
}

} // namespace

// The current fragment's byte range when searching in selections; otherwise the whole text.
TATEditorFinder::ByteRange TATEditorFinder::SubjectBytes() const {
    if (OptInSelectedText && FragmentIndex >= 0 &&
        FragmentIndex < static_cast<int>(Fragments.size())) {
        const TATEditorFragment& f = Fragments[static_cast<std::size_t>(FragmentIndex)];
        return {Editor->ByteOfPoint(f.Start()), Editor->ByteOfPoint(f.End())};
    }
    return {0, static_cast<qint64>(Editor->TextBytes().size())};
}

void TATEditorFinder::CheckSize(qint64 bytes) const {
    if (bytes > MaxTextBytes)
        throw TATFinderError("Nothing was replaced: the text would grow to 2 GiB or more.");
}

// Forward, the first match is taken within the start-to-end range clipped to the subject, and
// skipEmptyAtStart applies only to the first scan. Upward, a forward scan keeps the last match
// ending at or before the start. Example: matches at bytes [2,5), [8,11) and [14,17) with a start
// at byte 12 keep [8,11). The scanner's Keep follows each accepted match, and ReplaceRegexMatch
// substitutes from that same scanner.
bool TATEditorFinder::FindRegexInRange(TextPoint start, TextPoint end, bool upward,
                                       bool skipEmptyAtStart) {
    const std::string_view text = Editor->TextBytes();
    // In selected text the subject is the selection: a match lies wholly inside it.
    const ByteRange subject = SubjectBytes();
    RegexScanner& scanner = *searcher_->scanner;
    std::optional<ByteMatch> found;
    if (!upward) {
        qint64 from = std::max(Editor->ByteOfPoint(start), subject.from);
        const qint64 last = std::min(Editor->ByteOfPoint(end), subject.to);
        bool notEmpty = skipEmptyAtStart;
        while (from <= last && !found) {
            const std::optional<ByteMatch> m = scanner.Next(from, last, notEmpty, last);
            if (!m)
                break;
            if (SplitsBreak(text, *m)) {
                from = NextCharStart(text, m->from);
                notEmpty = false;
                continue;
            }
            found = m;
            scanner.Keep();
        }
    } else {
        // The last match of a forward scan that ends at or before the start.
        const qint64 limit = std::min(Editor->ByteOfPoint(start), subject.to);
        EachMatch(scanner, text, subject.from, subject.to, limit, [&](const ByteMatch& m) {
            if (m.to > limit)
                return false;
            if (!(skipEmptyAtStart && m.Empty() && m.to == limit)) {
                found = m;
                scanner.Keep();
            }
            return true;
        });
    }
    if (!found)
        return false;
    MatchStart = PointOfByte(*Editor, found->from);
    MatchEnd = PointOfByte(*Editor, found->to);
    return true;
}

void TATEditorFinder::ReplaceRegexMatch(TextPoint matchStart, TextPoint matchEnd,
                                        bool updateCaret) {
    std::string bytes;
    // The replacement is prepared with the editor's line break. The size is checked before the raw
    // bytes change, and the caret moves only forward.
    searcher_->scanner->Substitute(PrepareReplacement(StrReplacement(), Editor->LineBreak()),
                                   bytes);
    const qint64 from = Editor->ByteOfPoint(matchStart);
    const qint64 to = Editor->ByteOfPoint(matchEnd);
    CheckSize(static_cast<qint64>(Editor->TextBytes().size()) - (to - from) +
              static_cast<qint64>(bytes.size()));
    FirstReplacedLine = std::min(FirstReplacedLine, matchStart.line.value);
    Editor->ReplaceRawBytes(from, to, bytes);
    const TextPoint after = PointOfByte(*Editor, from + static_cast<qint64>(bytes.size()));
    LastReplaced = {matchStart, after};
    if (updateCaret && !OptUpward)
        PlaceCaret(after, std::nullopt);
}

// In selected-text mode with no selection, nothing is counted.
qint64 TATEditorFinder::CountRegex() {
    const std::string_view text = Editor->TextBytes();
    qint64 sum = 0;
    auto count = [&](ByteRange r) {
        EachMatch(*searcher_->scanner, text, r.from, r.to, r.to, [&](const ByteMatch&) {
            ++sum;
            return true;
        });
    };
    if (!Fragments.empty()) {
        for (FragmentIndex = 0; FragmentIndex < static_cast<int>(Fragments.size()); ++FragmentIndex)
            count(SubjectBytes());
    } else if (!OptInSelectedText) {
        count(SubjectBytes());
    }
    return sum;
}

// Every substitution is appended to the single string texts. Replacement i takes texts from the
// previous entry's textEnd, or 0 for the first, up to its own textEnd.
int TATEditorFinder::ReplaceAllRegex() {
    struct Replacement {
        ByteRange range;
        std::size_t textEnd; // in texts
    };
    std::vector<Replacement> found;
    std::string texts;
    {
        Scope scope(*this, false);
        if (!searcher_)
            return 0;
        RegexScanner& scanner = *searcher_->scanner;
        const std::string_view text = Editor->TextBytes();
        const std::string replacement = PrepareReplacement(StrReplacement(), Editor->LineBreak());
        auto collect = [&](ByteRange r) {
            EachMatch(scanner, text, r.from, r.to, r.to, [&](const ByteMatch& m) {
                scanner.Keep();
                scanner.Substitute(replacement, texts);
                found.push_back({{m.from, m.to}, texts.size()});
                return true;
            });
        };
        if (!Fragments.empty()) {
            for (FragmentIndex = 0; FragmentIndex < static_cast<int>(Fragments.size());
                 ++FragmentIndex)
                collect(SubjectBytes());
        } else if (!OptInSelectedText) {
            collect(SubjectBytes());
        }
    }
    if (found.empty())
        return 0;
    // Selections in caret order need not be in text order.
    std::vector<std::size_t> order(found.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return found[a].range.from < found[b].range.from;
    });
    // The final size comes from each text's length minus its match length, checked before any
    // edit.
    qint64 size = static_cast<qint64>(Editor->TextBytes().size());
    for (std::size_t i = 0; i < found.size(); ++i) {
        const std::size_t begin = i == 0 ? 0 : found[i - 1].textEnd;
        size += static_cast<qint64>(found[i].textEnd - begin) -
                (found[i].range.to - found[i].range.from);
    }
    CheckSize(size);
    FirstReplacedLine = Editor->LineOfByte(found[order.front()].range.from);
    const auto total = static_cast<qint64>(found.size());
    int count = 0;
    {
        UndoGroup group(*Editor);
        const qint64 step = std::max<qint64>(total / 50, 1 << 14);
        const bool report = total >= step && OnProgress;
        // Applied in reverse text order, so the earlier byte ranges stay valid.
        for (auto k = order.rbegin(); k != order.rend(); ++k) {
            const Replacement& r = found[*k];
            const std::size_t begin = *k == 0 ? 0 : found[*k - 1].textEnd;
            Editor->ReplaceRawBytes(r.range.from, r.range.to,
                                    std::string_view(texts).substr(begin, r.textEnd - begin));
            ++count;
            if (report && count % step == 0)
                OnProgress(static_cast<int>(count * 100 / total));
        }
        if (report)
            OnProgress(-1);
    }
    Editor->NotifyTextChanged(FirstReplacedLine);
    Editor->NotifyCaretMoved();
    return count;
}

} // namespace tavolin
