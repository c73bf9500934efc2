#pragma once
// The one decoder and encoder between bytes on disk and program text.
// CP866 is the OEM page of the bases; a character it lacks is written as "?".
#include <QByteArray>
#include <QByteArrayView>
#include <QString>

namespace CodePage {

QString fromCp866(QByteArrayView bytes);
QByteArray toCp866(const QString &text);
QString fromCp1251(QByteArrayView bytes);
QByteArray toCp1251(const QString &text);
// A text file of this system: valid UTF-8, with or without a byte-order mark
// (dropped), is read as UTF-8; any other bytes as Windows-1251.
QString fromUtf8OrCp1251(QByteArrayView bytes);
QString fromKoi8r(QByteArrayView bytes);
QByteArray toKoi8r(const QString &text);

// One byte of Windows-1251 from a character; -1 when the page lacks it.
int cp1251Byte(QChar c);

// The code page a message's text is stored in, as its CHRS control line names
// it. Cp866 is the OEM page of the bases: no CHRS line, IBMPC, +7_FIDO and every
// page not listed here read as CP866.
enum class TextPage : quint8 { Cp866 = 0, Koi8r, Utf8, Cp1251 };

// The page of one control line's text without its byte 1 ("CHRS: KOI8-R 2";
// CHARSET as a synonym, any case, the level ignored); Cp866 for any other line.
TextPage pageOfChrsLine(QByteArrayView line);
// The page named by the first CHRS line among the control lines of a stored
// text: lines whose byte 1 opens the text or follows a CR or LF. A byte 1 inside
// a line (a quoted control line) is text. Cp866 without one.
TextPage pageOfControlLines(QByteArrayView text);
// The same for a Squish message's control information, where every byte 1
// opens a control line.
TextPage pageOfControlInfo(QByteArrayView ctrl);
// Bytes of a message in its page as program text.
QString fromPage(QByteArrayView bytes, TextPage page);
// Program text as bytes of a page; a character the page lacks becomes "?".
QByteArray toPage(const QString &text, TextPage page);
// True when the page holds every character of the text.
bool holdsAll(const QString &text, TextPage page);
// The value of the CHRS control line that names a page ("CP866 2", "UTF-8 4").
QByteArray chrsValue(TextPage page);
// At most `max` bytes of a text stored in a page, cut between two characters.
QByteArray leftWhole(const QByteArray &bytes, qsizetype max, TextPage page);

} // namespace CodePage
