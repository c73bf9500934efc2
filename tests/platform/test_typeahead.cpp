// The type-ahead queue on plain windows: keys typed while a command runs wait,
// whatever widget the desktop sends them to, and go in order to the window the
// command opened once it is shown and active, or back to the focused control
// when it opened nothing; the shortcuts of the window they arrived at stay quiet.
#include "TypeAhead.h"
#include "TestSupport.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QInputMethodEvent>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>
#include <gtest/gtest.h>
#include <qpa/qwindowsysteminterface.h>

#include <functional>
#include <memory>

namespace {

class TypeAheadQueue : public ::testing::Test {
protected:
    void SetUp() override
    {
        main = std::make_unique<QWidget>();
        auto *l = new QVBoxLayout(main.get());
        list = new QLineEdit(main.get());
        other = new QLineEdit(main.get());
        l->addWidget(list);
        l->addWidget(other);
        save = new QAction(main.get());
        save->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
        save->setShortcutContext(Qt::WindowShortcut);
        main->addAction(save);
        QObject::connect(save, &QAction::triggered, [this] { ++saves; });
        opened = std::make_unique<QWidget>();
        auto *o = new QVBoxLayout(opened.get());
        text = new QLineEdit(opened.get());
        o->addWidget(text);
        main->show();
        QApplication::setActiveWindow(main.get());
        list->setFocus();
        settle();
        ASSERT_EQ(QApplication::focusWidget(), list);
    }
    void TearDown() override
    {
        opened.reset();
        main.reset();
        settle();
        EXPECT_FALSE(TypeAhead::holding());
    }
    static void settle()
    {
        for (int i = 0; i < 10; ++i)
            QCoreApplication::processEvents();
    }
    // Typed at the widget that has the focus now, as the desktop sends it.
    static void type(const char *latin)
    {
        for (const char *c = latin; *c; ++c)
            QTest::keyClick(QApplication::focusWidget(), *c);
    }
    // Runs the message loop until `w` is the active window (the window manager makes it).
    static bool activeSoon(QWidget *w)
    {
        for (int i = 0; i < 50 && QApplication::activeWindow() != w; ++i)
            QCoreApplication::processEvents();
        return QApplication::activeWindow() == w;
    }

    std::unique_ptr<QWidget> main, opened;
    QLineEdit *list = nullptr, *other = nullptr, *text = nullptr;
    QAction *save = nullptr;
    int saves = 0;
};

// A control's F2 runs `save` (the editor saves on its key).
class SavingKey : public QObject {
public:
    explicit SavingKey(std::function<void()> save) : m_save(std::move(save)) {}
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress || static_cast<QKeyEvent *>(event)->key() != Qt::Key_F2)
            return false;
        ++saves;
        m_save();
        return true;
    }
    int saves = 0;

private:
    std::function<void()> m_save;
};

} // namespace

// Keys and a shortcut typed while the command opens a window (before and
// after it is shown, at the widget that still has the focus) all go, in
// order, to the new window's focused control once it is active; the shortcut
// of the window they arrived at never acts.
TEST_F(TypeAheadQueue, KeysTypedDuringACommandGoToTheWindowItOpened)
{
    {
        const TypeAhead::Command command;
        type("ab");
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_S, Qt::ControlModifier);
        TypeAhead::opened(opened.get());
        text->setFocus();
        opened->show();
        type("cd");
        settle(); // a yield of the command: the window may become active meanwhile
        type("ef");
        EXPECT_EQ(text->text(), QString());
    }
    ASSERT_TRUE(activeSoon(opened.get()));
    settle();
    type("gh");
    EXPECT_EQ(text->text(), QStringLiteral("abcdefgh"));
    EXPECT_EQ(list->text(), QString());
    EXPECT_EQ(saves, 0);
    EXPECT_FALSE(TypeAhead::holding());
}

// A command that opens nothing: the keys go back to the control focused in
// its window when it ends, in order, and the window's shortcuts act again.
TEST_F(TypeAheadQueue, KeysGoBackWhenTheCommandOpensNothing)
{
    {
        const TypeAhead::Command command;
        type("xy");
        other->setFocus(); // the command moved the focus (an area opened, its list took it)
        settle();
        type("z");
        EXPECT_EQ(other->text(), QString());
    }
    settle();
    EXPECT_EQ(other->text(), QStringLiteral("xyz"));
    EXPECT_EQ(list->text(), QString());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(saves, 1);
}

// The release of the key that gave the command (its press was handled before
// the queue began) stays where the desktop sent it; the keys after it go on.
// A key handed on that runs a command of its own (here: opens the window)
// holds the keys behind it for that window.
TEST_F(TypeAheadQueue, ReleasesFollowTheirPressesAndHandedOnKeysRunCommands)
{
    int releasesAtList = 0;
    class Releases : public QObject {
    public:
        int *n = nullptr;
        bool eventFilter(QObject *, QEvent *e) override
        {
            if (e->type() == QEvent::KeyRelease && static_cast<QKeyEvent *>(e)->key() == Qt::Key_F4)
                ++*n;
            return false;
        }
    } releases;
    releases.n = &releasesAtList;
    list->installEventFilter(&releases);
    // F4 at the list opens the window; so does F4 handed on from the queue.
    class Opener : public QObject {
    public:
        TypeAheadQueue *t = nullptr;
        QWidget *window = nullptr;
        QLineEdit *focus = nullptr;
        bool eventFilter(QObject *, QEvent *e) override
        {
            if (e->type() != QEvent::KeyPress || static_cast<QKeyEvent *>(e)->key() != Qt::Key_F4)
                return false;
            const TypeAhead::Command command;
            TypeAhead::opened(window);
            focus->setFocus();
            window->show();
            QCoreApplication::processEvents();
            return true;
        }
    } opener;
    opener.window = opened.get();
    opener.focus = text;
    list->installEventFilter(&opener);
    {
        const TypeAhead::Command command; // an area opening, say
        QTest::keyPress(QApplication::focusWidget(), Qt::Key_F4);
        QTest::keyRelease(QApplication::focusWidget(), Qt::Key_F4);
        type("ok");
    }
    ASSERT_TRUE(activeSoon(opened.get()));
    settle();
    EXPECT_EQ(text->text(), QStringLiteral("ok"));
    EXPECT_EQ(list->text(), QString());
    EXPECT_EQ(releasesAtList, 1);
    list->removeEventFilter(&opener);
    list->removeEventFilter(&releases);
}

namespace {

using testsupport::soon;

// Keys typed in the window the desktop made active: at its focus widget.
void typeInto(QWidget *window, const QList<int> &keys)
{
    QApplication::setActiveWindow(window);
    ASSERT_TRUE(soon([window] { return QApplication::activeWindow() == window; }));
    for (int k : keys) {
        QWidget *to = QApplication::activePopupWidget();
        if (!to)
            to = QApplication::focusWidget();
        ASSERT_NE(to, nullptr);
        if (k < 0x80)
            QTest::keyClick(to, char(k));
        else
            QTest::keyClick(to, Qt::Key(k));
    }
}

} // namespace

// A third window of the program, while a command runs from the main window
// (before and after it opened its own): keys typed there arrive there at
// once, in order, and never in the queue of the command; its shortcuts act
// there, the main window's Delete never. A popup menu opened with the mouse
// meanwhile gets its keys.
TEST_F(TypeAheadQueue, KeysTypedInAnotherWindowStayThere)
{
    QWidget third;
    auto *l = new QVBoxLayout(&third);
    auto *edit = new QLineEdit(&third);
    l->addWidget(edit);
    auto *del = new QAction(&third);
    del->setShortcut(QKeySequence(Qt::Key_F8));
    del->setShortcutContext(Qt::WindowShortcut);
    third.addAction(del);
    int deletes = 0;
    QObject::connect(del, &QAction::triggered, [&] { ++deletes; });
    int listDeletes = 0;
    auto *listDel = new QAction(main.get());
    listDel->setShortcut(QKeySequence(Qt::Key_Delete));
    main->addAction(listDel);
    QObject::connect(listDel, &QAction::triggered, [&] { ++listDeletes; });
    third.show();
    edit->setFocus();
    QMenu menu(main.get());
    int picked = 0;
    menu.addAction(QStringLiteral("one"));
    QObject::connect(menu.addAction(QStringLiteral("two")), &QAction::triggered, [&] { picked = 2; });
    for (const bool opens : {false, true}) {
        SCOPED_TRACE(opens ? "the command opened its window" : "the command opened nothing yet");
        edit->clear();
        text->clear();
        deletes = 0;
        picked = 0;
        QApplication::setActiveWindow(main.get());
        list->setFocus();
        ASSERT_TRUE(soon([this] { return QApplication::focusWidget() == list; }));
        {
            const TypeAhead::Command command; // an area opening, say
            type("ab");
            if (opens) {
                TypeAhead::opened(opened.get());
                text->setFocus();
                opened->show();
            }
            ASSERT_NO_FATAL_FAILURE(typeInto(&third, {'x', 'y', 'w', Qt::Key_Left, Qt::Key_Delete, Qt::Key_F8}));
            EXPECT_EQ(edit->text(), QStringLiteral("xy"));
            EXPECT_EQ(deletes, 1);
            // A popup menu opened with the mouse: Down, Down, Return pick its second entry.
            menu.popup(main->mapToGlobal(QPoint(10, 10)));
            ASSERT_TRUE(soon([&] { return QApplication::activePopupWidget() == &menu; }));
            for (int k : {Qt::Key_Down, Qt::Key_Down, Qt::Key_Return})
                QTest::keyClick(QApplication::activePopupWidget(), Qt::Key(k));
            EXPECT_EQ(picked, 2);
            EXPECT_TRUE(soon([&] { return !menu.isVisible(); }));
            ASSERT_NO_FATAL_FAILURE(typeInto(&third, {'z'}));
            EXPECT_EQ(edit->text(), QStringLiteral("xyz"));
        }
        if (opens) {
            QApplication::setActiveWindow(opened.get());
            ASSERT_TRUE(soon([this] { return text->text() == QStringLiteral("ab"); })) << text->text().toStdString();
        } else {
            QApplication::setActiveWindow(main.get());
            ASSERT_TRUE(soon([this] { return list->text() == QStringLiteral("ab"); })) << list->text().toStdString();
        }
        EXPECT_EQ(edit->text(), QStringLiteral("xyz"));
        EXPECT_EQ(listDeletes, 0);
        EXPECT_TRUE(soon([] { return !TypeAhead::holding(); }));
        opened->hide();
    }
}

// Typed fast along a menu bar (Left, then Down): the desktop sends a key to
// the menu it had open, which Qt has just closed for the next one; Qt gives
// it to the menu open now, and so does the program.
TEST_F(TypeAheadQueue, AKeyForAMenuClosedSinceGoesToTheOpenOne)
{
    QMenu left(main.get()), right(main.get());
    for (QMenu *m : {&left, &right}) {
        m->addAction(QStringLiteral("one"));
        m->addAction(QStringLiteral("two"));
    }
    right.popup(main->mapToGlobal(QPoint(40, 10)));
    ASSERT_TRUE(soon([&] { return QApplication::activePopupWidget() == &right; }));
    QWindow *closed = right.windowHandle();
    right.hide();
    left.popup(main->mapToGlobal(QPoint(10, 10)));
    ASSERT_TRUE(soon([&] { return QApplication::activePopupWidget() == &left; }));
    ASSERT_EQ(left.activeAction(), nullptr);
    QWindowSystemInterface::handleKeyEvent(closed, QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
    QWindowSystemInterface::handleKeyEvent(closed, QEvent::KeyRelease, Qt::Key_Down, Qt::NoModifier);
    EXPECT_TRUE(soon([&] { return left.activeAction() == left.actions().first(); }));
    EXPECT_TRUE(list->text().isEmpty());
    left.hide();
}

// A shortcut of the opened window typed during the command acts there once
// the key is handed on (the shortcut test Qt runs for a key the program sends).
TEST_F(TypeAheadQueue, HandedOnKeysRunTheShortcutsOfTheirWindow)
{
    auto *send = new QAction(opened.get());
    send->setShortcut(QKeySequence(Qt::Key_F2));
    send->setShortcutContext(Qt::WindowShortcut);
    opened->addAction(send);
    QString atSend;
    QObject::connect(send, &QAction::triggered, [&] { atSend = text->text(); });
    {
        const TypeAhead::Command command;
        type("ab");
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_F2);
        TypeAhead::opened(opened.get());
        text->setFocus();
        opened->show();
    }
    ASSERT_TRUE(soon([&] { return !atSend.isNull(); }));
    EXPECT_EQ(atSend, QStringLiteral("ab"));
    EXPECT_EQ(list->text(), QString());
}

// The window opened is not active yet when the command ends (the window
// manager turns to it a moment later): keys the desktop still sends to the
// window the command started from are the opened window's, after those typed
// before. Once the user turns from it to another window, that window's keys
// are its own.
TEST_F(TypeAheadQueue, KeysWaitForTheOpenedWindowAndFollowTheUsersTurn)
{
    {
        const TypeAhead::Command command;
        type("ab");
        TypeAhead::opened(opened.get());
        text->setFocus();
        opened->show();
    }
    ASSERT_EQ(QApplication::focusWidget(), list);
    type("cd");
    ASSERT_TRUE(activeSoon(opened.get()));
    ASSERT_TRUE(soon([this] { return text->text() == QStringLiteral("abcd"); })) << text->text().toStdString();
    EXPECT_EQ(list->text(), QString());
    EXPECT_FALSE(TypeAhead::holding());
    // During a command of the opened window the user turns back to the main window.
    {
        const TypeAhead::Command command;
        type("e");
        QApplication::setActiveWindow(main.get());
        ASSERT_TRUE(soon([this] { return QApplication::activeWindow() == main.get(); }));
        list->setFocus();
        type("gh");
        EXPECT_EQ(list->text(), QStringLiteral("gh"));
    }
    ASSERT_TRUE(soon([this] { return text->text() == QStringLiteral("abcde"); })) << text->text().toStdString();
    EXPECT_EQ(list->text(), QStringLiteral("gh"));
}

// A command that opens a modal choice, then, once it is answered, its own
// window: keys typed at once go to the choice, those after the key that
// closed it wait for the next window even where the desktop sends them in
// between (the main window), in order.
TEST_F(TypeAheadQueue, KeysAfterAChoiceWaitForTheNextWindow)
{
    QDialog choice(main.get());
    auto *c = new QVBoxLayout(&choice);
    auto *pick = new QLineEdit(&choice);
    c->addWidget(pick);
    QObject::connect(pick, &QLineEdit::returnPressed, &choice, &QDialog::accept);
    QString chosen;
    {
        const TypeAhead::Command command;
        type("p");
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        type("xy");
        {
            const TypeAhead::Command choose;
            TypeAhead::opened(&choice);
            TypeAhead::filled();
            pick->setFocus();
            choice.exec();
        }
        chosen = pick->text();
        // The desktop gives the focus back to the main window for a while.
        QApplication::setActiveWindow(main.get());
        list->setFocus();
        QCoreApplication::processEvents();
        type("z");
        TypeAhead::opened(opened.get());
        text->setFocus();
        opened->show();
    }
    ASSERT_TRUE(soon([this] { return text->text() == QStringLiteral("xyz"); })) << text->text().toStdString();
    EXPECT_EQ(chosen, QStringLiteral("p"));
    EXPECT_EQ(list->text(), QString());
}

// An input method gives back keys it has no use for through Qt's event queue
// and sends the text of a later key at once. The first key given back saves,
// and its box runs the event loop; the next one answers the box. A key typed
// after the text, while the save goes on, comes after that text.
TEST_F(TypeAheadQueue, TextAfterKeysGivenBackStaysBeforeKeysTypedDuringTheirBox)
{
    {
        const TypeAhead::Command started; // the program's first command (its start) brings the queue up
    }
    other->setFocus();
    settle();
    SavingKey saving([&] {
        const TypeAhead::Command command;
        QDialog box(main.get());
        auto *ok = new QPushButton(QStringLiteral("OK"), &box);
        ok->setDefault(true);
        QObject::connect(ok, &QPushButton::clicked, &box, &QDialog::accept);
        QTimer::singleShot(3000, &box, &QDialog::reject); // not answered: the test fails, it does not hang
        box.exec();
        QTest::keyClick(other, 'x');
    });
    other->installEventFilter(&saving);
    QWindow *window = main->windowHandle();
    for (const int key : {Qt::Key_F2, Qt::Key_Return}) {
        QWindowSystemInterface::handleKeyEvent(window, QEvent::KeyPress, key, Qt::NoModifier);
        QWindowSystemInterface::handleKeyEvent(window, QEvent::KeyRelease, key, Qt::NoModifier);
    }
    QInputMethodEvent text;
    text.setCommitString(QStringLiteral("п"));
    QCoreApplication::sendEvent(other, &text);
    ASSERT_TRUE(soon([&] { return other->text().size() == 2; }));
    EXPECT_EQ(other->text(), QStringLiteral("пx"));
    EXPECT_EQ(saving.saves, 1);
}
