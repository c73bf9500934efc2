/*
 * Builds message files byte by byte in folders of its own, points a msgBase at them with
 * setDBName, loads the table with OpenDB, and compares the getters, the bytes on disk and the
 * recorded message boxes with expected values. OpenDB fixes the table, and table positions count
 * from 1; later calls take a position, so a file changed or removed after OpenDB shows which calls
 * work from the table and which go back to disk. Small subclasses override hooks of msgBase to
 * dictate creation times, the next file number, the result of linking and what happens just before
 * a read mark is written. Tests that expect or rule out message boxes create a ScriptedUi before
 * the calls that could raise them. The write tests built on WriteFixture also share a frozen
 * clock, which its destructor releases.
 */
#include "MsgFixture.h"
#include "MessageDump.h"
#include "Mod_UnixTime.h"
#include "ScriptedUi.h"
#include "Ui.h"
#include "msgBase.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QThread>
#include <QtEndian>
#include <gtest/gtest.h>
#include <cerrno>
#include <functional>
#include <map>
#include <sys/stat.h>

using namespace msgfixture;
using testsupport::readFile;

namespace {

// Creation times given by the test instead of the file system.
class TimedMsgBase : public msgBase {
public:
    // Keyed by bare file name, without the folder. Entries must be in place before OpenDB, because
    // that is when the table is sorted.
    std::map<QString, QDateTime> times;

protected:
    QDateTime fileCreationTime(const QFileInfo &info) const override
    {
        // A file the test gave no time gets an invalid QDateTime instead of its real one, so no
        // run depends on the clock of the file system.
        const auto it = times.find(info.fileName());
        return it == times.end() ? QDateTime() : it->second;
    }
};

// Walks positions 1 to MessageCount inclusive, since position 0 names no message; an empty table
// gives an empty list. The order is that of the table, so callers that don't test sorting must
// sort the result themselves.
QStringList namesInOrder(const msgBase &b)
{
    QStringList out;
    for (qint32 i = 1; i <= b.MessageCount(); ++i)
        out << b.entry(i).FileName;
    return out;
}

// A control line is the byte 0x01, the text and a closing CR. The argument is a C string, so it
// can't carry a NUL; texts that need one append it separately.
QByteArray kludge(const char *line) { return QByteArray("\x01") + line + "\r"; }

} // namespace

// ---- the shared contract -------------------------------------------------

TEST(MessageBaseContract, EveryBuiltClassAnswersTheSharedMembers)
{
    // Each row ties a type code to a path whose ending must lead createForPath to the same class,
    // and to the name both objects report.
    const struct { qint32 code; const char *path, *type; } classes[] = {
        {BaseTypeCode::Msg, "/x/netmail.msg", "MSG"},
        {BaseTypeCode::Jam, "/x/area.jhr", "JAM"},
        {BaseTypeCode::Squish, "/x/area.sqd", "SQU"},
        {BaseTypeCode::Fips, "/x/area.hdr", "FIPS"},
    };
    ui::ScriptedUi boxes;
    int built = 0;
    for (const auto &c : classes) {
        SCOPED_TRACE(c.type);
        auto b = MessageBase::create(c.code);
        // A null result skips the row, so the loop alone would pass even if create built nothing
        // at all. The count checked after the loop rules that out.
        if (!b)
            continue; // not built yet
        ++built;
        EXPECT_EQ(b->BaseType(), QLatin1String(c.type));
        EXPECT_EQ(MessageBase::createForPath(QString::fromLatin1(c.path))->BaseType(), QLatin1String(c.type));
        EXPECT_EQ(b->MessageCount(), 0);
        EXPECT_EQ(b->ReplayFirst(), 0);
        // Setting a path only stores it: the folder doesn't exist, yet the name reads back
        // unchanged and the count stays 0 because nothing was opened.
        b->setDBName(QStringLiteral("/nowhere/at/all"));
        EXPECT_EQ(b->DBName(), QStringLiteral("/nowhere/at/all"));
        EXPECT_EQ(b->MessageCount(), 0);
        b->setEchoName(QStringLiteral("NETMAIL"));
        EXPECT_EQ(b->EchoName(), QStringLiteral("NETMAIL"));
    }
    EXPECT_GE(built, 1);
}

TEST(msgBase, DefaultArgumentsAndStubs)
{
    const QString dir = newFolder();
    put(dir, "1.msg", message({}, "Text\0"));
    Header read;
    // 0x0004 is the bit that GetMessageStatusByNum sets when it marks a message, so one file is
    // unread and the other read. The default argument is thereby compared with -1 for both
    // answers.
    read.attribute = 0x0004;
    put(dir, "2.msg", message(read, "Text\0"));
    std::unique_ptr<MessageBase> b = MessageBase::create(BaseTypeCode::Msg);
    b->setDBName(dir);
    b->OpenDB();
    ASSERT_EQ(b->MessageCount(), 2);
    for (qint32 n = 1; n <= 2; ++n)
        EXPECT_EQ(b->GetMessageStatusByNum(n), b->GetMessageStatusByNum(n, -1)) << n;
    // The default argument is 0, which asks for the last-read position; a positive argument stores
    // one instead.
    EXPECT_EQ(b->GetLastReadMsgNum(), b->GetLastReadMsgNum(0));
    EXPECT_EQ(b->GetMessageKlugeByNum(1), QString());
    b->GetHeadesByNumAll(2);
    b->GetMessageByNum(2);
    EXPECT_EQ(b->ReplayFirst(), 0);
    // The setter leaves no trace: the getter still returns an empty string. Comparing with
    // QString() accepts null and empty strings alike, as Qt treats them as equal.
    b->setReplayNextS(QStringLiteral("x"));
    EXPECT_EQ(b->ReplayNextS(), QString());
}

// A new path doesn't drop the rows already read. Until the next OpenDB the table still describes
// the first folder, which is why replies must check where the table came from (see
// ReplyNeedsTheFolderTheTableWasReadFrom).
TEST(msgBase, SettingDBNameKeepsTheTable)
{
    const QString dir = newFolder();
    put(dir, "1.msg", message({}, "One\0"));
    msgBase b;
    b.setDBName(dir);
    b.OpenDB();
    b.setDBName(newFolder());
    EXPECT_EQ(b.MessageCount(), 1);
    EXPECT_EQ(b.entry(1).FileName, QStringLiteral("1.msg"));
}

// ---- listing and sorting ---------------------------------------------------

TEST(msgBase, ListsOnlyNonEmptyMessageFiles)
{
    // The names probe the filter from several sides: upper case and an underscore pass, while a
    // dash, a further extension and another extension don't. The empty 3.msg passes by name but
    // gets no row, so the table has three rows where MessageCountByEcho gives 4.
    const QString dir = newFolder();
    put(dir, "1.msg", message({}, "One\0"));
    put(dir, "2.MSG", message({}, "Two\0"));
    put(dir, "abc_1.msg", message({}, "Word name\0"));
    put(dir, "notes.txt", "x");
    put(dir, "3.msg", QByteArray());
    put(dir, "lastread", QByteArray(2, '\0'));
    put(dir, "17.msg.bak", message({}, "Backup\0"));
    put(dir, "a-b.msg", message({}, "Dash\0"));
    QDir(dir).mkdir(QStringLiteral("4.msg"));
    // Opening a FIFO for reading blocks until a writer appears, so a listing that opened every
    // matching name would hang here. It must be ruled out by file type first, as must the folder
    // 4.msg.
    ASSERT_EQ(::mkfifo(QFile::encodeName(dir + QStringLiteral("/5.msg")).constData(), 0600), 0);

    ui::ScriptedUi boxes;
    msgBase b;
    b.setDBName(dir);
    b.OpenDB();
    // The files are created in quick succession, so their order in the table isn't fixed. Sorting
    // makes this a check of membership only; 2.MSG is expected in lower case because the table
    // stores it that way.
    QStringList names = namesInOrder(b);
    names.sort();
    EXPECT_EQ(names, (QStringList{"1.msg", "2.msg", "abc_1.msg"}));
    EXPECT_EQ(b.MessageCountByEcho(dir), 4); // 1, 2.MSG, abc_1 and the empty 3
    EXPECT_TRUE(boxes.boxes().isEmpty());

    // The upper-case file is read under its own name.
    const qint32 pos = qint32(namesInOrder(b).indexOf(QStringLiteral("2.msg"))) + 1;
    // indexOf counts from 0 and the table from 1, hence the 1 added to the position.
    b.GetMessageByNum(pos);
    EXPECT_EQ(b.Message(), QStringLiteral("Two"));
}

TEST(msgBase, SortsByCreationTimeThenFileNumber)
{
    const QDateTime t0(QDate(2024, 3, 1), QTime(10, 0));
    // The seconds are offsets from t0. With equal times 10, 9 and 2 come out as 2, 9, 10, which a
    // comparison as text would give as 10, 2, 9. In the mixed row 8.msg and word.msg share second
    // 1 and the name without a number goes last; 1.msg and 3.msg follow at second 5.
    const struct { const char *what; std::vector<std::pair<const char *, int>> files; QStringList order; } cases[] = {
        {"creation order, not numbers", {{"5.msg", 0}, {"2.msg", 1}, {"9.msg", 2}}, {"5.msg", "2.msg", "9.msg"}},
        {"equal times by number", {{"10.msg", 0}, {"9.msg", 0}, {"2.msg", 0}}, {"2.msg", "9.msg", "10.msg"}},
        {"mixed", {{"3.msg", 5}, {"1.msg", 5}, {"8.msg", 1}, {"word.msg", 1}}, {"8.msg", "word.msg", "1.msg", "3.msg"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const QString dir = newFolder();
        TimedMsgBase b;
        for (const auto &[name, secs] : c.files) {
            put(dir, QString::fromLatin1(name), message({}, "x\0"));
            b.times[QString::fromLatin1(name)] = t0.addSecs(secs);
        }
        b.setDBName(dir);
        b.OpenDB();
        EXPECT_EQ(namesInOrder(b), c.order);
    }
}

// Uses the plain msgBase, so the times come from the real file system. The file numbers are
// deliberately out of step with the order of creation, so sorting by number would give 2, 5, 9 and
// fail.
TEST(msgBase, SortsFilesAsTheFileSystemSawThemCreated)
{
    const QString dir = newFolder();
    const QDateTime base = QDateTime::currentDateTime().addSecs(-100);
    int i = 0;
    for (const char *name : {"5.msg", "2.msg", "9.msg"}) {
        put(dir, QString::fromLatin1(name), message({}, "x\0"));
        QFile f(dir + QLatin1Char('/') + QLatin1String(name));
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        // Modification times are set to base, base + 10 and base + 20 seconds, the same order in
        // which the files are born. The expected order therefore holds whether the file system
        // offers a birth time or only a modification time.
        f.setFileTime(base.addSecs(10 * i++), QFileDevice::FileModificationTime);
        QThread::msleep(15); // distinct birth times where the file system keeps them
    }
    msgBase b;
    b.setDBName(dir);
    b.OpenDB();
    EXPECT_EQ(namesInOrder(b), (QStringList{"5.msg", "2.msg", "9.msg"}));
}

// ---- header fields ---------------------------------------------------------

TEST(msgBase, HeaderFieldsFromTheTable)
{
    const QString dir = newFolder();
    Header h;
    // Six bytes of name and NUL plus 30 of filler make the full 36-byte field. Reading must stop
    // at the first NUL, or the filler would show up in From.
    h.from = QByteArray("SysOp\0", 6) + QByteArray(30, 'Z');
    h.to = QByteArray("\x88\xa2\xa0\xad\0", 5); // "Иван" in CP866
    h.subj = QByteArray("Re: test\0", 9);
    h.origNet = 999;
    h.origNode = 888;
    h.destNet = 5020;
    h.destNode = 52;
    h.written = 1700000000;
    h.arrived = 1700000100;
    // The text is made from the same second as the written stamp. If the two disagreed, the text
    // would win and the arrival date would be dropped, as
    // DatesFromTheDateTextWhereTheStampsDisagree shows.
    h.dateTime = Mod_UnixTime::FtsDateText(Mod_UnixTime::UnixToDateTime(1700000000)) + '\0';
    // The top bit is set, so the 16-bit word is negative: 0x8104 becomes -32508. MessageFlags
    // returns it sign-extended, and the check below casts the same way.
    h.attribute = qint16(0x8104);
    h.replyTo = 3;
    h.nextReply = 4;
    // INTL names the addressee first and the sender second. GetHeadesByNum takes the sender's zone
    // 9 from MSGID and the addressee's zone 2 from INTL; the point 7 appears in neither address,
    // as this reader gives no points.
    put(dir, "1.msg", message(h, kludge("INTL 2:5020/52 9:999/888") + kludge("MSGID: 9:999/888.7 1a2b3c4d") + kludge("FMPT 7") + "Hi\r\0"));
    msgBase b;
    b.setDBName(dir);
    b.OpenDB();
    b.GetHeadesByNum(1);
    EXPECT_EQ(b.From(), QStringLiteral("SysOp"));
    EXPECT_EQ(b.rTo(), QStringLiteral("Иван"));
    EXPECT_EQ(b.Subj(), QStringLiteral("Re: test"));
    EXPECT_EQ(b.FromAddr(), QStringLiteral("9:999/888"));
    EXPECT_EQ(b.rToAddr(), QStringLiteral("2:5020/52"));
    EXPECT_EQ(b.MessageFlags(), qint32(qint16(0x8104)));
    EXPECT_EQ(b.DateWritten(), 1700000000);
    EXPECT_EQ(b.DateArrived(), 1700000100);
    EXPECT_EQ(b.ReplayTo(), 3);
    EXPECT_EQ(b.ReplayNext(), 4);
    EXPECT_EQ(b.ReplayFirst(), 0);

    // The tree reader fills only its four members.
    b.setrTo(QStringLiteral("kept"));
    // The addressee was overwritten with a marker just before, so a tree reader that also filled
    // rTo would replace it and fail the next check.
    b.GetHeadesByNumForTree(1);
    EXPECT_EQ(b.rTo(), QStringLiteral("kept"));
    EXPECT_EQ(b.Subj(), QStringLiteral("Re: test"));
    EXPECT_EQ(b.ReplayNext(), 4);

    // Positions outside the table change nothing.
    b.setFrom(QStringLiteral("same"));
    // The table has a single row, so 0 lies below it and 2 and 100 lie above. Nothing may be
    // cleared either, which the marker in From would reveal.
    for (qint32 n : {0, 2, 100})
        b.GetHeadesByNum(n);
    EXPECT_EQ(b.From(), QStringLiteral("same"));
}

// Bytes 176..183 are two stamps in our files, FTS-0001's zones and points in
// other tossers'; where the written stamp disagrees with the date text, the
// text gives the date and there is no arrival.
TEST(msgBase, DatesFromTheDateTextWhereTheStampsDisagree)
{
    // Expected dates go through the same conversion helper as the message base, so the rows don't
    // hard-code counts that depend on how local time is converted.
    const auto at = [](int y, int mo, int d, int h, int mi, int s) {
        return qint32(Mod_UnixTime::DateTimeToUnix(QDateTime(QDate(y, mo, d), QTime(h, mi, s))));
    };
    // destZone 2, origZone 2, destPoint 0, origPoint 5: "2 Jan 1970 12:24:34" as a stamp.
    const qint32 zones = 2 | (2 << 16), points = 5 << 16;
    const qint32 ours = 1700000000;
    const QByteArray oursText = Mod_UnixTime::FtsDateText(Mod_UnixTime::UnixToDateTime(ours));
    // A text with seconds must match the written stamp exactly: 09:00:01 against 09:00:00 is a
    // disagreement, and the arrival 7 turns into 0. A weekday form has no seconds, so a stamp of
    // 09:00:59 still agrees with 09:00 and both stamps stay. Years are windowed: 99 is 1999, 00 is
    // 2000, and 50 is 2050, which exceeds a signed 32-bit count, so that text gives no date and
    // the raw stamps remain.
    const struct {
        const char *what;
        QByteArray dateTime;
        qint32 written, arrived;
        qint32 wantWritten, wantArrived;
    } cases[] = {
        {"our writer: the stamps agree with the text", oursText, ours, ours + 100, ours, ours + 100},
        {"another tosser: zones and points", "21 Jan 24  09:00:00", zones, points, at(2024, 1, 21, 9, 0, 0), 0},
        {"no zones either", "21 Jan 24  09:00:00", 0, 0, at(2024, 1, 21, 9, 0, 0), 0},
        {"SEAdog form", "Sun 21 Jan 24 09:00", zones, points, at(2024, 1, 21, 9, 0, 0), 0},
        {"SEAdog form, blank-filled day", "Mon  1 Jan 24 02:34", zones, points, at(2024, 1, 1, 2, 34, 0), 0},
        {"SEAdog form: a stamp inside its minute agrees", "Sun 21 Jan 24 09:00", at(2024, 1, 21, 9, 0, 59), 7,
         at(2024, 1, 21, 9, 0, 59), 7},
        {"a stamp a second off disagrees", "21 Jan 24  09:00:00", at(2024, 1, 21, 9, 0, 1), 7, at(2024, 1, 21, 9, 0, 0), 0},
        {"lower case, single blanks", "21 jan 24 09:00:00", zones, points, at(2024, 1, 21, 9, 0, 0), 0},
        {"a year of the last century", "05 Mar 99  23:59:59", zones, points, at(1999, 3, 5, 23, 59, 59), 0},
        {"year 00", "29 Feb 00  00:00:00", zones, points, at(2000, 2, 29, 0, 0, 0), 0},
        // Texts that give no date: the bytes stay the dates.
        {"no text", "", zones, points, zones, points},
        {"not a date", "yesterday at noon", zones, points, zones, points},
        {"no such day", "30 Feb 24  09:00:00", zones, points, zones, points},
        {"no such month", "21 Jun. 24  09:00:00", zones, points, zones, points},
        {"hour 24", "21 Jan 24  24:00:00", zones, points, zones, points},
        {"seconds missing", "21 Jan 24  09:00", zones, points, zones, points},
        {"SEAdog form with seconds", "Sun 21 Jan 24 09:00:00", zones, points, zones, points},
        {"no weekday name", "Xyz 21 Jan 24 09:00", zones, points, zones, points},
        {"twenty characters, no NUL", "21 Jan 24  09:00:00x", zones, points, zones, points},
        {"past the 32-bit count", "01 Jan 50  00:00:00", zones, points, zones, points},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const QString dir = newFolder();
        Header h;
        h.dateTime = c.dateTime;
        h.written = c.written;
        h.arrived = c.arrived;
        const QByteArray file = message(h, kludge("INTL 2:5030/2 2:5020/1") + "Hi\r\0");
        // Checks the test's own input first: the date text must sit at offset 144 in a 20-byte
        // field, otherwise the expectations below would say nothing about the reader.
        ASSERT_EQ(file.mid(144, 20), field(c.dateTime, 20));
        put(dir, "1.msg", file);
        msgBase b;
        b.setDBName(dir);
        b.OpenDB();
        ASSERT_EQ(b.MessageCount(), 1);
        b.GetHeadesByNum(1);
        EXPECT_EQ(b.DateWritten(), c.wantWritten) << qPrintable(Mod_UnixTime::UnixToDate(b.DateWritten()));
        EXPECT_EQ(b.DateArrived(), c.wantArrived);
        // The viewer's reader of the whole header gives the same.
        b.setDateWritten(-5);
        // The written date was just set to -5, a value no row expects, so a result left over from
        // GetHeadesByNum can't pass for one from this reader.
        b.GetHeadesByNumAll(1);
        EXPECT_EQ(b.DateWritten(), c.wantWritten);
        EXPECT_EQ(b.DateArrived(), c.wantArrived);
    }
}

// The two readers follow different rules. GetHeadesByNum finds keywords anywhere and in either
// case, takes the sender's zone from MSGID and the addressee's from INTL, and falls back to zone
// 2. GetHeadesByNumAll wants real control lines in upper case, prefers MSGID and REPLY over INTL,
// leaves the zone empty if none is found, and always shows a point.
TEST(msgBase, ZonesAndPointsFromControlLines)
{
    // In the row with INTL 4 and 9, REPLY 3 and MSGID 1, the first reader gives 1 and 4 and the
    // second gives 1 and 3. A point comes only from FMPT or TOPT: MSGID 9:999/888.7 without FMPT
    // still ends in .0.
    const struct {
        const char *what;
        QByteArray text;
        const char *from, *to;        // GetHeadesByNum
        const char *fromAll, *toAll;  // GetHeadesByNumAll
    } cases[] = {
        {"no control lines", "Hello\r\0", "2:999/888", "2:5020/52", ":999/888.0", ":5020/52.0"},
        {"MSGID with FMPT", kludge("MSGID: 9:999/888.7 1a2b3c4d") + kludge("FMPT 7") + "Hi\0",
         "9:999/888", "2:5020/52", "9:999/888.7", ":5020/52.0"},
        {"MSGID without FMPT", kludge("MSGID: 9:999/888.7 1a2b3c4d") + "Hi\0", "9:999/888", "2:5020/52", "9:999/888.0", ":5020/52.0"},
        {"INTL, REPLY and TOPT", kludge("INTL 4:5020/52 9:999/888") + kludge("REPLY: 4:5020/52.3 12345678") + kludge("TOPT 3") + "Hi\0",
         "2:999/888", "4:5020/52", "9:999/888.0", "4:5020/52.3"},
        // A new netmail message names no REPLY: its zones come from INTL.
        {"INTL without MSGID and REPLY", kludge("INTL 4:5020/52 9:999/888") + kludge("TOPT 56") + "Hi\0",
         "2:999/888", "4:5020/52", "9:999/888.0", "4:5020/52.56"},
        {"MSGID and REPLY before INTL", kludge("INTL 4:5020/52 9:999/888") + kludge("REPLY: 3:5020/52 1") +
             kludge("MSGID: 1:999/888 2") + "Hi\0",
         "1:999/888", "4:5020/52", "1:999/888.0", "3:5020/52.0"},
        {"lower-case keywords count for the table only", "\x01msgid: 7:1/1 1\r\x01intl 6:1/1 7:1/1\r\0",
         "7:999/888", "6:5020/52", ":999/888.0", ":5020/52.0"},
        {"first MSGID anywhere in the text", "Quoted MSGID: 5:1/2 abc\r" + kludge("MSGID: 9:999/888 1") + "\0",
         "5:999/888", "2:5020/52", "9:999/888.0", ":5020/52.0"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const QString dir = newFolder();
        Header h;
        // Net and node are read from the header in every row; control lines contribute just zones
        // and points. That is why a quoted 5:1/2 changes 999/888 only into 5:999/888.
        h.origNet = 999;
        h.origNode = 888;
        h.destNet = 5020;
        h.destNode = 52;
        put(dir, "1.msg", message(h, c.text));
        msgBase b;
        b.setDBName(dir);
        b.OpenDB();
        b.GetHeadesByNum(1);
        EXPECT_EQ(b.FromAddr(), QLatin1String(c.from));
        EXPECT_EQ(b.rToAddr(), QLatin1String(c.to));
        b.GetHeadesByNumAll(1);
        EXPECT_EQ(b.FromAddr(), QLatin1String(c.fromAll));
        EXPECT_EQ(b.rToAddr(), QLatin1String(c.toAll));
        EXPECT_EQ(b.From(), QStringLiteral("Sender"));
    }
}

TEST(msgBase, MessageText)
{
    // The explicit length 20 keeps the bytes after the NUL in the array, where a plain C string
    // would end early and never show that the reader drops them. A lone LF gains a CR while a lone
    // CR stays as it is. Leading blanks go, but the closing CR remains.
    const struct { const char *what; QByteArray text; QString message; } cases[] = {
        {"LF becomes CR LF, NUL ends", QByteArray("Hello\nWorld\rBye\0junk", 20), QStringLiteral("Hello\r\nWorld\rBye")},
        {"no NUL: the whole rest", "  Text without end\r", QStringLiteral("Text without end\r")},
        {"CP866", QByteArray("\x8f\xe0\xa8\xa2\xa5\xe2\0", 7), QStringLiteral("Привет")},
        {"header only", QByteArray(), QString()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const QString dir = newFolder();
        put(dir, "1.msg", message({}, c.text));
        msgBase b;
        b.setDBName(dir);
        b.OpenDB();
        // Gives the member a value to lose: for a file of just its header the message must become
        // empty, not stay as it was.
        b.setMessage(QStringLiteral("old"));
        b.GetMessageByNum(1);
        EXPECT_EQ(b.Message(), c.message);
    }
}

// ---- read mark and last-read -----------------------------------------------

TEST(msgBase, ReadMarkIsWrittenOnce)
{
    const QString dir = newFolder();
    Header h;
    // The word is stored low byte first, so the file holds 01 01 at offset 186. Marking adds bit
    // 0x04 and turns the byte at 186 into 05, and the whole-file comparison proves that no other
    // byte moved.
    h.attribute = 0x0101;
    put(dir, "1.msg", message(h, "Text\0"));
    const QString path = dir + QStringLiteral("/1.msg");
    msgBase b;
    b.setDBName(dir);
    b.OpenDB();
    // The second argument selects the action: -1 asks and answers 0 for unread or 1 for read,
    // while 1 marks the message and returns 0 once done.
    EXPECT_EQ(b.GetMessageStatusByNum(1, -1), 0);
    EXPECT_EQ(b.GetMessageStatusByNum(1, 1), 0);
    QByteArray expected = message(h, "Text\0");
    expected[186] = char(0x05);
    EXPECT_EQ(readFile(path), expected);

    // Already marked: nothing is written (the old modification time stays).
    const QDateTime old = QDateTime::currentDateTime().addDays(-3);
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        f.setFileTime(old, QFileDevice::FileModificationTime);
    }
    // The result is 0 here as well, so the return value doesn't tell a fresh mark from one already
    // there. Only the modification time shows that the file was left alone.
    EXPECT_EQ(b.GetMessageStatusByNum(1, 1), 0);
    // Compared in whole seconds because file systems differ in how finely they store times.
    EXPECT_EQ(QFileInfo(path).lastModified().toSecsSinceEpoch(), old.toSecsSinceEpoch());
    EXPECT_EQ(b.GetMessageStatusByNum(1, -1), 1);
    EXPECT_EQ(b.GetMessageStatusByNum(1), 1);

    // The table shows the new bit only after the next OpenDB.
    b.GetHeadesByNum(1);
    EXPECT_EQ(b.MessageFlags(), 0x0101);
    b.OpenDB();
    b.GetHeadesByNum(1);
    EXPECT_EQ(b.MessageFlags(), 0x0105);
}

// The read state is looked up in the file, not in the table, so a row whose file has gone counts
// as unread.
TEST(msgBase, ReadMarkOfAVanishedFileIsUnreadAndCreatesNothing)
{
    const QString dir = newFolder();
    put(dir, "1.msg", message({}, "Text\0"));
    ui::ScriptedUi boxes;
    msgBase b;
    b.setDBName(dir);
    b.OpenDB();
    QFile::remove(dir + QStringLiteral("/1.msg"));
    EXPECT_EQ(b.GetMessageStatusByNum(1, -1), 0);
    // QFile creates a missing file when opened for reading and writing. Marking must not do that,
    // or an empty 1.msg would appear where the message had been removed.
    EXPECT_EQ(b.GetMessageStatusByNum(1, 1), 0);
    EXPECT_FALSE(QFileInfo::exists(dir + QStringLiteral("/1.msg")));
    EXPECT_TRUE(boxes.boxes().isEmpty());
    // Positions on both sides of the one-row table answer unread as well.
    EXPECT_EQ(b.GetMessageStatusByNum(0, -1), 0);
    EXPECT_EQ(b.GetMessageStatusByNum(2, -1), 0);
}

TEST(msgBase, LastReadPositionFromFile)
{
    // The lastread file holds a message's file number in 16 bits, low byte first, not its
    // position. With 2.msg older than 1.msg, number 2 means position 1 and number 1 means position
    // 2. An unknown number or a missing file gives position 1, a single byte counts as the low
    // half, and bytes after the second are ignored.
    const struct { const char *what; QByteArray lastread; bool file; qint32 position; } cases[] = {
        {"holds 2", QByteArray("\x02\x00", 2), true, 1},
        {"holds 1", QByteArray("\x01\x00\xff\xff", 4), true, 2},
        {"names no file", QByteArray("\x07\x00", 2), true, 1},
        {"missing", QByteArray(), false, 1},
        {"one byte", QByteArray("\x01", 1), true, 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const QString dir = newFolder();
        TimedMsgBase b;
        put(dir, "1.msg", message({}, "x\0"));
        put(dir, "2.msg", message({}, "x\0"));
        b.times[QStringLiteral("2.msg")] = QDateTime(QDate(2020, 1, 1), QTime(0, 0));
        b.times[QStringLiteral("1.msg")] = QDateTime(QDate(2021, 1, 1), QTime(0, 0));
        if (c.file)
            put(dir, "lastread", c.lastread);
        b.setDBName(dir);
        b.OpenDB();
        ASSERT_EQ(namesInOrder(b), (QStringList{"2.msg", "1.msg"}));
        EXPECT_EQ(b.GetLastReadMsgNum(0), c.position);
    }
    msgBase empty;
    empty.setDBName(newFolder());
    empty.OpenDB();
    // With no rows there is no position to fall back to, so the answer is 0 instead of 1.
    EXPECT_EQ(empty.GetLastReadMsgNum(0), 0);
}

TEST(msgBase, LastReadRoundTrip)
{
    const QString dir = newFolder();
    TimedMsgBase b;
    const QDateTime t(QDate(2022, 5, 1), QTime(8, 0));
    int i = 0;
    // The times rise in this order, so the positions are 9.msg 1, 40000.msg 2, 3.msg 3 and
    // word.msg 4.
    for (const char *name : {"9.msg", "40000.msg", "3.msg", "word.msg"}) {
        put(dir, QString::fromLatin1(name), message({}, "x\0"));
        b.times[QString::fromLatin1(name)] = t.addSecs(i++);
    }
    put(dir, "lastread", QByteArray("\x00\x00tail", 6));
    b.setDBName(dir);
    b.OpenDB();
    // Each position is stored and read back in turn. The order ends on position 2 so that 40000 is
    // what remains in the file; it doesn't fit a signed 16-bit number, so the value must be
    // handled as unsigned.
    for (qint32 pos : {3, 1, 2}) {
        SCOPED_TRACE(pos);
        EXPECT_EQ(b.GetLastReadMsgNum(pos), 0);
        EXPECT_EQ(b.GetLastReadMsgNum(0), pos);
    }
    // 40000 is 0x9C40, stored low byte first as 40 9C. The bytes after it survive, so storing a
    // position overwrites the first two bytes and doesn't truncate the file.
    EXPECT_EQ(readFile(dir + QStringLiteral("/lastread")), QByteArray("\x40\x9c", 2) + "tail");

    // A name without a number cannot be stored; the last stored one stays.
    EXPECT_EQ(b.GetLastReadMsgNum(4), 0);
    EXPECT_EQ(b.GetLastReadMsgNum(0), 2);

    const QString fresh = newFolder();
    put(fresh, "5.msg", message({}, "x\0"));
    msgBase c;
    c.setDBName(fresh);
    c.OpenDB();
    EXPECT_EQ(c.GetLastReadMsgNum(1), 0);
    // A folder without a lastread file gets one of exactly two bytes.
    EXPECT_EQ(readFile(fresh + QStringLiteral("/lastread")), QByteArray("\x05\x00", 2));
}

// ---- writing ---------------------------------------------------------------

namespace {

// Holds a base with every member a write needs and never calls OpenDB, since WriteMessage works
// without it and starts the table itself. The clock and the application title are set for the
// whole process, not for this object.
struct WriteFixture {
    QString dir = newFolder();
    msgBase b;
    WriteFixture()
    {
        ui::setAppTitle(QStringLiteral("Vellora 1.0 build 1"));
        Mod_UnixTime::setClockForTesting(QDateTime(QDate(2004, 1, 5), QTime(9, 5, 3)));
        b.setDBName(dir);
        b.setFrom(QStringLiteral("Иван Петров"));
        b.setFromAddr(QStringLiteral("9:999/777.5"));
        b.setrTo(QStringLiteral("SysOp"));
        b.setrToAddr(QStringLiteral("9:999/888"));
        b.setSubj(QStringLiteral("Тест"));
        b.setMessage(QStringLiteral("Привет!\rSecond line\r"));
        b.setMessageFlags(0x0101);
    }
    // Passing an invalid QDateTime takes the frozen time away again, so tests that run later don't
    // inherit it. Being in the destructor, this also happens when an ASSERT leaves the test early.
    ~WriteFixture() { Mod_UnixTime::setClockForTesting(QDateTime()); }
};

// Skips the 190 header bytes, splits the rest at CR and keeps the pieces that begin with 0x01,
// returned without that byte. File order is preserved, so callers can check positions as well as
// contents.
QList<QByteArray> controlLinesOf(const QByteArray &file)
{
    QList<QByteArray> out;
    for (const QByteArray &line : file.mid(190).split('\r'))
        if (line.startsWith('\x01'))
            out << line.mid(1);
    return out;
}

} // namespace

TEST(msgBase, WrittenHeaderFollowsFts0001ByteByByte)
{
    WriteFixture w;
    ASSERT_EQ(w.b.WriteMessage(), 0);
    const QByteArray file = readFile(w.dir + QStringLiteral("/1.msg"));
    ASSERT_GE(file.size(), 190);
    const QByteArray cyr("\x88\xa2\xa0\xad \x8f\xa5\xe2\xe0\xae\xa2", 11);
    // Eleven bytes of name, one NUL and 24 blanks fill the 36 bytes. Padding after the NUL is
    // blanks, not zeros.
    EXPECT_EQ(file.mid(0, 36), cyr + '\0' + QByteArray(24, ' '));
    EXPECT_EQ(file.mid(36, 36), QByteArray("SysOp\0", 6) + QByteArray(30, ' '));
    EXPECT_EQ(file.mid(72, 72), QByteArray("\x92\xa5\xe1\xe2\0", 5) + QByteArray(67, ' '));
    EXPECT_EQ(file.mid(144, 20), QByteArray("05 Jan 04  09:05:03\0", 20));
    QByteArray numbers;
    // The words follow the header's order: times read, destination node 888, origin node 777,
    // cost, and the two nets. Then come the written stamp, a zero arrival, reply-to, the flags and
    // next reply. That is 12 + 8 + 6 = 26 bytes from offset 164 up to 190, which puts the flags at
    // 186, where the read mark tests look for them.
    for (qint16 v : {0, 888, 777, 0, 999, 999})
        put16(numbers, v);
    put32(numbers, qint32(Mod_UnixTime::SecondsSince1970()));
    put32(numbers, 0);
    for (qint16 v : {0, 0x0101, 0})
        put16(numbers, v);
    EXPECT_EQ(file.mid(164, 26), numbers);

    const QList<QByteArray> lines = controlLinesOf(file);
    // Five lines because the sender has a point. The point is left out of INTL and goes into FMPT,
    // while MSGID keeps the full address 9:999/777.5.
    ASSERT_EQ(lines.size(), 5);
    EXPECT_EQ(lines[0], "INTL 9:999/888 9:999/777");
    EXPECT_EQ(lines[1], "FMPT 5");
    EXPECT_TRUE(lines[2].startsWith("MSGID: 9:999/777.5 ")) << lines[2].constData();
    EXPECT_EQ(lines[3], "PID: Vellora 1.0 build 1");
    EXPECT_EQ(lines[4], "CHRS: CP866 2");
    // Six CP866 letters, the exclamation mark, a CR, eleven characters, a CR and the NUL make 21
    // bytes. The length is given so that the closing NUL is compared too.
    EXPECT_TRUE(file.endsWith(QByteArray("\x8f\xe0\xa8\xa2\xa5\xe2!\rSecond line\r\0", 21)));
    EXPECT_EQ(w.b.MessageCount(), 1);
}

TEST(msgBase, NamesAreCutToLeaveTheirNul)
{
    WriteFixture w;
    w.b.setFrom(QString(40, QLatin1Char('F')));
    // Exactly as long as its field, which is the boundary: all 36 characters would fit but leave
    // no room for the NUL, so 35 are kept. The NUL matters because a name without one is refused
    // when the header is read back.
    w.b.setrTo(QString(36, QLatin1Char('T')));
    w.b.setSubj(QString(80, QLatin1Char('S')));
    ASSERT_EQ(w.b.WriteMessage(), 0);
    const QByteArray file = readFile(w.dir + QStringLiteral("/1.msg"));
    EXPECT_EQ(file.mid(0, 36), QByteArray(35, 'F') + '\0');
    EXPECT_EQ(file.mid(36, 36), QByteArray(35, 'T') + '\0');
    EXPECT_EQ(file.mid(72, 72), QByteArray(71, 'S') + '\0');
    msgBase r;
    r.setDBName(w.dir);
    r.OpenDB();
    r.GetHeadesByNum(1);
    EXPECT_EQ(r.From(), QString(35, QLatin1Char('F')));
    EXPECT_EQ(r.Subj(), QString(71, QLatin1Char('S')));
}

TEST(msgBase, PointLines)
{
    const struct { const char *what, *to, *from; QList<QByteArray> points; } cases[] = {
        {"no points", "9:999/888", "9:999/777", {}},
        {"point zero", "9:999/888.0", "9:999/777.0", {}},
        {"addressee point", "9:999/888.3", "9:999/777", {"TOPT 3"}},
        {"both", "9:999/888.3", "9:999/777.5", {"TOPT 3", "FMPT 5"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        WriteFixture w;
        w.b.setrToAddr(QLatin1String(c.to));
        w.b.setFromAddr(QLatin1String(c.from));
        ASSERT_EQ(w.b.WriteMessage(), 0);
        const QList<QByteArray> lines = controlLinesOf(readFile(w.dir + QStringLiteral("/1.msg")));
        // Four lines are there in any case: INTL, MSGID, PID and CHRS. Each point other than zero
        // adds one.
        ASSERT_EQ(lines.size(), 4 + c.points.size());
        // Point lines come directly after INTL, with the addressee's TOPT before the sender's
        // FMPT.
        EXPECT_EQ(lines.mid(1, c.points.size()), c.points);
    }
}

TEST(msgBase, WrittenMessageReadsBackFieldByField)
{
    WriteFixture w;
    w.b.setrToAddr(QStringLiteral("9:999/888.3"));
    ASSERT_EQ(w.b.WriteMessage(), 0);
    msgBase r;
    r.setDBName(w.dir);
    r.OpenDB();
    ASSERT_EQ(r.MessageCount(), 1);
    r.GetHeadesByNum(1);
    EXPECT_EQ(r.From(), QStringLiteral("Иван Петров"));
    EXPECT_EQ(r.rTo(), QStringLiteral("SysOp"));
    EXPECT_EQ(r.Subj(), QStringLiteral("Тест"));
    EXPECT_EQ(r.FromAddr(), QStringLiteral("9:999/777"));
    EXPECT_EQ(r.rToAddr(), QStringLiteral("9:999/888"));
    EXPECT_EQ(r.MessageFlags(), 0x0101);
    // The date text and the stamp were written from the same clock, so they agree on reading and
    // the stamp is kept.
    EXPECT_EQ(r.DateWritten(), qint32(Mod_UnixTime::SecondsSince1970()));
    EXPECT_EQ(r.DateArrived(), 0);
    EXPECT_EQ(r.ReplayTo(), 0);
    r.GetHeadesByNumAll(1);
    EXPECT_EQ(r.FromAddr(), QStringLiteral("9:999/777.5"));
    EXPECT_EQ(r.rToAddr(), QStringLiteral("9:999/888.3")); // no REPLY in a new message: the zone of INTL
    r.GetMessageByNum(1);
    // The literal is split after \x01 because a hex escape takes every hex digit that follows, and
    // the C of CHRS is one. The text read back includes the control lines in front of the body.
    EXPECT_TRUE(r.Message().endsWith(QStringLiteral("\x01" "CHRS: CP866 2\rПривет!\rSecond line\r")))
        << r.Message().toStdString();
    // The flags 0x0101 lack bit 0x04, so a message just written counts as unread.
    EXPECT_EQ(r.GetMessageStatusByNum(1), 0);
}

TEST(msgBase, NewFileNumbers)
{
    // The new number is one above the highest among names that are digits plus .msg in either
    // case, so 12.msg.bak and abc_1.msg don't raise it. A folder counts too, since it occupies the
    // name just as a file would. Gaps aren't filled: 1 and 7 lead to 8.
    const struct { const char *what; QStringList present; const char *expected; } cases[] = {
        {"empty folder", {}, "1.msg"},
        {"after the highest", {"1.msg", "7.msg", "lastread"}, "8.msg"},
        {"other names do not count or stop", {"3.msg", "x.msg.bak", "abc_1.msg", "99.txt", "12.msg.bak"}, "4.msg"},
        {"upper case counts", {"2.MSG"}, "3.msg"},
        {"a folder named like a message", {"5.msg/"}, "6.msg"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        WriteFixture w;
        for (const QString &name : c.present) {
            // A trailing slash in the list asks for a folder; chopped(1) removes it to get the
            // name.
            if (name.endsWith(QLatin1Char('/')))
                QDir(w.dir).mkdir(name.chopped(1));
            else
                put(w.dir, name, message({}, "x\0"));
        }
        ASSERT_EQ(w.b.WriteMessage(), 0);
        EXPECT_TRUE(QFileInfo::exists(w.dir + QLatin1Char('/') + QLatin1String(c.expected)));
        // The table was never opened, so it holds just the appended row, and its name must match
        // the file created.
        EXPECT_EQ(w.b.entry(w.b.MessageCount()).FileName, QLatin1String(c.expected));
    }
}

namespace {
// Lists the folder too early: files appear between the listing and the write.
class StaleListingMsgBase : public msgBase {
protected:
    // Always proposes 1, whatever the folder holds, which sends WriteMessage straight into names
    // already in use.
    qint64 nextFileNumber(const QString &) const override { return 1; }
};
} // namespace

TEST(msgBase, NewFileNeverReplacesOneWrittenMeanwhile)
{
    WriteFixture w;
    const QByteArray one = message({}, "Tosser one\0"), two = message({}, "Tosser two\0");
    put(w.dir, "1.msg", one);
    put(w.dir, "2.msg", two);
    // The fixture provides only the folder and the clock here. The message is written by this
    // second object, because the fixture's own base doesn't override nextFileNumber.
    StaleListingMsgBase b;
    b.setDBName(w.dir);
    b.setFromAddr(QStringLiteral("2:5020/1"));
    b.setrToAddr(QStringLiteral("2:5020/2"));
    // Numbers 1 and 2 turn out to be taken, so the write has to move on to 3 without touching
    // either file.
    ASSERT_EQ(b.WriteMessage(), 0);
    EXPECT_EQ(readFile(w.dir + QStringLiteral("/1.msg")), one);
    EXPECT_EQ(readFile(w.dir + QStringLiteral("/2.msg")), two);
    EXPECT_TRUE(QFileInfo::exists(w.dir + QStringLiteral("/3.msg")));
    EXPECT_EQ(b.entry(1).FileName, QStringLiteral("3.msg"));
}

TEST(msgBase, AppendsAtTheEndOfAnOpenTable)
{
    WriteFixture w;
    TimedMsgBase b;
    put(w.dir, "4.msg", message({}, "x\0"));
    put(w.dir, "2.msg", message({}, "x\0"));
    // 4.msg comes before 2.msg by creation time, so a table re-sorted by number would be noticed.
    // The files written below have no entry in the map; they follow in the order written because
    // they are appended, not sorted in.
    b.times[QStringLiteral("4.msg")] = QDateTime(QDate(2030, 1, 1), QTime(0, 0));
    b.times[QStringLiteral("2.msg")] = QDateTime(QDate(2031, 1, 1), QTime(0, 0));
    b.setDBName(w.dir);
    b.OpenDB();
    b.setFromAddr(QStringLiteral("2:5020/1"));
    b.setrToAddr(QStringLiteral("2:5020/2"));
    ASSERT_EQ(b.WriteMessage(), 0);
    ASSERT_EQ(b.WriteMessage(), 0);
    EXPECT_EQ(namesInOrder(b), (QStringList{"4.msg", "2.msg", "5.msg", "6.msg"}));
}

// Serials can't be told apart by time here: the clock is frozen and each message of the loop is
// given the same written date.
TEST(msgBase, MsgIdSerialsNeverRepeat)
{
    WriteFixture w; // the clock stands still
    QSet<QByteArray> serials;
    for (int i = 0; i < 5; ++i) {
        w.b.setDateWritten(1234);
        ASSERT_EQ(w.b.WriteMessage(), 0);
    }
    // A second object with the same sender address shows that the serial isn't counted per object;
    // all six have to differ.
    msgBase other;
    other.setDBName(w.dir);
    other.setFromAddr(w.b.FromAddr());
    other.setrToAddr(w.b.rToAddr());
    ASSERT_EQ(other.WriteMessage(), 0);
    for (int n = 1; n <= 6; ++n) {
        for (const QByteArray &line : controlLinesOf(readFile(w.dir + QStringLiteral("/%1.msg").arg(n))))
            if (line.startsWith("MSGID: "))
                serials.insert(line.split(' ').value(2));
    }
    EXPECT_EQ(serials.size(), 6);
    for (const QByteArray &s : serials) {
        EXPECT_LE(s.size(), 8);
        EXPECT_EQ(s, s.toLower());
    }
}

TEST(msgBase, ReplyCarriesTheParentsMsgId)
{
    // The reply target is a table position, where 0 means a new message; 7 lies beyond the one row
    // and is treated the same way. The parent's MSGID counts only as a real control line with its
    // 0x01, so one quoted in running text gives no REPLY.
    const struct { const char *what; QByteArray parentText; qint32 replayTo; QByteArray reply; } cases[] = {
        {"reply to a message with MSGID", kludge("MSGID: 2:5020/52.1 0badf00d") + "Hi\0", 1, "REPLY: 2:5020/52.1 0badf00d"},
        {"parent without MSGID", "Hi\0", 1, ""},
        {"MSGID only inside the text", "Text MSGID: 2:5020/52 1\r\0", 1, ""},
        {"new message", kludge("MSGID: 2:5020/52.1 0badf00d") + "Hi\0", 0, ""},
        {"position outside the table", kludge("MSGID: 2:5020/52.1 0badf00d") + "Hi\0", 7, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        WriteFixture w;
        put(w.dir, "1.msg", message({}, c.parentText));
        // Without this the table would be empty and position 1 would name no parent. The parent is
        // 1.msg, so the reply lands in 2.msg.
        w.b.OpenDB();
        w.b.setReplayTo(c.replayTo);
        ASSERT_EQ(w.b.WriteMessage(), 0);
        const QList<QByteArray> lines = controlLinesOf(readFile(w.dir + QStringLiteral("/2.msg")));
        QByteArray reply;
        for (const QByteArray &l : lines)
            if (l.startsWith("REPLY"))
                reply = l;
        EXPECT_EQ(reply, c.reply);
        if (!c.reply.isEmpty()) {
            // The index is 2 because the fixture's sender has a point, which puts FMPT between
            // INTL and REPLY.
            EXPECT_EQ(lines.indexOf(reply), 2); // INTL, FMPT, REPLY, MSGID
            EXPECT_TRUE(lines.value(3).startsWith("MSGID: "));
        }
    }
}

// A table read from one folder names nothing in another: a reply written after
// DBName moved on carries no REPLY quoting an unrelated file.
TEST(msgBase, ReplyNeedsTheFolderTheTableWasReadFrom)
{
    WriteFixture w;
    put(w.dir, "1.msg", message({}, kludge("MSGID: 2:5020/52.1 0badf00d") + "Hi\0"));
    w.b.OpenDB();
    const QString other = newFolder();
    put(other, "1.msg", message({}, kludge("MSGID: 2:5020/99 12345678") + "Other\0"));
    // Both folders hold a 1.msg, so the stale row still resolves to an existing file here, but one
    // with a different MSGID. Quoting it would tie the reply to the wrong message.
    w.b.setDBName(other);
    w.b.setReplayTo(1);
    ASSERT_EQ(w.b.WriteMessage(), 0);
    for (const QByteArray &l : controlLinesOf(readFile(other + QStringLiteral("/2.msg"))))
        EXPECT_FALSE(l.startsWith("REPLY")) << l.toStdString();
}

TEST(msgBase, RefusedAndFailedWritesWriteNothing)
{
    // Empty addresses, bad formats and numbers that don't fit each have a box of their own. A
    // second address after a blank makes the addressee malformed. 0x10000 is the first flag value
    // that needs a 17th bit, and 99999 is too large for 16 bits both as a net and as a zone.
    const struct { const char *what, *from, *to; qint32 flags; const char *box; } cases[] = {
        {"empty sender", "", "9:999/888", 0, "Адрес получателя или отправителя не должены быть пустыми!"},
        {"empty addressee", "9:999/777", "", 0, "Адрес получателя или отправителя не должены быть пустыми!"},
        {"two addressees", "9:999/777", "9:999/888 9:999/889", 0, "Адрес получателя должен соответствовать формату!"},
        {"addressee without net", "9:999/777", "SysOp", 0, "Адрес получателя должен соответствовать формату!"},
        {"sender not an address", "nowhere", "9:999/888", 0, "Адрес отправителя должен соответствовать формату!"},
        {"net beyond 16 bits", "9:99999/777", "9:999/888", 0, "Error #6"},
        {"zone beyond 16 bits", "99999:999/777", "9:999/888", 0, "Error #6"},
        {"flags beyond 16 bits", "9:999/777", "9:999/888", 0x10000, "Error #6"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ui::ScriptedUi boxes;
        WriteFixture w;
        w.b.setFromAddr(QString::fromUtf8(c.from));
        w.b.setrToAddr(QString::fromUtf8(c.to));
        w.b.setMessageFlags(c.flags);
        // A refusal leaves nothing behind: no file, no table row and exactly one box, checked
        // together below.
        EXPECT_EQ(w.b.WriteMessage(), -1);
        EXPECT_TRUE(QDir(w.dir).isEmpty());
        EXPECT_EQ(w.b.MessageCount(), 0);
        ASSERT_EQ(boxes.boxes().size(), 1);
        EXPECT_TRUE(boxes.boxes()[0].prompt.startsWith(QString::fromUtf8(c.box))) << boxes.boxes()[0].prompt.toStdString();
        EXPECT_TRUE(boxes.boxes()[0].systemModal());
    }
}

TEST(msgBase, WriteIntoAMissingFolder)
{
    ui::ScriptedUi boxes;
    WriteFixture w;
    w.b.setDBName(w.dir + QStringLiteral("/gone"));
    // The missing folder is reported with the same text that OpenDB uses for it (see
    // MissingFolderAndVanishedFiles), this time through a failed write.
    EXPECT_EQ(w.b.WriteMessage(), -1);
    ASSERT_EQ(boxes.boxes().size(), 1);
    EXPECT_EQ(boxes.boxes()[0].prompt, QStringLiteral("Ошибка!\r\nПуть к Netmail области не найден!"));
    EXPECT_EQ(boxes.boxes()[0].icon(), ui::vbCritical);
}

// ---- deleting --------------------------------------------------------------

TEST(msgBase, DeleteRemovesTheFileAndShiftsPositions)
{
    const QString dir = newFolder();
    TimedMsgBase b;
    const QDateTime t(QDate(2022, 5, 1), QTime(8, 0));
    int i = 0;
    for (const char *name : {"1.msg", "2.msg", "3.msg"}) {
        put(dir, QString::fromLatin1(name), message({}, "x\0"));
        b.times[QString::fromLatin1(name)] = t.addSecs(i++);
    }
    b.setDBName(dir);
    b.OpenDB();
    // Removing the middle row moves 3.msg from position 3 to 2, so positions a caller noted
    // earlier are no longer valid after a delete.
    b.DeleteMessageByNum(2);
    EXPECT_FALSE(QFileInfo::exists(dir + QStringLiteral("/2.msg")));
    EXPECT_EQ(namesInOrder(b), (QStringList{"1.msg", "3.msg"}));
    // Two rows are left, so 0 and 3 both fall outside and delete nothing.
    b.DeleteMessageByNum(0);
    b.DeleteMessageByNum(3);
    EXPECT_EQ(b.MessageCount(), 2);
    // Position 2 now means 3.msg. Deleting the wrong file here would show that rows and files had
    // drifted apart.
    b.DeleteMessageByNum(2);
    EXPECT_FALSE(QFileInfo::exists(dir + QStringLiteral("/3.msg")));
    EXPECT_TRUE(QFileInfo::exists(dir + QStringLiteral("/1.msg")));
    EXPECT_EQ(b.MessageCount(), 1);
}

// ---- bad input -------------------------------------------------------------

TEST(msgBase, BadFilesDoNotStopTheFolder)
{
    // A header takes 190 bytes, so 189 is the longest file that is too short: it is reported and
    // not listed. An empty file is skipped without a box. A MSGID zone of 99999 doesn't fit 16
    // bits and costs the file its row, while the 30-digit number stands in the second INTL
    // address, which the table takes no zone from.
    const struct { const char *what; QByteArray bytes; bool listed; bool box; } cases[] = {
        {"truncated header", QByteArray(100, 'A'), false, true},
        {"one byte short", QByteArray(189, '\0'), false, true},
        {"header only", header({}), true, false},
        {"empty file", QByteArray(), false, false},
        {"garbage", QByteArray(300, '\xff'), true, false},
        {"zone beyond 16 bits", message({}, kludge("MSGID: 99999:1/1 1") + "\0"), false, true},
        {"many digits", message({}, kludge("INTL 1:1/1 123456789012345678901234567890:1/1 x") + "\0"), true, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const QString dir = newFolder();
        put(dir, "1.msg", message({}, "Good\0"));
        put(dir, "2.msg", c.bytes);
        ui::ScriptedUi boxes;
        msgBase b;
        b.setDBName(dir);
        b.OpenDB();
        EXPECT_EQ(b.MessageCount(), c.listed ? 2 : 1);
        EXPECT_EQ(boxes.boxes().size(), c.box ? 1 : 0);
        if (c.box) {
            EXPECT_TRUE(boxes.boxes()[0].prompt.contains(QStringLiteral("msgBase::OpenDB")));
        }
        // Every reader is run over every listed row, odd bytes included. The results aren't
        // compared; the point is that each call returns.
        for (qint32 n = 1; n <= b.MessageCount(); ++n) {
            b.GetHeadesByNum(n);
            b.GetHeadesByNumAll(n);
            b.GetMessageByNum(n);
            b.GetMessageDumpByNum(n);
            b.GetMessageStatusByNum(n);
        }
    }
}

TEST(msgBase, HeaderTextsWithoutNulFailWithNeutralMembers)
{
    // Each lambda runs on the spot and fills one field to its full width, 36 or 72 bytes, leaving
    // no NUL. The names are therefore unterminated in one field at a time.
    const struct { const char *what; Header h; } cases[] = {
        {"From", [] { Header h; h.from = QByteArray(36, 'F'); return h; }()},
        {"To", [] { Header h; h.to = QByteArray(36, 'T'); return h; }()},
        {"Subject", [] { Header h; h.subj = QByteArray(72, 'S'); return h; }()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const QString dir = newFolder();
        put(dir, "1.msg", message(c.h, "x\0"));
        put(dir, "2.msg", message({}, "x\0"));
        ui::ScriptedUi boxes;
        TimedMsgBase b;
        b.times[QStringLiteral("1.msg")] = QDateTime(QDate(2020, 1, 1), QTime(0, 0));
        b.times[QStringLiteral("2.msg")] = QDateTime(QDate(2021, 1, 1), QTime(0, 0));
        b.setDBName(dir);
        b.OpenDB();
        ASSERT_EQ(b.MessageCount(), 2);
        // Loads a good message first so that the members hold real values. The failing read after
        // it has to clear them, or the caller would see one message's names under another's
        // number.
        b.GetHeadesByNum(2);
        b.GetHeadesByNum(1);
        EXPECT_EQ(b.From(), QString());
        EXPECT_EQ(b.rTo(), QString());
        EXPECT_EQ(b.Subj(), QString());
        EXPECT_EQ(b.FromAddr(), QString());
        ASSERT_EQ(boxes.boxes().size(), 1);
        EXPECT_TRUE(boxes.boxes()[0].prompt.contains(QStringLiteral("msgBase::GetHeadesByNum\r\n")));
        // Refills the members before the second reader is tried, for the same reason; its box must
        // name GetHeadesByNumAll, which tells the two failures apart.
        b.GetHeadesByNum(2);
        b.GetHeadesByNumAll(1);
        EXPECT_EQ(b.From(), QString());
        EXPECT_EQ(b.FromAddr(), QString());
        ASSERT_EQ(boxes.boxes().size(), 2);
        EXPECT_TRUE(boxes.boxes()[1].prompt.contains(QStringLiteral("msgBase::GetHeadesByNumAll\r\n")));
    }
}

TEST(msgBase, MissingFolderAndVanishedFiles)
{
    ui::ScriptedUi boxes;
    const QString dir = newFolder();
    put(dir, "1.msg", message({}, "x\0"));
    msgBase b;
    b.setDBName(dir);
    b.OpenDB();
    // Removed after OpenDB, so the table still has a row for a file that no longer exists.
    QFile::remove(dir + QStringLiteral("/1.msg"));
    b.setMessage(QStringLiteral("before"));
    b.GetMessageByNum(1);
    // The text set beforehand is gone: a failed read empties the message and doesn't leave the
    // previous one on view.
    EXPECT_EQ(b.Message(), QString());
    ASSERT_EQ(boxes.boxes().size(), 1);
    EXPECT_TRUE(boxes.boxes()[0].prompt.startsWith(QStringLiteral("Error #53")));
    EXPECT_FALSE(QFileInfo::exists(dir + QStringLiteral("/1.msg")));
    b.GetMessageByNum(-1);
    EXPECT_TRUE(boxes.boxes().last().prompt.startsWith(QStringLiteral("Error #9")));

    boxes.clear();
    b.setDBName(dir + QStringLiteral("/gone"));
    b.OpenDB();
    // The row read earlier is dropped, so a failed OpenDB leaves an empty table, unlike setDBName
    // alone.
    EXPECT_EQ(b.MessageCount(), 0);
    EXPECT_EQ(b.MessageCountByEcho(dir + QStringLiteral("/gone")), 0);
    // One box comes from OpenDB and one from MessageCountByEcho. Asking for the last-read position
    // afterwards answers 0 without adding a third.
    ASSERT_EQ(boxes.boxes().size(), 2);
    for (const auto &box : boxes.boxes())
        EXPECT_EQ(box.prompt, QStringLiteral("Ошибка!\r\nПуть к Netmail области не найден!"));
    EXPECT_EQ(b.GetLastReadMsgNum(0), 0);
    EXPECT_EQ(boxes.boxes().size(), 2);
}

TEST(msgBase, ConfiguredPathsWithBackslashesAndOtherCase)
{
    const QString dir = newFolder();
    QDir(dir).mkdir(QStringLiteral("NetMail"));
    put(dir + QStringLiteral("/NetMail"), "1.msg", message({}, "x\0"));
    msgBase b;
    // On systems with forward slashes toNativeSeparators changes nothing, so replace supplies the
    // backslashes. The folder is NetMail on disk and netmail in the path, so a case-sensitive file
    // system needs a search for the matching name.
    b.setDBName(QDir::toNativeSeparators(dir).replace(QLatin1Char('/'), QLatin1Char('\\')) + QStringLiteral("\\netmail"));
    b.OpenDB();
    EXPECT_EQ(b.MessageCount(), 1);
}

// ---- dumps -------------------------------------------------------------------

TEST(MessageDump, DumpByteArrayLines)
{
    // The bytes run from 0x1C to 0x2B. The first four are below the blank and appear as dots in
    // the text column; the other twelve print as themselves.
    QByteArray sixteen;
    for (int i = 0; i < 16; ++i)
        sixteen += char(i + 28);
    // Each line shows 16 bytes, and a shorter last line is filled up with 00 and dots. The label
    // is 000 followed by the offset in hex, so it grows with the offset: 0000, then 00010 for the
    // 17th byte, and 000100 for a base of 256.
    const struct { const char *what; QByteArray bytes; qint32 base; QString text; } cases[] = {
        {"empty", QByteArray(), 0, QString()},
        {"sixteen bytes", sixteen, 0,
         QStringLiteral("\r\n0000\t1C 1D 1E 1F 20 21 22 23 24 25 26 27 28 29 2A 2B \t.... !\"#$%&'()*+")},
        {"seventeen bytes", sixteen + "A", 0,
         QStringLiteral("\r\n0000\t1C 1D 1E 1F 20 21 22 23 24 25 26 27 28 29 2A 2B \t.... !\"#$%&'()*+"
                        "\r\n00010\t41 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 \tA...............")},
        {"base", QByteArray("\xff", 1), 256, QStringLiteral("\r\n000100\tFF 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 \tя...............")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(DumpByteArray(c.bytes, c.base), c.text);
    }
    // 272 bytes give 17 lines, the last starting at offset 256, so the counted offset is labelled
    // just like the given base in the last row above.
    const QString long17 = DumpByteArray(QByteArray(17 * 16, 'x'));
    EXPECT_TRUE(long17.contains(QStringLiteral("\r\n000100\t")));
    // The text column depends on the character set asked for: 0xE0 is read here as an OEM letter.
    // The last 16 characters are exactly that column.
    EXPECT_EQ(DumpByteArray(QByteArray("\xe0", 1), 0, DumpChars::Oem).right(16), QStringLiteral("р..............."));
    // The second argument is a width in bytes, so -1 in two bytes gives four digits and -2 in four
    // bytes gives eight.
    EXPECT_EQ(DumpHex(-1, 2), QStringLiteral("FFFF"));
    EXPECT_EQ(DumpHex(-2, 4), QStringLiteral("FFFFFFFE"));
    EXPECT_EQ(DumpHex(0x8104, 2), QStringLiteral("8104"));
}

TEST(msgBase, DumpOfAMessage)
{
    const QString dir = newFolder();
    Header h;
    // The bytes after the NUL are there on purpose. The dump shows the raw field with its NULs
    // dropped, giving Annxx, where GetHeadesByNum would stop at Ann.
    h.from = QByteArray("Ann\0xx", 6);
    h.to = QByteArray("Bob\0", 4);
    h.subj = QByteArray("Hi\0", 3);
    h.dateTime = QByteArray("05 Jan 04  09:05:03\0", 20);
    h.timesRead = 2;
    h.cost = 3;
    h.replyTo = 4;
    h.nextReply = 5;
    h.attribute = -32768;
    h.written = 0;
    h.arrived = -1;
    put(dir, "1.msg", message(h, "A\0"));
    put(dir, "2.msg", header(h));
    msgBase b;
    b.setDBName(dir);
    b.OpenDB();
    // The two files may land in either order, so the position is looked up. With two rows, 3 - one
    // is the other file, which consists of a header only.
    const qint32 one = b.entry(1).FileName == QLatin1String("1.msg") ? 1 : 2;
    const QString dump = b.GetMessageDumpByNum(one);
    const QString crlf = QStringLiteral("\r\n");
    // The expected head shows the fields without interpretation: addresses are net/node with no
    // zone, -32768 also appears as 8000h, and both stamps appear as stored, an arrival of -1 as
    // FFFFFFFFh, although the date text says something else.
    const QString head = QStringLiteral("Hexdump of Fido/Opus-style message header and text") + crlf + QString(78, QLatin1Char('-')) + crlf + crlf
        + QStringLiteral("File\t\t: ") + dir + QStringLiteral("\\1.msg") + crlf
        + QStringLiteral("From\t\t: Annxx") + QString(30, QChar()).remove(QChar()) + crlf
        + QStringLiteral("To\t\t: Bob") + crlf + QStringLiteral("Subject\t\t: Hi") + crlf
        + QStringLiteral("DateTime\t: 05 Jan 04  09:05:03") + crlf
        + QStringLiteral("OrigAddr\t\t: 5020/1") + crlf + QStringLiteral("DestAddr\t: 5030/2") + crlf
        + QStringLiteral("Reply\t\t: 4\tSee : 5") + crlf + QStringLiteral("TimesRead\t: 2\tCost: 3") + crlf
        + QStringLiteral("Attribute\t\t: -32768 (8000h)") + crlf
        + QStringLiteral("Written\t\t: ") + Mod_UnixTime::UnixToDate(0) + QStringLiteral(" (0h)") + crlf
        + QStringLiteral("Arrived\t\t: ") + Mod_UnixTime::UnixToDate(-1) + QStringLiteral(" (FFFFFFFFh)") + crlf + crlf
        + QStringLiteral("Hexdump of message header:") + crlf;
    ASSERT_TRUE(dump.startsWith(head)) << dump.left(head.size() + 40).toStdString();
    // Header block: lines separated by CR CR LF, no leading blanks.
    const QString rest = dump.mid(head.size());
    EXPECT_TRUE(rest.startsWith(QStringLiteral("\r\r\n0000\t41 6E 6E 00 78 78 00")));
    // A 190-byte header takes 12 lines of 16 bytes, the last one padded, and the one-byte text
    // adds one more.
    EXPECT_EQ(rest.count(QStringLiteral("\r\r\n000")), 12 + 1);
    EXPECT_TRUE(rest.endsWith(QStringLiteral("\r\n\r\nHexdump message text:\r\n\r\r\n0000\t41 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 \tA...............\r\n\r\n")));

    // A file of just its header gives an empty text block.
    EXPECT_TRUE(b.GetMessageDumpByNum(3 - one).endsWith(QStringLiteral("Hexdump message text:\r\n\r\n\r\n")));
    // Positions outside the two rows give an empty string, not a dump of blanks.
    EXPECT_EQ(b.GetMessageDumpByNum(0), QString());
    EXPECT_EQ(b.GetMessageDumpByNum(3), QString());
}

// ---- new files appear whole; read marks keep bits set meanwhile -----------

namespace {

// Fills the same message as WriteFixture but into a base supplied by the caller, which the
// subclasses with overridden hooks need. It leaves the clock and the title alone.
void fillNewMessage(msgBase &b, const QString &dir)
{
    b.setDBName(dir);
    b.setFrom(QStringLiteral("Иван Петров"));
    b.setFromAddr(QStringLiteral("9:999/777.5"));
    b.setrTo(QStringLiteral("SysOp"));
    b.setrToAddr(QStringLiteral("9:999/888"));
    b.setSubj(QStringLiteral("Тест"));
    b.setMessage(QStringLiteral("Привет!\rSecond line\r"));
}

// Every entry of a folder, hidden ones too.
QStringList allEntries(const QString &dir)
{
    // Hidden entries matter because a leftover temporary file could have a name starting with a
    // dot, which a plain listing leaves out. Sorting by name makes the result comparable with a
    // fixed list.
    return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// Stands in for link(2): answers from a script (0 in the script means "do the
// real link"), and records what the folder held at each call.
class ScriptedLinkMsgBase : public msgBase {
public:
    // Consumed from the front, one value per call; once it is empty every call does the real link.
    // These members are mutable because linkFile is const.
    mutable std::vector<int> script;
    mutable QStringList seenNames;        // message names visible at each call
    mutable QByteArray tempAtFirstCall;   // the temporary file's bytes at the first call
    mutable QStringList targets;

protected:
    // Returns 0 for success and otherwise an errno value, which is what lets a script play the
    // part of the file system.
    int linkFile(const QString &from, const QString &to) const override
    {
        // Read before any link is made, while the temporary file is the sole place the message
        // exists. An incomplete file would be caught here.
        if (targets.isEmpty())
            tempAtFirstCall = readFile(from);
        targets << QFileInfo(to).fileName();
        for (const QString &n : QDir(QFileInfo(to).path()).entryList({QStringLiteral("*.msg")}, QDir::AllEntries | QDir::Hidden))
            seenNames << n;
        if (!script.empty()) {
            const int r = script.front();
            script.erase(script.begin());
            // A scripted error is returned without linking anything, so the folder stays as it was
            // and WriteMessage alone decides what happens next.
            if (r != 0)
                return r;
        }
        return msgBase::linkFile(from, to);
    }
};

} // namespace

TEST(msgBase, NewMessageAppearsOnlyWhenWholeAndLeavesNoTemporaryFile)
{
    ui::ScriptedUi boxes;
    const QString dir = newFolder();
    put(dir, "1.msg", message({}, "x\0"));
    ScriptedLinkMsgBase b;
    fillNewMessage(b, dir);
    ASSERT_EQ(b.WriteMessage(), 0);
    const QByteArray written = readFile(dir + QStringLiteral("/2.msg"));
    // Linked from a file that already held every byte, while no 2.msg existed.
    EXPECT_EQ(b.tempAtFirstCall, written);
    EXPECT_TRUE(written.endsWith(QByteArray("\r\0", 2)));
    // A single name seen in all means one link call, with 2.msg not yet visible when it was made.
    EXPECT_EQ(b.seenNames, QStringList{QStringLiteral("1.msg")});
    EXPECT_EQ(allEntries(dir), (QStringList{QStringLiteral("1.msg"), QStringLiteral("2.msg")}));
    EXPECT_TRUE(boxes.boxes().isEmpty());
    // Same permissions as any file the program creates.
    EXPECT_EQ(QFileInfo(dir + QStringLiteral("/2.msg")).permissions() & QFileDevice::ReadOther,
              QFileInfo(dir + QStringLiteral("/1.msg")).permissions() & QFileDevice::ReadOther);
}

TEST(msgBase, NewMessageLinkOutcomes)
{
    // EEXIST means the number is taken, so the next one is tried: two of them lead to 3.msg. EPERM
    // makes the write fall back to renaming under the same number, with no second link call.
    // EACCES ends the attempt with -1 and one box.
    const struct {
        const char *what;
        std::vector<int> script;
        qint32 result;
        QStringList files; // message files afterwards
        QStringList targets;
    } cases[] = {
        {"free at once", {}, 0, {"1.msg"}, {"1.msg"}},
        {"taken twice meanwhile: the next numbers", {EEXIST, EEXIST}, 0, {"3.msg"}, {"1.msg", "2.msg", "3.msg"}},
        {"no hard links on this file system: renamed without replacing", {EPERM}, 0, {"1.msg"}, {"1.msg"}},
        {"link refused", {EACCES}, -1, {}, {"1.msg"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ui::ScriptedUi boxes;
        const QString dir = newFolder();
        ScriptedLinkMsgBase b;
        b.script = c.script;
        fillNewMessage(b, dir);
        EXPECT_EQ(b.WriteMessage(), c.result);
        EXPECT_EQ(allEntries(dir), c.files); // never a temporary file left behind
        EXPECT_EQ(b.targets, c.targets);
        // A row is added only when the file was really created, so the table never names a message
        // that failed to be written.
        EXPECT_EQ(b.MessageCount(), c.result == 0 ? 1 : 0);
        if (c.result == 0) {
            EXPECT_TRUE(boxes.boxes().isEmpty());
            EXPECT_EQ(b.entry(1).FileName, c.files.value(0));
        } else {
            ASSERT_EQ(boxes.boxes().size(), 1);
            EXPECT_TRUE(boxes.boxes()[0].prompt.contains(QStringLiteral("msgBase::WriteMessage")));
        }
    }
}

TEST(msgBase, NewMessageGivesUpWhenEveryNumberIsTaken)
{
    ui::ScriptedUi boxes;
    const QString dir = newFolder();
    ScriptedLinkMsgBase b;
    // Longer than the number of attempts, so the script can't run out and let a real link succeed.
    b.script.assign(5000, EEXIST);
    fillNewMessage(b, dir);
    EXPECT_EQ(b.WriteMessage(), -1);
    // The search is bounded: after 1001 numbers the write fails with one box and removes its
    // temporary file, where an endless series of taken names would otherwise keep it looping.
    EXPECT_EQ(b.targets.size(), 1001);
    EXPECT_TRUE(allEntries(dir).isEmpty());
    EXPECT_EQ(boxes.boxes().size(), 1);
}

namespace {
// A tosser that changes the file between the read mark's check and its write.
class RacedReadMarkMsgBase : public msgBase {
public:
    // Left empty it does nothing, which gives the undisturbed case. Otherwise it gets the path of
    // the message file and may change or remove it.
    std::function<void(const QString &)> meanwhile;

protected:
    void beforeReadMarkWrite(const QString &path) const override
    {
        if (meanwhile)
            meanwhile(path);
    }
};

// Opens for reading and writing because write-only mode in Qt would truncate the file. The two
// bytes at offset 186 are replaced in place, low byte first. The function returns void because the
// ASSERT macros leave by a plain return.
void setAttribute(const QString &path, quint16 attr)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.seek(186));
    char b[2];
    qToLittleEndian(attr, b);
    ASSERT_EQ(f.write(b, 2), 2);
}
} // namespace

TEST(msgBase, ReadMarkRereadsTheAttributeWordBeforeWriting)
{
    // The first row shows why the word has to be read again: 0x0109 with the read bit is 0x010D,
    // while marking the earlier 0x0101 would write 0x0105 and lose the bit 0x08 just set. A
    // removed file must not come back, and one cut to 100 bytes must not grow, which a write at
    // offset 186 would cause.
    const struct {
        const char *what;
        std::function<void(const QString &)> meanwhile;
        bool exists;
        int attribute; // on disk afterwards; -1: the file is as the tosser left it
    } cases[] = {
        {"tosser sets Sent", [](const QString &p) { setAttribute(p, 0x0109); }, true, 0x010D},
        {"tosser marks it read itself", [](const QString &p) { setAttribute(p, 0x0105); }, true, 0x0105},
        {"nothing happens", nullptr, true, 0x0105},
        {"file removed", [](const QString &p) { QFile::remove(p); }, false, -1},
        {"file cut short", [](const QString &p) { QFile f(p); ASSERT_TRUE(f.resize(100)); }, true, -1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ui::ScriptedUi boxes;
        const QString dir = newFolder();
        Header h;
        h.attribute = 0x0101;
        put(dir, "1.msg", message(h, "Text\0"));
        const QString path = dir + QStringLiteral("/1.msg");
        RacedReadMarkMsgBase b;
        b.setDBName(dir);
        b.OpenDB();
        // Installed after OpenDB, so the table and the start of the marking call still see the
        // file as it was put there.
        b.meanwhile = c.meanwhile;
        // Marking returns 0 in every row, even when the file has vanished or shrunk, and no box
        // appears. Only the file itself tells whether a mark was written.
        EXPECT_EQ(b.GetMessageStatusByNum(1, 1), 0);
        EXPECT_TRUE(boxes.boxes().isEmpty());
        EXPECT_EQ(QFileInfo::exists(path), c.exists);
        if (c.attribute >= 0) {
            const QByteArray after = readFile(path);
            EXPECT_EQ(qFromLittleEndian<quint16>(after.constData() + 186), quint16(c.attribute));
            // The size must be that of the message as first written, so the mark replaces two
            // bytes and adds none.
            EXPECT_EQ(after.size(), message(h, "Text\0").size());
        } else if (c.exists) {
            EXPECT_EQ(readFile(path).size(), 100);
        }
    }
}
