/*
 * Runs the main window: the area list, the message list as tree or flat table, the viewer pane,
 * menus, toolbar and tray icon. Choosing an area leads to EchoList_MouseUp, where openArea opens
 * the base, shows the last-read message and builds the list through CreateMailList. The handlers
 * share m_CurrentMsgNum, m_shownPos and m_MsgRowMap, which ties a position to its row or node.
 * Much of this yields to the message loop, so m_AreaOpening, m_building, m_KeepBuilding and
 * m_closing tell nested events what is running, and requests that must wait are parked in
 * m_reopenPending or m_changedWhileOpening.
 */
#include "frmMain.h"

#include "MailViewerPane.h"

#include "BaseBusy.h"
#include "CloseQuestion.h"
#include "ComObject.h"
#include "ListRoles.h"
#include "MainIcons.h"
#include "ToolBarKeys.h"
#include "TypeAhead.h"
#include "MainRules.h"
#include "MenuKeys.h"
#include "Decoration.h"
#include "MessageBase.h"
#include "MessageColors.h"
#include "OpenArea.h"
#include "PathResolve.h"
#include "PluginMenu.h"
#include "SettingsKeys.h"
#include "Ui.h"
#include "VbColor.h"
#include "VbError.h"
#include "VellButton.h"
#include "frmAbout.h"
#include "frmAreaInfo.h"
#include "CheckUpdate.h"
#include "frmStart.h"
#include "modCommon.h"
#include "modErrors.h"
#include "modMain.h"
#include "modPlugins.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QDesktopServices>
#include <QDir>
#include <QUrl>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QProcess>
#include <QProgressBar>
#include <QScreen>
#include <QScrollBar>
#include <QStatusBar>
#include <QSystemTrayIcon>
#include <QToolBar>
#include <QVBoxLayout>
#include <QThread>
#include <QWindow>
#include <algorithm>
#include <utility>

using namespace MainRules;

namespace {

// When set, this replaces the event loop pass in DoEvents.
std::function<void()> g_yield;
// Belongs to the process, not to a window: after a completed fill LoadEchoList returns at once, so
// the second Form_Load after the options keeps the rows. resetForTesting clears it.
bool g_echoListLoaded = false;

QString S(const char *utf8) { return QString::fromUtf8(utf8); }

void report(const VbError &e, const char *where)
{
    modErrors::ReportError(e.number, e.description, QStringLiteral("frmMain::") + QLatin1String(where));
}

// A splitter bar: east-west or north-south sizing pointer; its presses go to the window.
class SplitterBar : public QWidget {
public:
    // A value of 1 is the bar dragged sideways, which sizes the area pane; 2 is the one dragged up
    // and down. The same number goes back to Splitter_MouseDown and Splitter_MouseUp.
    SplitterBar(int which, frmMain *owner, QWidget *parent) : QWidget(parent), m_which(which), m_owner(owner)
    {
        setCursor(which == 1 ? Qt::SizeHorCursor : Qt::SizeVerCursor);
    }

protected:
    // Just the press and the release are taken here; the movement between them is read from the
    // cursor by SpliterTimer.
    void mousePressEvent(QMouseEvent *e) override
    {
        if (e->button() == Qt::LeftButton)
            m_owner->Splitter_MouseDown(m_which, e->globalPosition().toPoint());
    }
    void mouseReleaseEvent(QMouseEvent *e) override
    {
        if (e->button() == Qt::LeftButton)
            m_owner->Splitter_MouseUp(m_which);
    }

private:
    int m_which;
    frmMain *m_owner;
};

// A static inside a function exists from its first use, whatever the order in which other statics
// are set up. The key is the window that owns the icon, and the icon is that window's child.
std::map<QWidget *, QSystemTrayIcon *> &trayIcons()
{
    static std::map<QWidget *, QSystemTrayIcon *> m;
    return m;
}

} // namespace

// ---- tray ----

bool NotifyTrayIcon(int operation, QWidget *window, const QIcon &icon, const QString &tip)
{
    // Operation 2 removes the window's icon; other values add one or change the one there. The
    // result is false for a null window, for removing an icon that does not exist, and when the
    // system has no tray.
    if (!window)
        return false;
    auto &icons = trayIcons();
    auto it = icons.find(window);
    bool ok = true;
    if (operation == 2) {
        if (it != icons.end()) {
            it->second->hide();
            // The removal can run while an entry of the icon's own menu is being handled
            // (mnuTrayExit closes the window), so the object is deleted later, from the event
            // loop.
            it->second->deleteLater();
            icons.erase(it);
        } else {
            ok = false;
        }
    } else {
        QSystemTrayIcon *t = nullptr;
        if (it == icons.end()) {
            t = new QSystemTrayIcon(window);
            icons[window] = t;
            // The icon is deleted with its parent window, so the entry has to go as well, or
            // TrayIconOf would return a dangling pointer. The captured window serves as a key here
            // and is not dereferenced.
            QObject::connect(window, &QObject::destroyed, [window] { trayIcons().erase(window); });
        } else {
            t = it->second;
        }
        // A null icon keeps the one already set, so a call can change the tip alone.
        if (!icon.isNull())
            t->setIcon(icon);
        t->setToolTip(tip.left(63));
        t->show();
        ok = QSystemTrayIcon::isSystemTrayAvailable();
    }
    // Queued events run here, a close among them, which is why Form_Load looks at m_closing right
    // after its call.
    frmMain::DoEvents();
    return ok;
}

void RemoveTrayIcon(QWidget *window) { NotifyTrayIcon(2, window, QIcon(), QString()); }

QSystemTrayIcon *TrayIconOf(QWidget *window)
{
    auto it = trayIcons().find(window);
    return it == trayIcons().end() ? nullptr : it->second;
}

// ---- AreaListView ----

AreaListView::AreaListView(QWidget *parent) : QTreeView(parent), m_model(new AreaListModel(this))
{
    setModel(m_model);
    setRootIsDecorated(false);
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
}

// Gives -1 when nothing is highlighted; callers test for a row below 0.
int AreaListView::selectedRow() const
{
    const QModelIndexList sel = selectionModel() ? selectionModel()->selectedRows() : QModelIndexList();
    return sel.isEmpty() ? -1 : sel.first().row();
}

void AreaListView::selectRow(int row)
{
    // A row outside the list gives an invalid index, and the selection then stays as it was.
    const QModelIndex idx = m_model->index(row, 0);
    if (!idx.isValid())
        return;
    selectionModel()->setCurrentIndex(idx, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    scrollTo(idx);
}

QObject *AreaListView::SelectedItem()
{
    const int r = selectedRow();
    if (r < 0)
        return nullptr;
    // One object, kept: a caller may still hold what an earlier call gave.
    if (m_item)
        m_item->setRow(m_model->row(r));
    else
        m_item = new AreaListItem(m_model->row(r), this);
    return m_item;
}

// ---- frmMain ----

frmMain::Hooks &frmMain::hooks()
{
    // One set of hooks serves the whole process. A hook may be empty, so call sites test it before
    // use and either fall back or do nothing.
    static Hooks h;
    return h;
}

void frmMain::setYieldHook(std::function<void()> hook) { g_yield = std::move(hook); }

// Lets waiting events run in the middle of a command. Handlers of this same window can be entered
// from here, the close included, so a caller has to look at m_closing and at its own flags again
// afterwards.
void frmMain::DoEvents()
{
    if (g_yield)
        g_yield();
    else
        QCoreApplication::processEvents();
}

frmMain::frmMain(QWidget *parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("frmMain"));
    setWindowIcon(MainIcons::appIcon());
    // The order matters: buildToolbar fills the NavigationToolBar made by buildControls, and the
    // delete entry connected further down is made by buildMenus.
    buildControls();
    buildMenus();
    buildToolbar();
    WireViewer();
    // "Удалить" of the menu "Сообщение" follows the lists' highlight.
    for (QTreeView *v : {MailList, MailList2}) {
        connect(v->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { updateDeleteEntry(); });
        // A model reset clears the selection without a selectionChanged signal, so it is followed
        // separately.
        connect(v->model(), &QAbstractItemModel::modelReset, this, [this] { updateDeleteEntry(); });
        connect(v->model(), &QAbstractItemModel::rowsRemoved, this, [this] { updateDeleteEntry(); });
    }
    if (QAction *del = action(QStringLiteral("mnuDeleteMessage"))) {
        connect(del, &QAction::triggered, this, [this] { mnuDeleteMessage_Click(); });
        if (QMenu *menu = findChild<QMenu *>(QStringLiteral("mnuMessages")))
            connect(menu, &QMenu::aboutToShow, this, [this] { updateDeleteEntry(); });
    }
    // Designed size 9705 x 7980 twips.
    resize(9705 / 15, 7980 / 15);
    // A base found locked by another program is told of by its area's name.
    BaseBusy::setAreaNamer([this](const QString &dbName) { return areaNameOfBase(dbName); });
}

// m_closing is set first so that handlers still reached during the teardown return early. The area
// namer captures this window and must be withdrawn before the window is gone.
frmMain::~frmMain()
{
    m_closing = true;
    BaseBusy::setAreaNamer({});
    RemoveTrayIcon(this);
}

// Null when no action bears the name. The object names given in buildMenus are the link between an
// entry and the code that enables or checks it, so a name has to change in both places together.
QAction *frmMain::action(const QString &name) const { return findChild<QAction *>(name); }

// Makes the controls and gives them the object names they are looked up by. Their places come
// later from ArrangeControls, so the order of creation says nothing about the layout.
void frmMain::buildControls()
{
    m_client = new QWidget(this);
    m_client->setObjectName(QStringLiteral("Client"));
    setCentralWidget(m_client);

    CoolBar = new QWidget(m_client);
    CoolBar->setObjectName(QStringLiteral("CoolBar"));
    auto *cbLayout = new QVBoxLayout(CoolBar);
    cbLayout->setContentsMargins(2, 2, 2, 2);
    NavigationToolBar = new QToolBar(CoolBar);
    NavigationToolBar->setObjectName(QStringLiteral("NavigationToolBar"));
    NavigationToolBar->setIconSize(QSize(24, 24));
    NavigationToolBar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    NavigationToolBar->setAccessibleName(S("Панель инструментов"));
    cbLayout->addWidget(NavigationToolBar);
    // The right button on the toolbar opens mncToolBarView from eventFilter; without this policy
    // the standard menu of toolbars could come up as well.
    NavigationToolBar->setContextMenuPolicy(Qt::PreventContextMenu);
    NavigationToolBar->installEventFilter(this);

    StatusBar = new QStatusBar(m_client);
    StatusBar->setObjectName(QStringLiteral("StatusBar"));
    StatusBar->setSizeGripEnabled(false);
    StatusBar->setAccessibleName(S("Строка состояния"));
    auto *panel = new QLabel(StatusBar);
    panel->setObjectName(QStringLiteral("StatusBarPanel1"));
    Decoration::markWhileEmpty(panel);
    StatusBar->addWidget(panel, 1);

    EchoList = new AreaListView(m_client);
    EchoList->setObjectName(QStringLiteral("EchoList"));
    EchoList->setAccessibleName(S("Эхи"));
    EchoList->areaModel()->setIcon(MainIcons::areaIcon());
    EchoList->header()->setStretchLastSection(false);
    // Column widths at start, twips: 2500, 700, 100, 100, 0.
    const int echoColumns[] = {2500, 700, 100, 100, 0};
    // Twips become pixels with the fraction dropped: 2500 gives 166, 700 gives 46 and 100 gives 6.
    for (int i = 0; i < 5; ++i)
        EchoList->setColumnWidth(i, echoColumns[i] / 15);
    // The count's header is wider than its designed column here: keep it readable.
    EchoList->setColumnWidth(1, qMax(EchoList->columnWidth(1),
                                     EchoList->header()->fontMetrics().horizontalAdvance(S("Письма")) + 12));
    // The view and its viewport are both filtered, because keys arrive at the view and mouse
    // events at the viewport.
    EchoList->installEventFilter(this);
    EchoList->viewport()->installEventFilter(this);

    Picture1 = new QWidget(m_client);
    Picture1->setObjectName(QStringLiteral("Picture1"));
    Picture1->setAutoFillBackground(true);
    Picture1->setBackgroundRole(QPalette::Base);
    PrBar = new QWidget(Picture1);
    PrBar->setObjectName(QStringLiteral("PrBar"));
    auto *prLayout = new QVBoxLayout(PrBar);
    prLayout->setContentsMargins(8, 8, 8, 8);
    ProgressBar = new QProgressBar(PrBar);
    ProgressBar->setObjectName(QStringLiteral("ProgressBar"));
    ProgressBar->setTextVisible(false);
    ProgressBar->setAccessibleName(S("Построение списка писем"));
    prLayout->addWidget(ProgressBar);
    PrBar->resize(260, 40);
    // Hidden until ArrangeControls shows it. Its visibility also serves as state: while it is
    // shown, CreateMailList takes the list mode from the settings.
    Picture1->hide();

    m_tree = new TreeMessageModel(this);
    m_flat = new FlatMessageModel(this);
    MailList = new QTreeView(m_client);
    MailList->setObjectName(QStringLiteral("MailList"));
    MailList->setAccessibleName(S("Список писем"));
    MailList->setModel(m_tree);
    MailList->setHeaderHidden(true);
    MailList->setUniformRowHeights(true);
    MailList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Both lists start hidden; ReadSettings, ArrangeControls or CreateMailList shows the one in
    // use.
    MailList->hide();
    MailList2 = new QTreeView(m_client);
    MailList2->setObjectName(QStringLiteral("MailList2"));
    MailList2->setAccessibleName(S("Список писем"));
    MailList2->setModel(m_flat);
    MailList2->setRootIsDecorated(false);
    MailList2->setUniformRowHeights(true);
    MailList2->setAllColumnsShowFocus(true);
    MailList2->setEditTriggers(QAbstractItemView::NoEditTriggers);
    MailList2->header()->setStretchLastSection(false);
    MailList2->hide();
    for (QTreeView *v : {MailList, MailList2}) {
        v->setSelectionMode(QAbstractItemView::SingleSelection);
        v->installEventFilter(this);
        v->viewport()->installEventFilter(this);
    }
    // The view has moved its highlight by the time it emits clicked, so the handlers read the
    // selection and need no index.
    connect(MailList, &QAbstractItemView::clicked, this, [this] { MailList_Click(); });
    connect(MailList2, &QAbstractItemView::clicked, this, [this] { MailList2_Click(); });
    connect(MailList, &QAbstractItemView::doubleClicked, this, [this] { MailList_DblClick(); });
    connect(MailList2, &QAbstractItemView::doubleClicked, this, [this] { MailList2_DblClick(); });
    ListLook look;
    for (int i = 1; i <= 4; ++i)
        look.icons[i] = MainIcons::rowIcon(i);
    m_flat->setLook(look);
    m_tree->setLook(look);

    // The viewer pane and its controls (app/viewer).
    auto *pane = new MailViewerPane(m_client);
    // The pane made these widgets; the members are shortcuts to them, so that ClearMailView and
    // ReadSettings can write to them directly.
    MailViewerC = pane;
    MailHead = pane->MailHead();
    flFrom = pane->flFrom();
    flFromAddr = pane->flFromAddr();
    hfTo = pane->hfTo();
    cmdUUEDec = pane->cmdUUEDec();
    picDec = pane->picDec();
    picDec->setPixmap(MainIcons::pictureIcon().pixmap(16, 16));
    MailViewer = pane->MailViewer();

    Splitter1 = new SplitterBar(1, this, m_client);
    Splitter1->setObjectName(QStringLiteral("Splitter1"));
    Splitter2 = new SplitterBar(2, this, m_client);
    Splitter2->setObjectName(QStringLiteral("Splitter2"));
    SpliterTimer = new QTimer(this);
    SpliterTimer->setObjectName(QStringLiteral("SpliterTimer"));
    SpliterTimer->setInterval(40);
    // The timer runs as long as the window lives and does nothing between drags. At 40 ms a held
    // bar follows the pointer 25 times a second.
    connect(SpliterTimer, &QTimer::timeout, this, [this] {
        if (m_DraggingAreaSplitter || m_DraggingListSplitter)
            SpliterTimer_Timer(QCursor::pos());
    });
    SpliterTimer->start();

    picShow = new QLabel(this);
    picShow->setObjectName(QStringLiteral("picShow"));
    picShow->hide();
}

void frmMain::buildMenus()
{
    QMenuBar *mb = menuBar();
    // Adds an entry under the object name that action() later finds it by. An empty key leaves the
    // entry without a shortcut.
    const auto entry = [this](QMenu *m, const char *caption, const char *name, QKeySequence key = {}, bool enabled = true) {
        QAction *a = m->addAction(S(caption));
        a->setObjectName(QLatin1String(name));
        if (!key.isEmpty()) {
            a->setShortcut(key);
            a->setShortcutContext(Qt::WindowShortcut);
        }
        a->setEnabled(enabled);
        return a;
    };
    QMenu *file = mb->addMenu(S("&Файл"));
    file->setObjectName(QStringLiteral("mnuFile"));
    connect(entry(file, "&Настройки", "mnuOptions", QKeySequence(Qt::CTRL | Qt::Key_O)), &QAction::triggered, this,
            [this] { mnuOptions_Click(); });
    file->addSeparator();
    connect(entry(file, "&Выход", "mncExit", QKeySequence(Qt::CTRL | Qt::Key_Q)), &QAction::triggered, this,
            [this] { Unload(); });

    QMenu *edit = mb->addMenu(S("П&равка"));
    edit->setObjectName(QStringLiteral("mnuEdit"));
    connect(entry(edit, "&Поиск Писем", "mnuFindLetter", QKeySequence(Qt::CTRL | Qt::Key_F)), &QAction::triggered, this,
            [] {
                if (hooks().ShowFindDialog)
                    hooks().ShowFindDialog();
            });
    // The toolbar's own commands, reached from the keyboard.
    const auto toolbarButton = [](int index) {
        // The menu entries send the toolbar's own numbers, 21 for the UUE search and 24 for
        // printing, so both ways end in the same hook.
        if (hooks().ToolBarButtonClick)
            hooks().ToolBarButtonClick(index);
    };
    connect(entry(edit, "Поиск &сообщений с UUE", "mnuFindUUE"), &QAction::triggered, this, [toolbarButton] { toolbarButton(21); });

    QMenu *view = mb->addMenu(S("В&ид"));
    view->setObjectName(QStringLiteral("mnuView"));
    QMenu *bars = view->addMenu(S("&Панели инструментов"));
    bars->setObjectName(QStringLiteral("mnuToolbars"));
    QAction *std = entry(bars, "&Стандартная", "mnStandartToolbar");
    (void)std;
    bars->addSeparator();
    mncToolBarView = bars->addMenu(S("&Вид"));
    mncToolBarView->setObjectName(QStringLiteral("mncToolBarView"));
    mncToolBarView->menuAction()->setObjectName(QStringLiteral("mncToolBarViewAction"));
    // The submenu is grey in the menu bar, yet the same QMenu still opens from the toolbar by the
    // right button or the menu key.
    mncToolBarView->menuAction()->setEnabled(false);
    const char *captionModes[][2] = {{"&Без надписей", "mncToolBarNotTitle"},
                                     {"Надписи &сбоку", "mncToolBarRightTitle"},
                                     {"Надписи в&низу", "mncToolBarBottomTitle"}};
    for (int i = 0; i < 3; ++i) {
        QAction *a = entry(mncToolBarView, captionModes[i][0], captionModes[i][1]);
        a->setCheckable(true);
        a->setChecked(i == 0);
        // A click toggles the check by itself, so picking the mode already in use would uncheck
        // it; setToolbarCaptionMode writes the three checks anew.
        connect(a, &QAction::triggered, this, [this, i] { setToolbarCaptionMode(i); });
    }
    QMenu *lists = view->addMenu(S("&Список писем"));
    lists->setObjectName(QStringLiteral("mnuMailListView"));
    QAction *tree = entry(lists, "&Деревовидный", "mncTreeMailList");
    tree->setCheckable(true);
    tree->setChecked(true);
    // As with the caption modes, setListMode sets both checks again, so one of the two list kinds
    // stays checked after a click on the current one.
    connect(tree, &QAction::triggered, this, [this] { setListMode(QStringLiteral("TreeView")); });
    QAction *flat = entry(lists, "&Обычный", "mncListMailList");
    flat->setCheckable(true);
    connect(flat, &QAction::triggered, this, [this] { setListMode(QStringLiteral("ListView")); });

    QMenu *msg = mb->addMenu(S("&Сообщение"));
    msg->setObjectName(QStringLiteral("mnuMessages"));
    entry(msg, "&Новое Сообщение", "mnuNewMessage", QKeySequence(Qt::Key_F2));
    entry(msg, "&Изменить", "mnuEditMessage", {}, false);
    entry(msg, "&Удалить", "mnuDeleteMessage", QKeySequence(Qt::Key_Delete), false);
    msg->addSeparator();
    QMenu *answer = msg->addMenu(S("&Ответить"));
    answer->setObjectName(QStringLiteral("mnuAnswer"));
    entry(answer, "&Без цитирования", "mnuReplyNotCit", {}, false);
    entry(answer, "&С цитированием", "mnuReplyQuote", QKeySequence(Qt::Key_F4), false);
    entry(answer, "&Отправителю исходного", "mnuReplyTo");
    entry(answer, "В &другую Эху", "mnuReplyAnotherEcho", {}, false);
    QMenu *transfer = msg->addMenu(S("Пере&местить"));
    transfer->setObjectName(QStringLiteral("mnuTransferMssage"));
    entry(transfer, "&Переслать", "mnuForwardMessage", {}, false);
    entry(transfer, "&Скопировать", "mnuCopyMessage", {}, false);
    msg->addSeparator();
    connect(entry(msg, "&Печать", "mnuPrintMessage", QKeySequence(Qt::CTRL | Qt::Key_P), false), &QAction::triggered, this,
            [toolbarButton] { toolbarButton(24); });
    // F2 and F4 reach the menu from every pane; the area list and the message
    // lists take them as their own keys (eventFilter). Delete stays a list key.
    action(QStringLiteral("mnuDeleteMessage"))->setShortcutContext(Qt::WidgetShortcut);

    QMenu *plugins = mb->addMenu(S("&Plugins"));
    plugins->setObjectName(QStringLiteral("mnuPlugin"));
    mnuPlugins = new PluginMenu(plugins, this);
    connect(mnuPlugins, &PluginMenu::clicked, this, [this](int i) { mnuPlugins_Click(i); });

    QMenu *help = mb->addMenu(S("&Помощь"));
    help->setObjectName(QStringLiteral("mnuHelp"));
    connect(entry(help, "&О Программе...", "mnuAbout"), &QAction::triggered, this, [this] {
        // Gathered at the moment of the click, because a Form_Load after the options may have
        // replaced the reader, the plugins or the address book.
        ModuleSources src;
        src.echoReader = AboutSourceOf(modCommon::EchoReader.get());
        for (const com::Object &p : modPlugins::PluginObjects)
            src.plugins << AboutSourceOf(p.get());
        src.addressBook = AboutSourceOf(modCommon::AddressBook.get());
        frmAbout about(src, this);
        TypeAhead::opened(&about);
        TypeAhead::filled();
        about.exec();
    });
    connect(entry(help, "&Проверить обновление", "mnuCheckUpdate"), &QAction::triggered, this, [] { modCommon::CheckUpdate(); });

    MailContext = new QMenu(this);
    MailContext->setObjectName(QStringLiteral("MailContext"));
    const char *ctx[][2] = {{"&Открыть", "mcOpenMail"},      {"&Изменить", "mcChange"},
                            {"&Создать", "mcCreateMail"},     {"Пе&реслать", "mcForwardMail"},
                            {"&Копировать", "mcCopyMail"},    {"Пере&местить", "mcMoveMail"},
                            {"&Удалить", "mcDeleteMail"},     {"О&бновить", "mcRefresh"},
                            {"Со&хранить", "mcSaveMessage"},  {"&Дамп Письма", "mcDumpMail"},
                            {"К&ладжи", "mcShowKluge"},       {"&Terminal Font", "mcTerminalFont"}};
    // The entries start grey until openArea has opened an area with messages and enables them.
    // Refresh, kludges and the terminal font stay usable without one.
    for (const auto &c : ctx) {
        QAction *a = entry(MailContext, c[0], c[1]);
        const QString n = QLatin1String(c[1]);
        if (n == QLatin1String("mcRefresh") || n == QLatin1String("mcShowKluge") || n == QLatin1String("mcTerminalFont"))
            continue;
        a->setEnabled(false);
    }
    for (const char *n : {"mcDumpMail", "mcShowKluge", "mcTerminalFont"})
        action(QLatin1String(n))->setCheckable(true);
    MailContext->setDefaultAction(action(QStringLiteral("mcOpenMail")));

    mnuTrayIcon = new QMenu(this);
    mnuTrayIcon->setObjectName(QStringLiteral("mnuTrayIcon"));
    connect(entry(mnuTrayIcon, "&Скрыть", "mnuTrayShowHide"), &QAction::triggered, this, [this] { mnuTrayShowHide_Click(); });
    connect(entry(mnuTrayIcon, "&Выход", "mnuTrayExit"), &QAction::triggered, this, [this] { Unload(); });
}

void frmMain::buildToolbar()
{
    // A null tip marks a separator. index is the number handed to the ToolBarButtonClick hook and
    // used in the object name, while picture picks the icon, so two buttons can share one: 9 and
    // 14 both use picture 7.
    static const struct { int index; const char *tip; int picture; } buttons[] = {
        {1, "Назад", 1}, {2, "Вперед", 2}, {3, nullptr, 0}, {4, "Поиск сообщений", 3}, {5, nullptr, 0},
        {6, "Ответ с цитированием", 4}, {7, "Ответ с цитированием отправителю сообщения", 5},
        {8, "Ответить без цитирования сообщения", 6}, {9, "Ответить с цитированием в другой области", 7},
        {10, nullptr, 0}, {11, "Удалить текущее письмо", 8}, {12, nullptr, 0},
        {13, "Новое письмо в текущую эху", 9}, {14, "Отправка письма в несколько Эх", 7}, {15, nullptr, 0},
        {16, "Увеличить шрифт в окне просмотра", 10}, {17, "Уменьшить шрифт в окне просмотра", 11}, {18, nullptr, 0},
        {19, "Адресная Книга", 12}, {20, nullptr, 0}, {21, "Поиск сообщений с UUE", 14},
        {22, "Обновить список писем", 13}, {23, nullptr, 0}, {24, "Печать(демо)", 16},
    };
    for (const auto &b : buttons) {
        QAction *a = nullptr;
        if (!b.tip) {
            a = NavigationToolBar->addSeparator();
        } else {
            a = NavigationToolBar->addAction(MainIcons::toolIcon(b.picture), S(b.tip));
            a->setToolTip(S(b.tip));
            const int index = b.index;
            connect(a, &QAction::triggered, this, [index] {
                // Held for the length of the call, so that keys typed while the button's command
                // runs wait until it ends.
                const TypeAhead::Command command;
                if (hooks().ToolBarButtonClick)
                    hooks().ToolBarButtonClick(index);
            });
        }
        a->setObjectName(QStringLiteral("ToolButton%1").arg(b.index));
        // Separators are in the list too, so entries 0 and 1 are the back and forward buttons, the
        // two that CreateMailList switches off during a build.
        m_toolButtons << a;
        // A right-button release over a button reaches the toolbar's handler too.
        if (QWidget *button = NavigationToolBar->widgetForAction(a))
            button->installEventFilter(this);
    }
    ToolBarKeys::Install(NavigationToolBar);
}

// ---- start-up ----

bool frmMain::Form_Load()
{
    // Runs at the start and again after the options. Steps that may yield are followed by a look
    // at m_closing, since the user can close the window from inside them. The result tells
    // RunProgram whether there is still a window to run the event loop for.
    try {
        {
            // Main creates the objects of the other libraries (again after the settings).
            static QObject *editorStandIn = nullptr;
            // When there is no editor window, a plain QObject bearing its name goes to Main. It is
            // kept in a static, so a second run passes the same object, and it belongs to qApp,
            // which deletes it at the end.
            QObject *editor = modCommon::EditorForm();
            if (!editor) {
                if (!editorStandIn) {
                    editorStandIn = new QObject(qApp);
                    editorStandIn->setObjectName(QStringLiteral("frmMailEditor"));
                }
                editor = editorStandIn;
            }
            if (hooks().Main)
                hooks().Main(this);
            else
                modCommon::Main(this, editor);
        }
        // A close while the start-up yields has run the shut-down: nothing more starts.
        if (m_closing)
            return false;
        const QString title = AppTitle(VLR_VERSION_MAJOR, VLR_VERSION_MINOR, VLR_VERSION_REVISION);
        ui::setAppTitle(title);
        setWindowTitle(title);
        NotifyTrayIcon(0, this, windowIcon(), title);
        // The yield inside NotifyTrayIcon can run the whole shut-down; the start-up then must not
        // go on to set up and show the window.
        if (m_closing) {
            RemoveTrayIcon(this);
            return false;
        }
        if (QSystemTrayIcon *t = TrayIconOf(this)) {
            t->setContextMenu(mnuTrayIcon);
        }
        m_DraggingAreaSplitter = m_DraggingListSplitter = false;
        // Comes before show(), so the window appears at its stored place. It also sets
        // m_PixelTwipsX and m_PixelTwipsY, which the layout and the splitters work with.
        restoreGeometry();

        // mnuOptions_Click sets m_SkipSplash, so the splash is shown at the start but not when the
        // options bring the program here again.
        if (!m_SkipSplash) {
            frmStart::setOnTop(true);
            frmStart *s = frmStart::openForm();
            if (s && !m_closing)
                s->show();
        }
        if (m_closing)
            return false;
        show();

        QString path = Settings::Get(Settings::cfgMsgBase);
        // With no path stored, the first round opens the options and reads the path again, so a
        // path entered there is loaded by the second round.
        for (int attempt = 0; attempt < 2; ++attempt) {
            if (!path.isEmpty()) {
                // The file name has to be set before ParseConfig is called, and both come before
                // LoadEchoList asks the reader for its areas.
                com::Set(modCommon::EchoReader, QStringLiteral("ConfigFile"), path);
                com::Call(modCommon::EchoReader, QStringLiteral("ParseConfig"));
                ReadSettings();
                if (m_closing)
                    return false;
                LoadEchoList();
                if (m_closing)
                    return false;
                {
                    // The colour of the text put into the box, and its background.
                    QPalette p = MailViewer->palette();
                    // ReadSettings has just filled the two colours; set any earlier, the palette
                    // would take the values from before.
                    p.setColor(QPalette::Text, VbColor::toQColor(ColorMainText));
                    p.setColor(QPalette::Base, VbColor::toQColor(ColorBackMessage));
                    MailViewer->setPalette(p);
                }
                DoEvents();
                if (m_closing)
                    return false;
                m_loaded = true;
                return true;
            }
            if (m_closing)
                return false;
            if (hooks().ShowOptions)
                hooks().ShowOptions();
            if (m_closing)
                return false;
            path = Settings::Get(Settings::cfgMsgBase);
            if (path.isEmpty())
                ui::MsgBox(S("Путь к файлу конфикурации Базы Писем не должен Пустым!"), ui::vbExclamation, ui::appTitle(),
                           this);
        }
        // Reached when no round got as far as loading. The window closes, and false keeps
        // RunProgram out of the event loop.
        Unload();
        return false;
    } catch (const VbError &e) {
        report(e, "Form_Load");
    }
    // After a reported error the window stays with the user, so the answer is true unless the
    // shut-down has finished meanwhile.
    return !m_closed;
}

int frmMain::RunProgram()
{
    // A queued quit is lost when it arrives in a yield of the start-up, before
    // the loop runs: the loop is entered only while the window is still up.
    // The shut-down has run: the program ends, whatever window is still up
    // (an editor whose opening yielded while the close came). A quit would ask
    // each window to close and be dropped by one that refuses.
    connect(this, &frmMain::unloaded, qApp, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
    if (!Form_Load() || m_closing)
        return 0;
    // A start-up that stopped on an error still leaves the window to the user.
    show();
    // The loop ends through exit(0) from the queued connection to unloaded, and that code becomes
    // the result of the program.
    return QCoreApplication::exec();
}

void frmMain::resetForTesting() { g_echoListLoaded = false; }

void frmMain::restoreGeometry()
{
    const QScreen *scr = screen() ? screen() : QGuiApplication::primaryScreen();
    const qreal dpiX = scr ? scr->logicalDotsPerInchX() : 96;
    const qreal dpiY = scr ? scr->logicalDotsPerInchY() : 96;
    // There are 1440 twips to the inch: 96 dpi gives 15 per pixel and 120 dpi gives 12. The qMax
    // keeps the factor at 1 or more, because it is used as a divisor below and in ArrangeControls.
    m_PixelTwipsX = qMax(1, qRound(1440.0 / dpiX));
    m_PixelTwipsY = qMax(1, qRound(1440.0 / dpiY));
    const QRect sg = scr ? scr->availableGeometry() : QRect(0, 0, 1024, 768);
    // 64 bits keep the products from overflowing and match the type in which stored numbers are
    // read.
    const qint64 screenW = qint64(sg.width()) * m_PixelTwipsX, screenH = qint64(sg.height()) * m_PixelTwipsY;
    const qint64 winW = qint64(width()) * m_PixelTwipsX, winH = qint64(height()) * m_PixelTwipsY;
    const QString sec = QString::fromUtf8(Settings::ScreenMain);
    // Reads one stored number, with def in text form as the default. Text that is no number throws
    // a type mismatch, which leaves this method and is reported by Form_Load; in a first run
    // m_layoutRestored then stays false, so nothing is stored over the user's layout at the close.
    const auto number = [&](const char *key, qint64 def) -> qint64 {
        const QString t = modCommon::GetSettingValue(sec, QLatin1String(key), StoredNumber(def));
        const auto v = ReadStoredNumber(t);
        if (!v)
            throw VbError(VbErr::TypeMismatch);
        return *v;
    };
    const bool maximized = windowState() & Qt::WindowMaximized;
    // A desktop that places windows itself (Wayland) may ignore the move; that is no error.
    if (screenW > winW && !maximized)
        move(int(number("X", (screenW - winW) / 2) / m_PixelTwipsX), y());
    // The default centres the window: a screen 800 pixels high and a window of 532 at 15 twips
    // give (12000 - 7980) / 2 = 2010 twips, which is 134 pixels. A window as high as the screen or
    // higher is not moved.
    if (screenH > winH && !maximized)
        move(x(), int(number("Y", (screenH - winH) / 2) / m_PixelTwipsY));
    if (!maximized) {
        const qint64 w = number("Width", winW);
        // The bounds of 1 and 100000 pixels keep a damaged number from making a window of no size
        // or one beyond the range of int.
        resize(int(qBound<qint64>(qint64(1), w / m_PixelTwipsX, qint64(100000))), height());
        const qint64 h = number("Height", qint64(height()) * m_PixelTwipsY);
        resize(width(), int(qBound<qint64>(qint64(1), h / m_PixelTwipsY, qint64(100000))));
        // The numbers are those Form_QueryUnload writes, 1 for minimised and 2 for maximised;
        // other values leave the window normal.
        const qint64 state = number("WindowState", 0);
        if (state == 1)
            setWindowState(windowState() | Qt::WindowMinimized);
        else if (state == 2)
            setWindowState(windowState() | Qt::WindowMaximized);
    }
    // The pane sizes stay in twips, unlike the window's own size. Without a stored value the area
    // pane gets 235 pixels and the list pane 200. The bounds make the narrowing to qint32 exact.
    m_AreaPaneWidth = qint32(qBound<qint64>(qint64(INT_MIN), number("ELSplitter", 235 * m_PixelTwipsX), qint64(INT_MAX)));
    m_ListPaneHeight = qint32(qBound<qint64>(qint64(INT_MIN), number("TVSplitter", 200 * m_PixelTwipsY), qint64(INT_MAX)));
    // The setting keys count columns from 1 and the view from 0, hence i for the key and i - 1 for
    // the column, here as in Form_QueryUnload.
    for (int i = 1; i <= m_flat->columnCount(); ++i) {
        const QString t = modCommon::GetSettingValue(sec, Settings::MailListColumnHeader.keyAt(i),
                                                     QString::fromLatin1(Settings::MailListColumnDefault));
        const auto v = ReadStoredNumber(t);
        if (!v)
            throw VbError(VbErr::TypeMismatch);
        MailList2->setColumnWidth(i - 1, int(qBound<qint64>(qint64(0), *v / m_PixelTwipsX, qint64(100000))));
    }
    // Set after the last value has been read: a close before this point must not store a layout
    // that was read halfway.
    m_layoutRestored = true;
    ArrangeControls();
}

// Brings the global colours, the fonts and the list kind in line with the settings. An error is
// reported here and goes no further, so the start-up continues with what had been read by then.
void frmMain::ReadSettings()
{
    try {
        const struct { const SettingKey *key; qint32 *global; } colours[] = {
            {&Settings::msgModeratorColor, &ColorModerator}, {&Settings::msgRulesColor, &ColorRules},
            {&Settings::AlienCitatColor, &ColorAlienCitat},  {&Settings::MainTextColor, &ColorMainText},
            {&Settings::BackMessageColor, &ColorBackMessage}, {&Settings::MyCitatColor, &ColorMyCitat},
            {&Settings::MyMessagesColor, &ColorMyMessages},  {&Settings::TaglineColor, &ColorTagline},
            {&Settings::TirlineColor, &ColorTirline},        {&Settings::OriginColor, &ColorOrigin},
            {&Settings::msgBoldColor, &ColorBold},
        };
        for (const auto &c : colours)
            *c.global = ColorFromText(Settings::Get(*c.key));
        const QFont echoFont = ToQFont(ParseFontText(Settings::Get(Settings::EcholistFont)));
        EchoList->setFont(echoFont);
        EchoList->areaModel()->setBaseFont(echoFont);
        const QFont listFont = ToQFont(ParseFontText(Settings::Get(Settings::TreeViewFont)));
        MailList->setFont(listFont);
        MailList2->setFont(listFont);
        // The look is filled completely, icons included, because setLook takes the struct as one
        // unit and not field by field.
        ListLook look;
        for (int i = 1; i <= 4; ++i)
            look.icons[i] = MainIcons::rowIcon(i);
        look.font = listFont;
        look.bold = listFont;
        look.bold.setBold(true);
        m_flat->setLook(look);
        m_tree->setLook(look);
        MailViewer->setFont(ToQFont(ParseFontText(Settings::Get(Settings::MainTextViewFont))));
        const QString mode = Settings::Get(Settings::MailListView);
        // A mode text that is neither of the two leaves the menu checks and the lists as they are.
        if (mode == QLatin1String("TreeView") || mode == QLatin1String("ListView")) {
            const bool tree = mode == QLatin1String("TreeView");
            action(QStringLiteral("mncTreeMailList"))->setChecked(tree);
            action(QStringLiteral("mncListMailList"))->setChecked(!tree);
            MailList->setVisible(tree);
            MailList2->setVisible(!tree);
        }
        MailViewer->update();
        MailList->viewport()->update();
        MailList2->viewport()->update();
        DoEvents();
    } catch (const VbError &e) {
        report(e, "ReadSettings");
    }
}

// ---- layout ----

void frmMain::ArrangeControls()
{
    // Layout can be asked for before buildControls has made the client area, for example by a
    // resize.
    if (!m_client)
        return;
    const qint32 ptx = m_PixelTwipsX, pty = m_PixelTwipsY;
    const int cbH = CoolBar->sizeHint().height();
    const int sbH = StatusBar->sizeHint().height();
    // The inner size from the window's own, so that the layout is right before the first show too.
    const int clientW = width();
    // The menu bar takes its height from the window, so it is subtracted unless it is hidden. The
    // qMax keeps a very low window from giving a negative height.
    const int clientH = qMax(0, height() - (menuBar()->isHidden() ? 0 : menuBar()->sizeHint().height()));
    CoolBar->setGeometry(0, 0, clientW, cbH);
    StatusBar->setGeometry(0, qMax(0, clientH - sbH), clientW, sbH);

    LayoutInput in;
    // MainRules::ArrangeControls reckons in twips: sizes are multiplied on the way in and divided
    // on the way out. With 15 twips per pixel a window 647 pixels wide goes in as 9705.
    in.W = clientW * ptx;
    in.H = clientH * pty;
    in.CB = cbH * pty;
    in.SB = sbH * pty;
    in.PixelTwipsX = ptx;
    in.PixelTwipsY = pty;
    in.minimized = windowState() & Qt::WindowMinimized;
    // isHidden tells whether the control itself was hidden. isVisible would be false for children
    // while the window is not shown yet, and the first layout would take the list as absent.
    in.echoListVisible = !EchoList->isHidden();
    in.picture1Visible = !Picture1->isHidden();
    in.listMode = Settings::Get(Settings::MailListView);
    in.AreaPaneWidth = m_AreaPaneWidth;
    in.ListPaneHeight = m_ListPaneHeight;
    const QRect p1 = Picture1->geometry();
    in.listPane = QRect(p1.x() * ptx, p1.y() * pty, p1.width() * ptx, p1.height() * pty);
    in.prBarW = PrBar->width() * ptx;
    in.prBarH = PrBar->height() * pty;
    const LayoutResult r = MainRules::ArrangeControls(in);
    // When the rules decline to lay out, nothing is touched, the pane sizes included.
    if (!r.applied)
        return;
    // The rules may have corrected the sizes, so the members take the result back; otherwise the
    // next drag would start from a size that is not on the screen.
    m_AreaPaneWidth = r.AreaPaneWidth;
    m_ListPaneHeight = r.ListPaneHeight;
    const auto px = [ptx, pty](const QRect &t) { return QRect(t.x() / ptx, t.y() / pty, t.width() / ptx, t.height() / pty); };
    // The optional fields say what is to change. One left empty keeps the control's visibility or
    // place.
    if (r.showEchoList)
        EchoList->setVisible(*r.showEchoList);
    if (r.showPicture1)
        Picture1->setVisible(*r.showPicture1);
    if (r.showMailList)
        MailList->setVisible(*r.showMailList);
    if (r.showMailList2)
        MailList2->setVisible(*r.showMailList2);
    EchoList->setGeometry(px(r.echoList));
    Splitter1->setGeometry(px(r.splitter1));
    if (r.listPane) {
        const QRect g = px(*r.listPane);
        // Both message lists and Picture1 share one rectangle, and which of them is seen is a
        // matter of their visibility alone. Giving it to the hidden ones too means they are in
        // place when shown.
        MailList->setGeometry(g);
        MailList2->setGeometry(g);
        Picture1->setGeometry(g);
    }
    PrBar->move(r.prBar.x() / ptx, r.prBar.y() / pty);
    // The viewer's place and height are set at each layout, but its width stays unless viewerWSet
    // says that the rules worked one out.
    QRect v(r.viewerPos.x() / ptx, r.viewerPos.y() / pty, MailViewerC->width(), r.viewerH / pty);
    if (r.viewerWSet)
        v.setWidth(r.viewerW / ptx);
    MailViewerC->setGeometry(v);
    if (r.splitter2)
        Splitter2->setGeometry(px(*r.splitter2));
    // Raised last, so that the panes do not cover the bars and take their mouse presses.
    Splitter1->raise();
    Splitter2->raise();
}

void frmMain::resizeEvent(QResizeEvent *e)
{
    QMainWindow::resizeEvent(e);
    ArrangeControls();
}

void frmMain::changeEvent(QEvent *e)
{
    QMainWindow::changeEvent(e);
    // Minimising and maximising change an input of the layout, and a resize event need not come
    // with them.
    if (e->type() == QEvent::WindowStateChange)
        ArrangeControls();
}

bool frmMain::focusNextPrevChild(bool next)
{
    // A pane hidden while the window shuts down (the closing animation
    // squeezes it away) hands the focus on to nothing: the window is going.
    if (m_closing)
        return true;
    return QMainWindow::focusNextPrevChild(next);
}

void frmMain::Splitter_MouseDown(int which, const QPoint &cursor)
{
    if (which == 1)
        m_DraggingAreaSplitter = true;
    else
        m_DraggingListSplitter = true;
    // The pointer's place at the press is the starting point from which SpliterTimer_Timer
    // measures.
    m_DragLastX = cursor.x();
    m_DragLastY = cursor.y();
}

void frmMain::Splitter_MouseUp(int which)
{
    if (which == 1)
        m_DraggingAreaSplitter = false;
    else
        m_DraggingListSplitter = false;
}

void frmMain::SpliterTimer_Timer(const QPoint &cursor)
{
    if (m_DraggingAreaSplitter) {
        // Adds the distance since the last tick: 10 pixels at 15 twips make the pane 150 twips
        // wider. The last position moves on with it, so no distance is counted twice, and is
        // stored before ArrangeControls changes the layout.
        m_AreaPaneWidth += (cursor.x() - m_DragLastX) * m_PixelTwipsX;
        m_DragLastX = cursor.x();
        m_DragLastY = cursor.y();
        ArrangeControls();
    }
    if (m_DraggingListSplitter) {
        // The list pane follows the vertical distance in the same way, with the vertical twips
        // factor.
        m_ListPaneHeight += (cursor.y() - m_DragLastY) * m_PixelTwipsY;
        m_DragLastX = cursor.x();
        m_DragLastY = cursor.y();
        ArrangeControls();
    }
}

// ---- menus ----

void frmMain::mnuOptions_Click()
{
    // After the shut-down the objects the settings read are gone.
    if (m_closing)
        return;
    if (hooks().ShowOptions)
        hooks().ShowOptions();
    if (m_closing)
        return;
    // Form_Load runs again from its top to apply what changed. The splash is left out, and the
    // area list keeps its rows if it was filled before.
    m_SkipSplash = true;
    Form_Load();
}

void frmMain::mnuPlugins_Click(int index)
{
    try {
        // Entry 0 is the address book and the plugins follow from 1, so entry 3 is
        // PluginObjects[2]. A missing object is thrown as ObjectNotSet, which the handler below
        // turns into a message naming the entry; other errors go to report.
        if (index == 0) {
            if (!modCommon::AddressBook)
                throw VbError(VbErr::ObjectNotSet);
            com::Call(modCommon::AddressBook, QStringLiteral("DisplayContacts"));
            TypeAhead::opened(QStringLiteral("frmAddress"));
            return;
        }
        const int slot = index - 1;
        if (slot < 0 || slot >= modPlugins::PluginObjects.size())
            throw VbError(VbErr::SubscriptOutOfRange);
        const com::Object &p = modPlugins::PluginObjects[slot];
        if (!p)
            throw VbError(VbErr::ObjectNotSet);
        com::Call(p, QStringLiteral("MenuExecute"));
    } catch (const VbError &e) {
        if (e.number == VbErr::ObjectNotSet) {
            QString caption;
            // The name is taken from the menu entry, because the object that could give it may be
            // missing.
            if (QObject *entry = mnuPlugins->item(index))
                caption = entry->property("Caption").toString();
            ui::MsgBox(S("Плугин ") + caption + S(" некорректно зарегистрирован или не найден."),
                       ui::vbExclamation | ui::vbSystemModal, ui::appTitle(), this);
        } else {
            report(e, "mnuPlugins_Click");
        }
    }
}

void frmMain::setListMode(const QString &mode)
{
    // Saved before anything is laid out or built, because ArrangeControls and CreateMailList read
    // the mode back from the settings.
    Settings::Save(Settings::MailListView, mode);
    const bool tree = mode == QLatin1String("TreeView");
    action(QStringLiteral("mncTreeMailList"))->setChecked(tree);
    action(QStringLiteral("mncListMailList"))->setChecked(!tree);
    // A build in progress sees this at its next step and stops, since its rows would be of the
    // former kind.
    m_KeepBuilding = false;
    if (EchoList->selectedRow() < 0)
        return;
    if (m_AreaOpening) {
        // The running opening stops its build and opens the area again when it ends.
        m_reopenPending = true;
        return;
    }
    // Takes the way of a left click on the selected area, which builds the list in the new kind.
    EchoList_MouseUp(1, 0, 0, 0);
}

void frmMain::setToolbarCaptionMode(int mode)
{
    m_toolbarCaptionMode = mode;
    const char *names[] = {"mncToolBarNotTitle", "mncToolBarRightTitle", "mncToolBarBottomTitle"};
    for (int i = 0; i < 3; ++i)
        action(QLatin1String(names[i]))->setChecked(i == mode);
    NavigationToolBar->setToolButtonStyle(mode == 1   ? Qt::ToolButtonTextBesideIcon
                                          : mode == 2 ? Qt::ToolButtonTextUnderIcon
                                                      : Qt::ToolButtonIconOnly);
    // The captions change the toolbar's height, and the layout goes by its size hint, so the
    // controls below it have to be placed again.
    ArrangeControls();
}

void frmMain::mnuTrayShowHide_Click()
{
    QAction *a = action(QStringLiteral("mnuTrayShowHide"));
    // The entry names what the next click will do: it offers to show while the window is hidden
    // and to hide while it is up.
    if (isVisible()) {
        hide();
        a->setText(S("&Показать"));
    } else {
        show();
        a->setText(S("&Скрыть"));
    }
}

// ---- shut-down ----

void frmMain::Unload() { close(); }

void frmMain::closeEvent(QCloseEvent *e)
{
    // The shut-down runs once. m_closing is set when the editor has agreed and before the steps
    // that yield, so that handlers entered from them return early; m_closed follows when the steps
    // are through. A later close skips the block and is accepted.
    if (!m_closing) {
        // A close that arrives while the editor asks (for this close or its own) waits for none.
        if (ui::CloseQuestion::asking(this)) {
            e->ignore();
            return;
        }
        // The editor asks about an unsaved message first; keeping it keeps the program.
        bool kept = false;
        if (hooks().UnloadEditor) {
            // Marks the question as open for this window. A second close that arrives while the
            // editor asks finds asking() true above and is ignored. UnloadEditor returns false
            // when the editor stays, which also keeps this window.
            const ui::CloseQuestion asking(this);
            kept = !hooks().UnloadEditor();
        }
        if (kept) {
            e->ignore();
            return;
        }
        m_closing = true;
        m_KeepBuilding = false;
        // Form_QueryUnload stores the layout and the selected area while the objects still exist;
        // Form_Unload then lets go of them, so the two cannot change places.
        Form_QueryUnload();
        Form_Unload();
        m_closed = true;
        e->accept();
        emit unloaded();
        return;
    }
    e->accept();
    // The shut-down has run: whatever brought the window back, closing it ends the program.
    if (m_closed)
        emit unloaded();
}

void frmMain::Form_QueryUnload()
{
    // Errors are swallowed step by step, so a setting that cannot be written keeps neither the
    // later steps nor the close from happening.
    const auto step = [](const std::function<void()> &f) {
        try {
            f();
        } catch (...) {
        }
    };
    const QString sec = QString::fromUtf8(Settings::ScreenMain);
    const auto save = [&](const char *key, qint64 v) { modCommon::SaveSettingValue(sec, QLatin1String(key), StoredNumber(v)); };
    step([&] { RemoveTrayIcon(this); });
    // A close before the start-up read the layout would store the bare window's
    // sizes and empty panes over the user's own.
    step([&] {
        if (!m_layoutRestored)
            return;
        const Qt::WindowStates st = windowState();
        // Minimised, maximised or full screen, the current size is not the one to return to. It is
        // then left unsaved, and the numbers of the last normal close stay stored.
        const bool normal = !(st & (Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen));
        if (normal) {
            save("X", qint64(x()) * m_PixelTwipsX);
            save("Y", qint64(y()) * m_PixelTwipsY);
            save("Width", qint64(width()) * m_PixelTwipsX);
            save("Height", qint64(height()) * m_PixelTwipsY);
        }
        // A window that is both minimised and maximised is stored as 1, minimised. restoreGeometry
        // reads the same numbers.
        save("WindowState", (st & Qt::WindowMinimized) ? 1 : (st & Qt::WindowMaximized) ? 2 : 0);
    });
    step([&] {
        if (!m_layoutRestored)
            return;
        // The pane sizes are in twips already. The column widths are in pixels and are multiplied
        // below, the reverse of the division in restoreGeometry: 200 pixels at 15 are stored as
        // 3000.
        save("ELSplitter", m_AreaPaneWidth);
        save("TVSplitter", m_ListPaneHeight);
        for (int i = 1; i <= m_flat->columnCount(); ++i)
            modCommon::SaveSettingValue(sec, Settings::MailListColumnHeader.keyAt(i),
                                        QString::number(qint64(MailList2->columnWidth(i - 1)) * m_PixelTwipsX));
    });
    step([&] {
        // The closing animation runs when its setting is 1 and the window is on the screen. It
        // comes after the layout has been stored, since it changes the size.
        if (Settings::Get(Settings::MainFormEffect) != QLatin1String("1") || !isVisible())
            return;
        setWindowState(Qt::WindowNoState);
        const QRect scr = screen() ? screen()->availableGeometry() : QRect(0, 0, 1024, 768);
        const int stepX = qMax(1, 300 / m_PixelTwipsX), stepY = qMax(1, 300 / m_PixelTwipsY);
        const int h0 = height();
        // At 15 twips per pixel the height shrinks by 20 pixels a step until it is 33 or less, and
        // the second loop takes the width down to 133 or less. The counters end the loops even if
        // the window system holds the window at a larger size.
        for (int i = 0; i < h0 / 2 && height() > 500 / m_PixelTwipsY; ++i) {
            DoEvents();
            setGeometry(x(), (scr.height() - height()) / 2, width(), qMax(1, height() - stepY));
        }
        resize(width(), qMax(1, 30 / m_PixelTwipsY));
        const int w0 = width();
        for (int i = 0; i < w0 / 2 && width() > 2000 / m_PixelTwipsX; ++i) {
            DoEvents();
            setGeometry((scr.width() - width()) / 2, y(), qMax(1, width() - stepX), height());
        }
    });
    step([&] { hide(); });
    step([&] {
        // The area is stored by its name and not by its row, so the setting does not depend on the
        // order of the list.
        const int r = EchoList->selectedRow();
        if (r >= 0)
            Settings::Save(Settings::LastReadEcho, EchoList->areaModel()->row(r).Text);
    });
}

void frmMain::Form_Unload()
{
    // Each step runs even when an earlier one failed, so the window always
    // closes and lets go of what it holds.
    const auto step = [](const char *, const std::function<void()> &f) {
        try {
            f();
        } catch (const VbError &e) {
            report(e, "Form_Unload");
        } catch (...) {
        }
    };
    // Must come before the step named bases, which releases the reader and base objects that the
    // counting here needs. The areas are gathered when all three settings allow a start; otherwise
    // the list stays empty.
    step("external", [&] {
        std::vector<AreaCount> areas;
        const QString allow = Settings::Get(Settings::AllowExternal);
        const QString type = Settings::Get(Settings::StartUpType);
        const QString program = Settings::Get(Settings::ExtProcess);
        if (allow == QLatin1String("1") && type == QLatin1String("1") && !program.isEmpty()) {
            ComEchoSource reader;
            if (!reader.alive())
                throw VbError(VbErr::ObjectNotSet);
            const qint32 n = reader.count();
            for (qint32 i = 1; i <= n; ++i) {
                AreaCount a;
                a.name = reader.name(i);
                a.type = reader.type(i);
                const QString file = reader.file(i);
                // Counting is put off into the lambda, so a base is not counted unless
                // ShouldStartExternal asks for that area. The type and file are copied, because
                // both variables are gone by the time it is called.
                a.current = [this, t = a.type, file] {
                    MessageBase *b = baseObject(t);
                    return b ? b->MessageCountByEcho(file) : 0;
                };
                areas.push_back(a);
            }
        }
        if (ShouldStartExternal(allow, type, program, areas, [](const QString &name, const QString &def) {
                return modCommon::GetSettingValue(QString::fromUtf8(Settings::LastReadEchos), name, def);
            })) {
            // splitCommand follows quotes, so a parameter with spaces inside quotation marks stays
            // one argument.
            const QString params = Settings::Get(Settings::ExtProcessParams);
            if (hooks().StartProgram)
                hooks().StartProgram(program, params);
            else if (!QProcess::startDetached(program, QProcess::splitCommand(params)))
                QDesktopServices::openUrl(QUrl::fromLocalFile(program)); // a document: its default program
            DoEvents();
        }
    });
    step("windows", [&] {
        // The editor was asked in closeEvent already, so this time its answer is not looked at.
        if (hooks().UnloadEditor)
            hooks().UnloadEditor();
        if (frmStart *s = frmStart::openForm())
            s->UnloadMe();
    });
    // Moving the JAM, *.MSG and Squish objects out empties their slots: baseObjectIfAny gives null
    // for them from here on, while a pointer held further up the call stack stays valid.
    step("bases", [&] {
        // Kept until the window goes: a build that yields may still hold one.
        for (auto *b : {&m_jam, &m_msg, &m_squish})
            if (*b)
                m_released.push_back(std::move(*b));
        modCommon::AddressBook.reset();
        modCommon::EchoReader.reset();
    });
    step("plugins", [&] {
        const int n = int(modPlugins::PluginObjects.size());
        // The plugin object is released before its menu entry. Entry i + 1 belongs to plugin i, as
        // entry 0 is the address book. An entry that fails to unload does not keep the next plugin
        // loaded, and the list is cleared after the loop so that the indexes hold until then.
        for (int i = 0; i < n; ++i) {
            modPlugins::PluginObjects[i].reset();
            try {
                mnuPlugins->unload(i + 1);
            } catch (...) {
            }
        }
        modPlugins::PluginObjects.clear();
    });
}

// ---- area list ----

void frmMain::LoadEchoList()
{
    // A completed fill is not repeated. This makes a second Form_Load cheap and keeps the user's
    // selection.
    if (g_echoListLoaded)
        return;
    AreaListModel *model = EchoList->areaModel();
    model->clear();
    DoEvents();
    ui::LockWindowUpdate(EchoList);
    // Gives painting back on each way out of the method, the early return and an exception
    // included. Without it a failed fill would leave the list frozen.
    struct Unlock {
        ~Unlock() { ui::LockWindowUpdate(nullptr); }
    } unlock;
    ComEchoSource reader;
    AreaListFillHooks h;
    // The base object of the type is made on first use; a type that has none counts as 0.
    h.countOf = [this](qint32 type, const QString &path) -> qint32 {
        MessageBase *b = baseObject(type);
        return b ? b->MessageCountByEcho(path) : 0;
    };
    h.yield = [] { DoEvents(); };
    // Progress goes to the splash while it is open. After the options there is usually none, and
    // the text is dropped.
    h.status = [](const QString &text) {
        if (frmStart *s = frmStart::openForm())
            if (auto *l = s->findChild<QLabel *>(QStringLiteral("lblEcho")))
                l->setText(text);
    };
    h.added = [model](const AreaListRow &row) { model->append(row); };
    const AreaListFillResult res = FillAreaList(reader, h);
    // A fill that broke off leaves g_echoListLoaded false, so the next Form_Load starts again with
    // a cleared list.
    if (!res.completed)
        return;
    if (res.selected >= 0)
        EchoList->selectRow(res.selected);
    if (auto *panel = StatusBar->findChild<QLabel *>(QStringLiteral("StatusBarPanel1")))
        panel->setText(res.status);
    DoEvents();
    g_echoListLoaded = true;
}

QString frmMain::SelectedAreaType() const
{
    // The type code is kept as text in SubItems[4]. No selection gives an empty text, which
    // OpenArea::Opens turns down like an unknown code.
    const int r = EchoList->selectedRow();
    return r < 0 ? QString() : EchoList->areaModel()->row(r).SubItems[4];
}

void frmMain::ChangeSelectedAreaCount(int delta)
{
    const int r = EchoList->selectedRow();
    if (r < 0)
        return;
    // An empty count belongs to an area that is not counted; it must stay empty and not turn into
    // a number.
    const QString count = EchoList->areaModel()->row(r).SubItems[1];
    if (count.isEmpty())
        return;
    EchoList->areaModel()->setCount(r, QString::number(count.toLongLong() + delta));
}

namespace {

// Two names of one base: "\\" read as "/", "." and ".." and doubled or trailing separators dropped.
bool sameBase(const QString &a, const QString &b)
{
    const auto clean = [](QString p) { return QDir::cleanPath(p.replace(QLatin1Char('\\'), QLatin1Char('/'))); };
    return !a.isEmpty() && clean(a) == clean(b);
}

// Whether the JAM base holds message `position` as deleted; the object's current header stays.
bool jamDeleted(MessageBase *jam, qint32 position)
{
    // GetHeadesByNum overwrites the object's header members, so they are saved around the read.
    // The deleted mark is the top bit of the flags, which is why they are taken as unsigned.
    const MessageBase::HeaderState keep = jam->saveHeader();
    jam->GetHeadesByNum(position);
    const bool deleted = quint32(jam->MessageFlags()) & 0x80000000u;
    jam->restoreHeader(keep);
    return deleted;
}

} // namespace

int frmMain::rowOfOpenArea() const
{
    // The open area is found by its key and not by the highlight, which may stand on another row
    // while the lists still show the open area. The result is -1 when nothing is open or its row
    // is gone.
    if (m_openAreaKey.isEmpty())
        return -1;
    const AreaListModel *m = EchoList->areaModel();
    for (int r = 0; r < m->size(); ++r)
        if (m->row(r).Key == m_openAreaKey)
            return r;
    return -1;
}

qint32 frmMain::OpenAreaType() const
{
    // Gives 0 when no area is open. No base type has that code, so OpenArea::Opens and
    // baseObjectIfAny both turn it down.
    const int r = rowOfOpenArea();
    return r < 0 ? 0 : EchoList->areaModel()->row(r).SubItems[4].toInt();
}

int frmMain::OpenAreaRow() const
{
    // Falls back to the highlighted row when the open area has none, so the result can still be
    // -1.
    const int r = rowOfOpenArea();
    return r < 0 ? EchoList->selectedRow() : r;
}

void frmMain::recountAreas(const QString &dbName, std::optional<qint32> counted)
{
    // Brings the counts up to date for the rows whose base is dbName; several rows may name the
    // same base. With counted given, that number is written as it is, otherwise the base is
    // counted again.
    AreaListModel *m = EchoList->areaModel();
    for (int r = 0; r < m->size(); ++r) {
        const AreaListRow &row = m->row(r);
        qint32 type = 0;
        // Rows without a count (areas of other types) keep none.
        if (row.SubItems[1].isEmpty() || !OpenArea::Opens(row.SubItems[4], &type))
            continue;
        QString path = row.Tag;
        // A *.MSG row carries its folder in Tag. For the other types the reader gives the base
        // file by area name, and without a reader such rows are passed over.
        if (type != 1) {
            if (!modCommon::EchoReader)
                continue;
            path = com::Call(modCommon::EchoReader, QStringLiteral("GetEchoFileByName"), {row.Text}).toString();
        }
        if (!sameBase(path, dbName))
            continue;
        const qint32 now = counted ? *counted : baseObject(type)->MessageCountByEcho(path);
        // A count made from the open table is no news of new messages.
        if (!counted && now > row.SubItems[1].toLongLong())
            m->setBold(r, true);
        m->setCount(r, QString::number(now));
    }
}

QString frmMain::areaNameOfBase(const QString &dbName) const
{
    const AreaListModel *m = EchoList->areaModel();
    for (int r = 0; r < m->size(); ++r) {
        const AreaListRow &row = m->row(r);
        qint32 type = 0;
        if (!OpenArea::Opens(row.SubItems[4], &type))
            continue;
        QString path = row.Tag;
        if (type != 1) {
            if (!modCommon::EchoReader)
                return QString();
            // This runs while BaseBusy is telling of a locked base, so an error of the reader ends
            // in an empty name and not in an exception thrown through that report.
            try {
                path = com::Call(modCommon::EchoReader, QStringLiteral("GetEchoFileByName"), {row.Text}).toString();
            } catch (const VbError &) {
                return QString();
            }
        }
        if (sameBase(path, dbName))
            return row.Text;
    }
    return QString();
}

void frmMain::BaseChanged(const QString &dbName)
{
    // Takes up a change written to a base. The counts in the area list are corrected first,
    // whichever area is open; what follows concerns the message list and applies when the open
    // area uses this base. An error in the counting is reported and does not stop the list from
    // following.
    try {
        recountAreas(dbName);
    } catch (const VbError &e) {
        report(e, "BaseChanged");
    }
    // The open area's list: rows for the messages its base gained. A list
    // being built takes them at the next opening.
    const qint32 type = OpenAreaType();
    MessageBase *b = baseObjectIfAny(type);
    if (!b || !sameBase(b->DBName(), dbName))
        return;
    // One name is enough to remember, because only a change to the open area's own base gets this
    // far. The opening picks it up when it ends.
    if (m_building || m_AreaOpening) {
        m_changedWhileOpening = dbName;
        return;
    }
    const qint32 before = b->MessageCount();
    // What names each listed message: the table read again must hold them where the rows say.
    std::vector<QString> keys(size_t(qMax(0, before)));
    // The keys are collected before OpenDB replaces the table and compared with the new one
    // afterwards. If 10 messages were listed and 12 come back with the first 10 unchanged, rows 11
    // and 12 are added; if one of the 10 differs, the whole list is built again.
    for (qint32 p = 1; p <= before; ++p)
        keys[size_t(p - 1)] = b->MessageKeyByNum(p);
    // The viewer and the commands read the header members of this same object, so they must
    // survive the reading of the table.
    const MessageBase::HeaderState keep = b->saveHeader();
    {
        // The table is read again for an area already open, so OpenDB should not repeat what it
        // told the user at the opening. The scope ends right after the call.
        const BaseBusy::Reopening again;
        b->OpenDB();
    }
    b->restoreHeader(keep);
    // The message shown now, by the rows' positions: a delete at a yield of
    // the read may have moved the highlight on.
    const QString shownKey = m_CurrentMsgNum >= 1 && m_CurrentMsgNum <= before ? keys[size_t(m_CurrentMsgNum - 1)] : QString();
    const qint32 after = b->MessageCount();
    // A table that became shorter cannot match, and no keys are compared then.
    bool inStep = after >= before;
    for (qint32 p = 1; inStep && p <= before; ++p)
        inStep = b->MessageKeyByNum(p) == keys[size_t(p - 1)];
    if (!inStep) {
        relistOpenArea(type, b, shownKey);
        return;
    }
    if (after == before)
        return;
    if (before <= 0) {
        // The list of an empty area was never built: it starts here.
        m_MsgRowMap.assign(size_t(after) + 1, 0);
        // The model needs its source before a row is added: AddMessageRow takes the base and the
        // type code from the tree's source to place replies.
        if (m_ListViewMode == QLatin1String("TreeView"))
            m_tree->setNodes(listSource(type, b), {});
        else if (m_ListViewMode == QLatin1String("ListView"))
            m_flat->begin(listSource(type, b));
    }
    // Rising order lets a new reply find the row of a new message it answers, provided that
    // message has the lower position.
    for (qint32 p = before + 1; p <= after; ++p)
        AddMessageRow(p);
    m_CountSnapshot = after;
    if (auto *pane = qobject_cast<MailViewerPane *>(MailViewerC))
        pane->setCaptionCount(after);
}

void frmMain::relistOpenArea(qint32 type, MessageBase *b, const QString &shownKey)
{
    // Builds the list again when the old positions no longer hold, and tries to stay with the
    // message in view by its key. BaseChanged uses it for a table that came back different, and
    // MessageDeleted when no JAM message is left to go to.
    const qint32 count = b->MessageCount();
    const qint32 was = m_CurrentMsgNum;
    // An empty key keeps the old position. A result of 0 is taken below to mean that the message
    // is gone.
    qint32 current = shownKey.isEmpty() ? was : b->PositionOfKey(shownKey);
    // The shown message is gone: the one now at its place is shown.
    const bool gone = current == 0 || current > count;
    // With message 5 gone and 3 left this gives 3. With none left it gives 0, and the empty view
    // follows below.
    if (gone)
        current = qMin(qMax(was, 1), count);
    m_CurrentMsgNum = current;
    m_CountSnapshot = count;
    // The extra entry is number 0, which is not used because positions count from 1.
    m_MsgRowMap.assign(size_t(OpenArea::MapSize(type, count)) + 1, 0);
    // The outside reader's table is of the base as it was: it reads it again.
    if (modCommon::UseExtReader == 1 && modCommon::ExtBaseReader && type != 9) {
        try {
            com::Set(modCommon::ExtBaseReader, QStringLiteral("DBName"),
                     com::Get(modCommon::ExtBaseReader, QStringLiteral("DBName")));
        } catch (const VbError &e) {
            report(e, "BaseChanged");
        }
    }
    // As an opening: clicks on the area list wait, keys typed wait in the
    // type-ahead queue, and a delete or a write meanwhile is taken up when the build ends.
    const TypeAhead::Command command;
    m_AreaOpening = true;
    m_openingKey = m_openAreaKey;
    // The build asks for this flag before each position and would stop at the first one if it were
    // false.
    m_KeepBuilding = true;
    CreateMailList(type);
    m_AreaOpening = false;
    // The build yields, and a close there has released the objects that the rest would use.
    if (m_closing)
        return;
    if (count <= 0) {
        ClearMailView();
    } else {
        SelectRowOfPosition(current, m_ListViewMode);
        // A message that is still there and listed is not loaded again: the viewer keeps its text,
        // and just its number and the count in the caption change.
        if (gone || MsgRowMap(current) <= 0) {
            ShowMail(current, 0, type);
        } else {
            m_shownPos = current;
            if (auto *pane = qobject_cast<MailViewerPane *>(MailViewerC))
                pane->setCaptionCount(count, current);
        }
    }
    if (m_closing)
        return;
    // The area is opened anew, which replaces this list. EchoList_MouseUp takes up a parked change
    // at its own end, so the method returns before doing so itself.
    if (m_reopenPending) {
        m_reopenPending = false;
        EchoList_MouseUp(1, 0, 0, 0);
        return;
    }
    if (const QString changed = std::exchange(m_changedWhileOpening, QString()); !changed.isEmpty())
        BaseChanged(changed);
}

QString frmMain::CurrentEchoFile()
{
    // Without a highlighted area or a reader there is no name to give, and the error is left to
    // the caller.
    const int r = EchoList->selectedRow();
    if (r < 0 || !modCommon::EchoReader)
        throw VbError(VbErr::ObjectNotSet);
    QString name = EchoList->areaModel()->row(r).Text;
    return com::Call(modCommon::EchoReader, QStringLiteral("GetEchoFileByName"), {name}).toString();
}

MessageBase *frmMain::baseObjectIfAny(qint32 typeCode) const
{
    // Makes nothing: null means that the type was not used yet, that its object was released, or
    // that there is no such type. Code that runs during or after a shut-down relies on this and
    // not on baseObject.
    switch (typeCode) {
    case 3: return m_jam.get();
    case 1: return m_msg.get();
    case 2: return m_squish.get();
    case 9: return m_fips.get();
    default: return nullptr;
    }
}

MessageBase *frmMain::baseObject(qint32 typeCode)
{
    // One object per type is made on first use and kept, so a pointer taken earlier stays good
    // until setBaseObject replaces it or the window is destroyed. An unknown type gives null.
    std::unique_ptr<MessageBase> *slot = nullptr;
    switch (typeCode) {
    case 3: slot = &m_jam; break;
    case 1: slot = &m_msg; break;
    case 2: slot = &m_squish; break;
    case 9: slot = &m_fips; break;
    default: return nullptr;
    }
    if (!*slot)
        *slot = MessageBase::create(typeCode);
    return slot->get();
}

void frmMain::setBaseObject(qint32 typeCode, std::unique_ptr<MessageBase> base)
{
    // The window takes ownership, and the former object of the type is deleted at once. Models
    // whose ListSource still points to it must not be read afterwards. An unknown type deletes the
    // object passed in.
    switch (typeCode) {
    case 3: m_jam = std::move(base); break;
    case 1: m_msg = std::move(base); break;
    case 2: m_squish = std::move(base); break;
    case 9: m_fips = std::move(base); break;
    default: break;
    }
}

qint32 frmMain::MsgRowMap(qint32 position) const
{
    // Gives 0 for a position without a row. Otherwise the entry is the node number in the tree or
    // the row number counted from 1 in the flat list, which is why callers subtract 1 before they
    // ask the flat model for an index.
    if (position < 1 || position >= qint32(m_MsgRowMap.size()))
        return 0;
    return m_MsgRowMap[size_t(position)];
}

void frmMain::EchoList_DblClick()
{
    // The double click's own mouse releases open the area; the pause is all it adds.
    QThread::msleep(250);
}

// ---- opening an area ----

void frmMain::EchoList_MouseUp(int Button, int Shift, double X, double Y)
{
    (void)Shift;
    (void)X;
    (void)Y;
    // The left button opens the highlighted area and the right one shows its information box. F5,
    // Enter, a change of the list kind and the recovery in listError come here too, passing button
    // 1 and no position, so the row is taken from the highlight and not from the pointer.
    const int row = EchoList->selectedRow();
    if (row < 0)
        return;
    if (Button == 2) {
        try {
            showAreaInfo();
        } catch (const VbError &e) {
            report(e, "EchoList_MouseUp");
        }
        return;
    }
    if (Button != 1)
        return;
    // One opening at a time. A click on another row while one runs opens that
    // row once the running one has ended: the highlighted area is the open one.
    if (m_AreaOpening || m_closing) {
        // The keys are compared so that a second click on the area being opened does not stop its
        // build and start it over.
        if (m_AreaOpening && !m_closing && EchoList->areaModel()->row(row).Key != m_openingKey) {
            m_KeepBuilding = false;
            m_reopenPending = true;
        }
        return;
    }
    // A base another program keeps locked is told of in one box, after the opening.
    const BaseBusy::Command busy;
    // The keys typed while the list is built go to the lists once it is there.
    const TypeAhead::Command command;
    // A copy, because the yields below let the model change, and a reference into it might then no
    // longer hold.
    const AreaListRow area = EchoList->areaModel()->row(row);
    try {
        if (hooks().LoadSmiles)
            hooks().LoadSmiles();
        // Opening the area takes away the bold mark that recountAreas sets for new messages.
        EchoList->areaModel()->setBold(row, false);
        // Set before the first yield. A click handled inside DoEvents then meets the test above
        // and does not start a second opening within this one.
        m_AreaOpening = true;
        m_openingKey = area.Key;
        DoEvents();
        if (m_closing) {
            m_AreaOpening = false;
            return;
        }
        // Done before the type is looked at, so an area of a type that does not open leaves an
        // empty view behind and not the message of the former area.
        ClearMailView();
        m_CurrentMsgNum = 1;
        qint32 type = 0;
        // A type that does not open is no stop: openArea is skipped and the closing steps still
        // run. Just a false from openArea leaves them out.
        const bool stopped = OpenArea::Opens(area.SubItems[4], &type) && !openArea(type, area);
        if (stopped || m_closing) {
            // The JAM stop rule, or the window closing: no closing steps.
            m_AreaOpening = false;
        } else {
            DoEvents();
            // These entries are disabled in buildMenus, and an opening that was not stopped
            // enables them, an empty area included.
            for (const char *n : {"mnuReplyNotCit", "mnuReplyQuote", "mnuReplyAnotherEcho", "mnuForwardMessage",
                                  "mnuCopyMessage", "mnuEditMessage", "mnuPrintMessage"})
                action(QLatin1String(n))->setEnabled(true);
            // Cleared before the focus moves, so that handlers set off by the change of focus find
            // no opening running.
            m_AreaOpening = false;
            if (m_ListViewMode == QLatin1String("TreeView"))
                MailList->setFocus();
            else if (m_ListViewMode == QLatin1String("ListView"))
                MailList2->setFocus();
        }
    } catch (const VbError &e) {
        m_AreaOpening = false;
        report(e, "EchoList_MouseUp");
    }
    // A base written while the list was built: its new messages join the list now.
    if (const QString changed = std::exchange(m_changedWhileOpening, QString());
        !changed.isEmpty() && !m_reopenPending && !m_closing && !m_AreaOpening)
        BaseChanged(changed);
    // The flag is cleared before the call, because the nested opening looks at it at its own end
    // and would otherwise open the area again without end.
    if (m_reopenPending && !m_closing) {
        m_reopenPending = false;
        EchoList_MouseUp(1, 0, 0, 0);
    }
}

bool frmMain::openArea(qint32 type, const AreaListRow &area)
{
    // Returns false for the JAM stop rule alone. True stands for a built list, for an empty area
    // and for a close on the way, which the caller tells apart by m_closing.
    MessageBase *b = baseObject(type);
    // A *.MSG area is named by its folder, so the reader is not asked. For the other types a
    // missing reader is raised as an error from within the expression.
    const QString echoFile =
        type == 1 ? QString()
                  : (modCommon::EchoReader
                         ? com::Call(modCommon::EchoReader, QStringLiteral("GetEchoFileByName"), {area.Text}).toString()
                         : throw VbError(VbErr::ObjectNotSet));
    // The outside reader is pointed at the same area before the base is opened, because the read
    // check of the rows may go through it.
    if (modCommon::UseExtReader == 1 && modCommon::ExtBaseReader)
        com::Set(modCommon::ExtBaseReader, QStringLiteral("DBName"), OpenArea::ExtReaderName(type, area.Tag, echoFile));
    b->setDBName(OpenArea::BaseName(type, area.Tag, echoFile));
    // The area opened again by the program (a list command that found no
    // message) does not say again what its opening said.
    const bool again = m_openAreaKey == area.Key;
    {
        std::optional<BaseBusy::Reopening> quiet;
        if (again && m_programReopen)
            quiet.emplace();
        b->OpenDB();
    }
    // The comparison that gives again needs the former key, so the new one is stored after it.
    m_openAreaKey = area.Key;
    // An area without its base files opens empty, and says so once per opening.
    if (b->NoBaseFiles() && !again)
        ui::MsgBox(b->DBName().isEmpty()
                       ? S("Области ") + area.Text + S(" нет в конфигурации эхопроцессора.\r\nПисем в области нет.")
                       : S("Файлы базы области ") + area.Text + S(" не найдены:\r\n") + ResolvePath(b->DBName())
                             + S("\r\nПисем в области нет."),
                   ui::vbOKOnly | ui::vbExclamation, ui::appTitle());
    if (type == 3) {
        // For JAM the last-read position comes before the test for an empty area, because a
        // negative one can end the opening. The other types read it after that test, when there is
        // a count to cap it with.
        m_CurrentMsgNum = b->GetLastReadMsgNum(0);
        if (OpenArea::JamStops(m_CurrentMsgNum))
            return false;
    }
    const qint32 count = b->MessageCount();
    if (OpenArea::IsEmpty(type, count)) {
        ClearMailView();
        return true;
    }
    if (type != 3)
        m_CurrentMsgNum = OpenArea::FirstLastRead(type, b->GetLastReadMsgNum(0), count);
    m_CountSnapshot = count;
    // The map gets spare entries for some types: a JAM area of 200 messages has 251 with the
    // unused entry 0. New messages can then be entered without resizing it.
    m_MsgRowMap.assign(size_t(OpenArea::MapSize(type, count)) + 1, 0);
    // The message is shown before the list is built, so the user can read while the rows of a
    // large area are still being gathered.
    ShowMail(m_CurrentMsgNum, 0, type);
    // The viewer yields: a close there has released the base objects.
    if (m_closing)
        return true;
    // A finished or failed build leaves the flag false, so flipping it sets it to true for this
    // build.
    m_KeepBuilding = !m_KeepBuilding;
    CreateMailList(type);
    if (m_closing)
        return true;
    if (type == 3) {
        // There is no row for position 0, so the first message is taken for the highlight.
        if (m_CurrentMsgNum == 0)
            m_CurrentMsgNum = 1;
    } else if (type == 2 || type == 9) {
        m_CurrentMsgNum = OpenArea::FirstLastRead(type, b->GetLastReadMsgNum(0), b->MessageCount());
    }
    // For JAM the position must also have a row, since a build that was stopped may have listed a
    // part of the messages.
    const bool select = m_CurrentMsgNum <= b->MessageCount() && (type != 3 || MsgRowMap(m_CurrentMsgNum) > 0);
    if (select) {
        if (m_ListViewMode == QLatin1String("ListView") && type == 3 && MsgRowMap(1) > 0)
            MailList2->selectionModel()->select(m_flat->index(MsgRowMap(1) - 1, 0),
                                                QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
        SelectRowOfPosition(m_CurrentMsgNum, m_ListViewMode);
    }
    for (const char *n : {"mcOpenMail", "mcChange", "mcCopyMail", "mcForwardMail", "mcMoveMail", "mcCreateMail",
                          "mcDeleteMail", "mcDumpMail", "mcSaveMessage"})
        action(QLatin1String(n))->setEnabled(true);
    return true;
}

void frmMain::ClearMailView()
{
    // Empties the list of the current kind and the viewer. Painting is held from here to the
    // LockWindowUpdate(nullptr) at the end, so the rows and the texts vanish together. Before a
    // first build the mode may name neither list, and then just the viewer is cleared.
    if (m_ListViewMode == QLatin1String("TreeView")) {
        ui::LockWindowUpdate(MailList);
        m_tree->clear();
    } else if (m_ListViewMode == QLatin1String("ListView")) {
        ui::LockWindowUpdate(MailList2);
        m_flat->clear();
    }
    MailViewer->clear();
    // No message has position -1, so the handlers that skip a message already in view will load
    // whichever is highlighted next.
    m_shownPos = -1;
    flFrom->setText(S("От кого: "));
    hfTo->setText(S("Кому: "));
    flFromAddr->setText(S("Адрес: "));
    MailHead->setTitle(S("Письма отсутствуют"));
    ui::LockWindowUpdate(nullptr);
}

ListSource frmMain::listSource(qint32 type, MessageBase *base) const
{
    // Describes to the models where rows come from and how to tell a read message. The models ask
    // later, when rows are painted, so the base has to outlive their rows: the source holds a
    // plain pointer and owns nothing.
    ListSource src;
    src.base = base;
    src.typeCode = type;
    src.userName = Settings::Get(Settings::UserName0);
    // FIPS areas, type 9, are asked of the base even when the outside reader is in use. The choice
    // is made when the source is built and holds for the whole life of the list.
    const bool ext = modCommon::UseExtReader == 1 && type != 9;
    // The check is called from the view's painting, where an exception must not escape into Qt. A
    // failed check counts as unread.
    src.isRead = [base, ext](qint32 pos) -> bool {
        try {
            if (ext) {
                if (!modCommon::ExtBaseReader)
                    return false;
                return com::Call(modCommon::ExtBaseReader, QStringLiteral("GetMessageStatusByNum"), {pos}).toInt() == 1;
            }
            return base->GetMessageStatusByNum(pos, -1) == 1;
        } catch (const VbError &) {
            return false;
        }
    };
    return src;
}

void frmMain::CreateMailList(qint32 type)
{
    // After the shut-down the base objects are released: nothing is built.
    if (m_closing)
        return;
    // Takes an existing object and makes none. With a null base the count below stays 0 and the
    // list comes out empty.
    MessageBase *b = baseObjectIfAny(type);
    // While Picture1 stands in the list's place, the kind of list is read from the settings;
    // otherwise the build keeps the kind of the one before.
    const bool wasPicture1 = !Picture1->isHidden();
    QTreeView *chosen = nullptr;
    // Keys typed while the list is built wait for it.
    const TypeAhead::Command command;
    m_building = true;
    const auto toolButtons = [this](bool on) {
        // These are the back and forward buttons. They would move through positions whose rows are
        // not there yet.
        for (int i = 0; i < 2 && i < m_toolButtons.size(); ++i)
            m_toolButtons[i]->setEnabled(on);
    };
    try {
        const ListSource src = listSource(type, b);
        if (wasPicture1) {
            m_ListViewMode = Settings::Get(Settings::MailListView);
            MailList->hide();
            MailList2->hide();
            DoEvents();
        }
        toolButtons(false);
        const bool tree = m_ListViewMode == QLatin1String("TreeView");
        if (tree || m_ListViewMode == QLatin1String("ListView")) {
            chosen = tree ? MailList : MailList2;
            // Holds the painting of the chosen list until the rows are in. Both the normal end and
            // the error path below release it.
            ui::LockWindowUpdate(chosen);
            // The other list's rows belong to an earlier opening: they go too.
            m_tree->clear();
            if (tree)
                m_flat->clear();
            else
                m_flat->begin(src);
            const bool known = b && (type == 1 || type == 2 || type == 3 || type == 9);
            const qint32 count = known ? b->MessageCount() : 0;
            // An area of one message would set the maximum to 0, and a QProgressBar with both ends
            // at 0 shows a busy animation and no value.
            if (count >= 2)
                ProgressBar->setMaximum(count - 1);
            // Before each position: the build goes on while KeepBuilding is set;
            // every 2000 positions the bar moves and the message loop runs.
            const auto step = [this](qint32 p) {
                if (!m_KeepBuilding || m_closing)
                    return false;
                // The flags are tested again after the yield, because a click on another area, a
                // change of the list kind or a close may have come in there. With false the build
                // keeps the rows it has.
                if (p % 2000 == 0) {
                    ProgressBar->setValue(p - 1);
                    DoEvents();
                    if (!m_KeepBuilding || m_closing)
                        return false;
                }
                return true;
            };
            // Positions beyond the map are passed over: its size was fixed before the build, and
            // nothing here may write past it.
            const auto mapSet = [this](qint32 p, qint32 v) {
                if (p >= 1 && p < qint32(m_MsgRowMap.size()))
                    m_MsgRowMap[size_t(p)] = v;
            };
            if (!tree) {
                qint32 p = 1;
                while (p <= count && step(p)) {
                    // The rows go in by blocks that end just before a multiple of 2000, so that
                    // step moves the bar at the start of the next one. For 4500 messages the
                    // blocks are 1 to 1999, 2000 to 3999 and 4000 to 4500.
                    const qint32 end = qMin(count, (p / 2000 + 1) * 2000 - 1);
                    m_flat->appendPositions(p, end);
                    for (qint32 q = p; q <= end; ++q)
                        mapSet(q, q);
                    p = end + 1;
                }
            } else if (type == 3 && b) {
                // Reading the links replaces the object's header members message after message, so
                // they are saved once before the whole build and put back after it.
                const MessageBase::HeaderState keep = b->saveHeader();
                const ThreadBuild built = BuildJamThreads(count, [b](qint32 p) {
                    b->GetHeadesByNumForTree(p);
                    return ReplyLinks{b->ReplayTo(), b->ReplayFirst(), b->ReplayNext()};
                }, step);
                // A close during the build has already run the shut-down, and there is no viewer
                // left that needs the header.
                if (!m_closing)
                    b->restoreHeader(keep);
                m_tree->setNodes(src, built.nodes);
                // Nodes come in thread order, not in order of position: if message 7 is the third
                // node added, entry 7 of the map becomes 3.
                for (size_t i = 0; i < built.nodes.size(); ++i)
                    mapSet(built.nodes[i].pos, qint32(i) + 1);
            } else {
                std::vector<ThreadNode> nodes;
                nodes.reserve(size_t(qMax(0, count)));
                // Without threads each position gives one top-level node, so node number and
                // position are the same. A stop ends the loop with the nodes gathered so far.
                for (qint32 p = 1; p <= count && step(p); ++p) {
                    nodes.push_back({p, -1});
                    mapSet(p, p);
                }
                m_tree->setNodes(src, nodes);
            }
            if (!Picture1->isHidden())
                chosen->show();
            if (!Picture1->isHidden())
                DoEvents();
            // Left false so that the flip in openArea turns it on for the next build.
            m_KeepBuilding = false;
            ui::LockWindowUpdate(nullptr);
        }
        toolButtons(true);
    } catch (const VbError &e) {
        report(e, "CreateMailList");
        // The list, the flag and the toolbar as a finished build leaves them.
        ui::LockWindowUpdate(nullptr);
        if (chosen && !Picture1->isHidden())
            chosen->show();
        m_KeepBuilding = false;
        toolButtons(true);
    }
    // Reached after a finished, stopped or failed build alike, since errors were handled above;
    // BaseChanged and the delete command work again from here.
    m_building = false;
}

void frmMain::SelectRowOfPosition(qint32 position, const QString &mode)
{
    // Moves the highlight and scrolls to it. A position without a row changes nothing. The clicked
    // signal is not sent by this, so no message is loaded; callers that want the text shown call
    // ShowMail or showSelectedRow as well.
    const qint32 entry = MsgRowMap(position);
    if (entry <= 0)
        return;
    if (mode == QLatin1String("TreeView")) {
        const QModelIndex idx = m_tree->indexOfNode(entry);
        if (!idx.isValid())
            return;
        MailList->selectionModel()->setCurrentIndex(idx, QItemSelectionModel::ClearAndSelect);
        MailList->scrollTo(idx);
    } else if (mode == QLatin1String("ListView")) {
        const QModelIndex idx = m_flat->index(entry - 1, 0);
        if (!idx.isValid())
            return;
        MailList2->selectionModel()->setCurrentIndex(idx, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        MailList2->scrollTo(idx);
    }
}

void frmMain::AddMessageRow(qint32 position)
{
    if (position < 1)
        return;
    // The spare entries of the map may be used up or missing, so it grows when the position does
    // not fit.
    if (position >= qint32(m_MsgRowMap.size()))
        m_MsgRowMap.resize(size_t(position) + 1, 0);
    if (m_ListViewMode == QLatin1String("TreeView")) {
        // A JAM reply goes under the row of the message it answers, as its last reply.
        qint32 parentNode = 0;
        MessageBase *b = m_tree->source().base;
        if (b && m_tree->source().typeCode == 3 && position <= b->MessageCount()) {
            // The link of the new message is read through the shared object, so the header in use
            // is put back before anything else looks at it.
            const MessageBase::HeaderState keep = b->saveHeader();
            b->GetHeadesByNumForTree(position);
            const qint32 answered = b->ReplayTo();
            b->restoreHeader(keep);
            // A message that names itself, or answers one without a row, gets parent 0 and becomes
            // a top-level row.
            if (answered >= 1 && answered != position)
                parentNode = MsgRowMap(answered);
        }
        m_MsgRowMap[size_t(position)] =
            parentNode > 0 ? m_tree->appendChild(parentNode, position) : m_tree->appendTopLevel(position);
    } else if (m_ListViewMode == QLatin1String("ListView")) {
        // After the append the row count is the new row's number counted from 1, the form in which
        // the map keeps flat rows.
        m_flat->appendRow(position);
        m_MsgRowMap[size_t(position)] = m_flat->rowCount();
    }
}

void frmMain::MessageDeleted(qint32 typeCode, qint32 position, qint32 countBefore)
{
    // Called after the base has been asked to delete, with the count from before. A *.MSG delete
    // removes the file and renumbers the later messages, while a JAM delete marks the message and
    // keeps its position, so the two take different ways below. Other types are not handled here.
    if (typeCode != 3 && typeCode != 1)
        return;
    // A file the base could not remove, or a JAM message the base did not mark
    // deleted (it said why itself), leaves rows, numbering and count as they are.
    MessageBase *base = baseObjectIfAny(typeCode);
    MessageBase *msg = typeCode == 1 ? base : nullptr;
    if (typeCode == 1 && (!msg || msg->MessageCount() != countBefore - 1))
        return;
    if (typeCode == 3 && (!base || position < 1 || position > base->MessageCount() || !jamDeleted(base, position)))
        return;
    // The area's count is what its base now holds: a message deleted before
    // counts no more. A JAM base whose header counts none while its index holds
    // messages (a tosser's or a stopped save's) is counted from the table
    // opened: its messages not marked deleted.
    qint32 live = -1;
    try {
        // live stays at -1 as long as the base's own count can be used. Just a count below 1 leads
        // to the slower walk over the table.
        if (typeCode == 3 && base->MessageCountByEcho(base->DBName()) < 1) {
            live = 0;
            for (qint32 p = 1; p <= base->MessageCount(); ++p)
                if (!jamDeleted(base, p))
                    ++live;
        }
        recountAreas(base->DBName(), live >= 0 ? std::optional<qint32>(live) : std::nullopt);
    } catch (const VbError &e) {
        report(e, "MessageDeleted");
    }
    // An opening running holds rows numbered from before the delete: its build
    // stops and the area opens again when it ends.
    if (m_AreaOpening) {
        m_KeepBuilding = false;
        m_reopenPending = true;
        return;
    }
    const QString mode = m_ListViewMode;
    if (typeCode == 1) {
        if (auto *pane = qobject_cast<MailViewerPane *>(MailViewerC))
            pane->setCaptionCount(countBefore - 1);
        // The base renumbered the later messages: the rows follow, so every tag names its file again.
        MessageBase *b = msg;
        // A model is changed when its rows come from this base; one that holds another source, or
        // none, is left alone.
        if (m_flat->source().base == b)
            m_flat->removePosition(position);
        if (m_tree->source().base == b)
            m_tree->removePosition(position);
        const qint32 count = countBefore - 1;
        // The map is written anew: *.MSG rows have no nesting, so row, node and position agree.
        // After deleting one of 5 messages entries 1 to 4 hold 1 to 4.
        m_MsgRowMap.assign(size_t(qMax(0, count)) + 1, 0);
        for (qint32 p = 1; p <= count; ++p)
            m_MsgRowMap[size_t(p)] = p;
        m_CountSnapshot = qMax(0, count);
        if (count <= 0) {
            // The last message went: the area shows empty, as an opening shows it.
            ClearMailView();
            updateDeleteEntry();
            return;
        }
        // The message that moved up into the gap is shown next. After position 5 of 5 was deleted,
        // that is 4.
        m_CurrentMsgNum = qMin(position, count);
        SelectRowOfPosition(m_CurrentMsgNum, mode);
        showSelectedRow(mode);
        return;
    }
    // The JAM row stays in the list. It gets icon 4, the mark of a deleted message, and positions
    // and map remain valid.
    const qint32 entry = MsgRowMap(position);
    if (mode == QLatin1String("TreeView"))
        m_tree->setIconOfNode(entry, 4);
    else
        m_flat->setIcon(entry - 1, 4);
    // The highlight goes on to the next position; from the last one it goes
    // back to the nearest message the base still holds. With none left the
    // base read again holds none, and the area shows empty, as an opening
    // shows it. The row of the deleted message keeps its mark.
    qint32 next = position + 1;
    // From position 7 of 10 the highlight goes to 8. From 10 of 10 the loop tries 9, 8 and so on,
    // until it finds a message that has a row and is not marked deleted.
    if (position >= countBefore) {
        next = 0;
        for (qint32 p = position - 1; p >= 1 && next == 0; --p)
            if (MsgRowMap(p) > 0 && !jamDeleted(base, p))
                next = p;
    }
    // There are three ways to learn that nothing is left: the search backwards found none, the
    // walk over the table counted 0, or the base's own count, usable when live is -1, is now 0.
    if (next == 0 || live == 0 || (live < 0 && base->MessageCountByEcho(base->DBName()) <= 0)) {
        const MessageBase::HeaderState keep = base->saveHeader();
        {
            const BaseBusy::Reopening again;
            base->OpenDB();
        }
        base->restoreHeader(keep);
        relistOpenArea(typeCode, base, QString());
        updateDeleteEntry();
        return;
    }
    if (mode == QLatin1String("ListView") && entry > 0)
        MailList2->selectionModel()->select(m_flat->index(entry - 1, 0),
                                            QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
    m_CurrentMsgNum = next;
    SelectRowOfPosition(m_CurrentMsgNum, mode);
    // The viewer follows the highlight: the next command acts on the message the user sees.
    showSelectedRow(mode);
}

void frmMain::updateDeleteEntry()
{
    // As the Delete key of the lists: a highlighted row of the list in use,
    // in an open JAM or *.MSG area.
    QAction *a = action(QStringLiteral("mnuDeleteMessage"));
    if (!a || m_closing)
        return;
    const qint32 type = OpenAreaType();
    const bool tree = m_ListViewMode == QLatin1String("TreeView");
    const bool listInUse = tree || m_ListViewMode == QLatin1String("ListView");
    // An empty mode means that no list was built yet, and the entry then stays grey whatever the
    // selection says.
    a->setEnabled((type == 3 || type == 1) && listInUse && !selectedTag(tree).isEmpty());
}

void frmMain::mnuDeleteMessage_Click()
{
    // The list changes: nothing runs while one is built.
    if (m_closing || m_AreaOpening || m_building)
        return;
    updateDeleteEntry();
    QAction *a = action(QStringLiteral("mnuDeleteMessage"));
    if (!a || !a->isEnabled())
        return;
    // What the Delete key does on the highlighted row of the list in use.
    const bool tree = m_ListViewMode == QLatin1String("TreeView");
    qint32 pos = 0, type = 0;
    // The position comes from the row's tag, the type from the open area, so the highlight in the
    // area list has no say in what is deleted.
    if (!ParseRowTag(selectedTag(tree), &pos, nullptr) || !OpenArea::Opens(QString::number(OpenAreaType()), &type))
        return;
    try {
        m_CurrentMsgNum = pos;
        deleteSelected(tree, type, pos);
    } catch (const VbError &e) {
        report(e, tree ? "MailList_KeyDown" : "MailList2_KeyDown");
    }
    updateDeleteEntry();
}

void frmMain::showSelectedRow(const QString &mode)
{
    const bool tree = mode == QLatin1String("TreeView");
    if (!tree && mode != QLatin1String("ListView"))
        return;
    const QString tag = selectedTag(tree);
    qint32 pos = 0;
    if (tag.isEmpty() || !ParseRowTag(tag, &pos, nullptr))
        return;
    setSelectedIcon(tree, 2, true);
    // Must be set before showRowMessage, which shows the message of this number and takes just the
    // type from the tag.
    m_CurrentMsgNum = pos;
    showRowMessage(tag);
}

void frmMain::showAreaInfo()
{
    const int r = EchoList->selectedRow();
    if (r < 0)
        return;
    const AreaListRow row = EchoList->areaModel()->row(r);
    // Without a reader the box is not shown at all: the error leaves this method, and
    // EchoList_MouseUp reports it. The uplink takes two calls, from the name to a number and from
    // that to the uplink.
    const auto reader = [](const char *member, const QVariant &arg) {
        if (!modCommon::EchoReader)
            throw VbError(VbErr::ObjectNotSet);
        return com::Call(modCommon::EchoReader, QLatin1String(member), {arg});
    };
    const AreaInfoTexts t = AreaInfoFor(
        row,
        [&](const QString &name) {
            return reader("GetEchoUplinkByNum", reader("GetEchoNumByName", name).toInt()).toString();
        },
        [&](const QString &name) { return reader("GetEchoFileByName", name).toString(); });
    // The dialog lives on the stack. exec() blocks until it is closed, and a ShowAreaInfo hook
    // gets a pointer that is valid during its call and not after.
    frmAreaInfo info(this);
    info.setTexts(t);
    // Beside its row on the screen: above it, or below when there is no room.
    const QRect item = EchoList->visualRect(EchoList->areaModel()->index(r, 0));
    // visualRect is relative to the viewport, while AreaInfoPosition wants screen coordinates.
    const QRect cell(EchoList->viewport()->mapToGlobal(item.topLeft()), item.size());
    const QScreen *scr = EchoList->screen() ? EchoList->screen() : QGuiApplication::primaryScreen();
    const QRect free = scr ? scr->availableGeometry() : QRect(cell.topLeft(), info.size());
    info.move(AreaInfoPosition(cell, info.size(), free));
    if (hooks().ShowAreaInfo) {
        hooks().ShowAreaInfo(&info);
        return;
    }
    info.exec();
}

// ---- list events ----

QString frmMain::selectedTag(bool tree) const
{
    // Gives the tag of the highlighted row, which holds position and type in one text, or an empty
    // text without a highlight. The handlers test for empty before they parse.
    QTreeView *v = tree ? MailList : MailList2;
    const QModelIndexList sel = v->selectionModel()->selectedRows();
    if (sel.isEmpty())
        return QString();
    return sel.first().data(ListRoles::Tag).toString();
}

void frmMain::highlightShown(bool tree)
{
    // When a list has lost its highlight but a message is in view, the row of that message is
    // highlighted again, so that a key acts on what the user is reading.
    QTreeView *v = tree ? MailList : MailList2;
    if (m_shownPos >= 1 && !v->selectionModel()->hasSelection())
        SelectRowOfPosition(m_shownPos, tree ? QStringLiteral("TreeView") : QStringLiteral("ListView"));
}

void frmMain::setSelectedIcon(bool tree, int icon, bool keepDeleted)
{
    // Sets the icon of the highlighted row. With keepDeleted a row that shows icon 4 keeps it, so
    // moving through the list by keys does not wipe out the marks of deleted messages.
    QTreeView *v = tree ? MailList : MailList2;
    const QModelIndexList sel = v->selectionModel()->selectedRows();
    if (sel.isEmpty())
        return;
    // A row kept deleted is set to its own icon: it is the row marked last.
    if (tree) {
        const qint32 node = m_tree->nodeNumber(sel.first());
        m_tree->setIconOfNode(node, keepDeleted && m_tree->iconOfNode(node) == 4 ? 4 : icon);
    } else {
        const int row = sel.first().row();
        m_flat->setIcon(row, keepDeleted && m_flat->iconAt(row) == 4 ? 4 : icon);
    }
}

bool frmMain::showRowMessage(const QString &tag)
{
    qint32 pos = 0, type = 0;
    // Returns false for a tag that cannot be parsed. The message shown is the one in
    // m_CurrentMsgNum, so callers have to set that first.
    if (!ParseRowTag(tag, &pos, &type))
        return false;
    ShowMail(m_CurrentMsgNum, 0, type);
    return true;
}

// Error 91 (no object) in a list handler opens the selected area again; others are reported.
void frmMain::listError(const VbError &e, const char *where)
{
    // m_programReopen tells openArea that the program asked for this opening, so OpenDB stays
    // quiet when the area is the same. The former value is put back afterwards, which keeps nested
    // recoveries right.
    if (e.number == VbErr::ObjectNotSet) {
        const bool was = std::exchange(m_programReopen, true);
        EchoList_MouseUp(1, 0, 0, 0);
        m_programReopen = was;
    } else
        report(e, where);
}

void frmMain::MailListClick(bool tree)
{
    // Both lists share this handler, so the name for error reports is chosen by the flag.
    const char *where = tree ? "MailList_Click" : "MailList2_Click";
    try {
        const QString tag = selectedTag(tree);
        if (tag.isEmpty())
            return;
        setSelectedIcon(tree, 2, false);
        qint32 pos = 0;
        ParseRowTag(tag, &pos, nullptr);
        m_CurrentMsgNum = pos;
        showRowMessage(tag);
    } catch (const VbError &e) {
        listError(e, where);
    }
}

void frmMain::MailList_Click() { MailListClick(true); }
void frmMain::MailList2_Click() { MailListClick(false); }

void frmMain::MailListDblClick(bool tree)
{
    const char *where = tree ? "MailList_DblClick" : "MailList2_DblClick";
    try {
        const QString tag = selectedTag(tree);
        if (tag.isEmpty())
            return;
        setSelectedIcon(tree, 2, false);
        qint32 pos = 0, type = 0;
        if (!ParseRowTag(tag, &pos, &type))
            return;
        // For JAM the number is taken from the row. For other types it is the one that the single
        // click, which comes before the double click, has stored.
        if (type == 3)
            m_CurrentMsgNum = pos;
        ShowMail(m_CurrentMsgNum, 1, type);
    } catch (const VbError &e) {
        listError(e, where);
    }
}

void frmMain::MailList_DblClick() { MailListDblClick(true); }
void frmMain::MailList2_DblClick() { MailListDblClick(false); }

void frmMain::MailListKeyUp(bool tree, int KeyCode, int Shift)
{
    (void)Shift;
    const char *where = tree ? "MailList_KeyUp" : "MailList2_KeyUp";
    try {
        // Runs on the release of a key whose press the list had. The press has normally shown the
        // message already, so the comparisons with m_shownPos below keep it from being loaded a
        // second time.
        highlightShown(tree);
        const QString tag = selectedTag(tree);
        // The release of a new-message key: its press did the command.
        if (tag.isEmpty() && (KeyCode == Vk::F2 || KeyCode == Vk::Insert))
            return;
        if (tag.isEmpty())
            throw VbError(VbErr::ObjectNotSet);
        setSelectedIcon(tree, 2, true);
        qint32 pos = 0;
        ParseRowTag(tag, &pos, nullptr);
        m_CurrentMsgNum = pos;
        if (KeyCode == Vk::Up || KeyCode == Vk::Down) {
            if (pos != m_shownPos)
                showRowMessage(tag);
            return;
        }
        // Any other key that moved the highlight shows the row it reached, as the arrows do.
        if (tag != m_keyPressTag[tree ? 1 : 0] && pos != m_shownPos)
            showRowMessage(tag);
        // What follows is for the flat list alone, where replies cannot be seen as branches, and
        // for rows whose tag begins with r or c. The keys plus, minus and times step through the
        // thread.
        const QChar letter = tag.at(0);
        if (tree || (letter != QLatin1Char('r') && letter != QLatin1Char('c')))
            return;
        if (KeyCode != Vk::Add && KeyCode != Vk::Subtract && KeyCode != Vk::Multiply)
            return;
        MessageBase *jam = baseObject(3);
        const MessageBase::HeaderState keep = jam->saveHeader();
        jam->GetHeadesByNumForTree(m_CurrentMsgNum);
        // Plus goes to the first reply, minus to the message answered and times to the next reply
        // to the same message. A target of 0 means that there is no such link, and nothing moves.
        const qint32 target = KeyCode == Vk::Add        ? jam->ReplayFirst()
                              : KeyCode == Vk::Subtract ? jam->ReplayTo()
                                                        : jam->ReplayNext();
        jam->restoreHeader(keep);
        if (target <= 0)
            return;
        // The old row is deselected by hand, since SelectRowOfPosition does nothing when the
        // target has no row, and the former message would then stay highlighted beside the new
        // text.
        const qint32 entry = MsgRowMap(m_CurrentMsgNum);
        if (entry > 0)
            MailList2->selectionModel()->select(m_flat->index(entry - 1, 0),
                                                QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
        m_CurrentMsgNum = target;
        ShowMail(m_CurrentMsgNum, 0, 3);
        SelectRowOfPosition(m_CurrentMsgNum, QStringLiteral("ListView"));
    } catch (const VbError &e) {
        listError(e, where);
    }
}

void frmMain::MailList_KeyUp(int KeyCode, int Shift) { MailListKeyUp(true, KeyCode, Shift); }
void frmMain::MailList2_KeyUp(int KeyCode, int Shift) { MailListKeyUp(false, KeyCode, Shift); }

void frmMain::MailListKeyDown(bool tree, int &KeyCode, int Shift)
{
    (void)Shift;
    const char *where = tree ? "MailList_KeyDown" : "MailList2_KeyDown";
    // A key that shows a message and opens the editor is one command.
    const BaseBusy::Command busy;
    try {
        // KeyCode is a reference: a handler that sets it to 0 tells eventFilter that the key is
        // used up. The command works on m_CurrentMsgNum, which is set from the highlighted row
        // before the switch.
        highlightShown(tree);
        const QString tag = selectedTag(tree);
        // A new message needs no row: in an empty area F2 and Insert still write one.
        if (tag.isEmpty() && (KeyCode == Vk::F2 || KeyCode == Vk::Insert) && newMessageInOpenArea())
            return;
        if (tag.isEmpty())
            throw VbError(VbErr::ObjectNotSet);
        setSelectedIcon(tree, 2, true);
        qint32 pos = 0;
        ParseRowTag(tag, &pos, nullptr);
        m_CurrentMsgNum = pos;
        // What waits for the list (typed-ahead keys, clicks) is dropped.
        QTreeView *v = tree ? MailList : MailList2;
        QCoreApplication::removePostedEvents(v);
        QCoreApplication::removePostedEvents(v->viewport());
        // The commands act on the area whose rows these are, the open one,
        // whichever row the area list highlights.
        qint32 type = 0;
        // known is false when no area is open or its type does not open; the commands that need a
        // base are then skipped.
        const bool known = OpenArea::Opens(QString::number(OpenAreaType()), &type);
        switch (KeyCode) {
        case Vk::Up:
        case Vk::Down:
            // The row the highlight leaves is normally the one shown already.
            if (tree && pos != m_shownPos)
                showRowMessage(tag);
            break;
        case Vk::F5:
            EchoList_MouseUp(1, 0, 0, 0);
            break;
        case Vk::F2:
        case Vk::Insert:
            // The last argument tells the two commands apart: 0 writes a new message and 1 answers
            // the current one.
            if (known && hooks().ViewMail)
                hooks().ViewMail(baseObject(type), m_CurrentMsgNum, 0);
            break;
        case Vk::F4:
            // MessageToAnswer shows the highlighted message first if the viewer holds another one,
            // so the answer goes to the message on the screen. With 0 there is nothing to answer.
            if (known && hooks().ViewMail && MessageToAnswer() > 0)
                hooks().ViewMail(baseObject(type), m_CurrentMsgNum, 1);
            break;
        case Vk::Delete:
            if (known)
                deleteSelected(tree, type, pos);
            break;
        case Vk::Num8:
        case Vk::PageUp:
            MailViewer->verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
            // Without this the list would move its highlight by a page while the viewer scrolls.
            KeyCode = 0;
            break;
        case Vk::Num2:
        case Vk::PageDown:
            MailViewer->verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
            KeyCode = 0;
            break;
        case Vk::Escape:
            EchoList->setFocus();
            break;
        default:
            break;
        }
        if (!tree)
            DoEvents();
    } catch (const VbError &e) {
        listError(e, where);
    }
}

void frmMain::followHighlight(bool tree)
{
    try {
        // Called by eventFilter right after the view has handled a key. The new row is shown at
        // once, and a key that moved nothing ends at the comparison with m_shownPos.
        highlightShown(tree);
        const QString tag = selectedTag(tree);
        qint32 pos = 0;
        if (tag.isEmpty() || !ParseRowTag(tag, &pos, nullptr))
            return;
        m_CurrentMsgNum = pos;
        if (pos == m_shownPos)
            return;
        setSelectedIcon(tree, 2, true);
        showRowMessage(tag);
    } catch (const VbError &e) {
        listError(e, tree ? "MailList_KeyDown" : "MailList2_KeyDown");
    }
}

qint32 frmMain::MessageInView() const
{
    MessageBase *b = baseObjectIfAny(OpenAreaType());
    // Gives a number when three things agree: the current message, the one in the viewer and the
    // range of the open base. Otherwise it gives 0, and a command knows that the screen shows
    // something else.
    if (!b || m_CurrentMsgNum < 1 || m_CurrentMsgNum != m_shownPos || m_CurrentMsgNum > b->MessageCount())
        return 0;
    return m_CurrentMsgNum;
}

qint32 frmMain::MessageToAnswer()
{
    if (const qint32 n = MessageInView())
        return n;
    // The rows are the open area's: its highlighted one is what the user looks at.
    if (m_AreaOpening || m_building || m_closing)
        return 0;
    // Loads the highlighted message and then asks again, because loading can fail or yield and the
    // three conditions may still not agree.
    showSelectedRow(m_ListViewMode);
    return MessageInView();
}

bool frmMain::newMessageInOpenArea()
{
    // Returns false when no area is open or no editor is hooked in; MailListKeyDown then goes on
    // to ObjectNotSet, which opens the selected area.
    qint32 type = 0;
    if (!OpenArea::Opens(QString::number(OpenAreaType()), &type) || !hooks().ViewMail)
        return false;
    hooks().ViewMail(baseObject(type), m_CurrentMsgNum, 0);
    return true;
}

void frmMain::deleteSelected(bool tree, qint32 type, qint32 pos)
{
    (void)tree;
    MessageBase *b = baseObject(type);
    if (type == 1) {
        // Removing a *.MSG file cannot be undone: the menu's question first.
        if (ui::MsgBox(S("Удалить письмо?"), ui::vbQuestion | ui::vbYesNo, ui::appTitle(), this) != ui::vbYes)
            return;
    }
    // The count has to be read before the delete: MessageDeleted compares it with the one after to
    // see whether a *.MSG file really went, and uses it to tell whether the last position was hit.
    const qint32 before = b->MessageCount();
    b->DeleteMessageByNum(pos);
    if (type == 3 || type == 1)
        MessageDeleted(type, pos, before);
}

void frmMain::MailList_KeyDown(int &KeyCode, int Shift) { MailListKeyDown(true, KeyCode, Shift); }
void frmMain::MailList2_KeyDown(int &KeyCode, int Shift) { MailListKeyDown(false, KeyCode, Shift); }

void frmMain::MailList_MouseUp(int Button, const QPoint &global)
{
    if (Button != 2)
        return;
    action(QStringLiteral("mcSaveMessage"))->setEnabled(false);
    MailContext->popup(global, action(QStringLiteral("mcOpenMail")));
}

void frmMain::MailList2_MouseUp(int Button, const QPoint &global)
{
    if (Button != 2)
        return;
    // The second argument places the menu so that its open entry lies at the given point. popup
    // returns at once, so the handler does not wait for the choice.
    MailContext->popup(global, action(QStringLiteral("mcOpenMail")));
}

void frmMain::MailContextByKey(bool tree)
{
    // One press of the menu key can reach eventFilter both as a key and as a context menu event;
    // the second finds the menu up and is ignored.
    if (MailContext->isVisible())
        return;
    QTreeView *v = tree ? MailList : MailList2;
    // Without a highlighted row the menu opens at the top left corner of the list.
    QPoint at = v->viewport()->mapToGlobal(QPoint(0, 0));
    const QModelIndexList sel = v->selectionModel()->selectedRows();
    if (!sel.isEmpty()) {
        v->scrollTo(sel.first());
        const QRect r = v->visualRect(sel.first());
        // Just below the row and one row height in from its left edge, so the row itself stays
        // readable.
        at = v->viewport()->mapToGlobal(QPoint(r.left() + r.height(), r.bottom() + 1));
    }
    // As the right button does, with the row in place of the pointer; the
    // menu starts on an entry, as one opened by keys does.
    if (tree)
        MailList_MouseUp(2, at);
    else
        MailList2_MouseUp(2, at);
    ui::HighlightFirstEntry(MailContext);
}

// ---- area list keys ----

void frmMain::EchoList_KeyDown(int KeyCode, int Shift)
{
    (void)Shift;
    try {
        const int row = EchoList->selectedRow();
        if (row < 0)
            return;
        const AreaListRow area = EchoList->areaModel()->row(row);
        qint32 type = 0;
        const bool known = OpenArea::Opens(area.SubItems[4], &type);
        // Commands act on the selected area only: open it first when it is not the open one.
        const bool acts = KeyCode == Vk::F2 || KeyCode == Vk::Insert || KeyCode == Vk::F4 || KeyCode == Vk::Left
                          || KeyCode == Vk::Num4 || KeyCode == Vk::Right || KeyCode == Vk::Num6 || KeyCode == Vk::Enter;
        if (acts && known && area.Key != m_openAreaKey) {
            // Enter asked for nothing but the opening. For the other keys the area must now be the
            // open one; if another was opened or the opening failed, the command is dropped and
            // does not act on the wrong base.
            EchoList_MouseUp(1, 0, 0, 0);
            if (area.Key != m_openAreaKey || KeyCode == Vk::Enter)
                return;
        }
        // In an area that counts 0 messages writing a new one is the command left; moving,
        // answering and scrolling have nothing to work on.
        if (area.SubItems[1] == QLatin1String("0")) {
            if ((KeyCode == Vk::F2 || KeyCode == Vk::Insert) && known && hooks().ViewMail)
                hooks().ViewMail(baseObject(type), m_CurrentMsgNum, 0);
            return;
        }
        const QString mode = Settings::Get(Settings::MailListView);
        MessageBase *b = known ? baseObject(type) : nullptr;
        qint32 former = 0;
        switch (KeyCode) {
        case Vk::Left:
        case Vk::Num4:
            // Left goes back one message and Right forward one, stopping at the first and the
            // last. former keeps the position just left, so that its highlight can be taken off
            // below.
            if (b && m_CurrentMsgNum > 1) {
                former = m_CurrentMsgNum;
                --m_CurrentMsgNum;
                ShowMail(m_CurrentMsgNum, 0, type);
            }
            break;
        case Vk::Right:
        case Vk::Num6:
            if (b && m_CurrentMsgNum < b->MessageCount()) {
                former = m_CurrentMsgNum;
                ++m_CurrentMsgNum;
                ShowMail(m_CurrentMsgNum, 0, type);
            }
            break;
        case Vk::F2:
            if (b && hooks().ViewMail)
                hooks().ViewMail(b, m_CurrentMsgNum, 0);
            break;
        case Vk::F4:
            if (b && hooks().ViewMail && MessageToAnswer() > 0)
                hooks().ViewMail(b, m_CurrentMsgNum, 1);
            break;
        case Vk::Enter:
            // Enter gets here when the area is already open, and opens it again, which reads its
            // messages afresh.
            EchoList_MouseUp(1, 0, 0, 0);
            break;
        case Vk::Num8:
            MailViewer->verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
            break;
        case Vk::Num2:
            MailViewer->verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
            break;
        default:
            break;
        }
        // A key that comes this far also brings the highlight to the current message and gives its
        // row icon 2. Without a row, as after a stopped build, this is skipped.
        const qint32 entry = MsgRowMap(m_CurrentMsgNum);
        if (!m_MsgRowMap.empty() && entry > 0) {
            if (mode == QLatin1String("TreeView")) {
                SelectRowOfPosition(m_CurrentMsgNum, mode);
                m_tree->setIconOfNode(entry, 2);
            } else if (mode == QLatin1String("ListView")) {
                SelectRowOfPosition(m_CurrentMsgNum, mode);
                m_flat->setIcon(entry - 1, 2);
                if (former > 0 && MsgRowMap(former) > 0)
                    MailList2->selectionModel()->select(m_flat->index(MsgRowMap(former) - 1, 0),
                                                        QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
            }
        }
        DoEvents();
    } catch (const VbError &e) {
        report(e, "EchoList_KeyDown");
    }
}

// ---- events of the controls ----

bool frmMain::eventFilter(QObject *watched, QEvent *event)
{
    // Sees the events of the three lists, their viewports and the toolbar buttons before they do.
    // True ends an event here, false lets the control have it. A key press in a message list runs
    // in a fixed order: the command handler, then the view's own handling through sendEvent, then
    // followHighlight.
    const bool echo = watched == EchoList || watched == EchoList->viewport();
    const bool tree = watched == MailList || watched == MailList->viewport();
    const bool flat = watched == MailList2 || watched == MailList2->viewport();
    // Buttons are recognised by their parent, so buttons added later count as well once the filter
    // is installed on them.
    const bool toolbar = watched == NavigationToolBar
                         || (watched->isWidgetType() && static_cast<QWidget *>(watched)->parentWidget() == NavigationToolBar);
    if (toolbar && event->type() == QEvent::MouseButtonRelease) {
        auto *me = static_cast<QMouseEvent *>(event);
        if (me->button() == Qt::RightButton) {
            mncToolBarView->popup(me->globalPosition().toPoint());
            return true;
        }
    }
    if (toolbar && watched != NavigationToolBar) {
        // The menu key and Shift+F10 on a button: the toolbar's menu under the button.
        const bool byKey = event->type() == QEvent::KeyPress && ui::IsContextMenuKey(*static_cast<QKeyEvent *>(event));
        if (byKey || (event->type() == QEvent::ContextMenu
                      && static_cast<QContextMenuEvent *>(event)->reason() == QContextMenuEvent::Keyboard)) {
            auto *button = static_cast<QWidget *>(watched);
            if (!mncToolBarView->isVisible())
                ui::PopupByKeys(mncToolBarView, button->mapToGlobal(QPoint(0, button->height())));
            return true;
        }
    }
    if (event->type() == QEvent::ShortcutOverride && (echo || tree || flat)) {
        // F2 and F4 are keys of the area list and of the message lists there;
        // from every other pane they reach the menu's shortcuts.
        auto *ke = static_cast<QKeyEvent *>(event);
        const int code = VirtualKey(ke->key(), ke->modifiers());
        // Accepting the override makes Qt deliver the key as a normal press to the list; otherwise
        // the menu's F2 or F4 shortcut would fire.
        if (code == Vk::F2 || code == Vk::F4) {
            event->accept();
            return true;
        }
    }
    // Keys held when a list loses the focus (to a box, say) are released elsewhere.
    if ((watched == MailList || watched == MailList2) && event->type() == QEvent::FocusOut)
        m_listKeysDown[watched == MailList ? 1 : 0].clear();
    if ((echo || tree || flat) && (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease)) {
        // The view's own handling of a key the window has seen already.
        if (event == m_passToView)
            return false;
        // Presses are kept per list, index 1 for the tree and 0 for the flat one, so that a
        // release can be matched with a press made in the same list. Repeats of a held key add
        // nothing new.
        if ((tree || flat) && event->type() == QEvent::KeyPress && !static_cast<QKeyEvent *>(event)->isAutoRepeat())
            m_listKeysDown[tree ? 1 : 0].insert(static_cast<QKeyEvent *>(event)->key());
        if ((tree || flat) && event->type() == QEvent::KeyPress && ui::IsContextMenuKey(*static_cast<QKeyEvent *>(event))) {
            MailContextByKey(tree);
            return true;
        }
    }
    // The menu key as the window system reports it (to the list with the focus).
    if (event->type() == QEvent::ContextMenu && (watched == MailList || watched == MailList2)
        && static_cast<QContextMenuEvent *>(event)->reason() == QContextMenuEvent::Keyboard) {
        MailContextByKey(tree);
        return true;
    }
    if (event->type() == QEvent::KeyPress && (echo || tree || flat)) {
        auto *ke = static_cast<QKeyEvent *>(event);
        int code = VirtualKey(ke->key(), ke->modifiers());
        const int shift = ShiftState(ke->modifiers());
        if (echo) {
            // Keys typed while the key's command (an opening, a show, an editor) runs wait for its end.
            const TypeAhead::Command command;
            // The handler runs before the view has moved its highlight, so it works on the area
            // that was selected when the key was pressed.
            EchoList_KeyDown(code, shift);
            // Enter opened the area; the view has nothing more to do with it.
            if (code == Vk::Enter || m_closing)
                return true;
            if (watched != EchoList)
                return false;
            // The view moves its highlight, or Tab the focus, now: the keys
            // typed meanwhile come after it, so that F4 typed after Tab
            // reaches the message list, not the highlighted area.
            m_passToView = event;
            {
                const TypeAhead::Passing passing(event);
                QCoreApplication::sendEvent(EchoList, event);
            }
            // m_passToView let the event through when sendEvent entered this filter a second time.
            // It is cleared at once, as a later event could lie at the same address and would slip
            // past the handlers.
            m_passToView = nullptr;
            return true;
        }
        const TypeAhead::Command command;
        // Holds the row as it was before the key did anything. The release compares with it to
        // learn whether the highlight moved; repeats are left out so that the first press of a
        // held key counts.
        if (!ke->isAutoRepeat())
            m_keyPressTag[tree ? 1 : 0] = selectedTag(tree);
        if (code != 0) {
            // The scroll keys are the viewer's: the list never moves on them.
            const bool scrollKey = code == Vk::PageUp || code == Vk::PageDown || code == Vk::Num8 || code == Vk::Num2;
            if (tree)
                MailList_KeyDown(code, shift);
            else
                MailList2_KeyDown(code, shift);
            // Commands that are complete stop here and the view does not see them. A code of 0
            // means that the handler used the key up, and during a shut-down the view should not
            // act any more.
            if (scrollKey || code == 0 || code == Vk::F2 || code == Vk::F4 || code == Vk::Insert || code == Vk::Delete
                || code == Vk::F5 || code == Vk::Escape || m_closing)
                return true;
        }
        QTreeView *view = tree ? MailList : MailList2;
        if (watched != view)
            return false;
        // The view moves its highlight now, and the viewer follows it before
        // anything else (a release, a command) can run.
        m_passToView = event;
        {
            const TypeAhead::Passing passing(event);
            QCoreApplication::sendEvent(view, event);
        }
        m_passToView = nullptr;
        // While an opening or a build runs, the rows are changing and the highlight may belong to
        // neither the old nor the new list, so the viewer does not follow it.
        if (!m_closing && !m_AreaOpening && !m_building)
            followHighlight(tree);
        return true;
    }
    if (event->type() == QEvent::KeyRelease && (tree || flat)) {
        const TypeAhead::Command command;
        auto *ke = static_cast<QKeyEvent *>(event);
        if (ke->isAutoRepeat())
            return false;
        // A release whose press the list never had (the press answered a box,
        // or went to another window) is no key of the list.
        if (!m_listKeysDown[tree ? 1 : 0].remove(ke->key()))
            return false;
        // Keys without a code of their own give 0 here and are judged by whether the highlight
        // moved.
        const int code = VirtualKey(ke->key(), ke->modifiers());
        if (code == 0) {
            // A key of the view itself (Home, End, the first letters of a row)
            // counts only when it moved the highlight.
            const QString tag = selectedTag(tree);
            if (tag.isEmpty() || tag == m_keyPressTag[tree ? 1 : 0])
                return false;
        }
        if (tree)
            MailList_KeyUp(code, ShiftState(ke->modifiers()));
        else
            MailList2_KeyUp(code, ShiftState(ke->modifiers()));
        // The release still goes on to the view, which may need it.
        return false;
    }
    if (event->type() == QEvent::MouseButtonRelease && (echo || tree || flat)) {
        auto *me = static_cast<QMouseEvent *>(event);
        // Left is 1, right is 2 and other buttons are 4, which the handlers ignore.
        const int button = me->button() == Qt::LeftButton ? 1 : me->button() == Qt::RightButton ? 2 : 4;
        if (echo && watched == EchoList->viewport()) {
            // The release lands after the view moved its selection. Keys typed
            // before the opening it asks for has run wait for it, as those
            // typed during the opening do.
            const auto command = button == 1 ? std::make_shared<TypeAhead::Command>() : nullptr;
            // The lambda shares ownership of the Command, so typed keys go on waiting from the
            // release of the button until the opening has run and the lambda is destroyed. Other
            // buttons open nothing and hold no keys.
            QTimer::singleShot(0, this, [this, button, command] { EchoList_MouseUp(button, 0, 0, 0); });
        } else if (tree && watched == MailList->viewport()) {
            MailList_MouseUp(button, me->globalPosition().toPoint());
        } else if (flat && watched == MailList2->viewport()) {
            MailList2_MouseUp(button, me->globalPosition().toPoint());
        }
    }
    // The event is not consumed: the view still gets the double click after the pause.
    if (event->type() == QEvent::MouseButtonDblClick && echo && watched == EchoList->viewport())
        EchoList_DblClick();
    return QMainWindow::eventFilter(watched, event);
}
