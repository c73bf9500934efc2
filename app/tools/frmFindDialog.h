#pragma once
// The search window: a text in the current message, in one area or in every
// area; the hits in a list, go-to and view of a hit. Modeless, one at a time.
#include "FindResultsModel.h"

#include <QPointer>
#include <QWidget>

class FindHost;
class MessageBase;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QStatusBar;
class QTreeView;

class frmFindDialog : public QWidget {
    Q_OBJECT
public:
    // Shows the one search window, creating it (and running its load steps)
    // only when none is open or hidden.
    static frmFindDialog *ShowFind(FindHost &host, QWidget *parent = nullptr);
    static frmFindDialog *current();

    explicit frmFindDialog(FindHost &host, QWidget *parent = nullptr);
    ~frmFindDialog() override;

    void ArrangeControls();
    bool scanning() const { return m_busy; }
    FindResultsModel &results() { return m_results; }

    // Button handlers, also reached from tests.
    void cmdBeginFind_Click();
    void cmdStopFind_Click();
    void cmdGo_Click();
    void cmdView_Click();
    void cmdClose_Click();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    class Running;

    void Form_Load();
    void LoadSearchHistory();
    void applyScope();
    void scanArea(MessageBase &base, const QString &areaName);
    void endScan(const QStringList &busyAreas);
    // "Начать поиск" and "Стоп" stand in each other's place: `on` is enabled,
    // `off` disabled, and the focus on `off` moves to `on` (unheard when the
    // search swaps them itself, heard after the user's "Стоп").
    static void swapButtons(QWidget *on, QWidget *off, bool heard = false);
    void setStatus(const QString &text);
    int selectedRow() const;

    FindHost &m_host;
    FindResultsModel m_results;

    // Kept from the start of one search to the next.
    QString m_text;
    bool m_inSubject = false, m_inText = false, m_inAddressee = false, m_inSender = false, m_goToFirst = false;
    qint32 m_startPos = 0;
    bool m_busy = false;
    int m_running = 0; // commands on the stack that may yield (Running)
    bool m_closeWhenDone = false;

    QGroupBox *frmOp1, *frmChecked, *fraEchos, *frmFindList;
    QLabel *lblFind, *lblEchos;
    QComboBox *cboFind, *cboEchos;
    QCheckBox *chkAdvancedSearch, *chkTheamFind, *chkFromFind, *chkToFind, *chkMessageFind, *chkGoToFirstFind;
    QRadioButton *opCurrentMail, *opCurrentEcho, *opAllEchos, *opRegExpSearch, *opLogicSearch;
    QButtonGroup *m_options;
    QPushButton *cmdBeginFind, *cmdStopFind, *cmdGo, *cmdView, *cmdClose;
    QTreeView *FindList;
    QStatusBar *StatusBar1;
};
