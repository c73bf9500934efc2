/*
 * Passes each question by member name to one helper, which catches VbError and gives back the
 * neutral value its caller chose: no areas, an empty string or -1.
 */
#include "EchoReaderAreas.h"

#include "ComObject.h"
#include "modMain.h"

namespace EchoReaderAreas {

namespace {

QVariant call(const QString &member, const QVariantList &args, const QVariant &neutral)
{
    if (!modCommon::EchoReader)
        return neutral;
    try {
        return com::Call(modCommon::EchoReader, member, args);
    } catch (const VbError &) {
        return neutral;
    }
}

} // namespace

qint32 EchosCount()
{
    bool ok = false;
    // The answer is read as text, so a number and a padded string both parse: " 5 " gives 5. Text
    // that is no number, or a negative one, gives 0.
    const qint32 n = call(QStringLiteral("EchosCount"), {}, QStringLiteral("0")).toString().trimmed().toInt(&ok);
    return ok && n > 0 ? n : 0;
}

QString GetEchoNameByNum(qint32 number) { return call(QStringLiteral("GetEchoNameByNum"), {number}, QString()).toString(); }
QString GetEchoFileByNum(qint32 number) { return call(QStringLiteral("GetEchoFileByNum"), {number}, QString()).toString(); }
qint32 GetEchoTypeByNum(qint32 number) { return call(QStringLiteral("GetEchoTypeByNum"), {number}, -1).toInt(); }
qint32 GetEchoNumByName(const QString &name) { return call(QStringLiteral("GetEchoNumByName"), {name}, -1).toInt(); }

} // namespace EchoReaderAreas
