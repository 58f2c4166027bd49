// The options dialog on real widgets: what Save, Cancel, Esc and the close box do to
// the check boxes, to every open and later document and to the window's style; zoom.
#include "app/ribbon.h"
#include "options/optionsdialog.h"
// GCC 12 sees the scripted save answers' std::optional<QString> as maybe uninitialized
// when it inlines them here (a false positive).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include "windowfixture.h"
#pragma GCC diagnostic pop

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>

using namespace tavolin;

namespace {

// The four editor settings the dialog controls, kept as one value so a single QCOMPARE checks them
// together; the defaulted == compares the members in order.
struct EditorState {
    TATWrapMode wrap;
    bool carets;
    bool minimap;
    bool lineNumbers;
    bool operator==(const EditorState&) const = default;
};

// Reads the four settings off a live editor, in the same order that expected() builds them.
EditorState stateOf(VLSynEdit* ed) {
    return {ed->OptWrapMode(), ed->OptCaretManyAllowed(), ed->OptMinimapVisible(),
            ed->LineNumbersVisible()};
}

// Maps saved user options to what an editor should show: only wrapText is translated, from a flag
// to cWrapOn or cWrapOff; the other three pass through unchanged.
EditorState expected(const UserEditorOptions& o) {
    return {o.wrapText ? cWrapOn : cWrapOff, o.multiCarets, o.showMiniMap, o.showLineNumbers};
}

// The ways runOptions can end the dialog; the test data treats Save and Enter as confirming and
// the other three as discarding.
enum class Close { Save, Cancel, Escape, CloseBox, Enter };

// Runs the Options command; while the dialog shows, clicks the named boxes, then
// closes it the given way.
void runOptions(TfMain& w, const QList<QCheckBox*>& clicks, Close how) {
    // Stays false unless the timer callback ran while the dialog was both visible and modal, so
    // the QVERIFY after the click fails if the dialog never showed.
    bool seen = false;
    // A zero-delay timer fires only once an event loop turns; the click below opens the dialog,
    // and the callback is expected to run inside that dialog's modal loop.
    QTimer::singleShot(0, &w, [&] {
        TfOptions* dlg = w.fOptions;
        seen = dlg->isVisible() && dlg->isModal();
        for (QCheckBox* box : clicks)
            QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
        switch (how) {
        case Close::Save:
            QTest::mouseClick(dlg->btnSave, Qt::LeftButton);
            break;
        case Close::Cancel:
            QTest::mouseClick(dlg->btnCancel, Qt::LeftButton);
            break;
        case Close::Escape:
            QTest::keyClick(dlg, Qt::Key_Escape);
            break;
        case Close::Enter:
            QTest::keyClick(dlg, Qt::Key_Return);
            break;
        case Close::CloseBox:
            // close() sends a close event, as the title bar's close box would.
            dlg->close();
            break;
        }
        // If the chosen way left the dialog open, rejecting it ends the modal loop; the click
        // below can then return and the checks fail instead of blocking.
        if (dlg->isVisible())
            dlg->done(QDialog::Rejected); // never leave the test hanging
    });
    // Returns only after the dialog has closed, so the lines after it see the final state.
    QTest::mouseClick(w.button(QStringLiteral("optionsButton")), Qt::LeftButton);
    QVERIFY(seen);
}

// Counts the window's show events.
struct ShowCounter : QObject {
    explicit ShowCounter(QWidget* w) { w->installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Show)
            ++count;
        // Returning false passes every event on, so counting does not change what the window does.
        return false;
    }
    int count = 0;
};

} // namespace

// Registers Close so that QTest::addColumn<Close> and QFETCH can carry it as a data column.
Q_DECLARE_METATYPE(Close)

class TestOptions : public QObject {
    Q_OBJECT
private slots:
    void dialogLayout() {
        WindowFixture f;
        TfOptions* dlg = f.w().fOptions;
        QCOMPARE(dlg->windowTitle(), QStringLiteral("Configuration"));
        // The exact size is checked, so any change to the dialog's geometry fails here.
        QCOMPARE(dlg->size(), QSize(414, 485));
        QCOMPARE(dlg->optionPages->count(), 1);
        QCOMPARE(dlg->optionPages->tabText(0), QStringLiteral("   Options   "));
        const QList<std::pair<QCheckBox*, QString>> boxes = {{dlg->chWrap, "Wrap text"},
                                                             {dlg->chCarets, "Multi carets"},
                                                             {dlg->chMap, "Show mini map"},
                                                             {dlg->chLineN, "Show line numbers"},
                                                             {dlg->chOntop, "Always on top"}};
        // Starts below any y so the first box passes; each later box must sit strictly lower,
        // which makes the list order the on-screen order.
        int lastY = -1;
        for (const auto& [box, caption] : boxes) {
            QCOMPARE(box->text(), caption);
            // A fresh fixture has every box unchecked, which the other tests rely on as their
            // starting point.
            QVERIFY(!box->isChecked());
            QVERIFY(box->y() > lastY);
            lastY = box->y();
        }
        QCOMPARE(dlg->btnCancel->text(), QStringLiteral("Cancel"));
        QCOMPARE(dlg->btnSave->text(), QStringLiteral("Save"));
        // Save being the default button is what lets Return confirm in the Enter row further down.
        QVERIFY(dlg->btnSave->isDefault());
    }

    void closingWithoutSaveChangesNothing_data() {
        QTest::addColumn<Close>("how");
        QTest::newRow("Cancel") << Close::Cancel;
        QTest::newRow("Esc") << Close::Escape;
        QTest::newRow("close box") << Close::CloseBox;
    }
    void closingWithoutSaveChangesNothing() {
        QFETCH(Close, how);
        WindowFixture f;
        // A second document, so the per-editor checks cover more than one editor.
        f.w().newDocumentClicked();
        // Line numbers are on before, so both directions of a change are tried.
        runOptions(f.w(), {f.w().fOptions->chLineN}, Close::Save);
        // Taken after that first save, so before holds line numbers on and every other box off.
        const OptionStates before = f.w().fOptions->states();
        const Qt::WindowFlags flags = f.w().windowFlags();
        // The editor as the user sees it: its text, and its caret (kept from blinking).
        VLSynEdit* active = f.active();
        active->ReplaceText(QStringLiteral("some text\nmore"));
        // A caret period of 0 stops the blinking, so two grabs of the unchanged editor can match
        // pixel for pixel.
        active->SendScintilla(QsciScintillaBase::SCI_SETCARETPERIOD, 0UL);
        f.w().activateWindow();
        active->SetFocus();
        // The window must really be active, so focus is on the editor before the picture is taken
        // and before the dialog takes focus away.
        QVERIFY(QTest::qWaitForWindowActive(&f.w()));
        const QImage picture = active->grab().toImage();
        TfOptions* dlg = f.w().fOptions;
        // Clicking all five boxes flips every setting; a discard must undo all of them.
        runOptions(f.w(), {dlg->chWrap, dlg->chCarets, dlg->chMap, dlg->chLineN, dlg->chOntop},
                   how);
        // Compares the dialog's own boxes as well, so they must also be reset, not only the
        // editors.
        QCOMPARE(dlg->states(), before);
        // Unchanged flags show that Always on top was not applied.
        QCOMPARE(f.w().windowFlags(), flags);
        for (VLSynEdit* ed : f.w().Editors)
            QCOMPARE(stateOf(ed), expected(before.editor));
        // Focus must come back to the editor that had it before the dialog opened.
        QCOMPARE(f.w().focusWidget(), active);
        // Pixel equality also catches repaints and layout changes that the setting checks would
        // miss.
        QCOMPARE(active->grab().toImage(), picture);
    }

    void saveReachesEveryOpenAndLaterDocument_data() {
        QTest::addColumn<Close>("how");
        QTest::newRow("Save") << Close::Save;
        QTest::newRow("Enter") << Close::Enter;
    }
    void saveReachesEveryOpenAndLaterDocument() {
        QFETCH(Close, how);
        WindowFixture f;
        f.w().newDocumentClicked();
        f.w().newDocumentClicked();
        TfOptions* dlg = f.w().fOptions;
        // From all off, these three clicks turn wrap, line numbers and mini map on and leave multi
        // carets off, which is what on describes.
        runOptions(f.w(), {dlg->chWrap, dlg->chLineN, dlg->chMap}, how);
        const UserEditorOptions on{true, false, true, true};
        QCOMPARE(f.w().userOptions.showLineNumbers, true);
        for (VLSynEdit* ed : f.w().Editors)
            QCOMPARE(stateOf(ed), expected(on));
        // A document created after the save must pick up the saved options too.
        f.w().newDocumentClicked();
        QCOMPARE(stateOf(f.w().Editors.last()), expected(on));

        // A second save flips line numbers off and carets on, so a change from an already-changed
        // state is checked as well.
        runOptions(f.w(), {dlg->chLineN, dlg->chCarets}, Close::Save);
        const UserEditorOptions changed{true, true, true, false};
        for (VLSynEdit* ed : f.w().Editors)
            QCOMPARE(stateOf(ed), expected(changed));
        f.w().newDocumentClicked();
        QCOMPARE(stateOf(f.w().Editors.last()), expected(changed));
    }

    // The style changes once per confirmed change, and showing the window again creates
    // no document.
    void alwaysOnTopIsAppliedOnce() {
        WindowFixture f;
        f.w().newDocumentClicked();
        f.w().newDocumentClicked();
        // Installed after the two new documents, so only shows caused by option saves are counted.
        ShowCounter shows(&f.w());
        TfOptions* dlg = f.w().fOptions;
        // A save with nothing changed must neither touch the style nor show the window again.
        runOptions(f.w(), {}, Close::Save);
        QVERIFY(!f.w().windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        QVERIFY(!f.w().SkipNextShow);
        QCOMPARE(shows.count, 0);
        // The first pass turns Always on top on and the second turns it off, so both directions
        // are covered.
        for (bool on : {true, false}) {
            shows.count = 0;
            runOptions(f.w(), {dlg->chOntop}, Close::Save);
            QCOMPARE(f.w().windowFlags().testFlag(Qt::WindowStaysOnTopHint), on);
            QVERIFY(f.w().isVisible());
            // In Qt, changing window flags hides the widget; the window must be shown again
            // exactly once for each confirmed change.
            QCOMPARE(shows.count, 1);
            // Polled rather than checked once, because the flag may still be set right after the
            // save returns.
            QTRY_VERIFY(!f.w().SkipNextShow);
            // The fixture's first document plus the two added ones; showing the window again must
            // add no tab or editor.
            QCOMPARE(f.tabs(), 3);
            QCOMPARE(f.w().Editors.size(), 3);
        }
    }

    void toolWindowsCloseWhileOptionsShow() {
        WindowFixture f;
        // A non-modal dialog owned by the main window stands in for a tool window.
        auto* tool = new QDialog(&f.w());
        tool->show();
        runOptions(f.w(), {}, Close::Cancel);
        QVERIFY(!tool->isVisible());
    }

    void zoomStaysWithinBounds_data() {
        QTest::addColumn<int>("scale");
        QTest::addColumn<int>("kept");
        // Out-of-range values are clamped to 100 or 500, while 100 and 499 are kept unchanged.
        QTest::newRow("below 100") << 90 << 100;
        QTest::newRow("100") << 100 << 100;
        QTest::newRow("499") << 499 << 499;
        QTest::newRow("above 499") << 510 << 500;
    }
    void zoomStaysWithinBounds() {
        QFETCH(int, scale);
        QFETCH(int, kept);
        WindowFixture f;
        // The scale is set straight on the editor, out of range; ChangeZoom must then clamp it and
        // report it.
        f.active()->SetOptScaleFont(scale);
        f.w().ChangeZoom(f.active());
        QCOMPARE(f.active()->OptScaleFont(), kept);
        // Only the end is compared because the status text holds other parts before the zoom.
        QVERIFY(f.w().statusText().endsWith(QStringLiteral("Zoom: %1%").arg(kept)));
    }

    void customZoomAsksForANumber_data() {
        QTest::addColumn<bool>("fromKeys");
        QTest::addColumn<std::optional<int>>("answer");
        QTest::addColumn<int>("result");
        QTest::newRow("button, accepted") << false << std::optional<int>(320) << 320;
        QTest::newRow("Ctrl+Num2, accepted") << true << std::optional<int>(500) << 500;
        // With no answer queued, the prompt counts as cancelled and the 250 set first stays.
        QTest::newRow("cancelled") << false << std::optional<int>() << 250;
    }
    void customZoomAsksForANumber() {
        QFETCH(bool, fromKeys);
        QFETCH(std::optional<int>, answer);
        QFETCH(int, result);
        WindowFixture f;
        // Starting at 250 rather than the default 100 shows that the prompt opens with the current
        // zoom and that a cancel keeps it.
        f.w().zoomTo(250);
        if (answer)
            f.dialogs->numberAnswers.push_back(*answer);
        if (fromKeys)
            f.w().action(QStringLiteral("zoomCustom"))->trigger();
        else
            QTest::mouseClick(f.w().button(QStringLiteral("customZoomButton")), Qt::LeftButton);
        // Both the button and the Ctrl+Num2 action must ask exactly once.
        QCOMPARE(f.dialogs->numberPrompts.size(), 1);
        const NumberPrompt& asked = f.dialogs->numberPrompts.first();
        QCOMPARE(asked.caption, QStringLiteral("Zoom"));
        QCOMPARE(asked.prompt, QStringLiteral("Custom zoom % (from 100 to 500):"));
        QCOMPARE(asked.smallest, 100);
        QCOMPARE(asked.largest, 500);
        QCOMPARE(f.dialogs->numberInitials.first(), 250);
        QCOMPARE(f.active()->OptScaleFont(), result);
        QVERIFY(f.w().statusText().endsWith(QStringLiteral("Zoom: %1%").arg(result)));
    }

    void zoomIsPerDocument() {
        WindowFixture f;
        f.w().zoomTo(250);
        f.w().newDocumentClicked();
        // A new document starts at 100 whatever zoom the previous tab had.
        QCOMPARE(f.active()->OptScaleFont(), 100);
        f.w().prevTabActExecute();
        f.tick();
        // Going back to the first tab brings back its own 250, and the status line follows the
        // active tab.
        QCOMPARE(f.active()->OptScaleFont(), 250);
        QVERIFY(f.w().statusText().endsWith(QStringLiteral("Zoom: 250%")));
        f.w().zoomTo(100);
        QCOMPARE(f.active()->OptScaleFont(), 100);
    }
};

// Creates the application object and runs each private slot as a test, with each *_data slot
// feeding rows to its test.
QTEST_MAIN(TestOptions)
#include "tst_options.moc"
