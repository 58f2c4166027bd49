// Widget tests of the document tab strip: glyph and hit-box geometry, closing by
// mouse, dragging tabs, stepping through tabs, refusing foreign drags, and painting.
#include "documents/tabstrip.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QImage>
#include <QMimeData>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>
#include <memory>

using namespace tavolin;

namespace {

// Twelve trailing spaces are added to every caption. The bold caption check expects
// boldCaptionText to return " Untitled 2 " for such a caption.
const QString kPad(12, QLatin1Char(' '));

// A shown strip with tabs " Untitled 1", " Untitled 2" ... whose pages are named
// "1", "2" ...; the given tab is active.
std::unique_ptr<TabStrip> makeStrip(int tabs, int active = 0) {
    // Each page is a fresh QWidget named by its 1-based number, and the QTabWidget takes ownership
    // of it. For example, makeStrip(3, 1) gives pages "1" "2" "3" with "2" current. A null return
    // means the window was never exposed, which is why every caller checks with QVERIFY(strip).
    auto strip = std::make_unique<TabStrip>();
    for (int i = 1; i <= tabs; ++i) {
        auto* page = new QWidget;
        page->setObjectName(QString::number(i));
        strip->addTab(page, QStringLiteral(" Untitled %1").arg(i) + kPad);
    }
    strip->setCurrentIndex(active);
    strip->resize(640, 200);
    strip->show();
    if (!QTest::qWaitForWindowExposed(strip.get()))
        return nullptr;
    return strip;
}

// Describes the order by page names, not captions, so a row like "2 3 1" proves the pages
// themselves moved.
QString pageOrder(const TabStrip& strip) {
    QStringList names;
    for (int i = 0; i < strip.count(); ++i)
        names << strip.widget(i)->objectName();
    return names.join(QLatin1Char(' '));
}

// One past QRect::right(), which is x + width - 1. All the geometry expectations are measured from
// this edge.
int right(const QRect& r) {
    return r.x() + r.width();
}

// The event carries no button that changed but has left in the held buttons, as a move during a
// press would. It is sent directly to the widget.
void moveWithLeftHeld(QWidget* w, const QPoint& pos) {
    QMouseEvent move(QEvent::MouseMove, pos, w->mapToGlobal(pos), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(w, &move);
}

int luminance(QRgb px) {
    return qGray(px);
}

// Darkness of the text in an area: how far pixels fall below the area's lightest
// shade, counting only clearly dark pixels so gradients of the tab shape do not count.
long ink(const QImage& image, const QRect& area) {
    // Two passes are made. The first finds the lightest gray in the area as its background. The
    // second sums how far each pixel falls below that background, counting only drops over 40. For
    // example, with a background of 240, a pixel at 180 adds 60 and a pixel at 210 adds nothing.
    int background = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            background = qMax(background, luminance(image.pixel(x, y)));
    long sum = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const int d = background - luminance(image.pixel(x, y));
            if (d > 40)
                sum += d;
        }
    }
    return sum;
}

// The ink of a text drawn in the given weight on a plain background.
long referenceInk(const QString& text, QFont font, bool bold, const QColor& bg, const QColor& fg) {
    // Draws the text on an image sized to its advance plus a 2-pixel margin on each side, in the
    // given colors. It is measured with the same ink function, so it can be compared with a
    // screenshot band.
    font.setBold(bold);
    const QFontMetrics fm(font);
    QImage img(fm.horizontalAdvance(text) + 4, fm.height() + 4, QImage::Format_ARGB32);
    img.fill(bg);
    QPainter p(&img);
    p.setFont(font);
    p.setPen(fg);
    p.drawText(img.rect().adjusted(2, 2, -2, -2), Qt::AlignLeft | Qt::AlignVCenter, text);
    p.end();
    return ink(img, img.rect());
}

} // namespace

// The test slots are defined below the class. Each _data slot supplies rows to the slot of the
// same name.
class TestTabStrip : public QObject {
    Q_OBJECT

private slots:
    void geometry();
    void leftClick_data();
    void leftClick();
    void otherButtons_data();
    void otherButtons();
    void drag_data();
    void drag();
    void moveTabKeepsPagesAndCurrent();
    void nextPrevious_data();
    void nextPrevious();
    void foreignDragsGoToTheWindow();
    void glyphsAndBoldActiveCaption();
};

// Three tabs with tab 1 active. Every tab must be 30 pixels tall and have an icon. The 13×13 glyph
// ends 8 pixels before the right edge, and on the active tab it sits 2 pixels higher. The hit box
// spans right-22..right-8 by top+5..top+21 with both corners inclusive. A 50-pixel bold caption
// starts 89 pixels before the right edge; for example, with a right edge of 300 it starts at x =
// 211.
void TestTabStrip::geometry() {
    auto strip = makeStrip(3, 1);
    QVERIFY(strip);
    QTabBar* bar = strip->tabBar();
    QCOMPARE(bar->focusPolicy(), Qt::NoFocus);
    QCOMPARE(strip->focusPolicy(), Qt::NoFocus);
    for (int i = 0; i < 3; ++i) {
        const QRect r = bar->tabRect(i);
        QCOMPARE(r.height(), 30);
        QVERIFY(!strip->tabIcon(i).isNull());
        const int glyphTop = i == 1 ? r.top() + 7 : r.top() + 9;
        QCOMPARE(strip->closeGlyphRect(i), QRect(right(r) - 21, glyphTop, 13, 13));
        QCOMPARE(strip->closeHitBox(i),
                 QRect(QPoint(right(r) - 22, r.top() + 5), QPoint(right(r) - 8, r.top() + 21)));
        QCOMPARE(strip->boldCaptionPos(i, 50), QPoint(right(r) - 50 - 39, r.top() + 7));
    }
}

// The dx and dy values probe the hit box edges. dx 22 and 8 and dy 5 and 21 are inside. dx 23 and
// 7 and dy 22 are just outside.
void TestTabStrip::leftClick_data() {
    // A left click at (right - dx, top + dy) of tab `tab` while tab 1 is active.
    QTest::addColumn<int>("tab");
    QTest::addColumn<int>("dx");
    QTest::addColumn<int>("dy");
    QTest::addColumn<int>("closed"); // -1: nothing closed
    QTest::addColumn<int>("activeAfter");

    QTest::newRow("glyph of the active tab") << 1 << 15 << 13 << 1 << 1;
    QTest::newRow("hit box, top-left corner") << 1 << 22 << 5 << 1 << 1;
    QTest::newRow("hit box, bottom-right corner") << 1 << 8 << 21 << 1 << 1;
    QTest::newRow("right of the hit box") << 1 << 7 << 13 << -1 << 1;
    QTest::newRow("below the hit box") << 1 << 15 << 22 << -1 << 1;
    QTest::newRow("left of the hit box") << 1 << 23 << 13 << -1 << 1;
    QTest::newRow("caption of the active tab") << 1 << 80 << 15 << -1 << 1;
    // Clicking the glyph of an inactive tab both asks to close it and activates it. Clicking the
    // caption of an inactive tab only activates it.
    QTest::newRow("glyph of an inactive tab") << 2 << 15 << 15 << 2 << 2;
    QTest::newRow("caption of an inactive tab") << 0 << 80 << 15 << -1 << 0;
}

void TestTabStrip::leftClick() {
    QFETCH(int, tab);
    QFETCH(int, dx);
    QFETCH(int, dy);
    QFETCH(int, closed);
    QFETCH(int, activeAfter);

    auto strip = makeStrip(3, 1);
    QVERIFY(strip);
    QSignalSpy closeSpy(strip.get(), &TabStrip::closeRequested);
    QSignalSpy focusSpy(strip.get(), &TabStrip::focusEditorRequested);
    const QRect r = strip->tabBar()->tabRect(tab);
    QTest::mouseClick(strip->tabBar(), Qt::LeftButton, {}, QPoint(right(r) - dx, r.top() + dy));

    QCOMPARE(strip->currentIndex(), activeAfter);
    QCOMPARE(closeSpy.count(), closed < 0 ? 0 : 1);
    if (closed >= 0)
        QCOMPARE(closeSpy.first().first().toInt(), closed);
    // A left click never asks for editor focus.
    QCOMPARE(focusSpy.count(), 0);
    QCOMPARE(strip->count(), 3); // the strip only asks; the window closes
}

void TestTabStrip::otherButtons_data() {
    QTest::addColumn<Qt::MouseButton>("button");
    QTest::addColumn<int>("tab"); // -1: right of the last tab
    QTest::addColumn<int>("closed");

    // The middle button asks to close whichever tab it is over, the active one included, and
    // nothing when it is outside every tab. The right button closes nothing.
    QTest::newRow("middle on an inactive tab") << Qt::MiddleButton << 2 << 2;
    QTest::newRow("middle on the active tab") << Qt::MiddleButton << 0 << 0;
    QTest::newRow("middle outside every tab") << Qt::MiddleButton << -1 << -1;
    QTest::newRow("right on an inactive tab") << Qt::RightButton << 2 << -1;
}

void TestTabStrip::otherButtons() {
    QFETCH(Qt::MouseButton, button);
    QFETCH(int, tab);
    QFETCH(int, closed);

    auto strip = makeStrip(3, 0);
    QVERIFY(strip);
    QSignalSpy closeSpy(strip.get(), &TabStrip::closeRequested);
    QSignalSpy focusSpy(strip.get(), &TabStrip::focusEditorRequested);
    QTabBar* bar = strip->tabBar();
    // Clicks at the tab's center, or 40 pixels right of the last tab at the same height.
    const QPoint at = tab >= 0 ? bar->tabRect(tab).center()
                               : QPoint(right(bar->tabRect(2)) + 40, bar->tabRect(2).center().y());
    QTest::mouseClick(bar, button, {}, at);

    QCOMPARE(closeSpy.count(), closed < 0 ? 0 : 1);
    if (closed >= 0)
        QCOMPARE(closeSpy.first().first().toInt(), closed);
    QCOMPARE(focusSpy.count(), 1); // every press other than the left one
    // No press other than the left one changes the active tab.
    QCOMPARE(strip->currentIndex(), 0);
}

void TestTabStrip::drag_data() {
    QTest::addColumn<int>("from");
    QTest::addColumn<QString>("dropAt"); // a tab index, "end" (right of the last tab) or "below"
    QTest::addColumn<QString>("order");
    QTest::addColumn<int>("movedTo"); // -1: no tabMoved
    QTest::addColumn<int>("focusRequests");

    // "end" drops 60 pixels past the last tab and "below" drops 60 pixels under the bar. Dropping
    // a tab onto itself, or the last tab at the end, moves nothing and emits no tabMoved. Dropping
    // below the row does not request editor focus.
    QTest::newRow("first onto the third") << 0 << "2"
                                          << "2 3 1" << 2 << 1;
    QTest::newRow("first right of the last") << 0 << "end"
                                             << "2 3 1" << 2 << 1;
    QTest::newRow("last onto the first") << 2 << "0"
                                         << "3 1 2" << 0 << 1;
    QTest::newRow("inactive one right of the last") << 1 << "end"
                                                    << "1 3 2" << 2 << 1;
    QTest::newRow("onto itself") << 1 << "1"
                                 << "1 2 3" << -1 << 1;
    QTest::newRow("last right of the last") << 2 << "end"
                                            << "1 2 3" << -1 << 1;
    QTest::newRow("below the tab row") << 0 << "below"
                                       << "1 2 3" << -1 << 0;
}

void TestTabStrip::drag() {
    QFETCH(int, from);
    QFETCH(QString, dropAt);
    QFETCH(QString, order);
    QFETCH(int, movedTo);
    QFETCH(int, focusRequests);

    auto strip = makeStrip(3, 0);
    QVERIFY(strip);
    QTabBar* bar = strip->tabBar();
    const QString movedPage = strip->widget(from)->objectName();
    QSignalSpy focusSpy(strip.get(), &TabStrip::focusEditorRequested);
    QStringList seenAtSignal; // the page at the target when tabMoved arrives
    int currentChanges = 0;
    // Records the page at the target index when tabMoved arrives, for example "0>2:1". This proves
    // the pages have already moved when the signal is emitted.
    connect(strip.get(), &TabStrip::tabMoved, this, [&](int f, int t) {
        seenAtSignal
            << QStringLiteral("%1>%2:%3").arg(f).arg(t).arg(strip->widget(t)->objectName());
    });

    const QPoint start = bar->tabRect(from).center();
    QPoint end;
    if (dropAt == QLatin1String("end"))
        end = QPoint(right(bar->tabRect(2)) + 60, start.y());
    else if (dropAt == QLatin1String("below"))
        end = QPoint(start.x() + 40, bar->height() + 60);
    else
        end = bar->tabRect(dropAt.toInt()).center() + QPoint(5, 0);

    QTest::mousePress(bar, Qt::LeftButton, {}, start);
    QCOMPARE(strip->currentIndex(), from);
    // Connected after the press, so the tab switch caused by pressing a tab is not counted. Only
    // switches caused by the drag are counted.
    connect(strip.get(), &QTabWidget::currentChanged, this, [&] { ++currentChanges; });
    // The first move goes just past the drag distance so a drag starts. The second jumps straight
    // to the drop point.
    moveWithLeftHeld(bar, start + QPoint(QApplication::startDragDistance() + 2, 0));
    moveWithLeftHeld(bar, end);
    QTest::mouseRelease(bar, Qt::LeftButton, {}, end);

    QCOMPARE(pageOrder(*strip), order);
    if (movedTo >= 0) {
        QCOMPARE(seenAtSignal,
                 QStringList{QStringLiteral("%1>%2:%3").arg(from).arg(movedTo).arg(movedPage)});
        QCOMPARE(strip->currentIndex(), movedTo);
    } else {
        QVERIFY(seenAtSignal.isEmpty());
    }
    // In every row, including those with no move, the dragged page ends up current.
    QCOMPARE(strip->currentWidget()->objectName(), movedPage);
    QCOMPARE(currentChanges, 0); // a move is not a tab switch
    QCOMPARE(focusSpy.count(), focusRequests);
}

void TestTabStrip::moveTabKeepsPagesAndCurrent() {
    auto strip = makeStrip(4, 3);
    QVERIFY(strip);
    QSignalSpy moved(strip.get(), &TabStrip::tabMoved);
    // Moving the current page 4 from index 3 to index 1 gives "1 4 2 3". Page 4 stays current, one
    // tabMoved(3, 1) is emitted, and the caption moves with the page.
    strip->moveTab(3, 1);
    QCOMPARE(pageOrder(*strip), QStringLiteral("1 4 2 3"));
    QCOMPARE(strip->currentWidget()->objectName(), QStringLiteral("4"));
    QCOMPARE(moved.count(), 1);
    QCOMPARE(moved.first(), (QList<QVariant>{3, 1}));
    QCOMPARE(strip->tabText(1), QStringLiteral(" Untitled 4") + kPad);
    // Moving to the same index, from a negative index, or to one past the last index (4 of 4)
    // changes nothing and emits no signal.
    for (auto [f, t] : {std::pair{1, 1}, std::pair{-1, 0}, std::pair{0, 4}})
        strip->moveTab(f, t);
    QCOMPARE(pageOrder(*strip), QStringLiteral("1 4 2 3"));
    QCOMPARE(moved.count(), 1);
}

void TestTabStrip::nextPrevious_data() {
    QTest::addColumn<int>("tabs");
    QTest::addColumn<int>("active");
    QTest::addColumn<bool>("next");
    QTest::addColumn<int>("expected");

    // Stepping wraps at both ends. With a single tab the index stays 0, but tabSwitched is still
    // emitted once.
    QTest::newRow("next from the last wraps") << 3 << 2 << true << 0;
    QTest::newRow("next") << 3 << 0 << true << 1;
    QTest::newRow("previous from the first wraps") << 3 << 0 << false << 2;
    QTest::newRow("previous") << 3 << 2 << false << 1;
    QTest::newRow("next with one tab") << 1 << 0 << true << 0;
    QTest::newRow("previous with one tab") << 1 << 0 << false << 0;
}

void TestTabStrip::nextPrevious() {
    QFETCH(int, tabs);
    QFETCH(int, active);
    QFETCH(bool, next);
    QFETCH(int, expected);

    auto strip = makeStrip(tabs, active);
    QVERIFY(strip);
    int indexAtSwitch = -1;
    QSignalSpy switched(strip.get(), &TabStrip::tabSwitched);
    // The index is read inside the slot, so the check shows tabSwitched is emitted after the index
    // has been updated.
    connect(strip.get(), &TabStrip::tabSwitched, this,
            [&] { indexAtSwitch = strip->currentIndex(); });
    if (next)
        strip->activateNext();
    else
        strip->activatePrevious();
    QCOMPARE(strip->currentIndex(), expected);
    QCOMPARE(switched.count(), 1);
    QCOMPARE(indexAtSwitch, expected);
}

void TestTabStrip::foreignDragsGoToTheWindow() {
    // Files dragged in from other programs belong to the window's drop handler: no
    // part of the strip takes them, so Qt hands them to the nearest ancestor that
    // accepts drops.
    QWidget window;
    window.setAcceptDrops(true);
    auto* strip = new TabStrip(&window);
    strip->addTab(new QWidget, QStringLiteral(" Untitled 1") + kPad);
    strip->addTab(new QWidget, QStringLiteral(" Untitled 2") + kPad);
    strip->resize(500, 120);
    window.resize(500, 120);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    QTabBar* bar = strip->tabBar();
    // The points checked are the center of tab 1 and an empty spot 50 pixels right of it in the
    // tab row. From the widget under each point, the first ancestor accepting drops must be the
    // window itself.
    const QPoint inRow[] = {bar->mapTo(&window, bar->tabRect(1).center()),
                            bar->mapTo(&window, QPoint(right(bar->tabRect(1)) + 50, 10))};
    for (const QPoint& p : inRow) {
        QWidget* target = window.childAt(p);
        QVERIFY(target);
        while (target && !target->acceptDrops())
            target = target->parentWidget();
        QCOMPARE(target, &window);
    }

    // A file drag-enter sent directly to the bar and to the strip must come back not accepted by
    // either.
    QMimeData files;
    files.setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/a.txt"))});
    for (QWidget* w : {static_cast<QWidget*>(bar), static_cast<QWidget*>(strip)}) {
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction | Qt::MoveAction, &files,
                              Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(w, &enter);
        QVERIFY(!enter.isAccepted());
    }
}

void TestTabStrip::glyphsAndBoldActiveCaption() {
    auto strip = makeStrip(3, 1);
    QVERIFY(strip);
    auto* bar = static_cast<TabStripBar*>(strip->tabBar());
    // The bar is grabbed to an RGB32 image, so pixel reads give plain gray values for ink.
    const QImage shot = bar->grab().toImage().convertToFormat(QImage::Format_RGB32);

    // Every tab shows the close glyph.
    for (int i = 0; i < 3; ++i)
        QVERIFY2(ink(shot, strip->closeGlyphRect(i)) > 0, qPrintable(QString::number(i)));

    // The caption band of a tab: from after the document image to before the glyph.
    auto band = [&](int i) {
        // The band runs from 26 pixels past the left edge to 23 pixels before the right edge. That
        // stops 2 pixels short of the glyph, which starts at right-21.
        const QRect r = bar->tabRect(i);
        return QRect(QPoint(r.left() + 26, r.top() + 4), QPoint(right(r) - 23, r.bottom() - 3));
    };
    const QString text = TabStripBar::boldCaptionText(strip->tabText(1));
    QCOMPARE(text, QStringLiteral(" Untitled 2 "));
    const QFont font = bar->boldCaptionFont();
    QVERIFY(font.bold());
    // The bold caption font is 8 points.
    QCOMPARE(font.pointSize(), 8);

    // The active tab carries exactly the bold text: as much ink as the bold rendering,
    // clearly more than the normal one, and no second (normal) caption beside it.
    const QRect active = band(1);
    // The background is sampled inside the active band and the text color comes from the palette,
    // so the references are drawn in matching colors.
    const QColor bg = QColor::fromRgb(shot.pixel(active.left() + 2, active.top() + 1));
    const QColor fg = bar->palette().color(QPalette::WindowText);
    const long actual = ink(shot, active);
    const long bold = referenceInk(text, font, true, bg, fg);
    const long normal = referenceInk(text, font, false, bg, fg);
    // Bold must carry over 10% more ink than normal; for example, a normal of 10000 needs a bold
    // above 11000. The actual ink must be nearer bold than normal and within an eighth of it; with
    // a bold of 12000, the gap must be under 1500.
    QVERIFY2(bold > normal * 11 / 10, "bold text has more ink than normal text");
    QVERIFY2(
        qAbs(actual - bold) < qAbs(actual - normal),
        qPrintable(QStringLiteral("ink %1, bold %2, normal %3").arg(actual).arg(bold).arg(normal)));
    QVERIFY2(qAbs(actual - bold) < bold / 8,
             qPrintable(QStringLiteral("ink %1, bold %2").arg(actual).arg(bold)));

    // The bold text sits at its place: ink inside that rectangle, none right of it
    // up to the glyph.
    const QFontMetrics fm(font);
    const QPoint pos = strip->boldCaptionPos(1, fm.horizontalAdvance(text));
    const QRect boldRect(pos, QSize(fm.horizontalAdvance(text), fm.height()));
    // At least 90% of the band's ink must lie inside the bold text rectangle, which leaves no room
    // for a second caption.
    QVERIFY(ink(shot, boldRect.intersected(active)) > actual * 9 / 10);

    // Inactive tabs show their caption in the normal way.
    for (int i : {0, 2})
        QVERIFY2(ink(shot, band(i)) > normal / 2, qPrintable(QString::number(i)));
}

// Creates the application object that the widget tests need and runs the slots. The .moc file is
// included because the Q_OBJECT class lives in this .cpp.
QTEST_MAIN(TestTabStrip)
#include "tst_tabstrip.moc"
