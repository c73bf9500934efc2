/*
 * Takes, probes and gives back a write lock on byte 0 of an open file through fcntl. The
 * constructor lets BaseBusy::Take repeat lockOp and keeps the outcome in the members, so a caller
 * looks at locked() before it writes. The retry settings and the release hook are shared by all
 * locks of the process.
 */
#include "BaseLock.h"

#include "BaseBusy.h"

#include <cerrno>
#include <fcntl.h>

namespace {
int g_attempts = 50;
std::chrono::milliseconds g_interval{100};

int lockOp(int fd, short type, bool wait)
{
    // Zero-filled because the open-file-description commands require l_pid to be 0.
    struct flock fl {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = 0;
    fl.l_len = 1;
#ifndef F_OFD_SETLK
#error "JAM locks need open-file-description locks: a classic lock goes with any close of the file"
#endif
    return ::fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &fl);
}

std::function<void()> &releaseHook()
{
    static std::function<void()> hook;
    return hook;
}
} // namespace

void BaseLock::setReleaseHook(std::function<void()> hook) { releaseHook() = std::move(hook); }

void BaseLock::setRetry(int attempts, std::chrono::milliseconds interval)
{
    g_attempts = attempts < 1 ? 1 : attempts;
    g_interval = interval;
}

int BaseLock::attempts() { return g_attempts; }

BaseLock::BaseLock(int fd, WaitMode mode) : m_fd(fd)
{
    // With 50 tries and 100 ms, a lock held throughout costs 49 pauses, about 4.9 s.
    const BaseBusy::Wait w = BaseBusy::Take(mode == TryOnce ? 1 : g_attempts, g_interval,
                                            [this] { return lockOp(m_fd, F_WRLCK, false) == 0 ? 0 : errno; }, {},
                                            &m_errno);
    m_locked = w == BaseBusy::Wait::Taken;
    m_busy = w == BaseBusy::Wait::Busy;
}

bool BaseLock::heldByAnother(int fd)
{
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = 0;
    fl.l_len = 1;
    // The call sets l_type to F_UNLCK when nothing conflicts; a failed call also answers false.
    return ::fcntl(fd, F_OFD_GETLK, &fl) == 0 && fl.l_type != F_UNLCK;
}

BaseLock::~BaseLock()
{
    if (!m_locked)
        return;
    // The descriptor must still be open here, so it has to outlive this object.
    lockOp(m_fd, F_UNLCK, false);
    if (releaseHook())
        releaseHook()();
}
