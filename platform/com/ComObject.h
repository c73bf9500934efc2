#pragma once
// The object layer of the program: in-process servers (.so libraries), a class
// registry in the registry store, creation by ProgID and late binding by name.
//
// Class registry: HKEY_CURRENT_USER "Software\Classes\<ProgID>", value
// "InprocServer32" = full path of the library that serves the class.
//
// A library exports (see ComServer.h, which writes them for it):
//   int DllRegisterServer()    records its classes with its own path; 0 = done
//   int DllUnregisterServer()  removes them; 0 = done
//   int VlrCreateObject(const char *progId, QObject **object)   0 = created
//   void VlrSetUiBackend(ui::Backend *)  optional; called right after every
//       load and before every creation. Each library has its own copy of the
//       box layer (its boxes carry its own title); through this call they are
//       shown by the host's current backend (the ScriptedUi in tests).
// No C++ exception ever leaves these functions.
//
// Libraries are loaded once and stay loaded for the run (RTLD_NODELETE): the
// objects they made and Qt's type tables may point into them.
//
// Late binding walks QMetaObject: Q_PROPERTY and Q_INVOKABLE members under their
// own names, and child objects by objectName, so "EchoList.SelectedItem.Text"
// reads the Text of the SelectedItem of the control EchoList. Names match
// exactly first, then without regard to case. Errors of the calls are VbError:
// 91 no object, 438 no such member, 450 wrong number of arguments, 13 type
// mismatch, 383 read-only property. A member reports a failure to its
// late-bound caller with com::RaiseError (never by throwing).
#include "VbError.h"

#include <QObject>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <chrono>
#include <memory>

namespace com {

// Result codes of the library entry points (HRESULT numbers).
constexpr qint32 S_OK = 0;
constexpr qint32 E_FAIL = qint32(0x80004005);
constexpr qint32 E_UNEXPECTED = qint32(0x8000FFFF);
constexpr qint32 CLASS_E_CLASSNOTAVAILABLE = qint32(0x80040111);
constexpr qint32 CO_E_ERRORINDLL = qint32(0x800401F9);
constexpr qint32 SELFREG_E_CLASS = qint32(0x80040201);
// Run-time error numbers of the late binding.
constexpr qint32 ErrEntryPointNotFound = 453, ErrWrongArgCount = 450, ErrReadOnly = 383, ErrAutomation = 440;

// A reference to an object; empty is VB's Nothing. The library stays loaded.
using Object = std::shared_ptr<QObject>;

// --- class registry ---
QString ClassKey(const QString &progId);
bool RegisterClass(const QString &progId, const QString &libraryPath);
bool UnregisterClass(const QString &progId);
// Path of the library registered for the ProgID; empty when none.
QString RegisteredLibrary(const QString &progId);

// --- creation ---
// Throws VbError: 429 when the ProgID is not registered, 0x8007007E when the
// registered library cannot be loaded (missing, unreadable, not a library),
// CO_E_ERRORINDLL when it has no factory, CLASS_E_CLASSNOTAVAILABLE when it
// does not serve the class, or the factory's own failure code.
Object CreateObject(const QString &progId);

// --- self-registration ---
struct RegisterOutcome {
    enum Kind { Registered, FileMissing, LoadFailed, NoEntryPoint, EntryPointFailed, StillRunning };
    Kind kind = Registered;
    qint32 number = 0; // error number for the failures
    QString description;
};
// Loads the library and runs its DllRegisterServer on a worker thread, waiting
// at most `wait`. No thread is started without the export. A worker still
// running when the wait ends is left to finish; its library stays loaded.
RegisterOutcome RegisterLibrary(const QString &path, std::chrono::milliseconds wait);

// --- late binding ---
// The overloads taking an Object hold it until the member returns: a member
// may run a window whose commands replace the very object the caller named
// (the settings run the start-up again and create the libraries anew).
// Property value, or the result of a method without arguments.
QVariant Get(QObject *obj, const QString &member);
inline QVariant Get(const Object &obj, const QString &member) { const Object keep = obj; return Get(keep.get(), member); }
// Writes a property (an object value is QVariant::fromValue<QObject *>(p)).
void Set(QObject *obj, const QString &member, const QVariant &value);
inline void Set(const Object &obj, const QString &member, const QVariant &value) { const Object keep = obj; Set(keep.get(), member, value); }
// Calls a method with arguments (without arguments, same as Get).
QVariant Call(QObject *obj, const QString &member, const QVariantList &args = {});
inline QVariant Call(const Object &obj, const QString &member, const QVariantList &args = {}) { const Object keep = obj; return Call(keep.get(), member, args); }
// As Call, passing the arguments by reference: an argument the member takes
// as a non-const reference (QString &) comes back as the member left it.
QVariant CallByRef(QObject *obj, const QString &member, QVariantList &args);
inline QVariant CallByRef(const Object &obj, const QString &member, QVariantList &args) { const Object keep = obj; return CallByRef(keep.get(), member, args); }
// The object a value holds, or null.
QObject *ToObject(const QVariant &value);
inline QVariant FromObject(QObject *obj) { return QVariant::fromValue(obj); }

// Inside a member called late-bound: the call fails with this error in the caller.
void RaiseError(QObject *self, qint32 number, const QString &description = QString());

} // namespace com
