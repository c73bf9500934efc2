// The address-book windows: name split and join, which row is selected, the
// request handed to the host's editor, the contact dialog's rules, delete,
// and the pointlist import window.
#include "AccessibleNames.h"
#include "AddrDb.h"
#include "ContactName.h"
#include "PasteChecks.h"
#include "PerslistTest.h"
#include "ScriptedUi.h"
#include "SpecialFiles.h"
#include "frmAdd.h"
#include "frmAddress.h"
#include "frmSelectImport.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QKeySequence>
#include <QStyle>
#include <QStyleOptionToolButton>
#include <QCoreApplication>
#include <QTest>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QComboBox>
#include <QTreeWidget>
#include <gtest/gtest.h>
#include <optional>

using namespace perslisttest;

namespace {

// The host's editor window as the address book sees it.
class EditorStandIn : public QObject {
    Q_OBJECT
public:
    QList<QStringList> requests;
    // Q_INVOKABLE makes the method callable by name through the meta-object, so the address book
    // needs no type of the host's. The name and the QStringList parameter are part of that
    // contract: an editor object without such a member leads to error 438 in the send test.
    Q_INVOKABLE void ShowFromPerslist(QStringList &MailParam) { requests << MailParam; }
};

// Carries out pending deleteLater() calls now. processEvents() leaves them alone when no event
// loop is running, as here, so they are sent by type; without this, current() could still give a
// window that has been closed.
void flushDeletes()
{
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The windows are reached through a static current(), and the hooks are static too, so both
// outlive a test unless TearDown() clears them. GoogleTest runs TearDown() before the fixture's
// members are destroyed, so book still exists while its windows close.
struct Windows : ::testing::Test {
    void SetUp() override { book.setDBName(freshBookPath()); }
    void TearDown() override
    {
        // The hooks often hold references to locals of the test that set them; left in place, the
        // next dialog would call into a stack frame that is gone.
        frmAdd::modalHook = nullptr;
        frmSelectImport::yieldHook = nullptr;
        if (frmAddress::current())
            frmAddress::current()->close();
        if (frmSelectImport::current())
            frmSelectImport::current()->close();
        flushDeletes();
    }
    // Here the three share one group, unlike the contacts of the store tests, so a group tree that
    // listed names without merging them would show three nodes instead of one.
    void addThree()
    {
        ASSERT_TRUE(addContact(book, {"Друзья", "Иван Петров", "vanya", "2:5020/12", "+7 495 111", "сосед"}));
        ASSERT_TRUE(addContact(book, {"Друзья", "Petr Sidorov", "", "2:5020/1", "", ""}));
        ASSERT_TRUE(addContact(book, {"Друзья", "Anna", "ann", "2:5020/1234.56", "123", "коллега"}));
    }
    // address and name come by value, so the call gets modifiable copies and the tests can pass
    // temporaries. A second show() fills the open window again instead of opening another, so a
    // pointer from the first call stays usable.
    frmAddress *show(QString address = QString(), QString name = QString())
    {
        book.DisplayContacts(address, name);
        return frmAddress::current();
    }
    static QStringList column(QTreeWidget *list, int col)
    {
        QStringList out;
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            out << list->topLevelItem(i)->text(col);
        return out;
    }
    static QString selectedName(frmAddress *w)
    {
        const auto sel = w->ListContacts->selectedItems();
        return sel.isEmpty() ? QString() : sel.first()->text(0);
    }
    clsAddress book;
    ui::ScriptedUi boxes;
};

// A key as the keyboard sends it: to the open menu, else to the focused widget.
void press(int key, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    // An open menu gets the key before the focused widget does. The receiver is looked up at each
    // call, because the key before may have opened a menu, moved the focus or closed a window.
    QWidget *to = QApplication::activePopupWidget();
    if (!to)
        to = QApplication::focusWidget();
    if (!to)
        to = QApplication::activeWindow();
    ASSERT_NE(to, nullptr);
    QTest::keyClick(to, Qt::Key(key), mods);
}

void typeText(const QString &text)
{
    for (QChar c : text) {
        QWidget *to = QApplication::focusWidget();
        ASSERT_NE(to, nullptr);
        // Qt's key codes for Latin letters are those of the upper case, so 'b' goes out as Key_B
        // with "b" as its text; the widget inserts the text, not the code.
        QTest::sendKeyEvent(QTest::Click, to, Qt::Key(c.toUpper().unicode()), QString(c), Qt::NoModifier);
    }
}

// activateWindow() is a request to the window system and may take effect late, so Qt's own active
// window is set as well and then waited for. Key tests depend on it, since the focus widget
// belongs to the active window. A failure ends this helper alone; a caller that must stop too
// wraps the call in ASSERT_NO_FATAL_FAILURE.
void activate(QWidget *window)
{
    window->activateWindow();
    QApplication::setActiveWindow(window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
}

// What has the focus: a toolbar button by its command's name, else the control's name.
QString focusName()
{
    QWidget *f = QApplication::focusWidget();
    // Qt makes the toolbar's buttons from its actions, so the name that tells the buttons apart is
    // that of the action behind each.
    if (auto *b = qobject_cast<QToolButton *>(f); b && b->defaultAction())
        return b->defaultAction()->objectName();
    return f ? f->objectName() : QString();
}

// While the next menu is open, `step` runs on it; the watch goes with `scope`.
void whileMenuOpen(QObject *scope, std::function<void(QMenu *)> step)
{
    // Opening a button's menu with the mouse does not return until the menu closes, so the step
    // has to run from inside the menu's own event loop. The timer fires there: until a QMenu is
    // the active popup, it does nothing and tries again.
    auto *poll = new QTimer(scope);
    QObject::connect(poll, &QTimer::timeout, [poll, step] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (!menu)
            return;
        // Stopped before the step runs: the step may process events, and the watch must not start
        // it a second time.
        poll->stop();
        step(menu);
        // A menu left open would keep the mouse press from returning and the test from ending, so
        // it is closed and counted as a failure.
        if (menu->isVisible()) {
            ADD_FAILURE() << "menu still open: " << menu->objectName().toStdString();
            menu->close();
        }
    });
    poll->start(0);
}

} // namespace

// Words are split at runs of blanks. One word is the first name, two are first and last, three
// fill the three parts, and a fourth is dropped: "Иван Сергеевич Петров Младший" loses "Младший".
// join() puts a blank behind the first name even when nothing follows, so "Anna" becomes "Anna "
// and an empty name becomes " ".
TEST(ContactNames, SplitAndJoin)
{
    const struct { const char *name, *first, *middle, *last, *joined; } cases[] = {
        {"Иван", "Иван", "", "", "Иван "},
        {"Иван Петров", "Иван", "", "Петров", "Иван Петров"},
        {"Иван Сергеевич Петров", "Иван", "Сергеевич", "Петров", "Иван Сергеевич Петров"},
        {"Иван Сергеевич Петров Младший", "Иван", "Сергеевич", "Петров", "Иван Сергеевич Петров"},
        {"  Anna  ", "Anna", "", "", "Anna "},
        {"Ivan  Petrov", "Ivan", "", "Petrov", "Ivan Petrov"},
        {"", "", "", "", " "},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const ContactName::Parts p = ContactName::split(QString::fromUtf8(c.name));
        EXPECT_EQ(p, (ContactName::Parts{QString::fromUtf8(c.first), QString::fromUtf8(c.middle), QString::fromUtf8(c.last)}));
        EXPECT_EQ(ContactName::join(p), QString::fromUtf8(c.joined));
    }
}

// A row matches if its address or its name equals the one given, without regard to case, and the
// last match wins. For "2:5020/1" with "Иван Петров", row 0 fits by name and row 1 by address, so
// the answer is 1. Rows count from 0, record numbers from 1; -1 means no match.
TEST(ContactRows, WhichRowIsSelected)
{
    const QList<ContactRow> rows = {
        {1, QStringLiteral("Иван Петров"), QStringLiteral("2:5020/12@FidoNet"), {}, {}, {}},
        {2, QStringLiteral("Anna"), QStringLiteral("2:5020/1"), {}, {}, {}},
        {3, QStringLiteral("anna"), QStringLiteral("2:5020/3"), {}, {}, {}},
        {4, QStringLiteral("No address"), QString(), {}, {}, {}},
    };
    const struct { const char *what, *address, *name; int row; } cases[] = {
        {"address in other case", "2:5020/12@FIDONET", "x", 0},
        {"name, last of several", "x", "ANNA", 2},
        {"an empty address selects the last row without one", "", "ANNA", 3},
        {"either one, last row wins", "2:5020/1", "Иван Петров", 1},
        {"trimmed", " 2:5020/3 ", "nobody", 2},
        {"nothing matches", "9:9/9", "nobody", -1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(MatchingRow(rows, QString::fromUtf8(c.address), QString::fromUtf8(c.name)), c.row);
    }
}

// The window lists live contacts in record order and merges their groups. Four contacts are stored
// and number 2 is deleted, which leaves three rows; two of these share a group and one has none,
// so the tree gets a single node under its root.
TEST_F(Windows, DisplayContactsFillsTreeAndList)
{
    addThree();
    ASSERT_TRUE(addContact(book, {"", "Без группы", "", "2:5020/5", "", ""}));
    qint32 two = 2;
    ASSERT_TRUE(book.DeleteContactByNum(two));
    frmAddress *w = show(QStringLiteral("2:5020/1234.56"));
    ASSERT_TRUE(w);
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Address Book"));
    ASSERT_EQ(w->TreeGroups->topLevelItemCount(), 1);
    QTreeWidgetItem *root = w->TreeGroups->topLevelItem(0);
    EXPECT_EQ(root->text(0), QStringLiteral("Main Contacts"));
    ASSERT_EQ(root->childCount(), 1) << "one node per group of the live contacts";
    EXPECT_EQ(root->child(0)->text(0), QStringLiteral("Друзья"));
    EXPECT_EQ(column(w->ListContacts, 0), (QStringList{QStringLiteral("Иван Петров"), QStringLiteral("Anna"), QStringLiteral("Без группы")}));
    EXPECT_EQ(column(w->ListContacts, 3), (QStringList{QStringLiteral("сосед"), QStringLiteral("коллега"), QString()}));
    // Anna stands in row 1 but is record 3, since the deleted contact keeps its number. A command
    // must go by this tag, not by the row's place in the list.
    EXPECT_EQ(w->ListContacts->topLevelItem(1)->data(0, Qt::UserRole).toInt(), 3) << "the tag is the record number";
    EXPECT_EQ(w->ListContacts->topLevelItem(0)->toolTip(0), QStringLiteral("сосед"));
    EXPECT_EQ(selectedName(w), QStringLiteral("Anna"));
    // The window keeps a pointer to the book it shows and does not own it: here the book is a
    // member of the fixture.
    EXPECT_EQ(w->MeCls, &book);

    // Filled again, not added to.
    show(QString(), QStringLiteral("иван петров"));
    EXPECT_EQ(w->TreeGroups->topLevelItemCount(), 1);
    EXPECT_EQ(w->ListContacts->topLevelItemCount(), 3);
    EXPECT_EQ(selectedName(w), QStringLiteral("Иван Петров"));
    EXPECT_TRUE(boxes.shown.isEmpty());
}

// An empty book still opens a window, with the root node but no rows. The commands then end
// without a word: no editor is set in this test, yet sending shows no box, whereas with a row
// selected the missing editor is error 91.
TEST_F(Windows, AnEmptyBookShowsTheRootOnly)
{
    frmAddress *w = show();
    ASSERT_TRUE(w);
    EXPECT_EQ(w->TreeGroups->topLevelItemCount(), 1);
    EXPECT_EQ(w->ListContacts->topLevelItemCount(), 0);
    // Commands on an empty list do nothing.
    for (int button = 2; button <= 3; ++button)
        w->Toolbar_ButtonClick(button);
    w->SendToContact(frmAddress::NetMail);
    EXPECT_TRUE(boxes.shown.isEmpty());
}

// The request is a list of three texts in fixed order: name, address and kind. The kind comes from
// the command: SendToContact(NetMail) sends "NetMail" and toolbar button 5 sends "EchoMail". The
// contact is the selected row, which show() picked by Petr's address.
TEST_F(Windows, SendHandsTheEditorNameAddressAndKind)
{
    addThree();
    EditorStandIn editor;
    book.setEditorForm(&editor);
    frmAddress *w = show(QStringLiteral("2:5020/1"));
    w->SendToContact(frmAddress::NetMail);
    w->Toolbar_ButtonClick(5);
    ASSERT_EQ(editor.requests.size(), 2);
    EXPECT_EQ(editor.requests[0], (QStringList{QStringLiteral("Petr Sidorov"), QStringLiteral("2:5020/1"), QStringLiteral("NetMail")}));
    EXPECT_EQ(editor.requests[1], (QStringList{QStringLiteral("Petr Sidorov"), QStringLiteral("2:5020/1"), QStringLiteral("EchoMail")}));
    EXPECT_TRUE(boxes.shown.isEmpty());

    // An editor that cannot take the request, or none at all: a box, nothing else.
    QObject plain;
    // A QObject without ShowFromPerslist gives 438, no object at all gives 91. The check reads the
    // number before the line break and leaves the wording open.
    const struct { const char *what; QObject *editor; qint32 number; } cases[] = {
        {"no such member", &plain, 438},
        {"no editor", nullptr, 91},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        book.setEditorForm(c.editor);
        boxes.clear();
        w->SendToContact(frmAddress::EchoMail);
        ASSERT_EQ(boxes.boxes().size(), 1);
        EXPECT_EQ(boxes.boxes()[0].title, QStringLiteral("Perslist::SendToContact"));
        EXPECT_TRUE(boxes.boxes()[0].prompt.startsWith(QString::number(c.number) + QStringLiteral("\r\n")));
    }
}

// A list with rows but none selected is different from an empty one: here the commands show error
// 91 under their own names and go no further. The test then takes away the file and at last the
// book itself, and the window must answer with a box in both cases.
TEST_F(Windows, NoSelectedRowIsABoxNotACrash)
{
    addThree();
    EditorStandIn editor;
    book.setEditorForm(&editor);
    frmAddress *w = show();
    // clearSelection() leaves the current item as it is, so the commands have to ask for the
    // selected row and not for the current one.
    w->ListContacts->clearSelection();
    const struct { const char *member; std::function<void()> run; } cases[] = {
        {"ShowContactProperties", [&] { w->Toolbar_ButtonClick(2); }},
        {"DeleteContact", [&] { w->Toolbar_ButtonClick(3); }},
        {"SendToContact", [&] { w->Toolbar_ButtonClick(5); }},
    };
    frmAdd::modalHook = [](frmAdd &) { ADD_FAILURE() << "no dialog without a row"; };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.member);
        boxes.clear();
        c.run();
        ASSERT_EQ(boxes.boxes().size(), 1);
        EXPECT_EQ(boxes.boxes()[0].title, QStringLiteral("Perslist::") + QString::fromLatin1(c.member));
        EXPECT_TRUE(boxes.boxes()[0].prompt.startsWith(QStringLiteral("91\r\n")));
    }
    EXPECT_TRUE(editor.requests.isEmpty());
    // The book's file gone from under the window.
    w->ListContacts->setCurrentItem(w->ListContacts->topLevelItem(0));
    // The bytes are kept to put the file back for the last part. With the file gone, Properties
    // and Delete report 53 although the row is still shown and selected.
    const QByteArray file = testsupport::readFile(book.DBName());
    QFile::remove(book.DBName());
    for (int button : {2, 3}) {
        SCOPED_TRACE(button);
        boxes.clear();
        w->Toolbar_ButtonClick(button);
        ASSERT_EQ(boxes.boxes().size(), 1);
        EXPECT_TRUE(boxes.boxes()[0].prompt.startsWith(QStringLiteral("53\r\n")));
    }
    testsupport::writeFile(book.DBName(), file);
    // A book released by the host leaves the window working, with a box.
    auto gone = std::make_unique<clsAddress>();
    // A second book on the same file takes over the open window, so that it can be destroyed while
    // the window is up; the fixture's own book has to live to the end of the test.
    gone->setDBName(book.DBName());
    QString none;
    gone->DisplayContacts(none);
    gone.reset();
    boxes.clear();
    // No flushDeletes() comes between the release of the book and this click, so w still exists,
    // with no book behind it. The command must notice that and show 91 rather than use the old
    // pointer.
    w->Toolbar_ButtonClick(2);
    ASSERT_EQ(boxes.boxes().size(), 1);
    EXPECT_TRUE(boxes.boxes()[0].prompt.startsWith(QStringLiteral("91\r\n")));
}

// The confirmation "Контакт Удален." may appear only if the mark reached the file. The answer No
// asks one question and stops; in the damaged book the error takes the place of the confirmation.
// The cases run on one file, and the one that deletes comes last so that contact 2 is still there
// for the others.
TEST_F(Windows, DeleteAsksAndConfirmsOnlyWhatWasWritten)
{
    addThree();
    frmAddress *w = show(QStringLiteral("2:5020/1"));
    const struct { const char *what; int answer; bool corrupt; QStringList prompts; bool deleted; } cases[] = {
        {"No keeps it", ui::vbNo, false, {QStringLiteral("Удалить выбранный контакт")}, false},
        {"damaged book: no confirmation", ui::vbYes, true,
         {QStringLiteral("Удалить выбранный контакт"), QStringLiteral("805\r\nCorrupted AdressBook Signature")}, false},
        {"Yes deletes", ui::vbYes, false, {QStringLiteral("Удалить выбранный контакт"), QStringLiteral("Контакт Удален.")}, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const QByteArray good = testsupport::readFile(book.DBName());
        if (c.corrupt) {
            QByteArray bad = good;
            // Byte 20 lies inside the signature digest, which takes up bytes 18 to 49, so the
            // header fails its check while count and records stay as they are.
            bad[20] = bad[20] == '0' ? '1' : '0';
            testsupport::writeFile(book.DBName(), bad);
        }
        boxes.clear();
        boxes.msgBoxAnswers = {c.answer};
        w->Toolbar_ButtonClick(3);
        QStringList prompts;
        for (const auto &b : boxes.boxes())
            prompts << b.prompt;
        EXPECT_EQ(prompts, c.prompts);
        EXPECT_EQ(boxes.boxes()[0].buttonSet(), ui::vbYesNo);
        EXPECT_EQ(boxes.boxes()[0].icon(), ui::vbQuestion);
        // Put back first, because GetRecordByNum() below would refuse the damaged book.
        if (c.corrupt)
            testsupport::writeFile(book.DBName(), good);
        qint32 two = 2;
        ASSERT_TRUE(book.GetRecordByNum(two));
        EXPECT_EQ(book.dID() == QLatin1String("-1"), c.deleted);
    }
    EXPECT_EQ(column(w->ListContacts, 0), (QStringList{QStringLiteral("Иван Петров"), QStringLiteral("Anna")}))
        << "the deleted contact leaves the list";
    EXPECT_EQ(selectedName(w), QStringLiteral("Anna")) << "the row behind it is selected";
}

// New, Delete and Import fill the window again; the selection follows the change.
TEST_F(Windows, TheListShowsWhatTheBookHolds)
{
    addThree();
    frmAddress *w = show(QStringLiteral("2:5020/1"));
    ASSERT_TRUE(w);
    // This installs the hook and no more; the dialog opens later, by the toolbar or the host. The
    // hook stays until it is replaced, and copying the three pointers is enough because they point
    // at string literals, which live as long as the program.
    const auto addThroughDialog = [&](const char *name, const char *address, const char *group) {
        frmAdd::modalHook = [=](frmAdd &d) {
            d.txtName->setText(QString::fromUtf8(name));
            d.txtAddress->setText(QString::fromUtf8(address));
            d.cboGroup->setEditText(QString::fromUtf8(group));
            d.cmdOk->click();
        };
    };
    const auto groups = [&] {
        QStringList out;
        QTreeWidgetItem *root = w->TreeGroups->topLevelItem(0);
        for (int i = 0; root && i < root->childCount(); ++i)
            out << root->child(i)->text(0);
        return out;
    };

    // New from the toolbar: the contact is listed and selected, its group in the tree.
    addThroughDialog("Boris", "2:5020/8", "Работа");
    w->Toolbar_ButtonClick(1);
    EXPECT_EQ(column(w->ListContacts, 0),
              (QStringList{QStringLiteral("Иван Петров"), QStringLiteral("Petr Sidorov"), QStringLiteral("Anna"), QStringLiteral("Boris")}));
    EXPECT_EQ(selectedName(w), QStringLiteral("Boris"));
    EXPECT_EQ(groups().last(), QStringLiteral("Работа"));
    EXPECT_EQ(w->TreeGroups->topLevelItemCount(), 1) << "filled again, not added to";

    // A cancelled dialog changes nothing; the host's DisplayAddContacts adds like New.
    frmAdd::modalHook = [](frmAdd &d) { d.cmdCancel->click(); };
    w->Toolbar_ButtonClick(1);
    EXPECT_EQ(w->ListContacts->topLevelItemCount(), 4);
    addThroughDialog("Vera", "2:5020/9", "");
    QString address = QStringLiteral("2:5020/9"), name = QStringLiteral("Vera");
    book.DisplayAddContacts(address, name);
    ASSERT_EQ(w->ListContacts->topLevelItemCount(), 5);
    EXPECT_EQ(selectedName(w), QStringLiteral("Vera"));

    // Delete: the row goes, the next one is selected.
    w->ListContacts->setCurrentItem(w->ListContacts->topLevelItem(1));
    boxes.msgBoxAnswers = {ui::vbYes};
    w->Toolbar_ButtonClick(3);
    EXPECT_EQ(w->ListContacts->topLevelItemCount(), 4);
    EXPECT_FALSE(column(w->ListContacts, 0).contains(QStringLiteral("Petr Sidorov")));
    EXPECT_EQ(selectedName(w), QStringLiteral("Anna"));

    // Import: the points appear, the selection stays.
    const QString list = testsupport::scratchDir() + QStringLiteral("/refill.pnt");
    // The Boss line gives the node and the Point line below it the number: 1 under 2:5020/1234
    // becomes "2:5020/1234.1@FidoNet".
    ASSERT_TRUE(testsupport::writeFile(list, QByteArrayLiteral("Boss,2:5020/1234\r\nPoint,1,Home,Moscow,Ivan_Petrov,-,300\r\n")));
    frmSelectImport::yieldHook = [] {};
    boxes.textAnswers = {list};
    w->findChild<QAction *>(QStringLiteral("mnuImport"))->trigger();
    frmSelectImport *imp = frmSelectImport::current();
    ASSERT_TRUE(imp);
    imp->lvRecords->topLevelItem(0)->setCheckState(0, Qt::Checked);
    imp->cmdOk->click();
    flushDeletes();
    ASSERT_EQ(w->ListContacts->topLevelItemCount(), 5);
    EXPECT_EQ(column(w->ListContacts, 1).last(), QStringLiteral("2:5020/1234.1@FidoNet"));
    EXPECT_EQ(selectedName(w), QStringLiteral("Anna"));
    EXPECT_EQ(groups().last(), QStringLiteral("Import"));

    // A dialog adding to another book leaves this window alone.
    clsAddress other;
    other.setDBName(freshBookPath());
    addThroughDialog("Gleb", "2:5020/10", "");
    other.DisplayAddContacts();
    EXPECT_EQ(other.RecordsCount(), 1);
    EXPECT_EQ(w->ListContacts->topLevelItemCount(), 5);
}

// "undef" marks an omitted argument of the search; the windows show no such text.
TEST_F(Windows, TheSearchMarkIsNoText)
{
    addThree();
    QString seen;
    frmAdd::modalHook = [&](frmAdd &d) {
        // Both boxes are read into one text, parted by a bar, so an "undef" in either would show:
        // the address is expected empty and the name whole.
        seen = d.txtAddress->text() + QLatin1Char('|') + d.txtName->text();
        // Clicked with the address empty, so Ok must refuse; had the mark been put into the box,
        // it would have passed the check for emptiness and been stored as an address.
        d.cmdOk->click();
    };
    QString undef = QStringLiteral("undef"), name = QStringLiteral("Petr");
    book.DisplayAddContacts(undef, name);
    EXPECT_EQ(seen, QStringLiteral("|Petr"));
    ASSERT_EQ(boxes.boxes().size(), 1) << "Ok asks for the address instead of storing \"undef\"";
    EXPECT_EQ(boxes.boxes()[0].prompt, QStringLiteral("Поле \"Адрес\" должно быть не пустое!"));
    EXPECT_EQ(book.RecordsCount(), 3);
}

// A boss line with text behind its address gives point addresses longer than
// the book's field: listed, they would be stored cut, all alike, on every import.
TEST_F(Windows, ImportRefusesAddressesTheBookCannotHold)
{
    // Under the first boss a point's address starts with "2:5020/1234,Moscow Central Station", 34
    // characters before the point number is added, so its three points exceed the field's 32. Cut,
    // they would lose just the number that tells them apart. The point under 2:5020/99 is the one
    // that may be listed.
    const QString list = testsupport::scratchDir() + QStringLiteral("/long.pnt");
    ASSERT_TRUE(testsupport::writeFile(list, QByteArrayLiteral("Boss,2:5020/1234,Moscow Central Station\r\n"
                                                               "Point,1,A,Moscow,Op_1,-\r\nPoint,2,B,Moscow,Op_2,-\r\n"
                                                               "Point,3,C,Moscow,Op_3,-\r\n"
                                                               "Boss,2:5020/99\r\nPoint,4,D,Moscow,Op_4,-\r\n")));
    frmAddress *w = show();
    frmSelectImport::yieldHook = [] {};
    // The second run imports the same list into the same book. The box about the refused points
    // appears again when the list opens, while the stored point is recognised and the count stays
    // 1.
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        boxes.clear();
        boxes.textAnswers = {list};
        w->findChild<QAction *>(QStringLiteral("mnuImport"))->trigger();
        frmSelectImport *imp = frmSelectImport::current();
        ASSERT_TRUE(imp);
        EXPECT_EQ(column(imp->lvRecords, 0), QStringList{QStringLiteral("2:5020/99.4@FidoNet")});
        ASSERT_EQ(boxes.boxes().size(), 1);
        EXPECT_EQ(boxes.boxes()[0].prompt,
                  QStringLiteral("Точек с неверным адресом или адресом длиннее 32 символов: 3. Они не будут импортированы."));
        EXPECT_EQ(boxes.boxes()[0].title, QStringLiteral("Perslist"));
        imp->lvRecords->topLevelItem(0)->setCheckState(0, Qt::Checked);
        imp->cmdOk->click();
        flushDeletes();
        EXPECT_EQ(book.RecordsCount(), 1) << "the point is stored once";
    }
    EXPECT_EQ(column(w->ListContacts, 1), QStringList{QStringLiteral("2:5020/99.4@FidoNet")});
}

// The program releases its book as it ends: the book's windows go with it,
// so no key typed there meanwhile acts on a book that is gone.
TEST_F(Windows, TheBooksWindowsGoWithTheBook)
{
    const QString list = testsupport::scratchDir() + QStringLiteral("/gone.pnt");
    ASSERT_TRUE(testsupport::writeFile(list, QByteArrayLiteral("Boss,2:5020/99\r\nPoint,4,D,Moscow,Op_4,-\r\n")));
    // On the heap, so that the test can destroy the book while its windows are open; the fixture's
    // book lives too long for that.
    auto released = std::make_unique<clsAddress>();
    released->setDBName(freshBookPath());
    QString address, name;
    released->DisplayContacts(address, name);
    frmAddress *w = frmAddress::current();
    ASSERT_TRUE(w);
    frmSelectImport::yieldHook = [] {};
    boxes.textAnswers = {list};
    w->findChild<QAction *>(QStringLiteral("mnuImport"))->trigger();
    ASSERT_TRUE(frmSelectImport::current());
    boxes.clear();
    // The release alone must take down both windows: the test closes neither of them, and
    // flushDeletes() just lets pending events and deletions run. The check for boxes shows that
    // the user sees no error on the way.
    released.reset();
    flushDeletes();
    EXPECT_FALSE(frmAddress::current());
    EXPECT_FALSE(frmSelectImport::current());
    EXPECT_TRUE(boxes.shown.isEmpty());
}

// Four words come in and three are stored, as the split drops the fourth, and the address loses
// its outer blanks before it is shown. The comment's line break changes on the way: the text box
// takes "\n", the book holds "\r\n". The counter opened proves that the checks inside the hook
// ran.
TEST_F(Windows, DisplayAddContactsSplitsTheNameAndOkAdds)
{
    int opened = 0;
    // The hook runs in place of the dialog's modal loop and gets the dialog already filled. When
    // it returns, the caller goes on as if the user had finished, so the hook must click a button
    // itself to have something stored.
    frmAdd::modalHook = [&](frmAdd &d) {
        ++opened;
        EXPECT_EQ(d.windowTitle(), QStringLiteral("Свойства Контакта"));
        EXPECT_EQ(d.txtName->text(), QStringLiteral("Иван"));
        EXPECT_EQ(d.txtMiddle->text(), QStringLiteral("Сергеевич"));
        EXPECT_EQ(d.txtLast->text(), QStringLiteral("Петров"));
        EXPECT_EQ(d.txtAddress->text(), QStringLiteral("2:5020/12"));
        d.cboGroup->setEditText(QStringLiteral("Друзья"));
        d.txtNick->setText(QStringLiteral("vanya"));
        d.txtComent->setPlainText(QStringLiteral("строка 1\nстрока 2"));
        d.cmdOk->click();
        EXPECT_EQ(d.result(), QDialog::Accepted);
    };
    QString address = QStringLiteral("  2:5020/12 "), name = QStringLiteral("Иван Сергеевич Петров Младший");
    book.DisplayAddContacts(address, name);
    EXPECT_EQ(opened, 1);
    EXPECT_TRUE(boxes.shown.isEmpty());
    ASSERT_EQ(book.RecordsCount(), 1);
    qint32 one = 1;
    ASSERT_TRUE(book.GetRecordByNum(one));
    EXPECT_EQ(book.Name(), QStringLiteral("Иван Сергеевич Петров"));
    EXPECT_EQ(book.Group(), QStringLiteral("Друзья"));
    EXPECT_EQ(book.Address(), QStringLiteral("2:5020/12"));
    EXPECT_EQ(book.Nick(), QStringLiteral("vanya"));
    EXPECT_EQ(book.Coment(), QStringLiteral("строка 1\r\nстрока 2"));
}

TEST_F(Windows, ContactDialogChecks)
{
    // The emptiness checks look at the text as typed: "" is refused, but three blanks pass and are
    // stored as a contact whose name reads back empty. For the cases that store, storedName is
    // what the book must return; a null warning means no box.
    const struct { const char *what; const char *name, *address; const char *warning; bool stored; const char *storedName; } cases[] = {
        {"empty name", "", "2:5020/1", "Поле \"Имя\" должно быть не пустое!", false, nullptr},
        {"empty address", "Anna", "", "Поле \"Адрес\" должно быть не пустое!", false, nullptr},
        {"blanks are a name", "   ", "2:5020/1", nullptr, true, ""},
        {"first name only", "Anna", "2:5020/2", nullptr, true, "Anna"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        boxes.clear();
        const qint32 before = book.RecordsCount();
        frmAdd::modalHook = [&](frmAdd &d) {
            d.txtName->setText(QString::fromUtf8(c.name));
            d.txtAddress->setText(QString::fromUtf8(c.address));
            d.cmdOk->click();
            EXPECT_EQ(d.result() == QDialog::Accepted, c.stored);
            if (!c.stored) {
                EXPECT_EQ(d.txtName->text(), QString::fromUtf8(c.name)) << "the input stays";
            }
        };
        book.DisplayAddContacts();
        EXPECT_EQ(book.RecordsCount(), before + (c.stored ? 1 : 0));
        if (c.warning) {
            ASSERT_EQ(boxes.boxes().size(), 1);
            EXPECT_EQ(boxes.boxes()[0].prompt, QString::fromUtf8(c.warning));
            EXPECT_EQ(boxes.boxes()[0].title, QStringLiteral("Perslist"));
            EXPECT_EQ(boxes.boxes()[0].icon(), ui::vbExclamation);
        } else {
            EXPECT_TRUE(boxes.shown.isEmpty());
            qint32 last = book.RecordsCount();
            book.GetRecordByNum(last);
            EXPECT_EQ(book.Name(), QString::fromUtf8(c.storedName));
        }
    }
}

// The add fails in the store, on a changed signature digest, after the dialog's own checks have
// passed. The dialog must not count as accepted and must keep what was typed, so the user can try
// again; one box explains it and the file is untouched.
TEST_F(Windows, ARefusedAddKeepsTheDialog)
{
    addThree();
    QByteArray bad = testsupport::readFile(book.DBName());
    bad[20] = bad[20] == '0' ? '1' : '0';
    testsupport::writeFile(book.DBName(), bad);
    frmAdd::modalHook = [&](frmAdd &d) {
        d.txtName->setText(QStringLiteral("Anna"));
        d.txtAddress->setText(QStringLiteral("2:5020/9"));
        d.cmdOk->click();
        EXPECT_NE(d.result(), QDialog::Accepted);
        EXPECT_EQ(d.txtAddress->text(), QStringLiteral("2:5020/9"));
    };
    book.DisplayAddContacts();
    ASSERT_EQ(boxes.boxes().size(), 1);
    EXPECT_EQ(boxes.boxes()[0].title, QStringLiteral("Perslist::AddRecord"));
    EXPECT_EQ(testsupport::readFile(book.DBName()), bad);
}

TEST_F(Windows, PropertiesViewThenNewAdds)
{
    addThree();
    frmAddress *w = show(QStringLiteral("2:5020/1234.56"));
    frmAdd::modalHook = [&](frmAdd &d) {
        // flgView is a static of frmAdd and tells the dialog's two uses apart: 1 shows the
        // selected contact, 0 takes a new one. In the first, Ok writes nothing, so the count stays
        // 3.
        EXPECT_EQ(frmAdd::flgView, 1);
        EXPECT_EQ(d.txtName->text(), QStringLiteral("Anna"));
        EXPECT_EQ(d.txtAddress->text(), QStringLiteral("2:5020/1234.56"));
        EXPECT_EQ(d.txtNick->text(), QStringLiteral("ann"));
        EXPECT_EQ(d.txtPhone->text(), QStringLiteral("123"));
        EXPECT_EQ(d.txtComent->toPlainText(), QStringLiteral("коллега"));
        EXPECT_EQ(d.cboGroup->currentText(), QString()) << "the group is not shown";
        d.cmdOk->click(); // only closes
    };
    w->ShowContactProperties();
    EXPECT_EQ(book.RecordsCount(), 3);
    frmAdd::modalHook = [&](frmAdd &d) {
        EXPECT_EQ(frmAdd::flgView, 0);
        EXPECT_TRUE(d.txtName->text().isEmpty()) << "boxes start empty";
        d.txtName->setText(QStringLiteral("Boris"));
        d.txtAddress->setText(QStringLiteral("2:5020/8"));
        d.cmdOk->click();
    };
    w->Toolbar_ButtonClick(1);
    EXPECT_EQ(book.RecordsCount(), 4);
    EXPECT_TRUE(boxes.shown.isEmpty());
}

// Find is toolbar button 4 and NewGroup an entry of the menu at New. Both answer with the same
// notice, and that is all the user sees of them.
TEST_F(Windows, FindAndNewGroupAreNotThereYet)
{
    frmAddress *w = show();
    w->Toolbar_ButtonClick(4);
    w->findChild<QAction *>(QStringLiteral("NewGroup"))->trigger();
    ASSERT_EQ(boxes.boxes().size(), 2);
    for (const auto &b : boxes.boxes()) {
        EXPECT_EQ(b.prompt, QStringLiteral("Not Worked! try later!"));
        EXPECT_EQ(b.icon(), ui::vbInformation);
        EXPECT_EQ(b.title, QStringLiteral("Perslist"));
    }
}

TEST_F(Windows, ImportTicksPointsIntoTheBookOnce)
{
    addThree();
    const QString list = testsupport::scratchDir() + QStringLiteral("/points.pnt");
    // Three kinds of lines: one that starts with ';' and gives no row, a Boss with the node, and
    // Points under it. From "Point,1,Home_Station,Moscow,Ivan_Petrov" come the number 1, the
    // comment "Home Station" and the name "Ivan Petrov", with blanks for underscores; the rest of
    // the line is not stored.
    ASSERT_TRUE(testsupport::writeFile(list, QByteArrayLiteral(";S test list\r\nBoss,2:5020/1234\r\n"
                                                               "Point,1,Home_Station,Moscow,Ivan_Petrov,-,300\r\n"
                                                               "Point,2,Work,Moscow,Anna_K,-,300\r\n"
                                                               "Boss,1:234/5\r\nPoint,7,Den,City,Joe_Smith,-,9600\r\n")));
    frmAddress *w = show();
    frmSelectImport::yieldHook = [] {};
    // Sets the file dialog's answer before the command opens it; std::nullopt stands for Cancel.
    // The window is fetched through current(), because triggering an action returns nothing.
    const auto openImport = [&](std::optional<QString> answer) {
        boxes.textAnswers = {answer};
        w->findChild<QAction *>(QStringLiteral("mnuImport"))->trigger();
        return frmSelectImport::current();
    };

    boxes.clear();
    frmSelectImport *imp = openImport(list);
    ASSERT_TRUE(imp);
    ASSERT_EQ(boxes.shown.size(), 1);
    EXPECT_EQ(boxes.shown[0].kind, QStringLiteral("open"));
    EXPECT_EQ(boxes.shown[0].file.title, QStringLiteral("Select PointList"));
    EXPECT_EQ(boxes.shown[0].file.filterIndex, 1) << "the pointlist filter";
    EXPECT_EQ(imp->windowTitle(), QStringLiteral("Выбор записей для Импорта"));
    // The points under 2:5020/1234 get "@FidoNet" behind their number, the one under 1:234/5 does
    // not: "1:234/5.7".
    EXPECT_EQ(column(imp->lvRecords, 0), (QStringList{QStringLiteral("2:5020/1234.1@FidoNet"), QStringLiteral("2:5020/1234.2@FidoNet"),
                                                      QStringLiteral("1:234/5.7")}));
    EXPECT_EQ(column(imp->lvRecords, 1), (QStringList{QStringLiteral("Ivan Petrov"), QStringLiteral("Anna K"), QStringLiteral("Joe Smith")}));
    imp->lvRecords->topLevelItem(0)->setCheckState(0, Qt::Checked);
    imp->lvRecords->topLevelItem(2)->setCheckState(0, Qt::Checked);
    boxes.clear();
    imp->cmdOk->click();
    flushDeletes();
    EXPECT_FALSE(frmSelectImport::current()) << "Ok closes the window";
    ASSERT_EQ(boxes.boxes().size(), 1);
    EXPECT_EQ(boxes.boxes()[0].prompt, QStringLiteral("Импорт завершен.\r\nДобавлено контактов: 2\r\nУже были в книге: 0\r\n"
                                                      "Отклонено строк с неверным адресом: 0"));
    EXPECT_EQ(boxes.boxes()[0].icon(), ui::vbInformation);
    ASSERT_EQ(book.RecordsCount(), 5);
    qint32 four = 4;
    ASSERT_TRUE(book.GetRecordByNum(four));
    EXPECT_EQ(book.Group(), QStringLiteral("Import"));
    EXPECT_EQ(book.Address(), QStringLiteral("2:5020/1234.1@FidoNet"));
    // Two contacts of the group "Import": one node in the window's groups.
    QTreeWidgetItem *root = w->TreeGroups->topLevelItem(0);
    ASSERT_TRUE(root);
    QStringList groups;
    for (int i = 0; i < root->childCount(); ++i)
        groups << root->child(i)->text(0);
    EXPECT_EQ(groups, (QStringList{QStringLiteral("Друзья"), QStringLiteral("Import")}));
    EXPECT_EQ(book.Name(), QStringLiteral("Ivan Petrov"));
    EXPECT_EQ(book.Coment(), QStringLiteral("Home Station"));
    EXPECT_EQ(book.Phone(), QString());
    EXPECT_EQ(book.Nick(), QString());

    // The same list again, everything ticked: only the point not yet stored is added.
    imp = openImport(list);
    ASSERT_TRUE(imp);
    // Everything is ticked this time. The two points stored before are recognised and counted as
    // present, so the box says 1 added and 2 there, and the book grows from 5 to 6.
    for (int i = 0; i < imp->lvRecords->topLevelItemCount(); ++i)
        imp->lvRecords->topLevelItem(i)->setCheckState(0, Qt::Checked);
    boxes.clear();
    imp->cmdOk->click();
    flushDeletes();
    ASSERT_EQ(boxes.boxes().size(), 1);
    EXPECT_EQ(boxes.boxes()[0].prompt, QStringLiteral("Импорт завершен.\r\nДобавлено контактов: 1\r\nУже были в книге: 2\r\n"
                                                      "Отклонено строк с неверным адресом: 0"));
    ASSERT_EQ(book.RecordsCount(), 6);
    qint32 six = 6;
    book.GetRecordByNum(six);
    EXPECT_EQ(book.Address(), QStringLiteral("2:5020/1234.2@FidoNet"));

    // Nothing ticked: closed without a message; a cancelled dialog leaves the list empty.
    imp = openImport(list);
    boxes.clear();
    imp->cmdOk->click();
    flushDeletes();
    EXPECT_TRUE(boxes.boxes().isEmpty());
    EXPECT_EQ(book.RecordsCount(), 6);
    // A cancelled file dialog still brings up the window, with no rows; a file that does not exist
    // does the same, with error 53 shown in addition. An empty list alone does not tell the two
    // apart.
    imp = openImport(std::nullopt);
    ASSERT_TRUE(imp);
    EXPECT_EQ(imp->lvRecords->topLevelItemCount(), 0);
    imp->close();
    flushDeletes();
    boxes.clear();
    imp = openImport(testsupport::scratchDir() + QStringLiteral("/no-such.pnt"));
    ASSERT_TRUE(imp);
    EXPECT_EQ(imp->lvRecords->topLevelItemCount(), 0);
    ASSERT_EQ(boxes.boxes().size(), 1);
    EXPECT_EQ(boxes.boxes()[0].prompt, QStringLiteral("53\r\nFile not found"));
    EXPECT_EQ(boxes.boxes()[0].title, QStringLiteral("Perslist::Import"));
}

// A list imported twice: the second run adds nothing and says that every
// row was already there. A boss line with text behind its address gives no
// contact with a broken address; its rows are counted as refused.
TEST_F(Windows, ImportCountsDuplicatesAndRefusedRows)
{
    const QString list = testsupport::scratchDir() + QStringLiteral("/twice.pnt");
    // The first boss carries ",abcdefghi" behind its address. Built like the others, its point
    // would read "2:5020/1234,abcdefghi.12@FidoNet", which is 21 + 3 + 8 = 32 characters and just
    // fits the field. So it has to be refused for its form, not for its length.
    ASSERT_TRUE(testsupport::writeFile(list, QByteArrayLiteral("Boss,2:5020/1234,abcdefghi\r\nPoint,12,A,Moscow,Op_A,-\r\n"
                                                               "Boss,2:5020/77\r\nPoint,1,B,Moscow,Op_B,-\r\n"
                                                               "Point,2,C,Moscow,Op_C,-\r\n")));
    frmAddress *w = show();
    frmSelectImport::yieldHook = [] {};
    const QString refusedBox = QStringLiteral("Точек с неверным адресом или адресом длиннее 32 символов: 1. Они не будут импортированы.");
    const struct {
        const char *what;
        QString done;
    } runs[] = {
        {"first", QStringLiteral("Импорт завершен.\r\nДобавлено контактов: 2\r\nУже были в книге: 0\r\n"
                                 "Отклонено строк с неверным адресом: 1")},
        {"second", QStringLiteral("Импорт завершен.\r\nДобавлено контактов: 0\r\nУже были в книге: 2\r\n"
                                  "Отклонено строк с неверным адресом: 1")},
    };
    // Both runs show two boxes in the same order: the refused point is reported when the list
    // opens, the totals after Ok. The totals count it again, although it is not among the rows
    // that were ticked.
    for (const auto &r : runs) {
        SCOPED_TRACE(r.what);
        boxes.clear();
        boxes.textAnswers = {list};
        w->findChild<QAction *>(QStringLiteral("mnuImport"))->trigger();
        frmSelectImport *imp = frmSelectImport::current();
        ASSERT_TRUE(imp);
        EXPECT_EQ(column(imp->lvRecords, 0), (QStringList{QStringLiteral("2:5020/77.1@FidoNet"), QStringLiteral("2:5020/77.2@FidoNet")}));
        for (int i = 0; i < imp->lvRecords->topLevelItemCount(); ++i)
            imp->lvRecords->topLevelItem(i)->setCheckState(0, Qt::Checked);
        imp->cmdOk->click();
        flushDeletes();
        QStringList prompts;
        for (const auto &b : boxes.boxes())
            prompts << b.prompt;
        EXPECT_EQ(prompts, (QStringList{refusedBox, r.done}));
        EXPECT_EQ(book.RecordsCount(), 2);
    }
    EXPECT_EQ(column(w->ListContacts, 1), (QStringList{QStringLiteral("2:5020/77.1@FidoNet"), QStringLiteral("2:5020/77.2@FidoNet")}));
}

// A FIFO or a file past the bound chosen as the pointlist: the window comes
// up at once with an empty list and a box that names the file and the reason.
TEST_F(Windows, ImportRefusesSpecialFiles)
{
    const QString list = testsupport::scratchDir() + QStringLiteral("/special.pnt");
    const struct {
        const char *what;
        bool fifo;
        const char *reason;
    } cases[] = {
        {"FIFO", true, "75\r\nНе обычный файл (канал, устройство или папка), он не читается: "},
        {"one byte past the bound", false, "75\r\nФайл больше 32 МБ, он не читается: "},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        std::optional<testsupport::FifoTrap> fifo;
        if (c.fifo)
            fifo.emplace(list);
        else
            ASSERT_TRUE(testsupport::makeSparseFile(list, (qint64(32) << 20) + 1));
        boxes.clear();
        boxes.textAnswers = {list};
        frmSelectImport::open(&book);
        frmSelectImport *imp = frmSelectImport::current();
        ASSERT_TRUE(imp);
        EXPECT_EQ(imp->lvRecords->topLevelItemCount(), 0);
        ASSERT_EQ(boxes.boxes().size(), 1);
        EXPECT_EQ(boxes.boxes()[0].title, QStringLiteral("Perslist::Import"));
        EXPECT_EQ(boxes.boxes()[0].prompt, QString::fromUtf8(c.reason) + list);
        imp->close();
        flushDeletes();
        if (fifo) {
            EXPECT_FALSE(fifo->waited());
        }
        fifo.reset();
        QFile::remove(list);
    }
}

// A damaged book refuses every add alike: the import stops at the first refusal.
TEST_F(Windows, ImportIntoADamagedBookStopsAtTheFirstRefusal)
{
    addThree();
    QByteArray bad = testsupport::readFile(book.DBName());
    bad[20] = bad[20] == '0' ? '1' : '0';
    testsupport::writeFile(book.DBName(), bad);
    QByteArray points("Boss,2:5020/1234\r\n");
    for (int i = 1; i <= 50; ++i)
        points += "Point," + QByteArray::number(i) + ",St,Moscow,Op,-\r\n";
    const QString list = testsupport::scratchDir() + QStringLiteral("/fifty.pnt");
    ASSERT_TRUE(testsupport::writeFile(list, points));
    frmSelectImport::yieldHook = [] {};
    boxes.textAnswers = {list};
    frmSelectImport::open(&book);
    frmSelectImport *imp = frmSelectImport::current();
    ASSERT_TRUE(imp);
    // The list fills all the same, because its rows come from the pointlist and not from the
    // damaged book.
    ASSERT_EQ(imp->lvRecords->topLevelItemCount(), 50);
    for (int i = 0; i < 50; ++i)
        imp->lvRecords->topLevelItem(i)->setCheckState(0, Qt::Checked);
    boxes.clear();
    imp->cmdOk->click();
    flushDeletes();
    QStringList titles;
    // Keeps the title and the first line of each prompt. For a numbered error that line is the
    // number, so the first box reads "Perslist::GetRecordByNum 805".
    for (const auto &b : boxes.boxes())
        titles << b.title + QLatin1Char(' ') + b.prompt.section(QStringLiteral("\r\n"), 0, 0);
    // Three boxes for fifty ticked rows. The first comes from reading the book, the second from
    // the first AddRecord(); then the import stops trying, counts the fifty as not added because
    // of an error and shows its totals.
    EXPECT_EQ(titles, (QStringList{QStringLiteral("Perslist::GetRecordByNum 805"), QStringLiteral("Perslist::AddRecord 805"),
                                   QStringLiteral("Perslist Импорт завершен.")}));
    EXPECT_EQ(boxes.boxes().last().prompt, QStringLiteral("Импорт завершен.\r\nДобавлено контактов: 0\r\nУже были в книге: 0\r\n"
                                                          "Не добавлено из-за ошибки: 50\r\nОтклонено строк с неверным адресом: 0"));
    EXPECT_EQ(testsupport::readFile(book.DBName()), bad);
}

// By keyboard alone: Enter on a contact shows it, the contact dialog takes
// Enter as Ok and Esc as Cancel, the import window takes Enter as Ok, and Esc
// closes the book and the import window.
TEST_F(Windows, KeyboardAlone)
{
    addThree();
    frmAddress *w = show(QStringLiteral("2:5020/1"));
    // Before the keys are tried, the window must be usable with a screen reader: its controls have
    // names, it is announced as a window, and no mnemonic is shared, which would make Alt with
    // that letter ambiguous. The bound on the count keeps a search that finds no controls from
    // passing.
    const testsupport::AccessibleControls names = testsupport::accessibleControls(w);
    EXPECT_GT(names.count, 5);
    EXPECT_TRUE(names.unnamed.isEmpty()) << names.unnamed.join(QStringLiteral(", ")).toStdString();
    EXPECT_TRUE(testsupport::announcedAsWindow(w));
    EXPECT_EQ(testsupport::sharedMnemonics(w), QStringList());
    w->ListContacts->setFocus();
    // Return is the key of the main block and Enter that of the number pad; Qt has separate codes
    // for them, so both are tried. Esc is tried in the comment box, a multi-line editor.
    const struct { Qt::Key key; const char *field; int result; } keys[] = {
        {Qt::Key_Return, "txtName", QDialog::Accepted},
        {Qt::Key_Escape, "txtComent", QDialog::Rejected},
        {Qt::Key_Enter, "txtAddress", QDialog::Accepted},
    };
    for (const auto &k : keys) {
        SCOPED_TRACE(k.field);
        int shown = 0;
        frmAdd::modalHook = [&](frmAdd &d) {
            ++shown;
            EXPECT_EQ(d.txtName->text(), QStringLiteral("Petr"));
            // With the hook in place the dialog is not shown by itself, and a hidden widget cannot
            // take the focus, so it is shown before the keys are sent.
            d.show();
            const testsupport::AccessibleControls fields = testsupport::accessibleControls(&d);
            EXPECT_GT(fields.count, 8);
            EXPECT_TRUE(fields.unnamed.isEmpty()) << fields.unnamed.join(QStringLiteral(", ")).toStdString();
            EXPECT_TRUE(testsupport::announcedAsWindow(&d));
            EXPECT_EQ(testsupport::sharedMnemonics(&d), QStringList());
            auto *field = d.findChild<QWidget *>(QString::fromLatin1(k.field));
            field->setFocus();
            QTest::keyClick(field, k.key);
            EXPECT_FALSE(d.isVisible());
            EXPECT_EQ(d.result(), k.result);
        };
        QTest::keyClick(w->ListContacts, Qt::Key_Return);
        EXPECT_EQ(shown, 1);
    }
    EXPECT_EQ(book.RecordsCount(), 3);
    EXPECT_TRUE(boxes.shown.isEmpty());

    // The import window: Enter in the list is Ok (nothing ticked: closed without a word); Esc closes it.
    const QString list = testsupport::scratchDir() + QStringLiteral("/keys.pnt");
    ASSERT_TRUE(testsupport::writeFile(list, QByteArrayLiteral("Boss,2:5020/1234\r\nPoint,1,Home,Moscow,Ivan_Petrov,-,300\r\n")));
    frmSelectImport::yieldHook = [] {};
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Escape}) {
        boxes.textAnswers = {list};
        w->findChild<QAction *>(QStringLiteral("mnuImport"))->trigger();
        frmSelectImport *imp = frmSelectImport::current();
        ASSERT_TRUE(imp);
        ASSERT_EQ(imp->lvRecords->topLevelItemCount(), 1);
        imp->lvRecords->setFocus();
        QTest::keyClick(imp->lvRecords, key);
        flushDeletes();
        EXPECT_FALSE(frmSelectImport::current() && frmSelectImport::current()->isVisible()) << key;
    }
    EXPECT_EQ(book.RecordsCount(), 3);

    // Esc from the list or the groups closes the book.
    for (const char *control : {"ListContacts", "TreeGroups"}) {
        SCOPED_TRACE(control);
        frmAddress *win = show();
        auto *c = win->findChild<QWidget *>(QString::fromLatin1(control));
        c->setFocus();
        QTest::keyClick(c, Qt::Key_Escape);
        flushDeletes();
        EXPECT_FALSE(frmAddress::current());
    }
}

// The toolbar by keys alone, as the main window's: one stop of the Tab order,
// the arrows from button to button (the ends wrap), Tab back to the button
// last reached; Space and Enter press one, Down, Alt+Down and F4 open the
// menus of New and Action on their first entry, and the entries act.
TEST_F(Windows, TheToolbarByKeys)
{
    addThree();
    EditorStandIn editor;
    book.setEditorForm(&editor);
    frmAddress *w = show(QStringLiteral("2:5020/1"));
    ASSERT_TRUE(w);
    ASSERT_NO_FATAL_FAILURE(activate(w));
    EXPECT_EQ(focusName(), QStringLiteral("ListContacts")) << "the window opens on the contacts";

    // Walks the Tab order from the focus of the moment until it reaches the contact list, noting
    // the stops. Ten steps bound it, so a focus chain that misses the list ends in a failed
    // comparison and not in an endless loop.
    const auto tabWalk = [](Qt::KeyboardModifiers mods) {
        QStringList walk;
        for (int i = 0; i < 10; ++i) {
            press(Qt::Key_Tab, mods);
            walk << focusName();
            if (walk.last() == QLatin1String("ListContacts"))
                break;
        }
        return walk;
    };
    EXPECT_EQ(tabWalk(Qt::NoModifier), (QStringList{QStringLiteral("New"), QStringLiteral("TreeGroups"), QStringLiteral("ListContacts")}));
    // Each button named by its caption, pressed or (New and Action) its menu
    // shown through the accessibility tree; the stop alone takes the focus.
    for (QAction *a : w->Toolbar->actions()) {
        SCOPED_TRACE(a->objectName().toStdString());
        QAccessibleInterface *acc = QAccessible::queryAccessibleInterface(w->Toolbar->widgetForAction(a));
        ASSERT_TRUE(acc);
        EXPECT_EQ(acc->text(QAccessible::Name), a->text());
        // At this point the stop has not moved from the first button, so New alone is focusable.
        // The others are reached by the arrow keys and become focusable with the focus, as the
        // table below checks.
        EXPECT_EQ(acc->state().focusable, a->objectName() == QLatin1String("New"));
        const bool menu = a->objectName() == QLatin1String("New") || a->objectName() == QLatin1String("Action");
        // New and Action carry menus and offer "show menu" in place of "press" to a screen reader;
        // the remaining buttons offer the opposite.
        EXPECT_EQ(acc->role(), menu ? QAccessible::ButtonMenu : QAccessible::PushButton);
        ASSERT_TRUE(acc->actionInterface());
        EXPECT_EQ(acc->actionInterface()->actionNames().contains(QAccessibleActionInterface::showMenuAction()), menu);
        EXPECT_EQ(acc->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()), !menu);
    }

    // The arrows from the stop, one table: where each key leads.
    press(Qt::Key_Tab);
    ASSERT_EQ(focusName(), QStringLiteral("New"));
    // The buttons stand in the order New, Properties, Delete, Find, Action. Each row starts from
    // the button the row before reached: End goes to Action, Right from there wraps to New, Left
    // from New wraps to Action. Changing one row therefore shifts those after it.
    const struct { Qt::Key key; const char *to; } arrows[] = {
        {Qt::Key_Right, "Properties"}, {Qt::Key_Right, "Delete"}, {Qt::Key_Left, "Properties"},
        {Qt::Key_End, "Action"},       {Qt::Key_Right, "New"},    {Qt::Key_Left, "Action"},
        {Qt::Key_Home, "New"},         {Qt::Key_Left, "Action"},  {Qt::Key_Left, "Find"},
    };
    for (const auto &k : arrows) {
        press(k.key);
        EXPECT_EQ(focusName(), QLatin1String(k.to)) << QKeySequence(k.key).toString().toStdString();
        QAccessibleInterface *acc = QAccessible::queryAccessibleInterface(QApplication::focusWidget());
        ASSERT_TRUE(acc);
        EXPECT_TRUE(acc->state().focused);
        EXPECT_TRUE(acc->state().focusable);
    }
    // The button last reached is the stop, both ways round the Tab order.
    EXPECT_EQ(tabWalk(Qt::NoModifier), (QStringList{QStringLiteral("TreeGroups"), QStringLiteral("ListContacts")}));
    press(Qt::Key_Tab);
    EXPECT_EQ(focusName(), QStringLiteral("Find"));
    // Back from Find the order is ListContacts, TreeGroups, toolbar, so three steps lead round to
    // the same button. Had the stop fallen back to the first button, this would give New.
    press(Qt::Key_Tab, Qt::ShiftModifier);
    press(Qt::Key_Tab, Qt::ShiftModifier);
    press(Qt::Key_Tab, Qt::ShiftModifier);
    EXPECT_EQ(focusName(), QStringLiteral("Find"));
    QCoreApplication::processEvents();
    EXPECT_TRUE(w->grab().save(testsupport::scratchDir() + QStringLiteral("/vlr-frmAddress-toolbar-focus.png")));
    // A click acts and leaves the focus where it was.
    w->ListContacts->setFocus();
    boxes.clear();
    QTest::mouseClick(w->Toolbar->widgetForAction(w->findChild<QAction *>(QStringLiteral("Find"))), Qt::LeftButton);
    ASSERT_EQ(boxes.boxes().size(), 1);
    EXPECT_EQ(boxes.boxes().first().prompt, QStringLiteral("Not Worked! try later!"));
    EXPECT_EQ(focusName(), QStringLiteral("ListContacts"));

    // From the list or the tree it first tabs into the toolbar, at most four times, and then steps
    // right. Six steps are enough for a ring of five buttons from whichever one holds the stop.
    // The final assertion leaves this lambda alone, so calls are wrapped in
    // ASSERT_NO_FATAL_FAILURE.
    const auto focusButton = [&](const char *name) {
        if (!focusName().isEmpty() && !qobject_cast<QToolButton *>(QApplication::focusWidget()))
            for (int i = 0; i < 4 && !qobject_cast<QToolButton *>(QApplication::focusWidget()); ++i)
                press(Qt::Key_Tab);
        for (int i = 0; i < 6 && focusName() != QLatin1String(name); ++i)
            press(Qt::Key_Right);
        ASSERT_EQ(focusName(), QLatin1String(name));
    };
    QStringList dialogs; // how each contact dialog opened: "view Petr" or "new"
    frmAdd::modalHook = [&](frmAdd &d) {
        dialogs << (frmAdd::flgView == 1 ? QStringLiteral("view ") + d.txtName->text() : QStringLiteral("new"));
        d.show();
        activate(&d);
        press(Qt::Key_Escape);
        EXPECT_FALSE(d.isVisible());
    };
    QObject scope;
    // A row gives the button, the key and what must follow: the menu entry highlighted at once,
    // the keys pressed inside the menu, then the dialogs, requests and boxes expected. What a row
    // leaves empty is checked to be empty, so a key that does too much fails as well.
    const struct {
        const char *what, *button;
        int key;
        Qt::KeyboardModifiers mods;
        const char *first; // the entry highlighted as the menu opens; null: no menu
        QList<int> inMenu; // keys once its menu is open
        QStringList dialogs, sent, prompts;
    } cases[] = {
        {"Space on Properties", "Properties", Qt::Key_Space, Qt::NoModifier, nullptr, {}, {QStringLiteral("view Petr")}, {}, {}},
        {"Enter on Properties", "Properties", Qt::Key_Return, Qt::NoModifier, nullptr, {}, {QStringLiteral("view Petr")}, {}, {}},
        {"Space on New", "New", Qt::Key_Space, Qt::NoModifier, nullptr, {}, {QStringLiteral("new")}, {}, {}},
        {"Down on New, Contact", "New", Qt::Key_Down, Qt::NoModifier, "NewContact", {Qt::Key_Return}, {QStringLiteral("new")}, {}, {}},
        {"Alt+Down on New, Group", "New", Qt::Key_Down, Qt::AltModifier, "NewContact", {Qt::Key_Down, Qt::Key_Return}, {}, {},
         {QStringLiteral("Not Worked! try later!")}},
        {"F4 on New, Esc", "New", Qt::Key_F4, Qt::NoModifier, "NewContact", {Qt::Key_Escape}, {}, {}, {}},
        {"Enter on Find", "Find", Qt::Key_Enter, Qt::KeypadModifier, nullptr, {}, {}, {}, {QStringLiteral("Not Worked! try later!")}},
        {"Space on Action", "Action", Qt::Key_Space, Qt::NoModifier, nullptr, {}, {}, {QStringLiteral("EchoMail")}, {}},
        {"Down on Action, Send NetMail", "Action", Qt::Key_Down, Qt::NoModifier, "SendEchoMail", {Qt::Key_Down, Qt::Key_Return}, {},
         {QStringLiteral("NetMail")}, {}},
        {"F4 on Action, Send EchoMail", "Action", Qt::Key_F4, Qt::NoModifier, "SendEchoMail", {Qt::Key_Enter}, {},
         {QStringLiteral("EchoMail")}, {}},
        {"Alt+Down on Action, Up wraps to Send NetMail", "Action", Qt::Key_Down, Qt::AltModifier, "SendEchoMail",
         {Qt::Key_Up, Qt::Key_Return}, {}, {QStringLiteral("NetMail")}, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // A dialog of the case before took the activation; without giving it back, the focus would
        // not be on a control of this window.
        ASSERT_NO_FATAL_FAILURE(activate(w));
        ASSERT_NO_FATAL_FAILURE(focusButton(c.button));
        dialogs.clear();
        editor.requests.clear();
        boxes.clear();
        press(c.key, c.mods);
        if (c.first) {
            // Open at once on the entry a screen reader reads, then its keys.
            auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
            ASSERT_TRUE(menu);
            QAction *first = w->findChild<QAction *>(QLatin1String(c.first));
            ASSERT_TRUE(first);
            // The menu must open with its first entry highlighted. In the "Down on Action" case
            // this is SendEchoMail, so one more Down reaches the entry that sends NetMail, and in
            // the last case Up wraps round to it.
            EXPECT_EQ(menu->activeAction(), first);
            EXPECT_EQ(testsupport::highlightedEntry(menu), first->text().remove(QLatin1Char('&')));
            for (int k : c.inMenu)
                press(k);
            EXPECT_FALSE(menu->isVisible());
        } else {
            EXPECT_FALSE(QApplication::activePopupWidget());
        }
        EXPECT_EQ(dialogs, c.dialogs);
        QStringList sent;
        for (const QStringList &r : editor.requests) {
            EXPECT_EQ(r.mid(0, 2), (QStringList{QStringLiteral("Petr Sidorov"), QStringLiteral("2:5020/1")}));
            sent << r.value(2);
        }
        EXPECT_EQ(sent, c.sent);
        QStringList prompts;
        for (const auto &b : boxes.boxes())
            prompts << b.prompt;
        EXPECT_EQ(prompts, c.prompts);
        qDeleteAll(scope.children());
    }

    // A menu opened by the mouse starts on no entry.
    ASSERT_NO_FATAL_FAILURE(activate(w));
    auto *newButton = qobject_cast<QToolButton *>(w->Toolbar->widgetForAction(w->findChild<QAction *>(QStringLiteral("New"))));
    ASSERT_TRUE(newButton);
    QString byMouse;
    // Set up before the press, which does not return while the menu is open. The step notes the
    // highlighted entry and closes the menu, and that lets the press come back.
    whileMenuOpen(&scope, [&](QMenu *menu) {
        byMouse = menu->activeAction() ? menu->activeAction()->objectName() : QStringLiteral("none");
        menu->close();
    });
    // The button is split: its face runs the command, its arrow opens the menu. The style is asked
    // for the arrow's rectangle through an option of the same kind, so the press hits the arrow in
    // whatever style is in use.
    QStyleOptionToolButton option;
    option.initFrom(newButton);
    option.subControls = QStyle::SC_ToolButton | QStyle::SC_ToolButtonMenu;
    option.features = QStyleOptionToolButton::MenuButtonPopup;
    const QRect menuArrow = newButton->style()->subControlRect(QStyle::CC_ToolButton, &option, QStyle::SC_ToolButtonMenu, newButton);
    QTest::mousePress(newButton, Qt::LeftButton, Qt::NoModifier, menuArrow.center());
    EXPECT_EQ(byMouse, QStringLiteral("none"));
    // Removes the watch, which would otherwise go on polling and act on a later menu if this one
    // had not opened.
    qDeleteAll(scope.children());

    // Delete by Space, answered Yes: the contact leaves addr.db and the list.
    ASSERT_NO_FATAL_FAILURE(activate(w));
    ASSERT_NO_FATAL_FAILURE(focusButton("Delete"));
    boxes.clear();
    boxes.msgBoxAnswers = {ui::vbYes};
    press(Qt::Key_Space);
    QStringList prompts;
    for (const auto &b : boxes.boxes())
        prompts << b.prompt;
    EXPECT_EQ(prompts, (QStringList{QStringLiteral("Удалить выбранный контакт"), QStringLiteral("Контакт Удален.")}));
    // A second book object on the same file: what it reads comes from addr.db and not from what
    // book still holds in memory.
    clsAddress fresh;
    fresh.setDBName(book.DBName());
    qint32 two = 2;
    ASSERT_TRUE(fresh.GetRecordByNum(two));
    EXPECT_EQ(fresh.dID(), QStringLiteral("-1"));
    EXPECT_EQ(column(w->ListContacts, 0), (QStringList{QStringLiteral("Иван Петров"), QStringLiteral("Anna")}));
}

// The usual keys on the contact list: Enter shows the contact, Insert adds one
// (typed in by keys), Delete asks and removes the selected one, again after a delete.
TEST_F(Windows, TheContactListByKeys)
{
    addThree();
    frmAddress *w = show(QStringLiteral("2:5020/1"));
    ASSERT_TRUE(w);
    ASSERT_NO_FATAL_FAILURE(activate(w));
    ASSERT_EQ(focusName(), QStringLiteral("ListContacts"));
    QStringList dialogs;
    frmAdd::modalHook = [&](frmAdd &d) {
        dialogs << (frmAdd::flgView == 1 ? QStringLiteral("view ") + d.txtName->text() : QStringLiteral("new"));
        d.show();
        activate(&d);
        if (frmAdd::flgView == 1) {
            press(Qt::Key_Return);
            return;
        }
        ASSERT_EQ(focusName(), QStringLiteral("txtName"));
        typeText(QStringLiteral("Boris"));
        // Ok ends the loop too, so a Tab order without the address box does not run for ever: the
        // text would then go to the Ok button and the checks on the stored contact would fail.
        while (focusName() != QLatin1String("txtAddress") && focusName() != QLatin1String("cmdOk"))
            press(Qt::Key_Tab);
        typeText(QStringLiteral("2:5020/8"));
        // Tab leaves the comment box too, on to Ok.
        press(Qt::Key_Tab);
        EXPECT_EQ(focusName(), QStringLiteral("txtComent"));
        press(Qt::Key_Tab);
        EXPECT_EQ(focusName(), QStringLiteral("cmdOk"));
        // In a plain text box Tab normally inserts a tab character; an empty comment shows that it
        // moved the focus instead.
        EXPECT_TRUE(d.txtComent->toPlainText().isEmpty());
        press(Qt::Key_Return);
    };
    press(Qt::Key_Return);
    EXPECT_EQ(dialogs, QStringList{QStringLiteral("view Petr")});
    EXPECT_EQ(book.RecordsCount(), 3);

    // The closed dialog gives the keys back to the book.
    ASSERT_NO_FATAL_FAILURE(activate(w));
    ASSERT_EQ(focusName(), QStringLiteral("ListContacts"));
    dialogs.clear();
    press(Qt::Key_Insert);
    EXPECT_EQ(dialogs, QStringList{QStringLiteral("new")});
    clsAddress fresh;
    fresh.setDBName(book.DBName());
    ASSERT_EQ(fresh.RecordsCount(), 4);
    qint32 four = 4;
    ASSERT_TRUE(fresh.GetRecordByNum(four));
    EXPECT_EQ(fresh.Name(), QStringLiteral("Boris"));
    EXPECT_EQ(fresh.Address(), QStringLiteral("2:5020/8"));
    EXPECT_EQ(selectedName(w), QStringLiteral("Boris"));

    // Delete: No keeps the contact; Yes removes it, then the next one the same way.
    ASSERT_NO_FATAL_FAILURE(activate(w));
    // Boris, just added, is in row 3; two steps up pass Anna and reach Petr.
    press(Qt::Key_Up);
    press(Qt::Key_Up);
    ASSERT_EQ(selectedName(w), QStringLiteral("Petr Sidorov"));
    // The rows build on each other. No leaves four contacts; Yes removes Petr and selects Anna
    // behind him, so the next Delete, with no other key between, removes Anna.
    const struct { int answer; const char *removed; QStringList left; } deletes[] = {
        {ui::vbNo, nullptr, {QStringLiteral("Иван Петров"), QStringLiteral("Petr Sidorov"), QStringLiteral("Anna"), QStringLiteral("Boris")}},
        {ui::vbYes, "2:5020/1", {QStringLiteral("Иван Петров"), QStringLiteral("Anna"), QStringLiteral("Boris")}},
        {ui::vbYes, "2:5020/1234.56", {QStringLiteral("Иван Петров"), QStringLiteral("Boris")}},
    };
    for (const auto &d : deletes) {
        SCOPED_TRACE(d.left.join(QLatin1Char(',')).toStdString());
        boxes.clear();
        boxes.msgBoxAnswers = {d.answer};
        ASSERT_EQ(focusName(), QStringLiteral("ListContacts"));
        press(Qt::Key_Delete);
        ASSERT_GE(boxes.boxes().size(), 1);
        EXPECT_EQ(boxes.boxes()[0].prompt, QStringLiteral("Удалить выбранный контакт"));
        EXPECT_EQ(column(w->ListContacts, 0), d.left);
        QStringList live;
        // Rereads through a new book object, so that the list is compared with the file and not
        // with what the window's own book has loaded.
        clsAddress reread;
        reread.setDBName(book.DBName());
        for (const ContactRow &r : LoadContactRows(reread))
            live << r.name;
        EXPECT_EQ(live, d.left) << "addr.db holds what the list shows";
        if (d.removed) {
            EXPECT_FALSE(column(w->ListContacts, 1).contains(QString::fromLatin1(d.removed)));
        }
    }
    EXPECT_EQ(dialogs, QStringList{QStringLiteral("new")});
}

// A contact shown by Properties takes no typing: every field is read-only but
// in the Tab order, selectable and named; Ok leaves addr.db as it was.
TEST_F(Windows, TheViewedContactTakesNoTyping)
{
    addThree();
    frmAddress *w = show(QStringLiteral("2:5020/12"));
    ASSERT_TRUE(w);
    ASSERT_NO_FATAL_FAILURE(activate(w));
    const QByteArray before = testsupport::readFile(book.DBName());
    const auto texts = [](frmAdd &d) {
        return QStringList{d.txtName->text(), d.txtLast->text(), d.txtMiddle->text(), d.cboGroup->currentText(), d.txtPhone->text(),
                           d.txtNick->text(), d.txtAddress->text(), d.txtComent->toPlainText()};
    };
    int opened = 0;
    frmAdd::modalHook = [&](frmAdd &d) {
        ++opened;
        EXPECT_EQ(frmAdd::flgView, 1);
        d.show();
        activate(&d);
        const QStringList shown = texts(d);
        EXPECT_EQ(shown[0], QStringLiteral("Иван"));
        QStringList walk;
        // Visits the fields by Tab and tries in each to type, erase, paste and cut. The bound of
        // 12 ends the walk if Ok is not reached; the eight names expected then show where it went.
        for (int i = 0; i < 12 && focusName() != QLatin1String("cmdOk"); ++i) {
            walk << focusName();
            QWidget *f = QApplication::focusWidget();
            // The group's box is named; its text is its line's.
            QAccessibleInterface *named = QAccessible::queryAccessibleInterface(f);
            ASSERT_TRUE(named);
            EXPECT_FALSE(named->text(QAccessible::Name).isEmpty()) << walk.last().toStdString();
            // A combo box keeps its text in an inner line edit, and the read-only state is that
            // editor's, so it is asked in place of the box.
            if (auto *combo = qobject_cast<QComboBox *>(f))
                f = combo->lineEdit();
            QAccessibleInterface *a = QAccessible::queryAccessibleInterface(f);
            ASSERT_TRUE(a);
            EXPECT_TRUE(a->state().readOnly) << walk.last().toStdString();
            // Read-only, never "editable": a reader would offer it for typing.
            EXPECT_FALSE(a->state().editable) << walk.last().toStdString();
            // Selectable by keys, not changeable.
            press(Qt::Key_End, Qt::ShiftModifier);
            // These keys must neither change the text nor hold the focus: the Tab at the end has
            // to move on from the comment box as well.
            press(Qt::Key_Home, Qt::ShiftModifier);
            typeText(QStringLiteral("x"));
            press(Qt::Key_Backspace);
            press(Qt::Key_Delete);
            press(Qt::Key_V, Qt::ControlModifier);
            press(Qt::Key_X, Qt::ControlModifier);
            press(Qt::Key_Tab);
        }
        EXPECT_EQ(walk, (QStringList{QStringLiteral("txtName"), QStringLiteral("txtLast"), QStringLiteral("txtMiddle"),
                                     QStringLiteral("cboGroup"), QStringLiteral("txtPhone"), QStringLiteral("txtNick"),
                                     QStringLiteral("txtAddress"), QStringLiteral("txtComent")}));
        EXPECT_EQ(texts(d), shown);
        // The comment's text is selected by keys.
        d.txtComent->setFocus();
        press(Qt::Key_Home, Qt::ControlModifier);
        press(Qt::Key_End, Qt::ShiftModifier);
        EXPECT_EQ(d.txtComent->textCursor().selectedText(), QStringLiteral("сосед"));
        d.txtName->setFocus();
        press(Qt::Key_End);
        press(Qt::Key_Home, Qt::ShiftModifier);
        EXPECT_EQ(d.txtName->selectedText(), QStringLiteral("Иван"));
        QCoreApplication::processEvents();
        EXPECT_TRUE(d.grab().save(testsupport::scratchDir() + QStringLiteral("/vlr-frmAdd-view.png")));
        press(Qt::Key_Return);
        EXPECT_FALSE(d.isVisible());
        EXPECT_EQ(d.result(), QDialog::Accepted);
    };
    press(Qt::Key_Return);
    EXPECT_EQ(opened, 1);
    // Ok counts as accepted in view mode, yet the file must be the same byte for byte, so
    // accepting a viewed contact writes nothing.
    EXPECT_EQ(testsupport::readFile(book.DBName()), before);
    EXPECT_TRUE(boxes.shown.isEmpty());

    // A new contact afterwards takes typing again.
    QString typed;
    frmAdd::modalHook = [&](frmAdd &d) {
        d.show();
        activate(&d);
        typeText(QStringLiteral("Vera"));
        typed = d.txtName->text();
        press(Qt::Key_Escape);
    };
    ASSERT_NO_FATAL_FAILURE(activate(w));
    press(Qt::Key_Insert);
    EXPECT_EQ(typed, QStringLiteral("Vera"));
}

// After the file dialog the import window is the active one, the keys on its
// list: Space ticks a point, Enter imports it.
TEST_F(Windows, TheImportWindowTakesTheKeys)
{
    const QString list = testsupport::scratchDir() + QStringLiteral("/active.pnt");
    ASSERT_TRUE(testsupport::writeFile(list, QByteArrayLiteral("Boss,2:5020/1234\r\n"
                                                               "Point,1,Home_Station,Moscow,Ivan_Petrov,-,300\r\n"
                                                               "Point,22,Work,Moscow,Anna_K,-,300\r\n")));
    frmAddress *w = show();
    ASSERT_TRUE(w);
    ASSERT_NO_FATAL_FAILURE(activate(w));
    frmSelectImport::yieldHook = [] {};
    // The closed file dialog leaves the keys to the window that was active before it.
    boxes.onShow = [&](const ui::ShownBox &b) {
        // The callback sees what is shown, whatever its kind, so the kind is checked and the
        // window activated for the file dialog alone.
        if (b.kind == QLatin1String("open"))
            activate(w);
    };
    boxes.textAnswers = {list};
    press(Qt::Key_I, Qt::AltModifier);
    frmSelectImport *imp = frmSelectImport::current();
    ASSERT_TRUE(imp);
    ASSERT_EQ(imp->lvRecords->topLevelItemCount(), 2);
    // The callback made the address book active again, so the import window has to claim the
    // activation itself once the file dialog is closed.
    EXPECT_TRUE(QTest::qWaitForWindowActive(imp));
    EXPECT_EQ(QApplication::activeWindow(), imp);
    EXPECT_EQ(QApplication::focusWidget(), imp->lvRecords);
    // A window of its own to a screen reader, named by its caption and active.
    QAccessibleInterface *acc = QAccessible::queryAccessibleInterface(imp);
    ASSERT_TRUE(acc);
    EXPECT_TRUE(testsupport::announcedAsWindow(imp));
    EXPECT_EQ(acc->text(QAccessible::Name), QStringLiteral("Выбор записей для Импорта"));
    EXPECT_TRUE(acc->state().active);
    // Tab and Shift+Tab stay inside it.
    const struct { Qt::KeyboardModifiers mods; const char *to; } tabs[] = {
        {Qt::NoModifier, "cmdOk"}, {Qt::NoModifier, "lvRecords"}, {Qt::ShiftModifier, "cmdOk"}, {Qt::ShiftModifier, "lvRecords"}};
    // The window has two stops, the list and Ok; two Tabs and two Shift+Tabs go round in both
    // directions and must not reach the address book behind.
    for (const auto &t : tabs) {
        press(Qt::Key_Tab, t.mods);
        EXPECT_EQ(QApplication::activeWindow(), imp);
        EXPECT_EQ(focusName(), QLatin1String(t.to));
    }
    QCoreApplication::processEvents();
    EXPECT_TRUE(imp->grab().save(testsupport::scratchDir() + QStringLiteral("/vlr-frmSelectImport-active.png")));
    // boxes outlives this function, while the callback holds a reference to the local w, so it is
    // taken out before the rest runs.
    boxes.onShow = nullptr;
    press(Qt::Key_Space);
    press(Qt::Key_Return);
    flushDeletes();
    EXPECT_FALSE(frmSelectImport::current());
    clsAddress fresh;
    fresh.setDBName(book.DBName());
    const QList<ContactRow> rows = LoadContactRows(fresh);
    // Two points were listed and Space ticked the current one, the first, so exactly one contact
    // is stored.
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].address, QStringLiteral("2:5020/1234.1@FidoNet"));
    EXPECT_EQ(rows[0].group, QStringLiteral("Import"));
}

// Each window grabbed as a user sees it (pictures in the temporary folder), with
// every caption of a label, button and check box fitting its control.
TEST_F(Windows, CaptionsFitTheirControls)
{
    addThree();
    // Compares a control's width with the width its size hint asks for; a narrower control cuts
    // its caption. Hidden controls and empty captions are passed over, and so are labels with word
    // wrap, which can go on to another line. It returns the captions themselves, so a failed
    // comparison names them.
    const auto clipped = [](QWidget *w) {
        QStringList out;
        for (QAbstractButton *b : w->findChildren<QAbstractButton *>())
            if (b->isVisible() && !b->text().isEmpty() && b->width() < b->sizeHint().width())
                out << b->text();
        for (QLabel *l : w->findChildren<QLabel *>())
            if (l->isVisible() && !l->wordWrap() && !l->text().isEmpty() && l->width() < l->sizeHint().width())
                out << l->text();
        return out;
    };
    frmAddress *w = show(QStringLiteral("2:5020/12"));
    ASSERT_TRUE(w);
    // Pending layout events are handled first, else the widths measured and the picture could be
    // those from before the layout.
    QCoreApplication::processEvents();
    EXPECT_TRUE(w->grab().save(testsupport::scratchDir() + QStringLiteral("/vlr-frmAddress.png")));
    EXPECT_EQ(clipped(w), QStringList());

    int opened = 0;
    frmAdd::modalHook = [&](frmAdd &d) {
        ++opened;
        d.show();
        QCoreApplication::processEvents();
        EXPECT_TRUE(d.grab().save(testsupport::scratchDir() + QStringLiteral("/vlr-frmAdd.png")));
        EXPECT_EQ(clipped(&d), QStringList());
        d.close();
    };
    QString address = QStringLiteral("2:5020/12.3"), name = QStringLiteral("Иван Сергеевич Петров");
    book.DisplayAddContacts(address, name);
    EXPECT_EQ(opened, 1);

    const QString list = testsupport::scratchDir() + QStringLiteral("/grab.pnt");
    ASSERT_TRUE(testsupport::writeFile(list, QByteArrayLiteral("Boss,2:5020/1234\r\n"
                                                               "Point,1,Home_Station,Moscow,Ivan_Petrov,-,300\r\n"
                                                               "Point,22,Work,Moscow,Anna_K,-,300\r\n")));
    frmSelectImport::yieldHook = [] {};
    boxes.textAnswers = {list};
    w->findChild<QAction *>(QStringLiteral("mnuImport"))->trigger();
    frmSelectImport *imp = frmSelectImport::current();
    ASSERT_TRUE(imp);
    imp->lvRecords->topLevelItem(0)->setCheckState(0, Qt::Checked);
    QCoreApplication::processEvents();
    EXPECT_TRUE(imp->grab().save(testsupport::scratchDir() + QStringLiteral("/vlr-frmSelectImport.png")));
    EXPECT_EQ(clipped(imp), QStringList());
}

#include "test_windows.moc"

// The contact's boxes, the comment (a plain text box) among them: a paste or a
// drop that offers nothing inserts nothing; a text goes in.
TEST_F(Windows, PasteAndDropIntoTheContactsBoxes)
{
    addThree();
    frmAddress *w = show(QStringLiteral("2:5020/1"));
    ASSERT_TRUE(w);
    int checked = 0;
    frmAdd::modalHook = [&](frmAdd &d) {
        d.show();
        // The comment box is checked by itself first, and then the dialog as a whole; the number
        // returned goes to a variable outside the hook.
        pastecheck::checkBox(d.txtComent, QStringLiteral("txtComent"));
        checked = pastecheck::checkWindow(&d);
        d.cmdCancel->click();
    };
    w->Toolbar_ButtonClick(1);
    // The dialog has eight fields: first, last and middle name, group, phone, nick, address and
    // comment. Since checked starts at 0, the bound also fails when the hook did not run.
    EXPECT_GE(checked, 8);
}
