// Perslist.so as the host meets it: registered, created by ProgID and driven
// late-bound, search results coming back through the by-reference arguments.
#include "ComObject.h"
#include "ErrorOf.h"
#include "PerslistTest.h"
#include "ScriptedUi.h"

#include <QApplication>
#include <QFileInfo>
#include <QImage>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

// Registers the plugin from the Plugins folder and creates the book by its ProgID. The checks are
// EXPECT because ASSERT can't be used in a function that returns a value; after a failed
// registration the code still goes on to CreateObject, so the caller must test the result.
com::Object createBook()
{
    const QString path = testsupport::binDir() + QStringLiteral("/Plugins/Perslist.so");
    const auto reg = com::RegisterLibrary(path, std::chrono::milliseconds(10000));
    EXPECT_EQ(reg.kind, com::RegisterOutcome::Registered) << qPrintable(reg.description);
    EXPECT_EQ(com::RegisteredLibrary(QStringLiteral("Perslist.clsAddress")), QFileInfo(path).absoluteFilePath());
    return com::CreateObject(QStringLiteral("Perslist.clsAddress"));
}

// Finds a window by its object name alone. Hidden windows are passed over, and null comes back
// when no visible one matches.
QWidget *topLevel(const char *name)
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String(name) && w->isVisible())
            return w;
    return nullptr;
}

} // namespace

TEST(PerslistLibrary, AnswersTheHostLateBound)
{
    // Declared before the book, so it is destroyed after it and is there for each box the library
    // shows.
    ui::ScriptedUi boxes;
    com::Object book = createBook();
    ASSERT_TRUE(book);
    const QString path = perslisttest::freshBookPath();
    // Plain objects do for the host's forms, as the test only asks that EditorForm hands the same
    // pointer back.
    QObject editor, mainForm;
    com::Set(book, QStringLiteral("DBName"), path);
    com::Set(book, QStringLiteral("EditorForm"), com::FromObject(&editor));
    com::Set(book, QStringLiteral("MainForm"), com::FromObject(&mainForm));
    EXPECT_EQ(com::Get(book, QStringLiteral("DBName")).toString(), path);
    EXPECT_EQ(com::ToObject(com::Get(book, QStringLiteral("EditorForm"))), &editor);
    EXPECT_EQ(com::Get(book, QStringLiteral("About")).toString(), QStringLiteral("Address Book For VLR"));
    EXPECT_EQ(com::Get(book, QStringLiteral("ThumbImg")).value<QImage>().size(), QSize(32, 32));
    EXPECT_EQ(com::Get(book, QStringLiteral("RecordsCount")).toInt(), 0);

    // A contact added through the properties, found again through the arguments.
    const struct { const char *member, *value; } fields[] = {
        {"Group", "Друзья"}, {"Name", "Иван Петров"}, {"Nick", "vanya"},
        {"Address", "2:5020/12"}, {"Phone", "+7 495"}, {"Coment", "сосед"},
    };
    for (const auto &f : fields)
        com::Set(book, QString::fromLatin1(f.member), QString::fromUtf8(f.value));
    com::Call(book, QStringLiteral("AddRecord"));
    EXPECT_EQ(com::Get(book, QStringLiteral("RecordsCount")).toInt(), 1);
    EXPECT_EQ(com::Get(book, QStringLiteral("Id")).toString(), QStringLiteral("0")) << "only a read sets Id";

    // "undef" marks an argument that is not searched by. Names match in part and in any case
    // ("петров" finds "Иван Петров"), but an address does not match by its beginning: 2:5020/1
    // must not find 2:5020/12. A hit overwrites as many arguments as were passed, in the order
    // address, name, nick, phone, coment.
    const struct { const char *what; QVariantList args; bool found; QVariantList after; } cases[] = {
        {"address alone", {QStringLiteral("2:5020/12")}, true, {QStringLiteral("2:5020/12")}},
        {"name as the second argument", {QStringLiteral("undef"), QStringLiteral("петров")}, true,
         {QStringLiteral("2:5020/12"), QStringLiteral("Иван Петров")}},
        {"all five", {QStringLiteral("undef"), QStringLiteral("undef"), QStringLiteral("VANYA"), QStringLiteral("undef"), QStringLiteral("undef")},
         true, {QStringLiteral("2:5020/12"), QStringLiteral("Иван Петров"), QStringLiteral("vanya"), QStringLiteral("+7 495"), QStringLiteral("сосед")}},
        {"not found leaves them", {QStringLiteral("2:5020/1")}, false, {QStringLiteral("2:5020/1")}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // A copy, since the call writes its results into the list it is given.
        QVariantList args = c.args;
        EXPECT_EQ(com::CallByRef(book, QStringLiteral("FindContact"), args).toBool(), c.found);
        EXPECT_EQ(args, c.after);
    }
    // Records count from 1, so this reads the only contact, and Id turns from 0 to 1.
    QVariantList number{1};
    com::CallByRef(book, QStringLiteral("GetRecordByNum"), number);
    EXPECT_EQ(com::Get(book, QStringLiteral("Id")).toString(), QStringLiteral("1"));
    EXPECT_EQ(com::Get(book, QStringLiteral("dID")).toString().size(), 32);
    EXPECT_EQ(com::Call(book, QStringLiteral("GetGroupNames")).toStringList(), (QStringList{QString(), QStringLiteral("Друзья")}));
    // No box so far, so the single one counted below comes from what follows.
    EXPECT_TRUE(boxes.shown.isEmpty());

    // The window, opened by name; the library's boxes reach the host's box layer.
    com::Call(book, QStringLiteral("DisplayContacts"));
    QWidget *w = topLevel("frmAddress");
    ASSERT_TRUE(w);
    com::Call(book, QStringLiteral("DeleteContactByNum"), {0});
    // ASSERT, because the next line indexes the list.
    ASSERT_EQ(boxes.boxes().size(), 1);
    EXPECT_EQ(boxes.boxes()[0].title, QStringLiteral("Perslist::DeleteContactByNum"));
    w->close();
    // No event loop runs here, so a deletion queued by closing has to be sent by hand. Don't use w
    // after this.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // A second class of the same library, created without registering again.
    com::Object md5 = com::CreateObject(QStringLiteral("Perslist.clsMD5"));
    ASSERT_TRUE(md5);
    EXPECT_EQ(com::Call(md5, QStringLiteral("DigestStrToHexStr"), {QStringLiteral("abc")}).toString(),
              QStringLiteral("900150983CD24FB0D6963F7D28E17F72"));
}
