#pragma once
// Showing one message of the open area in the viewer pane. The main window
// hands over its state through ShowMailContext; everything else happens here.
#include "TextColouring.h"

#include <QImage>
#include <QString>
#include <functional>

class MailViewerPane;
class MessageBase;
class QTextEdit;

struct ShowMailContext {
    // The view toggles of the message context menu.
    bool showKludges = false;
    bool dump = false;
    bool terminalFont = false;
    MessageColours colours;

    // The main window's settings read again (colours, fonts, list mode).
    std::function<void()> readSettings;
    // The base object of a type code, created on first use; null for other codes.
    std::function<MessageBase *(qint32 typeCode)> baseForType;
    // Type code of the area whose dump is shown.
    std::function<qint32()> dumpTypeCode;
    // Hands a message to the editor window (view mode 99).
    std::function<void(MessageBase *base, qint32 position, qint32 mode)> viewMail;
    // UU routines: the first UU picture of a text, and whether a text holds a UU
    // file (its name into `fileName`). Unset: no picture, no decode button.
    std::function<QImage(const QString &text)> decodePicture;
    std::function<bool(const QString &text, QString &fileName)> checkDataUUE;
    // Folder of city.txt (the program folder when empty).
    QString programFolder;
    // The yield to the message loop after the message is shown; unset: processEvents.
    std::function<void()> yield;
};

namespace ViewerShow {

// Shows message `position` of the area of `typeCode`; `currentMsgNum` is what
// the last-read store and the editor get. Position 0 empties the pane and stores nothing.
void ShowMail(MailViewerPane &pane, qint32 position, qint32 openInEditor, qint32 typeCode, qint32 currentMsgNum,
              const ShowMailContext &ctx);

// Puts a picture in place of the UU block of the box's text (from its begin
// line to its end line; the end line's line end stays).
// False when the text has no such block.
bool ReplaceUuBlockByPicture(QTextEdit *box, const QImage &picture);

} // namespace ViewerShow
