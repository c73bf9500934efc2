/*
 * Keeps named values in a map that holds just those differing from their default, and turns the
 * map into bytes and back. A value left out comes back as the reader's default, so writer and
 * reader must pass the same one.
 */
#include "PropertyBag.h"

#include <QDataStream>
#include <QIODevice>
#include <QFont>
#include <QPixmap>

namespace {
// Pictures have no equality: an empty picture is the only one equal to "none".
bool sameAsDefault(const QVariant &value, const QVariant &def)
{
    if (value.metaType().id() == QMetaType::QPixmap)
        return value.value<QPixmap>().isNull() && (!def.isValid() || def.value<QPixmap>().isNull());
    if (!def.isValid())
        return !value.isValid();
    return value == def;
}
} // namespace

void PropertyBag::WriteProperty(const QString &name, const QVariant &value, const QVariant &defaultValue)
{
    // A value set back to its default must not leave the older one behind.
    if (sameAsDefault(value, defaultValue))
        m_values.remove(name);
    else
        m_values.insert(name, value);
}

QVariant PropertyBag::ReadProperty(const QString &name, const QVariant &defaultValue) const
{
    return m_values.value(name, defaultValue);
}

QByteArray PropertyBag::toBytes() const
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_6_4);
    out << m_values;
    return bytes;
}

PropertyBag PropertyBag::fromBytes(const QByteArray &bytes)
{
    PropertyBag bag;
    QDataStream in(bytes);
    in.setVersion(QDataStream::Qt_6_4);
    in >> bag.m_values;
    // Cut-off or empty input fails here and gives an empty bag, not a half-read one.
    if (in.status() != QDataStream::Ok)
        bag.m_values.clear();
    return bag;
}
