// Which player's track the now-playing line shows.
#include "MprisBus.h"
#include "NowPlaying.h"

#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QProcess>
#include <QThread>
#include <gtest/gtest.h>
#include <map>

namespace {

using nowplaying::PlayerStatus;
using nowplaying::Track;

// A bus without D-Bus: the test fills the map, and currentTrack() asks it as it would ask the real
// one. An entry with nullopt is a player that is listed but gives no answer.
class Players : public nowplaying::Bus {
public:
    std::map<QString, std::optional<PlayerStatus>> players;
    QStringList playerServices() override
    {
        // The map is sorted by name, so walking it backwards lists "b" before "a".
        QStringList names;
        for (auto it = players.rbegin(); it != players.rend(); ++it) // any order the bus gives
            names << it->first;
        return names;
    }
    // at() throws for a service that is not in the map, so a question about a name that
    // playerServices() did not give fails the test.
    std::optional<PlayerStatus> status(const QString &s) override { return players.at(s); }
};

QString player(const char *name) { return nowplaying::kMprisPrefix + QString::fromLatin1(name); }

TEST(NowPlaying, PlayerAndTrack)
{
    const PlayerStatus playing{"Playing", "Song", {"Artist"}};
    // The piece is filled only in the rows that end in Playing, and a paused player counts as
    // such. Of several players a playing one comes before a paused one, and a paused one before a
    // stopped one. A blank title or one with a line break gives Stopped even while the player is
    // playing, since the piece has to fit on one line.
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

// A player as a desktop media player publishes itself.
class FakeMprisPlayer : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2.Player")
    Q_PROPERTY(QString PlaybackStatus READ playbackStatus)
    Q_PROPERTY(QVariantMap Metadata READ metadata)
public:
    explicit FakeMprisPlayer(QObject *parent) : QDBusAbstractAdaptor(parent) {}
    QString playbackStatus() const { return QStringLiteral("Playing"); }
    QVariantMap metadata() const
    {
        // The track id is an object path, not a text, so the reader has to cope with a map of
        // mixed types. The artist is a list even for one name; title and artist together must give
        // "Кино - Группа крови".
        return {{QStringLiteral("mpris:trackid"), QVariant::fromValue(QDBusObjectPath(QStringLiteral("/track/1")))},
                {QStringLiteral("xesam:title"), QStringLiteral("Группа крови")},
                {QStringLiteral("xesam:artist"), QStringList{QStringLiteral("Кино")}}};
    }
};

TEST(NowPlaying, ReadsAPlayerOnAPrivateSessionBus)
{
    QProcess daemon;
    // --nofork keeps the daemon as the direct child of this QProcess, which ends it when it is
    // destroyed. --print-address=1 writes the address of the new bus to standard output, where it
    // is read below.
    daemon.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--session"), QStringLiteral("--nofork"),
                                                 QStringLiteral("--print-address=1")});
    ASSERT_TRUE(daemon.waitForStarted()) << "dbus-daemon (installed by scripts/setup)";
    QByteArray address;
    // The address may arrive in pieces, so reading goes on until the end of its line. The wait
    // returns false on a timeout or when the daemon exits, which ends the loop.
    while (!address.contains('\n') && daemon.waitForReadyRead())
        address += daemon.readAllStandardOutput();
    address = address.trimmed();
    ASSERT_FALSE(address.isEmpty());

    // The player answers from its own thread, so the blocking calls of the reader get through.
    struct Thread : QThread {
        // Destroying a QThread that still runs aborts the program. Stopping it here also covers
        // the ASSERTs below, which leave the test early.
        ~Thread() override
        {
            quit();
            wait();
        }
    } playerThread;
    playerThread.start();
    // Has no parent, since Qt does not move an object with a parent to another thread. The adaptor
    // made next is its child and moves along with it.
    auto *player = new QObject;
    new FakeMprisPlayer(player);
    player->moveToThread(&playerThread);
    const QString connectionName = QStringLiteral("vlr-test-player");
    {
        // The connections live in a block of their own: a D-Bus connection closes only when no
        // QDBusConnection refers to it any more, so these must be gone before disconnectFromBus()
        // below.
        QDBusConnection conn = QDBusConnection::connectToBus(QString::fromUtf8(address), connectionName);
        ASSERT_TRUE(conn.isConnected());
        ASSERT_TRUE(conn.registerObject(QStringLiteral("/org/mpris/MediaPlayer2"), player,
                                        QDBusConnection::ExportAdaptors));
        ASSERT_TRUE(conn.registerService(nowplaying::kMprisPrefix + QStringLiteral("vlrtest")));

        // A second name makes a second connection to the same daemon, so the reader meets the
        // player as another program would.
        const QString readerName = QStringLiteral("vlr-test-reader");
        nowplaying::MprisBus bus(QDBusConnection::connectToBus(QString::fromUtf8(address), readerName));
        const Track t = nowplaying::currentTrack(bus);
        EXPECT_EQ(t.state, Track::Playing);
        EXPECT_EQ(t.piece, QStringLiteral("Кино - Группа крови"));
        // The object is taken off the bus before it is deleted, so no call can reach it
        // afterwards.
        conn.unregisterObject(QStringLiteral("/org/mpris/MediaPlayer2"));
    }
    QDBusConnection::disconnectFromBus(connectionName);
    QDBusConnection::disconnectFromBus(QStringLiteral("vlr-test-reader"));
    // The player belongs to its thread and is deleted there. The blocking call returns only after
    // that, and it needs the thread's event loop, which runs until playerThread is destroyed at
    // the end of the test.
    QMetaObject::invokeMethod(player, [player] { delete player; }, Qt::BlockingQueuedConnection);
}

TEST(NowPlaying, WithoutBusNoPlayerIsFound)
{
    const QString name = QStringLiteral("vlr-test-nobus");
    {
        // No socket exists at this path, so the connection is never made. The reader must report
        // that as no player found, not as an error.
        nowplaying::MprisBus bus(QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/vlr-test-bus"), name));
        EXPECT_EQ(nowplaying::currentTrack(bus).state, Track::NotFound);
    }
    QDBusConnection::disconnectFromBus(name);
}

TEST(NowPlaying, UptimeOfTheSystem)
{
    // Without a set value the real uptime of the machine is read, of which only that it is above
    // zero can be known.
    nowplaying::setUptimeForTesting(std::nullopt);
    EXPECT_GT(nowplaying::uptimeSeconds(), 0);
    // 60 days of 86400 seconds, 5184000 in all, which must come back unchanged.
    nowplaying::setUptimeForTesting(60LL * 86400);
    EXPECT_EQ(nowplaying::uptimeSeconds(), 60LL * 86400);
    // The set value is shared by the whole process, so it is removed again for the tests that
    // follow.
    nowplaying::setUptimeForTesting(std::nullopt);
}

} // namespace

#include "test_nowplaying.moc"
