#pragma once
// Progress of an update download: what is fetched, how much has come, and
// "Отмена". Esc, closing the window and Ctrl+Q cancel as the button does.
#include <QDialog>

class QLabel;
class QProgressBar;
class QPushButton;

class frmDownload : public QDialog {
    Q_OBJECT
public:
    explicit frmDownload(const QString &url, QWidget *parent = nullptr);

    // Bytes received so far and the announced total (-1 when none was given).
    void setProgress(qint64 received, qint64 total);
    bool cancelled() const { return m_cancelled; }

    QLabel *lblFile;
    QProgressBar *prgDownload;
    QLabel *lblBytes;
    QPushButton *cmdCancel;

signals:
    void cancelRequested();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void reject() override;

private:
    bool m_cancelled = false;
};

// "512 байт", "12,5 КБ", "3,2 МБ": an amount of data for the progress line.
QString DownloadAmountText(qint64 bytes);
