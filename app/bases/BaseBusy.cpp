/*
 * Decides when the user hears that a message base is locked, unreadable or read-only, and runs the
 * bounded tries for a lock. One process-wide State holds the span depths, the names waiting to be
 * shown and the bases already told of. Met sends a name to the running search, to the running
 * command or straight to a box, and the span destructors show or drop what was gathered. Nothing
 * here takes a mutex, so the calls belong on one thread.
 */
#include "BaseBusy.h"

#include "MessageBase.h"
#include "Ui.h"

#include <QSet>

#include <cerrno>
#include <thread>
#include <utility>

namespace BaseBusy {

namespace {

// The lists hold area names for display, the sets hold DBName keys, so two bases that share a name
// are still tracked apart.
struct State {
    int commandDepth = 0;
    int searchDepth = 0;
    int reopenDepth = 0;  // the program's own re-openings under way
    QStringList pending;  // met in the running command, told when it ends
    QStringList searched; // met by the running search
    QSet<QString> told;   // bases told of (or named by a search) since their lock was last seen free
    QSet<QString> unreadable; // bases whose failed read was told since their last opening
    QSet<QString> readOnly;   // bases whose refused write was told since their last opening
    std::function<QString(const QString &)> namer;
    PauseHook pause;
};

State &state()
{
    static State s;
    return s;
}

QString areaNameOf(const MessageBase &base)
{
    const State &s = state();
    QString name = s.namer ? s.namer(base.DBName()) : QString();
    if (name.isEmpty())
        name = base.EchoName();
    return name.isEmpty() ? base.DBName() : name;
}

void show(const QStringList &areas)
{
    ui::MsgBox(BoxText(areas), ui::vbOKOnly | ui::vbExclamation, ui::appTitle());
}

void addOnce(QStringList &list, const QString &name)
{
    if (!list.contains(name))
        list << name;
}

// EINTR counts as held, so an interrupted try is repeated instead of ending the wait as Failed.
bool heldByAnother(int e) { return e == EACCES || e == EAGAIN || e == EINTR; }

} // namespace

QString AreaName(const MessageBase &base) { return areaNameOf(base); }

QString Text() { return QStringLiteral("База сообщений занята другой программой."); }

QString BoxText(const QStringList &areas)
{
    return Text() + QStringLiteral("\r\n") + (areas.size() > 1 ? QStringLiteral("Области: ") : QStringLiteral("Область: "))
           + areas.join(QStringLiteral(", "));
}

void setAreaNamer(std::function<QString(const QString &dbName)> namer) { state().namer = std::move(namer); }

Wait Take(int tries, std::chrono::milliseconds interval, const std::function<int()> &tryOnce,
          const std::function<void()> &afterBusyTry, int *err)
{
    if (tries < 1)
        tries = 1;
    int e = 0;
    for (int i = 0; i < tries; ++i) {
        e = tryOnce();
        if (e == 0) {
            if (err)
                *err = 0;
            return Wait::Taken;
        }
        if (!heldByAnother(e)) {
            if (err)
                *err = e;
            return Wait::Failed;
        }
        if (afterBusyTry)
            afterBusyTry();
        // No pause follows the last try: 3 busy tries make 3 afterBusyTry calls but 2 pauses.
        if (i + 1 < tries)
            Pause(interval);
    }
    if (err)
        *err = e;
    return Wait::Busy;
}

void Pause(std::chrono::milliseconds interval)
{
    if (const PauseHook &hook = state().pause)
        hook(interval);
    else
        std::this_thread::sleep_for(interval);
}

PauseHook setPauseHook(PauseHook hook) { return std::exchange(state().pause, std::move(hook)); }

void Met(const MessageBase &base)
{
    State &s = state();
    const QString name = areaNameOf(base);
    // Comes before the told check, so a search also names a base the user was told of earlier.
    if (s.searchDepth > 0)
        addOnce(s.searched, name);
    if (s.told.contains(base.DBName()))
        return;
    // Marked before the box opens, so another Met for this base from the box's own loop returns
    // above.
    s.told.insert(base.DBName());
    if (s.searchDepth > 0)
        return; // the search names it at its end
    if (s.commandDepth > 0) {
        // A base met, freed and met again within one command gets here twice; addOnce keeps one
        // entry.
        addOnce(s.pending, name);
        return;
    }
    show({name});
}

void ReadWithoutLock(const MessageBase &base)
{
    State &s = state();
    if (s.searchDepth == 0)
        return; // a read outside a search is not told of
    addOnce(s.searched, areaNameOf(base));
    // A later Met outside the search stays silent for this base until Free is called.
    s.told.insert(base.DBName());
}

void Free(const MessageBase &base) { state().told.remove(base.DBName()); }

bool Unreadable(const MessageBase &base, const std::function<void()> &tell)
{
    State &s = state();
    if (s.unreadable.contains(base.DBName()))
        return false;
    // Marked first: a read the box's own loop runs meanwhile stays quiet.
    s.unreadable.insert(base.DBName());
    if (tell)
        tell();
    return true;
}

// Unlike Met, this shows its box at once even inside a Command.
bool NotWritable(const MessageBase &base, const QString &reason)
{
    State &s = state();
    if (s.readOnly.contains(base.DBName()))
        return false;
    s.readOnly.insert(base.DBName());
    ui::MsgBox(QStringLiteral("Область ") + areaNameOf(base)
                   + QStringLiteral(" открыта только для чтения: отметки о прочтении и последнее прочитанное письмо не сохраняются.")
                   + (reason.isEmpty() ? QString() : QStringLiteral("\r\n(") + reason + QLatin1Char(')')),
               ui::vbOKOnly | ui::vbExclamation, ui::appTitle());
    return true;
}

void Opened(const MessageBase &base)
{
    if (state().reopenDepth > 0)
        return;
    state().unreadable.remove(base.DBName());
    state().readOnly.remove(base.DBName());
}

Reopening::Reopening() { ++state().reopenDepth; }
Reopening::~Reopening() { --state().reopenDepth; }

Command::Command() { ++state().commandDepth; }

Command::~Command()
{
    State &s = state();
    // With two nested commands the inner destructor takes the depth from 2 to 1 and returns,
    // leaving the names to the outer one.
    if (--s.commandDepth > 0 || s.pending.isEmpty())
        return;
    // Emptied before the box: a command run from the box's loop would end at depth 0 and show the
    // same names again.
    const QStringList areas = std::exchange(s.pending, QStringList());
    // An exception leaving a destructor would end the program.
    try {
        show(areas);
    } catch (...) {
        // A box that cannot be shown ends nothing here.
    }
}

Search::Search()
{
    State &s = state();
    // A nested search adds to the outer one's list, so its areas() also returns what the outer one
    // met.
    if (s.searchDepth++ == 0)
        s.searched.clear();
}

Search::~Search()
{
    State &s = state();
    if (--s.searchDepth == 0)
        s.searched.clear();
}

// Read this while the Search lives; the outermost destructor clears the list.
QStringList Search::areas() const { return state().searched; }

} // namespace BaseBusy
