/*
 * Turns a second count into date and time text. SplitSeconds takes whole years and then whole
 * months off the count using the calendar helpers, and what is left gives day and time. sUnixDate
 * then formats the date with the locale's long pattern, stripped of its weekday, and appends the
 * time.
 */
#include "UnixDateText.h"

#include "BuildInfo.h"
#include "Ui.h"

#include <QDate>
#include <QLocale>
#include <QRegularExpression>
#include <array>

namespace jamexport::Mod_UnixTime {

namespace {
constexpr qint32 kDay = 86400;
constexpr qint32 kCommonYear = 365 * kDay;
constexpr qint32 kLeapYear = 366 * kDay;
constexpr std::array<qint32, 12> kMonthDays = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

// The box of a failed step: number, where, and the description.
void reportFailure(const QString &description)
{
    ui::MsgBox(QStringLiteral("999 Mod_UnixTime::sUnixDate \r\n") + description, ui::vbCritical, AppTitle());
}

// The locale's long date without its weekday: day, month name and year
// ("10 января 2024 г.", "10 January 2024"), so that the year stays within the
// 18 characters the phone record keeps.
QString longDateFormat(const QLocale &locale)
{
    // Matches a run of exactly three or four d's with the comma or full stop and blanks after it;
    // "d" and "dd" are day numbers and stay. "dddd, d MMMM yyyy" becomes "d MMMM yyyy".
    static const QRegularExpression weekday(QStringLiteral("(?<!d)dddd?(?!d)[,.]?\\s*"));
    QString format = locale.dateFormat(QLocale::LongFormat);
    format.remove(weekday);
    format = format.trimmed();
    // A weekday at the end leaves its separator behind: "yyyy MMMM d, dddd" is now "yyyy MMMM d,".
    while (format.endsWith(QLatin1Char(',')))
        format = format.chopped(1).trimmed();
    // A pattern without a month name or a year is replaced by a fixed one.
    if (!format.contains(QLatin1String("MMM")) || !format.contains(QLatin1Char('y')))
        return QStringLiteral("d MMMM yyyy");
    return format;
}
} // namespace

qint32 IsLeapYear(qint32 year)
{
    const qint32 y = year + 1900;
    return ((y % 4 == 0 && y % 100 != 0) || y % 400 == 0) ? 1 : 0;
}

qint32 SecondsInMonth(qint32 year, qint32 month)
{
    if (month < 1 || month > 12)
        return 0;
    qint32 s = kMonthDays[month - 1] * kDay;
    if (month == 2 && IsLeapYear(year))
        s += kDay;
    return s;
}

CalendarTime SplitSeconds(qint32 seconds, qint16 baseFlag)
{
    CalendarTime t;
    t.year = baseFlag == 0 ? 1970 : 2001;
    if (seconds <= 0)
        return t;
    qint32 s = seconds;
    // After this loop `s` is less than the length of year t.year.
    for (;;) {
        const qint32 year = IsLeapYear(t.year - 1900) ? kLeapYear : kCommonYear;
        if (s < year)
            break;
        s -= year;
        ++t.year;
    }
    // Stops at 12 without a test, because less than a year is left. 5,097,600 seconds are 59 days:
    // January takes 31, February 28, and the result is 1 March 1970.
    for (; t.month < 12; ++t.month) {
        const qint32 month = SecondsInMonth(t.year - 1900, t.month);
        if (s < month)
            break;
        s -= month;
    }
    // The remainder counts full days gone by, hence the 1 added.
    t.day = s / kDay + 1;
    s %= kDay;
    t.hour = s / 3600;
    s %= 3600;
    t.minute = s / 60;
    t.second = s % 60;
    return t;
}

QString sUnixDate(qint32 seconds, qint16 baseFlag)
{
    const CalendarTime t = SplitSeconds(seconds, baseFlag);
    const QLocale locale;
    const QString date = locale.toString(QDate(t.year, t.month, t.day), longDateFormat(locale));
    // The caller gets an empty string after the box is shown.
    if (date.isEmpty()) {
        reportFailure(QStringLiteral("GetDateFormat Error!"));
        return QString();
    }
    const QString time = QStringLiteral("%1:%2:%3")
                             .arg(t.hour, 2, 10, QLatin1Char('0'))
                             .arg(t.minute, 2, 10, QLatin1Char('0'))
                             .arg(t.second, 2, 10, QLatin1Char('0'));
    return date + QLatin1Char(' ') + time;
}

} // namespace jamexport::Mod_UnixTime
