#pragma once
// Our own Squish message-base kit: flat Fma* calls over the .sqd/.sqi/.sql
// files of a Squish base (version one), with handles that live between an
// open and its close. All numbers on disk are little-endian; records are read
// and written field by field.
//
// Results: handles are 0 on failure; the other calls return true on success.
// After a failure FmaGetLastError()/FmaGetLastErrorText() say why.
#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QString>
#include <array>
#include <chrono>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

class ByteReader;
class ByteWriter;

using FMAHANDLE = quint32;

namespace Fma {
// Driver, area modes and flags.
constexpr quint32 DriverSquish = 2;
constexpr quint32 AreaOpenExisting = 0; // the base must exist
constexpr quint32 AreaOpenAlways = 1;   // opens, or creates an empty base when none of its files exists
constexpr quint32 AreaLock = 0x1;       // hold the base's lock while the area is open
// With AreaLock: one try at the lock, no wait (a reader's or a read mark's).
constexpr quint32 AreaLockTryOnce = 0x10000;

// Message modes.
constexpr quint32 MsgCreate = 0, MsgRead = 1, MsgReadWrite = 3;

// Save flags.
constexpr quint32 SaveAddMsgId = 0x20;

// Message properties.
constexpr quint32 FMP_SENDERNAME = 0x41010001;
constexpr quint32 FMP_RECEVRNAME = 0x41020002;
constexpr quint32 FMP_ORIGADDR = 0x41030003;
constexpr quint32 FMP_DESTADDR = 0x41040004;
constexpr quint32 FMP_SUBJECT = 0x41060006;
constexpr quint32 FMP_DTTMWRITTEN = 0x500B000B;
constexpr quint32 FMP_DTTMARRIVED = 0x500C000C;
constexpr quint32 FMP_MESSAGETEXT = 0x42000000;
constexpr quint32 FMP_CONTROL = 0x42010000; // control information as stored (loaded messages)
constexpr quint32 FMP_REPLYID = 0xC11E001F;
constexpr quint32 FMP_PID = 0xC11E0020;
constexpr quint32 FMP_TZUTC = 0xC11E0022;
constexpr quint32 FMP_CHRS = 0xC11E0040; // the character set of the text

// Kit attribute bits (the message object's layout).
constexpr quint32 FMA_LOCAL = 0x00000001, FMA_INTRANSIT = 0x00000002, FMA_PRIVATE = 0x00000004,
                  FMA_READ = 0x00000008, FMA_SENT = 0x00000010, FMA_KILLSENT = 0x00000020, FMA_HOLD = 0x00000080,
                  FMA_CRASH = 0x00000100, FMA_FILEREQ = 0x00001000, FMA_FILEATT = 0x00002000,
                  FMA_RETRECREQ = 0x00010000, FMA_ISRETREC = 0x00020000, FMA_ORPHAN = 0x00040000,
                  FMA_SCANNED = 0x04000000, FMA_FILEUPD = 0x08000000, FMA_AUDITREQ = 0x10000000;

// Squish attribute bits (the stored header's layout).
constexpr quint32 SQ_PRIVATE = 0x0001, SQ_CRASH = 0x0002, SQ_READ = 0x0004, SQ_SENT = 0x0008, SQ_FILEATT = 0x0010,
                  SQ_TRANSIT = 0x0020, SQ_ORPHAN = 0x0040, SQ_KILL = 0x0080, SQ_LOCAL = 0x0100, SQ_HOLD = 0x0200,
                  SQ_XX2 = 0x0400, SQ_FREQ = 0x0800, SQ_RRQ = 0x1000, SQ_CPT = 0x2000, SQ_ARQ = 0x4000,
                  SQ_URQ = 0x8000, SQ_SCANNED = 0x00010000, SQ_MSGUID = 0x00020000;

// Why the last call failed.
enum Error : int {
    ErrNone = 0,
    ErrNotInitialized,
    ErrBadHandle,
    ErrBadArgument,
    ErrNotFound,   // base or message missing
    ErrIncomplete, // some of the base's files missing
    ErrLocked,     // another program holds the base's lock
    ErrDamaged,    // a length, offset or count does not fit the files
    ErrIo,         // the system refused a read or write
    ErrReadOnly,
    ErrUnsupported,
};

// What the test hook is told about.
enum class TestIo {
    Read,     // before a read of a base file
    Write,    // before a write or a cut of a base file
    LockBusy, // after a try at a base's lock that another holder kept
    Written,  // after a write or a cut of a save
    Created,  // after a new base's file was made (the .sqd: before its lock)
};
} // namespace Fma

// FTN address as stored: zone, net, node, point (16 bits each).
struct SqFtnAddr {
    quint16 zone = 0, net = 0, node = 0, point = 0;
    static constexpr int Size = 8;
};

// Base header at the start of the .sqd file.
struct SqBaseHeader {
    static constexpr int Size = 256;
    quint16 len = Size;
    quint16 rsvd1 = 0;
    quint32 num_msg = 0, high_msg = 0, skip_msg = 0, high_water = 0, uid = 1;
    QByteArray base = QByteArray(80, '\0');
    quint32 begin_frame = 0, last_frame = 0, free_frame = 0, last_free_frame = 0, end_frame = Size, max_msg = 0;
    quint16 keep_days = 0, sz_sqhdr = 28;
    QByteArray rsvd2 = QByteArray(124, '\0');

    static SqBaseHeader read(ByteReader &r);
    void write(ByteWriter &w) const;
};

// Frame header in front of every frame of the .sqd file.
struct SqFrameHeader {
    static constexpr int Size = 28;
    static constexpr quint32 Id = 0xAFAE4453;
    static constexpr quint16 Normal = 0, Free = 1, Lzss = 2, Update = 3;
    quint32 id = Id, next_frame = 0, prev_frame = 0, frame_length = 0, msg_length = 0, clen = 0;
    quint16 frame_type = Normal, rsvd = 0;

    static SqFrameHeader read(ByteReader &r);
    void write(ByteWriter &w) const;
};

// Message header that follows a normal frame's header.
struct SqMsgHeader {
    static constexpr int Size = 238;
    quint32 attr = 0;
    QByteArray from = QByteArray(36, '\0'), to = QByteArray(36, '\0'), subj = QByteArray(72, '\0');
    SqFtnAddr orig, dest;
    quint32 date_written = 0, date_arrived = 0;
    qint16 utc_ofs = 0;
    quint32 replyto = 0;
    std::array<quint32, 9> replies{};
    quint32 umsgid = 0;
    QByteArray ftsc_date = QByteArray(20, '\0');

    static SqMsgHeader read(ByteReader &r);
    void write(ByteWriter &w) const;
};

// One record of the .sqi index.
struct SqIndexRecord {
    static constexpr int Size = 12;
    quint32 ofs = 0, umsgid = 0, hash = 0;

    static SqIndexRecord read(ByteReader &r);
    void write(ByteWriter &w) const;
};

// A message's properties: id and data, in the order added.
struct FmaPropList {
    std::vector<std::pair<quint32, QByteArray>> props;
    std::vector<quint32> ownedStrings; // kit strings freed with the list
    bool modified = false;             // a property was added after loading
    ~FmaPropList();
};

// The kit's message object: size (20), type, UMSGID, attribute in the kit's
// layout and the property list. A copy shares the list.
struct FmaMsg {
    quint32 size = 20;
    quint32 type = 0;
    quint32 umsgid = 0;
    quint32 attr = 0;
    std::shared_ptr<FmaPropList> props = std::make_shared<FmaPropList>();
};

// Last-read record: the kit returns the stored value in both halves.
struct FmaLRInfo {
    quint32 lastRead = 0;
    quint32 highRead = 0;
};

// Kit life. FmaInitialize fails harmlessly (false) when already running.
bool FmaInitialize(void *memoryRoutines);
bool FmaTerminate();
bool FmaIsInitialized();

FMAHANDLE FmaOpenArea(const QString &name, quint32 driver, quint32 mode, quint32 flags, const SqFtnAddr *defaultAddr);
bool FmaCloseArea(FMAHANDLE area);
// A base whose creation stopped before its index (a killed writer): a .sqd
// that holds nothing (empty, or a new base's header alone) and no .sqi. It is
// no base yet; FmaOpenArea with AreaOpenAlways completes it.
bool FmaBaseCreationStopped(const QString &name);
// Another program holds the base's lock now; nothing is taken (a reader's look).
bool FmaBaseLockedByAnother(const QString &name);
// -1 on failure.
qint32 FmaGetMsgCount(FMAHANDLE area);
qint32 FmaGetHighMsg(FMAHANDLE area);

FMAHANDLE FmaOpenMsg(FMAHANDLE area, quint32 mode, quint32 msgn, quint32 reserved);
bool FmaCloseMsg(FMAHANDLE msg);
bool FmaGetMsgTextLen(FMAHANDLE msg, quint32 *len);
bool FmaGetMsgCtrlLen(FMAHANDLE msg, quint32 *len);
// Any target may be null. The header comes with the UMSGID-valid bit cleared
// and the UMSGID 0 when the bit was set; ctrl gets a copy of the control
// information (free it with FmaMemFree) and ctrlLen its length; text gets at
// most *textLen bytes from *offset on, *textLen the count read, *offset advanced.
bool FmaReadMsg(FMAHANDLE msg, SqMsgHeader *hdr, QByteArray *ctrl, quint32 *ctrlLen, QByteArray *text,
                quint32 *textLen, quint32 *offset);
bool FmaLoadMsg(FMAHANDLE msg, std::unique_ptr<FmaMsg> *out, quint32 reserved);
// A created message: the whole message is written. An existing message
// opened read and write: only its attribute word changes, in place; the bits
// the kit layout does not carry keep their stored values.
bool FmaSaveMsg(FMAHANDLE msg, const FmaMsg &obj, quint32 flags, qint32 textLen);
bool FmaDestroyMsg(std::unique_ptr<FmaMsg> &obj);

bool FmaGetLRInfo(FMAHANDLE area, quint32 user, FmaLRInfo *rec);
bool FmaSetLRInfo(FMAHANDLE area, quint32 user, const FmaLRInfo &rec, quint32 reserved);
// UMSGID of message n (0 when none); message number of a UMSGID: the exact
// match, or else (exact false) the highest message below it; 0 when none.
quint32 FmaMsgnToUid(FMAHANDLE area, quint32 msgn);
quint32 FmaUidToMsgn(FMAHANDLE area, quint32 uid, bool exact);
// Every message's header in one pass, as FmaOpenMsg and FmaReadMsg give them
// one at a time, with its UMSGID as FmaMsgnToUid gives it: each(n, the 238
// header bytes, uid, ctrl) for n = 1, 2, ... where ctrl is the message's
// control information, at most its first 4096 bytes (empty when it cannot be
// read). 0 when every message read, -1 for a bad handle, else the first
// message that did not read (the error says why).
qint32 FmaReadHeaders(FMAHANDLE area,
                      const std::function<void(quint32 msgn, QByteArrayView header, quint32 uid, QByteArrayView ctrl)> &each);

// data: the text (len -1: up to its NUL) or len bytes.
bool FmaAddFmp(FmaMsg &obj, quint32 id, QByteArrayView data, qint32 len);
// The data of the first property with this id.
bool FmaGetFmp(const FmaMsg &obj, quint32 id, QByteArray *data);
// With text: a kit-owned copy (len -1: up to its NUL), its address in *addr.
// Without: the copy at *addr freed and *addr cleared.
bool FmaAllocString(quint32 *addr, const QByteArray *text, qint32 len);
QByteArray FmaStringAt(quint32 addr);
bool FmaMemFree(QByteArray &block);
bool FmaGetLocalDttm(quint32 *dttm);
// Diagnostic text of a message object.
QString FmaDumpMsg(const FmaMsg &obj);

// CRC-32 of a name as JAM keeps it: A-Z lowered, seed 0xFFFFFFFF, not inverted.
quint32 JamGetCrc32(QByteArrayView bytes);

int FmaGetLastError();
QString FmaGetLastErrorText();

// Helpers of the format.
quint32 FmaAttrToSquish(quint32 kitAttr);
quint32 SquishAttrToFma(quint32 squishAttr);
quint32 FmaMappedSquishBits();
quint32 SquishHash(QByteArrayView to);
quint32 FmaPackDttm(const QDateTime &local);
// Invalid when the stamp has no valid day or month.
QDateTime FmaUnpackDttm(quint32 stamp);
bool FmaParseAddr(const QString &text, SqFtnAddr *addr);
// The three files of a base name: the name, less a trailing ".sq?", with
// ".sqd", ".sqi", ".sql" in the case of the given extension (upper without one).
std::array<QString, 3> FmaBaseFileNames(const QString &name);

// Set-up. Every file path goes through the resolver (default: "\" to "/").
void FmaSetPathResolver(std::function<QString(const QString &)> resolver);
// File that keeps the last MSGID serial across runs (empty: none).
void FmaSetSerialFile(const QString &path);
// Tries at the lock, 100 ms apart.
void FmaSetLockRetries(int tries);
// The pause between two tries at a base's lock another program holds; the
// program passes its own (one seam for every lock wait). Empty: a sleep.
void FmaSetLockPause(std::function<void(std::chrono::milliseconds)> pause);
// A fixed local clock for the date stamps and serials (invalid: the real clock).
void FmaSetClockForTesting(const QDateTime &localNow);
// Test hook, called with the file's path (empty hook: none). A false answer to
// a Write makes that write fail as a full disk does: part of the data lands,
// then the call fails. A false answer to a Written stops the save there as a
// killed writer would: nothing more is written and nothing is undone (the call
// fails). The answer to the other kinds is not used. The hook may
// call the kit; its own reads and writes do not reach the hook.
void FmaSetIoHookForTesting(std::function<bool(Fma::TestIo kind, const QString &path)> hook);
