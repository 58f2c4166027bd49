/*
 * Builds the about box as a fixed-size dialog whose children are placed by absolute geometry: the
 * application icon, a bold name label, the website link and an Ok button. The icon and the link
 * both lead to kWebSite. The link opens it through QLabel's own link handling, and the icon
 * through eventFilter, which the constructor installs on it. showCentredOn places the box over a
 * window and runs it modally.
 */
#include "app/about.h"

#include "documents/icons.h"
#include "theme/colors.h"

#include <QDesktopServices>
#include <QEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QUrl>

namespace tavolin {

TfAbout::TfAbout(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("fAbout"));
    setWindowTitle(QStringLiteral("About"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowCloseButtonHint |
                   Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    // The Ok button's geometry below is computed from these two numbers, so a new size must change
    // both.
    setFixedSize(411, 239);

    icon_ = new QLabel(this);
    icon_->setPixmap(AppIcon(QStringLiteral("tavolin")).pixmap(48, 48));
    icon_->setGeometry(16, 16, 48, 48);
    icon_->setCursor(Qt::PointingHandCursor);
    // Sends the icon's events to this dialog's eventFilter, which turns a click on the icon into
    // opening the website.
    icon_->installEventFilter(this);

    auto* name = new QLabel(QStringLiteral("Tavolin v1.1"), this);
    QFont bold = name->font();
    bold.setBold(true);
    bold.setPointSize(bold.pointSize() + 4);
    name->setFont(bold);
    name->setGeometry(80, 16, 300, 30);

    auto* web = new QLabel(QStringLiteral("Web:"), this);
    web->setGeometry(80, 56, 40, 20);
    link_ = new QLabel(this);
    // The lambda rebuilds the link's rich text in the colour DialogLinkColor takes from the
    // application palette. The URL fills both the href and the visible text, since %1 appears
    // twice.
    FollowPalette(this, [this] {
        const QColor link = DialogLinkColor(QGuiApplication::palette());
        link_->setText(QStringLiteral("<a href=\"%1\" style=\"color:%2\">%1</a>")
                           .arg(kWebSite, link.name(QColor::HexRgb)));
    });
    link_->setGeometry(122, 56, 260, 20);
    link_->setCursor(Qt::PointingHandCursor);
    // QLabel opens the URL itself when the link is clicked, so no signal is connected for it.
    link_->setOpenExternalLinks(true);
    link_->setFocusPolicy(Qt::NoFocus);
    link_->setAccessibleName(kWebSite);

    auto* ok = new QPushButton(QStringLiteral("Ok"), this);
    ok->setObjectName(QStringLiteral("btnOk"));
    // Gives 305, 193, 90, 30: the button's right and bottom edges sit 16 px inside the 411×239
    // box.
    ok->setGeometry(411 - 16 - 90, 239 - 16 - 30, 90, 30);
    ok->setDefault(true);
    ok->setAutoDefault(true);
    ok->setFocusPolicy(Qt::NoFocus); // the box opens with no control focused
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    // Esc closes a QDialog through reject(): the same button serves as the cancel one.
}

void TfAbout::showCentredOn(QWidget* window) {
    // A null window leaves the box where it already is.
    if (window) {
        const QPoint centre = window->frameGeometry().center();
        // Example: a window frame centred at (800, 500) puts the box's top-left at (595, 381),
        // from the integer halves 205 and 119.
        move(centre - QPoint(width() / 2, height() / 2));
    }
    // The children take no focus, so the dialog itself holds it.
    setFocus(Qt::OtherFocusReason);
    exec();
}

bool TfAbout::eventFilter(QObject* watched, QEvent* event) {
    // Only a button release on the icon opens the site. Returning true consumes that event, and
    // every other event goes on to QDialog.
    if (watched == icon_ && event->type() == QEvent::MouseButtonRelease) {
        QDesktopServices::openUrl(QUrl(kWebSite));
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace tavolin
