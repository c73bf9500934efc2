#pragma once
// The host window's property store: named values written against a default
// (stored only when they differ from it) and read with a default (returned
// when the name was not stored). Saved and loaded as bytes by the host.
#include <QByteArray>
#include <QString>
#include <QVariant>
#include <QVariantMap>

class PropertyBag {
public:
    void WriteProperty(const QString &name, const QVariant &value, const QVariant &defaultValue = QVariant());
    QVariant ReadProperty(const QString &name, const QVariant &defaultValue = QVariant()) const;
    bool contains(const QString &name) const { return m_values.contains(name); }
    void remove(const QString &name) { m_values.remove(name); }

    // Names, types and values, pictures and fonts included.
    QByteArray toBytes() const;
    static PropertyBag fromBytes(const QByteArray &bytes);

private:
    QVariantMap m_values;
};
