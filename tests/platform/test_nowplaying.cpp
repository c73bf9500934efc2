// Which player's track the now-playing line shows.
#include "MprisBus.h"
#include "NowPlaying.h"

#include <gtest/gtest.h>
#include <map>

namespace {

using nowplaying::PlayerStatus;
using nowplaying::Track;

class Players : public nowplaying::Bus {
public:
    std::map<QString, std::optional<PlayerStatus>> players;
    QStringList playerServices() override
    {
        QStringList names;
        for (auto it = players.rbegin(); it != players.rend(); ++it) // any order the bus gives
            names << it->first;
        return names;
    }
    std::optional<PlayerStatus> status(const QString &s) override { return players.at(s); }
};

QString player(const char *name) { return nowplaying::kMprisPrefix + QString::fromLatin1(name); }

TEST(NowPlaying, PlayerAndTrack)
{
    const PlayerStatus playing{"Playing", "Song", {"Artist"}};
    const struct {
        const char *what;
        std::map<QString, std::optional<PlayerStatus>> players;
        Track::State state;
        QString piece;
    } cases[] = {
        {"no player", {}, Track::NotFound, {}},
        {"player that does not answer", {{player("a"), std::nullopt}}, Track::NotFound, {}},
        {"playing", {{player("a"), playing}}, Track::Playing, "Artist - Song"},
        {"paused still shows the piece", {{player("a"), PlayerStatus{"Paused", "Song", {"Artist"}}}}, Track::Playing,
         "Artist - Song"},
        {"stopped", {{player("a"), PlayerStatus{"Stopped", "Song", {"Artist"}}}}, Track::Stopped, {}},
        {"title only", {{player("a"), PlayerStatus{"Playing", "Song", {}}}}, Track::Playing, "Song"},
        {"two artists", {{player("a"), PlayerStatus{"Playing", "Song", {"A", "B"}}}}, Track::Playing, "A, B - Song"},
        {"no title", {{player("a"), PlayerStatus{"Playing", "  ", {"Artist"}}}}, Track::Stopped, {}},
        {"title with a line break", {{player("a"), PlayerStatus{"Playing", "Song\r\n * Origin: x", {}}}}, Track::Stopped, {}},
        {"unknown state", {{player("a"), PlayerStatus{"", "Song", {}}}}, Track::Stopped, {}},
        {"the playing one of several", {{player("a"), PlayerStatus{"Paused", "Other", {}}}, {player("b"), playing}},
         Track::Playing, "Artist - Song"},
        {"paused wins over stopped", {{player("a"), PlayerStatus{"Stopped", "X", {}}}, {player("b"), PlayerStatus{"Paused", "P", {}}}},
         Track::Playing, "P"},
        {"a silent player is passed over", {{player("a"), std::nullopt}, {player("b"), playing}}, Track::Playing,
         "Artist - Song"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Players bus;
        bus.players = c.players;
        const Track t = nowplaying::currentTrack(bus);
        EXPECT_EQ(t.state, c.state);
        EXPECT_EQ(t.piece, c.piece);
    }
}

TEST(NowPlaying, WithoutSessionBusNoPlayerIsFound)
{
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/vlr-test-bus");
    nowplaying::MprisBus bus;
    EXPECT_EQ(nowplaying::currentTrack(bus).state, Track::NotFound);
}

TEST(NowPlaying, UptimeOfTheSystem)
{
    nowplaying::setUptimeForTesting(std::nullopt);
    EXPECT_GT(nowplaying::uptimeSeconds(), 0);
    nowplaying::setUptimeForTesting(60LL * 86400);
    EXPECT_EQ(nowplaying::uptimeSeconds(), 60LL * 86400);
    nowplaying::setUptimeForTesting(std::nullopt);
}

} // namespace
