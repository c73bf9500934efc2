/*
 * Reads, writes and deletes text values through RegistryStore, keeping them as UTF-8 bytes of type
 * REG_SZ.
 */
#include "Registry.h"

namespace Registry {

QString GetRegString(RegRoot root, const QString &subkey, const QString &name, const QString &defaultValue)
{
    const auto v = RegistryStore::queryValue(root, subkey, name);
    if (!v || v->type != REG_SZ)
        return defaultValue;
    QString text = QString::fromUtf8(v->data);
    // A text stored as "ab", NUL, "cd" reads as "ab"; one that begins with NUL becomes empty and
    // so yields the default.
    const qsizetype nul = text.indexOf(QChar(0));
    if (nul >= 0)
        text.truncate(nul);
    return text.isEmpty() ? defaultValue : text;
}

bool SaveRegString(RegRoot root, const QString &subkey, const QString &name, const QString &text)
{
    return RegistryStore::setValue(root, subkey, name, RegValue{REG_SZ, text.toUtf8()});
}

void DeleteRegKey(RegRoot root, const QString &subkey) { RegistryStore::deleteKey(root, subkey); }

void DeleteRegValue(RegRoot root, const QString &subkey, const QString &name)
{
    RegistryStore::deleteValue(root, subkey, name);
}

} // namespace Registry
