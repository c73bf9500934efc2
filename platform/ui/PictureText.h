#pragma once
// A text box whose pictures stand for text of their own (a smiley shown in
// place of its characters) is read by a screen reader with that text where
// each picture is, not with the object replacement character Qt reads: a
// picture's alternative text (QTextFormat::ImageAltText) is its text; one
// without stays U+FFFC. Offsets, the caret and the selection a reader uses
// count in that text, and are mapped to the document and back.
#include <QString>

class QTextDocument;
class QTextEdit;

namespace ui {

// Called once for a box, right after it is made: Qt keeps the first interface
// it made for an object, and a name or a text set makes one.
void ReadPicturesAsText(QTextEdit *box);

// The document's text as a reader gets it: paragraphs end in '\n', pictures
// with a text of their own read as that text.
QString SpokenText(const QTextDocument &doc);

} // namespace ui
