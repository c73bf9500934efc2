#pragma once
#include <QIcon>

// The address book's icon: the desktop theme's, else one drawn here.
QIcon PerslistIcon();
// A toolbar or tree picture: the theme's icon of that name, else a small drawn glyph.
QIcon ThemeIcon(const char *name, QChar glyph, QColor colour);
