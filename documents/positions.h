// Position types of the editor contract. Columns count UTF-16 code units; QScintilla
// speaks UTF-8 byte offsets. Each kind has its own type so they cannot be mixed up.
#pragma once

#include <compare>

namespace tavolin {

// A 0-based line index.
struct LineIndex {
    int value = 0;
    constexpr LineIndex() = default;
    constexpr explicit LineIndex(int v) : value(v) {}
    constexpr auto operator<=>(const LineIndex&) const = default;
};

// A 0-based column in UTF-16 code units within a line.
struct Utf16Column {
    int value = 0;
    constexpr Utf16Column() = default;
    constexpr explicit Utf16Column(int v) : value(v) {}
    constexpr auto operator<=>(const Utf16Column&) const = default;
};

// A byte offset into the editor's UTF-8 text (QScintilla's position).
struct BytePos {
    int value = 0;
    constexpr BytePos() = default;
    constexpr explicit BytePos(int v) : value(v) {}
    constexpr auto operator<=>(const BytePos&) const = default;
};

// A position of the editor contract: (column, line), both from 0.
struct TextPoint {
    Utf16Column column;
    LineIndex line;
    constexpr TextPoint() = default;
    constexpr TextPoint(int col, int ln) : column(col), line(ln) {}
    constexpr TextPoint(Utf16Column col, LineIndex ln) : column(col), line(ln) {}
    // Ordered by line, then column.
    constexpr auto operator<=>(const TextPoint& o) const {
        if (auto c = line <=> o.line; c != 0)
            return c;
        return column <=> o.column;
    }
    constexpr bool operator==(const TextPoint&) const = default;
};

} // namespace tavolin
