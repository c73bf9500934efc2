/*
 * Translates positions between a text with CR LF line breaks and a document that counts each break
 * once. The CrLfMap constructor scans the text once and fills two parallel ascending lists; each
 * lookup then binary-searches one list and shifts by the number of pairs found before the
 * position. The TextOffsets functions build a fresh map on every call.
 */
#include "CrLfPositions.h"

#include <QTextDocument>
#include <algorithm>

CrLfMap::CrLfMap(const QString &crlfText) : m_length(int(crlfText.size()))
{
    for (int i = 0; i + 1 < crlfText.size(); ++i) {
        if (crlfText.at(i) == u'\r' && crlfText.at(i + 1) == u'\n') {
            // Earlier pairs have each added one character, hence the subtraction: "a\r\nb\r\nc"
            // gives separators 1 and 3 and LF offsets 2 and 5.
            m_separators.append(i - int(m_lfOffsets.size()));
            m_lfOffsets.append(i + 1);
            ++i;
        }
    }
}

int CrLfMap::toDocument(int offset) const
{
    // Each LF before the offset is one character fewer in the document.
    const auto before = std::lower_bound(m_lfOffsets.cbegin(), m_lfOffsets.cend(), offset) - m_lfOffsets.cbegin();
    return offset - int(before);
}

int CrLfMap::toOffset(int documentPosition) const
{
    const auto before =
        std::lower_bound(m_separators.cbegin(), m_separators.cend(), documentPosition) - m_separators.cbegin();
    return documentPosition + int(before);
}

QString crLfTextOf(const QTextDocument &doc)
{
    QString raw = doc.toRawText();
    // Separators of blocks and of table cells all read as line breaks.
    raw.replace(QChar::ParagraphSeparator, QStringLiteral("\r\n"));
    return raw;
}

namespace TextOffsets {

qsizetype DocToCrLf(const QString &plain, qsizetype docPos)
{
    docPos = std::clamp<qsizetype>(docPos, 0, plain.size());
    return CrLfMap(ToCrLf(plain)).toOffset(int(docPos));
}

qsizetype CrLfToDoc(const QString &plain, qsizetype offset)
{
    const QString text = ToCrLf(plain);
    // The map itself checks no bounds, so the offset is limited to the text here.
    offset = std::clamp<qsizetype>(offset, 0, text.size());
    return CrLfMap(text).toDocument(int(offset));
}

QString ToCrLf(const QString &plain)
{
    QString t = plain;
    return t.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
}

QString FromCrLf(const QString &text)
{
    QString t = text;
    return t.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
}

} // namespace TextOffsets
