#pragma once
// A screen reader's ear on the AT-SPI bus: a connection of its own to the bus
// a reader listens to, registered with the AT-SPI registry for the events a
// reader follows, hearing only this process's own bridge. Each event is read
// back over the bus as a reader reads it (name, role, description of the
// object it is about), so what Qt does not export is not heard here either.
// Works in a reader session only (ReaderLog::inSession()).
//
// Lines (Heard::line()):
//   "focus <name>"                       an object took the focus
//   "<name> checked" / "<name> unchecked" a checked state changed
//   "notification <name>"                a notification appeared
//   "name <new name>"                    a name changed
//   "description <new description>"     a description changed
//   "value <new value>"                  a value changed
//   "insert <text>" / "delete <text>"    text typed or removed in an object
//   "activate <name>" / "deactivate <name>"  a window turned (in)active
//   "caret <name>"                       a caret moved (when asked for: hearCarets())
//   "selection <name>"                   a text selection changed (the same)
// Focus and checked lines end in " (check box)" for the check box role when
// the log is asked for roles (take(WithRoles)).
#include <QDBusConnection>
#include <QDBusMessage>
#include <QList>
#include <QObject>
#include <QStringList>

namespace testsupport {

struct Heard {
    enum Kind { Focus, Checked, Unchecked, Notification, Name, Description, Value, Insert, Delete, Activate, Deactivate, Caret,
                Selection };
    Kind kind = Focus;
    QString path;        // the object's path in this program's tree on the bus
    QString name;        // read back over the bus when the event was taken
    QString role;        // the role's name as readers say it ("check box", "combo box", ...)
    QString description; // read back over the bus
    QString detail;      // the new name, description or value; the text inserted or deleted;
                         // the title a window had when it was (de)activated
    QString line(bool withRole = false) const;
};

class AtspiListener : public QObject {
    Q_OBJECT
public:
    AtspiListener();
    ~AtspiListener() override;
    AtspiListener(const AtspiListener &) = delete;
    AtspiListener &operator=(const AtspiListener &) = delete;

    // Whether the bus, the registry and this program's bridge were found.
    bool listening() const { return !m_app.isEmpty(); }
    // Caret moves and text selections are heard too from now on (a reader
    // takes a caret moved in a text for the user being there).
    void hearCarets() { m_carets = true; }
    // What was heard since the last take, once everything the program has
    // sent so far has arrived.
    QList<Heard> takeHeard();
    enum Roles { WithoutRoles, WithRoles };
    QStringList take(Roles roles = WithoutRoles);

    // Reading the program's tree as a reader does, by an object's path.
    QString name(const QString &path);
    QString description(const QString &path);
    QString roleName(const QString &path);
    QString text(const QString &path); // the whole text of an object with text
    QStringList states(const QString &path); // "focused", "selected", "checked", ...
    QStringList children(const QString &path);
    QString parent(const QString &path);
    // The labels a labelled-by relation points to.
    QStringList labels(const QString &path);
    // What a reader reads of a table's row as one of its cells (`cell`)
    // takes the focus: the names of the row's cells shown on screen, in
    // column order, those without a name left out (Orca reads a row so).
    QStringList rowRead(const QString &cell);
    // The first object below `path` (the program's root when empty) with that
    // name and, when given, that role; empty when none.
    QString find(const QString &name, const QString &role = QString(), const QString &path = QString());

private slots:
    void onSignal(const QDBusMessage &message);

private:
    struct Raw {
        QString path, member, detail;
        int detail1 = 0;
        QVariant any;
    };
    void flush();
    // This listener's hooks on the bridge's events, on or off.
    void hook(bool on);
    QDBusMessage call(const QString &path, const QString &interface, const QString &method,
                      const QVariantList &args = {});
    QVariant property(const QString &path, const QString &interface, const QString &name);

    QDBusConnection m_bus;
    QString m_app; // the bridge's unique name on the bus
    QList<Raw> m_raw;
    bool m_carets = false;
};

} // namespace testsupport
