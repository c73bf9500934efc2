#pragma once
// The per-type rules of opening an area (type codes 1 *.MSG, 2 Squish, 3 JAM, 9 FIPS).
#include <QString>

namespace OpenArea {

// True for the four type codes that open.
bool Opens(const QString &typeText, qint32 *typeCode);
// DBName of the base object: the row's folder for *.MSG, the area's base file otherwise.
QString BaseName(qint32 type, const QString &tag, const QString &currentEchoFile);
// DBName of the outside reader.
QString ExtReaderName(qint32 type, const QString &tag, const QString &currentEchoFile);
// The area counts as empty.
bool IsEmpty(qint32 type, qint32 count);
// Size of MsgRowMap (entries 1..size).
qint32 MapSize(qint32 type, qint32 count);
// JAM: a negative last-read position other than these two ends the opening.
bool JamStops(qint32 lastRead);
// The last-read position as the opening first uses it (Squish, FIPS: 0 becomes 1).
qint32 FirstLastRead(qint32 type, qint32 lastRead);
// The same, never past the last of the `count` messages listed (a base cut
// short keeps a last-read pointer past its end): 0 when none is listed.
qint32 FirstLastRead(qint32 type, qint32 lastRead, qint32 count);

} // namespace OpenArea
