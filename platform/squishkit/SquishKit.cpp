/*
 * Serves Squish message bases through numeric handles, all kept in one shared Kit object. A caller
 * initialises the kit, opens an area, opens messages in it, and then reads or saves through the
 * message handles; closing an area closes its messages too. Opening an area decides whether its
 * files are complete, half made or still to be made, locks them where needed and reads the base
 * header, whose counts the later calls rely on. Message text is held in a string table, and a
 * loaded message object carries only its number there. Failures are recorded in one last-error
 * code and text.
 */
#include "SquishKitPrivate.h"

#include "Mod_UnixTime.h"
#include "MsgIdSerial.h"

#include "ByteReader.h"

#include <QDir>
#include <QFileInfo>
#include <QTimeZone>
#include <QtEndian>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

// ---------------------------------------------------------------- kit state

namespace sqkit {

// Built on first use, so callers do not depend on the order in which static objects of different
// files are set up.
Kit &kit()
{
    static Kit k;
    return k;
}

// Returns false so that a caller can record the error and leave in one statement. Success does not
// clear the record, so it has meaning only after a call that failed.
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
    // Clears the flag on every way out, also when the hook throws. While the flag is set, file
    // work started by the hook itself does not call the hook again.
    struct Reset {
        bool &flag;
        ~Reset() { flag = false; }
    } reset{k.inHook};
    return k.ioHook(kind, path);
}

// An installed resolver takes over completely, backslashes included. Without one, `mail\echo`
// becomes `mail/echo`.
QString resolve(const QString &path)
{
    if (kit().resolver)
        return kit().resolver(path);
    QString p = path;
    p.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return p;
}

QDateTime localNow() { return kit().fixedNow.isValid() ? kit().fixedNow : QDateTime::currentDateTime(); }

// Areas and messages draw from the same counter, so one number does not name both kinds in turn. 0
// means failure to callers, so the counter skips it when it wraps.
FMAHANDLE newHandle()
{
    Kit &k = kit();
    FMAHANDLE h = k.nextHandle++;
    if (k.nextHandle == 0)
        k.nextHandle = 1;
    return h;
}

// The kit keeps ownership: the pointer is good until the area is closed or the kit terminated. No
// error is recorded for an unknown handle; that is left to the caller.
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
    // The answer is not used: the hook can act before a read, for instance change the file, but
    // cannot refuse it.
    hookAllows(Fma::TestIo::Read, what);
    size_t done = 0;
    while (done < len) {
        // pread may deliver fewer bytes than asked, so the loop goes on from `done`. An
        // interrupted call is repeated, and 0 bytes before the end of the request means the file
        // is too short, which counts as damage rather than an I/O error.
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

// The buffer has its full new size even when the read fails, so its content may be used only after
// success. A length of 0 succeeds without touching the file or the hook.
bool readAt(int fd, quint64 ofs, qsizetype len, QByteArray *out, const QString &what)
{
    out->resize(len);
    return len == 0 || preadAll(fd, ofs, out->data(), size_t(len), what);
}

bool writeAt(int fd, quint64 ofs, QByteArrayView data, const QString &what)
{
    if (!hookAllows(Fma::TestIo::Write, what)) {
        // A refused write still puts the first half in the file, to act out a disk that fills up
        // midway: of 10 bytes 5 are written, of 1 byte none. The caller then sees ENOSPC.
        if (const qsizetype part = data.size() / 2; part > 0)
            (void)!::pwrite(fd, data.data(), size_t(part), off_t(ofs));
        return fail(Fma::ErrIo, what + QStringLiteral(": ") + sysText(ENOSPC));
    }
    size_t done = 0;
    while (done < size_t(data.size())) {
        const ssize_t n = ::pwrite(fd, data.data() + done, size_t(data.size()) - done, off_t(ofs + done));
        if (n < 0 && errno == EINTR)
            continue;
        // A write that takes no bytes sets no errno, so EIO stands in for it; going on would loop
        // without progress.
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

// Squish's lock: a lock on the first byte of the .sqd, bounded retries (one
// with `tryOnce`). A base we may not write gets a read lock, which still keeps
// writers out.
bool lockBase(int fd, const QString &path, bool write, bool tryOnce = false)
{
    // Zeroed because an F_OFD_ lock requires l_pid to be 0. Such a lock belongs to the open file
    // rather than the process: it conflicts with a second open of the base in this same program
    // and goes when the descriptor is closed.
    struct flock fl {};
    fl.l_type = write ? F_WRLCK : F_RDLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = 0;
    fl.l_len = 1;
    // At least one attempt is made, even when the retry setting is 0 or negative.
    const int tries = tryOnce ? 1 : std::max(1, kit().lockTries);
    for (int i = 0; i < tries; ++i) {
        if (::fcntl(fd, F_OFD_SETLK, &fl) == 0)
            return true;
        const int err = errno;
        // EACCES and EAGAIN mean that someone else holds the lock. EINTR uses up a try like they
        // do; any other error ends the attempt at once.
        if (err != EACCES && err != EAGAIN && err != EINTR)
            return fail(Fma::ErrIo, path + QStringLiteral(": cannot lock: ") + sysText(err));
        hookAllows(Fma::TestIo::LockBusy, path);
        // No pause follows the last try: 3 tries wait twice, 200 ms in all.
        if (i + 1 < tries) {
            const std::chrono::milliseconds interval(100);
            if (kit().lockPause)
                kit().lockPause(interval);
            else
                std::this_thread::sleep_for(interval);
        }
    }
    return fail(Fma::ErrLocked, path + QStringLiteral(": the base is locked by another program"));
}

// The header first, then the sizes of the files: a writer puts a message's
// frame (and the room for its index record) in place before the header counts
// it, so files measured after the header hold what that header counts even
// while a writer works and we hold no lock.
bool readHeader(Area &a)
{
    // The cached index records belong to the state before this header and may no longer match the
    // file.
    a.indexCache.clear();
    QByteArray bytes;
    if (!readAt(a.sqd.get(), 0, SqBaseHeader::Size, &bytes, a.sqdPath)) {
        // Tells a file that is too short from a real read error, whose own message is kept.
        if (fileSize(a.sqd.get()) < quint64(SqBaseHeader::Size))
            return fail(Fma::ErrDamaged, a.sqdPath + QStringLiteral(": shorter than the base header"));
        return false;
    }
    a.sqdSize = fileSize(a.sqd.get());
    a.sqiSize = fileSize(a.sqi.get());
    // Measured again after the read, since the file may have shrunk meanwhile. The subtraction for
    // `room` below would wrap on a smaller size.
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
    // Bounds the count before others loop over it or size buffers by it. A file with room for 10
    // messages whose header counts 11 is refused.
    if (a.hdr.num_msg > room)
        return fail(Fma::ErrDamaged, a.sqdPath + QStringLiteral(": the header counts %1 messages, the file holds at most %2")
                                                     .arg(a.hdr.num_msg).arg(room));
    return true;
}

// Fails with errno kept (EEXIST when another writer made the file first).
bool createEmptyFile(const QString &path, Fd *out)
{
    if (!hookAllows(Fma::TestIo::Write, path)) {
        errno = ENOSPC;
        return fail(Fma::ErrIo, path + QStringLiteral(": cannot create: ") + sysText(ENOSPC));
    }
    // O_EXCL lets just one of several creators succeed; the others get EEXIST, which FmaOpenArea
    // treats as a base begun by someone else.
    Fd fd(::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
    if (!fd.valid()) {
        const int err = errno;
        fail(Fma::ErrIo, path + QStringLiteral(": cannot create: ") + sysText(err));
        // Building the error text may change errno, and the caller still has to tell EEXIST from
        // other failures.
        errno = err;
        return false;
    }
    *out = std::move(fd);
    hookAllows(Fma::TestIo::Created, path);
    return true;
}

// Regular files only (a link to one is fine): a FIFO or a device in a base
// file's place is refused with EINVAL instead of blocking the open or a read.
Fd openRegular(const QString &path, int flags)
{
    // O_NONBLOCK keeps the open from waiting on a FIFO. The type is then checked on the
    // descriptor, so what is tested is what was opened, and the flag is taken off again for
    // regular files.
    Fd fd(::open(QFile::encodeName(path).constData(), flags | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0644));
    if (!fd.valid())
        return fd;
    struct stat st {};
    const bool statted = ::fstat(fd.get(), &st) == 0;
    const int fl = statted && S_ISREG(st.st_mode) ? ::fcntl(fd.get(), F_GETFL) : -1;
    if (fl < 0 || ::fcntl(fd.get(), F_SETFL, fl & ~O_NONBLOCK) != 0) {
        // Saved before the descriptor is dropped, because closing it may overwrite errno. Callers
        // build their message from the value put back below.
        const int err = statted && !S_ISREG(st.st_mode) ? EINVAL : errno;
        fd = Fd();
        errno = err;
    }
    return fd;
}

// Falls back to read-only just for missing permission or a read-only file system. After any other
// failure the result is invalid and errno still tells why.
Fd openFile(const QString &path, bool *writable)
{
    Fd fd = openRegular(path, O_RDWR);
    *writable = fd.valid();
    if (!fd.valid() && (errno == EACCES || errno == EROFS))
        fd = openRegular(path, O_RDONLY);
    return fd;
}

// True for a regular file or a link to one, false for a directory.
bool exists(const QString &path) { return QFileInfo(path).isFile(); }

// The .sqd a creation leaves before it makes the index: empty, or a new base's
// header alone. Without an .sqi beside it, no base is there yet.
bool creationStopped(const QString &sqdPath)
{
    Fd fd = openRegular(sqdPath, O_RDONLY);
    if (!fd.valid())
        return false;
    const quint64 size = fileSize(fd.get());
    if (size == 0)
        return true;
    QByteArray bytes;
    ByteWriter fresh;
    SqBaseHeader().write(fresh);
    // The bytes must equal a default header exactly. A base that counts even one message differs
    // from it and is therefore not taken for an unfinished one.
    return size == quint64(SqBaseHeader::Size) && readAt(fd.get(), 0, SqBaseHeader::Size, &bytes, sqdPath)
        && bytes == fresh.data();
}

// An empty result means that the property has no kludge line of this kind.
QString kludgeName(quint32 id)
{
    switch (id) {
    case Fma::FMP_REPLYID: return QStringLiteral("REPLY");
    case Fma::FMP_PID: return QStringLiteral("PID");
    case Fma::FMP_TZUTC: return QStringLiteral("TZUTC");
    case Fma::FMP_CHRS: return QStringLiteral("CHRS");
    default: return QString();
    }
}

// Text without a NUL is taken whole: `AB`, NUL, `CD` gives `AB`, while `ABCD` stays as it is.
QByteArray cutAtNul(QByteArrayView v)
{
    const qsizetype n = v.indexOf('\0');
    return (n < 0 ? v : v.first(n)).toByteArray();
}

// The first entry wins when an id occurs twice. A missing property and an empty one look the same
// to the caller.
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
    // The local wall clock is read as if it were UTC, so one minute past midnight on 1 January
    // 1970 gives 60 in any time zone.
    const quint32 clock = quint32(QDateTime(localNow().date(), localNow().time(), QTimeZone::utc()).toSecsSinceEpoch());
    // With a last serial of 100 and a clock of 90, the lowest value asked for is 101. If
    // lastSerial + 1 wraps to 0, the clock takes over.
    quint32 serial = quint32(MsgIdSerial::raiseFromFile(k.serialFile, std::max(k.lastSerial + 1, clock)));
    if (serial == 0)
        serial = 1;
    k.lastSerial = serial;
    return serial;
}

// The parts are shown as signed 16-bit numbers, so 0xFFFF appears as -1.
QString addrText(const SqFtnAddr &a)
{
    return QStringLiteral("%1:%2/%3.%4").arg(qint16(a.zone)).arg(qint16(a.net)).arg(qint16(a.node)).arg(qint16(a.point));
}

} // namespace sqkit

using namespace sqkit;

// A property holds just the number of its string, so the list must remove the strings it owns from
// the kit's table. Numbers already gone, say after FmaTerminate, are skipped by erase.
FmaPropList::~FmaPropList()
{
    std::lock_guard g(kit().mutex);
    for (quint32 s : ownedStrings)
        kit().strings.erase(s);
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
    // Open files close with their areas, which also drops their locks. The handle and string
    // counters are not set back, so an old handle or a late property list does not hit an entry of
    // the next run. The path resolver, lock and hook settings stay as well.
    k.msgs.clear();
    k.areas.clear();
    k.strings.clear();
    k.lastSerial = 0;
    k.running = false;
    return true;
}

bool FmaIsInitialized() { return kit().running; }

// An empty function brings back the built-in backslash handling.
void FmaSetPathResolver(std::function<QString(const QString &)> resolver) { kit().resolver = std::move(resolver); }
void FmaSetSerialFile(const QString &path) { kit().serialFile = path; }
void FmaSetLockRetries(int tries) { kit().lockTries = tries; }
void FmaSetLockPause(std::function<void(std::chrono::milliseconds)> pause) { kit().lockPause = std::move(pause); }
// An invalid date and time returns to the system clock.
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
    // The two files decide the case: both missing or a stopped creation means a base to make, one
    // missing means an incomplete base, both present means a normal open. The .sql plays no part
    // in this.
    const bool haveSqd = exists(a->sqdPath), haveSqi = exists(a->sqiPath);
    // A creation stopped short (a killed writer) left a .sqd that holds
    // nothing and no index: a base not made yet, which a save completes.
    const bool stopped = haveSqd && !haveSqi && creationStopped(a->sqdPath);
    if ((!haveSqd && !haveSqi) || stopped) {
        if (mode != Fma::AreaOpenAlways) {
            fail(Fma::ErrNotFound, a->sqdPath + QStringLiteral(": the base does not exist"));
            return 0;
        }
        // New base: the files take the case of the name given. The header
        // comes first, the index after it. A .sqd another writer made first
        // (at once, or while we were held) is taken as one whose creation
        // stopped: looked at again under the lock.
        bool made = false;
        if (!stopped) {
            made = createEmptyFile(a->sqdPath, &a->sqd);
            // Losing the race to another creator is no failure; the file is then opened below.
            // Other errors were already recorded by createEmptyFile.
            if (!made && errno != EEXIST)
                return 0;
        }
        if (!made) {
            a->sqd = openRegular(a->sqdPath, O_RDWR);
            if (!a->sqd.valid()) {
                fail(Fma::ErrIo, a->sqdPath + QStringLiteral(": ") + sysText(errno));
                return 0;
            }
        }
        // Taken whatever the flags say, because the header may be written next. The lock stays
        // with the area until it is closed.
        if (!lockBase(a->sqd.get(), a->sqdPath, true))
            return 0;
        // Under the lock, every creator looks again: a base another writer
        // completed (and may have saved into) is opened as it is, never
        // written over with a fresh header.
        if (exists(a->sqiPath) || !creationStopped(a->sqdPath)) {
            if (!exists(a->sqiPath)) {
                fail(Fma::ErrIncomplete, a->sqiPath + QStringLiteral(": missing; the base is incomplete"));
                return 0;
            }
            bool writable = false;
            a->sqi = openFile(a->sqiPath, &writable);
            // A read-only index is refused here, since this branch marks the area writable without
            // a further check.
            if (!a->sqi.valid() || !writable) {
                fail(Fma::ErrIo, a->sqiPath + QStringLiteral(": ") + sysText(a->sqi.valid() ? EACCES : errno));
                return 0;
            }
        } else {
            ByteWriter w;
            SqBaseHeader().write(w);
            // The order matters: a writer killed between the two steps leaves a bare header
            // without an index, which creationStopped recognises and a later open completes.
            if (!writeAt(a->sqd.get(), 0, w.data(), a->sqdPath) || !createEmptyFile(a->sqiPath, &a->sqi))
                return 0;
        }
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
        // Saving needs both files, so write access to just one leaves the area read-only.
        a->writable = w1 && w2;
        // An existing base is locked only on request, with a write lock if the area is writable
        // and a read lock if not.
        if ((flags & Fma::AreaLock)
            && !lockBase(a->sqd.get(), a->sqdPath, a->writable, (flags & Fma::AreaLockTryOnce) != 0))
            return 0;
    }
    // Comes after the lock, so that a locked area's counts cannot go stale from a writer that
    // respects it. On failure the Area is destroyed here, which closes its files.
    if (!readHeader(*a))
        return 0;
    const FMAHANDLE h = newHandle();
    kit().areas[h] = std::move(a);
    return h;
}

bool FmaBaseLockedByAnother(const QString &name)
{
    std::lock_guard g(kit().mutex);
    if (name.isEmpty())
        return false;
    Fd fd = openRegular(resolve(FmaBaseFileNames(name)[0]), O_RDONLY);
    if (!fd.valid())
        return false;
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = 0;
    fl.l_len = 1;
    // Asks whether a write lock could be placed and takes none. The kernel sets l_type to F_UNLCK
    // if nothing stands in the way, so a read lock counts as locked too, and so does one held
    // through an area open in this program.
    return ::fcntl(fd.get(), F_OFD_GETLK, &fl) == 0 && fl.l_type != F_UNLCK;
}

bool FmaBaseCreationStopped(const QString &name)
{
    std::lock_guard g(kit().mutex);
    if (name.isEmpty())
        return false;
    const auto names = FmaBaseFileNames(name);
    const QString sqd = resolve(names[0]);
    // Anything at the index path, even a directory, counts as an index here.
    return exists(sqd) && !QFileInfo::exists(resolve(names[1])) && creationStopped(sqd);
}

bool FmaCloseArea(FMAHANDLE area)
{
    std::lock_guard g(kit().mutex);
    if (!checkRunning())
        return false;
    auto it = kit().areas.find(area);
    if (it == kit().areas.end())
        return fail(Fma::ErrBadHandle, QStringLiteral("unknown area handle"));
    // Messages refer to their area by handle, so they go first; erase returns the next entry,
    // which keeps the loop valid.
    for (auto m = kit().msgs.begin(); m != kit().msgs.end();)
        m = m->second->area == area ? kit().msgs.erase(m) : std::next(m);
    kit().areas.erase(it); // closing the .sqd drops its lock
    return true;
}

qint32 FmaGetMsgCount(FMAHANDLE area)
{
    std::lock_guard g(kit().mutex);
    const Area *a = checkRunning() ? findArea(area) : nullptr;
    // When the kit is not running, checkRunning has already recorded that error, and it must not
    // be replaced by the one for a bad handle.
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
    // A number too large for qint32 comes back as -1, the same value as for a failure.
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
        // With 7 messages in the base only number 8 is accepted. Nothing is written to the file
        // until FmaSaveMsg.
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
        // The index record gives the frame's offset, so it must be read first. The handle is
        // issued only if all three steps succeed, and later reads work from the frame kept here.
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

// Finds the message and its area for the reading calls and records the error itself, so callers
// just return on null. They must already hold the mutex, as the pointers depend on the kit's
// tables.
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
    // Without a message the error is already recorded; only a missing target needs a new one.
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
    // The message header, the control information and the text follow the frame header in that
    // order; the offsets below build on this.
    const quint64 data = quint64(m->frameOfs) + SqFrameHeader::Size;
    if (hdr) {
        QByteArray bytes = m->header;
        // The header read when the message was opened is used if complete; otherwise it is read
        // from the file now.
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
    // The text is delivered only with a length target too. On the way in textLen is the most to
    // read, on the way out what was read.
    if (text && textLen) {
        const quint32 bodyLen = m->frame.msg_length - SqMsgHeader::Size - m->frame.clen;
        // Lets a caller read in pieces: for a text of 100 bytes, offset 80 and a limit of 50 give
        // 20 bytes and move the offset to 100. The next call then delivers 0 bytes and still
        // succeeds.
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
    // FmaReadMsg locks the mutex that is already held here, so it must be one its owner can lock
    // again. tlen asks for the whole text in one go.
    if (!FmaReadMsg(msg, &h, &ctrl, &clen, &text, &tlen, &ofs))
        return false;
    auto obj = std::make_unique<FmaMsg>();
    // Taken from the index, because FmaReadMsg returns 0 for the id in the header when the
    // attribute marks it as valid.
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
    // The text goes into the string table and the property gets its number in four bytes. Listing
    // the number in ownedStrings ties the string's life to the property list.
    const quint32 sid = kit().nextString++;
    kit().strings[sid] = text;
    l.ownedStrings.push_back(sid);
    add(Fma::FMP_MESSAGETEXT, u32(sid));
    // Marks the properties as the stored ones. FmaAddFmp sets the flag, and FmaSaveMsg then
    // refuses to save the object over an existing message.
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
        // One handle creates one message; another needs a new FmaOpenMsg with the next number.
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
    Fd fd = openRegular(resolve(a->sqlPath), O_RDONLY);
    if (!fd.valid())
        return fail(Fma::ErrNotFound, a->sqlPath + QStringLiteral(": no last-read file"));
    // Each user has four bytes at user * 4, so user 3 is at bytes 12 to 15. Widening first keeps
    // large user numbers from wrapping.
    const quint64 pos = quint64(user) * 4;
    const quint64 size = fileSize(fd.get());
    if (pos > size || 4 > size - pos)
        return fail(Fma::ErrNotFound, a->sqlPath + QStringLiteral(": no record for user %1").arg(user));
    QByteArray bytes;
    if (!readAt(fd.get(), pos, 4, &bytes, a->sqlPath))
        return false;
    // The file holds one number for each user, which fills both fields.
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
    Fd fd = openRegular(a->sqlPath, O_RDWR | O_CREAT);
    if (!fd.valid())
        return fail(Fma::ErrIo, a->sqlPath + QStringLiteral(": ") + sysText(errno));
    const quint64 pos = quint64(user) * 4;
    const quint64 size = fileSize(fd.get());
    // Fills the gap with zeros: for user 3 and a file of 4 bytes, 8 zero bytes are written at
    // offset 4, so users 1 and 2 read as 0.
    if (size < pos && !writeAt(fd.get(), size, QByteArray(qsizetype(pos - size), '\0'), a->sqlPath))
        return false;
    ByteWriter w;
    // highRead is not stored; a later FmaGetLRInfo returns lastRead in its place.
    w.u32(rec.lastRead);
    return writeAt(fd.get(), pos, w.data(), a->sqlPath);
}

// ---------------------------------------------------------------- objects and strings

bool FmaAddFmp(FmaMsg &obj, quint32 id, QByteArrayView data, qint32 len)
{
    if (!obj.props)
        return fail(Fma::ErrBadArgument, QStringLiteral("no property list"));
    // A negative length means text up to the first NUL. Otherwise embedded NULs are kept and a
    // length beyond the data is cut to its size.
    QByteArray d = len < 0 ? cutAtNul(data) : data.first(std::min<qsizetype>(len, data.size())).toByteArray();
    // Appended without looking for the same id. FmaGetFmp returns the first match, so a second
    // entry does not replace an earlier one.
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
    // A null text frees the string at *addr and works even when the kit is not running. An empty
    // text is not null and gets a number of its own.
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

// An unknown number gives an empty result, just as a stored empty string does.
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

// Needs no running kit and follows the clock set by FmaSetClockForTesting.
bool FmaGetLocalDttm(quint32 *dttm)
{
    if (!dttm)
        return fail(Fma::ErrBadArgument, QStringLiteral("no target"));
    *dttm = FmaPackDttm(localNow());
    return true;
}

// Properties appear in the order they were added, with their data in hex. For a loaded message the
// text property therefore shows the string's number, not the text.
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
