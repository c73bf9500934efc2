// The program as main() runs it: the windows wired by AppWiring::Install, the
// start-up of RunProgram with the real Main over the built libraries of the
// program folder, on the demo point; keys pressed on the widget with the focus.
#include "AppWiring.h"
#include "ComObject.h"
#include "DemoPoint.h"
#include "MainWindowHost.h"
#include "ScriptedUi.h"
#include "SettingsKeys.h"
#include "TestSupport.h"
#include "frmMailEditor.h"
#include "frmMain.h"
#include "frmStart.h"
#include "modCommon.h"
#include "modMain.h"

#include <QAction>
#include <QScopeGuard>
#include <QApplication>
#include <QTest>
#include <QThread>
#include <QTextEdit>
#include <QTimer>
#include <QToolBar>
#include <QTreeView>
#include <gtest/gtest.h>

namespace {

class Program : public ::testing::Test {
protected:
    void SetUp() override
    {
        const QString out = testsupport::scratchDir() + QStringLiteral("/program-demo");
        ASSERT_TRUE(DemoPoint::writeSettings(out));
        QString error;
        ASSERT_GT(DemoPoint::build(QStringLiteral(VLR_DEMO_SOURCE), out, &error), 0) << error.toStdString();
        Settings::Save(Settings::MainFormEffect, QStringLiteral("0"));
        Settings::Save(Settings::MailListView, QStringLiteral("TreeView"));
        Settings::Save(Settings::Semaphore, QString());
        // The program folder is the build's: the echo-area reader and the address book from there.
        modCommon::setStartupDirForTesting(testsupport::binDir() + QLatin1Char('/'));
        ASSERT_TRUE(com::RegisterClass(QStringLiteral("Tosscfg.clsEchoNames"), testsupport::binDir() + QStringLiteral("/Tosscfg.so")));
        ASSERT_TRUE(com::RegisterClass(QStringLiteral("Norrow.clsReadDb"), testsupport::binDir() + QStringLiteral("/Norrow.so")));
        const auto reg = com::RegisterLibrary(testsupport::binDir() + QStringLiteral("/Plugins/Perslist.so"), std::chrono::seconds(10));
        ASSERT_EQ(reg.kind, com::RegisterOutcome::Registered) << qPrintable(reg.description);
        frmMailEditor::sweepLights() = false;
        frmMailEditor::programDir() = out;
    }
    void TearDown() override
    {
        if (editor) {
            editor->settxtChangeFlag(false);
            editor->close();
        }
        if (w)
            w->close();
        host.reset();
        w.reset();
        editor.reset();
        frmStart::resetForTesting();
        frmMain::resetForTesting();
        frmMain::hooks() = {};
        frmMain::setYieldHook({});
        modCommon::ReleaseObjects();
        modCommon::setStartupDirForTesting(QString());
        QCoreApplication::processEvents();
    }
    // The windows main() makes, wired as main() wires them.
    void make()
    {
        editor = std::make_unique<frmMailEditor>();
        w = std::make_unique<frmMain>();
        host = std::make_unique<MainWindowHost>(w.get());
        AppWiring::Install(*w, *editor, *host);
        // Every editor opening the commands ask for, on its way to the real one.
        auto real = frmMain::hooks().ViewMail;
        frmMain::hooks().ViewMail = [this, real](MessageBase *b, qint32 p, qint32 m) {
            openings << m;
            real(b, p, m);
        };
    }
    // Runs `step` once the message loop runs, after the start-up's own yields.
    static void inTheLoop(std::function<void()> step)
    {
        QTimer::singleShot(0, [step] {
            if (QThread::currentThread()->loopLevel() == 0)
                inTheLoop(step);
            else
                step();
        });
    }
    int rowOf(const QString &name) const
    {
        for (int r = 0; r < w->EchoList->areaModel()->size(); ++r)
            if (w->EchoList->areaModel()->row(r).Text == name)
                return r;
        return -1;
    }
    void closeEditor()
    {
        editor->settxtChangeFlag(false);
        editor->close();
        QCoreApplication::processEvents();
    }

    ui::ScriptedUi boxes;
    std::unique_ptr<frmMailEditor> editor;
    std::unique_ptr<frmMain> w;
    std::unique_ptr<MainWindowHost> host;
    QList<qint32> openings;
};

} // namespace

// F2 opens a new message, F4 a quoted reply to the message shown, once per
// press, from whichever pane of the main window has the focus.
TEST_F(Program, F2AndF4FromEveryPane)
{
    make();
    inTheLoop([this] {
        if (frmStart *s = frmStart::openForm())
            s->UnloadMe();
        QApplication::setActiveWindow(w.get());
        const auto finish = qScopeGuard([this] { w->close(); });
        for (const auto &b : boxes.boxes())
            ADD_FAILURE() << qPrintable(b.prompt);
        ASSERT_GE(rowOf(QStringLiteral("RU.LINUX")), 0);
        w->EchoList->selectRow(rowOf(QStringLiteral("RU.LINUX")));
        w->EchoList_MouseUp(1);
        ASSERT_GT(w->CurrentMsgNum(), 0);
        QWidget *toolButton = w->NavigationToolBar->widgetForAction(w->findChild<QAction *>(QStringLiteral("ToolButton6")));
        const struct { const char *pane; QWidget *widget; const char *mode; } panes[] = {
            {"viewer", w->MailViewer, "TreeView"}, {"toolbar", toolButton, "TreeView"},
            {"area list", w->EchoList, "TreeView"}, {"tree", w->MailList, "TreeView"},
            {"flat list", w->MailList2, "ListView"}, {"viewer, flat list in use", w->MailViewer, "ListView"},
        };
        for (const auto &p : panes) {
            SCOPED_TRACE(p.pane);
            if (w->ListViewMode() != QLatin1String(p.mode))
                w->setListMode(QLatin1String(p.mode));
            for (const auto &[key, mode] : {std::pair{Qt::Key_F2, 0}, std::pair{Qt::Key_F4, 1}}) {
                QApplication::setActiveWindow(w.get());
                p.widget->setFocus();
                ASSERT_EQ(QApplication::focusWidget(), p.widget);
                openings.clear();
                QTest::keyClick(p.widget, key);
                EXPECT_EQ(openings, QList<qint32>{mode});
                EXPECT_TRUE(editor->isVisible());
                EXPECT_EQ(editor->EditorMode(), mode);
                closeEditor();
            }
        }
    });
    EXPECT_EQ(w->RunProgram(), 0);
    EXPECT_TRUE(w->Unloaded());
    EXPECT_TRUE(boxes.boxes().isEmpty()) << qPrintable(boxes.boxes().first().prompt);
}

// A close that arrives at any yield of the start-up ends the program: the
// message loop is never entered, nothing is left shown.
TEST_F(Program, ClosingAtEveryYieldOfTheStartUp)
{
    int total = 0;
    make();
    // The start-up's yields: those before the message loop runs.
    frmMain::setYieldHook([&] {
        if (QThread::currentThread()->loopLevel() == 0)
            ++total;
    });
    inTheLoop([this] { w->close(); });
    EXPECT_EQ(w->RunProgram(), 0);
    frmMain::setYieldHook({});
    ASSERT_GT(total, 2);
    for (int k = 0; k <= total; ++k) {
        SCOPED_TRACE(k);
        TearDown();
        SetUp();
        make();
        int yields = 0;
        bool loopEntered = false;
        frmMain::setYieldHook([&] {
            if (++yields != k)
                return;
            QMetaObject::invokeMethod(w.get(), "close", Qt::QueuedConnection);
            QCoreApplication::processEvents();
            QMetaObject::invokeMethod(qApp, [&loopEntered] {
                loopEntered = true;
                QCoreApplication::exit(99);
            }, Qt::QueuedConnection);
        });
        // k 0: a close waiting in the queue from the start; Main's own yield delivers it.
        if (k == 0)
            QMetaObject::invokeMethod(w.get(), "close", Qt::QueuedConnection);
        EXPECT_EQ(w->RunProgram(), 0);
        frmMain::setYieldHook({});
        EXPECT_FALSE(loopEntered);
        EXPECT_TRUE(w->Unloaded());
        EXPECT_FALSE(w->isVisible());
        EXPECT_FALSE(editor->isVisible());
        EXPECT_FALSE(TrayIconOf(w.get()));
        QCoreApplication::processEvents();
        if (frmStart *s = frmStart::openForm())
            EXPECT_FALSE(s->isVisible());
    }
}

// A close that arrives at any yield of an area's opening, in either list mode,
// ends the program cleanly, the editor with it.
TEST_F(Program, ClosingAtEveryYieldOfAnOpening)
{
    for (const char *mode : {"TreeView", "ListView"}) {
        for (int k = 1;; ++k) {
            SCOPED_TRACE(QStringLiteral("%1, close at yield %2").arg(QLatin1String(mode)).arg(k).toStdString());
            TearDown();
            SetUp();
            Settings::Save(Settings::MailListView, QLatin1String(mode));
            make();
            bool ranToTheEnd = false;
            inTheLoop([&] {
                if (frmStart *s = frmStart::openForm())
                    s->UnloadMe();
                boxes.clear();
                int yields = 0;
                frmMain::setYieldHook([&] {
                    if (++yields == k) {
                        QMetaObject::invokeMethod(w.get(), "close", Qt::QueuedConnection);
                        QCoreApplication::processEvents();
                    }
                });
                w->EchoList->selectRow(rowOf(QStringLiteral("RU.LINUX")));
                w->EchoList_MouseUp(1);
                frmMain::setYieldHook({});
                if (yields < k) {
                    ranToTheEnd = true;
                    EXPECT_GT(w->CurrentMsgNum(), 0);
                    w->close();
                    return;
                }
                EXPECT_TRUE(w->Unloaded());
                EXPECT_FALSE(w->isVisible());
                EXPECT_FALSE(w->AreaOpening());
                EXPECT_FALSE(w->KeepBuilding());
                EXPECT_TRUE(boxes.boxes().isEmpty());
            });
            EXPECT_EQ(w->RunProgram(), 0);
            EXPECT_TRUE(w->Unloaded());
            EXPECT_FALSE(editor->isVisible());
            if (ranToTheEnd)
                break;
            ASSERT_LT(k, 50);
        }
    }
}
