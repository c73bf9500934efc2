#include "clsPlugin.h"

#include "ComObject.h"
#include "Ui.h"
#include "VbError.h"
#include "frmMain.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <cstdlib>
#include <exception>

namespace jamexport {

namespace {
// One converter window per loaded library, made again after it was closed.
QPointer<frmMain> g_window;

// Set by the first exit handler registered after the host's holders of
// plug-in objects were made, so it runs before they release them: once the
// process is exiting (the display gone and exit() called under the event
// loop, say) nothing may run the event loop or paint.
bool g_exiting = false;
void noteExiting() { g_exiting = true; }

bool applicationEnding()
{
    return g_exiting || !QCoreApplication::instance() || QCoreApplication::closingDown();
}
} // namespace

frmMain *ConverterWindow() { return g_window.data(); }

clsPlugin::clsPlugin(Build build, QString libraryPath) : m_build(build), m_libraryPath(std::move(libraryPath))
{
    SetCurrentBuild(build);
    static const bool registered = std::atexit(noteExiting) == 0;
    (void)registered;
    // Boxes of this library (the JAM class's included) carry its own title.
    ui::setAppTitle(Texts(build).library);
}

clsPlugin::~clsPlugin()
{
    m_main = nullptr;
    m_editor = nullptr;
    if (!applicationEnding())
        QCoreApplication::processEvents();
}

void clsPlugin::failureBox(const QString &member, qint32 number, const QString &description) const
{
    ui::MsgBox(QStringLiteral("Error: ") + QString::number(number) + QStringLiteral("\r\nDescription:") + description,
               ui::vbCritical, AppTitle() + QStringLiteral(" - clsPlugin::") + member);
}

// Runs a member's work; any failure becomes the member's box and an empty result.
template <typename F>
auto clsPlugin::guarded(const QString &member, F &&work) const -> decltype(work())
{
    try {
        return work();
    } catch (const VbError &e) {
        failureBox(member, e.number, e.description);
    } catch (const std::exception &e) {
        failureBox(member, VbErr::InvalidArgument, QString::fromLocal8Bit(e.what()));
    }
    return decltype(work())();
}

QString clsPlugin::About()
{
    return guarded(QStringLiteral("About"), [&] { return Texts(m_build).about; });
}

QString clsPlugin::MenuItemString()
{
    return guarded(QStringLiteral("MenuItemString"),
                   [&] { return Texts(m_build).menuPrefix + Texts(m_build).version; });
}

QVariant clsPlugin::ThumbImg()
{
    return guarded(QStringLiteral("ThumbImg"),
                   [&] { return QVariant(PluginIcon(m_build).pixmap(32, 32).toImage()); });
}

void clsPlugin::Work() {}
void clsPlugin::Work(QString Params) { (void)Params; }

void clsPlugin::MenuExecute()
{
    guarded(
        QStringLiteral("MenuExecute"),
        [&] {
            QObject *host = m_main.data();
            if (!host)
                throw VbError(VbErr::ObjectNotSet);
            // Both are read before the window changes: a failure leaves it as it was.
            QString echo, path;
            if (m_build == Build::Phone) {
                echo = com::Get(host, QStringLiteral("EchoList.SelectedItem.Text")).toString();
                path = com::Get(host, QStringLiteral("CurrentEchoFile")).toString();
            } else {
                path = com::Get(host, QStringLiteral("CurrentEchoFile")).toString();
                echo = com::Get(host, QStringLiteral("EchoList.SelectedItem.Text")).toString();
            }
            if (!g_window) {
                g_window = new frmMain(m_build); // deletes itself when closed
                g_window->libraryDir = QFileInfo(m_libraryPath).absolutePath();
            }
            g_window->fill(echo, path);
            g_window->show();
            g_window->raise();
            g_window->activateWindow();
        });
}

} // namespace jamexport
