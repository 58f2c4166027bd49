/*
 * AppIcon checks a name against the fixed list, reads its SVG from the compiled resource and wraps
 * the bytes in a RecoloringEngine; the program icon alone is loaded as a plain file icon. The
 * engine does its work each time a pixmap is asked for: it takes the palette's recolourings,
 * rewrites the SVG text with them, renders it at the asked size and keeps the result in
 * QPixmapCache. The resource is registered once, on the first AppIcon call.
 */
#include "documents/icons.h"

#include "theme/colors.h"

#include <QFile>
#include <QGuiApplication>
#include <QIconEngine>
#include <QImage>
#include <QPainter>
#include <QPixmapCache>
#include <QSvgRenderer>

// The resource lives in a static library: register it before the first use, from the
// global namespace as Q_INIT_RESOURCE requires.
static void registerIconResource() {
    Q_INIT_RESOURCE(icons);
}

namespace tavolin {

namespace {

// For example "copy" gives ":/tavolin/icons/copy.svg".
QString iconPath(const QString& name) {
    return QStringLiteral(":/tavolin/icons/") + name + QStringLiteral(".svg");
}

// Draws a drawing in the colours that suit the application's palette at the moment
// it is drawn, so the icons follow a change of palette with the next paint.
class RecoloringEngine : public QIconEngine {
public:
    RecoloringEngine(QString name, QByteArray svg) : name_(std::move(name)), svg_(std::move(svg)) {}

    // Mode and state are not read, so every mode and state gets the same pixmap.
    QPixmap pixmap(const QSize& size, QIcon::Mode, QIcon::State) override {
        if (size.isEmpty())
            return {};
        const QList<IconRecolor> recolors = IconRecolorsFor(QGuiApplication::palette());
        // Each target colour is part of the key, so after a palette change the lookup misses and a
        // new pixmap is rendered instead of one drawn in the old colours.
        QString key =
            QStringLiteral("tavolin-icon/%1/%2x%3").arg(name_).arg(size.width()).arg(size.height());
        for (const IconRecolor& r : recolors)
            key += QLatin1Char('/') + r.to;
        QPixmap cached;
        if (QPixmapCache::find(key, &cached))
            return cached;
        QByteArray source = svg_;
        // Plain text substitution on a copy of the drawing, in the order of the list, with both
        // colours as Latin-1 bytes.
        for (const IconRecolor& r : recolors)
            source.replace(r.from.toLatin1(), r.to.toLatin1());
        QImage image(size, QImage::Format_ARGB32_Premultiplied);
        // A new QImage holds undefined pixels; clearing it keeps the drawing's empty parts
        // transparent.
        image.fill(Qt::transparent);
        QSvgRenderer renderer(source);
        QPainter painter(&image);
        renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(size)));
        painter.end();
        QPixmap result = QPixmap::fromImage(image);
        QPixmapCache::insert(key, result);
        return result;
    }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode,
               QIcon::State state) override {
        // With a ratio of 2 a 16 x 16 rect asks for a 32 x 32 pixmap, which the ratio set on it
        // then draws back into the 16 x 16 logical rect.
        const qreal dpr = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        QPixmap pm = pixmap(rect.size() * dpr, mode, state);
        pm.setDevicePixelRatio(dpr);
        painter->drawPixmap(rect, pm);
    }

    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override { return size; }
    QIconEngine* clone() const override { return new RecoloringEngine(name_, svg_); }
    QString key() const override { return QStringLiteral("tavolin-recoloring"); }

private:
    QString name_;
    QByteArray svg_;
};

} // namespace

const QStringList& AppIconNames() {
    static const QStringList names = {
        QStringLiteral("about"),     QStringLiteral("bullets"),     QStringLiteral("close-others"),
        QStringLiteral("copy"),      QStringLiteral("copy-path"),   QStringLiteral("cut"),
        QStringLiteral("find"),      QStringLiteral("goto-line"),   QStringLiteral("lines"),
        QStringLiteral("new"),       QStringLiteral("open"),        QStringLiteral("open-folder"),
        QStringLiteral("options"),   QStringLiteral("paste"),       QStringLiteral("print"),
        QStringLiteral("remove"),    QStringLiteral("replace"),     QStringLiteral("save"),
        QStringLiteral("save-all"),  QStringLiteral("save-as"),     QStringLiteral("select-all"),
        QStringLiteral("shortcuts"), QStringLiteral("tab-close"),   QStringLiteral("tab-document"),
        QStringLiteral("tavolin"),   QStringLiteral("text"),        QStringLiteral("zoom-100"),
        QStringLiteral("zoom-250"),  QStringLiteral("zoom-custom"),
    };
    return names;
}

QIcon AppIcon(const QString& name) {
    // Static initialisation runs the registration once, on the first call, before any resource
    // path is read.
    static const bool registered = (registerIconResource(), true);
    Q_UNUSED(registered);
    if (!AppIconNames().contains(name))
        return {};
    // The program's own icon keeps its colours everywhere.
    if (name == QLatin1String("tavolin"))
        return QIcon(iconPath(name));
    QFile file(iconPath(name));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QIcon(new RecoloringEngine(name, file.readAll()));
}

} // namespace tavolin
