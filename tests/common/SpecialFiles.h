#pragma once
// Special files standing where a reader expects a regular file: a FIFO that
// no one writes to (a plain open or read of it waits for ever) and a sparse
// file just past a size bound.
#include <QFile>
#include <QString>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace testsupport {

// A FIFO at `path`, removed again at the end. A reader still held in it
// after `patience` is let go (a writer feeds it a few bytes and closes, over
// and over) and `waited()` turns true, so a test that would hang fails.
class FifoTrap {
public:
    explicit FifoTrap(const QString &path, std::chrono::milliseconds patience = std::chrono::seconds(5))
        : m_path(QFile::encodeName(path))
    {
        ::unlink(m_path.constData());
        m_made = ::mkfifo(m_path.constData(), 0600) == 0;
        if (m_made)
            m_watch = std::thread([this, patience] { watch(patience); });
    }
    ~FifoTrap()
    {
        m_stop = true;
        if (m_watch.joinable())
            m_watch.join();
        ::unlink(m_path.constData());
    }
    FifoTrap(const FifoTrap &) = delete;
    FifoTrap &operator=(const FifoTrap &) = delete;

    bool made() const { return m_made; }
    bool waited() const { return m_waited; }

private:
    void watch(std::chrono::milliseconds patience)
    {
        const auto step = std::chrono::milliseconds(20);
        const auto deadline = std::chrono::steady_clock::now() + patience;
        while (!m_stop && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(step);
        static const char bytes[4096] = {};
        while (!m_stop) {
            const int fd = ::open(m_path.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0) { // someone holds it open for reading
                m_waited = true;
                [[maybe_unused]] const ssize_t n = ::write(fd, bytes, sizeof bytes);
                ::close(fd);
            }
            std::this_thread::sleep_for(step);
        }
    }

    QByteArray m_path;
    bool m_made = false;
    std::atomic<bool> m_stop{false}, m_waited{false};
    std::thread m_watch;
};

// A file of `size` bytes that takes no room on the disk.
inline bool makeSparseFile(const QString &path, qint64 size)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.resize(size);
}

} // namespace testsupport
