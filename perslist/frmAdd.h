#pragma once
// The contact dialog: a new contact (Ok adds it to the book) or a stored one
// shown for viewing (Ok only closes). Always modal.
#include <QDialog>
#include <QPointer>
#include <functional>

class clsAddress;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

class frmAdd : public QDialog {
    Q_OBJECT
public:
    // The book a new contact goes to, and the view flag; both keep their
    // values from one opening to the next.
    static inline QPointer<clsAddress> This;
    static inline int flgView = 0;

    // Opens the dialog for a new contact with the address and the name split
    // into the name boxes.
    static void openForNew(clsAddress *book, const QString &address = QString(), const QString &name = QString());
    // Opens the dialog to view the current contact of `book`.
    static void openForView(clsAddress *book);

    // Tests drive the modal dialog through this instead of its own event loop.
    static inline std::function<void(frmAdd &)> modalHook;
    // The dialog while it is open.
    static frmAdd *current();

    QLineEdit *txtName, *txtLast, *txtMiddle, *txtPhone, *txtNick, *txtAddress;
    QComboBox *cboGroup;
    QPlainTextEdit *txtComent;
    QPushButton *cmdOk, *cmdCancel;

    void cmdOk_Click();

private:
    frmAdd();
    void setName(const QString &name);
    // The fields of a viewed contact: read-only, still focusable and selectable.
    void setViewOnly();
    static void runModal(frmAdd &dialog);
};
