/*
 * Puts a guard before the paste and drop hooks of both text boxes: data that is null or lists no
 * formats stops here, and everything else goes on to the Qt base class, which decides and inserts
 * as usual.
 */
#include "SafeTextEdit.h"

#include <QMimeData>

namespace ui {

bool OffersNothing(const QMimeData *data) { return !data || data->formats().isEmpty(); }

bool SafeTextEdit::canInsertFromMimeData(const QMimeData *source) const
{
    return !OffersNothing(source) && QTextEdit::canInsertFromMimeData(source);
}

void SafeTextEdit::insertFromMimeData(const QMimeData *source)
{
    if (!OffersNothing(source))
        QTextEdit::insertFromMimeData(source);
}

bool SafePlainTextEdit::canInsertFromMimeData(const QMimeData *source) const
{
    return !OffersNothing(source) && QPlainTextEdit::canInsertFromMimeData(source);
}

void SafePlainTextEdit::insertFromMimeData(const QMimeData *source)
{
    if (!OffersNothing(source))
        QPlainTextEdit::insertFromMimeData(source);
}

} // namespace ui
