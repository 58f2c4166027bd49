// The text commands in the main window on the editor benchmark's document (100 MiB,
// 2,000,000 CR LF lines), from the menu click to the updated window: text written
// back, document marked, status line refreshed. Also the first keystrokes after a
// command, and "Repeat text" at 10,000 carets of a rectangular selection.
//
// Run each case in a fresh process so the peak memory figure is its own, for example
//   bench_commands --benchmark_filter='BM_Command/Uppercase$'
#include "../documents/memory.h"
#include "../documents/bigtext.h"
#include "app/mainwindow.h"
#include "commands/insertwindow.h"
#include "documents/vlsynedit.h"
#include "scripteddialogs.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QSpinBox>
#include <Qsci/qsciscintillabase.h>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <sys/resource.h>

using namespace tavolin;

namespace {

using bench::kLines;
using bench::kTextBytes;
using bench::MakeText;
constexpr double kTextMiB = 100.0;

using bench::CurrentMiB;
using bench::PeakMiB;

// One main window holding the document, the whole run long.
struct Window {
    TfMain w{QStringList()};
    ScriptedDialogs* dialogs = nullptr;
    double baseMiB = 0; // the process with the document loaded

    explicit Window(std::string text) {
        auto d = std::make_unique<ScriptedDialogs>();
        dialogs = d.get();
        w.setDialogs(std::move(d));
        w.resize(900, 700);
        w.show();
        QCoreApplication::processEvents();
        w.ActiveEditor()->SetTextBytes(text);
        std::string().swap(text); // the process then holds the document alone
        w.UpdateStatus();
        QCoreApplication::processEvents();
        baseMiB = CurrentMiB();
    }
    VLSynEdit* ed() { return w.ActiveEditor(); }
    std::optional<TextCommand> preparedFor; // the command the text was made ready for
};

// Made on first use and closed by main while the application still exists: a window
// destroyed after QApplication would crash the run at exit.
std::unique_ptr<Window>& WindowSlot() {
    static std::unique_ptr<Window> window;
    return window;
}

Window& TheWindow() {
    std::unique_ptr<Window>& window = WindowSlot();
    if (!window)
        window = std::make_unique<Window>(MakeText());
    return *window;
}

struct Named {
    const char* name;
    TextCommand command;
};

constexpr Named kCommands[] = {
    {"Lowercase", TextCommand::Lowercase},
    {"Uppercase", TextCommand::Uppercase},
    {"SentenceCase", TextCommand::SentenceCase},
    {"CapitalizeWords", TextCommand::CapitalizeWords},
    {"AddLineBetween", TextCommand::AddLineBetween},
    {"AddTextAtStart", TextCommand::AddTextAtStart},
    {"AddTextAtEnd", TextCommand::AddTextAtEnd},
    {"RemoveSpaces", TextCommand::RemoveSpaces},
    {"RemoveLineBreaks", TextCommand::RemoveLineBreaks},
    {"RemoveEmptyLines", TextCommand::RemoveEmptyLines},
    {"Trim", TextCommand::Trim},
    {"TrimLeft", TextCommand::TrimLeft},
    {"TrimRight", TextCommand::TrimRight},
    {"Clean", TextCommand::Clean},
    {"BulletList", TextCommand::BulletList},
    {"NumberList", TextCommand::NumberList},
    {"UpperLetterList", TextCommand::UpperLetterList},
    {"LowerLetterList", TextCommand::LowerLetterList},
};

// What a command needs done first (untimed) so that it has something to change in
// the benchmark's text: capitals to lower, blanks to trim.
std::optional<std::pair<TextCommand, QString>> Preparation(TextCommand command) {
    switch (command) {
    case TextCommand::Lowercase:
        return std::pair{TextCommand::Uppercase, QString()};
    case TextCommand::TrimLeft:
        return std::pair{TextCommand::AddTextAtStart, QStringLiteral(" \t")};
    case TextCommand::TrimRight:
        return std::pair{TextCommand::AddTextAtEnd, QStringLiteral(" \t")};
    default:
        return std::nullopt;
    }
}

// The benchmark's text made ready for a command: the preparation is applied to the
// text before it is loaded, so the document holds no undo step and the memory
// figures are the command's own.
std::string TextFor(TextCommand command) {
    std::string text = MakeText();
    if (const auto prepare = Preparation(command)) {
        StringSink ready;
        Transform(text, TransformSpec{prepare->first, prepare->second.toStdString(), "\r\n"},
                  ready);
        text = std::move(ready.text);
    }
    return text;
}

// The window holding the text made ready for the command.
Window& TheWindow(TextCommand command) {
    std::unique_ptr<Window>& window = WindowSlot();
    if (!window) {
        window = std::make_unique<Window>(TextFor(command));
        window->preparedFor = command;
    } else if (window->preparedFor != command) {
        window->ed()->SetTextBytes(TextFor(command));
        window->preparedFor = command;
    }
    return *window;
}

// Every transformation, from the click to the refreshed window; undone (untimed)
// before the next run, so each run starts from the same document.
void BM_Command(benchmark::State& state) {
    const TextCommand command = kCommands[state.range(0)].command;
    Window& win = TheWindow(command);
    state.SetLabel(kCommands[state.range(0)].name);
    for (auto _ : state) {
        win.dialogs->textAnswers = {QStringLiteral(")")};
        if (!win.w.RunTextCommand(command))
            state.SkipWithError("the command changed nothing");
        benchmark::DoNotOptimize(win.w.statusText());
        state.PauseTiming();
        win.ed()->undo();
        win.w.UpdateStatus();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["peak_x_text"] = PeakMiB() / kTextMiB;
    state.counters["added_x_text"] = (PeakMiB() - win.baseMiB) / kTextMiB;
}

// A key press in the middle of the document right after a command (the document the
// command made, with the status-line work of the change handler).
void BM_KeystrokeAfterCommand(benchmark::State& state) {
    Window& win = TheWindow();
    win.dialogs->textAnswers = {QStringLiteral(")")};
    if (!win.w.RunTextCommand(state.range(0) == 0 ? TextCommand::Uppercase
                                                  : TextCommand::NumberList))
        state.SkipWithError("the command changed nothing");
    VLSynEdit* ed = win.ed();
    ed->SetCaret(TextPoint(7, kLines / 2));
    QKeyEvent press(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
    const qint64 before = ed->TextLength();
    for (auto _ : state) {
        QCoreApplication::sendEvent(ed, &press);
        QCoreApplication::sendEvent(ed, &release);
    }
    if (ed->TextLength() != before + static_cast<qint64>(state.iterations()))
        state.SkipWithError("the keystrokes did not all arrive");
}

// "Repeat text": ten characters 1000 times at the 10,000 carets of a rectangular
// selection (100 MB inserted), from the Insert click to the refreshed window.
void BM_RepeatText(benchmark::State& state) {
    Window& win = TheWindow();
    VLSynEdit* ed = win.ed();
    ed->SetOptCaretManyAllowed(true);
    win.w.repeatTextClicked();
    win.w.fInsert->txtText->setText(QStringLiteral("0123456789"));
    win.w.fInsert->txtNum->setValue(1000);
    const int carets = static_cast<int>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        using Sci = QsciScintillaBase;
        const long first = ed->SendScintilla(Sci::SCI_POSITIONFROMLINE, 1000ul) + 7;
        const long last = ed->SendScintilla(Sci::SCI_POSITIONFROMLINE,
                                            static_cast<unsigned long>(1000 + carets - 1)) +
                          7;
        ed->SendScintilla(Sci::SCI_SETRECTANGULARSELECTIONANCHOR,
                          static_cast<unsigned long>(first));
        ed->SendScintilla(Sci::SCI_SETRECTANGULARSELECTIONCARET, static_cast<unsigned long>(last));
        if (ed->CaretCount() != carets)
            state.SkipWithError("the rectangular selection is not right");
        const qint64 before = ed->TextLength();
        state.ResumeTiming();
        win.w.insertRepeatedText();
        QCoreApplication::processEvents();
        state.PauseTiming();
        if (ed->TextLength() != before + qint64{10'000} * carets)
            state.SkipWithError("the text was not inserted at every caret");
        ed->undo();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["peak_x_text"] = PeakMiB() / kTextMiB;
}

// The transformation alone, into a sink that keeps nothing: the pass over the bytes.
void BM_TransformOnly(benchmark::State& state) {
    static const std::string text = MakeText();
    class Discard : public TextSink {
    public:
        void Reserve(std::size_t) override {}
        void Append(std::string_view utf8) override { bytes += utf8.size(); }
        void Clear() override {}
        std::size_t bytes = 0;
    } sink;
    const TransformSpec spec{kCommands[state.range(0)].command, ")", "\r\n"};
    state.SetLabel(kCommands[state.range(0)].name);
    for (auto _ : state)
        benchmark::DoNotOptimize(Transform(text, spec, sink));
}

void RegisterAll() {
    auto* t = benchmark::RegisterBenchmark("BM_TransformOnly", BM_TransformOnly);
    for (int i = 0; i < static_cast<int>(std::size(kCommands)); ++i)
        t->Arg(i);
    t->Unit(benchmark::kMillisecond)->Iterations(3);
    auto* b = benchmark::RegisterBenchmark("BM_Command", BM_Command);
    for (int i = 0; i < static_cast<int>(std::size(kCommands)); ++i)
        b->Arg(i);
    b->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
    benchmark::RegisterBenchmark("BM_KeystrokeAfterCommand", BM_KeystrokeAfterCommand)
        ->Arg(0)
        ->Arg(1)
        ->Unit(benchmark::kMicrosecond)
        ->Iterations(2000);
    benchmark::RegisterBenchmark("BM_RepeatText", BM_RepeatText)
        ->Arg(10'000)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(3)
        ->UseRealTime();
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    RegisterAll();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    WindowSlot().reset();
    return 0;
}
