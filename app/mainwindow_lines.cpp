// The "Lines" menu (sort, reverse, remove duplicate lines and their two options) and
// the line-ending field of the status line with its menu. The work is done by the
// functions of commands/lines.h; the handlers here run them on the active document,
// restore the selection and refresh the window.
#include "app/linklabel.h"
#include "app/mainwindow.h"
#include "app/ribbon.h"
#include "app/statusline.h"
#include "commands/lines.h"
#include "commands/repeat.h"
#include "documents/loadersink.h"
#include "documents/vlsynedit.h"
#include "theme/colors.h"

#include <QAction>
#include <QCursor>
#include <QFrame>
#include <QMenu>
#include <QMouseEvent>
#include <functional>
#include <optional>

namespace tavolin {

namespace {

// Pairs each menu caption with its command; the caption is also the action's object name.
struct LineMenuCommand {
    const char* caption;
    LineCommand command;
};

// The menu shows these in this order. The separator goes in before Reverse, so the four sort
// commands form the first group and Reverse and Remove duplicate lines form the second.
constexpr LineMenuCommand kLineCommands[] = {
    {"Sort lines A to Z", LineCommand::SortAToZ},
    {"Sort lines Z to A", LineCommand::SortZToA},
    {"Sort lines by number", LineCommand::SortByNumber},
    {"Sort lines by length", LineCommand::SortByLength},
    {"Reverse lines", LineCommand::Reverse},
    {"Remove duplicate lines", LineCommand::RemoveDuplicates},
};

// One line-ending style, with the short name used in the field and in the count items, and the
// caption of its convert command.
struct LineEndItem {
    TATLineEnds end;
    const char* name;    // as the status line shows it
    const char* convert; // the menu item
};

// The order matters elsewhere. aboutToShow fills the count items from counts taken in the order
// crlf, lf, cr, and index i of this table names item i. The menu is three count items, a
// separator, then the three convert commands, so the first convert command is at index 4.
constexpr LineEndItem kLineEnds[] = {
    {cEndWin, "CR LF", "Convert to CR LF"},
    {cEndUnix, "LF", "Convert to LF"},
    {cEndMac, "CR", "Convert to CR"},
};

// CountText("LF", 1) gives "LF: 1 line". A count of 0 or 2 takes the plural, as in "CR: 0 lines".
QString CountText(const char* name, std::int64_t count) {
    return QStringLiteral("%1: %2 %3")
        .arg(QLatin1String(name), QString::number(count),
             count == 1 ? QStringLiteral("line") : QStringLiteral("lines"));
}

// Runs a rewrite of the document; the failure in the program's words, or nothing
// when it succeeded or was cancelled.
template <class Edit> std::optional<QString> RewriteFailure(Edit edit) {
    // Cancelling counts as no failure. A FileError gives its own text, a bad_alloc gives the
    // program's out-of-memory message, and any other exception passes on to the caller.
    try {
        edit();
    } catch (const LineWorkCancelled&) {
    } catch (const FileError& e) {
        return QString::fromUtf8(e.what());
    } catch (const std::bad_alloc&) {
        return NoMemoryMessage();
    }
    return std::nullopt;
}

// Opens the field's menu on a click.
class LineEndFieldInput : public QObject {
public:
    LineEndFieldInput(QObject* parent, std::function<void(bool atPointer)> open)
        : QObject(parent), open_(std::move(open)) {}
    // A left or right button release opens the menu at the pointer. Returning true stops the label
    // from handling that release itself; other buttons and events go on as usual.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::MouseButtonRelease) {
            const auto* me = static_cast<QMouseEvent*>(event);
            if (me->button() == Qt::LeftButton || me->button() == Qt::RightButton) {
                open_(true);
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void(bool)> open_;
};

// Any style that matches none of the three entries, such as a mix of endings, shows as "Mixed".
QString LineEndLabel(TATLineEnds style) {
    for (const LineEndItem& i : kLineEnds)
        if (i.end == style)
            return QLatin1String(i.name);
    return QStringLiteral("Mixed");
}

} // namespace

void TfMain::buildLineTools() {
    // The menu of "Lines": its commands, then the two options kept for the run.
    mnLines = new QMenu(this);
    mnLines->setObjectName(QStringLiteral("mnLines"));
    for (const LineMenuCommand& m : kLineCommands) {
        if (m.command == LineCommand::Reverse)
            mnLines->addSeparator();
        QAction* a = mnLines->addAction(QString::fromUtf8(m.caption));
        a->setObjectName(QString::fromUtf8(m.caption));
        // The command is captured by value, so each action keeps its own.
        connect(a, &QAction::triggered, this, [this, c = m.command] { RunLineTool(c); });
    }
    mnLines->addSeparator();
    // Takes a pointer to a member of LineSortOptions. The item starts checked or not from the
    // current value in lineSortOptions, and each toggle writes straight back to that same member,
    // which RunLineTool then reads.
    auto option = [this](const char* caption, bool LineSortOptions::*field) {
        QAction* a = mnLines->addAction(QString::fromUtf8(caption));
        a->setObjectName(QString::fromUtf8(caption));
        a->setCheckable(true);
        a->setChecked(lineSortOptions.*field);
        connect(a, &QAction::toggled, this,
                [this, field](bool on) { lineSortOptions.*field = on; });
    };
    option("Ignore case", &LineSortOptions::ignoreCase);
    option("Locale order", &LineSortOptions::localeOrder);
    // The ribbon button opens this menu as a drop-down.
    RibbonButton* lines = button(QStringLiteral("linesButton"));
    lines->setRibbonMenu(mnLines);
    lines->setKind(RibbonButton::Kind::DropDown);

    // The line-ending field, beside the encoding link, and its menu.
    auto* link = new LinkLabel(QStringLiteral("CR LF"), statusPanel);
    // The field starts as "CR LF". UpdateLineEndLabel replaces that text with the active
    // document's style.
    lblLineEnd = link;
    lblLineEnd->setObjectName(QStringLiteral("lblLineEnd"));
    lblLineEnd->setCursor(Qt::PointingHandCursor);
    lblLineEnd->setAccessibleDescription(QStringLiteral("Line ends"));
    statusLine->addField(lblLineEnd);
    statusLine->setFieldShown(lblLineEnd, true);
    FollowPalette(statusPanel, [this] { ApplyStatusColors(statusPanel, lblLineEnd); });

    mnuLineEnd = new QMenu(this);
    mnuLineEnd->setObjectName(QStringLiteral("mnuLineEnd"));
    for (const LineEndItem& i : kLineEnds) {
        // The count items only report and cannot be chosen. Each starts at 0 and is refilled every
        // time the menu is about to show.
        QAction* count = mnuLineEnd->addAction(CountText(i.name, 0));
        count->setObjectName(QStringLiteral("count ") + QLatin1String(i.name));
        count->setEnabled(false);
    }
    mnuLineEnd->addSeparator();
    for (const LineEndItem& i : kLineEnds) {
        QAction* a = mnuLineEnd->addAction(QString::fromUtf8(i.convert));
        a->setObjectName(QString::fromUtf8(i.convert));
        connect(a, &QAction::triggered, this, [this, end = i.end] { ConvertLineEndsTo(end); });
    }
    // With no active editor, the counts are value-initialized, and the three items show those
    // instead of a document's counts.
    connect(mnuLineEnd, &QMenu::aboutToShow, this, [this] {
        const VLSynEdit* ed = ActiveEditor();
        const LineEndCounts counts = ed ? ed->LineEnds() : LineEndCounts{};
        const std::int64_t values[] = {counts.crlf, counts.lf, counts.cr};
        const QList<QAction*> items = mnuLineEnd->actions();
        for (int i = 0; i < 3; ++i)
            items[i]->setText(CountText(kLineEnds[i].name, values[i]));
    });
    // From the pointer, the menu opens at the cursor. From the keyboard, it opens above the field:
    // it is shifted up by the menu's own height hint, so its bottom meets the field's top-left
    // corner.
    auto open = [this](bool atPointer) {
        const QPoint at =
            atPointer ? QCursor::pos()
                      : lblLineEnd->mapToGlobal(QPoint(0, -mnuLineEnd->sizeHint().height()));
        mnuLineEnd->popup(at);
        // From the keyboard, the first command is the active item.
        if (!atPointer)
            mnuLineEnd->setActiveAction(mnuLineEnd->actions().value(4));
    };
    // The link's pressed signal opens the menu the keyboard way. Mouse clicks reach the event
    // filter below instead.
    connect(link, &LinkLabel::pressed, this, [open] { open(false); });
    // The filter is a child of the field, so it lives exactly as long as the field does.
    lblLineEnd->installEventFilter(new LineEndFieldInput(lblLineEnd, open));
    // The keyboard's way to the menu from anywhere in the window.
    auto* key = new QAction(this);
    key->setObjectName(QStringLiteral("lineEndAct"));
    key->setShortcut(QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_E));
    key->setShortcutContext(Qt::WindowShortcut);
    connect(key, &QAction::triggered, this, [open] { open(false); });
    addAction(key);
}

// With no active editor, the field keeps its last text. The text is only set when it differs.
void TfMain::UpdateLineEndLabel() {
    const VLSynEdit* ed = ActiveEditor();
    if (!ed)
        return;
    // The style comes from the counted endings together with the encoding's default line end.
    const QString text = LineEndLabel(LineEndStyle(ed->LineEnds(), ed->Encoding().DefaultLineEnd));
    if (lblLineEnd->text() != text)
        lblLineEnd->setText(text);
}

bool TfMain::RunLineTool(LineCommand command) {
    VLSynEdit* ed = ActiveEditor();
    if (!ed)
        return false;
    LineCommandSpec spec{.command = command, .options = lineSortOptions};
    int main = 0;
    const std::vector<std::pair<int, int>> selections = ed->ByteSelections(&main);
    bool caretFirst = false;
    // Only the main selection is used, and only when it is within range and not empty. Otherwise
    // spec.selection stays unset.
    if (main >= 0 && main < static_cast<int>(selections.size())) {
        const auto [caret, anchor] = selections[static_cast<std::size_t>(main)];
        if (caret != anchor) {
            spec.selection = ByteSelection{.anchor = static_cast<std::size_t>(anchor),
                                           .caret = static_cast<std::size_t>(caret)};
            // Records the direction so it can be restored. For example, caret 10 and anchor 40
            // give caretFirst true.
            caretFirst = caret < anchor;
        }
    }
    LineCommandResult result;
    bool changed = false;
    const std::optional<QString> failure = RewriteFailure([&] {
        changed =
            ed->RewriteText([&](std::string_view text, TextSink& out, const ProgressFn& progress) {
                // The result is kept outside the lambda because its from, to and wholeDocument are
                // read after the rewrite.
                result = tavolin::RunLineCommand(text, spec, out, progress);
                return result.changed;
            });
    });
    if (failure) {
        showError(kAppTitle, *failure);
        return false;
    }
    // A cancelled run reaches here with changed still false, because the assignment never
    // completed. So it returns quietly, with no error shown.
    if (!changed)
        return false;
    ed->MarkChanged();
    // The selection covers the same lines; after a whole-document run the caret is
    // at the start.
    if (!result.wholeDocument) {
        const int from = static_cast<int>(result.from);
        const int to = static_cast<int>(result.to);
        // Pairs are given caret first, as ByteSelections reports them. With from 0, to 120 and
        // caretFirst, the pair is {0, 120}, putting the caret back at the top of the lines.
        ed->SetByteSelections({caretFirst ? std::pair{from, to} : std::pair{to, from}}, 0);
    }
    ed->Update();
    UpdateStatus();
    ed->SetFocus();
    return true;
}

bool TfMain::ConvertLineEndsTo(TATLineEnds end) {
    VLSynEdit* ed = ActiveEditor();
    if (!ed)
        return false;
    const LineEndCounts counts = ed->LineEnds();
    // The size of the result is worked out and checked before anything is rewritten. A result over
    // kMaxDocumentBytes is refused with the text untouched, and the size is also passed to
    // RewriteText.
    const std::uint64_t size = ConvertedSize(ed->TextBytes(), counts, end);
    if (size > kMaxDocumentBytes) {
        showError(kAppTitle, TooLargeMessage());
        return false;
    }
    // The caret is saved before the rewrite so it can be put back where it was afterwards.
    const CaretInfo caret = ed->Caret(0);
    bool changed = false;
    const std::optional<QString> failure = RewriteFailure([&] {
        changed = ed->RewriteText(
            [end](std::string_view text, TextSink& out, const ProgressFn& progress) {
                return ConvertLineEnds(text, end, out, progress);
            },
            static_cast<std::int64_t>(size));
    });
    if (failure) {
        showError(kAppTitle, *failure);
        return false;
    }
    // Set even when no byte changed. LineEndStyle reads this default, so the field updated below
    // reflects the choice.
    ed->SetDefaultLineEnd(end);
    if (changed) {
        ed->MarkChanged();
        // Lines and columns are where they were: only the endings changed.
        ed->SetCaret(caret.pos, caret.selEnd);
    }
    ed->Update();
    UpdateStatus();
    UpdateLineEndLabel();
    ed->SetFocus();
    // Reports whether the text changed, not whether only the default ending did.
    return changed;
}

} // namespace tavolin
