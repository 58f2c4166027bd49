#include "commands/transforms.h"

#include "codec/utf8.h"
#include "commands/casemap.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <optional>
#include <string>

namespace tavolin {

namespace {

constexpr std::size_t kChunk = std::size_t{1} << 20;

// Buffers the output into large pieces for the sink and notes whether it still
// matches the input.
class Output {
public:
    Output(std::string_view in, TextSink& sink) : in_(in), sink_(sink) { buf_.reserve(kChunk); }

    void put(char c) {
        if (buf_.size() == kChunk)
            flush();
        buf_.push_back(c);
    }
    void append(std::string_view s) {
        if (buf_.size() + s.size() > kChunk) {
            flush();
            if (s.size() >= kChunk) {
                write(s);
                return;
            }
        }
        buf_.append(s);
    }
    // Room for n more bytes (at most kChunk) at the end of the output, to be filled
    // by the caller.
    char* extend(std::size_t n) {
        if (buf_.size() + n > kChunk)
            flush();
        const std::size_t at = buf_.size();
        buf_.resize(at + n);
        return buf_.data() + at;
    }
    // Takes back the last n bytes of the output (of those not yet handed on).
    void drop(std::size_t n) { buf_.resize(buf_.size() - n); }
    // Whether the whole output differs from the input.
    bool finish() {
        flush();
        return changed_ || matched_ != in_.size();
    }

private:
    void flush() {
        write(buf_);
        buf_.clear();
    }
    void write(std::string_view s) {
        if (s.empty())
            return;
        if (!changed_) {
            if (in_.substr(matched_, s.size()) == s)
                matched_ += s.size();
            else
                changed_ = true;
        }
        sink_.Append(s);
    }

    std::string_view in_;
    TextSink& sink_;
    std::string buf_;
    std::size_t matched_ = 0;
    bool changed_ = false;
};

class Progress {
public:
    Progress(const ProgressFn& fn, std::size_t total)
        : fn_(fn), total_(std::max<std::size_t>(total, 1)) {}
    void at(std::size_t pos) {
        if (!fn_ || pos < next_)
            return;
        const int percent = static_cast<int>(static_cast<std::uint64_t>(pos) * 100 / total_);
        next_ = pos + kChunk;
        if (percent != last_) {
            last_ = percent;
            fn_(percent);
        }
    }

private:
    const ProgressFn& fn_;
    std::size_t total_;
    std::size_t next_ = 0;
    int last_ = -1;
};

// Calls fn(content, ending, index) for every line, the empty last line after a final
// break included.
template <class Fn> void ForEachLine(std::string_view text, Progress& progress, Fn fn) {
    const char* p = text.data();
    const std::size_t n = text.size();
    auto find = [&](char c, std::size_t from) {
        const void* q = from < n ? std::memchr(p + from, c, n - from) : nullptr;
        return q ? static_cast<std::size_t>(static_cast<const char*>(q) - p) : n;
    };
    std::size_t nextLf = find('\n', 0);
    std::size_t nextCr = find('\r', 0);
    std::size_t i = 0;
    std::int64_t index = 0;
    for (;;) {
        if (nextLf < i)
            nextLf = find('\n', i);
        if (nextCr < i)
            nextCr = find('\r', i);
        const std::size_t end = std::min(nextLf, nextCr);
        std::size_t next = end;
        if (end < n)
            next = (p[end] == '\r' && end + 1 < n && p[end + 1] == '\n') ? end + 2 : end + 1;
        fn(text.substr(i, end - i), text.substr(end, next - end), index++);
        if (next == end)
            return;
        i = next;
        if (i == n) {
            fn(std::string_view(), std::string_view(), index);
            return;
        }
        progress.at(i);
    }
}

// --- Characters ----------------------------------------------------------------------

// The length of the generalized UTF-8 character at p, and its code point; 1 for a
// stray byte (one that starts no such character), whose code point is then none.
std::size_t Decode(const unsigned char* p, std::size_t avail, char32_t& cp) {
    const auto* s = reinterpret_cast<const char*>(p);
    if (const std::size_t len = utf8::Get(s, s + avail, cp))
        return len;
    cp = 0xFFFFFFFF;
    return 1;
}

void Encode(char32_t cp, Output& out) {
    char bytes[4];
    out.append(std::string_view(bytes, utf8::Put(cp, bytes)));
}

bool IsTrimChar(char32_t cp) {
    return cp <= 0x20 || (cp >= 0x7F && cp <= 0xA0) || cp == 0x2007 || cp == 0x200E ||
           cp == 0x200F || cp == 0x202F || cp == 0xFEFF;
}

// Bytes of trim characters at the start of s.
std::size_t TrimFront(std::string_view s) {
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    std::size_t i = 0;
    while (i < s.size()) {
        char32_t cp;
        const std::size_t len = Decode(p + i, s.size() - i, cp);
        if (!IsTrimChar(cp))
            break;
        i += len;
    }
    return i;
}

// The length of s without the trim characters at its end.
std::size_t TrimBack(std::string_view s) {
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    std::size_t end = s.size();
    while (end > 0) {
        std::size_t start = end - 1;
        while (start > 0 && end - start < 4 && (p[start] & 0xC0) == 0x80)
            --start;
        char32_t cp;
        const std::size_t len = Decode(p + start, end - start, cp);
        if (start + len != end) // not one whole character: a stray byte
            start = end - 1, cp = 0xFFFFFFFF;
        if (!IsTrimChar(cp))
            break;
        end = start;
    }
    return end;
}

// --- Command families -----------------------------------------------------------------

// The end of the next block of text from `from`: at most kChunk bytes, not cutting a
// character in two.
std::size_t BlockEnd(std::string_view text, std::size_t from) {
    std::size_t end = std::min(text.size(), from + kChunk);
    while (end < text.size() && end > from + 4 &&
           (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    return end;
}

// Letter case of one character outside ASCII, per UTF-16 unit (Unicode's simple
// mappings), which keeps the length: a character outside the basic plane (two units)
// is left alone. Returns the mapped code point.
char32_t MapCase(char32_t cp, bool upper) {
    const bool bmp = cp >= 0x80 && cp <= 0xFFFF && !(cp >= 0xD800 && cp <= 0xDFFF);
    if (!bmp)
        return cp;
    const auto unit = static_cast<char16_t>(cp);
    return upper ? casemap::Upper(unit) : casemap::Lower(unit);
}

std::size_t Utf8Length(char32_t cp) {
    return cp < 0x80 ? 1 : cp < 0x800 ? 2 : 3;
}

void ChangeCaseSlow(std::string_view block, bool upper, Output& out) {
    const auto* p = reinterpret_cast<const unsigned char*>(block.data());
    for (std::size_t i = 0; i < block.size();) {
        char32_t cp;
        const std::size_t len = Decode(p + i, block.size() - i, cp);
        const char32_t mapped = MapCase(cp, upper);
        if (cp < 0x80)
            out.put(static_cast<char>(upper ? ((cp >= 'a' && cp <= 'z') ? cp - 32 : cp)
                                            : ((cp >= 'A' && cp <= 'Z') ? cp + 32 : cp)));
        else if (mapped != cp)
            Encode(mapped, out);
        else
            out.append(block.substr(i, len));
        i += len;
    }
}

// Letter case, a block at a time: the block is copied, its ASCII letters mapped in one
// tight loop, and the few other characters patched in place; a block where a mapping
// changes a character's byte length is done again character by character.
bool ChangeCase(std::string_view text, bool upper, Output& out, Progress& progress) {
    const unsigned char first = upper ? 'a' : 'A';
    const int shift = upper ? -32 : 32;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = BlockEnd(text, at);
        const std::string_view block = text.substr(at, end - at);
        auto* dst = reinterpret_cast<unsigned char*>(out.extend(block.size()));
        const auto* src = reinterpret_cast<const unsigned char*>(block.data());
        unsigned char high = 0;
        for (std::size_t i = 0; i < block.size(); ++i) {
            const unsigned char c = src[i];
            high |= c;
            dst[i] = static_cast<unsigned char>(
                static_cast<unsigned char>(c - first) < 26 ? c + shift : c);
        }
        bool sameLength = true;
        if (high & 0x80) {
            for (std::size_t i = 0; i < block.size() && sameLength;) {
                if (src[i] < 0x80) {
                    i += utf8::AsciiPrefix(block.data() + i, block.data() + block.size());
                    continue;
                }
                char32_t cp;
                const std::size_t len = Decode(src + i, block.size() - i, cp);
                const char32_t mapped = MapCase(cp, upper);
                if (mapped != cp) {
                    if (Utf8Length(mapped) != len) {
                        sameLength = false;
                        break;
                    }
                    if (len == 2) {
                        dst[i] = static_cast<unsigned char>(0xC0 | (mapped >> 6));
                        dst[i + 1] = static_cast<unsigned char>(0x80 | (mapped & 0x3F));
                    } else {
                        dst[i] = static_cast<unsigned char>(0xE0 | (mapped >> 12));
                        dst[i + 1] = static_cast<unsigned char>(0x80 | ((mapped >> 6) & 0x3F));
                        dst[i + 2] = static_cast<unsigned char>(0x80 | (mapped & 0x3F));
                    }
                }
                i += len;
            }
        }
        if (!sameLength) {
            out.drop(block.size());
            ChangeCaseSlow(block, upper, out);
        }
        at = end;
        progress.at(at);
    }
    return out.finish();
}

// Sentence case: the start of the text and every character after ".", "!" or "?"
// begins a piece; a piece's first letter a-z is upper-cased, or its second when the
// first is a space. Nothing else changes. Blocks are copied whole and patched.
bool SentenceCase(std::string_view text, Output& out, Progress& progress) {
    bool delimiter[256] = {};
    delimiter[static_cast<unsigned char>('.')] = delimiter[static_cast<unsigned char>('!')] =
        delimiter[static_cast<unsigned char>('?')] = true;
    enum { Start, AfterSpace, Inside } state = Start;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t n = std::min(kChunk, text.size() - at);
        char* dst = out.extend(n);
        std::memcpy(dst, text.data() + at, n);
        for (std::size_t i = 0; i < n;) {
            if (state == Inside) {
                while (i < n && !delimiter[static_cast<unsigned char>(dst[i])])
                    ++i;
                if (i < n) {
                    state = Start;
                    ++i;
                }
                continue;
            }
            const char c = dst[i];
            if (state == Start && c == ' ') {
                state = AfterSpace;
            } else {
                if (c >= 'a' && c <= 'z')
                    dst[i] = static_cast<char>(c - 32);
                state = Inside;
            }
            if (delimiter[static_cast<unsigned char>(c)])
                state = Start;
            ++i;
        }
        at += n;
        progress.at(at);
    }
    return out.finish();
}

// Capitalize each word: a letter a-z after a space (U+0020) or U+0008, or at the
// start of the text, is upper-cased. Blocks are copied whole and patched.
bool CapitalizeWords(std::string_view text, Output& out, Progress& progress) {
    bool starts[256] = {};
    starts[static_cast<unsigned char>(' ')] = starts[static_cast<unsigned char>('\b')] = true;
    bool start = true;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t n = std::min(kChunk, text.size() - at);
        char* dst = out.extend(n);
        std::memcpy(dst, text.data() + at, n);
        for (std::size_t i = 0; i < n;) {
            if (!start) {
                while (i < n && !starts[static_cast<unsigned char>(dst[i])])
                    ++i;
                if (i < n) {
                    start = true;
                    ++i;
                }
                continue;
            }
            const char c = dst[i];
            if (c >= 'a' && c <= 'z')
                dst[i] = static_cast<char>(c - 32);
            start = starts[static_cast<unsigned char>(c)];
            ++i;
        }
        at += n;
        progress.at(at);
    }
    return out.finish();
}

// Line breaks: every line ending becomes one space, then two spaces become one in a
// single left-to-right pass. Runs of other bytes are copied whole.
bool RemoveLineBreaks(std::string_view text, Output& out, Progress& progress) {
    bool special[256] = {};
    special[static_cast<unsigned char>(' ')] = special[static_cast<unsigned char>('\r')] =
        special[static_cast<unsigned char>('\n')] = true;
    bool pendingSpace = false;
    const char* p = text.data();
    const std::size_t n = text.size();
    for (std::size_t i = 0; i < n;) {
        std::size_t run = i;
        while (run < n && !special[static_cast<unsigned char>(p[run])])
            ++run;
        if (run > i) {
            if (pendingSpace) {
                out.put(' ');
                pendingSpace = false;
            }
            out.append(text.substr(i, run - i));
            i = run;
            if (i >= n)
                break;
        }
        // A space, or a line ending that becomes one.
        if (p[i] == '\r' && i + 1 < n && p[i + 1] == '\n')
            ++i;
        ++i;
        if (pendingSpace) {
            out.put(' '); // the pair became one space
            pendingSpace = false;
        } else {
            pendingSpace = true;
        }
        if ((i & 0xFFFF) < 2)
            progress.at(i);
    }
    if (pendingSpace)
        out.put(' ');
    return out.finish();
}

// Empty lines: lines that are empty or hold only characters up to U+0020 go, then the
// whole text is trimmed. Trailing trim characters are held back until something
// follows them, so the text is trimmed while it streams.
bool RemoveEmptyLines(std::string_view text, Output& out, Progress& progress) {
    bool leading = true;
    std::string pending;
    ForEachLine(text, progress,
                [&](std::string_view content, std::string_view ending, std::int64_t) {
                    if (std::all_of(content.begin(), content.end(),
                                    [](char c) { return static_cast<unsigned char>(c) <= 0x20; }))
                        return;
                    std::string_view body = content;
                    if (leading) {
                        body.remove_prefix(TrimFront(body));
                        if (body.empty())
                            return; // only trim characters so far
                    }
                    const std::size_t keep = TrimBack(body);
                    if (keep == 0) {
                        pending.append(body);
                        pending.append(ending);
                        return;
                    }
                    leading = false;
                    out.append(pending);
                    pending.clear();
                    out.append(body.substr(0, keep));
                    pending.append(body.substr(keep));
                    pending.append(ending);
                });
    return out.finish();
}

bool IsBlank(char c) {
    return static_cast<unsigned char>(c) <= 0x20;
}

// The list marker of line `index`.
void AppendMarker(const TransformSpec& spec, std::int64_t index, Output& out) {
    switch (spec.command) {
    case TextCommand::BulletList:
        out.append("\xE2\x80\xA2 "); // U+2022 and a space
        return;
    case TextCommand::NumberList: {
        char digits[24];
        const auto r = std::to_chars(digits, digits + sizeof digits, index + 1);
        out.append(std::string_view(digits, static_cast<std::size_t>(r.ptr - digits)));
        break;
    }
    case TextCommand::UpperLetterList:
        out.put(static_cast<char>('A' + index % 26));
        break;
    default:
        out.put(static_cast<char>('a' + index % 26));
        break;
    }
    out.append(spec.text);
    out.put(' ');
}

// Line endings in a text, counted with memchr (a CR LF pair counts twice: this is for
// an estimate).
std::size_t CountBreakBytes(std::string_view text) {
    std::size_t n = 0;
    for (char c : {'\n', '\r'}) {
        for (const char* p = text.data();
             (p = static_cast<const char*>(
                  std::memchr(p, c, text.size() - static_cast<std::size_t>(p - text.data()))));
             ++p)
            ++n;
    }
    return n;
}

// The digits of the numbers 1 to n written one after the other.
std::uint64_t DigitsUpTo(std::uint64_t n) {
    std::uint64_t total = 0;
    std::uint64_t width = 1;
    for (std::uint64_t low = 1; low <= n; low *= 10, ++width)
        total += (std::min(n, low * 10 - 1) - low + 1) * width;
    return total;
}

// The bytes a command that adds to every line (and changes nothing else) adds to a
// text of `lines` lines (at least one); none for the other commands. It grows with
// `lines`, so more lines than the text has give an upper bound.
std::optional<std::uint64_t> AddedBytes(const TransformSpec& spec, std::uint64_t lines) {
    const std::uint64_t text = spec.text.size();
    switch (spec.command) {
    case TextCommand::AddLineBetween:
        return (lines - 1) * spec.lineEnd.size(); // after every line but the last
    case TextCommand::AddTextAtStart:
    case TextCommand::AddTextAtEnd:
        return lines * text;
    case TextCommand::BulletList:
        return lines * 4; // U+2022 and a space
    case TextCommand::NumberList:
        return DigitsUpTo(lines) + lines * (text + 1);
    case TextCommand::UpperLetterList:
    case TextCommand::LowerLetterList:
        return lines * (text + 2);
    default:
        return std::nullopt;
    }
}

bool PerLine(std::string_view text, const TransformSpec& spec, Output& out, Progress& progress) {
    ForEachLine(
        text, progress, [&](std::string_view content, std::string_view ending, std::int64_t index) {
            switch (spec.command) {
            case TextCommand::AddLineBetween:
                out.append(content);
                out.append(ending);
                if (!ending.empty())
                    out.append(spec.lineEnd);
                return;
            case TextCommand::AddTextAtStart:
                out.append(spec.text);
                out.append(content);
                break;
            case TextCommand::AddTextAtEnd:
                out.append(content);
                out.append(spec.text);
                break;
            case TextCommand::RemoveSpaces:
                for (std::size_t at = 0; at < content.size();) {
                    std::size_t space = content.find(' ', at);
                    if (space == std::string_view::npos)
                        space = content.size();
                    out.append(content.substr(at, space - at));
                    at = space + 1;
                }
                break;
            case TextCommand::TrimLeft:
                out.append(content.substr(
                    std::find_if_not(content.begin(), content.end(), IsBlank) - content.begin()));
                break;
            case TextCommand::TrimRight:
                out.append(content.substr(
                    0, content.size() -
                           static_cast<std::size_t>(
                               std::find_if_not(content.rbegin(), content.rend(), IsBlank) -
                               content.rbegin())));
                break;
            default: // the lists
                AppendMarker(spec, index, out);
                out.append(content);
                break;
            }
            out.append(ending);
        });
    return out.finish();
}

} // namespace

std::string_view TrimText(std::string_view text) {
    const std::size_t front = TrimFront(text);
    text.remove_prefix(front);
    return text.substr(0, TrimBack(text));
}

std::int64_t CountLines(std::string_view text) {
    // Every LF ends a line, and every CR not followed by an LF.
    std::int64_t lines = 1;
    const char* const end = text.data() + text.size();
    for (char c : {'\n', '\r'}) {
        for (const char* p = text.data();
             (p = static_cast<const char*>(std::memchr(p, c, static_cast<std::size_t>(end - p))));
             ++p) {
            if (c == '\n' || p + 1 == end || p[1] != '\n')
                ++lines;
        }
    }
    return lines;
}

bool ResultLargerThan(std::string_view text, const TransformSpec& spec, std::uint64_t limit) {
    // A text has at most one line more than it has bytes: most texts are found small
    // enough without counting their lines.
    const std::optional<std::uint64_t> most = AddedBytes(spec, text.size() + 1);
    if (!most || text.size() + *most <= limit)
        return false;
    const auto lines = static_cast<std::uint64_t>(CountLines(text));
    return text.size() + AddedBytes(spec, lines).value_or(0) > limit;
}

bool Transform(std::string_view text, const TransformSpec& spec, TextSink& out,
               const ProgressFn& progress) {
    Output o(text, out);
    Progress pr(progress, text.size());
    switch (spec.command) {
    case TextCommand::Lowercase:
    case TextCommand::Uppercase:
        return ChangeCase(text, spec.command == TextCommand::Uppercase, o, pr);
    case TextCommand::SentenceCase:
        return SentenceCase(text, o, pr);
    case TextCommand::CapitalizeWords:
        return CapitalizeWords(text, o, pr);
    case TextCommand::RemoveLineBreaks:
        return RemoveLineBreaks(text, o, pr);
    case TextCommand::RemoveEmptyLines:
        if (text.find_first_of("\r\n") == std::string_view::npos) { // one line: nothing at all
            o.append(text);
            return o.finish();
        }
        return RemoveEmptyLines(text, o, pr);
    case TextCommand::Trim:
        o.append(TrimText(text));
        return o.finish();
    case TextCommand::Clean:
        return o.finish();
    default:
        // A text that grows gets room for all of it at once, so the sink does not move
        // what it holds while it fills.
        if (text.size() >= kChunk) {
            const std::uint64_t growth = AddedBytes(spec, CountBreakBytes(text) + 1).value_or(0);
            if (growth > 0)
                out.Reserve(static_cast<std::size_t>(text.size() + growth));
        }
        return PerLine(text, spec, o, pr);
    }
}

} // namespace tavolin
