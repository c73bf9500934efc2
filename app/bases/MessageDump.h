#pragma once
// Hex-dump text of stored bytes, shared by the message dumps of the bases.
#include <QByteArrayView>
#include <QString>

// Which code page the character column shows.
enum class DumpChars {
    Windows, // Windows-1251, as the bytes lie
    Oem,     // CP866, the code page of the stored texts
};

// One line per 16 bytes: CR LF, "000" and the offset + base in upper-case hex,
// TAB, 16 two-digit hex bytes each followed by a blank ("00 " past the end),
// TAB, 16 characters ("." below 32 and past the end). An empty run gives an
// empty text. Lets pending events run after each line when an application
// object exists; callers take what they need from their own state first.
QString DumpByteArray(QByteArrayView bytes, qint32 base = 0, DumpChars chars = DumpChars::Windows);

// A number in upper-case hex without leading zeros; a negative value as its
// two's complement in `fieldBytes` bytes (4 digits for 2 bytes, 8 for 4).
QString DumpHex(qint64 value, int fieldBytes);
