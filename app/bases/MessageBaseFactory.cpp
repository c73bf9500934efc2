#include "MessageBase.h"

#if __has_include("msgBase.h")
#include "msgBase.h"
#define VLR_HAVE_MSG 1
#endif
#if __has_include("jamBase.h")
#include "jamBase.h"
#define VLR_HAVE_JAM 1
#endif
#if __has_include("sqBase.h")
#include "sqBase.h"
#define VLR_HAVE_SQU 1
#endif
#if __has_include("clsFIPS_Base.h")
#include "clsFIPS_Base.h"
#define VLR_HAVE_FIPS 1
#endif

std::unique_ptr<MessageBase> MessageBase::create(qint32 typeCode)
{
    switch (typeCode) {
#ifdef VLR_HAVE_MSG
    case BaseTypeCode::Msg: return std::make_unique<msgBase>();
#endif
#ifdef VLR_HAVE_SQU
    case BaseTypeCode::Squish: return std::make_unique<sqBase>();
#endif
#ifdef VLR_HAVE_JAM
    case BaseTypeCode::Jam: return std::make_unique<jamBase>();
#endif
#ifdef VLR_HAVE_FIPS
    case BaseTypeCode::Fips: return std::make_unique<clsFIPS_Base>();
#endif
    default: return nullptr;
    }
}

std::unique_ptr<MessageBase> MessageBase::createForPath(const QString &path)
{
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
