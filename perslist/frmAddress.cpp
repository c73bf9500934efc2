/*
 * Shows a book as one window with a tree of groups, a list of contacts and the actions on them.
 * The window is created by the first display() and reused until it is closed. Filling walks the
 * records through the book's single current contact, so each refill changes that contact. Every
 * list item carries its record number, and the actions use this number, not the row, to reach the
 * record. After an addition or a deletion both views are rebuilt from the file and the selection
 * is set again by row.
 */
#include "frmAddress.h"

#include "ComObject.h"
#include "PerslistIcon.h"
#include "ToolBarKeys.h"
#include "Ui.h"
#include "VbError.h"
#include "WindowKeys.h"
#include "clsAddress.h"
#include "frmAdd.h"
#include "frmSelectImport.h"

#include <QFile>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QSet>
#include <QMenuBar>
#include <QScreen>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <limits>

namespace {

// Turns null when the window deletes itself on closing; display() then builds a new one.
QPointer<frmAddress> g_window;

void info(const QString &text) { ui::MsgBox(text, ui::vbInformation, clsAddress::title()); }

} // namespace

// Reads the live records in file order and leaves the book's current contact on the last record
// loaded. A count of 0, which also stands for a failure, gives an empty list. Row and record
// number differ once something is deleted: with record 2 gone from three, rows 0 and 1 hold
// numbers 1 and 3.
QList<ContactRow> LoadContactRows(clsAddress &book)
{
    QList<ContactRow> rows;
    const qint32 count = book.RecordsCount();
    for (qint32 i = 1; i <= count; ++i) {
        // GetRecordByNum takes its argument by reference, so it gets a copy and cannot disturb the
        // loop.
        qint32 n = i;
        if (!book.GetRecordByNum(n))
            break; // one box per walk: the next record fails the same way
        if (book.dID() == QLatin1String("-1"))
            continue;
        rows.append({i, book.Name(), book.Address(), book.Phone(), book.Coment(), book.Group()});
    }
    return rows;
}

// Either the name or the address is enough for a match, without regard to case or outer blanks.
// The loop runs to the end, so the last match wins: if rows 0 and 2 are both named "Ann", "ann"
// gives 2. An empty argument matches a row where that field is empty. No match gives -1.
int MatchingRow(const QList<ContactRow> &rows, const QString &address, const QString &name)
{
    const QString a = address.trimmed().toLower(), n = name.trimmed().toLower();
    int match = -1;
    for (int i = 0; i < rows.size(); ++i)
        if (rows[i].name.trimmed().toLower() == n || rows[i].address.trimmed().toLower() == a)
            match = i;
    return match;
}

frmAddress *frmAddress::current() { return g_window.data(); }

frmAddress::frmAddress()
{
    setObjectName(QStringLiteral("frmAddress"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Address Book"));
    setWindowFlags(Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setWindowIcon(PerslistIcon());

    QMenu *mnuFile = menuBar()->addMenu(QStringLiteral("&File"));
    mnuFile->setObjectName(QStringLiteral("mnuFile"));
    mnuFile->addSeparator();
    QAction *mnuExit = mnuFile->addAction(QStringLiteral("&Exit"));
    mnuExit->setObjectName(QStringLiteral("mnuExit"));
    connect(mnuExit, &QAction::triggered, this, &QWidget::close);
    QAction *mnuImport = menuBar()->addAction(QStringLiteral("&Import"));
    mnuImport->setObjectName(QStringLiteral("mnuImport"));
    connect(mnuImport, &QAction::triggered, this, &frmAddress::mnuImport_Click);

    Toolbar = addToolBar(QStringLiteral("Toolbar"));
    Toolbar->setObjectName(QStringLiteral("Toolbar"));
    Toolbar->setMovable(false);
    Toolbar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    Toolbar->setIconSize(QSize(24, 24));
    // The order is binding: position plus 1 is the index that Toolbar_ButtonClick switches on, so
    // a button put in the middle shifts the cases after it. The names serve as object names, by
    // which the menus below find their buttons.
    const struct {
        const char *name, *caption, *icon;
        QChar glyph;
        QColor colour;
    } buttons[] = {
        {"New", "New", "contact-new", QLatin1Char('+'), QColor(0x2e, 0x7d, 0x32)},
        {"Properties", "Properties", "document-properties", QLatin1Char('i'), QColor(0x15, 0x65, 0xc0)},
        {"Delete", "Delete", "edit-delete", QChar(0x2715), QColor(0xc6, 0x28, 0x28)},
        {"Find", "Find", "edit-find", QLatin1Char('?'), QColor(0x45, 0x45, 0x45)},
        {"Action", "Action", "mail-send", QChar(0x2709), QColor(0x6a, 0x1b, 0x9a)},
    };
    for (int i = 0; i < 5; ++i) {
        QAction *a = Toolbar->addAction(ThemeIcon(buttons[i].icon, buttons[i].glyph, buttons[i].colour),
                                        QString::fromLatin1(buttons[i].caption));
        a->setObjectName(QString::fromLatin1(buttons[i].name));
        connect(a, &QAction::triggered, this, [this, i] { Toolbar_ButtonClick(i + 1); });
    }
    auto *newMenu = new QMenu(this);
    newMenu->setObjectName(QStringLiteral("NewMenu"));
    newMenu->addAction(QStringLiteral("&Contact"), this, &frmAddress::NewContact)->setObjectName(QStringLiteral("NewContact"));
    newMenu->addAction(QStringLiteral("&Group"), this, &frmAddress::NotWorked)->setObjectName(QStringLiteral("NewGroup"));
    auto *actionMenu = new QMenu(this);
    actionMenu->setObjectName(QStringLiteral("ActionMenu"));
    actionMenu->addAction(QStringLiteral("Send &EchoMail"), this, [this] { SendToContact(EchoMail); })
        ->setObjectName(QStringLiteral("SendEchoMail"));
    actionMenu->addAction(QStringLiteral("Send &NetMail"), this, [this] { SendToContact(NetMail); })
        ->setObjectName(QStringLiteral("SendNetMail"));
    // The actions are found by the object names given in the loop above; a changed name there
    // would leave the button without its menu.
    for (auto [name, menu] : {std::pair{"New", newMenu}, std::pair{"Action", actionMenu}}) {
        QAction *a = Toolbar->findChild<QAction *>(QString::fromLatin1(name));
        // The button's own menu, so a screen reader offers it.
        if (auto *b = qobject_cast<QToolButton *>(Toolbar->widgetForAction(a))) {
            b->setMenu(menu);
            // Only the arrow part opens the menu. The main part still triggers the action, so New
            // adds a contact at once and Action sends echo mail.
            b->setPopupMode(QToolButton::MenuButtonPopup);
        }
    }
    // One stop of the Tab order, the arrows from button to button; Space or
    // Enter presses one, Down (or Alt+Down, F4) opens a button's menu.
    ToolBarKeys::Install(Toolbar);

    auto *central = new QWidget(this);
    TreeGroups = new QTreeWidget(central);
    TreeGroups->setObjectName(QStringLiteral("TreeGroups"));
    TreeGroups->setHeaderHidden(true);
    TreeGroups->setAccessibleName(QStringLiteral("Groups"));
    ListContacts = new QTreeWidget(central);
    ListContacts->setObjectName(QStringLiteral("ListContacts"));
    ListContacts->setAccessibleName(QStringLiteral("Contacts"));
    ListContacts->setRootIsDecorated(false);
    ListContacts->setUniformRowHeights(true);
    // With at most one row selected, the actions can take the first selected item as the whole
    // selection.
    ListContacts->setSelectionMode(QAbstractItemView::SingleSelection);
    ListContacts->setHeaderLabels({QStringLiteral("Name"), QStringLiteral("Address"), QStringLiteral("Phone"),
                                   QStringLiteral("Coments")});
    ListContacts->header()->resizeSection(0, 130);
    // Wide enough for a long sample address in the current font, plus 16 pixels of margin.
    ListContacts->header()->resizeSection(
        1, ListContacts->fontMetrics().horizontalAdvance(QStringLiteral("2:5020/12345.67@FidoNet")) + 16);
    ListContacts->header()->resizeSection(2, ListContacts->fontMetrics().horizontalAdvance(QStringLiteral("+7 495 123-45-67")) + 16);
    connect(ListContacts, &QTreeWidget::itemDoubleClicked, this, [this] { ShowContactProperties(); });
    // Insert adds a contact, Delete removes the selected one.
    ListContacts->installEventFilter(this);
    auto *layout = new QHBoxLayout(central);
    layout->setContentsMargins(5, 5, 5, 5);
    // The two numbers are stretch factors, not pixels: the tree gets about 37 percent of the width
    // and the list 63.
    layout->addWidget(TreeGroups, 3390);
    layout->addWidget(ListContacts, 5790);
    setCentralWidget(central);

    StatusBar = statusBar();
    StatusBar->setObjectName(QStringLiteral("StatusBar"));
    StatusBar->setAccessibleName(QStringLiteral("Строка состояния"));
    // Esc closes the book; Enter on a contact shows it, as a double click does.
    ui::InstallWindowKeys(
        this, [this] { close(); },
        [this] {
            // Enter counts only while the list has the focus; in the tree of groups it shows
            // nothing.
            if (focusWidget() == ListContacts && ListContacts->currentItem())
                ShowContactProperties();
        });

    // The window opens on the contacts.
    ListContacts->setFocus();
    setFixedSize(625, 420);
    if (const QScreen *s = QGuiApplication::primaryScreen()) {
        const QRect r = s->geometry();
        move(r.x() + (r.width() - width()) / 2, r.y() + (r.height() - height()) / 2);
    }
}

// Returning true consumes the key, so the list does not handle it as well; false lets it go on to
// the list.
bool frmAddress::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress)
        return QMainWindow::eventFilter(watched, event);
    const auto *key = static_cast<QKeyEvent *>(event);
    // The keypad flag is masked out so that Ins and Del on the keypad work too. With Shift, Ctrl
    // or Alt held the key is left to the list.
    if (watched != ListContacts || (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
        return false;
    if (key->key() == Qt::Key_Insert) {
        NewContact();
        return true;
    }
    if (key->key() == Qt::Key_Delete) {
        DeleteContact();
        return true;
    }
    return false;
}

// Opens the window for a book, or switches the open one to it. The book must not be null. An
// unreadable book still gets a window, with an empty list, because the result of the check is not
// used to stop here.
void frmAddress::display(clsAddress *book, const QString &address, const QString &name)
{
    // A book that is not taken is told here: counting it is silent.
    book->bookReadable(QStringLiteral("DisplayContacts"));
    if (!g_window)
        g_window = new frmAddress; // deletes itself when closed
    const QList<ContactRow> rows = g_window->fill(*book);
    // As a list view does, the first row is the selected one when nothing else is.
    g_window->selectRow(std::max(0, MatchingRow(rows, address, name)));
    g_window->MeCls = book;
    // The window shows this book: it goes with it (the program releases the book as it ends).
    connect(book, &QObject::destroyed, g_window.data(), &QWidget::close, Qt::UniqueConnection);
    // Showing is not enough for a window that is already open behind others, so it is also raised
    // and activated.
    g_window->show();
    g_window->raise();
    g_window->activateWindow();
}

// Rebuilds both views from the file. Clearing destroys the old items, so no item pointer may be
// kept across this call; callers that want the selection back remember a row index instead.
QList<ContactRow> frmAddress::fill(clsAddress &book)
{
    TreeGroups->clear();
    ListContacts->clear();
    auto *root = new QTreeWidgetItem(TreeGroups, {QStringLiteral("Main Contacts")});
    root->setIcon(0, PerslistIcon());
    // One walk of the book gives the groups and the rows.
    const QList<ContactRow> rows = LoadContactRows(book);
    const QIcon groupIcon = ThemeIcon("folder", QChar(0x25A0), QColor(0xd8, 0xa0, 0x20));
    // One node per group, in the order of its first contact.
    QSet<QString> shown;
    for (const ContactRow &r : rows)
        if (!r.group.isEmpty() && !shown.contains(r.group)) {
            shown.insert(r.group);
            (new QTreeWidgetItem(root, {r.group}))->setIcon(0, groupIcon);
        }
    root->setExpanded(true);

    for (const ContactRow &r : rows) {
        auto *item = new QTreeWidgetItem(ListContacts, {r.name, r.address, r.phone, r.coment});
        // The link from a row back to its record, read again by selectedNumber.
        item->setData(0, Qt::UserRole, r.number);
        for (int c = 0; c < 4; ++c)
            item->setToolTip(c, r.coment);
    }
    return rows;
}

// A row past the end means the last one: row 7 of five rows selects row 4. A negative row or an
// empty list changes nothing.
void frmAddress::selectRow(int row)
{
    const int count = ListContacts->topLevelItemCount();
    if (count == 0 || row < 0)
        return;
    QTreeWidgetItem *item = ListContacts->topLevelItem(std::min(row, count - 1));
    ListContacts->setCurrentItem(item);
    ListContacts->scrollToItem(item);
}

void frmAddress::refill(int row)
{
    if (!MeCls)
        return;
    fill(*MeCls);
    selectRow(row);
}

// Called after a contact was added, possibly through another clsAddress object. The books are
// compared by file name, not by object, so the window follows when both names are spelled alike.
// It then reads the file through its own book. With no window open nothing happens.
void frmAddress::bookChanged(clsAddress *book, bool selectLast)
{
    frmAddress *w = g_window.data();
    if (!w || !w->MeCls || !book || w->MeCls->DBName() != book->DBName())
        return;
    QTreeWidgetItem *current = w->ListContacts->currentItem();
    // The row is worked out before refill runs, since that destroys the current item. The largest
    // int stands for the last row, because selectRow cuts it to the end of the list; without a
    // current item the first row is taken.
    w->refill(selectLast ? std::numeric_limits<int>::max()
                         : current ? w->ListContacts->indexOfTopLevelItem(current) : 0);
}

// Shows its own failure box, so callers just return on false. The file is looked up on each call
// because it can disappear while the window stays open.
bool frmAddress::bookReady(const QString &member)
{
    if (!MeCls) {
        clsAddress::failureBox(member, VbErr::ObjectNotSet);
        return false;
    }
    if (!QFile::exists(MeCls->DBName())) {
        clsAddress::failureBox(member, VbErr::FileNotFound);
        return false;
    }
    return true;
}

// Gives the record number, from 1 up, or a value that stops the action: -1 for an empty list,
// without a box, and 0 when rows exist but none is selected, after a box. Callers therefore test
// for <= 0.
qint32 frmAddress::selectedNumber(const QString &member)
{
    if (ListContacts->topLevelItemCount() == 0)
        return -1;
    const QList<QTreeWidgetItem *> sel = ListContacts->selectedItems();
    if (sel.isEmpty()) {
        clsAddress::failureBox(member, VbErr::ObjectNotSet);
        return 0;
    }
    return sel.first()->data(0, Qt::UserRole).toInt();
}

void frmAddress::Toolbar_ButtonClick(int index)
{
    switch (index) {
    case 1: NewContact(); break;
    case 2: ShowContactProperties(); break;
    case 3: DeleteContact(); break;
    case 4: NotWorked(); break;
    // The button itself sends echo mail; netmail is reached through its menu.
    case 5: SendToContact(EchoMail); break;
    default: break;
    }
}

void frmAddress::NewContact()
{
    if (!MeCls) {
        clsAddress::failureBox(QStringLiteral("NewContact"), VbErr::ObjectNotSet);
        return;
    }
    // Returns when the dialog is closed. No refill is needed here, as the dialog calls bookChanged
    // after a successful add.
    frmAdd::openForNew(MeCls.data());
}

void frmAddress::ShowContactProperties()
{
    const QString member = QStringLiteral("ShowContactProperties");
    qint32 number = selectedNumber(member);
    if (number <= 0 || !bookReady(member))
        return;
    // Loads the record into the book's current contact, which is where openForView reads its
    // fields from.
    if (!MeCls->GetRecordByNum(number))
        return; // the store has shown why
    frmAdd::openForView(MeCls.data());
}

void frmAddress::DeleteContact()
{
    const QString member = QStringLiteral("DeleteContact");
    qint32 number = selectedNumber(member);
    if (number <= 0 || !bookReady(member))
        return;
    // Remembered as an index now, because the refill after the deletion destroys the item.
    const int row = ListContacts->indexOfTopLevelItem(ListContacts->selectedItems().first());
    if (ui::MsgBox(QStringLiteral("Удалить выбранный контакт"), ui::vbQuestion | ui::vbYesNo, clsAddress::title())
        != ui::vbYes)
        return;
    // MeCls is tested again because the question box runs an event loop, during which the book can
    // be destroyed.
    if (MeCls && MeCls->DeleteContactByNum(number)) {
        // The deleted row goes; the one behind it takes the selection.
        refill(row);
        info(QStringLiteral("Контакт Удален."));
    }
}

void frmAddress::NotWorked() { info(QStringLiteral("Not Worked! try later!")); }

void frmAddress::SendToContact(SendKind kind)
{
    const QString member = QStringLiteral("SendToContact");
    if (selectedNumber(member) <= 0)
        return;
    // A positive number from selectedNumber guarantees a selected item, so first() is valid here.
    QTreeWidgetItem *row = ListContacts->selectedItems().first();
    // Name, address and kind of mail, in this order. The texts come from the row on display, so
    // the store is not read.
    const QStringList request{row->text(0), row->text(1),
                              kind == NetMail ? QStringLiteral("NetMail") : QStringLiteral("EchoMail")};
    try {
        QObject *editor = MeCls ? MeCls->EditorForm() : nullptr;
        // The three strings travel as one list argument, not as three arguments.
        QVariantList args{request};
        com::CallByRef(editor, QStringLiteral("ShowFromPerslist"), args);
    } catch (const VbError &e) {
        clsAddress::failureBox(member, e.number, e.description);
    }
}

void frmAddress::mnuImport_Click()
{
    if (!MeCls) {
        clsAddress::failureBox(QStringLiteral("Import"), VbErr::ObjectNotSet);
        return;
    }
    frmSelectImport::open(MeCls.data());
}
