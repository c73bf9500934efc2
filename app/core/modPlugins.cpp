/*
 * Finds the plug-in libraries, creates one object per library and later gives each object a menu
 * entry. LoadPlugins fills PluginObjects, and ActivatePlugins walks that list by index, so the
 * order of the slots is the order of the menu. The first activation is started from outside; from
 * then on g_activated makes each scan that made slots unload the old entries and activate again.
 * Registration is shared with the start-up code, which uses the same two functions for its own
 * libraries.
 */
#include "modPlugins.h"

#include "Ui.h"
#include "modErrors.h"
#include "modMain.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace modPlugins {

QList<com::Object> PluginObjects;

namespace {

// Limits the wait in RegisterServer and in UseOwnLibrary alike.
std::chrono::milliseconds g_registerWait{10000};
bool g_activated = false;
int g_entriesLoaded = 0; // menu entries 1..n made by the last activation

const QString kCrLf = QStringLiteral("\r\n");

// The two errors that a fresh registration may cure; LoadPlugins passes any other on to its error
// box.
bool isRepairable(qint32 n) { return n == VbErr::CantCreateObject || n == VbErr::ModuleNotFound; }

// What a step of the activation does with its error.
enum class StepResult { Next, End };

// Runs one action and turns its VbError into a decision. Next also follows an error that was
// ignored or shown, so one failing step does not cost the plug-in its other steps; only
// AlreadyLoaded ends the activation.
template <class F>
StepResult step(const QString &location, F &&f)
{
    try {
        f();
    } catch (const VbError &e) {
        switch (e.number) {
        case VbErr::ObjectNotSet:
        case VbErr::NoSuchMember:
        case VbErr::InvalidPicture:
            break;
        case VbErr::AlreadyLoaded:
            return StepResult::End;
        default:
            modErrors::ReportError(e.number, e.description, location, QString());
            break;
        }
    }
    return StepResult::Next;
}

void unloadEntries(QObject *mainForm)
{
    // Goes from the highest entry down to 1 and leaves entry 0, which belongs to the address book.
    // An entry that cannot be unloaded does not stop the others.
    for (int i = g_entriesLoaded; i >= 1; --i) {
        try {
            com::Call(mainForm, QStringLiteral("mnuPlugins.unload"), {i});
        } catch (const VbError &) {
        }
    }
    g_entriesLoaded = 0;
}

} // namespace

void setRegisterWaitForTesting(std::chrono::milliseconds wait) { g_registerWait = wait; }
bool PluginsActivated() { return g_activated; }

void resetForTesting()
{
    PluginObjects.clear();
    g_activated = false;
    g_entriesLoaded = 0;
}

void RegisterServer(const QString &path)
{
    const com::RegisterOutcome r = com::RegisterLibrary(path, g_registerWait);
    switch (r.kind) {
    case com::RegisterOutcome::Registered:
    // A registration still running after the wait is not reported; the caller's next creation
    // shows whether it was enough.
    case com::RegisterOutcome::StillRunning:
        return;
    case com::RegisterOutcome::FileMissing:
        ui::MsgBox(QStringLiteral("RegPlugin Error!") + kCrLf + QStringLiteral("File ") + path + QStringLiteral(" not Found!"),
                   ui::vbOKOnly | ui::vbExclamation);
        return;
    default:
        ui::MsgBox(QStringLiteral("RegPlugin Error #") + QString::number(r.number) + kCrLf + QStringLiteral("Description: ")
                       + r.description,
                   ui::vbOKOnly | ui::vbCritical);
        return;
    }
}

void UseOwnLibrary(const QString &progId, const QString &path)
{
    const QString registered = com::RegisteredLibrary(progId);
    const QFileInfo own(path);
    if (registered.isEmpty() || !own.isFile())
        return;
    const auto isOwn = [&own](const QString &file) {
        const QFileInfo f(file);
        // The canonical path resolves symbolic links, so one file reached by two paths counts as
        // the same. It is empty for a file that does not exist, hence the exists() test.
        return f.absoluteFilePath() == own.absoluteFilePath()
            || (f.exists() && f.canonicalFilePath() == own.canonicalFilePath());
    };
    if (isOwn(registered))
        return;
    com::RegisterLibrary(path, g_registerWait);
    // The registration is judged by the registered path and not by its outcome. If the class still
    // names another file, the entry is written directly.
    if (!isOwn(com::RegisteredLibrary(progId)))
        com::RegisterClass(progId, own.absoluteFilePath());
}

void LoadPlugins(QObject *mainForm, QObject *editorForm)
{
    const QString folder = modCommon::StartupDir() + QStringLiteral("/Plugins");
    // Sorting by name without regard to case gives slots and menu entries a repeatable order.
    const QStringList files = QDir(folder).entryList({QStringLiteral("*.so")}, QDir::Files,
                                                     QDir::Name | QDir::IgnoreCase);
    int i = 0;
    bool madeSlot = false;
    for (const QString &name : files) {
        // The address book is created by the start-up code and has entry 0, so it gets no slot
        // here.
        if (name.contains(QLatin1String("Perslist.so"), Qt::CaseInsensitive))
            continue;
        // The slot is made empty before its creation, so a failure leaves it empty.
        PluginObjects.resize(i + 1);
        PluginObjects[i].reset();
        madeSlot = true;
        // Cuts the three characters of ".so": "Foo.so" gives "Foo.clsPlugin".
        const QString progId = name.left(name.size() - 3) + QStringLiteral(".clsPlugin");
        try {
            com::Object obj;
            UseOwnLibrary(progId, folder + QLatin1Char('/') + name);
            try {
                obj = com::CreateObject(progId);
            } catch (const VbError &e) {
                if (!isRepairable(e.number))
                    throw;
                RegisterServer(folder + QLatin1Char('/') + name);
                // A second failure is not caught here; it reaches the outer handler, as does the
                // rethrow above.
                obj = com::CreateObject(progId);
            }
            // Stored before the windows are handed over, so an error in either property leaves the
            // object in its slot, while a failed creation leaves the slot empty.
            PluginObjects[i] = obj;
            com::Set(obj, QStringLiteral("frmMainForm"), com::FromObject(mainForm));
            com::Set(obj, QStringLiteral("frmMailEditorForm"), com::FromObject(editorForm));
        } catch (const VbError &e) {
            ui::MsgBox(QStringLiteral("RegPlugin Error #") + QString::number(e.number) + kCrLf
                           + QStringLiteral("Description: ") + e.description,
                       ui::vbOKOnly | ui::vbCritical);
            // Ends the whole scan: if the second of three libraries fails, the list has two slots
            // and the third is not tried.
            break;
        }
        ++i;
    }
    // After a re-run of the start-up, the menu follows the new set of plug-ins.
    if (g_activated && madeSlot) {
        // The old entries must go first, because loading an index that exists raises AlreadyLoaded
        // and would end the activation at once. The empty DrawIcon skips the icons.
        unloadEntries(mainForm);
        ActivatePlugins(mainForm, DrawIcon(), QStringLiteral("modPlugins::LoadPlugins"));
    }
}

bool ActivatePlugins(QObject *mainForm, const DrawIcon &draw, const QString &location)
{
    // Set before the loop, so a later scan rebuilds the menu even if this run finds no slots or
    // ends early.
    g_activated = true;
    int x = 42;
    for (int i = 0; i < PluginObjects.size(); ++i) {
        const com::Object slot = PluginObjects[i];
        const int entry = i + 1;
        if (draw && step(location, [&] { draw(com::Get(slot, QStringLiteral("ThumbImg")), x, 205); }) == StepResult::End)
            return false;
        if (step(location, [&] {
                com::Call(mainForm, QStringLiteral("mnuPlugins.load"), {entry});
                // Reached only when the load succeeded, so unloadEntries has the highest entry
                // that was really made.
                g_entriesLoaded = std::max(g_entriesLoaded, entry);
            }) == StepResult::End)
            return false;
        if (step(location, [&] {
                QObject *item = com::ToObject(com::Call(mainForm, QStringLiteral("mnuPlugins.item"), {entry}));
                com::Set(item, QStringLiteral("Caption"), com::Get(slot, QStringLiteral("MenuItemString")));
            }) == StepResult::End)
            return false;
        if (step(location, [&] {
                QObject *item = com::ToObject(com::Call(mainForm, QStringLiteral("mnuPlugins.item"), {entry}));
                com::Set(item, QStringLiteral("Enabled"), true);
            }) == StepResult::End)
            return false;
        if (step(location, [&] { com::Call(slot, QStringLiteral("Work")); }) == StepResult::End)
            return false;
        // Moves on even when no icon was drawn, so the position depends on the slot alone: 42, 79,
        // 116.
        x += 37;
        QCoreApplication::processEvents();
    }
    return true;
}

} // namespace modPlugins
