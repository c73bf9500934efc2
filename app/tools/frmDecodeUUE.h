#pragma once
// The decode window: scans the area for UU files, also files spread over
// several messages, lists how complete each is and saves the ticked ones.
#include "AttachmentListModel.h"

#include <QDialog>
#include <memory>

class MessageBase;
class QLabel;
class QProgressBar;
class QPushButton;
class QStatusBar;
class QTreeView;

class frmDecodeUUE : public QDialog {
    Q_OBJECT
public:
    explicit frmDecodeUUE(QWidget *parent = nullptr);
    ~frmDecodeUUE() override;

    // The area to scan: the window opens its own object of the same class on
    // the same base, so the caller's object may change while the window is up.
    void setbase(const MessageBase &areaBase);
    MessageBase *base() const { return m_base.get(); }
    AttachmentListModel &files() { return m_files; }
    bool scanning() const { return m_busy; }

    void cmdScan_Click();
    void cmdDecode_Click();
    void lstFoundedFiles_ItemClick(int row);
    // The folder the files go to when the user does not pick another.
    static QString defaultSaveFolder();

public slots:
    void reject() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    std::unique_ptr<MessageBase> m_base;
    AttachmentListModel m_files;
    bool m_busy = false;
    bool m_stop = false;
    bool m_closeWhenDone = false;

    QTreeView *lstFoundedFiles;
    QPushButton *cmdScan, *cmdDecode, *cmdCancel;
    QStatusBar *stbProgress;
    QLabel *m_panel1, *m_panel2;
    QProgressBar *prgFind;
};
