#pragma once
// Import of the user's names, addresses and semaphore from a GoldED
// configuration file into the settings store.
#include <QByteArrayView>
#include <QString>
#include <QStringList>

namespace GoldedImport {

// Code page of a configuration file, told from its bytes.
enum class Encoding { Windows1251, Cp866, Utf8 };
// Valid UTF-8 with other than ASCII is UTF-8; otherwise CP866 when more of its
// bytes are letters only CP866 uses often than letters only Windows-1251 uses
// often; otherwise Windows-1251.
Encoding Detect(QByteArrayView bytes);
QString Decode(QByteArrayView bytes);

struct Result {
    QStringList names;
    bool hasAddress = false;
    QString address;
    QStringList akas;
    bool hasSemaphore = false;
    QString semaphore;
};

// Reads the lines of a configuration text. Keywords count only as the first
// word of a line (case ignored); a line beginning with ";" is a comment; a
// value ends at ";". The first ADDRESS gives the main address, the last
// SEMAPHORE ECHOSCAN the semaphore.
Result Parse(const QString &text);

// Writes what was found: the names and AKAs (clearing stored ones past them),
// the address and the semaphore when the file had them, then Imported = "1".
// False when a write failed (reported; Imported is then not set).
bool Write(const Result &r);

} // namespace GoldedImport

namespace modCommon {
// Largest configuration file read; a bigger one, or one that is no regular
// file (a FIFO, a device), is refused with a box.
inline constexpr qint64 kMaxImportCfgBytes = qint64(16) << 20;
// Reads the file and writes what it holds. A missing file shows "Import Error!"
// and writes nothing; a failure is reported. True when the import was written.
bool ImportCfg(const QString &path);
} // namespace modCommon
