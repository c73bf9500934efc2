// The accessibility marks: a tab strip named by a name of its own, whose tabs
// read and act as page tabs; a decoration a screen reader passes over.
#include "Decoration.h"
#include "TabListName.h"

#include <QAccessible>
#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QTabBar>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

// The strip keeps its own name whatever tab is current, and each tab reads
// its caption (without the mnemonic's '&'), its tip, whether it is the current
// one, and turns to itself by its press action.
TEST(TabListName, StripNamedByItsOwnNameAndTabsByTheirCaptions)
{
    QWidget window;
    auto *bar = new QTabBar(&window);
    bar->addTab(QStringLiteral("&Основные"));
    bar->addTab(QStringLiteral("Цвета && шрифты"));
    bar->addTab(QStringLiteral("Hot Keys"));
    bar->setTabToolTip(1, QStringLiteral("Настройка цветов"));
    bar->setTabEnabled(2, false);
    TabListName::set(bar, QStringLiteral("Настройки"));
    (new QVBoxLayout(&window))->addWidget(bar);
    window.show();
    QApplication::setActiveWindow(&window);
    bar->setFocus();

    QAccessibleInterface *list = QAccessible::queryAccessibleInterface(bar);
    ASSERT_TRUE(list);
    EXPECT_EQ(list->role(), QAccessible::PageTabList);
    ASSERT_EQ(list->childCount(), 3);
    const struct {
        QString name, tip;
    } tabs[] = {
        {QStringLiteral("Основные"), QString()},
        {QStringLiteral("Цвета & шрифты"), QStringLiteral("Настройка цветов")},
        {QStringLiteral("Hot Keys"), QString()},
    };
    for (int current : {0, 1}) {
        SCOPED_TRACE(current);
        if (current == 1) // by the keyboard, as a user turns the page
            QTest::keyClick(bar, Qt::Key_Right);
        ASSERT_EQ(bar->currentIndex(), current);
        EXPECT_EQ(list->text(QAccessible::Name), QStringLiteral("Настройки"));
        for (int i = 0; i < 3; ++i) {
            SCOPED_TRACE(i);
            QAccessibleInterface *tab = list->child(i);
            ASSERT_TRUE(tab);
            EXPECT_EQ(tab->role(), QAccessible::PageTab);
            EXPECT_EQ(tab->text(QAccessible::Name), tabs[i].name);
            EXPECT_EQ(tab->text(QAccessible::Description), tabs[i].tip);
            EXPECT_EQ(tab->state().selected, i == current);
            EXPECT_EQ(tab->state().focused, i == current);
            EXPECT_EQ(tab->state().disabled, i == 2);
            EXPECT_EQ(tab->parent(), list);
            EXPECT_EQ(list->indexOfChild(tab), i);
            EXPECT_EQ(list->childAt(tab->rect().center().x(), tab->rect().center().y()), tab);
        }
        EXPECT_EQ(list->focusChild(), list->child(current));
    }
    // The press action turns to its tab; a disabled tab stays where it is.
    list->child(0)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(bar->currentIndex(), 0);
    list->child(2)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(bar->currentIndex(), 0);
}

// A strip without the mark is left to Qt.
TEST(TabListName, UnmarkedStripIsQts)
{
    QTabBar bar;
    bar.addTab(QStringLiteral("One"));
    bar.addTab(QStringLiteral("Two"));
    bar.setCurrentIndex(1);
    QAccessibleInterface *a = QAccessible::queryAccessibleInterface(&bar);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->text(QAccessible::Name), QStringLiteral("Two"));
}

// A marked picture or line reads as not shown; a label beside it reads as ever.
TEST(Decoration, MarkedWidgetsAreNotShownToAScreenReader)
{
    QWidget window;
    auto *logo = new QLabel(&window);
    QPixmap picture(16, 16);
    picture.fill(Qt::blue);
    logo->setPixmap(picture);
    auto *line = new QFrame(&window);
    line->setFrameShape(QFrame::HLine);
    auto *text = new QLabel(QStringLiteral("Vellora 1.0"), &window);
    Decoration::mark(logo);
    Decoration::mark(line);
    auto *v = new QVBoxLayout(&window);
    v->addWidget(logo);
    v->addWidget(line);
    v->addWidget(text);
    window.show();
    const struct {
        const char *what;
        QWidget *w;
        bool shown;
        QAccessible::Role role;
    } cases[] = {
        {"picture", logo, false, QAccessible::Graphic},
        {"line", line, false, QAccessible::Separator},
        {"text", text, true, QAccessible::StaticText},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QAccessibleInterface *a = QAccessible::queryAccessibleInterface(c.w);
        ASSERT_TRUE(a);
        EXPECT_EQ(a->role(), c.role);
        EXPECT_EQ(!a->state().invisible, c.shown);
        EXPECT_FALSE(a->state().focusable);
    }
}
