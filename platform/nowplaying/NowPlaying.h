#pragma once
// What the desktop's media player is playing. Players publish themselves on
// the session bus as "org.mpris.MediaPlayer2.<name>"; the bus is reached
// through the Bus interface so tests put a fake player in its place.
#include <QString>
#include <QStringList>
#include <optional>

namespace nowplaying {

// One player's state as it publishes it.
struct PlayerStatus {
    QString playbackStatus; // "Playing", "Paused" or "Stopped"
    QString title;          // xesam:title of the current track
    QStringList artists;    // xesam:artist
};

class Bus {
public:
    virtual ~Bus() = default;
    // Names of the players on the bus (the part after the MPRIS prefix is theirs).
    virtual QStringList playerServices() = 0;
    // A player's state; nullopt when it does not answer.
    virtual std::optional<PlayerStatus> status(const QString &service) = 0;
};

inline const QString kMprisPrefix = QStringLiteral("org.mpris.MediaPlayer2.");

struct Track {
    enum State { NotFound, Stopped, Playing };
    State state = NotFound;
    QString piece; // "Artist - Title" or "Title"; only when Playing
};

// The player to show: the first playing one, else the first paused one, else
// the first that answers (in name order). A paused track still counts as
// playing. A track without a title, or whose text holds a control character
// (it would break the message's lines), counts as stopped.
Track currentTrack(Bus &bus);
// Through the session bus (or the bus set for testing).
Track currentTrack();

// Whole seconds since the system started (no wrap).
qint64 uptimeSeconds();

// For tests: the bus and the uptime to use instead of the system's (nullptr / nullopt: the system's).
void setBusForTesting(Bus *bus);
void setUptimeForTesting(std::optional<qint64> seconds);

} // namespace nowplaying
