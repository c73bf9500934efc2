#include "MainFindHost.h"
#include "MainWindowHost.h"
#include "SettingsHooks.h"
#include "Ui.h"
#include "ViewerCommands.h"
#include "frmEchoSelect.h"
#include "frmMailEditor.h"
#include "frmMain.h"
#include "frmOptions.h"
#include "modCommon.h"
#include "modMain.h"
#include "modTextWork.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("vlr"));
    ui::setAppTitle(QStringLiteral("vlr"));
    // Standard dialogs and box buttons in Russian, for the plug-ins' windows too.
    modCommon::InstallQtTranslation();

    // The program ends with its main window's shut-down, not when some window
    // closes while the main window is hidden in the tray.
    QApplication::setQuitOnLastWindowClosed(false);
    SettingsHooks::getNP = &modCommon::getNP;
    SettingsHooks::HighlightLines = &modTextWork::HighlightLines;
    EditorWiring::InstallSeams();
    int rc = 0;
    {
        // The editor window lives as long as the main window, which closes it first.
        frmMailEditor editor;
        frmMain mainWindow;
        // The main window runs its load again itself once the settings window has closed.
        frmMain::hooks().ShowOptions = [&mainWindow] { frmOptions::ShowModal(&mainWindow); };
        ToolsWiring::install(mainWindow);
        // Copy and move choose their target areas in the area-select window,
        // which hands the choice back through the main window's SelectedEchos.
        ViewerCommands::AreaChooser = [&mainWindow](QWidget *owner) -> std::optional<QStringList> {
            frmEchoSelect select(owner);
            select.setParentForm(&mainWindow);
            mainWindow.setSelectedEchos({});
            if (select.exec() != QDialog::Accepted)
                return std::nullopt;
            return mainWindow.SelectedEchos();
        };
        MainWindowHost host(&mainWindow);
        EditorWiring::Install(mainWindow, editor, host);
        // The start-up hands the address book and the plug-ins this editor window.
        frmMain::hooks().Main = [&editor](frmMain *w) { modCommon::Main(w, &editor); };
        // The main window's load handler is the start-up: Main first, then the
        // window; the program runs until the window's shut-down.
        rc = mainWindow.RunProgram();
    }
    modCommon::ReleaseObjects();
    return rc;
}
