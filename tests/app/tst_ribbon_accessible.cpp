// What ribbon buttons offer assistive technology: the actions of each kind of button
// and what pressing them does.
#include "app/ribbon.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

using namespace tavolin;

class TestRibbonAccessible : public QObject {
    Q_OBJECT
private slots:
    void actionsOfEachKind_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<QStringList>("actions");
        QTest::addColumn<bool>("clicks");
        QTest::addColumn<bool>("opensMenu");
        const QString press = QAccessibleActionInterface::pressAction();
        const QString menu = QAccessibleActionInterface::showMenuAction();
        // A plain button offers only press. A drop-down button offers press and show-menu, and
        // pressing it opens the menu instead of clicking. A split button's press only clicks. A
        // disabled button offers no action at all.
        QTest::newRow("plain") << int(RibbonButton::Kind::Plain) << true << QStringList{press} << true << false;
        QTest::newRow("drop-down") << int(RibbonButton::Kind::DropDown) << true << QStringList{press, menu} << false
                                   << true;
        QTest::newRow("split") << int(RibbonButton::Kind::Split) << true << QStringList{press, menu} << true << false;
        QTest::newRow("disabled") << int(RibbonButton::Kind::Split) << false << QStringList{} << false << false;
    }

    void actionsOfEachKind() {
        QFETCH(int, kind);
        QFETCH(bool, enabled);
        QFETCH(QStringList, actions);
        QFETCH(bool, clicks);
        QFETCH(bool, opensMenu);
        Ribbon ribbon;
        RibbonPane* pane = ribbon.addTab(QStringLiteral("Home"))->addPane(QStringLiteral("File"));
        // The icon is null because only the button's text, actions and behaviour are checked.
        RibbonButton* b = pane->addLargeButton(QStringLiteral("b"), QStringLiteral("New"), QIcon());
        QMenu menu;
        menu.addAction(QStringLiteral("Clean document"));
        b->setRibbonMenu(&menu);
        b->setKind(RibbonButton::Kind(kind));
        b->setEnabled(enabled);
        ribbon.show();
        QVERIFY(QTest::qWaitForWindowExposed(&ribbon));

        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(b);
        QVERIFY(iface);
        QCOMPARE(iface->text(QAccessible::Name), QStringLiteral("New"));
        QAccessibleActionInterface* act = iface->actionInterface();
        QVERIFY(act);
        QCOMPARE(act->actionNames(), actions);

        // Pressing runs from the event loop; an opened menu is closed again at once.
        QSignalSpy clicked(b, &QAbstractButton::clicked);
        int shown = 0;
        // The lambdas capture shown and menu by reference; both are locals that outlive every
        // showing in this test.
        connect(&menu, &QMenu::aboutToShow, &menu, [&] {
            ++shown;
            QTimer::singleShot(0, &menu, [&] { menu.close(); });
        });
        act->doAction(QAccessibleActionInterface::pressAction());
        // doAction does not click synchronously: right after it, no click has been emitted. The 50
        // ms wait lets the queued press run.
        QCOMPARE(clicked.count(), 0);
        QTest::qWait(50);
        QCOMPARE(clicked.count(), clicks ? 1 : 0);
        QCOMPARE(shown, opensMenu ? 1 : 0);
        if (actions.contains(QAccessibleActionInterface::showMenuAction())) {
            act->doAction(QAccessibleActionInterface::showMenuAction());
            QTest::qWait(50);
            // Show-menu opens the menu once more without clicking: a drop-down button reaches 1 +
            // 1 = 2 showings, and a split button reaches 0 + 1 = 1.
            QCOMPARE(shown, opensMenu ? 2 : 1);
            QCOMPARE(clicked.count(), clicks ? 1 : 0);
        }
    }
};

QTEST_MAIN(TestRibbonAccessible)
#include "tst_ribbon_accessible.moc"
