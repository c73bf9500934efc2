/*
 * Opens files only when they are regular ones, and reads them whole within a size bound. The
 * descriptor version of OpenRegularFile does the checks, the QFile version hands its descriptor to
 * Qt, and OpenBoundedFile and ReadBoundedFile add the bound. Failures travel as errno up to
 * OpenBoundedFile, which turns them into a FileRefusal.
 */
#include "RegularFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

int OpenRegularFile(const QString &path, int flags, mode_t mode)
{
    const QByteArray name = QFile::encodeName(path);
    int fd = -1;
    // Without O_NONBLOCK, opening a FIFO for reading would wait for a writer before its type could
    // be checked; O_NOCTTY keeps a terminal from becoming the controlling one. A signal may
    // interrupt the open, so EINTR tries again.
    do
        fd = ::open(name.constData(), flags | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, mode);
    while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return -1;
    struct stat st {};
    const bool statted = ::fstat(fd, &st) == 0;
    if (!statted || !S_ISREG(st.st_mode)) {
        // Saved before close, which may overwrite errno; callers build their message from it.
        const int err = statted ? EINVAL : errno;
        ::close(fd);
        errno = err;
        return -1;
    }
    // Non-blocking mode served only the open and is taken off again, leaving the other status
    // flags as they are.
    const int fl = ::fcntl(fd, F_GETFL);
    if (fl < 0 || ::fcntl(fd, F_SETFL, fl & ~O_NONBLOCK) != 0) {
        const int err = errno;
        ::close(fd);
        errno = err;
        return -1;
    }
    return fd;
}

bool OpenRegularFile(QFile &file, const QString &path, QIODevice::OpenMode mode)
{
    int flags = O_RDONLY;
    if ((mode & QIODevice::ReadWrite) == QIODevice::ReadWrite)
        flags = O_RDWR;
    else if (mode.testFlag(QIODevice::WriteOnly))
        flags = O_WRONLY | (mode.testFlag(QIODevice::Append) ? O_APPEND : O_TRUNC);
    // A ReadOnly open never creates the file; the writing modes do unless ExistingOnly is set.
    if (flags != O_RDONLY && !mode.testFlag(QIODevice::ExistingOnly))
        flags |= O_CREAT;
    const int fd = OpenRegularFile(path, flags);
    if (fd < 0)
        return false;
    if (!file.open(fd, mode & ~QIODevice::ExistingOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return false;
    }
    return true;
}

QString FileSizeLimitText(qint64 bytes)
{
    // A unit is used only when it divides evenly: 65536 gives 64 of the KB unit, while 1536 stays
    // in bytes.
    if (bytes >= (1 << 20) && bytes % (1 << 20) == 0)
        return QStringLiteral("%1 МБ").arg(bytes >> 20);
    if (bytes >= 1024 && bytes % 1024 == 0)
        return QStringLiteral("%1 КБ").arg(bytes >> 10);
    return QStringLiteral("%1 байт").arg(bytes);
}

namespace {

void refuse(FileRefusal *refusal, qint32 number, const QString &description, int error = 0)
{
    if (refusal)
        *refusal = {number, description, error};
}

void refuseOpen(FileRefusal *refusal, const QString &path, int err)
{
    // EINVAL comes from the type check and EISDIR from opening a folder for writing; both refuse
    // the file itself, so error stays 0.
    if (err == ENOENT)
        refuse(refusal, 53, QStringLiteral("Файл не найден: ") + path, err);
    else if (err == EINVAL || err == EISDIR)
        refuse(refusal, 75, QStringLiteral("Не обычный файл (канал, устройство или папка), он не читается: ") + path);
    else
        refuse(refusal, 75, QStringLiteral("Не удалось открыть файл: ") + path + QStringLiteral(" (")
                                + QString::fromLocal8Bit(::strerror(err)) + QLatin1Char(')'), err);
}

void refuseSize(FileRefusal *refusal, const QString &path, qint64 maxBytes)
{
    refuse(refusal, 75, QStringLiteral("Файл больше ") + FileSizeLimitText(maxBytes)
                            + QStringLiteral(", он не читается: ") + path);
}

} // namespace

bool OpenBoundedFile(QFile &file, const QString &path, QIODevice::OpenMode mode, qint64 maxBytes, FileRefusal *refusal)
{
    if (!OpenRegularFile(file, path, mode)) {
        refuseOpen(refusal, path, errno);
        return false;
    }
    if (file.size() > maxBytes) {
        file.close();
        refuseSize(refusal, path, maxBytes);
        return false;
    }
    return true;
}

std::optional<QByteArray> ReadBoundedFile(const QString &path, qint64 maxBytes, FileRefusal *refusal)
{
    QFile f;
    if (!OpenBoundedFile(f, path, QIODevice::ReadOnly, maxBytes, refusal))
        return std::nullopt;
    // As much as the file holds now, then on while it grows, up to one byte past the bound.
    QByteArray bytes = f.read(qMin(f.size(), maxBytes) + 1);
    // The extra byte tells a full file from one that is too large: with a bound of 100, a 101st
    // byte ends the loop and is refused below. Files that report size 0 but hold data are read on
    // in pieces too.
    while (f.error() == QFileDevice::NoError && bytes.size() <= maxBytes) {
        const QByteArray more = f.read(qMin<qint64>(64 * 1024, maxBytes + 1 - bytes.size()));
        if (more.isEmpty())
            break;
        bytes += more;
    }
    if (f.error() != QFileDevice::NoError) {
        refuse(refusal, 75, QStringLiteral("Не удалось прочитать файл: ") + path + QStringLiteral(" (")
                                + f.errorString() + QLatin1Char(')'));
        return std::nullopt;
    }
    if (bytes.size() > maxBytes) {
        refuseSize(refusal, path, maxBytes);
        return std::nullopt;
    }
    return bytes;
}
