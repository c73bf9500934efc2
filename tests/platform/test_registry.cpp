/*
 * Checks a registry kept in an SQLite file, from raw typed values up to the settings that rest on
 * them. A test first builds an OwnStore, which points VLR_REGISTRY at a database file of its own,
 * and then often writes through one layer and reads back through another. The plain registry calls
 * and RegistryStore take a full key path, while modCommon takes a section below SOFTWARE\VLR, and
 * both reach the same data. The batch tests add an Outside, a second SQLite connection that sees
 * committed data alone; the OwnStore has to be declared before it.
 */
#include "Registry.h"
#include "RegistryStore.h"
#include "ScriptedUi.h"
#include "SettingsKeys.h"
#include "TestSupport.h"
#include "modCommon.h"

#include <QFile>
#include <gtest/gtest.h>
#include <sqlite3.h>

using namespace Registry;

namespace {
// The full path of the section that modCommon calls "Options"; tests write through one spelling
// and delete or read through the other.
const QString kOptions = QStringLiteral("SOFTWARE\\VLR\\Options");

// A store of the test's own: nothing another test wrote is seen.
class OwnStore {
public:
    // The old value is read before the constructor body overwrites it, since the destructor has to
    // hand it back.
    OwnStore() : m_old(qgetenv("VLR_REGISTRY"))
    {
        // Counts up through the whole process, so the first store gets registry-test-1.db and the
        // next registry-test-2.db.
        static int serial = 0;
        const QString path = testsupport::scratchDir() + QStringLiteral("/registry-test-%1.db").arg(++serial);
        // The count starts again at 1 in each run, so a file left under this name by an earlier
        // run has to go, or its values would show up here.
        QFile::remove(path);
        qputenv("VLR_REGISTRY", QFile::encodeName(path));
    }
    // Locals die in reverse order, so an Outside or a Batch declared after the store is gone
    // before the variable changes back.
    ~OwnStore() { qputenv("VLR_REGISTRY", m_old); }

private:
    QByteArray m_old;
};
}

TEST(Registry, ValueSemanticsTable)
{
    const OwnStore store;
    // Rows holding a NUL give their length, because a QByteArray built from a bare literal ends at
    // the first NUL: "abc\0def" would arrive as three bytes and the cut would go untested.
    const struct {
        const char *what;
        int type;
        QByteArray data;
        QString expected;
    } cases[] = {
        {"plain text", REG_SZ, "hello", "hello"},
        {"cut at first NUL", REG_SZ, QByteArray("abc\0def", 7), "abc"},
        {"empty reads as missing", REG_SZ, "", "dflt"},
        {"NUL first reads as missing", REG_SZ, QByteArray("\0x", 2), "dflt"},
        {"expand string is another type", REG_EXPAND_SZ, "abc", "dflt"},
        {"dword is another type", REG_DWORD, QByteArray("\x01\0\0\0", 4), "dflt"},
        {"Cyrillic survives", REG_SZ, QString::fromUtf8("Вася Пупкин").toUtf8(), QString::fromUtf8("Вася Пупкин")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Goes to RegistryStore directly to choose the type and the raw bytes. Each row overwrites
        // the same value "v", so the type changes along with the data.
        ASSERT_TRUE(RegistryStore::setValue(RegRoot::CurrentUser, kOptions, QStringLiteral("v"), {c.type, c.data}));
        EXPECT_EQ(GetRegString(HKEY_CURRENT_USER, kOptions, QStringLiteral("v"), QStringLiteral("dflt")), c.expected);
    }
}

TEST(Registry, MissingKeyOrValueGivesDefault)
{
    const OwnStore store;
    EXPECT_EQ(GetRegString(HKEY_CURRENT_USER, QStringLiteral("SOFTWARE\\VLR\\Nowhere"), QStringLiteral("x"), QStringLiteral("d")),
              QStringLiteral("d"));
    // The key is absent as well, and an empty default has to come back empty.
    EXPECT_EQ(modCommon::GetSettingValue(QStringLiteral("Options"), QStringLiteral("Missing"), QString()), QString());
    // Reading creates nothing.
    EXPECT_FALSE(RegistryStore::keyExists(RegRoot::CurrentUser, QStringLiteral("SOFTWARE\\VLR\\Nowhere")));
}

TEST(Registry, NamesIgnoreCaseAndAcceptAnyCharacter)
{
    const OwnStore store;
    const QString echos = QStringLiteral("LastRead\\Echos");
    const QStringList names = {"RU.LINUX", "fido/test", "back\\slash", "Mixed.Case-Name", QString::fromUtf8("РУ.ЮМОР")};
    int n = 0;
    for (const QString &name : names)
        ASSERT_TRUE(modCommon::SaveSettingValue(echos, name, QString::number(++n)));
    // Both loops count from 1, so "RU.LINUX" holds 1 and the Cyrillic name 5, and none equals the
    // default "0" that stands for a miss.
    n = 0;
    for (const QString &name : names) {
        SCOPED_TRACE(name.toStdString());
        ++n;
        EXPECT_EQ(modCommon::GetSettingValue(echos, name, QStringLiteral("0")), QString::number(n));
        // Section and name both change case. "РУ.ЮМОР" is looked up as "ру.юмор", which folding
        // ASCII letters alone would not find.
        EXPECT_EQ(modCommon::GetSettingValue(QStringLiteral("lastread\\ECHOS"), name.toLower(), QStringLiteral("0")),
                  QString::number(n));
    }
    // A backslash inside a value name is a name, not a key level.
    EXPECT_FALSE(RegistryStore::keyExists(RegRoot::CurrentUser, QStringLiteral("SOFTWARE\\VLR\\LastRead\\Echos\\back")));
}

TEST(Registry, WriteCreatesEveryMissingLevel)
{
    const OwnStore store;
    // Without this check the keys found below could have been there before the write.
    ASSERT_FALSE(RegistryStore::keyExists(RegRoot::CurrentUser, QStringLiteral("SOFTWARE\\VLR\\Screen")));
    // One write two sections deep has to leave a key at each level from SOFTWARE down to Editor.
    modCommon::SaveSettingValue(QStringLiteral("Screen\\Editor"), QStringLiteral("X"), QStringLiteral("120"));
    EXPECT_TRUE(RegistryStore::keyExists(RegRoot::CurrentUser, QStringLiteral("SOFTWARE")));
    EXPECT_TRUE(RegistryStore::keyExists(RegRoot::CurrentUser, QStringLiteral("software\\vlr\\screen")));
    EXPECT_TRUE(RegistryStore::keyExists(RegRoot::CurrentUser, QStringLiteral("SOFTWARE\\VLR\\Screen\\Editor")));
    // The other root is a separate tree.
    EXPECT_FALSE(RegistryStore::keyExists(RegRoot::LocalMachine, QStringLiteral("SOFTWARE\\VLR\\Screen")));
}

TEST(Registry, DeleteValueAndKey)
{
    const OwnStore store;
    const QString hk = QStringLiteral("Options\\HotKeys");
    modCommon::SaveSettingValue(hk, QStringLiteral("Count"), QStringLiteral("2"));
    modCommon::SaveSettingValue(hk, QStringLiteral("Key0"), QStringLiteral("Ctrl + x"));
    modCommon::SaveSettingValue(QStringLiteral("Options"), QStringLiteral("AkA0"), QStringLiteral("2:5020/1.1"));

    // Spelled unlike the stored "AkA0", so the delete has to ignore case just as reading does.
    DeleteRegValue(HKEY_CURRENT_USER, kOptions, QStringLiteral("aka0"));
    EXPECT_EQ(modCommon::GetSettingValue(QStringLiteral("Options"), QStringLiteral("AkA0"), QString()), QString());
    // Deleting what is not there is ignored.
    DeleteRegValue(HKEY_CURRENT_USER, kOptions, QStringLiteral("AkA0"));
    // Here the key itself is absent, not just the value; the check is that the call returns
    // quietly.
    DeleteRegValue(HKEY_CURRENT_USER, QStringLiteral("SOFTWARE\\None"), QStringLiteral("x"));

    // A key with subkeys stays; a leaf key goes with all its values.
    DeleteRegKey(HKEY_CURRENT_USER, QStringLiteral("SOFTWARE\\VLR\\Options"));
    EXPECT_EQ(modCommon::GetSettingValue(hk, QStringLiteral("Count"), QString()), QStringLiteral("2"));
    DeleteRegKey(HKEY_CURRENT_USER, QStringLiteral("SOFTWARE\\VLR\\Options\\HotKeys"));
    EXPECT_FALSE(RegistryStore::keyExists(RegRoot::CurrentUser, QStringLiteral("SOFTWARE\\VLR\\Options\\HotKeys")));
    EXPECT_EQ(modCommon::GetSettingValue(hk, QStringLiteral("Count"), QStringLiteral("none")), QStringLiteral("none"));
    // The parent stays although it now has neither values nor subkeys, so deleting a leaf does not
    // climb upwards.
    EXPECT_TRUE(RegistryStore::keyExists(RegRoot::CurrentUser, QStringLiteral("SOFTWARE\\VLR\\Options")));
}

TEST(Registry, EmptyStoredTextBringsDefaultBack)
{
    const OwnStore store;
    // The empty text is stored, but it reads as missing, so Get falls back to the key's default.
    Settings::Save(Settings::NpPrefix, QString());
    EXPECT_EQ(Settings::Get(Settings::NpPrefix), QStringLiteral("np:"));
}

TEST(Registry, ListStopsAtFirstEmptyElement)
{
    const OwnStore store;
    modCommon::SaveSettingValue(QStringLiteral("Options"), QStringLiteral("UserName0"), QStringLiteral("Ivan"));
    // Index 1 is left out on purpose: ReadList takes UserName0, finds nothing at 1 and never gets
    // to "Petr" at 2.
    modCommon::SaveSettingValue(QStringLiteral("Options"), QStringLiteral("UserName2"), QStringLiteral("Petr"));
    EXPECT_EQ(Settings::ReadList(Settings::UserName), QStringList{QStringLiteral("Ivan")});
}

TEST(Registry, WriteFailureIsReported)
{
    const OwnStore store;
    // Collects the message box that the failing save raises, so it must exist before that save.
    ui::ScriptedUi boxes;
    // A registry path inside a file cannot be created.
    const QString blocker = testsupport::scratchDir() + QStringLiteral("/blocker");
    ASSERT_TRUE(testsupport::writeFile(blocker, "x"));
    const QByteArray saved = qgetenv("VLR_REGISTRY");
    // The folder part of this path is a plain file, so no database can be opened or made there.
    // The store has to notice the changed variable on its next call.
    qputenv("VLR_REGISTRY", (blocker + QStringLiteral("/registry.db")).toLocal8Bit());
    EXPECT_FALSE(modCommon::SaveSettingValue(QStringLiteral("Options"), QStringLiteral("MainAddress"), QStringLiteral("2:5020/1")));
    qputenv("VLR_REGISTRY", saved);
    // Stops the test here on a wrong count, because the next lines read box 0.
    ASSERT_EQ(boxes.boxes().size(), 1);
    // Only the two ends of the message are compared; the text between them is left open.
    EXPECT_TRUE(boxes.boxes()[0].prompt.startsWith(QStringLiteral("Error #75\r\nLocation: modCommon::SaveSettingValue\r\n")));
    EXPECT_TRUE(boxes.boxes()[0].prompt.endsWith(QStringLiteral("Info: Options\\MainAddress")));
    // The store works again once the path is good.
    EXPECT_TRUE(modCommon::SaveSettingValue(QStringLiteral("Options"), QStringLiteral("MainAddress"), QStringLiteral("2:5020/1")));
}

TEST(Registry, KeyTableDefaults)
{
    const OwnStore store;
    const struct { SettingKey key; const char *expected; } cases[] = {
        {Settings::UserName0, "SysOp"},
        {Settings::MainAddressEchoReader, "unknown"},
        {Settings::NetmailFlags, "385"},
        {Settings::NetmailFlagsSaving, "289"},
        {Settings::msgRulesColor, "&H40FF00"},
        {Settings::Quote, "Стучал как-то по клаве некто @OName и достучался он до @DName:"},
        {Settings::LastReadEcho, "Netmail"},
        {Settings::SubjFont, "Arial - Bold Italic - 8pt"},
    };
    // Nothing has been saved in this store, so what Get returns is the default carried by the key
    // itself.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.key.key);
        EXPECT_EQ(Settings::Get(c.key), QString::fromUtf8(c.expected));
    }
    // The default is text in the "&H" hexadecimal form, and CLng has to turn it into the number
    // 4259584.
    EXPECT_EQ(modCommon::CLng(Settings::Get(Settings::msgRulesColor)), 0x40FF00);
}

namespace {

// A second connection to the store, as another process would see it.
class Outside {
public:
    Outside()
    {
        RegistryStore::keyExists(RegRoot::CurrentUser, QStringLiteral("SOFTWARE")); // the store exists
        // The open flags do not include creation, so this works only because the call above has
        // already made the file.
        sqlite3_open_v2(RegistryStore::databasePath().toUtf8().constData(), &m_db, SQLITE_OPEN_READWRITE, nullptr);
    }
    ~Outside() { sqlite3_close(m_db); }
    bool exec(const char *sql) { return sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }
    // The stored text of a value under "SOFTWARE\VLR\<section>", empty when missing.
    QString value(const QString &section, const QString &name)
    {
        sqlite3_stmt *st = nullptr;
        sqlite3_prepare_v2(m_db, "SELECT data FROM regvalue WHERE kfold=? AND nfold=?", -1, &st, nullptr);
        // The table is searched by its case-folded columns, so the path is folded the same way:
        // "LastRead\Echos" becomes "software\vlr\lastread\echos".
        const QByteArray k = (QStringLiteral("SOFTWARE\\VLR\\") + section).toCaseFolded().toUtf8();
        const QByteArray n = name.toCaseFolded().toUtf8();
        // SQLITE_TRANSIENT makes SQLite copy the bytes, so the binding does not depend on how long
        // the buffers live.
        sqlite3_bind_text(st, 1, k.constData(), int(k.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 2, n.constData(), int(n.size()), SQLITE_TRANSIENT);
        QString text;
        if (sqlite3_step(st) == SQLITE_ROW)
            text = QString::fromUtf8(static_cast<const char *>(sqlite3_column_blob(st, 0)), sqlite3_column_bytes(st, 0));
        // An unfinished SELECT would keep its read lock and could hold up the program's next
        // commit.
        sqlite3_finalize(st);
        // Keeps what stands before the first NUL, the same cut that GetRegString makes.
        return text.section(QChar(0), 0, 0);
    }

private:
    sqlite3 *m_db = nullptr;
};

// A section for modCommon; RegistryStore calls need "SOFTWARE\VLR\" put in front of it.
const QString kEchos = QStringLiteral("LastRead\\Echos");

} // namespace

TEST(RegistryBatch, WritesShowOutsideOnlyWhenTheOutermostScopeEnds)
{
    const OwnStore store;
    Outside other;
    // Committed before the scope opens, so its later deletion can be watched from outside.
    ASSERT_TRUE(modCommon::SaveSettingValue(kEchos, QStringLiteral("Before"), QStringLiteral("1")));
    {
        RegistryStore::Batch outer;
        ASSERT_TRUE(modCommon::SaveSettingValue(kEchos, QStringLiteral("Outer"), QStringLiteral("2")));
        {
            RegistryStore::Batch inner;
            ASSERT_TRUE(modCommon::SaveSettingValue(kEchos, QStringLiteral("Inner"), QStringLiteral("3")));
            EXPECT_TRUE(RegistryStore::createKey(RegRoot::CurrentUser, QStringLiteral("SOFTWARE\\VLR\\Batch\\Made")));
            EXPECT_TRUE(RegistryStore::deleteValue(RegRoot::CurrentUser, QStringLiteral("SOFTWARE\\VLR\\") + kEchos,
                                                   QStringLiteral("Before")));
        }
        // The program reads its own writes at once; another reader waits for the end.
        EXPECT_EQ(modCommon::GetSettingValue(kEchos, QStringLiteral("Inner"), QString()), QStringLiteral("3"));
        // The inner scope has ended by now, yet the outer one still holds back the write, the new
        // key and the deletion alike.
        EXPECT_EQ(other.value(kEchos, QStringLiteral("Inner")), QString());
        EXPECT_EQ(other.value(kEchos, QStringLiteral("Before")), QStringLiteral("1"));
    }
    EXPECT_EQ(other.value(kEchos, QStringLiteral("Outer")), QStringLiteral("2"));
    EXPECT_EQ(other.value(kEchos, QStringLiteral("Inner")), QStringLiteral("3"));
    EXPECT_EQ(other.value(kEchos, QStringLiteral("Before")), QString());
    EXPECT_TRUE(RegistryStore::keyExists(RegRoot::CurrentUser, QStringLiteral("SOFTWARE\\VLR\\Batch\\Made")));
    // Outside a scope each write commits by itself again.
    ASSERT_TRUE(modCommon::SaveSettingValue(kEchos, QStringLiteral("After"), QStringLiteral("4")));
    EXPECT_EQ(other.value(kEchos, QStringLiteral("After")), QStringLiteral("4"));
}

TEST(RegistryBatch, FailedWriteIsReportedAndUndoneAlone)
{
    const OwnStore store;
    ui::ScriptedUi boxes;
    Outside other;
    ASSERT_TRUE(modCommon::SaveSettingValue(kEchos, QStringLiteral("Seed"), QStringLiteral("0")));
    // The store refuses one value name, as a full or broken disk would refuse a write.
    ASSERT_TRUE(other.exec("CREATE TRIGGER refuse BEFORE INSERT ON regvalue WHEN NEW.name = 'Bad'"
                           " BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    {
        RegistryStore::Batch batch;
        EXPECT_TRUE(modCommon::SaveSettingValue(kEchos, QStringLiteral("Good1"), QStringLiteral("1")));
        // The save first makes the levels Fresh and Fresh\Level, then its INSERT is refused.
        // RAISE(ABORT) undoes that one statement, so removing the levels is up to the store.
        EXPECT_FALSE(modCommon::SaveSettingValue(QStringLiteral("Fresh\\Level"), QStringLiteral("Bad"), QStringLiteral("2")));
        EXPECT_TRUE(modCommon::SaveSettingValue(kEchos, QStringLiteral("Good2"), QStringLiteral("3")));
        // The refused write does not spoil the batch: the writes before and after it are still
        // committed.
        EXPECT_TRUE(batch.end());
    }
    // Done after the batch has ended, because SQLite lets one connection write at a time.
    ASSERT_TRUE(other.exec("DROP TRIGGER refuse"));
    ASSERT_EQ(boxes.boxes().size(), 1);
    EXPECT_TRUE(boxes.boxes()[0].prompt.startsWith(QStringLiteral("Error #75\r\nLocation: modCommon::SaveSettingValue\r\n")));
    EXPECT_EQ(other.value(kEchos, QStringLiteral("Good1")), QStringLiteral("1"));
    EXPECT_EQ(other.value(kEchos, QStringLiteral("Good2")), QStringLiteral("3"));
    // The failed write left nothing behind, not even the key levels it made.
    EXPECT_FALSE(RegistryStore::keyExists(RegRoot::CurrentUser, QStringLiteral("SOFTWARE\\VLR\\Fresh")));
}

TEST(RegistryBatch, ScopeWithoutWritesHoldsNoLock)
{
    const OwnStore store;
    Outside other;
    RegistryStore::Batch batch;
    EXPECT_EQ(modCommon::GetSettingValue(kEchos, QStringLiteral("Nothing"), QStringLiteral("d")), QStringLiteral("d"));
    // Another writer is not kept waiting by a scope that has written nothing.
    EXPECT_TRUE(other.exec("BEGIN IMMEDIATE; COMMIT"));
    // Ending a scope twice is allowed, and the second call reports success as well.
    EXPECT_TRUE(batch.end());
    EXPECT_TRUE(batch.end());
}
