#pragma once
// Static Huffman coder of the handheld base: the byte counts of the whole
// input give the code, the result is a self-describing container, either
// coded ("HE3\r") or stored ("HE0\r").
#include <QByteArray>
#include <QString>
#include <functional>

#include "VbError.h"

namespace jamexport {

// A failure of the coder: number, description and the routine that raised it.
struct HuffmanError : VbError {
    QString source;
    HuffmanError(qint32 n, QString src, QString desc) : VbError(n, std::move(desc)), source(std::move(src)) {}
};

class clsHuffman {
public:
    // Raised by the class for its own failures (a VbError carries it).
    static constexpr qint32 ErrorNumber = qint32(0x80040000);

    // Progress in whole per cent while coding or restoring; nobody has to listen.
    std::function<void(qint16 &Procent)> Progress;

    // The text as Windows-1251 bytes, coded; the container comes back as text
    // (one character per byte) in Text and as the result.
    QString EncodeString(QString &Text);
    QString DecodeString(QString &Text);
    // Codes / restores the first ByteLen bytes; ByteArray then holds the result only.
    // Failures throw VbError and leave ByteArray as it was.
    void EncodeByte(QByteArray &ByteArray, qint32 &ByteLen);
    void DecodeByte(QByteArray &ByteArray, qint32 &ByteLen);
    // Source files past this size, or that are no regular file, are refused.
    static constexpr qint64 kMaxFileBytes = qint64(64) << 20;
    void EncodeFile(const QString &SourceFile, const QString &DestFile);
    void DecodeFile(const QString &SourceFile, const QString &DestFile);

    // The same work without the by-reference form.
    QByteArray encode(QByteArrayView input);
    QByteArray decode(QByteArrayView container);

private:
    class ProgressMeter;
};

} // namespace jamexport
