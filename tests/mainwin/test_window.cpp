// The main window's wiring, offscreen: start-up and shut-down, the area list,
// the opening of an area and the list events. Boxes go to the ScriptedUi.
#include "AccessibleNames.h"
#include "OrcaTyping.h"
#include "ReaderLog.h"
#include "ClosingAtYield.h"
#include "FakeBase.h"
#include "ListRoles.h"
#include "MessageColors.h"
#include "modPlugins.h"
#include "MsgFixture.h"
#include "PluginMenu.h"
#include "ScriptedUi.h"
#include "SettingsKeys.h"
#include "TypeAhead.h"
#include "TestSupport.h"
#include "frmMain.h"
#include "frmAreaInfo.h"
#include "frmStart.h"
#include "modCommon.h"
#include "modMain.h"
#include "msgBase.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QSet>
#include <QMenuBar>
#include <QPainter>
#include <QPixmap>
#include <QProgressBar>
#include <QScreen>
#include <QStatusBar>
#include <QSystemTrayIcon>
#include <QTest>
#include <QToolBar>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>

namespace {

// One area as the fake reader knows it. The type code picks the base object that opens it: 3 is
// JAM, 2 Squish and 9 FIPS, while 7 opens nothing. Areas of type 1 come from the netmail settings
// in these tests, not from here.
struct FakeArea {
    QString name, file;
    qint32 type;
};

// The echo-area reader as the window calls it, by member name.
class FakeEchoReader : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString ConfigFile READ ConfigFile WRITE setConfigFile)
    Q_PROPERTY(QString EchosCount READ EchosCount)
public:
    // Open to the tests, which may replace the list between SetUp and load(); the window fills its
    // area list from it during the start-up.
    std::vector<FakeArea> areas;
    // Notes the setting of the path and the parsing, in order, so that a test can see that the
    // path is set before the configuration is parsed.
    QStringList calls;
    QString ConfigFile() const { return m_config; }
    void setConfigFile(const QString &v)
    {
        m_config = v;
        calls << QStringLiteral("ConfigFile ") + v;
    }
    QString EchosCount() const { return QString::number(areas.size()); }
    Q_INVOKABLE void ParseConfig() { calls << QStringLiteral("ParseConfig"); }
    // Area numbers start at 1, so number n is entry n - 1. A number outside the list gives an
    // empty text here and -1 for the type, without an error.
    Q_INVOKABLE QString GetEchoNameByNum(int n) { return in(n) ? areas[size_t(n - 1)].name : QString(); }
    Q_INVOKABLE QString GetEchoFileByNum(int n) { return in(n) ? areas[size_t(n - 1)].file : QString(); }
    Q_INVOKABLE QString GetEchoDescriptionByNum(int n) { return in(n) ? QStringLiteral("about ") + areas[size_t(n - 1)].name : QString(); }
    Q_INVOKABLE QString GetEchoAkAByNum(int n) { return in(n) ? QStringLiteral("2:5020/1.7") : QString(); }
    Q_INVOKABLE int GetEchoTypeByNum(int n) { return in(n) ? areas[size_t(n - 1)].type : -1; }
    Q_INVOKABLE QString GetEchoFileByName(const QString &name)
    {
        for (const FakeArea &a : areas)
            if (a.name == name)
                return a.file;
        return QString();
    }
    Q_INVOKABLE int GetEchoNumByName(const QString &name)
    {
        // The first area of that name wins. The result is the number that the ...ByNum calls take,
        // one more than the index, or -1 for an unknown name.
        for (size_t i = 0; i < areas.size(); ++i)
            if (areas[i].name == name)
                return int(i) + 1;
        return -1;
    }
    Q_INVOKABLE QString GetEchoUplinkByNum(int n) { return in(n) ? QStringLiteral("2:5020/%1").arg(n) : QString(); }

private:
    // Has to come before the index is made: for n = 0 the conversion of n - 1 to size_t would wrap
    // round to a huge number.
    bool in(int n) const { return n >= 1 && n <= int(areas.size()); }
    QString m_config;
};

// The outside reader: read marks of its own.
class FakeExtReader : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString DBName READ DBName WRITE setDBName)
public:
    QString DBName() const { return m_name; }
    void setDBName(const QString &v) { m_name = v; }
    // Calls message 2 read and the others new. The test that uses this marks message 1 as read in
    // the base itself, so the icons show which of the two was asked.
    Q_INVOKABLE int GetMessageStatusByNum(int n) { return n == 2 ? 1 : 0; }

private:
    QString m_name;
};

// A message base of the fake kind, with `count` plain messages.
std::unique_ptr<FakeBase> fakeBase(int count, QString type = QStringLiteral("JAM"))
{
    // The messages carry their number in sender, subject and address, so a test can tell from any
    // text which one it sees. They have no reply links and start unread; a test sets links and the
    // last-read position before the area is opened.
    auto b = std::make_unique<FakeBase>(type);
    for (int i = 1; i <= count; ++i)
        b->msgs.push_back({QStringLiteral("From %1").arg(i), QStringLiteral("All"), QStringLiteral("Subject %1").arg(i),
                           QStringLiteral("2:1/%1").arg(i), 0, 0, 0, false, 0});
    return b;
}

// SetUp builds a window that has not started yet: a test first changes settings, areas or bases
// and then calls load(). Tests that need a new window per case call TearDown() and SetUp()
// themselves inside their loop, so both have to cope with being run several times in one test.
// Boxes, external programs and the editor are reached through hooks or the scripted UI, so no test
// waits for a user.
class Window : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The hooks and the yield hook are static and outlive a window, so they are emptied before
        // a new one is made. A hook left over from another test would point into a fixture that is
        // gone.
        frmMain::resetForTesting();
        frmMain::hooks() = {};
        frmMain::setYieldHook({});
        // Settings also outlive a test. Without stored geometry the window starts with its own
        // defaults, whatever size the test before left.
        for (const char *k : {"X", "Y", "Width", "Height", "WindowState", "ELSplitter", "TVSplitter"})
            modCommon::SaveSettingValue(QStringLiteral("Screen\\Main"), QLatin1String(k), QString());
        // No closing animation, unless a test asks for it.
        Settings::Save(Settings::MainFormEffect, QStringLiteral("0"));
        Settings::Save(Settings::cfgMsgBase, QStringLiteral("/etc/fidoconfig"));
        Settings::Save(Settings::MailListView, QStringLiteral("TreeView"));
        Settings::Save(Settings::NetmailPosition, QStringLiteral("Bottom"));
        // The start-up highlights the area stored here, so load() ends with row 0 selected but not
        // opened.
        Settings::Save(Settings::LastReadEcho, QStringLiteral("ECHO.A"));
        Settings::Save(Settings::AllowExternal, QStringLiteral("0"));
        // No netmail folder of any slot, whatever a test before set.
        for (int i = 0; i < 4; ++i) {
            modCommon::SaveSettingValue(QStringLiteral("Options"), Settings::NetmailDir.keyAt(i), QString());
            modCommon::SaveSettingValue(QStringLiteral("Options"), Settings::NetmailName.keyAt(i), QString());
        }
        // The stored message counts of the areas. With a count left from another test an area
        // could pass for grown at the exit.
        for (const char *n : {"ECHO.A", "ECHO.B", "PASS", "AREA", "Netmail0"})
            modCommon::SaveSettingValue(QStringLiteral("LastRead\\Echos"), QLatin1String(n), QString());
        // Owned by the fixture until the Main hook hands it over; TearDown works out which of the
        // two has to free it.
        reader = new FakeEchoReader;
        reader->areas = {{QStringLiteral("ECHO.A"), QStringLiteral("/bases/a.jhr"), 3},
                         {QStringLiteral("ECHO.B"), QStringLiteral("/bases/b.jhr"), 3},
                         {QStringLiteral("PASS"), QStringLiteral("/bases/pass."), 7}};
        frmMain::hooks().Main = [this](frmMain *) {
            ++mainRuns;
            // Main runs again after the settings dialog. Wrapping the same pointer a second time
            // would give it two owners and delete it twice, so the reader is handed over just when
            // it has changed since the last run.
            if (handed != reader)
                modCommon::EchoReader = com::Object(reader, [](QObject *o) { delete o; });
            handed = reader;
        };
        frmMain::hooks().ViewMail = [this](MessageBase *b, qint32 pos, qint32 mode) {
            // Records a call of the editor as "type position mode", for example "JAM 3 1" for F4
            // on message 3 of a JAM area. A call without a base shows "-" as its type.
            viewMail << QStringLiteral("%1 %2 %3").arg(b ? b->BaseType() : QStringLiteral("-")).arg(pos).arg(mode);
        };
        // Called once for each opening of an area, so the tests use it to count openings.
        frmMain::hooks().LoadSmiles = [this] { ++openings; };
        w = std::make_unique<frmMain>();
        auto jam = fakeBase(3);
        // A plain pointer to a base the window owns. It is dead once a test puts another base in
        // slot 3 or the window has shut down, since the shut-down releases the bases.
        jamBase = jam.get();
        w->setBaseObject(3, std::move(jam));
    }
    void TearDown() override
    {
        // The window may be gone already, since one test destroys it itself. The close comes
        // before the hooks are emptied because the shut-down still calls them.
        if (w)
            w->close();
        w.reset();
        frmStart::resetForTesting();
        modCommon::EchoReader.reset();
        // A reader that no start-up took over is still the fixture's own: the test did not call
        // load(), or it replaced the reader and Main did not run again. One that was handed over
        // has gone with EchoReader and must not be deleted here.
        if (handed != reader)
            delete reader;
        handed = reader = nullptr;
        // The hooks capture this fixture, so they must not stay behind when it goes.
        frmMain::hooks() = {};
        frmMain::setYieldHook({});
        QCoreApplication::processEvents();
    }
    // Runs the start-up and closes the splash window if it is open. A failing assertion here ends
    // this helper only; the test itself goes on.
    void load()
    {
        ASSERT_TRUE(w->Form_Load());
        if (frmStart *s = frmStart::openForm())
            s->UnloadMe();
    }
    // Gives -1 for an area that is not listed. Callers pass the result straight on, so a wrong
    // name shows up in the checks that follow.
    int rowOf(const QString &name)
    {
        for (int r = 0; r < w->EchoList->areaModel()->size(); ++r)
            if (w->EchoList->areaModel()->row(r).Text == name)
                return r;
        return -1;
    }
    // Two steps, as with the mouse: selecting the row only highlights the area, and the release of
    // the left button, code 1, opens it.
    void openArea(const QString &name)
    {
        w->EchoList->selectRow(rowOf(name));
        w->EchoList_MouseUp(1);
    }
    // The tag holds the message's position between two equal letters, as in "r2r" for position 2.
    // An empty text means that no row is selected.
    QString selectedTag(QTreeView *v)
    {
        const QModelIndexList s = v->selectionModel()->selectedRows();
        return s.isEmpty() ? QString() : s.first().data(ListRoles::Tag).toString();
    }

    ui::ScriptedUi boxes;
    FakeEchoReader *reader = nullptr, *handed = nullptr; // handed: owned by EchoReader
    FakeBase *jamBase = nullptr;
    std::unique_ptr<frmMain> w;
    // SetUp does not put these counters or the viewMail list back. A test that sets the window up
    // again in a loop compares with a value taken before, or resets them itself.
    int mainRuns = 0, openings = 0;
    QStringList viewMail;
};

} // namespace

TEST_F(Window, ControlsCarryTheirNames)
{
    // The window has not been loaded here, so the names must be there as soon as it is
    // constructed. Plug-ins reach controls by these names, and the other tests look up tool
    // buttons and actions the same way.
    for (const char *n : {"EchoList", "MailList", "MailList2", "MailViewer", "MailViewerC", "MailHead", "flFrom", "hfTo",
                          "flFromAddr", "cmdUUEDec", "picDec", "picShow", "CoolBar", "NavigationToolBar", "StatusBar",
                          "Picture1", "PrBar", "ProgressBar", "Splitter1", "Splitter2", "SpliterTimer", "MailContext",
                          "mnuTrayIcon", "mncToolBarView", "mnuPlugins"})
        EXPECT_TRUE(w->findChild<QObject *>(QLatin1String(n))) << n;
    const struct { const char *name, *caption; } entries[] = {
        {"mnuOptions", "&Настройки"}, {"mncExit", "&Выход"}, {"mnuFindLetter", "&Поиск Писем"},
        {"mnStandartToolbar", "&Стандартная"}, {"mncToolBarNotTitle", "&Без надписей"},
        {"mncToolBarRightTitle", "Надписи &сбоку"}, {"mncToolBarBottomTitle", "Надписи в&низу"},
        {"mncTreeMailList", "&Деревовидный"}, {"mncListMailList", "&Обычный"}, {"mnuNewMessage", "&Новое Сообщение"},
        {"mnuEditMessage", "&Изменить"}, {"mnuDeleteMessage", "&Удалить"}, {"mnuReplyNotCit", "&Без цитирования"},
        {"mnuReplyQuote", "&С цитированием"}, {"mnuReplyTo", "&Отправителю исходного"},
        {"mnuReplyAnotherEcho", "В &другую Эху"}, {"mnuForwardMessage", "&Переслать"}, {"mnuCopyMessage", "&Скопировать"},
        {"mnuPrintMessage", "&Печать"}, {"mnuAbout", "&О Программе..."}, {"mnuCheckUpdate", "&Проверить обновление"},
        {"mnuTrayShowHide", "&Скрыть"}, {"mnuTrayExit", "&Выход"}, {"mcOpenMail", "&Открыть"}, {"mcRefresh", "О&бновить"},
    };
    for (const auto &e : entries) {
        QAction *a = w->action(QLatin1String(e.name));
        // An assertion and not an expectation, because the next line uses the pointer.
        ASSERT_TRUE(a) << e.name;
        EXPECT_EQ(a->text(), QString::fromUtf8(e.caption)) << e.name;
    }
    EXPECT_EQ(w->action(QStringLiteral("mnuOptions"))->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_O));
    EXPECT_EQ(w->action(QStringLiteral("mncExit"))->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));
    EXPECT_EQ(w->action(QStringLiteral("mnuFindLetter"))->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_F));
    EXPECT_FALSE(w->action(QStringLiteral("mnuReplyQuote"))->isEnabled());
    EXPECT_TRUE(w->action(QStringLiteral("mncTreeMailList"))->isChecked());
    EXPECT_TRUE(w->action(QStringLiteral("mncToolBarNotTitle"))->isChecked());
    QStringList menus;
    for (QAction *a : w->menuBar()->actions())
        menus << a->text();
    // The order counts as well as the texts.
    EXPECT_EQ(menus, (QStringList{"&Файл", "П&равка", "В&ид", "&Сообщение", "&Plugins", "&Помощь"}));
    // Every entry of every menu has a mnemonic of its own within its menu.
    // (The plug-ins name their own entries.)
    for (QMenu *m : w->findChildren<QMenu *>()) {
        if (m->objectName() == QLatin1String("mnuPlugin"))
            continue;
        SCOPED_TRACE(m->objectName().toStdString());
        QSet<QChar> keys;
        for (QAction *a : m->actions()) {
            if (a->isSeparator())
                continue;
            // The mnemonic is the character after the first '&', so there has to be one after it:
            // "О&бновить" gives "б". Taken in lower case, since Alt with a letter does not care
            // about case and "&С" would clash with "&с".
            const qsizetype amp = a->text().indexOf(QLatin1Char('&'));
            ASSERT_TRUE(amp >= 0 && amp + 1 < a->text().size()) << a->text().toStdString();
            const QChar key = a->text().at(amp + 1).toLower();
            EXPECT_FALSE(keys.contains(key)) << a->text().toStdString();
            keys.insert(key);
        }
    }
}

// Every control and every object of the main window has a name a screen
// reader can say.
TEST_F(Window, EveryControlIsNamedInTheAccessibilityTree)
{
    load();
    w->show();
    // An opened area enables the commands and fills the lists, so the check also covers the
    // controls as they are in use.
    openArea(QStringLiteral("ECHO.A"));
    const testsupport::AccessibleControls names = testsupport::accessibleControls(w.get());
    // Guards the next check: a search that found no controls would have no unnamed ones either.
    EXPECT_GT(names.count, 10);
    EXPECT_TRUE(names.unnamed.isEmpty()) << names.unnamed.join(QStringLiteral(", ")).toStdString();
    // Every object it reads, the progress panel behind the lists and the
    // status bar's panels included.
    EXPECT_EQ(testsupport::unreadReport(w.get()), "");
    // The toolbar and the status bar by name; the status panel by its text,
    // passed over while it is empty.
    auto *panel = w->findChild<QLabel *>(QStringLiteral("StatusBarPanel1"));
    ASSERT_NE(panel, nullptr);
    const QString status = panel->text();
    EXPECT_FALSE(status.isEmpty());
    const std::pair<QWidget *, QString> table[] = {
        {w->NavigationToolBar, "ToolBar 'Панель инструментов'"},
        {w->StatusBar, "StatusBar 'Строка состояния'"},
        {panel, "StaticText '" + status + "'"},
    };
    for (const auto &[control, seen] : table)
        EXPECT_EQ(testsupport::readerView(control), seen) << control->objectName().toStdString();
    // Without text the panel has nothing to say, so the same label must now be hidden from the
    // reader instead of being announced as an empty item.
    panel->clear();
    EXPECT_EQ(testsupport::readerView(panel), QStringLiteral("StaticText '' hidden"));
}

TEST_F(Window, StartUpFillsTheAreaListAndShowsTheTitle)
{
    load();
    EXPECT_EQ(mainRuns, 1);
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Vellora %1.%2 build %3").arg(VLR_VERSION_MAJOR).arg(VLR_VERSION_MINOR).arg(VLR_VERSION_REVISION));
    // Both calls happen once and in this order: parsing before the path is set would read nothing
    // useful.
    EXPECT_EQ(reader->calls, (QStringList{"ConfigFile /etc/fidoconfig", "ParseConfig"}));
    ASSERT_EQ(w->EchoList->areaModel()->size(), 3);
    // The second sub-item is the message count as text, here the 3 messages of the fake JAM base.
    EXPECT_EQ(w->EchoList->areaModel()->row(0).SubItems[1], QStringLiteral("3"));
    EXPECT_EQ(w->EchoList->selectedRow(), 0); // the stored area
    // ECHO.A and ECHO.B are both of type 3 and share one fake base with 3 messages, which makes 6.
    // PASS counts as an area but adds no messages.
    EXPECT_EQ(w->StatusBar->findChild<QLabel *>(QStringLiteral("StatusBarPanel1"))->text(),
              QStringLiteral("Новых 0, всего 6 писем в 3 эхах"));
    // The plug-ins read the selected area late-bound.
    EXPECT_EQ(com::Get(w.get(), QStringLiteral("EchoList.SelectedItem.Text")).toString(), QStringLiteral("ECHO.A"));
    EXPECT_EQ(com::Get(w.get(), QStringLiteral("CurrentEchoFile")).toString(), QStringLiteral("/bases/a.jhr"));
}

TEST_F(Window, SecondStartUpRunLeavesTheAreaList)
{
    load();
    // The old reader belongs to EchoReader by now. The new one differs from the handed one, so the
    // next run of Main takes it over and TearDown has nothing left to free.
    reader = new FakeEchoReader; // the settings run makes a new reader
    reader->areas = {{QStringLiteral("OTHER"), QStringLiteral("/x.jhr"), 3}};
    int dialogs = 0;
    frmMain::hooks().ShowOptions = [&] { ++dialogs; };
    w->mnuOptions_Click();
    EXPECT_EQ(dialogs, 1);
    EXPECT_EQ(mainRuns, 2);
    EXPECT_TRUE(w->SkipSplash());
    // The new reader knows a single area, but the list still has the three of the first start-up:
    // a second run sets up the reader without filling the list again.
    EXPECT_EQ(w->EchoList->areaModel()->size(), 3);
    // These are the calls of the new reader, which gets the path and parses it although the list
    // stays.
    EXPECT_EQ(reader->calls, (QStringList{"ConfigFile /etc/fidoconfig", "ParseConfig"}));
}

// The program shut down while the settings window is up (its tray icon's
// "Выход"), or the settings command arriving after the shut-down: the settings
// open no more and the start-up does not run again over released objects.
TEST_F(Window, SettingsAfterTheShutDownOpenNothing)
{
    for (const bool duringTheSettings : {true, false}) {
        SCOPED_TRACE(duringTheSettings ? "closed while the settings are up" : "asked after the shut-down");
        // Each round needs a window that has not been shut down. The first round throws away the
        // one the framework has just set up.
        TearDown();
        SetUp();
        load();
        // mainRuns goes on counting across the rounds, so the start-up's share is taken out by
        // comparing with this value.
        const int runs = mainRuns;
        int dialogs = 0;
        frmMain::hooks().ShowOptions = [&] {
            ++dialogs;
            // Closes the main window from inside the settings dialog, so that mnuOptions_Click
            // goes on with a window already unloaded.
            if (duringTheSettings)
                w->close();
        };
        if (!duringTheSettings)
            w->close();
        // For the second round the window must be unloaded before the command is given; otherwise
        // the round would just test the ordinary command.
        ASSERT_FALSE(!duringTheSettings && !w->Unloaded());
        w->mnuOptions_Click();
        EXPECT_TRUE(w->Unloaded());
        // The dialog opens in the first round, where the window is still up when asked, and not in
        // the second.
        EXPECT_EQ(dialogs, duringTheSettings ? 1 : 0);
        EXPECT_EQ(mainRuns, runs);
        EXPECT_FALSE(modCommon::EchoReader);
        EXPECT_FALSE(w->isVisible());
    }
}

TEST_F(Window, NoSelectedAreaIsError91ForPlugins)
{
    load();
    // Takes away the selection that the start-up made from the stored area.
    w->EchoList->selectionModel()->clearSelection();
    try {
        com::Get(w.get(), QStringLiteral("EchoList.SelectedItem.Text"));
        // Reached when the lookup gave a value instead of throwing.
        FAIL();
    } catch (const VbError &e) {
        EXPECT_EQ(e.number, VbErr::ObjectNotSet);
    }
}

TEST_F(Window, EmptyConfigurationPath)
{
    // storeAtDialog is the number of the dialog, from 1, in which a path gets stored; 0 means in
    // none. A warning follows each dialog that left the path empty, so a path stored in the second
    // dialog leaves one warning.
    const struct { const char *what; int storeAtDialog; int warnings; bool runs; } cases[] = {
        {"stays empty: two dialogs, two warnings, the program ends", 0, 2, false},
        {"first dialog stores a path: the start-up goes on", 1, 0, true},
        {"second dialog stores a path: the program still ends", 2, 1, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        Settings::Save(Settings::cfgMsgBase, QString());
        int dialogs = 0;
        frmMain::hooks().ShowOptions = [&] {
            // The counter goes up before the comparison, so the first dialog is number 1.
            if (++dialogs == c.storeAtDialog)
                Settings::Save(Settings::cfgMsgBase, QStringLiteral("/etc/areas.bbs"));
        };
        boxes.clear();
        // Called directly and not through load(), which insists on a start-up that succeeds. In
        // two of the cases it has to return false.
        EXPECT_EQ(w->Form_Load(), c.runs);
        EXPECT_EQ(dialogs, c.runs ? 1 : 2);
        // The prompts are checked in a loop, so the number of boxes is settled first; with none
        // the loop would pass without checking anything.
        ASSERT_EQ(boxes.boxes().size(), c.warnings);
        for (const ui::ShownBox &b : boxes.boxes()) {
            EXPECT_EQ(b.prompt, QStringLiteral("Путь к файлу конфикурации Базы Писем не должен Пустым!"));
            EXPECT_EQ(b.icon(), ui::vbExclamation);
            EXPECT_EQ(b.title, w->windowTitle());
        }
        EXPECT_EQ(w->isVisible(), c.runs);
    }
}

TEST_F(Window, ShutDownStoresGeometryAndArea)
{
    load();
    // In the normal state the window stores its size as well as its state; a maximised one keeps
    // the stored size as it was.
    w->showNormal();
    w->setAreaPaneWidth(3000);
    // Only highlighted, not opened: the area stored for the next start is the highlighted one.
    w->EchoList->selectRow(1);
    w->close();
    const QString sec = QStringLiteral("Screen\\Main");
    EXPECT_EQ(modCommon::GetSettingValue(sec, QStringLiteral("WindowState"), {}), QStringLiteral(" 0"));
    EXPECT_TRUE(modCommon::GetSettingValue(sec, QStringLiteral("Width"), {}).startsWith(QLatin1Char(' ')));
    EXPECT_EQ(modCommon::GetSettingValue(sec, QStringLiteral("ELSplitter"), {}), QStringLiteral(" 3000"));
    // Column widths are written without the leading blank that the other numbers carry. Both forms
    // have to stay readable at the next start.
    EXPECT_FALSE(modCommon::GetSettingValue(sec, QStringLiteral("MailList_ColumnHeader1"), {}).startsWith(QLatin1Char(' ')));
    EXPECT_EQ(Settings::Get(Settings::LastReadEcho), QStringLiteral("ECHO.B"));
    // The shut-down lets go of the reader and takes the tray icon away; nothing of the window may
    // stay behind for a plug-in or the desktop to call.
    EXPECT_FALSE(modCommon::EchoReader);
    EXPECT_FALSE(TrayIconOf(w.get()));
}

TEST_F(Window, ClosingAnimationEndsHidden)
{
    Settings::Save(Settings::MainFormEffect, QStringLiteral("1"));
    load();
    // Maximised, so that the state stored at the end differs from the normal state the animation
    // works in.
    w->showMaximized();
    int steps = 0;
    frmMain::setYieldHook([&] { ++steps; });
    w->close();
    frmMain::setYieldHook({});
    // More than two yields on the way show that the animation ran in steps.
    EXPECT_GT(steps, 2);
    EXPECT_FALSE(w->isVisible());
    // The state is stored before the animation sets the window to normal.
    EXPECT_EQ(modCommon::GetSettingValue(QStringLiteral("Screen\\Main"), QStringLiteral("WindowState"), {}),
              QStringLiteral(" 2"));
}

// Ctrl+Q ends the program without a stop on the way: the closing animation
// squeezes the panes away, and no other control takes the focus from the
// one that had it, whichever pane that was.
TEST_F(Window, QuittingMovesNoFocus)
{
    // Without a session that logs what a screen reader is told there is nothing to compare, and
    // the test ends here as passed.
    if (!testsupport::ReaderLog::inSession())
        return;
    const struct { const char *what, *focused; bool animation; } cases[] = {
        {"message list, closing animation", "MailList", true},
        {"area list, closing animation", "EchoList", true},
        {"viewer, closing animation", "MailViewer", true},
        {"message list, no animation", "MailList", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // The first round uses the window from SetUp. The later ones find none, because a round
        // ends by destroying its window, and build another by hand with a reader and a base of its
        // own.
        if (!w) {
            // The last window's shut-down let go of the echo-area reader.
            frmMain::resetForTesting();
            reader = new FakeEchoReader;
            reader->areas = {{QStringLiteral("ECHO.A"), QStringLiteral("/bases/a.jhr"), 3}};
            w = std::make_unique<frmMain>();
            w->setBaseObject(3, fakeBase(3));
            // The base this pointed to went with the former window.
            jamBase = nullptr;
        }
        Settings::Save(Settings::MainFormEffect, QLatin1String(c.animation ? "1" : "0"));
        load();
        w->show();
        w->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
        openArea(QStringLiteral("ECHO.A"));
        auto *focused = w->findChild<QWidget *>(QLatin1String(c.focused));
        // Set after the area is opened, since the opening may itself move the focus. The assertion
        // makes sure the quit starts from the pane named in the case.
        focused->setFocus();
        ASSERT_EQ(QApplication::focusWidget(), focused);
        // Hides the fixture's member of the same name. Made this late, so that the focus changes
        // of the preparation are not in the log.
        testsupport::ReaderLog reader;
        QTest::keyClick(focused, Qt::Key_Q, Qt::ControlModifier);
        EXPECT_TRUE(w->Unloaded());
        EXPECT_FALSE(w->isVisible());
        EXPECT_EQ(reader.take().filter(QStringLiteral("focus ")).join(u'|'), QString());
        w.reset();
    }
}

TEST_F(Window, ShutDownGoesOnAfterAFailingStep)
{
    load();
    // With the external program allowed and start type 1 the shut-down compares the message counts
    // of the areas, which needs the reader that is taken away next.
    Settings::Save(Settings::AllowExternal, QStringLiteral("1"));
    Settings::Save(Settings::StartUpType, QStringLiteral("1"));
    Settings::Save(Settings::ExtProcess, QStringLiteral("/bin/true"));
    modCommon::EchoReader.reset(); // a reader that is gone: the first step fails
    bool editorClosed = false;
    // Closing the editor comes after the step that fails, so this call shows that the shut-down
    // went on.
    frmMain::hooks().UnloadEditor = [&] {
        editorClosed = true;
        return true;
    };
    boxes.clear();
    w->close();
    EXPECT_TRUE(editorClosed);
    // One failing step gives one box, which names the handler it came from.
    ASSERT_EQ(boxes.boxes().size(), 1);
    EXPECT_TRUE(boxes.boxes()[0].prompt.contains(QStringLiteral("frmMain::Form_Unload")));
    EXPECT_FALSE(w->isVisible());
}

TEST_F(Window, AnEditorKeptOpenStopsTheShutDown)
{
    load();
    bool keep = true;
    // Returning false refuses the close, as an editor with an unsaved message may do.
    frmMain::hooks().UnloadEditor = [&] { return !keep; };
    w->close();
    EXPECT_TRUE(w->isVisible());
    // SetUp emptied this setting, and it is still empty: a refused close ends before anything is
    // stored.
    EXPECT_EQ(modCommon::GetSettingValue(QStringLiteral("Screen\\Main"), QStringLiteral("WindowState"), {}), QString());
    keep = false;
    w->close();
    EXPECT_FALSE(w->isVisible());
}

TEST_F(Window, ExternalProgramAtExit)
{
    load();
    // Stored after the start-up, because the shut-down reads these settings itself.
    Settings::Save(Settings::AllowExternal, QStringLiteral("1"));
    Settings::Save(Settings::StartUpType, QStringLiteral("1"));
    Settings::Save(Settings::ExtProcess, QStringLiteral("tosser"));
    Settings::Save(Settings::ExtProcessParams, QStringLiteral("-p fast"));
    // One message was stored for ECHO.B and its base now has 3, so the area has grown and the
    // program has to start. The program and its parameters reach the hook as two texts.
    modCommon::SaveSettingValue(QStringLiteral("LastRead\\Echos"), QStringLiteral("ECHO.B"), QStringLiteral("1"));
    QStringList started;
    frmMain::hooks().StartProgram = [&](const QString &p, const QString &a) { started << p + QLatin1Char('|') + a; };
    w->close();
    EXPECT_EQ(started, (QStringList{"tosser|-p fast"}));
}

TEST_F(Window, OpeningAJamAreaBuildsTheTree)
{
    // The reply needs both links: the answer names its parent, and the parent names its first
    // reply. A message that its parent does not lead to would stand as a root of its own.
    jamBase->msgs[1].replyTo = 1;
    jamBase->msgs[0].replyFirst = 2;
    jamBase->lastRead = 2;
    load();
    openArea(QStringLiteral("ECHO.A"));
    EXPECT_EQ(jamBase->DBName(), QStringLiteral("/bases/a.jhr"));
    EXPECT_EQ(w->CountSnapshot(), 3);
    // For JAM the map has 50 places more than there are messages: 3 + 50 = 53. The table in the
    // next test has the sizes for the other types.
    EXPECT_EQ(w->MsgRowMapSize(), 53);
    EXPECT_EQ(w->CurrentMsgNum(), 2);
    EXPECT_EQ(w->ListViewMode(), QStringLiteral("TreeView"));
    // Two rows at the top level, messages 1 and 3; message 2 lies below 1.
    EXPECT_EQ(w->treeModel()->rowCount(), 2);
    EXPECT_EQ(selectedTag(w->MailList), QStringLiteral("c2c"));
    // Maps a position to the number of its node, counted from 1 in build order. Message 2 is built
    // as a child of 1 before 3, so here position and node agree.
    EXPECT_EQ(w->MsgRowMap(3), 3);
    EXPECT_FALSE(w->KeepBuilding());
    EXPECT_FALSE(w->AreaOpening());
    EXPECT_TRUE(w->MailList->isVisibleTo(w.get()));
    EXPECT_TRUE(w->action(QStringLiteral("mnuReplyQuote"))->isEnabled());
    EXPECT_TRUE(w->action(QStringLiteral("mcDeleteMail"))->isEnabled());
    EXPECT_TRUE(jamBase->msgs[1].read); // shown before the build, marked read
    // The opening writes the last-read position back to the base as well as reading it.
    EXPECT_TRUE(jamBase->log.contains(QStringLiteral("lastread 2")));
}

TEST_F(Window, OpeningTablePerType)
{
    // The map has room for 50 more than the count for JAM (100 gives 150), 10 more for Squish and
    // FIPS (4 gives 14, 9 gives 19) and none more for *.MSG. A size of 0 means that the opening
    // ended before the map was made. A last-read position of -1 stops the opening, while the two
    // large negative values let the list be built with no row selected.
    const struct {
        const char *what;
        qint32 type;
        int count;
        qint32 lastRead;
        qint32 current, mapSize;
        bool built, selected;
    } cases[] = {
        {"JAM", 3, 100, 7, 7, 150, true, true},
        {"JAM last read 0: shown as 0, row 1 selected", 3, 5, 0, 1, 55, true, true},
        {"JAM stop rule", 3, 5, -1, -1, 0, false, false},
        {"JAM -30920 goes on without selection", 3, 5, -30920, -30920, 55, true, false},
        {"JAM -1444879 goes on without selection", 3, 5, -1444879, -1444879, 55, true, false},
        {"JAM empty", 3, 0, 0, 0, 0, false, false},
        {"*.MSG", 1, 10, 5, 5, 10, true, true},
        {"Squish, last read 0 becomes 1", 2, 4, 0, 1, 14, true, true},
        {"FIPS", 9, 9, 7, 7, 19, true, true},
        {"Squish empty", 2, 0, 0, 1, 0, false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        reader->areas = {{QStringLiteral("AREA"), QStringLiteral("/bases/area"), c.type}};
        // Folders of *.MSG files are not listed by the reader. The window takes them from the
        // netmail slots in the settings, so slot 0 gets the folder and the name.
        if (c.type == 1) {
            reader->areas.clear();
            modCommon::SaveSettingValue(QStringLiteral("Options"), QStringLiteral("Netmail Dir0"), QStringLiteral("/mail"));
            modCommon::SaveSettingValue(QStringLiteral("Options"), QStringLiteral("Netmail Name0"), QStringLiteral("AREA"));
        }
        auto b = fakeBase(c.count, c.type == 1 ? QStringLiteral("MSG") : QStringLiteral("X"));
        b->lastRead = c.lastRead;
        // Taken before the move, since the window owns the base afterwards.
        FakeBase *base = b.get();
        w->setBaseObject(c.type, std::move(b));
        load();
        openArea(QStringLiteral("AREA"));
        // A *.MSG base is opened by its folder, the others by the file the reader gives.
        EXPECT_EQ(base->DBName(), c.type == 1 ? QStringLiteral("/mail") : QStringLiteral("/bases/area"));
        EXPECT_EQ(w->CurrentMsgNum(), c.current);
        EXPECT_EQ(w->MsgRowMapSize(), c.mapSize);
        EXPECT_EQ(w->treeModel()->rowCount() > 0, c.built);
        EXPECT_EQ(!selectedTag(w->MailList).isEmpty(), c.selected);
        EXPECT_FALSE(w->AreaOpening());
        // The stop rule leaves the menus as they were.
        EXPECT_EQ(w->action(QStringLiteral("mnuReplyQuote"))->isEnabled(), c.lastRead != -1);
        if (c.count == 0) {
            EXPECT_EQ(w->MailHead->title(), QStringLiteral("Письма отсутствуют"));
        }
    }
}

TEST_F(Window, OutsideReaderGivesTheReadMarks)
{
    // The name is what the outside reader gets as its base. For *.MSG that is a file in the
    // folder, joined with a backslash as the code writes it, and for FIPS the last column says
    // that the marks do not come from this reader.
    const struct { const char *what; qint32 type; const char *name; bool outside; } cases[] = {
        {"JAM", 3, "/bases/area", true},
        {"*.MSG", 1, "/mail\\netmail.nrw", true},
        {"FIPS keeps its own marks", 9, "/bases/area", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        auto *ext = new FakeExtReader;
        // From here on the object belongs to ExtBaseReader and is deleted by the reset at the end
        // of the round.
        modCommon::ExtBaseReader = com::Object(ext, [](QObject *o) { delete o; });
        modCommon::UseExtReader = 1;
        Settings::Save(Settings::MailListView, QStringLiteral("ListView"));
        reader->areas = {{QStringLiteral("AREA"), QStringLiteral("/bases/area"), c.type}};
        if (c.type == 1) {
            reader->areas.clear();
            modCommon::SaveSettingValue(QStringLiteral("Options"), QStringLiteral("Netmail Dir0"), QStringLiteral("/mail"));
            modCommon::SaveSettingValue(QStringLiteral("Options"), QStringLiteral("Netmail Name0"), QStringLiteral("AREA"));
        }
        auto b = fakeBase(3);
        b->msgs[0].read = true; // the base's own mark
        w->setBaseObject(c.type, std::move(b));
        load();
        openArea(QStringLiteral("AREA"));
        EXPECT_EQ(ext->DBName(), QLatin1String(c.name));
        const int icons[] = {w->flatModel()->iconAt(0), w->flatModel()->iconAt(1)};
        // Icon 2 is a read message and 1 a new one. The outside reader calls message 2 read and
        // the base calls message 1 read, so the two icons change places with the source of the
        // marks.
        EXPECT_EQ(icons[0], c.outside ? 1 : 2);
        EXPECT_EQ(icons[1], c.outside ? 2 : 1);
        // SetUp does not touch these two globals, so the round has to put them back itself.
        modCommon::UseExtReader = 0;
        modCommon::ExtBaseReader.reset();
    }
}

TEST_F(Window, OtherTypeCodesOpenNothing)
{
    load();
    openArea(QStringLiteral("PASS"));
    // The area of type 7 has no base to open: the list stays empty and the JAM base is not given a
    // name, yet the message commands are enabled as after any click on an area.
    EXPECT_EQ(w->treeModel()->rowCount(), 0);
    EXPECT_TRUE(jamBase->DBName().isEmpty());
    EXPECT_TRUE(w->action(QStringLiteral("mnuReplyQuote"))->isEnabled());
}

TEST_F(Window, FlatListRowsAndTags)
{
    Settings::Save(Settings::MailListView, QStringLiteral("ListView"));
    jamBase->lastRead = 2;
    load();
    openArea(QStringLiteral("ECHO.A"));
    ASSERT_EQ(w->flatModel()->rowCount(), 3);
    // The flat list writes number and subject with a bare colon between them; the tree puts a
    // blank after it.
    EXPECT_EQ(w->flatModel()->index(0, 0).data().toString(), QStringLiteral("1:Subject 1"));
    EXPECT_EQ(selectedTag(w->MailList2), QStringLiteral("r2r"));
    // Exactly one selected row, so the selection made while the list was filled did not pile up.
    EXPECT_EQ(w->MailList2->selectionModel()->selectedRows().size(), 1);
}

TEST_F(Window, ProgressAndYieldsEvery2000Positions)
{
    Settings::Save(Settings::MailListView, QStringLiteral("ListView"));
    auto big = fakeBase(4000);
    w->setBaseObject(3, std::move(big));
    int yields = 0;
    QList<int> progress;
    load();
    // Set after load(), so that the yields of the start-up do not get into the list.
    frmMain::setYieldHook([&] {
        ++yields;
        progress << w->ProgressBar->value();
    });
    openArea(QStringLiteral("ECHO.A"));
    // The bar counts from 0, so 4000 messages end at 3999. Yields after 2000 and 4000 positions
    // see 1999 and 3999.
    EXPECT_EQ(w->ProgressBar->maximum(), 3999);
    EXPECT_TRUE(progress.contains(1999));
    EXPECT_TRUE(progress.contains(3999));
    EXPECT_EQ(w->flatModel()->rowCount(), 4000);
    frmMain::setYieldHook({});
}

TEST_F(Window, CollapsedListPaneAtTheFirstBuildBuildsNothing)
{
    load();
    // The height alone hides nothing; ArrangeControls applies it, raises it to its smallest value
    // and hides the panel with both lists.
    w->setListPaneHeight(0);
    w->ArrangeControls();
    ASSERT_TRUE(w->Picture1->isHidden());
    openArea(QStringLiteral("ECHO.A"));
    // No list is visible, so no mode is chosen and neither model gets rows. The opening still has
    // to come to its regular end, with the two tool buttons enabled again and its flag cleared.
    EXPECT_TRUE(w->ListViewMode().isEmpty());
    EXPECT_EQ(w->treeModel()->rowCount(), 0);
    EXPECT_EQ(w->flatModel()->rowCount(), 0);
    EXPECT_TRUE(w->findChild<QAction *>(QStringLiteral("ToolButton1"))->isEnabled());
    EXPECT_TRUE(w->findChild<QAction *>(QStringLiteral("ToolButton2"))->isEnabled());
    EXPECT_FALSE(w->AreaOpening());
}

// A click on another area while one opens: that area opens once the running
// opening has ended, so that the highlighted area is the open one. A click on
// the area being opened changes nothing.
TEST_F(Window, SecondClickDuringAnOpeningOpensItsAreaAfterIt)
{
    // Large enough for the build to yield, which is where the second click can come in.
    auto big = fakeBase(4000);
    w->setBaseObject(3, std::move(big));
    load();
    for (const char *second : {"ECHO.B", "ECHO.A"}) {
        SCOPED_TRACE(second);
        // load() and the round before may have counted openings already.
        openings = 0;
        bool clicked = false;
        frmMain::setYieldHook([&] {
            // Clicks once, and only while an opening runs; without the flag every later yield
            // would click again.
            if (!clicked && w->AreaOpening()) {
                clicked = true;
                w->EchoList->selectRow(rowOf(QLatin1String(second)));
                w->EchoList_MouseUp(1);
                EXPECT_TRUE(w->AreaOpening()); // not inside the running one
            }
        });
        openArea(QStringLiteral("ECHO.A"));
        frmMain::setYieldHook({});
        EXPECT_TRUE(clicked);
        // A click on the area being opened adds no opening. One on ECHO.B is kept until the
        // running one has ended and then makes the second.
        EXPECT_EQ(openings, std::strcmp(second, "ECHO.A") == 0 ? 1 : 2);
        EXPECT_FALSE(w->AreaOpening());
        const QString file = std::strcmp(second, "ECHO.A") == 0 ? QStringLiteral("/bases/a.jhr") : QStringLiteral("/bases/b.jhr");
        // Both areas are of type 3 and use the same base object, so its file name tells which of
        // them was opened last.
        EXPECT_EQ(w->baseObjectIfAny(3)->DBName(), file);
        EXPECT_EQ(w->EchoList->selectedRow(), rowOf(QLatin1String(second)));
        EXPECT_EQ(w->treeModel()->rowCount(), 4000);
    }
}

TEST_F(Window, ListModeSwitchDuringABuildReopensAfterIt)
{
    auto big = fakeBase(4000);
    w->setBaseObject(3, std::move(big));
    load();
    bool switched = false;
    frmMain::setYieldHook([&] {
        // The switch comes in the middle of a build for the tree. The build is not turned into
        // another one on the way; the area is opened a second time, now for the flat list.
        if (!switched && w->KeepBuilding()) {
            switched = true;
            w->setListMode(QStringLiteral("ListView"));
        }
    });
    openArea(QStringLiteral("ECHO.A"));
    EXPECT_EQ(openings, 2);
    EXPECT_EQ(w->ListViewMode(), QStringLiteral("ListView"));
    // The full number of rows, with nothing missing or doubled from the build that was given up.
    EXPECT_EQ(w->flatModel()->rowCount(), 4000);
    EXPECT_TRUE(w->action(QStringLiteral("mncListMailList"))->isChecked());
    frmMain::setYieldHook({});
}

TEST_F(Window, ClosingDuringABuild)
{
    auto big = fakeBase(6000);
    w->setBaseObject(3, std::move(big));
    load();
    frmMain::setYieldHook([&] {
        // Closes from inside the build. The window object stays alive, as the fixture owns it, so
        // the build can return through its own code and find that it has to stop.
        if (w->KeepBuilding())
            w->close();
    });
    openArea(QStringLiteral("ECHO.A"));
    EXPECT_FALSE(w->isVisible());
    // Fewer rows than messages: the build ended early instead of filling a hidden window.
    EXPECT_LT(w->treeModel()->rowCount(), 6000);
    frmMain::setYieldHook({});
}

// A base whose header read fails the way a late-bound member does.
class FailingBase : public FakeBase {
public:
    void GetHeadesByNumForTree(qint32 n) override
    {
        // Message 1 still goes through, so the error strikes a build that has already begun and
        // not its first step.
        if (n == 2)
            throw VbError(VbErr::InvalidArgument);
        FakeBase::GetHeadesByNumForTree(n);
    }
};

TEST_F(Window, FailedBuildLeavesTheListUsable)
{
    auto b = std::make_unique<FailingBase>();
    for (int i = 0; i < 3; ++i)
        b->msgs.push_back({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("S"), {}, 0, 0, 0, false, 0});
    w->setBaseObject(3, std::move(b));
    load();
    boxes.clear();
    openArea(QStringLiteral("ECHO.A"));
    // One box for the whole build, not one for each message that follows.
    ASSERT_EQ(boxes.boxes().size(), 1);
    EXPECT_TRUE(boxes.boxes()[0].prompt.contains(QStringLiteral("frmMain::CreateMailList")));
    // Everything the build had switched off has to be back after the error: its flag, the
    // visibility of the list and the two tool buttons. Otherwise the user could not open another
    // area.
    EXPECT_FALSE(w->KeepBuilding());
    EXPECT_TRUE(w->MailList->isVisibleTo(w.get()));
    EXPECT_TRUE(w->findChild<QAction *>(QStringLiteral("ToolButton1"))->isEnabled());
    EXPECT_TRUE(w->findChild<QAction *>(QStringLiteral("ToolButton2"))->isEnabled());
    EXPECT_FALSE(w->AreaOpening());
    // A lock left on the window would stop it from drawing.
    EXPECT_EQ(ui::lockedWindow(), nullptr);
}

TEST_F(Window, EnterOnAnAreaWithoutMessagesOpensIt)
{
    load();
    openArea(QStringLiteral("ECHO.A"));
    auto empty = fakeBase(0);
    FakeBase *e = empty.get();
    // Replaces the base behind the area that is open; the next opening of a type 3 area uses the
    // empty one.
    w->setBaseObject(3, std::move(empty));
    // The count shown in the list is set to match, since the new base was put in without the list
    // being told.
    w->EchoList->areaModel()->setCount(rowOf(QStringLiteral("ECHO.B")), QStringLiteral("0"));
    w->EchoList->selectRow(rowOf(QStringLiteral("ECHO.B")));
    w->EchoList_KeyDown(13, 0);
    EXPECT_EQ(e->DBName(), QStringLiteral("/bases/b.jhr"));
    EXPECT_EQ(w->MailHead->title(), QStringLiteral("Письма отсутствуют"));
    w->EchoList_KeyDown(45, 0); // Insert: a new message in that area
    EXPECT_EQ(viewMail, (QStringList{"JAM 0 0"}));
}

TEST_F(Window, KeysInTreeAndFlatList)
{
    jamBase->lastRead = 1;
    load();
    openArea(QStringLiteral("ECHO.A"));
    // Tree: Up/Down on key-down show the row selected before the move.
    w->SelectRowOfPosition(3, QStringLiteral("TreeView"));
    // A variable and not a plain number, because the handlers take the key by reference and may
    // set it to 0 to cancel it.
    int key = 40;
    w->MailList_KeyDown(key, 0);
    EXPECT_EQ(w->CurrentMsgNum(), 3);
    EXPECT_TRUE(w->MailViewer->toPlainText().contains(QStringLiteral("text 3")));
    // 113 is F2, a new message, and 115 is F4, a reply. The last number of the recorded call is
    // the mode: 0 and 1.
    w->MailList_KeyDown(key = 113, 0);
    w->MailList_KeyDown(key = 115, 0);
    EXPECT_EQ(viewMail, (QStringList{"JAM 3 0", "JAM 3 1"}));
    key = 33;
    w->MailList_KeyDown(key, 0);
    EXPECT_EQ(key, 0); // Page Up scrolls the viewer and is cancelled

    Settings::Save(Settings::MailListView, QStringLiteral("ListView"));
    // A changed list mode in the settings takes effect when an area is opened, so the area is
    // opened again.
    w->EchoList_MouseUp(1);
    // Emptied, so that whatever text is in the viewer afterwards was put there by the keys below.
    w->MailViewer->clear();
    w->SelectRowOfPosition(2, QStringLiteral("ListView"));
    w->MailList2_KeyDown(key = 40, 0);
    EXPECT_TRUE(w->MailViewer->toPlainText().isEmpty()); // the flat list shows on key-up
    w->MailList2_KeyUp(40, 0);
    EXPECT_TRUE(w->MailViewer->toPlainText().contains(QStringLiteral("text 2")));
}

TEST_F(Window, NumpadReplyNavigation)
{
    // 1 <- 2 <- 3 (2 answers 1; 3 answers 1 too and is 2's next).
    jamBase->msgs[0].replyFirst = 2;
    jamBase->msgs[1].replyTo = 1;
    jamBase->msgs[1].replyNext = 3;
    jamBase->msgs[2].replyTo = 1;
    jamBase->lastRead = 1;
    Settings::Save(Settings::MailListView, QStringLiteral("ListView"));
    load();
    openArea(QStringLiteral("ECHO.A"));
    // Keypad plus (107) goes to the first reply, asterisk (106) to the next reply of the same
    // parent and minus (109) back to the message answered. Where there is no such link the
    // position stays: minus on 1, asterisk and plus on 3.
    const struct { int key; qint32 from, to; } cases[] = {
        {107, 1, 2}, {106, 2, 3}, {109, 3, 1}, {109, 1, 1}, {106, 3, 3}, {107, 3, 3},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 from %2").arg(c.key).arg(c.from).toStdString());
        // Clears what the case before selected, so that the walk starts from the row of this case.
        w->MailList2->selectionModel()->clearSelection();
        w->SelectRowOfPosition(c.from, QStringLiteral("ListView"));
        w->MailList2_KeyUp(c.key, 0);
        EXPECT_EQ(w->CurrentMsgNum(), c.to);
        // The highlight has to follow the position; a key that changed just one of the two would
        // leave the next command acting on another message than the one marked.
        EXPECT_EQ(selectedTag(w->MailList2), QStringLiteral("r%1r").arg(c.to));
    }
    // The tree does not walk.
    Settings::Save(Settings::MailListView, QStringLiteral("TreeView"));
    w->EchoList_MouseUp(1);
    w->SelectRowOfPosition(1, QStringLiteral("TreeView"));
    w->MailList_KeyUp(107, 0);
    EXPECT_EQ(w->CurrentMsgNum(), 1);
}

TEST_F(Window, JamDeleteKey)
{
    Settings::Save(Settings::MailListView, QStringLiteral("ListView"));
    jamBase->lastRead = 1;
    load();
    openArea(QStringLiteral("ECHO.A"));
    const int row = rowOf(QStringLiteral("ECHO.A"));
    int key = 46;
    w->MailList2_KeyDown(key, 0);
    EXPECT_TRUE(jamBase->log.contains(QStringLiteral("delete 1")));
    // The row stays in the list with the deleted icon, 4, because a JAM message keeps its position
    // when it is deleted. The area's count still goes down from 3 to 2.
    EXPECT_EQ(w->flatModel()->iconAt(0), 4);
    EXPECT_EQ(selectedTag(w->MailList2), QStringLiteral("r2r"));
    EXPECT_EQ(w->CurrentMsgNum(), 2);
    EXPECT_EQ(w->MailViewer->toPlainText().trimmed(), QStringLiteral("text 2")); // the viewer follows
    EXPECT_EQ(w->EchoList->areaModel()->row(row).SubItems[1], QStringLiteral("2"));
    EXPECT_TRUE(boxes.boxes().isEmpty()); // a JAM delete only sets a flag
    // The last position: the highlight and the viewer go back to the message
    // before that the base still holds; the deleted row keeps its mark.
    w->MailList2->selectionModel()->clearSelection();
    w->SelectRowOfPosition(3, QStringLiteral("ListView"));
    // The key is set again because the handler may have cleared it. Position 3 is the last one and
    // 1 is deleted already, so 2 is the message to go back to.
    w->MailList2_KeyDown(key = 46, 0);
    EXPECT_EQ(selectedTag(w->MailList2), QStringLiteral("r2r"));
    EXPECT_EQ(w->CurrentMsgNum(), 2);
    EXPECT_EQ(w->MailViewer->toPlainText().trimmed(), QStringLiteral("text 2"));
    EXPECT_EQ(w->flatModel()->iconAt(2), 4);
}

TEST_F(Window, JamDeleteKeyInTheTree)
{
    // Nodes in build order: 1, its reply 3, then 2.
    jamBase->msgs[0].replyFirst = 3;
    jamBase->msgs[2].replyTo = 1;
    jamBase->lastRead = 1;
    load();
    openArea(QStringLiteral("ECHO.A"));
    // Position and node differ here on purpose: message 2 is node 3, and message 3 is node 2. A
    // handler that mixed up the two numbers would mark or select the wrong row.
    ASSERT_EQ(w->MsgRowMap(2), 3);
    const struct { qint32 pos; int node; const char *selected, *shown; } cases[] = {
        {1, 1, "r2r", "text 2"}, // the next position's node, wherever it lies, shown as a click shows it
        {3, 2, "r2r", "text 2"}, // the last position: back to the message left before it
    };
    // Both rounds use the same window, and the second depends on the first: with 1 deleted, 2 is
    // the last message left before 3.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.pos);
        w->SelectRowOfPosition(c.pos, QStringLiteral("TreeView"));
        int key = 46;
        w->MailList_KeyDown(key, 0);
        EXPECT_TRUE(jamBase->log.contains(QStringLiteral("delete %1").arg(c.pos)));
        EXPECT_EQ(w->treeModel()->iconOfNode(c.node), 4);
        EXPECT_EQ(selectedTag(w->MailList), QLatin1String(c.selected));
        EXPECT_EQ(w->MailViewer->toPlainText().trimmed(), QLatin1String(c.shown));
    }
}

// The names a screen reader is told for the rows of a list, top to bottom:
// the cells of its first column, the tree opened out.
QStringList heardRows(QTreeView *list)
{
    // Rows under a closed branch are not part of the table that the accessibility interface shows.
    list->expandAll();
    QStringList names;
    QAccessibleInterface *view = QAccessible::queryAccessibleInterface(list);
    QAccessibleTableInterface *table = view ? view->tableInterface() : nullptr;
    // No table gives an empty list, which the comparison in the test then reports.
    if (!table)
        return names;
    for (int r = 0; r < table->rowCount(); ++r)
        if (QAccessibleInterface *cell = table->cellAt(r, 0))
            names << cell->text(QAccessible::Name);
    return names;
}

// Each row of either list says in words what its icon shows: new, read, a
// moderator's or one's own new message, deleted (a "[DEL]" sender, or the
// Delete key); what the user sees stays as it was.
TEST_F(Window, RowsSayWhatTheirIconsShow)
{
    Settings::Save(Settings::UserName0, QStringLiteral("Ivan Petrov"));
    auto big = fakeBase(6);
    FakeBase *b = big.get();
    b->lastRead = 0; // nothing shown, so nothing marked read
    w->setBaseObject(3, std::move(big));
    load();
    // Highlighted without being opened; setListMode in the loop opens it for each mode.
    w->EchoList->selectRow(rowOf(QStringLiteral("ECHO.A")));
    const struct { const char *mode, *separator; } lists[] = {{"TreeView", ": "}, {"ListView", ":"}};
    for (const auto &list : lists) {
        SCOPED_TRACE(list.mode);
        // The base is the same for both modes. Without this, message 6, deleted in the tree, would
        // still be deleted when the flat list is built.
        for (FakeMsg &m : b->msgs)
            m.read = m.deleted = false;
        b->msgs[1].read = true;
        b->msgs[2].from = QStringLiteral("Moderator");
        b->msgs[3].from = QStringLiteral("Ivan Petrov");
        b->msgs[4].from = QStringLiteral("[DEL] Someone");
        // The log is searched for "delete 6" further down, which must come from this round.
        b->log.clear();
        w->setListMode(QLatin1String(list.mode));
        const bool tree = QLatin1String(list.mode) == QLatin1String("TreeView");
        QTreeView *view = tree ? w->MailList : w->MailList2;
        const QString sep = QLatin1String(list.separator);
        // Builds the expected text from position, separator, subject and state, for instance "1:
        // Subject 1, новое" in the tree.
        const auto row = [&](int pos, const char *state) {
            return QString::number(pos) + sep + QStringLiteral("Subject %1, ").arg(pos) + QString::fromUtf8(state);
        };
        EXPECT_EQ(heardRows(view).join(u'|'), (QStringList{row(1, "новое"), row(2, "прочитано"), row(3, "новое, от модератора"),
                                                           row(4, "новое, моё"), row(5, "удалено"), row(6, "новое")})
                                                  .join(u'|'));
        // The lists show the same texts as before.
        const QModelIndex first = tree ? w->treeModel()->indexOfNode(1) : w->flatModel()->index(0, 0);
        // The state is in the accessible text only; the displayed text ends with the subject.
        EXPECT_EQ(first.data(Qt::DisplayRole).toString(), QString::number(1) + sep + QStringLiteral("Subject 1"));
        // The last row deleted by its key: it says so at once.
        w->SelectRowOfPosition(6, QLatin1String(list.mode));
        int key = 46;
        if (tree)
            w->MailList_KeyDown(key, 0);
        else
            w->MailList2_KeyDown(key, 0);
        ASSERT_TRUE(b->log.contains(QStringLiteral("delete 6")));
        // value() gives an empty text when there are too few rows, so a list that came out short
        // fails the comparison instead of the index.
        EXPECT_EQ(heardRows(view).value(5), row(6, "удалено"));
    }
}

// A row the focus lands on is heard with the state the user met, also when a
// reader asks for it after showing the row has marked it read; a deleted row
// reached by the keys keeps its icon in the tree as in the flat list, and a
// click on it reads it in both.
TEST_F(Window, RowsAreHeardAsTheUserMetThem)
{
    if (!testsupport::ReaderLog::inSession())
        return;
    auto big = fakeBase(4);
    FakeBase *b = big.get();
    b->lastRead = 1;
    w->setBaseObject(3, std::move(big));
    load();
    w->show();
    w->activateWindow();
    // The focus events come with a window that is really active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
    w->EchoList->selectRow(rowOf(QStringLiteral("ECHO.A")));
    for (const char *mode : {"TreeView", "ListView"}) {
        SCOPED_TRACE(mode);
        // The second mode starts with new messages again; the tree's round has read some and
        // deleted one.
        for (FakeMsg &m : b->msgs)
            m.read = m.deleted = false;
        b->log.clear();
        w->setListMode(QLatin1String(mode));
        const bool tree = QLatin1String(mode) == QLatin1String("TreeView");
        QTreeView *list = tree ? w->MailList : w->MailList2;
        const QString sep = tree ? QStringLiteral(": ") : QStringLiteral(":");
        const auto row = [&](int pos, const char *state) {
            return QString::number(pos) + sep + QStringLiteral("Subject %1, ").arg(pos) + QString::fromUtf8(state);
        };
        // The map gives a number from 1. The tree takes it as the node number, while the flat
        // model counts its rows from 0 and needs one less.
        const auto icon = [&](int pos) {
            return tree ? w->treeModel()->iconOfNode(w->MsgRowMap(pos)) : w->flatModel()->iconAt(w->MsgRowMap(pos) - 1);
        };
        list->setFocus();
        ASSERT_EQ(selectedTag(list), QStringLiteral("r1r"));
        testsupport::ReaderLog reader;
        // Each step gives the key, the row it leads to, what is heard on the way and what the rows
        // say afterwards. A row under the focus still says "новое" once it has been shown, and
        // says "прочитано" when the focus has moved on. A row that was read at an earlier visit
        // says so at once.
        const struct { const char *what; Qt::Key key; int pos; QString heard; QStringList after; } steps[] = {
            {"onto a new row", Qt::Key_Down, 2, "focus " + row(2, "новое"),
             {row(1, "прочитано"), row(2, "новое"), row(3, "новое"), row(4, "новое")}},
            {"on to the next", Qt::Key_Down, 3, "focus " + row(3, "новое"),
             {row(1, "прочитано"), row(2, "прочитано"), row(3, "новое"), row(4, "новое")}},
            {"back to a row read before", Qt::Key_Up, 2, "focus " + row(2, "прочитано"),
             {row(1, "прочитано"), row(2, "прочитано"), row(3, "прочитано"), row(4, "новое")}},
        };
        // A key and what it set off, its release included.
        const auto type = [&](Qt::Key key) {
            QTest::keyClick(list, key);
            // Waits until no typed key is held back any more, for at most three seconds, so that
            // the checks do not run before the key has had its effect.
            QTest::qWaitFor([] { return !TypeAhead::holding() && TypeAhead::waiting() == 0; }, 3000);
            QCoreApplication::processEvents();
        };
        for (const auto &s : steps) {
            SCOPED_TRACE(s.what);
            type(s.key);
            EXPECT_EQ(selectedTag(list), QStringLiteral("r%1r").arg(s.pos));
            EXPECT_EQ(reader.take().filter(QStringLiteral("focus ")).join(u'|'), s.heard);
            // What a reader asks for after the release, when the row is shown and read.
            EXPECT_EQ(heardRows(list).join(u'|'), s.after.join(u'|'));
            // The icon is ahead of the words: it already shows the row as read while the row still
            // says how the user met it.
            EXPECT_EQ(icon(s.pos), 2);
        }
        // Delete on row 2 moves on to row 3; back on row 2 by the keys, the
        // deleted row keeps its mark and is heard so.
        type(Qt::Key_Delete);
        ASSERT_TRUE(b->log.contains(QStringLiteral("delete 2")));
        ASSERT_EQ(selectedTag(list), QStringLiteral("r3r"));
        // Throws away what the deletion and the move to row 3 have logged.
        reader.take();
        type(Qt::Key_Up);
        EXPECT_EQ(selectedTag(list), QStringLiteral("r2r"));
        EXPECT_EQ(reader.take().filter(QStringLiteral("focus ")).join(u'|'), "focus " + row(2, "удалено"));
        EXPECT_EQ(icon(2), 4);
        EXPECT_EQ(heardRows(list).value(1), row(2, "удалено"));
        // A picture for a look by eye: VLR_MAINWIN_SHOTS names a folder.
        if (const QString shots = qEnvironmentVariable("VLR_MAINWIN_SHOTS"); !shots.isEmpty()) {
            w->resize(900, 640);
            QCoreApplication::processEvents();
            EXPECT_TRUE(list->grab().save(shots + QStringLiteral("/deleted-row-selected-%1.png").arg(QLatin1String(mode))));
        }
        // A click reads the row, as it always did.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->currentIndex()).center());
        // The deleted mark, 4, gives way to the read one when the row is clicked, while coming by
        // the keys left it alone.
        EXPECT_EQ(icon(2), 2);
    }
}

// A list that takes the focus is heard at its current row, once, as if the
// user had moved onto it: by Tab and Shift+Tab and by Return on an area.
// Nothing moves and nothing is read by it.
TEST_F(Window, ArrivingInAListTellsItsCurrentRow)
{
    if (!testsupport::ReaderLog::inSession())
        return;
    auto big = fakeBase(4);
    FakeBase *b = big.get();
    b->lastRead = 2;
    w->setBaseObject(3, std::move(big));
    load();
    w->show();
    w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
    const auto type = [](Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        // Sent to whatever has the focus, so that each step goes on from where the one before has
        // led.
        QTest::keyClick(QApplication::focusWidget(), key, mods);
        QTest::qWaitFor([] { return !TypeAhead::holding() && TypeAhead::waiting() == 0; }, 3000);
        QCoreApplication::processEvents();
    };
    const auto areaRow = [this](const QString &name) {
        return w->EchoList->areaModel()->index(rowOf(name), 0).data(Qt::DisplayRole).toString();
    };
    for (const char *mode : {"TreeView", "ListView"}) {
        SCOPED_TRACE(mode);
        Settings::Save(Settings::MailListView, QLatin1String(mode));
        const bool tree = QLatin1String(mode) == QLatin1String("TreeView");
        QTreeView *list = tree ? w->MailList : w->MailList2;
        const QString sep = tree ? QStringLiteral(": ") : QStringLiteral(":");
        // What the message list has to say when it takes the focus: its current row, position 2,
        // which the opening has already shown and read.
        const QString second = QStringLiteral("focus 2") + sep + QStringLiteral("Subject 2, прочитано");
        openArea(QStringLiteral("ECHO.A")); // row 2 shown, and read, before anything is heard
        w->EchoList->setFocus();
        testsupport::ReaderLog reader;
        // The steps are a chain: Return on the area goes to the message list, Shift+Tab back to
        // the area list and Tab to the messages again. The order cannot be changed.
        const struct { const char *what; std::function<void()> step; QWidget *to; QString heard; } steps[] = {
            {"Return on an area", [&] { type(Qt::Key_Return); }, list, second},
            {"Shift+Tab into the area list", [&] { type(Qt::Key_Backtab, Qt::ShiftModifier); }, w->EchoList,
             QStringLiteral("focus ") + areaRow(QStringLiteral("ECHO.A"))},
            {"Tab into the message list", [&] { type(Qt::Key_Tab); }, list, second},
        };
        reader.take();
        for (const auto &s : steps) {
            SCOPED_TRACE(s.what);
            // Counted before the step, so that the check after it sees whether arriving has marked
            // a message as read.
            const int readBefore = int(std::count_if(b->msgs.begin(), b->msgs.end(), [](const FakeMsg &m) { return m.read; }));
            s.step();
            ASSERT_EQ(QApplication::focusWidget(), s.to);
            // Compared as a whole list: a row told twice fails just as one that is not told.
            EXPECT_EQ(reader.take().filter(QStringLiteral("focus ")), QStringList{s.heard});
            // Nothing moved, nothing was read.
            EXPECT_EQ(selectedTag(list), QStringLiteral("r2r"));
            EXPECT_EQ(int(std::count_if(b->msgs.begin(), b->msgs.end(), [](const FakeMsg &m) { return m.read; })), readBefore);
        }
    }
}

// Under Orca itself: Tab from the area list into the message list, and
// Shift+Tab back, tell the row each list stands on.
TEST_F(Window, OrcaHearsTheCurrentRowOnArriving)
{
    if (!testsupport::ReaderLog::inOrcaSession())
        return;
    auto big = fakeBase(4);
    big->lastRead = 2;
    w->setBaseObject(3, std::move(big));
    load();
    w->show();
    w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
    // The window has to be the active one for the desktop too, not just for Qt.
    ASSERT_TRUE(testsupport::desktop::activate(w->winId()));
    openArea(QStringLiteral("ECHO.A"));
    w->EchoList->setFocus();
    testsupport::orcaSettles(testsupport::OrcaSpeech());
    const auto report = [](const QStringList &said) { return said.join(QStringLiteral(" | ")).toStdString(); };
    QStringList said = testsupport::orcaSays({QStringLiteral("Tab")}, QStringLiteral("Subject 2"));
    ASSERT_EQ(QApplication::focusWidget(), w->MailList);
    // Exactly once: the arrival must not make Orca repeat the row.
    EXPECT_EQ(testsupport::saidTimes(said, QStringLiteral("2: Subject 2, прочитано")), 1) << report(said);
    said = testsupport::orcaSays({QStringLiteral("shift+Tab")}, QStringLiteral("about ECHO.A"));
    ASSERT_EQ(QApplication::focusWidget(), w->EchoList);
    // The area's row, its cells one after another: name, count, description.
    EXPECT_EQ(said.count(QStringLiteral("ECHO.A.")), 1) << report(said);
    EXPECT_EQ(said.count(QStringLiteral("about ECHO.A.")), 1) << report(said);
    EXPECT_EQ(selectedTag(w->MailList), QStringLiteral("r2r"));
}

TEST_F(Window, MsgDeleteKeyAsksAndRenumbers)
{
    const QString folder = msgfixture::newFolder();
    for (int i = 1; i <= 3; ++i) {
        msgfixture::Header h;
        // The subject gets a closing zero byte, which the header in the file carries.
        h.subj = QByteArray("Subject ") + QByteArray::number(i) + '\0';
        msgfixture::put(folder, QStringLiteral("%1.msg").arg(i), msgfixture::message(h, "text\r"));
    }
    // Leaves the netmail folder as the only area. Its name setting was emptied by SetUp, so it is
    // listed as Netmail0.
    reader->areas.clear();
    modCommon::SaveSettingValue(QStringLiteral("Options"), QStringLiteral("Netmail Dir0"), folder);
    Settings::Save(Settings::MailListView, QStringLiteral("ListView"));
    load();
    openArea(QStringLiteral("Netmail0"));
    ASSERT_EQ(w->flatModel()->rowCount(), 3);
    // No: nothing is removed.
    boxes.msgBoxAnswers = {ui::vbNo};
    w->MailList2->selectionModel()->clearSelection();
    w->SelectRowOfPosition(2, QStringLiteral("ListView"));
    int key = 46;
    w->MailList2_KeyDown(key, 0);
    ASSERT_EQ(boxes.boxes().size(), 1);
    EXPECT_EQ(boxes.boxes()[0].prompt, QStringLiteral("Удалить письмо?"));
    EXPECT_EQ(boxes.boxes()[0].buttonSet(), ui::vbYesNo);
    EXPECT_EQ(w->baseObjectIfAny(1)->MessageCount(), 3);
    // Yes: the file goes, the rows follow the base's new numbering.
    boxes.msgBoxAnswers = {ui::vbYes};
    w->MailList2_KeyDown(key = 46, 0);
    EXPECT_EQ(w->baseObjectIfAny(1)->MessageCount(), 2);
    ASSERT_EQ(w->flatModel()->rowCount(), 2);
    // Unlike JAM, the base closes the gap: Subject 3 was message 3 and is now message 2, so the
    // row and its tag have to move up with it. The selection stays on position 2 and thereby on
    // the message after the deleted one.
    EXPECT_EQ(w->flatModel()->tagAt(1), QStringLiteral("N2N"));
    EXPECT_TRUE(w->flatModel()->index(1, 0).data().toString().endsWith(QStringLiteral("Subject 3")));
    EXPECT_EQ(selectedTag(w->MailList2), QStringLiteral("N2N"));
    EXPECT_EQ(w->EchoList->areaModel()->row(rowOf(QStringLiteral("Netmail0"))).SubItems[1], QStringLiteral("2"));
    // The next command on the selected row acts on the file it shows.
    w->MailList2_Click();
    EXPECT_TRUE(w->MailHead->title().startsWith(QStringLiteral("Subject 3")));
}

TEST_F(Window, MsgDeleteThatFailsLeavesTheRows)
{
    const QString folder = msgfixture::newFolder();
    for (int i = 1; i <= 3; ++i) {
        msgfixture::Header h;
        h.subj = QByteArray("Subject ") + QByteArray::number(i) + '\0';
        msgfixture::put(folder, QStringLiteral("%1.msg").arg(i), msgfixture::message(h, "text\r"));
    }
    reader->areas.clear();
    modCommon::SaveSettingValue(QStringLiteral("Options"), QStringLiteral("Netmail Dir0"), folder);
    Settings::Save(Settings::MailListView, QStringLiteral("ListView"));
    load();
    openArea(QStringLiteral("Netmail0"));
    ASSERT_EQ(w->flatModel()->rowCount(), 3);
    // The file went behind the program's back: the base reports it and removes nothing.
    ASSERT_TRUE(QFile::remove(folder + QStringLiteral("/2.msg")));
    boxes.clear();
    boxes.msgBoxAnswers = {ui::vbYes};
    w->MailList2->selectionModel()->clearSelection();
    w->SelectRowOfPosition(2, QStringLiteral("ListView"));
    int key = 46;
    w->MailList2_KeyDown(key, 0);
    ASSERT_EQ(boxes.boxes().size(), 2); // the question, then the base's error
    EXPECT_EQ(w->baseObjectIfAny(1)->MessageCount(), 3);
    ASSERT_EQ(w->flatModel()->rowCount(), 3);
    for (int r = 0; r < 3; ++r) {
        // The rows are renumbered only after a deletion that worked. Here tags, map and count must
        // all still be those of three messages.
        EXPECT_EQ(w->flatModel()->tagAt(r), QStringLiteral("N%1N").arg(r + 1));
        EXPECT_EQ(w->MsgRowMap(r + 1), r + 1);
    }
    EXPECT_TRUE(w->flatModel()->index(2, 0).data().toString().endsWith(QStringLiteral("Subject 3")));
    EXPECT_EQ(w->EchoList->areaModel()->row(rowOf(QStringLiteral("Netmail0"))).SubItems[1], QStringLiteral("3"));
}

// The keys of the message list act on the area its rows belong to, the open
// one, whichever row the area list highlights.
TEST_F(Window, ListCommandsActOnTheOpenAreaWhateverIsHighlighted)
{
    // An area with a base of its own, so that the logs tell which area a command has reached.
    reader->areas.push_back({QStringLiteral("SQ"), QStringLiteral("/bases/sq"), 2});
    auto sq = fakeBase(3, QStringLiteral("SQU"));
    FakeBase *squish = sq.get();
    w->setBaseObject(2, std::move(sq));
    Settings::Save(Settings::MailListView, QStringLiteral("ListView"));
    load();
    openArea(QStringLiteral("ECHO.A"));
    // The area list's highlight moves on to another area, which is not opened.
    w->EchoList->selectRow(rowOf(QStringLiteral("SQ")));
    // F2, Insert, F4 and Delete. Delete comes last because it changes the message and moves the
    // highlight.
    for (int code : {113, 45, 115, 46}) {
        SCOPED_TRACE(code);
        w->SelectRowOfPosition(2, QStringLiteral("ListView"));
        int key = code;
        w->MailList2_KeyDown(key, 0);
    }
    EXPECT_EQ(jamBase->log.filter(QStringLiteral("delete")), QStringList{QStringLiteral("delete 2")});
    EXPECT_TRUE(squish->log.filter(QStringLiteral("delete")).isEmpty());
    // F2 and Insert both ask for a new message, mode 0, and F4 for a reply, mode 1, each on
    // position 2 of the open JAM area.
    EXPECT_EQ(viewMail, (QStringList{"JAM 2 0", "JAM 2 0", "JAM 2 1"}));
    EXPECT_EQ(w->EchoList->areaModel()->row(rowOf(QStringLiteral("SQ"))).SubItems[1], QStringLiteral("3"));
    EXPECT_EQ(w->EchoList->selectedRow(), rowOf(QStringLiteral("SQ")));
}

TEST_F(Window, KeyInAnEmptyListReopensTheArea)
{
    // Emptied before the start-up, so the area is without messages from the beginning.
    jamBase->msgs.clear();
    load();
    openArea(QStringLiteral("ECHO.A"));
    int key = 40;
    w->MailList_KeyDown(key, 0);
    w->MailList_KeyUp(40, 0);
    EXPECT_EQ(openings, 3); // once for the key-down, once more for the key-up
}

TEST_F(Window, AreaListKeysActOnTheSelectedArea)
{
    load();
    openArea(QStringLiteral("ECHO.A"));
    EXPECT_EQ(jamBase->DBName(), QStringLiteral("/bases/a.jhr"));
    // The selection moves to ECHO.B without opening it; F2 opens it first.
    w->EchoList->selectRow(rowOf(QStringLiteral("ECHO.B")));
    w->EchoList_KeyDown(113, 0);
    EXPECT_EQ(jamBase->DBName(), QStringLiteral("/bases/b.jhr"));
    ASSERT_EQ(viewMail.size(), 1);
    // Left and Right move through the open area.
    w->setCurrentMsgNum(2);
    // 37 is Left and 39 is Right. From 2 the first Left goes to 1, the second finds nothing before
    // it and stays, and Right returns to 2 with the highlight following.
    w->EchoList_KeyDown(37, 0);
    EXPECT_EQ(w->CurrentMsgNum(), 1);
    w->EchoList_KeyDown(37, 0);
    EXPECT_EQ(w->CurrentMsgNum(), 1);
    w->EchoList_KeyDown(39, 0);
    EXPECT_EQ(w->CurrentMsgNum(), 2);
    EXPECT_EQ(selectedTag(w->MailList), QStringLiteral("r2r"));
}

TEST_F(Window, AreaInfoPopUp)
{
    modCommon::SaveSettingValue(QStringLiteral("Options"), QStringLiteral("Netmail Dir0"), QStringLiteral("/mail/net"));
    load();
    QStringList shown;
    // The dialog is handed to this function instead of being shown, so its labels can be read
    // without an event loop of its own.
    frmMain::hooks().ShowAreaInfo = [&](QDialog *d) {
        auto *info = qobject_cast<frmAreaInfo *>(d);
        ASSERT_TRUE(info);
        shown << info->findChild<QGroupBox *>(QStringLiteral("fraAreaInfo"))->title() + QLatin1Char('|')
                     + info->findChild<QLabel *>(QStringLiteral("lblEchoPath"))->text() + QLatin1Char('|')
                     + info->findChild<QLabel *>(QStringLiteral("lblEchoType"))->text() + QLatin1Char('|')
                     + info->findChild<QLabel *>(QStringLiteral("lblUplink"))->text();
    };
    for (const char *area : {"ECHO.B", "PASS", "Netmail0"}) {
        w->EchoList->selectRow(rowOf(QLatin1String(area)));
        w->EchoList_MouseUp(2);
    }
    // PASS has a type that shows no path and a joking type name. Netmail0 takes its path from the
    // settings and has no uplink, as the reader does not know it.
    EXPECT_EQ(shown, (QStringList{"ECHO.B|/bases/b.jhr|Jam|2:5020/2", "PASS||Хрень :)|2:5020/3",
                                  "Netmail0|/mail/net|Netmail|"}));
    EXPECT_EQ(openings, 0); // the right button opens nothing
}

// The pop-up opens beside the row it tells about, wherever the main window is.
TEST_F(Window, AreaInfoPopUpOpensBesideItsRow)
{
    load();
    w->show();
    const QRect screen = w->screen()->availableGeometry();
    // Both rectangles in screen coordinates, since the row lives in the list's viewport and the
    // pop-up is a window of its own.
    QList<std::pair<QRect, QRect>> placed; // the row's first cell and the pop-up, on the screen
    bool grabbed = false;
    frmMain::hooks().ShowAreaInfo = [&](QDialog *d) {
        const int r = w->EchoList->selectedRow();
        const QRect item = w->EchoList->visualRect(w->EchoList->areaModel()->index(r, 0));
        placed.append({QRect(w->EchoList->viewport()->mapToGlobal(item.topLeft()), item.size()), QRect(d->pos(), d->size())});
        if (!grabbed) { // the main window with the pop-up over it, to look at
            grabbed = true;
            QPixmap shot = w->grab();
            QPainter p(&shot);
            p.drawPixmap(d->pos() - w->mapToGlobal(QPoint(0, 0)), d->grab());
            p.end();
            EXPECT_TRUE(shot.save(testsupport::scratchDir() + QStringLiteral("/vlr-area-info.png")));
        }
    };
    // Three places of the window, with the corner among them, so that rows with and without room
    // above can come up.
    for (const QPoint &at : {QPoint(150, 260), QPoint(0, 0), QPoint(400, 40)}) {
        w->move(at);
        QCoreApplication::processEvents();
        for (const char *area : {"ECHO.B", "PASS"}) {
            SCOPED_TRACE(QStringLiteral("%1 at %2,%3").arg(QLatin1String(area)).arg(at.x()).arg(at.y()).toStdString());
            placed.clear();
            w->EchoList->selectRow(rowOf(QLatin1String(area)));
            w->EchoList_MouseUp(2);
            ASSERT_EQ(placed.size(), 1);
            // The cell and the pop-up as they stood when the hook was called; later moves of the
            // window do not change them.
            const auto &[row, popup] = placed[0];
            // Right above the row, or right below it when the screen has no room above.
            if (row.top() - popup.height() >= screen.top())
                EXPECT_EQ(popup.bottom() + 1, row.top());
            else
                EXPECT_EQ(popup.top(), row.bottom() + 1);
            // The pop-up starts an eighth of the row's width in, unless that would push it over
            // the right edge. QRect gives the last pixel inside as right(), hence the + 1.
            EXPECT_EQ(popup.left(), std::min(row.left() + row.width() / 8, screen.right() + 1 - popup.width()));
            EXPECT_TRUE(screen.contains(popup));
        }
    }
}

TEST(AreaInfo, PlacedBesideItsRowOnTheScreen)
{
    const QRect screen(0, 0, 800, 600);
    const QSize popup(312, 116);
    // With room above: x is 100 + 160 / 8 = 120 and y is 300 - 116 = 184. Without it the pop-up
    // goes to 50 + 18 = 68. Near the right edge x is held at 800 - 312 = 488, and left of the
    // screen at 0. The row that fills the screen ends at 610, so the pop-up is pulled up to 600 -
    // 116 = 484.
    const struct { const char *what; QRect row; QPoint at; } cases[] = {
        {"room above", QRect(100, 300, 160, 18), QPoint(120, 184)},
        {"no room above: below", QRect(100, 50, 160, 18), QPoint(120, 68)},
        {"exactly room above", QRect(0, 116, 80, 18), QPoint(10, 0)},
        {"near the right edge: kept on the screen", QRect(700, 300, 160, 18), QPoint(488, 184)},
        {"left of the screen: kept on it", QRect(-100, 300, 160, 18), QPoint(0, 184)},
        {"at the bottom, no room above", QRect(100, 30, 160, 580), QPoint(120, 484)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(AreaInfoPosition(c.row, popup, screen), c.at);
    }
    // A second screen to the right and below: its own free area holds the pop-up.
    EXPECT_EQ(AreaInfoPosition(QRect(900, 800, 160, 18), popup, QRect(800, 600, 1024, 768)), QPoint(920, 684));
    EXPECT_EQ(AreaInfoPosition(QRect(900, 650, 160, 18), popup, QRect(800, 600, 1024, 768)), QPoint(920, 668));
}

TEST(AreaInfo, TextsPerType)
{
    const auto uplink = [](const QString &name) { return name == QLatin1String("NET") ? QString() : QStringLiteral("2:1/1"); };
    const auto file = [](const QString &name) { return QStringLiteral("/b/") + name; };
    // Type 1 shows the row's tag as its path, types 2, 3 and 9 ask the file function, and any
    // other code has no path.
    const struct { const char *type, *path, *kind; } cases[] = {
        {"1", "/tag", "Netmail"}, {"2", "/b/A", "Squish"}, {"3", "/b/A", "Jam"}, {"9", "/b/A", "FIPS"},
        {"7", "", "Хрень :)"}, {"0", "", "Хрень :)"}, {"-1", "", "Хрень :)"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.type);
        AreaListRow row;
        row.Text = QStringLiteral("A");
        row.Tag = QStringLiteral("/tag");
        // The fifth sub-item holds the type code as text.
        row.SubItems[4] = QLatin1String(c.type);
        const AreaInfoTexts t = AreaInfoFor(row, uplink, file);
        EXPECT_EQ(t.AreaName, QStringLiteral("A"));
        EXPECT_EQ(t.AreaPath, QLatin1String(c.path));
        EXPECT_EQ(t.AreaType, QString::fromUtf8(c.kind));
        EXPECT_EQ(t.AreaUplink, QStringLiteral("2:1/1"));
    }
}

TEST_F(Window, PluginsMenuWithoutObject)
{
    load();
    // An empty object keeps the slot's place, so that the menu entries after it would still fit
    // their plug-ins.
    modPlugins::PluginObjects.append(com::Object()); // a slot whose creation failed
    w->mnuPlugins->load(1);
    // Entry 1 belongs to the first slot. Its caption is what the message has to name.
    com::Set(w->mnuPlugins->item(1), QStringLiteral("Caption"), QStringLiteral("Palm"));
    boxes.clear();
    w->mnuPlugins_Click(1);
    ASSERT_EQ(boxes.boxes().size(), 1);
    EXPECT_EQ(boxes.boxes()[0].prompt, QStringLiteral("Плугин Palm некорректно зарегистрирован или не найден."));
    EXPECT_TRUE(boxes.boxes()[0].systemModal());
    // An entry without a slot is another error: the error box names the handler.
    boxes.clear();
    w->mnuPlugins_Click(5);
    ASSERT_EQ(boxes.boxes().size(), 1);
    EXPECT_TRUE(boxes.boxes()[0].prompt.contains(QStringLiteral("frmMain::mnuPlugins_Click")));
}

TEST_F(Window, TrayAndToolbarModes)
{
    load();
    ASSERT_TRUE(TrayIconOf(w.get()));
    EXPECT_EQ(TrayIconOf(w.get())->toolTip(), w->windowTitle());
    EXPECT_EQ(TrayIconOf(w.get())->contextMenu(), w->mnuTrayIcon); // the right button's menu
    w->Form_Load(); // a second add keeps the one icon
    EXPECT_EQ(w->findChildren<QSystemTrayIcon *>().size(), 1);
    // 70 characters go in and 63 come out: the tip is cut to the longest length it may have.
    NotifyTrayIcon(1, w.get(), QIcon(), QString(70, QLatin1Char('x')));
    EXPECT_EQ(TrayIconOf(w.get())->toolTip().size(), 63);
    // The same command hides and shows the window, and its own caption changes to what it will do
    // next.
    w->mnuTrayShowHide_Click();
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(w->action(QStringLiteral("mnuTrayShowHide"))->text(), QStringLiteral("&Показать"));
    w->mnuTrayShowHide_Click();
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->action(QStringLiteral("mnuTrayShowHide"))->text(), QStringLiteral("&Скрыть"));
    // The caption-mode menu comes up on a right-button release over a button.
    QWidget *button = w->NavigationToolBar->widgetForAction(w->findChild<QAction *>(QStringLiteral("ToolButton6")));
    ASSERT_TRUE(button);
    // A release without a press is enough, since the menu hangs on the release of the right
    // button.
    QTest::mouseRelease(button, Qt::RightButton);
    EXPECT_TRUE(w->mncToolBarView->isVisible());
    w->mncToolBarView->hide();
    const Qt::ToolButtonStyle styles[] = {Qt::ToolButtonIconOnly, Qt::ToolButtonTextBesideIcon, Qt::ToolButtonTextUnderIcon};
    // Goes down from 2 because the window starts in mode 0, without captions; so every call
    // changes something. The mode is also the index into the table of styles.
    for (int m : {2, 1, 0}) {
        w->setToolbarCaptionMode(m);
        EXPECT_EQ(w->NavigationToolBar->toolButtonStyle(), styles[m]);
    }
}

TEST_F(Window, SplitterDragHidesAndShowsThePanes)
{
    load();
    w->resize(800, 600);
    // Places the splitter at 235 pixels, where the press below grabs it.
    w->setAreaPaneWidth(235 * w->PixelTwipsX());
    w->ArrangeControls();
    w->Splitter_MouseDown(1, QPoint(235, 100));
    // The timer is given the pointer's position directly. At 0 the area list is dragged to the
    // left edge and hides; at 200 it comes back while the button is still down.
    w->SpliterTimer_Timer(QPoint(0, 100));
    EXPECT_TRUE(w->EchoList->isHidden());
    w->SpliterTimer_Timer(QPoint(200, 100));
    EXPECT_FALSE(w->EchoList->isHidden());
    w->Splitter_MouseUp(1);
    // After the release a pointer position must not move the splitter any more, not even one close
    // to the edge.
    w->SpliterTimer_Timer(QPoint(10, 100));
    EXPECT_FALSE(w->EchoList->isHidden());
}

TEST_F(Window, ReadSettingsKeepsLaterValuesAfterABadColour)
{
    load();
    Settings::Save(Settings::msgModeratorColor, QStringLiteral("255"));
    // The colours are read one after another, and this one cannot be read. The moderator's colour
    // comes before it and is taken over; the citation colour comes after it and keeps the value it
    // had.
    Settings::Save(Settings::msgRulesColor, QStringLiteral("bad"));
    Settings::Save(Settings::AlienCitatColor, QStringLiteral("123"));
    boxes.clear();
    w->ReadSettings();
    ASSERT_EQ(boxes.boxes().size(), 1);
    EXPECT_TRUE(boxes.boxes()[0].prompt.contains(QStringLiteral("frmMain::ReadSettings")));
    EXPECT_EQ(ColorModerator, 255);
    EXPECT_NE(ColorAlienCitat, 123);
    // Empty settings are no error: the colour gets its default, 65535.
    Settings::Save(Settings::msgRulesColor, QString());
    Settings::Save(Settings::AlienCitatColor, QString());
    w->ReadSettings();
    EXPECT_EQ(ColorAlienCitat, 65535);
    Settings::Save(Settings::msgModeratorColor, QString());
}

TEST_F(Window, GeometryAndSplittersRestored)
{
    const QString sec = QStringLiteral("Screen\\Main");
    // Most of these carry the leading blank of stored numbers, the column width does not. The
    // width and height are in twips and are divided by the twips of a pixel for the window.
    const struct { const char *key, *value; } stored[] = {
        {"Width", " 9000"}, {"Height", " 7500"}, {"WindowState", " 0"}, {"ELSplitter", " 40000"},
        {"TVSplitter", " 2250"}, {"MailList_ColumnHeader2", "3000"},
    };
    for (const auto &v : stored)
        modCommon::SaveSettingValue(sec, QLatin1String(v.key), QLatin1String(v.value));
    load();
    const int ptx = w->PixelTwipsX();
    EXPECT_EQ(w->width(), 9000 / ptx);
    EXPECT_EQ(w->height(), 7500 / w->PixelTwipsY());
    EXPECT_EQ(w->AreaPaneWidth(), 40000); // wider than a 16-bit twips value
    EXPECT_EQ(w->ListPaneHeight(), 2250);
    // The setting counts columns from 1 and the view from 0.
    EXPECT_EQ(w->MailList2->columnWidth(1), 3000 / ptx);
    // A number that is no number stops the start-up with the error box.
    TearDown();
    SetUp();
    modCommon::SaveSettingValue(sec, QStringLiteral("TVSplitter"), QStringLiteral("wide"));
    boxes.clear();
    // Called directly, as load() would insist on a start-up without errors.
    w->Form_Load();
    ASSERT_FALSE(boxes.boxes().isEmpty());
    EXPECT_TRUE(boxes.boxes()[0].prompt.contains(QStringLiteral("frmMain::Form_Load")));
    modCommon::SaveSettingValue(sec, QStringLiteral("TVSplitter"), QString());
    // SetUp does not clear the column widths, so this one would reach the next test.
    modCommon::SaveSettingValue(sec, QStringLiteral("MailList_ColumnHeader2"), QString());
}

// The first start, with no place stored, puts the frame on the screen; a
// place the user gave is where the frame stands at every later start.
TEST_F(Window, FrameOnTheScreenFirstAndWhereItWasLater)
{
    const QString sec = QStringLiteral("Screen\\Main");
    load();
    w->show();
    QCoreApplication::processEvents();
    const QRect screen = w->screen()->availableGeometry();
    EXPECT_TRUE(screen.contains(w->frameGeometry())) << w->frameGeometry().x() << "," << w->frameGeometry().y();
    w->move(120, 90);
    const QSize inner = w->size();
    // Three starts in a row: a frame that was stored with its border and restored without it would
    // creep a little further each time.
    for (int start = 0; start < 3; ++start) {
        SCOPED_TRACE(start);
        w->close();
        // Read out before the window is set up again, because SetUp empties these settings. They
        // are written back before load(), as if the program had just been started again.
        QStringList place;
        for (const char *k : {"X", "Y", "Width", "Height", "WindowState"})
            place << modCommon::GetSettingValue(sec, QLatin1String(k), {});
        TearDown();
        SetUp();
        for (const char *k : {"X", "Y", "Width", "Height", "WindowState"})
            modCommon::SaveSettingValue(sec, QLatin1String(k), place.takeFirst());
        load();
        w->show();
        QCoreApplication::processEvents();
        EXPECT_EQ(w->frameGeometry().topLeft(), QPoint(120, 90));
        EXPECT_EQ(w->size(), inner);
    }
}

TEST_F(Window, MaximisedWindowStoresOnlyItsState)
{
    load();
    const QString sec = QStringLiteral("Screen\\Main");
    // A width no window here would have, stored after the start-up. It is still there at the end
    // if the maximised size was not written over it.
    modCommon::SaveSettingValue(sec, QStringLiteral("Width"), QStringLiteral(" 7777"));
    w->showMaximized();
    w->close();
    EXPECT_EQ(modCommon::GetSettingValue(sec, QStringLiteral("WindowState"), {}), QStringLiteral(" 2"));
    EXPECT_EQ(modCommon::GetSettingValue(sec, QStringLiteral("Width"), {}), QStringLiteral(" 7777"));
}

// ---- keys from every pane, the viewer following the highlight, closing at every yield ----

TEST_F(Window, F2AndF4FromEveryPaneOncePerPress)
{
    jamBase->lastRead = 2;
    load();
    openArea(QStringLiteral("ECHO.A"));
    // The keys are handled for the active window, so the test cannot go on without it.
    QApplication::setActiveWindow(w.get());
    ASSERT_EQ(QApplication::activeWindow(), w.get());
    QWidget *toolButton = w->NavigationToolBar->widgetForAction(w->findChild<QAction *>(QStringLiteral("ToolButton6")));
    ASSERT_TRUE(toolButton);
    const struct { const char *pane; QWidget *widget; const char *mode; } panes[] = {
        {"viewer", w->MailViewer, "TreeView"}, {"toolbar", toolButton, "TreeView"},
        {"area list", w->EchoList, "TreeView"}, {"tree", w->MailList, "TreeView"},
        {"flat list", w->MailList2, "ListView"}, {"viewer, flat list in use", w->MailViewer, "ListView"},
    };
    for (const auto &p : panes) {
        SCOPED_TRACE(p.pane);
        // Switching the mode opens the area again, so it is done only when the pane needs the
        // other list.
        if (w->ListViewMode() != QLatin1String(p.mode))
            w->setListMode(QLatin1String(p.mode));
        ASSERT_EQ(w->ListViewMode(), QLatin1String(p.mode));
        p.widget->setFocus();
        viewMail.clear();
        QTest::keyClick(p.widget, Qt::Key_F2);
        // The list holds every call since it was cleared, so this also fails if the pane and the
        // window both answer the same press.
        EXPECT_EQ(viewMail, (QStringList{"JAM 2 0"}));
        viewMail.clear();
        QTest::keyClick(p.widget, Qt::Key_F4);
        EXPECT_EQ(viewMail, (QStringList{"JAM 2 1"}));
    }
}

TEST_F(Window, MultiAreaButtonWithoutTheEditorReportsTheCommand)
{
    load();
    boxes.clear();
    // No editor command is set here, so the button has nothing to call and must report that
    // instead of doing nothing.
    w->findChild<QAction *>(QStringLiteral("ToolButton14"))->trigger();
    ASSERT_EQ(boxes.boxes().size(), 1);
    EXPECT_TRUE(boxes.boxes()[0].prompt.contains(QStringLiteral("frmMain::SendMultiEchoMail")));
    // With the editor's command the array is the multi-area request, whatever is selected.
    QList<QStringList> requests;
    // Gets the request by reference; a copy is kept for the comparison.
    frmMain::hooks().ShowFromPerslist = [&](QStringList &p) { requests << p; };
    openArea(QStringLiteral("ECHO.B"));
    w->findChild<QAction *>(QStringLiteral("ToolButton14"))->trigger();
    EXPECT_EQ(requests, (QList<QStringList>{{"All", "", "EchoMail"}}));
}

TEST_F(Window, ViewerKeyWithoutASelectedRowDoesNothing)
{
    Settings::Save(Settings::MailListView, QStringLiteral("ListView"));
    jamBase->msgs.clear();
    load();
    openArea(QStringLiteral("ECHO.A"));
    ASSERT_EQ(w->flatModel()->rowCount(), 0);
    // The same keys pressed in an empty message list would open the area again. Pressed in the
    // viewer they must not, so the count is held from here.
    const int before = openings;
    boxes.clear();
    for (Qt::Key k : {Qt::Key_A, Qt::Key_Down, Qt::Key_Plus}) {
        QTest::keyClick(w->MailViewer, k, k == Qt::Key_Plus ? Qt::KeypadModifier : Qt::NoModifier);
    }
    EXPECT_TRUE(boxes.boxes().isEmpty());
    EXPECT_EQ(openings, before);
}

namespace {
// What the viewer shows, without the white space around it; empty when no message is shown.
QString shownText(frmMain *w) { return w->MailViewer->toPlainText().trimmed(); }
} // namespace

TEST_F(Window, EveryKeyThatMovesTheHighlightShowsTheRow)
{
    auto big = fakeBase(30);
    FakeBase *b = big.get();
    b->lastRead = 5;
    w->setBaseObject(3, std::move(big));
    load();
    for (const char *mode : {"TreeView", "ListView"}) {
        SCOPED_TRACE(mode);
        w->setListMode(QLatin1String(mode));
        const bool tree = QLatin1String(mode) == QLatin1String("TreeView");
        QTreeView *list = tree ? w->MailList : w->MailList2;
        list->setFocus();
        // Each key goes on from the row the one before has reached. The digit 7 finds the row
        // whose text begins with it, while the scrolling keys and Shift have to leave the row
        // alone. The shown column is the position that list, viewer and counter must agree on.
        const struct { const char *what; Qt::Key key; Qt::KeyboardModifiers mods; qint32 shown; } keys[] = {
            {"End", Qt::Key_End, Qt::NoModifier, 30},
            {"Page Up scrolls the viewer, the list stays", Qt::Key_PageUp, Qt::NoModifier, 30},
            {"Home", Qt::Key_Home, Qt::NoModifier, 1},
            {"Page Down scrolls the viewer, the list stays", Qt::Key_PageDown, Qt::NoModifier, 1},
            {"a row's first characters", Qt::Key_7, Qt::NoModifier, 7},
            {"keypad Page Down", Qt::Key_PageDown, Qt::KeypadModifier, 7},
            {"keypad 2 scrolls the viewer", Qt::Key_2, Qt::KeypadModifier, 7},
            {"Shift alone moves nothing", Qt::Key_Shift, Qt::NoModifier, 7},
        };
        for (const auto &k : keys) {
            SCOPED_TRACE(k.what);
            QTest::keyClick(list, k.key, k.mods);
            EXPECT_EQ(selectedTag(list), QStringLiteral("r%1r").arg(k.shown));
            EXPECT_EQ(w->CurrentMsgNum(), k.shown);
            EXPECT_EQ(shownText(w.get()), QStringLiteral("text %1").arg(k.shown));
            EXPECT_TRUE(b->msgs[size_t(k.shown - 1)].read);
            const int icon = tree ? w->treeModel()->iconOfNode(w->MsgRowMap(k.shown))
                                  : w->flatModel()->iconAt(w->MsgRowMap(k.shown) - 1);
            // Showing a row reads it, so its icon is that of a read message after every key.
            EXPECT_EQ(icon, 2);
        }
        // Delete moves the highlight on: the viewer goes with it, and the next
        // Delete acts on the message the user sees.
        b->log.clear();
        QTest::keyClick(list, Qt::Key_Delete);
        EXPECT_EQ(b->log.filter(QStringLiteral("delete")), QStringList{"delete 7"});
        EXPECT_EQ(selectedTag(list), QStringLiteral("r8r"));
        EXPECT_EQ(w->CurrentMsgNum(), 8);
        EXPECT_EQ(shownText(w.get()), QStringLiteral("text 8"));
        // Without anything selected in between: after 7 was deleted the highlight stands on 8, and
        // that is the message the second press deletes.
        QTest::keyClick(list, Qt::Key_Delete);
        EXPECT_EQ(b->log.filter(QStringLiteral("delete")), (QStringList{"delete 7", "delete 8"}));
        EXPECT_EQ(shownText(w.get()), QStringLiteral("text 9"));
    }
    w->resize(900, 640);
    QCoreApplication::processEvents();
    // A picture for a look by eye; nothing is checked on it.
    w->grab().save(testsupport::scratchDir() + QStringLiteral("/mainwin_keys.png"));
}

// A JAM area whose last-read position is 0 opens with no message shown: a
// reply has nothing to answer until the user picks one.
// A JAM area opened at last-read 0 shows nothing with row 1 highlighted: a
// reply shows that row's message first, then answers it.
TEST_F(Window, JamLastReadZeroReplyShowsTheHighlightedMessageFirst)
{
    Settings::Save(Settings::MailListView, QStringLiteral("TreeView"));
    jamBase->lastRead = 0;
    load();
    const struct {
        const char *what;
        std::function<void()> command;
        const char *opened;
    } cases[] = {
        {"menu reply", [&] { w->action(QStringLiteral("mnuReplyQuote"))->trigger(); }, "JAM 1 1"},
        {"menu forward", [&] { w->action(QStringLiteral("mnuForwardMessage"))->trigger(); }, "JAM 1 5"},
        {"toolbar reply", [&] { w->hooks().ToolBarButtonClick(6); }, "JAM 1 1"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Opened again for each command, which brings back the state with row 1 highlighted and
        // nothing shown.
        openArea(QStringLiteral("ECHO.A"));
        // The position is 1 although the viewer is empty, so a command cannot tell from the
        // position alone whether the message has been shown.
        EXPECT_EQ(w->CurrentMsgNum(), 1);
        EXPECT_EQ(shownText(w.get()), QString());
        viewMail.clear();
        c.command();
        EXPECT_EQ(shownText(w.get()), QStringLiteral("text 1"));
        EXPECT_EQ(viewMail, QStringList{QLatin1String(c.opened)});
    }
    // Moved on, the reply takes the message reached.
    w->MailList->setFocus();
    QTest::keyClick(w->MailList, Qt::Key_Down);
    EXPECT_EQ(shownText(w.get()), QStringLiteral("text 2"));
    viewMail.clear();
    w->action(QStringLiteral("mnuReplyQuote"))->trigger();
    EXPECT_EQ(viewMail, QStringList{"JAM 2 1"});
}

TEST_F(Window, ContextMenuDeleteShowsTheRowItMovesTo)
{
    Settings::Save(Settings::MailListView, QStringLiteral("ListView"));
    jamBase->lastRead = 1;
    load();
    openArea(QStringLiteral("ECHO.A"));
    boxes.msgBoxAnswers = {ui::vbYes};
    // The command of the context menu has to end like the Delete key: the deleted row left behind,
    // and highlight, position and viewer together on the next message.
    w->action(QStringLiteral("mcDeleteMail"))->trigger();
    EXPECT_TRUE(jamBase->log.contains(QStringLiteral("delete 1")));
    EXPECT_EQ(selectedTag(w->MailList2), QStringLiteral("r2r"));
    EXPECT_EQ(w->CurrentMsgNum(), 2);
    EXPECT_EQ(shownText(w.get()), QStringLiteral("text 2"));
}

TEST_F(Window, MsgDeleteTypedDuringABuildWaitsForTheList)
{
    const QString folder = msgfixture::newFolder();
    // More than the 2000 positions after which a build yields, so that the hook is called with
    // some rows listed and others still to come.
    const int count = 2100;
    for (int i = 1; i <= count; ++i) {
        msgfixture::Header h;
        h.subj = QByteArray("Subject ") + QByteArray::number(i) + '\0';
        msgfixture::put(folder, QStringLiteral("%1.msg").arg(i), msgfixture::message(h, "text\r"));
    }
    reader->areas.clear();
    modCommon::SaveSettingValue(QStringLiteral("Options"), QStringLiteral("Netmail Dir0"), folder);
    Settings::Save(Settings::MailListView, QStringLiteral("ListView"));
    load();
    boxes.msgBoxAnswers = {ui::vbYes};
    bool typed = false;
    frmMain::setYieldHook([&] {
        // The user clicks a listed row and presses Delete while the rest is still being listed.
        if (typed || !w->KeepBuilding() || w->flatModel()->rowCount() < 10)
            return;
        // Set before the actions below, which may yield themselves and would otherwise start over.
        typed = true;
        w->SelectRowOfPosition(5, QStringLiteral("ListView"));
        w->MailList2_Click();
        w->MailList2->setFocus();
        QTest::keyClick(w->MailList2, Qt::Key_Delete);
        // Deleting at once would renumber the files under the running build, which has numbered
        // its first rows by the old count. The key is kept until the list is complete.
        EXPECT_EQ(w->baseObjectIfAny(1)->MessageCount(), count); // not yet
    });
    openArea(QStringLiteral("Netmail0"));
    frmMain::setYieldHook({});
    ASSERT_TRUE(typed);
    MessageBase *b = w->baseObjectIfAny(1);
    ASSERT_EQ(b->MessageCount(), count - 1);
    ASSERT_EQ(w->flatModel()->rowCount(), count - 1);
    for (int r = 0; r < count - 1; ++r) {
        // No gap and no number twice: row r carries message r + 1 in its tag and in the map.
        ASSERT_EQ(w->flatModel()->tagAt(r), QStringLiteral("N%1N").arg(r + 1)) << r;
        ASSERT_EQ(w->MsgRowMap(r + 1), r + 1) << r;
    }
    // The rows around the deleted one and the last, compared with what the base itself gives for
    // that number.
    for (int pos : {4, 5, 6, count - 1}) {
        b->GetHeadesByNum(pos);
        EXPECT_TRUE(w->flatModel()->index(pos - 1, 0).data().toString().endsWith(b->Subj())) << pos;
    }
    // Message 5 is gone, so position 5, row 4 from 0, is now the former message 6. The selection
    // and the viewer have to be there too.
    EXPECT_TRUE(w->flatModel()->index(4, 0).data().toString().endsWith(QStringLiteral("Subject 6")));
    EXPECT_EQ(selectedTag(w->MailList2), QStringLiteral("N5N"));
    EXPECT_TRUE(w->MailHead->title().startsWith(QStringLiteral("Subject 6")));
}

// The list's context menu during a build: a *.MSG delete or move picked there
// while the rest is still being listed leaves no row numbered from before it.
TEST_F(Window, MsgDeleteFromTheContextMenuDuringABuild)
{
    const QString folder = msgfixture::newFolder();
    // Long enough for more than one yield, so that rows are still missing when the command is
    // picked.
    const int count = 4100;
    for (int i = 1; i <= count; ++i) {
        msgfixture::Header h;
        h.subj = QByteArray("Subject ") + QByteArray::number(i) + '\0';
        msgfixture::put(folder, QStringLiteral("%1.msg").arg(i), msgfixture::message(h, "text\r"));
    }
    modCommon::SaveSettingValue(QStringLiteral("Options"), QStringLiteral("Netmail Dir0"), folder);
    Settings::Save(Settings::MailListView, QStringLiteral("ListView"));
    load();
    // An area opened before: the context menu's entries are enabled.
    openArea(QStringLiteral("ECHO.A"));
    for (const char *entry : {"mcDeleteMail", "mcMoveMail"}) {
        SCOPED_TRACE(entry);
        ASSERT_TRUE(w->action(QLatin1String(entry))->isEnabled());
        boxes.msgBoxAnswers = {ui::vbYes};
        bool picked = false;
        frmMain::setYieldHook([&] {
            if (picked || !w->KeepBuilding() || w->flatModel()->rowCount() < 10)
                return;
            picked = true;
            w->SelectRowOfPosition(5, QStringLiteral("ListView"));
            w->MailList2_Click();
            w->action(QLatin1String(entry))->trigger();
        });
        openArea(QStringLiteral("Netmail0"));
        frmMain::setYieldHook({});
        ASSERT_TRUE(picked);
        MessageBase *b = w->baseObjectIfAny(1);
        // Asked from the base instead of being worked out, so that the same checks serve deleting
        // and moving, whatever number is left.
        const int now = b->MessageCount();
        ASSERT_EQ(w->flatModel()->rowCount(), now);
        for (int r = 0; r < now; ++r) {
            ASSERT_EQ(w->flatModel()->tagAt(r), QStringLiteral("N%1N").arg(r + 1)) << r;
            ASSERT_EQ(w->MsgRowMap(r + 1), r + 1) << r;
        }
        for (int pos : {4, 5, 6, now}) {
            b->GetHeadesByNum(pos);
            EXPECT_TRUE(w->flatModel()->index(pos - 1, 0).data().toString().endsWith(b->Subj())) << pos;
        }
        // Leaves the folder, so that the next round opens it again and builds a whole list.
        openArea(QStringLiteral("ECHO.A"));
    }
}

TEST_F(Window, ClosingAtEveryYieldOfAnOpening)
{
    for (const char *mode : {"TreeView", "ListView"}) {
        // Closes at the first yield, then at the second, and so on until an opening runs through
        // with fewer yields than k. The number of yields need not be known, and every one of them
        // gets its turn.
        for (int k = 1;; ++k) {
            SCOPED_TRACE(QStringLiteral("%1, close at yield %2").arg(QLatin1String(mode)).arg(k).toStdString());
            TearDown();
            SetUp();
            Settings::Save(Settings::MailListView, QLatin1String(mode));
            auto big = fakeBase(4500);
            big->msgs[1].replyTo = 1;
            big->msgs[0].replyFirst = 2;
            big->lastRead = 3;
            w->setBaseObject(3, std::move(big));
            load();
            boxes.clear();
            int yields = 0;
            frmMain::setYieldHook([&] {
                // Only the k-th yield closes; those before and after it pass.
                if (++yields != k)
                    return;
                // The close arrives from the message loop at this yield.
                QMetaObject::invokeMethod(w.get(), "close", Qt::QueuedConnection);
                // Delivers the queued close within this yield, so the window is unloaded when the
                // opening continues.
                QCoreApplication::processEvents();
            });
            openArea(QStringLiteral("ECHO.A"));
            frmMain::setYieldHook({});
            // Fewer yields than k mean that the close was not sent, so this opening must have
            // ended in the regular way, on the last-read position 3.
            if (yields < k) {
                // No yield left: the opening ran to its end.
                EXPECT_FALSE(w->Unloaded());
                EXPECT_EQ(w->CurrentMsgNum(), 3);
                break;
            }
            EXPECT_TRUE(w->Unloaded());
            EXPECT_FALSE(w->isVisible());
            EXPECT_FALSE(w->AreaOpening());
            EXPECT_FALSE(w->KeepBuilding());
            EXPECT_FALSE(w->baseObjectIfAny(3)); // released, and no object made anew
            EXPECT_TRUE(boxes.boxes().isEmpty());
            // Stops the test if the openings go on yielding without end.
            ASSERT_LT(k, 50);
        }
    }
}

TEST_F(Window, ClosingWhileAMessageIsShown)
{
    Settings::Save(Settings::MailListView, QStringLiteral("ListView"));
    jamBase->lastRead = 1;
    load();
    openArea(QStringLiteral("ECHO.A"));
    boxes.clear();
    bool closed = false;
    frmMain::setYieldHook([&] {
        if (closed)
            return;
        // Set first, because handling the events below may yield again.
        closed = true;
        QMetaObject::invokeMethod(w.get(), "close", Qt::QueuedConnection);
        QCoreApplication::processEvents();
    });
    w->SelectRowOfPosition(2, QStringLiteral("ListView"));
    // Shows message 2. The display yields on its way, and there the close comes in.
    w->MailList2_Click();
    frmMain::setYieldHook({});
    ASSERT_TRUE(closed);
    EXPECT_TRUE(w->Unloaded());
    // What comes after the shut-down shows nothing and makes no base object anew.
    w->SelectRowOfPosition(3, QStringLiteral("ListView"));
    w->MailList2_Click();
    w->MailList2_DblClick();
    EXPECT_FALSE(w->baseObjectIfAny(3));
    EXPECT_TRUE(boxes.boxes().isEmpty());
}

TEST_F(Window, ClosingAtEveryYieldOfTheStartUpEndsTheProgram)
{
    // Main yields too.
    const auto yieldingMain = [this] {
        // Copied out before the hook is replaced: the new function calls the old one, and going
        // through the hook again would call itself without end. As SetUp puts the plain hook back,
        // this wrapping is repeated in each round.
        const auto main = frmMain::hooks().Main;
        frmMain::hooks().Main = [main](frmMain *f) {
            main(f);
            frmMain::DoEvents();
        };
    };
    int total = 0;
    yieldingMain();
    // A first start-up that runs through just counts its yields, which sets the number of rounds
    // below.
    frmMain::setYieldHook([&] { ++total; });
    ASSERT_TRUE(w->Form_Load());
    frmMain::setYieldHook({});
    ASSERT_GT(total, 4);
    // Each round is a new start-up with a close at another yield, from 0 up to the number counted.
    for (int k = 0; k <= total; ++k) {
        SCOPED_TRACE(k);
        TearDown();
        SetUp();
        yieldingMain();
        // The user's own layout: a close at any yield leaves a usable one stored.
        const QString sec = QStringLiteral("Screen\\Main");
        modCommon::SaveSettingValue(sec, QStringLiteral("ELSplitter"), QStringLiteral("3990"));
        modCommon::SaveSettingValue(sec, QStringLiteral("TVSplitter"), QStringLiteral("3000"));
        runClosingAtYield(*w, k);
        for (const char *key : {"ELSplitter", "TVSplitter"}) {
            const QString stored = modCommon::GetSettingValue(sec, QLatin1String(key), QString());
            // Above zero also rules out an empty setting: a window closed before its panes were
            // arranged must not store a layout with nothing in it.
            EXPECT_GT(stored.toLongLong(), 0) << key << " " << stored.toStdString();
            // Closed in Main, before the start-up read the layout: the stored one stays as it was.
            if (k == 1)
                EXPECT_EQ(stored, QLatin1String(std::strcmp(key, "ELSplitter") == 0 ? "3990" : "3000")) << key;
        }
        // The splash window may still be open after a start-up that was cut short.
        if (frmStart *s = frmStart::openForm())
            s->UnloadMe();
    }
    // A window brought back after its shut-down ends the program when it closes again.
    int unloads = 0;
    // Connected after the last shut-down, so it counts only the close that follows. The signal has
    // to come once again, although this window has been unloaded before.
    QObject::connect(w.get(), &frmMain::unloaded, [&unloads] { ++unloads; });
    w->show();
    w->close();
    EXPECT_EQ(unloads, 1);
}

#include "test_window.moc"
