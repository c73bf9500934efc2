/*
 * Holds the message colours as program-wide variables and copies those the viewer's colouring
 * needs into one struct. The copy does not follow later changes, so it has to be fetched again
 * after the settings are read.
 */
#include "MessageColors.h"

// The defaults of the settings, until ReadSettings runs.
qint32 ColorModerator = 65280, ColorRules = 0x40FF00, ColorAlienCitat = 65535, ColorMainText = 12632256,
       ColorBackMessage = 0, ColorMyCitat = 16777215, ColorMyMessages = qint32(0x80000002), ColorTagline = 16777215,
       ColorTirline = 255, ColorOrigin = 16777215, ColorBold = 16777215;

MessageColours CurrentMessageColours()
{
    MessageColours c;
    c.MainText = ColorMainText;
    c.BackMessage = ColorBackMessage;
    c.Origin = ColorOrigin;
    c.Tirline = ColorTirline;
    c.Tagline = ColorTagline;
    c.Bold = ColorBold;
    c.AlienCitat = ColorAlienCitat;
    c.MyCitat = ColorMyCitat;
    return c;
}
