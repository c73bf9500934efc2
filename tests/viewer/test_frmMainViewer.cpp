// The viewer in the main window, offscreen: wiring only (the rules have their own tests).
#include "FakeBase.h"
#include "ListRoles.h"
#include "ScriptedUi.h"
#include "SettingsKeys.h"
#include "VellButton.h"
#include "ViewerCommands.h"
#include "frmMain.h"
#include "frmStart.h"
#include "modCommon.h"
#include "modMain.h"

#include <QAction>
#include <QGroupBox>
#include <QLabel>
#include <QTest>
#include <QTextEdit>
#include <QToolBar>
#include <gtest/gtest.h>

namespace {

class Reader : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString ConfigFile READ ConfigFile WRITE setConfigFile)
    Q_PROPERTY(QString EchosCount READ EchosCount)
public:
    QString ConfigFile() const { return QString(); }
    void setConfigFile(const QString &) {}
    QString EchosCount() const { return QStringLiteral("2"); }
    Q_INVOKABLE void ParseConfig() {}
    Q_INVOKABLE QString GetEchoNameByNum(int n) { return n == 1 ? QStringLiteral("ECHO.A") : n == 2 ? QStringLiteral("PASS") : QString(); }
    Q_INVOKABLE QString GetEchoFileByNum(int n) { return n == 1 ? QStringLiteral("/bases/a.jhr") : n == 2 ? QStringLiteral("/bases/pass.") : QString(); }
    Q_INVOKABLE QString GetEchoDescriptionByNum(int) { return QStringLiteral("about"); }
    Q_INVOKABLE QString GetEchoAkAByNum(int) { return QStringLiteral("2:5020/1.7"); }
    Q_INVOKABLE int GetEchoTypeByNum(int n) { return n == 1 ? 3 : n == 2 ? 7 : -1; }
    Q_INVOKABLE QString GetEchoFileByName(const QString &name)
    {
        return name == QLatin1String("ECHO.A") ? QStringLiteral("/bases/a.jhr") : name == QLatin1String("PASS") ? QStringLiteral("/bases/pass.") : QString();
    }
};

class MainViewer : public ::testing::Test {
protected:
    void SetUp() override
    {
        frmMain::resetForTesting();
        frmMain::hooks() = {};
        for (const char *k : {"X", "Y", "Width", "Height", "WindowState", "ELSplitter", "TVSplitter"})
            modCommon::SaveSettingValue(QStringLiteral("Screen\\Main"), QLatin1String(k), QString());
        Settings::Save(Settings::MainFormEffect, QStringLiteral("0"));
        Settings::Save(Settings::cfgMsgBase, QStringLiteral("/etc/fidoconfig"));
        Settings::Save(Settings::MailListView, QStringLiteral("ListView"));
        Settings::Save(Settings::LastReadEcho, QStringLiteral("ECHO.A"));
        frmMain::hooks().Main = [](frmMain *) {
            if (!modCommon::EchoReader)
                modCommon::EchoReader = com::Object(new Reader, [](QObject *o) { delete o; });
        };
        frmMain::hooks().LoadSmiles = [this] { ++openings; };
        w = std::make_unique<frmMain>();
        auto b = std::make_unique<MemoryBase>(QStringLiteral("JAM"));
        base = b.get();
        base->setMessages({{QStringLiteral("Xavier Young"), QStringLiteral("2:5020/1"), QStringLiteral("Zoe"), QString(),
                            QStringLiteral("First"), QStringLiteral("Hi\r XY> quoted\rbye"), QString(), 0, 0},
                           {QStringLiteral("Zoe"), QStringLiteral("2:5020/2"), QStringLiteral("Xavier Young"), QString(),
                            QStringLiteral("Second"), QStringLiteral("second text"), QString(), 0, 0},
                           {QStringLiteral("Ann"), QStringLiteral("2:5020/3"), QStringLiteral("All"), QString(),
                            QStringLiteral("Third"), QStringLiteral("third text"), QString(), 0, 0}});
        w->setBaseObject(3, std::move(b));
        ASSERT_TRUE(w->Form_Load());
        if (frmStart *s = frmStart::openForm())
            s->UnloadMe();
    }
    void TearDown() override
    {
        ViewerCommands::AreaChooser = {};
        w->close();
        w.reset();
        frmStart::resetForTesting();
        modCommon::EchoReader.reset();
        frmMain::hooks() = {};
        QCoreApplication::processEvents();
    }
    void openEchoA()
    {
        w->EchoList->selectRow(0);
        w->EchoList_MouseUp(1);
    }
    // A toolbar position, clicked as the user does.
    void clickTool(int index)
    {
        QAction *a = w->findChild<QAction *>(QStringLiteral("ToolButton%1").arg(index));
        ASSERT_NE(a, nullptr);
        QWidget *b = w->NavigationToolBar->widgetForAction(a);
        ASSERT_NE(b, nullptr);
        QTest::mouseClick(b, Qt::LeftButton);
    }

    ui::ScriptedUi boxes;
    MemoryBase *base = nullptr;
    std::unique_ptr<frmMain> w;
    int openings = 0;
};

} // namespace

TEST_F(MainViewer, ShowsTheOpenedMessageColouredAndWalksWithTheToolbar)
{
    openEchoA();
    // A JAM area whose last-read position is 0: nothing shown, nothing stored.
    EXPECT_TRUE(w->MailViewer->toPlainText().isEmpty());
    EXPECT_FALSE(base->log.contains(QStringLiteral("status 0 1")));
    EXPECT_EQ(w->CurrentMsgNum(), 1);
    clickTool(2);
    EXPECT_EQ(w->CurrentMsgNum(), 2);
    EXPECT_EQ(w->MailViewer->toPlainText(), QStringLiteral("second text"));
    clickTool(1);
    EXPECT_TRUE(w->MailViewer->toPlainText().contains(QStringLiteral("XY> quoted")));
    EXPECT_TRUE(w->MailHead->title().startsWith(QStringLiteral("First [ 1 из 3 ]  ")));
    EXPECT_EQ(w->flFrom->text(), QStringLiteral("От кого: Xavier Young"));
}

TEST_F(MainViewer, ToolbarGuardWithNothingShown)
{
    w->setCurrentMsgNum(0);
    for (int i : {1, 2, 11, 16, 22, 24})
        clickTool(i);
    EXPECT_TRUE(boxes.boxes().isEmpty());
    EXPECT_EQ(openings, 0);
    clickTool(19); // the address book may act: it is not there
    ASSERT_EQ(boxes.boxes().size(), 1);
    EXPECT_EQ(boxes.boxes().first().prompt, QStringLiteral("Плугин Perslist.dll не зарегистрирован или не найден."));
}

TEST_F(MainViewer, RefreshSeesMailTheTosserAdded)
{
    openEchoA();
    const int before = openings;
    w->action(QStringLiteral("mcRefresh"))->trigger();
    EXPECT_EQ(openings, before);
    base->countByEcho = 4;
    w->action(QStringLiteral("mcRefresh"))->trigger();
    EXPECT_EQ(openings, before + 1);
}

TEST_F(MainViewer, CopyChooserClosedAndPassThroughTarget)
{
    openEchoA();
    ViewerCommands::AreaChooser = [](QWidget *) { return std::optional<QStringList>(); };
    w->action(QStringLiteral("mcMoveMail"))->trigger();
    EXPECT_TRUE(boxes.boxes().isEmpty());
    ViewerCommands::AreaChooser = [](QWidget *) { return std::optional<QStringList>(QStringList{QStringLiteral("PASS")}); };
    w->action(QStringLiteral("mcMoveMail"))->trigger();
    ASSERT_EQ(boxes.boxes().size(), 1);
    EXPECT_TRUE(boxes.boxes().first().prompt.contains(QStringLiteral("PASS (транзитная область)")));
    EXPECT_FALSE(base->log.contains(QStringLiteral("delete 1")));
}

TEST_F(MainViewer, TerminalFontForEveryMessageAndKludges)
{
    openEchoA();
    w->action(QStringLiteral("mcTerminalFont"))->trigger();
    EXPECT_TRUE(QFontInfo(w->MailViewer->font()).fixedPitch());
    for (qint32 p : {2, 3}) {
        w->setCurrentMsgNum(p);
        w->ShowMail(p, 0, 3);
        EXPECT_TRUE(QFontInfo(w->MailViewer->font()).fixedPitch()) << p;
    }
    w->action(QStringLiteral("mcTerminalFont"))->trigger();
    EXPECT_FALSE(QFontInfo(w->MailViewer->font()).fixedPitch());
    w->action(QStringLiteral("mcDumpMail"))->trigger();
    w->ShowMail(2, 0, 3);
    EXPECT_EQ(w->MailViewer->toPlainText(), QStringLiteral("DUMP 2"));
}

#include "test_frmMainViewer.moc"
