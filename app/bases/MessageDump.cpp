#include "MessageDump.h"

#include "CodePage.h"

QString DumpByteArray(QByteArrayView bytes, qint64 base, bool oem)
{
    static const char hex[] = "0123456789ABCDEF";
    QString out;
    const qsizetype n = bytes.size();
    out.reserve((n / 16 + 1) * 80);
    for (qsizetype o = 0; o < n; o += 16) {
        out += QLatin1String("\r\n000");
        out += QString::number(quint64(o + base), 16).toUpper();
        out += QLatin1Char('\t');
        QByteArray chars(16, '.');
        for (qsizetype i = 0; i < 16; ++i) {
            const qsizetype p = o + i;
            const quint8 b = p < n ? quint8(bytes[p]) : 0;
            out += QLatin1Char(hex[b >> 4]);
            out += QLatin1Char(hex[b & 15]);
            out += QLatin1Char(' ');
            if (p < n && b >= 32)
                chars[i] = char(b);
        }
        out += QLatin1Char('\t');
        out += oem ? CodePage::fromCp866(chars) : CodePage::fromCp1251(chars);
    }
    return out;
}
