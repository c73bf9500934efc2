#pragma once
// What a library writes to serve its classes. In one source file of the library:
//
//   #include "ComServer.h"
//   VLR_COM_LIBRARY({
//       {"clsEchoNames", [] { return std::make_unique<clsEchoNames>(); }},
//   })
//
// A class's ProgID is the library's file name without ".so", a dot and the
// class name: Tosscfg.so serves "Tosscfg.clsEchoNames", and one source set
// built as Palmexport.so and Phonexport.so serves "Palmexport.clsPlugin" and
// "Phonexport.clsPlugin". DllRegisterServer records each ProgID with the path
// of the library's own file. The classes are QObjects whose members are
// Q_PROPERTY / Q_INVOKABLE; they report failures with com::RaiseError.
//
// VLR_COM_CLASSES(...) alone writes the factory and the box hand-over without
// the two registration entry points, for a library that writes its own.
#include "ComObject.h"
#include "Ui.h"

#include <functional>
#include <memory>
#include <vector>

#define VLR_COM_EXPORT extern "C" __attribute__((visibility("default")))

namespace com::server {

struct ClassEntry {
    const char *className;
    std::function<std::unique_ptr<QObject>()> create;
};
using ClassTable = std::vector<ClassEntry>;

// Path of the library file that holds `addressInLibrary`; empty when unknown.
QString LibraryPath(const void *addressInLibrary);
// "Tosscfg" for /opt/vlr/Tosscfg.so.
QString LibraryBaseName(const void *addressInLibrary);

// The entry points' work; none of them lets an exception out.
int RegisterClasses(const ClassTable &table, const void *addressInLibrary);
int UnregisterClasses(const ClassTable &table, const void *addressInLibrary);
int CreateObject(const ClassTable &table, const void *addressInLibrary, const char *progId, QObject **object);

} // namespace com::server

#define VLR_COM_CLASSES(...)                                                                              \
    static const ::com::server::ClassTable &vlrComClassTable()                                            \
    {                                                                                                     \
        static const ::com::server::ClassTable table = __VA_ARGS__;                                       \
        return table;                                                                                     \
    }                                                                                                     \
    VLR_COM_EXPORT int VlrCreateObject(const char *progId, QObject **object)                              \
    {                                                                                                     \
        return ::com::server::CreateObject(vlrComClassTable(), (const void *)&vlrComClassTable, progId, object); \
    }                                                                                                     \
    VLR_COM_EXPORT void VlrSetUiBackend(::ui::Backend *backend) { ::ui::setBackend(backend); }

#define VLR_COM_REGISTRATION()                                                                            \
    VLR_COM_EXPORT int DllRegisterServer()                                                                \
    {                                                                                                     \
        return ::com::server::RegisterClasses(vlrComClassTable(), (const void *)&vlrComClassTable);       \
    }                                                                                                     \
    VLR_COM_EXPORT int DllUnregisterServer()                                                              \
    {                                                                                                     \
        return ::com::server::UnregisterClasses(vlrComClassTable(), (const void *)&vlrComClassTable);     \
    }

#define VLR_COM_LIBRARY(...)     \
    VLR_COM_CLASSES(__VA_ARGS__) \
    VLR_COM_REGISTRATION()
