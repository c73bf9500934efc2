/*
 * Maps a viewport point to a character position by adding the scroll offsets and hit-testing the
 * document layout exactly.
 */
#include "TextHit.h"

#include <QAbstractTextDocumentLayout>
#include <QScrollBar>
#include <QTextDocument>
#include <QTextEdit>

int CharacterUnderPoint(const QTextEdit *box, const QPoint &viewportPoint)
{
    const QPoint docPoint =
        viewportPoint + QPoint(box->horizontalScrollBar()->value(), box->verticalScrollBar()->value());
    const QTextDocument *doc = box->document();
    const int pos = doc->documentLayout()->hitTest(docPoint, Qt::ExactHit);
    // The last position is the document's closing paragraph separator, which is no character to
    // point at.
    if (pos < 0 || pos >= doc->characterCount() - 1)
        return -1;
    const QChar c = doc->characterAt(pos);
    if (c.isSpace() || c == QChar::ParagraphSeparator || c == QChar::LineSeparator)
        return -1;
    return pos;
}
