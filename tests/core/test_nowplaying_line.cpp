// The now-playing line of message footers.
#include "NowPlaying.h"
#include "ScriptedUi.h"
#include "modCommon.h"

#include <gtest/gtest.h>
#include <map>

namespace {

// A bus with one player or none. A test changes state between calls, and both methods follow it.
class OnePlayer : public nowplaying::Bus {
public:
    std::optional<nowplaying::PlayerStatus> state; // nullopt: no player
    QStringList playerServices() override
    {
        return state ? QStringList{nowplaying::kMprisPrefix + QStringLiteral("vlc")} : QStringList();
    }
    // The service name is ignored, as there is at most one player to ask about.
    std::optional<nowplaying::PlayerStatus> status(const QString &) override { return state; }
};

// Puts the bus in place for each test and records error boxes. The code under test is given a
// plain pointer to a member of this fixture, so TearDown must withdraw it before the fixture is
// destroyed.
class NowPlayingLine : public ::testing::Test {
protected:
    void SetUp() override { nowplaying::setBusForTesting(&bus); }
    void TearDown() override
    {
        nowplaying::setBusForTesting(nullptr);
        // An empty value ends the fixed uptime that a test has set.
        nowplaying::setUptimeForTesting(std::nullopt);
    }
    OnePlayer bus;
    ui::ScriptedUi boxes;
};

TEST_F(NowPlayingLine, Texts)
{
    const nowplaying::PlayerStatus playing{QStringLiteral("Playing"), QStringLiteral("Song"), {QStringLiteral("Artist")}};
    const nowplaying::PlayerStatus stopped{QStringLiteral("Stopped"), QString(), {}};
    // 18000 + 420 + 9 = 18429 seconds, shown as 5:7:9 because the parts are not padded with zeros.
    const qint64 fiveHours = 5 * 3600 + 7 * 60 + 9;
    // Only "1" in NpEnabled gives a line; a missing value, 0 and 2 give an empty text. With
    // UptimeEnabled at 0 and no player, the line is the prefix, an empty song and the uptime,
    // hence the two blanks. The sixty-day row lies beyond the point where a 32-bit count of
    // milliseconds wraps round.
    const struct {
        const char *what;
        std::map<QString, QString> settings;
        std::optional<nowplaying::PlayerStatus> player;
        qint64 uptime;
        QString expected;
    } cases[] = {
        {"switched off", {{"NpEnabled", "0"}}, playing, fiveHours, ""},
        {"switched off by default", {}, playing, fiveHours, ""},
        {"other number", {{"NpEnabled", "2"}}, playing, fiveHours, ""},
        {"playing", {{"NpEnabled", "1"}}, playing, fiveHours, "np: Artist - Song Uptime: 0 days 5:7:9"},
        {"stopped", {{"NpEnabled", "1"}}, stopped, fiveHours, "np: Winamp Stopped Uptime: 0 days 5:7:9"},
        {"not running", {{"NpEnabled", "1"}}, std::nullopt, fiveHours, "Winamp Not Found! Uptime: 0 days 5:7:9"},
        {"not running, uptime part off", {{"NpEnabled", "1"}, {"UptimeEnabled", "0"}}, std::nullopt, fiveHours,
         "np:  Uptime: 0 days 5:7:9"},
        {"own texts",
         {{"NpEnabled", "1"}, {"NpPrefix", "Слушаю:"}, {"Stopped", "тишина"}, {"Uptime", "Работаю:"}},
         stopped, fiveHours, "Слушаю: тишина Работаю: 0 days 5:7:9"},
        {"exactly five hours", {{"NpEnabled", "1"}}, playing, 5 * 3600, "np: Artist - Song Uptime: 0 days 5:0:0"},
        {"never 60 seconds or minutes", {{"NpEnabled", "1"}}, playing, 3599, "np: Artist - Song Uptime: 0 days 0:59:59"},
        // Past 49.7 days the count goes on.
        {"sixty days", {{"NpEnabled", "1"}}, playing, 60LL * 86400 + 1, "np: Artist - Song Uptime: 60 days 0:0:1"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Blanks every key the rows can set, so that a row sees its own settings and otherwise the
        // defaults.
        for (const char *key : {"NpEnabled", "UptimeEnabled", "NpPrefix", "Stopped", "Uptime", "NotLoading"})
            modCommon::SaveSettingValue(QStringLiteral("Options"), QString::fromLatin1(key), QString());
        for (const auto &[key, value] : c.settings)
            modCommon::SaveSettingValue(QStringLiteral("Options"), key, value);
        bus.state = c.player;
        nowplaying::setUptimeForTesting(c.uptime);
        EXPECT_EQ(modCommon::getNP(), c.expected);
    }
    // Checked once after the loop, since the fixture's boxes collect over all rows: none of them
    // may report an error.
    EXPECT_TRUE(boxes.boxes().isEmpty());
}

// getNP does not pass the conversion error on to its caller. It shows one box that names itself as
// the location and returns an empty line.
TEST_F(NowPlayingLine, SettingThatIsNoNumberIsReported)
{
    modCommon::SaveSettingValue(QStringLiteral("Options"), QStringLiteral("NpEnabled"), QStringLiteral("yes"));
    EXPECT_EQ(modCommon::getNP(), QString());
    ASSERT_EQ(boxes.boxes().size(), 1);
    EXPECT_TRUE(boxes.boxes()[0].prompt.contains(QStringLiteral("modCommon::getNP")));
}

} // namespace
