#include "theme/colors.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QObject>
#include <QPointer>
#include <QWidget>
#include <cmath>

namespace tavolin {

namespace {

double Linear(double channel) {
    return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
}

QColor WithAlpha(QColor c, int alpha) {
    c.setAlpha(alpha);
    return c;
}

// The palette's text colour on a dark background, raised to the contrast bound.
QColor TextOn(const QColor& background, const QColor& wanted) {
    return WithContrast(wanted, background, kMinTextContrast);
}

// A link colour for a dark background: the palette's link colour when it is lighter
// than the background, else a lightened form of the light palette's link blue.
QColor DarkLink(const QPalette& palette, const QColor& background) {
    QColor link = palette.color(QPalette::Active, QPalette::Link);
    if (RelativeLuminance(link) <= RelativeLuminance(background))
        link = Mix(QColor(0x06, 0x45, 0xad), Qt::white, 0.55);
    return TextOn(background, link);
}

// Blends `tint` over `base` as strongly as `strength` allows while `text` keeps the
// contrast bound on the result.
QColor TintKeepingContrast(const QColor& base, const QColor& tint, double strength,
                           const QColor& text) {
    for (double t = strength; t > 0.0; t -= 0.05) {
        const QColor c = Mix(base, tint, t);
        if (ContrastRatio(text, c) >= kMinTextContrast)
            return c;
    }
    return base;
}

QString Attr(const char* name, const QColor& c) {
    return QStringLiteral("%1=\"%2\"").arg(QLatin1String(name), c.name(QColor::HexRgb));
}

} // namespace

double RelativeLuminance(const QColor& colour) {
    const QColor c = colour.toRgb();
    return 0.2126 * Linear(c.redF()) + 0.7152 * Linear(c.greenF()) + 0.0722 * Linear(c.blueF());
}

double ContrastRatio(const QColor& a, const QColor& b) {
    const double la = RelativeLuminance(a);
    const double lb = RelativeLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

bool IsDarkPalette(const QPalette& palette) {
    return RelativeLuminance(palette.color(QPalette::Active, QPalette::Window)) <
           RelativeLuminance(palette.color(QPalette::Active, QPalette::WindowText));
}

QColor Mix(const QColor& a, const QColor& b, double t) {
    const QColor x = a.toRgb();
    const QColor y = b.toRgb();
    const auto lerp = [t](int p, int q) { return static_cast<int>(std::lround(p + (q - p) * t)); };
    return QColor(lerp(x.red(), y.red()), lerp(x.green(), y.green()), lerp(x.blue(), y.blue()));
}

QColor WithContrast(const QColor& colour, const QColor& background, double ratio) {
    if (ContrastRatio(colour, background) >= ratio)
        return colour;
    const QColor towards =
        ContrastRatio(Qt::white, background) >= ContrastRatio(Qt::black, background)
            ? QColor(Qt::white)
            : QColor(Qt::black);
    // The least blend that reaches the ratio; the contrast grows with the blend.
    double lo = 0.0;
    double hi = 1.0;
    for (int i = 0; i < 20; ++i) {
        const double mid = (lo + hi) / 2;
        if (ContrastRatio(Mix(colour, towards, mid), background) >= ratio)
            hi = mid;
        else
            lo = mid;
    }
    return Mix(colour, towards, hi);
}

EditorScheme EditorSchemeFor(const QPalette& palette, const FixedEditorColors& fixed) {
    EditorScheme s;
    if (!IsDarkPalette(palette)) {
        s.paper = Qt::white;
        s.text = Qt::black;
        s.caret = Qt::black;
        s.selectionBack = palette.color(QPalette::Active, QPalette::Highlight);
        s.selectionText = palette.color(QPalette::Active, QPalette::HighlightedText);
        s.gutterBack = fixed.gutterBack;
        s.gutterText = fixed.gutterText;
        s.marginRight = fixed.marginRight;
        s.minimapPaper = Qt::white;
        s.minimapText = QColor(0x60, 0x60, 0x60);
        s.minimapFrameFill = QColor(0, 0, 0, 24);
        s.minimapFrameLine = QColor(0, 0, 0, 60);
        s.markerFill = QColor(255, 150, 0);
        return s;
    }
    const QColor base = palette.color(QPalette::Active, QPalette::Base);
    const QColor wantedText = palette.color(QPalette::Active, QPalette::Text);
    // Paper from the palette's base colour while that is the darker one; a palette
    // with light fields gets its window colour, darkened.
    s.paper = RelativeLuminance(base) < RelativeLuminance(wantedText)
                  ? base
                  : Mix(palette.color(QPalette::Active, QPalette::Window), Qt::black, 0.25);
    // Headroom above the bound, so the text stays legible on the selection and on
    // the match highlight too.
    s.text = WithContrast(wantedText, s.paper, 7.0);
    s.caret = s.text;
    s.selectionText = s.text;
    s.selectionBack = TintKeepingContrast(
        s.paper, palette.color(QPalette::Active, QPalette::Highlight), 0.5, s.text);
    s.gutterBack = Mix(s.paper, s.text, 0.04);
    s.gutterText = TextOn(s.gutterBack, Mix(s.gutterBack, s.text, 0.45));
    s.marginRight = s.paper;
    s.minimapPaper = s.paper;
    s.minimapText = TextOn(s.paper, Mix(s.paper, s.text, 0.6));
    s.minimapFrameFill = WithAlpha(s.text, 24);
    s.minimapFrameLine = WithAlpha(s.text, 60);
    s.markerFill = QColor(255, 150, 0);
    // The highlight lies under the text: keep the text legible on the blend.
    while (s.markerAlpha > 10 &&
           ContrastRatio(s.text, Mix(s.paper, s.markerFill, s.markerAlpha / 255.0)) <
               kMinTextContrast)
        s.markerAlpha -= 10;
    return s;
}

StatusColors StatusColorsFor(const QPalette& palette) {
    const QColor windowText = palette.color(QPalette::Active, QPalette::WindowText);
    if (!IsDarkPalette(palette)) {
        // The red under the pointer, darkened just enough to read on the grey.
        const QColor panel(0xF0, 0xF0, 0xF0);
        return {panel, windowText, QColor(0x06, 0x45, 0xad),
                TextOn(panel, QColor(0xd0, 0x30, 0x20))};
    }
    StatusColors c;
    c.panel = palette.color(QPalette::Active, QPalette::Window);
    c.text = TextOn(c.panel, windowText);
    c.link = DarkLink(palette, c.panel);
    c.linkHover = TextOn(c.panel, Mix(QColor(0xd0, 0x30, 0x20), Qt::white, 0.35));
    return c;
}

QColor DialogLinkColor(const QPalette& palette) {
    if (!IsDarkPalette(palette))
        return QColor(0x06, 0x45, 0xad);
    return DarkLink(palette, palette.color(QPalette::Active, QPalette::Window));
}

ToolWindowColors ToolWindowColorsFor(const QPalette& palette) {
    const QColor windowText = palette.color(QPalette::Active, QPalette::WindowText);
    if (!IsDarkPalette(palette)) {
        // The count's green, darkened just enough to read on the blue-grey.
        const QColor window(231, 239, 248);
        return {window, windowText, TextOn(window, QColor(0, 128, 0))};
    }
    ToolWindowColors c;
    const QColor window = palette.color(QPalette::Active, QPalette::Window);
    c.window = TintKeepingContrast(window, palette.color(QPalette::Active, QPalette::Highlight),
                                   0.12, windowText);
    c.text = TextOn(c.window, windowText);
    c.count = TextOn(c.window, Mix(QColor(0, 128, 0), Qt::white, 0.35));
    return c;
}

PromptColors PromptColorsFor(const QPalette& palette) {
    if (!IsDarkPalette(palette))
        return {QColor(Qt::white), QColor(223, 223, 223), QColor(Qt::black)};
    const EditorScheme paper = EditorSchemeFor(palette, {});
    return {paper.paper, Mix(paper.paper, paper.text, 0.2), paper.text};
}

QColor RibbonPaneBackground(const QPalette& palette) {
    return Mix(palette.color(QPalette::Window), palette.color(QPalette::Base), 0.65);
}

QList<IconRecolor> IconRecolorsFor(const QPalette& palette) {
    if (!IsDarkPalette(palette))
        return {};
    const QColor bg = RibbonPaneBackground(palette);
    // Strokes in the palette's text colour; light fills become dark ones that the
    // light strokes stand out on; dark blues and browns get lighter.
    const QColor ink = WithContrast(palette.color(QPalette::Active, QPalette::WindowText), bg, 7.0);
    const QColor lightFill = Mix(bg, ink, 0.16);
    const QColor paleFill = Mix(bg, ink, 0.28);
    QList<IconRecolor> list;
    const auto add = [&list](const char* attr, const char* from, const QColor& to) {
        list.append({QStringLiteral("%1=\"%2\"").arg(QLatin1String(attr), QLatin1String(from)),
                     Attr(attr, to)});
    };
    add("stroke", "#3b4452", ink);
    add("fill", "#3b4452", ink);
    add("stroke", "#5f6b7a", Mix(ink, bg, 0.25));
    add("fill", "#fff", lightFill);
    add("fill", "#e3e9f1", paleFill);
    add("fill", "#e8edf3", paleFill);
    add("fill", "#e9f1fc", paleFill);
    add("fill", "#b9d4f8", Mix(bg, QColor(0x2b, 0x7d, 0xe9), 0.45));
    add("fill", "#8db7ef", Mix(bg, QColor(0x2b, 0x7d, 0xe9), 0.6));
    add("stroke", "#1d5aa8", QColor(0x7d, 0xb3, 0xf5));
    add("fill", "#1d5aa8", QColor(0x7d, 0xb3, 0xf5));
    add("stroke", "#7a5526", QColor(0xd0, 0xa0, 0x66));
    return list;
}

namespace {

class PaletteFollower : public QObject {
public:
    PaletteFollower(QWidget* widget, std::function<void()> apply)
        : QObject(widget), apply_(std::move(apply)) {
        widget->installEventFilter(this);
        run();
    }

    // Runs the widget's colours again when the application's palette is not the one
    // they were made for.
    void follow() {
        if (QGuiApplication::palette().cacheKey() != applied_)
            run();
    }

    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::PaletteChange ||
            event->type() == QEvent::ApplicationPaletteChange)
            follow();
        return false;
    }

private:
    void run() {
        if (running_)
            return;
        running_ = true;
        applied_ = QGuiApplication::palette().cacheKey();
        apply_();
        running_ = false;
    }

    std::function<void()> apply_;
    qint64 applied_ = 0;
    bool running_ = false;
};

// The application object hears of every new palette; widgets hear of it only where Qt
// propagates it (not to hidden ones, nor to all that set colours of their own). One
// watcher on the application tells every follower.
class ApplicationPaletteWatch : public QObject {
public:
    static ApplicationPaletteWatch& instance() {
        static auto* watch = [] {
            auto* w = new ApplicationPaletteWatch;
            QCoreApplication::instance()->installEventFilter(w);
            return w;
        }();
        return *watch;
    }

    void add(PaletteFollower* follower) {
        followers_.removeAll(nullptr);
        followers_.append(follower);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::ApplicationPaletteChange &&
            watched == QCoreApplication::instance()) {
            const QList<QPointer<PaletteFollower>> list = followers_;
            for (const QPointer<PaletteFollower>& f : list)
                if (f)
                    f->follow();
        }
        return false;
    }

private:
    QList<QPointer<PaletteFollower>> followers_;
};

} // namespace

void FollowPalette(QWidget* widget, std::function<void()> apply) {
    ApplicationPaletteWatch::instance().add(new PaletteFollower(widget, std::move(apply)));
}

void FollowToolWindowColors(QWidget* window, std::function<void(const ToolWindowColors&)> more) {
    FollowPalette(window, [window, more = std::move(more)] {
        const ToolWindowColors colors = ToolWindowColorsFor(QGuiApplication::palette());
        QPalette pal = window->palette();
        pal.setColor(QPalette::Window, colors.window);
        pal.setColor(QPalette::WindowText, colors.text);
        window->setPalette(pal);
        if (more)
            more(colors);
    });
}

} // namespace tavolin
