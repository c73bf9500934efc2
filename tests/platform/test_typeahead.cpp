// The type-ahead queue on plain windows: keys typed while a command runs wait,
// whatever widget the desktop sends them to, and go in order to the window the
// command opened once it is shown and active, or back to the focused control
// when it opened nothing; the shortcuts of the window they arrived at stay quiet.
#include "TypeAhead.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>
#include <gtest/gtest.h>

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
