// The colours of the program's own drawing, as functions of the desktop's palette.
//
// A palette is dark when its window colour is darker than its window text colour.
// In a light palette every function returns the program's fixed colours unchanged:
// black text on white paper, the very light grey gutter with grey numbers, the light
// blue tool windows, the blue encoding link. In a dark palette it returns dark
// equivalents derived from the palette, and every text colour keeps a contrast of at
// least 4.5:1 (WCAG AA) against the colour it is drawn on.
//
// Decisions take the application's palette (QGuiApplication::palette()), never a
// widget's own, because the widgets that follow it set colours of their own.
#pragma once

#include <QColor>
#include <QList>
#include <QPalette>
#include <QString>
#include <functional>

class QWidget;

namespace tavolin {

// The contrast every text colour keeps against its background (WCAG AA).
inline constexpr double kMinTextContrast = 4.5;

// WCAG relative luminance (0 black .. 1 white) and contrast ratio (1 .. 21).
double RelativeLuminance(const QColor& colour);
double ContrastRatio(const QColor& a, const QColor& b);

// Whether the palette's window colour is darker than its window text colour.
bool IsDarkPalette(const QPalette& palette);

// a blended towards b by t (0 gives a, 1 gives b); the result is opaque.
QColor Mix(const QColor& a, const QColor& b, double t);

// The colour nearest to `colour` (blended towards white or black, whichever side
// reaches further from the background) with at least `ratio` contrast against an
// opaque background. Returns `colour` itself when it already has that contrast.
QColor WithContrast(const QColor& colour, const QColor& background, double ratio);

// The colours of the text area of a document.
struct EditorScheme {
    QColor paper;
    QColor text;
    QColor caret;
    QColor selectionBack;
    QColor selectionText;
    QColor gutterBack;
    QColor gutterText;
    QColor marginRight;
    QColor minimapPaper;
    QColor minimapText;
    QColor minimapFrameFill; // translucent, over the minimap's text
    QColor minimapFrameLine; // translucent
    QColor markerFill;       // the match highlight, drawn under the text
    int markerAlpha = 90;
    int markerOutlineAlpha = 200;
    bool operator==(const EditorScheme&) const = default;
};

// The fixed colours of the text area for a light palette: the gutter and the right
// margin as configured, black on white, a black caret, the palette's selection.
struct FixedEditorColors {
    QColor gutterBack{247, 247, 247};
    QColor gutterText{145, 145, 145};
    QColor marginRight{255, 255, 255};
};

// The text area's colours for the palette: the fixed ones when it is light.
EditorScheme EditorSchemeFor(const QPalette& palette, const FixedEditorColors& fixed);

// The status line: its background, its text and the encoding link.
struct StatusColors {
    QColor panel;
    QColor text;
    QColor link;
    QColor linkHover;
    bool operator==(const StatusColors&) const = default;
};
StatusColors StatusColorsFor(const QPalette& palette);

// A link in a dialog (the about box): its colour against the dialog's window colour.
QColor DialogLinkColor(const QPalette& palette);

// The tool windows (find, insert text): their background, their text, and the
// colour of the find window's match count.
struct ToolWindowColors {
    QColor window;
    QColor text;
    QColor count;
    bool operator==(const ToolWindowColors&) const = default;
};
ToolWindowColors ToolWindowColorsFor(const QPalette& palette);

// The input box: the band behind the prompt, the line under it, the prompt.
struct PromptColors {
    QColor band;
    QColor line;
    QColor text;
    bool operator==(const PromptColors&) const = default;
};
PromptColors PromptColorsFor(const QPalette& palette);

// The colour replacements that make the program's SVG icons legible on the palette's
// ribbon: pairs of an attribute with its value as the drawings write it
// (`stroke="#3b4452"`) and its replacement. Empty for a light palette.
struct IconRecolor {
    QString from;
    QString to;
};
QList<IconRecolor> IconRecolorsFor(const QPalette& palette);

// The background the ribbon's panes are drawn on.
QColor RibbonPaneBackground(const QPalette& palette);

// Calls `apply` now and again at once whenever the application's palette changes, for
// as long as the widget lives, whether the widget is shown or not. A change that
// `apply` itself makes does not call it again.
void FollowPalette(QWidget* widget, std::function<void()> apply);

// Follows the application's palette with a tool window's (Find, Insert) background and
// text colours; `more` then applies what else the window takes from those colours.
void FollowToolWindowColors(QWidget* window,
                            std::function<void(const ToolWindowColors&)> more = {});

} // namespace tavolin
