// Widget tests of the ribbon (button kinds, placement of small buttons, accessible
// names, lookup, disabled look) and of the program's icons.
#include "app/ribbon.h"
#include "documents/icons.h"

#include <QAccessible>
#include <QImage>
#include <QMenu>
#include <QSignalSpy>
#include <QTabBar>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <map>
#include <memory>
#include <set>

using namespace tavolin;

namespace {

// Counts how often a menu is shown and closes it again right away, so the modal
// menu loop a ribbon button starts ends by itself.
class MenuWatch {
public:
    // The connection's context object is the menu, so it lasts as long as the menu does; the
    // lambda writes to this watch's counter, so the watch must stay alive while the menu can still
    // be shown.
    explicit MenuWatch(QMenu* menu) {
        QObject::connect(menu, &QMenu::aboutToShow, menu, [this, menu] {
            ++shown;
            // The zero-delay timer fires from the event loop the menu runs while it is open, so
            // the close lands after the menu is up and the call that showed it can return to the
            // test.
            QTimer::singleShot(0, menu, [menu] { menu->close(); });
        });
    }
    // Starts at zero for each watch, so it counts only showings that happen after the watch was
    // made.
    int shown = 0;
};

// Pixels of an image whose colour is clearly not a shade of grey.
int colouredPixels(const QImage& image, const QRect& area) {
    // Converting to ARGB32 lets pixel() return a plain QRgb whatever format the grabbed image has.
    const QImage img = image.convertToFormat(QImage::Format_ARGB32);
    int count = 0;
    // The loops use <= because QRect's right() and bottom() are inclusive, left + width - 1 and
    // top + height - 1.
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor c = QColor::fromRgba(img.pixel(x, y));
            // The spread is the largest channel minus the smallest, and it is zero for pure greys;
            // alpha is ignored. For example, (200, 120, 40) has a spread of 160 and counts, while
            // (130, 128, 125) has a spread of 5 and does not.
            const int spread =
                qMax(c.red(), qMax(c.green(), c.blue())) - qMin(c.red(), qMin(c.green(), c.blue()));
            if (spread > 40)
                ++count;
        }
    }
    return count;
}

} // namespace

// QtTest runs each private slot as a test. A slot ending in _data fills the table that its
// namesake reads with QFETCH, and the namesake runs once per row.
class TestRibbon : public QObject {
    Q_OBJECT

private slots:
    void everyIconRenders();
    void kinds_data();
    void kinds();
    void plainKeepsItsMenuForLater();
    void smallButtonPlacement_data();
    void smallButtonPlacement();
    void everythingFitsTheHeight();
    void narrowWindowCollapsesInsteadOfSqueezing();
    void accessibleNames();
    void buttonLookup();
    void disabledButtonIsGreyAndInert();
};

void TestRibbon::everyIconRenders() {
    QVERIFY(!AppIconNames().isEmpty());
    // Every registered name must give a non-null icon that draws at least one mostly opaque pixel
    // at each of the four extents; a failure reports the name and, for blank renders, the extent.
    for (const QString& name : AppIconNames()) {
        const QIcon icon = AppIcon(name);
        QVERIFY2(!icon.isNull(), qPrintable(name));
        for (int extent : {13, 16, 32, 48}) {
            const QImage img = icon.pixmap(extent, extent).toImage();
            QVERIFY2(!img.isNull(), qPrintable(name));
            int opaque = 0;
            for (int y = 0; y < img.height(); ++y)
                for (int x = 0; x < img.width(); ++x)
                    opaque += qAlpha(img.pixel(x, y)) > 128;
            QVERIFY2(opaque > 0, qPrintable(QStringLiteral("%1 at %2").arg(name).arg(extent)));
        }
    }
    // An unknown name must give a null icon, which is what makes the null check inside the loop
    // meaningful.
    QVERIFY(AppIcon(QStringLiteral("no-such-icon")).isNull());
}

void TestRibbon::kinds_data() {
    // onArrow picks the click point. arrowShown is the expected hasDropDownPart(). clicks is the
    // expected number of clicked signals, and menus is the expected number of menu showings caused
    // by that one click.
    QTest::addColumn<RibbonButton::Size>("size");
    QTest::addColumn<RibbonButton::Kind>("kind");
    QTest::addColumn<bool>("onArrow");
    QTest::addColumn<bool>("arrowShown");
    QTest::addColumn<int>("clicks");
    QTest::addColumn<int>("menus");

    using S = RibbonButton::Size;
    using K = RibbonButton::Kind;
    // A plain button with a menu set still has no drop-down part: a click where the arrow would be
    // emits clicked and shows nothing.
    QTest::newRow("large plain with menu") << S::Large << K::Plain << false << false << 1 << 0;
    QTest::newRow("small plain, click where an arrow would be")
        << S::Small << K::Plain << true << false << 1 << 0;
    // A drop-down button opens its menu from any click and never emits clicked.
    QTest::newRow("large drop-down") << S::Large << K::DropDown << false << true << 0 << 1;
    QTest::newRow("small drop-down on its arrow")
        << S::Small << K::DropDown << true << true << 0 << 1;
    // A split button divides the click: the command part emits clicked, and the arrow part opens
    // the menu without clicking.
    QTest::newRow("large split, command part") << S::Large << K::Split << false << true << 1 << 0;
    QTest::newRow("large split, arrow part") << S::Large << K::Split << true << true << 0 << 1;
    QTest::newRow("small split, command part") << S::Small << K::Split << false << true << 1 << 0;
    QTest::newRow("small split, arrow part") << S::Small << K::Split << true << true << 0 << 1;
}

void TestRibbon::kinds() {
    QFETCH(RibbonButton::Size, size);
    QFETCH(RibbonButton::Kind, kind);
    QFETCH(bool, onArrow);
    QFETCH(bool, arrowShown);
    QFETCH(int, clicks);
    QFETCH(int, menus);

    QWidget host;
    auto* b = new RibbonButton(size, QStringLiteral("New"), AppIcon(QStringLiteral("new")), &host);
    QMenu menu;
    menu.addAction(QStringLiteral("Clean document"));
    b->setRibbonMenu(&menu);
    b->setKind(kind);
    // The button sits in a bare host with no layout, so it is sized by hand; the click points
    // below are derived from this size.
    b->resize(b->sizeHint());
    host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host));

    QCOMPARE(b->hasDropDownPart(), arrowShown);
    QCOMPARE(b->ribbonMenu(), &menu);
    MenuWatch watch(&menu);
    QSignalSpy clicked(b, &QAbstractButton::clicked);

    // Where the arrow is drawn: under the caption of a large button, at the right end
    // of a small one; the command part is the button's middle.
    const QPoint arrow = size == RibbonButton::Size::Large
                             ? QPoint(b->width() / 2, b->height() - 4)
                             : QPoint(b->width() - 5, b->height() / 2);
    const QPoint middle(b->width() / 3, b->height() / 3);
    QTest::mouseClick(b, Qt::LeftButton, {}, onArrow ? arrow : middle);
    QCOMPARE(clicked.count(), clicks);
    QCOMPARE(watch.shown, menus);
    // For a split button, the rectangle it reports for its menu part must agree with where the
    // clicks landed: it holds the arrow point and not the middle.
    if (kind == RibbonButton::Kind::Split)
        QVERIFY(b->menuPartRect().contains(arrow) && !b->menuPartRect().contains(middle));

    // A plain button's menu cannot be opened by any means of the button.
    b->showMenu();
    // showMenu() adds one showing to the click's count only where a drop-down part exists. A small
    // split arrow click gives 1 + 1 = 2, a command click gives 0 + 1 = 1, and plain rows stay at
    // 0.
    QCOMPARE(watch.shown, menus + (arrowShown ? 1 : 0));
}

void TestRibbon::plainKeepsItsMenuForLater() {
    // "New" turns plain while its document is empty and split again when it has text.
    RibbonButton b(RibbonButton::Size::Large, QStringLiteral("New"),
                   AppIcon(QStringLiteral("new")));
    QMenu menu;
    b.setRibbonMenu(&menu);
    b.setKind(RibbonButton::Kind::Split);
    QVERIFY(b.hasDropDownPart());
    // Turning plain detaches the menu from menu(), so nothing can open it, while ribbonMenu()
    // keeps it so that a later kind change can attach it again.
    b.setKind(RibbonButton::Kind::Plain);
    QVERIFY(!b.hasDropDownPart());
    QVERIFY(b.menu() == nullptr);
    QCOMPARE(b.ribbonMenu(), &menu);
    // Switching back to split attaches the same menu again without another setRibbonMenu call.
    b.setKind(RibbonButton::Kind::Split);
    QVERIFY(b.hasDropDownPart());
    QCOMPARE(b.menu(), &menu);

    // A split kind without any menu has nothing to open.
    RibbonButton open(RibbonButton::Size::Small, QStringLiteral("Open"),
                      AppIcon(QStringLiteral("open")));
    // The kind alone does not make a drop-down part: without a ribbon menu, hasDropDownPart() is
    // false and the menu part is an empty rectangle.
    open.setKind(RibbonButton::Kind::Split);
    QVERIFY(!open.hasDropDownPart());
    QVERIFY(open.menuPartRect().isEmpty());
}

void TestRibbon::smallButtonPlacement_data() {
    // Items: L large button, s small button, r small button marked newRow, | separator.
    // Expected: column and row of every small button, in order.
    QTest::addColumn<QString>("items");
    QTest::addColumn<QString>("expected");
    // The first small button opens column 0 at row 0, and each r stacks one row below it.
    QTest::newRow("rows stack under the first") << "s r r"
                                                << "0,0 0,1 0,2";
    QTest::newRow("unmarked buttons start columns") << "s s s"
                                                    << "0,0 1,0 2,0";
    // A column holds at most three rows, so the third r moves to column 1, row 0.
    QTest::newRow("a fourth row starts a new column") << "s r r r"
                                                      << "0,0 0,1 0,2 1,0";
    // Large buttons are not collected, so only the two r buttons are reported; the first small
    // button after a large one starts column 0 even though it is marked r.
    QTest::newRow("a row mark after a large button starts a column") << "L r r"
                                                                     << "0,0 0,1";
    QTest::newRow("a separator ends the column") << "s r | r"
                                                 << "0,0 0,1 1,0";
    // Columns are ranked among small buttons only, so the second group's buttons form column 1
    // whatever room the large buttons take.
    QTest::newRow("the File pane") << "L s r r | L s r r"
                                   << "0,0 0,1 0,2 1,0 1,1 1,2";
}

void TestRibbon::smallButtonPlacement() {
    QFETCH(QString, items);
    QFETCH(QString, expected);

    Ribbon ribbon;
    RibbonPane* pane = ribbon.addTab(QStringLiteral("   Home   "))->addPane(QStringLiteral("File"));
    QList<RibbonButton*> small;
    int n = 0;
    // n counts every item, including large buttons and separators, so object names follow item
    // positions. Captions use n after the increment: "s r" gives item0 "Small 1" and item1 "Small
    // 2".
    for (const QString& item : items.split(QLatin1Char(' '))) {
        const QString name = QStringLiteral("item%1").arg(n++);
        const QIcon icon = AppIcon(QStringLiteral("copy"));
        if (item == QLatin1String("L"))
            pane->addLargeButton(name, QStringLiteral("Large"), icon);
        else if (item == QLatin1String("|"))
            pane->addSeparator(name);
        else
            small << pane->addSmallButton(name, QStringLiteral("Small %1").arg(n), icon,
                                          item == QLatin1String("r"));
    }
    // The height is fixed at the ribbon's constant, and placement is read from the laid-out
    // geometry, so the ribbon must be shown and exposed before any position is read.
    ribbon.resize(800, Ribbon::kHeight);
    ribbon.show();
    QVERIFY(QTest::qWaitForWindowExposed(&ribbon));

    // Columns are told apart by their left edge, rows by their top edge.
    std::set<int> lefts;
    for (RibbonButton* b : small)
        lefts.insert(b->x());
    std::map<int, std::set<int>> topsByLeft;
    for (RibbonButton* b : small)
        topsByLeft[b->x()].insert(b->y());
    QStringList actual;
    for (RibbonButton* b : small) {
        const auto column = std::distance(lefts.begin(), lefts.find(b->x()));
        const auto& tops = topsByLeft[b->x()];
        const auto row = std::distance(tops.begin(), tops.find(b->y()));
        actual << QStringLiteral("%1,%2").arg(column).arg(row);
    }
    QCOMPARE(actual.join(QLatin1Char(' ')), expected);
}

void TestRibbon::everythingFitsTheHeight() {
    Ribbon ribbon;
    RibbonPane* pane =
        ribbon.addTab(QStringLiteral("   Home   "))->addPane(QStringLiteral("Selection"));
    pane->addLargeButton(QStringLiteral("selectAllButton"), QStringLiteral("Select all"),
                         AppIcon(QStringLiteral("select-all")));
    // Each caption doubles as the object name, trailing spaces included; every caption but "Cut "
    // asks for a new row, so the three stack into one column.
    for (const char* caption : {"Cut ", "Copy ", "Paste  "})
        pane->addSmallButton(QString::fromUtf8(caption), QString::fromUtf8(caption),
                             AppIcon(QStringLiteral("cut")), QByteArray(caption) != "Cut ");
    ribbon.resize(600, Ribbon::kHeight);
    ribbon.show();
    QVERIFY(QTest::qWaitForWindowExposed(&ribbon));
    // Showing must not grow the ribbon past its fixed height, whatever the pane holds.
    QCOMPARE(ribbon.height(), Ribbon::kHeight);
    QCOMPARE(pane->width(), pane->sizeHint().width()); // spare room stays right of the panes
    for (RibbonButton* b : ribbon.findChildren<RibbonButton*>()) {
        // Each button's rectangle is mapped into ribbon coordinates from its origin and size,
        // because buttons are nested inside panes and tabs.
        const QRect r(b->mapTo(&ribbon, QPoint(0, 0)), b->size());
        QVERIFY2(ribbon.rect().contains(r), qPrintable(b->caption()));
        // Each button's bottom must lie more than 15 pixels above the pane's bottom edge: with the
        // pane ending at y 120, buttons must end above y 105.
        QVERIFY2(r.bottom() < pane->mapTo(&ribbon, QPoint(0, pane->height())).y() - 15,
                 "the pane caption below the buttons stays free");
    }
}

void TestRibbon::narrowWindowCollapsesInsteadOfSqueezing() {
    // The window may be narrower (416 pixels at least) than the Home tab's contents:
    // the rightmost panes collapse into drop-down buttons, nothing is squeezed.
    QWidget window;
    // With zero margins and a trailing stretch, the ribbon gets the full window width while the
    // stretch takes the spare height.
    auto* column = new QVBoxLayout(&window);
    column->setContentsMargins(0, 0, 0, 0);
    auto* ribbon = new Ribbon(&window);
    column->addWidget(ribbon);
    column->addStretch();
    RibbonTab* home = ribbon->addTab(QStringLiteral("   Home   "));
    // There are six panes, each with one large button and three stacked small ones; the next check
    // confirms this needs more than 600 pixels, far over the 416 the window is given.
    for (int pane = 0; pane < 6; ++pane) {
        RibbonPane* p = home->addPane(QStringLiteral("Pane %1").arg(pane));
        p->addLargeButton(QStringLiteral("large%1").arg(pane), QStringLiteral("Large button"),
                          AppIcon(QStringLiteral("save")));
        for (int row = 0; row < 3; ++row)
            p->addSmallButton(QStringLiteral("small%1.%2").arg(pane).arg(row),
                              QStringLiteral("Small button"), AppIcon(QStringLiteral("copy")),
                              row > 0);
    }
    QVERIFY(ribbon->sizeHint().width() > 600);
    // The window's minimum must stay under 416, or the resize would be clamped and the width check
    // below would fail for the wrong reason.
    QVERIFY(window.minimumSizeHint().width() < 416);
    window.resize(416, 300);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(ribbon->width(), 416);
    // No visible button may be shrunk below or stretched beyond its size hint.
    for (RibbonButton* b : ribbon->findChildren<RibbonButton*>())
        if (b->isVisible())
            QCOMPARE(b->size(), b->sizeHint());
    // At least the last pane must collapse; which earlier panes also collapse is left to the
    // ribbon.
    QVERIFY(home->isCollapsed(home->panes().last()));
    // Every pane stays reachable: it is shown either itself or through its collapsed button, and
    // whichever is shown must lie wholly inside the ribbon.
    for (RibbonPane* p : home->panes()) {
        QWidget* shown = p;
        if (home->isCollapsed(p))
            shown = home->collapsedButton(p);
        QVERIFY(shown->isVisible());
        QVERIFY(QRect(QPoint(0, 0), ribbon->size())
                    .contains(QRect(shown->mapTo(ribbon, QPoint(0, 0)), shown->size())));
    }
}

void TestRibbon::accessibleNames() {
    Ribbon ribbon;
    RibbonTab* home = ribbon.addTab(QStringLiteral("   Home   "));
    RibbonTab* view = ribbon.addTab(QStringLiteral("   View   "));
    RibbonPane* file = home->addPane(QStringLiteral("File"));
    file->addLargeButton(QStringLiteral("newButton"), QStringLiteral("New"),
                         AppIcon(QStringLiteral("new")));
    file->addSmallButton(QStringLiteral("cutButton"), QStringLiteral("Cut "),
                         AppIcon(QStringLiteral("cut")), false);
    view->addPane(QStringLiteral("Application"))
        ->addLargeButton(QStringLiteral("aboutButton"), QStringLiteral("About"),
                         AppIcon(QStringLiteral("about")));
    ribbon.show();
    QVERIFY(QTest::qWaitForWindowExposed(&ribbon));

    const QStringList buttons = {QStringLiteral("newButton"), QStringLiteral("cutButton"),
                                 QStringLiteral("aboutButton")};
    for (const QString& name : buttons) {
        // Lookup by object name reaches buttons on every tab, including the one that is not
        // current.
        RibbonButton* b = ribbon.button(name);
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(b);
        QVERIFY(iface);
        // The accessible name must equal the caption exactly, so the trailing space of "Cut " is
        // kept.
        QCOMPARE(iface->text(QAccessible::Name), b->caption());
    }
    QCOMPARE(QAccessible::queryAccessibleInterface(file)->text(QAccessible::Name),
             QStringLiteral("File"));

    // The tab bar's accessible children are its tabs in order, and their names keep the caption's
    // padding spaces.
    QAccessibleInterface* bar = QAccessible::queryAccessibleInterface(ribbon.tabBar());
    QVERIFY(bar);
    QCOMPARE(bar->child(0)->text(QAccessible::Name), QStringLiteral("   Home   "));
    QCOMPARE(bar->child(1)->text(QAccessible::Name), QStringLiteral("   View   "));
}

void TestRibbon::buttonLookup() {
    Ribbon ribbon;
    RibbonButton* save =
        ribbon.addTab(QStringLiteral("   Home   "))
            ->addPane(QStringLiteral("File"))
            ->addLargeButton(QStringLiteral("saveButton"), QStringLiteral("Save file"),
                             AppIcon(QStringLiteral("save")));
    RibbonButton* about =
        ribbon.addTab(QStringLiteral("   View   "))
            ->addPane(QStringLiteral("Application"))
            ->addLargeButton(QStringLiteral("aboutButton"), QStringLiteral("About"),
                             AppIcon(QStringLiteral("about")));
    QCOMPARE(ribbon.tabCount(), 2);
    // The first tab added becomes current, which leaves the View tab and its button hidden.
    QCOMPARE(ribbon.currentIndex(), 0);
    QCOMPARE(ribbon.button(QStringLiteral("saveButton")), save);
    QCOMPARE(ribbon.button(QStringLiteral("aboutButton")), about); // on the hidden tab
    QCOMPARE(ribbon.button(QStringLiteral("noSuchButton")), nullptr);
    // An empty name gives null, the same as a name that matches nothing.
    QCOMPARE(ribbon.button(QString()), nullptr);
    QCOMPARE(save->caption(), QStringLiteral("Save file"));
    QCOMPARE(save->buttonSize(), RibbonButton::Size::Large);
}

void TestRibbon::disabledButtonIsGreyAndInert() {
    QWidget host;
    auto* b = new RibbonButton(RibbonButton::Size::Large, QStringLiteral("Save file"),
                               AppIcon(QStringLiteral("save")), &host);
    b->resize(b->sizeHint());
    host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host));
    // A 32×32 square centred across the button, 4 pixels from its top: for a button 60 pixels wide
    // it starts at x 14.
    const QRect iconArea((b->width() - 32) / 2, 4, 32, 32);

    // While enabled, the icon area must hold more than 100 coloured pixels; otherwise, the zero
    // found after disabling would prove nothing.
    QVERIFY(colouredPixels(b->grab().toImage(), iconArea) > 100);

    b->setEnabled(false);
    // Disabled, not one pixel in the area may have a channel spread over 40.
    QCOMPARE(colouredPixels(b->grab().toImage(), iconArea), 0);
    QSignalSpy clicked(b, &QAbstractButton::clicked);
    QTest::mouseClick(b, Qt::LeftButton);
    QCOMPARE(clicked.count(), 0);
}

// QTEST_MAIN builds the QApplication that widget tests need and runs every private slot in
// declaration order.
QTEST_MAIN(TestRibbon)
#include "tst_ribbon.moc"
