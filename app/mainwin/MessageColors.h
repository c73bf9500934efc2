#pragma once
// Program-wide message colours (signed 32-bit BGR, negative = system colour).
// Written only by frmMain::ReadSettings; read by the message lists, the viewer's
// colouring and the editor.
#include "TextColouring.h"

#include <QtGlobal>

extern qint32 ColorModerator, ColorRules, ColorAlienCitat, ColorMainText, ColorBackMessage, ColorMyCitat,
    ColorMyMessages, ColorTagline, ColorTirline, ColorOrigin, ColorBold;

// The colours above as the viewer's colouring takes them.
MessageColours CurrentMessageColours();
