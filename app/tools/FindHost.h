#pragma once
// What the search window needs of the main window, the viewer, the editor and
// the echo-area reader. The program hands it the main window's side; tests a fake.
#include <QList>
#include <QString>
#include <QStringList>
#include <memory>

class MessageBase;

class FindHost {
public:
    virtual ~FindHost() = default;

    // The main window's area list: every row's text in list order; the text
    // of the row of the area the lists show, else of the highlighted row (empty: none).
    virtual QStringList AreaNames() const = 0;
    virtual QString SelectedAreaName() const = 0;
    // The netmail folders (*.MSG) of the area list, in list order: row text and folder.
    struct NetmailFolder {
        QString name, folder;
    };
    virtual QList<NetmailFolder> NetmailFolders() const = 0;

    // The viewer's selection and its find (case ignored; 0-based position or -1).
    virtual qint32 ViewerSelStart() const = 0;
    virtual qint32 ViewerSelLength() const = 0;
    virtual QString ViewerSelText() const = 0;
    virtual qint32 ViewerFind(const QString &text, qint32 start) = 0;

    // Selects the first area row whose text is `name` and opens the area as a
    // left click on the list does; false when no row has that text.
    virtual bool OpenArea(const QString &name) = 0;
    // Whether the first area row whose text is `name` is the area the lists
    // show now (opened, and no opening under way).
    virtual bool IsOpenArea(const QString &name) const = 0;
    // Selects and shows the message at `position` of the open area in the list
    // `listKind` names ("ListView" flat, "TreeView" reply tree); false when no row has it.
    virtual bool ShowMessageAt(const QString &listKind, qint32 position) = 0;
    // The position of the open area's table that holds the message of a key
    // (MessageBase::MessageKeyByNum); 0 when none does.
    virtual qint32 OpenAreaPositionOfKey(const QString &key) const = 0;
    // Reads the open area's base again, as after another program wrote into
    // it: the lists get rows for the messages it gained. May yield.
    virtual void ReadOpenAreaAgain() = 0;
    // Shows the message in the editor window in view mode with the first
    // occurrence of `text` bold; the editor takes the base.
    virtual void ViewMessage(std::unique_ptr<MessageBase> base, qint32 position, const QString &text) = 0;

    // The echo-area reader: areas 1 to EchosCount.
    virtual qint32 EchosCount() const = 0;
    virtual QString GetEchoNameByNum(qint32 number) const = 0;
    virtual QString GetEchoFileByNum(qint32 number) const = 0;
    virtual qint32 GetEchoTypeByNum(qint32 number) const = 0;
    virtual qint32 GetEchoNumByName(const QString &name) const = 0;
};
