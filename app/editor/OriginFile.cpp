#include "OriginFile.h"

#include "TextFileLines.h"

#include <QRandomGenerator>
#include <QRegularExpression>
#include <cmath>

namespace Origins {

std::optional<QStringList> ReadOrigins(const QString &programDir)
{
    const std::optional<QStringList> lines = ReadTextFileLines(programDir + QStringLiteral("/Origin.txt"));
    if (!lines)
        return std::nullopt;
    QStringList origins;
    for (const QString &l : *lines)
        if (!l.trimmed().isEmpty())
            origins << l;
    return origins;
}

QString PickOrigin(const QStringList &origins, const std::function<double()> &random)
{
    if (origins.isEmpty())
        return kFallbackOrigin;
    double r = random ? random() : QRandomGenerator::global()->generateDouble();
    if (!(r >= 0.0))
        r = 0.0;
    if (r >= 1.0)
        r = std::nextafter(1.0, 0.0);
    // nearbyint rounds half to even in the default rounding mode.
    const auto k = qsizetype(std::nearbyint(r * double(origins.size() - 1)));
    return origins.at(qBound<qsizetype>(0, k, origins.size() - 1));
}

QString OriginText(const QString &programDir, const std::function<double()> &random)
{
    return PickOrigin(ReadOrigins(programDir).value_or(QStringList()), random);
}

QString OriginLine(const QString &origin, const QString &address)
{
    const QString head = QStringLiteral(" * Origin: ");
    const QString tail = QStringLiteral(" (") + address + QLatin1Char(')');
    const qsizetype over = head.size() + origin.size() + tail.size() - kMaxOriginLine;
    return head + (over > 0 ? origin.left(std::max<qsizetype>(0, origin.size() - over)) : origin) + tail;
}

QString ReplaceOrigin(const QString &messageText, const QString &newOrigin)
{
    static const QRegularExpression originLine(QStringLiteral("^ \\* Origin:[^\\r\\n]* \\(([^()\\r\\n]*)\\)[ \\t]*(?=\\r?$)"),
                                               QRegularExpression::MultilineOption);
    QRegularExpressionMatch last;
    for (auto it = originLine.globalMatch(messageText); it.hasNext();)
        last = it.next();
    if (!last.hasMatch())
        return messageText;
    QString text = messageText;
    return text.replace(last.capturedStart(), last.capturedLength(), OriginLine(newOrigin, last.captured(1)));
}

} // namespace Origins
