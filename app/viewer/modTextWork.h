#pragma once
// Text services of the viewer and the editor: colouring, smileys, the city of
// an address, the word under the pointer or at the caret, the preview colouring.
#include "TextColouring.h"

#include <QList>
#include <QPoint>
#include <QString>
#include <QStringList>

class MessageBase;
class QTextDocument;
class QTextEdit;

namespace modTextWork {

// ---- colouring
// Colours the whole text of the box. With a base, quote lines follow the
// initials of its From and rTo, and "[DEL]" is taken out of both when From
// holds it. The caret stays where it was; nothing enters the undo history and
// the modified flag is kept.
void HingliteText(QTextEdit *box, MessageBase *base, bool smileys, const MessageColours &colours);
// The settings preview: colours[0..6] as BGR numbers (see PlanHighlightLines).
void HighlightLines(QTextEdit *box, const QList<qint32> &colours);

// ---- smileys
// One entry per line of smilez/defsmile.txt; "nothing" alone when there are none.
extern QStringList SmileyTable;
// Refills SmileyTable from `folder`/smilez/defsmile.txt (the program folder by
// default). A file that is there but cannot be read leaves no smileys and is
// reported, each reason once a run.
void LoadSmiles(const QString &folder = QString());

struct SmileyPlacement {
    int offset = 0;   // in the CR LF text
    int length = 0;   // characters the picture takes the place of
    QString picture;  // file path
    bool operator==(const SmileyPlacement &) const = default;
};
// Where the smileys of the table go in a CR LF text, in table order: a blank
// and the smiley become one picture, each repeat of its last character one more.
QList<SmileyPlacement> PlanSmileys(const QString &text, const QStringList &table, const QString &folder = QString());
// Puts the pictures into the document at their offsets (never through the
// clipboard); a picture that cannot be loaded is reported and ends the run,
// the ones planned before it stay. Returns the number inserted.
int ReplaceSmiles(QTextDocument *doc, const QString &folder = QString());

// Largest city or smiley file read; a larger one is refused.
inline constexpr qint64 kMaxTextFileBytes = 8 * 1024 * 1024;

// ---- city of an address
// The city of a FidoNet address from `folder`/city.txt: its own node line
// first, else the first line of its zone and net; "Unknown City" when none.
// The file is read once and again only when it changes; one that is there but
// cannot be read gives no city and is reported, each reason once a run.
QString GetCityByAddress(const QString &address, const QString &folder = QString());
// Times city.txt was read from disk in this run.
int CityFileReads();
// The same over the file's text.
QString CityFromText(const QString &cityText, const QString &address);

// ---- words
// The word around 0-based character index `c` of a CR LF text (LF and blank end a word).
QString WordAroundIndex(const QString &text, int c);
// The word at a caret offset of a CR LF text (only blanks end a word).
QString WordAtCaret(const QString &text, int caret);
// The same over a box: the character under a point of its viewport, or the caret.
QString GetWordAtPoint(QTextEdit *box, const QPoint &viewportPoint);
QString GetWordAtCaret(QTextEdit *box);

// The CR LF offset of the box's caret, and moving the caret to one.
int CaretOffset(QTextEdit *box);
void SetCaretOffset(QTextEdit *box, int offset);

} // namespace modTextWork
