#include "ViewMail.h"

#include "BaseBusy.h"
#include "MessageBase.h"
#include "VbError.h"
#include "frmMailEditor.h"
#include "modErrors.h"

#include <QPointer>

namespace modCommon {

qint32 EditorMode = 0;
MessageBase *EditorBase = nullptr;
qint32 EditorMsgNum = 0;

namespace {
QPointer<frmMailEditor> g_editor;
}

frmMailEditor *EditorWindow() { return g_editor.data(); }
void setEditorWindow(frmMailEditor *editor) { g_editor = editor; }

void ViewMail(MessageBase *base, qint32 position, qint32 mode)
{
    // A base another program keeps locked is told of in one box, at the end.
    const BaseBusy::Command busy;
    try {
        EditorBase = base;
        EditorMsgNum = position;
        EditorMode = mode;
        if (!base || !g_editor)
            throw VbError(VbErr::ObjectNotSet);
        if (base->DBName().isEmpty())
            return;
        // The sender of the message becomes the default addressee address.
        base->setrToAddr(base->FromAddr());
        g_editor->Open(base, position, mode);
    } catch (const VbError &e) {
        modErrors::ReportError(e.number, e.description, QStringLiteral("modCommon::ViewMail"));
    }
}

} // namespace modCommon
