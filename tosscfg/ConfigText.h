#pragma once
// Small text routines shared by the configuration readers.
//
// Configuration bytes are first taken one character per byte (Latin-1), so
// that a field can be decoded with its own code page once it is cut out: most
// texts are in the ANSI page (Windows-1251), descriptions of some tossers in
// the OEM page (CP866).
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

namespace ConfigText {

// Lines of a text: LF, CR LF and a lone CR each end a line; a final line end
// gives no empty last line.
QStringList splitLines(const QString &text);

// Splits at every single blank: two blanks in a row give an empty token.
QStringList tokens(const QString &line);

// The first token after `from` that is not empty, and its index; nullopt when none.
std::optional<std::pair<qsizetype, QString>> nextToken(const QStringList &toks, qsizetype from);

// Position of an option text (letter case ignored) that starts the line or
// follows a blank; -1 when there is none.
qsizetype findOption(const QString &line, QStringView option);

// Trims blanks (spaces only) at both ends, as the readers' Trim does.
QString trimBlanks(const QString &text);
// Upper case character by character (one character never becomes two, as "ß" would).
QString upperEach(const QString &text);
// Leading blanks and tabs removed.
QString skipIndent(const QString &text);

// One character per byte, and back.
inline QString rawText(const QByteArray &bytes) { return QString::fromLatin1(bytes); }
// A text file's bytes as raw text, without the UTF-8 byte-order mark an editor
// may put at its start.
QString fileText(const QByteArray &bytes);
// A raw field decoded from the ANSI page or from the OEM page.
QString ansi(const QString &raw);
QString oem(const QString &raw);

// What one configuration file may hold.
constexpr qint64 kMaxConfigFileSize = qint64(64) << 20;

// A configured file read whole, opened through the path resolver; nullopt
// when there is no such file. Throws VbError 75 when it exists but cannot be
// read, is no regular file (a FIFO, a device) or holds more than the limit.
std::optional<QByteArray> readConfigFile(const QString &configured);

} // namespace ConfigText
