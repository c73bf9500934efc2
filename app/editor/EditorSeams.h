#pragma once
// Routines of other windows that the editor calls; each is set where that
// window is built. Empty: the editor goes on without it.
#include <QString>
#include <functional>

class MessageBase;
class QTextEdit;
class QWidget;

namespace EditorSeams {
// Colours the whole text of a box (the viewer's colouring): base may be null,
// smileys puts the smiley pictures in.
inline std::function<void(QTextEdit *box, MessageBase *base, bool smileys)> HingliteText;
// The city of a FidoNet address ("" when unknown).
inline std::function<QString(const QString &address)> GetCityByAddress;
// A file the user picks, UU-encoded as one section (empty when cancelled).
inline std::function<QString(QWidget *owner)> EncodeFileToOneSectionUUE;
// Reads the smiley table that the colouring puts pictures by.
inline std::function<void()> LoadSmiles;
} // namespace EditorSeams
