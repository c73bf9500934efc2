/*
 * Turns the header and the records of the book file into bytes and back, and does the arithmetic
 * that places records in the file. The encoders force each text to its exact width, because a
 * record's position is computed from the fixed sizes and one byte too many would shift everything
 * behind it. The decoders read in the same order and give nothing when the bytes run short.
 */
#include "AddrDb.h"

#include "ByteReader.h"
#include "CodePage.h"

#include <QtEndian>
#include <cstring>
#include <limits>

namespace AddrDb {

QByteArray fixedField(const QString &text, int width)
{
    QByteArray b = CodePage::toCp1251(text.left(width));
    // The first cut counts characters and this one counts bytes, so the result is exactly `width`
    // bytes even if the conversion lengthened the text.
    b.truncate(width);
    return b.leftJustified(width, ' ');
}

QByteArray deletedMark() { return QByteArrayLiteral("-1").leftJustified(kDigestWidth, ' '); }

// The mark stands where the digest would be. A digest of 32 hex digits has no blanks to trim, so
// it is never mistaken for "-1".
bool isDeleted(const QByteArray &digest) { return digest.trimmed() == "-1"; }

QByteArray encodeHeader(const Header &h)
{
    QByteArray b;
    b.reserve(kHeaderSize);
    b += h.signature.leftJustified(6, '\0', true);
    quint64 bits;
    std::memcpy(&bits, &h.created, sizeof bits);
    char n[8];
    qToLittleEndian<quint64>(bits, n);
    b.append(n, 8);
    qToLittleEndian<qint32>(h.count, n);
    b.append(n, 4);
    b += h.digest.leftJustified(kDigestWidth, ' ', true);
    return b;
}

std::optional<Header> decodeHeader(QByteArrayView bytes)
{
    ByteReader r(bytes);
    Header h;
    h.signature = r.bytes(6).toByteArray();
    // The low half comes first in the file, so the order of these two reads matters.
    const quint32 lo = r.u32(), hi = r.u32();
    const quint64 bits = (quint64(hi) << 32) | lo;
    std::memcpy(&h.created, &bits, sizeof bits);
    h.count = r.i32();
    h.digest = r.bytes(kDigestWidth).toByteArray();
    if (!r.ok())
        return std::nullopt;
    return h;
}

QByteArray encodeRecord(const Record &r)
{
    QByteArray b;
    b.reserve(kRecordSize);
    char n[4];
    qToLittleEndian<qint32>(r.id, n);
    b.append(n, 4);
    b += r.group.leftJustified(kGroupWidth, ' ', true);
    b += r.name.leftJustified(kNameWidth, ' ', true);
    b += r.nick.leftJustified(kNickWidth, ' ', true);
    b += r.address.leftJustified(kAddressWidth, ' ', true);
    b += r.phone.leftJustified(kPhoneWidth, ' ', true);
    b += r.coment.leftJustified(kComentWidth, ' ', true);
    b += r.digest.leftJustified(kDigestWidth, ' ', true);
    return b;
}

std::optional<Record> decodeRecord(QByteArrayView bytes)
{
    ByteReader rd(bytes);
    Record r;
    r.id = rd.i32();
    r.group = rd.bytes(kGroupWidth).toByteArray();
    r.name = rd.bytes(kNameWidth).toByteArray();
    r.nick = rd.bytes(kNickWidth).toByteArray();
    r.address = rd.bytes(kAddressWidth).toByteArray();
    r.phone = rd.bytes(kPhoneWidth).toByteArray();
    r.coment = rd.bytes(kComentWidth).toByteArray();
    r.digest = rd.bytes(kDigestWidth).toByteArray();
    if (!rd.ok())
        return std::nullopt;
    return r;
}

QByteArray recordDigestInput(const Record &r)
{
    // The digest field itself is left out, and the texts go in with their padding, so the result
    // depends on the field widths too.
    return QByteArray::number(r.id) + r.group + r.name + r.nick + r.address + r.phone + r.coment;
}

qint32 wholeRecords(qint64 fileSize)
{
    if (fileSize < kHeaderSize)
        return 0;
    // A partial record at the end is not counted: 830 bytes give (830 - 50) / 340 = 2.
    return qint32(std::min<qint64>((fileSize - kHeaderSize) / kRecordSize, std::numeric_limits<qint32>::max()));
}

qint32 usableCount(qint32 headerCount, qint64 fileSize)
{
    if (headerCount <= 0)
        return 0;
    return std::min(headerCount, wholeRecords(fileSize));
}

double oleDate(const QDateTime &local)
{
    // Day 0 is 1899-12-30, so noon on 1900-01-01 gives 2.5.
    const qint64 days = QDate(1899, 12, 30).daysTo(local.date());
    return double(days) + double(local.time().msecsSinceStartOfDay()) / 86400000.0;
}

} // namespace AddrDb
