// The program as main() runs it: the windows wired by AppWiring::Install, the
// start-up of RunProgram with the real Main over the built libraries of the
// program folder, on the demo point; keys pressed on the widget with the focus.
#include "ClosingAtYield.h"
#include "DemoProgram.h"

#include <QTest>
#include <QTextEdit>
#include <QToolBar>
#include <QTreeView>

namespace {

class Program : public DemoProgramRun {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(DemoProgramRun::SetUp());
        Settings::Save(Settings::MailListView, QStringLiteral("TreeView"));
    }
    // The windows main() makes, wired as main() wires them; every editor
    // opening the commands ask for is noted on its way to the real one.
    void make()
    {
        install();
        auto real = frmMain::hooks().ViewMail;
        frmMain::hooks().ViewMail = [this, real](MessageBase *b, qint32 p, qint32 m) {
            openings << m;
            real(b, p, m);
        };
    }
    void closeEditor()
    {
        editor.settxtChangeFlag(false);
        editor.close();
        QCoreApplication::processEvents();
    }

    QList<qint32> openings;
};

} // namespace

// F2 opens a new message, F4 a quoted reply to the message shown, once per
// press, from whichever pane of the main window has the focus.
TEST_F(Program, F2AndF4FromEveryPane)
{
    make();
    runProgram([this] {
        for (const auto &b : boxes.boxes())
            ADD_FAILURE() << qPrintable(b.prompt);
        ASSERT_NO_FATAL_FAILURE(openArea(QStringLiteral("RU.LINUX")));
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
                EXPECT_TRUE(editor.isVisible());
                EXPECT_EQ(editor.EditorMode(), mode);
                closeEditor();
            }
        }
    });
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
    runProgram([] {});
    frmMain::setYieldHook({});
    ASSERT_GT(total, 2);
    for (int k = 0; k <= total; ++k) {
        SCOPED_TRACE(k);
        TearDown();
        SetUp();
        make();
        runClosingAtYield(*w, k);
        EXPECT_FALSE(editor.isVisible());
        if (frmStart *s = frmStart::openForm()) {
            EXPECT_FALSE(s->isVisible());
        }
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
            runProgram([&] {
                boxes.clear();
                int yields = 0;
                frmMain::setYieldHook([&] {
                    if (++yields == k) {
                        QMetaObject::invokeMethod(w.get(), "close", Qt::QueuedConnection);
                        QCoreApplication::processEvents();
                    }
                });
                openArea(QStringLiteral("RU.LINUX"));
                frmMain::setYieldHook({});
                if (yields < k) {
                    ranToTheEnd = true;
                    EXPECT_GT(w->CurrentMsgNum(), 0);
                    return;
                }
                EXPECT_TRUE(w->Unloaded());
                EXPECT_FALSE(w->isVisible());
                EXPECT_FALSE(w->AreaOpening());
                EXPECT_FALSE(w->KeepBuilding());
                EXPECT_TRUE(boxes.boxes().isEmpty());
            });
            EXPECT_TRUE(w->Unloaded());
            EXPECT_FALSE(editor.isVisible());
            if (ranToTheEnd)
                break;
            ASSERT_LT(k, 50);
        }
    }
}
