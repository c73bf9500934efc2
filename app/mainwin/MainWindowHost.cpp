/*
 * Gives the editor the open area's details and applies its writes and deletions to the main
 * window. Reads of the area go through areaRow(), while work on messages goes through openBase(),
 * which hands out the main window's base object only if it is the very base the lists show. When
 * the window is gone or nothing fits, the answers are empty, null, false or 0.
 */
#include "MainWindowHost.h"

#include "ListRoles.h"
#include "MessageBase.h"
#include "SettingsKeys.h"
#include "frmMain.h"

int MainWindowHost::areaRow() const
{
    // The message goes to the area the lists show: that area's row names it.
    return m_main ? m_main->OpenAreaRow() : -1;
}

bool MainWindowHost::HasSelectedArea() const { return areaRow() >= 0; }

QString MainWindowHost::AreaName() const
{
    const int r = areaRow();
    return r >= 0 ? m_main->EchoList->areaModel()->row(r).Text : QString();
}

QString MainWindowHost::AreaKey() const
{
    const int r = areaRow();
    return r >= 0 ? m_main->EchoList->areaModel()->row(r).Key : QString();
}

QString MainWindowHost::AreaSubItem(int i) const
{
    const int r = areaRow();
    // Only slots 1 to 4 carry a column; slot 0 exists in the array but is refused like any other
    // index out of range.
    if (r < 0 || i < 1 || i > 4)
        return QString();
    return m_main->EchoList->areaModel()->row(r).SubItems[i];
}

QString MainWindowHost::AkaOfArea(const QString &name) const
{
    if (!m_main)
        return QString();
    const AreaListModel *m = m_main->EchoList->areaModel();
    for (int r = 0; r < m->size(); ++r)
        if (m->row(r).Text == name)
            return m->row(r).SubItems[3];
    return QString();
}

QString MainWindowHost::SelectedMessagePosition() const
{
    if (!m_main)
        return QString();
    const QString mode = Settings::Get(Settings::MailListView);
    // The setting decides which of the two lists is asked. Any other value leaves no list and so
    // no position.
    const QTreeView *v = mode == QLatin1String("TreeView")   ? m_main->MailList
                         : mode == QLatin1String("ListView") ? m_main->MailList2
                                                             : nullptr;
    if (!v)
        return QString();
    const QString tag = v->currentIndex().data(ListRoles::Tag).toString();
    // Takes the letter off both ends: "r17r" has 4 characters, so mid(1, 2) gives "17". With no
    // current row the tag is empty and so is the result.
    return tag.size() >= 2 ? tag.mid(1, tag.size() - 2) : QString();
}

// Returns null and leaves *typeCode untouched unless type, base name and open area all agree.
MessageBase *MainWindowHost::openBase(const QString &baseType, const QString &dbName, qint32 *typeCode) const
{
    if (!m_main)
        return nullptr;
    // Code 0 stands for a type name that is not known.
    const qint32 code = BaseTypeCode::of(baseType);
    MessageBase *b = code ? m_main->baseObjectIfAny(code) : nullptr;
    // The area the lists show must be the one written to: its rows belong to it.
    if (!b || b->DBName() != dbName || m_main->OpenAreaType() != code)
        return nullptr;
    *typeCode = code;
    return b;
}

bool MainWindowHost::MessageWritten(const QString &baseType, const QString &dbName, qint32 position)
{
    (void)position; // the main window's object, opened again, says where the new messages are
    if (!m_main)
        return false;
    qint32 code = 0;
    // Asked before BaseChanged, so the answer describes the base as it was when the message was
    // written. BaseChanged itself runs whether or not that base is open.
    const bool open = openBase(baseType, dbName, &code) != nullptr;
    m_main->BaseChanged(dbName);
    return open;
}

void MainWindowHost::BaseChanged(const QString &dbName)
{
    if (m_main)
        m_main->BaseChanged(dbName);
}

bool MainWindowHost::DeleteMessage(const QString &baseType, const QString &dbName, qint32 position)
{
    qint32 code = 0;
    MessageBase *b = openBase(baseType, dbName, &code);
    if (!b)
        return false;
    // Has to be read before the deletion, which can alter it; MessageDeleted is given the earlier
    // count.
    const qint32 before = b->MessageCount();
    b->DeleteMessageByNum(position);
    m_main->MessageDeleted(code, position, before);
    return true;
}

qint32 MainWindowHost::PositionOfMessage(const QString &baseType, const QString &dbName, const QString &key) const
{
    qint32 code = 0;
    const MessageBase *b = openBase(baseType, dbName, &code);
    return b ? b->PositionOfKey(key) : 0;
}
