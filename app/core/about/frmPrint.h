#pragma once
// Print preview of a message: the caller fills MailViewer, then shows the window modally.
#include <QDialog>

class QPushButton;
class QTextEdit;

class frmPrint : public QDialog {
    Q_OBJECT
public:
    explicit frmPrint(QWidget *parent = nullptr);

    QTextEdit *MailViewer() const { return m_viewer; }

private:
    void cmdPrint_Click();

    QTextEdit *m_viewer = nullptr;
    QPushButton *m_print = nullptr;
};
