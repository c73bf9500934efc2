/*
 * Listens on the accessibility bus to the events this process's own bridge sends, and reads the
 * process's accessible tree back over that bus. The constructor finds the bridge by process id,
 * hooks its signals and registers with the registry; without a bridge m_app stays empty and
 * listening() is false. Signals only queue up in m_raw, and takeHeard() later turns them into
 * Heard records, asking the bridge for names and roles as it goes. Bridge and listener share a
 * thread, so requests to the bridge go through call(), which keeps the event loop turning while it
 * waits. More signals can therefore arrive during any read.
 */
#include "AtspiListener.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusReply>
#include <QDBusVariant>
#include <QDebug>
#include <QDeadlineTimer>
#include <iterator>
#include <unistd.h>

namespace testsupport {

namespace {

const QString kAccessible = QStringLiteral("org.a11y.atspi.Accessible");
const QString kObjectEvents = QStringLiteral("org.a11y.atspi.Event.Object");
const QString kWindowEvents = QStringLiteral("org.a11y.atspi.Event.Window");
const QString kRoot = QStringLiteral("/org/a11y/atspi/accessible/root");
// Serves both as the registry's service name and as its interface name in the calls below.
const QString kRegistry = QStringLiteral("org.a11y.atspi.Registry");
// Limit in milliseconds for the answer to one bus call.
constexpr int kWaitMs = 5000;

// The AT-SPI states by their number on the bus.
const char *const kStateNames[] = {
    "invalid", "active", "armed", "busy", "checked", "collapsed", "defunct", "editable", "enabled",
    "expandable", "expanded", "focusable", "focused", "has-tooltip", "horizontal", "iconified", "modal",
    "multi-line", "multiselectable", "opaque", "pressed", "resizable", "selectable", "selected", "sensitive",
    "showing", "single-line", "stale", "transient", "vertical", "visible", "manages-descendants",
    "indeterminate", "required", "truncated", "animated", "invalid-entry", "supports-autocompletion",
    "selectable-text", "is-default", "visited", "checkable", "has-popup", "read-only"};
// Relation type number that labels() compares with the first field of each relation.
constexpr uint kLabelledBy = 2;

// Takes off one D-Bus variant wrapper if there is one, and hands other values through unchanged.
QVariant plain(const QVariant &v)
{
    return v.canConvert<QDBusVariant>() ? qvariant_cast<QDBusVariant>(v).variant() : v;
}

// An object reference (bus name, path) of a reply or of an event's data.
QString pathOf(const QVariant &v)
{
    const QVariant p = plain(v);
    if (!p.canConvert<QDBusArgument>())
        return QString();
    // The const matters: QDBusArgument's const overloads of beginStructure() and its kin read a
    // value, the non-const ones write one.
    const auto arg = qvariant_cast<QDBusArgument>(p);
    // Checked before reading, because the extraction below expects exactly a string and an object
    // path. Any other shape counts as no reference and gives an empty path.
    if (arg.currentSignature() != QLatin1String("(so)"))
        return QString();
    QString service;
    QDBusObjectPath path;
    arg.beginStructure();
    arg >> service >> path;
    arg.endStructure();
    return path.path();
}

// Address of the accessibility bus, which is separate from the session bus. The environment
// variable wins; otherwise the session bus is asked for it, and a failed answer gives an empty
// string.
QString busAddress()
{
    const QString set = qEnvironmentVariable("AT_SPI_BUS_ADDRESS");
    if (!set.isEmpty())
        return set;
    QDBusMessage m = QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                                                    QStringLiteral("org.a11y.Bus"), QStringLiteral("GetAddress"));
    const QDBusReply<QString> address = QDBusConnection::sessionBus().call(m, QDBus::Block, kWaitMs);
    return address.isValid() ? address.value() : QString();
}

} // namespace

// Name, description, value and text lines show `detail`, the others `name`. The role suffix goes
// only on focus and checked lines: a Checked record named "Wrap" with role "check box" gives "Wrap
// checked (check box)" with roles and "Wrap checked" without.
QString Heard::line(bool withRole) const
{
    const QString box = withRole && role == QLatin1String("check box") ? QStringLiteral(" (check box)") : QString();
    switch (kind) {
    case Focus:
        return QStringLiteral("focus ") + name + box;
    case Checked:
        return name + QStringLiteral(" checked") + box;
    case Unchecked:
        return name + QStringLiteral(" unchecked") + box;
    case Notification:
        return QStringLiteral("notification ") + name;
    case Name:
        return QStringLiteral("name ") + detail;
    case Description:
        return QStringLiteral("description ") + detail;
    case Value:
        return QStringLiteral("value ") + detail;
    case Insert:
        return QStringLiteral("insert ") + detail;
    case Delete:
        return QStringLiteral("delete ") + detail;
    case Activate:
        return QStringLiteral("activate ") + name;
    case Deactivate:
        return QStringLiteral("deactivate ") + name;
    case Caret:
        return QStringLiteral("caret ") + name;
    case Selection:
        return QStringLiteral("selection ") + name;
    }
    // Reached only by a value outside the enum. As the switch has no default, a compiler that
    // checks enum switches can point out a new Kind left unhandled.
    return QString();
}

// Qt shares connections by name, so the object's address in the name gives each living listener a
// connection of its own.
AtspiListener::AtspiListener()
    : m_bus(QDBusConnection::connectToBus(busAddress(), QStringLiteral("vlr-atspi-listener-%1").arg(quintptr(this))))
{
    if (!m_bus.isConnected())
        return;
    // This program's bridge: the other connection of this process on the bus.
    QDBusMessage list = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                                       QStringLiteral("org.freedesktop.DBus"), QStringLiteral("ListNames"));
    const QDBusReply<QStringList> names = m_bus.call(list, QDBus::Block, kWaitMs);
    // Names starting with ':' are the unique ones, one per connection; well-known names are
    // skipped as they would only repeat an owner. The first connection other than this one with
    // our process id is taken as the bridge.
    for (const QString &n : names.value()) {
        if (!n.startsWith(QLatin1Char(':')) || n == m_bus.baseService())
            continue;
        QDBusMessage pid = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                                          QStringLiteral("org.freedesktop.DBus"),
                                                          QStringLiteral("GetConnectionUnixProcessID"));
        pid << n;
        // Blocking is possible here because the bus daemon answers, not this thread. Calls to the
        // bridge itself must use call() instead.
        const QDBusReply<uint> owner = m_bus.call(pid, QDBus::Block, kWaitMs);
        if (owner.isValid() && owner.value() == uint(getpid())) {
            m_app = n;
            break;
        }
    }
    if (m_app.isEmpty())
        return;
    // Hooked before registering, so that no event the registration sets off is missed. hook()
    // needs m_app, which is set by now.
    hook(true);
    // A bridge sends only the events some listener has asked the registry for.
    for (const char *event : {"object:", "window:", "focus:"}) {
        QDBusMessage reg = QDBusMessage::createMethodCall(kRegistry, QStringLiteral("/org/a11y/atspi/registry"), kRegistry,
                                                          QStringLiteral("RegisterEvent"));
        reg << QString::fromLatin1(event) << QStringList() << QString();
        m_bus.call(reg, QDBus::Block, kWaitMs);
    }
    // Whatever arrived during the setup is waited for and then dropped, so the first take starts
    // with events sent after construction.
    flush();
    m_raw.clear();
}

AtspiListener::~AtspiListener()
{
    if (m_bus.isConnected()) {
        for (const char *event : {"object:", "window:", "focus:"}) {
            QDBusMessage reg = QDBusMessage::createMethodCall(kRegistry, QStringLiteral("/org/a11y/atspi/registry"), kRegistry,
                                                              QStringLiteral("DeregisterEvent"));
            reg << QString::fromLatin1(event);
            // Sent without waiting for an answer, as nothing here depends on it.
            m_bus.call(reg, QDBus::NoBlock);
        }
        // Closing, a connection hands what it has still unread to its hooks'
        // objects in its own thread: this one is gone by then.
        hook(false);
    }
    // Signals already on their way here hold the connection: it closes below, once.
    QCoreApplication::removePostedEvents(this);
    // The name is read first because the next line replaces m_bus. Both steps are needed to close
    // the connection: one drops this object's reference, the other the one Qt keeps under the
    // name.
    const QString name = m_bus.name();
    m_bus = QDBusConnection(QString());
    QDBusConnection::disconnectFromBus(name);
}

// Connects or disconnects onSignal() for each event. The empty path matches signals from every
// object of the bridge. Disconnecting has to repeat the arguments used to connect, so both
// branches go over the same table.
void AtspiListener::hook(bool on)
{
    if (!listening())
        return;
    const struct {
        const QString &interface;
        const char *member;
    } events[] = {{kObjectEvents, "StateChanged"}, {kObjectEvents, "PropertyChange"}, {kObjectEvents, "TextChanged"},
                  {kObjectEvents, "TextCaretMoved"}, {kObjectEvents, "TextSelectionChanged"},
                  {kWindowEvents, "Activate"},     {kWindowEvents, "Deactivate"}};
    for (const auto &e : events) {
        if (on)
            m_bus.connect(m_app, QString(), e.interface, QLatin1String(e.member), this, SLOT(onSignal(QDBusMessage)));
        else
            m_bus.disconnect(m_app, QString(), e.interface, QLatin1String(e.member), this, SLOT(onSignal(QDBusMessage)));
    }
}

// Stores the signal and asks the bridge nothing, as a read would turn the event loop again inside
// the delivery. The arguments are the detail, two integers and a value; the second integer is not
// kept. A box being ticked comes as detail "checked" with detail1 1. Missing arguments leave the
// defaults.
void AtspiListener::onSignal(const QDBusMessage &message)
{
    const QVariantList args = message.arguments();
    Raw raw;
    raw.path = message.path();
    raw.member = message.member();
    if (args.size() > 0)
        raw.detail = args.at(0).toString();
    if (args.size() > 1)
        raw.detail1 = args.at(1).toInt();
    if (args.size() > 3)
        raw.any = args.at(3);
    m_raw << raw;
    // VLR_ATSPI_TRACE=1 prints every event as it arrives.
    static const bool trace = qEnvironmentVariableIsSet("VLR_ATSPI_TRACE");
    if (trace)
        qDebug().noquote() << "atspi:" << raw.member << raw.detail << raw.detail1 << plain(raw.any) << raw.path;
}

QDBusMessage AtspiListener::call(const QString &path, const QString &interface, const QString &method, const QVariantList &args)
{
    QDBusMessage m = QDBusMessage::createMethodCall(m_app, path, interface, method);
    m.setArguments(args);
    // The bridge answers from this very thread: keep the loop turning meanwhile.
    QDBusPendingCall pending = m_bus.asyncCall(m, kWaitMs);
    // One second longer than the call's own timeout, so normally the call finishes first, with a
    // reply or a timeout error. If this limit runs out instead, the caller gets a default message,
    // which has no arguments.
    QDeadlineTimer limit(kWaitMs + 1000);
    // Slots run in here, onSignal() among them, so m_raw may have grown by the time call()
    // returns.
    while (!pending.isFinished() && !limit.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return pending.isFinished() ? pending.reply() : QDBusMessage();
}

// Goes through the standard Properties interface. Anything but a proper reply gives a null
// QVariant, which callers turn into an empty string or 0.
QVariant AtspiListener::property(const QString &path, const QString &interface, const QString &name)
{
    const QDBusMessage reply = call(path, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"), {interface, name});
    return reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty() ? plain(reply.arguments().constFirst()) : QVariant();
}

void AtspiListener::flush()
{
    if (!listening())
        return;
    // The answer leaves the program after every event it sent before it, and
    // the bus keeps their order.
    call(kRoot, kAccessible, QStringLiteral("GetRole"));
    // Delivers signals that are already queued for this object but not yet handed to onSignal().
    QCoreApplication::processEvents();
}

QList<Heard> AtspiListener::takeHeard()
{
    QList<Heard> heard;
    flush();
    // A program that never stops talking still gives a taker its turn.
    for (int rounds = 0; !m_raw.isEmpty() && rounds < 10000; ++rounds) {
        // Copied out and removed before the reads below, since those can append to m_raw. Events
        // left over when the rounds run out stay queued for the next take.
        const Raw raw = m_raw.takeFirst();
        Heard h;
        h.path = raw.path;
        if (raw.member == QLatin1String("StateChanged")) {
            // Only gaining the focus counts; the matching event with 0 from the object that lost
            // it is skipped. For "checked" both directions are kept.
            if (raw.detail == QLatin1String("focused") && raw.detail1 == 1)
                h.kind = Heard::Focus;
            else if (raw.detail == QLatin1String("checked"))
                h.kind = raw.detail1 ? Heard::Checked : Heard::Unchecked;
            else if (raw.detail == QLatin1String("showing") && raw.detail1 == 1
                     && roleName(raw.path) == QLatin1String("notification"))
                h.kind = Heard::Notification;
            else
                continue;
        } else if (raw.member == QLatin1String("PropertyChange")) {
            if (raw.detail == QLatin1String("accessible-name")) {
                h.kind = Heard::Name;
                // Qt's bridge sends the new name, or the object, to be read back.
                h.detail = plain(raw.any).toString();
                if (h.detail.isEmpty())
                    h.detail = name(raw.path);
            } else if (raw.detail == QLatin1String("accessible-description")) {
                h.kind = Heard::Description;
                h.detail = plain(raw.any).toString();
            } else if (raw.detail == QLatin1String("accessible-value")) {
                h.kind = Heard::Value;
                // Read at the time of the take, not of the event, so two quick changes may both
                // show the later value.
                h.detail = property(raw.path, QStringLiteral("org.a11y.atspi.Value"), QStringLiteral("CurrentValue")).toString();
            } else {
                continue;
            }
        } else if (raw.member == QLatin1String("TextChanged")) {
            // Matched by prefix, so a detail with something added after "insert" or "delete" still
            // counts. The text comes with the event, which matters for a deletion: it could no
            // longer be read back.
            if (raw.detail.startsWith(QLatin1String("insert")))
                h.kind = Heard::Insert;
            else if (raw.detail.startsWith(QLatin1String("delete")))
                h.kind = Heard::Delete;
            else
                continue;
            h.detail = plain(raw.any).toString();
        } else if (raw.member == QLatin1String("TextCaretMoved")) {
            // Decided when the event is taken, not when it arrives, so a caret move still queued
            // when hearCarets() is called is reported.
            if (!m_carets)
                continue;
            h.kind = Heard::Caret;
        } else if (raw.member == QLatin1String("TextSelectionChanged")) {
            if (!m_carets)
                continue;
            h.kind = Heard::Selection;
        } else if (raw.member == QLatin1String("Activate") || raw.member == QLatin1String("Deactivate")) {
            h.kind = raw.member == QLatin1String("Activate") ? Heard::Activate : Heard::Deactivate;
            h.detail = plain(raw.any).toString(); // the title the window had then
        } else {
            continue;
        }
        // These reads show the object as it is now. Each is a round trip to the bridge, so they
        // are made only for events that passed the filters above.
        h.name = name(raw.path);
        h.role = roleName(raw.path);
        h.description = description(raw.path);
        heard << h;
        // Reading back may have let more events in; they are taken too.
        if (m_raw.isEmpty())
            flush();
    }
    return heard;
}

QStringList AtspiListener::take(Roles roles)
{
    QStringList lines;
    for (const Heard &h : takeHeard())
        lines << h.line(roles == WithRoles);
    return lines;
}

QString AtspiListener::name(const QString &path)
{
    return property(path, kAccessible, QStringLiteral("Name")).toString();
}

QString AtspiListener::description(const QString &path)
{
    return property(path, kAccessible, QStringLiteral("Description")).toString();
}

QString AtspiListener::roleName(const QString &path)
{
    const QDBusMessage reply = call(path, kAccessible, QStringLiteral("GetRoleName"));
    return reply.arguments().isEmpty() ? QString() : reply.arguments().constFirst().toString();
}

QString AtspiListener::text(const QString &path)
{
    // From offset 0 to -1, which AT-SPI takes as the end of the text.
    const QDBusMessage reply = call(path, QStringLiteral("org.a11y.atspi.Text"), QStringLiteral("GetText"), {0, -1});
    return reply.arguments().isEmpty() ? QString() : reply.arguments().constFirst().toString();
}

QStringList AtspiListener::states(const QString &path)
{
    QStringList names;
    const QDBusMessage reply = call(path, kAccessible, QStringLiteral("GetState"));
    if (reply.arguments().isEmpty())
        return names;
    QList<uint> words;
    const QVariant set = reply.arguments().constFirst();
    if (set.canConvert<QDBusArgument>())
        qvariant_cast<QDBusArgument>(set) >> words;
    else
        words = set.value<QList<uint>>();
    for (int w = 0; w < words.size(); ++w)
        for (int bit = 0; bit < 32; ++bit)
            if (words.at(w) & (1u << bit)) {
                // The set comes as 32-bit words, lowest states first. Bits 4 and 12 of word 0 give
                // "checked" and "focused"; bit 9 of word 1 is 41, "checkable". A number past the
                // table, such as 44, is shown as digits.
                const size_t n = size_t(w) * 32 + size_t(bit);
                names << (n < std::size(kStateNames) ? QString::fromLatin1(kStateNames[n]) : QString::number(n));
            }
    return names;
}

// Reads an array of (bus name, path) pairs. The begin and end calls must mirror that nesting. The
// bus name is dropped because call() addresses every path to m_app.
QStringList AtspiListener::children(const QString &path)
{
    QStringList paths;
    const QDBusMessage reply = call(path, kAccessible, QStringLiteral("GetChildren"));
    if (reply.arguments().isEmpty())
        return paths;
    const auto arg = qvariant_cast<QDBusArgument>(reply.arguments().constFirst());
    arg.beginArray();
    while (!arg.atEnd()) {
        QString service;
        QDBusObjectPath p;
        arg.beginStructure();
        arg >> service >> p;
        arg.endStructure();
        paths << p.path();
    }
    arg.endArray();
    return paths;
}

QString AtspiListener::parent(const QString &path)
{
    return pathOf(property(path, kAccessible, QStringLiteral("Parent")));
}

// Reads an array of relations, each a type number with an array of (bus name, path) targets, and
// returns the names of the labelled-by targets.
QStringList AtspiListener::labels(const QString &path)
{
    QStringList found;
    const QDBusMessage reply = call(path, kAccessible, QStringLiteral("GetRelationSet"));
    if (reply.arguments().isEmpty())
        return found;
    const auto arg = qvariant_cast<QDBusArgument>(reply.arguments().constFirst());
    arg.beginArray();
    while (!arg.atEnd()) {
        uint type = 0;
        arg.beginStructure();
        arg >> type;
        arg.beginArray();
        while (!arg.atEnd()) {
            QString service;
            QDBusObjectPath p;
            arg.beginStructure();
            arg >> service >> p;
            arg.endStructure();
            // Targets of other relations are still extracted above, because the cursor has to move
            // past them to reach the next relation.
            if (type == kLabelledBy)
                found << p.path();
        }
        arg.endArray();
        arg.endStructure();
    }
    arg.endArray();
    QStringList texts;
    for (const QString &p : found)
        texts << name(p);
    return texts;
}

// Expects the table to be the cell's direct parent. The table itself turns the cell's child index
// into a row, and then each column of that row is looked up. If the parent, index or row can't be
// had, the list is empty.
QStringList AtspiListener::rowRead(const QString &cell)
{
    const QString kTable = QStringLiteral("org.a11y.atspi.Table");
    QStringList names;
    const QString table = parent(cell);
    const QDBusMessage index = call(cell, kAccessible, QStringLiteral("GetIndexInParent"));
    if (table.isEmpty() || index.arguments().isEmpty())
        return names;
    const QDBusMessage row = call(table, kTable, QStringLiteral("GetRowAtIndex"), {index.arguments().constFirst().toInt()});
    const int columns = property(table, kTable, QStringLiteral("NColumns")).toInt();
    if (row.arguments().isEmpty())
        return names;
    for (int c = 0; c < columns; ++c) {
        const QDBusMessage at = call(table, kTable, QStringLiteral("GetAccessibleAt"), {row.arguments().constFirst().toInt(), c});
        const QString path = at.arguments().isEmpty() ? QString() : pathOf(at.arguments().constFirst());
        // Cells scrolled out of view or hidden lack the "showing" state and are left out.
        if (path.isEmpty() || !states(path).contains(QLatin1String("showing")))
            continue;
        if (const QString n = name(path); !n.isEmpty())
            names << n;
    }
    return names;
}

// Searches depth first: a child's whole subtree comes before its next sibling, and the starting
// object itself is not tested. The role is asked for only once the name matches, which saves a
// round trip for the other objects.
QString AtspiListener::find(const QString &wanted, const QString &role, const QString &path)
{
    const QString from = path.isEmpty() ? kRoot : path;
    for (const QString &c : children(from)) {
        if (name(c) == wanted && (role.isEmpty() || roleName(c) == role))
            return c;
        const QString below = find(wanted, role, c);
        if (!below.isEmpty())
            return below;
    }
    return QString();
}

} // namespace testsupport
