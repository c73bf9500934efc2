/*
 * Cuts a contact's name into first, middle and last parts and joins them again. Words after the
 * third are dropped, so "A B C D" comes back as "A B C".
 */
#include "ContactName.h"

#include <QStringList>

namespace ContactName {

Parts split(const QString &name)
{
    Parts p;
    const QString t = name.trimmed();
    if (t.isEmpty())
        return p;
    const QStringList w = t.split(QLatin1Char(' '));
    p.first = w[0];
    if (w.size() == 2) {
        p.last = w[1];
    } else if (w.size() >= 3) {
        p.middle = w[1];
        p.last = w[2];
    }
    return p;
}

QString join(const Parts &parts)
{
    const QString blank = QStringLiteral(" ");
    if (!parts.middle.isEmpty())
        return parts.first + blank + parts.middle + blank + parts.last;
    return parts.first + blank + parts.last;
}

} // namespace ContactName
