#pragma once
// Standard CRC-32 (reflected 0xEDB88320). GetStringCRC32 hashes a text's UTF-16LE
// code units, two bytes per character; Crc32OfBytes hashes 8-bit bytes as stored.
#include <QByteArrayView>
#include <QString>
#include <array>

class clsCRC32 {
public:
    clsCRC32();
    qint32 GetStringCRC32(const QString &text) const;
    static qint32 InvertCRC(qint32 v) { return ~v; }
    qint32 UpdateCRC32(QByteArrayView bytes, qint32 start) const;
    quint32 tableEntry(int i) const { return m_table[i]; }

    // CRC-32 of bytes, start 0xFFFFFFFF, result inverted.
    static quint32 Crc32OfBytes(QByteArrayView bytes);
    // The JAM variant: start 0xFFFFFFFF, result NOT inverted, so that no bytes
    // give 0xFFFFFFFF. The bytes are taken as they are (JamCrc lower-cases first).
    static quint32 JamCrc32OfBytes(QByteArrayView bytes);

private:
    std::array<quint32, 256> m_table;
};
