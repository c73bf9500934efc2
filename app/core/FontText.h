#pragma once
// The font text of section Fonts: face name, " - ", style, " - ", whole points
// and "pt" ("Arial - Bold Italic - 8pt"). Read by the main window and the
// settings window alike.
#include <QFont>
#include <QString>

namespace FontText {

// "Regular", "Bold", "Italic" or "Bold Italic".
QString StyleText(bool bold, bool italic);
// The text of a font; the size is rounded down to whole points.
QString ToText(const QString &face, bool bold, bool italic, double pointSize);
QString ToText(const QFont &font);

// What a font text names, read step by step: the face, then the style, then the
// size. A step that fails ends the reading; the steps before it stand.
struct Attributes {
    QString face;
    bool bold = false;
    bool italic = false;
    double pointSize = 0;      // the size part as a number, whatever its sign
    int parts = 0;             // parts between the " - " separators
    bool hasStyle = false;
    bool sizeIsNumber = false; // the size part (without its last two characters) is a finite number of at most 2160
    bool hasSize = false;      // ... and above zero
    bool ok = false;           // every step read
};
Attributes Parse(const QString &text);

// Sets the face on `font`; Windows face names are kept as written, with a
// fallback face and a style hint so that an absent face gives a font of its kind.
void SetFace(QFont &font, const QString &face);

// The font `base` with what the text names applied: the face, bold and italic
// only ever switched on, the size. With a text that fails part-way the steps
// before the failure are applied.
QFont Apply(const QFont &base, const QString &text, bool *ok = nullptr);

// The font a stored text stands for on this system.
QFont ToQFont(const QString &text, const QFont &base = QFont());

} // namespace FontText
