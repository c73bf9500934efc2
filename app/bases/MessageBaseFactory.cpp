/*
 * Picks the message-base class for an area, from its numeric type code or from the ending of its
 * path, and words the notice for a message that has gone. The path lookup ends in the same switch
 * as the code lookup, so objects are constructed in one place. Unknown input gives null or 0
 * instead of an error, and callers must test for it.
 */
#include "MessageBase.h"

#include "clsFIPS_Base.h"
#include "jamBase.h"
#include "msgBase.h"
#include "sqBase.h"

std::unique_ptr<MessageBase> MessageBase::create(qint32 typeCode)
{
    switch (typeCode) {
    case BaseTypeCode::Msg: return std::make_unique<msgBase>();
    case BaseTypeCode::Squish: return std::make_unique<sqBase>();
    case BaseTypeCode::Jam: return std::make_unique<jamBase>();
    case BaseTypeCode::Fips: return std::make_unique<clsFIPS_Base>();
    default: return nullptr;
    }
}

QString MessageBase::MessageGoneText(const QString &key) const
{
    if (BaseType() == QLatin1String("MSG"))
        return QStringLiteral("Письмо ") + key + QStringLiteral(" не найдено в папке ") + m_DBName +
               QStringLiteral(":\r\nего файл удалён (возможно, мейлер его уже отправил).");
    return QStringLiteral("Письмо №") + key + QStringLiteral(" не найдено в базе ") + m_DBName +
           QStringLiteral(":\r\nоно удалено или перемещено.");
}

std::unique_ptr<MessageBase> MessageBase::createForPath(const QString &path)
{
    // Only the last three characters count, not the dot: "ECHO.JHR" gives "jhr", and a folder
    // named "netmsg" gives "msg".
    const QString suffix = path.right(3).toLower();
    if (suffix == QLatin1String("msg"))
        return create(BaseTypeCode::Msg);
    if (suffix == QLatin1String("jhr"))
        return create(BaseTypeCode::Jam);
    if (suffix == QLatin1String("sqd"))
        return create(BaseTypeCode::Squish);
    if (suffix == QLatin1String("hdr"))
        return create(BaseTypeCode::Fips);
    return nullptr;
}

qint32 BaseTypeCode::of(const QString &baseType)
{
    if (baseType == QLatin1String("JAM"))
        return Jam;
    if (baseType == QLatin1String("MSG"))
        return Msg;
    if (baseType == QLatin1String("SQU"))
        return Squish;
    if (baseType == QLatin1String("FIPS"))
        return Fips;
    return 0;
}
