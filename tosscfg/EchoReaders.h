#pragma once
// The six configuration readers. Each reads one echo processor's
// configuration and hands one record per area to `add`, in the order the
// configuration gives them. Failures are thrown as VbError (53 when the
// configuration file does not exist); areas handed over before stay handed.
#include "EchoAreaRecord.h"

#include <QString>
#include <functional>

namespace EchoReaders {

using AddEchoFn = std::function<void(const EchoAreaRecord &)>;
// The user's main address, asked for when an area names no address of its own.
using MainAddressFn = std::function<QString()>;

void ReadEchos(const QString &configFile, const AddEchoFn &add);
void ReadHPTCfg(const QString &configFile, const AddEchoFn &add, const MainAddressFn &mainAddress);
void ReadSQUISHCfg(const QString &configFile, const AddEchoFn &add, const MainAddressFn &mainAddress);
void ReadFastechoCfg(const QString &configFile, const AddEchoFn &add);
// A missing file gives no areas and no failure.
void ReadFIPSCfg(const QString &configFile, const AddEchoFn &add);
// A missing file gives no areas and no failure.
void ReadBBTossCfg(const QString &configFile, const AddEchoFn &add);

// Text of an HPT configuration: the main file, then each included file once,
// in the order their include lines are found; each file ends with a line end.
// One character per byte (see ConfigText), a byte-order mark at a file's start
// left out. Throws VbError 53 when the main file does not exist.
QString ReadConfigText(const QString &path);

// Whether a text has the shape of a FidoNet address: something before the
// first ":", a "/" after it, and something after that "/".
bool IsAdressString(const QString &sAdress);

// Binary digits of n: "00000000" for 0, the digits without leading zeros
// above 0, empty below 0.
QString ToBinaryDigits(qint32 n);
// Value of a text of binary digits; 0 for the empty text. Throws VbError 13
// for a character that is no digit.
qint32 FromBinaryDigits(const QString &text);

} // namespace EchoReaders
