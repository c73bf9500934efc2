// The editor's caret and the viewer's text map take one answer at an offset
// between CR and LF: the start of the next line.
#include "CrLfPositions.h"
#include "frmMailEditor.h"

#include <QTextEdit>
#include <QTextDocument>
#include <gtest/gtest.h>

TEST(CrLfCallers, EditorCaretAndViewerMapAgreeBetweenCrAndLf)
{
    const QString text = QStringLiteral("Hello\r\n\r\n\r\nBody");
    frmMailEditor editor;
    editor.rtfMessage->setPlainText(TextOffsets::FromCrLf(text));
    QTextDocument viewer;
    viewer.setPlainText(TextOffsets::FromCrLf(text));
    const CrLfMap map(crLfTextOf(viewer));
    for (int offset = 0; offset <= text.size(); ++offset) {
        SCOPED_TRACE(offset);
        editor.setCaretOffset(offset);
        EXPECT_EQ(editor.rtfMessage->textCursor().position(), map.toDocument(offset));
    }
    // Offset 8 lies between the CR and the LF of the second line break: the caret
    // goes to the third line, and reads back as that line's first offset.
    editor.setCaretOffset(8);
    EXPECT_EQ(editor.rtfMessage->textCursor().blockNumber(), 2);
    EXPECT_EQ(editor.CaretOffset(), 9);
}
