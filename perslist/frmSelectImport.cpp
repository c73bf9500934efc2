/*
 * Shows the points of a chosen pointlist with tick boxes and adds the ticked ones to a contact
 * book. `open` keeps a single window; a new one goes through `Form_Load`, which asks for the path
 * and hands it to `loadFile`, and `cmdOk_Click` later reads the ticked rows back from the list's
 * three columns. Dialogs, message boxes and the yield between contacts let events run, so the
 * window or the book can go away in the middle, which is why QPointers to both are tested again
 * along the way.
 */
#include "frmSelectImport.h"

#include "AddrDb.h"
#include "PerslistIcon.h"
#include "PointList.h"
#include "RegularFile.h"
#include "TickList.h"
#include "Ui.h"
#include "VbError.h"
#include "clsAddress.h"
#include "frmAddress.h"
#include "modCommonDialog.h"

#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QScreen>
#include <QSet>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {
QPointer<frmSelectImport> g_window;
}

frmSelectImport *frmSelectImport::current() { return g_window.data(); }

frmSelectImport::frmSelectImport()
{
    setObjectName(QStringLiteral("frmSelectImport"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Выбор записей для Импорта"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setWindowIcon(PerslistIcon());

    lvRecords = new QTreeWidget(this);
    lvRecords->setObjectName(QStringLiteral("lvRecords"));
    lvRecords->setAccessibleName(QStringLiteral("Points"));
    lvRecords->setRootIsDecorated(false);
    lvRecords->setUniformRowHeights(true);
    ui::AnnounceTicksOf(lvRecords);
    lvRecords->setHeaderLabels({QStringLiteral("Address"), QStringLiteral("SysOp"), QStringLiteral("Coments")});
    // Wide enough for a full point address with its domain.
    lvRecords->header()->resizeSection(0, lvRecords->fontMetrics().horizontalAdvance(QStringLiteral("2:5020/12345.678@FidoNet")) + 30);
    lvRecords->header()->resizeSection(1, 120);
    cmdOk = new QPushButton(QStringLiteral("&Ok"), this);
    cmdOk->setObjectName(QStringLiteral("cmdOk"));
    connect(cmdOk, &QPushButton::clicked, this, &frmSelectImport::cmdOk_Click);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cmdOk);
    buttons->addStretch(1);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(5, 5, 5, 5);
    layout->addWidget(lvRecords, 1);
    layout->addLayout(buttons);
    // Room for the address column, two columns of 120 and 30 spare, but at least 311: an address
    // column of 190 gives 190 + 120 + 120 + 30 = 460.
    resize(std::max(311, lvRecords->header()->sectionSize(0) + 120 + 120 + 30), 395);
    if (const QScreen *s = QGuiApplication::primaryScreen()) {
        const QRect r = s->geometry();
        move(r.x() + (r.width() - width()) / 2, r.y() + (r.height() - height()) / 2);
    }
}

void frmSelectImport::open(clsAddress *book)
{
    const bool shown = g_window;
    if (!shown)
        g_window = new frmSelectImport; // deletes itself when closed
    g_window->This = book;
    // The records go into this book: the window goes with it.
    connect(book, &QObject::destroyed, g_window.data(), &QWidget::close, Qt::UniqueConnection);
    // A window that is already open is only raised and keeps its list; the file dialog comes up
    // for a new one alone.
    if (shown)
        g_window->bringForward();
    else
        g_window->Form_Load();
}

void frmSelectImport::Form_Load()
{
    QPointer<frmSelectImport> self(this);
    show();
    // Lets the new window paint before the file dialog comes up; it may be closed meanwhile, hence
    // the test of `self`.
    QCoreApplication::processEvents();
    if (!self)
        return;
    modCommonDialog::DialogOwner = this;
    modCommonDialog::OpenDialogTitle = QStringLiteral("Select PointList");
    modCommonDialog::DialogFilter = QStringLiteral("All Files (*.*)|*.*|Pointlist Files(*.pnt)|*.pnt|");
    modCommonDialog::DialogFlags = 4;
    modCommonDialog::DialogFilterIndex = 2;
    const QString path = modCommonDialog::ShowOpenDialog(QString());
    if (!self)
        return;
    // Gives up the ownership only while it is still this window's, so an owner set by other code
    // during the dialog stays.
    if (modCommonDialog::DialogOwner == this)
        modCommonDialog::DialogOwner = nullptr;
    if (!path.isEmpty())
        loadFile(path);
    // `loadFile` can show a box, and the window may have been closed while it was up.
    if (!self)
        return;
    // The file dialog gone, the window takes the keys, on its list.
    bringForward();
}

void frmSelectImport::bringForward()
{
    raise();
    activateWindow();
    lvRecords->setFocus(Qt::ActiveWindowFocusReason);
    // Only a list without a current row gets the first one, so raising the window again keeps the
    // user's place.
    if (!lvRecords->currentItem() && lvRecords->topLevelItemCount() > 0)
        lvRecords->setCurrentItem(lvRecords->topLevelItem(0));
}

void frmSelectImport::loadFile(const QString &path)
{
    // The old rows and count go before the read, so a failure leaves an empty list and not the
    // points of the previous file.
    lvRecords->clear();
    m_refused = 0;
    FileRefusal refusal;
    const std::optional<QByteArray> bytes = ReadBoundedFile(path, kMaxFileBytes, &refusal);
    if (!bytes) {
        clsAddress::failureBox(QStringLiteral("Import"), refusal.number,
                               refusal.number == VbErr::FileNotFound ? QString() : refusal.description);
        return;
    }
    int refused = 0;
    const QList<PointList::Row> rows = PointList::parse(PointList::decode(*bytes), &refused);
    m_refused = refused;
    QList<QTreeWidgetItem *> items;
    items.reserve(rows.size());
    for (const PointList::Row &r : rows) {
        auto *item = new QTreeWidgetItem({r.address, r.sysop, r.station});
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        // An item without a check state shows no box, so the unticked start has to be set too.
        item->setCheckState(0, Qt::Unchecked);
        items << item;
    }
    lvRecords->addTopLevelItems(items);
    if (refused > 0)
        ui::MsgBox(QStringLiteral("Точек с неверным адресом или адресом длиннее %1 символов: %2. Они не будут импортированы.")
                       .arg(AddrDb::kAddressWidth)
                       .arg(refused),
                   ui::vbExclamation, clsAddress::title());
}

void frmSelectImport::cmdOk_Click()
{
    // The yield in the loop below can deliver another click on the button; without this test a
    // second import would start inside the first.
    if (m_busy)
        return;
    m_busy = true;
    QPointer<frmSelectImport> self(this);
    // The ticked rows are copied out first, because the loop lets events run and the list may
    // change or be gone by then.
    QList<QStringList> ticked;
    for (int i = 0; i < lvRecords->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *item = lvRecords->topLevelItem(i);
        if (item->checkState(0) == Qt::Checked)
            ticked << QStringList{item->text(0), item->text(1), item->text(2)};
    }
    // With nothing ticked the book is not touched and the window just closes.
    if (!ticked.isEmpty()) {
        if (!This) {
            clsAddress::failureBox(QStringLiteral("Import"), VbErr::ObjectNotSet);
            m_busy = false;
            return;
        }
        // Kept in a local, like the refused count, because after the loop `this` may no longer
        // exist and its members must not be read.
        const QPointer<clsAddress> book = This;
        // A point the book already holds is not added again.
        QSet<QString> known;
        for (const QString &a : This->liveAddresses())
            known.insert(a);
        const int refused = m_refused;
        int added = 0, duplicates = 0;
        for (const QStringList &row : ticked) {
            if (!self || !This)
                break;
            // Used for comparing only: "2:5020/1.2@FidoNet " becomes "2:5020/1.2@fidonet", while
            // the contact gets the address as listed. The set is searched for exact matches, so
            // its entries need this same form.
            const QString key = row[0].trimmed().toLower();
            if (known.contains(key)) {
                ++duplicates;
                continue;
            }
            This->setGroup(QStringLiteral("Import"));
            This->setAddress(row[0]);
            This->setComent(row[2]);
            This->setName(row[1]);
            // Phone and nick are emptied for each row, so values set on the book earlier do not
            // end up in the imported contact.
            This->setPhone(QString());
            This->setNick(QString());
            // A refused add is the book's (its file, its signature): the next would fail alike.
            if (!This->AddRecord())
                break;
            ++added;
            // An address ticked twice is then added once, and its second row counts as a
            // duplicate.
            known.insert(key);
            if (yieldHook)
                yieldHook();
            else
                QCoreApplication::processEvents();
        }
        frmAddress::bookChanged(book.data(), false);
        // What was added and what was not, and why.
        QString done = QStringLiteral("Импорт завершен.\r\nДобавлено контактов: %1\r\nУже были в книге: %2")
                           .arg(added)
                           .arg(duplicates);
        // Rows never reached after a break count here as well: of 5 ticked, with 1 duplicate, 2
        // added and a failure at the fourth, 5 - 2 - 1 = 2 are reported.
        if (added + duplicates < ticked.size())
            done += QStringLiteral("\r\nНе добавлено из-за ошибки: %1").arg(ticked.size() - added - duplicates);
        done += QStringLiteral("\r\nОтклонено строк с неверным адресом: %1").arg(refused);
        ui::MsgBox(done, ui::vbInformation, clsAddress::title());
    }
    if (!self)
        return;
    m_busy = false;
    close();
}
