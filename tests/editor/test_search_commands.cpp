// The search window's commands that open something (go to a hit, view it)
// yield while the bases are read, the area opens and the editor fills. Keys
// the user typed meanwhile, and a close of the main window, come in those
// yields: the window closes when the command has returned, and nothing opens
// once the main window has shut down.
#include "DemoProgram.h"
#include "frmFindDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QMouseEvent>
#include <QRadioButton>
#include <QTest>
#include <QTreeView>

namespace {

enum class Command { ViewByAltO, GoByEnter, GoByDoubleClick };
// Queued once the command's click runs, so that it comes in the command's yields.
enum class Then {
    Esc,       // Esc typed in the search window
    CloseMain, // the main window closed
};

struct Case {
    const char *name;
    Command command;
    Then then;
};

void PrintTo(const Case &c, std::ostream *os) { *os << c.name; }

class SearchCommands : public DemoProgram, public ::testing::WithParamInterface<Case> {
protected:
    // A press and a release, back to back, as the desktop queues them.
    static void post(QWidget *to, Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier, const QString &text = {})
    {
        QCoreApplication::postEvent(to, new QKeyEvent(QEvent::KeyPress, key, mods, text));
        QCoreApplication::postEvent(to, new QKeyEvent(QEvent::KeyRelease, key, mods, text));
    }
    static void settle()
    {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }
};

TEST_P(SearchCommands, KeysAndCloseInTheCommandsYields)
{
    const Case c = GetParam();
    openArea(QStringLiteral("RU.LINUX"));
    const qint32 shownBefore = w->CurrentMsgNum();
    const QString captionBefore = w->MailHead->title();

    // Hits in another area than the one open, the first one current in the list.
    frmMain::hooks().ShowFindDialog();
    QPointer<frmFindDialog> find = frmFindDialog::current();
    ASSERT_TRUE(find);
    find->findChild<QRadioButton *>(QStringLiteral("opCurrentEcho"))->click();
    find->findChild<QComboBox *>(QStringLiteral("cboEchos"))->setCurrentText(QStringLiteral("FIDONET.ENG"));
    find->findChild<QComboBox *>(QStringLiteral("cboFind"))->setEditText(QStringLiteral("the"));
    find->findChild<QCheckBox *>(QStringLiteral("chkGoToFirstFind"))->setChecked(false);
    find->cmdBeginFind_Click();
    ASSERT_GT(find->results().rowCount(), 0);
    const FindHit hit = find->results().hit(0);
    QApplication::setActiveWindow(find);
    auto *list = find->findChild<QTreeView *>(QStringLiteral("FindList"));
    list->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Home);
    ASSERT_EQ(list->currentIndex().row(), 0);

    // What comes after the command.
    const auto then = [&] {
        if (c.then == Then::CloseMain)
            QMetaObject::invokeMethod(w.get(), "close", Qt::QueuedConnection);
        else
            post(QApplication::focusWidget(), Qt::Key_Escape);
    };
    bool stayedThroughClick = false;

    switch (c.command) {
    case Command::ViewByAltO: {
        // The mnemonic clicks "Пр&осмотреть" a moment later; the next key comes as it does.
        auto *view = find->findChild<QPushButton *>(QStringLiteral("cmdView"));
        QObject::connect(view, &QPushButton::released, view, then);
        // Runs after the window's own handler: the window is still there.
        QObject::connect(view, &QPushButton::clicked, view, [&] { stayedThroughClick = bool(find); });
        post(QApplication::focusWidget(), Qt::Key(0x041E), Qt::AltModifier, QStringLiteral("о"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return editor.isVisible() || w->Unloaded(); }));
        break;
    }
    case Command::GoByEnter:
        post(QApplication::focusWidget(), Qt::Key_Return);
        then();
        break;
    case Command::GoByDoubleClick: {
        then();
        QWidget *viewport = list->viewport();
        const QPointF at = list->visualRect(list->currentIndex()).center();
        for (QEvent::Type t : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease, QEvent::MouseButtonDblClick,
                               QEvent::MouseButtonRelease}) {
            const bool up = t == QEvent::MouseButtonRelease;
            QMouseEvent e(t, at, viewport->mapToGlobal(at), Qt::LeftButton, up ? Qt::NoButton : Qt::LeftButton,
                          Qt::NoModifier);
            QApplication::sendEvent(viewport, &e);
        }
        break;
    }
    }
    settle();

    if (c.then == Then::CloseMain) {
        ASSERT_TRUE(w->Unloaded());
        // Nothing opens for a main window that has shut down.
        EXPECT_FALSE(editor.isVisible());
        EXPECT_EQ(w->CurrentMsgNum(), shownBefore);
        EXPECT_EQ(w->MailHead->title(), captionBefore);
        return;
    }
    // The search window is off the screen once the command was done (a go to a
    // hit hides it with its hits; the Esc typed meanwhile follows the command to
    // the main window), and the command did its work.
    EXPECT_TRUE(!find || !find->isVisible());
    if (c.command == Command::ViewByAltO)
        EXPECT_FALSE(find);
    if (c.command == Command::ViewByAltO) {
        EXPECT_TRUE(stayedThroughClick);
        ASSERT_TRUE(editor.isVisible());
        EXPECT_EQ(editor.EditorMode(), 99);
        EXPECT_EQ(editor.EditorBase()->DBName(), hit.dbName);
        EXPECT_TRUE(editor.windowTitle().startsWith(QStringLiteral("Редактор::[FIDONET.ENG]::")))
            << editor.windowTitle().toStdString();
    } else {
        EXPECT_EQ(w->baseObject(BaseTypeCode::Jam)->DBName(), hit.dbName);
        EXPECT_EQ(w->CurrentMsgNum(), hit.tag);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SearchCommands,
    ::testing::Values(Case{"ViewThenEsc", Command::ViewByAltO, Then::Esc},
                      Case{"ViewThenCloseMain", Command::ViewByAltO, Then::CloseMain},
                      Case{"EnterThenEsc", Command::GoByEnter, Then::Esc},
                      Case{"EnterThenCloseMain", Command::GoByEnter, Then::CloseMain},
                      Case{"DoubleClickThenEsc", Command::GoByDoubleClick, Then::Esc}),
    [](const ::testing::TestParamInfo<Case> &info) { return std::string(info.param.name); });

} // namespace
