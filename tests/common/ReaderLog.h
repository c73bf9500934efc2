#pragma once
// What a running screen reader is told while a test drives a window: each
// focus move as "focus <name>", each change of a checked state as
// "<name> checked" / "<name> unchecked", with " (check box)" when the object
// has the check box role, the role whose state readers speak, and each
// notification shown as "notification <text>".
// Qt drops every accessibility event while no bridge is active, as on the
// offscreen platform. A test that checks what is heard starts with
//     if (!testsupport::ReaderLog::inSession()) return;
// which, outside a reader session, runs that one test again in a process of
// its own under X with the AT-SPI bus and Qt's bridge on (reader-session
// beside this file) and takes that run's result as the test's; a session
// that cannot start (a tool missing, the bridge not coming up) fails the test
// with the reason.
#include <QAccessible>
#include <QStringList>
#include <utility>

namespace testsupport {

class ReaderLog {
public:
    ReaderLog()
    {
        s_lines = &m_lines;
        m_oldHandler = QAccessible::installUpdateHandler(&ReaderLog::record);
        QAccessible::setActive(true);
    }
    ~ReaderLog()
    {
        QAccessible::setActive(m_wasActive);
        QAccessible::installUpdateHandler(m_oldHandler);
        s_lines = nullptr;
    }
    ReaderLog(const ReaderLog &) = delete;
    ReaderLog &operator=(const ReaderLog &) = delete;

    static bool hears() { return QAccessible::isActive(); }
    // True in a process where the bridge is on; elsewhere runs the current
    // test in a reader session, reports its outcome, and returns false.
    static bool inSession();
    // Test main: in a reader session, waits for the bridge to come up.
    static void awaitBridge();
    QStringList take() { return std::exchange(m_lines, {}); }

private:
    static void record(QAccessibleEvent *e)
    {
        QAccessibleInterface *iface = e->accessibleInterface();
        if (!s_lines || !iface)
            return;
        const QString role = iface->role() == QAccessible::CheckBox ? QStringLiteral(" (check box)") : QString();
        if (e->type() == QAccessible::Focus) {
            *s_lines << QStringLiteral("focus ") + iface->text(QAccessible::Name) + role;
        } else if (e->type() == QAccessible::StateChanged
                   && static_cast<QAccessibleStateChangeEvent *>(e)->changedStates().checked) {
            *s_lines << iface->text(QAccessible::Name) + (iface->state().checked ? QStringLiteral(" checked") : QStringLiteral(" unchecked")) + role;
        } else if (e->type() == QAccessible::ObjectShow && iface->role() == QAccessible::Notification) {
            *s_lines << QStringLiteral("notification ") + iface->text(QAccessible::Name);
        }
    }

    inline static QStringList *s_lines = nullptr;
    QStringList m_lines;
    QAccessible::UpdateHandler m_oldHandler = nullptr;
    bool m_wasActive = QAccessible::isActive();
};

} // namespace testsupport
