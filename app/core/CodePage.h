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

} // namespace CodePage
