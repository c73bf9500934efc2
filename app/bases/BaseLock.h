#pragma once
// The JAM write lock: a write lock on the first byte of the .jhr, taken with a
// bounded number of tries. Open-file-description locks are used, so closing
// another descriptor of the same file in this process does not drop the lock;
// they conflict with the classic record locks other programs take. The wait
// follows BusyBases: a read mark or a last-read position (WaitOncePerCommand)
// does not wait again for a base the running command found held.
#include <chrono>
#include <functional>

class BaseLock {
public:
    enum WaitMode { FullWait, WaitOncePerCommand };
    // Tries as often as setRetry allows, waiting between tries.
    explicit BaseLock(int fd, WaitMode mode = FullWait);
    BaseLock(const BaseLock &) = delete;
    BaseLock &operator=(const BaseLock &) = delete;
    ~BaseLock();

    bool locked() const { return m_locked; }
    int error() const { return m_errno; }
    // Not taken because another program kept it through the wait.
    bool busy() const { return m_busy; }

    // How long a writer waits for another program's lock (tests shorten it).
    static void setRetry(int attempts, std::chrono::milliseconds interval);
    static int attempts();
    // Called right after a lock is given back (tests take it then, as another
    // program may).
    static void setReleaseHook(std::function<void()> hook);

private:
    int m_fd = -1;
    bool m_locked = false;
    bool m_busy = false;
    int m_errno = 0;
};
