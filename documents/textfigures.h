// Counts of the two byte patterns that make the editor's UTF-16 length differ from
// QScintilla's UTF-16 line index: a CR LF pair is one line break (two units in the
// index) and a lone surrogate's 3-byte form is one unit (three in the index). With
// them the number of CR bytes, which tells the kinds of line endings apart.
#pragma once

#include <QtGlobal>
#include <string_view>

namespace tavolin {

struct ByteFigures {
    qint64 crlf = 0;
    qint64 surrogates = 0;
    qint64 cr = 0; // every CR, alone or before an LF

    ByteFigures& operator+=(const ByteFigures& o) {
        crlf += o.crlf;
        surrogates += o.surrogates;
        cr += o.cr;
        return *this;
    }
    ByteFigures& operator-=(const ByteFigures& o) {
        crlf -= o.crlf;
        surrogates -= o.surrogates;
        cr -= o.cr;
        return *this;
    }
    bool operator==(const ByteFigures&) const = default;
};

// Counts the patterns in a byte range fed as consecutive chunks; a pattern may
// straddle two chunks.
class FigureScanner {
public:
    void Feed(std::string_view chunk);
    const ByteFigures& Result() const { return figures_; }

private:
    ByteFigures figures_;
    unsigned char tail_[2] = {0, 0}; // the last bytes fed, oldest first
    int tailLen_ = 0;
};

ByteFigures CountFigures(std::string_view bytes);

} // namespace tavolin
