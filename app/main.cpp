#include "Ui.h"
#include "frmMain.h"
#include "modMain.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("vlr"));
    ui::setAppTitle(QStringLiteral("vlr"));

    int rc = 0;
    {
        // The main window's load handler is the start-up: Main first, then the window.
        frmMain mainWindow;
        if (mainWindow.Form_Load() && mainWindow.isVisible())
            rc = app.exec();
    }
    modCommon::ReleaseObjects();
    return rc;
}
