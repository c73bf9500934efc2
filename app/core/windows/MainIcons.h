#pragma once
// Icons of the main window: the desktop theme's icon by its freedesktop name,
// else our own SVG from the program folder's "icons", else a drawn one.
#include <QIcon>

namespace MainIcons {
QIcon appIcon();
QIcon areaIcon();
// 1 unread, 2 read, 3 moderator or own, 4 deleted.
QIcon rowIcon(int i);
// Picture numbers of the navigation toolbar (1..16).
QIcon toolIcon(int picture);
QIcon pictureIcon();
// Theme name, file name (without ".svg") in the icons folder, drawn glyph and colour.
QIcon themed(const char *themeName, const char *file, const QString &glyph, const QColor &colour);
} // namespace MainIcons
