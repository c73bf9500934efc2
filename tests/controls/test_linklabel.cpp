// The link label: reached by Tab, run by Enter, Space or a left click, and
// met by a screen reader as a link named by its text with a press action.
#include "LinkLabel.h"

#include <QAccessible>
#include <QApplication>
#include <QGroupBox>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTest>
#include <QVBoxLayout>
#include <functional>
#include <gtest/gtest.h>

namespace {

// A window with a text box before the link, the link in a titled frame, as
// the viewer's header holds its names.
struct Host {
    // The window comes first because members are built in this order and the ones below take it,
    // or the frame, as parent. It also owns them, so the raw pointers need no delete.
    QWidget window;
    QLineEdit *before = new QLineEdit(&window);
    QGroupBox *frame = new QGroupBox(QStringLiteral("Тема Письма"), &window);
    LinkLabel *link = new LinkLabel(QStringLiteral("2:5020/1.7"), frame);
    int runs = 0;
    Host()
    {
        auto *v = new QVBoxLayout(&window);
        v->addWidget(before);
        v->addWidget(frame);
        (new QVBoxLayout(frame))->addWidget(link);
        QObject::connect(link, &LinkLabel::activated, [this] { ++runs; });
        window.show();
        // focusWidget() answers for the active window, so without this step setFocus() would only
        // be remembered and the Tab key in the tests would have no widget to go to.
        QApplication::setActiveWindow(&window);
        before->setFocus();
    }
};

void mouse(LinkLabel *l, QEvent::Type type, Qt::MouseButton button, QPoint at)
{
    // The held buttons are the state after the event: a press includes its own button, a release
    // reports none. sendEvent() hands the event straight to the label with no hit test, so a point
    // outside it still arrives, as it does in a real drag.
    QMouseEvent e(type, at, l->mapToGlobal(at), button, type == QEvent::MouseButtonPress ? button : Qt::NoButton,
                  Qt::NoModifier);
    QApplication::sendEvent(l, &e);
}

} // namespace

TEST(LinkLabel, RunsByKeysAndLeftClickOnly)
{
    const struct {
        const char *what;
        std::function<void(LinkLabel *)> act;
        int runs;
    } cases[] = {
        {"Enter", [](LinkLabel *l) { QTest::keyClick(l, Qt::Key_Return); }, 1},
        {"keypad Enter", [](LinkLabel *l) { QTest::keyClick(l, Qt::Key_Enter, Qt::KeypadModifier); }, 1},
        {"Space", [](LinkLabel *l) { QTest::keyClick(l, Qt::Key_Space); }, 1},
        {"Ctrl+Enter belongs to the window", [](LinkLabel *l) { QTest::keyClick(l, Qt::Key_Return, Qt::ControlModifier); }, 0},
        {"a letter", [](LinkLabel *l) { QTest::keyClick(l, Qt::Key_A); }, 0},
        {"held Enter runs once",
         [](LinkLabel *l) {
             QTest::keyPress(l, Qt::Key_Return);
             // The last argument marks this as an auto-repeat. The first press already counts 1,
             // so if the repeat or the release ran the link too, the count would be 2 or more.
             QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"), true);
             QApplication::sendEvent(l, &repeat);
             QTest::keyRelease(l, Qt::Key_Return);
         },
         1},
        {"left click",
         [](LinkLabel *l) {
             mouse(l, QEvent::MouseButtonPress, Qt::LeftButton, QPoint(3, 3));
             mouse(l, QEvent::MouseButtonRelease, Qt::LeftButton, QPoint(3, 3));
         },
         1},
        {"left button let go outside",
         [](LinkLabel *l) {
             mouse(l, QEvent::MouseButtonPress, Qt::LeftButton, QPoint(3, 3));
             mouse(l, QEvent::MouseButtonRelease, Qt::LeftButton, QPoint(-20, 3));
         },
         0},
        {"right click",
         [](LinkLabel *l) {
             mouse(l, QEvent::MouseButtonPress, Qt::RightButton, QPoint(3, 3));
             mouse(l, QEvent::MouseButtonRelease, Qt::RightButton, QPoint(3, 3));
         },
         0},
        {"press action of the accessibility tree",
         [](LinkLabel *l) {
             QAccessible::queryAccessibleInterface(l)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
         },
         1},
        {"disabled",
         [](LinkLabel *l) {
             // Two ways in are tried on the disabled link, the accessible action and a direct
             // activate(), and neither may raise the count from 0.
             l->setEnabled(false);
             QAccessible::queryAccessibleInterface(l)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
             l->activate();
         },
         0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Host h;
        // Tab from the text box reaches the link.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        ASSERT_EQ(QApplication::focusWidget(), h.link);
        c.act(h.link);
        EXPECT_EQ(h.runs, c.runs);
    }
}

// A click leaves the focus where it was; the focused link shows it.
TEST(LinkLabel, ClickKeepsTheFocusAndFocusShows)
{
    Host h;
    mouse(h.link, QEvent::MouseButtonPress, Qt::LeftButton, QPoint(3, 3));
    mouse(h.link, QEvent::MouseButtonRelease, Qt::LeftButton, QPoint(3, 3));
    EXPECT_EQ(h.runs, 1);
    EXPECT_EQ(QApplication::focusWidget(), h.before);
    // Taken while the text box has the focus, so the image after Tab differs by the focus mark.
    // The test asks that some pixel changes, not which.
    const QImage unfocused = h.link->grab().toImage();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), h.link);
    EXPECT_NE(h.link->grab().toImage(), unfocused);
}

TEST(LinkLabel, ReadsAsALinkNamedByItsText)
{
    const struct {
        const char *what;
        QString text, accessible, name;
    } cases[] = {
        {"its text, not its frame's title", QStringLiteral("Кому: Petr"), QString(), QStringLiteral("Кому: Petr")},
        {"an accessible name first", QStringLiteral("vellora@example.org"), QStringLiteral("Почта"), QStringLiteral("Почта")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // The frame's title is set in Host, so a name borrowed from the surrounding group box
        // would read "Тема Письма" and fail both rows.
        Host h;
        h.link->setText(c.text);
        h.link->setAccessibleName(c.accessible);
        QAccessibleInterface *a = QAccessible::queryAccessibleInterface(h.link);
        // Both pointers are checked before use, as a null one would crash the run. The interface
        // belongs to Qt's cache and must not be deleted here.
        ASSERT_TRUE(a && a->actionInterface());
        EXPECT_EQ(a->role(), QAccessible::Link);
        EXPECT_EQ(a->text(QAccessible::Name), c.name);
        EXPECT_TRUE(a->state().focusable);
        // value(0) gives an empty string for an empty list, so a link with no actions fails the
        // comparison instead of reading past the end.
        EXPECT_EQ(a->actionInterface()->actionNames().value(0), QAccessibleActionInterface::pressAction());
    }
}
