#include "NavigationButtons.h"

#include <QIcon>
#include <QPainter>
#include <QPainterPath>
#include <array>

namespace NavigationButtons {

namespace {
const std::array<Button, Count> kButtons{{
    {1, "Назад", 1, "go-previous"},
    {2, "Вперед", 2, "go-next"},
    {3, nullptr, 0, nullptr},
    {4, "Поиск сообщений", 3, "edit-find"},
    {5, nullptr, 0, nullptr},
    {6, "Ответ с цитированием", 4, "mail-reply-sender"},
    {7, "Ответ с цитированием отправителю сообщения", 5, "mail-reply-all"},
    {8, "Ответить без цитирования сообщения", 6, "mail-message-new"},
    {9, "Ответить с цитированием в другой области", 7, "mail-forward"},
    {10, nullptr, 0, nullptr},
    {11, "Удалить текущее письмо", 8, "edit-delete"},
    {12, nullptr, 0, nullptr},
    {13, "Новое письмо в текущую эху", 9, "document-new"},
    {14, "Отправка письма в несколько Эх", 7, "mail-forward"},
    {15, nullptr, 0, nullptr},
    {16, "Увеличить шрифт в окне просмотра", 10, "zoom-in"},
    {17, "Уменьшить шрифт в окне просмотра", 11, "zoom-out"},
    {18, nullptr, 0, nullptr},
    {19, "Адресная Книга", 12, "x-office-address-book"},
    {20, nullptr, 0, nullptr},
    {21, "Поиск сообщений с UUE", 14, "mail-attachment"},
    {22, "Обновить список писем", 13, "view-refresh"},
    {23, nullptr, 0, nullptr},
    {24, "Печать(демо)", 16, "document-print-preview"},
}};

// Our own pictures, drawn in the palette of a plain toolbar.
QPixmap drawn(int picture, int size)
{
    QPixmap pm(size, size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor ink(40, 60, 110);
    p.setPen(QPen(ink, size / 10.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    const double s = size;
    const QRectF box(s * 0.15, s * 0.15, s * 0.7, s * 0.7);
    switch (picture) {
    case 1:
    case 2: {
        QPainterPath a;
        const double dir = picture == 1 ? -1 : 1;
        a.moveTo(s / 2 + dir * s * 0.3, s / 2);
        a.lineTo(s / 2 - dir * s * 0.1, s * 0.2);
        a.lineTo(s / 2 - dir * s * 0.1, s * 0.8);
        a.closeSubpath();
        p.fillPath(a, QColor(60, 140, 60));
        break;
    }
    case 3:
    case 14:
        p.drawEllipse(QRectF(s * 0.15, s * 0.15, s * 0.45, s * 0.45));
        p.drawLine(QPointF(s * 0.55, s * 0.55), QPointF(s * 0.85, s * 0.85));
        if (picture == 14)
            p.drawText(QRectF(0, s * 0.5, s * 0.5, s * 0.5), Qt::AlignCenter, QStringLiteral("U"));
        break;
    case 4:
    case 5:
    case 6:
    case 7:
    case 9: {
        p.setBrush(QColor(250, 245, 220));
        p.drawRect(QRectF(s * 0.1, s * 0.3, s * 0.8, s * 0.55));
        p.drawLine(QPointF(s * 0.1, s * 0.3), QPointF(s * 0.5, s * 0.6));
        p.drawLine(QPointF(s * 0.9, s * 0.3), QPointF(s * 0.5, s * 0.6));
        const QColor mark = picture == 9 ? QColor(60, 140, 60) : QColor(200, 90, 20);
        p.setPen(QPen(mark, s / 8.0, Qt::SolidLine, Qt::RoundCap));
        if (picture == 4 || picture == 5)
            p.drawLine(QPointF(s * 0.2, s * 0.12), QPointF(s * 0.45, s * 0.12));
        if (picture == 5)
            p.drawLine(QPointF(s * 0.55, s * 0.12), QPointF(s * 0.8, s * 0.12));
        if (picture == 7)
            p.drawLine(QPointF(s * 0.5, s * 0.12), QPointF(s * 0.85, s * 0.12));
        if (picture == 9) {
            p.drawLine(QPointF(s * 0.8, s * 0.05), QPointF(s * 0.8, s * 0.25));
            p.drawLine(QPointF(s * 0.7, s * 0.15), QPointF(s * 0.9, s * 0.15));
        }
        break;
    }
    case 8:
        p.setPen(QPen(QColor(190, 30, 30), s / 7.0, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(box.topLeft(), box.bottomRight());
        p.drawLine(box.topRight(), box.bottomLeft());
        break;
    case 10:
    case 11: {
        QFont f = p.font();
        f.setPixelSize(int(s * 0.6));
        f.setBold(true);
        p.setFont(f);
        p.drawText(QRectF(0, 0, s, s), Qt::AlignCenter, picture == 10 ? QStringLiteral("A+") : QStringLiteral("A-"));
        break;
    }
    case 12:
        p.setBrush(QColor(230, 200, 150));
        p.drawRect(QRectF(s * 0.2, s * 0.1, s * 0.6, s * 0.8));
        p.drawEllipse(QRectF(s * 0.38, s * 0.25, s * 0.24, s * 0.24));
        p.drawLine(QPointF(s * 0.32, s * 0.7), QPointF(s * 0.68, s * 0.7));
        break;
    case 13:
        p.drawArc(box, 30 * 16, 300 * 16);
        p.drawLine(QPointF(s * 0.85, s * 0.2), QPointF(s * 0.85, s * 0.42));
        break;
    case 16:
        p.setBrush(Qt::white);
        p.drawRect(QRectF(s * 0.25, s * 0.1, s * 0.5, s * 0.35));
        p.setBrush(QColor(180, 180, 190));
        p.drawRect(QRectF(s * 0.1, s * 0.45, s * 0.8, s * 0.35));
        break;
    default:
        p.drawRect(box);
        break;
    }
    return pm;
}
} // namespace

const Button &at(int index)
{
    static const Button none{};
    return index >= 1 && index <= Count ? kButtons[size_t(index - 1)] : none;
}

bool Acts(int index, qint32 currentMsgNum)
{
    return currentMsgNum != 0 || index == 4 || index == 13 || index == 14 || index == 19;
}

bool NeedsBase(int index)
{
    switch (index) {
    case 1: case 2: case 6: case 7: case 8: case 9: case 11: case 13: case 21:
        return true;
    default:
        return false;
    }
}

QPixmap Picture(int index, int size)
{
    const Button &b = at(index);
    if (b.separator())
        return QPixmap();
    const QIcon themed = QIcon::fromTheme(QString::fromLatin1(b.iconName));
    if (!themed.isNull()) {
        const QPixmap pm = themed.pixmap(size, size);
        if (!pm.isNull())
            return pm;
    }
    return drawn(b.picture, size);
}

} // namespace NavigationButtons
