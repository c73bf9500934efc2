// FIPS bases: .hdr headers, .mes texts, read marks and last-read in areas.wwd.
#include "clsFIPS_Base.h"
#include "CodePage.h"
#include "FipsRecords.h"
#include "ScriptedUi.h"
#include "TestSupport.h"
#include "TrimAtNull.h"

#include <QDir>
#include <QTimeZone>
#include <QtEndian>
#include <gtest/gtest.h>

using testsupport::readFile;
using testsupport::writeFile;

namespace {

QByteArray oem(const QString &s) { return CodePage::toCp866(s); }

// The defaults form a complete header that can be parsed, so a test sets just the fields it is
// about and Msg() alone serves as an unread message with an empty text.
struct Msg {
    QString subj = QStringLiteral("Subject");
    QByteArray date = "05 Jan 03  09:04:00";
    QString to = QStringLiteral("All");
    QString from = QStringLiteral("Sender");
    QByteArray text; // as stored in the .mes file (CP866)
    qint32 status = 0;
    qint32 arrived = 0;
    qint16 attr = 0;
    qint16 fz = 2, fnet = 5020, fnode = 1;
    qint16 tz = 2, tnet = 5020, tnode = 2;
    qint32 reply = 0;
};

// The base name is padded with NULs to 128 bytes and cut there if longer, because records are
// matched on that field. The counters default to zero, so a test states only the values it checks.
FipsAreaRecord areaRecord(const QByteArray &baseName, qint32 count, qint32 readCounter = 0, qint32 lastRead = 0)
{
    FipsAreaRecord a;
    a.BaseFileName = baseName.leftJustified(128, '\0', true);
    a.Name = QByteArray("SU.GENERAL").leftJustified(101, '\0');
    a.MessageCount = count;
    a.ReadCounter = readCounter;
    a.LastRead = lastRead;
    // Bytes nobody uses, so that a rewrite that loses them shows.
    a.Unused494 = QByteArray(68, '\x5a');
    a.Unused446 = {1, 2, 3, 4, 5, 6, 7};
    return a;
}

// A folder with one area's .hdr and .mes files and an areas.wwd.
struct FipsFolder {
    // Both members must be set before any of the path helpers is used; two objects may share a
    // folder and differ only in the area name.
    QString dir;
    QString name;

    // `emptied`: nothing of a test before is left (false for a second area beside the first).
    explicit FipsFolder(const QString &sub, const QString &base = QStringLiteral("AREA1"), bool emptied = true)
        : dir(testsupport::scratchDir() + QLatin1Char('/') + sub), name(base)
    {
        if (emptied)
            QDir(dir).removeRecursively();
        // The folder is made again after the removal, since writeFile is then called on paths
        // inside it. With emptied false the files of the first area stay in place.
        QDir().mkpath(dir);
    }
    QString hdr() const { return dir + QLatin1Char('/') + name + QStringLiteral(".hdr"); }
    QString mes() const { return dir + QLatin1Char('/') + name + QStringLiteral(".mes"); }
    QString wwd() const { return dir + QStringLiteral("/areas.wwd"); }

    // Builds both files in memory side by side, so that each header can record where its text
    // starts. A fatal assertion needs a function that returns void, and a failure leaves this
    // helper rather than the test that called it.
    void writeBase(const std::vector<Msg> &msgs) const
    {
        // The texts start after 278 zero bytes at the head of the .mes file. An empty list of
        // messages therefore still gives a .mes file of 278 bytes beside a .hdr file of none.
        QByteArray h, m(278, '\0');
        for (const Msg &x : msgs) {
            FipsHeaderRecord r;
            r.Subject = oem(x.subj);
            r.DateText = x.date;
            r.ToName = oem(x.to);
            r.FromName = oem(x.from);
            r.Status = x.status;
            r.ArrivedDate = x.arrived;
            // Offsets count from the end of those 278 bytes and are taken before the text is
            // appended. With a first text of 12 bytes, m grows from 278 to 290, so the first
            // header gets offset 0 and the second gets 12.
            r.TextOffset = qint32(m.size() - 278);
            r.TextLength = qint32(x.text.size());
            r.Attribute = x.attr;
            r.FromZone = x.fz, r.FromNet = x.fnet, r.FromNode = x.fnode;
            r.ToZone = x.tz, r.ToNet = x.tnet, r.ToNode = x.tnode;
            r.ReplyTo = x.reply;
            // Nonzero filler, so that a rewrite of the header that drops these words changes the
            // file and fails a comparison of bytes.
            r.Unused218 = {11, 12, 13, 14, 15};
            h += FipsRecords::writeHeader(r);
            m += x.text;
        }
        ASSERT_TRUE(writeFile(hdr(), h));
        ASSERT_TRUE(writeFile(mes(), m));
    }
    // Replaces the whole file, so the order of the vector is the order of the records and gives
    // the index that area() and areaRecordIndex() use.
    void writeAreas(const std::vector<FipsAreaRecord> &areas) const
    {
        QByteArray b;
        for (const auto &a : areas)
            b += FipsRecords::writeArea(a);
        ASSERT_TRUE(writeFile(wwd(), b));
    }
    // The index counts from 0. The file must hold a whole record there, because the slice and the
    // dereference are done without a check. The bytes stay in a local variable because the reader
    // works on a view of them.
    FipsAreaRecord area(qint32 index) const
    {
        const QByteArray b = readFile(wwd());
        ByteReader r(QByteArrayView(b).sliced(index * FipsAreaRecord::Size));
        return *FipsRecords::readArea(r);
    }
    // Positions count from 1, as in the calls on the base, so position 3 starts at byte 2 * 238 =
    // 476. The record must exist in full, as for area().
    FipsHeaderRecord header(qint32 position) const
    {
        const QByteArray b = readFile(hdr());
        ByteReader r(QByteArrayView(b).sliced((position - 1) * FipsHeaderRecord::Size));
        return *FipsRecords::readHeader(r);
    }
};

// Both helpers write in little-endian order whatever the host uses. The buffer must already reach
// past the offset, as nothing here grows it.
void put16(QByteArray &b, int off, qint16 v) { qToLittleEndian(v, b.data() + off); }
void put32(QByteArray &b, int off, qint32 v) { qToLittleEndian(v, b.data() + off); }

// The date is taken as UTC, so the expected seconds do not depend on the time zone of the machine
// that runs the tests.
qint32 secs(int y, int mo, int d, int h, int mi, int s)
{
    return qint32(QDateTime(QDate(y, mo, d), QTime(h, mi, s), QTimeZone::utc()).toSecsSinceEpoch());
}

} // namespace

TEST(FipsRecords, HeaderFieldsSitAtTheirOffsets)
{
    // The record is laid out by hand at fixed offsets instead of with writeHeader. If reader and
    // writer shared the same wrong offset, a round trip alone would not show it.
    QByteArray b(238, '\0');
    b.replace(0, 4, "Subj");
    b.replace(72, 9, "05 Jan 03");
    b.replace(92, 2, "To");
    b.replace(128, 4, "From");
    put32(b, 168, 8);
    put32(b, 176, 1000);
    put32(b, 180, 40);
    put32(b, 184, 12);
    // The top bit is set on purpose: as a signed 16-bit value this is -32767, so the test also
    // covers the sign.
    put16(b, 194, qint16(0x8001));
    put16(b, 198, 2), put16(b, 200, 5020), put16(b, 202, 35);
    put16(b, 206, 1), put16(b, 208, 2), put16(b, 210, 3);
    put32(b, 214, 77);
    // Bytes 234 to 237 close the 238-byte record. A nonzero value there shows that the unused tail
    // survives reading and writing.
    put32(b, 234, -5); // last unused word
    ByteReader r(b);
    const auto h = FipsRecords::readHeader(r);
    ASSERT_TRUE(h);
    EXPECT_EQ(TrimAtNull(QByteArrayView(h->Subject)), "Subj");
    EXPECT_EQ(TrimAtNull(QByteArrayView(h->DateText)), "05 Jan 03");
    EXPECT_EQ(TrimAtNull(QByteArrayView(h->ToName)), "To");
    EXPECT_EQ(TrimAtNull(QByteArrayView(h->FromName)), "From");
    EXPECT_EQ(h->Status, 8);
    EXPECT_EQ(h->ArrivedDate, 1000);
    EXPECT_EQ(h->TextOffset, 40);
    EXPECT_EQ(h->TextLength, 12);
    EXPECT_EQ(h->Attribute, qint16(0x8001));
    EXPECT_EQ(h->FromNode, 35);
    EXPECT_EQ(h->ToNode, 3);
    EXPECT_EQ(h->ReplyTo, 77);
    // Comparing all 238 bytes also covers fields without a check of their own, such as the zones
    // and nets.
    EXPECT_EQ(FipsRecords::writeHeader(*h), b);

    // One byte short of a record must give no result at all rather than a header that is partly
    // filled.
    ByteReader shortReader(QByteArrayView(b).first(237));
    EXPECT_FALSE(FipsRecords::readHeader(shortReader));
}

TEST(FipsRecords, AreaFieldsSitAtTheirOffsets)
{
    QByteArray b(562, '\0');
    // Neighbouring bytes differ by 7, so a field that is shifted, zeroed or dropped on the way
    // back shows in the final comparison. The known fields are laid over this pattern afterwards.
    for (int i = 0; i < 562; ++i)
        b[i] = char(i * 7);
    // The name takes bytes 242 to 369, which puts the last-read number directly behind it at 370.
    b.replace(242, 128, QByteArray("AREA1").leftJustified(128, '\0'));
    put32(b, 370, 9);
    put32(b, 474, 40);
    put32(b, 478, 3);
    ByteReader r(b);
    const auto a = FipsRecords::readArea(r);
    ASSERT_TRUE(a);
    EXPECT_EQ(TrimAtNull(QByteArrayView(a->BaseFileName)), "AREA1");
    EXPECT_EQ(a->LastRead, 9);
    EXPECT_EQ(a->MessageCount, 40);
    EXPECT_EQ(a->ReadCounter, 3);
    EXPECT_EQ(FipsRecords::writeArea(*a), b);

    // Whole records only.
    EXPECT_EQ(FipsRecords::readAreas(b + b + b.first(561)).size(), 2u);
}

TEST(clsFIPS_Base, ReadsHeadersOfASmallBase)
{
    ui::ScriptedUi quiet; // no test waits on a box
    FipsFolder f(QStringLiteral("headers"));
    Msg a;
    a.subj = QStringLiteral("Привет всем");
    a.from = QStringLiteral("Иван Петров");
    a.to = QStringLiteral("Всем");
    a.date = " 5 Jan 03  09:04:00";
    a.arrived = 1234567;
    a.attr = qint16(0x8101);
    a.fz = 2, a.fnet = 5020, a.fnode = 1;
    // The net of -1 is there to show that address parts are printed as signed numbers: the
    // expected text is 2:-1/7, not 2:65535/7.
    a.tz = 2, a.tnet = -1, a.tnode = 7;
    a.reply = 1;
    Msg b;
    b.date = "31 Dec 99  23:59:59";
    f.writeBase({a, b});
    f.writeAreas({areaRecord("AREA1", 2)});

    clsFIPS_Base base;
    // The path has to be set before OpenDB, which takes the base to load from it. Fields of a
    // message are then read in two steps: load a position, counted from 1, and ask the accessors.
    base.setDBName(f.hdr());
    base.OpenDB();
    EXPECT_EQ(base.BaseType(), "FIPS");
    ASSERT_EQ(base.MessageCount(), 2);
    base.GetHeadesByNum(1);
    EXPECT_EQ(base.Subj(), a.subj);
    EXPECT_EQ(base.From(), a.from);
    EXPECT_EQ(base.rTo(), a.to);
    EXPECT_EQ(base.FromAddr(), "2:5020/1");
    EXPECT_EQ(base.rToAddr(), "2:-1/7");
    // The 16-bit attribute is widened with its sign, so 0x8101 is expected as -32511 and not as
    // 33025.
    EXPECT_EQ(base.MessageFlags(), qint32(qint16(0x8101)));
    // The text of the date is handed on as stored, with its leading blank, while DateWritten gives
    // the same date parsed.
    EXPECT_EQ(base.msgDateTime(), " 5 Jan 03  09:04:00");
    EXPECT_EQ(base.DateWritten(), secs(2003, 1, 5, 9, 4, 0));
    EXPECT_EQ(base.DateArrived(), 1234567);
    EXPECT_EQ(base.ReplayTo(), 1);
    EXPECT_EQ(base.ReplayFirst(), 0);

    base.GetHeadesByNum(2);
    // Two-digit years fall in two centuries: 99 is expected as 1999, whereas 03 in the first
    // message is 2003.
    EXPECT_EQ(base.DateWritten(), secs(1999, 12, 31, 23, 59, 59));
    // The first message had a reply number of 1, so a value left over from it would show here.
    EXPECT_EQ(base.ReplayTo(), 0);
}

TEST(clsFIPS_Base, SplitsControlAndSeenByLines)
{
    ui::ScriptedUi quiet; // no test waits on a box
    // Control lines at the start go to the kluge part, each ended by CR LF. From the first SEEN-BY
    // line on, in either case of letters, everything goes to the seen-by part, even ordinary text
    // after it. A carriage return is added at the end of the text that was read, so
    // "Hello\rWorld\r" without a seen-by would end in two, while in the first case the extra one
    // lands in the seen-by part.
    const struct {
        const char *what;
        // The case with an inner NUL passes its length of 8, as the constructor would otherwise
        // stop at the NUL. In the CHRS cases the literal is split after \x01, because C is a
        // hexadecimal digit and would be read as part of the escape.
        QByteArray text;
        QString message, kluge, seenBy;
    } cases[] = {
        {"control lines, text and seen-by",
         "\x01MSGID: 2:5020/1 1\r\x01PID: FIPS\rHello\rWorld\rSEEN-BY: 5020/1\r\x01PATH: 5020/1\r",
         QStringLiteral("Hello\rWorld\r"), QStringLiteral("\x01MSGID: 2:5020/1 1\r\n\x01PID: FIPS\r\n"),
         QStringLiteral("SEEN-BY: 5020/1\r\x01PATH: 5020/1\r\r")},
        {"no seen-by", "Line one\rLine two", QStringLiteral("Line one\rLine two\r"), QString(), QString()},
        {"seen-by first", "SEEN-BY: 1/1\rtext", QString(), QString(), QStringLiteral("SEEN-BY: 1/1\rtext\r")},
        {"seen-by in lower case", "a\rseen-by: 1/1", QStringLiteral("a\r"), QString(), QStringLiteral("seen-by: 1/1\r")},
        {"cut at the first NUL", QByteArray("abc\0\rdef", 8), QStringLiteral("abc\r"), QString(), QString()},
        {"only NULs", QByteArray(4, '\0'), QString(), QString(), QString()},
        {"CP866 text", oem(QStringLiteral("Привет\r")), QStringLiteral("Привет\r\r"), QString(), QString()},
        // The text in the page its CHRS line names.
        {"KOI8-R text", "\x01" "CHRS: KOI8-R 2\r" + CodePage::toKoi8r(QStringLiteral("Привет\r")), QStringLiteral("Привет\r\r"),
         QStringLiteral("\x01" "CHRS: KOI8-R 2\r\n"), QString()},
        {"UTF-8 text", "\x01" "CHRS: UTF-8 4\r" + QStringLiteral("Привет ё\r").toUtf8(), QStringLiteral("Привет ё\r\r"),
         QStringLiteral("\x01" "CHRS: UTF-8 4\r\n"), QString()},
        {"CP1251 text", "\x01" "CHRS: CP1251 2\r" + CodePage::toCp1251(QStringLiteral("Привет\r")), QStringLiteral("Привет\r\r"),
         QStringLiteral("\x01" "CHRS: CP1251 2\r\n"), QString()},
        {"IBMPC text", "\x01" "CHRS: IBMPC 2\r" + oem(QStringLiteral("Привет\r")), QStringLiteral("Привет\r\r"),
         QStringLiteral("\x01" "CHRS: IBMPC 2\r\n"), QString()},
        // A control line quoted inside a line of text is text: the page stays CP866.
        {"quoted CHRS line", oem(QStringLiteral("Пересылаю: ")) + "\x01" "CHRS: KOI8-R 2\r" + oem(QStringLiteral("Привет\r")),
         QStringLiteral("Пересылаю: \x01" "CHRS: KOI8-R 2\rПривет\r\r"), QString(), QString()},
    };
    // All cases share one base, so case i is message i + 1. This also exercises text offsets other
    // than 0 and shows a part left over from the message before, since many cases expect empty
    // parts.
    std::vector<Msg> msgs;
    for (const auto &c : cases) {
        Msg m;
        m.text = c.text;
        msgs.push_back(m);
    }
    FipsFolder f(QStringLiteral("split"));
    // No areas.wwd is written for this folder: reading messages has to work without one.
    f.writeBase(msgs);

    clsFIPS_Base base;
    base.setDBName(f.hdr());
    base.OpenDB();
    ASSERT_EQ(base.MessageCount(), qint32(std::size(cases)));
    for (qint32 i = 0; i < base.MessageCount(); ++i) {
        const auto &c = cases[i];
        SCOPED_TRACE(c.what);
        // The header is loaded before the text of the same position, which is the order the tests
        // of message texts keep.
        base.GetHeadesByNum(i + 1);
        base.GetMessageByNum(i + 1);
        EXPECT_EQ(base.Message(), c.message);
        EXPECT_EQ(base.GetMessageKluge(), c.kluge);
        EXPECT_EQ(base.GetMessageSeenBy(), c.seenBy);
    }
    // 0 does nothing.
    base.GetMessageByNum(0);
    // The loop ended on the last case, so its text must still be the current one after the call
    // with 0.
    EXPECT_EQ(base.Message(), cases[std::size(cases) - 1].message);
}

TEST(clsFIPS_Base, ParseFtsDateMonthsAndFields)
{
    ui::ScriptedUi quiet; // no test waits on a box
    // In this pattern nn stands for the minutes and mm for the month.
    const QString pattern = QStringLiteral("dd.mm.yy hh:nn:ss");
    // Russian names as FIPS stores them (CP866), read in the Windows code page.
    auto cp866 = [](const QString &month) { return CodePage::fromCp1251(CodePage::toCp866(month)); };
    const struct {
        const char *what;
        QString text, expected;
    } cases[] = {
        {"Jan", QStringLiteral("05 Jan 03  09:04:00"), QStringLiteral("05.01.03 09:04:00")},
        {"Feb", QStringLiteral("05 Feb 03  09:04:00"), QStringLiteral("05.02.03 09:04:00")},
        {"Mar", QStringLiteral("05 Mar 03  09:04:00"), QStringLiteral("05.03.03 09:04:00")},
        {"Apr", QStringLiteral("05 Apr 03  09:04:00"), QStringLiteral("05.04.03 09:04:00")},
        {"May", QStringLiteral("05 May 03  09:04:00"), QStringLiteral("05.05.03 09:04:00")},
        {"Jun", QStringLiteral("05 Jun 03  09:04:00"), QStringLiteral("05.06.03 09:04:00")},
        {"Jul", QStringLiteral("05 Jul 03  09:04:00"), QStringLiteral("05.07.03 09:04:00")},
        {"Aug", QStringLiteral("05 Aug 03  09:04:00"), QStringLiteral("05.08.03 09:04:00")},
        {"Sep", QStringLiteral("05 Sep 03  09:04:00"), QStringLiteral("05.09.03 09:04:00")},
        {"Oct", QStringLiteral("05 Oct 03  09:04:00"), QStringLiteral("05.10.03 09:04:00")},
        {"Nov", QStringLiteral("05 Nov 03  09:04:00"), QStringLiteral("05.11.03 09:04:00")},
        {"Dec", QStringLiteral("05 Dec 98  23:59:59"), QStringLiteral("05.12.98 23:59:59")},
        {"lower case", QStringLiteral("05 jan 03  09:04:00"), QStringLiteral("05.01.03 09:04:00")},
        {"Okt in Latin letters", QStringLiteral("05 Okt 03  09:04:00"), QStringLiteral("05.10.03 09:04:00")},
        {"Окт in Windows-1251", QStringLiteral("05 Окт 03  09:04:00"), QStringLiteral("05.10.03 09:04:00")},
        {"Янв in Windows-1251", QStringLiteral("05 Янв 03  09:04:00"), QStringLiteral("05.01.03 09:04:00")},
        {"Май in Windows-1251", QStringLiteral("05 Май 03  09:04:00"), QStringLiteral("05.05.03 09:04:00")},
        {"Дек in Windows-1251", QStringLiteral("05 Дек 03  09:04:00"), QStringLiteral("05.12.03 09:04:00")},
        {"Окт in CP866", QStringLiteral("05 ") + cp866(QStringLiteral("Окт")) + QStringLiteral(" 03  09:04:00"),
         QStringLiteral("05.10.03 09:04:00")},
        {"ИЮЛ in CP866", QStringLiteral("05 ") + cp866(QStringLiteral("ИЮЛ")) + QStringLiteral(" 03  09:04:00"),
         QStringLiteral("05.07.03 09:04:00")},
        {"фев in CP866", QStringLiteral("05 ") + cp866(QStringLiteral("фев")) + QStringLiteral(" 03  09:04:00"),
         QStringLiteral("05.02.03 09:04:00")},
        {"unknown month is January", QStringLiteral("05 Xyz 03  09:04:00"), QStringLiteral("05.01.03 09:04:00")},
        {"day after a blank", QStringLiteral(" 5 Jan 03  09:04:00"), QStringLiteral("05.01.03 09:04:00")},
        {"day not a number", QStringLiteral("xx Feb 03  09:04:00"), QStringLiteral("01.02.03 09:04:00")},
        {"year not a number", QStringLiteral("05 Feb xx  09:04:00"), QStringLiteral("05.02.00 09:04:00")},
        {"no time", QStringLiteral("05 Feb 03"), QStringLiteral("05.02.03 00:00:00")},
        {"no such day", QStringLiteral("31 Feb 03  09:04:00"), QString()},
        {"bad time", QStringLiteral("05 Feb 03  25:04:00"), QString()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(clsFIPS_Base::ParseFtsDate(c.text, pattern), c.expected);
    }
    // A pattern of blanks, or of a 0 between blanks, gives an empty result even though the date
    // itself is valid. QString() compares equal to any empty string here.
    EXPECT_EQ(clsFIPS_Base::ParseFtsDate(QStringLiteral("05 Jan 03  09:04:00"), QStringLiteral(" 0 ")), QString());
    EXPECT_EQ(clsFIPS_Base::ParseFtsDate(QStringLiteral("05 Jan 03  09:04:00"), QStringLiteral("  ")), QString());
    // Here mm occurs twice: after yyyy it is the month, 01, and straight after hh it is the
    // minutes, 04.
    EXPECT_EQ(clsFIPS_Base::ParseFtsDate(QStringLiteral("05 Jan 03  09:04:00"), QStringLiteral("yyyy-mm-dd hh:mm")),
              QStringLiteral("2003-01-05 09:04"));
}

TEST(clsFIPS_Base, Cp866MonthInAHeaderGivesItsDate)
{
    ui::ScriptedUi quiet; // no test waits on a box
    FipsFolder f(QStringLiteral("cp866month"));
    Msg m;
    // The month takes three bytes in CP866, as an English one does, so the year and time keep
    // their places. Unlike the table above, this goes the whole way from the stored bytes through
    // the header to DateWritten.
    m.date = "07 " + oem(QStringLiteral("Окт")) + " 02  10:20:30";
    f.writeBase({m});
    clsFIPS_Base base;
    base.setDBName(f.hdr());
    base.OpenDB();
    base.GetHeadesByNum(1);
    EXPECT_EQ(base.DateWritten(), secs(2002, 10, 7, 10, 20, 30));
}

TEST(clsFIPS_Base, ReadMarkAndReadCounter)
{
    ui::ScriptedUi quiet; // no test waits on a box
    FipsFolder f(QStringLiteral("readmark"));
    Msg unread, read;
    // Bit 8 is the read mark. The 0x40 is an unrelated bit that has to survive marking, so a read
    // header holds 0x48.
    read.status = 8 | 0x40;
    unread.status = 0x40;
    f.writeBase({unread, read, unread});
    // This area's record comes second, so code that wrote to the first record by mistake would
    // change OTHER. Its counter starts at 1 because one of the three messages is already read.
    f.writeAreas({areaRecord("OTHER", 5, 1), areaRecord("AREA1", 3, 1)});
    const QByteArray otherBefore = readFile(f.wwd()).first(562);

    clsFIPS_Base base;
    base.setDBName(f.hdr());
    base.OpenDB();
    EXPECT_EQ(base.areaRecordIndex(), 1);
    // Without a second argument, or with -1, the call asks for the mark and returns 1 for read and
    // 0 for unread. With 0 or 1 it sets the mark, and its result is 0 whether or not anything was
    // written.
    EXPECT_EQ(base.GetMessageStatusByNum(1), 0);
    EXPECT_EQ(base.GetMessageStatusByNum(2, -1), 1);

    // Already read: nothing written, counter unchanged.
    const QByteArray hdrBefore = readFile(f.hdr());
    EXPECT_EQ(base.GetMessageStatusByNum(2, 1), 0);
    EXPECT_EQ(readFile(f.hdr()), hdrBefore);
    EXPECT_EQ(f.area(1).ReadCounter, 1);

    // Unread: only the bit changes on disk, the counter rises by one.
    EXPECT_EQ(base.GetMessageStatusByNum(1, 1), 0);
    QByteArray expected = hdrBefore;
    // Byte 168 is the low byte of the status in the first header: 0x40 with bit 8 added is 0x48.
    // The rest of the file must stay identical.
    expected[168] = char(0x48);
    EXPECT_EQ(readFile(f.hdr()), expected);
    EXPECT_EQ(base.GetMessageStatusByNum(1), 1);
    FipsAreaRecord rec = f.area(1);
    EXPECT_EQ(rec.ReadCounter, 2);
    FipsAreaRecord expectedRec = areaRecord("AREA1", 3, 2);
    // The records are compared as bytes, which also covers the filler in the unused fields; only
    // the counter may differ from the record first written.
    EXPECT_EQ(FipsRecords::writeArea(rec), FipsRecords::writeArea(expectedRec));

    // Status 0 marks read too; the counter reaches the message count.
    EXPECT_EQ(base.GetMessageStatusByNum(3, 0), 0);
    EXPECT_EQ(f.header(3).Status, 0x48);
    EXPECT_EQ(f.area(1).ReadCounter, 3);
    EXPECT_EQ(readFile(f.wwd()).first(562), otherBefore);

    // Positions outside the base change nothing.
    ui::ScriptedUi ui;
    // Zero and negative positions are ignored without a box, whereas position 4 in a base of three
    // is reported as error 9. The new ScriptedUi object starts with an empty list, so both can be
    // told apart.
    EXPECT_EQ(base.GetMessageStatusByNum(0, 1), 0);
    EXPECT_EQ(base.GetMessageStatusByNum(-3, 1), 0);
    EXPECT_TRUE(ui.boxes().isEmpty());
    EXPECT_EQ(base.GetMessageStatusByNum(4, 1), 0);
    ASSERT_EQ(ui.boxes().size(), 1);
    EXPECT_TRUE(ui.boxes()[0].prompt.startsWith(QStringLiteral("Error #9\r\nLocation: clsFIPS_Base::GetMessageStatusByNum")));

    // A fresh object sees the marks.
    clsFIPS_Base again;
    // This object loads its table from disk, so the marks must have reached the file and not just
    // the memory of the first object.
    again.setDBName(f.hdr());
    again.OpenDB();
    EXPECT_EQ(again.GetMessageStatusByNum(1), 1);
    EXPECT_EQ(again.GetMessageStatusByNum(3), 1);
}

TEST(clsFIPS_Base, ReadCounterNeverPassesTheMessageCount)
{
    ui::ScriptedUi quiet; // no test waits on a box
    FipsFolder f(QStringLiteral("counterlimit"));
    f.writeBase({Msg(), Msg()});
    // The counter already equals the count of 2 although both headers are unread. Marking one must
    // set its bit but leave the counter at 2, and with it the whole areas file.
    f.writeAreas({areaRecord("AREA1", 2, 2)});
    const QByteArray wwdBefore = readFile(f.wwd());
    clsFIPS_Base base;
    base.setDBName(f.hdr());
    base.OpenDB();
    EXPECT_EQ(base.GetMessageStatusByNum(1, 1), 0);
    EXPECT_EQ(f.header(1).Status, 8);
    EXPECT_EQ(readFile(f.wwd()), wwdBefore);
}

TEST(clsFIPS_Base, LastReadRoundTrip)
{
    ui::ScriptedUi quiet; // no test waits on a box
    FipsFolder f(QStringLiteral("lastread"));
    f.writeBase({Msg(), Msg(), Msg()});
    // The last-read values 4, 2 and 6 differ, so a read from a neighbouring record gives a wrong
    // number instead of passing by chance.
    f.writeAreas({areaRecord("AREA0", 9, 0, 4), areaRecord("AREA1", 3, 0, 2), areaRecord("AREA2", 9, 0, 6)});
    const QByteArray before = readFile(f.wwd());

    clsFIPS_Base base;
    base.setDBName(f.hdr());
    base.OpenDB();
    EXPECT_EQ(base.GetLastReadMsgNum(), 2);
    // A negative number returns 0 and stores nothing. A positive one is stored and also returns 0;
    // zero, like no argument, asks for the stored value.
    EXPECT_EQ(base.GetLastReadMsgNum(-1), 0);
    EXPECT_EQ(readFile(f.wwd()), before);

    EXPECT_EQ(base.GetLastReadMsgNum(3), 0);
    EXPECT_EQ(base.GetLastReadMsgNum(0), 3);
    QByteArray expected = before;
    // The second record starts at 562 and its last-read number at 370 within it, so byte 932
    // changes from 2 to 3. The three higher bytes of the number are zero before and after.
    expected[562 + 370] = 3;
    EXPECT_EQ(readFile(f.wwd()), expected);

    clsFIPS_Base again;
    again.setDBName(f.hdr());
    again.OpenDB();
    EXPECT_EQ(again.GetLastReadMsgNum(), 3);
}

TEST(clsFIPS_Base, NoAreaRecordMeansNothingWrittenToAreasFile)
{
    ui::ScriptedUi quiet; // no test waits on a box
    FipsFolder f(QStringLiteral("norecord"));
    f.writeBase({Msg(), Msg()});
    FipsFolder other(QStringLiteral("norecord"), QStringLiteral("AREA2"), false);
    other.writeBase({Msg()});
    // "AREA1" followed by more than NULs does not match; AREA2 has a record.
    f.writeAreas({areaRecord("AREA1X", 5, 0, 1), areaRecord("AREA2", 5, 0, 1)});
    const QByteArray before = readFile(f.wwd());

    // The object held AREA2's record before: it must not be reused for AREA1.
    clsFIPS_Base base;
    // AREA2 is opened first so that the object holds a valid record index of 1, which the opening
    // of AREA1 then has to reset to -1.
    base.setDBName(other.hdr());
    base.OpenDB();
    EXPECT_EQ(base.areaRecordIndex(), 1);
    base.setDBName(f.hdr());
    base.OpenDB();
    EXPECT_EQ(base.areaRecordIndex(), -1);
    EXPECT_EQ(base.MessageCount(), 2);

    EXPECT_EQ(base.GetLastReadMsgNum(), 0);
    EXPECT_EQ(base.GetLastReadMsgNum(2), 0);
    EXPECT_EQ(base.GetMessageStatusByNum(1, 1), 0);
    EXPECT_EQ(base.GetMessageStatusByNum(1), 1); // the header still takes the mark
    EXPECT_EQ(f.header(1).Status, 8);
    EXPECT_EQ(readFile(f.wwd()), before);
    // The count comes from areas.wwd and not from the headers: AREA1 has two messages but no
    // record and gives 0, while AREA2 has one message and gives the 5 its record states.
    EXPECT_EQ(base.MessageCountByEcho(f.hdr()), 0);
    EXPECT_EQ(base.MessageCountByEcho(other.hdr()), 5);

    // No areas.wwd at all: nothing is created.
    FipsFolder bare(QStringLiteral("nowwd"));
    bare.writeBase({Msg()});
    base.setDBName(bare.hdr());
    base.OpenDB();
    EXPECT_EQ(base.GetLastReadMsgNum(1), 0);
    EXPECT_EQ(base.GetMessageStatusByNum(1, 1), 0);
    EXPECT_FALSE(QFile::exists(bare.wwd()));
    EXPECT_EQ(base.MessageCountByEcho(bare.hdr()), 0);
}

TEST(clsFIPS_Base, PartialTrailingRecordsAreNotMessages)
{
    ui::ScriptedUi quiet; // no test waits on a box
    const struct {
        const char *what;
        // The sizes lie around half of the 238-byte record, where rounding would go wrong: 238 +
        // 120 bytes are about 1.504 records, which rounds to 2, but only one message is whole.
        int whole, extra;
    } cases[] = {
        {"one record", 1, 0},
        {"half a record after two", 2, 119},
        {"half a record after one", 1, 119},
        {"more than half", 1, 120},
        {"all but one byte", 2, 237},
        {"only a partial record", 0, 200},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        FipsFolder f(QStringLiteral("partial"));
        std::vector<Msg> msgs(std::size_t(c.whole), Msg());
        f.writeBase(msgs);
        QByteArray hdr = readFile(f.hdr()) + QByteArray(c.extra, '\x01');
        ASSERT_TRUE(writeFile(f.hdr(), hdr));
        // The stated count of 5 is above any number of marks tried here, so the limit on the
        // counter cannot hide a mark wrongly counted for the partial record.
        f.writeAreas({areaRecord("AREA1", 5)});

        clsFIPS_Base base;
        base.setDBName(f.hdr());
        base.OpenDB();
        EXPECT_EQ(base.MessageCount(), c.whole);
        // The loop goes one position past the last whole record, which is where a partial one
        // would be taken for a message.
        for (qint32 n = 1; n <= c.whole + 1; ++n)
            base.GetMessageStatusByNum(n, 1);
        // Marks went into the whole records only; the partial bytes are as they were.
        EXPECT_EQ(readFile(f.hdr()).size(), hdr.size());
        EXPECT_EQ(readFile(f.hdr()).right(c.extra), QByteArray(c.extra, '\x01'));
        EXPECT_EQ(f.area(0).ReadCounter, c.whole);
    }
}

TEST(clsFIPS_Base, PartialAreaRecordIsNeverMatchedOrWritten)
{
    ui::ScriptedUi quiet; // no test waits on a box
    FipsFolder f(QStringLiteral("partialwwd"));
    f.writeBase({Msg()});
    // The second record is cut to 500 of its 562 bytes. That still holds the name at 242, the
    // last-read number at 370 and the count at 474, so code that did not ask for a whole record
    // would find a match.
    const QByteArray wwd = FipsRecords::writeArea(areaRecord("AREA0", 1))
        + FipsRecords::writeArea(areaRecord("AREA1", 4, 0, 3)).first(500);
    ASSERT_TRUE(writeFile(f.wwd(), wwd));

    clsFIPS_Base base;
    base.setDBName(f.hdr());
    base.OpenDB();
    EXPECT_EQ(base.areaRecordIndex(), -1);
    EXPECT_EQ(base.GetLastReadMsgNum(), 0);
    // These two calls would store a last-read number and raise the counter if the cut record were
    // accepted.
    base.GetLastReadMsgNum(1);
    base.GetMessageStatusByNum(1, 1);
    EXPECT_EQ(readFile(f.wwd()), wwd);
    EXPECT_EQ(base.MessageCountByEcho(f.hdr()), 0);
}

TEST(clsFIPS_Base, DamagedTextLengthsAndPositions)
{
    ui::ScriptedUi quiet; // no test waits on a box
    FipsFolder f(QStringLiteral("damaged"));
    Msg m;
    m.text = "Hello\rWorld\r";
    f.writeBase({m, Msg(), Msg(), Msg(), Msg(), Msg()});
    // Point the headers at texts that the .mes file does not hold as stated.
    QByteArray hdr = readFile(f.hdr());
    // A length that runs past the end is cut to what is there: offset 6 with the largest length
    // still gives "World". The offset 0x7ffffff0 plus the 278 leading bytes is more than a signed
    // 32-bit number holds, and has to end as an empty text without a box. Negative values are
    // reported as error 5.
    const struct {
        const char *what;
        qint32 offset, length;
        QString message;
        qint32 error; // 0 = no box
    } cases[] = {
        {"intact", 0, 12, QStringLiteral("Hello\rWorld\r\r"), 0},
        {"length past the end", 6, 0x7fffffff, QStringLiteral("World\r\r"), 0},
        {"offset past the end", 0x7ffffff0, 10, QString(), 0},
        {"negative length", 0, -1, QString(), 5},
        {"negative position", -1000, 10, QString(), 5},
        {"zero length", 0, 0, QString(), 0},
    };
    for (int i = 0; i < 6; ++i) {
        // Offset and length sit at 180 and 184 of each header, so those of the second message are
        // at 418 and 422.
        put32(hdr, i * 238 + 180, cases[i].offset);
        put32(hdr, i * 238 + 184, cases[i].length);
    }
    ASSERT_TRUE(writeFile(f.hdr(), hdr));

    clsFIPS_Base base;
    base.setDBName(f.hdr());
    base.OpenDB();
    for (int i = 0; i < 6; ++i) {
        const auto &c = cases[i];
        SCOPED_TRACE(c.what);
        ui::ScriptedUi ui;
        base.OpenDB(); // each damage told at its own opening
        // A known text is put in first, so a failed read that left the old message in place would
        // be noticed.
        base.setMessage(QStringLiteral("previous"));
        base.GetHeadesByNum(i + 1);
        base.GetMessageByNum(i + 1);
        EXPECT_EQ(base.Message(), c.message);
        if (c.error) {
            ASSERT_EQ(ui.boxes().size(), 1);
            EXPECT_TRUE(ui.boxes()[0].prompt.startsWith(
                QStringLiteral("Error #%1\r\nLocation: clsFIPS_Base::GetMessageByNum").arg(c.error)));
        } else {
            EXPECT_TRUE(ui.boxes().isEmpty());
        }
    }
}

TEST(clsFIPS_Base, FailuresReportAndLeaveNeutralState)
{
    ui::ScriptedUi quiet; // no test waits on a box
    FipsFolder f(QStringLiteral("failures"));
    Msg good, badDate;
    good.from = QStringLiteral("Good");
    // The two arrival numbers and sender names differ, so values kept from the first message
    // cannot pass for those of the second.
    good.arrived = 11;
    badDate.from = QStringLiteral("Bad");
    badDate.date = "not a date at all!";
    badDate.arrived = 22;
    f.writeBase({good, badDate});
    f.writeAreas({areaRecord("AREA1", 2)});

    ui::ScriptedUi ui;
    clsFIPS_Base base;
    base.setDBName(f.hdr());
    base.OpenDB();
    ASSERT_EQ(base.MessageCount(), 2);
    base.GetHeadesByNum(1);
    base.GetHeadesByNum(2);
    // Loading the good header raised no box, so the single one belongs to the unreadable date.
    ASSERT_EQ(ui.boxes().size(), 1);
    EXPECT_TRUE(ui.boxes()[0].prompt.startsWith(QStringLiteral("Error #13\r\nLocation: clsFIPS_Base::GetHeadesByNum")));
    EXPECT_EQ(base.From(), "Bad");          // set before the date
    EXPECT_EQ(base.DateArrived(), 22);      // set before the date too
    ui.clear();

    base.GetHeadesByNum(3);
    ASSERT_EQ(ui.boxes().size(), 1);
    EXPECT_TRUE(ui.boxes()[0].prompt.startsWith(QStringLiteral("Error #9\r\n")));
    ui.clear();

    // A base that does not exist yet: empty, no box.
    base.setDBName(f.dir + QStringLiteral("/MISSING.hdr"));
    base.OpenDB();
    EXPECT_TRUE(ui.boxes().isEmpty());
    EXPECT_EQ(base.MessageCount(), 0);

    // A base without its header file: error 53, and nothing of the last area stays open.
    base.setDBName(f.hdr());
    // The good base is opened again first, so that there are two messages and an area record for
    // the failed opening to drop.
    base.OpenDB();
    ASSERT_EQ(base.MessageCount(), 2);
    // With the .mes file present and the .hdr file absent, the opening is an error; with both
    // absent, as above, it is just an empty base.
    ASSERT_TRUE(testsupport::writeFile(f.dir + QStringLiteral("/MISSING.mes"), QByteArray(4, '\0')));
    base.setDBName(f.dir + QStringLiteral("/MISSING.hdr"));
    base.OpenDB();
    ASSERT_EQ(ui.boxes().size(), 1);
    EXPECT_TRUE(ui.boxes()[0].prompt.startsWith(QStringLiteral("Error #53\r\nLocation: clsFIPS_Base::OpenDB")));
    EXPECT_EQ(base.MessageCount(), 0);
    EXPECT_EQ(base.areaRecordIndex(), -1);
    EXPECT_EQ(base.GetLastReadMsgNum(1), 0);
    ui.clear();

    // A base file name longer than the record's field.
    const QString longName = f.dir + QLatin1Char('/') + QString(129, QLatin1Char('A')) + QStringLiteral(".hdr");
    EXPECT_EQ(base.MessageCountByEcho(longName), 0);
    ASSERT_EQ(ui.boxes().size(), 1);
    EXPECT_TRUE(ui.boxes()[0].prompt.startsWith(QStringLiteral("Error #5\r\nLocation: clsFIPS_Base::MessageCountByEcho")));
}

TEST(clsFIPS_Base, EmptyBaseDropsTheOldTable)
{
    ui::ScriptedUi quiet; // no test waits on a box
    FipsFolder f(QStringLiteral("empty"));
    f.writeBase({Msg(), Msg()});
    FipsFolder e(QStringLiteral("empty"), QStringLiteral("EMPTY"), false);
    e.writeBase({});
    // AREA1 has a last-read number of 2 and EMPTY has 0, so the final check shows whether the old
    // area's record is still in use.
    f.writeAreas({areaRecord("AREA1", 2, 0, 2), areaRecord("EMPTY", 0, 0, 0)});

    clsFIPS_Base base;
    base.setDBName(f.hdr());
    base.OpenDB();
    ASSERT_EQ(base.MessageCount(), 2);
    base.setDBName(e.hdr());
    base.OpenDB();
    EXPECT_EQ(base.MessageCount(), 0);
    EXPECT_EQ(base.areaRecordIndex(), 1);
    EXPECT_EQ(base.GetLastReadMsgNum(), 0);
}

TEST(clsFIPS_Base, MessageCountByEchoReadsTheAreaRecord)
{
    ui::ScriptedUi quiet; // no test waits on a box
    FipsFolder f(QStringLiteral("count"));
    // No .hdr or .mes file is written and no base is opened: the count needs only the path and the
    // areas.wwd beside it.
    f.writeAreas({areaRecord("AREA0", 7), areaRecord("AREA1", 42)});
    clsFIPS_Base base;
    EXPECT_EQ(base.MessageCountByEcho(f.dir + QStringLiteral("/AREA1.hdr")), 42);
    // The extension is recognised in either case, but the name before it is compared exactly, as
    // the next check shows.
    EXPECT_EQ(base.MessageCountByEcho(f.dir + QStringLiteral("/AREA1.HDR")), 42);
    EXPECT_EQ(base.MessageCountByEcho(f.dir + QStringLiteral("/area1.hdr")), 0); // names match exactly
    EXPECT_EQ(base.MessageCountByEcho(f.dir + QStringLiteral("/NONE.hdr")), 0);
    // Asking for the count of an area by its path must not load it into this object.
    EXPECT_EQ(base.MessageCount(), 0);
}

TEST(clsFIPS_Base, WritesAndDeletesNothing)
{
    ui::ScriptedUi quiet; // no test waits on a box
    FipsFolder f(QStringLiteral("readonly"));
    Msg m;
    m.text = "Text\r";
    f.writeBase({m});
    f.writeAreas({areaRecord("AREA1", 1)});
    // All three files are kept as bytes, so the checks at the end cover every place a write or a
    // delete could touch.
    const QByteArray hdr = readFile(f.hdr()), mes = readFile(f.mes()), wwd = readFile(f.wwd());

    std::unique_ptr<MessageBase> base = MessageBase::createForPath(f.hdr());
    ASSERT_TRUE(base);
    EXPECT_EQ(base->BaseType(), "FIPS");
    EXPECT_EQ(MessageBase::create(9)->BaseType(), "FIPS");
    base->setDBName(f.hdr());
    base->OpenDB();
    base->setFrom(QStringLiteral("Me"));
    base->setMessage(QStringLiteral("New\r"));
    // The setters above change just the message in memory; writing returns 0 and deleting leaves
    // the count at 1.
    EXPECT_EQ(base->WriteMessage(), 0);
    base->DeleteMessageByNum(1);
    EXPECT_EQ(base->GetMessageDumpByNum(1), QString());
    EXPECT_EQ(base->MessageCount(), 1);
    EXPECT_EQ(readFile(f.hdr()), hdr);
    EXPECT_EQ(readFile(f.mes()), mes);
    EXPECT_EQ(readFile(f.wwd()), wwd);
}

// areas.wwd rewritten by the editor or a tosser after OpenDB: the read counter
// and last-read go to the record that names this base now, or nowhere.
TEST(clsFIPS_Base, AreasFileChangedSinceOpening)
{
    const struct {
        const char *what;
        std::vector<FipsAreaRecord> now;
        // In three of the cases the index differs from the 1 found at opening, and in the third
        // case another area's record has taken that place.
        int ours; // index of this area's record in `now`, -1 for none
    } cases[] = {
        {"records reordered", {areaRecord("AREA1", 3, 0, 1), areaRecord("OTHER", 5, 1, 4)}, 0},
        {"a record inserted before", {areaRecord("NEW", 7), areaRecord("OTHER", 5, 1, 4), areaRecord("AREA1", 3, 0, 1)}, 2},
        {"the area's record removed", {areaRecord("OTHER", 5, 1, 4), areaRecord("THIRD", 6, 2, 5)}, -1},
        {"the file cut before the record", {areaRecord("OTHER", 5, 1, 4)}, -1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ui::ScriptedUi boxes;
        FipsFolder f(QStringLiteral("wwdchanged"));
        f.writeBase({Msg(), Msg(), Msg()});
        f.writeAreas({areaRecord("OTHER", 5, 1, 4), areaRecord("AREA1", 3, 0, 1)});
        clsFIPS_Base base;
        base.setDBName(f.hdr());
        base.OpenDB();
        ASSERT_EQ(base.areaRecordIndex(), 1);

        f.writeAreas(c.now);
        // The expected file starts as the rewritten one, and just this area's record is patched
        // below; with no record left it must stay exactly as it is.
        QByteArray expected = readFile(f.wwd());
        // This area's last-read number is 1. Using the old index would give 4 from OTHER in the
        // first two cases and 5 from THIRD in the next.
        EXPECT_EQ(base.GetLastReadMsgNum(), c.ours >= 0 ? 1 : 0);
        EXPECT_EQ(base.GetMessageStatusByNum(2, 1), 0);
        EXPECT_EQ(base.GetLastReadMsgNum(3), 0);
        if (c.ours >= 0) {
            FipsAreaRecord a = c.now[std::size_t(c.ours)];
            // The one mark set above raises the counter from 0 to 1, and the last-read number
            // becomes the 3 just stored.
            a.ReadCounter = 1;
            a.LastRead = 3;
            expected.replace(c.ours * FipsAreaRecord::Size, FipsAreaRecord::Size, FipsRecords::writeArea(a));
            EXPECT_EQ(base.GetLastReadMsgNum(), 3);
        }
        EXPECT_EQ(readFile(f.wwd()), expected); // no other area's record changed
        // The index has moved to where the record is now, or to -1 when it is gone, although
        // OpenDB was not called again.
        EXPECT_EQ(base.areaRecordIndex(), c.ours);
        EXPECT_EQ(f.header(2).Status, 8); // the header takes the mark in every case
        EXPECT_TRUE(boxes.boxes().isEmpty());
    }
}

// The .hdr rewritten after OpenDB: a record that now holds another message is
// not marked; one whose status alone changed is.
TEST(clsFIPS_Base, ReadMarkChecksTheRecordIsStillTheMessage)
{
    Msg first, second, third;
    first.from = QStringLiteral("First");
    second.from = QStringLiteral("Second");
    second.text = "abc";
    third.from = QStringLiteral("Third");
    const struct {
        const char *what;
        // Position 2 is the one marked below. When the first message is purged it holds the third
        // one, and in the last case the second and third have changed places.
        std::vector<Msg> now;
        bool marked;
    } cases[] = {
        {"only the status changed", {first, [&] { Msg m = second; m.status = 0x40; return m; }(), third}, true},
        {"first message purged", {second, third}, false},
        {"another message in its place", {first, third, second}, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ui::ScriptedUi boxes;
        FipsFolder f(QStringLiteral("hdrchanged"));
        f.writeBase({first, second, third});
        f.writeAreas({areaRecord("AREA1", 3)});
        clsFIPS_Base base;
        base.setDBName(f.hdr());
        base.OpenDB();
        // The headers are replaced while the object still holds the table it read at opening, so
        // the two now disagree.
        f.writeBase(c.now);
        const QByteArray hdrBefore = readFile(f.hdr()), wwdBefore = readFile(f.wwd());
        EXPECT_EQ(base.GetMessageStatusByNum(2, 1), 0);
        if (c.marked) {
            // The status on disk is the one that gets the bit: 0x40 becomes 0x48. Writing back the
            // status of 0 known from the opening would give 8 and lose the other bit.
            EXPECT_EQ(f.header(2).Status, 0x48);
            EXPECT_EQ(f.area(0).ReadCounter, 1);
            EXPECT_TRUE(boxes.boxes().isEmpty());
        } else {
            EXPECT_EQ(readFile(f.hdr()), hdrBefore);
            EXPECT_EQ(readFile(f.wwd()), wwdBefore);
            ASSERT_EQ(boxes.boxes().size(), 1);
            EXPECT_TRUE(boxes.boxes()[0].prompt.startsWith(QStringLiteral("Error #9\r\nLocation: clsFIPS_Base::GetMessageStatusByNum")));
            EXPECT_EQ(base.GetMessageStatusByNum(2), 0); // the table is not marked either
        }
    }
}
