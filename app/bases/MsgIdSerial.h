#pragma once
// Counters behind MSGID serials: each value is above the candidate (the clock),
// above the last one of this run and above the last one of earlier runs, kept
// in a small file of the per-user data folder under a lock. So serials do not
// repeat when a burst of messages ran ahead of the clock and the program starts
// again within that time.
#include <QString>

namespace MsgIdSerial {
// `counter` names the file ("jam.msgid", "msg.msgid"); `candidate` is the clock.
qint64 next(const QString &counter, qint64 candidate);
} // namespace MsgIdSerial
