// The user's editor options for the current run and the fixed configuration every
// new editor gets.
#pragma once

namespace tavolin {

class VLSynEdit;

struct UserEditorOptions {
    bool wrapText = false;
    bool multiCarets = false;
    bool showMiniMap = false;
    bool showLineNumbers = false;
    bool operator==(const UserEditorOptions&) const = default;
};

// Applies the fixed configuration and the user's options to a new editor, and sets
// its encoding to "UTF-8".
void configEditor(VLSynEdit& editor, const UserEditorOptions& options);

// Applies the user's options to an open editor (the options dialog's confirm step).
void applyUserOptions(VLSynEdit& editor, const UserEditorOptions& options);

} // namespace tavolin
