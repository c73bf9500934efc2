// Paste and drop into the text boxes of the program's windows on the demo
// point: a clipboard no program owns (an empty QMimeData, as X11 hands over)
// inserts nothing and does not crash; a text goes in as before.
#include "DemoProgram.h"
#include "PasteChecks.h"

#include <QClipboard>

namespace {

class DemoPaste : public DemoProgram {};

TEST_F(DemoPaste, EditorMessageTextAndHeaderFields)
{
    openArea(QStringLiteral("RU.LINUX"));
    command("mnuNewMessage");
    ASSERT_TRUE(editor.isVisible());
    // The message text, with the caret where the template put it.
    editor.rtfMessage->setFocus();
    pastecheck::checkBox(editor.rtfMessage, QStringLiteral("rtfMessage"));
    // Every other box of the editor: To, Subject, the address boxes, From.
    EXPECT_GE(pastecheck::checkWindow(&editor), 5);
    editor.settxtChangeFlag(false);
    editor.close();
}

TEST_F(DemoPaste, ViewerAndMainWindowBoxes)
{
    openArea(QStringLiteral("RU.LINUX"));
    showMessage(1, BaseTypeCode::Jam);
    EXPECT_GE(pastecheck::checkWindow(w.get()), 1);
    // The editor in view mode (a double click on the row): its text is read-only.
    w->MailList2_DblClick();
    ASSERT_TRUE(editor.isVisible());
    ASSERT_EQ(editor.EditorMode(), 99);
    EXPECT_GE(pastecheck::checkWindow(&editor), 1);
    editor.close();
}

} // namespace
