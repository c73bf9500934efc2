#include "Registry.h"
#include "RegistryStore.h"
#include "ScriptedUi.h"
#include "SettingsKeys.h"
#include "TestSupport.h"
#include "modCommon.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace Registry;

namespace {
const QString kOptions = QStringLiteral("SOFTWARE\\VLR\\Options");
}

TEST(Registry, ValueSemanticsTable)
{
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
        ASSERT_TRUE(RegistryStore::setValue(RegRoot::CurrentUser, kOptions, QStringLiteral("v"), {c.type, c.data}));
        EXPECT_EQ(GetRegString(HKEY_CURRENT_USER, kOptions, QStringLiteral("v"), QStringLiteral("dflt")), c.expected);
    }
}

TEST(Registry, MissingKeyOrValueGivesDefault)
{
    EXPECT_EQ(GetRegString(HKEY_CURRENT_USER, QStringLiteral("SOFTWARE\\VLR\\Nowhere"), QStringLiteral("x"), QStringLiteral("d")),
              QStringLiteral("d"));
    EXPECT_EQ(modCommon::GetSettingValue(QStringLiteral("Options"), QStringLiteral("Missing"), QString()), QString());
    // Reading creates nothing.
    EXPECT_FALSE(RegistryStore::keyExists(RegRoot::CurrentUser, QStringLiteral("SOFTWARE\\VLR\\Nowhere")));
}

TEST(Registry, NamesIgnoreCaseAndAcceptAnyCharacter)
{
    const QString echos = QStringLiteral("LastRead\\Echos");
    const QStringList names = {"RU.LINUX", "fido/test", "back\\slash", "Mixed.Case-Name", QString::fromUtf8("РУ.ЮМОР")};
    int n = 0;
    for (const QString &name : names)
        ASSERT_TRUE(modCommon::SaveSettingValue(echos, name, QString::number(++n)));
    n = 0;
    for (const QString &name : names) {
        SCOPED_TRACE(name.toStdString());
        ++n;
        EXPECT_EQ(modCommon::GetSettingValue(echos, name, QStringLiteral("0")), QString::number(n));
        EXPECT_EQ(modCommon::GetSettingValue(QStringLiteral("lastread\\ECHOS"), name.toLower(), QStringLiteral("0")),
                  QString::number(n));
    }
    // A backslash inside a value name is a name, not a key level.
    EXPECT_FALSE(RegistryStore::keyExists(RegRoot::CurrentUser, QStringLiteral("SOFTWARE\\VLR\\LastRead\\Echos\\back")));
}

TEST(Registry, WriteCreatesEveryMissingLevel)
{
    ASSERT_FALSE(RegistryStore::keyExists(RegRoot::CurrentUser, QStringLiteral("SOFTWARE\\VLR\\Screen")));
    modCommon::SaveSettingValue(QStringLiteral("Screen\\Editor"), QStringLiteral("X"), QStringLiteral("120"));
    EXPECT_TRUE(RegistryStore::keyExists(RegRoot::CurrentUser, QStringLiteral("SOFTWARE")));
    EXPECT_TRUE(RegistryStore::keyExists(RegRoot::CurrentUser, QStringLiteral("software\\vlr\\screen")));
    EXPECT_TRUE(RegistryStore::keyExists(RegRoot::CurrentUser, QStringLiteral("SOFTWARE\\VLR\\Screen\\Editor")));
    // The other root is a separate tree.
    EXPECT_FALSE(RegistryStore::keyExists(RegRoot::LocalMachine, QStringLiteral("SOFTWARE\\VLR\\Screen")));
}

TEST(Registry, DeleteValueAndKey)
{
    const QString hk = QStringLiteral("Options\\HotKeys");
    modCommon::SaveSettingValue(hk, QStringLiteral("Count"), QStringLiteral("2"));
    modCommon::SaveSettingValue(hk, QStringLiteral("Key0"), QStringLiteral("Ctrl + x"));
    modCommon::SaveSettingValue(QStringLiteral("Options"), QStringLiteral("AkA0"), QStringLiteral("2:5020/1.1"));

    DeleteRegValue(HKEY_CURRENT_USER, kOptions, QStringLiteral("aka0"));
    EXPECT_EQ(modCommon::GetSettingValue(QStringLiteral("Options"), QStringLiteral("AkA0"), QString()), QString());
    // Deleting what is not there is ignored.
    DeleteRegValue(HKEY_CURRENT_USER, kOptions, QStringLiteral("AkA0"));
    DeleteRegValue(HKEY_CURRENT_USER, QStringLiteral("SOFTWARE\\None"), QStringLiteral("x"));

    // A key with subkeys stays; a leaf key goes with all its values.
    DeleteRegKey(HKEY_CURRENT_USER, QStringLiteral("SOFTWARE\\VLR\\Options"));
    EXPECT_EQ(modCommon::GetSettingValue(hk, QStringLiteral("Count"), QString()), QStringLiteral("2"));
    DeleteRegKey(HKEY_CURRENT_USER, QStringLiteral("SOFTWARE\\VLR\\Options\\HotKeys"));
    EXPECT_FALSE(RegistryStore::keyExists(RegRoot::CurrentUser, QStringLiteral("SOFTWARE\\VLR\\Options\\HotKeys")));
    EXPECT_EQ(modCommon::GetSettingValue(hk, QStringLiteral("Count"), QStringLiteral("none")), QStringLiteral("none"));
    EXPECT_TRUE(RegistryStore::keyExists(RegRoot::CurrentUser, QStringLiteral("SOFTWARE\\VLR\\Options")));
}

TEST(Registry, EmptyStoredTextBringsDefaultBack)
{
    Settings::Save(Settings::NpPrefix, QString());
    EXPECT_EQ(Settings::Get(Settings::NpPrefix), QStringLiteral("np:"));
}

TEST(Registry, ListStopsAtFirstEmptyElement)
{
    modCommon::SaveSettingValue(QStringLiteral("Options"), QStringLiteral("UserName0"), QStringLiteral("Ivan"));
    modCommon::SaveSettingValue(QStringLiteral("Options"), QStringLiteral("UserName2"), QStringLiteral("Petr"));
    EXPECT_EQ(Settings::ReadList(Settings::UserName), QStringList{QStringLiteral("Ivan")});
}

TEST(Registry, WriteFailureIsReported)
{
    ui::ScriptedUi boxes;
    // A registry path inside a file cannot be created.
    const QString blocker = testsupport::scratchDir() + QStringLiteral("/blocker");
    ASSERT_TRUE(testsupport::writeFile(blocker, "x"));
    const QByteArray saved = qgetenv("VLR_REGISTRY");
    qputenv("VLR_REGISTRY", (blocker + QStringLiteral("/registry.db")).toLocal8Bit());
    EXPECT_FALSE(modCommon::SaveSettingValue(QStringLiteral("Options"), QStringLiteral("MainAddress"), QStringLiteral("2:5020/1")));
    qputenv("VLR_REGISTRY", saved);
    ASSERT_EQ(boxes.boxes().size(), 1);
    EXPECT_TRUE(boxes.boxes()[0].prompt.startsWith(QStringLiteral("Error #75\r\nLocation: modCommon::SaveSettingValue\r\n")));
    EXPECT_TRUE(boxes.boxes()[0].prompt.endsWith(QStringLiteral("Info: Options\\MainAddress")));
    // The store works again once the path is good.
    EXPECT_TRUE(modCommon::SaveSettingValue(QStringLiteral("Options"), QStringLiteral("MainAddress"), QStringLiteral("2:5020/1")));
}

TEST(Registry, KeyTableDefaults)
{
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
    for (const auto &c : cases) {
        SCOPED_TRACE(c.key.key);
        EXPECT_EQ(Settings::Get(c.key), QString::fromUtf8(c.expected));
    }
    EXPECT_EQ(modCommon::CLng(Settings::Get(Settings::msgRulesColor)), 0x40FF00);
}
