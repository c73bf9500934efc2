/*
 * Converts between a QFont and a text such as "Arial - Bold - 8pt". Parse splits the text into
 * Attributes, Apply lays those on a base font, and ToQFont does the same after clearing bold and
 * italic; ToText goes the other way.
 */
#include "FontText.h"

#include <QStringList>
#include <algorithm>
#include <cmath>

namespace FontText {

namespace {
const QString kSeparator = QStringLiteral(" - ");
// The largest font size the font dialog and the stored texts take, in points.
constexpr double kMaxPointSize = 2160;
} // namespace

void SetFace(QFont &f, const QString &face)
{
    // The order of the tests matters: "mono" is tried before "serif", and "MS Sans Serif" contains
    // "serif" but is kept out of that branch by its "sans".
    const QString lower = face.toLower();
    if (lower == QLatin1String("terminal") || lower.startsWith(QLatin1String("courier"))
        || lower.contains(QLatin1String("mono"))) {
        // Terminal is the OEM font: monospaced, with the box-drawing characters.
        f.setFamilies({face, QStringLiteral("DejaVu Sans Mono")});
        f.setStyleHint(QFont::TypeWriter);
    } else if (lower.startsWith(QLatin1String("times"))
               || (lower.contains(QLatin1String("serif")) && !lower.contains(QLatin1String("sans")))) {
        f.setFamilies({face, QStringLiteral("DejaVu Serif")});
        f.setStyleHint(QFont::Serif);
    } else {
        f.setFamilies({face, QStringLiteral("DejaVu Sans")});
        f.setStyleHint(QFont::SansSerif);
    }
}

QString StyleText(bool bold, bool italic)
{
    if (bold && italic)
        return QStringLiteral("Bold Italic");
    if (bold)
        return QStringLiteral("Bold");
    if (italic)
        return QStringLiteral("Italic");
    return QStringLiteral("Regular");
}

QString ToText(const QString &face, bool bold, bool italic, double pointSize)
{
    // Casting NaN or an out-of-range double to qint64 is undefined, so the value is bounded first;
    // 8.75 becomes 8, a non-finite size 0.
    const double whole = std::isfinite(pointSize) ? std::floor(std::clamp(pointSize, -kMaxPointSize, kMaxPointSize)) : 0;
    return face + kSeparator + StyleText(bold, italic) + kSeparator + QString::number(qint64(whole)) +
           QStringLiteral("pt");
}

QString ToText(const QFont &font)
{
    return ToText(font.family(), font.bold(), font.italic(), font.pointSizeF());
}

Attributes Parse(const QString &text)
{
    Attributes a;
    const QStringList parts = text.split(kSeparator);
    a.parts = int(parts.size());
    a.face = parts.value(0);
    if (parts.size() < 2)
        return a;
    const QString &style = parts[1];
    // A space is enough to mean the two-word style "Bold Italic"; the words are not compared.
    if (style.contains(QLatin1Char(' '))) {
        a.bold = a.italic = true;
    } else {
        a.bold = style.contains(QLatin1String("bold"), Qt::CaseInsensitive);
        a.italic = style.contains(QLatin1String("italic"), Qt::CaseInsensitive);
    }
    a.hasStyle = true;
    if (parts.size() < 3)
        return a;
    const QString &size = parts[2];
    // With two characters or fewer nothing would remain once the unit is cut off.
    if (size.size() < 3)
        return a;
    bool ok = false;
    // The last two characters are dropped unread: "10.5 pt" leaves "10.5 ", which trims to 10.5.
    const double points = size.left(size.size() - 2).trimmed().toDouble(&ok);
    // "nan", "inf" and sizes no font takes are no size; converting them later is undefined.
    if (!ok || !std::isfinite(points) || std::abs(points) > kMaxPointSize)
        return a;
    a.pointSize = points;
    a.sizeIsNumber = true;
    // Zero or a negative size stays readable in pointSize, but hasSize and ok remain false, so
    // Apply keeps the base font's size.
    if (!(points > 0))
        return a;
    a.hasSize = true;
    a.ok = true;
    return a;
}

QFont Apply(const QFont &base, const QString &text, bool *ok)
{
    const Attributes a = Parse(text);
    QFont f = base;
    if (!a.face.isEmpty())
        SetFace(f, a.face);
    if (a.hasStyle) {
        if (a.bold)
            f.setBold(true);
        if (a.italic)
            f.setItalic(true);
    }
    if (a.hasSize)
        f.setPointSizeF(a.pointSize);
    if (ok)
        *ok = a.ok;
    return f;
}

QFont ToQFont(const QString &text, const QFont &base)
{
    QFont f = base;
    // Apply can only switch these on, so a bold base would otherwise stay bold under a "Regular"
    // text.
    f.setBold(false);
    f.setItalic(false);
    return Apply(f, text);
}

} // namespace FontText
