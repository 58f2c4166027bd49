// QScintilla is built without lexers: nothing needs linking in.
#include <Scintilla.h>

int Scintilla_LinkLexers() {
    return 1;
}
