#pragma once
// A settings store of its own for each test, and raw access to its values.
#include "RegistryStore.h"
#include "TestSupport.h"
#include "modCommon.h"

#include <QMap>
#include <QString>
#include <gtest/gtest.h>
#include <optional>

class FreshStore {
public:
    FreshStore()
    {
        static int serial = 0;
        m_old = qgetenv("VLR_REGISTRY");
        qputenv("VLR_REGISTRY",
                (testsupport::scratchDir() + QStringLiteral("/settings-%1.db").arg(++serial)).toLocal8Bit());
    }
    ~FreshStore() { qputenv("VLR_REGISTRY", m_old); }

    static QString path(const QString &section) { return modCommon::kSettingsRoot + section; }
    static void set(const QString &section, const QString &key, const QString &value)
    {
        ASSERT_TRUE(modCommon::SaveSettingValue(section, key, value));
    }
    // The stored text; nullopt when the value is missing.
    static std::optional<QString> get(const QString &section, const QString &key)
    {
        const auto v = RegistryStore::queryValue(RegRoot::CurrentUser, path(section), key);
        if (!v)
            return std::nullopt;
        return QString::fromUtf8(v->data);
    }
    // Every value of a section, by name.
    static QMap<QString, QString> section(const QString &section)
    {
        QMap<QString, QString> out;
        for (const QString &name : RegistryStore::valueNames(RegRoot::CurrentUser, path(section)))
            out.insert(name, get(section, name).value_or(QString()));
        return out;
    }
    // Every value under the program's root: section\key -> text.
    static QMap<QString, QString> all()
    {
        QMap<QString, QString> out;
        for (const char *sec : {"Options", "Options\\Process", "Options\\Shemes", "Options\\Replacments",
                                   "Options\\HotKeys", "Options\\Template", "Fonts"}) {
            const QMap<QString, QString> values = section(QString::fromLatin1(sec));
            for (auto it = values.cbegin(); it != values.cend(); ++it)
                out.insert(QString::fromLatin1(sec) + QLatin1Char('\\') + it.key(), it.value());
        }
        return out;
    }

private:
    QByteArray m_old;
};
