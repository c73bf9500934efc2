/*
 * Converts between second counts and dates, writes dates for the user and for message headers, and
 * reads header dates back. Local clock readings are labelled UTC for the arithmetic, so no offset
 * or daylight change shifts a count. The current time comes from `localNow` and display formats
 * from `UserLocale`, the two places where the test overrides take effect.
 */
#include "Mod_UnixTime.h"

#include <QLocale>
#include <QTimeZone>

#include <mutex>

namespace Mod_UnixTime {

namespace {
QDateTime g_fixedNow;
std::optional<QLocale> g_locale;

QDateTime localNow() { return g_fixedNow.isValid() ? g_fixedNow : QDateTime::currentDateTime(); }

// The locale's long time format without a time-zone field: the counts have no zone.
QString longTimeFormat()
{
    QString f = UserLocale().timeFormat(QLocale::LongFormat);
    f.remove(QLatin1Char('t'));
    return f.trimmed();
}
} // namespace

QDateTime UnixToDateTime(qint64 seconds)
{
    return QDateTime(QDate(1970, 1, 1), QTime(0, 0), QTimeZone::utc()).addSecs(seconds);
}

qint64 DateTimeToUnix(const QDateTime &local)
{
    // Takes only the date and clock fields and drops the zone: 1970-01-02 00:00 gives 86400
    // wherever the clock is set.
    return QDateTime(local.date(), local.time(), QTimeZone::utc()).toSecsSinceEpoch();
}

QLocale UserLocale() { return g_locale ? *g_locale : QLocale::system(); }

QString DateText(const QDate &date) { return UserLocale().toString(date, QLocale::ShortFormat); }

QString TimeText(const QTime &time) { return UserLocale().toString(time, longTimeFormat()); }

QString UnixToDate(qint64 seconds)
{
    const QDateTime dt = UnixToDateTime(seconds);
    QString text = DateText(dt.date());
    // A count of 86400 gives the date alone, 86401 the date and the time.
    if (dt.time() != QTime(0, 0))
        text += QLatin1Char(' ') + TimeText(dt.time());
    return text;
}

QString MessageDateText(qint64 seconds) { return seconds == 0 ? QString() : UnixToDate(seconds); }

QByteArray FtsDateText(const QDateTime &local)
{
    // Fixed English names, since this text goes into messages and must not follow the user's
    // locale: 1 February 2009, 03:04:05 gives "01 Feb 09  03:04:05".
    static const char *const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const QDate d = local.date();
    const QTime t = local.time();
    return QStringLiteral("%1 %2 %3  %4:%5:%6")
        .arg(d.day(), 2, 10, QLatin1Char('0'))
        .arg(QLatin1String(months[d.month() - 1]))
        .arg(d.year() % 100, 2, 10, QLatin1Char('0'))
        .arg(t.hour(), 2, 10, QLatin1Char('0'))
        .arg(t.minute(), 2, 10, QLatin1Char('0'))
        .arg(t.second(), 2, 10, QLatin1Char('0'))
        .toLatin1();
}

std::optional<FtsDate> FtsDateFromText(QByteArrayView text)
{
    static const char *const months[] = {"jan", "feb", "mar", "apr", "may", "jun",
                                         "jul", "aug", "sep", "oct", "nov", "dec"};
    static const char *const weekDays[] = {"mon", "tue", "wed", "thu", "fri", "sat", "sun"};
    if (const qsizetype nul = text.indexOf('\0'); nul >= 0)
        text = text.first(nul);
    // Runs of blanks shrink to one and outer blanks go, so " 1 Jan 86  02:34:56" splits into
    // exactly four words.
    QList<QByteArray> words = QByteArray(text.data(), text.size()).simplified().toLower().split(' ');
    const auto isOneOf = [](const QByteArray &word, const char *const *names, int count) {
        for (int i = 0; i < count; ++i)
            if (word == names[i])
                return i;
        return -1;
    };
    // A number of 1 to `digits` digits and nothing else.
    const auto number = [](const QByteArray &word, int digits) {
        // The digits are checked by hand because `toInt` would also accept a sign; -1 marks a bad
        // word for the tests below.
        if (word.isEmpty() || word.size() > digits)
            return -1;
        for (const char c : word)
            if (c < '0' || c > '9')
                return -1;
        return word.toInt();
    };
    bool seaDog = false;
    // The weekday only tells the two forms apart and is dropped without being compared with the
    // date.
    if (words.size() == 5 && isOneOf(words.first(), weekDays, 7) >= 0) {
        words.removeFirst();
        seaDog = true;
    }
    if (words.size() != 4)
        return std::nullopt;
    const int day = number(words[0], 2);
    // An unknown month name gives -1 + 1 = 0, which the test below refuses.
    const int month = isOneOf(words[1], months, 12) + 1;
    int year = number(words[2], 2);
    const QList<QByteArray> clock = words[3].split(':');
    if (day < 1 || month < 1 || year < 0 || clock.size() != (seaDog ? 2 : 3))
        return std::nullopt;
    // 86 becomes 1986 and 9 becomes 2009.
    year += year >= 80 ? 1900 : 2000;
    const int hour = number(clock[0], 2), minute = number(clock[1], 2), second = seaDog ? 0 : number(clock[2], 2);
    // Days a month does not have, such as 30 Feb, pass the digit checks and are caught here by
    // `isValid`.
    const QDate date(year, month, day);
    const QTime time(hour, minute, second);
    if (hour < 0 || minute < 0 || second < 0 || !date.isValid() || !time.isValid())
        return std::nullopt;
    // "01 Jan 86  02:34:56" gives 504921600 + 9296 = 504930896 with a span of 1; without seconds
    // the count is that of the full minute and the span 60.
    return FtsDate{DateTimeToUnix(QDateTime(date, time, QTimeZone::utc())), seaDog ? 60 : 1};
}

qint64 SecondsSince1970() { return DateTimeToUnix(localNow()); }

// The difference is 3652 days of 86400 seconds: ten years with two leap days.
qint64 SecondsSince1980() { return SecondsSince1970() - 315532800; }

qint32 GetTimeZoneBias(QString &name)
{
    const QDateTime now = localNow();
    const QTimeZone zone = QTimeZone::systemTimeZone();
    // Without a usable zone the offset is 0 and `name` is left as it came.
    if (!zone.isValid())
        return 0;
    const bool dst = zone.isDaylightTime(now);
    // The long name is a search of the time-zone database: kept per zone,
    // season and language, since writers ask for it with every message.
    static std::mutex mutex;
    static QString cachedKey, cachedName;
    const QString key = QString::fromLatin1(zone.id()) + (dst ? QLatin1Char('D') : QLatin1Char('S')) + QLocale().name();
    QString zoneName;
    {
        const std::lock_guard lock(mutex);
        if (key == cachedKey)
            zoneName = cachedName;
    }
    // Null means not in the cache. The search runs outside the lock, so two threads may both do
    // it; each then stores its key and name together.
    if (zoneName.isNull()) {
        zoneName = zone.displayName(dst ? QTimeZone::DaylightTime : QTimeZone::StandardTime, QTimeZone::LongName);
        const std::lock_guard lock(mutex);
        cachedKey = key;
        // A zone without a long name is kept as empty but not null, so it is not searched for
        // again; the abbreviation below stands in.
        cachedName = zoneName.isNull() ? QString(QLatin1String("")) : zoneName;
    }
    if (zoneName.isEmpty())
        zoneName = zone.abbreviation(now);
    name += zoneName.left(32);
    return qint32(zone.offsetFromUtc(now));
}

void setClockForTesting(const QDateTime &localNow) { g_fixedNow = localNow; }

void setLocaleForTesting(const std::optional<QLocale> &locale) { g_locale = locale; }

} // namespace Mod_UnixTime
