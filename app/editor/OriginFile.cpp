/*
 * Reads the user's origin texts, draws one of them, builds an origin line and swaps the text
 * inside a line already in a message. OriginText chains ReadOrigins into PickOrigin, so an
 * unreadable list and an empty one both end in the fallback text. OriginLine and ReplaceOrigin
 * share the 79-character limit and shorten the origin text, not the address.
 */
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
    // The negated test also catches NaN, for which r < 0.0 would be false.
    if (!(r >= 0.0))
        r = 0.0;
    if (r >= 1.0)
        r = std::nextafter(1.0, 0.0);
    // nearbyint rounds half to even in the default rounding mode.
    const auto k = qsizetype(std::nearbyint(r * double(origins.size() - 1)));
    // With three texts, r = 0.25 gives 0.5 and picks index 0, while r = 0.75 gives 1.5 and picks
    // index 2.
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
    // Head and tail are kept whole: with a 10-character address they take 11 and 13 characters, so
    // a text of 60 is cut to its first 55.
    const qsizetype over = head.size() + origin.size() + tail.size() - kMaxOriginLine;
    return head + (over > 0 ? origin.left(std::max<qsizetype>(0, origin.size() - over)) : origin) + tail;
}

QString ReplaceOrigin(const QString &messageText, const QString &newOrigin)
{
    static const QRegularExpression originLine(
        QStringLiteral("\\s* Origin:([^\\n]*?)\\s\\((\\d+:\\d+/\\d+\\.{0,1}\\d*)"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::MultilineOption);
    QRegularExpressionMatch last;
    // Runs through all matches, since only the last origin line is to change.
    for (auto it = originLine.globalMatch(messageText); it.hasNext();)
        last = it.next();
    if (!last.hasMatch() || last.capturedLength(1) == 0)
        return messageText;
    QString text = messageText;
    QString origin = QLatin1Char(' ') + newOrigin + QLatin1Char(' ');
    // The whole line: from its start to its line end.
    const qsizetype lineStart = text.lastIndexOf(QLatin1Char('\n'), last.capturedStart(1)) + 1;
    qsizetype lineEnd = text.indexOf(QLatin1Char('\n'), last.capturedEnd(1));
    if (lineEnd < 0)
        lineEnd = text.size();
    // A CR before the line feed belongs to the line end and must not count towards the 79
    // characters.
    if (lineEnd > lineStart && text.at(lineEnd - 1) == QLatin1Char('\r'))
        --lineEnd;
    const qsizetype over = (lineEnd - lineStart) - last.capturedLength(1) + origin.size() - kMaxOriginLine;
    if (over > 0)
        origin = QLatin1Char(' ') + newOrigin.left(std::max<qsizetype>(0, newOrigin.size() - over)) + QLatin1Char(' ');
    return text.replace(last.capturedStart(1), last.capturedLength(1), origin);
}

} // namespace Origins
