/*
 * Hands out rising counter values, using a mutex between threads and a file lock between
 * processes. With a candidate of 100, a last value of 105 in this run and 110 in the file, `next`
 * raises 100 to 106, and `raiseFromFile` then to 111.
 */
#include "MsgIdSerial.h"

#include <QFile>
#include <QHash>
#include <QtEndian>
#include <fcntl.h>
#include <mutex>
#include <sys/file.h>
#include <unistd.h>

namespace MsgIdSerial {

qint64 raiseFromFile(const QString &file, qint64 candidate)
{
    if (file.isEmpty())
        return candidate;
    qint64 value = candidate;
    const int fd = ::open(QFile::encodeName(file).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        return value;
    if (::flock(fd, LOCK_EX) == 0) {
        char buf[8] = {};
        // A new file yields fewer than 8 bytes, so the candidate stands and becomes the first
        // stored value.
        if (::pread(fd, buf, 8, 0) == 8)
            value = std::max(value, qFromLittleEndian<qint64>(buf) + 1);
        qToLittleEndian<qint64>(value, buf);
        // A failed write only weakens the guarantee across runs.
        (void)!::pwrite(fd, buf, 8, 0);
        ::flock(fd, LOCK_UN);
    }
    ::close(fd);
    return value;
}

qint64 next(const QString &file, qint64 candidate)
{
    static std::mutex mutex;
    static QHash<QString, qint64> lastOfRun;
    const std::lock_guard<std::mutex> lock(mutex);
    const qint64 value = raiseFromFile(file, std::max(candidate, lastOfRun.value(file, candidate - 1) + 1));
    lastOfRun[file] = value;
    return value;
}

} // namespace MsgIdSerial
