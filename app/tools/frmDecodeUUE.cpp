/*
 * Scans one message base for attachments, lists the rows as they come in and saves the ticked ones
 * to a folder the user picks. setbase has to come first, since scan and save return at once
 * without a base. A tick is held twice, as the view's selection and in the model's row, and two
 * connections made in the constructor keep both equal. The scan lets events run, so m_busy bars a
 * second scan or a save meanwhile, and a close only sets flags that the end of the scan acts on.
 */
#include "frmDecodeUUE.h"
#include "Decoration.h"

#include "MessageBase.h"
#include "modCommon.h"
#include "modCommonDialog.h"
#include "modUUCode.h"
#include "TickList.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QStandardPaths>
#include <QStatusBar>
#include <QStyledItemDelegate>
#include <QTreeView>

namespace {

// Form sizes are given in twips; 15 twips make one pixel at the logical 96 dpi.
constexpr int px(int twips) { return (twips + 7) / 15; }

// Paints the tick box of the first column and the received share as a blue
// bar behind the percent text.
class AttachmentDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // The list's own choosing (click, Space, the accessible toggle) ticks a
    // row; the tick box takes no input of its own.
    bool editorEvent(QEvent *, QAbstractItemModel *, const QStyleOptionViewItem &, const QModelIndex &) override
    {
        return false;
    }

    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const QRect r = option.rect;
        // The pens and clips set below are undone by the restore at the end; otherwise the next
        // cell would be drawn with them.
        p->save();
        if (option.state & QStyle::State_Selected)
            p->fillRect(r, option.palette.highlight().color().lighter(170));
        if (index.column() == 0) {
            const int top = r.top() + (r.height() - 14) / 2;
            const QRect box(r.left() + 1, top, 14, 14);
            p->fillRect(box, Qt::black);
            // A white square inset by 2 on the black one leaves a frame 2 pixels thick around a
            // field of 10 by 10.
            p->fillRect(box.adjusted(2, 2, -2, -2), Qt::white);
            if (index.data(AttachmentListModel::TickedRole).toBool()) {
                p->setPen(QPen(Qt::black, 2));
                const QPoint pts[] = {{box.left() + 3, box.top() + 6}, {box.left() + 6, box.bottom() - 3}, {box.right() - 2, box.top() + 3}};
                p->drawPolyline(pts, 3);
            }
        } else if (index.column() == 2) {
            QString text = index.data().toString();
            QString number = text;
            number.replace(QLatin1Char(','), QLatin1Char('.')).remove(QLatin1Char('%'));
            const double value = number.trimmed().isEmpty() ? 0.0 : number.toDouble();
            // The part of the cell to leave free, from 0 to 1 for shares of 0 to 100. "25%" in a
            // cell 130 wide gives 0.75, so 97.5 rounded to 98 pixels stay free and the bar is 32
            // wide. An empty text leaves nothing free.
            const double unfilled = text.isEmpty() ? 0.0 : (100.0 - value) * 0.01;
            QRect bar = r;
            bar.setRight(r.right() - int(std::nearbyint(unfilled * r.width())));
            p->fillRect(bar, QColor(0, 0, 255));
            // White over the bar, the usual text colour beside it.
            const QRect textRect = r.adjusted(2, 0, 0, 0);
            // The same text is drawn twice in the same place, each time clipped to one side of the
            // bar's end, so a digit that the end cuts through changes colour within itself.
            p->setClipRect(bar);
            p->setPen(Qt::white);
            p->drawText(textRect, Qt::AlignCenter, text);
            p->setClipRect(QRect(bar.right() + 1, r.top(), r.right() - bar.right(), r.height()));
            p->setPen(option.palette.text().color());
            p->drawText(textRect, Qt::AlignCenter, text);
        } else {
            p->setPen(option.palette.text().color());
            // The elided width is 4 less than the cell's, to match the inset of 2 on either side.
            p->drawText(r.adjusted(2, 0, -2, 0), Qt::AlignLeft | Qt::AlignVCenter,
                        option.fontMetrics.elidedText(index.data().toString(), Qt::ElideRight, r.width() - 4));
        }
        p->restore();
    }
};

} // namespace

frmDecodeUUE::frmDecodeUUE(QWidget *parent) : QDialog(parent), m_files(this)
{
    setObjectName(QStringLiteral("frmDecodeUUE"));
    setWindowTitle(QStringLiteral("Выберете файл для Декодирования"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setModal(true);
    // 351 by 290 pixels: the buttons start at 230 and are 26 high, then come a gap of 8 and the
    // status bar of 26.
    setFixedSize(px(5265), px(3450) + px(390) + 8 + px(390));

    lstFoundedFiles = new QTreeView(this);
    lstFoundedFiles->setObjectName(QStringLiteral("lstFoundedFiles"));
    lstFoundedFiles->setAccessibleName(QStringLiteral("Найденные файлы"));
    lstFoundedFiles->setModel(&m_files);
    // The tick column reads as check boxes, as every tick list does.
    ui::AnnounceTicksOf(lstFoundedFiles);
    // A view does not own its delegate; having the view as parent is what gets it deleted.
    lstFoundedFiles->setItemDelegate(new AttachmentDelegate(lstFoundedFiles));
    lstFoundedFiles->setRootIsDecorated(false);
    lstFoundedFiles->setUniformRowHeights(true);
    lstFoundedFiles->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lstFoundedFiles->setSelectionBehavior(QAbstractItemView::SelectRows);
    // A chosen row is a ticked row: a click, Space or the accessible toggle
    // flips it, the arrow keys only move.
    lstFoundedFiles->setSelectionMode(QAbstractItemView::MultiSelection);
    lstFoundedFiles->setAllColumnsShowFocus(true);
    lstFoundedFiles->installEventFilter(this);
    // The name column is to take the spare width, so the last one must not stretch; the tick and
    // share columns keep the sizes set below.
    lstFoundedFiles->header()->setStretchLastSection(false);
    lstFoundedFiles->header()->setSectionResizeMode(0, QHeaderView::Fixed);
    lstFoundedFiles->header()->setSectionResizeMode(1, QHeaderView::Stretch);
    lstFoundedFiles->header()->setSectionResizeMode(2, QHeaderView::Fixed);
    lstFoundedFiles->header()->resizeSection(0, 16);
    lstFoundedFiles->header()->resizeSection(2, 130);
    lstFoundedFiles->setGeometry(px(75), px(75), px(5115), px(3300));

    cmdScan = new QPushButton(QStringLiteral("&Scan"), this);
    cmdScan->setObjectName(QStringLiteral("cmdScan"));
    cmdScan->setGeometry(px(375), px(3450), px(990), px(390));
    cmdDecode = new QPushButton(QStringLiteral("&Decode"), this);
    cmdDecode->setObjectName(QStringLiteral("cmdDecode"));
    cmdDecode->setGeometry(px(2175), px(3450), px(1065), px(390));
    // Stays off until a scan has finished.
    cmdDecode->setEnabled(false);
    cmdCancel = new QPushButton(QStringLiteral("&Отмена"), this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    cmdCancel->setGeometry(px(3750), px(3450), px(1065), px(390));

    stbProgress = new QStatusBar(this);
    stbProgress->setObjectName(QStringLiteral("stbProgress"));
    stbProgress->setSizeGripEnabled(false);
    stbProgress->setAccessibleName(QStringLiteral("Строка состояния"));
    m_panel1 = new QLabel(stbProgress);
    m_panel1->setMinimumWidth(px(3990));
    // The first panel only holds the place of the progress bar over it.
    Decoration::mark(m_panel1);
    m_panel2 = new QLabel(stbProgress);
    m_panel2->setObjectName(QStringLiteral("stbProgressPanel2"));
    Decoration::markWhileEmpty(m_panel2);
    stbProgress->addWidget(m_panel1);
    stbProgress->addWidget(m_panel2, 1);
    const int statusH = px(390);
    stbProgress->setGeometry(0, height() - statusH, width(), statusH);
    // A child of the window, not of the status bar, and made after it, so it lies on top of the
    // first panel; it is 2 pixels lower and 4 less in height to leave the panel's edge visible.
    prgFind = new QProgressBar(this);
    prgFind->setObjectName(QStringLiteral("prgFind"));
    prgFind->setAccessibleName(QStringLiteral("Ход поиска"));
    prgFind->setTextVisible(false);
    prgFind->setGeometry(0, height() - statusH + 2, px(3990), statusH - 4);
    prgFind->setValue(0);

    connect(cmdScan, &QPushButton::clicked, this, &frmDecodeUUE::cmdScan_Click);
    connect(cmdDecode, &QPushButton::clicked, this, &frmDecodeUUE::cmdDecode_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &frmDecodeUUE::reject);
    // Goes through all rows at each change, so the ticks match the selection afterwards whichever
    // way it was changed.
    connect(lstFoundedFiles->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        for (int r = 0; r < m_files.rowCount(); ++r)
            m_files.setTicked(r, lstFoundedFiles->selectionModel()->isRowSelected(r, QModelIndex()));
        lstFoundedFiles->viewport()->update();
    });
    // A tick set through the model (a screen reader's toggle of the tick box) chooses its row.
    connect(&m_files, &QAbstractItemModel::dataChanged, this, [this](const QModelIndex &first, const QModelIndex &last) {
        QItemSelectionModel *sel = lstFoundedFiles->selectionModel();
        for (int r = first.row(); r <= last.row() && r < m_files.rowCount(); ++r) {
            const bool ticked = m_files.rows().at(r).ticked;
            // Only a row that differs is touched. Selecting it fires selectionChanged, which
            // writes the ticks again; this test is what ends the round trip between the two
            // handlers.
            if (sel->isRowSelected(r, QModelIndex()) != ticked)
                sel->select(m_files.index(r, 0), (ticked ? QItemSelectionModel::Select : QItemSelectionModel::Deselect)
                                                    | QItemSelectionModel::Rows);
        }
    });
}

bool frmDecodeUUE::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == lstFoundedFiles && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        // The Enter of the number pad carries KeypadModifier, so that one is let through; with
        // Shift, Ctrl or Alt the key goes on to the base class.
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
            && !(key->modifiers() & ~Qt::KeypadModifier)) {
            const QModelIndex current = lstFoundedFiles->currentIndex();
            if (current.isValid())
                lstFoundedFiles_ItemClick(current.row());
            // The key is used up even without a current row; passed on, it could reach the dialog
            // and press its default button.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// Defined here because the header only declares MessageBase, and the unique_ptr needs the full
// type to delete it.
frmDecodeUUE::~frmDecodeUUE() = default;

void frmDecodeUUE::setbase(const MessageBase &areaBase)
{
    const QString type = areaBase.BaseType();
    // A type other than the three named is opened as JAM.
    const qint32 code = type == QLatin1String("MSG") ? BaseTypeCode::Msg
                        : type == QLatin1String("SQU") ? BaseTypeCode::Squish
                        : type == QLatin1String("FIPS") ? BaseTypeCode::Fips
                                                        : BaseTypeCode::Jam;
    // This destroys the object held before. A running scan works on that object by reference, so
    // call setbase only while scanning() is false.
    m_base = MessageBase::create(code);
    // OpenDB takes no arguments, so the names are set before it.
    m_base->setDBName(areaBase.DBName());
    m_base->setEchoName(areaBase.EchoName());
    m_base->OpenDB();
}

void frmDecodeUUE::cmdScan_Click()
{
    // The buttons are off during a scan, but this method is public and events run meanwhile, so
    // the flag is what stops a second entry.
    if (m_busy || !m_base)
        return;
    m_busy = true;
    m_stop = false;
    cmdScan->setEnabled(false);
    cmdDecode->setEnabled(false);
    cmdCancel->setEnabled(false);
    // Every scan lists what it finds afresh.
    m_files.clear();
    // Events handled during the scan may delete the window; this pointer then turns null, while a
    // plain this would dangle.
    const QPointer<frmDecodeUUE> self(this);
    modUUCode::ScanHooks hooks;
    // A range of 0 to 0 would turn the bar into Qt's endless busy display, so an empty base gets 0
    // to 1.
    hooks.setRange = [this](qint32 max) { prgFind->setRange(0, std::max(max, 1)); };
    hooks.setProgress = [this](qint32 v) { prgFind->setValue(v); };
    hooks.setStatus = [this](const QString &t) { m_panel2->setText(t); };
    hooks.addRow = [this](const modUUCode::AttachmentRow &row) { m_files.add(row); };
    hooks.yield = [this, self] {
        QCoreApplication::processEvents();
        // False ends the scan. The pointer is tested first, because m_stop is a member and cannot
        // be read once the window is gone.
        return self && !m_stop;
    };
    const bool finished = modUUCode::FindUUE(*m_base, hooks);
    // Must stay ahead of every use of a member below.
    if (!self)
        return;
    m_busy = false;
    // Carries out the close that reject() put off; m_busy is already false by now.
    if (m_closeWhenDone) {
        QDialog::reject();
        return;
    }
    if (finished) {
        cmdScan->setEnabled(true);
        cmdDecode->setEnabled(true);
        cmdCancel->setEnabled(true);
    }
    // The keys act on the first file at once; nothing is ticked by it.
    if (m_files.rowCount() > 0 && !lstFoundedFiles->currentIndex().isValid())
        lstFoundedFiles->selectionModel()->setCurrentIndex(m_files.index(0, 0), QItemSelectionModel::NoUpdate);
    lstFoundedFiles->viewport()->update();
}

QString frmDecodeUUE::defaultSaveFolder()
{
    const QString downloads = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    // The system may name a downloads folder that does not exist, so it counts only if it is
    // really there; otherwise the program's data folder is offered.
    if (!downloads.isEmpty() && QFileInfo(downloads).isDir())
        return downloads;
    return modCommon::UserDataDir();
}

void frmDecodeUUE::cmdDecode_Click()
{
    if (m_busy || !m_base)
        return;
    bool any = false;
    for (const modUUCode::AttachmentRow &r : m_files.rows())
        any = any || r.ticked;
    // With nothing ticked the user is not asked for a folder.
    if (!any)
        return;
    // Owner and title are shared variables of modCommonDialog, not arguments, so they are set
    // ahead of the call.
    modCommonDialog::DialogOwner = this;
    modCommonDialog::BrowseDialogTitle = QStringLiteral("Папка для сохранения файлов");
    const QString folder = modCommonDialog::BrowseForFolder(defaultSaveFolder());
    if (folder.isEmpty())
        return;
    // The loop runs over its own copy, so a change to the model while a file is being saved cannot
    // pull the rows from under it. It is taken after the folder dialog and holds the ticks as they
    // stand then.
    const QList<modUUCode::AttachmentRow> rows = m_files.rows();
    for (const modUUCode::AttachmentRow &r : rows)
        if (r.ticked)
            modUUCode::SaveFile(r.SectionsText, *m_base, folder, this);
}

void frmDecodeUUE::lstFoundedFiles_ItemClick(int row)
{
    // Rows out of range and files with parts still lacking are passed over.
    if (row < 0 || row >= m_files.rowCount() || !m_files.rows().at(row).complete())
        return;
    const QModelIndex first = m_files.index(row, 0);
    // Moves the focus row without selecting it; the toggle below then flips just this row and
    // leaves the others as they are. The model's tick follows through selectionChanged, so a
    // second call on the same row takes it off again.
    lstFoundedFiles->selectionModel()->setCurrentIndex(first, QItemSelectionModel::NoUpdate);
    lstFoundedFiles->selectionModel()->select(first, QItemSelectionModel::Toggle | QItemSelectionModel::Rows);
}

void frmDecodeUUE::reject()
{
    // QDialog brings Esc and the title bar's close button here as well, so both work while the
    // cancel button is off. Returning with the window still visible makes QDialog ignore the
    // close, which keeps the window up until the scan has returned.
    if (m_busy) {
        // The scan stops at its next yield and then closes the window.
        m_stop = true;
        m_closeWhenDone = true;
        return;
    }
    QDialog::reject();
}
