#pragma once
// The plug-in host. A plug-in is a library in the "Plugins" folder serving the
// class clsPlugin (ProgID: file name without ".so" and ".clsPlugin"), whose
// members are called late-bound:
//   frmMainForm, frmMailEditorForm   object properties, set right after creation
//   About() -> QString               one line for the about box
//   MenuItemString() -> QString      caption of its Plugins menu entry
//   ThumbImg() -> QIcon/QPixmap/QImage (0 or empty: no icon), drawn on the splash
//   Work()                           called once after its menu entry is made
//   MenuExecute()                    its menu entry was chosen
#include "ComObject.h"

#include <QList>
#include <chrono>
#include <functional>

namespace modPlugins {

// Slot i belongs to Plugins menu entry i + 1; a slot may be empty.
extern QList<com::Object> PluginObjects;

// Scans the Plugins folder. After the splash window has activated the plug-ins
// once, a scan that made slots also rebuilds the menu entries and calls Work
// on each new object.
void LoadPlugins(QObject *mainForm, QObject *editorForm);

// Runs the library's DllRegisterServer on a worker thread (at most 10000 ms)
// and shows a box when that fails. The caller simply tries its creation again.
void RegisterServer(const QString &path);
void setRegisterWaitForTesting(std::chrono::milliseconds wait);

// The program uses the libraries of its own folder: a class registered to a
// library elsewhere (another build, a moved or older program folder) while
// `path` holds the library is registered anew by that library, without a box.
// A class not registered, or a library missing here, is left to the caller's
// repair. Should the library here fail to register, the class names it all
// the same, so that its creation fails as it would here.
void UseOwnLibrary(const QString &progId, const QString &path);

// Draws one icon (the value ThumbImg returned) at x, y pixels.
using DrawIcon = std::function<void(const QVariant &icon, int x, int y)>;

// Per slot: icon at x = 42 + 37 * i, y 205; loads menu entry i + 1, captions it
// with MenuItemString, enables it, calls Work; yields after each. Errors 91,
// 438 and 480 skip a step, 360 ends the work, any other is shown with
// ReportError under `location`. False when the work ended on error 360.
bool ActivatePlugins(QObject *mainForm, const DrawIcon &draw, const QString &location);
// True once ActivatePlugins has run in this run of the program.
bool PluginsActivated();
void resetForTesting();

} // namespace modPlugins
