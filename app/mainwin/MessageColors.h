#pragma once
// Program-wide message colours (signed 32-bit BGR, negative = system colour).
// Written only by frmMain::ReadSettings; read by the message lists, the viewer's
// colouring and the editor.
#include <QtGlobal>

extern qint32 ColorModerator, ColorRules, ColorAlienCitat, ColorMainText, ColorBackMessage, ColorMyCitat,
    ColorMyMessages, ColorTagline, ColorTirline, ColorOrigin, ColorBold;
