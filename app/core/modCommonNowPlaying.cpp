// The now-playing line of message footers.
#include "NowPlaying.h"
#include "SettingsKeys.h"
#include "VbError.h"
#include "modCommon.h"
#include "modErrors.h"

#include <algorithm>

namespace modCommon {

// Builds prefix, piece and uptime into one line. An empty result means the line is switched off or
// a VbError was raised and has already been shown in a box.
QString getNP()
{
    try {
        // Nothing is asked of the player unless the line is wanted.
        if (CLng(Settings::Get(Settings::NpEnabled)) != 1)
            return QString();
        const nowplaying::Track track = nowplaying::currentTrack();
        const bool found = track.state != nowplaying::Track::NotFound;
        QString playing;
        // A state other than Playing or Stopped leaves the text empty, so the prefix is followed
        // by two blanks.
        if (track.state == nowplaying::Track::Playing)
            playing = track.piece;
        else if (track.state == nowplaying::Track::Stopped)
            playing = Settings::Get(Settings::Stopped);
        QString part = Settings::Get(Settings::NpPrefix) + QLatin1Char(' ') + playing + QLatin1Char(' ');

        const qint64 up = std::max<qint64>(0, nowplaying::uptimeSeconds());
        // 93784 seconds split into 1 day, 2 hours, 3 minutes and 4 seconds, printed as "1 days
        // 2:3:4" without leading zeros. A negative uptime counts as 0.
        const qint64 days = up / 86400, hours = up / 3600 % 24, minutes = up / 60 % 60, seconds = up % 60;

        // Without a player the prefix part is replaced as a whole, not extended; the uptime itself
        // is appended in either case.
        if (CLng(Settings::Get(Settings::UptimeEnabled)) != 0 && !found)
            part = Settings::Get(Settings::NotLoading) + QLatin1Char(' ');
        return part + Settings::Get(Settings::Uptime) + QLatin1Char(' ') + QString::number(days) +
               QStringLiteral(" days ") + QString::number(hours) + QLatin1Char(':') + QString::number(minutes) +
               QLatin1Char(':') + QString::number(seconds);
    } catch (const VbError &e) {
        modErrors::ReportError(e.number, e.description, QStringLiteral("modCommon::getNP"));
    }
    return QString();
}

} // namespace modCommon
