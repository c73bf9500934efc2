#include "AppWiring.h"
#include "MainWindowHost.h"
#include "ReaderSupport.h"
#include "TypeAhead.h"
#include "Ui.h"
#include "frmMailEditor.h"
#include "frmMain.h"
#include "modMain.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("vlr"));
    ui::setAppTitle(QStringLiteral("vlr"));
    ui::InstallReaderSupport();
    TypeAhead::install();
    // Standard dialogs and box buttons in Russian, for the plug-ins' windows too.
    modCommon::InstallQtTranslation();

    // The program ends with its main window's shut-down, not when some window
    // closes while the main window is hidden in the tray.
    QApplication::setQuitOnLastWindowClosed(false);
    int rc = 0;
    {
        // The editor window lives as long as the main window, which closes it first.
        frmMailEditor editor;
        frmMain mainWindow;
        MainWindowHost host(&mainWindow);
        AppWiring::Install(mainWindow, editor, host);
        // The main window's load handler is the start-up: Main first, then the
        // window; the program runs until the window's shut-down.
        rc = mainWindow.RunProgram();
    }
    modCommon::ReleaseObjects();
    return rc;
}
