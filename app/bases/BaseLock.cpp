#include "BaseLock.h"

#include <cerrno>
#include <fcntl.h>
#include <thread>

namespace {
int g_attempts = 50;
std::chrono::milliseconds g_interval{100};

int lockOp(int fd, short type, bool wait)
{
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

BaseLock::BaseLock(int fd) : m_fd(fd)
{
    for (int i = 0; i < g_attempts; ++i) {
        if (lockOp(m_fd, F_WRLCK, false) == 0) {
            m_locked = true;
            m_errno = 0;
            return;
        }
        m_errno = errno;
        if (m_errno != EACCES && m_errno != EAGAIN && m_errno != EINTR)
            return;
        if (i + 1 < g_attempts)
            std::this_thread::sleep_for(g_interval);
    }
}

BaseLock::~BaseLock()
{
    if (!m_locked)
        return;
    lockOp(m_fd, F_UNLCK, false);
    if (releaseHook())
        releaseHook()();
}
