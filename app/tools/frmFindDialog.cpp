#include "frmFindDialog.h"

#include "Announce.h"
#include "BaseBusy.h"
#include "FindHost.h"
#include "MessageBase.h"
#include "ReaderSupport.h"
#include "SettingsKeys.h"
#include "ShownTextDelegate.h"
#include "TypeAhead.h"
#include "Ui.h"
#include "WindowKeys.h"
#include "WindowRole.h"
#include "modFind.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStatusBar>
#include <QTreeView>
#include <QVBoxLayout>
#include <optional>

namespace {

QPointer<frmFindDialog> g_window;

const QString kNoSearch = QStringLiteral("Поиск невозможен");

template <class T> T *named(T *w, const char *name)
{
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

} // namespace

// A command that yields (a base read, an area opened in the main window, the
// editor opening) keeps the window alive until it returns: a close by the
// user meanwhile only hides it, and the command's end closes it unless the
// search was shown again before. A second command meanwhile does nothing.
class frmFindDialog::Running {
public:
    explicit Running(frmFindDialog *window) : m_window(window) { ++window->m_running; }
    ~Running()
    {
        if (m_window && --m_window->m_running == 0 && m_window->m_closeWhenDone && !m_window->m_busy)
            m_window->close();
    }
    Running(const Running &) = delete;
    Running &operator=(const Running &) = delete;
    // False once the window is gone all the same (with its main window).
    bool alive() const { return !m_window.isNull(); }

private:
    QPointer<frmFindDialog> m_window;
};

frmFindDialog *frmFindDialog::ShowFind(FindHost &host, QWidget *parent)
{
    // Keys typed from the command on are the search window's.
    const TypeAhead::Command command;
    if (!g_window) {
        g_window = new frmFindDialog(host, parent);
        TypeAhead::opened(g_window);
        g_window->Form_Load();
    } else {
        // Shown again as it was left: a close the user asked for while a
        // command ran is called off.
        g_window->m_closeWhenDone = false;
        TypeAhead::opened(g_window);
        g_window->show();
        g_window->raise();
        g_window->activateWindow();
    }
    return g_window;
}

frmFindDialog *frmFindDialog::current() { return g_window; }

frmFindDialog::frmFindDialog(FindHost &host, QWidget *parent) : QWidget(parent, Qt::Window), m_host(host), m_results(this)
{
    setObjectName(QStringLiteral("frmFindDialog"));
    // The controls get their starting states unannounced: nobody changed them.
    const ui::SilentSetup silent;
    ui::AnnounceAsWindow(this);
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Поиск"));
    const QString blueTitle = QStringLiteral("QGroupBox::title { color: blue; }");

    frmOp1 = named(new QGroupBox(this), "frmOp1");
    lblFind = named(new QLabel(QStringLiteral("Что искать"), frmOp1), "lblFind");
    cboFind = named(new QComboBox(frmOp1), "cboFind");
    cboFind->setEditable(true);
    cboFind->setInsertPolicy(QComboBox::NoInsert);
    lblFind->setBuddy(cboFind);
    lblEchos = named(new QLabel(QStringLiteral("В эхе"), frmOp1), "lblEchos");
    cboEchos = named(new QComboBox(frmOp1), "cboEchos");
    lblEchos->setBuddy(cboEchos);
    chkAdvancedSearch = named(new QCheckBox(QStringLiteral("&Расширенный поиск"), frmOp1), "chkAdvancedSearch");

    frmChecked = named(new QGroupBox(QStringLiteral("Проверять    "), frmOp1), "frmChecked");
    frmChecked->setStyleSheet(blueTitle);
    chkTheamFind = named(new QCheckBox(QStringLiteral("Те&му письма"), frmChecked), "chkTheamFind");
    chkFromFind = named(new QCheckBox(QStringLiteral("&Поле \"От кого\""), frmChecked), "chkFromFind");
    chkToFind = named(new QCheckBox(QStringLiteral("Поле \"Ком&у\""), frmChecked), "chkToFind");
    chkMessageFind = named(new QCheckBox(QStringLiteral("Те&кст письма"), frmChecked), "chkMessageFind");
    chkTheamFind->setChecked(true);
    chkMessageFind->setChecked(true);
    auto *checks = new QVBoxLayout(frmChecked);
    checks->setSpacing(0);
    checks->setContentsMargins(6, 2, 6, 2);
    for (QCheckBox *c : {chkTheamFind, chkFromFind, chkToFind, chkMessageFind})
        checks->addWidget(c);

    fraEchos = named(new QGroupBox(QStringLiteral("Поиск    "), frmOp1), "fraEchos");
    fraEchos->setStyleSheet(blueTitle);
    opCurrentMail = named(new QRadioButton(QStringLiteral("&Текущее письмо"), fraEchos), "opCurrentMail");
    opCurrentEcho = named(new QRadioButton(QStringLiteral("Текущая &эха"), fraEchos), "opCurrentEcho");
    opAllEchos = named(new QRadioButton(QStringLiteral("Во всех эх&ах"), fraEchos), "opAllEchos");
    opRegExpSearch = named(new QRadioButton(QStringLiteral("Поиск по р&егулярному выражению"), fraEchos), "opRegExpSearch");
    opLogicSearch = named(new QRadioButton(QStringLiteral("Поиск использованием &логических операций"), fraEchos), "opLogicSearch");
    m_options = new QButtonGroup(this);
    auto *opts = new QVBoxLayout(fraEchos);
    opts->setSpacing(0);
    opts->setContentsMargins(6, 2, 6, 2);
    for (QRadioButton *o : {opCurrentMail, opCurrentEcho, opAllEchos, opRegExpSearch, opLogicSearch}) {
        m_options->addButton(o);
        // The toggle, not the click: a choice made through the accessibility tree counts too.
        connect(o, &QRadioButton::toggled, this, [this](bool on) {
            if (on)
                applyScope();
        });
    }
    for (QRadioButton *o : {opCurrentMail, opCurrentEcho, opAllEchos})
        opts->addWidget(o);
    opts->addStretch(1);
    chkGoToFirstFind = named(new QCheckBox(QStringLiteral("Сразу переходить к &найденному сообщению"), frmOp1), "chkGoToFirstFind");

    auto *grid = new QGridLayout(frmOp1);
    grid->addWidget(lblFind, 0, 0);
    grid->addWidget(cboFind, 0, 1, 1, 2);
    grid->addWidget(lblEchos, 1, 0);
    grid->addWidget(cboEchos, 1, 1, 1, 2);
    grid->addWidget(chkAdvancedSearch, 2, 1, 1, 2);
    grid->addWidget(frmChecked, 3, 0, 1, 2);
    grid->addWidget(fraEchos, 3, 2);
    // The two advanced options never come into use; they stand under the frames, where their captions fit.
    grid->addWidget(opRegExpSearch, 4, 0, 1, 3);
    grid->addWidget(opLogicSearch, 5, 0, 1, 3);
    grid->addWidget(chkGoToFirstFind, 6, 0, 1, 3);
    grid->setColumnStretch(2, 1);
    grid->setVerticalSpacing(2);
    grid->setContentsMargins(6, 4, 6, 4);

    cmdBeginFind = named(new QPushButton(QStringLiteral("На&чать поиск"), this), "cmdBeginFind");
    cmdStopFind = named(new QPushButton(QStringLiteral("&Стоп"), this), "cmdStopFind");
    cmdStopFind->setEnabled(false);

    frmFindList = named(new QGroupBox(QStringLiteral("Список писем содержащих текст"), this), "frmFindList");
    frmFindList->setStyleSheet(blueTitle);
    frmFindList->hide();
    FindList = named(new QTreeView(frmFindList), "FindList");
    FindList->setAccessibleName(QStringLiteral("Список писем содержащих текст"));
    FindList->setModel(&m_results);
    FindList->setItemDelegate(new ShownTextDelegate(FindList));
    FindList->setRootIsDecorated(false);
    FindList->setUniformRowHeights(true);
    FindList->setSelectionMode(QAbstractItemView::SingleSelection);
    FindList->setSelectionBehavior(QAbstractItemView::SelectRows);
    FindList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    FindList->setAllColumnsShowFocus(true);
    FindList->header()->resizeSection(0, 150);
    FindList->header()->resizeSection(1, 220);
    FindList->header()->setStretchLastSection(true);
    cmdGo = named(new QPushButton(QStringLiteral("Пере&йти"), frmFindList), "cmdGo");
    cmdView = named(new QPushButton(QStringLiteral("Пр&осмотреть"), frmFindList), "cmdView");
    cmdClose = named(new QPushButton(QStringLiteral("&Закрыть"), frmFindList), "cmdClose");
    StatusBar1 = named(new QStatusBar(this), "StatusBar1");
    StatusBar1->setSizeGripEnabled(false);
    StatusBar1->setAccessibleName(QStringLiteral("Строка состояния"));

    connect(cmdBeginFind, &QPushButton::clicked, this, &frmFindDialog::cmdBeginFind_Click);
    connect(cmdStopFind, &QPushButton::clicked, this, &frmFindDialog::cmdStopFind_Click);
    connect(cmdGo, &QPushButton::clicked, this, &frmFindDialog::cmdGo_Click);
    connect(cmdView, &QPushButton::clicked, this, &frmFindDialog::cmdView_Click);
    connect(cmdClose, &QPushButton::clicked, this, &frmFindDialog::cmdClose_Click);
    connect(FindList, &QTreeView::doubleClicked, this, &frmFindDialog::cmdGo_Click);
    cboFind->installEventFilter(this);
    cboFind->lineEdit()->installEventFilter(this);
    // Esc closes the window; Enter goes to the hit in the list, else starts the search.
    ui::InstallWindowKeys(
        this, [this] { close(); },
        [this] {
            if (focusWidget() == FindList) {
                if (cmdGo->isEnabled())
                    cmdGo_Click();
            } else if (cmdBeginFind->isEnabled()) {
                cmdBeginFind_Click();
            }
        });
    setMinimumSize(500, 320);
}

frmFindDialog::~frmFindDialog()
{
    // A scan still on the stack must not touch this window again.
    modFind::StopFind();
}

void frmFindDialog::Form_Load()
{
    // What the window starts with is read when it is met, never announced.
    std::optional<ui::SilentSetup> silent(std::in_place);
    m_startPos = 0;
    resize(500, 320);
    cmdGo->setEnabled(false);
    cmdView->setEnabled(false);
    chkAdvancedSearch->setChecked(false);
    chkAdvancedSearch->setEnabled(false);
    opLogicSearch->setChecked(true);
    opLogicSearch->setEnabled(false);
    opRegExpSearch->setEnabled(false);

    cboEchos->addItems(m_host.AreaNames());
    if (const QScreen *screen = this->screen())
        move(screen->availableGeometry().center() - rect().center());
    silent.reset();
    show();
    silent.emplace();
    LoadSearchHistory();

    const QString selectedArea = m_host.SelectedAreaName();
    if (m_host.ViewerSelLength() > 0) {
        cboFind->setEditText(m_host.ViewerSelText());
        opCurrentMail->setChecked(true);
        m_startPos = m_host.ViewerSelStart() + m_host.ViewerSelLength();
        chkMessageFind->setChecked(true);
        chkGoToFirstFind->setChecked(true);
        if (!selectedArea.isEmpty())
            cboEchos->setCurrentText(selectedArea);
    } else if (!selectedArea.isEmpty()) {
        cboEchos->setCurrentText(selectedArea);
        opCurrentEcho->setChecked(true);
    }
    applyScope();
}

void frmFindDialog::LoadSearchHistory()
{
    const QString text = cboFind->currentText();
    cboFind->clear();
    cboFind->addItems(modFind::LoadSearchHistory());
    cboFind->setEditText(text);
}

void frmFindDialog::applyScope()
{
    if (opCurrentMail->isChecked()) {
        cboEchos->setEnabled(false);
        frmChecked->setEnabled(false);
    } else if (opCurrentEcho->isChecked()) {
        cboEchos->setEnabled(true);
        frmChecked->setEnabled(true);
    } else if (opAllEchos->isChecked()) {
        cboEchos->setEnabled(false);
        frmChecked->setEnabled(true);
    }
}

void frmFindDialog::ArrangeControls()
{
    if (isMinimized())
        return;
    const int w = width(), h = height();
    const int buttonW = std::max(cmdBeginFind->sizeHint().width(), cmdStopFind->sizeHint().width()) + 10;
    const int buttonH = cmdBeginFind->sizeHint().height();
    const int op1W = std::max(w - buttonW - 20, frmOp1->minimumSizeHint().width());
    const int op1H = frmOp1->sizeHint().height();
    frmOp1->setGeometry(0, 0, op1W, op1H);
    cmdBeginFind->setGeometry(w - 10 - buttonW, 8, buttonW, buttonH);
    cmdStopFind->setGeometry(w - 10 - buttonW, 8 + buttonH + 6, buttonW, buttonH);

    const int statusH = StatusBar1->sizeHint().height();
    StatusBar1->setGeometry(0, h - statusH, w, statusH);
    const int H = h - op1H - statusH;
    const bool show = H - 5 > 80;
    frmFindList->setVisible(show);
    if (!show)
        return;
    frmFindList->setGeometry(0, op1H, w, H - 5);
    FindList->setGeometry(4, 20, w - 8, std::max(10, H - 62));
    const int top = H - 36;
    const int bw = std::max({cmdGo->sizeHint().width(), cmdView->sizeHint().width(), cmdClose->sizeHint().width()}) + 10;
    cmdGo->setGeometry(4, top, bw, buttonH);
    cmdView->setGeometry(4 + bw + 6, top, bw, buttonH);
    cmdClose->setGeometry(w - 8 - bw, top, bw, buttonH);
}

void frmFindDialog::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    ArrangeControls();
}

bool frmFindDialog::eventFilter(QObject *watched, QEvent *event)
{
    if ((watched == cboFind || watched == cboFind->lineEdit()) && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            if (!cboFind->currentText().isEmpty())
                cmdBeginFind_Click();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void frmFindDialog::setStatus(const QString &text) { StatusBar1->showMessage(text); }

int frmFindDialog::selectedRow() const
{
    const QModelIndexList rows = FindList->selectionModel()->selectedRows();
    if (!rows.isEmpty())
        return rows.first().row();
    const QModelIndex cur = FindList->currentIndex();
    return cur.isValid() ? cur.row() : -1;
}

void frmFindDialog::cmdBeginFind_Click()
{
    // One search at a time; a stopped scan that has not returned yet counts.
    if (m_busy || m_running)
        return;
    const QString text = cboFind->currentText();
    if (text.isEmpty()) {
        ui::MsgBox(QStringLiteral("Введите пожалуйста текст для поиска в поле \"Что искать\", после этого нажмите кнопку "
                                  "\"Начать поиск\"."),
                   ui::vbExclamation, kNoSearch, this);
        cboFind->setFocus();
        return;
    }
    if (frmChecked->isEnabled() && !chkTheamFind->isChecked() && !chkFromFind->isChecked() && !chkToFind->isChecked()
        && !chkMessageFind->isChecked()) {
        ui::MsgBox(QStringLiteral("Выберите пожалуйста области для поиска. Это можно сделать путем установки флажков "
                                  "\"проверять\" \"тему письма\", \"текст письма\" и другие, после этого нажмите кнопку "
                                  "\"Начать поиск\"."),
                   ui::vbExclamation, kNoSearch, this);
        chkTheamFind->setFocus();
        return;
    }
    if (modFind::AddToSearchHistory(text))
        LoadSearchHistory();
    cboFind->setEditText(text);

    if (opCurrentMail->isChecked()) {
        if (m_host.ViewerFind(text, m_startPos) < 0) {
            ui::MsgBox(QStringLiteral("В тексте текущего письма не было найдено \"") + text + QStringLiteral("\"."),
                       ui::vbExclamation, QStringLiteral("Достигнут конец письма"), this);
            return;
        }
        close();
        return;
    }

    m_busy = true;
    const QPointer<frmFindDialog> self(this);
    swapButtons(cmdStopFind, cmdBeginFind);
    cmdGo->setEnabled(false);
    cmdView->setEnabled(false);
    m_text = text;
    m_inSubject = chkTheamFind->isChecked();
    m_inText = chkMessageFind->isChecked();
    m_inAddressee = chkToFind->isChecked();
    m_inSender = chkFromFind->isChecked();
    m_goToFirst = chkGoToFirstFind->isChecked();
    modFind::ClearFindResults(m_results);
    if (!m_goToFirst && windowState() == Qt::WindowNoState)
        resize(width(), 450);
    setStatus(QStringLiteral("Подготовка к сканированию..."));
    // Bases another program holds are read without waiting, and named once at the end.
    const BaseBusy::Search busyAreas;

    // Each area through the class of its own base type; other kinds hold no
    // messages. False when the scan is to end (stopped, the first hit found,
    // the window gone).
    const auto scan = [&](qint32 type, const QString &dbName, const QString &area) {
        if (std::unique_ptr<MessageBase> base = MessageBase::create(type)) {
            base->setDBName(dbName);
            base->OpenDB();
            scanArea(*base, area);
        }
        return self && !modFind::IsFindStopped() && !(m_goToFirst && m_results.rowCount() > 0);
    };
    const QList<FindHost::NetmailFolder> netmail = m_host.NetmailFolders();
    if (opAllEchos->isChecked()) {
        // The netmail folders where the area list shows them: first or last.
        const bool netmailFirst = !netmail.isEmpty() && m_host.AreaNames().value(0) == netmail.first().name;
        const auto scanNetmail = [&] {
            for (const FindHost::NetmailFolder &f : netmail)
                if (!scan(BaseTypeCode::Msg, f.folder, f.name))
                    return false;
            return true;
        };
        bool goOn = !netmailFirst || scanNetmail();
        const qint32 count = m_host.EchosCount();
        for (qint32 n = 1; goOn && n <= count; ++n)
            goOn = scan(m_host.GetEchoTypeByNum(n), m_host.GetEchoFileByNum(n), m_host.GetEchoNameByNum(n));
        if (goOn && !netmailFirst)
            scanNetmail();
        if (!self)
            return;
    } else if (opCurrentEcho->isChecked()) {
        const QString area = cboEchos->currentText();
        const qint32 n = m_host.GetEchoNumByName(area);
        if (n > 0) {
            scan(m_host.GetEchoTypeByNum(n), m_host.GetEchoFileByNum(n), area);
        } else {
            for (const FindHost::NetmailFolder &f : netmail)
                if (f.name == area) {
                    scan(BaseTypeCode::Msg, f.folder, f.name);
                    break;
                }
        }
        if (!self)
            return;
    }
    endScan(busyAreas.areas());
}

void frmFindDialog::scanArea(MessageBase &base, const QString &areaName)
{
    const QPointer<frmFindDialog> self(this);
    if (modFind::IsFindStopped())
        return; // stopped while the base was read
    setStatus(QStringLiteral("Сканируется: ") + areaName + QStringLiteral("..."));
    modFind::Yield(false);
    if (!self || modFind::IsFindStopped())
        return;
    modFind::FindInBase(base, m_text, m_results, areaName, m_inSubject, m_inText, m_inAddressee, m_inSender, m_goToFirst);
}

void frmFindDialog::endScan(const QStringList &busyAreas)
{
    m_busy = false;
    swapButtons(cmdBeginFind, cmdStopFind);
    if (m_closeWhenDone) {
        close();
        return;
    }
    const bool rows = m_results.rowCount() > 0;
    if (rows) {
        cmdGo->setEnabled(true);
        cmdView->setEnabled(true);
        // The search lands on its first hit: the focus is told once, on that
        // row. Going to it at once, it lands in the main window instead.
        FindList->setCurrentIndex(m_results.index(0, 0));
        if (FindList->isVisible() && !m_goToFirst)
            FindList->setFocus();
    }
    if (!modFind::IsFindStopped()) {
        setStatus(QStringLiteral("Поиск окончен"));
        // The status line changes unseen by a screen reader: the end and the
        // number of hits are spoken as a notification.
        ui::Announce(this, QStringLiteral("Поиск окончен. Найдено писем: ") + QString::number(m_results.rowCount()));
    }
    if (!busyAreas.isEmpty())
        ui::MsgBox(BaseBusy::BoxText(busyAreas), ui::vbOKOnly | ui::vbExclamation, ui::appTitle(), this);
    if (m_goToFirst && rows) {
        FindList->setCurrentIndex(m_results.index(0, 0));
        cmdGo_Click();
    }
}

void frmFindDialog::swapButtons(QWidget *on, QWidget *off, bool heard)
{
    on->setEnabled(true);
    if (off->hasFocus()) {
        std::optional<ui::QuietFocusMove> quiet;
        if (!heard)
            quiet.emplace();
        on->setFocus(Qt::OtherFocusReason);
    }
    off->setEnabled(false);
}

void frmFindDialog::cmdStopFind_Click()
{
    swapButtons(cmdBeginFind, cmdStopFind, true);
    modFind::StopFind();
    setStatus(QStringLiteral("Поиск приостановлен"));
}

void frmFindDialog::cmdGo_Click()
{
    if (m_busy || m_running)
        return;
    const int row = selectedRow();
    if (row < 0)
        return;
    const Running running(this);
    // Keys typed meanwhile go to the main window once the hit is shown there.
    const TypeAhead::Command command;
    QWidget *mainWindow = parentWidget() ? parentWidget()->window() : nullptr;
    if (mainWindow)
        TypeAhead::opened(mainWindow);
    // The window goes once the main window shows the hit, and hands it the
    // focus itself: a reader hears one move, onto the hit's row, and nothing
    // the main window does on the way (its lists move behind this window).
    const auto handBack = [this, mainWindow] {
        if (!isVisible())
            return;
        if (mainWindow)
            mainWindow->activateWindow();
        hide();
    };
    const FindHit hit = m_results.hit(row);
    const QString kind = Settings::Get(Settings::MailListView);
    // A hit in the area the lists show is shown there as it stands: opening
    // the area again would show another message first.
    if (!m_host.IsOpenArea(hit.area)) {
        const bool opened = m_host.OpenArea(hit.area);
        if (!running.alive())
            return;
        if (!opened) {
            handBack();
            return;
        }
        modFind::Yield(false);
        if (!running.alive())
            return;
    }
    // The base may have changed since the search: the hit is found by its key.
    qint32 position = hit.tag;
    if (!hit.msgKey.isEmpty() && (position = m_host.OpenAreaPositionOfKey(hit.msgKey)) == 0) {
        // Written after the area was opened (a tosser): the area is read again.
        m_host.ReadOpenAreaAgain();
        if (!running.alive())
            return;
        position = m_host.IsOpenArea(hit.area) ? m_host.OpenAreaPositionOfKey(hit.msgKey) : 0;
    }
    if (!hit.msgKey.isEmpty() && position == 0) {
        handBack();
        std::unique_ptr<MessageBase> gone = MessageBase::create(BaseTypeCode::of(hit.baseType));
        if (gone) {
            gone->setDBName(hit.dbName);
            ui::MsgBox(gone->MessageGoneText(hit.msgKey), ui::vbExclamation, ui::appTitle());
        }
        return;
    }
    const bool shown = m_host.ShowMessageAt(kind, position);
    if (!running.alive())
        return;
    if (shown && m_inText)
        m_host.ViewerFind(m_text, 0);
    handBack();
    // The window stays hidden with its text, options and hits: the search
    // shown again goes on from there.
}

void frmFindDialog::cmdView_Click()
{
    if (m_busy || m_running)
        return;
    const int row = selectedRow();
    if (row < 0)
        return;
    const Running running(this);
    const FindHit hit = m_results.hit(row);
    const qint32 code = BaseTypeCode::of(hit.baseType);
    std::unique_ptr<MessageBase> base = MessageBase::create(code ? code : BaseTypeCode::Jam);
    base->setDBName(hit.dbName);
    // The viewer names the hit's area, not the one open in the main window.
    base->setEchoName(hit.area);
    base->OpenDB(); // reading a large base yields
    if (!running.alive())
        return;
    qint32 position = hit.tag;
    if (!hit.msgKey.isEmpty() && (position = base->PositionOfKey(hit.msgKey)) == 0) {
        ui::MsgBox(base->MessageGoneText(hit.msgKey), ui::vbExclamation, ui::appTitle(), this);
        return;
    }
    // The editor's opening yields; this window stays until the view is open.
    m_host.ViewMessage(std::move(base), position, cboFind->currentText());
}

void frmFindDialog::cmdClose_Click()
{
    const Running running(this);
    cmdStopFind_Click();
    modFind::Yield(false);
    if (running.alive())
        close();
}

void frmFindDialog::closeEvent(QCloseEvent *event)
{
    if (m_busy || m_running) {
        // The scan or command returns first; its end closes the window.
        if (m_busy) {
            modFind::StopFind();
            setStatus(QStringLiteral("Поиск приостановлен"));
        }
        m_closeWhenDone = true;
        hide();
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
}
