// What a screen reader hears of the program's windows coming and going under a
// window manager (openbox), which turns to windows by itself as a desktop
// does: the start-up activates the main window once, under the splash, and
// leaves it active; after the box that ends a saved reply the main window
// comes back with its list focused and nothing of the closed editor is heard.
// Keys are typed through the X server (xdotool), to whatever the desktop has
// focused.
#include "DemoProgram.h"
#include "DesktopBoxes.h"
#include "DesktopHeard.h"
#include "ReaderLog.h"

#include <QAccessible>
#include <QElapsedTimer>
#include <QImage>
#include <QMenu>
#include <QMessageBox>
#include <QProcess>
#include <QScreen>

namespace {

using namespace desktopheard;

// The first box of the program that comes up active, its focus set, is
// answered by `keys` typed at the desktop; what was heard until then is kept.
class BoxAnswer {
public:
    BoxAnswer(Typist &typist, testsupport::ReaderLog &reader, const QStringList &keys)
    {
        QObject::connect(&m_watch, &QTimer::timeout, [this, &typist, &reader, keys] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (answered || !box || QApplication::activeWindow() != box || box->focusWidget() == nullptr)
                return;
            answered = true;
            beforeBox = reader.ear().takeHeard();
            typist.send(QStringList{QStringLiteral("key")} + keys);
        });
        m_watch.start(20);
    }
    bool answered = false;
    QList<Heard> beforeBox;

private:
    QTimer m_watch;
};

// A window as a reader met it before it went: its controls, title and first line.
struct GoneWindow {
    QStringList paths;
    QString title;
    QString firstLine;
};

// Nothing of a window that went is heard afterwards.
void expectUnheard(const QList<Heard> &after, const GoneWindow &gone)
{
    for (const Heard &h : after) {
        EXPECT_FALSE(gone.paths.contains(h.path)) << "the closed window is heard: " << h.line().toStdString();
        EXPECT_FALSE(h.detail == gone.title) << h.line().toStdString();
        EXPECT_FALSE(h.name.contains(gone.firstLine)) << h.line().toStdString();
    }
}

// The main window heard activated once, the last turn, and its list focused.
void expectMainBackOnce(const QList<Heard> &after, const QString &mainPath, const QString &listPath,
                        testsupport::ReaderLog &reader)
{
    const QList<Heard> turns = windowTurns(after);
    qsizetype activated = -1;
    int activations = 0;
    for (qsizetype i = 0; i < turns.size(); ++i)
        if (turns[i].kind == Heard::Activate) {
            ++activations;
            activated = i;
        }
    EXPECT_EQ(activations, 1) << lines(after).toStdString();
    ASSERT_GE(activated, 0) << "no window heard activated:" << lines(after).toStdString();
    EXPECT_TRUE(turns[activated].path == mainPath) << lines(after).toStdString();
    EXPECT_EQ(activated, turns.size() - 1) << lines(after).toStdString();
    const bool listFocused = std::any_of(after.begin(), after.end(), [&](const Heard &h) {
        return h.kind == Heard::Focus && (h.path == listPath || reader.ear().parent(h.path) == listPath);
    });
    EXPECT_TRUE(listFocused) << lines(after).toStdString();
}

} // namespace

// The program started as main() starts it: the splash comes up over the main
// window, the main window is activated once and stays active while the splash
// is up and after its timer closed it.
TEST_F(HeardOnDesktop, StartUpActivatesTheMainWindowOnce)
{
    if (!testsupport::ReaderLog::inDesktopSession())
        return;
    testsupport::ReaderLog reader; // listening before the program starts
    install();
    QList<Heard> heard;
    QString mainPath, splashPath;
    inTheLoop([&] {
        const auto finish = qScopeGuard([this] {
            if (!w->Unloaded())
                w->close();
        });
        QPointer<frmStart> splash = frmStart::openForm();
        ASSERT_TRUE(splash);
        // Its timer ticks below, once the test has looked (a loaded machine may take long to get there).
        splash->unloadTimer()->stop();
        splashPath = pathOf(splash);
        mainPath = pathOf(w.get());
        ASSERT_TRUE(soon([&] { return QApplication::activeWindow() == w.get(); })) << "the main window never became active";
        settle();
        ASSERT_TRUE(splash && splash->isVisible());
        // The splash is seen over the main window, as it was.
        const QImage onScreen = splash->screen()->grabWindow(0, splash->x(), splash->y(), splash->width(), splash->height()).toImage();
        EXPECT_TRUE(onScreen.convertToFormat(QImage::Format_RGB32) == splash->grab().toImage().convertToFormat(QImage::Format_RGB32))
            << "the splash is not on top";
        // Its timer's tick closes it.
        splash->unloadTimer()->start(0);
        ASSERT_TRUE(soon([&] { return !splash || !splash->isVisible(); }));
        settle();
        EXPECT_EQ(QApplication::activeWindow(), w.get());
        heard = reader.ear().takeHeard();
    });
    EXPECT_EQ(w->RunProgram(), 0);

    const QList<Heard> turns = windowTurns(heard);
    QHash<QString, bool> active;
    EXPECT_EQ(staleTurns(turns, active).toStdString(), "") << lines(turns).toStdString();
    int activations = 0;
    qsizetype mainActivated = -1;
    for (qsizetype i = 0; i < turns.size(); ++i)
        if (turns[i].kind == Heard::Activate) {
            ++activations;
            if (turns[i].path == mainPath)
                mainActivated = i;
        }
    EXPECT_EQ(activations, 1) << lines(turns).toStdString();
    ASSERT_GE(mainActivated, 0) << "the main window was never heard activated:" << lines(turns).toStdString();
    EXPECT_EQ(turns[mainActivated].detail.toStdString(), w->windowTitle().toStdString());
    EXPECT_EQ(mainActivated, turns.size() - 1) << "heard after the main window's activation:" << lines(turns).toStdString();
    for (const Heard &h : heard)
        EXPECT_FALSE(h.path == splashPath) << "the splash is heard: " << h.line().toStdString();
}

// A reply opened by F4 on the list, a line typed, F2, and "Сообщение
// сохранено." answered by Return: from the box the main window comes back
// with its list focused; the closed editor is neither activated again nor is
// any of its controls (its text, its first line) heard. Twice, so that the
// first save leaves nothing behind for the second.
TEST_F(HeardOnDesktop, NoEditorIsHeardAfterItsSaveBox)
{
    if (!testsupport::ReaderLog::inDesktopSession())
        return;
    testsupport::ReaderLog reader;
    runProgram([&] {
        ASSERT_NO_FATAL_FAILURE(atTheList());
        ASSERT_EQ(w->ListViewMode(), QStringLiteral("ListView"));
        QWidget *list = w->MailList2;
        RealBoxes desktop(boxes);
        const QString mainPath = pathOf(w.get()), listPath = pathOf(list);
        const qint32 before = reread(areaFile(QStringLiteral("RU.LINUX")))->MessageCount();
        Typist typist;
        QHash<QString, bool> active; // from the program's start on

        for (int reply = 1; reply <= 2; ++reply) {
            SCOPED_TRACE(reply);
            desktop.boxes.prompts.clear();
            ASSERT_TRUE(typist.typed({QStringLiteral("key"), QStringLiteral("F4")}));
            ASSERT_TRUE(soon([&] { return editor.isVisible() && QApplication::activeWindow() == &editor; }))
                << "the reply editor did not come up active";
            const QString line = QStringLiteral("Reply %1 typed at the desktop.").arg(reply);
            ASSERT_TRUE(typist.typed({QStringLiteral("type"), line}));
            QTextEdit *text = editor.rtfMessage;
            ASSERT_NE(text, nullptr);
            ASSERT_TRUE(soon([&] { return text->toPlainText().contains(line); }));
            const GoneWindow gone{pathsIn(&editor), editor.windowTitle(),
                                  text->toPlainText().section(QLatin1Char('\n'), 0, 0).trimmed()};
            ASSERT_FALSE(gone.firstLine.isEmpty());

            // F2 saves; its box runs a loop of its own, where Return answers it.
            BoxAnswer box(typist, reader, {QStringLiteral("Return")});
            typist.send({QStringLiteral("key"), QStringLiteral("F2")});
            ASSERT_TRUE(soon([&] { return box.answered && !editor.isVisible() && !QApplication::activeModalWidget(); }))
                << "the box was not answered or the editor did not close";
            ASSERT_TRUE(soon([&] { return QApplication::activeWindow() == w.get(); })) << "the main window did not come back";
            settle();
            const QList<Heard> after = reader.ear().takeHeard();
            EXPECT_EQ(desktop.boxes.prompts, QStringList{QStringLiteral("Сообщение сохранено.")});
            // No stale half-pair as the editor and its box came and went.
            EXPECT_EQ(staleTurns(windowTurns(box.beforeBox + after), active).toStdString(), "")
                << lines(box.beforeBox + after).toStdString();
            expectUnheard(after, gone);
            expectMainBackOnce(after, mainPath, listPath, reader);
            EXPECT_EQ(QApplication::focusWidget(), list);
            if (HasFailure()) {
                ADD_FAILURE() << "heard before the box was answered:" << lines(box.beforeBox).toStdString();
                return;
            }
        }
        EXPECT_EQ(reread(areaFile(QStringLiteral("RU.LINUX")))->MessageCount(), before + 2);
    });
}

// A reply opened by F4, a line typed, Esc, and "Письмо измененено. Выйти без
// отправки?" answered "Да" by Return: the box hands the focus past the
// editor, which goes without being heard again (no activation, no focus in
// its text), and the main window comes back, activated once, its list
// focused, with no stale half-pair around the turns. Answered "Нет", the
// editor stays and its text is heard focused once.
TEST_F(HeardOnDesktop, NoEditorIsHeardAfterItsCloseQuestion)
{
    if (!testsupport::ReaderLog::inDesktopSession())
        return;
    testsupport::ReaderLog reader;
    runProgram([&] {
        ASSERT_NO_FATAL_FAILURE(atTheList());
        QWidget *list = w->MailList2;
        RealBoxes desktop(boxes);
        const QString mainPath = pathOf(w.get()), listPath = pathOf(list);
        const qint32 before = reread(areaFile(QStringLiteral("RU.LINUX")))->MessageCount();
        Typist typist;
        QHash<QString, bool> active; // from the program's start on

        // "Да" closes the editor; "Нет" keeps it, and it is heard as ever: its
        // text focused, once, the main window not activated.
        const struct {
            const char *what;
            QStringList answer;
            bool closes;
        } rounds[] = {
            {"Да", {QStringLiteral("Return")}, true},
            {"Нет", {QStringLiteral("Tab"), QStringLiteral("Return")}, false},
            {"Да after Нет", {QStringLiteral("Return")}, true},
            {"Да on a new reply", {QStringLiteral("Return")}, true},
        };
        int replies = 0;
        for (const auto &r : rounds) {
            SCOPED_TRACE(r.what);
            desktop.boxes.prompts.clear();
            QTextEdit *text = editor.rtfMessage;
            ASSERT_NE(text, nullptr);
            if (!editor.isVisible()) {
                ASSERT_TRUE(typist.typed({QStringLiteral("key"), QStringLiteral("F4")}));
                ASSERT_TRUE(soon([&] { return editor.isVisible() && QApplication::activeWindow() == &editor; }))
                    << "the reply editor did not come up active";
                const QString line = QStringLiteral("Reply %1, left unsent.").arg(++replies);
                ASSERT_TRUE(typist.typed({QStringLiteral("type"), line}));
                ASSERT_TRUE(soon([&] { return text->toPlainText().contains(line); }));
            }
            const GoneWindow gone{pathsIn(&editor), editor.windowTitle(),
                                  text->toPlainText().section(QLatin1Char('\n'), 0, 0).trimmed()};
            ASSERT_FALSE(gone.firstLine.isEmpty());

            BoxAnswer box(typist, reader, r.answer);
            typist.send({QStringLiteral("key"), QStringLiteral("Escape")});
            ASSERT_TRUE(soon([&] { return box.answered && editor.isVisible() != r.closes && !QApplication::activeModalWidget(); }))
                << "the question was not answered or the editor did not do as answered";
            QWidget *back = r.closes ? static_cast<QWidget *>(w.get()) : &editor;
            ASSERT_TRUE(soon([&] { return QApplication::activeWindow() == back; })) << "the window did not come back";
            settle();
            const QList<Heard> after = reader.ear().takeHeard();
            EXPECT_EQ(desktop.boxes.prompts, QStringList{QStringLiteral("Письмо измененено.\r\nВыйти без отправки?")});
            EXPECT_EQ(staleTurns(windowTurns(box.beforeBox + after), active).toStdString(), "")
                << lines(box.beforeBox + after).toStdString();

            if (r.closes) {
                expectUnheard(after, gone);
                expectMainBackOnce(after, mainPath, listPath, reader);
                EXPECT_EQ(QApplication::focusWidget(), list);
            } else {
                const QString textPath = pathOf(text);
                EXPECT_EQ(std::count_if(after.begin(), after.end(),
                                        [&](const Heard &h) { return h.kind == Heard::Focus && h.path == textPath; }),
                          1)
                    << lines(after).toStdString();
                for (const Heard &h : windowTurns(after))
                    EXPECT_FALSE(h.kind == Heard::Activate && h.path == mainPath) << h.line().toStdString();
                EXPECT_EQ(QApplication::focusWidget(), text);
            }
            if (HasFailure()) {
                ADD_FAILURE() << "heard before the question was answered:" << lines(box.beforeBox).toStdString();
                return;
            }
        }
        // Nothing was written.
        EXPECT_EQ(reread(areaFile(QStringLiteral("RU.LINUX")))->MessageCount(), before);
    });
}

// Alt+P typed at the list with a screen reader's bridge holding each key for
// the readers: the shortcut acts only once the bridge has handed its key
// back, after the Alt before it, so the Plugins menu opens and no late Alt
// closes it again; an Alt pressed at the open menu closes it as ever. Typed
// while the loop is held (both keys wait in the X queue) and while it turns.
TEST_F(HeardOnDesktop, PluginsMenuByAltPStaysOpen)
{
    if (!testsupport::ReaderLog::inDesktopSession())
        return;
    testsupport::ReaderLog reader;
    const testsupport::ReaderLog::KeysThroughBridge bridge;
    runProgram([&] {
        ASSERT_NO_FATAL_FAILURE(atTheList());
        QWidget *list = w->MailList2;
        QMenu *menu = w->findChild<QMenu *>(QStringLiteral("mnuPlugin"));
        ASSERT_NE(menu, nullptr);
        Typist typist;
        const struct {
            const char *what;
            bool loopHeld;
        } ways[] = {{"the loop held", true}, {"the loop turning", false}};
        for (const auto &way : ways)
            for (int round = 1; round <= 3; ++round) {
                SCOPED_TRACE(std::string(way.what) + ", round " + std::to_string(round));
                if (way.loopHeld) {
                    QProcess run;
                    run.start(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("alt+p")});
                    ASSERT_TRUE(run.waitForFinished(5000));
                } else {
                    ASSERT_TRUE(typist.typed({QStringLiteral("key"), QStringLiteral("alt+p")}));
                }
                ASSERT_TRUE(soon([&] { return menu->isVisible(); })) << "the menu did not open";
                settle();
                EXPECT_TRUE(menu->isVisible()) << "the menu closed by itself";
                EXPECT_EQ(QApplication::activePopupWidget(), menu);
                if (menu->isVisible())
                    ASSERT_TRUE(typist.typed({QStringLiteral("key"), QStringLiteral("Escape")}));
                ASSERT_TRUE(soon([&] { return !menu->isVisible() && !QApplication::activePopupWidget(); }));
                // Escape leaves the menu bar (as a second Escape would).
                if (QApplication::focusWidget() != list) {
                    ASSERT_TRUE(typist.typed({QStringLiteral("key"), QStringLiteral("Escape")}));
                    soon([&] { return QApplication::focusWidget() == list; });
                }
                settle();
                if (HasFailure())
                    return;
            }
        // An Alt pressed at the open menu still closes it.
        ASSERT_TRUE(typist.typed({QStringLiteral("key"), QStringLiteral("alt+p")}));
        ASSERT_TRUE(soon([&] { return menu->isVisible(); }));
        settle();
        ASSERT_TRUE(typist.typed({QStringLiteral("key"), QStringLiteral("alt")}));
        EXPECT_TRUE(soon([&] { return !menu->isVisible(); })) << "Alt at the menu did not close it";
    });
}
