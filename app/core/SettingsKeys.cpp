/*
 * Reads and saves settings through modCommon, taking section, key and default from the SettingKey
 * and SettingList tables.
 */
#include "SettingsKeys.h"

#include "modCommon.h"

#include <QStringList>

namespace Settings {

QString Get(const SettingKey &k) { return Get(k, k.defaultText()); }

QString Get(const SettingKey &k, const QString &readerDefault)
{
    return modCommon::GetSettingValue(k.sectionName(), k.keyName(), readerDefault);
}

bool Save(const SettingKey &k, const QString &value)
{
    return modCommon::SaveSettingValue(k.sectionName(), k.keyName(), value);
}

QStringList ReadList(const SettingList &list)
{
    QStringList out;
    for (int n = list.first;; ++n) {
        const QString v = modCommon::GetSettingValue(QString::fromUtf8(list.section), list.keyAt(n), QString());
        // A gap ends the list: with elements 0, 1 and 3 set, only the first two are returned.
        if (v.isEmpty())
            break;
        out << v;
    }
    return out;
}

QString NetmailFolder()
{
    // The empty default keeps the table's folder from being taken before the numbered key has been
    // tried.
    QString dir = Get(NetmailDirPlain, QString());
    if (dir.isEmpty())
        dir = modCommon::GetSettingValue(QString::fromUtf8(NetmailDir.section), NetmailDir.keyAt(NetmailDir.first), QString());
    return dir.isEmpty() ? NetmailDirPlain.defaultText() : dir;
}

} // namespace Settings
