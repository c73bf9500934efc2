#pragma once
// The layout of addr.db: a 50-byte header, then 340-byte contact records,
// numbers little-endian, texts Windows-1251 in fixed blank-padded fields.
//
//   header  0 signature "VLRADB" (6) | 6 creation time, OLE date (double)
//           14 record count (int32) | 18 MD5 of the signature, hex (32)
//   record 0 id (int32) | 4 group (64) | 68 name (32) | 100 nick (16)
//           116 address (32) | 148 phone (32) | 180 comment (128) | 308 digest (32)
#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <optional>

namespace AddrDb {

constexpr qint64 kHeaderSize = 50;
constexpr qint64 kRecordSize = 340;
// Largest book taken (some 98,000 records): a bigger file is refused.
constexpr qint64 kMaxFileSize = 32 * 1024 * 1024;
constexpr int kGroupWidth = 64, kNameWidth = 32, kNickWidth = 16, kAddressWidth = 32, kPhoneWidth = 32,
              kComentWidth = 128, kDigestWidth = 32;
inline const QByteArray kSignature = QByteArrayLiteral("VLRADB");

struct Header {
    QByteArray signature;  // 6 bytes
    double created = 0;    // OLE Automation date, local time
    qint32 count = 0;
    QByteArray digest;     // 32 bytes
};

// Texts as they stand in the record, each exactly its field's width.
struct Record {
    qint32 id = 0;
    QByteArray group, name, nick, address, phone, coment, digest;
};

// A text in a field of `width` bytes: Windows-1251, cut, padded with blanks.
QByteArray fixedField(const QString &text, int width);
// The blank-padded deletion mark.
QByteArray deletedMark();
bool isDeleted(const QByteArray &digest);

QByteArray encodeHeader(const Header &h);
std::optional<Header> decodeHeader(QByteArrayView bytes);
QByteArray encodeRecord(const Record &r);
std::optional<Record> decodeRecord(QByteArrayView bytes);

// What the record digest is taken of: the id in decimal and the six text fields.
QByteArray recordDigestInput(const Record &r);

// Byte offset of record `number` (from 1).
constexpr qint64 recordOffset(qint32 number) { return kHeaderSize + qint64(number - 1) * kRecordSize; }
// The header's count, limited to the records the file can hold (never negative).
qint32 usableCount(qint32 headerCount, qint64 fileSize);
// Whole records a file of `fileSize` bytes holds behind its header.
qint32 wholeRecords(qint64 fileSize);

// Days since 1899-12-30 with the time of day as the fraction.
double oleDate(const QDateTime &local);

} // namespace AddrDb
