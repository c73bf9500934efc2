/*
 * Turns configuration bytes into lines, tokens and option positions, and reads a configured file
 * under a size limit. The usual path is readConfigFile, then fileText, then splitLines with tokens
 * or findOption; ansi and oem decode a field only after it has been cut out. The functions share
 * no state, so just that order matters: text decoded too early would lose its Cyrillic letters
 * when toLatin1 runs on it.
 */
#include "ConfigText.h"

#include "CodePage.h"
#include "PathResolve.h"
#include "RegularFile.h"
#include "VbError.h"

#include <QFile>
#include <QFileInfo>
#include <cerrno>

namespace ConfigText {

QStringList splitLines(const QString &text)
{
    QStringList lines;
    qsizetype start = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (c != QLatin1Char('\r') && c != QLatin1Char('\n'))
            continue;
        lines << text.mid(start, i - start);
        // Takes the LF together with its CR, or it would end a second, empty line: "a\r\nb" gives
        // "a" and "b", while "a\n\nb" gives "a", "" and "b".
        if (c == QLatin1Char('\r') && i + 1 < n && text.at(i + 1) == QLatin1Char('\n'))
            ++i;
        start = i + 1;
    }
    if (start < n)
        lines << text.mid(start);
    return lines;
}

QStringList tokens(const QString &line) { return line.split(QLatin1Char(' ')); }

std::optional<std::pair<qsizetype, QString>> nextToken(const QStringList &toks, qsizetype from)
{
    for (qsizetype i = from + 1; i < toks.size(); ++i)
        if (!toks.at(i).isEmpty())
            return std::make_pair(i, toks.at(i));
    return std::nullopt;
}

qsizetype findOption(const QString &line, QStringView option)
{
    // A hit inside a word is passed over and the search resumes one character later: for "-b " in
    // "x-b -b Jam" the hit at 1 follows "x", so 4 is returned.
    for (qsizetype at = line.indexOf(option, 0, Qt::CaseInsensitive); at >= 0;
         at = line.indexOf(option, at + 1, Qt::CaseInsensitive))
        if (at == 0 || line.at(at - 1) == QLatin1Char(' '))
            return at;
    return -1;
}

QString trimBlanks(const QString &text)
{
    qsizetype b = 0, e = text.size();
    while (b < e && text.at(b) == QLatin1Char(' '))
        ++b;
    while (e > b && text.at(e - 1) == QLatin1Char(' '))
        --e;
    return text.mid(b, e - b);
}

QString skipIndent(const QString &text)
{
    qsizetype b = 0;
    while (b < text.size() && (text.at(b) == QLatin1Char(' ') || text.at(b) == QLatin1Char('\t')))
        ++b;
    return text.mid(b);
}

QString fileText(const QByteArray &bytes)
{
    // The mark is cut while still bytes; as Latin-1 it would become three characters hiding the
    // keyword of the first line.
    return rawText(bytes.startsWith("\xEF\xBB\xBF") ? bytes.mid(3) : bytes);
}

QString ansi(const QString &raw) { return CodePage::fromCp1251(raw.toLatin1()); }
QString oem(const QString &raw) { return CodePage::fromCp866(raw.toLatin1()); }

std::optional<QByteArray> readConfigFile(const QString &configured)
{
    if (PathTooLong(configured))
        throw VbError(VbErr::PathFileAccess, PathTooLongText(configured));
    const QString path = ResolvePath(configured);
    const QFileInfo info(path);
    if (configured.isEmpty() || !info.exists() || info.isDir())
        return std::nullopt;
    QFile f;
    if (!OpenRegularFile(f, path, QIODevice::ReadOnly)) {
        // errno is read straight after the failed open, before another call can change it.
        if (errno == EINVAL)
            throw VbError(VbErr::PathFileAccess, QStringLiteral("Not a regular file: ") + configured);
        throw VbError(VbErr::PathFileAccess);
    }
    const auto tooLarge = [&configured] {
        return VbError(VbErr::PathFileAccess, QStringLiteral("Configuration file larger than %1 MiB: %2")
                                                  .arg(kMaxConfigFileSize >> 20)
                                                  .arg(configured));
    };
    const qint64 size = f.size();
    // Tested before reading, so an oversized file is never loaded.
    if (size > kMaxConfigFileSize)
        throw tooLarge();
    QByteArray bytes = f.read(size);
    // A file that grows while it is read is read on, up to the limit.
    while (f.error() == QFileDevice::NoError && !f.atEnd()) {
        const QByteArray more = f.read(64 * 1024);
        if (more.isEmpty())
            break;
        bytes += more;
        // Tested after each chunk, so the buffer passes the limit by 64 KiB at most.
        if (bytes.size() > kMaxConfigFileSize)
            throw tooLarge();
    }
    if (f.error() != QFileDevice::NoError)
        throw VbError(VbErr::PathFileAccess);
    return bytes;
}

QString upperEach(const QString &text)
{
    QString out = text;
    for (QChar &c : out)
        c = c.toUpper();
    return out;
}

} // namespace ConfigText
