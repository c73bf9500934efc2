/*
 * Reads and writes user settings under one registry root, and offers helpers for files, text and
 * folders. Most report trouble through their result, but CLng throws VbError, so its callers must
 * be ready to catch.
 */
#include "modCommon.h"

#include "Registry.h"
#include "RegularFile.h"
#include "VbError.h"
#include "modErrors.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cmath>

namespace modCommon {

QString GetSettingValue(const QString &section, const QString &key, const QString &defaultValue)
{
    // The section is appended to the root: "Options" gives SOFTWARE\VLR\Options.
    return Registry::GetRegString(Registry::HKEY_CURRENT_USER, kSettingsRoot + section, key, defaultValue);
}

bool SaveSettingValue(const QString &section, const QString &key, const QString &value)
{
    if (Registry::SaveRegString(Registry::HKEY_CURRENT_USER, kSettingsRoot + section, key, value))
        return true;
    modErrors::ReportError(VbErr::PathFileAccess, QStringLiteral("Не удалось записать настройку в хранилище (%1)")
                                                      .arg(RegistryStore::databasePath()),
                           QStringLiteral("modCommon::SaveSettingValue"), section + QLatin1Char('\\') + key);
    return false;
}

bool FileExists(const QString &path)
{
    if (path.isEmpty() || QFileInfo(path).isDir())
        return false;
    // The file is really opened, so one that exists but cannot be read answers false. It closes
    // again when f goes out of scope.
    QFile f;
    return OpenRegularFile(f, path, QIODevice::ReadOnly);
}

QString TrimBlanks(const QString &text)
{
    // For a text of blanks only, b reaches e and the result is empty.
    qsizetype b = 0, e = text.size();
    while (b < e && text[b] == QLatin1Char(' '))
        ++b;
    while (e > b && text[e - 1] == QLatin1Char(' '))
        --e;
    return text.mid(b, e - b);
}

qint32 CLng(const QString &text)
{
    const QString t = text.trimmed();
    bool ok = false;
    qint64 v = 0;
    if (t.startsWith(QLatin1String("&H"), Qt::CaseInsensitive)) {
        // "&H" values are bit patterns: four digits a 16-bit one (&HFFFF is -1), up to eight a 32-bit one.
        const QString digits = t.mid(2);
        const quint64 u = digits.toULongLong(&ok, 16);
        if (!ok || digits.isEmpty())
            throw VbError(VbErr::TypeMismatch);
        if (u > 0xFFFFFFFFull)
            throw VbError(VbErr::Overflow);
        // The number of digits decides, not the value: "&HFFFF" is -1, but "&H0000FFFF" is 65535.
        return digits.size() <= 4 ? qint32(qint16(quint16(u))) : qint32(quint32(u));
    }
    // Decimal; a fractional part rounds half to even, as the run-time library does.
    v = t.toLongLong(&ok);
    if (!ok) {
        const double d = t.toDouble(&ok);
        // "nan" and "inf" read as numbers here, never in the run time's conversion.
        if (!ok || !std::isfinite(d))
            throw VbError(VbErr::TypeMismatch);
        // A first range check before the conversion to an integer. 2147483647.5 passes it, rounds
        // to 2147483648 and is caught by the check below.
        if (d > 2147483647.5 || d < -2147483648.5)
            throw VbError(VbErr::Overflow);
        // Half goes to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
        v = qint64(std::nearbyint(d));
    }
    if (v > 2147483647LL || v < -2147483648LL)
        throw VbError(VbErr::Overflow);
    return qint32(v);
}

QString ProgramDir() { return QCoreApplication::applicationDirPath(); }

QString UserDataDir()
{
    QString dir = qEnvironmentVariable("VLR_DATA");
    if (dir.isEmpty())
        dir = QDir::homePath() + QStringLiteral("/.local/share/VLR");
    // Creates missing parent folders as well.
    QDir().mkpath(dir);
    return dir;
}

} // namespace modCommon
