/*
 * Retries a lock attempt supplied by the caller and remembers, while a command runs, which files
 * stayed locked. `Take` and the command functions share one process-wide state: the nesting depth
 * and the set of held files.
 */
#include "BusyBases.h"

#include <cerrno>
#include <set>
#include <thread>
#include <utility>

#include <sys/stat.h>

namespace BusyBases {

namespace {

using FileId = std::pair<dev_t, ino_t>;

// Files are known by device and inode, so another descriptor of the same file is recognised too.
struct State {
    int depth = 0;
    std::set<FileId> held; // files found held in the running command
};

State &state()
{
    static State s;
    return s;
}

bool idOf(int fd, FileId *id)
{
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return false;
    *id = {st.st_dev, st.st_ino};
    return true;
}

bool heldByAnother(int e) { return e == EACCES || e == EAGAIN || e == EINTR; }

} // namespace

Wait Take(int fd, int tries, std::chrono::milliseconds interval, bool oncePerCommand,
          const std::function<int()> &tryOnce, const std::function<void()> &afterBusyTry, int *err)
{
    State &s = state();
    FileId id{};
    const bool known = s.depth > 0 && idOf(fd, &id);
    if (tries < 1)
        tries = 1;
    // A wait of 5 tries at 200 ms sleeps 4 times, 800 ms in all; a file already in the set costs
    // one try and no sleep.
    if (oncePerCommand && known && s.held.count(id))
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
        if (i + 1 < tries)
            std::this_thread::sleep_for(interval);
    }
    // Recorded whatever `oncePerCommand` says, so a wait without it still shortens later ones that
    // ask for it.
    if (known)
        s.held.insert(id);
    if (err)
        *err = e;
    return Wait::Busy;
}

void BeginCommand() { ++state().depth; }

void EndCommand()
{
    State &s = state();
    if (s.depth > 0 && --s.depth == 0)
        s.held.clear();
}

bool InCommand() { return state().depth > 0; }

} // namespace BusyBases
