#pragma once
// Second counts of message headers. Counts are on the local clock: no time-zone
// conversion is applied. Computed in 64 bits, so they hold past 2038-01-19.
#include <QDateTime>
#include <QLocale>
#include <QString>
#include <optional>

namespace Mod_UnixTime {

// The moment `seconds` after 1970-01-01 00:00:00 as "short date, blank, long
// time" of the user's locale; the date alone at exactly midnight.
QString UnixToDate(qint64 seconds);
// A message header's date: a count of 0 is no date and gives an empty text.
QString MessageDateText(qint64 seconds);
// The two halves of that text: the locale's short date, and its long time
// without a time-zone field.
QString DateText(const QDate &date);
QString TimeText(const QTime &time);
// The user's locale, which writes dates and times.
QLocale UserLocale();
// The same moment as a date-time without a time zone (UTC-based arithmetic).
QDateTime UnixToDateTime(qint64 seconds);
// A local date-time to its count since 1970.
qint64 DateTimeToUnix(const QDateTime &local);

// The FTS-0001 date text "DD Mon YY  HH:MM:SS" (English months, 19 characters).
QByteArray FtsDateText(const QDateTime &local);
// A date text read back: its count since 1970 and how many seconds the text
// spans (1, or 60 for a text without seconds).
struct FtsDate {
    qint64 seconds = 0;
    int span = 1;
};
// Reads the date field of a stored message: "DD Mon YY  HH:MM:SS" or the
// SEAdog form "Ddd DD Mon YY HH:MM" (blank-filled days, blanks of any width,
// English months in any case); the field ends at its first NUL. Two-digit
// years 80-99 are 1980-1999, 00-79 are 2000-2079. Nothing for any other text.
std::optional<FtsDate> FtsDateFromText(QByteArrayView text);

// Whole seconds from 1970-01-01 00:00:00 (1980-01-01) on the local clock until now.
qint64 SecondsSince1970();
qint64 SecondsSince1980();

// Local offset from UTC in seconds, east positive; appends the zone's name
// (at most 32 characters) to `name`.
qint32 GetTimeZoneBias(QString &name);

// For tests: a fixed "now" on the local clock (invalid = the real clock).
void setClockForTesting(const QDateTime &localNow);
// For tests: the locale to write dates and times in (nullopt = the system's).
void setLocaleForTesting(const std::optional<QLocale> &locale);

} // namespace Mod_UnixTime
