#pragma once
// Opening files that come from outside: only regular files (a link to one is
// fine) are opened, and a FIFO or a device never makes the open or a read
// wait or run without end.
#include <QFile>
#include <QString>
#include <sys/types.h>

// A descriptor for `path` opened with `flags` (O_CLOEXEC added), or -1 with
// errno set: EINVAL when something other than a regular file stands there.
// The open never blocks; the descriptor is blocking again when returned.
int OpenRegularFile(const QString &path, int flags, mode_t mode = 0664);

// The same for a QFile, which then owns the descriptor. ReadOnly, ReadWrite
// (created when missing unless ExistingOnly) and WriteOnly are understood.
bool OpenRegularFile(QFile &file, const QString &path, QIODevice::OpenMode mode);
