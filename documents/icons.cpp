#include "documents/icons.h"

// The resource lives in a static library: register it before the first use, from the
// global namespace as Q_INIT_RESOURCE requires.
static void registerIconResource() {
    Q_INIT_RESOURCE(icons);
}

namespace tavolin {

namespace {

QString iconPath(const QString& name) {
    return QStringLiteral(":/tavolin/icons/") + name + QStringLiteral(".svg");
}

} // namespace

const QStringList& AppIconNames() {
    static const QStringList names = {
        QStringLiteral("about"),        QStringLiteral("bullets"),
        QStringLiteral("close-others"), QStringLiteral("copy"),
        QStringLiteral("copy-path"),    QStringLiteral("cut"),
        QStringLiteral("find"),         QStringLiteral("goto-line"),
        QStringLiteral("new"),          QStringLiteral("open"),
        QStringLiteral("open-folder"),  QStringLiteral("options"),
        QStringLiteral("paste"),        QStringLiteral("remove"),
        QStringLiteral("replace"),      QStringLiteral("save"),
        QStringLiteral("save-all"),     QStringLiteral("save-as"),
        QStringLiteral("select-all"),   QStringLiteral("shortcuts"),
        QStringLiteral("tab-close"),    QStringLiteral("tab-document"),
        QStringLiteral("tavolin"),      QStringLiteral("text"),
        QStringLiteral("zoom-100"),     QStringLiteral("zoom-250"),
        QStringLiteral("zoom-custom"),
    };
    return names;
}

QIcon AppIcon(const QString& name) {
    static const bool registered = (registerIconResource(), true);
    Q_UNUSED(registered);
    if (!AppIconNames().contains(name))
        return {};
    return QIcon(iconPath(name));
}

} // namespace tavolin
