#include "jamBase.h"

#include "BaseBusy.h"
#include "BaseLock.h"
#include "CodePage.h"
#include "LastLineEnd.h"
#include "MemoryPages.h"
#include "MessageDump.h"
#include "Mod_UnixTime.h"
#include "MsgIdSerial.h"
#include "PathResolve.h"
#include "PosixFile.h"
#include "SettingsKeys.h"
#include "Ui.h"
#include "VbError.h"
#include "clsCRC32.h"
#include "modCommon.h"
#include "modErrors.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTime>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <initializer_list>
#include <map>
#include <new>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::function<void()> &yieldHook()
{
    static std::function<void()> hook = [] { QCoreApplication::processEvents(); };
    return hook;
}

void yieldNow()
{
    if (yieldHook())
        yieldHook()();
}

struct BusyGuard {
    bool &flag;
    explicit BusyGuard(bool &f) : flag(f) { flag = true; }
    ~BusyGuard() { flag = false; }
};

const QString kPathNotFound = QStringLiteral("Ошибка!\r\nПуть к JAM области не найден!");
const QString kDeletedMark = QStringLiteral("[DEL] ");
const QString kDeletedTail = QStringLiteral(" [DEL]");

void showPathNotFound(const QString &location)
{
    ui::MsgBox(kPathNotFound, ui::vbOKOnly | ui::vbCritical | ui::vbSystemModal,
               ui::appTitle() + QStringLiteral(" - ") + location);
}

bool folderMissing(const QString &resolvedPath)
{
    return !QFileInfo(resolvedPath).dir().exists();
}

QString sysText(int err) { return QString::fromLocal8Bit(std::strerror(err)); }

// A file the base cannot be written through: a read-only folder or file system.
bool cannotWrite(int err) { return err == EROFS || err == EACCES || err == EPERM; }

// A read mark's or last-read's file could not be opened for writing (cannotWrite).
struct ReadOnlyBase {
    QString reason;
};

QString readOnlyReason(int err, const QString &path)
{
    return QFileInfo(path).fileName() + QStringLiteral(": ") + sysText(err);
}

// A failed file call as a run-time error: 76 when the folder is missing.
[[noreturn]] void throwFileError(int err, const QString &path)
{
    if (err == ENOENT && folderMissing(path))
        throw VbError(VbErr::PathNotFound);
    qint32 n = VbErr::PathFileAccess;
    if (err == ENOENT)
        n = VbErr::FileNotFound;
    else if (err == ENOSPC)
        n = 61;
    else if (err == EACCES || err == EPERM)
        n = 70;
    throw VbError(n, VbError::standardDescription(n) + QStringLiteral(": ") + QFileInfo(path).fileName()
                         + QStringLiteral(" (") + sysText(err) + QLatin1Char(')'));
}

// Reads `len` bytes at `off`, or throws the file's error.
QByteArray readOrThrow(PosixFile &f, qint64 off, qint64 len, const QString &path)
{
    bool ok = false;
    QByteArray bytes = f.readAt(off, len, &ok);
    if (!ok)
        throwFileError(f.error(), path);
    return bytes;
}

// Every write holds the base's lock; without it the write does not start.
void requireLock(const BaseLock &lock, const MessageBase &base)
{
    if (!lock.locked())
        throw VbError(VbErr::PathFileAccess, BaseBusy::Text());
    BaseBusy::Free(base);
}

[[noreturn]] void throwDamaged(const QString &what)
{
    throw VbError(VbErr::SubscriptOutOfRange,
                  VbError::standardDescription(VbErr::SubscriptOutOfRange) + QStringLiteral(" (damaged base: ") + what
                      + QLatin1Char(')'));
}

// A base header without "JAM" and NUL: the base is damaged, not empty; a
// file not named .jhr is no JAM base at all (another kind's base, say).
[[noreturn]] void throwNoSignature(const QString &jhrPath)
{
    if (!jhrPath.endsWith(QLatin1String(".jhr"), Qt::CaseInsensitive))
        throw VbError(VbErr::SubscriptOutOfRange, VbError::standardDescription(VbErr::SubscriptOutOfRange)
                                                      + QStringLiteral(" (not a JAM base: ") + jhrPath + QLatin1Char(')'));
    throwDamaged(jhrPath + QStringLiteral(" has no JAM signature"));
}

// A .jhr without a base header is a new base only while its index and its
// texts are empty too (a first save stopped before its first write left it);
// an index or texts beside it mean its headers are gone: damaged.
void refuseHeadlessBase(const QString &jhrPath, std::initializer_list<QString> companions)
{
    for (const QString &path : companions) {
        struct stat st {};
        if (::stat(QFile::encodeName(path).constData(), &st) != 0) {
            if (errno == ENOENT)
                continue;
            throwFileError(errno, path);
        }
        if (st.st_size > 0)
            throwDamaged(jhrPath + QStringLiteral(" holds no headers, but ") + QFileInfo(path).fileName()
                         + QStringLiteral(" holds %1 bytes").arg(qint64(st.st_size)));
    }
}

// The messages of the first `records` index records (8 bytes each, from
// `index`) that are live: the record leads to a header that lies whole in the
// .jhr, is signed and is not marked deleted. Record `skip` is not counted.
// Throws what fails to read.
qint64 countLiveHeaders(PosixFile &jhr, const QString &jhrPath, QByteArrayView index, qint64 records, qint64 skip = -1)
{
    const qint64 jhrSize = jhr.size();
    if (jhrSize < 0)
        throwFileError(jhr.error(), jhrPath);
    qint64 live = 0;
    for (qint64 i = 0; i < records; ++i) {
        ByteReader r(index.sliced(qsizetype(i * JamIndexRecord::Size), JamIndexRecord::Size));
        const JamIndexRecord x = JamIndexRecord::read(r);
        const qint64 off = x.HeaderOffset;
        if (i == skip || !x.live() || off < JamBaseHeader::Size || off > jhrSize - JamMessageHeader::Size)
            continue;
        const QByteArray bytes = readOrThrow(jhr, off, JamMessageHeader::Size, jhrPath);
        ByteReader hr(bytes);
        const JamMessageHeader h = JamMessageHeader::read(hr);
        if (hr.ok() && h.signatureOk() && !(h.Attribute & Jam::MsgDeleted))
            ++live;
    }
    return live;
}

QByteArray headerBytes(const JamMessageHeader &h)
{
    ByteWriter w;
    h.write(w);
    return w.data();
}

QByteArray baseHeaderBytes(const JamBaseHeader &h)
{
    ByteWriter w;
    h.write(w);
    return w.data();
}

JamBaseHeader defaultBaseHeader()
{
    JamBaseHeader h;
    h.DateCreated = quint32(qint32(Mod_UnixTime::SecondsSince1970()));
    h.BaseMsgNum = 1;
    // No password: the JAM CRC of an empty text, as message headers carry it.
    h.PasswordCRC = 0xFFFFFFFF;
    return h;
}

// CRC of the user's name as the last-read records carry it.
quint32 userNameCrc()
{
    return JamCrc(CodePage::toCp866(Settings::Get(Settings::UserName0)));
}

QString hex(quint32 v) { return DumpHex(qint64(v), 4); }

// Serials of MSGIDs: the second count, raised past the last one used (also in
// earlier runs), so that messages written within one second (multi-area mail)
// get different serials.
qint64 nextSerialTime()
{
    return MsgIdSerial::next(JoinPath(modCommon::UserDataDir(), QStringLiteral("jam.msgid")), Mod_UnixTime::SecondsSince1970());
}

QString serialFor(const QString &addr, qint64 n)
{
    static const clsCRC32 crc;
    const QString input = (addr + QString::number(qint32(n))).toLower();
    return QString::number(quint32(crc.GetStringCRC32(input)), 16);
}

// Writes the subfields of a header's subfield area as the list image keeps
// them: the kinds the lists read (sender, addressee, subject, MSGID, a REPLYTO
// line, a CHRS line naming a page other than CP866) with their data, every
// other one with its kind and no data. A length
// past the area takes the rest of it; bytes too few for a subfield head end
// the area. Never more bytes than the area's; returns the count written.
// `chrsKept` is set when a CHRS line was kept.
qsizetype writeListSubfields(QByteArrayView area, char *out, bool &chrsKept)
{
    const char *p = area.data();
    const char *const end = p + area.size();
    char *o = out;
    while (end - p >= JamSubfield::HeadSize) {
        const quint16 lo = qFromLittleEndian<quint16>(p);
        const quint32 len = qFromLittleEndian<quint32>(p + 4);
        std::memcpy(o, p, 4); // kind and high kind
        p += JamSubfield::HeadSize;
        const qsizetype n = qint64(len) <= end - p ? qsizetype(len) : qsizetype(end - p);
        const bool chrs = lo == Jam::Kludge && CodePage::pageOfChrsLine(QByteArrayView(p, n)) != CodePage::TextPage::Cp866;
        chrsKept = chrsKept || chrs;
        const bool keep = lo == Jam::SenderName || lo == Jam::ReceiverName || lo == Jam::Subject || lo == Jam::MsgId || chrs
                          || (lo == Jam::Kludge && std::string_view(p, size_t(n)).find("REPLYTO") != std::string_view::npos);
        qToLittleEndian<quint32>(keep ? quint32(n) : 0, o + 4);
        o += JamSubfield::HeadSize;
        if (keep) {
            std::memcpy(o, p, size_t(n));
            o += n;
        }
        p += n;
    }
    return o - out;
}

// Appends an area's list subfields to the image, which holds `used` bytes.
void appendListSubfields(QByteArrayView area, QByteArray &image, qsizetype &used, qsizetype &populated, bool &chrsKept)
{
    if (image.size() - used < area.size()) {
        image.resize(std::max<qsizetype>(used + area.size(), std::max<qsizetype>(image.size() * 2, 64 * 1024)));
        populated = used;
    }
    if (populated - used < area.size()) {
        // A megabyte at a time, as the image fills.
        const qsizetype end = std::min<qsizetype>(image.size(), std::max<qsizetype>(used + area.size(), populated + (1 << 20)));
        populatePages(image.constData() + populated, end - populated);
        populated = end;
    }
    used += writeListSubfields(area, image.data() + used, chrsKept);
}

// The end of the texts a base's headers point at, as an opening or a write
// here last found it, beside what the .jhr and .jdx and the base header's
// change count were then. A write that finds them as they were reads no
// header again; any change (a tosser's scan, a pack, a read mark, our own
// write) shows in a file's size, times or inode or in the count, and the
// headers are read anew.
struct FilesSeen {
    dev_t dev = 0;
    ino_t ino = 0;
    qint64 size = -1;
    qint64 mtimeNs = 0, ctimeNs = 0;
    bool operator==(const FilesSeen &) const = default;
};

FilesSeen seenIn(const struct stat &st)
{
    return {st.st_dev, st.st_ino, qint64(st.st_size), qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec,
            qint64(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec};
}

FilesSeen seenOf(int fd)
{
    struct stat st {};
    return ::fstat(fd, &st) == 0 ? seenIn(st) : FilesSeen{};
}

struct TextsEndMemo {
    FilesSeen jhr, jdx;
    quint32 modCounter = 0; // the base header's count of changes
    qint64 slot = 0; // records [0, slot) counted
    qint64 end = 0;
};

std::map<QString, TextsEndMemo> &textsEndMemos()
{
    static std::map<QString, TextsEndMemo> memos; // by resolved .jhr path
    return memos;
}

FilesSeen seenOfPath(const QString &path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? seenIn(st) : FilesSeen{};
}
} // namespace

jamBase::~jamBase() = default;

void jamBase::setYieldHook(std::function<void()> hook) { yieldHook() = std::move(hook); }

QString jamBase::companionName(const QString &ext) const
{
    const qsizetype idx = m_DBName.indexOf(QLatin1String(".jhr"));
    if (idx < 0)
        return ext;
    return m_DBName.left(idx + 1) + ext;
}

const JamHeaderEntry *jamBase::entry(qint32 n) const
{
    if (n < 1 || n > m_MessageCount || qsizetype(n) > qsizetype(m_table.size()))
        return nullptr;
    return &m_table[size_t(n - 1)];
}

void jamBase::resetTable()
{
    m_table.clear();
    m_posOfRecord.clear();
    m_image.clear();
    m_anyChrs = false;
    m_MessageCount = 0;
    m_skippedRecords = 0;
    m_textsEnd = -1;
}

bool jamBase::textsMissing() const
{
    if (m_textsEnd < 0) {
        qint64 end = 0;
        for (const JamHeaderEntry &e : m_table)
            if (e.TxtLen > 0)
                end = std::max(end, qint64(e.Offset) + e.TxtLen);
        m_textsEnd = end;
    }
    if (m_textsEnd == 0)
        return false;
    struct stat st {};
    if (::stat(QFile::encodeName(ResolvePath(companionName(QStringLiteral("jdt")))).constData(), &st) != 0) {
        if (errno != ENOENT && errno != ENOTDIR)
            return false;
        // The texts alone are gone; a base gone whole is the writer's to report.
        struct stat jhr {};
        return ::stat(QFile::encodeName(ResolvePath(m_DBName)).constData(), &jhr) == 0;
    }
    return qint64(st.st_size) < m_textsEnd;
}

// ---------------------------------------------------------------- opening

qint32 jamBase::MessageCountByEcho(const QString &Echo)
{
    PosixFile f;
    if (!f.open(ResolvePath(Echo), PosixFile::ReadOnly))
        return 0;
    bool ok = false;
    const QByteArray b = f.readAt(12, 4, &ok);
    if (!ok) {
        modErrors::ShowSystemError(f.error(), QStringLiteral("jamBase::MessageCountByEcho"));
        return 0;
    }
    if (b.size() < 4)
        return 0; // a short file is no base yet; reading writes nothing
    ByteReader r(b);
    const qint32 v = r.i32();
    return v > 0 ? v : 0;
}

void jamBase::CreateDefaultBase(const QString &path)
{
    PosixFile f;
    const QString resolved = ResolvePath(path);
    if (!f.open(resolved, PosixFile::ReadWriteCreate) || !f.writeAt(0, baseHeaderBytes(defaultBaseHeader())))
        modErrors::ReportError(VbErr::PathFileAccess, VbError::standardDescription(VbErr::PathFileAccess) + QStringLiteral(" (")
                                   + sysText(f.error()) + QLatin1Char(')'),
                               QStringLiteral("jamBase::CreateDefaultBase"));
}

void jamBase::OpenDB()
{
    if (m_busy) {
        // A call made during our own yield: the read under way is followed by
        // another. The table stays the one the caller's rows were made from,
        // unless it is another base's.
        if (m_tableBase != m_DBName) {
            resetTable();
            BaseBusy::Opened(*this);
        }
        m_readAgain = true;
        return;
    }
    BusyGuard busy(m_busy);
    BaseBusy::Opened(*this);
    do {
        m_readAgain = false;
        readTable();
    } while (m_readAgain);
}

void jamBase::readTable()
{
    m_noBaseFiles = false;
    const QString name = m_DBName;
    // The table emptied, as read from this base.
    const auto emptied = [this, &name] {
        resetTable();
        m_tableBase = name;
    };
    const QString location = QStringLiteral("jamBase::OpenDB");
    const QString jhrPath = ResolvePath(m_DBName);
    const QString jdxPath = ResolvePath(companionName(QStringLiteral("jdx")));

    QByteArray baseBytes, index;
    // The files as they were before anything was read from them: the end of
    // the texts found here is remembered for them (see TextsEndMemo).
    FilesSeen jdxSeen, jhrSeen;
    // While the base is read (it yields), the table read last from it stays:
    // the lists made from it and a delete at a yield find their messages.
    if (m_tableBase != name)
        resetTable();
    // The index is read before the headers: writers add a header before its
    // index record, so every record read points into the .jhr read after it.
    PosixFile jhr;
    qint64 jhrSize = 0;
    try {
        PosixFile jdx;
        const bool jdxOpen = jdx.open(jdxPath, PosixFile::ReadOnly);
        if (jdxOpen)
            jdxSeen = seenOf(jdx.fd());
        if (jdxOpen && !jdx.readAll(index)) {
            modErrors::ShowSystemError(jdx.error(), location);
            resetTable();
            return;
        }
        jdx.close();
        yieldNow();
        if (!jhr.open(jhrPath, PosixFile::ReadOnly)) {
            // An area whose base does not exist yet opens empty and nothing is
            // created (the caller tells the user); a base with some of its
            // files is reported.
            if (jhr.error() == ENOENT && !jdxOpen
                && NoneOfFilesExists({jdxPath, ResolvePath(companionName(QStringLiteral("jdt"))),
                                      ResolvePath(companionName(QStringLiteral("jlr")))})) {
                emptied();
                m_noBaseFiles = true;
                return;
            }
            if (jhr.error() != 0)
                modErrors::ShowSystemError(jhr.error(), location);
            else
                ui::MsgBox(QStringLiteral("Ошибка совместного доступа к базе."), ui::vbOKOnly | ui::vbExclamation);
            resetTable();
            return;
        }
        jhrSeen = seenOf(jhr.fd());
        jhrSize = jhr.size();
        // Read without the lock; a search names an area another program holds.
        if (BaseLock::heldByAnother(jhr.fd()))
            BaseBusy::ReadWithoutLock(*this);
        else
            BaseBusy::Free(*this);
        if (jhrSize > qint64(0xFFFFFFFFu))
            throwDamaged(QStringLiteral(".jhr larger than 4 GB"));
        bool read = false;
        baseBytes = jhr.readAt(0, JamBaseHeader::Size, &read);
        if (!read || jhrSize < 0) {
            modErrors::ShowSystemError(jhr.error(), location);
            resetTable();
            return;
        }
        if (jhrSize == 0) {
            // Created, its base header not yet written (a writer stopped
            // there): no message yet, and the next save writes the header.
            // With an index or texts beside it, the headers are gone.
            emptied();
            refuseHeadlessBase(jhrPath, {jdxPath, ResolvePath(companionName(QStringLiteral("jdt")))});
            return;
        }
        if (baseBytes.size() < JamBaseHeader::Size) {
            emptied();
            if (!jhrPath.endsWith(QLatin1String(".jhr"), Qt::CaseInsensitive))
                throwNoSignature(jhrPath); // another kind's file, not a damaged base
            throwDamaged(QStringLiteral(".jhr shorter than its base header"));
        }
        {
            ByteReader sr(baseBytes);
            if (!JamBaseHeader::read(sr).signatureOk()) {
                emptied();
                throwNoSignature(jhrPath);
            }
        }
        if (!jdxOpen) {
            emptied();
            // A base that holds no header yet may lack its index.
            if (jhrSize > JamBaseHeader::Size)
                modErrors::ShowSystemError(jdx.error(), location);
            return;
        }
    } catch (const VbError &e) {
        resetTable();
        modErrors::ReportError(e.number, e.description, location);
        return;
    } catch (const std::bad_alloc &) {
        resetTable();
        modErrors::ReportError(VbErr::OutOfMemory, VbError::standardDescription(VbErr::OutOfMemory), location);
        return;
    }
    yieldNow();

    ByteReader hr(baseBytes);
    const JamBaseHeader bh = JamBaseHeader::read(hr);

    std::vector<JamHeaderEntry> table;
    std::vector<qint32> posOfRecord;
    QByteArray image;
    int damaged = 0, skipped = 0;
    bool anyChrs = false;
    qint64 textsEnd = 0, slot = 0; // of the headers of records [0, slot), the records after it cleared
    // A record that needs bytes past the end of the .jhr as measured, but
    // inside it as it is now, was written by a tosser after we looked (with
    // the index first): not yet there for this table. Past the real end of the
    // file the base is damaged.
    qint64 size = jhrSize;
    qint64 jhrNow = -2;
    const auto grownToCover = [&](qint64 end) {
        if (jhrNow == -2)
            jhrNow = jhr.size();
        return jhrNow >= 0 && end <= jhrNow;
    };
    try {
        const qsizetype records = index.size() / JamIndexRecord::Size;
        if (index.size() % JamIndexRecord::Size != 0)
            ++damaged;
        // The headers in the order of the file, read through a window that
        // moves forwards: tossers write them in index order, and then no sort
        // is needed.
        std::vector<std::pair<quint32, qint32>> order; // header offset, index record
        order.reserve(size_t(records));
        bool sorted = true;
        for (qsizetype k = 0; k < records; ++k) {
            const quint32 g = qFromLittleEndian<quint32>(index.constData() + k * JamIndexRecord::Size + 4);
            if (g == 0 || g == 0xFFFFFFFFu)
                continue; // no header: a deleted or never written message
            if (qint64(g) < JamBaseHeader::Size) {
                ++damaged, ++skipped;
                continue;
            }
            sorted = sorted && (order.empty() || order.back().first <= g);
            order.emplace_back(g, qint32(k));
        }
        if (!sorted)
            std::stable_sort(order.begin(), order.end(), [](const auto &x, const auto &y) { return x.first < y.first; });
        table.reserve(order.size() + 256); // room for the messages written while open
        // Pages of the image that stay unused are never touched.
        image.resize(qsizetype(std::min<qint64>(size, qint64(order.size()) * 256)));
        qsizetype used = 0, populated = 0;
        populatePages(table.data(), qint64(order.size() * sizeof(JamHeaderEntry)));
        posOfRecord.assign(size_t(records), 0);

        constexpr qint64 kWindow = 1 << 20;
        QByteArray win;
        qint64 winStart = 0;
        // True when [off, off + len) is in the window, reading it when it is not.
        const auto cover = [&](qint64 off, qint64 len) {
            if (off >= winStart && off - winStart <= win.size() && len <= win.size() - (off - winStart))
                return true;
            win.resize(qsizetype(std::min(std::max(len, kWindow), size - off)));
            qsizetype got = 0;
            while (got < win.size()) {
                const ssize_t n = ::pread(jhr.fd(), win.data() + got, size_t(win.size() - got), off_t(off + got));
                if (n < 0 && errno == EINTR)
                    continue;
                if (n < 0)
                    throwFileError(errno, jhrPath);
                if (n == 0)
                    break;
                got += n;
            }
            win.resize(got);
            winStart = off;
            if (win.size() < std::min(len, size - off))
                size = off + win.size(); // the file got shorter while we read it
            return len <= win.size();
        };
        for (const auto &[g, k] : order) {
            if (qint64(g) > size || JamMessageHeader::Size > size - qint64(g) || !cover(g, JamMessageHeader::Size)) {
                if (!grownToCover(qint64(g) + JamMessageHeader::Size))
                    ++damaged, ++skipped;
                continue;
            }
            const char *h = win.constData() + (qint64(g) - winStart);
            const auto up = [](char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; };
            if (up(h[0]) != 'J' || up(h[1]) != 'A' || up(h[2]) != 'M' || h[3] != '\0') {
                ++damaged, ++skipped;
                continue;
            }
            const auto at = [h](int pos) { return qFromLittleEndian<quint32>(h + pos); };
            if (at(64) > 0)
                textsEnd = std::max(textsEnd, qint64(at(60)) + at(64));
            slot = std::max(slot, qint64(k) + 1);
            JamHeaderEntry e;
            e.SubfieldLen = at(8);
            e.SubfieldOffset = qint64(g) + JamMessageHeader::Size;
            e.IndexRecord = k;
            // Links as stored for now; positions once every record is placed.
            e.ReplyToPos = qint32(at(24));
            e.Reply1stPos = qint32(at(28));
            e.ReplyNextPos = qint32(at(32));
            e.DateWritten = qint32(at(36));
            e.DateProcessed = qint32(at(44));
            e.MessageNumber = at(48);
            e.Attribute = at(52);
            e.Offset = at(60);
            e.TxtLen = at(64);
            qint64 len = e.SubfieldLen;
            const qint64 avail = size - e.SubfieldOffset;
            if (len > avail) {
                if (grownToCover(e.SubfieldOffset + len))
                    continue;
                ++damaged; // subfields run past the end of the file: keep what is there
                len = avail;
            }
            if (!cover(g, JamMessageHeader::Size + len)) {
                ++damaged;
                len = std::max<qint64>(0, winStart + win.size() - e.SubfieldOffset);
            }
            e.ImageOffset = used;
            appendListSubfields(QByteArrayView(win).sliced(qsizetype(e.SubfieldOffset - winStart), qsizetype(len)), image, used,
                                populated, anyChrs);
            e.ImageLength = quint32(used - e.ImageOffset);
            table.push_back(e);
            if (table.size() % 1000 == 0)
                yieldNow();
        }
        win = QByteArray();
        if (!sorted)
            std::sort(table.begin(), table.end(), [](const auto &x, const auto &y) { return x.IndexRecord < y.IndexRecord; });
        for (size_t i = 0; i < table.size(); ++i)
            posOfRecord[size_t(table[i].IndexRecord)] = qint32(i + 1);
        // Links hold message numbers (BaseMsgNum + index record); turn them into positions.
        const auto toPos = [&](qint32 stored) -> qint32 {
            const quint32 number = quint32(stored);
            if (number == 0)
                return 0;
            const qint64 k = qint64(number) - qint64(bh.BaseMsgNum);
            return k >= 0 && k < qint64(posOfRecord.size()) ? posOfRecord[size_t(k)] : 0;
        };
        for (JamHeaderEntry &e : table) {
            e.ReplyToPos = toPos(e.ReplyToPos);
            e.Reply1stPos = toPos(e.Reply1stPos);
            e.ReplyNextPos = toPos(e.ReplyNextPos);
        }
        image.resize(used);
        image.squeeze();
    } catch (const VbError &e) {
        emptied();
        m_baseMsgNum = bh.BaseMsgNum;
        modErrors::ReportError(e.number, e.description, location);
        return;
    } catch (const std::bad_alloc &) {
        emptied();
        m_baseMsgNum = bh.BaseMsgNum;
        modErrors::ReportError(VbErr::OutOfMemory, VbError::standardDescription(VbErr::OutOfMemory), location);
        return;
    }
    // Every header of the index read whole, and neither file changed while
    // read: a write here finds where the old texts end without reading them again.
    if (damaged == 0 && jhrNow == -2 && size == jhrSize && jhrSeen.size == jhrSize && seenOf(jhr.fd()) == jhrSeen
        && jdxSeen.size >= 0 && seenOfPath(jdxPath) == jdxSeen)
        textsEndMemos()[jhrPath] = {jhrSeen, jdxSeen, bh.ModCounter, slot, textsEnd};
    jhr.close();
    // Written through this object or opened again while it yielded: this
    // read is already old, the next one takes the table's place.
    if (m_readAgain || m_DBName != name)
        return;
    m_baseMsgNum = bh.BaseMsgNum;
    m_tableBase = name;
    // A base that counts no message is empty, unless its index leads to a
    // message not marked deleted (a save stopped before its last write of the
    // base header): then it shows what the index holds.
    if (bh.ActiveMsgs < 1
        && std::none_of(table.begin(), table.end(), [](const JamHeaderEntry &e) { return !(e.Attribute & Jam::MsgDeleted); })) {
        resetTable();
        return;
    }
    m_table = std::move(table);
    m_posOfRecord = std::move(posOfRecord);
    m_image = std::move(image);
    m_anyChrs = anyChrs;
    m_MessageCount = qint32(m_table.size());
    m_skippedRecords = skipped;
    m_textsEnd = -1;
    if (damaged > 0)
        modErrors::ReportError(VbErr::SubscriptOutOfRange,
                               VbError::standardDescription(VbErr::SubscriptOutOfRange)
                                   + QStringLiteral(" (damaged base: %1 index records or headers skipped or cut)").arg(damaged),
                               location);
}

void jamBase::OpenDBForKey(const QString &key)
{
    BaseBusy::Opened(*this);
    m_noBaseFiles = false;
    resetTable();
    bool ok = false;
    const qint64 number = key.toLongLong(&ok);
    PosixFile jhr, jdx;
    if (!ok || !jhr.open(ResolvePath(m_DBName), PosixFile::ReadOnly)
        || !jdx.open(ResolvePath(companionName(QStringLiteral("jdx"))), PosixFile::ReadOnly)) {
        OpenDB();
        return;
    }
    const qint64 jhrSize = jhr.size();
    const QByteArray baseBytes = jhr.readAt(0, JamBaseHeader::Size);
    ByteReader br(baseBytes);
    const JamBaseHeader bh = JamBaseHeader::read(br);
    const qint64 k = number - qint64(bh.BaseMsgNum);
    const QByteArray rec = br.ok() && bh.signatureOk() && k >= 0 ? jdx.readAt(k * 8, 8) : QByteArray();
    ByteReader rr(rec);
    const JamIndexRecord x = JamIndexRecord::read(rr);
    const qint64 g = x.HeaderOffset;
    const QByteArray raw = rr.ok() && rec.size() == 8 && x.live() && g >= JamBaseHeader::Size
                                   && g <= jhrSize - JamMessageHeader::Size
                               ? jhr.readAt(g, JamMessageHeader::Size)
                               : QByteArray();
    ByteReader hr(raw);
    const JamMessageHeader h = JamMessageHeader::read(hr);
    const qint64 subOff = g + JamMessageHeader::Size;
    const bool headerOk = raw.size() == JamMessageHeader::Size && hr.ok() && h.signatureOk()
                          && qint64(h.MessageNumber) == number && qint64(h.SubfieldLen) <= jhrSize - subOff;
    const QByteArray subs = headerOk ? jhr.readAt(subOff, h.SubfieldLen) : QByteArray();
    if (!headerOk || subs.size() != qsizetype(h.SubfieldLen)) {
        OpenDB();
        return;
    }
    JamHeaderEntry e;
    e.SubfieldLen = h.SubfieldLen;
    e.SubfieldOffset = subOff;
    e.IndexRecord = qint32(k);
    e.DateWritten = h.DateWritten;
    e.DateProcessed = h.DateProcessed;
    e.MessageNumber = h.MessageNumber;
    e.Attribute = h.Attribute;
    e.Offset = h.Offset;
    e.TxtLen = h.TxtLen;
    QByteArray image;
    qsizetype used = 0, populated = 0;
    bool anyChrs = false;
    appendListSubfields(QByteArrayView(subs), image, used, populated, anyChrs);
    image.resize(used);
    e.ImageOffset = 0;
    e.ImageLength = quint32(used);
    m_baseMsgNum = bh.BaseMsgNum;
    m_tableBase = m_DBName;
    m_table = {e};
    m_posOfRecord.assign(size_t(k + 1), 0);
    m_posOfRecord[size_t(k)] = 1;
    m_image = std::move(image);
    m_anyChrs = anyChrs;
    m_MessageCount = 1;
}

// ---------------------------------------------------------------- reading

void jamBase::parseSubViews(QByteArrayView area, std::vector<SubView> &out)
{
    out.clear();
    ByteReader r(area);
    while (r.remaining() >= JamSubfield::HeadSize) {
        const quint16 lo = r.u16();
        r.u16();
        const quint32 len = r.u32();
        // A length past the subfield area takes the rest of it.
        const qsizetype n = qint64(len) <= r.remaining() ? qsizetype(len) : r.remaining();
        out.push_back({lo, r.bytes(n)});
    }
}

const std::vector<jamBase::SubView> &jamBase::listSubViews(const JamHeaderEntry &e) const
{
    if (e.ImageOffset < 0 || e.ImageOffset > m_image.size() || e.ImageLength > m_image.size() - e.ImageOffset)
        m_subs.clear();
    else
        parseSubViews(QByteArrayView(m_image).sliced(qsizetype(e.ImageOffset), qsizetype(e.ImageLength)), m_subs);
    return m_subs;
}

QByteArray jamBase::storedSubfieldArea(const JamHeaderEntry &e) const
{
    PosixFile jhr;
    if (e.SubfieldOffset >= JamBaseHeader::Size + JamMessageHeader::Size
        && jhr.open(ResolvePath(m_DBName), PosixFile::ReadOnly)) {
        bool ok = false;
        const QByteArray bytes = jhr.readAt(e.SubfieldOffset - JamMessageHeader::Size,
                                            JamMessageHeader::Size + qint64(e.SubfieldLen), &ok);
        ByteReader r(bytes);
        const JamMessageHeader h = JamMessageHeader::read(r);
        // Still the header the table was made from (a packed base moves them).
        if (ok && r.ok() && h.signatureOk() && h.MessageNumber == e.MessageNumber && h.SubfieldLen == e.SubfieldLen)
            return bytes.sliced(JamMessageHeader::Size);
    }
    if (e.ImageOffset < 0 || e.ImageOffset > m_image.size() || e.ImageLength > m_image.size() - e.ImageOffset)
        return QByteArray();
    return m_image.sliced(qsizetype(e.ImageOffset), qsizetype(e.ImageLength));
}

QList<JamSubfield> jamBase::subfields(qint32 n) const
{
    QList<JamSubfield> out;
    if (const JamHeaderEntry *e = entry(n)) {
        const QByteArray area = storedSubfieldArea(*e);
        std::vector<SubView> subs;
        parseSubViews(area, subs);
        for (const SubView &s : subs)
            out.append({s.LoID, 0, s.Data.toByteArray()});
    }
    return out;
}

CodePage::TextPage jamBase::pageOf(const std::vector<SubView> &subs) const
{
    // Most bases hold no message in another page.
    if (!m_anyChrs)
        return CodePage::TextPage::Cp866;
    // The image keeps data only of the kludges the lists read: few to look at.
    for (const SubView &s : subs)
        if (s.LoID == Jam::Kludge && !s.Data.isEmpty())
            if (const CodePage::TextPage p = CodePage::pageOfChrsLine(s.Data); p != CodePage::TextPage::Cp866)
                return p;
    return CodePage::TextPage::Cp866;
}

QString jamBase::subText(const JamHeaderEntry &e, const SubView &s, CodePage::TextPage page) const
{
    QString t = CodePage::fromPage(s.Data, page);
    if (s.LoID == Jam::Subject && (e.Attribute & Jam::MsgDeleted))
        t = kDeletedMark + t + kDeletedTail;
    return t;
}

void jamBase::applyMsgIdRule(QByteArrayView t)
{
    m_FromAddr.clear();
    const qsizetype at = t.indexOf('@');
    if (at >= 0) {
        m_FromAddr = CodePage::fromCp866(t.first(at));
        return;
    }
    const qsizetype slash = t.indexOf('/');
    if (slash < 0)
        return;
    const qsizetype blank = t.indexOf(' ', slash);
    if (blank >= 0)
        m_FromAddr = CodePage::fromCp866(t.first(blank));
}

// "REPLYTO 2:5020/1.2 UUCP": the first word after REPLYTO that holds ":" or "/".
void jamBase::applyReplyToRule(const QString &t)
{
    const qsizetype p = t.indexOf(QLatin1String("REPLYTO"));
    if (p < 0 || !m_FromAddr.isEmpty())
        return;
    const QStringList words = t.mid(p + 7).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (const QString &w : words)
        if (w.contains(QLatin1Char(':')) || w.contains(QLatin1Char('/'))) {
            m_FromAddr = w.trimmed();
            return;
        }
}

const JamHeaderEntry *jamBase::entryOrDump(qint32 n, const QString &location)
{
    const JamHeaderEntry *e = entry(n);
    if (!e)
        failWithDump(n, VbErr::SubscriptOutOfRange, VbError::standardDescription(VbErr::SubscriptOutOfRange), location);
    return e;
}

void jamBase::failWithDump(qint32 n, qint32 number, const QString &description, const QString &location)
{
    SaveDebugDump(GetMessageDumpByNum(n));
    modErrors::ReportError(number, description, location, QStringLiteral("сообщение №") + QString::number(n));
}

void jamBase::GetHeadesByNum(qint32 NumberMessage)
{
    const qint32 n = NumberMessage;
    if (n == 0 || n > m_MessageCount)
        return;
    const JamHeaderEntry *e = entryOrDump(n, QStringLiteral("jamBase::GetHeadersByNum"));
    if (!e)
        return;
    if (e->SubfieldOffset == 0)
        return;
    m_MessageFlags = qint32(e->Attribute);
    m_DateArrived = e->DateProcessed;
    m_DateWritten = e->DateWritten;
    m_ReplayTo = e->ReplyToPos;
    m_ReplayFirst = e->Reply1stPos;
    m_ReplayNext = e->ReplyNextPos;

    const std::vector<SubView> &subs = listSubViews(*e);
    const size_t count = subs.size();
    const CodePage::TextPage page = pageOf(subs);
    // Quick path for the usual order: sender, addressee, subject, MSGID.
    static const quint16 usual[] = {Jam::SenderName, Jam::ReceiverName, Jam::Subject, Jam::MsgId};
    size_t h = 0;
    while (h < 4 && h < count && subs[h].LoID == usual[h]) {
        switch (h) {
        case 0: m_From = subText(*e, subs[0], page); break;
        case 1: m_rTo = subText(*e, subs[1], page); break;
        case 2: m_Subj = subText(*e, subs[2], page); break;
        case 3:
            applyMsgIdRule(subs[3].Data);
            for (size_t i = 4; i < count && m_FromAddr.isEmpty(); ++i)
                if (subs[i].LoID == Jam::Kludge)
                    applyReplyToRule(subText(*e, subs[i], page));
            break;
        }
        ++h;
    }
    if (h == 4)
        return;
    for (size_t i = h; i < count; ++i) {
        const SubView &s = subs[i];
        switch (s.LoID) {
        case Jam::SenderName: m_From = subText(*e, s, page); break;
        case Jam::ReceiverName: m_rTo = subText(*e, s, page); break;
        case Jam::Subject: m_Subj = subText(*e, s, page); break;
        case Jam::MsgId: applyMsgIdRule(s.Data); break;
        case Jam::Kludge:
            if (m_FromAddr.isEmpty())
                applyReplyToRule(subText(*e, s, page));
            break;
        default: break;
        }
    }
}

void jamBase::GetHeadesByNumAll(qint32 NumberMessage)
{
    const qint32 n = NumberMessage;
    if (n == 0 || n > m_MessageCount)
        return;
    GetHeadesByNum(n);
    const JamHeaderEntry *e = entry(n);
    if (!e || e->SubfieldOffset == 0)
        return;
    m_rToAddr.clear();
    const QByteArray area = storedSubfieldArea(*e);
    std::vector<SubView> subs;
    parseSubViews(area, subs);
    QString sender;
    for (const SubView &s : subs) {
        if (s.LoID == Jam::DAddress && m_rToAddr.isEmpty())
            m_rToAddr = CodePage::fromCp866(s.Data).trimmed();
        else if (s.LoID == Jam::OAddress && sender.isEmpty())
            sender = CodePage::fromCp866(s.Data).trimmed();
    }
    if (m_FromAddr.isEmpty())
        m_FromAddr = sender;
}

void jamBase::GetHeadesByNumForTree(qint32 NumberMessage)
{
    const qint32 n = NumberMessage;
    if (n == 0 || n > m_MessageCount)
        return;
    const JamHeaderEntry *e = entryOrDump(n, QStringLiteral("jamBase::GetHeadersByNumForTree"));
    if (!e)
        return;
    m_ReplayTo = e->ReplyToPos;
    m_ReplayFirst = e->Reply1stPos;
    m_ReplayNext = e->ReplyNextPos;
    const std::vector<SubView> &subs = listSubViews(*e);
    const CodePage::TextPage page = pageOf(subs);
    size_t start = 0;
    int taken = 0;
    if (!subs.empty() && subs[0].LoID == Jam::SenderName) {
        m_From = subText(*e, subs[0], page);
        if (subs.size() > 2 && subs[2].LoID == Jam::Subject) {
            m_Subj = subText(*e, subs[2], page);
            return;
        }
        start = 1;
        taken = 1;
    }
    for (size_t i = start; i < subs.size() && taken < 2; ++i) {
        if (subs[i].LoID == Jam::SenderName) {
            m_From = subText(*e, subs[i], page);
            ++taken;
        } else if (subs[i].LoID == Jam::Subject) {
            m_Subj = subText(*e, subs[i], page);
            ++taken;
        }
    }
}

void jamBase::GetMessageByNum(qint32 NumberMessage, bool ReCode)
{
    const qint32 n = NumberMessage;
    const QString location = QStringLiteral("jamBase::GetMessageByNum");
    if (n == 0)
        return;
    beginTextRead();
    // The count is not looked at: texts stay readable after a read-mark failure set it to 0.
    const JamHeaderEntry *e = n >= 1 && size_t(n) <= m_table.size() ? &m_table[size_t(n - 1)] : nullptr;
    if (!e) {
        modErrors::ReportError(VbErr::SubscriptOutOfRange, VbError::standardDescription(VbErr::SubscriptOutOfRange),
                               location, QStringLiteral("сообщение №") + QString::number(n));
        return;
    }
    const auto systemError = [&](int err) { textUnreadable([&] { modErrors::ShowSystemError(err, location); }); };
    const auto cutShort = [&] {
        textUnreadable([&] {
            modErrors::ReportError(VbErr::SubscriptOutOfRange,
                                   VbError::standardDescription(VbErr::SubscriptOutOfRange)
                                       + QStringLiteral(" (damaged base: text runs past the end of the .jdt)"),
                                   location, QStringLiteral("сообщение №") + QString::number(n));
        });
    };
    PosixFile jdt;
    const QString jdtPath = ResolvePath(companionName(QStringLiteral("jdt")));
    if (!jdt.open(jdtPath, PosixFile::ReadOnly)) {
        if (jdt.error() == ENOENT) {
            textUnreadable([&] {
                modErrors::ReportError(VbErr::FileNotFound,
                                       QStringLiteral("В области ") + BaseBusy::AreaName(*this)
                                           + QStringLiteral(" нет файла текстов писем ") + jdtPath
                                           + QStringLiteral(": тексты писем этой области показать нельзя."),
                                       location);
            });
            return;
        }
        systemError(jdt.error());
        return;
    }
    const qint64 size = jdt.size();
    const qint64 off = e->Offset, len = e->TxtLen;
    if (size < 0) {
        systemError(jdt.error());
        return;
    }
    if (len == 0)
        return; // an empty text, wherever it points
    if (off > size || len > size - off) {
        cutShort();
        return;
    }
    bool ok = false;
    const QByteArray text = jdt.readAt(off, len, &ok);
    if (!ok) {
        systemError(jdt.error());
        return;
    }
    if (text.size() != len) {
        cutShort(); // cut while we read
        return;
    }
    m_Message = ReCode ? CodePage::fromPage(text, pageOf(listSubViews(*e))) : CodePage::fromCp1251(text);
}

QString jamBase::Subj() const
{
    if (!m_Subj.contains(QLatin1String("?koi8-r"), Qt::CaseInsensitive))
        return m_Subj;
    return DeCode(m_Subj);
}

QString jamBase::StoredSubj() const
{
    const QString s = Subj();
    // A deleted message's subject is read between two marks: one pair is the reader's.
    if ((quint32(m_MessageFlags) & Jam::MsgDeleted) && s.size() >= kDeletedMark.size() + kDeletedTail.size()
        && s.startsWith(kDeletedMark) && s.endsWith(kDeletedTail))
        return s.mid(kDeletedMark.size(), s.size() - kDeletedMark.size() - kDeletedTail.size());
    return s;
}

QString jamBase::DeCode(const QString &text) const
{
    static const QRegularExpression re(QStringLiteral("=([0-9a-fA-F]{2})"));
    try {
        QString s = text;
        QStringList found;
        for (auto it = re.globalMatch(text); it.hasNext();)
            found << it.next().captured(0);
        for (const QString &m : found) {
            const qint32 code = modCommon::HexToLong(m.mid(1));
            s.replace(m, CodePage::fromCp1251(QByteArray(1, char(code))));
        }
        return modCommon::ConvertCodePage(s, modCommon::cpKOI8R, modCommon::cpWindows1251);
    } catch (const VbError &e) {
        modErrors::ReportError(e.number, e.description, QStringLiteral("jamBase::DeCode"));
        return QString();
    }
}

QString jamBase::GetMessageKlugeByNum(qint32 NumberMessage)
{
    const qint32 n = NumberMessage;
    if (n == 0 || n > m_MessageCount)
        return QString();
    const JamHeaderEntry *e = entryOrDump(n, QStringLiteral("jamBase::GetMessageKlugeByNum"));
    if (!e)
        return QString();
    QString out;
    const QByteArray area = storedSubfieldArea(*e);
    std::vector<SubView> subs;
    parseSubViews(area, subs);
    for (const SubView &s : subs) {
        const QString t = CodePage::fromCp866(s.Data);
        if (s.LoID == Jam::MsgId)
            out += QStringLiteral("@MSGID: ") + t + QStringLiteral("\r\n");
        else if (s.LoID == Jam::ReplyId)
            out += QStringLiteral("@REPLY: ") + t + QStringLiteral("\r\n");
        else if (s.LoID == Jam::Kludge) {
            for (const char *k : {"TID: ", "PID: ", "AREA:", "CHRS: "})
                if (t.contains(QLatin1String(k), Qt::CaseInsensitive)) {
                    out += QLatin1Char('@') + t + QStringLiteral("\r\n");
                    break;
                }
        }
    }
    return out;
}

namespace {
// The text of the first subfield of a kind; empty when there is none.
QString firstSubfieldText(const QList<JamSubfield> &subs, quint16 kind)
{
    for (const JamSubfield &s : subs)
        if (s.LoID == kind)
            return CodePage::fromCp866(s.Data).trimmed();
    return QString();
}
} // namespace

QString jamBase::MsgIdByNum(qint32 NumberMessage) { return firstSubfieldText(subfields(NumberMessage), Jam::MsgId); }

QString jamBase::ReplyIdByNum(qint32 NumberMessage) { return firstSubfieldText(subfields(NumberMessage), Jam::ReplyId); }

qint32 jamBase::GetMessageStatusByNum(qint32 NumberMessage, qint32 Status)
{
    const qint32 n = NumberMessage;
    if (n > m_MessageCount || n <= 0 || m_DBName.isEmpty())
        return 0;
    const JamHeaderEntry *e = entry(n);
    if (!e || e->SubfieldOffset == 0)
        return 0;
    const qint64 off = e->SubfieldOffset - JamMessageHeader::Size;
    const QString jhrPath = ResolvePath(m_DBName);
    PosixFile jhr;
    if (Status == -1) {
        if (!jhr.open(jhrPath, PosixFile::ReadOnly)) {
            modErrors::ShowSystemError(jhr.error(), QStringLiteral("jamBase::ChangeMessageStatus"));
            m_MessageCount = 0;
            return 0;
        }
        bool ok = false;
        const QByteArray b = jhr.readAt(off, JamMessageHeader::Size, &ok);
        if (!ok) {
            modErrors::ShowSystemError(jhr.error(), QStringLiteral("JAM::ChangeMessageStatus"));
            return 0;
        }
        ByteReader r(b);
        const JamMessageHeader h = JamMessageHeader::read(r);
        // The header moved (the base was packed since opening): answer from the table.
        const quint32 attr = r.ok() && h.signatureOk() ? h.Attribute : e->Attribute;
        return (attr & Jam::MsgRead) ? 1 : 0;
    }
    const QString location = QStringLiteral("JAM::ChangeMessageStatus");
    if (textsMissing())
        return 0;
    if (!jhr.open(jhrPath, PosixFile::ReadWrite)) {
        // A read-only base keeps its messages on show; the mark is not stored.
        if (cannotWrite(jhr.error())) {
            BaseBusy::NotWritable(*this, readOnlyReason(jhr.error(), jhrPath));
            return 0;
        }
        modErrors::ShowSystemError(jhr.error(), QStringLiteral("jamBase::ChangeMessageStatus"));
        m_MessageCount = 0;
        return 0;
    }
    // One try: under another program's lock the mark is not written, and the area told of once.
    BaseLock lock(jhr.fd(), BaseLock::TryOnce);
    if (lock.busy()) {
        BaseBusy::Met(*this);
        return 0;
    }
    if (!lock.locked()) {
        modErrors::ShowSystemError(lock.error(), location);
        return 0;
    }
    BaseBusy::Free(*this);
    bool ok = false;
    const QByteArray b = jhr.readAt(off, JamMessageHeader::Size, &ok);
    const QByteArray bb = ok ? jhr.readAt(0, JamBaseHeader::Size, &ok) : QByteArray();
    if (!ok) {
        modErrors::ShowSystemError(jhr.error(), location);
        return 0;
    }
    ByteReader r(b), br(bb);
    JamMessageHeader h = JamMessageHeader::read(r);
    JamBaseHeader base = JamBaseHeader::read(br);
    if (!r.ok() || !br.ok() || !h.signatureOk() || h.MessageNumber != e->MessageNumber) {
        modErrors::ReportError(VbErr::SubscriptOutOfRange,
                               VbError::standardDescription(VbErr::SubscriptOutOfRange)
                                   + QStringLiteral(" (the message header is no longer where the base was opened)"),
                               location, QStringLiteral("сообщение №") + QString::number(n));
        return 0;
    }
    if (h.Attribute & Jam::MsgRead)
        return 0;
    h.Attribute |= Jam::MsgRead;
    // A read mark moves no text: the end of the texts remembered for the base
    // as it was stays right for it as the mark leaves it.
    const auto memo = textsEndMemos().find(jhrPath);
    const bool memoHeld = memo != textsEndMemos().end() && memo->second.modCounter == base.ModCounter
                          && memo->second.jhr == seenOf(jhr.fd());
    base.ModCounter += 1;
    if (!jhr.writeAt(off, headerBytes(h)) || !jhr.writeAt(0, baseHeaderBytes(base))) {
        modErrors::ShowSystemError(jhr.error(), location);
        textsEndMemos().erase(jhrPath);
    } else if (memoHeld) {
        memo->second.jhr = seenOf(jhr.fd());
        memo->second.modCounter = base.ModCounter;
    }
    return 0;
}

CodePage::TextPage jamBase::PageByNum(qint32 NumberMessage) const
{
    const JamHeaderEntry *e = entry(NumberMessage);
    return e && e->SubfieldOffset != 0 ? pageOf(listSubViews(*e)) : CodePage::TextPage::Cp866;
}

QString jamBase::MessageKeyByNum(qint32 NumberMessage) const
{
    const JamHeaderEntry *e = entry(NumberMessage);
    if (!e || e->IndexRecord < 0)
        return QString();
    return QString::number(qint64(m_baseMsgNum) + e->IndexRecord);
}

qint32 jamBase::PositionOfKey(const QString &key) const
{
    bool ok = false;
    const qint64 k = key.toLongLong(&ok) - qint64(m_baseMsgNum);
    if (!ok || k < 0 || k >= qint64(m_posOfRecord.size()))
        return 0;
    const qint32 p = m_posOfRecord[size_t(k)];
    const JamHeaderEntry *e = entry(p);
    return e && e->IndexRecord == k ? p : 0;
}

qint32 jamBase::positionOfNumber(qint64 number) const
{
    if (m_MessageCount <= 0)
        return 0;
    const qint64 k = number - qint64(m_baseMsgNum);
    if (k < 0)
        return 1;
    if (k >= qint64(m_posOfRecord.size()))
        return m_MessageCount;
    // A deleted message: the last one before it.
    for (qint64 i = k; i >= 0; --i)
        if (const qint32 p = m_posOfRecord[size_t(i)]; p > 0)
            return std::min(p, m_MessageCount);
    return 1;
}

qint32 jamBase::GetLastReadMsgNum(qint32 msgNumber)
{
    if (msgNumber == 0) {
        const quint32 crc = userNameCrc();
        const QString jlrPath = ResolvePath(companionName(QStringLiteral("jlr")));
        if (m_MessageCount <= 0)
            return 0;
        PosixFile jlr;
        QByteArray all;
        if (!jlr.open(jlrPath, PosixFile::ReadOnly) || !jlr.readAll(all))
            return m_MessageCount;
        ByteReader r(all);
        while (r.remaining() >= JamLastReadRecord::Size) {
            const JamLastReadRecord rec = JamLastReadRecord::read(r);
            if (rec.UserCrc != crc)
                continue;
            if (rec.Lastread != 0 && rec.Highread >= rec.Lastread)
                return positionOfNumber(rec.Lastread);
            break;
        }
        return m_MessageCount;
    }

    if (textsMissing())
        return 0;
    try {
        const QString jhrPath = ResolvePath(m_DBName);
        if (folderMissing(jhrPath))
            throw VbError(VbErr::PathNotFound);
        PosixFile jhr;
        if (!jhr.open(jhrPath, PosixFile::ReadWrite)) {
            if (cannotWrite(jhr.error()))
                throw ReadOnlyBase{readOnlyReason(jhr.error(), jhrPath)};
            throwFileError(jhr.error(), jhrPath);
        }
        BaseLock lock(jhr.fd(), BaseLock::TryOnce);
        if (lock.busy()) {
            // Not written; the area is told of once while the lock lasts.
            BaseBusy::Met(*this);
            return 0;
        }
        requireLock(lock, *this);
        storeLastRead(msgNumber, readBaseHeader(jhr, jhrPath));
        return 0;
    } catch (const ReadOnlyBase &e) {
        BaseBusy::NotWritable(*this, e.reason);
        return 0;
    } catch (const VbError &e) {
        reportLastReadError(e);
        return 0; // the box has told the user; no second one from the caller
    }
}

void jamBase::reportLastReadError(const VbError &e)
{
    const QString location = QStringLiteral("jamBase::GetLastReadMsgNum");
    if (e.number == VbErr::PathNotFound)
        showPathNotFound(location);
    else
        modErrors::ReportError(e.number, e.description, location);
}

void jamBase::storeLastRead(qint32 msgNumber, const JamBaseHeader &bh)
{
    const quint32 crc = userNameCrc();
    const QString jlrPath = ResolvePath(companionName(QStringLiteral("jlr")));
    qint64 number = qint64(msgNumber) + bh.BaseMsgNum - 1;
    if (m_tableBase == m_DBName)
        if (const JamHeaderEntry *e = entry(msgNumber))
            number = qint64(bh.BaseMsgNum) + e->IndexRecord;
    if (number < 0 || number > qint64(0xFFFFFFFFu))
        throw VbError(VbErr::Overflow);

    PosixFile jlr;
    if (!jlr.open(jlrPath, PosixFile::ReadWriteCreate)) {
        if (cannotWrite(jlr.error()))
            throw ReadOnlyBase{readOnlyReason(jlr.error(), jlrPath)};
        throwFileError(jlr.error(), jlrPath);
    }
    QByteArray all;
    if (!jlr.readAll(all))
        throwFileError(jlr.error(), jlrPath);
    ByteReader r(all);
    qint64 at = -1;
    JamLastReadRecord rec;
    for (qint64 i = 0; r.remaining() >= JamLastReadRecord::Size; ++i) {
        const JamLastReadRecord x = JamLastReadRecord::read(r);
        if (x.UserCrc == crc) {
            rec = x;
            at = i * JamLastReadRecord::Size;
            break;
        }
    }
    if (at < 0) {
        rec.UserCrc = crc;
        rec.UserId = crc;
        rec.Highread = 0;
        at = (all.size() / JamLastReadRecord::Size) * JamLastReadRecord::Size;
    }
    rec.Lastread = quint32(number);
    if (rec.Highread < rec.Lastread)
        rec.Highread = rec.Lastread;
    ByteWriter w;
    rec.write(w);
    if (!jlr.writeAt(at, w.data()))
        throwFileError(jlr.error(), jlrPath);
}

JamBaseHeader jamBase::readBaseHeader(PosixFile &jhr, const QString &jhrPath)
{
    const QByteArray bb = readOrThrow(jhr, 0, JamBaseHeader::Size, jhrPath);
    if (bb.size() < JamBaseHeader::Size)
        throwDamaged(QStringLiteral(".jhr shorter than its base header"));
    ByteReader br(bb);
    const JamBaseHeader bh = JamBaseHeader::read(br);
    if (!bh.signatureOk())
        throwNoSignature(jhrPath);
    return bh;
}

// ---------------------------------------------------------------- dumps

QString jamBase::GetMessageDumpByNum(qint32 NumberMessage)
{
    const qint32 n = NumberMessage;
    if (n == 0 || n > m_MessageCount)
        return QString();
    const JamHeaderEntry *ep = entry(n);
    if (!ep) {
        modErrors::ReportError(VbErr::SubscriptOutOfRange, VbError::standardDescription(VbErr::SubscriptOutOfRange),
                               QStringLiteral("jamBase::GetMessageDumpByNum"),
                               QStringLiteral("сообщение №") + QString::number(n));
        return QString();
    }
    const JamHeaderEntry e = *ep;
    const QString T = QStringLiteral("\t"), NL = QStringLiteral("\r\n");
    const auto date = [](qint32 v) { return Mod_UnixTime::UnixToDate(v); };
    // Reads a region; bytes the file lacks read as 0 when `pad`.
    // A damaged length cannot make the dump allocate without bound.
    static constexpr qint64 kMaxPadded = 64 * 1024;
    const auto region = [](const QString &path, qint64 off, qint64 len, bool pad) {
        PosixFile f;
        QByteArray b;
        if (f.open(ResolvePath(path), PosixFile::ReadOnly))
            b = f.readAt(off, len);
        const qint64 want = std::min(len, std::max<qint64>(b.size(), kMaxPadded));
        if (pad && b.size() < want)
            b.append(QByteArray(qsizetype(want - b.size()), '\0'));
        return b;
    };

    // The header as stored; the table's fields where the file no longer holds it.
    const QByteArray hdrBlock = region(m_DBName, e.SubfieldOffset - JamMessageHeader::Size, JamMessageHeader::Size, true);
    ByteReader hdrReader(hdrBlock);
    JamMessageHeader h = JamMessageHeader::read(hdrReader);
    if (!h.signatureOk() || h.MessageNumber != e.MessageNumber) {
        h = JamMessageHeader();
        h.SubfieldLen = e.SubfieldLen;
        h.DateWritten = e.DateWritten;
        h.DateProcessed = e.DateProcessed;
        h.MessageNumber = e.MessageNumber;
        h.Attribute = e.Attribute;
        h.Offset = e.Offset;
        h.TxtLen = e.TxtLen;
    }

    QByteArray idxBytes = region(companionName(QStringLiteral("jdx")), qint64(e.IndexRecord) * 8, 8, true);
    ByteReader ir(idxBytes);
    const JamIndexRecord idx = JamIndexRecord::read(ir);

    JamLastReadRecord lr;
    {
        PosixFile f;
        QByteArray all;
        if (f.open(ResolvePath(companionName(QStringLiteral("jlr"))), PosixFile::ReadOnly))
            f.readAll(all);
        const quint32 crc = userNameCrc();
        ByteReader r(all);
        bool first = true;
        while (r.remaining() >= JamLastReadRecord::Size) {
            const JamLastReadRecord x = JamLastReadRecord::read(r);
            if (first || x.UserCrc == crc)
                lr = x;
            first = false;
            if (x.UserCrc == crc)
                break;
        }
    }
    QByteArray bhBytes = region(m_DBName, 0, JamBaseHeader::Size, true);
    ByteReader br(bhBytes);
    const JamBaseHeader bh = JamBaseHeader::read(br);

    QString s;
    s += QStringLiteral("Hexdump of JAM message header, subfields and text") + NL;
    s += QString(78, QLatin1Char('-')) + NL + NL;
    s += QStringLiteral("Msgbase") + T + T + QStringLiteral(": ") + m_DBName + NL;
    s += QStringLiteral("Signature") + T + QStringLiteral(": ") + QString::fromLatin1(h.Signature.left(3)) + NL;
    s += QStringLiteral("Revision") + T + T + QStringLiteral(": ") + QString::number(h.Revision) + NL;
    s += QStringLiteral("ReservedWord") + T + QStringLiteral(": ") + QString::number(h.ReservedWord) + NL;
    s += QStringLiteral("SubfieldLen") + T + QStringLiteral(": ") + QString::number(qint32(h.SubfieldLen)) + NL;
    s += QStringLiteral("TimesRead") + T + QStringLiteral(": ") + QString::number(qint32(h.TimesRead)) + NL;
    s += QStringLiteral("MSGIDcrc") + T + QStringLiteral(": ") + hex(h.MSGIDcrc) + QStringLiteral("h") + NL;
    s += QStringLiteral("REPLYcrc") + T + QStringLiteral(": ") + hex(h.REPLYcrc) + QStringLiteral("h") + NL;
    s += QStringLiteral("ReplyTo") + T + T + QStringLiteral(": ") + QString::number(e.ReplyToPos) + NL;
    s += QStringLiteral("Reply1st") + T + QStringLiteral(": ") + QString::number(e.Reply1stPos) + NL;
    s += QStringLiteral("ReplyNext") + T + QStringLiteral(": ") + QString::number(e.ReplyNextPos) + NL;
    s += QStringLiteral("DateWritten") + T + QStringLiteral(": ") + date(h.DateWritten) + QStringLiteral(" (") + hex(quint32(h.DateWritten)) + QStringLiteral("h)") + NL;
    s += QStringLiteral("DateReceived") + T + QStringLiteral(": ") + date(h.DateReceived) + QStringLiteral(" (") + hex(quint32(h.DateReceived)) + QStringLiteral("h)") + NL;
    s += QStringLiteral("DateProcessed") + T + QStringLiteral(": ") + date(h.DateProcessed) + QStringLiteral(" (") + hex(quint32(h.DateProcessed)) + QStringLiteral("h)") + NL;
    s += QStringLiteral("MessageNumber") + T + QStringLiteral(": ") + QString::number(qint32(h.MessageNumber)) + NL;
    s += QStringLiteral("Attribute") + T + QStringLiteral(": ") + hex(h.Attribute) + QStringLiteral("h (") + modCommon::NumberToBinary(qint32(h.Attribute)) + QStringLiteral("b)") + NL;
    s += QStringLiteral("Attribute2") + T + QStringLiteral(": ") + hex(h.Attribute2) + QStringLiteral("h (") + modCommon::NumberToBinary(qint32(h.Attribute2)) + QStringLiteral("b)") + NL;
    s += QStringLiteral("Offset") + T + T + QStringLiteral(": ") + QString::number(qint32(h.Offset)) + NL;
    s += QStringLiteral("TxtLen") + T + T + QStringLiteral(": ") + QString::number(qint32(h.TxtLen)) + NL;
    s += QStringLiteral("PasswordCRC") + T + QStringLiteral(": ") + hex(h.PasswordCRC) + QStringLiteral("h") + NL;
    s += QStringLiteral("Cost") + T + T + QStringLiteral(": ") + QString::number(qint32(h.Cost)) + NL + NL;
    s += QStringLiteral("Index Record:") + NL + NL;
    s += QStringLiteral("UserCrc") + T + T + QStringLiteral(": ") + hex(idx.UserCrc) + QStringLiteral("h") + NL;
    s += QStringLiteral("HeaderOffset") + T + QStringLiteral(": ") + hex(idx.HeaderOffset) + QStringLiteral("h (") + QString::number(qint32(idx.HeaderOffset)) + QStringLiteral(")") + NL + NL;
    s += QStringLiteral("Lastread Record:") + NL + NL;
    s += QStringLiteral("UserCrc") + T + T + QStringLiteral(": ") + hex(lr.UserCrc) + QStringLiteral("h") + NL;
    s += QStringLiteral("UserId") + T + T + QStringLiteral(": ") + hex(lr.UserId) + QStringLiteral("h") + NL;
    s += QStringLiteral("Lastread") + T + QStringLiteral(": ") + QString::number(qint32(lr.Lastread)) + NL;
    s += QStringLiteral("Highread") + T + QStringLiteral(": ") + QString::number(qint32(lr.Highread)) + NL + NL;
    s += QStringLiteral("Base Header:") + NL + NL;
    s += QStringLiteral("DateCreated") + T + QStringLiteral(": ") + date(qint32(bh.DateCreated)) + QStringLiteral("(") + hex(bh.DateCreated) + QStringLiteral("h)") + NL;
    s += QStringLiteral("ModCounter") + T + QStringLiteral(": ") + QString::number(qint32(bh.ModCounter)) + NL;
    s += QStringLiteral("ActiveMsgs") + T + QStringLiteral(": ") + QString::number(bh.ActiveMsgs) + NL;
    s += QStringLiteral("PasswordCRC") + T + QStringLiteral(": ") + hex(bh.PasswordCRC) + QStringLiteral("h") + NL;
    s += QStringLiteral("BaseMsgNum") + T + QStringLiteral(": ") + QString::number(bh.BaseMsgNum) + NL;
    s += QStringLiteral("HighWaterMark") + T + QStringLiteral(": ") + QString::number(qint32(bh.HighWaterMark)) + NL + NL;
    s += QStringLiteral("Subfields:") + NL + NL;
    std::vector<SubView> subs;
    const QByteArray area = storedSubfieldArea(e);
    parseSubViews(area, subs);
    for (const SubView &sv : subs) {
        const QString data = subText(e, sv, CodePage::TextPage::Cp866);
        QString len = QString::number(data.size()).rightJustified(3, QLatin1Char(' '));
        if (data.size() < 10)
            len.prepend(QLatin1Char(' '));
        s += QString::number(sv.LoID).rightJustified(5, QLatin1Char('0')) + QStringLiteral("  [") + len
            + QStringLiteral("]:  ") + data + NL;
    }
    s += NL;
    const QByteArray subBlock = region(m_DBName, e.SubfieldOffset, h.SubfieldLen, true);
    const QByteArray txtBlock = region(companionName(QStringLiteral("jdt")), h.Offset, h.TxtLen, true);
    s += DumpByteArray(subBlock, 0) + NL + NL;
    s += QStringLiteral("Hexdump of message header:") + NL + DumpByteArray(hdrBlock, 0) + NL + NL;
    s += QStringLiteral("Hexdump message text:") + NL + DumpByteArray(txtBlock, 0, DumpChars::Oem) + NL;
    return s;
}

QString jamBase::SaveDebugDump(const QString &text)
{
    const QString dir = modCommon::UserDataDir();
    QDir().mkpath(dir);
    const double secs = QTime(0, 0).msecsTo(QTime::currentTime()) / 1000.0;
    const QString stem = dir + QStringLiteral("/jamBaseDump_") + QString::number(secs, 'f', 2);
    const QByteArray bytes = CodePage::toCp1251(text);
    for (int i = 0; i < 1000; ++i) {
        const QString path = stem + (i ? QStringLiteral("_") + QString::number(i) : QString()) + QStringLiteral(".txt");
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            continue; // taken: try the next name
        if (f.write(bytes) != bytes.size())
            return QString();
        return path;
    }
    return QString();
}

// ---------------------------------------------------------------- writing

qint32 jamBase::WriteMessage()
{
    const int warn = ui::vbOKOnly | ui::vbExclamation | ui::vbSystemModal;
    if (m_FromAddr.isEmpty()) {
        ui::MsgBox(QStringLiteral("Адрес  отправителя не должен быть пустыми!"), warn);
        return -1;
    }
    if (m_From.isEmpty()) {
        ui::MsgBox(QStringLiteral("Имя отправителя не должно быть пустым!"), warn);
        return -1;
    }
    if (m_rTo.isEmpty()) {
        if (ui::MsgBox(QStringLiteral("Имя получателя не должно быть пустым! Продолжить?"), ui::vbYesNo | ui::vbQuestion)
            != ui::vbYes)
            return -1;
        m_rTo = QStringLiteral("All");
    }
    try {
        std::optional<VbError> markFailure;
        const qint32 written = writeLocked(&markFailure);
        // Told once the save has given the base back to other programs.
        if (markFailure)
            reportLastReadError(*markFailure);
        if (written != 0)
            return written;
    } catch (const VbError &e) {
        if (e.number == VbErr::PathNotFound)
            showPathNotFound(QStringLiteral("jamBase::WriteMessage"));
        else
            modErrors::ReportError(e.number, e.description, QStringLiteral("jamBase::WriteMessage"));
        return -1;
    } catch (const std::bad_alloc &) {
        modErrors::ReportError(VbErr::OutOfMemory, VbError::standardDescription(VbErr::OutOfMemory),
                               QStringLiteral("jamBase::WriteMessage"));
        return -1;
    }
    return 0;
}

namespace {
// Steps that put a file back as it was, run newest first when a write fails.
class UndoLog {
public:
    void add(std::function<void()> f) { m_steps.push_back(std::move(f)); }
    void commit() { m_steps.clear(); }
    ~UndoLog()
    {
        for (auto it = m_steps.rbegin(); it != m_steps.rend(); ++it)
            (*it)();
    }

private:
    std::vector<std::function<void()>> m_steps;
};

} // namespace

qint32 jamBase::writeLocked(std::optional<VbError> *markFailure)
{
    // Everything is checked before any file changes.
    const qsizetype dot = m_DBName.indexOf(QLatin1String(".jhr"));
    if (dot < 0)
        throw VbError(VbErr::InvalidArgument, VbError::standardDescription(VbErr::InvalidArgument)
                                                  + QStringLiteral(" (the base name has no .jhr)"));
    const qsizetype sep = std::max(m_DBName.lastIndexOf(QLatin1Char('\\'), dot), m_DBName.lastIndexOf(QLatin1Char('/'), dot));
    if (sep < 0)
        throw VbError(VbErr::InvalidArgument, VbError::standardDescription(VbErr::InvalidArgument)
                                                  + QStringLiteral(" (the base name has no folder)"));
    const bool sameTable = m_tableBase == m_DBName;
    if (m_ReplayTo != 0 && (!sameTable || !entry(m_ReplayTo)))
        throw VbError(VbErr::SubscriptOutOfRange);

    const QString jhrPath = ResolvePath(m_DBName);
    if (folderMissing(jhrPath))
        throw VbError(VbErr::PathNotFound);
    const QString jdxPath = ResolvePath(companionName(QStringLiteral("jdx")));
    const QString jdtPath = ResolvePath(companionName(QStringLiteral("jdt")));
    const QString echoPath = ResolvePath(m_DBName.left(sep + 1) + QStringLiteral("echomail.jam"));

    PosixFile jhr, jdx, jdt;
    if (!jhr.open(jhrPath, PosixFile::ReadWrite)) {
        if (jhr.error() != ENOENT)
            throwFileError(jhr.error(), jhrPath);
        // No .jhr beside an index or texts: not a new base, nothing is made.
        refuseHeadlessBase(jhrPath, {jdxPath, jdtPath});
        if (!jhr.open(jhrPath, PosixFile::ReadWriteCreate))
            throwFileError(jhr.error(), jhrPath);
    }
    BaseLock lock(jhr.fd());
    requireLock(lock, *this);

    // Under the lock: the base header and index as they are now.
    const qint64 jhrSize = jhr.size();
    if (jhrSize < 0)
        throwFileError(jhr.error(), jhrPath);
    // An empty .jhr is a new base, when nothing stands beside it; one that
    // holds something must be a base.
    const bool newBase = jhrSize == 0;
    if (newBase)
        refuseHeadlessBase(jhrPath, {jdxPath, jdtPath});
    const JamBaseHeader bh = newBase ? defaultBaseHeader() : readBaseHeader(jhr, jhrPath);
    const QByteArray oldBase = baseHeaderBytes(bh);
    if (!jdx.open(jdxPath, PosixFile::ReadWriteCreate))
        throwFileError(jdx.error(), jdxPath);
    // The index is read where it is needed: its end, and the records of the
    // message replied to and its replies.
    const qint64 jdxSize = jdx.size();
    if (jdxSize < 0)
        throwFileError(jdx.error(), jdxPath);
    if (jdxSize % JamIndexRecord::Size != 0)
        throwDamaged(QStringLiteral(".jdx length is not a multiple of 8"));
    const qint64 records = jdxSize / JamIndexRecord::Size;
    QByteArray tail; // records [tailFirst, records) as read
    qint64 tailFirst = records;
    const auto recordBytes = [&](qint64 k) {
        if (k >= tailFirst)
            return tail.mid(qsizetype((k - tailFirst) * 8), 8);
        QByteArray b = readOrThrow(jdx, k * 8, 8, jdxPath);
        if (b.size() < 8)
            throwDamaged(QStringLiteral(".jdx got shorter"));
        return b;
    };
    const auto indexAt = [&](qint64 k) {
        const QByteArray b = recordBytes(k);
        ByteReader r(b);
        return JamIndexRecord::read(r);
    };

    // The new record goes after the last live one (over cleared records that end the index).
    qint64 slot = records;
    for (;;) {
        while (slot > tailFirst && !indexAt(slot - 1).live())
            --slot;
        if (slot > tailFirst || tailFirst == 0)
            break;
        // Read the index backwards in blocks until a live record shows.
        const qint64 first = std::max<qint64>(0, tailFirst - 512);
        QByteArray more = readOrThrow(jdx, first * 8, (tailFirst - first) * 8, jdxPath);
        if (more.size() != (tailFirst - first) * 8)
            throwDamaged(QStringLiteral(".jdx got shorter"));
        tail = more + tail;
        tailFirst = first;
    }
    const qint64 number = qint64(bh.BaseMsgNum) + slot;
    if (number < 1 || number > qint64(0xFFFFFFFFu))
        throw VbError(VbErr::Overflow);

    // The end of the texts the headers of records [0, slot) point at: those
    // of the table this object read, and those read now for the records it
    // does not hold (all of them for an object made for this write).
    const auto textsEndOfHeaders = [&] {
        qint64 end = 0;
        qint64 from = 0;
        if (sameTable) {
            for (const JamHeaderEntry &e : m_table)
                if (e.TxtLen > 0)
                    end = std::max(end, qint64(e.Offset) + e.TxtLen);
            from = std::min<qint64>(slot, qint64(m_posOfRecord.size()));
        }
        if (from >= slot)
            return end;
        const QByteArray idx = from >= tailFirst ? tail.mid(qsizetype((from - tailFirst) * 8), qsizetype((slot - from) * 8))
                                                 : readOrThrow(jdx, from * 8, (slot - from) * 8, jdxPath);
        if (idx.size() != (slot - from) * 8)
            throwDamaged(QStringLiteral(".jdx got shorter"));
        // Many headers are read from the .jhr in one read, a few one by one.
        const bool whole = slot - from > 64;
        const QByteArray all = whole ? readOrThrow(jhr, 0, jhrSize, jhrPath) : QByteArray();
        ByteReader ir(idx);
        for (qint64 k = from; k < slot; ++k) {
            const JamIndexRecord x = JamIndexRecord::read(ir);
            const qint64 off = x.HeaderOffset;
            if (!x.live() || off < JamBaseHeader::Size || off > jhrSize - JamMessageHeader::Size)
                continue;
            const QByteArray raw = whole ? all.mid(qsizetype(off), JamMessageHeader::Size)
                                         : readOrThrow(jhr, off, JamMessageHeader::Size, jhrPath);
            ByteReader hr(raw);
            const JamMessageHeader h = JamMessageHeader::read(hr);
            if (hr.ok() && h.signatureOk() && h.TxtLen > 0)
                end = std::max(end, qint64(h.Offset) + h.TxtLen);
        }
        return end;
    };
    const auto throwTextsMissing = [&](const QString &why) {
        throw VbError(VbErr::SubscriptOutOfRange,
                      VbError::standardDescription(VbErr::SubscriptOutOfRange) + QStringLiteral(" (damaged base ")
                          + BaseBusy::AreaName(*this) + QStringLiteral(": ") + why
                          + QStringLiteral("; a new text there would show under old headers, so nothing was written)"));
    };

    // A new text goes at the end of the .jdt. Headers that point past that
    // end (a .jdt lost or cut short) would show it as theirs: such a base is
    // left as it is.
    qint64 textsEnd = 0;
    {
        const FilesSeen jhrSeen = seenOf(jhr.fd()), jdxSeen = seenOf(jdx.fd());
        const auto memo = textsEndMemos().find(jhrPath);
        if (memo != textsEndMemos().end() && jhrSeen.size >= 0 && memo->second.jhr == jhrSeen
            && memo->second.jdx == jdxSeen && memo->second.modCounter == bh.ModCounter && memo->second.slot == slot)
            textsEnd = memo->second.end;
        else
            textsEnd = textsEndOfHeaders();
    }
    if (!jdt.open(jdtPath, textsEnd > 0 ? PosixFile::ReadWrite : PosixFile::ReadWriteCreate)) {
        if (jdt.error() == ENOENT)
            throwTextsMissing(QStringLiteral("%1 is missing").arg(QFileInfo(jdtPath).fileName()));
        throwFileError(jdt.error(), jdtPath);
    }

    const CodePage::TextPage page = m_WritePage;
    const QByteArray text = CodePage::toPage(WithLastLineEnd(m_Message), page);
    const QByteArray to = CodePage::toPage(m_rTo, page);
    const qint64 jdtOff = jdt.size();
    if (jdtOff < 0)
        throwFileError(jdt.error(), jdtPath);
    if (jdtOff < textsEnd)
        throwTextsMissing(QStringLiteral("%1 holds %2 bytes, its headers point up to byte %3")
                              .arg(QFileInfo(jdtPath).fileName())
                              .arg(jdtOff)
                              .arg(textsEnd));
    const qint64 hdrOff = std::max<qint64>(jhrSize, JamBaseHeader::Size);

    // The message replied to, and the header that takes the new link.
    const JamHeaderEntry *parent = m_ReplayTo ? entry(m_ReplayTo) : nullptr;
    QByteArray parentMsgId;
    quint32 parentNumber = 0;
    qint64 linkOff = -1;
    JamMessageHeader linkHdr;
    QByteArray linkOld;
    bool linkIsParent = false;
    qint64 linkRecord = -1;
    const auto readHeaderAt = [&](qint64 off, JamMessageHeader &out, QByteArray &raw) {
        if (off < JamBaseHeader::Size || off > jhrSize || JamMessageHeader::Size > jhrSize - off)
            return false;
        raw = readOrThrow(jhr, off, JamMessageHeader::Size, jhrPath);
        ByteReader r(raw);
        out = JamMessageHeader::read(r);
        return r.ok() && out.signatureOk();
    };
    if (parent) {
        for (const SubView &s : listSubViews(*parent))
            if (s.LoID == Jam::MsgId) {
                parentMsgId = s.Data.toByteArray();
                break;
            }
        // The parent's header where the table has it; when the base changed
        // since it was read (the message deleted or its header rewritten by
        // another window or program), the live header of its number now. One
        // found neither way takes no link: the reply goes in unlinked, its
        // REPLY naming the parent.
        qint64 pRecord = parent->IndexRecord, pOff = parent->SubfieldOffset - JamMessageHeader::Size;
        JamMessageHeader ph;
        QByteArray raw;
        const bool deleted = parent->Attribute & Jam::MsgDeleted;
        bool linked = !deleted && pRecord >= 0 && pRecord < records && indexAt(pRecord).HeaderOffset == quint32(pOff)
                      && readHeaderAt(pOff, ph, raw);
        if (!linked && !deleted) {
            pRecord = qint64(parent->MessageNumber) - bh.BaseMsgNum;
            linked = pRecord >= 0 && pRecord < records && indexAt(pRecord).live()
                     && readHeaderAt(pOff = indexAt(pRecord).HeaderOffset, ph, raw)
                     && ph.MessageNumber == parent->MessageNumber && !(ph.Attribute & Jam::MsgDeleted);
        }
        if (linked) {
            parentNumber = quint32(qint64(bh.BaseMsgNum) + pRecord);
            if (ph.Reply1st == 0) {
                linkOff = pOff;
                linkHdr = ph;
                linkOld = raw;
                linkIsParent = true;
            } else {
                // Walk the replies to the last one; a chain that loops or breaks ends the walk.
                quint32 m = ph.Reply1st;
                for (qint64 steps = 0; m != 0 && steps <= records; ++steps) {
                    const qint64 k = qint64(m) - bh.BaseMsgNum;
                    JamMessageHeader rh;
                    if (k < 0 || k >= records || !indexAt(k).live() || !readHeaderAt(indexAt(k).HeaderOffset, rh, raw))
                        break;
                    if (rh.ReplyNext == 0) {
                        linkOff = indexAt(k).HeaderOffset;
                        linkRecord = k;
                        linkHdr = rh;
                        linkOld = raw;
                        break;
                    }
                    m = rh.ReplyNext;
                }
            }
        }
    }

    // Subfields.
    const QString addr = m_FromAddr;
    const QByteArray msgId = CodePage::toCp1251(addr) + ' ' + serialFor(addr, nextSerialTime()).toLatin1();
    // REPLY goes with a reply that names the address replied to, or with the
    // REPLY the caller gives.
    const QByteArray replyId = !m_ReplyId.trimmed().isEmpty()      ? CodePage::toCp866(m_ReplyId.trimmed())
                               : parent && !m_rToAddr.isEmpty() ? parentMsgId
                                                                 : QByteArray();
    const bool withReply = !replyId.isEmpty();
    QList<JamSubfield> subs = {
        {Jam::SenderName, 0, CodePage::toPage(m_From, page)},
        {Jam::OAddress, 0, CodePage::toCp1251(m_FromAddr)},
        {Jam::ReceiverName, 0, to},
        {Jam::DAddress, 0, CodePage::toCp1251(m_rToAddr)},
        {Jam::Subject, 0, CodePage::toPage(m_Subj, page)},
        {Jam::MsgId, 0, msgId},
        {Jam::Pid, 0, CodePage::toCp1251(ui::appTitle() + QStringLiteral(" betta5"))},
        {Jam::Kludge, 0, "CHRS: " + CodePage::chrsValue(page)},
    };
    if (withReply)
        subs.append({Jam::ReplyId, 0, replyId});
    ByteWriter sw;
    for (const JamSubfield &f : subs)
        f.write(sw);

    JamMessageHeader h;
    h.SubfieldLen = quint32(sw.size());
    h.TimesRead = 1;
    h.MSGIDcrc = JamCrc(msgId);
    h.REPLYcrc = withReply ? JamCrc(replyId.trimmed()) : 0xFFFFFFFFu;
    h.ReplyTo = parentNumber;
    h.DateWritten = m_KeepDates ? m_DateWritten : qint32(Mod_UnixTime::SecondsSince1970());
    if (m_KeepDates)
        h.DateReceived = h.DateProcessed = m_DateArrived;
    h.MessageNumber = quint32(number);
    // A message is written live: the base header counts it active.
    h.Attribute = quint32(m_MessageFlags) & ~Jam::MsgDeleted;
    h.Offset = quint32(jdtOff);
    h.TxtLen = quint32(text.size());
    ByteWriter hw;
    h.write(hw);
    hw.bytes(sw.data());
    const QByteArray headerAndSubs = hw.data();
    if (jdtOff + text.size() + 2 > qint64(0xFFFFFFFFu) || hdrOff + headerAndSubs.size() > qint64(0xFFFFFFFFu))
        throw VbError(VbErr::Overflow);
    // A base that counts no message but indexes some (a save stopped before
    // its last write of the base header) is counted again: its messages not
    // marked deleted.
    qint64 active = bh.ActiveMsgs;
    if (active < 1 && slot > 0) {
        const QByteArray live = tailFirst == 0 ? tail.left(qsizetype(slot * 8)) : readOrThrow(jdx, 0, slot * 8, jdxPath);
        if (live.size() != slot * 8)
            throwDamaged(QStringLiteral(".jdx got shorter"));
        active = countLiveHeaders(jhr, jhrPath, live, slot);
    }
    const qint64 newActive = active + 1;
    if (newActive > 0x7FFFFFFF)
        throw VbError(VbErr::Overflow);

    JamIndexRecord rec;
    rec.UserCrc = JamCrc(to);
    rec.HeaderOffset = quint32(hdrOff);
    ByteWriter iw;
    rec.write(iw);

    JamBaseHeader nb = bh;
    nb.ActiveMsgs = qint32(newActive);
    nb.ModCounter += 1;

    const QByteArray echoLine = (m_DBName.left(dot) + QLatin1Char(' ') + QString::number(number)).toLocal8Bit() + "\r\n";

    // A new base's header (no message yet), then text, header, index, link,
    // base header, echomail.jam: stopped after any of these writes, the base
    // is whole and the next save works; its message count may then lag one
    // behind the index. On a failure the base is undone (a new one keeps its
    // empty base header); echomail.jam only ever gains a whole line.
    const auto fail = [](PosixFile &f, const QString &path) { throwFileError(f.error() ? f.error() : EIO, path); };
    if (newBase && !jhr.writeAt(0, oldBase)) {
        const int err = jhr.error();
        jhr.truncate(0);
        throwFileError(err ? err : EIO, jhrPath);
    }
    UndoLog undo;
    undo.add([&jdt, jdtOff] { jdt.truncate(jdtOff); });
    if (!jdt.writeAt(jdtOff, text + "\r\r"))
        fail(jdt, jdtPath);
    undo.add([&jhr, hdrOff] { jhr.truncate(hdrOff); });
    if (!jhr.writeAt(hdrOff, headerAndSubs))
        fail(jhr, jhrPath);
    const QByteArray oldRec = slot < records ? recordBytes(slot) : QByteArray();
    undo.add([&jdx, slot, oldRec, jdxSize] {
        if (!oldRec.isEmpty())
            jdx.writeAt(slot * 8, oldRec);
        jdx.truncate(jdxSize);
    });
    if (!jdx.writeAt(slot * 8, iw.data()))
        fail(jdx, jdxPath);
    if (linkOff >= 0) {
        if (linkIsParent)
            linkHdr.Reply1st = quint32(number);
        else
            linkHdr.ReplyNext = quint32(number);
        undo.add([&jhr, linkOff, linkOld] { jhr.writeAt(linkOff, linkOld); });
        if (!jhr.writeAt(linkOff, headerBytes(linkHdr)))
            fail(jhr, jhrPath);
    }
    undo.add([&jhr, oldBase] { jhr.writeAt(0, oldBase); });
    if (!jhr.writeAt(0, baseHeaderBytes(nb)))
        fail(jhr, jhrPath);
    // Other programs append to echomail.jam too, without our lock: one write
    // with O_APPEND, and a failed one is reported, never cut back.
    if (const int err = AppendToFile(echoPath, echoLine); err != 0)
        throwFileError(err, echoPath);
    undo.commit();
    // What the next write here finds, unless another writer comes between.
    {
        const FilesSeen jhrSeen = seenOf(jhr.fd()), jdxSeen = seenOf(jdx.fd());
        if (jhrSeen.size >= 0 && jdxSeen.size >= 0)
            textsEndMemos()[jhrPath] = {jhrSeen, jdxSeen, nb.ModCounter, slot + 1,
                                        std::max(textsEnd, jdtOff + qint64(text.size()))};
        else
            textsEndMemos().erase(jhrPath);
    }

    // The table gains the new entry, as the next OpenDB would read it.
    if (!sameTable) {
        resetTable();
        m_tableBase = m_DBName;
    }
    m_baseMsgNum = bh.BaseMsgNum;
    m_table.resize(size_t(std::max(0, m_MessageCount)));
    JamHeaderEntry ne;
    ne.SubfieldOffset = hdrOff + JamMessageHeader::Size;
    ne.SubfieldLen = h.SubfieldLen;
    ne.MessageNumber = h.MessageNumber;
    ne.Attribute = h.Attribute;
    ne.Offset = h.Offset;
    ne.TxtLen = h.TxtLen;
    ne.DateWritten = h.DateWritten;
    ne.DateProcessed = h.DateProcessed;
    ne.IndexRecord = qint32(slot);
    ne.ReplyToPos = parentNumber ? m_ReplayTo : 0;
    QByteArray listSubs(sw.size(), Qt::Uninitialized);
    listSubs.truncate(writeListSubfields(sw.data(), listSubs.data(), m_anyChrs));
    ne.ImageOffset = m_image.size();
    m_image.append(listSubs);
    ne.ImageLength = quint32(listSubs.size());
    m_table.push_back(ne);
    m_textsEnd = -1;
    m_MessageCount = qint32(m_table.size());
    if (qint64(m_posOfRecord.size()) <= slot)
        m_posOfRecord.resize(size_t(slot + 1), 0);
    m_posOfRecord[size_t(slot)] = m_MessageCount;
    if (linkOff >= 0) {
        // Keep the table's links in step with the header just changed: the
        // parent, or the last reply found through its index record.
        const qint32 linked = linkIsParent ? m_ReplayTo
                              : linkRecord >= 0 && linkRecord < qint64(m_posOfRecord.size()) ? m_posOfRecord[size_t(linkRecord)]
                                                                                            : 0;
        JamHeaderEntry *x = linked >= 1 && size_t(linked) <= m_table.size() ? &m_table[size_t(linked - 1)] : nullptr;
        if (!x || x->SubfieldOffset - JamMessageHeader::Size != linkOff)
            for (JamHeaderEntry &y : m_table)
                if (y.SubfieldOffset - JamMessageHeader::Size == linkOff) {
                    x = &y;
                    break;
                }
        if (x && x->SubfieldOffset - JamMessageHeader::Size == linkOff) {
            if (linkIsParent)
                x->Reply1stPos = m_MessageCount;
            else
                x->ReplyNextPos = m_MessageCount;
        }
    }
    if (m_busy)
        m_readAgain = true; // an OpenDB at its yield read the base before this
    *markFailure = moveMarkAfterWrite(nb);
    return 0;
}

std::optional<VbError> jamBase::moveMarkAfterWrite(const JamBaseHeader &bh)
{
    try {
        // The user's last-read moves to the message before the new one, so
        // that the new one is the next to read. A base that held no message
        // before (or an object made only for this write) keeps its mark; its
        // last-read file is made when missing, as reading the mark makes it.
        if (const qint32 before = m_MessageCount - 1; before > 0) {
            storeLastRead(before, bh);
        } else {
            const QString jlrPath = ResolvePath(companionName(QStringLiteral("jlr")));
            PosixFile jlr;
            if (!jlr.open(jlrPath, PosixFile::ReadWriteCreate))
                throwFileError(jlr.error(), jlrPath);
        }
    } catch (const VbError &e) {
        return e;
    } catch (const ReadOnlyBase &e) {
        return VbError(VbErr::PathFileAccess, VbError::standardDescription(VbErr::PathFileAccess) + QStringLiteral(" (")
                                                  + e.reason + QLatin1Char(')'));
    } catch (const std::bad_alloc &) {
        return VbError(VbErr::OutOfMemory);
    }
    return std::nullopt;
}

void jamBase::DeleteMessageByNum(qint32 NumberMessage)
{
    const qint32 n = NumberMessage;
    const QString location = QStringLiteral("jamBase::DeleteMessageByNum");
    try {
        const JamHeaderEntry *e = entry(n);
        if (!e || e->SubfieldOffset == 0)
            throw VbError(VbErr::SubscriptOutOfRange);
        const QString jhrPath = ResolvePath(m_DBName);
        const QString jdxPath = ResolvePath(companionName(QStringLiteral("jdx")));
        PosixFile jhr, jdx;
        if (!jhr.open(jhrPath, PosixFile::ReadWrite))
            throwFileError(jhr.error(), jhrPath);
        BaseLock lock(jhr.fd());
        requireLock(lock, *this);
        const QByteArray oldBase = readOrThrow(jhr, 0, JamBaseHeader::Size, jhrPath);
        const qint64 off = e->SubfieldOffset - JamMessageHeader::Size;
        const QByteArray oldHdr = readOrThrow(jhr, off, JamMessageHeader::Size, jhrPath);
        ByteReader br(oldBase), hr(oldHdr);
        JamBaseHeader bh = JamBaseHeader::read(br);
        JamMessageHeader h = JamMessageHeader::read(hr);
        if (br.ok() && !bh.signatureOk())
            throwNoSignature(jhrPath);
        if (!br.ok() || !hr.ok() || !h.signatureOk() || h.MessageNumber != e->MessageNumber)
            throwDamaged(QStringLiteral("the message header is no longer where the base was opened"));
        if (!jdx.open(jdxPath, PosixFile::ReadWrite))
            throwFileError(jdx.error(), jdxPath);
        QByteArray index;
        if (!jdx.readAll(index))
            throwFileError(jdx.error(), jdxPath);
        // The message's own index record: the one that points at its header.
        qint64 k = -1;
        const auto offsetAt = [&](qint64 i) {
            ByteReader r(QByteArrayView(index).sliced(qsizetype(i * 8), 8));
            return JamIndexRecord::read(r).HeaderOffset;
        };
        const qint64 records = index.size() / 8;
        if (e->IndexRecord >= 0 && e->IndexRecord < records && offsetAt(e->IndexRecord) == quint32(off))
            k = e->IndexRecord;
        for (qint64 i = 0; k < 0 && i < records; ++i)
            if (offsetAt(i) == quint32(off))
                k = i;

        // Counted out once, while its index record still holds it. A header
        // marked deleted already (another program that keeps the index
        // record, or a delete stopped after marking it) may or may not have
        // been counted out: the base is counted anew, its live headers.
        const bool markedBefore = h.Attribute & Jam::MsgDeleted;
        h.Attribute |= Jam::MsgDeleted;
        h.REPLYcrc = 0xFFFFFFFFu;
        h.ReplyTo = h.Reply1st = h.ReplyNext = 0;
        if (k >= 0 && markedBefore) {
            bh.ActiveMsgs = qint32(countLiveHeaders(jhr, jhrPath, index, records, k));
        } else if (k >= 0 && bh.ActiveMsgs > 0) {
            bh.ActiveMsgs -= 1;
        }
        bh.ModCounter += 1;

        // The header's mark, the base header, then the index record: stopped
        // after any of these writes, the count is at most one short of the
        // index's live records, as after a stopped save.
        UndoLog undo;
        undo.add([&jhr, off, oldHdr] { jhr.writeAt(off, oldHdr); });
        if (!jhr.writeAt(off, headerBytes(h)))
            throwFileError(jhr.error(), jhrPath);
        undo.add([&jhr, oldBase] { jhr.writeAt(0, oldBase); });
        if (!jhr.writeAt(0, baseHeaderBytes(bh)))
            throwFileError(jhr.error(), jhrPath);
        if (k >= 0) {
            const QByteArray oldRec = index.mid(qsizetype(k * 8), 8);
            undo.add([&jdx, k, oldRec] { jdx.writeAt(k * 8, oldRec); });
            ByteWriter w;
            JamIndexRecord{}.write(w);
            if (!jdx.writeAt(k * 8, w.data()))
                throwFileError(jdx.error(), jdxPath);
        }
        undo.commit();
        m_table[size_t(n - 1)].Attribute |= Jam::MsgDeleted;
        if (m_busy)
            m_readAgain = true; // an OpenDB at its yield read the base before this
    } catch (const VbError &err) {
        if (err.number == VbErr::PathNotFound) {
            showPathNotFound(location);
            return;
        }
        SaveDebugDump(GetMessageDumpByNum(n));
        modErrors::ReportError(err.number, err.description, location, QStringLiteral("сообщение №") + QString::number(n));
    }
}
