#pragma once
// The about box: version, working modules, licensee, a report on the
// computer and the scrolling what's-new text. Shown modally.
#include "ModuleList.h"

#include <QDialog>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class QTabBar;
class WhatsNewScroller;

class frmAbout : public QDialog {
    Q_OBJECT
public:
    // sources give the About texts of the echo-area reader, the plug-ins and the address book.
    explicit frmAbout(const ModuleSources &sources = {}, QWidget *parent = nullptr);
    ~frmAbout() override;

    // "This Product Licensed to:", CR LF, owner, " - ", organisation.
    static QString LicenseText();

    void done(int result) override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void tabAbout_Click(int index);
    void showComputer();
    QWidget *makeGeneralPage();
    QWidget *makeComputerPage();

    QTabBar *m_tabs = nullptr;
    QStackedWidget *m_pages = nullptr;
    QLabel *m_license = nullptr;
    QLabel *m_url = nullptr;
    QLabel *m_mail = nullptr;
    QPlainTextEdit *m_modules = nullptr;
    QPlainTextEdit *m_computer = nullptr;
    WhatsNewScroller *m_scroller = nullptr;
};
