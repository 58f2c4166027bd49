// What keys and drops do in the real main window: Ctrl combinations run commands and
// never type; files dropped anywhere in the window open; text dragged onto the text
// stays text.
#include "app/ribbon.h"
#include "documents/minimap.h"
#include "windowfixture.h"

#include <QLabel>
#include <QMimeData>
#include <QTabBar>
#include <QUrl>

using namespace tavolin;

namespace {

// Delivers a drag and drop at a point of the window the way the window system does:
// to the innermost widget there that accepts drops. Returns the widget that took it.
QWidget* dropAt(QWidget& window, QPoint pos, QMimeData* data) {
    // childAt gives the deepest visible child under the point; when the point hits no child, the
    // window itself is tried.
    QWidget* target = window.childAt(pos);
    if (!target)
        target = &window;
    // Climb from that widget towards the window until some widget accepts drops, as a real drag
    // would be routed.
    while (target && !target->isWindow() && !target->acceptDrops())
        target = target->parentWidget();
    // If not even the window accepts drops, nobody takes the drag and the caller sees null.
    if (!target || !target->acceptDrops())
        return nullptr;
    // Event positions are in the target's own coordinates, so the window point is mapped into it
    // once and reused for all three events.
    const QPointF local = target->mapFrom(&window, pos);
    QDragEnterEvent enter(local.toPoint(), Qt::CopyAction | Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &enter);
    // A refused enter ends the drag, so no move or drop is sent.
    if (!enter.isAccepted())
        return nullptr;
    // The window system carries the answer to the enter over to the moves.
    QDragMoveEvent move(local.toPoint(), Qt::CopyAction | Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
    move.setDropAction(enter.dropAction());
    // The move is sent already accepted, so a target refuses it only by ignoring it in its own
    // handler.
    move.setAccepted(true);
    QCoreApplication::sendEvent(target, &move);
    if (!move.isAccepted())
        return nullptr;
    QDropEvent drop(local, Qt::CopyAction | Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
    // The drop carries the action agreed during the move, so the target sees the action it chose
    // itself.
    drop.setDropAction(move.dropAction());
    QCoreApplication::sendEvent(target, &drop);
    // Only a widget that accepted the drop counts as the taker; callers use null to mean refused.
    return drop.isAccepted() ? target : nullptr;
}

// The window shown with its layout settled.
void settle(TfMain& w) {
    // qWaitForWindowExposed waits until the window is mapped, and the short wait after it lets the
    // layout finish, so that later mapTo() points land on the widget they aim at.
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QTest::qWait(50);
}

// Maps a row's target name to a widget of the active tab or window; an unknown name gives null,
// which the callers check.
QWidget* dropTarget(TfMain& w, const QString& name) {
    VLSynEdit* ed = w.ActiveEditor();
    if (name == QLatin1String("text area"))
        return ed->viewport();
    if (name == QLatin1String("minimap")) {
        // The minimap is shown first, because a hidden widget cannot be found under the point.
        ed->SetOptMinimapVisible(true);
        return ed->MinimapView()->viewport();
    }
    if (name == QLatin1String("status line"))
        return w.statusLabel;
    if (name == QLatin1String("encoding link"))
        return w.lblEnc;
    if (name == QLatin1String("tab strip"))
        return w.tabStrip->tabBar();
    // The ribbon is aimed at through its save button, a widget that sits in it.
    if (name == QLatin1String("ribbon"))
        return w.button(QStringLiteral("saveButton"));
    return nullptr;
}

// The text is what the key would type: empty for keys that type nothing, such as Insert with Num
// Lock off.
void sendKey(QWidget* to, int key, Qt::KeyboardModifiers mods, const QString& text) {
    QTest::sendKeyEvent(QTest::Press, to, Qt::Key(key), text, mods);
    QTest::sendKeyEvent(QTest::Release, to, Qt::Key(key), text, mods);
}

} // namespace

class TestInputs : public QObject {
    Q_OBJECT
private slots:
    // Each row names a key, its modifiers, the text the event carries, the text the editor should
    // then hold and the zoom after it. For example, Ctrl+Num1 turns 150 % into 250 %, while Ctrl+1
    // leaves it at 150 %.
    void ctrlKeysRunCommandsAndNeverType_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("zoom");
        const auto ctrl = Qt::ControlModifier;
        const auto pad = Qt::ControlModifier | Qt::KeypadModifier;
        // The editor starts at 150 %.
        QTest::newRow("Ctrl+Num0, Num Lock on") << int(Qt::Key_0) << pad << "0" << "" << 100;
        // With Num Lock off the keypad 0 arrives as Insert with no text, yet it runs the same zoom
        // command as with Num Lock on.
        QTest::newRow("Ctrl+Num0, Num Lock off") << int(Qt::Key_Insert) << pad << "" << "" << 100;
        QTest::newRow("Ctrl+Num1, Num Lock on") << int(Qt::Key_1) << pad << "1" << "" << 250;
        QTest::newRow("Ctrl+Num1, Num Lock off") << int(Qt::Key_End) << pad << "" << "" << 250;
        QTest::newRow("Ctrl+1") << int(Qt::Key_1) << Qt::KeyboardModifiers(ctrl) << "1" << "" << 150;
        QTest::newRow("Ctrl+0") << int(Qt::Key_0) << Qt::KeyboardModifiers(ctrl) << "0" << "" << 100;
        QTest::newRow("Ctrl++") << int(Qt::Key_Plus) << Qt::KeyboardModifiers(ctrl) << "+" << "" << 160;
        QTest::newRow("Ctrl+=") << int(Qt::Key_Equal) << Qt::KeyboardModifiers(ctrl) << "=" << "" << 160;
        // Shift turns 1 into "!": no command runs, the zoom stays 150 and nothing is typed.
        QTest::newRow("Ctrl+Shift+1") << int(Qt::Key_Exclam) << (ctrl | Qt::ShiftModifier) << "!" << "" << 150;
        QTest::newRow("Ctrl+Alt+e") << int(Qt::Key_E) << (ctrl | Qt::AltModifier) << "e" << "" << 150;
        // AltGr comes as GroupSwitchModifier without Ctrl, so the euro sign must be typed.
        QTest::newRow("AltGr+e types") << int(Qt::Key_E) << Qt::KeyboardModifiers(Qt::GroupSwitchModifier)
                                       << QStringLiteral("\u20ac") << QStringLiteral("\u20ac") << 150;
        QTest::newRow("keypad 1 types") << int(Qt::Key_1) << Qt::KeyboardModifiers(Qt::KeypadModifier) << "1"
                                        << "1" << 150;
    }

    // Every row builds a fresh window and sets the zoom to 150 just before the key, so the zoom
    // column is measured from a known start.
    void ctrlKeysRunCommandsAndNeverType() {
        QFETCH(int, key);
        QFETCH(Qt::KeyboardModifiers, modifiers);
        QFETCH(QString, text);
        QFETCH(QString, typed);
        QFETCH(int, zoom);
        WindowFixture f;
        // Shortcuts reach only the active window, so the test waits for activation before sending
        // the key.
        f.w().activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&f.w()));
        VLSynEdit* ed = f.active();
        ed->SetFocus();
        f.w().zoomTo(150);
        sendKey(ed, key, modifiers, text);
        // Any events the key posted are handled before the comparisons.
        QCoreApplication::processEvents();
        QCOMPARE(ed->GetText(), typed);
        QCOMPARE(ed->OptScaleFont(), zoom);
    }

    void keypadKeysThatNoShortcutTookRunTheirCommands_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("zoom");
        QTest::addColumn<int>("prompts"); // custom zoom boxes asked
        // The editor starts at 150 %.
        QTest::newRow("Ctrl+Num0, Num Lock on") << int(Qt::Key_0) << "0" << 100 << 0;
        QTest::newRow("Ctrl+Num0, Num Lock off") << int(Qt::Key_Insert) << "" << 100 << 0;
        QTest::newRow("Ctrl+Num1, Num Lock on") << int(Qt::Key_1) << "1" << 250 << 0;
        QTest::newRow("Ctrl+Num1, Num Lock off") << int(Qt::Key_End) << "" << 250 << 0;
        // Ctrl+Num2 has no zoom level of its own: the zoom stays 150 and one number prompt is
        // asked.
        QTest::newRow("Ctrl+Num2, Num Lock on") << int(Qt::Key_2) << "2" << 150 << 1;
        QTest::newRow("Ctrl+Num2, Num Lock off") << int(Qt::Key_Down) << "" << 150 << 1;
    }
    void keypadKeysThatNoShortcutTookRunTheirCommands() {
        // Keys from the X server: Qt compares them with the shortcuts without the
        // keypad, so a keypad shortcut never takes them, and the focused editor gets
        // the key press itself.
        QFETCH(int, key);
        QFETCH(QString, text);
        QFETCH(int, zoom);
        QFETCH(int, prompts);
        WindowFixture f;
        VLSynEdit* ed = f.active();
        // Two lines, so a Ctrl+End or Ctrl+Down would visibly move the caret away from (0, 0).
        ed->ReplaceText(QStringLiteral("one\ntwo"));
        f.w().zoomTo(150);
        ed->SetFocus();
        // The events are sent straight to the editor with sendEvent, so only the editor's own key
        // handling decides what happens.
        QKeyEvent press(QEvent::KeyPress, key, Qt::ControlModifier | Qt::KeypadModifier, text);
        QCoreApplication::sendEvent(ed, &press);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::ControlModifier | Qt::KeypadModifier, text);
        QCoreApplication::sendEvent(ed, &release);
        QCOMPARE(ed->OptScaleFont(), zoom);
        QCOMPARE(f.dialogs->numberPrompts.size(), prompts);
        QCOMPARE(ed->GetText(), QStringLiteral("one\ntwo"));
        QCOMPARE(ed->Caret(0).pos, TextPoint(0, 0)); // not Ctrl+End, nor Ctrl+Down
    }

    void ctrlCommandsOfTheEditorStillWork() {
        // Keys bound to editor commands keep them: Ctrl+End, Ctrl+Backspace.
        WindowFixture f;
        VLSynEdit* ed = f.active();
        ed->ReplaceText(QStringLiteral("one two\nthree"));
        sendKey(ed, Qt::Key_End, Qt::ControlModifier, QString());
        QCOMPARE(ed->Caret(0).pos, TextPoint(5, 1));
        // The key carries the backspace character; Ctrl+Backspace deletes the word "three" before
        // the caret, leaving the line break.
        sendKey(ed, Qt::Key_Backspace, Qt::ControlModifier, QString(QChar(8)));
        QCOMPARE(ed->GetText(), QStringLiteral("one two\n"));
    }

    void droppedFilesOpenWhereverTheyLand_data() {
        QTest::addColumn<QString>("target");
        for (const char* t : {"text area", "minimap", "status line", "encoding link", "tab strip", "ribbon"})
            QTest::newRow(t) << QString::fromUtf8(t);
    }

    void droppedFilesOpenWhereverTheyLand() {
        QFETCH(QString, target);
        QTemporaryDir dir;
        const QString path = writeFile(dir, QStringLiteral("dropped.txt"), "dropped text\n");
        WindowFixture f;
        // "kept" in the first tab shows that the drop opened a second tab rather than replacing
        // this text.
        f.active()->ReplaceText(QStringLiteral("kept"));
        QWidget* on = dropTarget(f.w(), target);
        QVERIFY(on);
        settle(f.w());
        // The centre of the target, in window coordinates, is where the drop lands.
        const QPoint pos = on->mapTo(&f.w(), on->rect().center());
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(path)});
        data.setText(path); // file managers offer the path as text too
        QWidget* taker = dropAt(f.w(), pos, &data);
        QVERIFY(taker);
        // For widgets that do not take drops themselves, the drop climbs to an ancestor, so only
        // the taking is checked.
        if (on->acceptDrops()) // the text and the minimap take drops themselves
            QCOMPARE(taker, on);
        // QTRY polls, so the file may still be opening when dropAt returns.
        QTRY_COMPARE(f.tabs(), 2);
        QTRY_COMPARE(f.active()->FilePath, path);
        QCOMPARE(f.active()->GetText(), QStringLiteral("dropped text\n"));
        QCOMPARE(f.w().EditorAt(0)->GetText(), QStringLiteral("kept"));
    }

    void draggedTextStaysText_data() {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("text");
        // Three rows: the minimap row expects the text untouched, and the web-link row adds a URL
        // yet expects the same insertion as plain text.
        QTest::newRow("text area") << "text area" << "kept dropped";
        QTest::newRow("minimap refuses it") << "minimap" << "kept";
        QTest::newRow("a web link is text") << "text area" << "kept dropped";
    }

    void draggedTextStaysText() {
        QFETCH(QString, target);
        QFETCH(QString, text);
        WindowFixture f;
        VLSynEdit* ed = f.active();
        ed->ReplaceText(QStringLiteral("kept"));
        QWidget* on = dropTarget(f.w(), target);
        settle(f.w());
        // Drop after the text: the right end of the first line.
        QPoint local = on->rect().center();
        // On the text area the point is near the right edge of the first row, past "kept", so the
        // dragged text is appended and gives "kept dropped".
        if (on == ed->viewport())
            local = QPoint(on->width() - 20, 5);
        QMimeData data;
        data.setText(QStringLiteral(" dropped"));
        if (QString::fromUtf8(QTest::currentDataTag()).contains(QLatin1String("web link")))
            data.setUrls({QUrl(QStringLiteral("https://example.org/"))});
        // The result is not checked here; a refusal shows in the unchanged text and the single
        // tab.
        dropAt(f.w(), on->mapTo(&f.w(), local), &data);
        QCoreApplication::processEvents();
        QCOMPARE(ed->GetText(), text);
        QCOMPARE(f.tabs(), 1);
    }
};

QTEST_MAIN(TestInputs)
#include "tst_inputs.moc"
