#pragma once
// The plug-ins' own module Mod_UnixTime (the core one lives in app/core/Mod_UnixTime.h).
// Date text of the phone base: a second count split by calendar tables in
// local time (no zone or daylight adjustment), written as the user's locale
// writes a long date without the weekday, then the time as "HH:mm:ss".
#include <QString>

namespace jamexport::Mod_UnixTime {

// 1 for a Gregorian leap year (year given as offset from 1900), else 0.
qint32 IsLeapYear(qint32 year);
// Seconds of month 1..12 of that year (offset from 1900).
qint32 SecondsInMonth(qint32 year, qint32 month);

struct CalendarTime {
    qint32 year = 1970, month = 1, day = 1, hour = 0, minute = 0, second = 0;
};
// Splits the seconds after 1 January of the base year (flag 0: 1970, else 2001);
// a count of 0 or less is that first moment.
CalendarTime SplitSeconds(qint32 seconds, qint16 baseFlag);

// Day, month name and year in the locale's order, a blank and "HH:mm:ss" (24-hour).
QString sUnixDate(qint32 seconds, qint16 baseFlag = 0);

} // namespace jamexport::Mod_UnixTime
