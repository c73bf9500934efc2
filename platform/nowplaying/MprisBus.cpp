/*
 * Asks D-Bus which media players are registered and reads a player's playback status, title and
 * artists. status() fetches two properties through property(), which makes a blocking call and
 * strips the reply's variant wrapper; toMap(), plain() and plainList() then turn the loosely typed
 * metadata into Qt types. Failures come back as an empty list or nullopt, and metadata of an
 * unexpected shape as empty fields.
 */
#include "MprisBus.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusVariant>
#include <QVariantMap>

namespace nowplaying {

namespace {
// A player that hangs must not hold the editor up for long.
constexpr int kCallTimeoutMs = 500;

const QString kPath = QStringLiteral("/org/mpris/MediaPlayer2");
const QString kPlayerInterface = QStringLiteral("org.mpris.MediaPlayer2.Player");

std::optional<QVariant> property(QDBusConnection &bus, const QString &service, const QString &name)
{
    QDBusMessage call = QDBusMessage::createMethodCall(service, kPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                       QStringLiteral("Get"));
    call << kPlayerInterface << name;
    const QDBusMessage reply = bus.call(call, QDBus::Block, kCallTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return std::nullopt;
    QVariant v = reply.arguments().constFirst();
    // Get returns its value inside a D-Bus variant, so one layer comes off here for the callers.
    if (v.canConvert<QDBusVariant>())
        v = qvariant_cast<QDBusVariant>(v).variant();
    return v;
}

QVariantMap toMap(const QVariant &v)
{
    // Qt leaves a container nested in a variant as an undecoded QDBusArgument, which has to be
    // demarshalled explicitly.
    if (v.canConvert<QDBusArgument>()) {
        const QDBusArgument arg = qvariant_cast<QDBusArgument>(v);
        if (arg.currentType() == QDBusArgument::MapType)
            return qdbus_cast<QVariantMap>(arg);
        return {};
    }
    return v.toMap();
}

QString plain(const QVariant &v)
{
    return v.canConvert<QDBusVariant>() ? qvariant_cast<QDBusVariant>(v).variant().toString() : v.toString();
}

QStringList plainList(const QVariant &v)
{
    QVariant inner = v.canConvert<QDBusVariant>() ? qvariant_cast<QDBusVariant>(v).variant() : v;
    if (inner.canConvert<QDBusArgument>()) {
        const QDBusArgument arg = qvariant_cast<QDBusArgument>(inner);
        if (arg.currentType() == QDBusArgument::ArrayType)
            return qdbus_cast<QStringList>(arg);
        return {};
    }
    // A player may send a single string where a list is expected; it becomes a list of one.
    if (inner.typeId() == QMetaType::QString)
        return {inner.toString()};
    return inner.toStringList();
}
} // namespace

QStringList MprisBus::playerServices()
{
    QDBusConnection &bus = m_bus;
    if (!bus.isConnected() || !bus.interface())
        return {};
    const QDBusReply<QStringList> names = bus.interface()->registeredServiceNames();
    if (!names.isValid())
        return {};
    QStringList players;
    for (const QString &n : names.value())
        if (n.startsWith(kMprisPrefix))
            players << n;
    return players;
}

std::optional<PlayerStatus> MprisBus::status(const QString &service)
{
    QDBusConnection &bus = m_bus;
    if (!bus.isConnected())
        return std::nullopt;
    const auto playback = property(bus, service, QStringLiteral("PlaybackStatus"));
    // Metadata is not requested after a failed first call, so a hung player costs one timeout, not
    // two.
    if (!playback)
        return std::nullopt;
    PlayerStatus s;
    s.playbackStatus = playback->toString();
    // Without metadata the status is still returned, with title and artists empty.
    if (const auto meta = property(bus, service, QStringLiteral("Metadata"))) {
        const QVariantMap m = toMap(*meta);
        s.title = plain(m.value(QStringLiteral("xesam:title")));
        s.artists = plainList(m.value(QStringLiteral("xesam:artist")));
    }
    return s;
}

} // namespace nowplaying
