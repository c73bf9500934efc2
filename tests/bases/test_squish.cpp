// The Squish base class over small bases made by the tests.
#include "../platform/SquishFixture.h"
#include "BaseBusy.h"
#include "CodePage.h"
#include "Mod_UnixTime.h"
#include "ScriptedUi.h"
#include "modErrors.h"
#include "sqBase.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

using namespace sqfixture;

namespace {

// A folder of its own per test.
// An empty folder: what a test (or a run of it before) left there is gone.
QString folder(const char *name)
{
    const QString dir = testsupport::scratchDir() + QStringLiteral("/sq_") + QString::fromLatin1(name);
    QDir(dir).removeRecursively();
    QDir().mkpath(dir);
    return dir;
}

// Builds the base and writes its files under one name; the result is the path of the .sqd. The
// last letter of `ext` sets the case for the companions: ".SQD" gives ".SQI" and ".SQL". Without
// `sql` no last-read file is written and one already in the folder stays, which PurgedBase::purge
// relies on. As the build happens here, frameOffsets and the file bytes in `b` can be used after
// the call.
QString writeBase(Base &b, const QString &dir, const QString &name, const QByteArray *sql = nullptr, const char *ext = ".sqd")
{
    b.build();
    const QString e = QString::fromLatin1(ext);
    const bool upper = e.at(3).isUpper();
    testsupport::writeFile(dir + QLatin1Char('/') + name + e, b.sqd);
    testsupport::writeFile(dir + QLatin1Char('/') + name + e.left(3) + (upper ? "I" : "i"), b.sqi);
    if (sql)
        testsupport::writeFile(dir + QLatin1Char('/') + name + e.left(3) + (upper ? "L" : "l"), *sql);
    return dir + QLatin1Char('/') + name + e;
}

// Message n's frame in a .sqd: header, control information, text.
struct Frame {
    SqFrameHeader f;
    SqMsgHeader h;
    QByteArray ctrl, text;
};

// Reads in file order from the frame header at `ofs`, so the calls cannot be swapped. msg_length
// covers the 238-byte message header, the control information and the text: a length of 301 with
// 50 control bytes leaves 13 for the text. The frame must be well formed, since the subtraction is
// unsigned and would wrap if msg_length were too small.
Frame frameAt(const QByteArray &sqd, quint32 ofs)
{
    Frame fr;
    ByteReader r(sqd);
    r.seek(ofs);
    fr.f = SqFrameHeader::read(r);
    fr.h = SqMsgHeader::read(r);
    fr.ctrl = r.bytes(fr.f.clen).toByteArray();
    fr.text = r.bytes(fr.f.msg_length - 238 - fr.f.clen).toByteArray();
    return fr;
}

// Looks for a part of the prompt, because a prompt also carries the method name, error number and
// other details a test may not care about.
bool anyBoxContains(const ui::ScriptedUi &ui, const QString &text)
{
    for (const auto &b : ui.boxes())
        if (b.prompt.contains(text))
            return true;
    return false;
}

// Holds the program title, which goes into the PID line, and the clock steady while a test writes,
// so stored bytes can be compared with fixed values. 15 June 2005, 12:30 is the packed stamp
// 0x63C032CF. The destructor takes the fixed clock away again, even when an assertion ends the
// test early; the title stays.
struct WriterSetup {
    WriterSetup()
    {
        ui::setAppTitle(QStringLiteral("Vellora 1.0 build 1"));
        FmaSetClockForTesting(QDateTime(QDate(2005, 6, 15), QTime(12, 30, 0)));
    }
    ~WriterSetup() { FmaSetClockForTesting(QDateTime()); }
};

// Sets what a save needs, but not the reply link: tests of replies call setReplayTo after this.
// The flags 257 are 0x0101, the private and local bits. Names and text are partly Cyrillic so that
// the conversion to CP866 takes part in the save.
void fillForWrite(sqBase &b, const QString &dbName)
{
    b.setDBName(dbName);
    b.setFrom(QStringLiteral("Иван Петров"));
    b.setFromAddr(QStringLiteral("2:5020/1042.7"));
    b.setrTo(QStringLiteral("Sysop"));
    b.setrToAddr(QStringLiteral("2:5020/1042"));
    b.setSubj(QStringLiteral("Тема"));
    b.setMessageFlags(257);
    b.setMessage(QStringLiteral("Привет\rWorld\r"));
}

} // namespace

TEST(SquishBase, HeadersFromTheTable)
{
    ui::ScriptedUi ui;
    Base base;
    Message m;
    m.attr = Fma::SQ_PRIVATE | Fma::SQ_LOCAL;
    m.from = CodePage::toCp866(QStringLiteral("Иван"));
    m.to = "All";
    m.subj = "Re: test";
    m.orig = {1, 234, 5, 0};
    // The net 0xFFFF is there for its sign: it is shown as -1 further down, as a signed 16-bit
    // number.
    m.dest = {2, 0xFFFF, 3, 4};
    m.written = 0x63C032CF;
    m.arrived = 0;
    m.replyTo = 7;
    m.replies = {5, 0, 0, 0, 0, 0, 0, 0, 9};
    // The message under test comes second, behind a default one, so a reader that returned the
    // first row for any number would be caught.
    base.messages = {Message{}, m};
    sqBase b;
    b.setDBName(writeBase(base, folder("headers"), QStringLiteral("area")));
    b.OpenDB();
    ASSERT_EQ(b.MessageCount(), 2);
    b.GetHeadesByNum(2);
    EXPECT_EQ(b.From(), QStringLiteral("Иван"));
    EXPECT_EQ(b.rTo(), QStringLiteral("All"));
    EXPECT_EQ(b.Subj(), QStringLiteral("Re: test"));
    EXPECT_EQ(b.FromAddr(), QStringLiteral("1:234/5.0"));
    EXPECT_EQ(b.rToAddr(), QStringLiteral("2:-1/3.4"));
    // The stamp is turned into seconds as if it were UTC: 15 June 2005 began at 1118793600, and
    // 12:30 adds 45000. The machine's time zone must not shift it.
    EXPECT_EQ(b.DateWritten(), 1118838600);
    EXPECT_EQ(b.DateArrived(), 0);
    EXPECT_EQ(b.MessageFlags(), qint32(Fma::SQ_PRIVATE | Fma::SQ_LOCAL)); // the UMSGID-valid bit is not shown
    EXPECT_EQ(b.ReplayTo(), 7);
    EXPECT_EQ(b.ReplayNext(), 5);
    EXPECT_EQ(b.ReplayFirst(), 0);
    // GetHeadesByNum lists the nine slots from the first on, with a blank before each number. The
    // tree variant below gives the reverse order with the blank behind, so callers cannot share
    // one parser.
    EXPECT_EQ(b.ReplayNextS(), QStringLiteral(" 5 0 0 0 0 0 0 0 9"));

    // Positions outside the table change nothing and show nothing.
    for (qint32 n : {0, -1, 3}) {
        // The object still holds the fields of message 2. A bad position must leave them alone
        // rather than clear them.
        SCOPED_TRACE(n);
        b.GetHeadesByNum(n);
        b.GetHeadesByNumForTree(n);
        EXPECT_EQ(b.From(), QStringLiteral("Иван"));
        EXPECT_EQ(b.ReplayTo(), 7);
    }
    b.GetHeadesByNumForTree(2);
    // Stored UMSGIDs count from 0 here: slot 8 first, each number followed by a blank.
    EXPECT_EQ(b.ReplayNextS(), QStringLiteral("9 0 0 0 0 0 0 0 5 "));
    EXPECT_EQ(b.ReplayTo(), 7);
    EXPECT_TRUE(ui.boxes().isEmpty());
}

TEST(SquishBase, NameFieldsLoseEveryNul)
{
    ui::ScriptedUi ui;
    // A NUL is dropped and what follows it is kept: "Iv\0an" becomes "Ivan", not "Iv". The lengths
    // in the table are spelled out because the literals contain NULs. Names of 36 and subjects of
    // 72 bytes fill their fields completely, so no terminator is there to stop at.
    const struct {
        const char *what;
        QByteArray from, subj;
        QString wantFrom, wantSubj;
    } cases[] = {
        {"padded", "Ivan", "Re: test", QStringLiteral("Ivan"), QStringLiteral("Re: test")},
        {"a NUL inside", QByteArray("Iv\0an", 5), QByteArray("Re:\0 test", 9), QStringLiteral("Ivan"),
         QStringLiteral("Re: test")},
        {"every byte used", QByteArray(36, 'x'), QByteArray(72, 'y'), QString(36, QLatin1Char('x')),
         QString(72, QLatin1Char('y'))},
        {"empty", "", "", QString(), QString()},
    };
    int k = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Base base;
        Message m;
        m.from = c.from;
        m.subj = c.subj;
        base.messages = {m};
        sqBase b;
        b.setDBName(writeBase(base, folder("nul"), QStringLiteral("area%1").arg(k++)));
        b.OpenDB();
        ASSERT_EQ(b.MessageCount(), 1);
        b.GetHeadesByNum(1);
        EXPECT_EQ(b.From(), c.wantFrom);
        EXPECT_EQ(b.Subj(), c.wantSubj);
        // Overwrites what the first call filled in; otherwise the tree variant could do nothing
        // and still pass.
        b.setFrom(QStringLiteral("-"));
        b.setSubj(QStringLiteral("-"));
        b.GetHeadesByNumForTree(1);
        EXPECT_EQ(b.From(), c.wantFrom);
        EXPECT_EQ(b.Subj(), c.wantSubj);
    }
    EXPECT_TRUE(ui.boxes().isEmpty());
}

TEST(SquishBase, PackedDatesToSeconds)
{
    // The low 16 bits hold the date: day in 5 bits, month in 4, years since 1980 in 7. 0x32CF is
    // therefore day 15, month 6, year 25. Clearing the day bits gives 0x32C0, clearing the month
    // bits 0x320F, and 0x33AF has month 13; these give 0 instead of rolling over into a
    // neighbouring month.
    const struct { const char *what; quint32 stamp; qint32 seconds; } cases[] = {
        {"mid 2005", 0x63C032CFu, 1118838600},
        {"zero", 0, 0},
        {"day zero", 0x63C032C0u, 0},
        {"month zero", 0x63C0320Fu, 0},
        {"month thirteen", 0x63C033AFu, 0},
        {"1980-01-01", 0x00000021u, 315532800},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(sqBase::SquishDateToUnix(c.stamp), c.seconds);
    }
}

TEST(SquishBase, TzutcInTheStandardForm)
{
    // Hours and minutes of the bias in seconds, with a sign for the west alone. The half hours
    // west of UTC are the delicate case: -12600 is three and a half hours, and the minutes must
    // come out as 30 without a minus of their own, giving -0330.
    const struct { const char *what; qint32 bias; const char *text; } cases[] = {
        {"UTC+3", 10800, "0300"},   {"UTC-5", -18000, "-0500"}, {"UTC", 0, "0000"},
        {"UTC+5:30", 19800, "0530"}, {"UTC-3:30", -12600, "-0330"}, {"UTC+12:45", 45900, "1245"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(sqBase::TzutcText(c.bias), QString::fromLatin1(c.text));
    }
}

TEST(SquishBase, ControlLinesAndText)
{
    ui::ScriptedUi ui;
    Base base;
    Message m;
    m.ctrl = "\x01MSGID: 2:5020/1 1a2b3c4d\x01PID: GED";
    // The visible bytes number 15, so the length 16 also takes in the literal's closing NUL. The
    // text thus has a NUL in the middle and one at the end; both must vanish without cutting off
    // "second".
    m.text = QByteArray("\x8F\xE0\xA8\xA2\xA5\xE2\r\0second\r", 16);
    base.messages = {m};
    sqBase b;
    b.setDBName(writeBase(base, folder("ctrl"), QStringLiteral("area")));
    b.OpenDB();
    // Each \x01 that starts a control line gets CR LF put before it, the first one included, so
    // the result opens with a line break.
    EXPECT_EQ(b.GetMessageKlugeByNum(1), QStringLiteral("\r\n\x01MSGID: 2:5020/1 1a2b3c4d\r\n\x01PID: GED"));
    b.GetMessageByNum(1);
    EXPECT_EQ(b.Message(), QStringLiteral("Привет\rsecond\r"));
    b.GetMessageByNum(2); // outside: no text
    EXPECT_EQ(b.Message(), QString());
    EXPECT_TRUE(ui.boxes().isEmpty());
}

TEST(SquishBase, ReadMarkChangesOnlyTheReadBit)
{
    ui::ScriptedUi ui;
    Base base;
    Message read, privateUnread;
    read.attr = Fma::SQ_READ;
    // 0x0400 is set beside the named bits to show that marking keeps bits it has no use for.
    privateUnread.attr = Fma::SQ_PRIVATE | 0x0400 | Fma::SQ_SCANNED;
    privateUnread.to = "Sysop";
    base.messages = {read, privateUnread};
    const QString dir = folder("readmark");
    sqBase b;
    b.setDBName(writeBase(base, dir, QStringLiteral("area")));
    b.OpenDB();
    // The second argument chooses the action: -1, or none, asks and returns 1 for a read message;
    // 1 sets the mark and returns 0 whether or not anything had to be written.
    EXPECT_EQ(b.GetMessageStatusByNum(1, -1), 1);
    EXPECT_EQ(b.GetMessageStatusByNum(2), 0);

    const QByteArray before = testsupport::readFile(dir + "/area.sqd");
    EXPECT_EQ(b.GetMessageStatusByNum(1, 1), 0); // already read: nothing written
    EXPECT_EQ(testsupport::readFile(dir + "/area.sqd"), before);

    EXPECT_EQ(b.GetMessageStatusByNum(2, 1), 0);
    QByteArray after = testsupport::readFile(dir + "/area.sqd");
    // The attribute is the first field of the message header, directly behind the 28-byte frame
    // header.
    const qsizetype attrPos = base.frameOffsets[1] + 28;
    EXPECT_EQ(u32At(after, attrPos),
              Fma::SQ_PRIVATE | 0x0400u | Fma::SQ_SCANNED | Fma::SQ_MSGUID | Fma::SQ_READ);
    // Puts the four old attribute bytes back and compares the whole file, so a change to any other
    // byte of the .sqd shows up.
    after.replace(attrPos, 4, before.mid(attrPos, 4));
    EXPECT_EQ(after, before);
    // Marking a message also touches the index: in the second 12-byte record the hash of the
    // addressee, at offset 8, gains its top bit.
    EXPECT_EQ(u32At(testsupport::readFile(dir + "/area.sqi"), 12 + 8), SquishHash("Sysop") | 0x80000000u);
    EXPECT_EQ(b.GetMessageStatusByNum(2, -1), 1);
    b.GetHeadesByNum(2);
    EXPECT_TRUE(b.MessageFlags() & 0x0004);

    // Positions outside the two rows return 0 like a successful mark, so a caller cannot tell them
    // apart by the result.
    for (qint32 n : {0, 3, -1})
        EXPECT_EQ(b.GetMessageStatusByNum(n, 1), 0);
    EXPECT_TRUE(ui.boxes().isEmpty());
}

TEST(SquishBase, LastReadKeepsUmsgids)
{
    ui::ScriptedUi ui;
    Base base;
    base.messages.resize(3);
    // UMSGIDs that differ from the positions: were the position stored in the .sql, 2 would be
    // found there instead of 20.
    base.messages[0].umsgid = 10;
    base.messages[1].umsgid = 20;
    base.messages[2].umsgid = 30;
    const QByteArray empty;
    const QString dir = folder("lastread");
    sqBase b;
    b.setDBName(writeBase(base, dir, QStringLiteral("area"), &empty));
    b.OpenDB();
    EXPECT_EQ(b.GetLastReadMsgNum(0), -1); // no record yet
    // Passing a position stores it and returns it; calling without one looks it up. The lookup
    // turns the UMSGID back into a position, so 20 becomes 2.
    EXPECT_EQ(b.GetLastReadMsgNum(2), 2);
    EXPECT_EQ(testsupport::readFile(dir + "/area.sql"), le32(20));
    EXPECT_EQ(b.GetLastReadMsgNum(), 2);

    // The stored message is gone: the highest message below it counts as read.
    testsupport::writeFile(dir + "/area.sql", le32(25));
    // 25 lies between 20 and 30, so position 2 is the answer. The 5 tried next is below the first
    // UMSGID, 10, and gives 0: nothing read yet.
    EXPECT_EQ(b.GetLastReadMsgNum(), 2);
    testsupport::writeFile(dir + "/area.sql", le32(5));
    EXPECT_EQ(b.GetLastReadMsgNum(), 0);
    // A position the base does not have is not stored.
    EXPECT_EQ(b.GetLastReadMsgNum(4), -1);
    EXPECT_EQ(testsupport::readFile(dir + "/area.sql"), le32(5));
    EXPECT_TRUE(ui.boxes().isEmpty());
}

TEST(SquishBase, CountsWithoutOpening)
{
    ui::ScriptedUi ui;
    Base base;
    base.messages.resize(4);
    const QString dir = folder("counts");
    const QString sqd = writeBase(base, dir, QStringLiteral("area"));
    sqBase b;
    // Asked on an object that has no base name set and has opened nothing. The count must not fill
    // the object's own table, which stays at 0 rows.
    EXPECT_EQ(b.MessageCountByEcho(sqd), 4);
    EXPECT_EQ(b.MessageCount(), 0);
    EXPECT_TRUE(ui.boxes().isEmpty());
    // An area without any base file yet counts 0 quietly; one missing its
    // data file alone is reported.
    EXPECT_EQ(b.MessageCountByEcho(dir + "/missing.sqd"), 0);
    EXPECT_TRUE(ui.boxes().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(dir + "/missing.sqd"));
    // An .sqi alone makes the area incomplete rather than absent, which is what turns the quiet 0
    // into a reported one.
    ASSERT_TRUE(testsupport::writeFile(dir + "/partial.sqi", QByteArray()));
    EXPECT_EQ(b.MessageCountByEcho(dir + "/partial.sqd"), 0);
    ASSERT_EQ(ui.boxes().size(), 1);
    EXPECT_TRUE(ui.boxes()[0].prompt.contains("sqBase::MessageCountByEcho"));
    EXPECT_FALSE(QFileInfo::exists(dir + "/partial.sqd"));
}

TEST(SquishBase, ReadingNeverCreatesABase)
{
    ui::ScriptedUi ui;
    Base base;
    base.messages.resize(2);
    const QString dir = folder("nocreate");
    sqBase b;
    b.setDBName(writeBase(base, dir, QStringLiteral("area")));
    b.OpenDB();
    // The object needs rows from a real base first; otherwise the 0 after switching to the missing
    // one would prove nothing.
    ASSERT_EQ(b.MessageCount(), 2);

    // An area whose base does not exist yet: empty, quietly.
    b.setDBName(dir + "/Missing.SQD");
    b.OpenDB();
    EXPECT_EQ(b.MessageCount(), 0); // the old area's table is not shown under the new name
    EXPECT_TRUE(ui.boxes().isEmpty());
    EXPECT_EQ(b.GetLastReadMsgNum(), 0);
    EXPECT_TRUE(ui.boxes().isEmpty());
    EXPECT_EQ(b.GetMessageKlugeByNum(1), QString());
    // The two files of the first area and no more: neither opening the missing area nor asking for
    // its last-read position or kludges left a file.
    EXPECT_EQ(QDir(dir).entryList(QDir::Files).size(), 2);
    ui.clear();

    // A base found in part (its index alone) is reported, and still nothing is created.
    ASSERT_TRUE(testsupport::writeFile(dir + "/Partial.sqi", QByteArray()));
    b.setDBName(dir + "/Partial.SQD");
    b.OpenDB();
    EXPECT_EQ(b.MessageCount(), 0);
    ASSERT_EQ(ui.boxes().size(), 1);
    EXPECT_TRUE(ui.boxes()[0].prompt.contains("Error #999"));
    EXPECT_TRUE(ui.boxes()[0].prompt.contains("OPENAREA_ALWAYS"));
    EXPECT_TRUE(ui.boxes()[0].prompt.contains("incomplete"));
    // An incomplete base answers -9999, unlike the absent one above with 0 or an empty last-read
    // file with -1. Callers have to keep these results apart.
    EXPECT_EQ(b.GetLastReadMsgNum(), -9999);
    EXPECT_EQ(QDir(dir).entryList(QDir::Files).size(), 3);
}

TEST(SquishBase, FilesFoundWithoutRegardToCase)
{
    ui::ScriptedUi ui;
    Base base;
    base.messages.resize(2);
    base.messages[1].subj = "second";
    const QByteArray lr = le32(2);
    const QString dir = folder("case");
    // Stored in small letters and then asked for as RuTest.SQD and RUTEST.sqd. On a file system
    // that tells case apart, a plain open would find neither.
    writeBase(base, dir, QStringLiteral("rutest"), &lr, ".sqd");
    sqBase b;
    b.setDBName(dir + "/RuTest.SQD");
    b.OpenDB();
    ASSERT_EQ(b.MessageCount(), 2);
    b.GetHeadesByNum(2);
    EXPECT_EQ(b.Subj(), QStringLiteral("second"));
    EXPECT_EQ(b.GetLastReadMsgNum(), 2);
    EXPECT_EQ(b.MessageCountByEcho(dir + "/RUTEST.sqd"), 2);
    EXPECT_TRUE(ui.boxes().isEmpty());

    // A new base takes the case of the configured name.
    WriterSetup setup;
    sqBase w;
    fillForWrite(w, dir + "/NewBase.SQD");
    EXPECT_EQ(w.WriteMessage(), 0);
    QStringList files = QDir(dir).entryList({QStringLiteral("NewBase*")}, QDir::Files, QDir::Name);
    EXPECT_EQ(files, QStringList({"NewBase.SQD", "NewBase.SQI", "NewBase.SQL"}));
    // The same object moves on to a second new base, so a companion extension remembered from the
    // first save would show up here as .SQI beside lower.sqd.
    fillForWrite(w, dir + "/lower.sqd");
    EXPECT_EQ(w.WriteMessage(), 0);
    files = QDir(dir).entryList({QStringLiteral("lower*")}, QDir::Files, QDir::Name);
    EXPECT_EQ(files, QStringList({"lower.sqd", "lower.sqi", "lower.sql"}));
}

TEST(SquishBase, WrittenMessageByteByByte)
{
    ui::ScriptedUi ui;
    WriterSetup setup;
    const QString dir = folder("bytes");
    sqBase b;
    fillForWrite(b, dir + "/area.sqd");
    // Longer than the 36-byte field. What is stored is the first 35 characters and a closing NUL,
    // and the index hash further down is taken from this shortened name, not from the one that was
    // set.
    b.setrTo(QStringLiteral("A very long addressee name of forty chars"));
    ASSERT_EQ(b.WriteMessage(), 0);
    EXPECT_TRUE(ui.boxes().isEmpty());

    const QByteArray sqd = testsupport::readFile(dir + "/area.sqd");
    const QByteArray sqi = testsupport::readFile(dir + "/area.sqi");
    ByteReader r(sqd);
    const SqBaseHeader h = SqBaseHeader::read(r);
    EXPECT_EQ(h.len, 256);
    EXPECT_EQ(h.num_msg, 1u);
    EXPECT_EQ(h.high_msg, 1u);
    EXPECT_EQ(h.uid, 2u);
    // With one message the first and the last frame are the same, right behind the 256-byte base
    // header, and both of its links are 0. The end of the last frame is the end of the file.
    EXPECT_EQ(h.begin_frame, 256u);
    EXPECT_EQ(h.last_frame, 256u);
    EXPECT_EQ(h.free_frame, 0u);
    EXPECT_EQ(h.end_frame, quint32(sqd.size()));
    EXPECT_EQ(h.sz_sqhdr, 28);

    const Frame fr = frameAt(sqd, 256);
    EXPECT_EQ(fr.f.id, 0xAFAE4453u);
    EXPECT_EQ(fr.f.next_frame, 0u);
    EXPECT_EQ(fr.f.prev_frame, 0u);
    EXPECT_EQ(fr.f.frame_type, 0);
    EXPECT_EQ(fr.f.msg_length, quint32(238 + fr.ctrl.size() + fr.text.size()));
    // A frame appended at the end is made exactly as long as its message. Slack between the two
    // lengths can arise when a free frame is reused.
    EXPECT_EQ(fr.f.frame_length, fr.f.msg_length);
    EXPECT_EQ(quint64(256) + 28 + fr.f.frame_length, quint64(sqd.size()));

    EXPECT_EQ(fr.h.attr, 0x0101u | Fma::SQ_MSGUID);
    EXPECT_EQ(fr.h.from, CodePage::toCp866(QStringLiteral("Иван Петров")) + QByteArray(36 - 11, '\0'));
    EXPECT_EQ(fr.h.to, QByteArray("A very long addressee name of forty") + '\0');
    EXPECT_EQ(fr.h.subj, CodePage::toCp866(QStringLiteral("Тема")) + QByteArray(72 - 4, '\0'));
    EXPECT_EQ(fr.h.orig.zone, 2);
    EXPECT_EQ(fr.h.orig.net, 5020);
    EXPECT_EQ(fr.h.orig.node, 1042);
    EXPECT_EQ(fr.h.orig.point, 7);
    EXPECT_EQ(fr.h.dest.node, 1042);
    EXPECT_EQ(fr.h.dest.point, 0);
    EXPECT_EQ(fr.h.date_written, 0x63C032CFu);
    EXPECT_EQ(fr.h.date_arrived, 0u);
    EXPECT_EQ(fr.h.replyto, 0u);
    EXPECT_EQ(fr.h.umsgid, 1u);
    // The text has 19 characters and two blanks between date and time; the 20th byte is the NUL,
    // hence the explicit length.
    EXPECT_EQ(fr.h.ftsc_date, QByteArray("15 Jun 05  12:30:00\0", 20)); // the written date as FTS-0001 text

    // Control lines: MSGID, PID, CHRS, TZUTC; the text exactly as written.
    QString zone;
    // The zone comes from the machine the test runs on, so the expected TZUTC value is worked out
    // here rather than written down.
    const QByteArray tz = sqBase::TzutcText(Mod_UnixTime::GetTimeZoneBias(zone)).toLatin1();
    ASSERT_TRUE(fr.ctrl.startsWith("\x01MSGID: 2:5020/1042.7 "));
    // "\x01MSGID: " takes 8 bytes, the address 13 and the blank 1, so the serial starts at 22 and,
    // being 8 digits long, ends before 30. Its value is not fixed by this test, just that it reads
    // as hex.
    const QByteArray serial = fr.ctrl.mid(22, 8);
    EXPECT_EQ(serial.size(), 8);
    bool hex = false;
    serial.toUInt(&hex, 16);
    EXPECT_TRUE(hex);
    EXPECT_EQ(fr.ctrl.mid(30), "\x01PID: Vellora 1.0 build 1 betta5\x01" "CHRS: CP866 2\x01TZUTC: " + tz);
    EXPECT_EQ(fr.text, CodePage::toCp866(QStringLiteral("Привет\rWorld\r")));

    ASSERT_EQ(sqi.size(), 12);
    EXPECT_EQ(u32At(sqi, 0), 256u);
    EXPECT_EQ(u32At(sqi, 4), 1u);
    EXPECT_EQ(u32At(sqi, 8), SquishHash("A very long addressee name of forty"));

    // The object's table holds the new message.
    EXPECT_EQ(b.MessageCount(), 1);
    b.GetHeadesByNum(1);
    EXPECT_EQ(b.From(), QStringLiteral("Иван Петров"));
    EXPECT_EQ(b.MessageFlags(), 257);
    b.GetMessageByNum(1);
    EXPECT_EQ(b.Message(), QStringLiteral("Привет\rWorld\r"));
    // A second object has to get the message from the files, while the first could still answer
    // from fields set before the save.
    sqBase reader;
    reader.setDBName(dir + "/area.sqd");
    reader.OpenDB();
    reader.GetHeadesByNum(1);
    EXPECT_EQ(reader.From(), QStringLiteral("Иван Петров"));
    EXPECT_EQ(reader.Subj(), QStringLiteral("Тема"));
}

TEST(SquishBase, WriteChecksAskFirst)
{
    WriterSetup setup;
    const QString dir = folder("checks");
    struct Case {
        const char *what;
        QString from, fromAddr, to;
        std::deque<int> answers;
        qint32 result;
        QString box;
        QString storedTo;
    };
    // One box is expected per case. Without name and address the complaint about the address comes
    // first and ends the save. A missing addressee is a question instead: No gives up, Yes saves
    // the message to "All". The scripted answers are there for the question alone.
    const Case cases[] = {
        {"no address, no name", "", "", "Sysop", {}, -1, "Адрес  отправителя не должен быть пустыми!", ""},
        {"no name", "", "2:5020/1", "Sysop", {}, -1, "Имя отправителя не должно быть пустым!", ""},
        {"no addressee, No", "Ivan", "2:5020/1", "", {ui::vbNo}, -1, "Имя получателя не должно быть пустым! Продолжить?", ""},
        {"no addressee, Yes", "Ivan", "2:5020/1", "", {ui::vbYes}, 0, "Имя получателя не должно быть пустым! Продолжить?",
         "All"},
    };
    int k = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ui::ScriptedUi ui;
        ui.msgBoxAnswers = c.answers;
        sqBase b;
        // A new file name per case, so that the file's existence afterwards tells whether this
        // save wrote anything.
        fillForWrite(b, dir + QStringLiteral("/area%1.sqd").arg(k++));
        b.setFrom(c.from);
        b.setFromAddr(c.fromAddr);
        b.setrTo(c.to);
        EXPECT_EQ(b.WriteMessage(), c.result);
        ASSERT_EQ(ui.boxes().size(), 1);
        EXPECT_EQ(ui.boxes()[0].prompt, c.box);
        EXPECT_EQ(ui.boxes()[0].buttons, c.result == 0 || c.answers.size() ? 0x24 : 0x1030);
        EXPECT_EQ(QFileInfo::exists(b.DBName()), c.result == 0);
        if (c.result == 0) {
            // Checked twice: once as the field the save left in the object, then as read back
            // through the table.
            EXPECT_EQ(b.rTo(), c.storedTo);
            b.GetHeadesByNum(1);
            EXPECT_EQ(b.rTo(), c.storedTo);
        }
    }
}

TEST(SquishBase, ReplyCarriesTheParentsMsgid)
{
    ui::ScriptedUi ui;
    WriterSetup setup;
    Base base;
    base.messages.resize(10);
    // The parent has its msgid in small letters and between two other control lines, so the search
    // must ignore case and stop at the next \x01.
    base.messages[2].ctrl = "\x01PID: X\x01msgid: 1:234/5 1a2b3c4d\x01TID: Y";
    const QString dir = folder("reply");
    const QString sqd = writeBase(base, dir, QStringLiteral("area"));
    sqBase b;
    b.setDBName(sqd);
    b.OpenDB();
    fillForWrite(b, sqd);
    // The reply link is a position in the table, so 3 means messages[2]. It has to be set after
    // fillForWrite and stays set over later saves until changed.
    b.setReplayTo(3);
    ASSERT_EQ(b.WriteMessage(), 0);
    EXPECT_EQ(b.MessageCount(), 11);
    b.GetHeadesByNum(11);
    EXPECT_EQ(b.rTo(), QStringLiteral("Sysop"));
    const QString kludges = b.GetMessageKlugeByNum(11);
    EXPECT_TRUE(kludges.contains(QStringLiteral("\r\n\x01REPLY: 1:234/5 1a2b3c4d\r\n"))) << kludges.toStdString();

    // No MSGID in the parent: no REPLY line.
    b.setReplayTo(1);
    ASSERT_EQ(b.WriteMessage(), 0);
    EXPECT_FALSE(b.GetMessageKlugeByNum(12).contains(QStringLiteral("REPLY")));
    b.setReplayTo(0);
    ASSERT_EQ(b.WriteMessage(), 0);
    EXPECT_FALSE(b.GetMessageKlugeByNum(13).contains(QStringLiteral("REPLY")));
    // A parent the base does not have fails the write with a box.
    b.setReplayTo(99);
    EXPECT_EQ(b.WriteMessage(), -1);
    EXPECT_TRUE(anyBoxContains(ui, QStringLiteral("OPENMSG_READ")));
    // Ten messages plus three saves make 13. The file and the object's table are asked separately,
    // as a failed save must add to neither.
    EXPECT_EQ(b.MessageCountByEcho(sqd), 13);
    EXPECT_EQ(b.MessageCount(), 13);

    EXPECT_EQ(sqBase::MsgIdOf("\x01MSGID: 2:5020/1 00000001"), "2:5020/1 00000001");
    // The blank after the colon may be missing and NULs at the end are dropped. The length 21
    // takes in the written NUL and the literal's own.
    EXPECT_EQ(sqBase::MsgIdOf(QByteArray("\x01MSGID:2:5020/1 abc\0", 21)), "2:5020/1 abc");
    EXPECT_EQ(sqBase::MsgIdOf("\x01REPLY: 2:5020/1 abc"), "");
}

TEST(SquishBase, MsgidSerialsDoNotRepeatAcrossRuns)
{
    ui::ScriptedUi ui;
    WriterSetup setup;
    const QString dir = folder("serials");
    auto serialOf = [&](int n) {
        sqBase r;
        r.setDBName(dir + "/area.sqd");
        r.OpenDB();
        const QString k = r.GetMessageKlugeByNum(n);
        const qsizetype at = k.indexOf(QStringLiteral("MSGID: "));
        // Skips the 7 characters of "MSGID: ", takes the part after the next blank, which follows
        // the address, and cuts it at the CR before the next control line.
        return k.mid(at + 7).section(QLatin1Char(' '), 1, 1).section(QLatin1Char('\r'), 0, 0).toUInt(nullptr, 16);
    };
    std::vector<quint32> serials;
    // The clock stands still, so serials taken from the time alone would repeat. The four have to
    // rise strictly, also from the last one of the first object to the first one of the second.
    for (int run = 0; run < 2; ++run) {
        // Each run starts the kit afresh with the same clock.
        sqBase b;
        fillForWrite(b, dir + "/area.sqd");
        ASSERT_EQ(b.WriteMessage(), 0);
        ASSERT_EQ(b.WriteMessage(), 0);
    }
    for (int n = 1; n <= 4; ++n)
        serials.push_back(serialOf(n));
    for (size_t i = 1; i < serials.size(); ++i)
        EXPECT_GT(serials[i], serials[i - 1]);
}

TEST(SquishBase, FailedSaveReturnsMinusOneWithTheReason)
{
    ui::ScriptedUi ui;
    WriterSetup setup;
    Base base;
    base.messages.resize(2);
    base.build();
    // The last frame's forward link points back: the chain is broken.
    base.sqd.replace(base.frameOffsets[1] + 4, 4, le32(base.frameOffsets[0]));
    const QString dir = folder("failsave");
    // Written by hand: writeBase would build the base again and undo the damage to the link.
    testsupport::writeFile(dir + "/area.sqd", base.sqd);
    testsupport::writeFile(dir + "/area.sqi", base.sqi);
    sqBase b;
    b.setDBName(dir + "/area.sqd");
    b.OpenDB();
    // Opening goes by the index and does not follow the links between frames, so the broken chain
    // goes unnoticed until a save needs it.
    ASSERT_EQ(b.MessageCount(), 2);
    fillForWrite(b, dir + "/area.sqd");
    EXPECT_EQ(b.WriteMessage(), -1);
    ASSERT_EQ(ui.boxes().size(), 1);
    EXPECT_TRUE(ui.boxes()[0].prompt.contains("sqBase::WriteMessage"));
    EXPECT_TRUE(ui.boxes()[0].prompt.contains("chain is broken"));
    EXPECT_EQ(b.MessageCount(), 2);
    // The refusal has to come before the first byte is written; a check made half way would leave
    // the file changed.
    EXPECT_EQ(testsupport::readFile(dir + "/area.sqd"), base.sqd);
}

TEST(SquishBase, SaveStoppedPartWayLeavesTheOldMessagesAndTheNextSaveWorks)
{
    WriterSetup setup;
    Base base;
    base.messages.resize(2);
    base.messages[1].subj = "second";
    base.freeFrames = {{1, 600}}; // the new message goes into it
    base.build();
    const QString dir = folder("stopped");
    // Stops saves after write `stopAt` of the base's files (0: never); counts them.
    int written = 0, stopAt = 0;
    // The hook answers false to stop the save. The conditions run from left to right, so `written`
    // counts finished writes inside this folder and nothing else. As the count is at least 1 when
    // compared, a stopAt of 0 stops nothing.
    FmaSetIoHookForTesting([&](Fma::TestIo kind, const QString &path) {
        return kind != Fma::TestIo::Written || !path.startsWith(dir) || ++written != stopAt;
    });
    // The hook refers to local variables, so it must be gone before they are, even when an
    // assertion leaves the test early. Being declared after them, this object is destroyed first.
    struct Unhook {
        ~Unhook() { FmaSetIoHookForTesting(nullptr); }
    } unhook;
    const auto reset = [&] {
        testsupport::writeFile(dir + "/area.sqd", base.sqd);
        testsupport::writeFile(dir + "/area.sqi", base.sqi);
    };
    reset();
    {
        ui::ScriptedUi ui;
        sqBase b;
        fillForWrite(b, dir + "/area.sqd");
        ASSERT_EQ(b.WriteMessage(), 0);
    }
    // The undisturbed save tells how many writes there are. The loop then stops after the first,
    // the second and so on, but not after the last, when everything is already on disk.
    const int total = written;
    ASSERT_GE(total, 3);
    for (int k = 1; k < total; ++k) {
        SCOPED_TRACE(k);
        // The base from before the save comes back and the counter restarts, so that `k` counts
        // from the start of this save.
        reset();
        written = 0;
        stopAt = k;
        // One object goes through the stopped save and the one after it, so state left over from
        // the failure would spoil the second.
        sqBase b;
        {
            ui::ScriptedUi stopped;
            fillForWrite(b, dir + "/area.sqd");
            EXPECT_EQ(b.WriteMessage(), -1);
            EXPECT_EQ(stopped.boxes().size(), 1);
        }
        stopAt = 0;
        ui::ScriptedUi ui;
        // Reads the half-written base again: the two old messages must still be listed and
        // readable, without a box.
        b.OpenDB();
        ASSERT_EQ(b.MessageCount(), 2);
        b.GetHeadesByNum(2);
        EXPECT_EQ(b.Subj(), QStringLiteral("second"));
        b.GetMessageByNum(2);
        EXPECT_EQ(b.Message(), QStringLiteral("Hello\r"));
        fillForWrite(b, dir + "/area.sqd");
        EXPECT_EQ(b.WriteMessage(), 0);
        b.OpenDB();
        ASSERT_EQ(b.MessageCount(), 3);
        b.GetHeadesByNum(3);
        EXPECT_EQ(b.Subj(), QStringLiteral("Тема"));
        EXPECT_TRUE(ui.boxes().isEmpty()) << ui.boxes().value(0).prompt.toStdString();
    }
}

TEST(SquishBase, WritesWaitForTheLock)
{
    ui::ScriptedUi ui;
    WriterSetup setup;
    Base base;
    base.messages.resize(1);
    const QString dir = folder("lock");
    const QString sqd = writeBase(base, dir, QStringLiteral("area"));
    sqBase b;
    b.setDBName(sqd);
    b.OpenDB();
    FmaSetLockRetries(3);
    int pauses = 0;
    // Counts the pauses where real ones would slow the test down. The hook found before is put
    // back at the end.
    const BaseBusy::PauseHook previous = BaseBusy::setPauseHook([&pauses](std::chrono::milliseconds) { ++pauses; });
    // Another handle holding the lock plays the part of another program at work on the base.
    const FMAHANDLE tosser = FmaOpenArea(sqd, Fma::DriverSquish, Fma::AreaOpenExisting, Fma::AreaLock, nullptr);
    ASSERT_NE(tosser, 0u);
    fillForWrite(b, sqd);
    // The save waits (two pauses between its three tries) and says so.
    EXPECT_EQ(b.WriteMessage(), -1);
    EXPECT_EQ(pauses, 2);
    // The read mark and the last-read position are skipped after one try each,
    // and the area is told of once (outside a user command, at once).
    EXPECT_EQ(b.GetMessageStatusByNum(1, 1), 0);
    // A skipped last-read position returns 0 rather than the position asked for, and `pauses`
    // stays at 2: neither of these two calls waits.
    EXPECT_EQ(b.GetLastReadMsgNum(1), 0);
    EXPECT_EQ(pauses, 2);
    ASSERT_EQ(ui.boxes().size(), 2);
    // What a JAM save says, in Russian, without the kit's words.
    EXPECT_EQ(ui.boxes()[0].prompt, modErrors::ReportErrorText(75, BaseBusy::Text(), "sqBase::WriteMessage", {}));
    EXPECT_EQ(ui.boxes()[1].prompt, BaseBusy::BoxText({sqd}));
    FmaCloseArea(tosser);
    BaseBusy::setPauseHook(previous);
    FmaSetLockRetries(50);
    EXPECT_EQ(testsupport::readFile(sqd), base.sqd);
    // The fields from fillForWrite are still set, so the message that was held up can be saved as
    // it is once the lock is free.
    EXPECT_EQ(b.WriteMessage(), 0);
    EXPECT_EQ(b.GetMessageStatusByNum(1, 1), 0);
    EXPECT_EQ(b.GetMessageStatusByNum(1), 1);
}

TEST(SquishBase, FreeFramesAndGapsInUmsgids)
{
    ui::ScriptedUi ui;
    WriterSetup setup;
    Base base;
    base.messages.resize(3);
    base.messages[0].umsgid = 3;
    base.messages[1].umsgid = 17;
    base.messages[2].umsgid = 40;
    base.messages[2].subj = "third";
    base.freeFrames = {{0, 500}, {2, 2000}};
    const QByteArray empty;
    const QString sqd = writeBase(base, folder("gaps"), QStringLiteral("area"), &empty);
    sqBase b;
    b.setDBName(sqd);
    b.OpenDB();
    ASSERT_EQ(b.MessageCount(), 3);
    b.GetHeadesByNum(3);
    EXPECT_EQ(b.Subj(), QStringLiteral("third"));
    EXPECT_EQ(b.GetLastReadMsgNum(3), 3);
    EXPECT_EQ(b.GetLastReadMsgNum(), 3);
    fillForWrite(b, sqd);
    ASSERT_EQ(b.WriteMessage(), 0);
    EXPECT_EQ(b.MessageCount(), 4);
    const QByteArray sqi = testsupport::readFile(sqd.chopped(1) + 'i');
    // The new message is the fourth, so its index record starts at 36. Its frame lies where the
    // free list began, which shows that the file was not extended for it.
    EXPECT_EQ(u32At(sqi, 3 * 12), base.header.free_frame); // the 500-byte frame fits
    // One more than the highest UMSGID, 40. The gaps below it are not filled, and the last-read
    // file then stores this 41, not the position 4.
    EXPECT_EQ(u32At(sqi, 3 * 12 + 4), 41u);
    EXPECT_EQ(b.GetLastReadMsgNum(4), 4);
    EXPECT_EQ(testsupport::readFile(sqd.chopped(1) + 'l'), le32(41));
    EXPECT_TRUE(ui.boxes().isEmpty());
}

TEST(SquishBase, DamagedBasesReportAndStayNeutral)
{
    struct Case {
        const char *what;
        std::function<void(Base &)> damage;
        QString box;     // expected in the OpenDB box; empty: no box
        qint32 count;    // after OpenDB: the messages before the first whose header does not read
        bool row1Filled;
    };
    // Error #999 stands for a base that cannot be listed at all, #998 for a listing that ends at a
    // message that does not read. Index records are 12 bytes: offset 12 is the second one's frame
    // offset, and a cut there leaves a single record. A wrong link between frames does not matter
    // to reading, so all three messages stay and no box appears.
    const Case cases[] = {
        {"count past the file", [](Base &b) { b.sqd.replace(4, 4, le32(0x7FFFFFFF)); }, "Error #999", 0, false},
        {"index points outside for message 2", [](Base &b) { b.sqi.replace(12, 4, le32(0xFFFFFFF0)); }, "Error #998", 1, true},
        {"frame length past the file",
         [](Base &b) { b.sqd.replace(b.frameOffsets[1] + 12, 4, le32(0x7FFFFFFF)); }, "Error #998", 1, true},
        {"index too short", [](Base &b) { b.sqi.truncate(12); }, "Error #998", 1, true},
        {"broken chain only", [](Base &b) { b.sqd.replace(b.frameOffsets[0] + 4, 4, le32(7)); }, "", 3, true},
    };
    int k = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ui::ScriptedUi ui;
        Base base;
        base.messages.resize(3);
        base.messages[0].subj = "first";
        // Damage comes after the build and the files are written by hand, since building again
        // would replace the spoiled bytes.
        base.build();
        c.damage(base);
        const QString dir = folder("damaged");
        const QString name = dir + QStringLiteral("/d%1.sqd").arg(k++);
        testsupport::writeFile(name, base.sqd);
        testsupport::writeFile(name.chopped(1) + 'i', base.sqi);
        sqBase b;
        b.setDBName(name);
        b.OpenDB();
        EXPECT_EQ(b.MessageCount(), c.count);
        if (c.box.isEmpty()) {
            EXPECT_TRUE(ui.boxes().isEmpty());
        } else {
            ASSERT_EQ(ui.boxes().size(), 1);
            EXPECT_TRUE(ui.boxes()[0].prompt.contains(c.box)) << ui.boxes()[0].prompt.toStdString();
            EXPECT_TRUE(ui.boxes()[0].prompt.contains("sqBase::OpenDB"));
        }
        // A mark that survives if the first row cannot be filled, which tells "nothing read" from
        // an empty subject.
        b.setSubj(QStringLiteral("-"));
        b.GetHeadesByNum(1);
        EXPECT_EQ(b.Subj(), c.row1Filled ? QStringLiteral("first") : QStringLiteral("-"));
        // Goes through the readers for the rows that are left; the results are not compared, the
        // calls just have to get through the damaged base.
        for (qint32 n = 1; n <= c.count; ++n) {
            b.GetHeadesByNum(n);
            b.GetHeadesByNumForTree(n);
            b.GetMessageByNum(n);
            b.GetMessageKlugeByNum(n);
            b.GetMessageStatusByNum(n);
        }
    }
}

namespace {

// Four messages with UMSGIDs 1 to 4, MSGIDs ending in their number; message 4
// is read. `purged` is the same base after a tosser removed message 2.
struct PurgedBase {
    Base before, purged;
    QString dir, sqd;
    explicit PurgedBase(const char *name)
    {
        before.messages.resize(4);
        for (int i = 0; i < 4; ++i) {
            Message &m = before.messages[size_t(i)];
            m.umsgid = quint32(i + 1);
            m.subj = "m" + QByteArray::number(i + 1);
            m.ctrl = "\x01MSGID: 2:5020/1 0000000" + QByteArray::number(i + 1);
            m.text = "text " + QByteArray::number(i + 1) + "\r";
        }
        before.messages[3].attr = Fma::SQ_READ;
        // Copied after the messages are complete, the read mark of the fourth included. The
        // UMSGIDs come along as 1, 3 and 4, so the positions close up while the UMSGIDs keep their
        // gap.
        purged.messages = {before.messages[0], before.messages[2], before.messages[3]};
        dir = folder(name);
        const QByteArray empty;
        sqd = writeBase(before, dir, QStringLiteral("area"), &empty);
    }
    // Replaces data and index but leaves the last-read file alone. The frame offsets in `purged`
    // are filled in here, so tests can use them after this call and not before.
    void purge() { writeBase(purged, dir, QStringLiteral("area")); }
    QByteArray sqdNow() const { return testsupport::readFile(dir + "/area.sqd"); }
    QByteArray sqiNow() const { return testsupport::readFile(dir + "/area.sqi"); }
    QByteArray sqlNow() const { return testsupport::readFile(dir + "/area.sql"); }
};

} // namespace

// A row's key is its UMSGID: an object that read the base after a purge
// finds each message of an earlier object's rows by it.
TEST(SquishBase, KeysNameTheSameMessageAfterAPurge)
{
    ui::ScriptedUi ui;
    PurgedBase p("keys");
    sqBase before;
    before.setDBName(p.sqd);
    before.OpenDB();
    ASSERT_EQ(before.MessageCount(), 4);
    p.purge();
    sqBase after;
    after.setDBName(p.sqd);
    after.OpenDB();
    ASSERT_EQ(after.MessageCount(), 3);
    // Messages 3 and 4 move up to positions 2 and 3. The purged message 2 gives 0, not the
    // position of a neighbour.
    const struct { qint32 row; const char *subj; qint32 afterPos; } cases[] = {
        {1, "m1", 1}, {2, "m2", 0}, {3, "m3", 2}, {4, "m4", 3},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.row);
        const QString key = before.MessageKeyByNum(c.row);
        EXPECT_EQ(key, QString::number(c.row));
        EXPECT_EQ(before.PositionOfKey(key), c.row);
        EXPECT_EQ(after.PositionOfKey(key), c.afterPos);
        if (c.afterPos > 0) {
            after.GetHeadesByNum(c.afterPos);
            EXPECT_EQ(after.Subj(), QLatin1String(c.subj));
        }
    }
    // None of these is the UMSGID of a message: 5 lies past the highest one, and text that is no
    // number counts as not found.
    for (const char *key : {"", "0", "5", "x"})
        EXPECT_EQ(after.PositionOfKey(QLatin1String(key)), 0) << key;
    EXPECT_EQ(after.MessageKeyByNum(0), QString());
    EXPECT_EQ(after.MessageKeyByNum(4), QString());
    EXPECT_TRUE(ui.boxes().isEmpty());
}

TEST(SquishBase, CallsFollowTheRowsMessageAfterAPurge)
{
    struct Case {
        const char *what;
        std::function<void(sqBase &, PurgedBase &)> act; // runs after the purge and checks
        bool box;                                          // a "no longer in the base" box
    };
    // The row numbers passed here belong to the table of four read before the purge, while the
    // files hold three messages. Going by position in the file, row 3 would hit message 4 and row
    // 2 message 3. Changing or quoting the purged message gives a box; asking for its read mark or
    // storing it as last read does not.
    const Case cases[] = {
        {"read mark of row 3 lands on its message, now number 2",
         [](sqBase &b, PurgedBase &p) {
             EXPECT_EQ(b.GetMessageStatusByNum(3, 1), 0);
             QByteArray d = p.sqdNow();
             const qsizetype at = p.purged.frameOffsets[1] + 28;
             EXPECT_EQ(u32At(d, at), Fma::SQ_MSGUID | Fma::SQ_READ);
             // As in the read mark test, the attribute is put back so that the comparison covers
             // the rest of the file.
             d.replace(at, 4, p.purged.sqd.mid(at, 4));
             EXPECT_EQ(d, p.purged.sqd);
             EXPECT_EQ(u32At(p.sqiNow(), 12 + 8), SquishHash("All") | 0x80000000u);
             EXPECT_EQ(u32At(p.sqiNow(), 24 + 8), u32At(p.purged.sqi, 24 + 8));
             EXPECT_EQ(b.GetMessageStatusByNum(3), 1);
         },
         false},
        {"read mark of the purged row writes nothing",
         [](sqBase &b, PurgedBase &p) {
             EXPECT_EQ(b.GetMessageStatusByNum(2, 1), 0);
             EXPECT_EQ(p.sqdNow(), p.purged.sqd);
             EXPECT_EQ(p.sqiNow(), p.purged.sqi);
         },
         true},
        {"read mark asked of rows 3 and 4",
         [](sqBase &b, PurgedBase &) {
             EXPECT_EQ(b.GetMessageStatusByNum(3), 0);
             EXPECT_EQ(b.GetMessageStatusByNum(4), 1);
             EXPECT_EQ(b.GetMessageStatusByNum(2), 0);
         },
         false},
        {"last read of row 3 stores its UMSGID",
         [](sqBase &b, PurgedBase &p) {
             EXPECT_EQ(b.GetLastReadMsgNum(3), 3);
             EXPECT_EQ(p.sqlNow(), le32(3));
         },
         false},
        {"last read of the purged row stores its UMSGID; the message below it is the one read",
         [](sqBase &b, PurgedBase &p) {
             EXPECT_EQ(b.GetLastReadMsgNum(2), 2);
             EXPECT_EQ(p.sqlNow(), le32(2));
             // UMSGID 2 is stored although its message is gone. The highest one not above it is 1,
             // at position 1.
             EXPECT_EQ(b.GetLastReadMsgNum(), 1);
         },
         false},
        {"reply to row 3 quotes its MSGID",
         [](sqBase &b, PurgedBase &p) {
             fillForWrite(b, p.sqd);
             b.setReplayTo(3);
             ASSERT_EQ(b.WriteMessage(), 0);
             // After the save the table is read anew: three messages were left, so the reply is
             // row 4, and old row numbers no longer apply.
             EXPECT_TRUE(b.GetMessageKlugeByNum(4).contains(QStringLiteral("\x01REPLY: 2:5020/1 00000003")));
         },
         false},
        {"reply to the purged row fails and writes nothing",
         [](sqBase &b, PurgedBase &p) {
             fillForWrite(b, p.sqd);
             b.setReplayTo(2);
             EXPECT_EQ(b.WriteMessage(), -1);
             EXPECT_EQ(p.sqdNow(), p.purged.sqd);
             EXPECT_EQ(p.sqiNow(), p.purged.sqi);
         },
         true},
        {"text and control lines of row 4",
         [](sqBase &b, PurgedBase &) {
             b.GetMessageByNum(4);
             EXPECT_EQ(b.Message(), QStringLiteral("text 4\r"));
             EXPECT_TRUE(b.GetMessageKlugeByNum(4).endsWith(QStringLiteral("00000004")));
         },
         false},
    };
    int k = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ui::ScriptedUi ui;
        WriterSetup setup;
        // The constructor uses the name within this expression, while the temporary byte array
        // still exists; keeping the pointer would not be possible.
        PurgedBase p(QStringLiteral("purged%1").arg(k++).toLatin1().constData());
        sqBase b;
        b.setDBName(p.sqd);
        b.OpenDB();
        ASSERT_EQ(b.MessageCount(), 4);
        // Must come between opening and acting: the object then holds rows the files no longer
        // match.
        p.purge();
        c.act(b, p);
        EXPECT_EQ(anyBoxContains(ui, QStringLiteral("no longer in the base")), c.box);
        EXPECT_EQ(ui.boxes().size(), c.box ? 1 : 0);
    }
}

TEST(SquishBase, OpenDbDuringAnotherWriteShowsNoFalseError)
{
    ui::ScriptedUi ui;
    WriterSetup setup;
    Base base;
    base.messages.resize(2);
    base.messages[1].subj = "second";
    const QString dir = folder("racing");
    const QString sqd = writeBase(base, dir, QStringLiteral("area"));
    FmaSetLockRetries(1);
    sqBase reader, writer;
    reader.setDBName(sqd);
    fillForWrite(writer, sqd);
    // The count of the writer's writes to the base.
    int writes = 0;
    // A first save just counts its writes. This hook runs before a write, where the one in the
    // stopped-save test ran after it, and by returning true it lets the write go on.
    FmaSetIoHookForTesting([&](Fma::TestIo kind, const QString &path) {
        writes += kind == Fma::TestIo::Write && path.startsWith(dir);
        return true;
    });
    ASSERT_EQ(writer.WriteMessage(), 0);
    ASSERT_GE(writes, 3);
    // The reader opens the base just before each of those writes, while the
    // writer holds the lock: it sees the two messages, and no box.
    for (int k = 1; k <= writes; ++k) {
        SCOPED_TRACE(k);
        // Back to two messages, so that every round watches the same save from the same start.
        writeBase(base, dir, QStringLiteral("area"));
        int seen = 0;
        FmaSetIoHookForTesting([&](Fma::TestIo kind, const QString &path) {
            // `seen` passes `k` once, so the reader opens the base a single time in a round,
            // inside the writer's save and with its earlier writes already in the files.
            if (kind == Fma::TestIo::Write && path.startsWith(dir) && ++seen == k) {
                reader.OpenDB();
                EXPECT_EQ(reader.MessageCount(), 2);
                reader.GetHeadesByNum(2);
                EXPECT_EQ(reader.Subj(), QStringLiteral("second"));
            }
            return true;
        });
        EXPECT_EQ(writer.WriteMessage(), 0);
        // The hook refers to variables of this round and has to go before they do.
        FmaSetIoHookForTesting(nullptr);
        EXPECT_TRUE(ui.boxes().isEmpty());
        reader.OpenDB();
        EXPECT_EQ(reader.MessageCount(), 3);
    }
    FmaSetLockRetries(50);
}

TEST(SquishBase, OpenDbDoesNotWaitForAWriterHalfWayThrough)
{
    // Another program has counted a third message in the header and holds the
    // lock; its index record is not there yet. Reading makes one try at the
    // lock and never waits: what the writer finishes after it comes at the
    // next opening.
    struct Case {
        const char *what;
        bool holdLock, finishWhileWaiting;
        qint32 count;
        bool box;
    };
    const Case cases[] = {
        {"the writer finishes right after our one try", true, true, 2, false},
        {"the writer keeps the lock: the third message is not there yet", true, false, 2, false},
        // The third message's header does not read: it is not listed.
        {"nobody writes: the base is damaged", false, false, 2, true},
    };
    int k = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ui::ScriptedUi ui;
        Base two, three;
        two.messages.resize(2);
        three.messages.resize(3);
        three.messages[2].subj = "third";
        two.build();
        three.build();
        const QString dir = folder("halfway");
        const QString sqd = dir + QStringLiteral("/a%1.sqd").arg(k++), sqi = sqd.chopped(1) + 'i';
        // Data file of three messages beside an index of two: what a writer leaves between its
        // writes. The index then has 24 bytes where 36 are expected.
        testsupport::writeFile(sqd, three.sqd);
        testsupport::writeFile(sqi, two.sqi);
        sqBase b;
        b.setDBName(sqd);
        // In the first case two tries are allowed, so a reader willing to wait would get the
        // finished base and list 3. The expected 2 shows that it made one try.
        FmaSetLockRetries(c.finishWhileWaiting ? 2 : 1);
        FMAHANDLE tosser = c.holdLock ? FmaOpenArea(sqd, Fma::DriverSquish, Fma::AreaOpenExisting, Fma::AreaLock, nullptr) : 0;
        ASSERT_EQ(tosser != 0, c.holdLock);
        FmaSetIoHookForTesting([&](Fma::TestIo kind, const QString &) {
            // Runs when the reader finds the lock taken: the writer then finishes its index and
            // lets go.
            if (kind == Fma::TestIo::LockBusy && c.finishWhileWaiting && tosser) {
                testsupport::writeFile(sqi, three.sqi);
                // Sets the handle to 0 before it is closed, so neither another call of the hook
                // nor the cleanup after OpenDB closes it a second time.
                FmaCloseArea(std::exchange(tosser, 0));
            }
            return true;
        });
        b.OpenDB();
        FmaSetIoHookForTesting(nullptr);
        if (tosser)
            FmaCloseArea(tosser);
        FmaSetLockRetries(50);
        EXPECT_EQ(b.MessageCount(), c.count);
        EXPECT_EQ(anyBoxContains(ui, QStringLiteral("Error #998")), c.box);
        EXPECT_EQ(ui.boxes().size(), c.box ? 1 : 0);
        // Row 3 lies outside the two rows listed in each case, so the subject must not become
        // "third", even though that message is already in the data file.
        b.GetHeadesByNum(3);
        EXPECT_EQ(b.Subj() == QStringLiteral("third"), c.count == 3 && !c.box);
        if (c.finishWhileWaiting) {
            b.OpenDB();
            EXPECT_EQ(b.MessageCount(), 3);
            b.GetHeadesByNum(3);
            EXPECT_EQ(b.Subj(), QStringLiteral("third"));
        }
    }
}

TEST(SquishBase, PackedDatesAgreeWithTheKit)
{
    // Every field at its edges, out-of-range days, hours and minutes included.
    const quint32 stamps[] = {
        0x00000021u, 0x63C032CFu, 0xFFFFFFFFu, 0xFFFF0000u | (2u << 5) | 31u, (127u << 9) | (12u << 5) | 31u,
        (20u << 9) | (2u << 5) | 30u | (0xBF7Du << 16), (40u << 9) | (1u << 5) | 1u | (0x1Fu << 16), 0x00000020u,
        (44u << 9) | (2u << 5) | 29u | (0x8000u << 16),
    };
    for (quint32 s : stamps) {
        SCOPED_TRACE(s);
        // The kit's own unpacking serves as the yardstick; a stamp it finds invalid, such as 30
        // February 2000 or day zero, has to give 0.
        const QDateTime dt = FmaUnpackDttm(s);
        // The expected value is narrowed to 32 bits as well. This matters for 31 December 2107,
        // whose seconds go far beyond 2147483647, so both sides have to wrap alike.
        EXPECT_EQ(sqBase::SquishDateToUnix(s), dt.isValid() ? qint32(dt.toSecsSinceEpoch()) : 0);
    }
}
