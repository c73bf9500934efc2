#include "sqBase.h"

#include "BaseBusy.h"
#include "ByteReader.h"
#include "CodePage.h"
#include "LastLineEnd.h"
#include "MemoryPages.h"
#include "Mod_UnixTime.h"
#include "PathResolve.h"
#include "PosixFile.h"
#include "RegularFile.h"
#include "SquishKit.h"
#include "Ui.h"
#include "VbError.h"
#include "modCommon.h"
#include "modErrors.h"

#include <QFile>
#include <QtEndian>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {

int g_liveObjects = 0;

constexpr quint32 kOpenDbFlags = 0xA00;
// Reads and marks make one try at the lock: they never wait for another program.
constexpr quint32 kReadFlags = Fma::AreaLock | Fma::AreaLockTryOnce;
// Writes hold the base's lock from choosing the number to the index update.
constexpr quint32 kWriteFlags = 0x200 | Fma::AreaLock;
constexpr quint32 kMarkFlags = 0xA00 | Fma::AreaLock | Fma::AreaLockTryOnce;

// The area opened for reading under its lock when it is free; when another
// program holds it, at once without it, as OpenDB reads (nothing is written).
FMAHANDLE openToRead(const MessageBase &base)
{
    const QString &name = base.DBName();
    const FMAHANDLE h = FmaOpenArea(name, Fma::DriverSquish, Fma::AreaOpenExisting, kReadFlags, nullptr);
    if (h)
        BaseBusy::Free(base);
    if (h || FmaGetLastError() != Fma::ErrLocked)
        return h;
    BaseBusy::ReadWithoutLock(base);
    return FmaOpenArea(name, Fma::DriverSquish, Fma::AreaOpenExisting, kOpenDbFlags, nullptr);
}

// The area did not open because another program keeps its lock.
bool lockedByAnother(FMAHANDLE h) { return h == 0 && FmaGetLastError() == Fma::ErrLocked; }

// Closes an area or a message on every path.
struct AreaGuard {
    FMAHANDLE h = 0;
    ~AreaGuard()
    {
        if (h)
            FmaCloseArea(h);
    }
};
struct MsgGuard {
    FMAHANDLE h = 0;
    ~MsgGuard()
    {
        if (h)
            FmaCloseMsg(h);
    }
};
struct StringGuard {
    quint32 addr = 0;
    ~StringGuard()
    {
        if (addr)
            FmaAllocString(&addr, nullptr, 0);
    }
};

QString withoutNul(QString s) { return s.remove(QChar(0)); }

// A fixed name field as text in the message's page, without its NULs; the
// padding is not decoded.
QString fieldText(const char *data, qsizetype size, CodePage::TextPage page)
{
    while (size > 0 && data[size - 1] == '\0')
        --size;
    QString t = CodePage::fromPage(QByteArrayView(data, size), page);
    return QByteArrayView(data, size).contains('\0') ? withoutNul(std::move(t)) : t;
}

// Appends v in decimal.
char *putNumber(char *out, qint64 v)
{
    char digits[24];
    int n = 0;
    quint64 u = v < 0 ? 0 - quint64(v) : quint64(v);
    do {
        digits[n++] = char('0' + u % 10);
        u /= 10;
    } while (u);
    if (v < 0)
        *out++ = '-';
    while (n)
        *out++ = digits[--n];
    return out;
}

QString addrText(const std::array<qint16, 4> &a)
{
    char buf[32];
    char *p = putNumber(buf, a[0]);
    *p++ = ':';
    p = putNumber(p, a[1]);
    *p++ = '/';
    p = putNumber(p, a[2]);
    *p++ = '.';
    p = putNumber(p, a[3]);
    return QString::fromLatin1(buf, p - buf);
}

// " r1 r2 ... r9", each reply as a signed number.
QString repliesText(const std::array<quint32, 9> &replies)
{
    char buf[9 * 12];
    char *p = buf;
    for (quint32 v : replies) {
        *p++ = ' ';
        p = putNumber(p, qint32(v));
    }
    return QString::fromLatin1(buf, p - buf);
}

} // namespace

sqBase::sqBase()
{
    // The kit is process-wide; the first object starts it, the last stops it.
    if (g_liveObjects++ == 0) {
        FmaInitialize(nullptr);
        FmaSetPathResolver([](const QString &p) { return ResolvePath(p); });
        FmaSetLockPause([](std::chrono::milliseconds interval) { BaseBusy::Pause(interval); });
        FmaSetSerialFile(JoinPath(modCommon::UserDataDir(), QStringLiteral("squish.msgid")));
    }
}

sqBase::~sqBase()
{
    if (--g_liveObjects == 0)
        FmaTerminate();
}

qint32 sqBase::SquishDateToUnix(quint32 stamp)
{
    // FmaUnpackDttm's reading, in plain arithmetic: out-of-range days, hours
    // and minutes roll over.
    const int day = int(stamp & 0x1F), month = int((stamp >> 5) & 0x0F), year = 1980 + int((stamp >> 9) & 0x7F);
    const int sec = int((stamp >> 16) & 0x1F) * 2, min = int((stamp >> 21) & 0x3F), hour = int((stamp >> 27) & 0x1F);
    if (stamp == 0 || day == 0 || month < 1 || month > 12)
        return 0;
    constexpr qint64 unixDay0 = 2440588; // the Julian day of 1970-01-01
    const qint64 days = QDate(year, month, 1).toJulianDay() + (day - 1) - unixDay0;
    return qint32(days * 86400 + qint64(hour) * 3600 + qint64(min) * 60 + sec);
}

QString sqBase::TzutcText(qint32 biasSeconds)
{
    const qint32 minutes = biasSeconds / 60;
    const qint32 a = minutes < 0 ? -minutes : minutes;
    return QStringLiteral("%1%2%3")
        .arg(minutes < 0 ? QStringLiteral("-") : QString())
        .arg(a / 60, 2, 10, QLatin1Char('0'))
        .arg(a % 60, 2, 10, QLatin1Char('0'));
}

QByteArray sqBase::MsgIdOf(QByteArrayView ctrl) { return ControlValueOf(ctrl, "MSGID"); }

QByteArray sqBase::ControlValueOf(QByteArrayView ctrl, QByteArrayView name)
{
    const QByteArray key = "\x01" + name.toByteArray().toLower() + ':';
    const QByteArray lower = ctrl.toByteArray().toLower();
    const qsizetype at = lower.indexOf(key);
    if (at < 0)
        return QByteArray();
    qsizetype from = at + key.size();
    while (from < ctrl.size() && ctrl[from] == ' ')
        ++from;
    qsizetype to = from;
    while (to < ctrl.size() && ctrl[to] != '\x01' && ctrl[to] != '\0' && ctrl[to] != '\r' && ctrl[to] != '\n')
        ++to;
    return ctrl.sliced(from, to - from).toByteArray().trimmed();
}

void sqBase::fillRow(Row &r, const SqMsgHeader &h)
{
    r.attr = h.attr;
    std::copy_n(h.from.constData(), 36, r.from.begin());
    std::copy_n(h.to.constData(), 36, r.to.begin());
    std::copy_n(h.subj.constData(), 72, r.subj.begin());
    r.orig = {qint16(h.orig.zone), qint16(h.orig.net), qint16(h.orig.node), qint16(h.orig.point)};
    r.dest = {qint16(h.dest.zone), qint16(h.dest.net), qint16(h.dest.node), qint16(h.dest.point)};
    r.written = h.date_written;
    r.arrived = h.date_arrived;
    r.replyTo = h.replyto;
    r.replies = h.replies;
    r.umsgid = h.umsgid;
}

// None of the three files of the base stands there yet, or only what a
// creation stopped short left (the next save completes it).
static bool noBaseYet(const QString &name)
{
    if (name.isEmpty())
        return false;
    const auto names = FmaBaseFileNames(name);
    return NoneOfFilesExists({ResolvePath(names[0]), ResolvePath(names[1]), ResolvePath(names[2])})
        || FmaBaseCreationStopped(name);
}

qint32 sqBase::MessageCountByEcho(const QString &Echo)
{
    const QString path = ResolvePath(Echo);
    const int fd = OpenRegularFile(path, O_RDONLY);
    if (fd < 0) {
        const int err = errno;
        if (err == ENOENT && noBaseYet(Echo))
            return 0; // an area without its base yet
        modErrors::ShowSystemError(err, QStringLiteral("sqBase::MessageCountByEcho"));
        return 0;
    }
    unsigned char b[4] = {};
    errno = 0;
    const ssize_t n = ::pread(fd, b, 4, 8);
    const int err = errno;
    ::close(fd);
    if (n != 4) {
        // A header shorter than 12 bytes counts no messages.
        if (n >= 0 && noBaseYet(Echo))
            return 0;
        modErrors::ShowSystemError(n < 0 ? err : 0, QStringLiteral("sqBase::MessageCountByEcho"));
        return 0;
    }
    const qint32 count = qint32(quint32(b[0]) | (quint32(b[1]) << 8) | (quint32(b[2]) << 16) | (quint32(b[3]) << 24));
    return count > 0 ? count : 0; // a damaged header's negative number is no count
}

// Throws the run-time error and keeps the kit's reason for the box.
[[noreturn]] static void raise(QString *info, qint32 number, const QString &description)
{
    *info = FmaGetLastErrorText();
    throw VbError(number, description);
}

void sqBase::fillRow(Row &r, QByteArrayView raw)
{
    ByteReader in(raw);
    r.attr = in.u32();
    auto text = [&](auto &field) {
        const QByteArrayView v = in.bytes(qsizetype(field.size()));
        std::copy_n(v.data(), v.size(), field.begin());
    };
    text(r.from);
    text(r.to);
    text(r.subj);
    for (auto *a : {&r.orig, &r.dest})
        for (qint16 &v : *a)
            v = qint16(in.u16());
    r.written = in.u32();
    r.arrived = in.u32();
    in.skip(2); // the UTC offset
    r.replyTo = in.u32();
    for (quint32 &v : r.replies)
        v = in.u32();
    r.umsgid = in.u32();
}

qint32 sqBase::readTable(quint32 flags, std::vector<Row> &rows, qint32 &count) const
{
    rows.clear();
    count = 0;
    AreaGuard area{FmaOpenArea(m_DBName, Fma::DriverSquish, Fma::AreaOpenExisting, flags, nullptr)};
    if (!area.h)
        return -1;
    const qint32 total = FmaGetMsgCount(area.h);
    if (total < 0)
        return -1;
    rows.reserve(size_t(total));
    populatePages(rows.data(), qint64(total) * qint64(sizeof(Row)));
    rows.assign(size_t(total), Row{});
    count = total;
    return FmaReadHeaders(area.h, [&](quint32 n, QByteArrayView header, quint32 uid, QByteArrayView ctrl) {
        Row &r = rows[size_t(n - 1)];
        fillRow(r, header);
        r.uid = uid;
        r.page = CodePage::pageOfControlInfo(ctrl);
    });
}

quint32 sqBase::currentNumber(quint32 area, qint32 n) const
{
    if (n < 1)
        return 0;
    const quint32 uid = validRow(n) ? m_table[size_t(n - 1)].uid : 0;
    if (uid == 0 || FmaMsgnToUid(area, quint32(n)) == uid)
        return quint32(n);
    return FmaUidToMsgn(area, uid, true);
}

// Throws the run-time error for a row whose message a purge has removed.
[[noreturn]] static void gone(QString *info, qint32 n, qint32 number, const QString &description)
{
    *info = QStringLiteral("message %1 is no longer in the base").arg(n);
    throw VbError(number, description);
}

void sqBase::OpenDB()
{
    m_failInfo.clear();
    BaseBusy::Opened(*this);
    m_noBaseFiles = false;
    if (noBaseYet(m_DBName)) {
        // An area configured before its first message: empty, nothing created;
        // the caller tells the user.
        m_table.clear();
        m_MessageCount = 0;
        m_noBaseFiles = true;
        return;
    }
    if (PathTooLong(m_DBName)) {
        m_table.clear();
        m_MessageCount = 0;
        modErrors::ReportError(VbErr::PathFileAccess, PathTooLongText(m_DBName), QStringLiteral("sqBase::OpenDB"));
        return;
    }
    // Read without the lock, as readers do. A writer may be half-way through a
    // save: when something does not read, the base is read once more under its
    // lock when it is free (one try, no wait), where writers are done and only
    // damage fails. When another program holds it, the messages from the first
    // that did not read on are not there yet. A search names such an area.
    if (FmaBaseLockedByAnother(m_DBName))
        BaseBusy::ReadWithoutLock(*this);
    else
        BaseBusy::Free(*this);
    std::vector<Row> rows;
    qint32 count = 0;
    qint32 failed = readTable(kOpenDbFlags, rows, count);
    QString info = FmaGetLastErrorText();
    if (failed != 0) {
        std::vector<Row> lockedRows;
        qint32 lockedCount = 0;
        const qint32 again = readTable(kOpenDbFlags | Fma::AreaLock | Fma::AreaLockTryOnce, lockedRows, lockedCount);
        if (again == -1 && FmaGetLastError() == Fma::ErrLocked) {
            if (failed > 0) {
                count = failed - 1;
                rows.resize(size_t(count));
                failed = 0;
            }
        } else {
            rows = std::move(lockedRows);
            count = lockedCount;
            failed = again;
            info = FmaGetLastErrorText();
        }
    }
    if (failed == -1) {
        // Another base's table must not stay on show under this name.
        m_table.clear();
        m_MessageCount = 0;
        m_failInfo = info;
        tellUnreadable(999, QStringLiteral("OPENAREA_ALWAYS"), QStringLiteral("sqBase::OpenDB"));
        return;
    }
    if (failed > 0) {
        // The reading stopped at message `failed`: it and those after it have
        // no header read, and are not listed with made-up ones.
        count = failed - 1;
        rows.resize(size_t(count));
    }
    m_table = std::move(rows);
    m_MessageCount = count;
    if (failed > 0) {
        m_failInfo = info;
        tellUnreadable(998, QStringLiteral("OPENMSG_READ"), QStringLiteral("sqBase::OpenDB"));
    }
}

void sqBase::GetHeadesByNum(qint32 n)
{
    if (!validRow(n))
        return;
    const Row &r = m_table[size_t(n - 1)];
    m_MessageFlags = qint32(r.attr);
    m_From = fieldText(r.from.data(), 36, r.page);
    m_rTo = fieldText(r.to.data(), 36, r.page);
    m_Subj = fieldText(r.subj.data(), 72, r.page);
    m_FromAddr = addrText(r.orig);
    m_rToAddr = addrText(r.dest);
    m_DateWritten = SquishDateToUnix(r.written);
    m_DateArrived = SquishDateToUnix(r.arrived);
    m_ReplayTo = qint32(r.replyTo);
    m_ReplayNext = qint32(r.replies[0]);
    m_ReplayNextS = repliesText(r.replies);
}

void sqBase::GetHeadesByNumForTree(qint32 n)
{
    if (!validRow(n))
        return;
    try {
        m_ReplayNextS.clear();
        const qint32 base = qint32(m_table[0].umsgid);
        const Row &r = m_table[size_t(n - 1)];
        m_From = fieldText(r.from.data(), 36, r.page);
        m_Subj = fieldText(r.subj.data(), 72, r.page);
        auto less = [](qint32 v, qint32 b) {
            const qint64 d = qint64(v) - qint64(b);
            if (d < INT32_MIN || d > INT32_MAX)
                throw VbError(VbErr::Overflow);
            return qint32(d);
        };
        m_ReplayTo = r.replyTo == 0 ? 0 : less(qint32(r.replyTo), base);
        m_ReplayNext = qint32(r.replies[0]);
        for (quint32 v : r.replies) {
            const qint32 d = less(qint32(v), base);
            if (d >= 0)
                m_ReplayNextS = QString::number(d) + QLatin1Char(' ') + m_ReplayNextS;
        }
    } catch (const VbError &e) {
        modErrors::ReportError(e.number, e.description, QStringLiteral("sqBase::GetHeadesByNumForTree"));
    }
}

void sqBase::GetMessageByNum(qint32 n, bool)
{
    beginTextRead();
    if (!validRow(n))
        return;
    m_failInfo.clear();
    try {
        AreaGuard area{openToRead(*this)};
        if (!area.h)
            raise(&m_failInfo, 999, QStringLiteral("OPENAREA_ALWAYS"));
        const quint32 at = currentNumber(area.h, n);
        if (at == 0)
            gone(&m_failInfo, n, 998, QStringLiteral("OPENMSG_READ"));
        MsgGuard msg{FmaOpenMsg(area.h, Fma::MsgRead, at, 0)};
        if (!msg.h)
            raise(&m_failInfo, 998, QStringLiteral("OPENMSG_READ"));
        quint32 len = 0, offset = 0, ctrlLen = 0;
        QByteArray text, ctrl;
        if (!FmaGetMsgTextLen(msg.h, &len) || !FmaReadMsg(msg.h, nullptr, &ctrl, &ctrlLen, &text, &len, &offset))
            raise(&m_failInfo, 998, QStringLiteral("OPENMSG_READ"));
        m_Message = withoutNul(CodePage::fromPage(text, CodePage::pageOfControlInfo(ctrl)));
        FmaMemFree(ctrl);
    } catch (const VbError &e) {
        m_textUnreadable = true;
        tellUnreadable(e.number, e.description, QStringLiteral("sqBase::GetMessageByNum"));
    }
}

// The control information of row n's message in the open area; raises when
// the message is gone or cannot be read.
QByteArray sqBase::controlInfoOf(quint32 area, qint32 n)
{
    const quint32 at = currentNumber(area, n);
    if (at == 0 && n > 0)
        gone(&m_failInfo, n, 999, QStringLiteral("OPENMSG_READ"));
    MsgGuard msg{at > 0 ? FmaOpenMsg(area, Fma::MsgRead, at, 0) : 0};
    if (!msg.h)
        raise(&m_failInfo, 999, QStringLiteral("OPENMSG_READ"));
    QByteArray ctrl;
    quint32 len = 0;
    if (!FmaGetMsgCtrlLen(msg.h, &len) || !FmaReadMsg(msg.h, nullptr, &ctrl, &len, nullptr, nullptr, nullptr))
        raise(&m_failInfo, 999, QStringLiteral("OPENMSG_READ"));
    const QByteArray info = ctrl;
    FmaMemFree(ctrl);
    return info;
}

QString sqBase::GetMessageKlugeByNum(qint32 msgNumber)
{
    m_failInfo.clear();
    try {
        AreaGuard area{openToRead(*this)};
        if (!area.h)
            raise(&m_failInfo, 999, QStringLiteral("OPENAREA_ALWAYS"));
        const QByteArray ctrl = controlInfoOf(area.h, msgNumber);
        const qsizetype nul = ctrl.indexOf('\0');
        const QString text = CodePage::fromCp1251(nul < 0 ? QByteArrayView(ctrl) : QByteArrayView(ctrl).first(nul));
        QString out;
        out.reserve(text.size() + 16);
        for (QChar c : text) {
            if (c == QChar(1))
                out += QStringLiteral("\r\n");
            out += c;
        }
        return out;
    } catch (const VbError &e) {
        tellUnreadable(e.number, e.description, QStringLiteral("sqBase::GetMessageKlugeByNum"));
        return QString();
    }
}

QString sqBase::controlValueByNum(qint32 n, QByteArrayView name, const QString &location)
{
    if (!validRow(n))
        return QString();
    m_failInfo.clear();
    try {
        AreaGuard area{openToRead(*this)};
        if (!area.h)
            raise(&m_failInfo, 999, QStringLiteral("OPENAREA_ALWAYS"));
        return CodePage::fromCp866(ControlValueOf(controlInfoOf(area.h, n), name));
    } catch (const VbError &e) {
        tellUnreadable(e.number, e.description, location);
        return QString();
    }
}

QString sqBase::MsgIdByNum(qint32 NumberMessage)
{
    return controlValueByNum(NumberMessage, "MSGID", QStringLiteral("sqBase::MsgIdByNum"));
}

QString sqBase::ReplyIdByNum(qint32 NumberMessage)
{
    return controlValueByNum(NumberMessage, "REPLY", QStringLiteral("sqBase::ReplyIdByNum"));
}

qint32 sqBase::GetMessageStatusByNum(qint32 n, qint32 Status)
{
    if (n < 1 || n > m_MessageCount || m_DBName.isEmpty())
        return 0;
    m_failInfo.clear();
    const bool ask = Status == -1;
    try {
        AreaGuard area{FmaOpenArea(m_DBName, Fma::DriverSquish, Fma::AreaOpenExisting, ask ? kOpenDbFlags : kMarkFlags,
                                   nullptr)};
        if (lockedByAnother(area.h)) {
            // Not written; the area is told of once while the lock lasts.
            BaseBusy::Met(*this);
            return 0;
        }
        if (!area.h)
            raise(&m_failInfo, 999, QStringLiteral("FmaOpenArea"));
        if (!ask)
            BaseBusy::Free(*this);
        // The mark goes to the row's message, wherever a purge has moved it.
        const quint32 at = currentNumber(area.h, n);
        if (at == 0) {
            if (ask)
                return 0;
            gone(&m_failInfo, n, 999, QStringLiteral("FmaOpenMsg"));
        }
        MsgGuard msg{FmaOpenMsg(area.h, ask ? Fma::MsgRead : Fma::MsgReadWrite, at, 0)};
        if (!msg.h && !ask && FmaGetLastError() == Fma::ErrReadOnly) {
            // A read-only base: the mark is not stored, told once per opening.
            BaseBusy::NotWritable(*this, FmaGetLastErrorText());
            return 0;
        }
        if (!msg.h)
            raise(&m_failInfo, 999, QStringLiteral("FmaOpenMsg"));
        std::unique_ptr<FmaMsg> loaded;
        if (!FmaLoadMsg(msg.h, &loaded, 0))
            return 0;
        FmaMsg copy = *loaded;
        FmaDestroyMsg(loaded);
        if (ask)
            return (copy.attr & Fma::FMA_READ) ? 1 : 0;
        if (!(copy.attr & Fma::FMA_READ)) {
            copy.attr |= Fma::FMA_READ;
            if (!FmaSaveMsg(msg.h, copy, 0, -1))
                raise(&m_failInfo, 999, QStringLiteral("FmaSaveMsg"));
            if (validRow(n))
                m_table[size_t(n - 1)].attr |= Fma::SQ_READ;
        }
        return 0;
    } catch (const VbError &e) {
        // A message that cannot be opened for its mark: the area is told of once.
        tellUnreadable(e.number, e.description, QStringLiteral("sqBase::GetMessageStatusByNum"));
        return 0;
    }
}

qint32 sqBase::GetLastReadMsgNum(qint32 msgNumber)
{
    m_failInfo.clear();
    if (msgNumber == 0 && m_MessageCount <= 0 && noBaseYet(m_DBName))
        return 0; // an area without its base yet has read nothing
    try {
        // The position is read without the lock when another program keeps
        // it, and then not written: the area is told of once while it lasts.
        AreaGuard area{msgNumber == 0 ? openToRead(*this)
                                      : FmaOpenArea(m_DBName, Fma::DriverSquish, Fma::AreaOpenExisting, kReadFlags, nullptr)};
        if (lockedByAnother(area.h)) {
            BaseBusy::Met(*this);
            return 0;
        }
        if (area.h && msgNumber != 0)
            BaseBusy::Free(*this);
        if (!area.h) {
            m_failInfo = FmaGetLastErrorText();
            if (msgNumber == 0)
                tellUnreadable(999, QStringLiteral("Open Area"), QStringLiteral("sqBase::GetLastReadMsgNum"));
            else
                modErrors::ReportError(999, QStringLiteral("Open Area"), QStringLiteral("sqBase::GetLastReadMsgNum"),
                                       m_failInfo);
            return -9999;
        }
        if (msgNumber == 0) {
            // The file keeps the UMSGID of the last message read.
            FmaLRInfo rec;
            if (!FmaGetLRInfo(area.h, 0, &rec))
                return -1;
            return rec.lastRead == 0 ? 0 : qint32(FmaUidToMsgn(area.h, rec.lastRead, false));
        }
        // The row's own UMSGID, even when a purge has moved or removed its
        // message since: reading maps it back to the message at or below it.
        quint32 uid = validRow(msgNumber) ? m_table[size_t(msgNumber - 1)].uid : 0;
        if (uid == 0 && msgNumber > 0)
            uid = FmaMsgnToUid(area.h, quint32(msgNumber));
        if (uid == 0)
            return -1;
        FmaLRInfo rec;
        rec.lastRead = rec.highRead = uid;
        if (!FmaSetLRInfo(area.h, 0, rec, 0)) {
            if (FmaGetLastError() == Fma::ErrReadOnly) {
                // Not stored, told once per opening; the caller says nothing more.
                BaseBusy::NotWritable(*this, FmaGetLastErrorText());
                return 0;
            }
            raise(&m_failInfo, 999, QStringLiteral("FmaSetLRInfo"));
        }
        return msgNumber;
    } catch (const VbError &e) {
        modErrors::ReportError(e.number, e.description, QStringLiteral("sqBase::GetLastReadMsgNum"), m_failInfo);
        return -1;
    }
}

qint32 sqBase::WriteMessage()
{
    if (m_FromAddr.isEmpty()) {
        ui::MsgBox(QStringLiteral("Адрес  отправителя не должен быть пустыми!"),
                   ui::vbOKOnly | ui::vbExclamation | ui::vbSystemModal, ui::appTitle());
        return -1;
    }
    if (m_From.isEmpty()) {
        ui::MsgBox(QStringLiteral("Имя отправителя не должно быть пустым!"),
                   ui::vbOKOnly | ui::vbExclamation | ui::vbSystemModal, ui::appTitle());
        return -1;
    }
    if (m_rTo.isEmpty()) {
        if (ui::MsgBox(QStringLiteral("Имя получателя не должно быть пустым! Продолжить?"), ui::vbYesNo | ui::vbQuestion,
                       ui::appTitle())
            != ui::vbYes)
            return -1;
        m_rTo = QStringLiteral("All");
    }
    m_failInfo.clear();
    try {
        AreaGuard area{FmaOpenArea(m_DBName, Fma::DriverSquish, Fma::AreaOpenAlways, kWriteFlags, nullptr)};
        // Another program kept the lock through every try: said as for JAM.
        if (lockedByAnother(area.h))
            throw VbError(VbErr::PathFileAccess, BaseBusy::Text());
        if (!area.h)
            raise(&m_failInfo, 999, QStringLiteral("Open Area"));
        BaseBusy::Free(*this);
        const qint32 high = FmaGetHighMsg(area.h);
        if (high < 0)
            raise(&m_failInfo, 999, QStringLiteral("OPENMSG_CREATE"));
        const quint32 number = quint32(high) + 1;
        MsgGuard created{FmaOpenMsg(area.h, Fma::MsgCreate, number, 0)};
        if (!created.h)
            raise(&m_failInfo, 999, QStringLiteral("OPENMSG_CREATE"));

        FmaMsg obj;
        obj.attr = SquishAttrToFma(quint32(m_MessageFlags));
        quint32 stamp = 0;
        if (m_KeepDates)
            stamp = FmaPackDttm(Mod_UnixTime::UnixToDateTime(m_DateWritten));
        else
            FmaGetLocalDttm(&stamp);
        QByteArray stampBytes(4, '\0');
        qToLittleEndian(stamp, stampBytes.data());
        // The name fields hold 35 and 71 bytes: cut between two characters.
        const CodePage::TextPage page = m_WritePage;
        const auto field = [page](const QString &t, qsizetype width) {
            return CodePage::leftWhole(CodePage::toPage(t, page), width - 1, page);
        };
        FmaAddFmp(obj, Fma::FMP_SENDERNAME, field(m_From, 36), -1);
        FmaAddFmp(obj, Fma::FMP_ORIGADDR, CodePage::toCp1251(m_FromAddr), -1);
        FmaAddFmp(obj, Fma::FMP_RECEVRNAME, field(m_rTo, 36), -1);
        FmaAddFmp(obj, Fma::FMP_DESTADDR, CodePage::toCp1251(m_rToAddr), -1);
        FmaAddFmp(obj, Fma::FMP_SUBJECT, field(m_Subj, 72), -1);
        FmaAddFmp(obj, Fma::FMP_DTTMWRITTEN, stampBytes, 4);
        if (m_KeepDates && m_DateArrived != 0) {
            QByteArray arrived(4, '\0');
            qToLittleEndian(FmaPackDttm(Mod_UnixTime::UnixToDateTime(m_DateArrived)), arrived.data());
            FmaAddFmp(obj, Fma::FMP_DTTMARRIVED, arrived, 4);
        }
        const QByteArray text = CodePage::toPage(WithLastLineEnd(m_Message), page);
        StringGuard copy;
        if (!FmaAllocString(&copy.addr, &text, -1))
            raise(&m_failInfo, 7, VbError::standardDescription(7));
        QByteArray addrBytes(4, '\0');
        qToLittleEndian(copy.addr, addrBytes.data());
        FmaAddFmp(obj, Fma::FMP_MESSAGETEXT, addrBytes, 4);

        if (!m_ReplyId.trimmed().isEmpty()) {
            FmaAddFmp(obj, Fma::FMP_REPLYID, CodePage::toCp866(m_ReplyId.trimmed()), -1);
        } else if (m_ReplayTo != 0) {
            // The replied message is the row's message, wherever a purge has moved it.
            const QByteArray msgid = MsgIdOf(controlInfoOf(area.h, m_ReplayTo));
            if (!msgid.isEmpty())
                FmaAddFmp(obj, Fma::FMP_REPLYID, msgid, -1);
        }
        FmaAddFmp(obj, Fma::FMP_PID, CodePage::toCp1251(ui::appTitle() + QStringLiteral(" betta5")), -1);
        FmaAddFmp(obj, Fma::FMP_CHRS, CodePage::chrsValue(page), -1);
        QString zoneName;
        FmaAddFmp(obj, Fma::FMP_TZUTC, TzutcText(Mod_UnixTime::GetTimeZoneBias(zoneName)).toLatin1(), -1);

        (void)FmaDumpMsg(obj);
        if (!FmaSaveMsg(created.h, obj, Fma::SaveAddMsgId, -1))
            raise(&m_failInfo, 999, QStringLiteral("FmaSaveMsg"));
        FmaCloseMsg(std::exchange(created.h, 0));

        // Read the new message back into its row.
        m_MessageCount = qint32(number);
        m_table.resize(number);
        MsgGuard back{FmaOpenMsg(area.h, Fma::MsgRead, number, 0)};
        SqMsgHeader h;
        if (back.h && FmaReadMsg(back.h, &h, nullptr, nullptr, nullptr, nullptr, nullptr)) {
            fillRow(m_table[number - 1], h);
            m_table[number - 1].uid = FmaMsgnToUid(area.h, number);
            m_table[number - 1].page = page;
        }
        return 0;
    } catch (const VbError &e) {
        modErrors::ReportError(e.number, e.description, QStringLiteral("sqBase::WriteMessage"), m_failInfo);
        return -1;
    }
}

void sqBase::tellUnreadable(qint32 number, const QString &description, const QString &location)
{
    BaseBusy::Unreadable(*this, [&] { modErrors::ReportError(number, description, location, m_failInfo); });
}

CodePage::TextPage sqBase::PageByNum(qint32 NumberMessage) const
{
    return validRow(NumberMessage) ? m_table[size_t(NumberMessage - 1)].page : CodePage::TextPage::Cp866;
}

QString sqBase::MessageKeyByNum(qint32 NumberMessage) const
{
    if (!validRow(NumberMessage) || m_table[size_t(NumberMessage - 1)].uid == 0)
        return QString();
    return QString::number(m_table[size_t(NumberMessage - 1)].uid);
}

qint32 sqBase::PositionOfKey(const QString &key) const
{
    bool ok = false;
    const quint32 uid = key.toUInt(&ok);
    if (!ok || uid == 0)
        return 0;
    for (qint32 n = 1; validRow(n); ++n)
        if (m_table[size_t(n - 1)].uid == uid)
            return n;
    return 0;
}
