#pragma once
// What the template, quoting and footer routines read of the editor: the
// message worked on, the editor's boxes and the area selected in the main
// window. The editor window fills it before it builds a message.
#include <QString>
#include <functional>

class MessageBase;

namespace EditorModes {
constexpr qint32 NewMessage = 0, Reply = 1, ReplyToAddressee = 2, ReplyNoQuote = 3, ReplyInOtherArea = 4, Forward = 5,
                 Change = 8, FromAddressBook = 9, View = 99;
}

struct TemplateContext {
    qint32 EditorMode = EditorModes::NewMessage;
    MessageBase *EditorBase = nullptr; // not owned; may be null
    qint32 EditorMsgNum = 0;

    // Texts of the editor's boxes.
    QString txtFrom, txtTo, txtSubj, cboAddress;

    // The row selected in the main window's area list: its text and its key
    // ("r" and the area's number in the echo-area reader).
    QString echoName, echoKey;
    // GetEchoDescriptionByNum of the echo-area reader; when empty, the
    // program's reader (modCommon::EchoReader) is asked late-bound.
    std::function<QString(qint32)> echoDescription;

    // Folder of vlr.tpl and Origin.txt (the program folder).
    QString programDir;
    // A number in [0, 1) for the origin pick; the system's generator when empty.
    std::function<double()> random;
};
