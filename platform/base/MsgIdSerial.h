#pragma once
// Counters behind MSGID serials: each value is above the candidate (the clock),
// above the last one of this run and above the last one of earlier runs, kept
// in a small file under a lock. So serials do not repeat when a burst of
// messages ran ahead of the clock and the program starts again within that time.
#include <QString>

namespace MsgIdSerial {

// The next value of the counter kept in `file` (empty: this run only).
qint64 next(const QString &file, qint64 candidate);

// Only the part kept across runs: the candidate raised above the value stored
// in `file`, which then holds the result. An empty or unusable file changes nothing.
qint64 raiseFromFile(const QString &file, qint64 candidate);

} // namespace MsgIdSerial
