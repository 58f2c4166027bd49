/*
 * Sets up a newly created editor control with fixed gutter and margin colours, an 11-point
 * fixed-pitch font and UTF-8 encoding, then applies the user's four toggles. applyUserOptions
 * holds the part that is also reapplied to editors already open.
 */
#include "options/editoroptions.h"

#include "documents/vlsynedit.h"

#include <QFont>

namespace tavolin {

void configEditor(VLSynEdit& editor, const UserEditorOptions& options) {
    EditorColors colors;
    colors.GutterBG = QColor(247, 247, 247);
    colors.GutterFont = QColor(145, 145, 145);
    colors.MarginRight = QColor(255, 255, 255);
    editor.SetColors(colors);

    // Asked for by name; fontconfig falls back to a monospace font.
    QFont font(QStringLiteral("Consolas"));
    font.setStyleHint(QFont::Monospace);
    font.setFixedPitch(true);
    font.setPointSize(11);
    editor.SetFont(font);

    editor.SetEncodingName(QStringLiteral("UTF-8"));
    // This is the last step, so a new editor ends with the same option state that reapplying the
    // options gives an open one.
    applyUserOptions(editor, options);
}

void applyUserOptions(VLSynEdit& editor, const UserEditorOptions& options) {
    // wrapText chooses between the two wrap modes; the other three booleans pass straight through.
    editor.SetOptWrapMode(options.wrapText ? cWrapOn : cWrapOff);
    editor.SetOptCaretManyAllowed(options.multiCarets);
    editor.SetOptMinimapVisible(options.showMiniMap);
    editor.SetLineNumbersVisible(options.showLineNumbers);
}

} // namespace tavolin
