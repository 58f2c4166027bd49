// Finding one match in a range of a document: the candidate order and rules of the
// search engine, with byte scans over the UTF-8 text where they give the same result
// as comparing the UTF-16 lines one by one.
#pragma once

#include "search/bytescan.h"
#include "search/finder.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tavolin {

// The search text prepared once for a run of searches.
struct SearchPattern {
    SearchPattern(const QString& text, bool matchCase, bool wholeWord);

    std::vector<QString> parts; // case-mapped when not matching case; split at LF
    bool fold = false;
    bool wholeWord = false;
    bool nonAscii = false;   // the text holds a unit of U+0080 or above
    bool impossible = false; // a part holds a CR, which no line holds
    // One-line ASCII texts: the bytes to scan for, and the UTF-8 forms of the non-ASCII
    // characters whose upper case is one of its letters ('ı' for I, 'ſ' for S). A line
    // holding one of the specials is compared unit by unit.
    std::string ascii;
    std::vector<std::string> specials;
    std::optional<bytescan::AsciiNeedle> needle;
    // One-line texts of characters below U+10000 with one outside ASCII (no surrogate,
    // no U+FFFD, which stands for a stray byte): each character's forms of the byte
    // length it has in the text; the forms of other lengths are in specials.
    std::optional<bytescan::ChoiceNeedle> choices;
};

class RangeSearcher {
public:
    RangeSearcher(const FinderEditor& editor, const SearchPattern& pattern,
                  const TATTextFinder& rules, const std::function<void(int)>& progress);

    // The first match in candidate order between start and end (see the engine's rules).
    bool Find(TextPoint start, TextPoint end, bool upward, TATFinderResult& match);

    // The number of matches in the whole text when the bytes alone decide it: a one-line
    // text with a byte scan (needle or choices), no whole words, every match allowed and
    // no line holding one of the specials. Then no match needs its line or column. None
    // when that does not hold.
    std::optional<qint64> CountWhole(bool everyMatchAllowed);

    // Whether progress was reported (then the caller ends it with -1).
    bool ReportedProgress() const { return reported_; }

private:
    struct Window {
        int lo; // smallest candidate start column
        int hi; // largest
    };
    bool FindDownOneLine(TextPoint start, TextPoint end, TATFinderResult& match);
    bool FindDownAscii(int y0, int y1, TextPoint start, TextPoint end, TATFinderResult& match);
    bool FindDownChoices(int y0, int y1, TextPoint start, TextPoint end, TATFinderResult& match);
    template <class Needle> qint64 CountBytes(const Needle& needle);
    bool FindDownNonAscii(int y0, int y1, TextPoint start, TextPoint end, TATFinderResult& match);
    bool FindUpOneLine(TextPoint start, TextPoint end, TATFinderResult& match);
    bool FindUpAscii(int y0, int y1, TextPoint start, TATFinderResult& match);
    bool FindUpNonAscii(int y0, int y1, TextPoint start, TATFinderResult& match);
    // A hit of the byte scan in the current line at a column: the whole-word rule and
    // the caller's rule.
    bool AcceptHit(qint64 hit, int col);
    bool FindDownLines(TextPoint start, TextPoint end, TATFinderResult& match);
    bool FindUpLines(TextPoint start, TextPoint end, TATFinderResult& match);
    // The downward candidate window of line y; false when it is empty.
    bool DownWindow(int y, int len, TextPoint start, TextPoint end, Window& w) const;
    // The first (or, upward, last) candidate of a line's window that matches; the line
    // holds a character outside ASCII.
    bool MatchInLine(int y, Window w, bool upward, TATFinderResult& match);
    template <class Unit>
    bool MatchInUnits(int y, const Unit* s, int len, Window w, bool upward, TATFinderResult& match);
    bool Accept(int y, int col, const QString* lineText);
    // Line y's text (the bytes from start to end) in UTF-16.
    const QString& DecodedLine(int y, qint64 start, qint64 end);
    void Progress(qint64 done, qint64 total);
    // Progress of a byte scan, told once per chunk of bytes.
    void ProgressPast(qint64 doneBytes, qint64 totalBytes);
    const std::vector<int>& SpecialLines();

    // The line holding a byte, cached for runs of hits, with the column of the last
    // hit in it so columns are counted onwards from there.
    struct LineInfo {
        int y = -1;
        qint64 start = 0, end = 0, next = 0;
        qint64 colByte = 0;
        int col = 0;
    };
    const LineInfo& LineAt(qint64 pos);
    void SetLine(int y, qint64 start, qint64 next);
    // pos in the current line, at an ASCII byte or the lead byte of a character (where
    // no character of the bytes before can reach).
    int ColumnOf(qint64 pos);
    // A line's length in units, kept for the line asked last: the end line of a range
    // is asked for at every hit on it.
    int LineLength(int y);
    bool IsAsciiLine(int y) const; // from its bytes

    const FinderEditor& ed_;
    const SearchPattern& pat_;
    const TATTextFinder& rules_;
    const std::function<void(int)>& progress_;
    int lineCount_;
    std::string_view bytes_;
    LineInfo line_;
    std::optional<std::vector<int>> specialLines_;
    // Where the last match of the byte scan ended, so the next search from there
    // needs no conversion; the byte where the last run of lines ends.
    TextPoint lastEnd_ = kNoPoint;
    qint64 lastEndByte_ = 0;
    int runEndLine_ = -1;
    qint64 runEndByte_ = 0;
    // The last line decoded to UTF-16: a count or a replace all meets one match after
    // another on the same line, which is then decoded once, not once a match.
    QString lineBuffer_;
    int bufferedLine_ = -1;
    int lengthLine_ = -1;
    int length_ = 0;
    std::vector<qint64> hits_;
    qint64 nextReport_ = 0;
    bool reported_ = false;
};

} // namespace tavolin
