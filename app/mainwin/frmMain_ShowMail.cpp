// The viewer pane of the main window and the message commands: ShowMail, the
// view toggles, delete, copy and move, save, print, refresh, the reply-chain
// keys and the navigation toolbar. The rules live in app/viewer; this file
// hands them the window's state.
#include "ComObject.h"
#include "ListRoles.h"
#include "MailViewerPane.h"
#include "MessageBase.h"
#include "MessageColors.h"
#include "ShowMail.h"
#include "TypeAhead.h"
#include "VbError.h"
#include "ViewerCommands.h"
#include "frmMain.h"
#include "modErrors.h"
#include "modMain.h"
#include "modTextWork.h"
#include "modUUCode.h"

#include <QAction>
#include <QItemSelectionModel>
#include <QTextEdit>
#include <algorithm>

namespace {

// The host of the message commands, kept with the window.
class ViewerWiring : public QObject {
public:
    using QObject::QObject;
    ViewerHost host;
};

bool checked(const frmMain *w, const char *name)
{
    const QAction *a = w->action(QLatin1String(name));
    return a && a->isChecked();
}

} // namespace

void frmMain::ShowMail(qint32 number, qint32 openInEditor, qint32 typeCode)
{
    auto *pane = qobject_cast<MailViewerPane *>(MailViewerC);
    if (!pane || m_closing)
        return;
    // Keys typed meanwhile wait until the viewer holds this message.
    const TypeAhead::Command command;
    if (openInEditor == 0)
        m_shownPos = number;
    ShowMailContext ctx;
    ctx.showKludges = checked(this, "mcShowKluge");
    ctx.dump = checked(this, "mcDumpMail");
    ctx.terminalFont = checked(this, "mcTerminalFont");
    ctx.colours = CurrentMessageColours();
    ctx.readSettings = [this, pane, &ctx] {
        ReadSettings();
        pane->setViewerFont(MailViewer->font());
        ctx.colours = CurrentMessageColours();
    };
    // A close during the viewer's yield has released the base objects: none is made anew.
    ctx.baseForType = [this](qint32 code) { return m_closing ? nullptr : baseObject(code); };
    ctx.yield = [] { DoEvents(); };
    // The dump is of the message shown, in the area it belongs to.
    ctx.dumpTypeCode = [typeCode] { return typeCode; };
    ctx.viewMail = hooks().ViewMail;
    ctx.decodePicture = [](const QString &text) { return modUUCode::DecodePicture(text); };
    ctx.checkDataUUE = [](const QString &text, QString &fileName) { return modUUCode::CheckDataUUE(text, &fileName); };
    ViewerShow::ShowMail(*pane, number, openInEditor, typeCode, m_CurrentMsgNum, ctx);
}

void frmMain::SendMultiEchoMail()
{
    try {
        if (!hooks().ShowFromPerslist)
            throw VbError(VbErr::ObjectNotSet);
        QStringList mailParam{QStringLiteral("All"), QString(), QStringLiteral("EchoMail")};
        hooks().ShowFromPerslist(mailParam);
    } catch (const VbError &e) {
        modErrors::ReportError(e.number, e.description, QStringLiteral("frmMain::SendMultiEchoMail"));
    }
}

void frmMain::WireViewer()
{
    auto *pane = qobject_cast<MailViewerPane *>(MailViewerC);
    auto *wiring = new ViewerWiring(this);
    ViewerHost &h = wiring->host;
    h.window = this;
    h.openTypeCode = [this] { return OpenAreaType(); };
    h.baseForType = [this](qint32 code) { return baseObject(code); };
    h.openAreaPath = [this, wiring] {
        MessageBase *b = baseObject(wiring->host.openTypeCode());
        return b ? b->DBName() : QString();
    };
    h.currentMsgNum = [this] { return m_CurrentMsgNum; };
    h.setCurrentMsgNum = [this](qint32 v) { m_CurrentMsgNum = v; };
    h.messageInView = [this] { return MessageInView(); };
    h.messageToAnswer = [this] { return MessageToAnswer(); };
    h.selectedTag = [this] {
        const QString mode = ViewerCommands::ListMode();
        if (mode == QLatin1String("TreeView"))
            return selectedTag(true);
        if (mode == QLatin1String("ListView"))
            return selectedTag(false);
        return QString();
    };
    h.selectedFlatTags = [this] {
        QModelIndexList rows = MailList2->selectionModel()->selectedRows();
        std::sort(rows.begin(), rows.end(), [](const QModelIndex &a, const QModelIndex &b) { return a.row() < b.row(); });
        QStringList tags;
        for (const QModelIndex &i : rows)
            tags << i.data(ListRoles::Tag).toString();
        return tags;
    };
    h.hasRow = [this](qint32 p) { return MsgRowMap(p) > 0; };
    h.selectRow = [this](qint32 p, bool on) {
        if (on) {
            SelectRowOfPosition(p, m_ListViewMode);
            return;
        }
        const qint32 entry = MsgRowMap(p);
        if (m_ListViewMode == QLatin1String("ListView") && entry > 0)
            MailList2->selectionModel()->select(m_flat->index(entry - 1, 0),
                                                QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
    };
    h.setRowIcon = [this](qint32 p, int icon) {
        const qint32 entry = MsgRowMap(p);
        if (entry <= 0)
            return;
        if (m_ListViewMode == QLatin1String("TreeView"))
            m_tree->setIconOfNode(entry, icon);
        else
            m_flat->setIcon(entry - 1, icon);
    };
    h.messageDeleted = [this](qint32 type, qint32 p, qint32 before) { MessageDeleted(type, p, before); };
    h.baseChanged = [this](const QString &dbName) { BaseChanged(dbName); };
    h.listedCount = [this] { return m_CountSnapshot; };
    // The area that holds the shown messages, whichever row the area list highlights.
    h.areaInfo = [this] {
        const int r = OpenAreaRow();
        if (r < 0)
            return QStringList();
        const AreaListRow &row = EchoList->areaModel()->row(r);
        return QStringList{row.SubItems[2], row.SubItems[3], row.Text};
    };
    h.reopenArea = [this] { EchoList_MouseUp(1, 0, 0, 0); };
    h.showMail = [this](qint32 p, qint32 e, qint32 t) { ShowMail(p, e, t); };
    h.chooseAreas = [this] {
        return ViewerCommands::AreaChooser ? ViewerCommands::AreaChooser(this) : std::nullopt;
    };
    h.echoFileByName = [](const QString &area) {
        try {
            return com::Call(modCommon::EchoReader, QStringLiteral("GetEchoFileByName"), {area}).toString();
        } catch (const VbError &) {
            return QString();
        }
    };
    // The editor window comes with its own work: until then these open nothing.
    h.viewMail = [](MessageBase *b, qint32 p, qint32 m) {
        if (hooks().ViewMail)
            hooks().ViewMail(b, p, m);
    };
    h.decodeUUFile = [](const QString &text) -> std::optional<ViewerHost::UuFile> {
        const modUUCode::Decoded d = modUUCode::DecodeSection(text);
        if (!d.sawBegin || !d.sawEnd)
            return std::nullopt;
        return ViewerHost::UuFile{d.name, d.bytes};
    };
    h.sendMultiEchoMail = [this] { SendMultiEchoMail(); };
    h.showSearch = [] {
        if (hooks().ShowFindDialog)
            hooks().ShowFindDialog();
    };
    h.stepViewerFont = [pane](int d) { pane->stepFontSize(d); };

    // Viewer pane events.
    connect(pane, &MailViewerPane::viewerKeyUp, this, [wiring](int key) { ViewerCommands::ViewerKeyUp(wiring->host, key); });
    connect(pane, &MailViewerPane::uuDecodeClicked, this, [wiring] { ViewerCommands::UuDecodeClick(wiring->host); });

    // Menu entries.
    // Keys typed while an entry's command runs wait for it (and for the window it opens).
    const auto on = [this](const char *name, auto fn) {
        if (QAction *a = action(QLatin1String(name)))
            connect(a, &QAction::triggered, this, [fn] {
                const TypeAhead::Command command;
                fn();
            });
    };
    // Delete and move change the list: nothing runs while a list is being built.
    on("mcDeleteMail", [this, wiring] {
        if (!m_building)
            ViewerCommands::DeleteMessage(wiring->host, false);
    });
    on("mcCopyMail", [wiring] { ViewerCommands::CopyOrMove(wiring->host, false, QStringLiteral("frmMain::mcCopyMail_Click")); });
    on("mnuCopyMessage", [wiring] { ViewerCommands::CopyOrMove(wiring->host, false, QStringLiteral("frmMain::mnuCopyMessage_Click")); });
    on("mcMoveMail", [this, wiring] {
        if (!m_building)
            ViewerCommands::CopyOrMove(wiring->host, true, QStringLiteral("frmMain::mcMoveMail_Click"));
    });
    on("mcSaveMessage", [wiring] { ViewerCommands::SaveMessages(wiring->host); });
    on("mcRefresh", [wiring] { ViewerCommands::Refresh(wiring->host); });
    on("mcTerminalFont", [this, pane] {
        pane->setTerminalFont(checked(this, "mcTerminalFont"));
        DoEvents();
    });
    on("mcDumpMail", [] { DoEvents(); });
    const struct { const char *name; qint32 mode; bool row; } editors[] = {
        {"mnuNewMessage", 0, false},  {"mnuEditMessage", 8, true},      {"mnuReplyNotCit", 3, false},
        {"mnuReplyQuote", 1, false},  {"mnuReplyTo", 2, false},         {"mnuReplyAnotherEcho", 4, false},
        {"mnuForwardMessage", 5, false}, {"mcOpenMail", 99, true},      {"mcChange", 8, true},
        {"mcCreateMail", 0, true},    {"mcForwardMail", 5, false},
    };
    for (const auto &e : editors) {
        const QString location = QStringLiteral("frmMain::") + QLatin1String(e.name) + QStringLiteral("_Click");
        const qint32 mode = e.mode;
        const bool row = e.row;
        on(e.name, [wiring, mode, row, location] { ViewerCommands::OpenEditor(wiring->host, mode, row, location); });
    }

    // The toolbar and the smiley table, unless a caller put its own.
    if (!hooks().ToolBarButtonClick)
        hooks().ToolBarButtonClick = [this, wiring](int index) {
            if (index == 11 || index == 22 || index == 1 || index == 2) {
                // These change the list; nothing runs while a list is being built.
                if (m_building)
                    return;
            }
            ViewerCommands::ToolbarClick(wiring->host, index);
        };
    if (!hooks().LoadSmiles)
        hooks().LoadSmiles = [] { modTextWork::LoadSmiles(); };
}
