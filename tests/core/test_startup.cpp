// Start-up: the repair table of the three libraries, the plug-in scan, the
// splash window's activation of the plug-ins and the re-run after the settings.
#include "ComObject.h"
#include "ComServer.h"
#include "PluginMenu.h"
#include "RegistryStore.h"
#include "ScriptedUi.h"
#include "SettingsKeys.h"
#include "TestSupport.h"
#include "Ui.h"
#include "frmStart.h"
#include "modMain.h"
#include "modCommon.h"
#include "modPlugins.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QTest>
#include <QTimer>
#include <QTranslator>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPrinter>
#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

// The program folder; ctest does not always pass VLR_BIN_DIR, and the tests lie beside bin/.
QString programDir()
{
    return testsupport::binDir(); // set by the test main
}

// Path of a sample library, reached from the program folder by one step up, since tests/ lies
// beside it.
QString testLib(const QString &name)
{
    return QDir(programDir()).absoluteFilePath(QStringLiteral("../tests/comlibs/") + name + QStringLiteral(".so"));
}

const QString kCrLf = QStringLiteral("\r\n");

// Returns the lines logged since the last call. Setting an invalid QVariant removes the dynamic
// property, so the next call starts from an empty list. Tests also call it just to drop lines they
// do not want to compare.
QStringList takeLog()
{
    const QStringList l = qApp->property("vlrComTestLog").toStringList();
    qApp->setProperty("vlrComTestLog", QVariant());
    return l;
}

class MainFormStub : public QObject {
public:
    // The object name is what the log shows when a plug-in is handed the form, as in
    // "frmMainForm=frmMain".
    MainFormStub() : menu(nullptr, this) { setObjectName(QStringLiteral("frmMain")); }
    PluginMenu menu;
};

// One program folder per test; its libraries are loaded once per run.
class Startup : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The counter lives as long as the process, so each call gets a new number: prog1, prog2
        // and so on. Tests that call SetUp again for each row of a table thus do not meet the
        // files of the row before.
        static int n = 0;
        dir = testsupport::scratchDir() + QStringLiteral("/prog%1").arg(++n);
        QDir().mkpath(dir + QStringLiteral("/Plugins"));
        modCommon::setStartupDirForTesting(dir);
        modPlugins::setRegisterWaitForTesting(10000ms);
        ui::setAppTitle(QStringLiteral("vlr"));
        // This name appears in the log as the value of EditorForm and frmMailEditorForm.
        editor.setObjectName(QStringLiteral("frmMailEditor"));
        // No class registered by a test before: a plug-in of another test's
        // folder is found under its ProgID whatever the case of its name.
        for (const QString &progId : RegistryStore::subkeyNames(RegRoot::CurrentUser, QStringLiteral("Software\\Classes")))
            com::UnregisterClass(progId);
        // Some tests save "1" for these two settings, so both go back to "0" before each test.
        Settings::Save(Settings::StartupPluginHack, QStringLiteral("0"));
        Settings::Save(Settings::Tembix, QStringLiteral("0"));
        // Drops what earlier tests logged, so that a test can compare the whole log.
        takeLog();
    }
    // Two tests call this by hand before each row, the first row included, so it must also work
    // straight after SetUp, when nothing has been started.
    void TearDown() override
    {
        frmStart::resetForTesting();
        QCoreApplication::processEvents();
        modCommon::ReleaseObjects();
        modPlugins::resetForTesting();
        // The OtherError case makes the creation of one ProgID fail through this property. SetUp
        // does not clear it, so left here it would reach into the next case.
        qApp->setProperty("vlrComTestFailCreate", QVariant());
    }

    // Copies a sample library into the program folder. rel starts with a slash and is joined to
    // dir as it is. The file name decides which class the copy serves: ComGood copied as Alpha.so
    // answers as Alpha.clsPlugin. QFile::copy does not overwrite, so the place must be free.
    QString install(const QString &lib, const QString &rel)
    {
        const QString dest = dir + rel;
        QFile::copy(testLib(lib), dest);
        return dest;
    }
    // The library at its place, registered.
    void ready(const QString &rel, const QString &progId)
    {
        com::RegisterClass(progId, install(QStringLiteral("ComGood"), rel));
    }
    // The echo-area reader, the outside reader and the address book, all creatable.
    void readyCore()
    {
        ready(QStringLiteral("/Tosscfg.so"), QStringLiteral("Tosscfg.clsEchoNames"));
        ready(QStringLiteral("/Norrow.so"), QStringLiteral("Norrow.clsReadDb"));
        ready(QStringLiteral("/Plugins/Perslist.so"), QStringLiteral("Perslist.clsAddress"));
    }
    // Start-up writes "Perslist" into entry 0 when it deals with the address book; an empty
    // caption means it did not get that far.
    QString entry0Caption() { return menu().item(0)->property("Caption").toString(); }
    bool entry0Enabled() { return menu().item(0)->property("Enabled").toBool(); }
    PluginMenu &menu() { return mainForm.menu; }

    QString dir;
    // One per test, not per SetUp call: a test that repeats SetUp keeps the same form with
    // whatever its menu holds by then. RepairTable therefore makes its own stub for each case.
    MainFormStub mainForm;
    QObject editor;
};

struct Box {
    QString prompt;
    int buttons;
    QString title;
};

// Compares the boxes shown with the expected ones by count, order and content. On a differing
// count the assertion leaves this helper before an index could run past the shorter list; the
// calling test itself goes on.
void expectBoxes(const ui::ScriptedUi &sui, const QList<Box> &want)
{
    const auto got = sui.boxes();
    ASSERT_EQ(got.size(), want.size());
    for (int i = 0; i < want.size(); ++i) {
        SCOPED_TRACE(i);
        // A text ending in "..." compares its start only (loader messages vary).
        if (want[i].prompt.endsWith(QLatin1String("...")))
            EXPECT_TRUE(got[i].prompt.startsWith(want[i].prompt.chopped(3))) << got[i].prompt.toStdString();
        else
            EXPECT_EQ(got[i].prompt, want[i].prompt);
        // Buttons and title must match exactly, even where the prompt is compared by its start
        // only.
        EXPECT_EQ(got[i].buttons, want[i].buttons);
        EXPECT_EQ(got[i].title, want[i].title);
    }
}

// The repair's own boxes carry these flags. The "RegPlugin Error" boxes are expected with
// ui::vbCritical alone, so they are spelled out where they occur.
constexpr int kWarn = ui::vbOKOnly | ui::vbExclamation | ui::vbSystemModal;
constexpr int kError = ui::vbOKOnly | ui::vbCritical | ui::vbSystemModal;

} // namespace

// The three libraries through every case of the repair.
TEST_F(Startup, RepairTable)
{
    // The starting states fall into two groups. FilePresent, NoFile, RegistrationFails and
    // NoRegistrationExport leave the ProgID unregistered, which start-up meets as error 429. The
    // Stale states register it first, with a library that is absent or cannot be loaded.
    // Registered and OtherError both start from a good library.
    enum class Setup { Registered, FilePresent, NoFile, StaleRegistration, StaleNoFile, StaleJunkFile, StaleCheckFails,
                       RegistrationFails, NoRegistrationExport, OtherError };
    struct Lib { const char *name, *progId, *rel; };
    // The order matters: the index l picks the expected wording, the global object and the address
    // book's special cases below, with 0 for the echo reader, 1 for Norrow and 2 for Perslist.
    const Lib libs[] = {{"Tosscfg", "Tosscfg.clsEchoNames", "/Tosscfg.so"},
                        {"Norrow", "Norrow.clsReadDb", "/Norrow.so"},
                        {"Perslist", "Perslist.clsAddress", "/Plugins/Perslist.so"}};
    const struct { const char *what; Setup setup; bool created; } cases[] = {
        {"created", Setup::Registered, true},
        {"429, file present: registered and created", Setup::FilePresent, true},
        {"429, file missing", Setup::NoFile, false},
        {"registered elsewhere, file present here: registered again without a box", Setup::StaleRegistration, true},
        {"module not found, file missing", Setup::StaleNoFile, false},
        {"module not found, file present but not loadable", Setup::StaleJunkFile, false},
        {"module not found, the file check fails", Setup::StaleCheckFails, false},
        {"429, the library's registration fails", Setup::RegistrationFails, false},
        {"429, the library has no registration entry", Setup::NoRegistrationExport, false},
        {"another error", Setup::OtherError, false},
    };
    for (int l = 0; l < 3; ++l) {
        const Lib &lib = libs[l];
        for (const auto &c : cases) {
            SCOPED_TRACE(std::string(lib.name) + ": " + c.what);
            // The fixture has already run SetUp, so the pair starts with TearDown. Each of the 30
            // combinations gets an empty program folder and no registered classes.
            TearDown();
            SetUp();
            ui::ScriptedUi sui;
            // The other two libraries are ready.
            for (int o = 0; o < 3; ++o)
                if (o != l)
                    ready(QString::fromLatin1(libs[o].rel), QString::fromLatin1(libs[o].progId));
            const QString progId = QString::fromLatin1(lib.progId);
            const QString path = dir + QString::fromLatin1(lib.rel);
            // The folder "old" is not created, so a registration with this path points to a
            // library that is not there.
            const QString stale = dir + QStringLiteral("/old/") + QString::fromLatin1(lib.name) + QStringLiteral(".so");
            switch (c.setup) {
            case Setup::Registered: ready(QString::fromLatin1(lib.rel), progId); break;
            case Setup::FilePresent: install(QStringLiteral("ComGood"), QString::fromLatin1(lib.rel)); break;
            case Setup::NoFile: break;
            case Setup::StaleRegistration:
                // The registration points to the absent library while a good one lies in the
                // program folder. The path check after the run shows that the entry was replaced.
                com::RegisterClass(progId, stale);
                install(QStringLiteral("ComGood"), QString::fromLatin1(lib.rel));
                break;
            case Setup::StaleNoFile: com::RegisterClass(progId, stale); break;
            case Setup::StaleJunkFile:
                // Here the registration names the right place, but the file there is plain text,
                // so it passes a check for existence and fails on loading.
                com::RegisterClass(progId, path);
                testsupport::writeFile(path, "MZ not an ELF library");
                break;
            case Setup::StaleCheckFails:
                com::RegisterClass(progId, stale);
                QFile::link(path, path); // a link to itself: its attributes cannot be read
                break;
            case Setup::RegistrationFails: install(QStringLiteral("ComFailReg"), QString::fromLatin1(lib.rel)); break;
            case Setup::NoRegistrationExport: install(QStringLiteral("ComNoReg"), QString::fromLatin1(lib.rel)); break;
            case Setup::OtherError:
                ready(QString::fromLatin1(lib.rel), progId);
                // Keyed by ProgID, so only this class fails, with error number 7; the other two
                // libraries are still created.
                qApp->setProperty("vlrComTestFailCreate", QVariantMap{{progId, 7}});
                break;
            }

            MainFormStub form; // entry 0 starts enabled with an empty caption
            modCommon::Main(&form, &editor);

            // Expected boxes.
            const QString name = QString::fromLatin1(lib.name);
            // The address book has its own wording: its texts speak of a plug-in instead of a
            // library, and its boxes use the Debug Mode title.
            const bool book = l == 2;
            const QString debug = QStringLiteral("vlr - Debug Mode");
            // The question for a registered class whose module cannot be loaded.
            const QString notRegModule = book
                ? QStringLiteral("Perslist.so Error!") + kCrLf + QStringLiteral("Плугин не зарегистрирован! Нажмите Ok для регистрации.")
                : name + QStringLiteral(".so Error!") + kCrLf + QStringLiteral("Библиотека ") + name
                    + QStringLiteral(" не зарегистрирована!") + kCrLf + QStringLiteral("Нажмите Ok для регистрации.");
            // The question for error 429. It differs from the one above for two libraries:
            // Perslist is named in the sentence, and Norrow.so is called Tembix there although the
            // first line says Norrow.so. Tosscfg uses the same text for both errors.
            const QString notReg429 = book
                ? QStringLiteral("Perslist.so Error!") + kCrLf + QStringLiteral("Плугин Perslist не зарегистрирован! Нажмите Ok для регистрации.")
                : l == 1 ? QStringLiteral("Norrow.so Error!") + kCrLf + QStringLiteral("Библиотека Tembix не зарегистрирована!") + kCrLf
                        + QStringLiteral("Нажмите Ok для регистрации.")
                         : notRegModule;
            const QString title = book ? debug : QStringLiteral("vlr");
            // Names the full path that was looked for. The title is "vlr" for the address book as
            // well, unlike its question.
            const Box missing{QStringLiteral("RegDll Error!") + kCrLf + QStringLiteral("Файл ") + path + QStringLiteral(" не найден!"), kError, QStringLiteral("vlr")};
            QList<Box> want;
            switch (c.setup) {
            case Setup::Registered: break;
            case Setup::FilePresent: want = {{notReg429, kWarn, title}}; break;
            case Setup::NoFile: want = {missing}; break;
            case Setup::StaleRegistration: break;
            // Two boxes in a row: first the question about the registration, then the report that
            // there is no file to register.
            case Setup::StaleNoFile: want = {{notRegModule, kWarn, title}, missing}; break;
            case Setup::StaleJunkFile:
                want = {{notRegModule, kWarn, title},
                        {QStringLiteral("RegPlugin Error #-2147024770") + kCrLf + QStringLiteral("Description: ..."), ui::vbCritical, QStringLiteral("vlr")}};
                break;
            // The file check itself fails, so its error takes the place of the "not found" box and
            // no registration is tried.
            case Setup::StaleCheckFails:
                want = {{notRegModule, kWarn, title},
                        {name + QStringLiteral(".so Error #75") + kCrLf + QStringLiteral("Description: Path/File access error..."), kWarn, title}};
                break;
            // The file is there, so the question comes first and the library's own registration
            // fails after it.
            case Setup::RegistrationFails:
                want = {{notReg429, kWarn, title},
                        {QStringLiteral("RegPlugin Error #-2147467259") + kCrLf + QStringLiteral("Description: Unspecified error"), ui::vbCritical, QStringLiteral("vlr")}};
                break;
            case Setup::NoRegistrationExport:
                want = {{notReg429, kWarn, title},
                        {QStringLiteral("RegPlugin Error #453") + kCrLf + QStringLiteral("Description: Specified DLL function not found: DllRegisterServer"), ui::vbCritical, QStringLiteral("vlr")}};
                break;
            case Setup::OtherError:
                // Only the echo reader and the address book report another error. For Norrow,
                // where l is 1, the list stays empty: the reader is just not created and no box
                // appears.
                if (l == 0)
                    want = {{QStringLiteral("Error #7") + kCrLf + QStringLiteral("Location: modCommon::Main") + kCrLf
                                 + QStringLiteral("Description: Automation error") + kCrLf + QStringLiteral("Info: Tosscfg.clsEchoNames"), kWarn, QStringLiteral("vlr")}};
                else if (book)
                    want = {{QStringLiteral("Perslist.so Error #7") + kCrLf + QStringLiteral("Description: Automation error"), kWarn, debug}};
                break;
            }
            expectBoxes(sui, want);

            const com::Object &global = l == 0 ? modCommon::EchoReader : l == 1 ? modCommon::ExtBaseReader : modCommon::AddressBook;
            EXPECT_EQ(global != nullptr, c.created);
            // For StaleRegistration this proves the repair: the entry pointed to /old/ before the
            // run and must now name the file in the program folder.
            if (c.created)
                EXPECT_EQ(com::RegisteredLibrary(progId), path);
            // The others are created whatever happened before them.
            for (int o = 0; o < 3; ++o) {
                const com::Object &g = o == 0 ? modCommon::EchoReader : o == 1 ? modCommon::ExtBaseReader : modCommon::AddressBook;
                if (o != l)
                    EXPECT_TRUE(g) << libs[o].name;
            }
            // The caption is expected in all cases, even where the address book could not be
            // created.
            QObject *entry0 = form.menu.item(0);
            EXPECT_EQ(entry0->property("Caption").toString(), QStringLiteral("Perslist"));
            // Disabled only where the file is missing, its check fails or another error
            // struck; the 429 repair leaves it as it was.
            const bool wantEnabled = !book
                || !(c.setup == Setup::NoFile || c.setup == Setup::StaleNoFile || c.setup == Setup::StaleCheckFails
                     || c.setup == Setup::OtherError);
            // With the first two libraries the address book is ready, so wantEnabled is true and
            // their failures must not touch its menu entry.
            EXPECT_EQ(entry0->property("Enabled").toBool(), wantEnabled);
        }
    }
}

TEST_F(Startup, OrderOfCreationsAndHandOver)
{
    ui::ScriptedUi sui;
    readyCore();
    // Copied but not registered, so the scan has to register it by itself, and the check for boxes
    // below shows that it does so without asking.
    install(QStringLiteral("ComGood"), QStringLiteral("/Plugins/Palmexport.so"));
    Settings::Save(Settings::Tembix, QStringLiteral("1"));
    modCommon::Main(&mainForm, &editor);
    EXPECT_TRUE(sui.boxes().isEmpty());
    // The setting is saved as the text "1" and arrives here as a number.
    EXPECT_EQ(modCommon::UseExtReader, 1);
    // The whole log is compared, so an extra or displaced line fails. The three libraries are
    // created first. A scanned plug-in gets its two forms right after its creation, while the
    // address book receives its database path and forms only after the scan.
    EXPECT_EQ(takeLog(), (QStringList{
        QStringLiteral("Tosscfg.clsEchoNames create"),
        QStringLiteral("Norrow.clsReadDb create"),
        QStringLiteral("Perslist.clsAddress create"),
        QStringLiteral("Palmexport.clsPlugin create"),
        QStringLiteral("Palmexport.clsPlugin frmMainForm=frmMain"),
        QStringLiteral("Palmexport.clsPlugin frmMailEditorForm=frmMailEditor"),
        QStringLiteral("Perslist.clsAddress DBName=") + modCommon::UserDataDir() + QStringLiteral("/addr.db"),
        QStringLiteral("Perslist.clsAddress EditorForm=frmMailEditor"),
        QStringLiteral("Perslist.clsAddress MainForm=frmMain"),
    }));
}

// The address book the build makes, registered as an installer does: no box,
// the book in the user's data folder, its icon on the splash window.
TEST_F(Startup, TheBuiltAddressBookStartsWithoutABox)
{
    const QString built = programDir() + QStringLiteral("/Plugins/Perslist.so");
    if (!QFileInfo::exists(built))
        GTEST_SKIP() << "built without the address book";
    ui::ScriptedUi sui;
    ready(QStringLiteral("/Tosscfg.so"), QStringLiteral("Tosscfg.clsEchoNames"));
    ready(QStringLiteral("/Norrow.so"), QStringLiteral("Norrow.clsReadDb"));
    const QString path = dir + modCommon::kPerslistFile;
    ASSERT_TRUE(QFile::copy(built, path));
    // Unlike ready(), this call passes no ProgID: the library's own registration has to supply
    // Perslist.clsAddress, or start-up would not find the class.
    ASSERT_EQ(com::RegisterLibrary(path, 10000ms).kind, com::RegisterOutcome::Registered);
    modCommon::Main(&mainForm, &editor);
    EXPECT_TRUE(sui.boxes().isEmpty());
    ASSERT_TRUE(modCommon::AddressBook);
    EXPECT_EQ(com::Get(modCommon::AddressBook, QStringLiteral("About")).toString(), QStringLiteral("Address Book For VLR"));
    EXPECT_EQ(com::Get(modCommon::AddressBook, QStringLiteral("DBName")).toString(), modCommon::UserDataDir() + QStringLiteral("/addr.db"));
    // Compares pointers: the book must hold the very editor object that was given to Main.
    EXPECT_EQ(com::ToObject(com::Get(modCommon::AddressBook, QStringLiteral("EditorForm"))), &editor);
    EXPECT_EQ(entry0Caption(), QStringLiteral("Perslist"));
    EXPECT_TRUE(entry0Enabled());
    // Brings the splash into being; openForm below then finds it.
    frmStart::setOnTop(true);
    frmStart *splash = frmStart::openForm();
    ASSERT_TRUE(splash);
    // The first icon place, which belongs to the address book.
    EXPECT_TRUE(splash->drawnIcons().contains(QPoint(5, 205)));
    EXPECT_TRUE(sui.boxes().isEmpty());
}

// Registrations an earlier build made in its own folder: the program uses the
// libraries of its own folder and registers them there, without a box; the
// other folder's libraries are real, working libraries.
TEST_F(Startup, RegistrationsOfAnotherFolderFollowTheProgramFolder)
{
    const struct { const char *what; const char *ownLibrary; } cases[] = {
        {"another build registered its libraries", "ComGood"},
        {"the library here fails its registration", "ComFailReg"},
        {"the library here has no registration entry", "ComNoReg"},
    };
    const struct { const char *progId, *rel; } libs[] = {{"Tosscfg.clsEchoNames", "/Tosscfg.so"},
                                                        {"Norrow.clsReadDb", "/Norrow.so"},
                                                        {"Perslist.clsAddress", "/Plugins/Perslist.so"},
                                                        {"Palmexport.clsPlugin", "/Plugins/Palmexport.so"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        // A sibling of the program folder: for prog7 it is prog7-otherbuild.
        const QString other = dir + QStringLiteral("/../") + QFileInfo(dir).fileName() + QStringLiteral("-otherbuild");
        QDir().mkpath(other + QStringLiteral("/Plugins"));
        for (const auto &l : libs) {
            const QString theirs = other + QString::fromLatin1(l.rel);
            // QFile::copy would refuse to replace a library left here by an earlier run.
            QFile::remove(theirs);
            ASSERT_TRUE(QFile::copy(testLib(QStringLiteral("ComGood")), theirs));
            ASSERT_EQ(com::RegisterLibrary(theirs, 10000ms).kind, com::RegisterOutcome::Registered);
            // Confirms the starting point. If the entry did not name the other folder, the checks
            // after Main would prove nothing about moving it.
            ASSERT_EQ(com::RegisteredLibrary(QString::fromLatin1(l.progId)), QFileInfo(theirs).absoluteFilePath());
            // In the last two rows this library cannot register itself. The checks below still
            // expect its entry to name the program folder and its object to exist, with no box.
            install(QString::fromLatin1(c.ownLibrary), QString::fromLatin1(l.rel));
        }
        ui::ScriptedUi sui;
        modCommon::Main(&mainForm, &editor);
        EXPECT_TRUE(sui.boxes().isEmpty()) << sui.boxes().value(0).prompt.toStdString();
        // Perslist.so lies in the same Plugins folder but is left out by the scan, so Palmexport
        // is the one plug-in.
        ASSERT_EQ(modPlugins::PluginObjects.size(), 1);
        // In the order of libs, since the loop below pairs both by index.
        const com::Object objects[] = {modCommon::EchoReader, modCommon::ExtBaseReader, modCommon::AddressBook,
                                       modPlugins::PluginObjects[0]};
        for (int i = 0; i < 4; ++i) {
            SCOPED_TRACE(libs[i].progId);
            const QString ours = QFileInfo(dir + QString::fromLatin1(libs[i].rel)).absoluteFilePath();
            EXPECT_EQ(com::RegisteredLibrary(QString::fromLatin1(libs[i].progId)), ours);
            ASSERT_TRUE(objects[i]);
            // The registry entry alone is not enough: the object could still come from the other
            // folder's library, which works just as well. The class's meta-object tells which file
            // it was made by.
            EXPECT_EQ(com::server::LibraryPath(objects[i]->metaObject()), ours) << "made by the library of the program folder";
        }
    }
}

TEST_F(Startup, PluginHackCreatesOnlyTheEchoReader)
{
    ui::ScriptedUi sui;
    readyCore();
    Settings::Save(Settings::StartupPluginHack, QStringLiteral("1"));
    // The external reader is switched on as well, and its library is ready, so its absence below
    // comes from the other setting and not from a failure.
    Settings::Save(Settings::Tembix, QStringLiteral("1"));
    modCommon::Main(&mainForm, &editor);
    EXPECT_TRUE(modCommon::EchoReader);
    EXPECT_FALSE(modCommon::ExtBaseReader);
    EXPECT_FALSE(modCommon::AddressBook);
    EXPECT_EQ(entry0Caption(), QString()) << "entry 0 untouched";
    EXPECT_EQ(takeLog(), QStringList{QStringLiteral("Tosscfg.clsEchoNames create")});
}

// Scan: order, skipped address book, silent registration, end on a second failure;
// splash: icons, captions, Work once each, close timer.
TEST_F(Startup, PluginScanAndSplash)
{
    ui::ScriptedUi sui;
    readyCore();
    ready(QStringLiteral("/Plugins/Alpha.so"), QStringLiteral("Alpha.clsPlugin"));
    // The lower-case name also fixes the sort order. By character code "beta" would come after
    // "Gamma", whose failure ends the scan, and would not be created; expecting it in slot 1
    // requires an order that ignores case.
    install(QStringLiteral("ComGood"), QStringLiteral("/Plugins/beta.so")); // not registered: silent repair
    // Text instead of a library, as is the next file: if the scan tried either, it would fail on
    // it and show boxes that are not expected. The two names cover a prefix and upper case.
    testsupport::writeFile(dir + QStringLiteral("/Plugins/OldPerslist.so"), "skipped");
    testsupport::writeFile(dir + QStringLiteral("/Plugins/PERSLIST.SO"), "skipped");
    testsupport::writeFile(dir + QStringLiteral("/Plugins/notes.txt"), "not a library");
    install(QStringLiteral("ComFailReg"), QStringLiteral("/Plugins/Gamma.so")); // fails twice: ends the scan
    install(QStringLiteral("ComGood"), QStringLiteral("/Plugins/Zeta.so"));     // never reached

    modCommon::Main(&mainForm, &editor);
    // Both boxes are about Gamma: first its registration fails, then the second attempt to create
    // it.
    expectBoxes(sui, {
        {QStringLiteral("RegPlugin Error #-2147467259") + kCrLf + QStringLiteral("Description: Unspecified error"), ui::vbCritical, QStringLiteral("vlr")},
        {QStringLiteral("RegPlugin Error #429") + kCrLf + QStringLiteral("Description: ActiveX component can't create object"), ui::vbCritical, QStringLiteral("vlr")},
    });
    // Two objects and the slot of Gamma. Zeta has no slot, as the scan ended before it.
    ASSERT_EQ(modPlugins::PluginObjects.size(), 3);
    EXPECT_EQ(com::Get(modPlugins::PluginObjects[0], QStringLiteral("ProgId")).toString(), QStringLiteral("Alpha.clsPlugin"));
    EXPECT_EQ(com::Get(modPlugins::PluginObjects[1], QStringLiteral("ProgId")).toString(), QStringLiteral("beta.clsPlugin"));
    EXPECT_FALSE(modPlugins::PluginObjects[2]) << "the failed plug-in's slot stays empty";
    EXPECT_EQ(com::RegisteredLibrary(QStringLiteral("Zeta.clsPlugin")), QString());
    // Removes the creation lines so that the comparison after the splash sees its Work calls
    // alone.
    takeLog();

    sui.clear();
    frmStart::setOnTop(true);
    frmStart *splash = frmStart::openForm();
    ASSERT_TRUE(splash);
    EXPECT_TRUE(frmStart::OnTop());
    // Places 37 apart in one row: 5, 42 and 79. They belong to the address book, Alpha and beta;
    // the empty slot takes none.
    EXPECT_EQ(splash->drawnIcons(), (QList<QPoint>{{5, 205}, {42, 205}, {79, 205}}));
    EXPECT_EQ(menu().captions(), (QStringList{QStringLiteral("Perslist"), QStringLiteral("Menu Alpha"), QStringLiteral("Menu beta"),
                                              QStringLiteral("Perslist")}))
        << "an empty slot's entry keeps the copy of entry 0's caption";
    // Compared whole, so it also shows that the address book gets no Work call.
    EXPECT_EQ(takeLog(), (QStringList{QStringLiteral("Alpha.clsPlugin Work"), QStringLiteral("beta.clsPlugin Work")}));
    EXPECT_TRUE(sui.boxes().isEmpty());
    EXPECT_TRUE(splash->unloadTimer()->isActive());
    EXPECT_EQ(splash->unloadTimer()->interval(), 5000);
    EXPECT_EQ(splash->findChild<QLabel *>(QStringLiteral("Label1"))->text(), QStringLiteral("Build %1").arg(VLR_VERSION_REVISION));

    // Setting OnTop again does not repeat the load work.
    frmStart::setOnTop(true);
    EXPECT_TRUE(takeLog().isEmpty());
    // The timer's tick closes it.
    QPointer<frmStart> watch(splash);
    splash->unloadTimer()->start(0); // its tick, without waiting 5000 ms
    // processEvents does not by itself carry out a pending deleteLater here, so deferred deletions
    // are sent explicitly. The 20 rounds are a limit: a splash that does not close makes the test
    // fail instead of hang.
    for (int i = 0; i < 20 && watch; ++i) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    EXPECT_FALSE(watch);
}

// After the settings dialog the start-up runs again: the menu follows the new
// plug-ins and each new object gets its Work call.
TEST_F(Startup, RerunRebuildsThePluginsMenu)
{
    ui::ScriptedUi sui;
    readyCore();
    ready(QStringLiteral("/Plugins/Alpha.so"), QStringLiteral("Alpha.clsPlugin"));
    ready(QStringLiteral("/Plugins/Beta.so"), QStringLiteral("Beta.clsPlugin"));
    modCommon::Main(&mainForm, &editor);
    frmStart::setOnTop(true);
    EXPECT_EQ(menu().captions(), (QStringList{QStringLiteral("Perslist"), QStringLiteral("Menu Alpha"), QStringLiteral("Menu Beta")}));
    // Closes the splash of the first run, so that the second Main starts without one.
    frmStart::openForm()->UnloadMe();
    takeLog();

    // Only the file goes; Alpha's registration stays. The menu must follow the folder and not the
    // registry.
    QFile::remove(dir + QStringLiteral("/Plugins/Alpha.so"));
    modCommon::Main(&mainForm, &editor);
    // Beta moves up from the third place to the second, and the list gets shorter.
    EXPECT_EQ(menu().captions(), (QStringList{QStringLiteral("Perslist"), QStringLiteral("Menu Beta")}));
    // Filtered because the second run logs its creations and hand-overs too.
    EXPECT_EQ(takeLog().filter(QStringLiteral("Work")), QStringList{QStringLiteral("Beta.clsPlugin Work")});
    EXPECT_TRUE(sui.boxes().isEmpty());
    ASSERT_EQ(modPlugins::PluginObjects.size(), 1);
    // A count of 1 shows a new object: the Beta of the first run had already had its call and
    // would now stand at 2.
    EXPECT_EQ(com::Get(modPlugins::PluginObjects[0], QStringLiteral("WorkCalls")).toInt(), 1);
}

// A rerun whose scan stops at its first plug-in still rebuilds the menu: no
// entry is left captioned for a plug-in that is no longer in its slot.
TEST_F(Startup, RerunStoppedAtFirstPluginDropsStaleEntries)
{
    ui::ScriptedUi sui;
    readyCore();
    ready(QStringLiteral("/Plugins/Alpha.so"), QStringLiteral("Alpha.clsPlugin"));
    ready(QStringLiteral("/Plugins/Beta.so"), QStringLiteral("Beta.clsPlugin"));
    modCommon::Main(&mainForm, &editor);
    frmStart::setOnTop(true);
    frmStart::openForm()->UnloadMe();
    ASSERT_EQ(menu().captions().size(), 3);
    takeLog();

    // Alpha is gone; a file that no loader takes now comes first in the scan.
    QFile::remove(dir + QStringLiteral("/Plugins/Alpha.so"));
    // Sorts before Beta, so the scan meets it first and ends there.
    ASSERT_TRUE(testsupport::writeFile(dir + QStringLiteral("/Plugins/Aardvark.so"), "not a library"));
    modCommon::Main(&mainForm, &editor);
    // Only that something was reported is checked, since the loader's message varies.
    EXPECT_FALSE(sui.boxes().isEmpty());
    EXPECT_FALSE(menu().captions().contains(QStringLiteral("Menu Beta")));
    EXPECT_FALSE(menu().captions().contains(QStringLiteral("Menu Alpha")));
    // Beta's file is still present, but the scan did not reach it, so there is no object to call.
    EXPECT_TRUE(takeLog().filter(QStringLiteral("Work")).isEmpty());
}

// A closed splash is gone at once, before its deletion comes round: its timer
// stops, and the next use of the splash makes a new one that loads again.
TEST_F(Startup, ClosedSplashIsGoneBeforeItsDeletion)
{
    ui::ScriptedUi sui;
    readyCore();
    ready(QStringLiteral("/Plugins/Alpha.so"), QStringLiteral("Alpha.clsPlugin"));
    modCommon::Main(&mainForm, &editor);
    // form() makes the splash when there is none, while openForm returns null in that case. Making
    // it runs the load work, which the timer and the single Work call confirm.
    const QPointer<frmStart> first = frmStart::form();
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->unloadTimer()->isActive());
    EXPECT_EQ(takeLog().filter(QStringLiteral("Work")).size(), 1);

    first->UnloadMe();
    // The object must still exist here, otherwise the checks below would not cover the time
    // between closing and deletion.
    ASSERT_TRUE(first) << "its deletion waits for the event loop";
    EXPECT_EQ(frmStart::openForm(), nullptr);
    EXPECT_FALSE(first->unloadTimer()->isActive());

    frmStart *second = frmStart::form();
    // The first splash is still in memory, so the new one cannot have received its address and the
    // comparison is reliable.
    EXPECT_NE(second, first.data());
    EXPECT_EQ(frmStart::openForm(), second);
    // value(0) gives QPoint(0, 0) for an empty list, so a splash without icons fails here instead
    // of running past the end.
    EXPECT_EQ(second->drawnIcons().value(0), QPoint(5, 205)) << "the new splash ran its load work";
}

// The start-up that main runs installs Qt's own Russian texts: the buttons of
// the boxes and of the standard dialogs match the program's Russian questions.
TEST(StartupTranslation, BoxesAndDialogsCarryRussianButtons)
{
    // Called twice on purpose: the second call must report success too, without adding another
    // translator.
    ASSERT_TRUE(modCommon::InstallQtTranslation());
    ASSERT_TRUE(modCommon::InstallQtTranslation());
    EXPECT_EQ(qApp->findChildren<QTranslator *>().size(), 1) << "installed once";

    const struct {
        const char *what;
        // Opens one modal dialog and returns only when it is closed. It checks the result of a
        // cancel as well, such as an empty string from the input box.
        std::function<void()> open;
        QStringList want;
    } cases[] = {
        {"question box",
         [] {
             EXPECT_EQ(ui::MsgBox(QStringLiteral("Сохранять в один файл(Да), в файлы по теме(Нет)?"),
                                  ui::vbYesNoCancel, QStringLiteral("vlr")),
                       ui::vbCancel);
         },
         {QStringLiteral("&Да"), QStringLiteral("&Нет"), QStringLiteral("Отмена")}},
        {"input box", [] { EXPECT_EQ(ui::InputBox(QStringLiteral("Имя:")), QString()); },
         {QStringLiteral("Отмена")}},
        {"colour dialog", [] { EXPECT_FALSE(ui::backend().colorDialog(nullptr, Qt::white)); },
         {QStringLiteral("Отмена")}},
        {"file dialog",
         [] {
             ui::FileDialogRequest r;
             r.title = QStringLiteral("Сохранить сообщение как....");
             r.save = true;
             EXPECT_EQ(ui::backend().fileDialog(r), QString());
         },
         {QStringLiteral("Отмена")}},
        {"print dialog",
         [] {
             QPrinter printer;
             EXPECT_FALSE(ui::backend().printDialog(nullptr, printer));
         },
         {QStringLiteral("&Печать"), QStringLiteral("Отмена")}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QStringList texts;
        // c.open() blocks in the dialog's own event loop, so the inspection has to run from a
        // timer inside that loop. At interval 0 it ticks until a modal widget is active.
        auto *poll = new QTimer(qApp);
        QObject::connect(poll, &QTimer::timeout, [poll, &texts] {
            QWidget *dialog = QApplication::activeModalWidget();
            if (!dialog)
                return;
            // Stopped before anything else, so that events handled during the grab or the key
            // press cannot start a second inspection. deleteLater is used because the timer is
            // still emitting its signal.
            poll->stop();
            poll->deleteLater();
            // The captions are collected before Esc closes the dialog. Hidden buttons are left
            // out, since the user does not see their texts.
            for (const QAbstractButton *b : dialog->findChildren<QAbstractButton *>())
                if (b->isVisible())
                    texts << b->text();
            dialog->grab().save(testsupport::scratchDir() + QStringLiteral("/vlr-ru-") + dialog->metaObject()->className()
                                + QStringLiteral(".png"));
            // Esc: the box's cancel button, the dialogs' Cancel.
            QTest::keyClick(dialog, Qt::Key_Escape);
        });
        // Started before the dialog opens, because the next line does not return until the dialog
        // is closed.
        poll->start(0);
        c.open();
        // Looks for the wanted captions among those found, so further buttons in a dialog do not
        // matter.
        for (const QString &w : c.want)
            EXPECT_TRUE(texts.contains(w)) << texts.join(QLatin1Char('|')).toStdString();
        // A dialog could show a Russian button beside an untranslated one, so the English captions
        // must be absent as well.
        EXPECT_FALSE(texts.contains(QStringLiteral("Cancel")) || texts.contains(QStringLiteral("&Yes")))
            << texts.join(QLatin1Char('|')).toStdString();
    }
    // Other tests of this run keep Qt's own texts.
    delete qApp->findChild<QTranslator *>();
}
