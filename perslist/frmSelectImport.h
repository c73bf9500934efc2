#pragma once
// The pointlist import: asks for a pointlist, lists its points with full
// address, sysop and station, and adds the ticked ones to the book as
// contacts of the group "Import". One per process, modeless.
#include <QDialog>
#include <QPointer>
#include <functional>

class clsAddress;
class QPushButton;
class QTreeWidget;

class frmSelectImport : public QDialog {
    Q_OBJECT
public:
    // Opens the window for `book`: the file dialog, then the list.
    static void open(clsAddress *book);
    static frmSelectImport *current();

    // Replaces the yield after each added contact (tests).
    static inline std::function<void()> yieldHook;

    QPointer<clsAddress> This;
    QTreeWidget *lvRecords;
    QPushButton *cmdOk;

    // Fills the list from a pointlist file; a file that cannot be read leaves it empty, after a box.
    void loadFile(const QString &path);
    void cmdOk_Click();

private:
    frmSelectImport();
    void Form_Load();
    // Raises and activates the window, the focus on its list.
    void bringForward();
    // Largest pointlist read.
    static constexpr qint64 kMaxFileBytes = 32 * 1024 * 1024;
    bool m_busy = false;
    int m_refused = 0; // rows of the file left out of the list
};
