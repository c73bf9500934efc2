/*
 * Supplies the address book's pictures, asking the desktop theme first and handing it a fallback
 * painted here at two sizes, so an icon exists even where the theme has none.
 */
#include "PerslistIcon.h"

#include <QPainter>
#include <QPixmap>

namespace {

QPixmap drawBook(int size)
{
    QPixmap pm(size, size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // The shapes below are laid out on a 32 by 32 grid; at size 16 the scale is 0.5 and the 1.5
    // pen becomes 0.75 pixels wide.
    const qreal s = size / 32.0;
    p.scale(s, s);
    p.setPen(QPen(QColor(0x30, 0x40, 0x70), 1.5));
    p.setBrush(QColor(0x4a, 0x6f, 0xb5));
    p.drawRoundedRect(QRectF(6, 3, 21, 26), 2, 2);
    p.setBrush(QColor(0xf4, 0xf4, 0xf0));
    p.drawRect(QRectF(9, 6, 15, 20));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x4a, 0x6f, 0xb5));
    p.drawEllipse(QRectF(13.5, 9, 6, 6));
    // Angles are in sixteenths of a degree, so this is the upper half of the ellipse.
    p.drawPie(QRectF(11, 15, 11, 10), 0, 180 * 16);
    p.setBrush(QColor(0x30, 0x40, 0x70));
    for (int y : {8, 14, 20})
        p.drawRect(QRectF(4, y, 4, 2.5));
    return pm;
}

QPixmap drawGlyph(int size, QChar glyph, QColor colour)
{
    QPixmap pm(size, size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(colour);
    QFont f = p.font();
    // Integer arithmetic: size 24 gives an 18 pixel letter, size 16 gives 12.
    f.setPixelSize(size * 3 / 4);
    f.setBold(true);
    p.setFont(f);
    p.drawText(QRect(0, 0, size, size), Qt::AlignCenter, QString(glyph));
    return pm;
}

} // namespace

QIcon PerslistIcon()
{
    QIcon fallback;
    for (int size : {16, 32})
        fallback.addPixmap(drawBook(size));
    return QIcon::fromTheme(QStringLiteral("x-office-address-book"), fallback);
}

QIcon ThemeIcon(const char *name, QChar glyph, QColor colour)
{
    QIcon fallback;
    for (int size : {16, 24})
        fallback.addPixmap(drawGlyph(size, glyph, colour));
    return QIcon::fromTheme(QString::fromLatin1(name), fallback);
}
