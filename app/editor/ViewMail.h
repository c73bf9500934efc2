#pragma once
// The hand-off of a message to the editor window, and the one editor window.
#include <QtGlobal>

class MessageBase;
class frmMailEditor;

namespace modCommon {

// The current message context: what the last hand-off named.
extern qint32 EditorMode;
extern MessageBase *EditorBase; // not owned
extern qint32 EditorMsgNum;

// Stores the context and opens the editor for it (99: view only); an open
// editor is only brought forward and keeps what it was opened for.
void ViewMail(MessageBase *base, qint32 position, qint32 mode);

// The program's editor window (not owned); null until set.
frmMailEditor *EditorWindow();
void setEditorWindow(frmMailEditor *editor);

} // namespace modCommon
