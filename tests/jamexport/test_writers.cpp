// The handheld (hbh/hbt) and phone (mbh/mbt) writers, byte by byte.
#include "UnixDateText.h"
#include "modCommon.h"

#include "CodePage.h"
#include "TestSupport.h"
#include "clsHuffman.h"

#include <QDir>
#include <QLocale>
#include <QtEndian>
#include <gtest/gtest.h>

using namespace jamexport;

namespace {

// The writers append to a pair that already exists, so files left by an earlier run would shift
// the sizes and positions checked below. Emptying the folder first gives each test a known start.
QString freshDir(const char *name)
{
    const QString d = testsupport::scratchDir() + QStringLiteral("/") + QString::fromLatin1(name);
    QDir(d).removeRecursively();
    QDir().mkpath(d);
    return d;
}

// Reads four bytes at a byte offset with no bounds check, so a test asserts the file size before
// it relies on offsets inside a record.
qint32 le(const QByteArray &b, qsizetype off) { return qFromLittleEndian<qint32>(b.constData() + off); }
QByteArray field(const QByteArray &b, qsizetype off, qsizetype n) { return b.mid(off, n); }
// Builds the expected content of a fixed-width field: cut to the width, then filled with blanks.
// Six bytes in a field of 36 get 30 blanks; for 43 bytes the difference is -7, which the clamp
// turns into no padding at all.
QByteArray padded(const QByteArray &text, qsizetype width) { return text.left(width) + QByteArray(std::max<qsizetype>(0, width - text.size()), ' '); }

// Fixes the long-date format for the date text.
struct EnglishDates {
    // The date text follows the default locale at the moment it is made, so the object has to
    // exist before the records are written.
    EnglishDates() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom)); }
    // Runs on every way out of the test, a failed ASSERT included, so later tests do not inherit
    // the English dates. It sets the system locale, not whatever default was there before.
    ~EnglishDates() { QLocale::setDefault(QLocale::system()); }
};

} // namespace

TEST(PocketWriter, FirstMessageOfANewPair)
{
    const QString dir = freshDir("pocket1");
    const QString hbh = dir + QStringLiteral("/ru.fido.hbh");
    modCommon::PocketWriter w;
    // The last four arguments are distinct on purpose: 7, 8 and 9 must turn up in the record at
    // 128, 132 and 136, while 42 belongs to the file header.
    ASSERT_TRUE(w.WritePocketRecord(hbh, 1, QStringLiteral("Ivan Petrov  2:5020/1.2"), QStringLiteral("All"),
                                    QStringLiteral("Привет"), 1000000000, QStringLiteral("Line one\rЛиния два\r"), 7,
                                    8, 9, 42));
    const QByteArray idx = testsupport::readFile(hbh);
    const QByteArray txt = testsupport::readFile(dir + QStringLiteral("/ru.fido.hbt"));
    // A 12-byte header and one 140-byte record. ASSERT rather than EXPECT, because the reads at
    // fixed offsets below need the whole record to be there.
    ASSERT_EQ(idx.size(), 12 + 140);
    // Header.
    EXPECT_EQ(idx.left(4), QByteArray("PDB "));
    EXPECT_EQ(le(idx, 4), 1);
    EXPECT_EQ(le(idx, 8), 42);
    // Record.
    const QByteArray rec = idx.mid(12);
    EXPECT_EQ(rec.left(4), QByteArray("PDB "));
    EXPECT_EQ(le(rec, 4), 1);
    EXPECT_EQ(field(rec, 8, 36), padded("Ivan Petrov  2:5020/1.2", 36));
    EXPECT_EQ(le(rec, 44), 1000000000);
    EXPECT_EQ(field(rec, 48, 36), padded("All", 36));
    // Text positions count from 1, so the first text of an empty text file is at 1, not 0.
    EXPECT_EQ(le(rec, 84), 1);
    // The Cyrillic subject takes one byte per letter: six letters, six bytes, then 30 blanks.
    // Stored as UTF-8 it would take twelve.
    EXPECT_EQ(field(rec, 88, 36), padded(QByteArray::fromHex("cff0e8e2e5f2"), 36));
    EXPECT_EQ(le(rec, 124), txt.size());
    EXPECT_EQ(le(rec, 128), 7);
    EXPECT_EQ(le(rec, 132), 8);
    EXPECT_EQ(le(rec, 136), 9);
    // The first text of a file is always stored raw, in the Windows code page.
    EXPECT_EQ(txt, QByteArray("Line one\r") + QByteArray::fromHex("cbe8ede8ff20e4e2e0") + "\r");
    // The total starts at 1024 and grows by the text length: 9 characters for the first line and
    // 10 for the second, each with its closing return.
    EXPECT_EQ(w.runningTotal(), 1024 + 19);
}

TEST(PocketWriter, CompressesTextsAboveTheRunningAverage)
{
    const QString dir = freshDir("pocket2");
    const QString hbh = dir + QStringLiteral("/a.hbh");
    // One writer must serve all three records, since the running total that decides between raw
    // and coded is kept in it.
    modCommon::PocketWriter w;
    const QString t100(100, QLatin1Char('x'));
    // Ten characters repeated 500 times, long enough to pass the average and repetitive enough to
    // code well.
    QString t5000;
    for (int i = 0; i < 500; ++i)
        t5000 += QStringLiteral("abcdefghi\r");
    // 100 <= 1124 raw; 5000 > 6124/2 coded; 100 <= 6224/3 raw.
    const QString texts[] = {t100, t5000, t100};
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(w.WritePocketRecord(hbh, i + 1, QString(), QString(), QString(), 0, texts[i], 0, 0, 0, 0));
    EXPECT_TRUE(w.hasCoder());
    const QByteArray idx = testsupport::readFile(hbh);
    const QByteArray txt = testsupport::readFile(dir + QStringLiteral("/a.hbt"));
    ASSERT_EQ(idx.size(), 12 + 3 * 140);
    EXPECT_EQ(le(idx, 4), 3);
    // The expected bytes come from a coder of its own, so the test does not fix the coded size. It
    // does require the writer's coder to give the same bytes as a fresh one for the same text.
    const QByteArray coded = clsHuffman().encode(t5000.toLatin1());
    // Positions advance by the stored size, not by the original length: 1, then 1 + 100 = 101,
    // then 101 plus the coded size.
    const qint32 pos[] = {1, 101, 101 + qint32(coded.size())};
    // The middle length is that of the coded bytes; 5000 appears nowhere in the record.
    const qint32 len[] = {100, qint32(coded.size()), 100};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const QByteArray rec = idx.mid(12 + 140 * i, 140);
        EXPECT_EQ(le(rec, 4), i + 1);
        EXPECT_EQ(le(rec, 84), pos[i]);
        EXPECT_EQ(le(rec, 124), len[i]);
    }
    EXPECT_EQ(txt, t100.toLatin1() + coded + t100.toLatin1());
    // Position 101 counts from 1, so the coded bytes begin at offset 100 of the file.
    EXPECT_EQ(clsHuffman().decode(txt.mid(100, coded.size())), t5000.toLatin1());
    w.ReleaseCoder();
    EXPECT_FALSE(w.hasCoder());
}

TEST(PocketWriter, FieldsAreCutPaddedAndAppended)
{
    const QString dir = freshDir("pocket3");
    const QString hbh = dir + QStringLiteral("/b.hbh");
    modCommon::PocketWriter w;
    // 43 characters, so a field of 36 drops the last seven.
    const QString longName = QStringLiteral("A very long sender name that goes on and on");
    // Sender of 11 characters and address of 10: name, two blanks, address, 13 blanks.
    ASSERT_TRUE(w.WritePocketRecord(hbh, 1, QStringLiteral("Sergey Ivan  2:5020/999"), longName, longName, 0,
                                    QString(), 0, 0, 0, 0));
    ASSERT_TRUE(w.WritePocketRecord(hbh, 2, QString(), QString(), QString(), 0, QStringLiteral("abc"), 0, 0, 0, 5));
    // A second run into the same pair: appended, numbered from 1 again.
    ASSERT_TRUE(w.WritePocketRecord(hbh, 1, QString(), QString(), QString(), 0, QStringLiteral("d"), 0, 0, 0, 1));
    const QByteArray idx = testsupport::readFile(hbh);
    ASSERT_EQ(idx.size(), 12 + 3 * 140);
    // The count follows the records present in the file, not the number passed in, which was 1 on
    // the last write.
    EXPECT_EQ(le(idx, 4), 3);
    // The header keeps the value of the latest write: 5 from the second record has been replaced
    // by 1.
    EXPECT_EQ(le(idx, 8), 1);
    // Record k, counted from 0, starts at 12 + 140 * k: 12, 152 and 292.
    const QByteArray r1 = idx.mid(12, 140), r2 = idx.mid(152, 140), r3 = idx.mid(292, 140);
    EXPECT_EQ(field(r1, 8, 36), QByteArray("Sergey Ivan  2:5020/999") + QByteArray(13, ' '));
    EXPECT_EQ(field(r1, 48, 36), longName.left(36).toLatin1());
    EXPECT_EQ(field(r1, 88, 36), longName.left(36).toLatin1());
    // An empty text stores nothing; its position is the end of the text file plus 1.
    EXPECT_EQ(le(r1, 84), 1);
    EXPECT_EQ(le(r1, 124), 0);
    // Same position as the record before it, because the empty text did not move the end of the
    // text file.
    EXPECT_EQ(le(r2, 84), 1);
    EXPECT_EQ(le(r2, 124), 3);
    // The number is stored as the caller gave it, so a pair written in two runs can hold the same
    // number twice.
    EXPECT_EQ(le(r3, 4), 1);
    // Three bytes of "abc" come first, so the next text starts at 3 + 1 = 4.
    EXPECT_EQ(le(r3, 84), 4);
    EXPECT_EQ(testsupport::readFile(dir + QStringLiteral("/b.hbt")), QByteArray("abcd"));
}

// The ending is replaced by length and not by searching for "hbh". That is why an unrelated ending
// such as "dat" works too, and why a doubled extension changes in its last part alone.
TEST(PocketWriter, TextFileReplacesTheLastThreeCharacters)
{
    const struct {
        const char *what;
        const char *index, *text;
    } cases[] = {
        {"hbh", "/x/ru.fido.hbh", "/x/ru.fido.hbt"},
        {"other ending", "/x/base.dat", "/x/base.hbt"},
        {"doubled extension", "/x/ru.fido.hbh.hbh", "/x/ru.fido.hbh.hbt"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(modCommon::TextFilePath(QString::fromLatin1(c.index), QStringLiteral("hbt")),
                  QString::fromLatin1(c.text));
    }
}

TEST(PocketWriter, ReportsAFileItCannotWrite)
{
    modCommon::PocketWriter w;
    // The folder is missing, and the writer has to answer false rather than create it or throw.
    EXPECT_FALSE(w.WritePocketRecord(testsupport::scratchDir() + QStringLiteral("/no/such/dir/a.hbh"), 1, QString(),
                                     QString(), QString(), 0, QStringLiteral("x"), 0, 0, 0, 0));
}

// The phone record is 142 bytes: 16 for signature, number, position and length, then sender 36,
// date 18, recipient 36 and subject 36. Its integers have the high byte first, unlike those of the
// handheld files.
TEST(MobileWriter, OneMessageThenAnother)
{
    EnglishDates english;
    const QString dir = freshDir("mobile1");
    const QString mbh = dir + QStringLiteral("/ru.fido.mbh");
    // 299 letters and a return make 300 characters, or 0x12c. A length above 255 fills two bytes,
    // which shows their order.
    const QString text300 = QString(299, QLatin1Char('t')) + QLatin1Char('\r');
    ASSERT_TRUE(modCommon::WriteMobileRecord(mbh, 1, QStringLiteral("Ivan Petrov  2:5020/1.2"),
                                             QStringLiteral("Всем"), QStringLiteral("Subject"), 86400, text300, 0));
    ASSERT_TRUE(modCommon::WriteMobileRecord(mbh, 2, QString(), QString(), QString(), 0, QStringLiteral("ok"), 17));
    const QByteArray idx = testsupport::readFile(mbh);
    ASSERT_EQ(idx.size(), 12 + 2 * 142);
    // After the signature come the record count, 2, and the last argument of the latest write, 17
    // or 0x11.
    EXPECT_EQ(idx.left(12).toHex(' '), QByteArray("MBH ").toHex(' ') + " 00 00 00 02 00 00 00 11");
    const QByteArray r1 = idx.mid(12, 142), r2 = idx.mid(154, 142);
    EXPECT_EQ(r1.left(16).toHex(' '), QByteArray("4d 42 48 20 00 00 00 01 00 00 00 01 00 00 01 2c"));
    EXPECT_EQ(field(r1, 16, 36), padded("Ivan Petrov  2:5020/1.2", 36));
    // The date text is "2 January 1970 00:00:00", and 18 characters end just after the first
    // colon.
    EXPECT_EQ(field(r1, 52, 18), QByteArray("2 January 1970 00:"));
    EXPECT_EQ(field(r1, 70, 36), padded(QByteArray::fromHex("c2f1e5ec"), 36));
    EXPECT_EQ(field(r1, 106, 36), padded("Subject", 36));
    // The second text starts right after the 300 bytes of the first, at 301 or 0x12d, with length
    // 2.
    EXPECT_EQ(r2.left(16).toHex(' '), QByteArray("4d 42 48 20 00 00 00 02 00 00 01 2d 00 00 00 02"));
    EXPECT_EQ(testsupport::readFile(dir + QStringLiteral("/ru.fido.mbt")), text300.toLatin1() + "ok");
}

TEST(MobileWriter, ShortDateTextIsPadded)
{
    // The C locale writes a short long date, so the time is kept in the field.
    QLocale::setDefault(QLocale::c());
    const QString dir = freshDir("mobile2");
    const QString mbh = dir + QStringLiteral("/m.mbh");
    // Made while the C locale is still the default, so that it matches the date the writer forms
    // on the next call. 54245 seconds are 15 * 3600 + 4 * 60 + 5.
    const QString date = Mod_UnixTime::sUnixDate(54245);
    ASSERT_TRUE(modCommon::WriteMobileRecord(mbh, 1, QString(), QString(), QString(), 54245, QString(), 0));
    QLocale::setDefault(QLocale::system());
    const QByteArray rec = testsupport::readFile(mbh).mid(12);
    // Cutting before padding makes the expected field 18 bytes whatever length the locale gives
    // the date.
    EXPECT_EQ(field(rec, 52, 18), padded(date.left(18).toLatin1(), 18));
    EXPECT_TRUE(date.endsWith(QStringLiteral(" 15:04:05"))) << qPrintable(date);
}

TEST(MobileWriter, SwapLongReversesBytes)
{
    EXPECT_EQ(modCommon::SwapLong(0x01020304), 0x04030201);
    EXPECT_EQ(modCommon::SwapLong(1), 0x01000000);
    EXPECT_EQ(modCommon::SwapLong(-1), -1);
    // The top-bit case guards the sign: shifting a negative value right by 24 without a mask would
    // give -128 instead of 128.
    EXPECT_EQ(modCommon::SwapLong(qint32(0x80000000)), 0x80);
}

TEST(UnixDate, SplitsSecondsByTheCalendarTables)
{
    const qint32 day = 86400;
    // 28 February 1972, 00:00:00: two years of seconds and 58 days.
    const qint32 feb28of1972 = 2 * 365 * day + 58 * day;
    const struct {
        const char *what;
        qint32 seconds;
        // Picks the base year: 0 counts from 1970, 1 from 2001. The last case shows it, with one
        // day and one second giving 2 January 2001, 00:00:01.
        qint16 flag;
        int y, mo, d, h, mi, s;
    } cases[] = {
        {"zero", 0, 0, 1970, 1, 1, 0, 0, 0},
        {"negative", -5000, 0, 1970, 1, 1, 0, 0, 0},
        {"one day", day, 0, 1970, 1, 2, 0, 0, 0},
        {"15:04:05", 15 * 3600 + 4 * 60 + 5, 0, 1970, 1, 1, 15, 4, 5},
        {"one common year", 365 * day, 0, 1971, 1, 1, 0, 0, 0},
        {"29 February 1972", feb28of1972 + day, 0, 1972, 2, 29, 0, 0, 0},
        {"1 March 1972", feb28of1972 + 2 * day, 0, 1972, 3, 1, 0, 0, 0},
        {"last second of 1999", 946684799, 0, 1999, 12, 31, 23, 59, 59},
        {"2000 is a leap year", 951782400, 0, 2000, 2, 29, 0, 0, 0},
        {"largest count", 2147483647, 0, 2038, 1, 19, 3, 14, 7},
        {"base year 2001", day + 1, 1, 2001, 1, 2, 0, 0, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Months and days come back counted from 1, and a negative count gives the same result as
        // zero.
        const auto t = Mod_UnixTime::SplitSeconds(c.seconds, c.flag);
        EXPECT_EQ(t.year, c.y);
        EXPECT_EQ(t.month, c.mo);
        EXPECT_EQ(t.day, c.d);
        EXPECT_EQ(t.hour, c.h);
        EXPECT_EQ(t.minute, c.mi);
        EXPECT_EQ(t.second, c.s);
    }
}

// The long date without its weekday, so that the 18 characters of the phone
// record keep the year, and the time on the 24-hour clock.
TEST(UnixDate, WritesDayMonthYearAndTime)
{
    const QLocale russian(QLocale::Russian, QLocale::Russia);
    const QLocale english(QLocale::English, QLocale::UnitedKingdom);
    // The long-month case adds 244 days to this date. 10 January is day 10 of a leap year, and day
    // 254 is 10 September.
    const qint32 jan10of2024 = 1704844800; // 10 January 2024, 00:00:00
    const struct {
        const char *what;
        QLocale locale;
        qint32 seconds;
        QString text;
    } cases[] = {
        {"zero", english, 0, QStringLiteral("1 January 1970 00:00:00")},
        {"negative", english, -1, QStringLiteral("1 January 1970 00:00:00")},
        {"one day", english, 86400, QStringLiteral("2 January 1970 00:00:00")},
        {"afternoon", english, 15 * 3600 + 4 * 60 + 5, QStringLiteral("1 January 1970 15:04:05")},
        {"noon", english, 12 * 3600, QStringLiteral("1 January 1970 12:00:00")},
        {"morning", english, 9 * 3600 + 30 * 60, QStringLiteral("1 January 1970 09:30:00")},
        {"Russian", russian, jan10of2024 + 15 * 3600 + 4 * 60 + 5, QStringLiteral("10 января 2024 г. 15:04:05")},
        {"Russian, long month", russian, jan10of2024 + 244 * 86400, QStringLiteral("10 сентября 2024 г. 00:00:00")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QLocale::setDefault(c.locale);
        const QString date = Mod_UnixTime::sUnixDate(c.seconds, 0);
        // Put back before the checks, so a failing case cannot leave its locale to the next one.
        // For the Russian September date the first 18 characters are "10 сентября 2024 г", so the
        // year still fits.
        QLocale::setDefault(QLocale::system());
        EXPECT_EQ(date, c.text);
        // The phone record's 18 characters hold the year.
        EXPECT_TRUE(date.left(18).contains(QString::number(Mod_UnixTime::SplitSeconds(c.seconds, 0).year)));
    }
}

TEST(UnixDate, LeapYears)
{
    // Years are passed as an offset from 1900, so 72 stands for 1972 and 70 for 1970.
    EXPECT_EQ(Mod_UnixTime::IsLeapYear(72), 1);
    EXPECT_EQ(Mod_UnixTime::IsLeapYear(70), 0);
    EXPECT_EQ(Mod_UnixTime::IsLeapYear(100), 1);  // 2000
    // 2100 divides by 100 but not by 400, so a plain test for division by four would get this one
    // wrong.
    EXPECT_EQ(Mod_UnixTime::IsLeapYear(200), 0);  // 2100
    // The result is in seconds and the month counts from 1: February 1972 gives 29 * 86400 =
    // 2505600.
    EXPECT_EQ(Mod_UnixTime::SecondsInMonth(72, 2), 29 * 86400);
    EXPECT_EQ(Mod_UnixTime::SecondsInMonth(71, 2), 28 * 86400);
    EXPECT_EQ(Mod_UnixTime::SecondsInMonth(71, 4), 30 * 86400);
}
