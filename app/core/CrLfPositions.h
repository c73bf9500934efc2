#pragma once
// Texts of the program count a line break as two characters (CR LF); a
// QTextDocument counts one block separator. CrLfMap turns offsets of the
// CR LF text into document positions and back; every rule that works on
// offsets (colouring, smileys, caret, selections, wrap) goes through it.
//
// The CR is the line break (the block separator) and the LF after it adds
// nothing, as in a rich-text box, which keeps one CR per paragraph and shows
// the LF only in the text it hands out. So an offset between CR and LF lies
// past the break: it maps to the start of the next line. A range that holds
// the CR holds the break; one that starts at the LF starts on the next line.
#include <QList>
#include <QString>

class QTextDocument;

class CrLfMap {
public:
    // `crlfText` is the document's text with each block break written as CR LF.
    explicit CrLfMap(const QString &crlfText);

    // A CR maps to its block separator, the LF after it (and the offset
    // after the LF) to the start of the next line.
    int toDocument(int offset) const;
    // A block separator maps to its CR.
    int toOffset(int documentPosition) const;
    // Length of the CR LF text.
    int length() const { return m_length; }

private:
    QList<int> m_lfOffsets;    // offset of the LF of each pair, ascending
    QList<int> m_separators;   // document position of each pair's separator, ascending
    int m_length = 0;
};

// The document's text as the program's rules read it: block breaks as CR LF,
// every other character (pictures included, one U+FFFC each) as it stands.
QString crLfTextOf(const QTextDocument &doc);

// The same map over a document's plain text, lines separated by "\n".
namespace TextOffsets {

// CR LF offset of a document position.
qsizetype DocToCrLf(const QString &plain, qsizetype docPos);
// Document position of a CR LF offset (see CrLfMap::toDocument).
qsizetype CrLfToDoc(const QString &plain, qsizetype offset);
QString ToCrLf(const QString &plain);
// CR LF, lone CR and LF all become "\n".
QString FromCrLf(const QString &text);

} // namespace TextOffsets
