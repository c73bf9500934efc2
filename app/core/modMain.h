#pragma once
// Start-up of the program: creates the objects of the other libraries, repairs
// a library whose class cannot be created, scans the plug-ins and hands the
// address book what it needs.
//
// What Main needs of the main window (reached late-bound):
//   - a child object named "mnuPlugins" (PluginMenu, windows/PluginMenu.h) with
//     item(index) -> entry with the properties Caption and Enabled,
//     load(index) (error 360 when it exists) and unload(index);
//   - the window object itself, handed to the address book and the plug-ins.
#include "ComObject.h"

#include <QObject>
#include <QPointer>

namespace modCommon {

// The objects of the start-up; a failed creation leaves a global as it was.
extern com::Object EchoReader;    // Tosscfg.clsEchoNames
extern com::Object ExtBaseReader; // Norrow.clsReadDb
extern qint32 UseExtReader;       // Options\Tembix
extern com::Object AddressBook;   // Perslist.clsAddress

// The windows Main was last given.
QObject *MainForm();
QObject *EditorForm();

// Never throws. The editor window is created by the caller (not shown).
void Main(QObject *mainForm, QObject *editorForm);

// Installs Qt's own Russian texts (standard dialogs, box buttons) for the
// program and the plug-ins running in its process, once; false when the
// translation is not found.
bool InstallQtTranslation();

// Releases every object of the start-up (the main window's unload).
void ReleaseObjects();

// Folder Main and the plug-in scan look in; the program folder unless set.
QString StartupDir();
void setStartupDirForTesting(const QString &dir);

// Library files, relative to StartupDir().
inline const QString kTosscfgFile = QStringLiteral("/Tosscfg.so");
inline const QString kNorrowFile = QStringLiteral("/Norrow.so");
inline const QString kPerslistFile = QStringLiteral("/Plugins/Perslist.so");

} // namespace modCommon
