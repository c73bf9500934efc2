/*
 * Splits a text into lines and reads a whole CP866 file of limited size into such lines.
 */
#include "TextFileLines.h"

#include "CodePage.h"
#include "PathResolve.h"
#include "RegularFile.h"

#include <QFile>
#include <QFileInfo>

QStringList SplitTextLines(const QString &text)
{
    QStringList lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c != QLatin1Char('\r') && c != QLatin1Char('\n'))
            continue;
        lines << text.mid(start, i - start);
        // CR LF is one line end; without the skip its LF would add an empty line.
        if (c == QLatin1Char('\r') && i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n'))
            ++i;
        start = i + 1;
    }
    // A last line without a line end still counts, and an empty text gives no lines.
    if (start < text.size())
        lines << text.mid(start);
    return lines;
}

std::optional<QStringList> ReadTextFileLines(const QString &path)
{
    const QString resolved = ResolvePath(path);
    if (QFileInfo(resolved).isDir())
        return std::nullopt;
    // A FIFO or a device in the file's place reads as no file.
    QFile f;
    if (!OpenBoundedFile(f, resolved, QIODevice::ReadOnly, kMaxTextFileBytes))
        return std::nullopt;
    const QByteArray bytes = f.readAll();
    // readAll returns what it got even after a failure, so only the error state tells a partial
    // read.
    if (f.error() != QFileDevice::NoError)
        return std::nullopt;
    return SplitTextLines(CodePage::fromCp866(bytes));
}
