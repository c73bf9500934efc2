/*
 * Starts the program's late-bound objects in a fixed order: the echo-area reader, the outside
 * reader, then the address book, whose step also scans the plug-ins. Each creation first points
 * the class at the library in StartupDir(), then tries it; two error codes lead to a registration
 * and one more try. The windows are stored before anything else, because the scan, menu entry 0
 * and the hand-over to the address book read them from the shared pointers. Failures end in boxes
 * or are ignored, and start-up goes on with whatever objects exist. ReleaseObjects is the
 * counterpart at the end.
 */
#include "modMain.h"

#include "SettingsKeys.h"
#include "Ui.h"
#include "modCommon.h"
#include "modErrors.h"
#include "modPlugins.h"

#include <QCoreApplication>
#include <QFile>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace modCommon {

com::Object EchoReader;
com::Object ExtBaseReader;
qint32 UseExtReader = 0;
com::Object AddressBook;

namespace {

// QPointer turns null when its window is destroyed, so the accessors return null then instead of a
// dangling pointer.
QPointer<QObject> g_mainForm, g_editorForm;
QString g_startupDir;

const QString kCrLf = QStringLiteral("\r\n");

// Creates into `global` only on success; the error otherwise.
std::optional<VbError> tryCreate(com::Object &global, const QString &progId)
{
    try {
        // The assignment takes place only after CreateObject has returned, so an exception leaves
        // the earlier object in `global`.
        global = com::CreateObject(progId);
        return std::nullopt;
    } catch (const VbError &e) {
        return e;
    }
}

// A query of the file's attributes: present, missing (53) or another failure.
struct FileCheck {
    enum { Present, Missing, Failed } state = Present;
    qint32 number = 0;
    QString description;
};

FileCheck checkFile(const QString &path)
{
    FileCheck c;
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) == 0)
        return c;
    // errno is saved at once, since the calls below may overwrite it.
    const int err = errno;
    // ENOTDIR means that a part of the path is a file and not a folder, so the library cannot be
    // there either.
    if (err == ENOENT || err == ENOTDIR) {
        c.state = FileCheck::Missing;
        c.number = VbErr::FileNotFound;
        return c;
    }
    c.state = FileCheck::Failed;
    c.number = VbErr::PathFileAccess;
    // Joins the standard text of the error number with the system's reason in parentheses, so the
    // box tells why the file could not be queried.
    c.description = VbError::standardDescription(VbErr::PathFileAccess) + QStringLiteral(" (")
        + QString::fromLocal8Bit(std::strerror(err)) + QLatin1Char(')');
    return c;
}

void box(const QString &text, int icon, const QString &title = QString())
{
    ui::MsgBox(text, ui::vbOKOnly | icon | ui::vbSystemModal, title);
}

QString fileMissingText(const QString &path)
{
    return QStringLiteral("RegDll Error!") + kCrLf + QStringLiteral("Файл ") + path + QStringLiteral(" не найден!");
}

QString errorText(const QString &head, qint32 number, const QString &description)
{
    // The number directly follows the head, so heads are passed in ending with "#".
    return head + QString::number(number) + kCrLf + QStringLiteral("Description: ") + description;
}

// Boxes of one of the two readers.
struct ReaderTexts {
    // `file` starts with a slash because it is appended to StartupDir(). The last two texts are
    // shown for ModuleNotFound and CantCreateObject respectively, just before the registration.
    QString progId, file, errorHead, notRegAfterModule, notRegAfter429;
};

// The repair of the echo-area reader and of the outside reader; false when the
// creation failed for another reason than the two repaired ones.
std::optional<VbError> createReader(com::Object &global, const ReaderTexts &t)
{
    const QString path = StartupDir() + t.file;
    // Has to run before the creation, because the registered path decides which library is loaded.
    modPlugins::UseOwnLibrary(t.progId, path);
    const auto first = tryCreate(global, t.progId);
    if (!first)
        return std::nullopt;
    if (first->number == VbErr::ModuleNotFound) {
        box(t.notRegAfterModule, ui::vbExclamation);
        const FileCheck c = checkFile(path);
        if (c.state == FileCheck::Missing) {
            box(fileMissingText(path), ui::vbCritical);
        } else if (c.state == FileCheck::Failed) {
            box(errorText(t.errorHead, c.number, c.description), ui::vbExclamation);
        } else {
            // The result of the second try is dropped. nullopt therefore does not prove that the
            // object exists: after a failed repair `global` keeps its old value, and only the
            // object itself can tell.
            modPlugins::RegisterServer(path);
            tryCreate(global, t.progId);
        }
        return std::nullopt;
    }
    if (first->number == VbErr::CantCreateObject) {
        // Only a missing file stops the repair here. A file whose attributes cannot be read still
        // goes to registration, unlike in the branch above.
        if (checkFile(path).state == FileCheck::Missing) {
            box(fileMissingText(path), ui::vbCritical);
        } else {
            box(t.notRegAfter429, ui::vbExclamation);
            modPlugins::RegisterServer(path);
            tryCreate(global, t.progId);
        }
        return std::nullopt;
    }
    // Any other error goes back unshown, and the caller decides: Main reports it for the echo-area
    // reader and ignores it for the outside reader.
    return first;
}

// Entry 0 of the Plugins menu; every failure is ignored.
void setEntry0(const QString &caption, std::optional<bool> enabled)
{
    try {
        QObject *entry = com::ToObject(com::Call(g_mainForm.data(), QStringLiteral("mnuPlugins.item"), {0}));
        com::Set(entry, QStringLiteral("Caption"), caption);
        // Without a value the entry keeps its current Enabled state and only the caption changes.
        if (enabled)
            com::Set(entry, QStringLiteral("Enabled"), *enabled);
    } catch (const VbError &) {
    }
}

void scan() { modPlugins::LoadPlugins(g_mainForm.data(), g_editorForm.data()); }

// Creates the address book; true when the hand-over is to follow.
bool createAddressBook()
{
    const QString progId = QStringLiteral("Perslist.clsAddress");
    const QString debugTitle = ui::appTitle() + QStringLiteral(" - Debug Mode");
    const QString path = StartupDir() + kPerslistFile;
    modPlugins::UseOwnLibrary(progId, path);
    const auto first = tryCreate(AddressBook, progId);
    if (!first) {
        // Every path out of this function runs the scan once, so the other plug-ins are loaded
        // even when the address book is not.
        scan();
        setEntry0(QStringLiteral("Perslist"), true);
        return true;
    }
    if (first->number == VbErr::ModuleNotFound) {
        box(QStringLiteral("Perslist.so Error!") + kCrLf + QStringLiteral("Плугин не зарегистрирован! Нажмите Ok для регистрации."),
            ui::vbExclamation, debugTitle);
        const FileCheck c = checkFile(path);
        if (c.state == FileCheck::Missing) {
            box(fileMissingText(path), ui::vbCritical);
            setEntry0(QStringLiteral("Perslist"), false);
            scan();
            return false;
        }
        if (c.state == FileCheck::Failed) {
            box(errorText(QStringLiteral("Perslist.so Error #"), c.number, c.description), ui::vbExclamation, debugTitle);
            scan();
            setEntry0(QStringLiteral("Perslist"), false);
            return false;
        }
        modPlugins::RegisterServer(path);
        // A failure of this second try is not examined: the entry is enabled and true is returned,
        // so handOver must cope with a book that was not created.
        tryCreate(AddressBook, progId);
        setEntry0(QStringLiteral("Perslist"), true);
        scan();
        return true;
    }
    if (first->number == VbErr::CantCreateObject) {
        if (checkFile(path).state == FileCheck::Missing) {
            box(fileMissingText(path), ui::vbCritical);
            setEntry0(QStringLiteral("Perslist"), false);
            scan();
            return false;
        }
        box(QStringLiteral("Perslist.so Error!") + kCrLf + QStringLiteral("Плугин Perslist не зарегистрирован! Нажмите Ok для регистрации."),
            ui::vbExclamation, debugTitle);
        modPlugins::RegisterServer(path);
        tryCreate(AddressBook, progId);
        scan();
        // Sets the caption alone, whereas the ModuleNotFound repair also enables the entry.
        setEntry0(QStringLiteral("Perslist"), std::nullopt);
        return true;
    }
    box(errorText(QStringLiteral("Perslist.so Error #"), first->number, first->description), ui::vbExclamation, debugTitle);
    scan();
    setEntry0(QStringLiteral("Perslist"), false);
    return false;
}

void handOver()
{
    // Each member has its own try block, so a book that refuses one of them still receives the
    // rest.
    const auto set = [](const QString &member, const QVariant &value) {
        try {
            com::Set(AddressBook, member, value);
        } catch (const VbError &) {
        }
    };
    // The book is the user's own data: the program folder may not be writable.
    set(QStringLiteral("DBName"), UserDataDir() + QStringLiteral("/addr.db"));
    set(QStringLiteral("EditorForm"), com::FromObject(g_editorForm.data()));
    set(QStringLiteral("MainForm"), com::FromObject(g_mainForm.data()));
}

} // namespace

QObject *MainForm() { return g_mainForm.data(); }
QObject *EditorForm() { return g_editorForm.data(); }

QString StartupDir() { return g_startupDir.isEmpty() ? ProgramDir() : g_startupDir; }
void setStartupDirForTesting(const QString &dir) { g_startupDir = dir; }

void Main(QObject *mainForm, QObject *editorForm)
{
    try {
        // Stored before any object is created, since setEntry0, scan and handOver take the windows
        // from here and not from parameters.
        g_mainForm = mainForm;
        g_editorForm = editorForm;
        // The common controls need no initialisation under Qt.

        const ReaderTexts tosscfg{
            QStringLiteral("Tosscfg.clsEchoNames"), kTosscfgFile, QStringLiteral("Tosscfg.so Error #"),
            QStringLiteral("Tosscfg.so Error!") + kCrLf + QStringLiteral("Библиотека Tosscfg не зарегистрирована!") + kCrLf
                + QStringLiteral("Нажмите Ok для регистрации."),
            QString()};
        ReaderTexts t = tosscfg;
        // This reader uses one text for both error codes, so the second field is filled from the
        // first.
        t.notRegAfter429 = t.notRegAfterModule;
        if (const auto other = createReader(EchoReader, t))
            modErrors::ReportError(other->number, other->description, QStringLiteral("modCommon::Main"), t.progId);

        // With the value "1" start-up ends after the echo-area reader: no outside reader, no
        // address book and no plug-in scan.
        if (Settings::Get(Settings::StartupPluginHack) == QLatin1String("1")) {
            QCoreApplication::processEvents();
            return;
        }

        try {
            // A setting that CLng rejects leaves UseExtReader as it was, 0 on a first start.
            UseExtReader = CLng(Settings::Get(Settings::Tembix));
        } catch (const VbError &) {
        }

        const ReaderTexts norrow{
            QStringLiteral("Norrow.clsReadDb"), kNorrowFile, QStringLiteral("Norrow.so Error #"),
            QStringLiteral("Norrow.so Error!") + kCrLf + QStringLiteral("Библиотека Norrow не зарегистрирована!") + kCrLf
                + QStringLiteral("Нажмите Ok для регистрации."),
            QStringLiteral("Norrow.so Error!") + kCrLf + QStringLiteral("Библиотека Tembix не зарегистрирована!") + kCrLf
                + QStringLiteral("Нажмите Ok для регистрации.")};
        createReader(ExtBaseReader, norrow); // other failures pass in silence

        // Comes last because the hand-over writes into the AddressBook object that the call has
        // just tried to create.
        if (createAddressBook())
            handOver();
        QCoreApplication::processEvents();
    } catch (...) {
        // Main raises nothing to its caller.
    }
}

bool InstallQtTranslation()
{
    const QString name = QStringLiteral("vlrQtTranslation");
    // The object name marks an earlier success. A second call finds the translator below qApp and
    // returns true; without an application object the result is false.
    if (!qApp || qApp->findChild<QTranslator *>(name, Qt::FindDirectChildrenOnly))
        return qApp != nullptr;
    auto *translator = new QTranslator(qApp);
    translator->setObjectName(name);
    // The program speaks Russian whatever the desktop's language.
    if (!translator->load(QLocale(QLocale::Russian, QLocale::Russia), QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))
        || !QCoreApplication::installTranslator(translator)) {
        // Deleting it also removes the named child, so a later call tries the load again instead
        // of taking it for installed.
        delete translator;
        return false;
    }
    return true;
}

void ReleaseObjects()
{
    // Releases in the reverse of Main's order: plug-ins, address book, outside reader, echo-area
    // reader.
    modPlugins::PluginObjects.clear();
    AddressBook.reset();
    ExtBaseReader.reset();
    EchoReader.reset();
}

} // namespace modCommon
