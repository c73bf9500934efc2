/*
 * Renders stored bytes as dump lines of 16, building each line's hex column and character column
 * in one pass over the same bytes.
 */
#include "MessageDump.h"

#include "CodePage.h"

#include <QCoreApplication>

QString DumpHex(qint64 value, int fieldBytes)
{
    quint64 v = quint64(value);
    // Widening to 64 bits sign-extends a negative value, so the extra digits are masked off: -1 in
    // 2 bytes gives FFFF. Eight bytes need no mask, and a shift by 64 would be undefined.
    if (value < 0 && fieldBytes > 0 && fieldBytes < 8)
        v &= (quint64(1) << (fieldBytes * 8)) - 1;
    return QString::number(v, 16).toUpper();
}

QString DumpByteArray(QByteArrayView bytes, qint32 base, DumpChars chars)
{
    static const char hexDigits[] = "0123456789ABCDEF";
    QString out;
    const qsizetype n = bytes.size();
    out.reserve((n / 16 + 1) * 80);
    for (qsizetype o = 0; o < n; o += 16) {
        out += QLatin1String("\r\n000");
        out += DumpHex(qint64(o) + base, 8);
        out += QLatin1Char('\t');
        QByteArray column;
        column.reserve(16);
        for (qsizetype i = o; i < o + 16; ++i) {
            if (i < n) {
                const quint8 b = quint8(bytes[i]);
                out += QLatin1Char(hexDigits[b >> 4]);
                out += QLatin1Char(hexDigits[b & 15]);
                // Bytes below 32 become dots so that a stored CR or TAB cannot break the line
                // layout.
                column += b < 32 ? '.' : char(b);
            } else {
                out += QLatin1String("00");
                column += '.';
            }
            out += QLatin1Char(' ');
        }
        out += QLatin1Char('\t');
        out += chars == DumpChars::Oem ? CodePage::fromCp866(column) : CodePage::fromCp1251(column);
        if (QCoreApplication::instance())
            QCoreApplication::processEvents();
    }
    return out;
}
