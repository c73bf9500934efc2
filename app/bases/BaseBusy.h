#pragma once
// Bases another program keeps locked, all in one place:
// - the wait for a base's lock (Take), whose pauses go through one seam;
// - what the user was told: a read mark or a last-read position that meets
//   the lock is skipped, and the area is told of once while the lock lasts,
//   again only after the lock was seen free and then held again;
// - a user command's span: the areas met busy in it are named in one box when
//   the outermost span ends (outside a command the box comes at once);
// - a search's span: the areas whose lock its reads met, named at its end;
// - bases that cannot be read (a file missing, cut short or damaged): the
//   first failed read of an area after its opening shows its box, the others
//   say nothing until the area is opened again;
// - bases that cannot be written (read-only): a read mark or last-read
//   position not stored is told once per opening.
// Reading never waits: a read meets the lock with one try, or not at all.
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>

class MessageBase;

namespace BaseBusy {

// The name the user knows a base by: its area's, else its own.
QString AreaName(const MessageBase &base);

// "База сообщений занята другой программой."
QString Text();

// The box's text for the areas named.
QString BoxText(const QStringList &areas);

// The name of an area by its base file (the main window's area list); an empty
// answer names the base by itself.
void setAreaNamer(std::function<QString(const QString &dbName)> namer);

// The outcome of a wait for a lock.
enum class Wait { Taken, Busy, Failed };

// Calls `tryOnce` (0 when the lock is taken, else the errno of the try) until
// the lock is taken, a try fails for another reason than another holder
// (EACCES, EAGAIN, EINTR), or `tries` tries were made, with a Pause of
// `interval` between two tries. `afterBusyTry` runs after each try another
// holder kept. `err` receives the errno of the last try (0 when taken).
Wait Take(int tries, std::chrono::milliseconds interval, const std::function<int()> &tryOnce,
          const std::function<void()> &afterBusyTry = {}, int *err = nullptr);

// The pause between two tries at a held lock: every wait of the program for
// another program's lock passes here. A hook replaces the sleep (tests count).
void Pause(std::chrono::milliseconds interval);
using PauseHook = std::function<void(std::chrono::milliseconds)>;
// Installs a hook; an empty one brings back the sleep. Returns the previous hook.
PauseHook setPauseHook(PauseHook hook);

// The base's lock stayed held: its read mark or last-read position was not
// written. Told once per area while the lock lasts.
void Met(const MessageBase &base);
// A read went on without the lock another program held (noted for a search).
void ReadWithoutLock(const MessageBase &base);
// The base's lock was seen free: a later meeting is told again.
void Free(const MessageBase &base);

// A read of the base failed (a file missing, cut short or damaged): `tell`
// shows its box when this is the area's first failed read since its opening;
// otherwise nothing is shown. True when `tell` ran.
bool Unreadable(const MessageBase &base, const std::function<void()> &tell);
// The base cannot be written (a read-only folder or file system): a read
// mark, status or last-read position was not stored. `reason` says why (the
// system's words). Told once per opening of the area; true when told now.
bool NotWritable(const MessageBase &base, const QString &reason);
// The base is opened (its table read): its next failed read, and its next
// write it cannot take, are told again.
void Opened(const MessageBase &base);

// While one lives, bases opened are the program's own re-openings of an area
// the user opened (a command's own object, a list read again): what that
// opening told is not told again.
class Reopening {
public:
    Reopening();
    ~Reopening();
    Reopening(const Reopening &) = delete;
    Reopening &operator=(const Reopening &) = delete;
};

// A user command's span: the areas it meets busy are told of in one box, when
// the outermost span ends.
class Command {
public:
    Command();
    ~Command();
    Command(const Command &) = delete;
    Command &operator=(const Command &) = delete;
};

// A search's span: the areas whose lock its reads or marks met, in order.
// The areas it names count as told.
class Search {
public:
    Search();
    ~Search();
    Search(const Search &) = delete;
    Search &operator=(const Search &) = delete;
    QStringList areas() const;
};

} // namespace BaseBusy
