#pragma once
// What a reader hears of the program on a desktop (openbox under a reader
// session), and keys typed there as a user types them: through the X server
// (xdotool), to the window the desktop has focused.
#include "AtspiListener.h"
#include "DemoProgram.h"
#include "DesktopBoxes.h"
#include "TestSupport.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QEventLoop>
#include <QHash>
#include <QProcess>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>

namespace desktopheard {

using testsupport::Heard;

using testsupport::soon;

// Lets the desktop finish what it does after a window came or went, the
// program waiting for the user meanwhile as it does between keys.
inline void settle()
{
    QEventLoop wait;
    QTimer::singleShot(400, &wait, &QEventLoop::quit);
    wait.exec();
}

// The path by which a reader meets a widget on the bus.
inline QString pathOf(QWidget *widget)
{
    return QStringLiteral("/org/a11y/atspi/accessible/")
           + QString::number(QAccessible::uniqueId(QAccessible::queryAccessibleInterface(widget)));
}

// A window and every control in it, by path.
inline QStringList pathsIn(QWidget *window)
{
    QStringList paths{pathOf(window)};
    for (QWidget *child : window->findChildren<QWidget *>())
        paths << pathOf(child);
    return paths;
}

inline QString lines(const QList<Heard> &heard)
{
    QString all;
    for (const Heard &h : heard)
        all += QStringLiteral("\n  ") + h.line() + QStringLiteral(" [") + h.path + QLatin1Char(']');
    return all;
}

inline QList<Heard> windowTurns(const QList<Heard> &heard)
{
    QList<Heard> turns;
    for (const Heard &h : heard)
        if (h.kind == Heard::Activate || h.kind == Heard::Deactivate)
            turns << h;
    return turns;
}

// Window turns that tell nothing new, a stale half-pair around an activation:
// an activation of a window heard active already (the window under a new
// one), a deactivation of one heard inactive already (a window coming back).
// `active` keeps what was heard of each window across calls.
inline QString staleTurns(const QList<Heard> &turns, QHash<QString, bool> &active)
{
    QString stale;
    for (const Heard &h : turns) {
        const bool activates = h.kind == Heard::Activate;
        const auto known = active.constFind(h.path);
        if (known != active.constEnd() && *known == activates)
            stale += QStringLiteral("\n  ") + h.line() + QStringLiteral(" [") + h.path + QLatin1Char(']');
        active[h.path] = activates;
    }
    return stale;
}

// Keys typed at the desktop: xdotool sends them through the X server to the
// window the desktop has focused. Returns at once; `wait` waits for it to end.
class Typist {
public:
    ~Typist()
    {
        for (QProcess *p : m_runs) {
            p->waitForFinished(5000);
            delete p;
        }
    }
    void send(const QStringList &args)
    {
        auto *run = new QProcess;
        m_runs << run;
        run->start(QStringLiteral("xdotool"), args);
        if (!run->waitForStarted(5000))
            ADD_FAILURE() << "xdotool did not start (scripts/setup installs it)";
    }
    bool typed(const QStringList &args)
    {
        send(args);
        QProcess *run = m_runs.last();
        return soon([run] { return run->state() == QProcess::NotRunning; })
               && run->exitStatus() == QProcess::NormalExit && run->exitCode() == 0;
    }

private:
    QList<QProcess *> m_runs;
};

// The program run as main() runs it on the demo point, on the desktop.
class HeardOnDesktop : public DemoProgramRun {
protected:
    // RU.LINUX open, its first row current, the list focused in the active main window.
    void atTheList()
    {
        ASSERT_NO_FATAL_FAILURE(openArea(QStringLiteral("RU.LINUX")));
        ASSERT_NO_FATAL_FAILURE(clickRow(1));
        w->activateWindow();
        w->MailList2->setFocus();
        ASSERT_TRUE(soon([&] { return QApplication::activeWindow() == w.get() && QApplication::focusWidget() == w->MailList2; }));
        settle();
    }
    // The desktop's own boxes (noted), the other dialogs scripted, until it goes.
    struct RealBoxes {
        explicit RealBoxes(ui::ScriptedUi &scripted)
            : m_scripted(scripted)
        {
            ui::setBackend(nullptr);
            boxes.qt = &ui::backend();
            boxes.scripted = &scripted;
            ui::setBackend(&boxes);
        }
        ~RealBoxes() { ui::setBackend(&m_scripted); }
        DesktopBoxes boxes;

    private:
        ui::ScriptedUi &m_scripted;
    };
};


} // namespace desktopheard
