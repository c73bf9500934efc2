/*
 * Answers the questions whose answer depends on an area's type code, as functions without state
 * that openArea asks in turn: does the type open, which name goes to the base, is the area empty,
 * how large is the row map and where does reading start.
 */
#include "OpenArea.h"

#include <algorithm>

namespace OpenArea {

bool Opens(const QString &typeText, qint32 *typeCode)
{
    for (const qint32 t : {3, 1, 2, 9}) {
        if (typeText == QString::number(t)) {
            if (typeCode)
                *typeCode = t;
            return true;
        }
    }
    return false;
}

QString BaseName(qint32 type, const QString &tag, const QString &currentEchoFile)
{
    return type == 1 ? tag : currentEchoFile;
}

QString ExtReaderName(qint32 type, const QString &tag, const QString &currentEchoFile)
{
    return type == 1 ? tag + QStringLiteral("\\netmail.nrw") : currentEchoFile;
}

bool IsEmpty(qint32 type, qint32 count)
{
    switch (type) {
    case 1: return count == 0;
    case 2: return count <= 0;
    default: return count < 1;
    }
}

qint32 MapSize(qint32 type, qint32 count)
{
    switch (type) {
    case 3: return count + 50;
    case 2: case 9: return count + 10;
    default: return count;
    }
}

bool JamStops(qint32 lastRead) { return lastRead < 0 && lastRead != -30920 && lastRead != -1444879; }

qint32 FirstLastRead(qint32 type, qint32 lastRead)
{
    if ((type == 2 || type == 9) && lastRead == 0)
        return 1;
    return lastRead;
}

qint32 FirstLastRead(qint32 type, qint32 lastRead, qint32 count)
{
    // The outer min caps the pointer and the inner max turns a negative count into 0: type 2 with
    // lastRead 0 and count 5 gives 1, lastRead 9 gives 5.
    return std::min(FirstLastRead(type, lastRead), std::max(count, 0));
}

} // namespace OpenArea
