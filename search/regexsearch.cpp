// Compiles a user's regular expression with PCRE2 over UTF-8 and scans a document's bytes for
// matches in chunks, with progress and limits on runaway backtracking. RegexPattern::Translate
// rewrites the user's text so that line breaks match any of CR, LF or CR LF, recording which
// character each output byte came from so compile errors point at the user's character.
// RegexScanner keeps a State with two match-data slots: Next fills the current one, Keep flips
// slots so a match survives later calls to Next, and Substitute expands a replacement against the
// kept match if Keep was ever called, else the last one. PrepareReplacement turns \n and LF into
// the document's line break before substitution, and PointOfByte turns a byte offset into a line
// and column.
#define PCRE2_CODE_UNIT_WIDTH 8
#include "search/regexsearch.h"

#include "documents/utf16.h"

#include <QList>
#include <algorithm>
#include <cstring>
#include <pcre2.h>

namespace tavolin {

namespace {

// Enough for any expression a person writes and any text a person edits; an
// expression that backtracks without end stops here instead of freezing the window.
constexpr uint32_t kMatchLimit = 10'000'000;
constexpr uint32_t kDepthLimit = 1'000'000;
// The JIT stack starts at 32 KiB and may grow to 8 MiB.
constexpr PCRE2_SIZE kJitStackMax = 8u << 20;
// Long scans go in chunks of this many bytes, with progress between them.
constexpr qint64 kChunk = 4 << 20;
// Progress is told only for texts of at least 8 MiB; smaller ones finish without it.
constexpr qint64 kReportAbove = 8 << 20;

// Word characters as the plain search has them: letters, marks, numbers and connector
// punctuation. Whole words: a match neither starts nor ends between two of them.
const char kEdge[] = "(?:(?<![\\p{L}\\p{M}\\p{N}\\p{Pc}])|(?![\\p{L}\\p{M}\\p{N}\\p{Pc}]))";

// A negative result (an unknown code or a message longer than the buffer) gives a generic text
// with the number.
std::string ErrorText(int code) {
    PCRE2_UCHAR buf[256];
    if (pcre2_get_error_message(code, buf, sizeof buf) < 0)
        return "unknown error " + std::to_string(code);
    return reinterpret_cast<const char*>(buf);
}

// These errors come from the limits set on the match context or from memory, and are shown as an
// expression too complex rather than a failure.
bool IsLimit(int rc) {
    return rc == PCRE2_ERROR_MATCHLIMIT || rc == PCRE2_ERROR_DEPTHLIMIT ||
           rc == PCRE2_ERROR_HEAPLIMIT || rc == PCRE2_ERROR_JIT_STACKLIMIT ||
           rc == PCRE2_ERROR_NOMEMORY;
}

} // namespace

RegexLimitError::RegexLimitError()
    : TATFinderError("The regular expression is too complex for this text.") {}

// --- The expression ----------------------------------------------------------------------

struct RegexPattern::Code {
    // pcre2_code_free does nothing on null, so a Code whose compile failed is destroyed without
    // effect.
    pcre2_code* code = nullptr;
    bool jit = false;
    ~Code() { pcre2_code_free(code); }
};

// Works on code points. origin gets one entry per output byte, naming the input character it came
// from; for a\nb (backslash, n) the output is a\Rb with origin 0,1,1,3. Outside a class, a literal
// LF or \n becomes \R; inside \Q..\E an LF closes the quote, puts \R and reopens it.
std::string RegexPattern::Translate(const QString& text, std::vector<int>* origin) {
    std::string out;
    std::vector<uint32_t> chars;
    for (const uint c : text.toUcs4())
        chars.push_back(c);
    int charIndex = 0;
    auto put = [&](std::string_view s) {
        out += s;
        if (origin)
            origin->insert(origin->end(), s.size(), charIndex);
    };
    // A character outside the BMP becomes four bytes, all recorded under the same index.
    auto putChar = [&](uint32_t c) {
        put(utf::ToUtf8(QString::fromUcs4(reinterpret_cast<const char32_t*>(&c), 1)));
    };
    bool inClass = false;
    bool quoted = false;
    const int n = static_cast<int>(chars.size());
    for (int i = 0; i < n; ++i) {
        charIndex = i;
        const uint32_t c = chars[static_cast<std::size_t>(i)];
        // Zero past the end; only ever compared.
        const uint32_t next = i + 1 < n ? chars[static_cast<std::size_t>(i) + 1] : 0;
        if (quoted) {
            if (c == '\\' && next == 'E') {
                quoted = false;
                put("\\E");
                ++i;
            } else if (c == '\n' && !inClass) {
                put("\\E\\R\\Q");
            } else {
                putChar(c);
            }
            continue;
        }
        // An escape is copied as both characters, the escaped one recorded under its own index; a
        // lone trailing backslash falls through and is copied as one character.
        if (c == '\\' && i + 1 < n) {
            ++i;
            if (next == 'n' && !inClass) {
                put("\\R");
                continue;
            }
            if (next == 'Q')
                quoted = true;
            put("\\");
            charIndex = i;
            putChar(next);
            continue;
        }
        if (c == '\n' && !inClass) {
            put("\\R");
            continue;
        }
        // inClass keeps \n and LF in a class as they are. Both "[]a]" and "[^]a]" keep the ] as a
        // member, not the class end.
        if (!inClass && c == '[') {
            inClass = true;
            put("[");
            // A leading ^ and then a leading ] belong to the class.
            if (i + 1 < n && chars[static_cast<std::size_t>(i) + 1] == '^') {
                charIndex = ++i;
                put("^");
            }
            if (i + 1 < n && chars[static_cast<std::size_t>(i) + 1] == ']') {
                charIndex = ++i;
                put("]");
            }
            continue;
        }
        // Copies a POSIX class through its ":]" so that ] does not end the outer class; without a
        // closing ":]" the [ is copied as a plain character. In "[[:alpha:]x]" indices 1 to 9 are
        // copied together.
        if (inClass && c == '[' && next == ':') {
            // A POSIX class such as [:alpha:] inside the class.
            int j = i + 2;
            while (j + 1 < n && !(chars[static_cast<std::size_t>(j)] == ':' &&
                                  chars[static_cast<std::size_t>(j) + 1] == ']'))
                ++j;
            if (j + 1 < n) {
                for (; i <= j + 1; ++i) {
                    charIndex = i;
                    putChar(chars[static_cast<std::size_t>(i)]);
                }
                // The loop leaves i two past j; this step back lets the outer ++i land on the next
                // unread character.
                --i;
                continue;
            }
        }
        if (inClass && c == ']')
            inClass = false;
        putChar(c);
    }
    return out;
}

// Whole words wrap the body in kEdge and a group; prefix counts the bytes added before the body,
// so error offsets can index origin. MULTILINE makes ^ and $ line anchors, UCP gives \w and the
// like Unicode meaning, and MATCH_INVALID_UTF lets text with stray bytes be searched.
RegexPattern::RegexPattern(const QString& text, bool matchCase, bool wholeWord)
    : code_(std::make_unique<Code>()) {
    std::vector<int> origin;
    const std::string body = Translate(text, &origin);
    std::string pattern = body;
    std::size_t prefix = 0;
    if (wholeWord) {
        pattern = std::string(kEdge) + "(?:" + body + ")" + kEdge;
        prefix = std::strlen(kEdge) + 3;
    }
    pcre2_compile_context* cc = pcre2_compile_context_create(nullptr);
    pcre2_set_newline(cc, PCRE2_NEWLINE_ANYCRLF);
    pcre2_set_bsr(cc, PCRE2_BSR_ANYCRLF);
    uint32_t options =
        PCRE2_UTF | PCRE2_UCP | PCRE2_MATCH_INVALID_UTF | PCRE2_MULTILINE | PCRE2_ALT_CIRCUMFLEX;
    if (!matchCase)
        options |= PCRE2_CASELESS;
    int error = 0;
    PCRE2_SIZE offset = 0;
    code_->code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(),
                                options, &error, &offset, cc);
    pcre2_compile_context_free(cc);
    if (!code_->code) {
        // The offset counts bytes of what PCRE2 got; the message counts characters of
        // what the user wrote.
        const std::size_t at = offset > prefix ? offset - prefix : 0;
        const int character =
            at < origin.size() ? origin[at] : static_cast<int>(text.toUcs4().size());
        throw RegexSyntaxError("Invalid regular expression at character " +
                               std::to_string(character) + ": " + ErrorText(error));
    }
    // Partial-hard JIT is needed because Next matches chunk ends with PCRE2_PARTIAL_HARD. If JIT
    // fails, matching runs interpreted and no JIT stack is made.
    code_->jit = pcre2_jit_compile(code_->code, PCRE2_JIT_COMPLETE | PCRE2_JIT_PARTIAL_HARD) == 0;
}

RegexPattern::~RegexPattern() = default;

// --- The scanner ---------------------------------------------------------------------------

struct RegexScanner::State {
    const RegexPattern::Code& code;
    std::string_view text;
    const std::function<void(int)>* progress;
    pcre2_match_context* context = nullptr;
    pcre2_jit_stack* stack = nullptr;
    // Two sets of results: the last match found, and the one kept.
    pcre2_match_data* data[2] = {nullptr, nullptr};
    // The subject length each slot's match ran with, so Substitute passes the same subject as its
    // match.
    PCRE2_SIZE length[2] = {0, 0};
    int current = 0;
    bool hasKept = false;
    int lastPercent = -1;
    std::string buffer;

    State(const RegexPattern::Code& c, std::string_view t, const std::function<void(int)>* p)
        : code(c), text(t), progress(p) {
        context = pcre2_match_context_create(nullptr);
        pcre2_set_match_limit(context, kMatchLimit);
        pcre2_set_depth_limit(context, kDepthLimit);
        if (code.jit) {
            stack = pcre2_jit_stack_create(32 * 1024, kJitStackMax, nullptr);
            pcre2_jit_stack_assign(context, nullptr, stack);
        }
        for (auto& d : data)
            d = pcre2_match_data_create_from_pattern(code.code, nullptr);
    }
    ~State() {
        for (auto* d : data)
            pcre2_match_data_free(d);
        pcre2_jit_stack_free(stack);
        pcre2_match_context_free(context);
    }
    State(const State&) = delete;
    State& operator=(const State&) = delete;

    // The subject ends at end, so nothing past a chunk limit is seen; the result always goes into
    // the current slot.
    int Match(qint64 from, qint64 end, uint32_t options) {
        length[current] = static_cast<PCRE2_SIZE>(end);
        return pcre2_match(code.code, reinterpret_cast<PCRE2_SPTR>(text.data()),
                           static_cast<PCRE2_SIZE>(end), static_cast<PCRE2_SIZE>(from), options,
                           data[current], context);
    }
    // A chunk's end at or after pos: never inside a character or a CR LF pair.
    qint64 ChunkEnd(qint64 pos, qint64 end) const {
        while (pos < end) {
            const auto b = static_cast<unsigned char>(text[static_cast<std::size_t>(pos)]);
            const bool inside =
                (b & 0xC0) == 0x80 ||
                (b == '\n' && pos > 0 && text[static_cast<std::size_t>(pos) - 1] == '\r');
            if (!inside)
                break;
            ++pos;
        }
        return pos;
    }
};

RegexScanner::RegexScanner(const RegexPattern& pattern, std::string_view text,
                           const std::function<void(int)>* progress)
    : s_(std::make_unique<State>(pattern.Compiled(), text, progress)) {}

RegexScanner::~RegexScanner() = default;

// Scans from `from` to end in chunks that start at 4 MiB. maxStart only stops scanning further
// chunks; a match found in a chunk is returned even if it starts past maxStart.
std::optional<ByteMatch> RegexScanner::Next(qint64 from, qint64 end, bool notEmptyAtFrom,
                                            qint64 maxStart) {
    State& s = *s_;
    end = std::min<qint64>(end, static_cast<qint64>(s.text.size()));
    if (from > end)
        return std::nullopt;
    qint64 pos = from;
    qint64 grow = kChunk;
    for (;;) {
        // Only the first try at `from` forbids an empty match there, so an empty match just
        // returned is not found again.
        uint32_t options = pos == from && notEmptyAtFrom ? PCRE2_NOTEMPTY_ATSTART : 0;
        qint64 limit = end;
        // With 10 MiB left and grow at 4 MiB, the limit is 4 MiB ahead, moved forward by ChunkEnd.
        if (end - pos > grow)
            limit = s.ChunkEnd(pos + grow, end);
        const bool cut = limit < end;
        if (cut)
            options |= PCRE2_PARTIAL_HARD;
        const int rc = s.Match(pos, limit, options);
        const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(s.data[s.current]);
        if (rc >= 0)
            return ByteMatch{static_cast<qint64>(ov[0]), static_cast<qint64>(ov[1])};
        // ov[0] is where the partial match began; the scan restarts there with twice the chunk,
        // never moving backward, until a limit reaching end gives no cut.
        if (rc == PCRE2_ERROR_PARTIAL) {
            // A match may begin here that the rest of the text decides: again from
            // there with more of it.
            pos = std::max(pos, std::min(static_cast<qint64>(ov[0]), limit));
            if (pos > maxStart)
                return std::nullopt;
            grow *= 2;
            continue;
        }
        // Under partial-hard, no match means none starts before limit, so the scan moves on with
        // the chunk size reset.
        if (rc == PCRE2_ERROR_NOMATCH) {
            if (!cut || limit > maxStart)
                return std::nullopt;
            pos = limit;
            grow = kChunk;
            // The percent is told only when it changes; at 5 MiB of a 20 MiB text it is 25.
            if (s.progress && *s.progress &&
                s.text.size() >= static_cast<std::size_t>(kReportAbove)) {
                const int percent =
                    static_cast<int>(pos * 100 / static_cast<qint64>(s.text.size()));
                if (percent != s.lastPercent) {
                    s.lastPercent = percent;
                    reported_ = true;
                    (*s.progress)(percent);
                }
            }
            continue;
        }
        if (IsLimit(rc))
            throw RegexLimitError();
        throw TATFinderError("The regular expression failed: " + ErrorText(rc));
    }
}

// With current 0 and a match in slot 0, Keep makes current 1; Next then writes slot 1 and
// Substitute reads slot 0.
void RegexScanner::Keep() {
    s_->current = 1 - s_->current;
    s_->hasKept = true;
}

// MATCHED reuses the stored match instead of matching again and REPLACEMENT_ONLY writes only the
// expansion; with OVERFLOW_LENGTH a too-small buffer returns the needed size, the buffer grows and
// the call repeats. The buffer keeps its size for later calls.
void RegexScanner::Substitute(const std::string& replacement, std::string& out) {
    State& s = *s_;
    const int slot = s.hasKept ? 1 - s.current : s.current;
    std::string& buf = s.buffer;
    if (buf.size() < 256)
        buf.resize(256);
    for (;;) {
        PCRE2_SIZE size = buf.size();
        const int rc = pcre2_substitute(
            s.code.code, reinterpret_cast<PCRE2_SPTR>(s.text.data()), s.length[slot], 0,
            PCRE2_SUBSTITUTE_MATCHED | PCRE2_SUBSTITUTE_REPLACEMENT_ONLY |
                PCRE2_SUBSTITUTE_EXTENDED | PCRE2_SUBSTITUTE_OVERFLOW_LENGTH |
                PCRE2_SUBSTITUTE_UNSET_EMPTY,
            s.data[slot], s.context, reinterpret_cast<PCRE2_SPTR>(replacement.data()),
            replacement.size(), reinterpret_cast<PCRE2_UCHAR*>(buf.data()), &size);
        if (rc == PCRE2_ERROR_NOMEMORY && size > buf.size()) {
            buf.resize(size);
            continue;
        }
        if (rc < 0) {
            if (IsLimit(rc))
                throw RegexLimitError();
            throw RegexReplacementError("Invalid replacement text: " + ErrorText(rc));
        }
        out.append(buf.data(), size);
        return;
    }
}

// Byte-wise work on UTF-8 is exact here, as backslash and n never occur inside a multi-byte
// character. A backslash pair is taken as a unit, so an escaped backslash followed by n stays as
// it is, while other pairs pass through for pcre2_substitute to expand.
std::string PrepareReplacement(const QString& text, std::string_view lineBreak) {
    const std::string utf8 = utf::ToUtf8(text);
    std::string out;
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const char c = utf8[i];
        if (c == '\\' && i + 1 < utf8.size()) {
            if (utf8[i + 1] == 'n') {
                out += lineBreak;
            } else {
                out += c;
                out += utf8[i + 1];
            }
            ++i;
        } else if (c == '\n') {
            out += lineBreak;
        } else {
            out += c;
        }
    }
    return out;
}

// The position is clamped into the line's bytes, so a byte in the line break gives the line's end
// column; the column is utf::CountUnits of the bytes before it.
TextPoint PointOfByte(const FinderEditor& editor, qint64 pos) {
    const int line = editor.LineOfByte(pos);
    const qint64 start = editor.LineStartByte(line);
    const qint64 upto = std::clamp(pos, start, editor.LineEndByte(line));
    const std::string_view bytes = editor.TextBytes().substr(
        static_cast<std::size_t>(start), static_cast<std::size_t>(upto - start));
    return TextPoint(static_cast<int>(utf::CountUnits(bytes)), line);
}

} // namespace tavolin
