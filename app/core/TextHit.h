#pragma once
// Which character of a text box lies under a point of its viewport.
#include <QPoint>

class QTextEdit;

// Document position of the character under the point; -1 off the text, beside
// a line's end, or on a blank.
int CharacterUnderPoint(const QTextEdit *box, const QPoint &viewportPoint);
