#pragma once
// Colours are kept as signed 32-bit BGR numbers (0x00BBGGRR); a negative value
// (0x80000000 plus an index) names a system colour, mapped onto the palette.
// Every mapping between stored numbers and Qt colours goes through here.
#include <QColor>
#include <QPalette>
#include <optional>

namespace VbColor {

// The colour a stored number stands for; system colours read the application's palette.
QColor toQColor(qint32 colour);
// A plain colour's number (the colour's red, green and blue; alpha is dropped).
qint32 fromQColor(const QColor &c);

// True for a number that names a system colour (top bit set).
constexpr bool isSystemColour(qint32 colour) { return colour < 0; }
// The palette role a system colour number maps onto; nullopt for a plain colour.
std::optional<QPalette::ColorRole> paletteRole(qint32 colour);
// The system colour number that stands for a palette role (the first index that
// maps onto it); nullopt for a role no system colour maps onto.
std::optional<qint32> systemColour(QPalette::ColorRole role);

} // namespace VbColor
