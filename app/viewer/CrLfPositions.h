#pragma once
// Texts of the program count a line break as two characters (CR LF); a
// QTextDocument counts one block separator. CrLfMap turns offsets of the
// CR LF text into document positions and back; every rule that works on
// offsets (colouring, smileys, caret, wrap) goes through it.
#include <QList>
#include <QString>

class QTextDocument;

class CrLfMap {
public:
    // `crlfText` is the document's text with each block break written as CR LF.
    explicit CrLfMap(const QString &crlfText);

    // A CR maps to its block separator, the LF after it to the start of the next line.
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
