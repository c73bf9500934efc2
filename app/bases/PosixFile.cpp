/*
 * Wraps POSIX calls for the base readers and writers: a descriptor is opened, then read and
 * written at explicit offsets, so no shared file position has to be kept. Reads and writes
 * interrupted by a signal are repeated, and partial transfers in the class continue where they
 * stopped. Before each change to file contents a process-wide hook runs, if one is set.
 */
#include "PosixFile.h"

#include "RegularFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
std::function<void()> &writeHook()
{
    static std::function<void()> hook;
    return hook;
}
} // namespace

void PosixFile::setWriteHook(std::function<void()> hook) { writeHook() = std::move(hook); }

void PosixFile::beforeWrite()
{
    if (writeHook())
        writeHook()();
}

int AppendToFile(const QString &path, const QByteArray &bytes)
{
    const QByteArray name = QFile::encodeName(path);
    int fd;
    do
        fd = ::open(name.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0664);
    while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return errno;
    // The open above may already have created the file, so a stop here can leave a new, empty file
    // behind.
    PosixFile::beforeWrite();
    ssize_t n;
    do
        n = ::write(fd, bytes.constData(), size_t(bytes.size()));
    while (n < 0 && errno == EINTR);
    // A short write is reported, not continued: a second write could land after another program's
    // append and split the record.
    int err = n < 0 ? errno : (n != bytes.size() ? EIO : 0);
    if (::close(fd) != 0 && err == 0)
        err = errno;
    return err;
}

bool NoneOfFilesExists(std::initializer_list<QString> paths)
{
    for (const QString &p : paths) {
        struct stat st {};
        // lstat does not follow links, so a dangling one counts as present. Only ENOENT proves
        // absence; a directory that may not be searched (EACCES) answers false.
        if (::lstat(QFile::encodeName(p).constData(), &st) == 0 || errno != ENOENT)
            return false;
    }
    return true;
}

bool PosixFile::open(const QString &path, Mode mode)
{
    close();
    int flags = 0;
    switch (mode) {
    case ReadOnly: flags |= O_RDONLY; break;
    case ReadWrite: flags |= O_RDWR; break;
    case ReadWriteCreate: flags |= O_RDWR | O_CREAT; break;
    }
    // Regular files only: a FIFO or a device in a base's place is refused (EINVAL).
    m_fd = OpenRegularFile(path, flags, 0664);
    m_errno = m_fd < 0 ? errno : 0;
    return m_fd >= 0;
}

void PosixFile::close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

qint64 PosixFile::size()
{
    struct stat st {};
    // On a closed object the descriptor is -1, so fstat fails and both reads fail with it.
    if (::fstat(m_fd, &st) != 0) {
        m_errno = errno;
        return -1;
    }
    return qint64(st.st_size);
}

QByteArray PosixFile::readAt(qint64 offset, qint64 len, bool *ok)
{
    QByteArray out;
    if (ok)
        *ok = false;
    const qint64 sz = size();
    if (sz < 0 || offset < 0 || len < 0)
        return out;
    if (offset >= sz || len == 0) {
        if (ok)
            *ok = true;
        return out;
    }
    // Clamped before the buffer is sized: 50 bytes asked at offset 90 of a 100-byte file become
    // 10.
    len = std::min(len, sz - offset);
    out.resize(qsizetype(len));
    qint64 done = 0;
    while (done < len) {
        const ssize_t n = ::pread(m_fd, out.data() + done, size_t(len - done), off_t(offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            m_errno = errno;
            return QByteArray();
        }
        // The file became shorter after its size was taken; the buffer is cut to what arrived and
        // the read still succeeds.
        if (n == 0)
            break;
        done += n;
    }
    out.resize(qsizetype(done));
    if (ok)
        *ok = true;
    return out;
}

bool PosixFile::readAll(QByteArray &out)
{
    const qint64 sz = size();
    if (sz < 0)
        return false;
    out.resize(qsizetype(sz)); // keeps the buffer `out` already has
    qint64 done = 0;
    while (done < sz) {
        const ssize_t n = ::pread(m_fd, out.data() + done, size_t(sz - done), off_t(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            m_errno = errno;
            out.clear();
            return false;
        }
        if (n == 0)
            break;
        done += n;
    }
    out.resize(qsizetype(done));
    return true;
}

bool PosixFile::writeAt(qint64 offset, const QByteArray &bytes)
{
    beforeWrite();
    qint64 done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::pwrite(m_fd, bytes.constData() + done, size_t(bytes.size() - done), off_t(offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            m_errno = n < 0 ? errno : EIO;
            // Bytes written before the failure stay in the file, so false does not mean unchanged.
            return false;
        }
        done += n;
    }
    return true;
}

bool PosixFile::truncate(qint64 size)
{
    beforeWrite();
    if (::ftruncate(m_fd, off_t(size)) != 0) {
        m_errno = errno;
        return false;
    }
    return true;
}
