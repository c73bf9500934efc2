#pragma once
// A file descriptor that closes itself; reads and writes at explicit offsets.
// Failures leave errno in error().
#include <QByteArray>
#include <QString>
#include <functional>
#include <initializer_list>

class PosixFile {
public:
    enum Mode { ReadOnly, ReadWrite, ReadWriteCreate };
    PosixFile() = default;
    PosixFile(const PosixFile &) = delete;
    PosixFile &operator=(const PosixFile &) = delete;
    ~PosixFile() { close(); }

    bool open(const QString &path, Mode mode);
    void close();
    bool isOpen() const { return m_fd >= 0; }
    int fd() const { return m_fd; }
    int error() const { return m_errno; }

    // -1 on failure.
    qint64 size();
    // Up to `len` bytes at `offset`; fewer at the end of the file. ok false on a failed read.
    QByteArray readAt(qint64 offset, qint64 len, bool *ok = nullptr);
    // The whole file in one read.
    bool readAll(QByteArray &out);
    // All bytes at `offset`, or false.
    bool writeAt(qint64 offset, const QByteArray &bytes);
    bool truncate(qint64 size);

    // Called before every change a base writer makes to a file (writeAt,
    // truncate, AppendToFile): tests stop a writer there as a kill would.
    static void setWriteHook(std::function<void()> hook);
    static void beforeWrite();

private:
    int m_fd = -1;
    int m_errno = 0;
};

// Appends `bytes` to `path` (created when missing) in one write with O_APPEND,
// so that what other programs append at the same time is never overwritten.
// 0, or the errno of the failure (EIO for a short write).
int AppendToFile(const QString &path, const QByteArray &bytes);

// True when nothing at all (not even a dangling link) stands at any of the
// paths: an area configured before its first message has no base file yet.
bool NoneOfFilesExists(std::initializer_list<QString> paths);
