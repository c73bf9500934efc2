#pragma once
// Helpers of the echo-area reader tests: fixture folders and records as compact texts.
#include "CodePage.h"
#include "EchoAreaRecord.h"
#include "TestSupport.h"

#include <QDir>
#include <QString>
#include <vector>

namespace tosscfgtest {

// A fresh folder under the scratch folder.
inline QString freshDir(const QString &name)
{
    const QString dir = testsupport::scratchDir() + QLatin1Char('/') + name;
    QDir(dir).removeRecursively();
    QDir().mkpath(dir);
    return dir;
}

// "Name|File|Type|Description|Group|AkA|Uplink|Downlink,Downlink"
inline QString describe(const EchoAreaRecord &r)
{
    return QStringList{r.Name, r.File, QString::number(r.Type), r.Description, QString::number(r.Group), r.AkA,
                       r.Uplink, r.Downlinks.join(QLatin1Char(','))}
        .join(QLatin1Char('|'));
}

inline QStringList describeAll(const std::vector<EchoAreaRecord> &areas)
{
    QStringList out;
    for (const EchoAreaRecord &r : areas)
        out << describe(r);
    return out;
}

// Text in the ANSI page, with one part in the OEM page where a reader expects it.
inline QByteArray ansiBytes(const QString &text) { return CodePage::toCp1251(text); }
inline QByteArray oemBytes(const QString &text) { return CodePage::toCp866(text); }

} // namespace tosscfgtest
