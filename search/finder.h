// The search engine: finds, replaces and counts a literal search text in one
// document, through the editor operations of FinderEditor.
//
// The search text is literal except that a line feed stands for a line break (so a
// text may span lines; CR LF counts as one LF), or, with OptRegex, a regular
// expression (search/regexsearch.h). There is no wrap-around.
#pragma once

#include "documents/positions.h"
#include "search/findereditor.h"

#include <QString>
#include <climits>
#include <functional>
#include <optional>
#include <stdexcept>
#include <vector>

namespace tavolin {

// A precondition failure or a refused operation, with the text to show.
class TATFinderError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

inline constexpr TextPoint kNoPoint{-1, -1};

// The texts and the text-level options.
class TATTextFinder {
public:
    virtual ~TATTextFinder() = default;

    const QString& StrFind() const { return strFind_; }
    // Stores a different text and forgets the current match; the same text does nothing.
    void SetStrFind(const QString& text);
    const QString& StrReplacement() const { return strReplacement_; }
    void SetStrReplacement(const QString& text);

    bool OptMatchCase = false;
    bool OptWholeWord = false;
    bool OptUpward = false;
    // The search text is a regular expression, and the replacement may refer to its
    // groups.
    bool OptRegex = false;

    virtual void ClearMatch() {}
    virtual void NotifyMatchFound(bool withEvent) { (void)withEvent; }
    virtual bool IsMatchAllowed(TextPoint start, TextPoint end) const {
        (void)start;
        (void)end;
        return true;
    }

private:
    QString strFind_;
    QString strReplacement_;
};

// One selection searched in "in selected text" mode, start before end.
struct TATEditorFragment {
    int X1 = 0, Y1 = 0, X2 = 0, Y2 = 0;
    TextPoint Start() const { return {X1, Y1}; }
    TextPoint End() const { return {X2, Y2}; }
};

struct TATFinderResult {
    TextPoint start;
    TextPoint end;
};

struct FindOrReplaceResult {
    bool found = false;
    bool changed = false;
};

class TATEditorFinder : public TATTextFinder {
public:
    FinderEditor* Editor = nullptr; // not owned; set before each operation

    bool OptFromPosition = false;
    bool OptInSelectedText = false;

    std::vector<FinderCaret> FinderCarets;
    std::vector<TATEditorFragment> Fragments;
    int FragmentIndex = -1;
    TextPoint MatchStart = kNoPoint;
    TextPoint MatchEnd = kNoPoint;
    bool MarkMatches = false;
    int FirstReplacedLine = INT_MAX;
    bool FireCaretEvents = true;

    // Fired for each match find-or-replace finds.
    std::function<void(TATEditorFinder* sender, TextPoint start, TextPoint end)> OnMatchFound;
    // Long scans report how far they are (0 to 100), and -1 when they are done.
    std::function<void(int percent)> OnProgress;

    // Where the next find-or-replace starts, once, instead of the document's edge or the
    // caret (still inside the selections in selected-text mode). The window sets it to
    // go on past its last replacement.
    std::optional<TextPoint> ContinueAt;
    // The last replacement of find-or-replace: its start and the position just after
    // the text put in.
    TATFinderResult LastReplaced{kNoPoint, kNoPoint};

    // Finds the next match and, with replace, replaces it by StrReplacement.
    // Throws TATFinderError when a precondition fails or the text would grow too large.
    FindOrReplaceResult FindOrReplace(bool replace, bool updateCaret);
    // Replaces every match as one undo step; returns how many were replaced. Never moves
    // the caret. Throws TATFinderError (before changing anything) when the text would
    // reach 2 GiB.
    int ReplaceAll();
    int CountAll();

    void ClearMatch() override;
    void NotifyMatchFound(bool withEvent) override;
    bool IsMatchAllowed(TextPoint start, TextPoint end) const override;

    // The largest text the editor holds, in bytes (2 GiB - 1).
    qint64 MaxTextBytes = qint64(INT_MAX);

private:
    class Scope;
    friend class Scope;
    bool FindMatchInRange(TextPoint start, TextPoint end, bool withEvent, bool upward);
    void CopyCarets();
    void RebuildFragments();
    bool FindOrReplaceOne(bool replace, bool updateCaret, bool& changed);
    bool FindOrReplaceInRange(TextPoint start, TextPoint end, bool replace, bool updateCaret,
                              bool& changed);
    std::optional<TextPoint> MarkerStart() const;
    void PlaceCaret(TextPoint pos, std::optional<TextPoint> selEnd);
    TextPoint ReplaceRange(TextPoint start, TextPoint end, const QString& text, bool updateCaret);
    // Every match from start to end, appended to out when given; returns how many.
    qint64 CollectMatches(TextPoint start, TextPoint end, std::vector<TATFinderResult>* out);
    struct ByteRange {
        qint64 from, to;
    };
    // Throws when replacing the ranges would make the text too large.
    void CheckGrowth(const std::vector<ByteRange>& ranges) const;
    TextPoint DocumentEnd() const;
    // The regular expression's side of the operations above.
    bool FindRegexInRange(TextPoint start, TextPoint end, bool upward, bool skipEmptyAtStart);
    qint64 CountRegex();
    int ReplaceAllRegex();
    void ReplaceRegexMatch(TextPoint matchStart, TextPoint matchEnd, bool updateCaret);
    // The current fragment's bytes, or the whole text.
    ByteRange SubjectBytes() const;
    // Throws when a text of this many bytes would be too large.
    void CheckSize(qint64 bytes) const;

    struct Searcher;
    Searcher* searcher_ = nullptr; // during one operation
    // The last match shown by a marker, so an upward search can continue before a
    // multi-line match (its marker has no length to step back by).
    TATFinderResult markedMatch_{kNoPoint, kNoPoint};
    // Where the last match of a regular expression was empty (after a replacement:
    // where its replacement ends), so the next search from there moves on.
    std::optional<TextPoint> emptyMatchAt_;
    bool skipEmptyAtStart_ = false;
};

} // namespace tavolin
