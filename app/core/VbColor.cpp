#include "VbColor.h"

#include <QGuiApplication>
#include <QPalette>

namespace VbColor {

QColor toQColor(qint32 colour)
{
    if (colour >= 0)
        return QColor(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF);
    // System colour indexes of the window system, onto palette roles.
    const QPalette pal = QGuiApplication::palette();
    switch (colour & 0xFF) {
    case 1: return pal.color(QPalette::Window);              // desktop
    case 2: case 3: return pal.color(QPalette::Highlight);   // active / inactive caption
    case 5: return pal.color(QPalette::Base);                // window background
    case 8: return pal.color(QPalette::Text);                // window text
    case 13: return pal.color(QPalette::Highlight);
    case 14: return pal.color(QPalette::HighlightedText);
    case 15: return pal.color(QPalette::Button);
    case 16: return pal.color(QPalette::Dark);
    case 17: return pal.color(QPalette::PlaceholderText);    // grey text
    case 18: return pal.color(QPalette::ButtonText);
    case 20: return pal.color(QPalette::Light);
    case 24: return pal.color(QPalette::ToolTipBase);
    case 23: return pal.color(QPalette::ToolTipText);
    default: return pal.color(QPalette::WindowText);
    }
}

qint32 fromQColor(const QColor &c)
{
    const QColor rgb = c.toRgb();
    return qint32(rgb.red() | (rgb.green() << 8) | (rgb.blue() << 16));
}

} // namespace VbColor
