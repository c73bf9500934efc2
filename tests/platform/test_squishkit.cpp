// The Squish kit alone: format helpers, area and message calls, writes, locks
// and damaged files.
#include "SquishFixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimeZone>
#include <gtest/gtest.h>

#include <tuple>
#include <map>

using namespace sqfixture;

namespace {

// Runs the kit for one test.
struct KitRun {
    // Puts the kit's global state at known values. Tests declare this first, so areas opened later
    // are closed before FmaTerminate runs.
    KitRun()
    {
        FmaInitialize(nullptr);
        // A single try makes a busy lock fail at once; tests that expect ErrLocked would otherwise
        // sit through the 50 tries the destructor sets.
        FmaSetLockRetries(1);
        FmaSetPathResolver(nullptr);
        FmaSetSerialFile(QString());
    }
    ~KitRun()
    {
        // The clock and the retry count belong to the whole process, so a value set by one test
        // would carry over into the next.
        FmaSetClockForTesting(QDateTime());
        FmaSetLockRetries(50);
        FmaTerminate();
    }
};

// Holds an area open for one scope. A refused open leaves h at 0, which the tests check
// themselves.
struct AreaH {
    FMAHANDLE h;
    explicit AreaH(const QString &name, quint32 mode = Fma::AreaOpenExisting, quint32 flags = 0)
        : h(FmaOpenArea(name, Fma::DriverSquish, mode, flags, nullptr)) {}
    ~AreaH()
    {
        // A test that closes the area early puts 0 into h, and then there is nothing left to close
        // here.
        if (h)
            FmaCloseArea(h);
    }
};

QString scratch(const QString &name) { return testsupport::scratchDir() + QLatin1Char('/') + name; }

// Saves a new message through the kit; returns false when the kit refuses.
bool saveNew(FMAHANDLE area, const QByteArray &to, const QByteArray &text, quint32 kitAttr = Fma::FMA_LOCAL)
{
    // One past the highest number asks for a new message at the end: 1 in an empty area, 4 when
    // the highest is 3.
    const FMAHANDLE m = FmaOpenMsg(area, Fma::MsgCreate, quint32(FmaGetHighMsg(area)) + 1, 0);
    if (!m)
        return false;
    FmaMsg obj;
    obj.attr = kitAttr;
    FmaAddFmp(obj, Fma::FMP_SENDERNAME, "Ivan", -1);
    FmaAddFmp(obj, Fma::FMP_ORIGADDR, "2:5020/1.7", -1);
    FmaAddFmp(obj, Fma::FMP_RECEVRNAME, to, -1);
    FmaAddFmp(obj, Fma::FMP_DESTADDR, "2:5020/0", -1);
    FmaAddFmp(obj, Fma::FMP_SUBJECT, "Subj", -1);
    quint32 s = 0;
    // The message text travels by reference: the property below holds the number of this string as
    // four little-endian bytes, so the string has to exist until FmaSaveMsg returns.
    FmaAllocString(&s, &text, -1);
    FmaAddFmp(obj, Fma::FMP_MESSAGETEXT, le32(s), 4);
    // The result is kept while the string and the message are released, so a refused save cleans
    // up like a good one.
    const bool ok = FmaSaveMsg(m, obj, 0, -1);
    FmaAllocString(&s, nullptr, 0);
    FmaCloseMsg(m);
    return ok;
}

} // namespace

TEST(SquishKit, PackedDates)
{
    // The low word is the date, the high word the time. In 0x63C032CF the date 0x32CF splits into
    // 25, 6 and 15, which is 15 June of 1980 + 25, and the time 0x63C0 into 12, 30 and 0. Seconds
    // are stored halved, so 59 becomes 29 and reads back as 58.
    const struct { const char *what; quint32 stamp; QDateTime when; } cases[] = {
        {"mid 2005", 0x63C032CFu, QDateTime(QDate(2005, 6, 15), QTime(12, 30, 0), QTimeZone::utc())},
        {"first moment of 1980", 0x00000021u, QDateTime(QDate(1980, 1, 1), QTime(0, 0, 0), QTimeZone::utc())},
        {"odd seconds lose one", FmaPackDttm(QDateTime(QDate(2024, 2, 29), QTime(23, 59, 59))),
         QDateTime(QDate(2024, 2, 29), QTime(23, 59, 58), QTimeZone::utc())},
        {"zero", 0, QDateTime()},
        {"day zero", 0x63C032C0u, QDateTime()},
        {"month thirteen", 0x63C033AFu, QDateTime()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Stamps that name no real day give an invalid QDateTime: 0x63C032C0 has day 0 and
        // 0x63C033AF has month 13.
        EXPECT_EQ(FmaUnpackDttm(c.stamp), c.when);
    }
    // The packer takes the clock fields of a local time as they stand, and the unpacker labels the
    // same fields UTC, so the result does not depend on the machine's time zone.
    EXPECT_EQ(FmaPackDttm(QDateTime(QDate(2005, 6, 15), QTime(12, 30, 0))), 0x63C032CFu);
    EXPECT_EQ(FmaUnpackDttm(0x63C032CFu).toSecsSinceEpoch(), 1118838600);
}

TEST(SquishKit, AttributeMapBothWays)
{
    // Single bits pair off one to one at unrelated positions, so each row can be checked in both
    // directions. The last row shows that bits combine: 0x1 and 0x4 give 0x0100 and 0x0001.
    const struct { const char *what; quint32 kit, squish; } cases[] = {
        {"local", 0x00000001, 0x0100},       {"in transit", 0x00000002, 0x0020}, {"private", 0x00000004, 0x0001},
        {"read", 0x00000008, 0x0004},        {"sent", 0x00000010, 0x0008},       {"kill sent", 0x00000020, 0x0080},
        {"hold", 0x00000080, 0x0200},        {"crash", 0x00000100, 0x0002},      {"file request", 0x00001000, 0x0800},
        {"file attached", 0x00002000, 0x0010}, {"receipt request", 0x00010000, 0x1000},
        {"is receipt", 0x00020000, 0x2000},  {"orphan", 0x00040000, 0x0040},     {"scanned", 0x04000000, 0x00010000},
        {"update request", 0x08000000, 0x8000}, {"audit request", 0x10000000, 0x4000},
        {"private local", 0x00000005, 0x0101},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(FmaAttrToSquish(c.kit), c.squish);
        EXPECT_EQ(SquishAttrToFma(c.squish), c.kit);
    }
    // Bits without a counterpart do not pass.
    EXPECT_EQ(SquishAttrToFma(0x0400 | Fma::SQ_MSGUID), 0u);
    // These two kit bits stand in no row above, and they are dropped without disturbing the
    // result.
    EXPECT_EQ(FmaAttrToSquish(0x00000040 | 0x00000200), 0u);
}

TEST(SquishKit, HashOfTheAddressee)
{
    // The document's routine, with A-Z lowered.
    auto reference = [](const QByteArray &s) {
        // Unsigned arithmetic matters: each step shifts the hash left by four bits, and whatever
        // passes bit 31 has to fall away.
        quint32 hash = 0;
        for (char c : s) {
            // Taken as unsigned, since a byte above 0x7F could otherwise be added as a negative
            // number.
            quint8 ch = quint8(c);
            if (ch >= 'A' && ch <= 'Z')
                ch += 32;
            hash = (hash << 4) + ch;
            // Once the top four bits are in use they are folded back into bits 4 to 7. With
            // letters this starts at the seventh character, so "Sysop" never gets here.
            if (quint32 g = hash & 0xF0000000u) {
                hash |= g >> 24;
                hash |= g;
            }
        }
        // The top bit is left clear because the index keeps its read mark there.
        return hash & 0x7FFFFFFFu;
    };
    // Worked by hand: 'a' gives 0x61, the first 'l' 0x610 + 0x6C = 0x67C, the second 0x67C0 + 0x6C
    // = 0x682C.
    EXPECT_EQ(SquishHash("All"), 0x682Cu);
    EXPECT_EQ(SquishHash("ALL"), SquishHash("all"));
    // The longer names reach the folding step, and the last one also brings in bytes above 0x7F.
    for (const QByteArray &name : {QByteArray("Sysop"), QByteArray("Vasily Pupkin"), QByteArray("\x88\xA2\xA0\xAD Long Name Here")}) {
        SCOPED_TRACE(name.constData());
        EXPECT_EQ(SquishHash(name), reference(name));
    }
    // The hash ends at the first NUL, so leftovers behind a name in a fixed-size field do not
    // change it.
    EXPECT_EQ(SquishHash(QByteArray("All\0junk", 8)), SquishHash("All"));
}

TEST(SquishKit, JamCrcOfNames)
{
    // 0xCBF43926 is the standard CRC-32 check value for these digits. The routine returns it
    // without the final inversion, hence the complement.
    EXPECT_EQ(JamGetCrc32("123456789"), ~0xCBF43926u);
    // Case is folded before the sum is taken, so either spelling of a name finds the same person.
    EXPECT_EQ(JamGetCrc32("SysOp"), JamGetCrc32("sysop"));
}

TEST(SquishKit, BaseFileNamesFollowTheGivenExtension)
{
    // An extension beginning with "sq" has its last letter exchanged, in the case it was given;
    // any other name gets upper-case extensions appended. Only the last path component counts, so
    // the dot in "/fi.sqd/x" is no extension.
    const struct { const char *what, *name, *sqd, *sqi, *sql; } cases[] = {
        {"upper extension", "C:\\Fido\\Squish\\RuTest.SQD", "C:\\Fido\\Squish\\RuTest.SQD", "C:\\Fido\\Squish\\RuTest.SQI",
         "C:\\Fido\\Squish\\RuTest.SQL"},
        {"lower extension", "/fido/rutest.sqd", "/fido/rutest.sqd", "/fido/rutest.sqi", "/fido/rutest.sql"},
        {"other sq extension", "/fido/area.sqi", "/fido/area.sqd", "/fido/area.sqi", "/fido/area.sql"},
        {"no extension", "/fido/RuTest", "/fido/RuTest.SQD", "/fido/RuTest.SQI", "/fido/RuTest.SQL"},
        {"dot in a folder", "/fi.sqd/x", "/fi.sqd/x.SQD", "/fi.sqd/x.SQI", "/fi.sqd/x.SQL"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const auto n = FmaBaseFileNames(QString::fromLatin1(c.name));
        EXPECT_EQ(n[0], QString::fromLatin1(c.sqd));
        EXPECT_EQ(n[1], QString::fromLatin1(c.sqi));
        EXPECT_EQ(n[2], QString::fromLatin1(c.sql));
    }
}

TEST(SquishKit, ParsesAddresses)
{
    // A missing zone or point reads as 0 and a domain after '@' is dropped. Node -1 becomes
    // 0xFFFF, its value in 16 unsigned bits.
    const struct { const char *text; bool ok; SqFtnAddr a; } cases[] = {
        {"2:5020/1042.5", true, {2, 5020, 1042, 5}},
        {"2:5020/1042", true, {2, 5020, 1042, 0}},
        {"1:234/5.0@fidonet", true, {1, 234, 5, 0}},
        {"5020/1", true, {0, 5020, 1, 0}},
        {"2:2/-1", true, {2, 2, 0xFFFF, 0}},
        {"garbage", false, {}},
        {"", false, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        // A new address for each row: after a failed parse the fields have to be found still at
        // zero.
        SqFtnAddr a;
        EXPECT_EQ(FmaParseAddr(QString::fromLatin1(c.text), &a), c.ok);
        EXPECT_EQ(a.zone, c.a.zone);
        EXPECT_EQ(a.net, c.a.net);
        EXPECT_EQ(a.node, c.a.node);
        EXPECT_EQ(a.point, c.a.point);
    }
}

TEST(SquishKit, CreatesOnlyWhenAsked)
{
    KitRun kit;
    const QString name = scratch(QStringLiteral("NewArea.SQD"));
    // Not there before, whatever ran before (this test itself creates it).
    for (const char *ext : {"SQD", "SQI", "SQL"})
        QFile::remove(scratch(QStringLiteral("NewArea.") + QLatin1String(ext)));
    {
        // The default mode opens existing bases only, so the refusal must also leave no file
        // behind, which the check after this block looks at.
        AreaH a(name);
        EXPECT_EQ(a.h, 0u);
        EXPECT_EQ(FmaGetLastError(), Fma::ErrNotFound);
    }
    EXPECT_FALSE(QFileInfo::exists(name));
    {
        AreaH a(name, Fma::AreaOpenAlways);
        ASSERT_NE(a.h, 0u);
        EXPECT_EQ(FmaGetMsgCount(a.h), 0);
    }
    const QByteArray sqd = testsupport::readFile(name);
    // An empty base is its 256-byte header and nothing more. The area was closed at the end of the
    // block above, before the file is read.
    ASSERT_EQ(sqd.size(), 256);
    ByteReader r(sqd);
    const SqBaseHeader h = SqBaseHeader::read(r);
    EXPECT_EQ(h.len, 256);
    EXPECT_EQ(h.num_msg, 0u);
    // The next UMSGID to hand out; the numbering starts at 1.
    EXPECT_EQ(h.uid, 1u);
    // The first frame will go right behind the header, while begin_frame stays 0 as long as there
    // is no message.
    EXPECT_EQ(h.end_frame, 256u);
    EXPECT_EQ(h.sz_sqhdr, 28);
    EXPECT_EQ(h.begin_frame, 0u);
    EXPECT_TRUE(QFileInfo::exists(scratch(QStringLiteral("NewArea.SQI"))));
    EXPECT_TRUE(QFileInfo::exists(scratch(QStringLiteral("NewArea.SQL"))));
}

// A creation that stopped before the index (a killed writer) left a .sqd
// holding nothing: no base for readers; a save completes it. One that another
// writer completes while we wait for the lock keeps what that writer saved.
TEST(SquishKit, CompletesABaseWhoseCreationStopped)
{
    KitRun kit;
    // The bytes of a default header, all that a creation stopped before the index has managed to
    // write.
    QByteArray fresh;
    {
        ByteWriter w;
        SqBaseHeader().write(w);
        fresh = w.data();
    }
    const struct {
        const char *what;
        QByteArray sqd;
        bool otherWriter;
    } cases[] = {
        {"empty .sqd", QByteArray(), false},
        {"a new base's header alone", fresh, false},
        {"completed and written by another writer while we wait", fresh, true},
    };
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Exchanging the last letter of the path gives the companion files: ".sqd" becomes ".sqi"
        // here and ".sql" further down.
        const QString sqd = scratch(QStringLiteral("stoppedmake%1.sqd").arg(n++)), sqi = sqd.chopped(1) + 'i';
        // No index or last-read file left by a run before.
        QFile::remove(sqi);
        QFile::remove(sqd.chopped(1) + 'l');
        ASSERT_TRUE(testsupport::writeFile(sqd, c.sqd));
        EXPECT_TRUE(FmaBaseCreationStopped(sqd));
        {
            AreaH a(sqd);
            EXPECT_EQ(a.h, 0u);
            EXPECT_EQ(FmaGetLastError(), Fma::ErrNotFound);
        }
        FMAHANDLE other = 0;
        if (c.otherWriter) {
            // This writer completes the base and keeps the lock, so the open further down finds it
            // busy.
            other = FmaOpenArea(sqd, Fma::DriverSquish, Fma::AreaOpenAlways, Fma::AreaLock, nullptr);
            ASSERT_NE(other, 0u);
            // Leaves tries over for after the hook has closed the other writer's area; the single
            // try set by KitRun could already be used up.
            FmaSetLockRetries(3);
            FmaSetIoHookForTesting([&](Fma::TestIo kind, const QString &) {
                // The kit reports a busy lock from inside our own open, so the other writer saves
                // and leaves exactly while we wait.
                if (kind == Fma::TestIo::LockBusy && other) {
                    EXPECT_TRUE(saveNew(other, "Bob", "first"));
                    // Clearing the handle first makes a further LockBusy call skip this branch, so
                    // the area is closed once.
                    FmaCloseArea(std::exchange(other, 0));
                }
                return true;
            });
        }
        {
            AreaH a(sqd, Fma::AreaOpenAlways, Fma::AreaLock);
            // The hook refers to variables of this loop pass by reference and must be gone before
            // the pass ends.
            FmaSetIoHookForTesting(nullptr);
            FmaSetLockRetries(50);
            ASSERT_NE(a.h, 0u) << FmaGetLastErrorText().toStdString();
            // A waiting open that went on to create the base anew would show 0 here and lose the
            // message "first".
            EXPECT_EQ(FmaGetMsgCount(a.h), c.otherWriter ? 1 : 0);
            EXPECT_TRUE(saveNew(a.h, "Eve", "second"));
        }
        EXPECT_FALSE(FmaBaseCreationStopped(sqd));
        // Index records take 12 bytes each, so two saved messages make 24 and one makes 12.
        EXPECT_EQ(testsupport::readFile(sqi).size(), c.otherWriter ? 24 : 12);
        AreaH r(sqd);
        EXPECT_EQ(FmaGetMsgCount(r.h), c.otherWriter ? 2 : 1);
    }
    // Anything more in the .sqd is a base, incomplete without its index.
    const QString sqd = scratch(QStringLiteral("stoppedmake9.sqd"));
    // A single byte behind the header is enough to stop the file from counting as a stopped
    // creation. Number 9 is not used by the loop, so no index stands beside it.
    ASSERT_TRUE(testsupport::writeFile(sqd, fresh + QByteArray(1, '\0')));
    EXPECT_FALSE(FmaBaseCreationStopped(sqd));
    // Even a call that may create is refused now, unlike in the loop, where the same mode
    // completed the base.
    AreaH a(sqd, Fma::AreaOpenAlways);
    EXPECT_EQ(a.h, 0u);
    EXPECT_EQ(FmaGetLastError(), Fma::ErrIncomplete);
}

TEST(SquishKit, RefusesAnIncompleteBase)
{
    KitRun kit;
    Base b;
    b.messages.resize(1);
    const QString sqd = b.write(QStringLiteral("halfbase"), nullptr, ".sqd");
    QFile::remove(scratch(QStringLiteral("halfbase.sqi")));
    // Permission to create covers a missing base, not a missing index beside stored messages, and
    // the check at the end makes sure no empty index was put there.
    AreaH a(sqd, Fma::AreaOpenAlways);
    EXPECT_EQ(a.h, 0u);
    EXPECT_EQ(FmaGetLastError(), Fma::ErrIncomplete);
    EXPECT_FALSE(QFileInfo::exists(scratch(QStringLiteral("halfbase.sqi"))));
}

TEST(SquishKit, ReadsHeadersControlAndText)
{
    KitRun kit;
    Base b;
    Message m;
    // 0x0400 has no counterpart among the kit's own attributes, but FmaReadMsg hands over the raw
    // Squish header, so it has to come through.
    m.attr = Fma::SQ_PRIVATE | 0x0400;
    m.ctrl = "\x01MSGID: 2:5020/1 12345678\x01PID: X";
    m.text = "Line one\rLine two\r";
    m.written = 0x63C032CF;
    b.messages = {m};
    const QString sqd = b.write(QStringLiteral("readone"));
    AreaH a(sqd);
    ASSERT_NE(a.h, 0u);
    ASSERT_EQ(FmaGetMsgCount(a.h), 1);
    const FMAHANDLE msg = FmaOpenMsg(a.h, Fma::MsgRead, 1, 0);
    ASSERT_NE(msg, 0u);
    SqMsgHeader h;
    QByteArray ctrl, text;
    // tlen is the room for text and ofs the place to start from. The call moves ofs on by what it
    // read, here from 0 to 5.
    quint32 clen = 0, tlen = 5, ofs = 0;
    ASSERT_TRUE(FmaReadMsg(msg, &h, &ctrl, &clen, &text, &tlen, &ofs));
    // The UMSGID-valid bit is handed over cleared and the UMSGID as 0.
    EXPECT_EQ(h.attr, Fma::SQ_PRIVATE | 0x0400u);
    EXPECT_EQ(h.umsgid, 0u);
    EXPECT_EQ(h.date_written, 0x63C032CFu);
    EXPECT_EQ(ctrl, m.ctrl);
    EXPECT_EQ(clen, quint32(m.ctrl.size()));
    EXPECT_EQ(text, "Line ");
    EXPECT_EQ(ofs, 5u);
    // More room than the 13 bytes that are left; reading goes on at offset 5 and stops at the end
    // of the text.
    tlen = 100;
    ASSERT_TRUE(FmaReadMsg(msg, nullptr, nullptr, nullptr, &text, &tlen, &ofs));
    EXPECT_EQ(text, "one\rLine two\r");
    quint32 len = 0;
    EXPECT_TRUE(FmaGetMsgTextLen(msg, &len));
    EXPECT_EQ(len, quint32(m.text.size()));
    // Message numbers run from 1 to the count, so in this base of one message both 2 and 0 are
    // refused.
    EXPECT_EQ(FmaOpenMsg(a.h, Fma::MsgRead, 2, 0), 0u);
    EXPECT_EQ(FmaOpenMsg(a.h, Fma::MsgRead, 0, 0), 0u);
    FmaCloseMsg(msg);
}

TEST(SquishKit, AttributeSaveRewritesOnlyTheWord)
{
    KitRun kit;
    Base b;
    Message m;
    // The scanned bit lies above the low 16 bits and 0x0400 is unknown to the kit; both have to
    // survive the save.
    m.attr = Fma::SQ_PRIVATE | 0x0400 | Fma::SQ_SCANNED;
    m.to = "Sysop";
    b.messages = {Message{}, m};
    const QString sqd = b.write(QStringLiteral("markone"));
    const QByteArray beforeD = testsupport::readFile(sqd), beforeI = testsupport::readFile(scratch(QStringLiteral("markone.sqi")));
    {
        AreaH a(sqd, Fma::AreaOpenExisting, Fma::AreaLock);
        ASSERT_NE(a.h, 0u);
        const FMAHANDLE msg = FmaOpenMsg(a.h, Fma::MsgReadWrite, 2, 0);
        ASSERT_NE(msg, 0u);
        std::unique_ptr<FmaMsg> obj;
        ASSERT_TRUE(FmaLoadMsg(msg, &obj, 0));
        // 0x0400 is missing here because it has no kit counterpart. A save built from this value
        // alone would lose it from the file.
        EXPECT_EQ(obj->attr, Fma::FMA_PRIVATE | Fma::FMA_SCANNED);
        QByteArray to;
        EXPECT_TRUE(FmaGetFmp(*obj, Fma::FMP_RECEVRNAME, &to));
        EXPECT_EQ(to, "Sysop");
        FmaMsg copy = *obj;
        copy.attr |= Fma::FMA_READ;
        EXPECT_TRUE(FmaSaveMsg(msg, copy, 0, -1));
        // A changed property list is not rewritten into a stored message.
        FmaAddFmp(copy, Fma::FMP_SUBJECT, "new", -1);
        // The copy now carries a property that the stored message lacks, and the save is refused
        // as a whole.
        EXPECT_FALSE(FmaSaveMsg(msg, copy, 0, -1));
        FmaDestroyMsg(obj);
        FmaCloseMsg(msg);
    }
    QByteArray afterD = testsupport::readFile(sqd), afterI = testsupport::readFile(scratch(QStringLiteral("markone.sqi")));
    // The attribute word is the first field of the message header, which follows the 28-byte frame
    // header.
    const qsizetype attrPos = b.frameOffsets[1] + 28;
    EXPECT_EQ(u32At(afterD, attrPos), Fma::SQ_PRIVATE | 0x0400u | Fma::SQ_SCANNED | Fma::SQ_MSGUID | Fma::SQ_READ);
    // With the old four bytes put back the file has to match its former self, which proves that
    // nothing else was touched.
    afterD.replace(attrPos, 4, beforeD.mid(attrPos, 4));
    EXPECT_EQ(afterD, beforeD);
    // The second index record starts at 12, and its hash lies 8 bytes in, after the frame offset
    // and the UMSGID. The top bit of the hash marks the message as read.
    EXPECT_EQ(u32At(afterI, 12 + 8), SquishHash("Sysop") | 0x80000000u);
    afterI.replace(20, 4, beforeI.mid(20, 4));
    EXPECT_EQ(afterI, beforeI);
}

TEST(SquishKit, WriteUsesTheClosestFreeFrame)
{
    KitRun kit;
    Base b;
    b.messages.resize(2);
    // Free frames: a big one between the messages, a fitting one after them.
    b.freeFrames = {{1, 4000}, {2, 300}};
    const QString sqd = b.write(QStringLiteral("freeframes"));
    // The free chain follows the file, so its head is the 4000-byte frame and its tail the
    // 300-byte one. Taking the first frame that fits would put the short message into the big one.
    const quint32 bigFree = b.header.free_frame, smallFree = b.header.last_free_frame;
    const quint32 sizeBefore = quint32(b.sqd.size());
    {
        AreaH a(sqd, Fma::AreaOpenExisting, Fma::AreaLock);
        ASSERT_NE(a.h, 0u);
        ASSERT_TRUE(saveNew(a.h, "Bob", "0123456789")); // 238 + 10 bytes fits the 300-byte frame
        ASSERT_TRUE(saveNew(a.h, "Eve", QByteArray(1000, 'x')));  // goes into the 4000-byte frame
        ASSERT_TRUE(saveNew(a.h, "Joe", QByteArray(5000, 'y')));  // fits none: appended
    }
    const QByteArray d = testsupport::readFile(sqd), i = testsupport::readFile(scratch(QStringLiteral("freeframes.sqi")));
    ByteReader r(d);
    const SqBaseHeader h = SqBaseHeader::read(r);
    EXPECT_EQ(h.num_msg, 5u);
    EXPECT_EQ(h.high_msg, 5u);
    // Both free frames are used up, so the free chain has neither head nor tail any more.
    EXPECT_EQ(h.free_frame, 0u);
    EXPECT_EQ(h.last_free_frame, 0u);
    // Five messages have taken UMSGIDs 1 to 5.
    EXPECT_EQ(h.uid, 6u);
    EXPECT_EQ(h.end_frame, quint32(d.size()));
    ASSERT_EQ(i.size(), 5 * 12);
    EXPECT_EQ(u32At(i, 2 * 12), smallFree);
    EXPECT_EQ(u32At(i, 3 * 12), bigFree);
    // The last message starts where the file used to end.
    EXPECT_EQ(u32At(i, 4 * 12), sizeBefore);
    // The reused frames keep their length and join the message chain in order.
    EXPECT_EQ(u32At(d, smallFree + 12), 300u);
    EXPECT_EQ(u32At(d, bigFree + 12), 4000u);
    // The chain follows message order, not file position: from the second message it goes on to
    // the small frame and then back to the big one, which lies earlier in the file.
    EXPECT_EQ(u32At(d, b.frameOffsets[1] + 4), smallFree);
    EXPECT_EQ(u32At(d, smallFree + 4), bigFree);
    EXPECT_EQ(u32At(d, bigFree + 4), sizeBefore);
    // The link backwards, 8 bytes into the frame header, has to agree with the one forwards.
    EXPECT_EQ(u32At(d, sizeBefore + 8), bigFree);
    EXPECT_EQ(h.last_frame, sizeBefore);
}

TEST(SquishKit, LockKeepsOtherWritersOut)
{
    KitRun kit;
    Base b;
    b.messages.resize(1);
    const QString sqd = b.write(QStringLiteral("locked"));
    AreaH first(sqd, Fma::AreaOpenExisting, Fma::AreaLock);
    ASSERT_NE(first.h, 0u);
    {
        // The second lock is refused although it comes from the same process.
        AreaH second(sqd, Fma::AreaOpenExisting, Fma::AreaLock);
        EXPECT_EQ(second.h, 0u);
        EXPECT_EQ(FmaGetLastError(), Fma::ErrLocked);
    }
    // Opening without AreaLock asks for no lock, so readers get in while a writer holds the base.
    AreaH reader(sqd);
    EXPECT_NE(reader.h, 0u);
    // Closes the area now instead of at the end of the test and leaves 0 for the destructor.
    FmaCloseArea(std::exchange(first.h, 0));
    AreaH third(sqd, Fma::AreaOpenExisting, Fma::AreaLock);
    EXPECT_NE(third.h, 0u);
}

TEST(SquishKit, LastReadRecords)
{
    KitRun kit;
    Base b;
    b.messages.resize(3);
    // An empty byte array gives the base a last-read file without records.
    const QByteArray empty;
    const QString sqd = b.write(QStringLiteral("lastread"), &empty);
    AreaH a(sqd, Fma::AreaOpenExisting, Fma::AreaLock);
    ASSERT_NE(a.h, 0u);
    FmaLRInfo rec;
    // A marker value: the failed read below has to leave the caller's record alone.
    rec.lastRead = 77;
    EXPECT_FALSE(FmaGetLRInfo(a.h, 0, &rec));
    EXPECT_EQ(rec.lastRead, 77u);
    rec.lastRead = 2;
    EXPECT_TRUE(FmaSetLRInfo(a.h, 2, rec, 0));
    // The record number is a position in the file. Writing number 2 first fills records 0 and 1
    // with zeros, 4 bytes each.
    EXPECT_EQ(testsupport::readFile(scratch(QStringLiteral("lastread.sql"))), QByteArray(8, '\0') + le32(2));
    FmaLRInfo back;
    EXPECT_TRUE(FmaGetLRInfo(a.h, 2, &back));
    EXPECT_EQ(back.lastRead, 2u);
    // The file stores one number per record, so the highest message read comes back equal to the
    // last one read.
    EXPECT_EQ(back.highRead, 2u);
    EXPECT_EQ(FmaMsgnToUid(a.h, 3), 3u);
    EXPECT_EQ(FmaUidToMsgn(a.h, 2, true), 2u);
    // UMSGID 9 does not exist: an exact search gives 0, the other one falls back to the nearest
    // lower message, 3.
    EXPECT_EQ(FmaUidToMsgn(a.h, 9, true), 0u);
    EXPECT_EQ(FmaUidToMsgn(a.h, 9, false), 3u);
}

TEST(SquishKit, DamagedBasesAreRefusedNotTrusted)
{
    KitRun kit;
    // Each row edits the bytes of a sound base and says which steps still work: opening the area,
    // opening message 1, saving a new message.
    struct Case {
        const char *what;
        std::function<void(Base &)> damage;
        bool areaOpens;
        bool msgOpens; // message 1
        bool writeWorks;
    };
    // A broken header closes the whole area. Damage to message 1 alone stops neither the open nor
    // a save, because a new message joins at the tail; damage at the tail or in the index length
    // stops saves but leaves message 1 readable.
    const Case cases[] = {
        {"sound", [](Base &) {}, true, true, true},
        {"count past the file", [](Base &b) { b.sqd.replace(4, 4, le32(100000)); }, false, false, false},
        {"no version one header", [](Base &b) { b.sqd[130] = 30; }, false, false, false},
        {"short header", [](Base &b) { b.sqd.truncate(200); }, false, false, false},
        {"index points outside", [](Base &b) { b.sqi.replace(0, 4, le32(0x7FFFFFF0)); }, true, false, true},
        {"index points into the header", [](Base &b) { b.sqi.replace(0, 4, le32(10)); }, true, false, true},
        {"frame length past the file",
         [](Base &b) { b.sqd.replace(b.frameOffsets[0] + 12, 4, le32(0xFFFFFF00)); }, true, false, true},
        {"message length past the frame",
         [](Base &b) { b.sqd.replace(b.frameOffsets[0] + 16, 4, le32(b.sqd.size())); }, true, false, true},
        {"control length past the message",
         [](Base &b) { b.sqd.replace(b.frameOffsets[0] + 20, 4, le32(0xFFFFFFF0)); }, true, false, true},
        {"wrong frame signature", [](Base &b) { b.sqd[b.frameOffsets[0]] = 0; }, true, false, true},
        {"index shorter than the count", [](Base &b) { b.sqi.truncate(12); }, true, true, false},
        {"last frame points outside", [](Base &b) { b.sqd.replace(108, 4, le32(0x7FFFFFF0)); }, true, true, false},
        {"broken chain at the tail",
         [](Base &b) { b.sqd.replace(b.frameOffsets[1] + 4, 4, le32(b.frameOffsets[0])); }, true, true, false},
        {"end of frames past the file", [](Base &b) { b.sqd.replace(120, 4, le32(0x7FFFFFF0)); }, true, true, false},
        {"free chain loops",
         [](Base &b) { b.sqd.replace(b.header.free_frame + 4, 4, le32(b.header.free_frame)); }, true, true, true},
    };
    int k = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Base b;
        b.messages.resize(2);
        // 238 + 4 bytes do not fit this 100-byte frame, so the save has to walk past it. That is
        // what shows whether a looping free chain is left again.
        b.freeFrames = {{2, 100}};
        // The damage works on finished bytes and needs frameOffsets, so the base is built first.
        b.build();
        c.damage(b);
        const QString name = scratch(QStringLiteral("damaged%1.sqd").arg(k++));
        testsupport::writeFile(name, b.sqd);
        testsupport::writeFile(name.chopped(1) + QLatin1Char('i'), b.sqi);
        AreaH a(name, Fma::AreaOpenExisting, Fma::AreaLock);
        EXPECT_EQ(a.h != 0, c.areaOpens);
        if (!a.h)
            continue;
        const FMAHANDLE m = FmaOpenMsg(a.h, Fma::MsgRead, 1, 0);
        EXPECT_EQ(m != 0, c.msgOpens) << FmaGetLastErrorText().toStdString();
        if (m) {
            QByteArray ctrl, text;
            quint32 tl = 100000, off = 0, cl = 0;
            EXPECT_TRUE(FmaReadMsg(m, nullptr, &ctrl, &cl, &text, &tl, &off));
            FmaCloseMsg(m);
        }
        const QByteArray before = testsupport::readFile(name);
        // A refused save must give up before its first change; the check below compares the data
        // file byte for byte.
        EXPECT_EQ(saveNew(a.h, "All", "text"), c.writeWorks) << FmaGetLastErrorText().toStdString();
        if (!c.writeWorks) {
            EXPECT_EQ(testsupport::readFile(name), before);
        }
    }
}

namespace {

// Counts the kit's writes to one base's files and fails the one numbered `failAt` (0: none).
struct WriteCounter {
    // A prefix common to the .sqd, .sqi and .sql paths, so writes to any of them count and other
    // bases are ignored.
    QString base; // path less the extension
    int failAt = 0;
    int writes = 0;
    WriteCounter(const QString &sqd, int fail) : base(sqd.chopped(4)), failAt(fail)
    {
        // The hook holds a pointer to this object, so the object must stay in place until its
        // destructor takes the hook away.
        FmaSetIoHookForTesting([this](Fma::TestIo kind, const QString &path) {
            if (kind != Fma::TestIo::Write || !path.startsWith(base))
                return true;
            // False makes this one write fail and the later ones go through, so the kit can still
            // undo what it did. Counting starts at 1, which is why 0 never matches.
            return ++writes != failAt;
        });
    }
    ~WriteCounter() { FmaSetIoHookForTesting(nullptr); }
};

// Marks message 1 read through the kit.
bool markFirstRead(FMAHANDLE area)
{
    const FMAHANDLE m = FmaOpenMsg(area, Fma::MsgReadWrite, 1, 0);
    std::unique_ptr<FmaMsg> obj;
    if (!m || !FmaLoadMsg(m, &obj, 0))
        return false;
    // This path changes a stored message instead of adding one, so it touches the attribute word
    // and the index's read bit.
    obj->attr |= Fma::FMA_READ;
    const bool ok = FmaSaveMsg(m, *obj, 0, -1);
    FmaCloseMsg(m);
    return ok;
}

} // namespace

TEST(SquishKit, SaveFailingAtAnyWriteLeavesTheBaseAsItWas)
{
    KitRun kit;
    struct Case {
        const char *what;
        std::function<void(Base &)> shape;
        std::function<bool(FMAHANDLE)> save;
    };
    const auto newMessage = [](FMAHANDLE a) { return saveNew(a, "Sysop", "text"); };
    const Case cases[] = {
        {"first message of an empty base", [](Base &) {}, newMessage},
        {"appended after two", [](Base &b) { b.messages.resize(2); }, newMessage},
        // 238 + 4 bytes fit only the middle frame: both its neighbours are relinked.
        {"into a free frame between two others",
         [](Base &b) {
             b.messages.resize(2);
             b.freeFrames = {{1, 100}, {1, 300}, {2, 100}};
         },
         newMessage},
        {"index with records past the count",
         [](Base &b) {
             b.messages.resize(2);
             b.build();
             // Two and a half records of 12 bytes beyond the count; a failed save has to bring
             // these back as well.
             b.sqi += QByteArray(30, '\x7F');
         },
         newMessage},
        {"read mark with the index's read bit", [](Base &b) { b.messages.resize(2); }, markFirstRead},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Base b;
        c.shape(b);
        // A shape that has already built the base and edited its bytes must not be built again, or
        // the edit would be lost.
        if (b.sqd.isEmpty())
            b.build();
        const QString sqd = scratch(QStringLiteral("failing%1.sqd").arg(n++)), sqi = sqd.chopped(1) + 'i';
        auto reset = [&] {
            testsupport::writeFile(sqd, b.sqd);
            testsupport::writeFile(sqi, b.sqi);
        };
        // A save that works: how many writes it makes and the files it leaves.
        reset();
        int total = 0;
        {
            AreaH a(sqd, Fma::AreaOpenExisting, Fma::AreaLock);
            ASSERT_NE(a.h, 0u);
            // With 0 no write fails, and the counter learns how many writes this save makes.
            WriteCounter count(sqd, 0);
            ASSERT_TRUE(c.save(a.h)) << FmaGetLastErrorText().toStdString();
            total = count.writes;
        }
        const QByteArray savedD = testsupport::readFile(sqd), savedI = testsupport::readFile(sqi);
        ASSERT_GE(total, 2);
        // Fails each write of the save in turn, starting from the original files each time.
        for (int k = 1; k <= total; ++k) {
            SCOPED_TRACE(k);
            reset();
            AreaH a(sqd, Fma::AreaOpenExisting, Fma::AreaLock);
            ASSERT_NE(a.h, 0u);
            {
                WriteCounter failing(sqd, k);
                EXPECT_FALSE(c.save(a.h));
                EXPECT_EQ(FmaGetLastError(), Fma::ErrIo);
                // Only write k is refused, so the undoing itself works and the message has no
                // trouble with putting things back to tell of.
                EXPECT_FALSE(FmaGetLastErrorText().contains(QStringLiteral("put back")));
            }
            EXPECT_EQ(testsupport::readFile(sqd), b.sqd);
            EXPECT_EQ(testsupport::readFile(sqi), b.sqi);
            // The same handle saves cleanly afterwards.
            EXPECT_TRUE(c.save(a.h)) << FmaGetLastErrorText().toStdString();
            // The retry ends in the same bytes as a save that was never disturbed, so the failed
            // one used up no UMSGID and left nothing stale in the open handle.
            EXPECT_EQ(testsupport::readFile(sqd), savedD);
            EXPECT_EQ(testsupport::readFile(sqi), savedI);
        }
    }
}

TEST(SquishKit, AreaOpenedWhileASaveLandsSeesItWholeOrNotAtAll)
{
    KitRun kit;
    Base b;
    b.messages.resize(2);
    const QString sqd = b.write(QStringLiteral("racing"));
    // Reads of an area opened and read through, the base left alone.
    auto readAll = [&](qint32 *count) {
        AreaH a(sqd);
        *count = a.h ? FmaGetMsgCount(a.h) : -1;
        for (qint32 n = 1; a.h && n <= *count; ++n) {
            const FMAHANDLE m = FmaOpenMsg(a.h, Fma::MsgRead, quint32(n), 0);
            SqMsgHeader h;
            // UMSGIDs equal message numbers in this base, so a header paired with the wrong index
            // record would be noticed.
            if (!m || !FmaReadMsg(m, &h, nullptr, nullptr, nullptr, nullptr, nullptr) || FmaMsgnToUid(a.h, quint32(n)) != quint32(n))
                return false;
            FmaCloseMsg(m);
        }
        return a.h != 0;
    };
    int reads = 0;
    // A first pass without a writer counts the reads, which gives the places where a save can be
    // slipped in.
    FmaSetIoHookForTesting([&](Fma::TestIo kind, const QString &) { reads += kind == Fma::TestIo::Read; return true; });
    qint32 count = 0;
    ASSERT_TRUE(readAll(&count));
    FmaSetIoHookForTesting(nullptr);
    ASSERT_GT(reads, 3);
    // Another writer saves a whole message just before read k.
    for (int k = 1; k <= reads; ++k) {
        SCOPED_TRACE(k);
        // Writes the base anew with its two messages, since the round before has added one.
        b.write(QStringLiteral("racing"));
        int seen = 0;
        FmaSetIoHookForTesting([&](Fma::TestIo kind, const QString &) {
            // The writer reads too and comes back into this hook, but seen has then gone past k,
            // so it does not start another writer.
            if (kind == Fma::TestIo::Read && ++seen == k) {
                // This area closes before the hook returns, so the save is complete and the lock
                // free when read k goes ahead.
                AreaH w(sqd, Fma::AreaOpenExisting, Fma::AreaLock);
                EXPECT_TRUE(w.h && saveNew(w.h, "Bob", "late"));
            }
            return true;
        });
        EXPECT_TRUE(readAll(&count)) << FmaGetLastErrorText().toStdString();
        FmaSetIoHookForTesting(nullptr);
        // Either count is right, depending on whether read k comes before or after the header was
        // taken in. What matters is that every message counted can be read.
        EXPECT_TRUE(count == 2 || count == 3) << count;
    }
}

TEST(SquishKit, ReadHeadersAgreesWithOneMessageAtATime)
{
    KitRun kit;
    // What the one-message calls give: the headers, UMSGIDs and control
    // information (its first 4096 bytes) before the first message that does
    // not read, and that message (0: none).
    struct Seen {
        // Header bytes, UMSGID and control information, kept as plain values so that two results
        // can be compared whole.
        std::vector<std::tuple<QByteArray, quint32, QByteArray>> rows;
        qint32 failed = 0;
    };
    auto oneByOne = [](FMAHANDLE a) {
        Seen s;
        for (qint32 n = 1; n <= FmaGetMsgCount(a); ++n) {
            const FMAHANDLE m = FmaOpenMsg(a, Fma::MsgRead, quint32(n), 0);
            SqMsgHeader h;
            QByteArray ctrl;
            quint32 clen = 0;
            if (!m || !FmaReadMsg(m, &h, &ctrl, &clen, nullptr, nullptr, nullptr)) {
                s.failed = n;
                break;
            }
            FmaCloseMsg(m);
            ByteWriter w;
            // The header is turned back into bytes, because the bulk call hands headers over in
            // that form.
            h.write(w);
            s.rows.emplace_back(w.data(), FmaMsgnToUid(a, quint32(n)), ctrl.left(4096));
        }
        return s;
    };
    auto bulk = [](FMAHANDLE a) {
        Seen s;
        // The views do not own their bytes, so each row takes copies that outlive the callback.
        s.failed = FmaReadHeaders(a, [&](quint32 n, QByteArrayView h, quint32 uid, QByteArrayView ctrl) {
            // Messages have to arrive from 1 upwards without gaps.
            EXPECT_EQ(n, quint32(s.rows.size() + 1));
            s.rows.emplace_back(h.toByteArray(), uid, ctrl.toByteArray());
        });
        return s;
    };
    // Texts long enough that several reads of the data file are needed.
    const QByteArray big(100 * 1024, 'x');
    struct Case {
        const char *what;
        std::function<void(Base &)> damage;
        qint32 failed;
    };
    // The last field is the message at which reading stops: record 3 of the index starts at byte
    // 24, and an index cut to 5 records fails at message 6. Odd UMSGIDs or an unusual order are no
    // failure.
    const Case cases[] = {
        {"sound", [](Base &) {}, 0},
        {"index points outside at 3", [](Base &b) { b.sqi.replace(24, 4, le32(0x7FFFFFF0)); }, 3},
        {"wrong frame signature at 4", [](Base &b) { b.sqd[b.frameOffsets[3]] = 0; }, 4},
        {"message length past the frame at 2",
         [](Base &b) { b.sqd.replace(b.frameOffsets[1] + 16, 4, le32(b.sqd.size())); }, 2},
        {"index shorter than the count", [](Base &b) { b.sqi.truncate(12 * 5); }, 6},
        {"index out of order",
         [](Base &b) {
             // Swaps index records 1 and 7, so the frames have to be visited in an order that
             // differs from their place in the file.
             const QByteArray first = b.sqi.left(12);
             b.sqi.replace(0, 12, b.sqi.mid(12 * 6, 12));
             b.sqi.replace(12 * 6, 12, first);
         },
         0},
        {"two records for one frame", [](Base &b) { b.sqi.replace(12, 4, b.sqi.mid(0, 4)); }, 0},
        {"no UMSGID in the index", [](Base &b) { b.sqi.replace(16, 4, le32(0xFFFFFFFFu)); }, 0},
        {"no valid UMSGID in a header",
         [](Base &b) {
             // Zeroes the attribute word of message 3 and with it the bit that declares the UMSGID
             // valid.
             b.sqd.replace(b.frameOffsets[2] + SqFrameHeader::Size, 4, le32(0));
         },
         0},
    };
    int k = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Base b;
        b.messages.resize(12);
        for (size_t i = 0; i < b.messages.size(); ++i) {
            b.messages[i].subj = "Subject " + QByteArray::number(int(i));
            b.messages[i].replies[0] = quint32(i * 3);
            b.messages[i].written = 0x63C032CFu + quint32(i);
            // Messages 2, 6 and 10 get the long text.
            if (i % 4 == 1)
                b.messages[i].text = big;
            // Control information short, none, and longer than what is handed over.
            b.messages[i].ctrl = i % 3 == 0 ? QByteArray("\x01" "CHRS: KOI8-R 2\x01MSGID: 2:5020/1 ") + QByteArray::number(int(i))
                : i % 3 == 1               ? QByteArray()
                                           : "\x01PATH: " + QByteArray(i == 5 ? 300 * 1024 : 5000, 'p');
        }
        b.build();
        c.damage(b);
        const QString name = scratch(QStringLiteral("bulk%1.sqd").arg(k++));
        testsupport::writeFile(name, b.sqd);
        testsupport::writeFile(name.chopped(1) + QLatin1Char('i'), b.sqi);
        AreaH a(name);
        ASSERT_TRUE(a.h);
        const Seen one = oneByOne(a.h);
        // Taken before the bulk call, which may set the kit's last error anew.
        const QString oneError = FmaGetLastErrorText();
        const Seen all = bulk(a.h);
        EXPECT_EQ(one.failed, c.failed);
        EXPECT_EQ(all.failed, one.failed);
        if (one.failed) {
            EXPECT_EQ(FmaGetLastErrorText(), oneError);
        }
        EXPECT_EQ(all.rows, one.rows);
    }
    // No such area gives -1, which stays apart from 0 for "all messages read".
    EXPECT_EQ(FmaReadHeaders(0, [](quint32, QByteArrayView, quint32, QByteArrayView) {}), -1);
}

namespace {

// Every frame of the data file, walked end to end from the base header to the
// end of the frames, is on exactly one chain: the message chain in index order,
// or the free chain with Free frames only. Empty when the base is sound.
QString chainFault(const QByteArray &d, const QByteArray &i)
{
    ByteReader r(d);
    const SqBaseHeader h = SqBaseHeader::read(r);
    auto frameAt = [&](quint32 ofs) {
        // The slice must lie inside the data, so callers check an offset from the file before they
        // ask for its frame.
        ByteReader fr(QByteArrayView(d).sliced(ofs, SqFrameHeader::Size));
        return SqFrameHeader::read(fr);
    };
    // Remembers which chain claimed each frame offset; the last walk crosses the entries off
    // again.
    std::map<quint32, char> owner; // 'm' message, 'f' free
    quint32 prev = 0, n = 0;
    for (quint32 ofs = h.begin_frame; ofs != 0; ofs = frameAt(ofs).next_frame, ++n) {
        // The count limit also ends a chain that loops, and the size check comes before frameAt
        // reads from the offset.
        if (n >= h.num_msg || ofs + SqFrameHeader::Size > quint32(d.size()))
            return QStringLiteral("message chain runs past the count");
        // Record n of the index, the forward link and the backward link all have to name the same
        // frame.
        if (u32At(i, qsizetype(n) * 12) != ofs || frameAt(ofs).prev_frame != prev
            || frameAt(ofs).frame_type != SqFrameHeader::Normal)
            return QStringLiteral("message chain and index differ at %1").arg(n + 1);
        owner[ofs] = 'm';
        prev = ofs;
    }
    // The header's last frame has to be where the walk ended, and the index may hold no record
    // beyond the count.
    if (n != h.num_msg || prev != h.last_frame || i.size() != qsizetype(n) * 12)
        return QStringLiteral("message chain ends at %1 of %2").arg(n).arg(h.num_msg);
    prev = 0;
    for (quint32 ofs = h.free_frame; ofs != 0; ofs = frameAt(ofs).next_frame) {
        // An offset that already has an owner is either a message's frame or a free frame seen
        // before, so this catches loops too.
        if (owner.count(ofs) || frameAt(ofs).frame_type != SqFrameHeader::Free || frameAt(ofs).prev_frame != prev)
            return QStringLiteral("free chain broken at %1").arg(ofs);
        owner[ofs] = 'f';
        prev = ofs;
    }
    if (prev != h.last_free_frame)
        return QStringLiteral("free chain ends at %1, the header says %2").arg(prev).arg(h.last_free_frame);
    // Walks by length, not by links: a frame at 256 holding 300 bytes is followed by one at 256 +
    // 28 + 300 = 584.
    quint32 ofs = SqBaseHeader::Size;
    for (; ofs < h.end_frame; ofs += SqFrameHeader::Size + frameAt(ofs).frame_length)
        if (owner.erase(ofs) != 1)
            return QStringLiteral("frame at %1 is on no chain").arg(ofs);
    // Entries left over are links to places where no frame starts; an offset past the end means
    // the last frame reaches beyond it.
    if (ofs != h.end_frame || !owner.empty())
        return QStringLiteral("frames do not tile the file");
    return QString();
}

// The texts of every message, in order.
std::vector<QByteArray> textsOf(const QString &sqd)
{
    std::vector<QByteArray> out;
    AreaH a(sqd);
    for (qint32 n = 1; a.h && n <= FmaGetMsgCount(a.h); ++n) {
        const FMAHANDLE m = FmaOpenMsg(a.h, Fma::MsgRead, quint32(n), 0);
        QByteArray text;
        // One megabyte of room, far above the longest text these bases hold.
        quint32 len = 1 << 20, ofs = 0;
        // A message that cannot be read still takes its place in the list, so the count and the
        // positions of the others stay right.
        if (!m || !FmaReadMsg(m, nullptr, nullptr, nullptr, &text, &len, &ofs))
            text = "<unreadable>";
        out.push_back(text);
        if (m)
            FmaCloseMsg(m);
    }
    return out;
}

} // namespace

TEST(SquishKit, SaveStoppedAfterAnyWriteLeavesABaseTheNextSaveTakesUp)
{
    KitRun kit;
    struct Case {
        const char *what;
        std::function<void(Base &)> shape;
        QByteArray first, next; // text of the stopped save, of the save after it
    };
    // With the 238-byte message header these need 258 and 1238 bytes: the small text fits a
    // 300-byte free frame, the big one does not and has to go elsewhere.
    const QByteArray small(20, 's'), big(1000, 'b');
    const Case cases[] = {
        {"first message of an empty base", [](Base &) {}, small, small},
        {"appended after two", [](Base &b) { b.messages.resize(2); }, small, small},
        {"free frame at the head of the free chain",
         [](Base &b) {
             b.messages.resize(2);
             b.freeFrames = {{1, 300}, {2, 4000}};
         },
         small, small},
        {"free frame between two others",
         [](Base &b) {
             b.messages.resize(2);
             b.freeFrames = {{1, 100}, {1, 300}, {2, 100}};
         },
         small, small},
        {"free frame at the tail of the free chain",
         [](Base &b) {
             b.messages.resize(2);
             b.freeFrames = {{1, 4000}, {2, 300}};
         },
         small, small},
        {"the only free frame, too small for the next message",
         [](Base &b) {
             b.messages.resize(2);
             b.freeFrames = {{1, 300}};
         },
         small, big},
        {"free frame, the next message bigger than it",
         [](Base &b) {
             b.messages.resize(2);
             b.freeFrames = {{0, 100}, {1, 300}, {2, 100}};
         },
         small, big},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Base b;
        b.messages.clear();
        c.shape(b);
        b.build();
        const QString sqd = scratch(QStringLiteral("stopped%1.sqd").arg(n++)), sqi = sqd.chopped(1) + 'i';
        auto reset = [&] {
            testsupport::writeFile(sqd, b.sqd);
            testsupport::writeFile(sqi, b.sqi);
        };
        // The comma puts the files in place first and then reads the texts that every later round
        // has to find again.
        const std::vector<QByteArray> old = (reset(), textsOf(sqd));
        ASSERT_EQ(old.size(), b.messages.size());
        // Stops the kit's saves after write `stopAt` (0: never); counts them.
        int written = 0, stopAt = 0;
        // Written is reported once the bytes are in the file. Refusing there ends the save with
        // its writes left standing, as if the program had died, where a refused Write is undone.
        FmaSetIoHookForTesting([&](Fma::TestIo kind, const QString &path) {
            return kind != Fma::TestIo::Written || !path.startsWith(sqd.chopped(4)) || ++written != stopAt;
        });
        // A failed ASSERT leaves the function at once, and the hook refers to its local variables,
        // so a destructor has to remove it.
        struct Unhook {
            ~Unhook() { FmaSetIoHookForTesting(nullptr); }
        } unhook;
        {
            AreaH a(sqd, Fma::AreaOpenExisting, Fma::AreaLock);
            ASSERT_TRUE(saveNew(a.h, "Bob", c.first)) << FmaGetLastErrorText().toStdString();
        }
        const int total = written;
        ASSERT_GE(total, 3);
        for (int k = 1; k <= total; ++k) {
            SCOPED_TRACE(k);
            reset();
            written = 0;
            stopAt = k;
            {
                AreaH a(sqd, Fma::AreaOpenExisting, Fma::AreaLock);
                // k never exceeds total here, so a stopped save has to report failure each time,
                // even when its last write is already in the file.
                EXPECT_EQ(saveNew(a.h, "Bob", c.first), k > total);
            }
            // From here on nothing is stopped; the saves below must run through.
            stopAt = 0;
            // Until the base header is written the message does not count.
            std::vector<QByteArray> want = old;
            // The header goes out last, so only the stop after write number total leaves the
            // message counted.
            if (k == total)
                want.push_back(c.first);
            EXPECT_EQ(textsOf(sqd).size(), want.size());
            // Messages stored before must read the same, whichever write was the last.
            for (size_t m = 0; m < old.size(); ++m)
                EXPECT_EQ(textsOf(sqd)[m], old[m]);
            // The next two saves take it up from there.
            {
                AreaH a(sqd, Fma::AreaOpenExisting, Fma::AreaLock);
                // The first of the two saves meets the half-done state, and where the text is big
                // it cannot simply reuse the frame that the stopped save had taken.
                ASSERT_TRUE(saveNew(a.h, "Eve", c.next)) << FmaGetLastErrorText().toStdString();
                ASSERT_TRUE(saveNew(a.h, "Joe", small)) << FmaGetLastErrorText().toStdString();
            }
            const std::vector<QByteArray> texts = textsOf(sqd);
            ASSERT_EQ(texts.size(), want.size() + 2);
            // The new texts follow straight after the old ones, or after the stopped message when
            // that one counted.
            EXPECT_EQ(texts[want.size()], c.next);
            EXPECT_EQ(texts[want.size() + 1], small);
            // No frame may be lost, claimed twice or linked wrongly, so the leftovers of the
            // stopped save are back on a chain by now.
            EXPECT_EQ(chainFault(testsupport::readFile(sqd), testsupport::readFile(sqi)), QString());
        }
    }
}
