/*
 * Computes CRC-32 through a 256-entry table; the standard and JAM results share one update loop
 * and differ only in the final inversion.
 */
#include "clsCRC32.h"

namespace {
std::array<quint32, 256> makeTable()
{
    std::array<quint32, 256> t{};
    for (quint32 i = 0; i < 256; ++i) {
        quint32 c = i;
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
        t[i] = c;
    }
    return t;
}
} // namespace

clsCRC32::clsCRC32() : m_table(makeTable()) {}

qint32 clsCRC32::UpdateCRC32(QByteArrayView bytes, qint32 start) const
{
    // No inversion happens here, so a result can be passed back as start to continue over the next
    // piece of data.
    quint32 c = quint32(start);
    for (char b : bytes)
        c = m_table[(c ^ quint8(b)) & 0xFF] ^ (c >> 8);
    return qint32(c);
}

qint32 clsCRC32::GetStringCRC32(const QString &text) const
{
    if (text.isEmpty())
        return 0;
    QByteArray bytes;
    bytes.reserve(text.size() * 2);
    for (QChar ch : text) {
        // Low byte first whatever the machine's byte order: U+0416 gives 16 04.
        bytes.append(char(ch.unicode() & 0xFF));
        bytes.append(char(ch.unicode() >> 8));
    }
    return InvertCRC(UpdateCRC32(bytes, -1));
}

quint32 clsCRC32::Crc32OfBytes(QByteArrayView bytes)
{
    static const clsCRC32 crc;
    return ~quint32(crc.UpdateCRC32(bytes, -1));
}

quint32 clsCRC32::JamCrc32OfBytes(QByteArrayView bytes)
{
    static const clsCRC32 crc;
    return quint32(crc.UpdateCRC32(bytes, -1));
}
