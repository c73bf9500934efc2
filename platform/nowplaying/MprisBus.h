#pragma once
// The session bus as NowPlaying sees it: MPRIS players and their state.
#include "NowPlaying.h"

namespace nowplaying {

class MprisBus : public Bus {
public:
    QStringList playerServices() override;
    std::optional<PlayerStatus> status(const QString &service) override;
};

} // namespace nowplaying
