#pragma once
// What the editor reads and changes of the main window: the selected area row,
// the selected message row, and the list, count and bold mark after a save.
#include <QString>

class MessageBase;

class EditorHost {
public:
    virtual ~EditorHost() = default;
    // The area row the editor writes into (the open area's, else the selected
    // row of the area list); false when there is none.
    virtual bool HasSelectedArea() const = 0;
    virtual QString AreaName() const = 0;
    // Key of that row ("r" and the area's number in the echo-area reader).
    virtual QString AreaKey() const = 0;
    // Sub-items of that row: 1 count, 2 description, 3 own address, 4 type code.
    virtual QString AreaSubItem(int i) const = 0;
    // Own address (sub-item 3) of the row named `name`; empty when none.
    virtual QString AkaOfArea(const QString &name) const = 0;
    // Position of the selected message row ("r12r" gives "12"); empty when none.
    virtual QString SelectedMessagePosition() const = 0;
    // A message was written at `position` into the base at `dbName` of a type
    // ("JAM", "MSG", "SQU"): the count of that area's row follows and the row
    // is shown bold; when that area is the one the main window has open, its
    // list gets the row. False when the area is not open there.
    virtual bool MessageWritten(const QString &baseType, const QString &dbName, qint32 position) = 0;
    // Deletes a message of the area the main window has open through its own
    // base object, so that its list follows; false when that area is not open.
    virtual bool DeleteMessage(const QString &baseType, const QString &dbName, qint32 position) = 0;
    // The position that the main window's open base at dbName gives the message
    // of a key (MessageBase::MessageKeyByNum); 0 when that area is not open there
    // or holds no such message.
    virtual qint32 PositionOfMessage(const QString &baseType, const QString &dbName, const QString &key) const
    {
        (void)baseType, (void)dbName, (void)key;
        return 0;
    }
    // The editor deleted a message of the base at `dbName` through its own
    // object: that area's count follows.
    virtual void BaseChanged(const QString &dbName) { (void)dbName; }
};
