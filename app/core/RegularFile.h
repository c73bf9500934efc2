#pragma once
// Opening files that come from outside: only regular files (a link to one is
// fine) are opened, and a FIFO or a device never makes the open or a read
// wait or run without end.
#include <QFile>
#include <QString>
#include <optional>
#include <sys/types.h>

// A descriptor for `path` opened with `flags` (O_CLOEXEC added), or -1 with
// errno set: EINVAL when something other than a regular file stands there.
// The open never blocks; the descriptor is blocking again when returned.
int OpenRegularFile(const QString &path, int flags, mode_t mode = 0664);

// The same for a QFile, which then owns the descriptor. ReadOnly, ReadWrite
// (created when missing unless ExistingOnly) and WriteOnly are understood.
bool OpenRegularFile(QFile &file, const QString &path, QIODevice::OpenMode mode);

// Why a file from outside was not taken: a VB error number (53 when it is
// missing, 75 otherwise) and a text that names the file and the reason.
struct FileRefusal {
    qint32 number = 0;
    QString description;
    int error = 0; // errno of a failed open or read, 0 for a refusal of the file itself
};

// Opens `path` as OpenRegularFile does and refuses a file of more than
// `maxBytes` bytes; on failure `refusal` (when given) says why.
bool OpenBoundedFile(QFile &file, const QString &path, QIODevice::OpenMode mode, qint64 maxBytes,
                     FileRefusal *refusal = nullptr);

// The whole of a regular file of at most `maxBytes` bytes (a file that grows
// past the bound while it is read is refused too); nullopt on any failure.
std::optional<QByteArray> ReadBoundedFile(const QString &path, qint64 maxBytes, FileRefusal *refusal = nullptr);

// "12 МБ", "64 КБ" or "100 байт": a bound as the refusal texts give it.
QString FileSizeLimitText(qint64 bytes);
