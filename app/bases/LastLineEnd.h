#pragma once
// The text a writer stores: its last line ends with CR, so that a tosser that
// appends SEEN-BY and PATH lines starts them on a line of their own. A text
// that ends with CR is kept; a closing CR LF becomes CR; an empty text stays
// empty (it has no line to end).
#include <QString>

inline QString WithLastLineEnd(const QString &text)
{
    if (text.isEmpty() || text.endsWith(QLatin1Char('\r')))
        return text;
    if (text.endsWith(QLatin1String("\r\n")))
        return text.left(text.size() - 1);
    return text + QLatin1Char('\r');
}
