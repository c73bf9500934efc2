#pragma once
// The ten message colours of a colour scheme and their stored text.
#include <QString>
#include <array>

// Positions in a stored scheme text.
enum ShemeColour : int {
    AlienCitat = 0,
    BackMessage,
    MainText,
    Moderator,
    MyCitat,
    Rules,
    Tagline,
    Tirline,
    Origin,
    MyMsgs,
    ShemeColourCount
};

// Colours as stored numbers (BGR, negative for system colours), by ShemeColour.
using ColorShemeRecord = std::array<qint32, ShemeColourCount>;

namespace ColorSheme {

// The default scheme "Golded".
ColorShemeRecord DefaultRecord();
// What the colour buttons hold before a scheme is applied to them.
ColorShemeRecord ButtonsBeforeScheme();

// A stored text: blank-separated numbers. A text of other than ten parts is cut
// or padded to ten and the tenth becomes 0x80000002. Throws VbError for a part
// that is no number (so also for fewer than nine numbers).
ColorShemeRecord Parse(const QString &text);
// The ten numbers in decimal, joined by single blanks.
QString Format(const ColorShemeRecord &record);

// Key of section Options that each colour is written to, and the order of those writes.
QString ColourKey(ShemeColour c);
extern const std::array<ShemeColour, ShemeColourCount> kKeyWriteOrder;

} // namespace ColorSheme
