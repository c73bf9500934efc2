/*
 * Finds or draws the icons of the main window. The other public functions only map a purpose or a
 * number to a theme name, a file name, a glyph and a colour, and themed() turns these into an icon
 * by trying its sources in turn. The last source, drawn(), needs no icon file, so themed() still
 * has a picture to give on a desktop without a theme and without the icons folder. Nothing is
 * cached here, so each call repeats the search.
 */
#include "MainIcons.h"

#include "modCommon.h"

#include <QFile>
#include <QPainter>
#include <QPixmap>

namespace MainIcons {

namespace {

QPixmap drawn(const QString &glyph, const QColor &colour, int size)
{
    QPixmap pm(size, size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(colour.darker(150));
    p.setBrush(colour);
    // The inset of one pixel keeps the outline inside the pixmap. At size 16 the square is 14 wide
    // with a corner radius of 3.2.
    p.drawRoundedRect(QRectF(1, 1, size - 2, size - 2), size / 5.0, size / 5.0);
    QFont f = p.font();
    f.setBold(true);
    // Two thirds of the square, but at least 6 pixels: 16 gives 10, 24 gives 16 and 32 gives 21.
    f.setPixelSize(qMax(6, size * 2 / 3));
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(QRect(0, 0, size, size), Qt::AlignCenter, glyph);
    return pm;
}

} // namespace

QIcon themed(const char *themeName, const char *file, const QString &glyph, const QColor &colour)
{
    const QIcon theme = QIcon::fromTheme(QLatin1String(themeName));
    if (!theme.isNull())
        return theme;
    const QString path = modCommon::ProgramDir() + QStringLiteral("/icons/") + QLatin1String(file) + QStringLiteral(".svg");
    if (QFile::exists(path)) {
        const QIcon svg(path);
        // A file can exist and still give no picture, for example when Qt has no SVG plug-in, so a
        // trial rendering decides whether the drawn icon is needed.
        if (!svg.pixmap(16, 16).isNull())
            return svg;
    }
    QIcon icon;
    for (int s : {16, 24, 32})
        icon.addPixmap(drawn(glyph, colour, s));
    return icon;
}

QIcon appIcon() { return themed("internet-mail", "vlr", QStringLiteral("V"), QColor(0x2a, 0x6f, 0xb0)); }
QIcon areaIcon() { return themed("folder", "area", QStringLiteral("E"), QColor(0xd0, 0x9a, 0x2a)); }

QIcon rowIcon(int i)
{
    switch (i) {
    case 1: return themed("mail-unread", "unread", QStringLiteral("●"), QColor(0x2a, 0x6f, 0xb0));
    case 2: return themed("mail-read", "read", QStringLiteral("✓"), QColor(0x80, 0x80, 0x80));
    case 3: return themed("emblem-important", "marked", QStringLiteral("!"), QColor(0x30, 0xa0, 0x30));
    case 4: return themed("user-trash", "deleted", QStringLiteral("×"), QColor(0xb0, 0x30, 0x30));
    default: return {};
    }
}

QIcon toolIcon(int picture)
{
    const QColor blue(0x2a, 0x6f, 0xb0), green(0x30, 0x90, 0x40), red(0xb0, 0x30, 0x30), grey(0x60, 0x60, 0x60);
    switch (picture) {
    case 1: return themed("go-previous", "previous", QStringLiteral("◀"), blue);
    case 2: return themed("go-next", "next", QStringLiteral("▶"), blue);
    case 3: return themed("edit-find", "find", QStringLiteral("?"), grey);
    case 4: return themed("mail-reply-sender", "reply", QStringLiteral("R"), green);
    case 5: return themed("mail-reply-all", "reply-to", QStringLiteral("A"), green);
    // Shares its theme name with picture 4, so the two differ only when the file or the drawn
    // glyph is used.
    case 6: return themed("mail-reply-sender", "reply-plain", QStringLiteral("r"), green);
    case 7: return themed("mail-forward", "reply-area", QStringLiteral("E"), green);
    case 8: return themed("edit-delete", "delete", QStringLiteral("×"), red);
    case 9: return themed("mail-message-new", "new", QStringLiteral("+"), blue);
    case 10: return themed("zoom-in", "font-larger", QStringLiteral("A+"), grey);
    case 11: return themed("zoom-out", "font-smaller", QStringLiteral("A-"), grey);
    case 12: return themed("x-office-address-book", "address-book", QStringLiteral("@"), blue);
    case 13: return themed("view-refresh", "refresh", QStringLiteral("↻"), green);
    case 14: return themed("mail-attachment", "attachment", QStringLiteral("U"), grey);
    // 15 has no picture and ends in the default, an empty icon.
    case 16: return themed("document-print", "print", QStringLiteral("P"), grey);
    default: return {};
    }
}

QIcon pictureIcon() { return themed("image-x-generic", "picture", QStringLiteral("▣"), QColor(0x30, 0x90, 0x40)); }

} // namespace MainIcons
