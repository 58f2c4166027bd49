// The program's own pictures: SVG drawings compiled into the binary as a Qt resource.
// Ribbon icons are drawn on a 32 x 32 grid (large buttons) or a 16 x 16 grid (small
// buttons), the tab images on 16 x 16 and 13 x 13, the program icon on 48 x 48; they
// scale cleanly for high pixel densities. On a dark palette they are drawn with light
// strokes and dark fills (see IconRecolorsFor), and they follow a change of palette.
#pragma once

#include <QIcon>
#include <QString>
#include <QStringList>

namespace tavolin {

// Every icon name, in alphabetical order.
const QStringList& AppIconNames();

// The icon of that name, or a null icon for a name not in AppIconNames().
QIcon AppIcon(const QString& name);

} // namespace tavolin
