#pragma once
// The JAM write lock: a write lock on the first byte of the .jhr, taken with a
// bounded number of tries. Open-file-description locks are used, so closing
// another descriptor of the same file in this process does not drop the lock;
// they conflict with the classic record locks other programs take. A save or
// a delete waits (BaseBusy::Take); a read mark or a last-read position makes
// one try (TryOnce) and is skipped when another program holds the lock.
#include <chrono>
#include <functional>

class BaseLock {
public:
    enum WaitMode { FullWait, TryOnce };
    // Tries as often as setRetry allows, waiting between tries.
    explicit BaseLock(int fd, WaitMode mode = FullWait);
    BaseLock(const BaseLock &) = delete;
    BaseLock &operator=(const BaseLock &) = delete;
    ~BaseLock();

    bool locked() const { return m_locked; }
    int error() const { return m_errno; }
    // Not taken because another program kept it through the wait.
    bool busy() const { return m_busy; }
    // Another program holds the lock now; nothing is taken (a reader's look).
    static bool heldByAnother(int fd);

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
