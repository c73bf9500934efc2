/*
 * Checks turning second counts into dates and texts, reading the current time as seconds, and the
 * zone offset. Expected dates are built with the same system locale as the code under test, so the
 * tables hold under different locales. Tests that depend on the zone or the current time fix it
 * through FixedZone, whose destructor undoes it for the tests that follow.
 */
#include "Mod_UnixTime.h"

#include <QLocale>
#include <gtest/gtest.h>
#include <cstdlib>
#include <ctime>

using namespace Mod_UnixTime;

namespace {
struct FixedZone {
    // The C library may keep using the old zone until tzset reads TZ again, so each change of the
    // variable is followed by it.
    explicit FixedZone(const char *tz)
    {
        setenv("TZ", tz, 1);
        tzset();
    }
    ~FixedZone()
    {
        unsetenv("TZ");
        tzset();
        setClockForTesting(QDateTime());
    }
};
QString shortDate(int y, int m, int d) { return QLocale::system().toString(QDate(y, m, d), QLocale::ShortFormat); }
} // namespace

TEST(UnixTime, UnixToDateTable)
{
    const struct { const char *what; qint64 secs; QDate date; QTime time; } cases[] = {
        {"epoch", 0, {1970, 1, 1}, {0, 0}},
        {"last second of the first day", 86399, {1970, 1, 1}, {23, 59, 59}},
        {"before the epoch", -1, {1969, 12, 31}, {23, 59, 59}},
        {"last 32-bit second", 2147483647, {2038, 1, 19}, {3, 14, 7}},
        {"after 2038", 2147483648LL + 3600, {2038, 1, 19}, {4, 14, 8}},
        {"unsigned 32-bit end", 4294967295LL, {2106, 2, 7}, {6, 28, 15}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const QDateTime dt = UnixToDateTime(c.secs);
        EXPECT_EQ(dt.date(), c.date);
        EXPECT_EQ(dt.time(), c.time);
        const QString date = shortDate(c.date.year(), c.date.month(), c.date.day());
        const QString text = UnixToDate(c.secs);
        // At exact midnight the text is the date alone, without 00:00:00.
        if (c.time == QTime(0, 0))
            EXPECT_EQ(text, date);
        else
            EXPECT_EQ(text, date + QLatin1Char(' ') + c.time.toString(QStringLiteral("HH:mm:ss")));
    }
}

// A header's date of 0 is no date; any other count is the date-time text.
TEST(UnixTime, MessageDateTextOfNoDate)
{
    EXPECT_EQ(MessageDateText(0), QString());
    for (const qint64 secs : {qint64(1), qint64(-1), qint64(86399), qint64(1794268800)})
        EXPECT_EQ(MessageDateText(secs), UnixToDate(secs)) << secs;
}

TEST(UnixTime, SecondsCountTheLocalClock)
{
    FixedZone tz("MSK-3");
    setClockForTesting(QDateTime(QDate(2038, 6, 1), QTime(12, 0)));
    // The count takes the local clock reading as if it were UTC: 12:00 gives 2159006400 although
    // the zone is three hours ahead.
    EXPECT_EQ(SecondsSince1970(), 2159006400LL);
    EXPECT_EQ(SecondsSince1980(), 2159006400LL - 315532800);
    EXPECT_EQ(DateTimeToUnix(QDateTime(QDate(1970, 1, 2), QTime(0, 0))), 86400);
}

TEST(UnixTime, TimeZoneBias)
{
    {
        FixedZone tz("Europe/Moscow");
        QString name = QStringLiteral("x");
        EXPECT_EQ(GetTimeZoneBias(name), 10800);
        // The zone name is appended to what the string already holds.
        EXPECT_TRUE(name.startsWith(QLatin1Char('x')));
        EXPECT_GT(name.size(), 1);
        EXPECT_LE(name.size(), 33);
    }
    {
        FixedZone tz("America/Bogota");
        QString name;
        EXPECT_EQ(GetTimeZoneBias(name), -18000);
    }
}
