// The window on the desktops people run: its colours in light and dark palettes and
// when the palette changes while it runs, the ribbon's icons on light and dark
// ribbons, and every ribbon command within reach at every width with the desktops'
// own fonts.
//
// Runs offscreen with palettes and fonts set by the test, and again under Xvfb with
// GTK's platform theme (tests/e2e/desktop_themes.sh): then TAVOLIN_EXPECT_PALETTE
// says whether the desktop's palette is "light" or "dark", and the checks also read
// the pixels of the real screen.
#include "app/mainwindow.h"
#include "app/ribbon.h"
#include "documents/minimap.h"
#include "documents/vlsynedit.h"
#include "search/find.h"
#include "theme/colors.h"
#include "windowfixture.h"

#include <QAccessible>
#include <QApplication>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QScreen>
#include <QTest>
#include <map>

using namespace tavolin;

namespace {

// A palette from its main colours, the way desktops build theirs.
QPalette MakePalette(QColor window, QColor text, QColor base, QColor highlight, QColor link) {
    QPalette p(window);
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        p.setColor(group, QPalette::Window, window);
        p.setColor(group, QPalette::WindowText, text);
        p.setColor(group, QPalette::Text, text);
        p.setColor(group, QPalette::ButtonText, text);
        p.setColor(group, QPalette::Base, base);
        p.setColor(group, QPalette::Button, window);
        p.setColor(group, QPalette::Highlight, highlight);
        p.setColor(group, QPalette::HighlightedText, Qt::white);
        p.setColor(group, QPalette::Link, link);
    }
    return p;
}

QPalette AdwaitaDark() {
    return MakePalette(QColor(0x35, 0x35, 0x35), QColor(0xee, 0xee, 0xec), QColor(0x2d, 0x2d, 0x2d),
                       QColor(0x15, 0x53, 0x9e), QColor(0x8a, 0xb4, 0xf8));
}

long SciColour(VLSynEdit* ed, unsigned msg, int style) {
    return ed->SendScintilla(msg, static_cast<unsigned long>(style));
}

QColor FromRef(long ref) {
    return QColor(ref & 0xff, (ref >> 8) & 0xff, (ref >> 16) & 0xff);
}

// Sets the application's palette for one test and puts the old one back after it.
struct PaletteScope {
    QPalette saved = QGuiApplication::palette();
    explicit PaletteScope(const QPalette& p) { QApplication::setPalette(p); }
    ~PaletteScope() { QApplication::setPalette(saved); }
};

// Whether the desktop's palette was given, and which.
QString ExpectedPalette() {
    return qEnvironmentVariable("TAVOLIN_EXPECT_PALETTE");
}

bool OnRealScreen() {
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

// What the window shows: the real screen's pixels under X, else the widget's own
// rendering.
QImage Picture(QWidget* widget) {
    QTest::qWait(50);
    if (OnRealScreen()) {
        QScreen* screen = widget->screen();
        const QPoint at = widget->mapToGlobal(QPoint(0, 0));
        return screen->grabWindow(0, at.x(), at.y(), widget->width(), widget->height()).toImage();
    }
    return widget->grab().toImage();
}

// The pixels of an icon that stand out from the background, and how far they reach
// over the drawing.
struct Legibility {
    int visible = 0;
    int drawn = 0;
    double spanX = 0;
    double spanY = 0;
};

Legibility Measure(const QImage& shot, const QImage& drawing, const QRect& at,
                   const QColor& background) {
    Legibility l;
    QRect drawnBox;
    QRect visibleBox;
    const QImage d = drawing.convertToFormat(QImage::Format_ARGB32);
    const QImage s = shot.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < at.height(); ++y) {
        for (int x = 0; x < at.width(); ++x) {
            const int dx = x * d.width() / at.width();
            const int dy = y * d.height() / at.height();
            if (qAlpha(d.pixel(dx, dy)) < 128)
                continue;
            ++l.drawn;
            drawnBox |= QRect(x, y, 1, 1);
            const QPoint p = at.topLeft() + QPoint(x, y);
            if (!s.rect().contains(p))
                continue;
            if (ContrastRatio(QColor::fromRgb(s.pixel(p)), background) >= 2.0) {
                ++l.visible;
                visibleBox |= QRect(x, y, 1, 1);
            }
        }
    }
    if (!drawnBox.isEmpty()) {
        l.spanX = double(visibleBox.width()) / drawnBox.width();
        l.spanY = double(visibleBox.height()) / drawnBox.height();
    }
    return l;
}

// The captions of a collapsed pane's menu, its submenus' titles included.
QStringList MenuCaptions(QMenu* menu) {
    QStringList list;
    for (QAction* a : menu->actions()) {
        if (a->isSeparator())
            continue;
        list << a->text();
    }
    return list;
}

} // namespace

class TestDesktop : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void colourRules_data();
    void colourRules();
    void paletteChangeReachesEveryDocument();
    void desktopPalette();
    void iconsLegible_data();
    void iconsLegible();
    void everyCommandReachable_data();
    void everyCommandReachable();
};

void TestDesktop::initTestCase() {
    if (ExpectedPalette() == QLatin1String("dark"))
        QVERIFY2(IsDarkPalette(QGuiApplication::palette()),
                 "the desktop's dark theme did not apply");
    if (ExpectedPalette() == QLatin1String("light"))
        QVERIFY(!IsDarkPalette(QGuiApplication::palette()));
}

void TestDesktop::colourRules_data() {
    QTest::addColumn<QPalette>("palette");
    QTest::addColumn<bool>("dark");
    QTest::newRow("light") << MakePalette(QColor(0xef, 0xef, 0xef), Qt::black, Qt::white,
                                          QColor(0x30, 0x8c, 0xc6), QColor(0, 0, 0xff))
                           << false;
    QTest::newRow("light grey desktop")
        << MakePalette(QColor(0xa0, 0xa0, 0xa0), QColor(0x20, 0x20, 0x20), QColor(0xd0, 0xd0, 0xd0),
                       QColor(0x30, 0x60, 0x90), QColor(0, 0, 0x80))
        << false;
    QTest::newRow("Adwaita dark") << AdwaitaDark() << true;
    QTest::newRow("Breeze dark") << MakePalette(QColor(0x20, 0x23, 0x26), QColor(0xfc, 0xfc, 0xfc),
                                                QColor(0x14, 0x16, 0x18), QColor(0x3d, 0xae, 0xe9),
                                                QColor(0x1d, 0x99, 0xf3))
                                 << true;
    QTest::newRow("high contrast")
        << MakePalette(Qt::black, Qt::white, Qt::black, Qt::white, Qt::yellow) << true;
    // Dim text, a dark link and light fields: the colours must still be legible.
    QTest::newRow("dark with light fields")
        << MakePalette(QColor(0x40, 0x40, 0x40), QColor(0x90, 0x90, 0x90), QColor(0xe0, 0xe0, 0xe0),
                       QColor(0x50, 0x50, 0x60), QColor(0x10, 0x10, 0x60))
        << true;
}

void TestDesktop::colourRules() {
    QFETCH(QPalette, palette);
    QFETCH(bool, dark);
    QCOMPARE(IsDarkPalette(palette), dark);
    const EditorScheme e = EditorSchemeFor(palette, {});
    const StatusColors st = StatusColorsFor(palette);
    const ToolWindowColors tool = ToolWindowColorsFor(palette);
    const PromptColors prompt = PromptColorsFor(palette);
    // The document's text is legible in every palette.
    QVERIFY(ContrastRatio(e.text, e.paper) >= kMinTextContrast);
    if (!dark) {
        // Light: exactly the fixed colours, whatever the palette says.
        QCOMPARE(e.paper, QColor(Qt::white));
        QCOMPARE(e.text, QColor(Qt::black));
        QCOMPARE(e.gutterBack, QColor(247, 247, 247));
        QCOMPARE(e.gutterText, QColor(145, 145, 145));
        QCOMPARE(e.marginRight, QColor(Qt::white));
        QCOMPARE(e.minimapText, QColor(0x60, 0x60, 0x60));
        QCOMPARE(e.markerFill, QColor(255, 150, 0));
        QCOMPARE(e.markerAlpha, 90);
        QCOMPARE(st.panel, QColor(0xF0, 0xF0, 0xF0));
        QCOMPARE(st.link, QColor(0x06, 0x45, 0xad));
        // The hover red and the count green keep their hue, darkened to be legible.
        QCOMPARE(st.linkHover.hue(), QColor(0xd0, 0x30, 0x20).hue());
        QCOMPARE(DialogLinkColor(palette), QColor(0x06, 0x45, 0xad));
        QCOMPARE(tool.window, QColor(231, 239, 248));
        QCOMPARE(tool.count.hue(), QColor(0, 128, 0).hue());
        QCOMPARE(prompt.band, QColor(Qt::white));
        QVERIFY(IconRecolorsFor(palette).isEmpty());
    } else {
        // Dark: dark surfaces.
        for (const QColor& surface :
             {e.paper, e.gutterBack, e.minimapPaper, st.panel, tool.window, prompt.band})
            QVERIFY2(RelativeLuminance(surface) < 0.2, qPrintable(surface.name()));
    }
    // Everything drawn on the surfaces legible: the window's own colours in both, the
    // editor's in the dark (the light editor keeps its fixed colours).
    struct Pair {
        QColor fore, back;
        bool light;
    };
    const Pair pairs[] = {
        {e.gutterText, e.gutterBack, false},
        {e.minimapText, e.minimapPaper, false},
        {e.selectionText, e.selectionBack, false},
        {e.text, Mix(e.paper, e.markerFill, e.markerAlpha / 255.0), false},
        {st.text, st.panel, true},
        {st.link, st.panel, true},
        {st.linkHover, st.panel, true},
        {DialogLinkColor(palette), palette.color(QPalette::Window), false},
        {tool.text, tool.window, true},
        {tool.count, tool.window, true},
        {prompt.text, prompt.band, false},
    };
    for (const Pair& p : pairs)
        if (dark || p.light)
            QVERIFY2(ContrastRatio(p.fore, p.back) >= kMinTextContrast,
                     qPrintable(p.fore.name() + QStringLiteral(" on ") + p.back.name()));
    if (!dark)
        return;
    QCOMPARE(e.caret, e.text);
    QVERIFY(!IconRecolorsFor(palette).isEmpty());
}

void TestDesktop::paletteChangeReachesEveryDocument() {
    const QPalette light = MakePalette(QColor(0xef, 0xef, 0xef), Qt::black, Qt::white,
                                       QColor(0x30, 0x8c, 0xc6), QColor(0, 0, 0xff));
    PaletteScope scope(light);
    WindowFixture f;
    f.w().newDocumentClicked();
    QTRY_COMPARE(f.w().Editors.size(), 2);
    f.w().Editors.first()->SetOptMinimapVisible(true);
    f.w().showFindWindow(false);

    const auto check = [&f](bool dark) {
        // Every document, the ones in hidden tabs too.
        for (VLSynEdit* ed : f.w().Editors) {
            const EditorScheme& s = ed->Scheme();
            QCOMPARE(IsDarkPalette(QGuiApplication::palette()), dark);
            QCOMPARE(FromRef(SciColour(ed, QsciScintillaBase::SCI_STYLEGETBACK,
                                       QsciScintillaBase::STYLE_DEFAULT)),
                     s.paper);
            QCOMPARE(FromRef(SciColour(ed, QsciScintillaBase::SCI_STYLEGETFORE,
                                       QsciScintillaBase::STYLE_DEFAULT)),
                     s.text);
            QCOMPARE(FromRef(SciColour(ed, QsciScintillaBase::SCI_STYLEGETBACK,
                                       QsciScintillaBase::STYLE_LINENUMBER)),
                     s.gutterBack);
            QVERIFY2(
                (RelativeLuminance(s.paper) < 0.2) == dark,
                qPrintable(ed->objectName() + QStringLiteral(" visible %1").arg(ed->isVisible())));
            if (!dark) {
                QCOMPARE(s.paper, QColor(Qt::white));
                QCOMPARE(s.gutterBack, QColor(247, 247, 247));
                QCOMPARE(s.gutterText, QColor(145, 145, 145));
            }
        }
        Minimap* map = f.w().Editors.first()->MinimapView();
        QVERIFY(map);
        QCOMPARE(FromRef(map->SendScintilla(
                     QsciScintillaBase::SCI_STYLEGETBACK,
                     static_cast<unsigned long>(QsciScintillaBase::STYLE_DEFAULT))),
                 f.w().Editors.first()->Scheme().minimapPaper);
        const StatusColors st = StatusColorsFor(QGuiApplication::palette());
        QCOMPARE(f.w().statusPanel->palette().color(QPalette::Window), st.panel);
        QVERIFY(f.w().lblEnc->styleSheet().contains(st.link.name()));
        QCOMPARE(f.w().fFind->palette().color(QPalette::Window),
                 ToolWindowColorsFor(QGuiApplication::palette()).window);
    };
    check(false);
    QApplication::setPalette(AdwaitaDark());
    check(true);
    // A document opened in the dark gets the dark colours from the start.
    f.w().newDocumentClicked();
    QTRY_COMPARE(f.w().Editors.size(), 3);
    check(true);
    QApplication::setPalette(light);
    check(false);
}

void TestDesktop::desktopPalette() {
    // The real screen under the desktop's theme: the paper and the text as they show.
    if (!OnRealScreen())
        QSKIP("needs a real screen (tests/e2e/desktop_themes.sh)");
    WindowFixture f;
    f.type(QStringLiteral("WWWWWWWW MMMMMMMM"));
    VLSynEdit* ed = f.active();
    const QImage shot = Picture(ed->viewport());
    std::map<QRgb, int> counts;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
            ++counts[shot.pixel(x, y)];
    QRgb paper = 0;
    int most = 0;
    for (const auto& [rgb, n] : counts)
        if (n > most) {
            most = n;
            paper = rgb;
        }
    double best = 1;
    for (const auto& [rgb, n] : counts)
        best = std::max(best, ContrastRatio(QColor::fromRgb(rgb), QColor::fromRgb(paper)));
    QVERIFY2(best >= kMinTextContrast, qPrintable(QString::number(best)));
    QCOMPARE(RelativeLuminance(QColor::fromRgb(paper)) < 0.2,
             ExpectedPalette() == QLatin1String("dark"));
}

void TestDesktop::iconsLegible_data() {
    QTest::addColumn<QString>("palette");
    QTest::newRow("desktop") << QString();
    QTest::newRow("light") << QStringLiteral("light");
    QTest::newRow("dark") << QStringLiteral("dark");
}

void TestDesktop::iconsLegible() {
    QFETCH(QString, palette);
    PaletteScope scope(palette.isEmpty() ? QGuiApplication::palette()
                       : palette == QLatin1String("dark")
                           ? AdwaitaDark()
                           : MakePalette(QColor(0xef, 0xef, 0xef), Qt::black, Qt::white,
                                         QColor(0x30, 0x8c, 0xc6), QColor(0, 0, 0xff)));
    WindowFixture f;
    f.type(QStringLiteral("some text")); // most buttons enabled
    f.w().resize(1400, 600);
    Ribbon* ribbon = f.w().ribbonBar;
    const QColor background = Ribbon::paneBackground(ribbon->palette());
    for (int t = 0; t < ribbon->tabCount(); ++t) {
        ribbon->setCurrentIndex(t);
        QTest::qWait(50);
        const QImage shot = Picture(ribbon);
        for (RibbonPane* pane : ribbon->tab(t)->panes()) {
            for (RibbonButton* b : pane->buttons()) {
                if (!b->isEnabled() || !b->isVisible())
                    continue;
                const bool large = b->buttonSize() == RibbonButton::Size::Large;
                const int extent = large ? 32 : 16;
                const QPoint topLeft =
                    b->mapTo(ribbon, large ? QPoint((b->width() - extent) / 2, 4)
                                           : QPoint(3, (b->height() - extent) / 2));
                const qreal dpr = shot.devicePixelRatio();
                const QRect at(topLeft * dpr, QSize(extent, extent) * dpr);
                const QImage drawing = b->icon().pixmap(QSize(extent, extent)).toImage();
                const Legibility l = Measure(shot, drawing, at, background);
                const QString what =
                    b->caption() + QStringLiteral(": %1 of %2 pixels, span %3 x %4")
                                       .arg(l.visible)
                                       .arg(l.drawn)
                                       .arg(l.spanX)
                                       .arg(l.spanY);
                QVERIFY2(l.visible * 8 >= l.drawn, qPrintable(what));
                QVERIFY2(l.spanX >= 0.8 && l.spanY >= 0.8, qPrintable(what));
            }
        }
    }
}

void TestDesktop::everyCommandReachable_data() {
    QTest::addColumn<QString>("family");
    QTest::addColumn<int>("points");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("collapsedAtMost");
    // The window's default width with the default font shows every group but the
    // rightmost (Zoom), which "Print" and "Lines" pushed past 777 px and which stays one
    // click away in its drop-down. (A platform theme brings the desktop's font, which
    // may need more groups collapsed.)
    const int atDefault = qEnvironmentVariableIsEmpty("QT_QPA_PLATFORMTHEME") ? 1 : 4;
    QTest::newRow("default font, default width") << QString() << 0 << 777 << atDefault;
    QTest::newRow("default font, minimum width") << QString() << 0 << 416 << 4;
    for (const char* family : {"DejaVu Sans", "Cantarell", "Noto Sans"})
        for (int points : {9, 10, 11})
            for (int width : {777, 600, 416})
                QTest::addRow("%s %d pt, %d px", family, points, width)
                    << QString::fromLatin1(family) << points << width << 4;
}

void TestDesktop::everyCommandReachable() {
    QFETCH(QString, family);
    QFETCH(int, points);
    QFETCH(int, width);
    QFETCH(int, collapsedAtMost);
    const QFont saved = QApplication::font();
    if (!family.isEmpty()) {
        if (!QFontDatabase::families().contains(family))
            QSKIP("font not installed");
        QApplication::setFont(QFont(family, points));
    }
    WindowFixture f;
    QApplication::setFont(saved);
    f.w().resize(width, 600);
    QTest::qWait(50);
    QCOMPARE(f.w().width(), width); // the ribbon never widens the window
    Ribbon* ribbon = f.w().ribbonBar;
    const QRect shown = ribbon->rect();
    int collapsed = 0;
    for (int t = 0; t < ribbon->tabCount(); ++t) {
        ribbon->setCurrentIndex(t);
        RibbonTab* tab = ribbon->tab(t);
        QTest::qWait(20);
        for (RibbonPane* pane : tab->panes()) {
            if (!tab->isCollapsed(pane)) {
                for (RibbonButton* b : pane->buttons()) {
                    const QRect r(b->mapTo(ribbon, QPoint(0, 0)), b->size());
                    QVERIFY2(b->isVisible() && shown.contains(r), qPrintable(b->caption()));
                    // What a screen reader is told agrees.
                    QAccessibleInterface* ai = QAccessible::queryAccessibleInterface(b);
                    QVERIFY(ai && !ai->state().invisible);
                }
                continue;
            }
            ++collapsed;
            RibbonButton* stand = tab->collapsedButton(pane);
            const QRect r(stand->mapTo(ribbon, QPoint(0, 0)), stand->size());
            QVERIFY2(stand->isVisible() && shown.contains(r), qPrintable(pane->caption()));
            QMenu* menu = stand->ribbonMenu();
            QVERIFY(menu);
            // The screen reader reaches the menu through the button.
            QAccessibleInterface* ai = QAccessible::queryAccessibleInterface(stand);
            QCOMPARE(ai->childCount(), 1);
            QCOMPARE(ai->child(0)->object(), menu);
            emit menu->aboutToShow();
            const QStringList captions = MenuCaptions(menu);
            for (RibbonButton* b : pane->buttons())
                QVERIFY2(captions.contains(b->caption().trimmed()),
                         qPrintable(b->caption() + QStringLiteral(" missing from ") +
                                    captions.join(u',')));
            // The menu's commands run the buttons' commands.
            for (QAction* a : menu->actions())
                for (RibbonButton* b : pane->buttons())
                    if (a->text() == b->caption().trimmed() && !a->menu())
                        QCOMPARE(a->isEnabled(), b->isEnabled());
        }
    }
    QVERIFY2(collapsed <= collapsedAtMost, qPrintable(QString::number(collapsed)));
}

QTEST_MAIN(TestDesktop)
#include "tst_desktop.moc"
