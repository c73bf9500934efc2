/*
 * A modal dialog that lists the echo areas with ticks and gives the ticked names to the
 * SelectedEchos property of its parent form. Each showing runs Load, which reads the names
 * late-bound, adds the extra targets and may tick one area in advance. OK, Cancel and closing all
 * go through handBack, where m_handedBack lets only the first result of a showing out.
 */
#include "frmEchoSelect.h"

#include "ComObject.h"
#include "TickList.h"
#include "modErrors.h"
#include "modMain.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTextEdit>
#include <QVBoxLayout>

namespace {
// The message text of the parent window, empty when it has none.
QString parentText(QObject *parent)
{
    if (!parent)
        return QString();
    // The box is found by its object name; QTextEdit and QPlainTextEdit are unrelated classes, so
    // both are tried.
    QObject *box = parent->findChild<QObject *>(QStringLiteral("rtfMessage"));
    if (auto *edit = qobject_cast<QTextEdit *>(box))
        return edit->toPlainText();
    if (auto *plain = qobject_cast<QPlainTextEdit *>(box))
        return plain->toPlainText();
    return QString();
}
} // namespace

frmEchoSelect::frmEchoSelect(QWidget *owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("frmEchoSelect"));
    setWindowTitle(QStringLiteral("Выбор Конференций"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setModal(true);
    setFixedSize(236, 453); // 3540 x 6795 twips

    lblEcho = new QLabel(QStringLiteral("Выбор конференции:"), this);
    lblEcho->setObjectName(QStringLiteral("lblEcho"));
    m_model = new EchoSelectModel(this);
    lstEchos = new QListView(this);
    lstEchos->setObjectName(QStringLiteral("lstEchos"));
    lstEchos->setModel(m_model);
    lstEchos->setUniformItemSizes(true);
    ui::AnnounceTicksOf(lstEchos);
    lstEchos->setAccessibleName(lblEcho->text());
    lblEcho->setBuddy(lstEchos);
    cmdOk = new QPushButton(QStringLiteral("&Ok"), this);
    cmdOk->setObjectName(QStringLiteral("cmdOk"));
    cmdOk->setDefault(true);
    cmdCancel = new QPushButton(QStringLiteral("&Cancel"), this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(cmdOk);
    buttons->addWidget(cmdCancel);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->addWidget(lblEcho);
    layout->addWidget(lstEchos, 1);
    layout->addLayout(buttons);

    connect(cmdOk, &QPushButton::clicked, this, [this] {
        // Must come before accept, which ends in done, where an empty result would otherwise be
        // handed back first.
        handBack(m_model->TickedNames());
        accept();
    });
    connect(cmdCancel, &QPushButton::clicked, this, [this] {
        handBack({});
        reject();
    });

    // An owner may put its own function here; a VbError from it is caught in Load.
    selectedArea = [] {
        return com::Get(modCommon::MainForm(), QStringLiteral("EchoList.SelectedItem.Text")).toString();
    };
}

void frmEchoSelect::showEvent(QShowEvent *e)
{
    Load();
    QDialog::showEvent(e);
}

void frmEchoSelect::Load()
{
    // The dialog can be shown again, and a mark left from the last time would hold back the new
    // result.
    m_handedBack = false;
    // Every step goes on after a failure of the one before.
    QStringList names;
    // Names read before a failure stay in the list.
    try {
        const com::Object &reader = modCommon::EchoReader;
        if (reader) {
            const qint32 count = com::Get(reader, QStringLiteral("EchosCount")).toString().toInt();
            for (qint32 n = 1; n <= count; ++n)
                names << com::Call(reader, QStringLiteral("GetEchoNameByNum"), {n}).toString();
        }
    } catch (const VbError &) {
    }
    // Extras go behind the reader's names, so a row that PreselectedArea finds in names is the
    // same row in the model.
    QStringList listed = names;
    for (const QString &extra : std::as_const(extraAreas))
        if (!listed.contains(extra, Qt::CaseInsensitive))
            listed << extra;
    m_model->setNames(listed);

    if (m_selectEcho) {
        try {
            QString selected;
            // Without a selected area the search still runs, with an empty text for it.
            try {
                selected = selectedArea ? selectedArea() : QString();
            } catch (const VbError &) {
            }
            const int row = PreselectedArea(names, selected, parentText(m_parentForm.data()));
            if (row >= 0) {
                m_model->setTicked(row, true);
                // The request is used up by a successful tick only; otherwise the next showing
                // tries again.
                m_selectEcho = false;
            }
        } catch (const VbError &) {
        }
    }

    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect s = screen->geometry();
        move(s.x() + (s.width() - width()) / 2, s.y() + (s.height() - height()) / 2);
    }
}

void frmEchoSelect::handBack(const QStringList &names)
{
    if (m_handedBack)
        return;
    // Set before the property call, which may run other code that closes the dialog.
    m_handedBack = true;
    // Nothing chosen is one empty text.
    const QStringList result = names.isEmpty() ? QStringList{QString()} : names;
    try {
        if (m_parentForm)
            com::Set(m_parentForm.data(), QStringLiteral("SelectedEchos"), result);
    } catch (const VbError &e) {
        modErrors::ReportError(e.number, e.description, QStringLiteral("frmEchoSelect::cmdOk_Click"));
    }
}

// accept and reject both end here. After OK the names are already out, so the empty hand-back
// below does nothing.
void frmEchoSelect::done(int r)
{
    // Esc and the close box count as Cancel.
    handBack({});
    QDialog::done(r);
}
