// VLSynEdit: the fixed configuration, the options, fonts, zoom, margins and painting.
#include "documents/minimap.h"
#include "documents/vlsynedit.h"
#include "documents/vlsynedit_p.h"

#include <QGuiApplication>
#include <QScrollBar>
#include <Qsci/qscicommand.h>
#include <Qsci/qscicommandset.h>
#include <algorithm>

namespace tavolin {

namespace {

// Packs the colour with red in the low byte, as Scintilla's colour arguments take it: (255, 128,
// 0) gives 0x0080FF.
long ColorRef(const QColor& c) {
    return (c.blue() << 16) | (c.green() << 8) | c.red();
}

// Counts decimal digits: 0 to 9 give 1 and 1234 gives 4. Zero and negative values give 1.
int DigitsOf(int n) {
    int digits = 1;
    while (n >= 10) {
        n /= 10;
        ++digits;
    }
    return digits;
}

} // namespace

void VLSynEdit::Impl::configure() {
    // The QScintilla defaults this program does not want.
    sci(SCI_SETMODEVENTMASK, SC_MOD_INSERTTEXT | SC_MOD_DELETETEXT | SC_MOD_BEFOREINSERT |
                                 SC_MOD_BEFOREDELETE | SC_PERFORMED_USER | SC_PERFORMED_UNDO |
                                 SC_PERFORMED_REDO | SC_MULTISTEPUNDOREDO | SC_LASTSTEPINUNDOREDO |
                                 SC_MULTILINEUNDOREDO);
    sci(SCI_ANNOTATIONSETVISIBLE, ANNOTATION_HIDDEN);
    // Scroll width tracking starts from 1 pixel, so the horizontal range grows to the widest line
    // drawn.
    sci(SCI_SETSCROLLWIDTHTRACKING, 1);
    sci(SCI_SETSCROLLWIDTH, 1);
    sci(SCI_SETMOUSESELECTIONRECTANGULARSWITCH, 0);
    sci(SCI_SETPASTECONVERTENDINGS, 1);
    // With several carets, a paste goes to each one and typing goes to every selection. Multiple
    // selection itself stays off until SetOptCaretManyAllowed turns it on.
    sci(SCI_SETMULTIPASTE, SC_MULTIPASTE_EACH);
    sci(SCI_SETADDITIONALSELECTIONTYPING, 1);
    sci(SCI_SETMULTIPLESELECTION, 0);
    // Zoom is OptScaleFont's alone: QScintilla's own zoom keys are taken away.
    for (QsciCommand::Command zoom : {QsciCommand::ZoomIn, QsciCommand::ZoomOut}) {
        if (QsciCommand* cmd = q->standardCommands()->find(zoom)) {
            cmd->setKey(0);
            cmd->setAlternateKey(0);
        }
    }
    q->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    q->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);

    // Gutter: line numbers, then an empty 5-pixel spacer; no symbol or fold columns.
    sci(SCI_SETMARGINTYPEN, kNumberMargin, SC_MARGIN_NUMBER);
    sci(SCI_SETMARGINTYPEN, kSpacerMargin, SC_MARGIN_COLOUR);
    sci(SCI_SETMARGINMASKN, kSpacerMargin, 0);
    sci(SCI_SETMARGINWIDTHN, kSpacerMargin, kSpacerWidth);
    // Every margin after the spacer, up to the fifth, gets width 0, so only the number margin and
    // the spacer show.
    for (int m = kSpacerMargin + 1; m < 5; ++m) // QScintilla has five margins
        sci(SCI_SETMARGINWIDTHN, static_cast<std::uintptr_t>(m), 0);

    // The match highlight (its colours follow the palette, in applyColors).
    sci(SCI_INDICSETSTYLE, kMarkerIndicator, INDIC_ROUNDBOX);
    // The indicator is drawn under the text, so a highlighted match stays readable.
    sci(SCI_INDICSETUNDER, kMarkerIndicator, 1);

    // The right margin line.
    sci(SCI_SETEDGEMODE, EDGE_LINE);
    // The edge column starts from marginRight, and SetOptMarginRight moves it later.
    sci(SCI_SETEDGECOLUMN, static_cast<std::uintptr_t>(marginRight));

    applyFont();
    applyPolicy(false);
}

void VLSynEdit::Impl::applyFont() {
    const QFont& f = q->font_;
    const QByteArray name = f.family().toUtf8();
    // Qt reports a point size of -1 for a font sized in pixels, so 11 points is used then.
    const qreal points = f.pointSizeF() > 0 ? f.pointSizeF() : 11.0;
    // Font size = base size x percent / 100, in hundredths of a point.
    const long size = std::max<long>(100, qRound(points * q->scale_));
    sciPtr(SCI_STYLESETFONT, STYLE_DEFAULT, name.constData());
    sci(SCI_STYLESETSIZEFRACTIONAL, STYLE_DEFAULT, size);
    sci(SCI_STYLESETBOLD, STYLE_DEFAULT, f.bold());
    sci(SCI_STYLESETITALIC, STYLE_DEFAULT, f.italic());
    // applyColors runs after the font is set, because its SCI_STYLECLEARALL copies the whole
    // default style, font included, to every style. The number margin is then measured again in
    // the new font.
    applyColors();
    updateNumberMargin(true);
    if (minimap)
        minimap->SetFontFamily(f.family());
}

void VLSynEdit::Impl::applyColors() {
    const EditorColors& c = q->colors_;
    const EditorScheme s =
        EditorSchemeFor(QGuiApplication::palette(), {c.GutterBG, c.GutterFont, c.MarginRight});
    q->scheme_ = s;
    // Every style takes the default's colours (the blobs of control characters and
    // undecodable bytes are drawn in them too); then the gutter's own.
    sci(SCI_STYLESETFORE, STYLE_DEFAULT, ColorRef(s.text));
    sci(SCI_STYLESETBACK, STYLE_DEFAULT, ColorRef(s.paper));
    // SCI_STYLECLEARALL resets every style to the default, the line-number style too, so the
    // gutter's colours are set only after it.
    sci(SCI_STYLECLEARALL);
    // QScintilla keeps its own copy of the colours for when the editor is disabled.
    q->setColor(s.text);
    q->setPaper(s.paper);
    q->setCaretForegroundColor(s.caret);
    q->setSelectionBackgroundColor(s.selectionBack);
    q->setSelectionForegroundColor(s.selectionText);
    sci(SCI_STYLESETFORE, STYLE_LINENUMBER, ColorRef(s.gutterText));
    sci(SCI_STYLESETBACK, STYLE_LINENUMBER, ColorRef(s.gutterBack));
    sci(SCI_SETMARGINBACKN, kSpacerMargin, ColorRef(s.gutterBack));
    sci(SCI_SETEDGECOLOUR, static_cast<std::uintptr_t>(ColorRef(s.marginRight)));
    sci(SCI_INDICSETFORE, kMarkerIndicator, ColorRef(s.markerFill));
    sci(SCI_INDICSETALPHA, kMarkerIndicator, s.markerAlpha);
    sci(SCI_INDICSETOUTLINEALPHA, kMarkerIndicator, s.markerOutlineAlpha);
    if (minimap)
        minimap->SetScheme(s);
}

void VLSynEdit::Impl::updateNumberMargin(bool force) {
    const int digits = std::max(2, DigitsOf(lineCount()));
    // Without force the margin is measured again only when the digit count changes, as when the
    // text grows from 999 to 1000 lines.
    if (!force && digits == numberDigits)
        return;
    numberDigits = digits;
    int width = 0;
    if (lineNumbers) {
        // One digit more than the count is measured, then 4 pixels are added: 950 lines give 3
        // digits, so "9999" is measured. When line numbers are hidden the width is 0, but
        // numberDigits still follows the line count.
        const QByteArray sample(digits + 1, '9');
        width = static_cast<int>(sciPtr(SCI_TEXTWIDTH, STYLE_LINENUMBER, sample.constData())) + 4;
    }
    sci(SCI_SETMARGINWIDTHN, kNumberMargin, static_cast<std::intptr_t>(width));
}

void VLSynEdit::Impl::applyPolicy(bool margins) {
    // GoToPosition keeps 5 lines and 5 columns in view around the caret; otherwise
    // the caret is only kept visible.
    if (margins) {
        // This is the width of a "0" in the default style, so the horizontal slop is five
        // characters of the current font.
        const long charWidth = sciPtr(SCI_TEXTWIDTH, STYLE_DEFAULT, "0");
        sci(SCI_SETYCARETPOLICY, CARET_SLOP | CARET_STRICT | CARET_EVEN, 5);
        sci(SCI_SETXCARETPOLICY, CARET_SLOP | CARET_STRICT | CARET_EVEN, 5 * charWidth);
    } else {
        // Without margins, the vertical slop is 0 lines and the horizontal slop is 50 pixels, and
        // neither is strict.
        sci(SCI_SETYCARETPOLICY, CARET_EVEN, 0);
        sci(SCI_SETXCARETPOLICY, CARET_SLOP | CARET_EVEN, 50);
    }
}

void VLSynEdit::Impl::layoutMinimap() {
    if (!minimap)
        return;
    const bool show = minimapVisible;
    const int width = show ? Minimap::kWidth : 0;
    const QMargins now = q->viewportMargins();
    // The minimap's width is reserved as a right viewport margin, which is set only when it
    // differs from the current one.
    if (now.right() != width)
        q->setViewportMargins(0, 0, width, 0);
    if (show) {
        const QRect vp = q->viewport()->geometry();
        // QRect::right() is inclusive, so the minimap starts one pixel past the viewport.
        minimap->setGeometry(vp.right() + 1, vp.top(), Minimap::kWidth, vp.height());
        minimap->show();
        minimap->FollowEditor();
    } else {
        minimap->hide();
    }
}

// --- Options -----------------------------------------------------------------------------

void VLSynEdit::SetOptScaleFont(int percent) {
    // A zero or negative percent falls back to 100.
    scale_ = percent <= 0 ? 100 : percent;
    d->applyFont();
}

TATWrapMode VLSynEdit::OptWrapMode() const {
    return d->wrap ? cWrapOn : cWrapOff;
}

void VLSynEdit::SetOptWrapMode(TATWrapMode mode) {
    d->wrap = mode == cWrapOn;
    d->sci(SCI_SETWRAPMODE, d->wrap ? SC_WRAP_WORD : SC_WRAP_NONE);
}

bool VLSynEdit::OptMinimapVisible() const {
    return d->minimapVisible;
}

void VLSynEdit::SetOptMinimapVisible(bool on) {
    d->minimapVisible = on;
    // The minimap is created once, on its first showing, and is kept when hidden. It is handed the
    // current scheme and font here because applyColors and applyFont skip it while it does not
    // exist.
    if (on && !d->minimap) {
        d->minimap = new Minimap(this);
        d->minimap->SetScheme(scheme_);
        d->minimap->SetFontFamily(font_.family());
    }
    d->layoutMinimap();
}

Minimap* VLSynEdit::MinimapView() const {
    // A hidden minimap is reported as null, even when it exists.
    return d->minimapVisible ? d->minimap : nullptr;
}

bool VLSynEdit::OptCaretManyAllowed() const {
    return d->manyCarets;
}

void VLSynEdit::SetOptCaretManyAllowed(bool on) {
    EditScope scope(*d);
    d->manyCarets = on;
    d->sci(SCI_SETMULTIPLESELECTION, on);
    // Turning several carets off collapses them to the first selection in sorted order.
    if (!on && d->sci(SCI_GETSELECTIONS) > 1) {
        // Keep the first caret only.
        const Impl::Sel first = d->sortedSelection(0);
        d->sci(SCI_SETSELECTION, static_cast<std::uintptr_t>(first.caret), first.anchor);
    }
}

bool VLSynEdit::LineNumbersVisible() const {
    return d->lineNumbers;
}

void VLSynEdit::SetLineNumbersVisible(bool on) {
    d->lineNumbers = on;
    // The update is forced because the digit count has not changed, yet the width must go to or
    // from 0.
    d->updateNumberMargin(true);
}

int VLSynEdit::OptMarginRight() const {
    return d->marginRight;
}

void VLSynEdit::SetOptMarginRight(int column) {
    d->marginRight = std::max(0, column);
    d->sci(SCI_SETEDGECOLUMN, static_cast<std::uintptr_t>(d->marginRight));
}

void VLSynEdit::SetColors(const EditorColors& colors) {
    colors_ = colors;
    d->applyColors();
}

void VLSynEdit::SetFont(const QFont& font) {
    font_ = font;
    d->applyFont();
}

// --- Painting ----------------------------------------------------------------------------

void VLSynEdit::Update(bool rewrap) {
    if (rewrap && d->wrap) {
        // Setting the same wrap mode again is ignored; switch it off and on.
        d->sci(SCI_SETWRAPMODE, SC_WRAP_NONE);
        d->sci(SCI_SETWRAPMODE, SC_WRAP_WORD);
    }
    viewport()->update();
    if (d->minimap)
        d->minimap->viewport()->update();
}

void VLSynEdit::BeginUpdate() {
    // Calls nest, and only the outermost BeginUpdate turns painting off: Begin, Begin, End leaves
    // the depth at 1 with painting still off.
    if (d->updateDepth++ == 0)
        setUpdatesEnabled(false);
}

void VLSynEdit::EndUpdate() {
    // An EndUpdate with no matching BeginUpdate is ignored, so the depth never drops below 0.
    if (d->updateDepth == 0)
        return;
    if (--d->updateDepth == 0) {
        setUpdatesEnabled(true);
        // This final repaint does not rewrap.
        Update();
    }
}

int VLSynEdit::UpdateDepth() const {
    return d->updateDepth;
}

void VLSynEdit::SetFocus() {
    setFocus(Qt::OtherFocusReason);
}

} // namespace tavolin
