#pragma once
// What the program hands on to a running accessibility bridge: names that
// change ("name <new name>") and checked states that change ("<name> checked"
// / "<name> unchecked"), the lines a reader's cache of names and states
// follows. As ReaderLog, it is filled only while a bridge is active
// (ReaderLog::hears()): Qt drops every event without one.
#include <QAccessible>
#include <QGuiApplication>
#include <QStringList>
#include <QTest>
#include <utility>

namespace testsupport {

class AnnouncementLog {
public:
    AnnouncementLog()
    {
        s_lines = &m_lines;
        m_oldHandler = QAccessible::installUpdateHandler(&AnnouncementLog::record);
        QAccessible::setActive(true);
        // A bridge becomes active once the session bus has answered: what a
        // window does before then is never heard.
        if (QGuiApplication::platformName() != QLatin1String("offscreen"))
            QTest::qWaitFor([] { return QAccessible::isActive(); }, 3000);
    }
    ~AnnouncementLog()
    {
        QAccessible::setActive(m_wasActive);
        QAccessible::installUpdateHandler(m_oldHandler);
        s_lines = nullptr;
    }
    AnnouncementLog(const AnnouncementLog &) = delete;
    AnnouncementLog &operator=(const AnnouncementLog &) = delete;

    QStringList take() { return std::exchange(m_lines, {}); }
    // The lines that tell a checked state.
    QStringList takeChecked()
    {
        QStringList checked;
        for (const QString &l : take())
            if (l.endsWith(QLatin1String(" checked")) || l.endsWith(QLatin1String(" unchecked")))
                checked << l;
        return checked;
    }

private:
    static void record(QAccessibleEvent *e)
    {
        QAccessibleInterface *iface = e->accessibleInterface();
        if (!s_lines || !iface)
            return;
        if (e->type() == QAccessible::NameChanged)
            *s_lines << QStringLiteral("name ") + iface->text(QAccessible::Name);
        else if (e->type() == QAccessible::StateChanged
                 && static_cast<QAccessibleStateChangeEvent *>(e)->changedStates().checked)
            *s_lines << iface->text(QAccessible::Name)
                            + (iface->state().checked ? QStringLiteral(" checked") : QStringLiteral(" unchecked"));
    }

    inline static QStringList *s_lines = nullptr;
    QStringList m_lines;
    QAccessible::UpdateHandler m_oldHandler = nullptr;
    bool m_wasActive = QAccessible::isActive();
};

} // namespace testsupport
