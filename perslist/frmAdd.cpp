/*
 * Builds the contact dialog in code and runs it from the caller's stack, either to add a contact
 * or to show a stored one. Both openings fill the fields and pass the dialog to runModal, which
 * returns once it is closed. The static flgView tells the Ok handler which case it is in, and the
 * static This tells it where a new contact goes. A new contact travels through the book's current
 * contact: Ok assigns its texts, calls AddRecord and then has the address-book window refreshed.
 */
#include "frmAdd.h"

#include "ContactName.h"
#include "PerslistIcon.h"
#include "SafeTextEdit.h"
#include "ReadOnlyField.h"
#include "Ui.h"
#include "clsAddress.h"
#include "frmAddress.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace {

// Becomes null by itself when the dialog on the stack is destroyed, so no closing path has to
// reset it.
QPointer<frmAdd> g_open;

QLineEdit *lineEdit(QWidget *parent, const char *name, int limit = 0)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    // A limit of 0 leaves Qt's own maximum in place. The three name boxes use it because the
    // book's width applies to the joined name, not to one part.
    if (limit > 0)
        e->setMaxLength(limit);
    return e;
}

void warn(const QString &text) { ui::MsgBox(text, ui::vbExclamation, clsAddress::title()); }

} // namespace

frmAdd *frmAdd::current() { return g_open.data(); }

frmAdd::frmAdd()
{
    setObjectName(QStringLiteral("frmAdd"));
    setWindowTitle(QStringLiteral("Свойства Контакта"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setWindowIcon(PerslistIcon());
    setModal(true);

    auto *fraContact = new QGroupBox(this);
    fraContact->setObjectName(QStringLiteral("fraContact"));
    auto *picUser = new QLabel(fraContact);
    picUser->setObjectName(QStringLiteral("picUser"));
    picUser->setPixmap(PerslistIcon().pixmap(32, 32));
    picUser->setAccessibleName(QStringLiteral("Контакт"));
    auto *lblInfo = new QLabel(QStringLiteral("Введите информацию о имени и адресе  в вашем контакте."), fraContact);
    lblInfo->setObjectName(QStringLiteral("lblInfo"));

    txtName = lineEdit(fraContact, "txtName");
    txtLast = lineEdit(fraContact, "txtLast");
    txtMiddle = lineEdit(fraContact, "txtMiddle");
    cboGroup = new QComboBox(fraContact);
    cboGroup->setObjectName(QStringLiteral("cboGroup"));
    cboGroup->setEditable(true);
    txtPhone = lineEdit(fraContact, "txtPhone", 32);
    txtNick = lineEdit(fraContact, "txtNick", 16);
    txtAddress = lineEdit(fraContact, "txtAddress", 32);
    txtComent = new ui::SafePlainTextEdit(fraContact);
    txtComent->setObjectName(QStringLiteral("txtComent"));
    txtComent->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    txtComent->setFixedHeight(72);
    // Tab leaves the box, as in every other field of the dialog.
    txtComent->setTabChangesFocus(true);
    // The editor has no length limit of its own, so the text is cut after the change. Setting the
    // cut text fires this signal again, but the nested call finds 128 characters and stops.
    connect(txtComent, &QPlainTextEdit::textChanged, this, [this] {
        // At most 128 characters, as the box's limit.
        const QString t = txtComent->toPlainText();
        if (t.size() > 128) {
            QTextCursor c = txtComent->textCursor();
            // Kept because setPlainText sends the cursor to the start. Typing at the end of a full
            // box gives position 129, which is brought back to 128.
            const int pos = c.position();
            txtComent->setPlainText(t.left(128));
            c.setPosition(std::min(pos, 128));
            txtComent->setTextCursor(c);
        }
    });

    auto *fraTip = new QGroupBox(fraContact);
    fraTip->setObjectName(QStringLiteral("fraTip"));
    auto *lblTip = new QLabel(QStringLiteral("Совет дня: Нет никаких советов! (с)"), fraTip);
    lblTip->setObjectName(QStringLiteral("lblTip"));
    lblTip->setWordWrap(true);
    auto *tipLayout = new QVBoxLayout(fraTip);
    tipLayout->addWidget(lblTip);

    // Makes a caption for a field and gives the field the same accessible name without the closing
    // colon, so each text passed here must end in one.
    const auto label = [&](const QString &text, QWidget *buddy) {
        auto *l = new QLabel(text, fraContact);
        l->setBuddy(buddy);
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        buddy->setAccessibleName(text.chopped(1));
        return l;
    };
    auto *grid = new QGridLayout(fraContact);
    auto *head = new QHBoxLayout;
    head->addWidget(picUser);
    head->addWidget(lblInfo, 1);
    grid->addLayout(head, 0, 0, 1, 6);
    grid->addWidget(label(QStringLiteral("Имя:"), txtName), 1, 0);
    grid->addWidget(txtName, 1, 1);
    grid->addWidget(label(QStringLiteral("Фамилия:"), txtLast), 1, 2);
    grid->addWidget(txtLast, 1, 3);
    grid->addWidget(label(QStringLiteral("Отчество:"), txtMiddle), 1, 4);
    grid->addWidget(txtMiddle, 1, 5);
    grid->addWidget(label(QStringLiteral("Группа:"), cboGroup), 2, 0);
    grid->addWidget(cboGroup, 2, 1);
    grid->addWidget(label(QStringLiteral("Телефон:"), txtPhone), 2, 2);
    grid->addWidget(txtPhone, 2, 3);
    grid->addWidget(label(QStringLiteral("Никнейм:"), txtNick), 2, 4);
    grid->addWidget(txtNick, 2, 5);
    grid->addWidget(label(QStringLiteral("Адрес:"), txtAddress), 3, 0);
    grid->addWidget(txtAddress, 3, 1);
    auto *comentLabel = label(QStringLiteral("Кометнарии:"), txtComent);
    comentLabel->setAlignment(Qt::AlignRight | Qt::AlignTop);
    grid->addWidget(comentLabel, 3, 2);
    // Spans rows 3 and 4, so the tip can sit beside it under the address.
    grid->addWidget(txtComent, 3, 3, 2, 3);
    grid->addWidget(fraTip, 4, 0, 1, 2);
    // The field columns share the spare width; the caption columns keep their natural size.
    for (int c : {1, 3, 5})
        grid->setColumnStretch(c, 1);

    cmdOk = new QPushButton(QStringLiteral("&Ok"), this);
    cmdOk->setObjectName(QStringLiteral("cmdOk"));
    cmdOk->setDefault(true);
    cmdCancel = new QPushButton(QStringLiteral("&Cancel"), this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    connect(cmdOk, &QPushButton::clicked, this, &frmAdd::cmdOk_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cmdOk);
    buttons->addWidget(cmdCancel);
    auto *outer = new QVBoxLayout(this);
    outer->addWidget(fraContact);
    outer->addLayout(buttons);

    // Has to follow the layouts, as the size hint comes from them. The dialog is at least 484 by
    // 268 and grows when the font or the captions need more.
    setFixedSize(std::max(484, sizeHint().width()), std::max(268, sizeHint().height()));
    if (const QScreen *s = QGuiApplication::primaryScreen()) {
        const QRect r = s->geometry();
        move(r.x() + (r.width() - width()) / 2, r.y() + (r.height() - height()) / 2);
    }
}

void frmAdd::setName(const QString &name)
{
    const ContactName::Parts p = ContactName::split(name);
    txtName->setText(p.first);
    txtMiddle->setText(p.middle);
    txtLast->setText(p.last);
}

void frmAdd::setViewOnly()
{
    // Ok does not store a viewed contact: its fields take no typing, but stay
    // in the Tab order, selectable and readable.
    for (QLineEdit *e : {txtName, txtLast, txtMiddle, txtPhone, txtNick, txtAddress, cboGroup->lineEdit()}) {
        e->setReadOnly(true);
        ui::AnnounceReadOnly(e);
    }
    txtComent->setReadOnly(true);
    // Must come after setReadOnly, which resets these flags and would take keyboard selection away
    // again.
    txtComent->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
}

void frmAdd::runModal(frmAdd &dialog)
{
    // Set before the hook or the event loop starts, so current() already finds the dialog from
    // inside either.
    g_open = &dialog;
    if (modalHook)
        modalHook(dialog);
    else
        dialog.exec();
}

void frmAdd::openForNew(clsAddress *book, const QString &address, const QString &name)
{
    // Both statics are read when Ok is pressed, so they must be set before the dialog runs.
    This = book;
    flgView = 0;
    frmAdd dialog;
    dialog.txtAddress->setText(address.trimmed());
    if (!name.trimmed().isEmpty())
        dialog.setName(name);
    runModal(dialog);
}

void frmAdd::openForView(clsAddress *book)
{
    // The book must not be null, and the caller must have loaded the wanted record: the fields are
    // read from its current contact. This is left as it was, since Ok stores nothing here.
    frmAdd dialog;
    dialog.txtAddress->setText(book->Address());
    // Stored line ends are CR LF while the editor works with LF; cmdOk_Click turns them back when
    // it stores a new contact.
    dialog.txtComent->setPlainText(QString(book->Coment()).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    dialog.txtNick->setText(book->Nick());
    dialog.txtPhone->setText(book->Phone());
    dialog.setName(book->Name());
    dialog.setViewOnly();
    flgView = 1;
    runModal(dialog);
}

void frmAdd::cmdOk_Click()
{
    if (flgView == 1) {
        accept();
        return;
    }
    if (txtName->text().isEmpty()) {
        warn(QStringLiteral("Поле \"Имя\" должно быть не пустое!"));
        return;
    }
    // Null when no book was given or when it was destroyed while the dialog was open.
    clsAddress *book = This.data();
    if (!book) {
        clsAddress::failureBox(QStringLiteral("frmAdd"), 91);
        return;
    }
    book->setGroup(cboGroup->currentText());
    if (txtAddress->text().isEmpty()) {
        warn(QStringLiteral("Поле \"Адрес\" должно быть не пустое!"));
        return;
    }
    // AddRecord takes no arguments and appends the current contact, so every text has to be
    // assigned before it is called.
    book->setAddress(txtAddress->text());
    book->setComent(txtComent->toPlainText().replace(QLatin1Char('\n'), QStringLiteral("\r\n")));
    book->setName(ContactName::join({txtName->text(), txtMiddle->text(), txtLast->text()}));
    book->setNick(txtNick->text());
    book->setPhone(txtPhone->text());
    // A refused add keeps the dialog and what was typed; the store has said why.
    if (book->AddRecord()) {
        // The new record is the last one in the book, hence the request to select the last row.
        frmAddress::bookChanged(book, true);
        accept();
    }
}
