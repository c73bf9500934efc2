/*
 * Shows the progress of a download and passes on the user's wish to cancel; it transfers nothing
 * itself. The caller feeds setProgress and listens for cancelRequested. The button, Esc, Ctrl+Q
 * and the close box all lead to reject, which signals the request but leaves the window open.
 */
#include "frmDownload.h"

#include "Ui.h"

#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QKeyEvent>
#include <QVBoxLayout>

// Steps are powers of 1024 and the Russian locale gives a decimal comma whatever the user's
// locale: 12800 / 1024 shows as "12,5 КБ". Megabytes are the largest unit.
QString DownloadAmountText(qint64 bytes)
{
    const QLocale ru(QLocale::Russian, QLocale::Russia);
    if (bytes < 1024)
        return QStringLiteral("%1 байт").arg(bytes);
    if (bytes < 1024 * 1024)
        return ru.toString(double(bytes) / 1024, 'f', 1) + QStringLiteral(" КБ");
    return ru.toString(double(bytes) / (1024 * 1024), 'f', 1) + QStringLiteral(" МБ");
}

frmDownload::frmDownload(const QString &url, QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmDownload"));
    setWindowTitle(ui::appTitle());
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setWindowModality(Qt::ApplicationModal);

    lblFile = new QLabel(QStringLiteral("Закачка файла: ") + url, this);
    lblFile->setObjectName(QStringLiteral("lblFile"));
    lblFile->setWordWrap(true);
    lblFile->setTextInteractionFlags(Qt::TextSelectableByMouse);
    prgDownload = new QProgressBar(this);
    prgDownload->setObjectName(QStringLiteral("prgDownload"));
    prgDownload->setAccessibleName(QStringLiteral("Ход закачки"));
    prgDownload->setRange(0, 0);
    lblBytes = new QLabel(this);
    lblBytes->setObjectName(QStringLiteral("lblBytes"));
    cmdCancel = new QPushButton(QStringLiteral("Отмена"), this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    cmdCancel->setDefault(true);
    connect(cmdCancel, &QPushButton::clicked, this, &frmDownload::reject);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cmdCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(lblFile);
    layout->addWidget(prgDownload);
    layout->addWidget(lblBytes);
    layout->addLayout(buttons);
    // Starts with the busy bar and zero bytes until the first report arrives.
    setProgress(0, -1);
    setMinimumWidth(420);
    cmdCancel->setFocus();
}

void frmDownload::setProgress(qint64 received, qint64 total)
{
    if (total > 0) {
        prgDownload->setRange(0, 1000);
        // The bar counts thousandths, which keeps large byte counts within int: 256 of 1024 bytes
        // gives 250. The bounds hold it at 1000 if more arrives than was announced.
        prgDownload->setValue(int(qBound(qint64(0), received * 1000 / total, qint64(1000))));
        lblBytes->setText(QStringLiteral("Получено: ") + DownloadAmountText(received) + QStringLiteral(" из ")
                          + DownloadAmountText(total));
    } else {
        prgDownload->setRange(0, 0); // length unknown: a busy bar
        lblBytes->setText(QStringLiteral("Получено: ") + DownloadAmountText(received));
    }
}

void frmDownload::keyPressEvent(QKeyEvent *event)
{
    // The main window's quit keys end the download here; the program goes on.
    if (event->keyCombination() == QKeyCombination(Qt::ControlModifier, Qt::Key_Q)) {
        reject();
        return;
    }
    // Esc reaches reject through the base class.
    QDialog::keyPressEvent(event);
}

// QDialog::reject is deliberately not called, as it would hide the window. Repeated requests
// return early, so cancelRequested is emitted once.
void frmDownload::reject()
{
    // The window stays until the transfer has stopped; the caller closes it.
    if (m_cancelled)
        return;
    // Set before the signal, so a slot that asks cancelled() already gets true.
    m_cancelled = true;
    cmdCancel->setEnabled(false);
    lblBytes->setText(lblBytes->text() + QStringLiteral(" — отмена..."));
    emit cancelRequested();
}
