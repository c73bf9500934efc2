#include "ColorSheme.h"

#include "SettingsKeys.h"
#include "modCommon.h"

#include <QStringList>

namespace ColorSheme {

namespace {
constexpr qint32 kSystemActiveCaption = qint32(0x80000002u);
constexpr qint32 kSystemButtonHighlight = qint32(0x80000014u);
} // namespace

const std::array<ShemeColour, ShemeColourCount> kKeyWriteOrder = {
    AlienCitat, MainText, Moderator, BackMessage, MyCitat, MyMsgs, Rules, Tagline, Tirline, Origin};

ColorShemeRecord DefaultRecord() { return Parse(QString::fromUtf8(Settings::ShemeDefault)); }

ColorShemeRecord ButtonsBeforeScheme()
{
    ColorShemeRecord r{};
    r[AlienCitat] = 0x0000FFFF;
    r[BackMessage] = 0x00FFFFFF;
    r[MainText] = 0x00000000;
    r[Moderator] = 0x0000FF00;
    r[MyCitat] = 0x0080FF80;
    r[Rules] = 0x000080FF;
    r[Tagline] = kSystemButtonHighlight;
    r[Tirline] = 0x000040C0;
    r[Origin] = kSystemButtonHighlight;
    r[MyMsgs] = kSystemActiveCaption;
    return r;
}

ColorShemeRecord Parse(const QString &text)
{
    QStringList parts = text.split(QLatin1Char(' '));
    if (parts.size() != ShemeColourCount) {
        parts.resize(ShemeColourCount);
        parts[MyMsgs] = QString::number(kSystemActiveCaption);
    }
    ColorShemeRecord r{};
    for (int i = 0; i < ShemeColourCount; ++i)
        r[i] = modCommon::CLng(parts[i]);
    return r;
}

QString Format(const ColorShemeRecord &record)
{
    QStringList parts;
    for (qint32 c : record)
        parts << QString::number(c);
    return parts.join(QLatin1Char(' '));
}

QString ColourKey(ShemeColour c)
{
    static const char *const keys[ShemeColourCount] = {
        "AlienCitatColor", "BackMessageColor", "MainTextColor", "msgModeratorColor", "MyCitatColor",
        "msgRulesColor",   "TaglineColor",     "TirlineColor",  "OriginColor",       "MyMessagesColor"};
    return QString::fromLatin1(keys[c]);
}

} // namespace ColorSheme
