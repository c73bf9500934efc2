/*
 * Picks one media player and reduces its state to a short text for display. currentTrack() walks
 * the sorted services, asks them in turn for their status and hands the chosen one to trackOf(),
 * which trims and joins the names. The test bus and uptime are plain globals without locking,
 * consulted before the real sources.
 */
#include "NowPlaying.h"

#include "MprisBus.h"

#include <algorithm>
#include <ctime>

namespace nowplaying {

namespace {
Bus *g_testBus = nullptr;
std::optional<qint64> g_testUptime;

bool hasControlCharacter(const QString &s)
{
    return std::any_of(s.cbegin(), s.cend(), [](QChar c) { return c.category() == QChar::Other_Control; });
}

Track trackOf(const PlayerStatus &s)
{
    if (s.playbackStatus != QLatin1String("Playing") && s.playbackStatus != QLatin1String("Paused"))
        return {Track::Stopped, {}};
    QStringList artists;
    for (const QString &a : s.artists)
        if (!a.trimmed().isEmpty())
            artists << a.trimmed();
    const QString title = s.title.trimmed();
    if (title.isEmpty())
        return {Track::Stopped, {}};
    // Artists A and B with title T give "A, B - T".
    const QString piece = artists.isEmpty() ? title : artists.join(QStringLiteral(", ")) + QStringLiteral(" - ") + title;
    if (hasControlCharacter(piece))
        return {Track::Stopped, {}};
    return {Track::Playing, piece};
}
} // namespace

Track currentTrack(Bus &bus)
{
    QStringList services = bus.playerServices();
    services.sort();
    std::optional<PlayerStatus> paused, other;
    for (const QString &name : services) {
        const std::optional<PlayerStatus> s = bus.status(name);
        if (!s)
            continue;
        // The search ends at the first playing service, even if trackOf() then reports it as
        // stopped for lack of a title.
        if (s->playbackStatus == QLatin1String("Playing"))
            return trackOf(*s);
        if (s->playbackStatus == QLatin1String("Paused") && !paused)
            paused = s;
        else if (!other)
            other = s;
    }
    if (paused)
        return trackOf(*paused);
    if (other)
        return trackOf(*other);
    return {};
}

Track currentTrack()
{
    if (g_testBus)
        return currentTrack(*g_testBus);
    MprisBus bus;
    return currentTrack(bus);
}

qint64 uptimeSeconds()
{
    if (g_testUptime)
        return *g_testUptime;
    timespec ts{};
    // CLOCK_BOOTTIME also counts time spent suspended; a failed read yields 0.
    if (clock_gettime(CLOCK_BOOTTIME, &ts) != 0)
        return 0;
    return qint64(ts.tv_sec);
}

void setBusForTesting(Bus *bus) { g_testBus = bus; }
void setUptimeForTesting(std::optional<qint64> seconds) { g_testUptime = seconds; }

} // namespace nowplaying
