#pragma once
// Hex-dump lines shared by the message dumps.
#include <QByteArrayView>
#include <QString>

// One line per 16 bytes, each beginning with CR LF: "000" and the offset
// (+ base) in upper-case hex, TAB, 16 two-digit bytes each followed by a blank
// ("00 " past the end), TAB, the bytes as characters ("." below 32 and past the
// end). The character column reads the bytes as Windows-1251, or as CP866 when
// `oem` is true. An empty run gives an empty text.
QString DumpByteArray(QByteArrayView bytes, qint64 base = 0, bool oem = false);
