// The address-book windows as a screen reader meets them: the import list's
// rows say they can be ticked and whether they are, and every object of each
// window is read by its name.
#include "AccessibleNames.h"
#include "OrcaFields.h"
#include "PerslistTest.h"
#include "ReaderLog.h"
#include "ScriptedUi.h"
#include "frmAdd.h"
#include "frmAddress.h"
#include "frmSelectImport.h"

#include <QAccessible>
#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QApplication>
#include <QCoreApplication>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>
#include <functional>
#include <gtest/gtest.h>

using namespace perslisttest;

namespace {

struct AccessibleWindows : ::testing::Test {
    void SetUp() override
    {
        book.setDBName(freshBookPath());
        ASSERT_TRUE(addContact(book, {"Друзья", "Иван Петров", "vanya", "2:5020/12", "+7 495 111", "сосед"}));
        ASSERT_TRUE(addContact(book, {"Друзья", "Anna", "", "2:5020/1234.56", "", ""}));
        ASSERT_TRUE(testsupport::writeFile(pointlist, QByteArrayLiteral("Boss,2:5020/1234\r\n"
                                                                        "Point,1,Home,Moscow,Ivan_Petrov,-,300\r\n"
                                                                        "Point,2,Work,Moscow,Anna_Sidorova,-,300\r\n"
                                                                        "Point,3,Dacha,Tver,Petr_Ivanov,-,300\r\n")));
    }
    void TearDown() override
    {
        frmAdd::modalHook = nullptr;
        frmSelectImport::yieldHook = nullptr;
        if (frmSelectImport::current())
            frmSelectImport::current()->close();
        if (frmAddress::current())
            frmAddress::current()->close();
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    frmSelectImport *openImport()
    {
        book.DisplayContacts();
        frmAddress *w = frmAddress::current();
        EXPECT_TRUE(w);
        if (!w)
            return nullptr;
        frmSelectImport::yieldHook = [] {};
        boxes.textAnswers = {pointlist};
        w->findChild<QAction *>(QStringLiteral("mnuImport"))->trigger();
        return frmSelectImport::current();
    }
    // Each row as its first cell reads: address, "checkable", "checked".
    static QStringList rows(QTreeWidget *list)
    {
        QStringList out;
        QAccessibleInterface *a = QAccessible::queryAccessibleInterface(list);
        const int columns = list->columnCount();
        for (int r = 0; a && r < list->topLevelItemCount(); ++r) {
            // The header's cells come first.
            QAccessibleInterface *cell = a->child((r + 1) * columns);
            if (!cell) {
                out << QStringLiteral("no cell");
                continue;
            }
            EXPECT_EQ(cell->role(), QAccessible::CheckBox);
            EXPECT_EQ(a->indexOfChild(cell), (r + 1) * columns);
            EXPECT_EQ(cell, a->tableInterface()->cellAt(r, 0));
            // The other cells of the row are plain items.
            EXPECT_EQ(a->child((r + 1) * columns + 1)->role(), QAccessible::TreeItem);
            out << cell->text(QAccessible::Name) + (cell->state().checkable ? QStringLiteral(" checkable") : QString())
                       + (cell->state().checked ? QStringLiteral(" checked") : QString());
        }
        return out;
    }
    clsAddress book;
    ui::ScriptedUi boxes;
    const QString pointlist = testsupport::scratchDir() + QStringLiteral("/tick.pnt");
};

} // namespace

// Each row of the import list reads as a check box (its first cell) with its
// state; Space on the row the arrows reached ticks it, and the reader hears
// the row reached and each tick or clearing.
TEST_F(AccessibleWindows, ImportRowsReadAsTickBoxes)
{
    if (!testsupport::ReaderLog::inSession())
        return;
    testsupport::ReaderLog reader;
    frmSelectImport *imp = openImport();
    ASSERT_TRUE(imp);
    QTreeWidget *list = imp->lvRecords;
    ASSERT_EQ(list->topLevelItemCount(), 3);
    QAccessibleInterface *a = QAccessible::queryAccessibleInterface(list);
    ASSERT_TRUE(a && a->role() == QAccessible::Tree);
    EXPECT_EQ(a->child(0)->role(), QAccessible::ColumnHeader);
    EXPECT_EQ(a->child(0)->text(QAccessible::Name), QStringLiteral("Address"));
    EXPECT_EQ(a->childCount(), 4 * list->columnCount());
    imp->activateWindow();
    QApplication::setActiveWindow(imp);
    list->setFocus();
    list->setCurrentItem(list->topLevelItem(0));
    EXPECT_EQ(rows(list), (QStringList{"2:5020/1234.1@FidoNet checkable", "2:5020/1234.2@FidoNet checkable",
                                       "2:5020/1234.3@FidoNet checkable"}));
    reader.take();
    // A reader reads each object as it is told of it, before the next key.
    QStringList heard;
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    heard << reader.take();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    heard << reader.take();
    EXPECT_EQ(list->topLevelItem(1)->checkState(0), Qt::Checked);
    EXPECT_EQ(rows(list), (QStringList{"2:5020/1234.1@FidoNet checkable", "2:5020/1234.2@FidoNet checkable checked",
                                       "2:5020/1234.3@FidoNet checkable"}));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    heard << reader.take();
    EXPECT_EQ(rows(list), (QStringList{"2:5020/1234.1@FidoNet checkable", "2:5020/1234.2@FidoNet checkable",
                                       "2:5020/1234.3@FidoNet checkable"}));
    EXPECT_EQ(heard, (QStringList{"focus 2:5020/1234.2@FidoNet (check box)",
                                              "2:5020/1234.2@FidoNet checked (check box)",
                                              "2:5020/1234.2@FidoNet unchecked (check box)"}));
}

// Every window of the address book as a screen reader walks it: each object
// it reads has a name, no tab list is named like one of its tabs.
TEST_F(AccessibleWindows, EveryWindowReadsEachObjectByName)
{
    const struct {
        const char *what;
        std::function<void(AccessibleWindows &, std::function<void(QWidget *)>)> open;
    } windows[] = {
        {"address book",
         [](AccessibleWindows &t, std::function<void(QWidget *)> check) {
             t.book.DisplayContacts();
             ASSERT_TRUE(frmAddress::current());
             check(frmAddress::current());
         }},
        {"contact",
         [](AccessibleWindows &t, std::function<void(QWidget *)> check) {
             bool seen = false;
             frmAdd::modalHook = [&](frmAdd &d) {
                 seen = true;
                 check(&d);
                 d.cmdCancel->click();
             };
             QString address = QStringLiteral("2:5020/7"), name = QStringLiteral("Gleb Orlov");
             t.book.DisplayAddContacts(address, name);
             EXPECT_TRUE(seen);
         }},
        {"pointlist import",
         [](AccessibleWindows &t, std::function<void(QWidget *)> check) {
             frmSelectImport *imp = t.openImport();
             ASSERT_TRUE(imp);
             check(imp);
         }},
    };
    for (const auto &w : windows) {
        SCOPED_TRACE(w.what);
        w.open(*this, [](QWidget *window) {
            QApplication::processEvents();
            EXPECT_TRUE(testsupport::announcedAsWindow(window));
            EXPECT_EQ(testsupport::unreadReport(window), "");
        });
        TearDown();
    }
}

// Under Orca itself, by keys alone, in a new contact opened with an address
// and a name: each field, the filled ones and the empty ones, is heard by its
// label once on its first arrival by Tab, and in a fresh dialog by Shift+Tab.
// A line edit selects its text as Tab brings the focus; told before the
// focus, that had Orca go there in silence and take the focus for old news.
TEST_F(AccessibleWindows, OrcaHearsEachContactFieldOnItsFirstArrival)
{
    if (!testsupport::ReaderLog::inOrcaSession())
        return;
    for (const bool backwards : {false, true}) {
        SCOPED_TRACE(backwards ? "Shift+Tab" : "Tab");
        int opened = 0;
        frmAdd::modalHook = [&](frmAdd &d) {
            ++opened;
            const QList<testsupport::OrcaField> fields = {
                {d.txtName, QStringLiteral("Имя")},      {d.txtLast, QStringLiteral("Фамилия")},
                {d.txtMiddle, QStringLiteral("Отчество")}, {d.cboGroup, QStringLiteral("Группа")},
                {d.txtPhone, QStringLiteral("Телефон")}, {d.txtNick, QStringLiteral("Никнейм")},
                {d.txtAddress, QStringLiteral("Адрес")}, {d.txtComent, QStringLiteral("Кометнарии")},
            };
            d.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
            ASSERT_TRUE(testsupport::desktop::activate(d.winId()));
            ASSERT_TRUE(testsupport::soon([&] { return QApplication::activeWindow() == &d; }, 10000));
            testsupport::expectEachFieldHeardOnce(fields, backwards);
            d.cmdCancel->click();
        };
        QString address = QStringLiteral("2:5020/12"), name = QStringLiteral("Иван Сергеевич Петров");
        book.DisplayAddContacts(address, name);
        EXPECT_EQ(opened, 1);
    }
}
