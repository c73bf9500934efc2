#include "VbColor.h"

#include <QGuiApplication>

namespace VbColor {

namespace {
// System colour indexes of the window system and the palette roles they become.
struct SystemRole {
    int index;
    QPalette::ColorRole role;
};
constexpr SystemRole kSystemRoles[] = {
    {1, QPalette::Window},              // desktop
    {2, QPalette::Highlight},           // active caption
    {3, QPalette::Highlight},           // inactive caption
    {5, QPalette::Base},                // window background
    {8, QPalette::Text},                // window text
    {13, QPalette::Highlight},          // selection
    {14, QPalette::HighlightedText},    // selected text
    {15, QPalette::Button},             // button face
    {16, QPalette::Dark},               // button shadow
    {17, QPalette::PlaceholderText},    // grey text
    {18, QPalette::ButtonText},         // button text
    {20, QPalette::Light},              // button highlight
    {23, QPalette::ToolTipText},        // tip text
    {24, QPalette::ToolTipBase},        // tip background
};
constexpr QPalette::ColorRole kOtherSystemRole = QPalette::WindowText;
} // namespace

std::optional<QPalette::ColorRole> paletteRole(qint32 colour)
{
    if (!isSystemColour(colour))
        return std::nullopt;
    const int index = colour & 0xFF;
    for (const SystemRole &r : kSystemRoles)
        if (r.index == index)
            return r.role;
    return kOtherSystemRole;
}

std::optional<qint32> systemColour(QPalette::ColorRole role)
{
    for (const SystemRole &r : kSystemRoles)
        if (r.role == role)
            return qint32(0x80000000u | quint32(r.index));
    return std::nullopt;
}

QColor toQColor(qint32 colour)
{
    if (const auto role = paletteRole(colour))
        return QGuiApplication::palette().color(*role);
    return QColor(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF);
}

qint32 fromQColor(const QColor &c)
{
    const QColor rgb = c.toRgb();
    return qint32(rgb.red() | (rgb.green() << 8) | (rgb.blue() << 16));
}

} // namespace VbColor
