// Regular expressions for the search engine: PCRE2 (Perl syntax) in UTF-8 mode with
// Unicode properties, run directly on the editor's bytes.
//
// The text's rules:
// - `^` and `$` match at every line start and end; `.` never matches a line end; a
//   line end is CR LF, LF or CR. `\R` matches any of them, and so does `\n` outside a
//   character class (inside one it is LF).
// - Bytes that are not UTF-8 (a document keeps them as they are) never stop a search
//   and are never matched by `.`.
// - Without match case, letters fold by Unicode's rules. Whole words: a match neither
//   starts nor ends between two word characters.
// - A match never starts or ends at a byte below `from` or beyond `end` (the subject
//   ends at `end`); lookbehind may look before `from`.
//
// Errors are typed: RegexSyntaxError for an invalid expression (before anything is
// searched), RegexReplacementError for an invalid replacement (before anything is
// changed), RegexLimitError when the expression needs more
// work than the match limit allows on this text.
#pragma once

#include "search/finder.h"

#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace tavolin {

class RegexSyntaxError : public TATFinderError {
public:
    using TATFinderError::TATFinderError;
};

class RegexReplacementError : public TATFinderError {
public:
    using TATFinderError::TATFinderError;
};

class RegexLimitError : public TATFinderError {
public:
    RegexLimitError();
};

struct ByteMatch {
    qint64 from = 0;
    qint64 to = 0;
    bool Empty() const { return from == to; }
};

// A compiled expression. Throws RegexSyntaxError with "Invalid regular expression at
// character N: REASON" (N counts the characters of the text before the fault).
class RegexPattern {
public:
    RegexPattern(const QString& text, bool matchCase, bool wholeWord);
    ~RegexPattern();
    RegexPattern(const RegexPattern&) = delete;
    RegexPattern& operator=(const RegexPattern&) = delete;

    struct Code;
    const Code& Compiled() const { return *code_; }

    // The expression as PCRE2 gets it: `\n` outside classes written as `\R`, an LF
    // character as `\R`; for each of its bytes, the character of the text it came from.
    static std::string Translate(const QString& text, std::vector<int>* origin = nullptr);

private:
    std::unique_ptr<Code> code_;
};

// Scans one text for matches, in chunks so that a long scan reports progress between
// them. The text must not change while the scanner lives.
class RegexScanner {
public:
    RegexScanner(const RegexPattern& pattern, std::string_view text,
                 const std::function<void(int)>* progress = nullptr);
    ~RegexScanner();
    RegexScanner(const RegexScanner&) = delete;
    RegexScanner& operator=(const RegexScanner&) = delete;

    // The first match starting at or after from, the subject ending at end; with
    // notEmptyAtFrom an empty match at from is passed over. The scan may stop with
    // nothing once no match can start at or before maxStart.
    std::optional<ByteMatch> Next(qint64 from, qint64 end, bool notEmptyAtFrom, qint64 maxStart);

    // Keeps the last match found, so that a later Substitute refers to it while the
    // scan goes on.
    void Keep();
    // The replacement for the match kept (or, without Keep, the last one found),
    // appended to out. The replacement is prepared by PrepareReplacement.
    // Throws RegexReplacementError for an invalid replacement.
    void Substitute(const std::string& replacement, std::string& out);

    // Whether progress was reported (the caller ends it with -1).
    bool ReportedProgress() const { return reported_; }

private:
    struct State;
    std::unique_ptr<State> s_;
    bool reported_ = false;
};

// The replacement text in the form Substitute takes it: `\n` and an LF character
// become the document's line break; `$1`, `${name}`, `$0`, `\t`, `\U` `\L` `\u` `\l`
// `\E` keep their meaning (PCRE2's extended substitution).
std::string PrepareReplacement(const QString& text, std::string_view lineBreak);

// The position of a byte of the editor's text (it lies where a character starts).
TextPoint PointOfByte(const FinderEditor& editor, qint64 pos);

} // namespace tavolin
