#pragma once
// What a running screen reader is told while a test drives a window: each
// focus move as "focus <name>" and each change of a checked state as
// "<name> checked" / "<name> unchecked", with " (check box)" when the object
// has the check box role, the role whose state readers speak.
// Qt drops every accessibility event while no bridge is active, as on the
// offscreen platform; hears() says whether the log is filled (it is under
// xcb with an AT-SPI bus).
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
    QStringList take() { return std::exchange(m_lines, {}); }

private:
    static void record(QAccessibleEvent *e)
    {
        QAccessibleInterface *iface = e->accessibleInterface();
        if (!s_lines || !iface)
            return;
        const QString role = iface->role() == QAccessible::CheckBox ? QStringLiteral(" (check box)") : QString();
        if (e->type() == QAccessible::Focus && e->child() >= 0) {
            *s_lines << QStringLiteral("focus ") + iface->text(QAccessible::Name) + role;
        } else if (e->type() == QAccessible::StateChanged
                   && static_cast<QAccessibleStateChangeEvent *>(e)->changedStates().checked) {
            *s_lines << iface->text(QAccessible::Name) + (iface->state().checked ? QStringLiteral(" checked") : QStringLiteral(" unchecked")) + role;
        }
    }

    inline static QStringList *s_lines = nullptr;
    QStringList m_lines;
    QAccessible::UpdateHandler m_oldHandler = nullptr;
    bool m_wasActive = QAccessible::isActive();
};

} // namespace testsupport
