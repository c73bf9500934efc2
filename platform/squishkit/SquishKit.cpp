#include "SquishKit.h"

#include "Mod_UnixTime.h"
#include "MsgIdSerial.h"

#include "ByteReader.h"

#include <QDir>
#include <QFileInfo>
#include <QTimeZone>
#include <QtEndian>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

static_assert(SqBaseHeader::Size == 256 && SqFrameHeader::Size == 28 && SqMsgHeader::Size == 238
              && SqIndexRecord::Size == 12);

// ---------------------------------------------------------------- records

SqBaseHeader SqBaseHeader::read(ByteReader &r)
{
    SqBaseHeader h;
    h.len = r.u16();
    h.rsvd1 = r.u16();
    h.num_msg = r.u32();
    h.high_msg = r.u32();
    h.skip_msg = r.u32();
    h.high_water = r.u32();
    h.uid = r.u32();
    h.base = r.bytes(80).toByteArray();
    h.begin_frame = r.u32();
    h.last_frame = r.u32();
    h.free_frame = r.u32();
    h.last_free_frame = r.u32();
    h.end_frame = r.u32();
    h.max_msg = r.u32();
    h.keep_days = r.u16();
    h.sz_sqhdr = r.u16();
    h.rsvd2 = r.bytes(124).toByteArray();
    return h;
}

void SqBaseHeader::write(ByteWriter &w) const
{
    const qsizetype start = w.size();
    w.u16(len);
    w.u16(rsvd1);
    w.u32(num_msg);
    w.u32(high_msg);
    w.u32(skip_msg);
    w.u32(high_water);
    w.u32(uid);
    w.fixed(base, 80);
    w.u32(begin_frame);
    w.u32(last_frame);
    w.u32(free_frame);
    w.u32(last_free_frame);
    w.u32(end_frame);
    w.u32(max_msg);
    w.u16(keep_days);
    w.u16(sz_sqhdr);
    w.fixed(rsvd2, 124);
    Q_ASSERT(w.size() - start == Size);
}

SqFrameHeader SqFrameHeader::read(ByteReader &r)
{
    SqFrameHeader f;
    f.id = r.u32();
    f.next_frame = r.u32();
    f.prev_frame = r.u32();
    f.frame_length = r.u32();
    f.msg_length = r.u32();
    f.clen = r.u32();
    f.frame_type = r.u16();
    f.rsvd = r.u16();
    return f;
}

void SqFrameHeader::write(ByteWriter &w) const
{
    w.u32(id);
    w.u32(next_frame);
    w.u32(prev_frame);
    w.u32(frame_length);
    w.u32(msg_length);
    w.u32(clen);
    w.u16(frame_type);
    w.u16(rsvd);
}

static SqFtnAddr readAddr(ByteReader &r)
{
    SqFtnAddr a;
    a.zone = r.u16();
    a.net = r.u16();
    a.node = r.u16();
    a.point = r.u16();
    return a;
}

static void writeAddr(ByteWriter &w, const SqFtnAddr &a)
{
    w.u16(a.zone);
    w.u16(a.net);
    w.u16(a.node);
    w.u16(a.point);
}

SqMsgHeader SqMsgHeader::read(ByteReader &r)
{
    SqMsgHeader h;
    h.attr = r.u32();
    h.from = r.bytes(36).toByteArray();
    h.to = r.bytes(36).toByteArray();
    h.subj = r.bytes(72).toByteArray();
    h.orig = readAddr(r);
    h.dest = readAddr(r);
    h.date_written = r.u32();
    h.date_arrived = r.u32();
    h.utc_ofs = r.i16();
    h.replyto = r.u32();
    for (quint32 &v : h.replies)
        v = r.u32();
    h.umsgid = r.u32();
    h.ftsc_date = r.bytes(20).toByteArray();
    return h;
}

void SqMsgHeader::write(ByteWriter &w) const
{
    const qsizetype start = w.size();
    w.u32(attr);
    w.fixed(from, 36);
    w.fixed(to, 36);
    w.fixed(subj, 72);
    writeAddr(w, orig);
    writeAddr(w, dest);
    w.u32(date_written);
    w.u32(date_arrived);
    w.i16(utc_ofs);
    w.u32(replyto);
    for (quint32 v : replies)
        w.u32(v);
    w.u32(umsgid);
    w.fixed(ftsc_date, 20);
    Q_ASSERT(w.size() - start == Size);
}

SqIndexRecord SqIndexRecord::read(ByteReader &r)
{
    SqIndexRecord x;
    x.ofs = r.u32();
    x.umsgid = r.u32();
    x.hash = r.u32();
    return x;
}

void SqIndexRecord::write(ByteWriter &w) const
{
    w.u32(ofs);
    w.u32(umsgid);
    w.u32(hash);
}

// ---------------------------------------------------------------- kit state

namespace {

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
    QDateTime fixedNow;
    std::function<QString(const QString &)> resolver;
    int lastError = Fma::ErrNone;
    QString lastErrorText;
    std::function<bool(Fma::TestIo, const QString &)> ioHook;
    bool inHook = false;
};

Kit &kit()
{
    static Kit k;
    return k;
}

bool fail(int code, const QString &text)
{
    kit().lastError = code;
    kit().lastErrorText = text;
    return false;
}

QString sysText(int err) { return QString::fromLocal8Bit(std::strerror(err)); }

// The test hook's answer; true without a hook and inside it.
bool hookAllows(Fma::TestIo kind, const QString &path)
{
    Kit &k = kit();
    if (!k.ioHook || k.inHook)
        return true;
    k.inHook = true;
    struct Reset {
        bool &flag;
        ~Reset() { flag = false; }
    } reset{k.inHook};
    return k.ioHook(kind, path);
}

QString resolve(const QString &path)
{
    if (kit().resolver)
        return kit().resolver(path);
    QString p = path;
    p.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return p;
}

QDateTime localNow() { return kit().fixedNow.isValid() ? kit().fixedNow : QDateTime::currentDateTime(); }

FMAHANDLE newHandle()
{
    Kit &k = kit();
    FMAHANDLE h = k.nextHandle++;
    if (k.nextHandle == 0)
        k.nextHandle = 1;
    return h;
}

Area *findArea(FMAHANDLE h)
{
    auto it = kit().areas.find(h);
    return it == kit().areas.end() ? nullptr : it->second.get();
}

Msg *findMsg(FMAHANDLE h)
{
    auto it = kit().msgs.find(h);
    return it == kit().msgs.end() ? nullptr : it->second.get();
}

bool checkRunning()
{
    if (!kit().running)
        return fail(Fma::ErrNotInitialized, QStringLiteral("the kit is not initialised"));
    return true;
}

// Whole reads and writes at an offset.
bool preadAll(int fd, quint64 ofs, char *buf, size_t len, const QString &what)
{
    hookAllows(Fma::TestIo::Read, what);
    size_t done = 0;
    while (done < len) {
        const ssize_t n = ::pread(fd, buf + done, len - done, off_t(ofs + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return fail(Fma::ErrIo, what + QStringLiteral(": ") + sysText(errno));
        if (n == 0)
            return fail(Fma::ErrDamaged, what + QStringLiteral(": the file ends early"));
        done += size_t(n);
    }
    return true;
}

bool readAt(int fd, quint64 ofs, qsizetype len, QByteArray *out, const QString &what)
{
    out->resize(len);
    return len == 0 || preadAll(fd, ofs, out->data(), size_t(len), what);
}

bool writeAt(int fd, quint64 ofs, QByteArrayView data, const QString &what)
{
    if (!hookAllows(Fma::TestIo::Write, what)) {
        if (const qsizetype part = data.size() / 2; part > 0)
            (void)!::pwrite(fd, data.data(), size_t(part), off_t(ofs));
        return fail(Fma::ErrIo, what + QStringLiteral(": ") + sysText(ENOSPC));
    }
    size_t done = 0;
    while (done < size_t(data.size())) {
        const ssize_t n = ::pwrite(fd, data.data() + done, size_t(data.size()) - done, off_t(ofs + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return fail(Fma::ErrIo, what + QStringLiteral(": ") + sysText(n < 0 ? errno : EIO));
        done += size_t(n);
    }
    return true;
}

quint64 fileSize(int fd)
{
    struct stat st {};
    return ::fstat(fd, &st) == 0 ? quint64(st.st_size) : 0;
}

bool truncateAt(int fd, quint64 size, const QString &what)
{
    if (!hookAllows(Fma::TestIo::Write, what))
        return fail(Fma::ErrIo, what + QStringLiteral(": ") + sysText(EIO));
    if (::ftruncate(fd, off_t(size)) != 0)
        return fail(Fma::ErrIo, what + QStringLiteral(": ") + sysText(errno));
    return true;
}

// Squish's lock: a lock on the first byte of the .sqd, bounded retries. A base
// we may not write gets a read lock, which still keeps writers out.
bool lockBase(int fd, const QString &path, bool write)
{
    struct flock fl {};
    fl.l_type = write ? F_WRLCK : F_RDLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = 0;
    fl.l_len = 1;
    const int tries = std::max(1, kit().lockTries);
    for (int i = 0; i < tries; ++i) {
        if (::fcntl(fd, F_OFD_SETLK, &fl) == 0)
            return true;
        if (errno != EACCES && errno != EAGAIN && errno != EINTR)
            return fail(Fma::ErrIo, path + QStringLiteral(": cannot lock: ") + sysText(errno));
        hookAllows(Fma::TestIo::LockBusy, path);
        if (i + 1 < tries)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return fail(Fma::ErrLocked, path + QStringLiteral(": the base is locked by another program"));
}

// The header first, then the sizes of the files: a writer puts a message's
// frame (and the room for its index record) in place before the header counts
// it, so files measured after the header hold what that header counts even
// while a writer works and we hold no lock.
bool readHeader(Area &a)
{
    a.indexCache.clear();
    QByteArray bytes;
    if (!readAt(a.sqd.get(), 0, SqBaseHeader::Size, &bytes, a.sqdPath)) {
        if (fileSize(a.sqd.get()) < quint64(SqBaseHeader::Size))
            return fail(Fma::ErrDamaged, a.sqdPath + QStringLiteral(": shorter than the base header"));
        return false;
    }
    a.sqdSize = fileSize(a.sqd.get());
    a.sqiSize = fileSize(a.sqi.get());
    if (a.sqdSize < quint64(SqBaseHeader::Size))
        return fail(Fma::ErrDamaged, a.sqdPath + QStringLiteral(": shorter than the base header"));
    ByteReader r(bytes);
    a.hdr = SqBaseHeader::read(r);
    if (!r.ok())
        return fail(Fma::ErrDamaged, a.sqdPath + QStringLiteral(": unreadable base header"));
    if (a.hdr.sz_sqhdr != SqFrameHeader::Size)
        return fail(Fma::ErrDamaged, a.sqdPath + QStringLiteral(": not a version one Squish base (frame header size %1)")
                                                     .arg(a.hdr.sz_sqhdr));
    // Every message needs a frame header and a message header in the file.
    const quint64 room = (a.sqdSize - SqBaseHeader::Size) / (SqFrameHeader::Size + SqMsgHeader::Size);
    if (a.hdr.num_msg > room)
        return fail(Fma::ErrDamaged, a.sqdPath + QStringLiteral(": the header counts %1 messages, the file holds at most %2")
                                                     .arg(a.hdr.num_msg).arg(room));
    return true;
}

bool readIndex(Area &a, quint32 msgn, SqIndexRecord *out)
{
    const quint64 pos = quint64(msgn - 1) * SqIndexRecord::Size;
    if (msgn == 0 || pos > a.sqiSize || SqIndexRecord::Size > a.sqiSize - pos)
        return fail(Fma::ErrDamaged, a.sqiPath + QStringLiteral(": no index record for message %1").arg(msgn));
    // Listing reads the index in order: read it ahead in blocks.
    const quint32 cached = quint32(a.indexCache.size() / SqIndexRecord::Size);
    if (msgn - 1 < a.indexFirst || msgn - 1 >= a.indexFirst + cached) {
        constexpr quint64 block = 4096;
        const quint64 len = std::min<quint64>(block * SqIndexRecord::Size, (a.sqiSize - pos) / SqIndexRecord::Size * SqIndexRecord::Size);
        if (!readAt(a.sqi.get(), pos, qsizetype(len), &a.indexCache, a.sqiPath)) {
            a.indexCache.clear();
            return false;
        }
        a.indexFirst = msgn - 1;
    }
    ByteReader r(QByteArrayView(a.indexCache).sliced(qsizetype(msgn - 1 - a.indexFirst) * SqIndexRecord::Size, SqIndexRecord::Size));
    *out = SqIndexRecord::read(r);
    return true;
}

// The frame header in bytes (read at ofs), checked against the file.
bool parseFrame(const Area &a, quint64 ofs, QByteArrayView bytes, SqFrameHeader *out)
{
    ByteReader r(bytes);
    *out = SqFrameHeader::read(r);
    if (out->id != SqFrameHeader::Id)
        return fail(Fma::ErrDamaged, a.sqdPath + QStringLiteral(": no frame at offset %1").arg(ofs));
    if (out->frame_length > a.sqdSize - ofs - SqFrameHeader::Size)
        return fail(Fma::ErrDamaged, a.sqdPath + QStringLiteral(": frame at %1 runs past the file").arg(ofs));
    return true;
}

// A frame header at ofs, checked against the file. `msgHeader`, when given,
// gets the message header behind it when the file holds one.
bool readFrame(const Area &a, quint64 ofs, SqFrameHeader *out, QByteArray *msgHeader = nullptr)
{
    if (ofs < quint64(SqBaseHeader::Size) || ofs > a.sqdSize || quint64(SqFrameHeader::Size) > a.sqdSize - ofs)
        return fail(Fma::ErrDamaged, a.sqdPath + QStringLiteral(": frame offset %1 outside the file").arg(ofs));
    constexpr quint64 both = SqFrameHeader::Size + SqMsgHeader::Size;
    const qsizetype len = msgHeader && both <= a.sqdSize - ofs ? qsizetype(both) : SqFrameHeader::Size;
    QByteArray bytes;
    if (!readAt(a.sqd.get(), ofs, len, &bytes, a.sqdPath))
        return false;
    if (msgHeader)
        *msgHeader = len == qsizetype(both) ? bytes.sliced(SqFrameHeader::Size) : QByteArray();
    return parseFrame(a, ofs, bytes, out);
}

// A message frame: normal, its lengths inside the frame.
bool checkMessageFrame(const Area &a, quint64 ofs, const SqFrameHeader &f)
{
    if (f.frame_type != SqFrameHeader::Normal)
        return fail(Fma::ErrDamaged, a.sqdPath + QStringLiteral(": frame at %1 holds no message").arg(ofs));
    if (f.msg_length < quint32(SqMsgHeader::Size) || f.msg_length > f.frame_length
        || f.clen > f.msg_length - SqMsgHeader::Size)
        return fail(Fma::ErrDamaged, a.sqdPath + QStringLiteral(": message lengths of frame at %1 do not fit").arg(ofs));
    return true;
}

bool createEmptyFile(const QString &path, Fd *out)
{
    Fd fd(::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
    if (!fd.valid())
        return fail(Fma::ErrIo, path + QStringLiteral(": cannot create: ") + sysText(errno));
    *out = std::move(fd);
    return true;
}

Fd openFile(const QString &path, bool *writable)
{
    Fd fd(::open(QFile::encodeName(path).constData(), O_RDWR | O_CLOEXEC));
    *writable = fd.valid();
    if (!fd.valid() && (errno == EACCES || errno == EROFS))
        fd = Fd(::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC));
    return fd;
}

bool exists(const QString &path) { return QFileInfo(path).isFile(); }

QString kludgeName(quint32 id)
{
    switch (id) {
    case Fma::FMP_REPLYID: return QStringLiteral("REPLY");
    case Fma::FMP_PID: return QStringLiteral("PID");
    case Fma::FMP_TZUTC: return QStringLiteral("TZUTC");
    default: return QString();
    }
}

QByteArray cutAtNul(QByteArrayView v)
{
    const qsizetype n = v.indexOf('\0');
    return (n < 0 ? v : v.first(n)).toByteArray();
}

QByteArray propOr(const FmaPropList &l, quint32 id)
{
    for (const auto &p : l.props)
        if (p.first == id)
            return p.second;
    return QByteArray();
}

// Next MSGID serial: above the last one of this run, of earlier runs (the
// serial file) and the clock's seconds, so serials do not repeat.
quint32 nextSerial()
{
    Kit &k = kit();
    const quint32 clock = quint32(QDateTime(localNow().date(), localNow().time(), QTimeZone::utc()).toSecsSinceEpoch());
    quint32 serial = quint32(MsgIdSerial::raiseFromFile(k.serialFile, std::max(k.lastSerial + 1, clock)));
    if (serial == 0)
        serial = 1;
    k.lastSerial = serial;
    return serial;
}

constexpr std::pair<quint32, quint32> kAttrMap[] = {
    {Fma::FMA_LOCAL, Fma::SQ_LOCAL},       {Fma::FMA_INTRANSIT, Fma::SQ_TRANSIT}, {Fma::FMA_PRIVATE, Fma::SQ_PRIVATE},
    {Fma::FMA_READ, Fma::SQ_READ},         {Fma::FMA_SENT, Fma::SQ_SENT},         {Fma::FMA_KILLSENT, Fma::SQ_KILL},
    {Fma::FMA_HOLD, Fma::SQ_HOLD},         {Fma::FMA_CRASH, Fma::SQ_CRASH},       {Fma::FMA_FILEREQ, Fma::SQ_FREQ},
    {Fma::FMA_FILEATT, Fma::SQ_FILEATT},   {Fma::FMA_RETRECREQ, Fma::SQ_RRQ},     {Fma::FMA_ISRETREC, Fma::SQ_CPT},
    {Fma::FMA_ORPHAN, Fma::SQ_ORPHAN},     {Fma::FMA_SCANNED, Fma::SQ_SCANNED},   {Fma::FMA_FILEUPD, Fma::SQ_URQ},
    {Fma::FMA_AUDITREQ, Fma::SQ_ARQ},
};

QString addrText(const SqFtnAddr &a)
{
    return QStringLiteral("%1:%2/%3.%4").arg(qint16(a.zone)).arg(qint16(a.net)).arg(qint16(a.node)).arg(qint16(a.point));
}

} // namespace

FmaPropList::~FmaPropList()
{
    std::lock_guard g(kit().mutex);
    for (quint32 s : ownedStrings)
        kit().strings.erase(s);
}

// ---------------------------------------------------------------- helpers of the format

quint32 FmaAttrToSquish(quint32 kitAttr)
{
    quint32 sq = 0;
    for (const auto &[k, s] : kAttrMap)
        if (kitAttr & k)
            sq |= s;
    return sq;
}

quint32 SquishAttrToFma(quint32 squishAttr)
{
    quint32 k = 0;
    for (const auto &[kb, s] : kAttrMap)
        if (squishAttr & s)
            k |= kb;
    return k;
}

quint32 FmaMappedSquishBits() { return FmaAttrToSquish(0xFFFFFFFFu); }

quint32 SquishHash(QByteArrayView to)
{
    quint32 hash = 0;
    for (char c : to) {
        if (c == '\0')
            break;
        quint8 ch = quint8(c);
        if (ch >= 'A' && ch <= 'Z')
            ch = quint8(ch - 'A' + 'a');
        hash = (hash << 4) + ch;
        if (const quint32 g = hash & 0xF0000000u) {
            hash |= g >> 24;
            hash |= g;
        }
    }
    return hash & 0x7FFFFFFFu;
}

quint32 FmaPackDttm(const QDateTime &local)
{
    const QDate d = local.date();
    const QTime t = local.time();
    if (!d.isValid() || d.year() < 1980 || d.year() > 1980 + 127)
        return 0;
    const quint32 date = quint32(d.day()) | (quint32(d.month()) << 5) | (quint32(d.year() - 1980) << 9);
    const quint32 time = quint32(t.second() / 2) | (quint32(t.minute()) << 5) | (quint32(t.hour()) << 11);
    return date | (time << 16);
}

QDateTime FmaUnpackDttm(quint32 stamp)
{
    const int day = int(stamp & 0x1F), month = int((stamp >> 5) & 0x0F), year = 1980 + int((stamp >> 9) & 0x7F);
    const int sec = int((stamp >> 16) & 0x1F) * 2, min = int((stamp >> 21) & 0x3F), hour = int((stamp >> 27) & 0x1F);
    if (stamp == 0 || day == 0 || month < 1 || month > 12)
        return QDateTime();
    // Out-of-range days, hours and minutes roll over, as a date serial would.
    const QDate date = QDate(year, month, 1).addDays(day - 1);
    return QDateTime(date, QTime(0, 0), QTimeZone::utc()).addSecs(qint64(hour) * 3600 + qint64(min) * 60 + sec);
}

bool FmaParseAddr(const QString &text, SqFtnAddr *addr)
{
    *addr = SqFtnAddr{};
    QString t = text.trimmed();
    const qsizetype at = t.indexOf(QLatin1Char('@'));
    if (at >= 0)
        t = t.left(at);
    const qsizetype colon = t.indexOf(QLatin1Char(':'));
    const qsizetype slash = t.indexOf(QLatin1Char('/'));
    if (slash < 0 || (colon >= 0 && colon > slash))
        return false;
    bool ok = true;
    auto num = [&](QStringView s) -> quint16 {
        bool good = false;
        const int v = s.toInt(&good);
        if (!good || v < -1 || v > 65535)
            ok = false;
        return quint16(v);
    };
    if (colon >= 0)
        addr->zone = num(QStringView(t).mid(0, colon));
    addr->net = num(QStringView(t).mid(colon + 1, slash - colon - 1));
    const QStringView rest = QStringView(t).mid(slash + 1);
    const qsizetype dot = rest.indexOf(QLatin1Char('.'));
    addr->node = num(dot < 0 ? rest : rest.left(dot));
    if (dot >= 0)
        addr->point = num(rest.mid(dot + 1));
    if (!ok)
        *addr = SqFtnAddr{};
    return ok;
}

std::array<QString, 3> FmaBaseFileNames(const QString &name)
{
    QString base = name;
    bool lower = false;
    const qsizetype sep = std::max(base.lastIndexOf(QLatin1Char('/')), base.lastIndexOf(QLatin1Char('\\')));
    if (base.size() - sep > 4 && base.at(base.size() - 4) == QLatin1Char('.')
        && base.mid(base.size() - 3, 2).compare(QLatin1String("sq"), Qt::CaseInsensitive) == 0) {
        lower = base.at(base.size() - 3) == QLatin1Char('s');
        base.chop(4);
    }
    auto ext = [&](const char *e) { return base + (lower ? QString::fromLatin1(e) : QString::fromLatin1(e).toUpper()); };
    return {ext(".sqd"), ext(".sqi"), ext(".sql")};
}

quint32 JamGetCrc32(QByteArrayView bytes)
{
    static const auto table = [] {
        std::array<quint32, 256> t{};
        for (quint32 i = 0; i < 256; ++i) {
            quint32 c = i;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    quint32 crc = 0xFFFFFFFFu;
    for (char c : bytes) {
        quint8 ch = quint8(c);
        if (ch >= 'A' && ch <= 'Z')
            ch = quint8(ch - 'A' + 'a');
        crc = table[(crc ^ ch) & 0xFF] ^ (crc >> 8);
    }
    return crc;
}

// ---------------------------------------------------------------- set-up

bool FmaInitialize(void *)
{
    std::lock_guard g(kit().mutex);
    if (kit().running)
        return fail(Fma::ErrBadArgument, QStringLiteral("the kit is already initialised"));
    kit().running = true;
    return true;
}

bool FmaTerminate()
{
    std::lock_guard g(kit().mutex);
    Kit &k = kit();
    if (!k.running)
        return fail(Fma::ErrNotInitialized, QStringLiteral("the kit is not initialised"));
    k.msgs.clear();
    k.areas.clear();
    k.strings.clear();
    k.lastSerial = 0;
    k.running = false;
    return true;
}

bool FmaIsInitialized() { return kit().running; }

void FmaSetPathResolver(std::function<QString(const QString &)> resolver) { kit().resolver = std::move(resolver); }
void FmaSetSerialFile(const QString &path) { kit().serialFile = path; }
void FmaSetLockRetries(int tries) { kit().lockTries = tries; }
void FmaSetClockForTesting(const QDateTime &localNow) { kit().fixedNow = localNow; }
void FmaSetIoHookForTesting(std::function<bool(Fma::TestIo, const QString &)> hook)
{
    std::lock_guard g(kit().mutex);
    kit().ioHook = std::move(hook);
}
int FmaGetLastError() { return kit().lastError; }
QString FmaGetLastErrorText() { return kit().lastErrorText; }

// ---------------------------------------------------------------- areas

FMAHANDLE FmaOpenArea(const QString &name, quint32 driver, quint32 mode, quint32 flags, const SqFtnAddr *)
{
    std::lock_guard g(kit().mutex);
    if (!checkRunning())
        return 0;
    if (driver != Fma::DriverSquish || name.isEmpty() || (mode != Fma::AreaOpenExisting && mode != Fma::AreaOpenAlways)) {
        fail(Fma::ErrBadArgument, QStringLiteral("bad area arguments"));
        return 0;
    }
    const auto names = FmaBaseFileNames(name);
    auto a = std::make_unique<Area>();
    a->sqdPath = resolve(names[0]);
    a->sqiPath = resolve(names[1]);
    a->sqlPath = resolve(names[2]);
    const bool haveSqd = exists(a->sqdPath), haveSqi = exists(a->sqiPath);
    if (!haveSqd && !haveSqi) {
        if (mode != Fma::AreaOpenAlways) {
            fail(Fma::ErrNotFound, a->sqdPath + QStringLiteral(": the base does not exist"));
            return 0;
        }
        // New base: the files take the case of the name given.
        if (!createEmptyFile(a->sqdPath, &a->sqd) || !lockBase(a->sqd.get(), a->sqdPath, true))
            return 0;
        ByteWriter w;
        SqBaseHeader().write(w);
        if (!writeAt(a->sqd.get(), 0, w.data(), a->sqdPath) || !createEmptyFile(a->sqiPath, &a->sqi))
            return 0;
        if (!exists(a->sqlPath)) {
            Fd sql;
            if (!createEmptyFile(a->sqlPath, &sql))
                return 0;
        }
        a->writable = true;
    } else if (!haveSqd || !haveSqi) {
        fail(Fma::ErrIncomplete, (haveSqd ? a->sqiPath : a->sqdPath) + QStringLiteral(": missing; the base is incomplete"));
        return 0;
    } else {
        bool w1 = false, w2 = false;
        a->sqd = openFile(a->sqdPath, &w1);
        if (!a->sqd.valid()) {
            fail(Fma::ErrIo, a->sqdPath + QStringLiteral(": ") + sysText(errno));
            return 0;
        }
        a->sqi = openFile(a->sqiPath, &w2);
        if (!a->sqi.valid()) {
            fail(Fma::ErrIo, a->sqiPath + QStringLiteral(": ") + sysText(errno));
            return 0;
        }
        a->writable = w1 && w2;
        if ((flags & Fma::AreaLock) && !lockBase(a->sqd.get(), a->sqdPath, a->writable))
            return 0;
    }
    if (!readHeader(*a))
        return 0;
    const FMAHANDLE h = newHandle();
    kit().areas[h] = std::move(a);
    return h;
}

bool FmaCloseArea(FMAHANDLE area)
{
    std::lock_guard g(kit().mutex);
    if (!checkRunning())
        return false;
    auto it = kit().areas.find(area);
    if (it == kit().areas.end())
        return fail(Fma::ErrBadHandle, QStringLiteral("unknown area handle"));
    for (auto m = kit().msgs.begin(); m != kit().msgs.end();)
        m = m->second->area == area ? kit().msgs.erase(m) : std::next(m);
    kit().areas.erase(it); // closing the .sqd drops its lock
    return true;
}

qint32 FmaGetMsgCount(FMAHANDLE area)
{
    std::lock_guard g(kit().mutex);
    const Area *a = checkRunning() ? findArea(area) : nullptr;
    if (!a)
        return kit().running ? (fail(Fma::ErrBadHandle, QStringLiteral("unknown area handle")), -1) : -1;
    return qint32(a->hdr.num_msg);
}

qint32 FmaGetHighMsg(FMAHANDLE area)
{
    std::lock_guard g(kit().mutex);
    const Area *a = checkRunning() ? findArea(area) : nullptr;
    if (!a)
        return kit().running ? (fail(Fma::ErrBadHandle, QStringLiteral("unknown area handle")), -1) : -1;
    return a->hdr.high_msg > quint32(INT32_MAX) ? -1 : qint32(a->hdr.high_msg);
}

// ---------------------------------------------------------------- messages

FMAHANDLE FmaOpenMsg(FMAHANDLE area, quint32 mode, quint32 msgn, quint32)
{
    std::lock_guard g(kit().mutex);
    if (!checkRunning())
        return 0;
    Area *a = findArea(area);
    if (!a) {
        fail(Fma::ErrBadHandle, QStringLiteral("unknown area handle"));
        return 0;
    }
    auto m = std::make_unique<Msg>();
    m->area = area;
    m->mode = mode;
    m->msgn = msgn;
    if (mode == Fma::MsgCreate) {
        if (!a->writable) {
            fail(Fma::ErrReadOnly, a->sqdPath + QStringLiteral(": the base cannot be written"));
            return 0;
        }
        if (msgn != a->hdr.num_msg + 1 || a->hdr.num_msg == 0xFFFFFFFEu) {
            fail(Fma::ErrBadArgument, a->sqdPath + QStringLiteral(": a new message must take number %1, not %2")
                                                       .arg(quint64(a->hdr.num_msg) + 1).arg(msgn));
            return 0;
        }
    } else if (mode == Fma::MsgRead || mode == Fma::MsgReadWrite) {
        if (mode == Fma::MsgReadWrite && !a->writable) {
            fail(Fma::ErrReadOnly, a->sqdPath + QStringLiteral(": the base cannot be written"));
            return 0;
        }
        if (msgn < 1 || msgn > a->hdr.num_msg) {
            fail(Fma::ErrNotFound, QStringLiteral("no message %1 in %2").arg(msgn).arg(a->sqdPath));
            return 0;
        }
        if (!readIndex(*a, msgn, &m->index) || !readFrame(*a, m->index.ofs, &m->frame, &m->header)
            || !checkMessageFrame(*a, m->index.ofs, m->frame))
            return 0;
        m->frameOfs = m->index.ofs;
    } else {
        fail(Fma::ErrBadArgument, QStringLiteral("bad message mode %1").arg(mode));
        return 0;
    }
    const FMAHANDLE h = newHandle();
    kit().msgs[h] = std::move(m);
    return h;
}

bool FmaCloseMsg(FMAHANDLE msg)
{
    std::lock_guard g(kit().mutex);
    if (!checkRunning())
        return false;
    if (kit().msgs.erase(msg) == 0)
        return fail(Fma::ErrBadHandle, QStringLiteral("unknown message handle"));
    return true;
}

static Msg *readableMsg(FMAHANDLE msg, Area **area)
{
    if (!checkRunning())
        return nullptr;
    Msg *m = findMsg(msg);
    Area *a = m ? findArea(m->area) : nullptr;
    if (!m || !a) {
        fail(Fma::ErrBadHandle, QStringLiteral("unknown message handle"));
        return nullptr;
    }
    if (m->mode == Fma::MsgCreate) {
        fail(Fma::ErrBadArgument, QStringLiteral("a new message has nothing to read"));
        return nullptr;
    }
    *area = a;
    return m;
}

bool FmaGetMsgTextLen(FMAHANDLE msg, quint32 *len)
{
    std::lock_guard g(kit().mutex);
    Area *a = nullptr;
    const Msg *m = readableMsg(msg, &a);
    if (!m || !len)
        return m ? fail(Fma::ErrBadArgument, QStringLiteral("no length target")) : false;
    *len = m->frame.msg_length - SqMsgHeader::Size - m->frame.clen;
    return true;
}

bool FmaGetMsgCtrlLen(FMAHANDLE msg, quint32 *len)
{
    std::lock_guard g(kit().mutex);
    Area *a = nullptr;
    const Msg *m = readableMsg(msg, &a);
    if (!m || !len)
        return m ? fail(Fma::ErrBadArgument, QStringLiteral("no length target")) : false;
    *len = m->frame.clen;
    return true;
}

bool FmaReadMsg(FMAHANDLE msg, SqMsgHeader *hdr, QByteArray *ctrl, quint32 *ctrlLen, QByteArray *text, quint32 *textLen,
                quint32 *offset)
{
    std::lock_guard g(kit().mutex);
    Area *a = nullptr;
    const Msg *m = readableMsg(msg, &a);
    if (!m)
        return false;
    const quint64 data = quint64(m->frameOfs) + SqFrameHeader::Size;
    if (hdr) {
        QByteArray bytes = m->header;
        if (bytes.size() != SqMsgHeader::Size && !readAt(a->sqd.get(), data, SqMsgHeader::Size, &bytes, a->sqdPath))
            return false;
        ByteReader r(bytes);
        *hdr = SqMsgHeader::read(r);
        if (hdr->attr & Fma::SQ_MSGUID) {
            hdr->attr &= ~Fma::SQ_MSGUID;
            hdr->umsgid = 0;
        }
    }
    if (ctrl) {
        if (!readAt(a->sqd.get(), data + SqMsgHeader::Size, qsizetype(m->frame.clen), ctrl, a->sqdPath))
            return false;
        if (ctrlLen)
            *ctrlLen = m->frame.clen;
    }
    if (text && textLen) {
        const quint32 bodyLen = m->frame.msg_length - SqMsgHeader::Size - m->frame.clen;
        const quint32 from = offset ? std::min(*offset, bodyLen) : 0;
        const quint32 n = std::min(*textLen, bodyLen - from);
        if (!readAt(a->sqd.get(), data + SqMsgHeader::Size + m->frame.clen + from, qsizetype(n), text, a->sqdPath))
            return false;
        *textLen = n;
        if (offset)
            *offset = from + n;
    }
    return true;
}

bool FmaLoadMsg(FMAHANDLE msg, std::unique_ptr<FmaMsg> *out, quint32)
{
    std::lock_guard g(kit().mutex);
    Area *a = nullptr;
    const Msg *m = readableMsg(msg, &a);
    if (!m)
        return false;
    if (!out)
        return fail(Fma::ErrBadArgument, QStringLiteral("no target for the message object"));
    SqMsgHeader h;
    QByteArray ctrl, text;
    quint32 clen = 0, tlen = m->frame.msg_length - SqMsgHeader::Size - m->frame.clen, ofs = 0;
    if (!FmaReadMsg(msg, &h, &ctrl, &clen, &text, &tlen, &ofs))
        return false;
    auto obj = std::make_unique<FmaMsg>();
    obj->umsgid = m->index.umsgid;
    obj->attr = SquishAttrToFma(h.attr);
    FmaPropList &l = *obj->props;
    auto add = [&](quint32 id, QByteArray d) { l.props.emplace_back(id, std::move(d)); };
    auto u32 = [](quint32 v) {
        ByteWriter w;
        w.u32(v);
        return w.data();
    };
    add(Fma::FMP_SENDERNAME, cutAtNul(h.from));
    add(Fma::FMP_ORIGADDR, addrText(h.orig).toLatin1());
    add(Fma::FMP_RECEVRNAME, cutAtNul(h.to));
    add(Fma::FMP_DESTADDR, addrText(h.dest).toLatin1());
    add(Fma::FMP_SUBJECT, cutAtNul(h.subj));
    add(Fma::FMP_DTTMWRITTEN, u32(h.date_written));
    add(Fma::FMP_DTTMARRIVED, u32(h.date_arrived));
    add(Fma::FMP_CONTROL, ctrl);
    const quint32 sid = kit().nextString++;
    kit().strings[sid] = text;
    l.ownedStrings.push_back(sid);
    add(Fma::FMP_MESSAGETEXT, u32(sid));
    l.modified = false;
    *out = std::move(obj);
    return true;
}

bool FmaDestroyMsg(std::unique_ptr<FmaMsg> &obj)
{
    if (!obj)
        return fail(Fma::ErrBadArgument, QStringLiteral("no message object"));
    obj.reset();
    return true;
}

// The free frame that fits `need` most closely, or 0; a damaged free chain is not used.
static quint32 pickFreeFrame(const Area &a, quint32 head, quint32 need, SqFrameHeader *picked)
{
    quint32 best = 0;
    quint64 steps = 0;
    const quint64 maxSteps = a.sqdSize / SqFrameHeader::Size;
    for (quint32 ofs = head; ofs != 0; ++steps) {
        SqFrameHeader f;
        if (steps > maxSteps || !readFrame(a, ofs, &f) || f.frame_type != SqFrameHeader::Free)
            return 0;
        if (f.frame_length >= need && (best == 0 || f.frame_length < picked->frame_length)) {
            best = ofs;
            *picked = f;
        }
        ofs = f.next_frame;
    }
    return best;
}

// A save counts its message with its last write, the base header. One that
// stopped before it (a killed writer, a power loss) may have linked a frame
// past the chain's last frame. That frame is no message: an append past the
// end of the frames (overwritten by the next append), a free frame still on
// the free chain, or one taken off it, which `stray` names for reuse. The real
// last frame of the free chain goes to `freeTail`. False when the link points
// at anything else: a counted message, a frame that is not there, or a free
// chain that cannot be followed.
static bool findUnfinished(const Area &a, const SqFrameHeader &last, quint32 *stray, SqFrameHeader *strayFrame,
                           quint32 *freeTail)
{
    const quint32 x = last.next_frame;
    *stray = 0;
    *freeTail = a.hdr.last_free_frame;
    if (x >= a.hdr.end_frame)
        return true;
    quint64 steps = 0;
    const quint64 maxSteps = a.sqdSize / SqFrameHeader::Size;
    quint32 tail = 0;
    for (quint32 ofs = a.hdr.free_frame; ofs != 0; ++steps) {
        SqFrameHeader f;
        if (steps > maxSteps || !readFrame(a, ofs, &f) || f.frame_type != SqFrameHeader::Free)
            return false;
        if (ofs == x) {
            *freeTail = a.hdr.last_free_frame;
            return true;
        }
        tail = ofs;
        ofs = f.next_frame;
    }
    *freeTail = tail;
    if (x == a.hdr.last_frame || !readFrame(a, x, strayFrame)
        || (strayFrame->frame_type != SqFrameHeader::Free && strayFrame->frame_type != SqFrameHeader::Normal)
        || quint64(x) + SqFrameHeader::Size + strayFrame->frame_length > a.hdr.end_frame)
        return false;
    QByteArray index;
    const quint64 records = std::min<quint64>(a.hdr.num_msg, a.sqiSize / SqIndexRecord::Size);
    if (!readAt(a.sqi.get(), 0, qsizetype(records * SqIndexRecord::Size), &index, a.sqiPath))
        return false;
    for (ByteReader r(index); r.remaining() >= SqIndexRecord::Size;)
        if (SqIndexRecord::read(r).ofs == x)
            return false;
    *stray = x;
    return true;
}

namespace {

// The undo list of a save: what each write replaced and the sizes the files
// had before it.
class SaveJournal {
public:
    explicit SaveJournal(Area &a) : m_a(a), m_sqdSize(a.sqdSize), m_sqiSize(a.sqiSize) {}

    // Writes data at pos of the .sqi (index) or the .sqd.
    bool write(bool index, quint64 pos, QByteArrayView data)
    {
        QByteArray old;
        const quint64 size = index ? m_sqiSize : m_sqdSize;
        if (pos < size && !readAt(fd(index), pos, qsizetype(std::min<quint64>(quint64(data.size()), size - pos)), &old,
                                  path(index)))
            return false;
        // Kept before writing: a write that lands in part is undone as well.
        m_undo.push_back({index, pos, std::move(old)});
        return writeAt(fd(index), pos, data, path(index)) && going(index);
    }

    // Cuts the .sqi at size.
    bool cutIndex(quint64 size)
    {
        QByteArray old;
        if (size < m_sqiSize && !readAt(fd(true), size, qsizetype(m_sqiSize - size), &old, path(true)))
            return false;
        m_undo.push_back({true, size, std::move(old)});
        return truncateAt(fd(true), size, path(true)) && going(true);
    }

    // Puts the files back as they were and fails with the reason of the failed write.
    bool rollBack()
    {
        if (m_stopped)
            return false;
        const int code = kit().lastError;
        const QString text = kit().lastErrorText;
        bool restored = true;
        for (auto it = m_undo.rbegin(); it != m_undo.rend(); ++it)
            restored = writeAt(fd(it->index), it->pos, it->old, path(it->index)) && restored;
        for (const bool index : {false, true}) {
            const quint64 size = index ? m_sqiSize : m_sqdSize;
            if (fileSize(fd(index)) > size)
                restored = truncateAt(fd(index), size, path(index)) && restored;
        }
        m_undo.clear();
        m_a.indexCache.clear();
        return fail(code, restored ? text : text + QStringLiteral("; the base could not be put back as it was"));
    }

private:
    struct Undo {
        bool index;
        quint64 pos;
        QByteArray old;
    };
    int fd(bool index) const { return index ? m_a.sqi.get() : m_a.sqd.get(); }
    const QString &path(bool index) const { return index ? m_a.sqiPath : m_a.sqdPath; }
    // The test seam that stops a save after a write, as a killed writer stops.
    bool going(bool index)
    {
        if (hookAllows(Fma::TestIo::Written, path(index)))
            return true;
        m_stopped = true;
        m_a.indexCache.clear();
        return fail(Fma::ErrIo, path(index) + QStringLiteral(": the save was stopped"));
    }

    Area &m_a;
    quint64 m_sqdSize, m_sqiSize;
    std::vector<Undo> m_undo;
    bool m_stopped = false;
};

} // namespace

// Only the attribute word of a stored message changes; the index's read bit
// follows it. Both or neither: a failed index write puts the word back.
static bool saveAttribute(Area &a, Msg &m, const FmaMsg &obj)
{
    const quint64 attrPos = quint64(m.frameOfs) + SqFrameHeader::Size;
    QByteArray bytes;
    if (!readAt(a.sqd.get(), attrPos, 4, &bytes, a.sqdPath))
        return false;
    const quint32 stored = ByteReader(bytes).u32();
    const quint32 wanted = (stored & ~FmaMappedSquishBits()) | FmaAttrToSquish(obj.attr);
    if (wanted == stored)
        return true;
    SqIndexRecord idx;
    const bool indexMatches = readIndex(a, m.msgn, &idx) && idx.ofs == m.frameOfs;
    SaveJournal j(a);
    ByteWriter w;
    w.u32(wanted);
    if (!j.write(false, attrPos, w.data()))
        return j.rollBack();
    // An index that does not match the message is left alone.
    const quint32 hash = (wanted & Fma::SQ_READ) ? (idx.hash | 0x80000000u) : (idx.hash & 0x7FFFFFFFu);
    if (indexMatches && hash != idx.hash) {
        ByteWriter hw;
        hw.u32(hash);
        a.indexCache.clear();
        if (!j.write(true, quint64(m.msgn - 1) * SqIndexRecord::Size + 8, hw.data()))
            return j.rollBack();
    }
    if (m.header.size() == SqMsgHeader::Size)
        m.header.replace(0, 4, w.data());
    return true;
}

static bool saveNew(Area &a, Msg &m, const FmaMsg &obj, quint32 flags, qint32 textLen)
{
    const FmaPropList &l = *obj.props;
    // Refresh the header: the lock is held, so what we read now stays true.
    if (!readHeader(a))
        return false;
    if (m.msgn != a.hdr.num_msg + 1)
        return fail(Fma::ErrBadArgument, a.sqdPath + QStringLiteral(": the base changed; message %1 is taken").arg(m.msgn));
    const quint64 indexPos = quint64(a.hdr.num_msg) * SqIndexRecord::Size;
    if (a.sqiSize < indexPos)
        return fail(Fma::ErrDamaged, a.sqiPath + QStringLiteral(": the index holds fewer records than the base counts"));

    SqMsgHeader h;
    auto field = [](const QByteArray &v, int width) { return cutAtNul(v).left(width - 1); };
    h.from = field(propOr(l, Fma::FMP_SENDERNAME), 36);
    h.to = field(propOr(l, Fma::FMP_RECEVRNAME), 36);
    h.subj = field(propOr(l, Fma::FMP_SUBJECT), 72);
    FmaParseAddr(QString::fromLatin1(cutAtNul(propOr(l, Fma::FMP_ORIGADDR))), &h.orig);
    FmaParseAddr(QString::fromLatin1(cutAtNul(propOr(l, Fma::FMP_DESTADDR))), &h.dest);
    h.date_written = ByteReader(propOr(l, Fma::FMP_DTTMWRITTEN)).u32();
    // The date also as FTS-0001 text, as the format keeps it beside the packed one.
    if (const QDateTime written = FmaUnpackDttm(h.date_written); written.isValid())
        h.ftsc_date = Mod_UnixTime::FtsDateText(written);
    h.date_arrived = ByteReader(propOr(l, Fma::FMP_DTTMARRIVED)).u32();
    h.umsgid = a.hdr.uid;
    h.attr = FmaAttrToSquish(obj.attr) | Fma::SQ_MSGUID;

    QByteArray ctrl;
    if (flags & Fma::SaveAddMsgId)
        ctrl += "\x01MSGID: " + cutAtNul(propOr(l, Fma::FMP_ORIGADDR)) + ' '
                + QByteArray::number(nextSerial(), 16).rightJustified(8, '0');
    for (const auto &[id, data] : l.props)
        if (const QString k = kludgeName(id); !k.isEmpty())
            ctrl += '\x01' + k.toLatin1() + ": " + cutAtNul(data);

    QByteArray text;
    const QByteArray textProp = propOr(l, Fma::FMP_MESSAGETEXT);
    if (!textProp.isEmpty()) {
        if (textProp.size() != 4)
            return fail(Fma::ErrBadArgument, QStringLiteral("the text property holds no string address"));
        const auto it = kit().strings.find(ByteReader(textProp).u32());
        if (it == kit().strings.end())
            return fail(Fma::ErrBadArgument, QStringLiteral("the text property points to no string"));
        text = textLen < 0 ? cutAtNul(it->second) : it->second.left(textLen);
    }

    const quint64 need64 = quint64(SqMsgHeader::Size) + quint64(ctrl.size()) + quint64(text.size());
    if (need64 > 0x7FFFFFFFu)
        return fail(Fma::ErrBadArgument, QStringLiteral("the message is too long"));
    const quint32 need = quint32(need64);

    // The chain's tail must be a sound last frame before we link to it. A frame
    // linked past it by a save that stopped short is no message yet.
    SqFrameHeader last;
    quint32 stray = 0, freeTail = a.hdr.last_free_frame;
    SqFrameHeader strayFrame;
    if (a.hdr.last_frame != 0) {
        if (!readFrame(a, a.hdr.last_frame, &last) || !checkMessageFrame(a, a.hdr.last_frame, last)
            || (last.next_frame != 0 && !findUnfinished(a, last, &stray, &strayFrame, &freeTail)))
            return fail(Fma::ErrDamaged, a.sqdPath + QStringLiteral(": the frame chain is broken at its last frame (%1)")
                                                         .arg(a.hdr.last_frame));
    } else if (a.hdr.num_msg != 0 || a.hdr.begin_frame != 0) {
        return fail(Fma::ErrDamaged, a.sqdPath + QStringLiteral(": the frame chain has no last frame"));
    }

    SqBaseHeader nh = a.hdr;
    nh.last_free_frame = freeTail;
    SqFrameHeader f;
    f.prev_frame = a.hdr.last_frame;
    f.msg_length = need;
    f.clen = quint32(ctrl.size());
    SqIndexRecord idx;
    idx.umsgid = h.umsgid;
    idx.hash = SquishHash(h.to) | ((h.attr & Fma::SQ_READ) ? 0x80000000u : 0);
    ByteWriter mw;
    h.write(mw);
    mw.bytes(ctrl);
    mw.bytes(text);
    auto putU32 = [](SaveJournal &j, quint64 pos, quint32 v) {
        ByteWriter w;
        w.u32(v);
        return j.write(false, pos, w.data());
    };

    const bool reuseStray = stray != 0 && need <= strayFrame.frame_length;
    SqFrameHeader freeFrame;
    quint32 ofs = reuseStray ? stray : pickFreeFrame(a, a.hdr.free_frame, need, &freeFrame);
    const bool reused = !reuseStray && ofs != 0;
    if (reuseStray) {
        f.frame_length = strayFrame.frame_length;
    } else if (reused) {
        f.frame_length = freeFrame.frame_length;
    } else {
        const quint64 end = a.hdr.end_frame;
        const quint64 lastEnd = a.hdr.last_frame ? quint64(a.hdr.last_frame) + SqFrameHeader::Size + last.frame_length : 0;
        if (end < quint64(SqBaseHeader::Size) || end > a.sqdSize || end < lastEnd)
            return fail(Fma::ErrDamaged, a.sqdPath + QStringLiteral(": end of the frames (%1) does not fit the file").arg(end));
        if (end + SqFrameHeader::Size + need > 0xFFFFFFFFu)
            return fail(Fma::ErrBadArgument, a.sqdPath + QStringLiteral(": the base would pass 4 GiB"));
        ofs = quint32(end);
        f.frame_length = need;
        nh.end_frame = quint32(end + SqFrameHeader::Size + need);
    }
    nh.num_msg += 1;
    nh.high_msg = nh.num_msg;
    nh.uid = a.hdr.uid + 1 == 0xFFFFFFFFu ? a.hdr.uid + 2 : a.hdr.uid + 1;
    if (nh.begin_frame == 0)
        nh.begin_frame = ofs;
    nh.last_frame = ofs;
    idx.ofs = ofs;
    ByteWriter fw;
    f.write(fw);

    // All or nothing: every write keeps what it replaces, and any failure puts
    // the files back as they were. The base header is written last: until then
    // the message does not count, and a save that stops short (a killed
    // writer) leaves the old base, which the next save takes up.
    SaveJournal j(a);
    a.indexCache.clear();
    if (stray != 0 && !reuseStray) {
        // 0. Too small for this message: back to the end of the free chain.
        SqFrameHeader ff;
        ff.frame_type = SqFrameHeader::Free;
        ff.frame_length = strayFrame.frame_length;
        ff.prev_frame = freeTail;
        ByteWriter w;
        ff.write(w);
        if (!j.write(false, stray, w.data()) || (freeTail != 0 && !putU32(j, quint64(freeTail) + 4, stray)))
            return j.rollBack();
        if (freeTail == 0)
            nh.free_frame = stray;
        nh.last_free_frame = stray;
        if (reused && ofs == freeTail)
            freeFrame.next_frame = stray;
    }
    // 1. The message: a frame of its own stays off every chain, so it goes in
    //    whole; a free frame keeps its header (and its place on the free
    //    chain) until it is unlinked below.
    if (reused ? !j.write(false, quint64(ofs) + SqFrameHeader::Size, mw.data())
               : !j.write(false, ofs, fw.data() + mw.data()))
        return j.rollBack();
    // 2. Its index record, past the count; records left past it by others go.
    ByteWriter iw;
    idx.write(iw);
    if (!j.write(true, indexPos, iw.data()))
        return j.rollBack();
    if (a.sqiSize > indexPos + SqIndexRecord::Size && !j.cutIndex(indexPos + SqIndexRecord::Size))
        return j.rollBack();
    // 3. The link from the last message.
    if (a.hdr.last_frame != 0 && last.next_frame != ofs && !putU32(j, quint64(a.hdr.last_frame) + 4, ofs))
        return j.rollBack();
    // 4. A free frame leaves the free chain: the backward link first, so the
    //    chain read forwards stays whole until the frame is off it; the ends of
    //    the chain are in the base header, which then says so before the frame
    //    turns into a message.
    if (reused) {
        if (freeFrame.next_frame ? !putU32(j, quint64(freeFrame.next_frame) + 8, freeFrame.prev_frame) : false)
            return j.rollBack();
        if (freeFrame.prev_frame ? !putU32(j, quint64(freeFrame.prev_frame) + 4, freeFrame.next_frame) : false)
            return j.rollBack();
        if (nh.free_frame == ofs || nh.last_free_frame == ofs) {
            if (nh.free_frame == ofs)
                nh.free_frame = freeFrame.next_frame;
            if (nh.last_free_frame == ofs)
                nh.last_free_frame = freeFrame.prev_frame;
            SqBaseHeader ih = a.hdr;
            ih.free_frame = nh.free_frame;
            ih.last_free_frame = nh.last_free_frame;
            ByteWriter w;
            ih.write(w);
            if (!j.write(false, 0, w.data()))
                return j.rollBack();
        }
        if (!j.write(false, ofs, fw.data()))
            return j.rollBack();
    }
    // 5. The base header: from here on the message counts.
    ByteWriter hw;
    nh.write(hw);
    if (!j.write(false, 0, hw.data()))
        return j.rollBack();

    a.hdr = nh;
    a.sqdSize = std::max<quint64>(a.sqdSize, quint64(ofs) + SqFrameHeader::Size + f.frame_length);
    a.sqiSize = indexPos + SqIndexRecord::Size;
    m.frameOfs = ofs;
    m.frame = f;
    m.index = idx;
    m.saved = true;
    return true;
}

bool FmaSaveMsg(FMAHANDLE msg, const FmaMsg &obj, quint32 flags, qint32 textLen)
{
    std::lock_guard g(kit().mutex);
    if (!checkRunning())
        return false;
    Msg *m = findMsg(msg);
    Area *a = m ? findArea(m->area) : nullptr;
    if (!m || !a)
        return fail(Fma::ErrBadHandle, QStringLiteral("unknown message handle"));
    if (!obj.props || obj.size != 20)
        return fail(Fma::ErrBadArgument, QStringLiteral("not a message object"));
    if (m->mode == Fma::MsgCreate) {
        if (m->saved)
            return fail(Fma::ErrUnsupported, QStringLiteral("the new message is already saved"));
        return saveNew(*a, *m, obj, flags, textLen);
    }
    if (m->mode != Fma::MsgReadWrite)
        return fail(Fma::ErrReadOnly, QStringLiteral("the message is open for reading only"));
    if (obj.props->modified)
        return fail(Fma::ErrUnsupported, QStringLiteral("only the attributes of a stored message can change"));
    return saveAttribute(*a, *m, obj);
}

// ---------------------------------------------------------------- last-read

bool FmaGetLRInfo(FMAHANDLE area, quint32 user, FmaLRInfo *rec)
{
    std::lock_guard g(kit().mutex);
    if (!checkRunning())
        return false;
    const Area *a = findArea(area);
    if (!a || !rec)
        return fail(Fma::ErrBadHandle, QStringLiteral("unknown area handle"));
    Fd fd(::open(QFile::encodeName(resolve(a->sqlPath)).constData(), O_RDONLY | O_CLOEXEC));
    if (!fd.valid())
        return fail(Fma::ErrNotFound, a->sqlPath + QStringLiteral(": no last-read file"));
    const quint64 pos = quint64(user) * 4;
    const quint64 size = fileSize(fd.get());
    if (pos > size || 4 > size - pos)
        return fail(Fma::ErrNotFound, a->sqlPath + QStringLiteral(": no record for user %1").arg(user));
    QByteArray bytes;
    if (!readAt(fd.get(), pos, 4, &bytes, a->sqlPath))
        return false;
    rec->lastRead = rec->highRead = ByteReader(bytes).u32();
    return true;
}

bool FmaSetLRInfo(FMAHANDLE area, quint32 user, const FmaLRInfo &rec, quint32)
{
    std::lock_guard g(kit().mutex);
    if (!checkRunning())
        return false;
    const Area *a = findArea(area);
    if (!a)
        return fail(Fma::ErrBadHandle, QStringLiteral("unknown area handle"));
    if (!a->writable)
        return fail(Fma::ErrReadOnly, a->sqdPath + QStringLiteral(": the base cannot be written"));
    Fd fd(::open(QFile::encodeName(a->sqlPath).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0644));
    if (!fd.valid())
        return fail(Fma::ErrIo, a->sqlPath + QStringLiteral(": ") + sysText(errno));
    const quint64 pos = quint64(user) * 4;
    const quint64 size = fileSize(fd.get());
    if (size < pos && !writeAt(fd.get(), size, QByteArray(qsizetype(pos - size), '\0'), a->sqlPath))
        return false;
    ByteWriter w;
    w.u32(rec.lastRead);
    return writeAt(fd.get(), pos, w.data(), a->sqlPath);
}

static bool readWholeIndex(const Area &a, QByteArray *out)
{
    const quint64 records = std::min<quint64>(a.hdr.num_msg, a.sqiSize / SqIndexRecord::Size);
    return readAt(a.sqi.get(), 0, qsizetype(records * SqIndexRecord::Size), out, a.sqiPath);
}

quint32 FmaMsgnToUid(FMAHANDLE area, quint32 msgn)
{
    std::lock_guard g(kit().mutex);
    Area *a = checkRunning() ? findArea(area) : nullptr;
    SqIndexRecord idx;
    if (!a || msgn < 1 || msgn > a->hdr.num_msg || !readIndex(*a, msgn, &idx))
        return 0;
    return idx.umsgid == 0xFFFFFFFFu ? 0 : idx.umsgid;
}

quint32 FmaUidToMsgn(FMAHANDLE area, quint32 uid, bool exact)
{
    std::lock_guard g(kit().mutex);
    const Area *a = checkRunning() ? findArea(area) : nullptr;
    QByteArray bytes;
    if (!a || uid == 0 || !readWholeIndex(*a, &bytes))
        return 0;
    ByteReader r(bytes);
    quint32 below = 0;
    for (quint32 n = 1; r.remaining() >= SqIndexRecord::Size; ++n) {
        const SqIndexRecord x = SqIndexRecord::read(r);
        if (x.umsgid == 0xFFFFFFFFu)
            continue;
        if (x.umsgid == uid)
            return n;
        if (x.umsgid < uid)
            below = n;
    }
    return exact ? 0 : below;
}

qint32 FmaReadHeaders(FMAHANDLE area, const std::function<void(quint32, QByteArrayView, quint32)> &each)
{
    std::lock_guard g(kit().mutex);
    if (!checkRunning())
        return -1;
    Area *a = findArea(area);
    if (!a)
        return fail(Fma::ErrBadHandle, QStringLiteral("unknown area handle")), -1;
    const quint32 total = a->hdr.num_msg;
    if (total == 0)
        return 0;
    QByteArray index;
    if (!readWholeIndex(*a, &index))
        return 1;
    const quint32 records = quint32(index.size() / SqIndexRecord::Size);
    auto indexAt = [&](quint32 n) {
        ByteReader r(QByteArrayView(index).sliced(qsizetype(n - 1) * SqIndexRecord::Size, SqIndexRecord::Size));
        return SqIndexRecord::read(r);
    };
    constexpr quint64 both = SqFrameHeader::Size + SqMsgHeader::Size;
    constexpr quint64 window = 256 * 1024;
    constexpr int umsgidAt = 214; // offset of the UMSGID in the message header
    // The .sqd bytes [start, start + buf.size()) last read.
    QByteArray buf;
    quint64 start = 0;
    std::array<char, SqMsgHeader::Size> hdr{};
    for (quint32 n = 1; n <= total; ++n) {
        if (n > records)
            return fail(Fma::ErrDamaged, a->sqiPath + QStringLiteral(": no index record for message %1").arg(n)), qint32(n);
        const quint64 ofs = indexAt(n).ofs;
        if (ofs < quint64(SqBaseHeader::Size) || ofs > a->sqdSize || quint64(SqFrameHeader::Size) > a->sqdSize - ofs)
            return fail(Fma::ErrDamaged, a->sqdPath + QStringLiteral(": frame offset %1 outside the file").arg(ofs)),
                   qint32(n);
        const quint64 len = std::min(both, a->sqdSize - ofs);
        if (ofs < start || ofs - start > quint64(buf.size()) || len > quint64(buf.size()) - (ofs - start)) {
            // One read for this frame and the ones that follow it closely.
            quint64 end = ofs + len;
            for (quint32 k = n + 1, prev = quint32(ofs); k <= records && k <= total; ++k) {
                const quint32 next = indexAt(k).ofs;
                if (next < prev || next > a->sqdSize || both > a->sqdSize - next || next + both > ofs + window)
                    break;
                end = std::max(end, next + both);
                prev = next;
            }
            start = ofs;
            if (!readAt(a->sqd.get(), ofs, qsizetype(end - ofs), &buf, a->sqdPath)
                && (end == ofs + len || !readAt(a->sqd.get(), ofs, qsizetype(len), &buf, a->sqdPath))) {
                buf.clear();
                return qint32(n);
            }
        }
        const QByteArrayView bytes = QByteArrayView(buf).sliced(qsizetype(ofs - start), qsizetype(len));
        SqFrameHeader f;
        if (!parseFrame(*a, ofs, bytes, &f) || !checkMessageFrame(*a, ofs, f))
            return qint32(n);
        if (bytes.size() != qsizetype(both))
            return fail(Fma::ErrDamaged, a->sqdPath + QStringLiteral(": the file ends early")), qint32(n);
        std::copy_n(bytes.data() + SqFrameHeader::Size, hdr.size(), hdr.begin());
        // As FmaReadMsg gives it: the UMSGID-valid bit cleared and the UMSGID 0.
        const quint32 attr = qFromLittleEndian<quint32>(hdr.data());
        if (attr & Fma::SQ_MSGUID) {
            qToLittleEndian<quint32>(attr & ~Fma::SQ_MSGUID, hdr.data());
            qToLittleEndian<quint32>(0, hdr.data() + umsgidAt);
        }
        const quint32 uid = indexAt(n).umsgid;
        each(n, QByteArrayView(hdr.data(), hdr.size()), uid == 0xFFFFFFFFu ? 0 : uid);
    }
    return 0;
}

// ---------------------------------------------------------------- objects and strings

bool FmaAddFmp(FmaMsg &obj, quint32 id, QByteArrayView data, qint32 len)
{
    if (!obj.props)
        return fail(Fma::ErrBadArgument, QStringLiteral("no property list"));
    QByteArray d = len < 0 ? cutAtNul(data) : data.first(std::min<qsizetype>(len, data.size())).toByteArray();
    obj.props->props.emplace_back(id, std::move(d));
    obj.props->modified = true;
    return true;
}

bool FmaGetFmp(const FmaMsg &obj, quint32 id, QByteArray *data)
{
    if (!obj.props || !data)
        return fail(Fma::ErrBadArgument, QStringLiteral("no property list"));
    for (const auto &p : obj.props->props)
        if (p.first == id) {
            *data = p.second;
            return true;
        }
    return fail(Fma::ErrNotFound, QStringLiteral("no property %1").arg(id, 8, 16, QLatin1Char('0')));
}

bool FmaAllocString(quint32 *addr, const QByteArray *text, qint32 len)
{
    std::lock_guard g(kit().mutex);
    if (!addr)
        return fail(Fma::ErrBadArgument, QStringLiteral("no address target"));
    if (!text) {
        kit().strings.erase(*addr);
        *addr = 0;
        return true;
    }
    if (!checkRunning())
        return false;
    const quint32 id = kit().nextString++;
    kit().strings[id] = len < 0 ? cutAtNul(*text) : text->left(len);
    *addr = id;
    return true;
}

QByteArray FmaStringAt(quint32 addr)
{
    std::lock_guard g(kit().mutex);
    const auto it = kit().strings.find(addr);
    return it == kit().strings.end() ? QByteArray() : it->second;
}

bool FmaMemFree(QByteArray &block)
{
    block.clear();
    block.squeeze();
    return true;
}

bool FmaGetLocalDttm(quint32 *dttm)
{
    if (!dttm)
        return fail(Fma::ErrBadArgument, QStringLiteral("no target"));
    *dttm = FmaPackDttm(localNow());
    return true;
}

QString FmaDumpMsg(const FmaMsg &obj)
{
    QString out = QStringLiteral("size %1 type %2 umsgid %3 attr %4\n")
                      .arg(obj.size)
                      .arg(obj.type)
                      .arg(obj.umsgid)
                      .arg(obj.attr, 8, 16, QLatin1Char('0'));
    if (obj.props)
        for (const auto &[id, data] : obj.props->props)
            out += QStringLiteral("  %1 %2\n").arg(id, 8, 16, QLatin1Char('0')).arg(QString::fromLatin1(data.toHex(' ')));
    return out;
}
