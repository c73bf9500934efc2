#pragma once
// Shared routines of the main program: the settings store and small helpers.
#include <QString>
#include <QStringList>

namespace modCommon {

// Registry key under which every section lives.
inline const QString kSettingsRoot = QStringLiteral("SOFTWARE\\VLR\\");

// A setting of the current user; the default when missing or empty.
QString GetSettingValue(const QString &section, const QString &key, const QString &defaultValue);
// Writes a setting at once; a failed write is shown with ReportError and the caller goes on.
bool SaveSettingValue(const QString &section, const QString &key, const QString &value);

// True when the file can be opened for reading; every failure answers false.
bool FileExists(const QString &path);

// Text to a signed 32-bit number as the run-time library converts it: decimal
// with an optional sign and blanks, or "&H" and hexadecimal digits. Throws
// VbError 13 for a text that is no number and 6 for one out of range.
qint32 CLng(const QString &text);

// The text without leading and trailing blanks; other white space stays, as
// in the run-time library's Trim.
QString TrimBlanks(const QString &text);

// Binary digits of a number, most significant first; "0" for 0, empty for a negative number.
QString NumberToBinary(qint32 number);
// Hexadecimal digits to a signed 32-bit number (FFFFFFFF is -1); throws VbError 13
// for an empty text or other characters, 6 for more than 32 bits.
qint32 HexToLong(const QString &hex);

// Code pages of ConvertCodePage.
enum CodePageId : int { cpWindows1251 = 1, cpCP866 = 2, cpKOI8R = 3, cpISO88595 = 5 };
// Cyrillic conversion among the four code pages. Each character of the text
// stands for one byte of the source page as its Windows-1251 character; so
// does each character of the result. Equal pages give the text unchanged.
QString ConvertCodePage(const QString &text, int from, int to);

// Folder of the running program (the program folder).
QString ProgramDir();
// Per-user data folder for dumps and downloads ($VLR_DATA, else ~/.local/share/VLR); created when missing.
QString UserDataDir();

// The now-playing line of message footers (empty unless Options\NpEnabled is 1):
// the playing piece or the Stopped / NotLoading text, then the uptime. Failures
// are shown with ReportError and give an empty text.
QString getNP();

} // namespace modCommon
