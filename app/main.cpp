#include "Ui.h"
#include "frmStart.h"
#include "modMain.h"
#include "PluginMenu.h"

#include <QApplication>
#include <QMainWindow>
#include <QMenuBar>

namespace {

// Until the real main window exists: a window with the Plugins menu, so the
// start-up and the splash window run as they will.
class StartupWindow : public QMainWindow {
public:
    StartupWindow()
    {
        setObjectName(QStringLiteral("frmMain"));
        QMenu *plugins = menuBar()->addMenu(QStringLiteral("&Plugins"));
        plugins->setObjectName(QStringLiteral("mnuPlugin"));
        new PluginMenu(plugins, this);
    }
};

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("vlr"));
    ui::setAppTitle(QStringLiteral("vlr"));

    StartupWindow mainWindow;
    QWidget editor; // stand-in editor window object, never shown
    editor.setObjectName(QStringLiteral("frmMailEditor"));
    modCommon::Main(&mainWindow, &editor);
    ui::setAppTitle(QStringLiteral("Vellora %1.%2 build %3").arg(VLR_VERSION_MAJOR).arg(VLR_VERSION_MINOR).arg(VLR_VERSION_REVISION));
    mainWindow.setWindowTitle(ui::appTitle());

    frmStart::setOnTop(true);
    QPointer<frmStart> splash = frmStart::openForm();
    int rc = 0;
    if (splash) {
        splash->show();
        QObject::connect(splash, &QObject::destroyed, &app, &QApplication::quit);
        rc = app.exec();
    }
    modCommon::ReleaseObjects();
    return rc;
}
