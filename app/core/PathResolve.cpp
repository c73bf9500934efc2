#include "PathResolve.h"

#include <QDir>
#include <QFileInfo>

QString ResolvePath(const QString &configured)
{
    QString path = configured;
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (path.isEmpty() || QFileInfo::exists(path))
        return path;

    const bool absolute = path.startsWith(QLatin1Char('/'));
    const QStringList parts = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString current = absolute ? QStringLiteral("/") : QString();
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const QString &part = parts[i];
        const QString base = current.isEmpty() ? QStringLiteral(".") : current;
        QString exact = current.isEmpty() ? part : (current.endsWith(QLatin1Char('/')) ? current + part : current + QLatin1Char('/') + part);
        if (part == QLatin1String(".") || part == QLatin1String("..") || QFileInfo::exists(exact)) {
            current = exact;
            continue;
        }
        QString match;
        const QStringList entries = QDir(base).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        for (const QString &e : entries)
            if (e.compare(part, Qt::CaseInsensitive) == 0) {
                match = e;
                break;
            }
        if (match.isEmpty()) {
            // Nothing further can match: keep the rest as written.
            QStringList rest = parts.mid(i);
            QString tail = rest.join(QLatin1Char('/'));
            return current.isEmpty() ? tail : (current.endsWith(QLatin1Char('/')) ? current + tail : current + QLatin1Char('/') + tail);
        }
        current = current.isEmpty() ? match : (current.endsWith(QLatin1Char('/')) ? current + match : current + QLatin1Char('/') + match);
    }
    return current;
}

QString JoinPath(const QString &folder, const QString &name)
{
    if (folder.isEmpty())
        return name;
    if (folder.endsWith(QLatin1Char('/')) || folder.endsWith(QLatin1Char('\\')))
        return folder + name;
    return folder + QLatin1Char('/') + name;
}
