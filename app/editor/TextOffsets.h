#pragma once
// The window's texts count positions with CR LF as two characters; a text
// document has one character per line break. These map one onto the other,
// over the document's plain text (lines separated by "\n").
#include <QString>
#include <algorithm>

namespace TextOffsets {

// CR LF offset of a document position.
inline qsizetype DocToCrLf(const QString &plain, qsizetype docPos)
{
    docPos = std::clamp<qsizetype>(docPos, 0, plain.size());
    return docPos + QStringView(plain).left(docPos).count(QLatin1Char('\n'));
}

// Document position of a CR LF offset; an offset between CR and LF maps to the line's end.
inline qsizetype CrLfToDoc(const QString &plain, qsizetype offset)
{
    qsizetype off = 0;
    for (qsizetype i = 0; i < plain.size(); ++i) {
        const qsizetype width = plain.at(i) == QLatin1Char('\n') ? 2 : 1;
        if (off + width > offset)
            return i;
        off += width;
    }
    return plain.size();
}

inline QString ToCrLf(const QString &plain)
{
    QString t = plain;
    return t.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
}

// CR LF, lone CR and LF all become "\n".
inline QString FromCrLf(const QString &text)
{
    QString t = text;
    return t.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
}

} // namespace TextOffsets
