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
// The page named by the first CHRS line among the control lines (each starting
// with byte 1) of a stored text or control information; Cp866 without one.
TextPage pageOfControlLines(QByteArrayView text);
// Bytes of a message in its page as program text.
QString fromPage(QByteArrayView bytes, TextPage page);

} // namespace CodePage
