#pragma once
// Another program holding a base's lock, as a tosser does: a child process
// that takes a classic record lock (F_SETLK, F_WRLCK) on the first byte of a
// file and keeps it until released (or until this object goes).
#include <QFile>
#include <QString>

#include <cerrno>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

class LockHolder {
public:
    explicit LockHolder(const QString &path) : m_path(QFile::encodeName(path)) {}
    LockHolder(const LockHolder &) = delete;
    LockHolder &operator=(const LockHolder &) = delete;
    ~LockHolder() { release(); }

    // True once the child holds the lock.
    bool take()
    {
        if (m_child > 0)
            return true;
        if (::pipe(m_ready) != 0 || ::pipe(m_go) != 0)
            return false;
        const QByteArray path = m_path; // nothing but system calls after the fork
        m_child = ::fork();
        if (m_child == 0) {
            ::close(m_ready[0]);
            ::close(m_go[1]);
            struct flock fl {};
            fl.l_type = F_WRLCK;
            fl.l_whence = SEEK_SET;
            fl.l_start = 0;
            fl.l_len = 1;
            const int fd = ::open(path.constData(), O_RDWR);
            const char ok = fd >= 0 && ::fcntl(fd, F_SETLK, &fl) == 0 ? 'y' : 'n';
            (void)!::write(m_ready[1], &ok, 1);
            char c;
            while (::read(m_go[0], &c, 1) < 0 && errno == EINTR) {
            }
            ::_exit(0);
        }
        ::close(m_ready[1]);
        ::close(m_go[0]);
        m_ready[1] = m_go[0] = -1;
        char ok = 0;
        return m_child > 0 && ::read(m_ready[0], &ok, 1) == 1 && ok == 'y';
    }

    // The child gives the lock back and ends.
    void release()
    {
        if (m_child > 0) {
            (void)!::write(m_go[1], "g", 1);
            ::waitpid(m_child, nullptr, 0);
            m_child = -1;
        }
        for (int *fd : {&m_ready[0], &m_ready[1], &m_go[0], &m_go[1]})
            if (*fd >= 0) {
                ::close(*fd);
                *fd = -1;
            }
    }

private:
    QByteArray m_path;
    pid_t m_child = -1;
    int m_ready[2] = {-1, -1}, m_go[2] = {-1, -1};
};
