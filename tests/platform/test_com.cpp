// The object layer: class registry, creation by ProgID over real test
// libraries, self-registration, late binding by name.
#include "ComObject.h"
#include "RegistryStore.h"
#include "ScriptedUi.h"
#include "ErrorOf.h"
#include "TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QPointer>

#include <functional>
#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

// The program folder; ctest does not always pass VLR_BIN_DIR, and the tests lie beside bin/.
QString programDir()
{
    return testsupport::binDir(); // set by the test main
}

// `name` carries neither folder nor suffix: "ComGood" becomes ../tests/comlibs/ComGood.so, counted
// from the program folder.
QString testLib(const QString &name) { return QDir(programDir()).absoluteFilePath(QStringLiteral("../tests/comlibs/") + name + QStringLiteral(".so")); }

// A new folder per case: a library path is loaded once per run.
QString freshDir()
{
    // The counter runs on over all the tests of one process, so the first caller gets com1, the
    // next com2, and no two cases share a library path.
    static int n = 0;
    const QString d = testsupport::scratchDir() + QStringLiteral("/com%1").arg(++n);
    QDir().mkpath(d);
    return d;
}

// Copies a built test library under a name of the case's choosing and returns the new path. The
// name matters where a library registers itself: its classes are looked up under the base name of
// the copy, so Alpha.so must give Alpha.clsPlugin. QFile::copy does not overwrite, so the target
// must not exist yet, which a folder from freshDir() ensures.
QString install(const QString &lib, const QString &dir, const QString &fileName)
{
    const QString dest = dir + QLatin1Char('/') + fileName;
    QFile::copy(testLib(lib), dest);
    return dest;
}

using testsupport::errorOf;

// Host-side objects of the shape the plug-ins read: a window with an area
// list control whose selected item has a Text.
class Item : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString Text READ Text)
public:
    QString Text() const { return QStringLiteral("R50.SYSOP"); }
};

class EchoListStub : public QObject {
    Q_OBJECT
    Q_PROPERTY(QObject *SelectedItem READ SelectedItem)
public:
    QObject *SelectedItem() const { return selected; }
    // Not owned; the test points it at an item that outlives its use. Null stands for a list with
    // nothing selected, which a path through SelectedItem must report as ObjectNotSet.
    QObject *selected = nullptr;
};

class WindowStub : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString CurrentEchoFile READ CurrentEchoFile)
public:
    WindowStub()
    {
        setObjectName(QStringLiteral("frmMain"));
        // The window has no property called EchoList. The path "EchoList.SelectedItem.Text" can
        // find the list only as a child with this object name, so both the name and the parent set
        // below are needed.
        list.setObjectName(QStringLiteral("EchoList"));
        list.setParent(this);
    }
    // The list is a member and is destroyed as one, while ~QObject deletes whatever children it
    // still has. The list therefore has to be out of the child list by then.
    ~WindowStub() override { list.setParent(nullptr); }
    QString CurrentEchoFile() const { return QStringLiteral("/fido/r50sysop.jhr"); }
    EchoListStub list;
};

// Members that write back into arguments passed by reference.
class OutArgs : public QObject {
    Q_OBJECT
public:
    // Both parameters are read and written: "ivan" and 41 go in, "IVAN" and 42 come out, and the
    // result is a separate value.
    Q_INVOKABLE bool Find(QString &name, qint32 &number)
    {
        name = name.toUpper();
        number += 1;
        return true;
    }
    // The assignment changes only the member's own copy. With "x" and "y" given, the caller must
    // still hold "y" afterwards.
    Q_INVOKABLE void Keep(const QString &name, QString copy) { copy = name; }
    // QVariant references take arguments of any type, so a number and a text can change places and
    // each position comes back with another type than it had.
    Q_INVOKABLE void Swap(QVariant &a, QVariant &b) { std::swap(a, b); }
};

// A member that, while it runs, has the holder's object replaced (as the
// settings do, creating the libraries anew), then fails or returns.
class Replaced : public QObject {
    Q_OBJECT
public:
    // Set by the test before the call; it assigns a new object to the holder through which this
    // one was reached.
    std::function<void()> whileRunning;
    Q_INVOKABLE int Work(bool fail)
    {
        // From here on the holder no longer keeps this object alive. The lines after it still use
        // the object, `this` goes to RaiseError, so whoever made the call must hold a reference
        // until Work returns.
        whileRunning();
        if (fail)
            com::RaiseError(this, 5, QStringLiteral("failed"));
        return 7;
    }
};

} // namespace

TEST(ComLateBinding, ArgumentsByReferenceComeBack)
{
    OutArgs obj;
    // `in` is what the call gets and `out` what the list must hold afterwards. In the rows with an
    // error the two are equal: with "a" and "x" the second argument cannot become a number, and
    // the first must not come back as "A" either.
    const struct { const char *what; const char *member; QVariantList in, out; QVariant result; qint32 error; } cases[] = {
        {"text and number written back", "Find", {QStringLiteral("ivan"), 41}, {QStringLiteral("IVAN"), 42}, true, 0},
        {"a number given as text comes back converted", "Find", {QStringLiteral("a"), QStringLiteral("1")}, {QStringLiteral("A"), 2}, true, 0},
        {"by value and const reference stay", "Keep", {QStringLiteral("x"), QStringLiteral("y")}, {QStringLiteral("x"), QStringLiteral("y")}, QVariant(), 0},
        {"variants", "Swap", {1, QStringLiteral("b")}, {QStringLiteral("b"), 1}, QVariant(), 0},
        {"wrong count leaves the arguments", "Find", {QStringLiteral("a")}, {QStringLiteral("a")}, QVariant(), com::ErrWrongArgCount},
        {"type mismatch leaves the arguments", "Find", {QStringLiteral("a"), QStringLiteral("x")}, {QStringLiteral("a"), QStringLiteral("x")}, QVariant(), VbErr::TypeMismatch},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // CallByRef writes into the list it is given, so each row works on a copy of its own.
        QVariantList args = c.in;
        // Stays an invalid QVariant when the call raises, which is what the error rows expect as
        // their result.
        QVariant r;
        EXPECT_EQ(errorOf([&] { r = com::CallByRef(&obj, QString::fromLatin1(c.member), args); }), c.error);
        EXPECT_EQ(args, c.out);
        EXPECT_EQ(r, c.result);
    }
    // The plain call leaves its arguments alone.
    const QVariantList args{QStringLiteral("ivan"), 1};
    // The same member as in the table, so a write back would show here as "IVAN" and 2.
    com::Call(&obj, QStringLiteral("Find"), args);
    EXPECT_EQ(args, (QVariantList{QStringLiteral("ivan"), 1}));
}

TEST(ComCreate, ErrorsTellTheCasesApart)
{
    const QString dir = freshDir();
    const QString good = install(QStringLiteral("ComGood"), dir, QStringLiteral("Good.so"));
    // Junk.so exists but cannot be loaded, while Gone.so below is registered and never created.
    // Both must end in ModuleNotFound, apart from CantCreateObject for a ProgID nobody registered.
    ASSERT_TRUE(testsupport::writeFile(dir + QStringLiteral("/Junk.so"), "not a library"));
    com::RegisterClass(QStringLiteral("Good.clsThing"), good);
    com::RegisterClass(QStringLiteral("Good.clsMissing"), good);
    com::RegisterClass(QStringLiteral("Gone.clsThing"), dir + QStringLiteral("/Gone.so"));
    com::RegisterClass(QStringLiteral("Junk.clsThing"), dir + QStringLiteral("/Junk.so"));
    // Tells the test library which class is to fail, and with what number: creating
    // Good.clsAddress must give 7 unchanged. The application object is what both sides of the
    // library boundary can see, so the request travels as its property.
    qApp->setProperty("vlrComTestFailCreate", QVariantMap{{QStringLiteral("Good.clsAddress"), 7}});
    com::RegisterClass(QStringLiteral("Good.clsAddress"), good);

    const struct { const char *what; const char *progId; qint32 error; } cases[] = {
        {"registered and served", "Good.clsThing", 0},
        {"ProgID case differs", "good.CLSTHING", 0},
        {"not registered", "Nobody.clsThing", VbErr::CantCreateObject},
        {"registered library missing", "Gone.clsThing", VbErr::ModuleNotFound},
        {"registered file is no library", "Junk.clsThing", VbErr::ModuleNotFound},
        {"library does not serve the class", "Good.clsMissing", com::CLASS_E_CLASSNOTAVAILABLE},
        {"factory fails with its own number", "Good.clsAddress", 7},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        com::Object obj;
        EXPECT_EQ(errorOf([&] { obj = com::CreateObject(QString::fromLatin1(c.progId)); }), c.error);
        // An object and an error exclude each other: a failed creation leaves `obj` null, a
        // successful one must fill it.
        EXPECT_EQ(obj != nullptr, c.error == 0);
    }
    // The application object outlives this test, so the request is withdrawn before other tests
    // create their objects.
    qApp->setProperty("vlrComTestFailCreate", QVariant());
}

TEST(ComRegister, RunsTheLibrarysOwnRegistration)
{
    const QString dir = freshDir();
    ASSERT_TRUE(testsupport::writeFile(dir + QStringLiteral("/Junk.so"), "not a library"));
    // The file names differ from row to row because all rows share one folder and the registered
    // class names are looked up by file name. A null `lib` means that nothing is installed for the
    // row: Delta.so stays absent, and Junk.so is the text file written above.
    const struct { const char *what; const char *lib; const char *file; com::RegisterOutcome::Kind kind; qint32 number; bool registered; } cases[] = {
        {"registers its classes with its own path", "ComGood", "Alpha.so", com::RegisterOutcome::Registered, 0, true},
        {"failing entry point is a failed registration", "ComFailReg", "Beta.so", com::RegisterOutcome::EntryPointFailed, com::E_FAIL, false},
        {"no entry point: nothing to run", "ComNoReg", "Gamma.so", com::RegisterOutcome::NoEntryPoint, com::ErrEntryPointNotFound, false},
        {"file missing", nullptr, "Delta.so", com::RegisterOutcome::FileMissing, VbErr::FileNotFound, false},
        {"file is no library", nullptr, "Junk.so", com::RegisterOutcome::LoadFailed, VbErr::ModuleNotFound, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const QString file = QString::fromLatin1(c.file);
        const QString path = c.lib ? install(QString::fromLatin1(c.lib), dir, file) : dir + QLatin1Char('/') + file;
        const com::RegisterOutcome r = com::RegisterLibrary(path, 10000ms);
        EXPECT_EQ(r.kind, c.kind);
        EXPECT_EQ(r.number, c.number);
        // Cuts off the three characters of ".so": Alpha.so is looked up as Alpha.clsPlugin and
        // Alpha.clsEchoNames.
        const QString base = file.left(file.size() - 3);
        // Both classes must point to the very path that was registered, or to nothing. A library
        // whose entry point fails must leave no class behind, just like one that could not be
        // loaded.
        EXPECT_EQ(com::RegisteredLibrary(base + QStringLiteral(".clsPlugin")), c.registered ? path : QString());
        EXPECT_EQ(com::RegisteredLibrary(base + QStringLiteral(".clsEchoNames")), c.registered ? path : QString());
    }
}

TEST(ComLateBinding, PropertiesMethodsAndMissingMembers)
{
    const QString dir = freshDir();
    com::RegisterClass(QStringLiteral("Late.clsThing"), install(QStringLiteral("ComGood"), dir, QStringLiteral("Late.so")));
    const com::Object obj = com::CreateObject(QStringLiteral("Late.clsThing"));
    ASSERT_TRUE(obj);

    com::Set(obj, QStringLiteral("DBName"), QStringLiteral("/fido/addr.db"));
    EXPECT_EQ(com::Get(obj, QStringLiteral("DBName")).toString(), QStringLiteral("/fido/addr.db"));
    EXPECT_EQ(com::Get(obj, QStringLiteral("dbname")).toString(), QStringLiteral("/fido/addr.db")) << "names ignore case";
    EXPECT_EQ(com::Get(obj, QStringLiteral("About")).toString(), QStringLiteral("About Late.clsThing")) << "function without arguments";
    com::Call(obj, QStringLiteral("Work"));
    com::Call(obj, QStringLiteral("Work"));
    // The count is kept in the object, so 2 shows that both calls reached the same instance.
    EXPECT_EQ(com::Get(obj, QStringLiteral("WorkCalls")).toInt(), 2);

    // Arguments are converted where they can be: "2" and "3" add up to 5, while "x" is a type
    // mismatch. A missing method and a missing property give the same number, and the number
    // passed to Fail, 91, must come back as ObjectNotSet.
    const struct { const char *what; const char *member; QVariantList args; QVariant result; qint32 error; } calls[] = {
        {"two numbers", "Add", {2, 40}, 42, 0},
        {"numbers given as text", "Add", {QStringLiteral("2"), QStringLiteral("3")}, 5, 0},
        {"text and number", "Join", {QStringLiteral("ab"), 3}, QStringLiteral("ababab"), 0},
        {"wrong argument count", "Join", {QStringLiteral("ab")}, QVariant(), com::ErrWrongArgCount},
        {"argument of the wrong type", "Add", {QStringLiteral("x"), 1}, QVariant(), VbErr::TypeMismatch},
        {"missing method", "Frobnicate", {1}, QVariant(), VbErr::NoSuchMember},
        {"missing property", "NoSuchThing", {}, QVariant(), VbErr::NoSuchMember},
        {"member raises its error", "Fail", {91}, QVariant(), VbErr::ObjectNotSet},
    };
    for (const auto &c : calls) {
        SCOPED_TRACE(c.what);
        QVariant r;
        EXPECT_EQ(errorOf([&] { r = com::Call(obj, QString::fromLatin1(c.member), c.args); }), c.error);
        if (c.error == 0) {
            EXPECT_EQ(r, c.result);
        }
    }
    EXPECT_EQ(errorOf([&] { com::Set(obj, QStringLiteral("NoSuchThing"), 1); }), VbErr::NoSuchMember);
    // WorkCalls has a READ and no WRITE, so the name is found but cannot be set. That is told
    // apart from the unknown name in the line above.
    EXPECT_EQ(errorOf([&] { com::Set(obj, QStringLiteral("WorkCalls"), 1); }), com::ErrReadOnly);
    // An empty holder must raise an error the caller can handle, before any member is looked up on
    // a null object.
    EXPECT_EQ(errorOf([&] { com::Get(com::Object(), QStringLiteral("About")); }), VbErr::ObjectNotSet);
    // A raised error is gone once reported.
    EXPECT_EQ(com::Call(obj, QStringLiteral("Add"), {1, 1}).toInt(), 2);
}

TEST(ComLateBinding, NestedMembersFromHostAndFromALibrary)
{
    WindowStub window;
    Item item;
    const QString path = QStringLiteral("EchoList.SelectedItem.Text");
    // A null met on the way is ObjectNotSet; a name that does not exist, as EchoList.Nothing
    // below, is NoSuchMember. The path is whole in both cases, so the number alone says which step
    // failed.
    EXPECT_EQ(errorOf([&] { com::Get(&window, path); }), VbErr::ObjectNotSet) << "no selected item";
    window.list.selected = &item;
    EXPECT_EQ(com::Get(&window, path).toString(), QStringLiteral("R50.SYSOP"));
    EXPECT_EQ(errorOf([&] { com::Get(&window, QStringLiteral("EchoList.Nothing.Text")); }), VbErr::NoSuchMember);

    // A plug-in reads the same path through its frmMainForm, inside its library.
    const QString dir = freshDir();
    com::RegisterClass(QStringLiteral("Nest.clsPlugin"), install(QStringLiteral("ComGood"), dir, QStringLiteral("Nest.so")));
    const com::Object plugin = com::CreateObject(QStringLiteral("Nest.clsPlugin"));
    // The window lives on the stack and stays the test's own. It is declared before `plugin`, so
    // it is destroyed after it.
    com::Set(plugin, QStringLiteral("frmMainForm"), com::FromObject(&window));
    EXPECT_EQ(com::ToObject(com::Get(plugin, QStringLiteral("frmMainForm"))), &window);
    EXPECT_EQ(com::Call(plugin, QStringLiteral("SelectedEcho")).toString(), QStringLiteral("R50.SYSOP"));
    // The same null as at the start of the test, but now it is met by code running inside the
    // library.
    window.list.selected = nullptr;
    EXPECT_EQ(errorOf([&] { com::Call(plugin, QStringLiteral("SelectedEcho")); }), VbErr::ObjectNotSet)
        << "the library's error reaches the host as a value, then as the host's error";
}

TEST(ComLibraryBoxes, ShownByTheHostBackendWithTheLibrarysTitle)
{
    ui::ScriptedUi sui;
    // Differs from the name of the library copy, Boxer.so, so the title "Boxer" checked below
    // cannot have come from the host.
    ui::setAppTitle(QStringLiteral("vlr"));
    const QString dir = freshDir();
    com::RegisterClass(QStringLiteral("Boxer.clsThing"), install(QStringLiteral("ComGood"), dir, QStringLiteral("Boxer.so")));
    const com::Object obj = com::CreateObject(QStringLiteral("Boxer.clsThing"));
    com::Call(obj, QStringLiteral("ShowBox"), {QStringLiteral("hello")});
    // An ASSERT, because the lines below index the first box and must not run on an empty list.
    ASSERT_EQ(sui.boxes().size(), 1);
    EXPECT_EQ(sui.boxes()[0].prompt, QStringLiteral("hello"));
    EXPECT_EQ(sui.boxes()[0].title, QStringLiteral("Boxer"));
    EXPECT_EQ(ui::appTitle(), QStringLiteral("vlr")) << "the host keeps its own title";
}

// The object named by the caller's holder stays alive until its member
// returns, whatever becomes of the holder meanwhile.
TEST(ComLateBinding, ObjectReplacedDuringItsCallLivesUntilItReturns)
{
    for (const bool fail : {false, true}) {
        SCOPED_TRACE(fail ? "member fails" : "member returns");
        com::Object holder = std::make_shared<Replaced>();
        // Watches the object without keeping it alive; it turns null when the object is destroyed.
        QPointer<QObject> first = holder.get();
        // Drops the only reference the test has while Work is still running. The lambda is stored
        // in the object it replaces and reaches `holder` by reference.
        static_cast<Replaced *>(holder.get())->whileRunning = [&] { holder = std::make_shared<QObject>(); };
        if (fail)
            EXPECT_EQ(errorOf([&] { com::Call(holder, QStringLiteral("Work"), {true}); }), 5);
        else
            EXPECT_EQ(com::Call(holder, QStringLiteral("Work"), {false}).toInt(), 7);
        // Once the call is over, by return or by error, nothing may hold the old object any
        // longer; a reference left over would show here.
        EXPECT_TRUE(first.isNull());
        // The replacement made during the call stays in the holder and is not overwritten when the
        // call ends.
        EXPECT_NE(holder.get(), nullptr);
    }
}

#include "test_com.moc"
