#pragma once
// The address-book window: the group tree, the contact list, the toolbar
// (New, Properties, Delete, Find, Action), the File and Import menus. One per
// process, modeless; each DisplayContacts fills it afresh.
#include <QList>
#include <QMainWindow>
#include <QPointer>
#include <QStringList>

class clsAddress;
class QTreeWidget;
class QToolBar;
class QStatusBar;

// One live contact as the list shows it.
struct ContactRow {
    qint32 number = 0; // record number, the row's tag
    QString name, address, phone, coment, group;
};

// The live contacts of the book, in record order; the reading ends at the first
// record that cannot be read (the store has shown why, once).
QList<ContactRow> LoadContactRows(clsAddress &book);
// The row DisplayContacts selects: the last whose name or address equals the
// given one (trimmed, any case); -1 when none does.
int MatchingRow(const QList<ContactRow> &rows, const QString &address, const QString &name);

class frmAddress : public QMainWindow {
    Q_OBJECT
public:
    enum SendKind { EchoMail = 0, NetMail = 1 };

    // Fills the window from `book` (made when needed) and shows it.
    static void display(clsAddress *book, const QString &address, const QString &name);
    // The window while it exists.
    static frmAddress *current();
    // After contacts were added to `book` elsewhere (the contact dialog, the
    // import): an open window on the same book is filled again; with
    // `selectLast` the last contact is selected, otherwise the selected row stays.
    static void bookChanged(clsAddress *book, bool selectLast);

    QPointer<clsAddress> MeCls;
    QTreeWidget *TreeGroups, *ListContacts;
    QToolBar *Toolbar;
    QStatusBar *StatusBar;

    // Toolbar buttons by index (1 New ... 5 Action) and the menu commands.
    void Toolbar_ButtonClick(int index);
    void NewContact();
    void ShowContactProperties();
    void DeleteContact();
    void NotWorked();
    void SendToContact(SendKind kind);
    void mnuImport_Click();

protected:
    // Insert and Delete on the contact list.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    frmAddress();
    // The tree and the rows from `book`, in one walk of the book.
    QList<ContactRow> fill(clsAddress &book);
    // Selects row `row`, the last one when it is past the end.
    void selectRow(int row);
    // Fills the window again from MeCls, then selects row `row`.
    void refill(int row);
    // The book object is there and so is its file; a box otherwise.
    bool bookReady(const QString &member);
    // The selected row's tag; 0 (after a box) when rows exist but none is selected, -1 when the list is empty.
    qint32 selectedNumber(const QString &member);
};
