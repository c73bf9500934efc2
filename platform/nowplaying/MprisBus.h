#pragma once
// The session bus as NowPlaying sees it: MPRIS players and their state.
#include "NowPlaying.h"

#include <QDBusConnection>

namespace nowplaying {

class MprisBus : public Bus {
public:
    // The desktop session's bus.
    MprisBus() : m_bus(QDBusConnection::sessionBus()) {}
    explicit MprisBus(const QDBusConnection &bus) : m_bus(bus) {}

    QStringList playerServices() override;
    std::optional<PlayerStatus> status(const QString &service) override;

private:
    QDBusConnection m_bus;
};

} // namespace nowplaying
