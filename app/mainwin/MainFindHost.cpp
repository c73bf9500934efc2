/*
 * Answers the search window's questions from the main window's live widgets and carries out its
 * commands on them. Area lookups walk the area list's model comparing row texts, viewer calls work
 * on MailViewer's text cursor, and numbered echo areas come straight from EchoReaderAreas. The
 * window sits in a QPointer that turns null when it is destroyed, so code that uses it tests it
 * first. Calls that open or show something go through running(), which also turns them away once
 * the window has unloaded.
 */
#include "MainFindHost.h"

#include "EchoReaderAreas.h"
#include "MessageBase.h"
#include "OpenArea.h"
#include "frmMain.h"

#include <QTextCursor>
#include <QTextDocument>

MainFindHost::MainFindHost(frmMain *window) : m_window(window) {}
MainFindHost::~MainFindHost() = default;

QStringList MainFindHost::AreaNames() const
{
    QStringList names;
    if (!m_window)
        return names;
    const AreaListModel *m = m_window->EchoList->areaModel();
    for (int r = 0; r < m->size(); ++r)
        names << m->row(r).Text;
    return names;
}

QString MainFindHost::SelectedAreaName() const
{
    if (!m_window)
        return QString();
    // The open area, also when the highlight was moved on without opening another.
    const int r = m_window->OpenAreaRow();
    return r < 0 ? QString() : m_window->EchoList->areaModel()->row(r).Text;
}

QList<FindHost::NetmailFolder> MainFindHost::NetmailFolders() const
{
    QList<NetmailFolder> folders;
    if (!m_window)
        return folders;
    const AreaListModel *m = m_window->EchoList->areaModel();
    for (int r = 0; r < m->size(); ++r) {
        qint32 type = 0;
        // Opens() turns the row's type code text into a number. A row counts as a netmail folder
        // only when that number is Msg and it has a folder in Tag, so an Msg area without one is
        // left out.
        if (OpenArea::Opens(m->row(r).SubItems[4], &type) && type == BaseTypeCode::Msg && !m->row(r).Tag.isEmpty())
            folders.append({m->row(r).Text, m->row(r).Tag});
    }
    return folders;
}

qint32 MainFindHost::ViewerSelStart() const { return m_window ? m_window->MailViewer->textCursor().selectionStart() : 0; }

qint32 MainFindHost::ViewerSelLength() const
{
    if (!m_window)
        return 0;
    const QTextCursor c = m_window->MailViewer->textCursor();
    // The start is the lower end whichever way the user dragged, so the length cannot be negative:
    // anchor 12 and cursor 5 give 12 - 5 = 7.
    return c.selectionEnd() - c.selectionStart();
}

QString MainFindHost::ViewerSelText() const
{
    // Qt separates the paragraphs of a selection with U+2029. Swapping it for a newline is one
    // character for one, so the text stays as long as ViewerSelLength says.
    return m_window ? m_window->MailViewer->textCursor().selectedText().replace(QChar::ParagraphSeparator, QLatin1Char('\n'))
                    : QString();
}

qint32 MainFindHost::ViewerFind(const QString &text, qint32 start)
{
    if (!m_window || text.isEmpty())
        return -1;
    // A negative start is raised to 0, the beginning of the document. No flags are passed, so the
    // search runs forward and ignores case.
    const QTextCursor found = m_window->MailViewer->document()->find(text, std::max(0, start));
    if (found.isNull())
        return -1;
    // The found cursor carries the match as its selection. Once it is set, the ViewerSel methods
    // report this hit.
    m_window->MailViewer->setTextCursor(found);
    return found.selectionStart();
}

bool MainFindHost::running() const { return m_window && !m_window->Unloaded(); }

bool MainFindHost::OpenArea(const QString &name)
{
    if (!running())
        return false;
    const AreaListModel *m = m_window->EchoList->areaModel();
    for (int r = 0; r < m->size(); ++r) {
        if (m->row(r).Text != name)
            continue;
        m_window->EchoList->selectRow(r);
        frmMain::DoEvents();
        // The events just handled can close the window, so it is checked again before the mouse
        // handler touches it.
        if (!running())
            return false;
        m_window->EchoList_MouseUp(1, 0, 0, 0);
        frmMain::DoEvents();
        // The result says that the window outlived the opening, not that the area's messages were
        // read.
        return running();
    }
    return false;
}

bool MainFindHost::IsOpenArea(const QString &name) const
{
    // While an area is still opening, no area counts as open, not even the one asked about.
    if (!running() || m_window->AreaOpening() || m_window->OpenAreaKey().isEmpty())
        return false;
    // The first row with the name decides. A later row of the same name is not looked at, even if
    // its key is the open one.
    const AreaListModel *m = m_window->EchoList->areaModel();
    for (int r = 0; r < m->size(); ++r)
        if (m->row(r).Text == name)
            return m->row(r).Key == m_window->OpenAreaKey();
    return false;
}

qint32 MainFindHost::OpenAreaPositionOfKey(const QString &key) const
{
    const MessageBase *b = m_window ? m_window->baseObjectIfAny(m_window->OpenAreaType()) : nullptr;
    return b ? b->PositionOfKey(key) : 0;
}

void MainFindHost::ReadOpenAreaAgain()
{
    if (!running())
        return;
    const MessageBase *b = m_window->baseObjectIfAny(m_window->OpenAreaType());
    if (b && !b->DBName().isEmpty())
        m_window->BaseChanged(b->DBName());
}

// Returns false and changes nothing when the asked list is not the one in use or the position has
// no row in it.
bool MainFindHost::ShowMessageAt(const QString &listKind, qint32 position)
{
    // The rows are found by position, whatever their texts.
    if (!running() || listKind != m_window->ListViewMode() || m_window->MsgRowMap(position) <= 0)
        return false;
    m_window->SelectRowOfPosition(position, listKind);
    // The list gets the focus, so that the row is where the user lands.
    QTreeView *list = listKind == QLatin1String("ListView") ? m_window->MailList2 : m_window->MailList;
    if (list->isVisible())
        list->setFocus();
    // The click handler is called directly, after the selection, because it takes no row and has
    // to find the right one already selected.
    if (list == m_window->MailList2)
        m_window->MailList2_Click();
    else
        m_window->MailList_Click();
    return true;
}

void MainFindHost::ViewMessage(std::unique_ptr<MessageBase> base, qint32 position, const QString &text)
{
    // The editor window shows the message in view mode and bolds the text; it
    // opens the hit's base with an object of its own, so this one goes when
    // the hand-off returns. Without the editor, or once the main window has
    // shut down (in a yield of the search), nothing opens.
    if (!running())
        return;
    // ViewFound is preferred because it takes the text to mark; ViewMail is the fallback and gets
    // only the message.
    if (frmMain::hooks().ViewFound)
        frmMain::hooks().ViewFound(base.get(), position, text);
    else if (frmMain::hooks().ViewMail)
        frmMain::hooks().ViewMail(base.get(), position, 99);
}

qint32 MainFindHost::EchosCount() const { return EchoReaderAreas::EchosCount(); }
QString MainFindHost::GetEchoNameByNum(qint32 number) const { return EchoReaderAreas::GetEchoNameByNum(number); }
QString MainFindHost::GetEchoFileByNum(qint32 number) const { return EchoReaderAreas::GetEchoFileByNum(number); }
qint32 MainFindHost::GetEchoTypeByNum(qint32 number) const { return EchoReaderAreas::GetEchoTypeByNum(number); }
qint32 MainFindHost::GetEchoNumByName(const QString &name) const { return EchoReaderAreas::GetEchoNumByName(name); }
