// What a screen reader hears after a command, on a desktop (openbox), keys
// typed through the X server as a user types them: a window opened from a
// menu entry is heard as one opened by its key (nothing of the main window
// between the menu's last entry and the new window's activation), an editor's
// flags are set before it is shown, and a view switch or a search tells one
// focus, on the row the user lands on.
#include "DesktopHeard.h"
#include "ReaderLog.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QComboBox>
#include <QMenu>
#include <QTreeView>

namespace {

using namespace desktopheard;

class HeardAfterCommands : public HeardOnDesktop {
protected:
    // The top-level window of the program now active, other than the main window.
    QWidget *otherActive() const
    {
        QWidget *a = QApplication::activeWindow();
        return a && a != w.get() ? a : nullptr;
    }
    // Keys typed at the desktop open a window (a modal one too: the watch
    // runs in its loop); once it has been up and active a while, what was
    // heard is taken and the window closed. Returns what was heard; the
    // window's path in `openedPath`.
    // `active` keeps what was heard of each window's turns: a window closed
    // is gone to a reader.
    QList<Heard> heardOpening(Typist &typist, testsupport::ReaderLog &reader, const QStringList &keys,
                              const std::function<bool(QWidget *)> &isIt, QString *openedPath = nullptr,
                              QHash<QString, bool> *active = nullptr)
    {
        QList<Heard> heard;
        bool done = false;
        QElapsedTimer up;
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            QWidget *a = otherActive();
            if (done || !a || !isIt(a) || !a->focusWidget())
                return;
            if (!up.isValid()) {
                up.start();
                return;
            }
            if (up.elapsed() < 500)
                return;
            done = true;
            heard = reader.ear().takeHeard();
            if (openedPath)
                *openedPath = pathOf(a);
            if (active)
                (*active)[pathOf(a)] = false;
            if (a == &editor)
                editor.settxtChangeFlag(false);
            a->close();
        });
        watch.start(20);
        typist.send(QStringList{QStringLiteral("key")} + keys);
        EXPECT_TRUE(soon([&] { return done; })) << "the window did not come up";
        EXPECT_TRUE(soon([&] { return QApplication::activeWindow() == w.get(); })) << "the main window did not come back";
        settle();
        const QList<Heard> after = reader.ear().takeHeard();
        if (active)
            staleTurns(windowTurns(after), *active);
        return heard;
    }
    // The list the main window shows now.
    QTreeView *shownList() const { return w->MailList->isVisible() ? w->MailList : w->MailList2; }
};

// What was heard as focus moves.
QList<Heard> focuses(const QList<Heard> &heard)
{
    QList<Heard> f;
    for (const Heard &h : heard)
        if (h.kind == Heard::Focus)
            f << h;
    return f;
}

// The program's windows by path, for a turn heard of a window with no name.
std::string windowsByPath()
{
    QString all;
    for (QWidget *t : QApplication::topLevelWidgets())
        all += QStringLiteral("\n  ") + pathOf(t) + QLatin1Char(' ') + QString::fromLatin1(t->metaObject()->className()) + QLatin1Char('/')
               + t->objectName() + (t->isVisible() ? QStringLiteral(" shown") : QStringLiteral(" hidden"));
    return all.toStdString();
}

// A focus heard on the row `list` stands on, with its focused state.
void expectOnCurrentRow(const Heard &h, QTreeView *list, testsupport::ReaderLog &reader, const QList<Heard> &heard)
{
    EXPECT_EQ(reader.ear().parent(h.path), pathOf(list)) << "not a row of the list:" << lines(heard).toStdString();
    QAccessibleInterface *row = QAccessible::queryAccessibleInterface(list)->focusChild();
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(h.name, row->text(QAccessible::Name));
    EXPECT_TRUE(reader.ear().states(h.path).contains(QStringLiteral("focused")))
        << reader.ear().states(h.path).join(u' ').toStdString();
}

} // namespace

// "Изменить" from the message menu, the address book from the Plugins menu
// and "О Программе..." from the help menu, by keys: the main window is never
// heard activated again (the menus count as its own), and after the menu's
// last entry nothing of it is heard (no focus on the list the menu closed
// over) before the new window's activation. Twice each, so that the first
// opening leaves nothing behind.
TEST_F(HeardAfterCommands, WindowOpenedFromAMenuIsHeardAsByItsKey)
{
    if (!testsupport::ReaderLog::inDesktopSession())
        return;
    testsupport::ReaderLog reader;
    runProgram([&] {
        ASSERT_NO_FATAL_FAILURE(atTheList());
        RealBoxes desktop(boxes);
        Typist typist;
        const QString mainPath = pathOf(w.get());
        const QStringList mainPaths = pathsIn(w.get());
        QHash<QString, bool> active; // from the program's start on
        // The menus in the bar: Файл, Правка, Вид, Сообщение, Plugins, Помощь;
        // Alt+P opens Plugins on its first entry.
        const struct {
            const char *what;
            QStringList keys;
            std::function<bool(QWidget *)> isIt;
        } cases[] = {
            {"Изменить", {"alt+p", "Left", "Down", "Return"}, [this](QWidget *a) { return a == &editor; }},
            {"the address book", {"alt+p", "Return"},
             [](QWidget *a) { return a->objectName() == QLatin1String("frmAddress"); }},
            {"О Программе...", {"alt+p", "Right", "Return"}, [](QWidget *a) { return a->inherits("frmAbout"); }},
        };
        for (const auto &c : cases)
            for (int round = 1; round <= 2; ++round) {
                SCOPED_TRACE(std::string(c.what) + ", round " + std::to_string(round));
                reader.ear().takeHeard();
                QString openedPath;
                QHash<QString, bool> before = active;
                const QList<Heard> heard = heardOpening(typist, reader, c.keys, c.isIt, &openedPath, &active);
                ASSERT_FALSE(openedPath.isEmpty());
                EXPECT_EQ(staleTurns(windowTurns(heard), before).toStdString(), "") << lines(heard).toStdString();
                // The new window's activation, and what came between the menu's last entry and it.
                qsizetype activation = -1, lastEntry = -1;
                for (qsizetype i = 0; i < heard.size(); ++i) {
                    if (heard[i].kind == Heard::Activate && heard[i].path == openedPath && activation < 0)
                        activation = i;
                    if (heard[i].kind == Heard::Focus && activation < 0 && !mainPaths.contains(heard[i].path)
                        && reader.ear().roleName(heard[i].path) == QLatin1String("menu item"))
                        lastEntry = i;
                }
                ASSERT_GE(activation, 0) << "the new window was not heard activated:" << lines(heard).toStdString();
                ASSERT_GE(lastEntry, 0) << "no menu entry was heard:" << lines(heard).toStdString();
                for (qsizetype i = lastEntry + 1; i < activation; ++i)
                    EXPECT_FALSE((heard[i].kind == Heard::Focus && mainPaths.contains(heard[i].path))
                                 || heard[i].kind == Heard::Activate || heard[i].kind == Heard::Deactivate)
                        << "heard between the menu and the window: " << heard[i].line().toStdString() << lines(heard).toStdString()
                        << "\nwindows:" << windowsByPath();
                for (const Heard &h : windowTurns(heard))
                    EXPECT_FALSE(h.kind == Heard::Activate && h.path == mainPath) << lines(heard).toStdString();
                if (HasFailure())
                    return;
            }
    });
}

// Three editors opened in a row by F2, each for other flags than the one
// before (a netmail letter, an echomail one, a netmail one again), the lights
// sweeping as in the program: once the editor is heard active, none of its
// flags is heard changing; the lights stand for the new message.
TEST_F(HeardAfterCommands, EditorFlagsAreSetBeforeItIsShown)
{
    if (!testsupport::ReaderLog::inDesktopSession())
        return;
    testsupport::ReaderLog reader;
    frmMailEditor::sweepLights() = true; // as the program has it
    runProgram([&] {
        ASSERT_NO_FATAL_FAILURE(atTheList());
        Typist typist;
        QList<int> litBefore = {-1};
        for (const char *area : {"Netmail", "RU.LINUX", "Netmail"}) {
            SCOPED_TRACE(area);
            ASSERT_NO_FATAL_FAILURE(openArea(QString::fromLatin1(area)));
            w->activateWindow();
            shownList()->setFocus();
            ASSERT_TRUE(soon([&] { return QApplication::activeWindow() == w.get() && QApplication::focusWidget() == shownList(); }));
            settle();
            reader.ear().takeHeard();
            QList<int> lit;
            const QList<Heard> heard = heardOpening(typist, reader, {QStringLiteral("F2")}, [&](QWidget *a) {
                if (a != &editor)
                    return false;
                lit = editor.LitFlags();
                return true;
            });
            ASSERT_FALSE(lit.isEmpty());
            EXPECT_NE(lit, litBefore) << "the editor before had the same flags";
            litBefore = lit;
            const QString editorPath = pathOf(&editor);
            const QStringList editorPaths = pathsIn(&editor);
            const qsizetype activation = std::find_if(heard.begin(), heard.end(), [&](const Heard &h) {
                                             return h.kind == Heard::Activate && h.path == editorPath;
                                         }) - heard.begin();
            ASSERT_LT(activation, heard.size()) << "the editor was not heard activated:" << lines(heard).toStdString();
            for (qsizetype i = activation; i < heard.size(); ++i)
                EXPECT_FALSE((heard[i].kind == Heard::Checked || heard[i].kind == Heard::Unchecked)
                             && editorPaths.contains(heard[i].path))
                    << "heard after the editor came up: " << heard[i].line(true).toStdString() << lines(heard).toStdString();
            if (HasFailure())
                return;
        }
    });
}

// "Вид" > "Список писем" > "Деревовидный", then "Обычный", by keys: the
// list is built anew and the focus is heard once, on the current row of the
// list now shown, focused; nothing else of the main window (the link "От
// кого" the focus passed on its way, the hidden list) is heard focused.
TEST_F(HeardAfterCommands, ViewSwitchTellsOneFocusOnTheRow)
{
    if (!testsupport::ReaderLog::inDesktopSession())
        return;
    testsupport::ReaderLog reader;
    runProgram([&] {
        ASSERT_NO_FATAL_FAILURE(atTheList());
        Typist typist;
        const QStringList mainPaths = pathsIn(w.get());
        const struct {
            const char *what;
            QStringList entry; // from "Список писем"'s first entry
            QTreeView *list;
        } cases[] = {
            {"Деревовидный", {"Return"}, w->MailList},
            {"Обычный", {"Down", "Return"}, w->MailList2},
            {"Деревовидный again", {"Return"}, w->MailList},
        };
        for (const auto &c : cases) {
            SCOPED_TRACE(c.what);
            // Alt+P, to "Вид", to "Список писем", into it.
            ASSERT_TRUE(typist.typed({QStringLiteral("key"), QStringLiteral("alt+p"), QStringLiteral("Left"),
                                      QStringLiteral("Left"), QStringLiteral("Down"), QStringLiteral("Right")}));
            QMenu *lists = w->findChild<QMenu *>(QStringLiteral("mnuMailListView"));
            ASSERT_TRUE(soon([&] { return lists && lists->isVisible(); }));
            settle();
            reader.ear().takeHeard();
            ASSERT_TRUE(typist.typed(QStringList{QStringLiteral("key")} + c.entry));
            ASSERT_TRUE(soon([&] { return c.list->isVisible() && QApplication::focusWidget() == c.list; }));
            settle();
            settle();
            const QList<Heard> heard = reader.ear().takeHeard();
            QList<Heard> inMain;
            for (const Heard &h : focuses(heard))
                if ((mainPaths.contains(h.path) || mainPaths.contains(reader.ear().parent(h.path)))
                    && !reader.ear().roleName(h.path).startsWith(QLatin1String("menu")))
                    inMain << h;
            ASSERT_EQ(inMain.size(), 1) << lines(heard).toStdString();
            expectOnCurrentRow(inMain[0], c.list, reader, heard);
            for (const Heard &h : windowTurns(heard))
                EXPECT_FALSE(h.kind == Heard::Activate) << lines(heard).toStdString();
            if (HasFailure())
                return;
        }
    });
}

// A search started by keys in the search window (Ctrl+F): "Начать поиск"
// pressed by Space, or Return in "Что искать". It tells one focus: on the
// first hit in the hit list, focused; with "Сразу переходить к найденному
// сообщению", on the hit's row in the main window's list. "Что искать" and
// the hit list itself are not heard focused. Three times each.
TEST_F(HeardAfterCommands, SearchTellsOneFocusOnTheFirstHit)
{
    if (!testsupport::ReaderLog::inDesktopSession())
        return;
    testsupport::ReaderLog reader;
    runProgram([&] {
        ASSERT_NO_FATAL_FAILURE(atTheList());
        Typist typist;
        const struct {
            const char *what;
            bool button;    // Space on "Начать поиск", else Return in "Что искать"
            bool goToFirst; // "Сразу переходить к найденному сообщению"
        } cases[] = {
            {"Начать поиск", true, false},
            {"Return", false, false},
            {"Начать поиск, going to the first hit", true, true},
            {"Return, going to the first hit", false, true},
        };
        for (const auto &c : cases)
            for (int round = 1; round <= 3; ++round) {
                SCOPED_TRACE(std::string(c.what) + ", round " + std::to_string(round));
                ASSERT_TRUE(typist.typed({QStringLiteral("key"), QStringLiteral("ctrl+f")}));
                QWidget *find = nullptr;
                ASSERT_TRUE(soon([&] {
                    find = otherActive();
                    return find && find->objectName() == QLatin1String("frmFindDialog") && find->focusWidget();
                }));
                settle();
                auto *text = find->findChild<QComboBox *>(QStringLiteral("cboFind"));
                auto *first = find->findChild<QAbstractButton *>(QStringLiteral("chkGoToFirstFind"));
                auto *hits = find->findChild<QTreeView *>(QStringLiteral("FindList"));
                ASSERT_TRUE(text && first && hits);
                if (text->currentText() != QLatin1String("6.12")) {
                    ASSERT_EQ(QApplication::focusWidget(), text);
                    ASSERT_TRUE(typist.typed({QStringLiteral("key"), QStringLiteral("ctrl+a")}));
                    ASSERT_TRUE(typist.typed({QStringLiteral("type"), QStringLiteral("6.12")}));
                }
                // Tab to a control, as the user goes there.
                const auto tabTo = [&](const char *name) {
                    for (int i = 0; i < 20 && QApplication::focusWidget()->objectName() != QLatin1String(name); ++i) {
                        ASSERT_TRUE(typist.typed({QStringLiteral("key"), QStringLiteral("Tab")}));
                        settle();
                    }
                    ASSERT_EQ(QApplication::focusWidget()->objectName().toStdString(), name);
                };
                if (first->isChecked() != c.goToFirst) {
                    ASSERT_NO_FATAL_FAILURE(tabTo("chkGoToFirstFind"));
                    ASSERT_TRUE(typist.typed({QStringLiteral("key"), QStringLiteral("space")}));
                }
                ASSERT_TRUE(soon([&] { return first->isChecked() == c.goToFirst && text->currentText() == QLatin1String("6.12"); }));
                ASSERT_NO_FATAL_FAILURE(tabTo(c.button ? "cmdBeginFind" : "cboFind"));
                settle();
                reader.ear().takeHeard();
                const QString textPath = pathOf(text), hitsPath = pathOf(hits);
                ASSERT_TRUE(typist.typed({QStringLiteral("key"), c.button ? QStringLiteral("space") : QStringLiteral("Return")}));
                QTreeView *landing = c.goToFirst ? shownList() : hits;
                ASSERT_TRUE(soon([&] { return QApplication::focusWidget() == landing && landing->isActiveWindow(); }))
                    << "the search did not land on its hit";
                settle();
                settle();
                const QList<Heard> heard = reader.ear().takeHeard();
                const QList<Heard> told = focuses(heard);
                ASSERT_EQ(told.size(), 1) << lines(heard).toStdString();
                expectOnCurrentRow(told[0], landing, reader, heard);
                EXPECT_TRUE(told[0].name.contains(QStringLiteral("6.12"))) << told[0].name.toStdString();
                if (!c.goToFirst) {
                    ASSERT_TRUE(typist.typed({QStringLiteral("key"), QStringLiteral("Escape")}));
                    ASSERT_TRUE(soon([&] { return QApplication::activeWindow() == w.get(); }));
                }
                w->activateWindow();
                shownList()->setFocus();
                settle();
                if (HasFailure())
                    return;
            }
    });
}
