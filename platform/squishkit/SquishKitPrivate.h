#pragma once
// Inside the Squish kit: its state, its handles and the file work that its
// parts (records, index, frames and the kit calls) share.
#include "SquishKit.h"

#include <QDateTime>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <unistd.h>
#include <utility>

namespace sqkit {

// Owns a file descriptor.
class Fd {
public:
    Fd() = default;
    explicit Fd(int fd) : m_fd(fd) {}
    Fd(Fd &&o) noexcept : m_fd(std::exchange(o.m_fd, -1)) {}
    Fd &operator=(Fd &&o) noexcept
    {
        if (this != &o) {
            reset();
            m_fd = std::exchange(o.m_fd, -1);
        }
        return *this;
    }
    ~Fd() { reset(); }
    void reset()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }
    int get() const { return m_fd; }
    bool valid() const { return m_fd >= 0; }

private:
    int m_fd = -1;
};

struct Area {
    QString sqdPath, sqiPath, sqlPath;
    Fd sqd, sqi;
    bool writable = false;
    SqBaseHeader hdr;
    quint64 sqdSize = 0, sqiSize = 0;
    // Index records read ahead: records [indexFirst, indexFirst + count).
    QByteArray indexCache;
    quint32 indexFirst = 0;
};

struct Msg {
    FMAHANDLE area = 0;
    quint32 mode = 0;
    quint32 msgn = 0;
    quint32 frameOfs = 0;
    SqFrameHeader frame;
    SqIndexRecord index;
    QByteArray header; // the message header, read with the frame header
    bool saved = false;
};

struct Kit {
    std::recursive_mutex mutex;
    bool running = false;
    FMAHANDLE nextHandle = 1;
    std::map<FMAHANDLE, std::unique_ptr<Area>> areas;
    std::map<FMAHANDLE, std::unique_ptr<Msg>> msgs;
    std::map<quint32, QByteArray> strings;
    quint32 nextString = 1;
    quint32 lastSerial = 0;
    QString serialFile;
    int lockTries = 50;
    std::function<void(std::chrono::milliseconds)> lockPause;
    QDateTime fixedNow;
    std::function<QString(const QString &)> resolver;
    int lastError = Fma::ErrNone;
    QString lastErrorText;
    std::function<bool(Fma::TestIo, const QString &)> ioHook;
    bool inHook = false;
};

Kit &kit();
// Records the failure for FmaGetLastError; false.
bool fail(int code, const QString &text);
QString sysText(int err);
// The test hook's answer; true without a hook and inside it.
bool hookAllows(Fma::TestIo kind, const QString &path);
QString resolve(const QString &path);
QDateTime localNow();
Area *findArea(FMAHANDLE h);
Msg *findMsg(FMAHANDLE h);
bool checkRunning();

// Whole reads and writes at an offset.
bool readAt(int fd, quint64 ofs, qsizetype len, QByteArray *out, const QString &what);
bool writeAt(int fd, quint64 ofs, QByteArrayView data, const QString &what);
quint64 fileSize(int fd);
bool truncateAt(int fd, quint64 size, const QString &what);

QByteArray cutAtNul(QByteArrayView v);
QByteArray propOr(const FmaPropList &l, quint32 id);
QString kludgeName(quint32 id);
quint32 nextSerial();

// The base header and the sizes of the files.
bool readHeader(Area &a);

// Index (SquishIndex.cpp).
bool readIndex(Area &a, quint32 msgn, SqIndexRecord *out);
bool readWholeIndex(const Area &a, QByteArray *out);

// Frames (SquishFrames.cpp).
bool parseFrame(const Area &a, quint64 ofs, QByteArrayView bytes, SqFrameHeader *out);
// `msgHeader`, when given, gets the message header behind the frame header
// when the file holds one.
bool readFrame(const Area &a, quint64 ofs, SqFrameHeader *out, QByteArray *msgHeader = nullptr);
bool checkMessageFrame(const Area &a, quint64 ofs, const SqFrameHeader &f);
// The saves of a created message and of a stored message's attribute word.
bool saveNew(Area &a, Msg &m, const FmaMsg &obj, quint32 flags, qint32 textLen);
bool saveAttribute(Area &a, Msg &m, const FmaMsg &obj);

} // namespace sqkit
