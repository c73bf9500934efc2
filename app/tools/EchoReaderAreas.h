#pragma once
// The echo-area reader's answers the search needs, late-bound on the
// start-up's EchoReader; a missing reader or a failed call answers neutrally.
#include <QString>

namespace EchoReaderAreas {

qint32 EchosCount();
QString GetEchoNameByNum(qint32 number);
QString GetEchoFileByNum(qint32 number);
qint32 GetEchoTypeByNum(qint32 number);
qint32 GetEchoNumByName(const QString &name);

} // namespace EchoReaderAreas
