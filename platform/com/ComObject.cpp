/*
 * Turns a ProgID into a live object, and a library file into registry entries. Creation reads the
 * library path stored for the ProgID, loads that library through a process-wide cache, hands it
 * the host's box layer and then calls its factory. Registration starts from a file path instead,
 * takes the same load and hand-over steps, and runs the library's own entry point on a thread with
 * a time limit. In both, the hand-over comes before the entry point, so boxes opened from there
 * can reach the host.
 */
#include "ComObject.h"

#include <cerrno>
#include <cstring>

#include "RegistryStore.h"
#include "Ui.h"

#include <QFile>
#include <QHash>
#include <QMutex>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <dlfcn.h>
#include <mutex>
#include <sys/stat.h>
#include <thread>

namespace com {

namespace {

const QString kServerValue = QStringLiteral("InprocServer32");

// Shows a library's boxes through whatever backend the host uses at the time,
// so a library never keeps a pointer to a backend that is gone.
class HostUiForwarder : public ui::Backend {
public:
    int msgBox(QWidget *owner, const QString &prompt, int buttons, const QString &title) override
    {
        return ui::backend().msgBox(owner, prompt, buttons, title);
    }
    std::optional<QString> inputBox(QWidget *owner, const QString &prompt, const QString &title,
                                    const QString &defaultText) override
    {
        return ui::backend().inputBox(owner, prompt, title, defaultText);
    }
    std::optional<std::pair<QFont, QColor>> fontDialog(QWidget *owner, const QFont &font, const QColor &colour) override
    {
        return ui::backend().fontDialog(owner, font, colour);
    }
    std::optional<QColor> colorDialog(QWidget *owner, const QColor &start) override
    {
        return ui::backend().colorDialog(owner, start);
    }
    QString folderDialog(QWidget *owner, const QString &title, const QString &start) override
    {
        return ui::backend().folderDialog(owner, title, start);
    }
    QString fileDialog(const ui::FileDialogRequest &request) override { return ui::backend().fileDialog(request); }
    bool printDialog(QWidget *owner, QPrinter &printer) override { return ui::backend().printDialog(owner, printer); }
};

// Created on first use and kept until the program exits, so the pointer a library stores stays
// valid during the run.
HostUiForwarder &forwarder()
{
    static HostUiForwarder f;
    return f;
}

using SetUiBackendFn = void (*)(ui::Backend *);
using CreateFn = int (*)(const char *, QObject **);
using RegisterFn = int (*)();

// Loaded libraries by path; they are never unloaded.
QMutex g_libMutex;
// Keyed by the path text as given, so two spellings of one file make two entries. Touched only
// with g_libMutex held.
QHash<QString, void *> g_libraries;

void shareUi(void *handle)
{
    if (auto fn = reinterpret_cast<SetUiBackendFn>(dlsym(handle, "VlrSetUiBackend")))
        fn(&forwarder());
}

// The library's handle, loading it once; null with the loader's message when it cannot be loaded.
void *loadLibrary(const QString &path, QString *message)
{
    // Held across dlopen, so two threads cannot load the same path at once. The mutex is not
    // recursive: a library's static initialisers must not come back into this function.
    QMutexLocker lock(&g_libMutex);
    if (void *h = g_libraries.value(path))
        return h;
    dlerror();
    // RTLD_NOW makes an unresolved symbol fail here instead of in the middle of a later call.
    // RTLD_LOCAL keeps the exports, which have the same names in every library, from standing in
    // for one another.
    void *h = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (!h) {
        if (message) {
            const char *e = dlerror();
            *message = QString::fromLocal8Bit(e ? e : "");
        }
        // A failure is not cached, so a later call tries the file again.
        return nullptr;
    }
    g_libraries.insert(path, h);
    return h;
}

// Codes without a case, including plain run-time numbers such as 53 that a factory passes back,
// read "Automation error": only the number crosses the library boundary, not its text.
QString describeFailure(qint32 hr)
{
    switch (hr) {
    case E_FAIL: return QStringLiteral("Unspecified error");
    case E_UNEXPECTED: return QStringLiteral("Catastrophic failure");
    case CLASS_E_CLASSNOTAVAILABLE: return QStringLiteral("ClassFactory cannot supply requested class");
    case CO_E_ERRORINDLL: return QStringLiteral("Error in the DLL");
    case SELFREG_E_CLASS: return QStringLiteral("Failed to register/unregister class");
    case qint32(0x8007000E): return QStringLiteral("Out of memory");
    default: return QStringLiteral("Automation error");
    }
}

} // namespace

QString ClassKey(const QString &progId) { return QStringLiteral("Software\\Classes\\") + progId; }

bool RegisterClass(const QString &progId, const QString &libraryPath)
{
    if (progId.isEmpty() || libraryPath.isEmpty())
        return false;
    return RegistryStore::setValue(RegRoot::CurrentUser, ClassKey(progId), kServerValue,
                                   RegValue{REG_SZ, libraryPath.toUtf8()});
}

bool UnregisterClass(const QString &progId)
{
    RegistryStore::deleteValue(RegRoot::CurrentUser, ClassKey(progId), kServerValue);
    // True means the key is gone afterwards, so removing a class that was never registered also
    // succeeds.
    return RegistryStore::deleteKey(RegRoot::CurrentUser, ClassKey(progId)) || !RegistryStore::keyExists(RegRoot::CurrentUser, ClassKey(progId));
}

QString RegisteredLibrary(const QString &progId)
{
    if (progId.isEmpty())
        return QString();
    const auto v = RegistryStore::queryValue(RegRoot::CurrentUser, ClassKey(progId), kServerValue);
    // A missing value and one of another type both read as "not registered", which CreateObject
    // reports as error 429.
    if (!v || v->type != REG_SZ)
        return QString();
    return QString::fromUtf8(v->data);
}

Object CreateObject(const QString &progId)
{
    const QString path = RegisteredLibrary(progId);
    if (path.isEmpty())
        throw VbError(VbErr::CantCreateObject);
    QString message;
    void *h = loadLibrary(path, &message);
    if (!h)
        throw VbError(VbErr::ModuleNotFound);
    shareUi(h);
    auto create = reinterpret_cast<CreateFn>(dlsym(h, "VlrCreateObject"));
    if (!create)
        throw VbError(CO_E_ERRORINDLL, describeFailure(CO_E_ERRORINDLL));
    QObject *raw = nullptr;
    const qint32 hr = create(progId.toUtf8().constData(), &raw);
    // A success code without an object counts as a failure too; otherwise the caller would get an
    // empty Object, which means Nothing, and fail later with error 91.
    if (hr != S_OK || !raw) {
        const qint32 n = hr != S_OK ? hr : E_UNEXPECTED;
        throw VbError(n, describeFailure(n));
    }
    // Ownership passes to the shared pointer, which deletes the object with its last reference.
    // The destructor lies in the library, one more reason why it must stay loaded.
    return Object(raw);
}

RegisterOutcome RegisterLibrary(const QString &path, std::chrono::milliseconds wait)
{
    RegisterOutcome out;
    struct stat st;
    // Checked before loading because dlopen alone gives a message but no code that separates a
    // missing file from one that cannot be loaded.
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) {
        // Saved at once, since the calls that build the description may change errno.
        const int err = errno;
        // ENOTDIR means that a part of the path is a plain file, as in /a/file.txt/x.so, so
        // nothing can exist there.
        if (err == ENOENT || err == ENOTDIR) {
            out.kind = RegisterOutcome::FileMissing;
            out.number = VbErr::FileNotFound;
            out.description = VbError::standardDescription(VbErr::FileNotFound);
        } else {
            // There but not reachable (no access, ...): a failure with its reason, not "missing".
            out.kind = RegisterOutcome::LoadFailed;
            out.number = VbErr::PathFileAccess;
            out.description = VbError::standardDescription(VbErr::PathFileAccess) + QStringLiteral(" (")
                + QString::fromLocal8Bit(std::strerror(err)) + QLatin1Char(')');
        }
        return out;
    }
    QString message;
    void *h = loadLibrary(path, &message);
    if (!h) {
        out.kind = RegisterOutcome::LoadFailed;
        out.number = VbErr::ModuleNotFound;
        out.description = VbError::standardDescription(VbErr::ModuleNotFound)
            + (message.isEmpty() ? QString() : QStringLiteral(" (") + message + QLatin1Char(')'));
        return out;
    }
    shareUi(h);
    auto fn = reinterpret_cast<RegisterFn>(dlsym(h, "DllRegisterServer"));
    if (!fn) {
        // Nothing to run: no worker thread.
        out.kind = RegisterOutcome::NoEntryPoint;
        out.number = ErrEntryPointNotFound;
        out.description = QStringLiteral("Specified DLL function not found: DllRegisterServer");
        return out;
    }
    // The worker owns a share of the state, so it may outlive this call.
    struct State {
        std::mutex m;
        std::condition_variable cv;
        bool done = false;
        int result = 0;
    };
    auto state = std::make_shared<State>();
    std::thread worker([state, fn] {
        // Runs without the lock, so the waiting side can time out while the entry point is still
        // busy.
        const int r = fn();
        std::lock_guard<std::mutex> lock(state->m);
        state->result = r;
        state->done = true;
        state->cv.notify_all();
    });
    std::unique_lock<std::mutex> lock(state->m);
    // The predicate covers both a spurious wake-up and a worker that finished before the wait
    // began; in the second case it returns at once.
    const bool finished = state->cv.wait_for(lock, wait, [&] { return state->done; });
    if (!finished) {
        // The worker needs this mutex to store its late result, which nobody reads. The thread
        // must be detached here or joined below, because destroying a joinable std::thread ends
        // the program.
        lock.unlock();
        // The library is never unloaded, so the worker may safely run on.
        worker.detach();
        out.kind = RegisterOutcome::StillRunning;
        return out;
    }
    const int result = state->result;
    lock.unlock();
    worker.join();
    // On success the outcome keeps its defaults: Registered, number 0 and no description.
    if (result != S_OK) {
        out.kind = RegisterOutcome::EntryPointFailed;
        out.number = result;
        out.description = describeFailure(result);
    }
    return out;
}

} // namespace com
