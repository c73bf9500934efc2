/*
 * Does the work behind a library's exported entry points, driven by its class table and an address
 * inside the library. The address leads to the file on disk, whose base name forms the ProgIDs and
 * whose path goes into the registry. Because names are derived at run time, a renamed library
 * serves new ProgIDs and has to be registered again. Exceptions become result codes before they
 * reach the C entry points.
 */
#include "ComServer.h"

#include <QFile>
#include <QFileInfo>
#include <dlfcn.h>

namespace com::server {

QString LibraryPath(const void *addressInLibrary)
{
    Dl_info info{};
    if (!dladdr(addressInLibrary, &info) || !info.dli_fname)
        return QString();
    return QFileInfo(QFile::decodeName(info.dli_fname)).absoluteFilePath();
}

QString LibraryBaseName(const void *addressInLibrary)
{
    QString name = QFileInfo(LibraryPath(addressInLibrary)).fileName();
    // Only a final ".so" is cut: "Tosscfg.so" gives "Tosscfg", while "Tosscfg.so.1" stays whole.
    if (name.endsWith(QLatin1String(".so"), Qt::CaseInsensitive))
        name.chop(3);
    return name;
}

namespace {
QString progIdOf(const QString &base, const ClassEntry &e)
{
    return base + QLatin1Char('.') + QLatin1String(e.className);
}
} // namespace

int RegisterClasses(const ClassTable &table, const void *addressInLibrary)
{
    try {
        const QString path = LibraryPath(addressInLibrary);
        if (path.isEmpty())
            return SELFREG_E_CLASS;
        const QString base = LibraryBaseName(addressInLibrary);
        // Stops at the first class that cannot be recorded; the classes before it stay registered.
        for (const ClassEntry &e : table)
            if (!RegisterClass(progIdOf(base, e), path))
                return SELFREG_E_CLASS;
        return S_OK;
    } catch (...) {
        return SELFREG_E_CLASS;
    }
}

int UnregisterClasses(const ClassTable &table, const void *addressInLibrary)
{
    try {
        const QString base = LibraryBaseName(addressInLibrary);
        // Single results are ignored, so one class that cannot be removed does not keep the rest
        // registered.
        for (const ClassEntry &e : table)
            UnregisterClass(progIdOf(base, e));
        return S_OK;
    } catch (...) {
        return SELFREG_E_CLASS;
    }
}

int CreateObject(const ClassTable &table, const void *addressInLibrary, const char *progId, QObject **object)
{
    if (!object)
        return E_UNEXPECTED;
    *object = nullptr;
    try {
        const QString wanted = QString::fromUtf8(progId ? progId : "");
        const QString base = LibraryBaseName(addressInLibrary);
        for (const ClassEntry &e : table) {
            // Case does not matter: "tosscfg.CLSECHONAMES" finds clsEchoNames in Tosscfg.so.
            if (progIdOf(base, e).compare(wanted, Qt::CaseInsensitive) != 0)
                continue;
            std::unique_ptr<QObject> obj = e.create();
            if (!obj)
                return E_FAIL;
            *object = obj.release();
            return S_OK;
        }
        return CLASS_E_CLASSNOTAVAILABLE;
    } catch (const VbError &e) {
        // A VbError with number 0 would look like S_OK to the host, so it is turned into E_FAIL.
        return e.number != 0 ? e.number : E_FAIL;
    } catch (const std::bad_alloc &) {
        return qint32(0x8007000E);
    } catch (...) {
        return E_FAIL;
    }
}

} // namespace com::server
