#pragma once
// Colours are kept as signed 32-bit BGR numbers (0x00BBGGRR); a negative value
// (0x80000000 plus an index) names a system colour, mapped onto the palette.
#include <QColor>

namespace VbColor {
QColor toQColor(qint32 colour);
qint32 fromQColor(const QColor &c);
} // namespace VbColor
