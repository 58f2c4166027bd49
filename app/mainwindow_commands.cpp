// The text commands of the "Text", "Bullets" and "Remove" menus, "Clean document" and
// "Repeat text". The work is done by the transformations in commands/; the handlers
// here ask, run them on the active document and refresh the window.
#include "app/mainwindow.h"
#include "commands/insertwindow.h"
#include "commands/repeat.h"
#include "documents/loadersink.h"
#include "documents/vlsynedit.h"

#include <QMenu>
#include <optional>

namespace tavolin {

namespace {

struct MenuCommand {
    const char* caption;
    TextCommand command;
};

constexpr MenuCommand kMenuCommands[] = {
    {"lowercase", TextCommand::Lowercase},
    {"UPPERCASE", TextCommand::Uppercase},
    {"Sentence case.", TextCommand::SentenceCase},
    {"Capitalize Each Word", TextCommand::CapitalizeWords},
    {"Add line between", TextCommand::AddLineBetween},
    {"Add text at beginning", TextCommand::AddTextAtStart},
    {"Add text at the end", TextCommand::AddTextAtEnd},
    {"All spaces", TextCommand::RemoveSpaces},
    {"Line breaks", TextCommand::RemoveLineBreaks},
    {"Empty lines", TextCommand::RemoveEmptyLines},
    {"Trim", TextCommand::Trim},
    {"Trim left", TextCommand::TrimLeft},
    {"Trim right", TextCommand::TrimRight},
    {"Bulleted list", TextCommand::BulletList},
    {"Numered list", TextCommand::NumberList},
    {"Alphabet list (uppercase)", TextCommand::UpperLetterList},
    {"Alphabet list (lowercase)", TextCommand::LowerLetterList},
};

// What a command asks before it runs, and the answer it starts with.
struct Question {
    TextPrompt prompt;
    QString initial;
};

std::optional<Question> QuestionFor(TextCommand command) {
    const QString textPrompt = QStringLiteral("Text to insert:");
    const QString symbolPrompt = QStringLiteral("Symbol: \")\", \"-\", \".\"");
    switch (command) {
    case TextCommand::AddTextAtStart:
        return Question{{QStringLiteral("Add text at the beginning of each line"), textPrompt, 0},
                        {}};
    case TextCommand::AddTextAtEnd:
        return Question{{QStringLiteral("Add text at the end of each line"), textPrompt, 0}, {}};
    case TextCommand::NumberList:
        return Question{{QStringLiteral("Number symbol after the number"), symbolPrompt, 1},
                        QStringLiteral(")")};
    case TextCommand::UpperLetterList:
    case TextCommand::LowerLetterList:
        return Question{{QStringLiteral("Number symbol after the char"), symbolPrompt, 1},
                        QStringLiteral(")")};
    default:
        return std::nullopt;
    }
}

// What the user is told of a failed edit (a result too large for a document, memory
// running out, another file error).
QString FailureText(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const FileTooLargeError&) {
        return TooLargeMessage();
    } catch (const std::bad_alloc&) {
        return NoMemoryMessage();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    }
}

// Runs an edit of the document; the failure in the program's words, nothing when it
// succeeded.
template <class Edit> std::optional<QString> EditFailure(Edit edit) {
    try {
        edit();
    } catch (const FileError&) {
        return FailureText(std::current_exception());
    } catch (const std::bad_alloc&) {
        return NoMemoryMessage();
    }
    return std::nullopt;
}
} // namespace

void TfMain::buildTextCommands() {
    fInsert = new TfInsert(this);
    for (QMenu* menu : {mnCase, mnBullets, mnRemove}) {
        for (QAction* a : menu->actions()) {
            for (const MenuCommand& m : kMenuCommands) {
                if (a->objectName() == QLatin1String(m.caption))
                    connect(a, &QAction::triggered, this,
                            [this, c = m.command] { RunTextCommand(c); });
            }
        }
    }
    for (QAction* a : mnCase->actions())
        if (a->objectName() == QLatin1String("Repeat text"))
            connect(a, &QAction::triggered, this, &TfMain::repeatTextClicked);
    connect(clean->actions().first(), &QAction::triggered, this, &TfMain::cleanDocumentClicked);
}

bool TfMain::RunTextCommand(TextCommand command) {
    VLSynEdit* ed = ActiveEditor();
    if (!ed)
        return false;
    TransformSpec spec{command, {}, LineEndBytes(ed->Encoding().DefaultLineEnd)};
    if (const std::optional<Question> q = QuestionFor(command)) {
        const std::optional<QString> answer = dialogs_->askText(this, q->prompt, q->initial);
        if (!answer)
            return false;
        spec.text = answer->toStdString();
    }
    // A result that cannot fit is refused before anything is built or let go.
    if (ResultLargerThan(ed->TextBytes(), spec, kMaxDocumentBytes)) {
        showError(kAppTitle, TooLargeMessage());
        return false;
    }
    // A large text is rewritten as long work: the window goes on, and the rest
    // follows when it is done.
    auto result = std::make_shared<std::optional<bool>>();
    ed->StartRewrite(
        [spec](std::string_view text, TextSink& out, const ProgressFn& progress) {
            return Transform(text, spec, out, progress);
        },
        0,
        [this, ed, command, result](const JobOutcome& outcome, bool changed) {
            *result = changed;
            if (outcome.error)
                showError(kAppTitle, FailureText(outcome.error));
            if (!changed)
                return;
            // The document shows as modified, as after typing; emptying it does not.
            if (command != TextCommand::Clean)
                ed->MarkChanged();
            ed->Update();
            UpdateStatus();
            ed->SetFocus();
        });
    return result->value_or(true);
}

void TfMain::cleanDocumentClicked() {
    RunTextCommand(TextCommand::Clean);
}

void TfMain::repeatTextClicked() {
    if (!fInsert->HandlersBound) {
        fInsert->HandlersBound = true;
        connect(fInsert, &TfInsert::insertRequested, this, &TfMain::insertRepeatedText,
                Qt::UniqueConnection);
    }
    fInsert->ShowBesideOwner();
}

void TfMain::insertRepeatedText() {
    VLSynEdit* ed = ActiveEditor();
    if (!ed)
        return;
    if (const std::optional<QString> failure =
            EditFailure([&] { ed->InsertAtCaret(fInsert->RepeatedText()); })) {
        showError(kAppTitle, *failure);
        return;
    }
    UpdateStatus();
    activateWindow();
    ed->SetFocus();
}

} // namespace tavolin
