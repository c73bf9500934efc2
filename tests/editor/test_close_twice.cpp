// A close that arrives while a close is asking its question: the program, run
// as main() runs it on the demo point, has an editor with a changed text; the
// main window or the editor is closed, and while "Письмо измененено. Выйти без
// отправки?" is up the user closes again (Ctrl+Q, the close button or Alt+F4
// of a window, the tray's exit). Afterwards the program has either ended
// (every window gone, its message loop left) or kept both windows whole, and
// then a close ends it. The box is the real one, or the test double that
// answers once the second close has been delivered.
#include "DemoProgram.h"

#include <QCloseEvent>
#include <QMessageBox>
#include <QTest>
#include <QWindow>

namespace {

enum class Box { Real, Double };
enum class First { CtrlQ, MainClose, EditorClose };
enum class Again { CtrlQ, MainClose, EditorClose, TrayExit };

const QString kQuestion = QStringLiteral("Письмо измененено.\r\nВыйти без отправки?");
const QString kTyped = QStringLiteral("zq");

class CloseTwice : public DemoProgramRun {
protected:
    // The window system closes a window (its close button, Alt+F4).
    static void closeByWindowSystem(QWidget *window)
    {
        QWindow *native = window->windowHandle();
        if (!native)
            return;
        QCloseEvent e;
        QCoreApplication::sendEvent(native, &e);
    }
    // A key pressed and released on a window, through the window system's path.
    static void key(QWidget *window, int k, Qt::KeyboardModifiers mods, const QString &text = QString())
    {
        QWindow *native = window->windowHandle();
        ASSERT_NE(native, nullptr);
        qt_handleKeyEvent(native, QEvent::KeyPress, k, mods, text);
        qt_handleKeyEvent(native, QEvent::KeyRelease, k, mods, text);
    }
    void closeOnce(First first)
    {
        switch (first) {
        case First::CtrlQ:
            QApplication::setActiveWindow(w.get());
            key(w.get(), Qt::Key_Q, Qt::ControlModifier);
            break;
        case First::MainClose: closeByWindowSystem(w.get()); break;
        case First::EditorClose: closeByWindowSystem(&editor); break;
        }
    }
    void closeAgain(Again again)
    {
        switch (again) {
        case Again::CtrlQ: key(w.get(), Qt::Key_Q, Qt::ControlModifier); break;
        case Again::MainClose: closeByWindowSystem(w.get()); break;
        case Again::EditorClose: closeByWindowSystem(&editor); break;
        case Again::TrayExit: w->action(QStringLiteral("mnuTrayExit"))->trigger(); break;
        }
        QCoreApplication::processEvents();
    }
    // A window as the user sees it: shown, with its native window.
    static bool whole(QWidget *window)
    {
        return window->isVisible() && window->windowHandle() && window->windowHandle()->handle()
            && window->windowHandle()->isVisible();
    }
    // A new message from the main window (F2 on the area list), with a few letters typed into it.
    void openChangedEditor()
    {
        QApplication::setActiveWindow(w.get());
        w->EchoList->setFocus();
        ASSERT_NO_FATAL_FAILURE(key(w->EchoList->window(), Qt::Key_F2, Qt::NoModifier));
        ASSERT_TRUE(editor.isVisible());
        QApplication::setActiveWindow(&editor);
        editor.rtfMessage->setFocus();
        for (const QChar c : kTyped)
            ASSERT_NO_FATAL_FAILURE(key(&editor, c.toUpper().unicode(), Qt::NoModifier, QString(c)));
        ASSERT_TRUE(editor.txtChangeFlag());
        ASSERT_TRUE(editor.MessageText().contains(kTyped));
    }

    // While the question is up: the second close, `times` times, then the answer.
    void whileAsked(Box box, Again again, int times, int answer)
    {
        const auto act = [this, again, times] {
            ++asked;
            for (int i = 0; i < times; ++i)
                closeAgain(again);
        };
        if (box == Box::Double) {
            boxes.onShow = [this, act, answer](const ui::ShownBox &b) {
                if (b.prompt != kQuestion || asked)
                    return;
                act();
                boxes.msgBoxAnswers.push_back(answer);
            };
            return;
        }
        // The real box: found once it is the modal window, answered by a click.
        boxes.onShow = nullptr;
        ui::setBackend(nullptr);
        findBox = [this, act, answer] {
            auto *shown = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!shown || !shown->text().startsWith(QStringLiteral("Письмо измененено."))) {
                QTimer::singleShot(0, &pending, [this] { findBox(); });
                return;
            }
            act();
            shown = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            ASSERT_NE(shown, nullptr);
            shown->button(answer == ui::vbYes ? QMessageBox::Yes : QMessageBox::No)->click();
        };
        QTimer::singleShot(0, &pending, [this] { findBox(); });
    }
    // Back to the double for what follows the answer.
    void doubleAgain()
    {
        ui::setBackend(&boxes);
        boxes.onShow = nullptr;
    }

    // The program left as it is now: its message loop must be over within a
    // few turns, or it goes on with nothing to end it.
    void expectLoopEnds()
    {
        turns = 0;
        QTimer::singleShot(0, &pending, [this] { checkTurn(); });
    }
    void checkTurn()
    {
        if (loopOver)
            return;
        if (++turns < 200) {
            QTimer::singleShot(0, &pending, [this] { checkTurn(); });
            return;
        }
        ADD_FAILURE() << "the program's message loop goes on after its shut-down";
        QCoreApplication::exit(0);
    }

    // Ends the run as the end of the process would, leaving the point's files.
    void endRun()
    {
        doubleAgain();
        shutProgram();
        boxes.clear();
        boxes.msgBoxAnswers.clear();
    }

    int asked = 0;
    int turns = 0;
    std::function<void()> findBox;
    bool loopOver = false;
    QObject pending; // the context of the test's timers: they go with the fixture
};

std::string nameOf(Box b) { return b == Box::Real ? "real box" : "double"; }
std::string nameOf(First f)
{
    switch (f) {
    case First::CtrlQ: return "Ctrl+Q in the main window";
    case First::MainClose: return "the main window's close";
    case First::EditorClose: return "the editor's close";
    }
    return {};
}
std::string nameOf(Again a)
{
    switch (a) {
    case Again::CtrlQ: return "Ctrl+Q at the main window";
    case Again::MainClose: return "the main window's close";
    case Again::EditorClose: return "the editor's close";
    case Again::TrayExit: return "the tray's exit";
    }
    return {};
}

} // namespace

TEST_F(CloseTwice, ASecondCloseWhileTheEditorAsksLeavesTheProgramWholeOrEnded)
{
    Settings::Save(Settings::MailListView, QStringLiteral("ListView"));
    for (const Box box : {Box::Double, Box::Real})
        for (const First first : {First::CtrlQ, First::MainClose, First::EditorClose})
            for (const Again again : {Again::CtrlQ, Again::MainClose, Again::EditorClose, Again::TrayExit})
                for (const int times : {1, 2})
                    for (const int answer : {ui::vbYes, ui::vbNo}) {
                        SCOPED_TRACE(nameOf(box) + ", " + nameOf(first) + ", then " + nameOf(again) + " x"
                                     + std::to_string(times) + ", answered " + (answer == ui::vbYes ? "Yes" : "No"));
                        asked = 0;
                        loopOver = false;
                        install();
                        bool ended = false;
                        inTheLoop([&] {
                            if (frmStart *s = frmStart::openForm())
                                s->UnloadMe();
                            // A step that stops halfway ends the program all the same.
                            const auto stopped = qScopeGuard([&] {
                                if (!HasFatalFailure())
                                    return;
                                doubleAgain();
                                editor.settxtChangeFlag(false);
                                editor.close();
                                w->close();
                                QCoreApplication::exit(0);
                            });
                            ASSERT_NO_FATAL_FAILURE(openArea(QStringLiteral("RU.LINUX")));
                            ASSERT_NO_FATAL_FAILURE(openChangedEditor());
                            whileAsked(box, again, times, answer);
                            closeOnce(first);
                            doubleAgain();
                            EXPECT_EQ(asked, 1);
                            // The main window's close ends the program when the text is given up.
                            ended = first != First::EditorClose && answer == ui::vbYes;
                            if (ended) {
                                EXPECT_TRUE(w->Unloaded());
                                EXPECT_FALSE(w->isVisible());
                                EXPECT_FALSE(editor.isVisible());
                                expectLoopEnds();
                                return;
                            }
                            // Otherwise the main window is whole, and the editor with its text unless given up.
                            EXPECT_FALSE(w->Unloaded());
                            EXPECT_TRUE(whole(w.get()));
                            if (answer == ui::vbNo) {
                                EXPECT_TRUE(whole(&editor));
                                EXPECT_TRUE(editor.txtChangeFlag());
                                EXPECT_TRUE(editor.MessageText().contains(kTyped));
                            } else {
                                EXPECT_FALSE(editor.isVisible());
                            }
                            // A close now ends the program, the text given up.
                            boxes.clear();
                            boxes.msgBoxAnswers = {ui::vbYes};
                            QApplication::setActiveWindow(w.get());
                            key(w.get(), Qt::Key_Q, Qt::ControlModifier);
                            EXPECT_EQ(boxTexts(), answer == ui::vbNo ? QStringList{kQuestion} : QStringList());
                            EXPECT_TRUE(w->Unloaded());
                            EXPECT_FALSE(editor.isVisible());
                            expectLoopEnds();
                        });
                        EXPECT_EQ(w->RunProgram(), 0);
                        loopOver = true;
                        for (QWidget *t : QApplication::topLevelWidgets())
                            EXPECT_FALSE(t->isVisible() && t->windowType() != Qt::ToolTip)
                                << t->objectName().toStdString() << " still shown";
                        endRun();
                        if (HasFatalFailure())
                            return;
                    }
}
