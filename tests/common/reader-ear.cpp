// reader-ear LOG [CONSUMED]
// Listens on the AT-SPI bus as a screen reader does: a keystroke listener for
// every key under every modifier mask, synchronous (the desktop's programs
// wait for its answer on each key), and listeners for focus and window
// activation. Writes "press <keysym> <text>" / "release <keysym> <text>" to
// LOG for each key it hears (the keysym in hex), in order, and consumes the
// key whose keysym is CONSUMED (in hex: a reader's own command); no other.
// Prints "ready" once registered and runs until killed, or until a line comes
// on its standard input: then it takes its event listeners off and quits.
#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDBusVirtualObject>
#include <QFile>
#include <QSocketNotifier>
#include <QTextStream>

#include <cstdio>

namespace {

struct KeyDefinition {
    int keycode = 0, keysym = 0;
    QString keystring;
    int unused = 0;
};
struct ListenerMode {
    bool synchronous = true, preemptive = false, global = false;
};

QDBusArgument &operator<<(QDBusArgument &a, const KeyDefinition &k)
{
    a.beginStructure();
    a << k.keycode << k.keysym << k.keystring << k.unused;
    a.endStructure();
    return a;
}
const QDBusArgument &operator>>(const QDBusArgument &a, KeyDefinition &k)
{
    a.beginStructure();
    a >> k.keycode >> k.keysym >> k.keystring >> k.unused;
    a.endStructure();
    return a;
}
QDBusArgument &operator<<(QDBusArgument &a, const ListenerMode &m)
{
    a.beginStructure();
    a << m.synchronous << m.preemptive << m.global;
    a.endStructure();
    return a;
}
const QDBusArgument &operator>>(const QDBusArgument &a, ListenerMode &m)
{
    a.beginStructure();
    a >> m.synchronous >> m.preemptive >> m.global;
    a.endStructure();
    return a;
}

} // namespace

Q_DECLARE_METATYPE(KeyDefinition)
Q_DECLARE_METATYPE(ListenerMode)

namespace {

const QString kRegistry = QStringLiteral("org.a11y.atspi.Registry");
const QString kListenerPath = QStringLiteral("/org/a11y/atspi/listeners/vlr_ear");

class Ear : public QDBusVirtualObject {
public:
    Ear(const QString &log, QString consumed) : m_log(log), m_consumed(std::move(consumed))
    {
        m_log.open(QIODevice::Append | QIODevice::Unbuffered);
    }
    QString introspect(const QString &) const override { return QString(); }
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override
    {
        if (message.member() == QLatin1String("NotifyEvent") && !message.arguments().isEmpty()) {
            // (type, id, hardware code, modifiers, timestamp, text, is text)
            const auto event = qvariant_cast<QDBusArgument>(message.arguments().constFirst());
            QVariantList fields;
            event.beginStructure();
            while (!event.atEnd())
                fields << event.asVariant();
            event.endStructure();
            const bool press = fields.value(0).toUInt() == 0;
            const QString text = fields.value(5).toString();
            const bool consume = !m_consumed.isEmpty() && uint(fields.value(1).toInt()) == m_consumed.toUInt(nullptr, 16);
            const int keysym = fields.value(1).toInt();
            m_log.write(QStringLiteral("%1 %2 %3\n")
                            .arg(QLatin1String(press ? "press" : "release"))
                            .arg(keysym, 0, 16)
                            .arg(text)
                            .toUtf8());
            connection.send(message.createReply(QVariant(consume)));
            return true;
        }
        if (message.type() == QDBusMessage::MethodCallMessage)
            connection.send(message.createReply());
        return true;
    }

private:
    QFile m_log;
    QString m_consumed;
};

QString busAddress()
{
    const QString set = qEnvironmentVariable("AT_SPI_BUS_ADDRESS");
    if (!set.isEmpty())
        return set;
    QDBusMessage m = QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                                                    QStringLiteral("org.a11y.Bus"), QStringLiteral("GetAddress"));
    const QDBusReply<QString> address = QDBusConnection::sessionBus().call(m);
    return address.isValid() ? address.value() : QString();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "reader-ear LOG [CONSUMED]\n");
        return 2;
    }
    qDBusRegisterMetaType<KeyDefinition>();
    qDBusRegisterMetaType<QList<KeyDefinition>>();
    qDBusRegisterMetaType<ListenerMode>();
    QDBusConnection bus = QDBusConnection::connectToBus(busAddress(), QStringLiteral("vlr-reader-ear"));
    if (!bus.isConnected()) {
        std::fprintf(stderr, "reader-ear: no AT-SPI bus\n");
        return 1;
    }
    Ear ear(QString::fromLocal8Bit(argv[1]), argc > 2 ? QString::fromUtf8(argv[2]) : QString());
    bus.registerVirtualObject(kListenerPath, &ear);

    // Every modifier mask, as a reader does: the registry hands a listener
    // only the keys whose modifiers are its mask.
    ListenerMode mode;
    mode.preemptive = argc > 2;
    for (uint mask = 0; mask < 256; ++mask) {
        QDBusMessage reg = QDBusMessage::createMethodCall(kRegistry, QStringLiteral("/org/a11y/atspi/registry/deviceeventcontroller"),
                                                          QStringLiteral("org.a11y.atspi.DeviceEventController"),
                                                          QStringLiteral("RegisterKeystrokeListener"));
        reg << QVariant::fromValue(QDBusObjectPath(kListenerPath)) << QVariant::fromValue(QList<KeyDefinition>())
            << mask << uint(3) /* presses and releases */ << QVariant::fromValue(mode);
        const QDBusMessage r = bus.call(reg);
        if (r.type() == QDBusMessage::ErrorMessage) {
            std::fprintf(stderr, "reader-ear: %s\n", qPrintable(r.errorMessage()));
            return 1;
        }
    }
    // Focus and window activation, as a reader follows them.
    const char *const events[] = {"focus:", "window:activate", "window:deactivate", "object:state-changed:focused"};
    for (const char *event : events) {
        QDBusMessage reg = QDBusMessage::createMethodCall(kRegistry, QStringLiteral("/org/a11y/atspi/registry"), kRegistry,
                                                          QStringLiteral("RegisterEvent"));
        reg << QString::fromLatin1(event) << QStringList() << QString();
        bus.call(reg);
    }
    // A line on standard input: the reader quits as readers do, its
    // listeners taken off the registry first.
    QSocketNotifier quit(0, QSocketNotifier::Read);
    QObject::connect(&quit, &QSocketNotifier::activated, [&] {
        quit.setEnabled(false);
        for (const char *event : events) {
            QDBusMessage off = QDBusMessage::createMethodCall(kRegistry, QStringLiteral("/org/a11y/atspi/registry"), kRegistry,
                                                              QStringLiteral("DeregisterEvent"));
            off << QString::fromLatin1(event);
            bus.call(off);
        }
        app.quit();
    });
    for (const char *match : {"type='signal',interface='org.a11y.atspi.Event.Focus'",
                              "type='signal',interface='org.a11y.atspi.Event.Window'",
                              "type='signal',interface='org.a11y.atspi.Event.Object',member='StateChanged'"}) {
        QDBusMessage add = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                                          QStringLiteral("org.freedesktop.DBus"), QStringLiteral("AddMatch"));
        add << QString::fromLatin1(match);
        bus.call(add);
    }
    std::printf("ready\n");
    std::fflush(stdout);
    return app.exec();
}
