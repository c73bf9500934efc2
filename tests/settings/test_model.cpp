// The settings model over a store made in each test: defaults, values that fail
// to load, saving, and the lists that lose an entry at once.
#include "OptionsModel.h"
#include "SettingsStoreFixture.h"
#include "Ui.h"

#include <QStringList>
#include <gtest/gtest.h>

namespace {

const QString kOptions = QStringLiteral("Options");

QStringList texts(const QList<StoredEntry> &entries)
{
    QStringList out;
    for (const StoredEntry &e : entries)
        out << e.text;
    return out;
}

// A store where every value the window reads differs from its default.
void writeFullStore()
{
    auto set = [](const char *sec, const char *key, const char *value) {
        FreshStore::set(QString::fromUtf8(sec), QString::fromUtf8(key), QString::fromUtf8(value));
    };
    set("Options", "Imported", "1");
    set("Options", "UserName0", "Иван Петров");
    set("Options", "UserName1", "Petrov");
    set("Options", "MainAddress", "2:5020/1.7");
    set("Options", "AkA0", "2:5020/1.8");
    set("Options", "Semaphore", "/tmp/echoscan.sem");
    set("Options\\Shemes", "ShemeName0", "Dark");
    set("Options\\Shemes", "Sheme0", "1 2 3 4 5 6 7 8 9 10");
    set("Options\\Shemes", "ShemeName1", "Light");
    set("Options\\Shemes", "Sheme1", "11 12 13 14 15 16 17 18 19 20");
    set("Options", "DefaultColorSheme", "1");
    set("Options\\Replacments", "Replacment1", "а a");
    set("Options\\Replacments", "Replacment2", "Б B");
    set("Options", "cfgMsgBase", "/fido/hpt.cfg");
    set("Options", "TosserId", "2");
    set("Options", "Netmail Dir0", "/fido/netmail");
    set("Options", "Netmail Name0", "Почта");
    set("Options", "NetmailPosition", "Top");
    set("Options", "Netmail Flags", "3");
    set("Fonts", "EcholistFont", "Arial - Bold - 10pt");
    set("Fonts", "SubjFont", "Courier New - Italic - 9pt");
    set("Options", "NpPrefix", "now:");
    set("Options", "Stopped", "off");
    set("Options", "Uptime", "up:");
    set("Options", "NotLoading", "none");
    set("Options", "NpEnabled", "1");
    set("Options", "UptimeEnabled", "0");
    set("Options\\Process", "ExtProcess", "/usr/bin/true");
    set("Options\\Process", "ExtProcessParams", "-x");
    set("Options\\Process", "AllowExternal", "1");
    set("Options\\Process", "StartUpType", "0");
    set("Options\\HotKeys", "Count", "2");
    set("Options\\HotKeys", "Key0", "Ctrl + 1");
    set("Options\\HotKeys", "Action0", "Привет");
    set("Options\\HotKeys", "Key1", "Ctrl + 2");
    set("Options\\HotKeys", "Action1", "Пока");
    set("Options\\Template", "Greeting", "Hi @TFName");
    set("Options\\Template", "TagLine", "tag");
    set("Options\\Template", "TirLine", "tear");
}

} // namespace

TEST(SettingsModel, EmptyStoreGivesTheWindowsDefaults)
{
    FreshStore store;
    ui::setAppTitle(QStringLiteral("Vellora 1.0 build 7"));
    QList<LoadProblem> problems;
    const OptionsData d = OptionsModel::Read(&problems);
    EXPECT_TRUE(problems.isEmpty());
    EXPECT_TRUE(d.importShown);
    EXPECT_TRUE(d.names.isEmpty());
    EXPECT_EQ(d.nameText, QString());
    EXPECT_TRUE(d.akas.isEmpty());
    EXPECT_EQ(d.mainAddress, QString());
    EXPECT_EQ(d.semaphore, QString());
    EXPECT_EQ(d.cfgMsgBase, QString());
    ASSERT_EQ(d.schemes.size(), 1);
    EXPECT_EQ(d.schemes[0].name, QStringLiteral("Golded"));
    EXPECT_EQ(d.schemes[0].colours, ColorSheme::DefaultRecord());
    EXPECT_EQ(d.shemeIndex, 0);
    EXPECT_EQ(d.buttons, ColorSheme::DefaultRecord());
    EXPECT_EQ(d.replacements, (QList<Replacement>{{QStringLiteral("Н"), QStringLiteral("H")}}));
    EXPECT_EQ(d.tosserId, 0);
    EXPECT_TRUE(d.netmail.isEmpty());
    EXPECT_FALSE(d.netmailTop);
    EXPECT_EQ(d.netmailFlags, 385);
    const char *fonts[] = {"Times New Roman - Regular - 8pt", "MS Sans Serif - Regular - 8pt",
                           "MS Sans Serif - Regular - 8pt",   "Times - Regular - 8pt",
                           "Arial - Bold - 8pt",              "Arial - Bold - 8pt",
                           "Arial - Bold Italic - 8pt"};
    for (int i = 0; i < FontCount; ++i)
        EXPECT_EQ(d.fonts[i], QString::fromUtf8(fonts[i])) << i;
    EXPECT_EQ(d.npPrefix, QStringLiteral("np:"));
    EXPECT_EQ(d.stopped, QStringLiteral("Winamp Stopped"));
    EXPECT_EQ(d.uptime, QStringLiteral("Uptime:"));
    EXPECT_EQ(d.notLoading, QStringLiteral("Winamp Not Found!"));
    EXPECT_FALSE(d.npEnabled);
    EXPECT_TRUE(d.uptimeEnabled);
    EXPECT_FALSE(d.allowExternal);
    EXPECT_EQ(d.startUpType, 1);
    EXPECT_FALSE(d.hotKeysStored);
    EXPECT_TRUE(d.hotKeys.isEmpty());
    EXPECT_EQ(d.templates[Greeting], QStringLiteral("Glad To Read You, @TFName !"));
    EXPECT_EQ(d.templates[Moved], QStringLiteral("*** Ответ на мессагу закинутую и зачитанную до битиков в арию @OEcho"));
    EXPECT_EQ(d.templates[TagLine], QString());
    EXPECT_EQ(d.templates[TirLine], QStringLiteral("Vellora 1.0 build 7"));
}

TEST(SettingsModel, FullStoreReadsBack)
{
    FreshStore store;
    writeFullStore();
    QList<LoadProblem> problems;
    const OptionsData d = OptionsModel::Read(&problems);
    EXPECT_TRUE(problems.isEmpty());
    EXPECT_FALSE(d.importShown);
    EXPECT_EQ(texts(d.names), (QStringList{QStringLiteral("Иван Петров"), QStringLiteral("Petrov")}));
    EXPECT_EQ(d.names[1].stored, 1);
    EXPECT_EQ(d.shemeIndex, 1);
    EXPECT_EQ(d.buttons[AlienCitat], 11);
    EXPECT_EQ(d.buttons[MyMsgs], 20);
    EXPECT_EQ(d.replacements.size(), 2);
    EXPECT_EQ(d.tosserId, 2);
    EXPECT_EQ(d.netmail, (QList<NetmailRow>{{QStringLiteral("Почта"), QStringLiteral("/fido/netmail"), 0}}));
    EXPECT_TRUE(d.netmailTop);
    EXPECT_EQ(d.netmailFlags, 3);
    EXPECT_TRUE(d.npEnabled);
    EXPECT_FALSE(d.uptimeEnabled);
    EXPECT_TRUE(d.allowExternal);
    EXPECT_EQ(d.startUpType, 0);
    EXPECT_EQ(d.hotKeys, (QList<HotKeyRow>{{QStringLiteral("Ctrl + 1"), QStringLiteral("Привет")},
                                           {QStringLiteral("Ctrl + 2"), QStringLiteral("Пока")}}));
}

// One bad value: that value alone takes its default, is named once, and every
// other value is read as it stands.
TEST(SettingsModel, OneBadValueLeavesEveryOtherValue)
{
    const struct {
        const char *what;
        const char *section;
        const char *key;
        const char *bad;
        std::function<void(OptionsData &)> toDefault;
    } cases[] = {
        {"echo processor", "Options", "TosserId", "HPT", [](OptionsData &d) { d.tosserId = 0; }},
        {"netmail flags", "Options", "Netmail Flags", "Pvt", [](OptionsData &d) { d.netmailFlags = 385; }},
        {"np switch", "Options", "NpEnabled", "yes", [](OptionsData &d) { d.npEnabled = false; }},
        {"uptime switch out of range", "Options", "UptimeEnabled", "2", [](OptionsData &d) { d.uptimeEnabled = true; }},
        {"external switch", "Options\\Process", "AllowExternal", "on", [](OptionsData &d) { d.allowExternal = false; }},
        {"start-up type", "Options\\Process", "StartUpType", "always", [](OptionsData &d) { d.startUpType = 1; }},
        {"hot-key count: the rows still load", "Options\\HotKeys", "Count", "two", [](OptionsData &) {}},
        {"scheme of three numbers", "Options\\Shemes", "Sheme0", "1 2 3",
         [](OptionsData &d) { d.schemes[0].colours = ColorSheme::DefaultRecord(); }},
        {"scheme with a word", "Options\\Shemes", "Sheme1", "11 12 13 14 15 red 17 18 19 20",
         [](OptionsData &d) {
             d.schemes[1].colours = ColorSheme::DefaultRecord();
             d.buttons = ColorSheme::DefaultRecord();
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        FreshStore store;
        writeFullStore();
        OptionsData expected = OptionsModel::Read(nullptr);
        c.toDefault(expected);
        FreshStore::set(QString::fromUtf8(c.section), QString::fromUtf8(c.key), QString::fromUtf8(c.bad));
        QList<LoadProblem> problems;
        const OptionsData d = OptionsModel::Read(&problems);
        ASSERT_EQ(problems.size(), 1);
        EXPECT_EQ(problems[0].section, QString::fromUtf8(c.section));
        EXPECT_EQ(problems[0].key, QString::fromUtf8(c.key));
        EXPECT_NE(problems[0].number, 0);
        EXPECT_TRUE(d == expected);
    }
}

TEST(SettingsModel, SaveWritesWhatReadGives)
{
    FreshStore store;
    writeFullStore();
    OptionsData d = OptionsModel::Read(nullptr);
    d.names.append({QStringLiteral("Ivan"), -1});
    d.mainAddress = QStringLiteral("2:5020/9");
    d.netmail.append({QStringLiteral("Second"), QStringLiteral("/fido/net2"), -1});
    d.replacements.append({QStringLiteral("В"), QStringLiteral("B")});
    d.hotKeys.append({QStringLiteral("Ctrl + 3"), QStringLiteral("три")});
    d.fonts[ToFont] = QStringLiteral("Arial - Italic - 11pt");
    d.templates[Signature] = QStringLiteral("bye");
    d.buttons[Origin] = 0x123456;
    ASSERT_TRUE(OptionsModel::Save(d));

    const OptionsData back = OptionsModel::Read(nullptr, d.buttons);
    EXPECT_EQ(texts(back.names), texts(d.names));
    EXPECT_EQ(back.mainAddress, d.mainAddress);
    EXPECT_EQ(back.netmail.size(), 2);
    EXPECT_EQ(back.netmail[1].dir, QStringLiteral("/fido/net2"));
    EXPECT_EQ(back.replacements, d.replacements);
    EXPECT_EQ(back.hotKeys, d.hotKeys);
    EXPECT_EQ(back.fonts, d.fonts);
    EXPECT_EQ(back.templates, d.templates);
    EXPECT_EQ(back.schemes[1].colours[Origin], 0x123456); // the named scheme took the buttons
    EXPECT_EQ(back.schemes[0].colours, d.schemes[0].colours);
    EXPECT_EQ(FreshStore::get(kOptions, QStringLiteral("OriginColor")), QStringLiteral("1193046"));
    EXPECT_EQ(FreshStore::get(QStringLiteral("Options\\HotKeys"), QStringLiteral("Count")), QStringLiteral("3"));
    // Netmail folders go to the numbered keys only.
    EXPECT_EQ(FreshStore::get(kOptions, QStringLiteral("Netmail Dir1")), QStringLiteral("/fido/net2"));
    EXPECT_FALSE(FreshStore::get(kOptions, QStringLiteral("Netmail Dir")));
    EXPECT_FALSE(FreshStore::get(kOptions, QStringLiteral("msgBoldColor")));
}

TEST(SettingsModel, SaveLeavesTheValuesWrittenAtOnce)
{
    FreshStore store;
    OptionsData d = OptionsModel::Read(nullptr);
    d.tosserId = 4;
    d.allowExternal = true;
    ASSERT_TRUE(OptionsModel::Save(d));
    EXPECT_FALSE(FreshStore::get(kOptions, QStringLiteral("TosserId")));
    EXPECT_FALSE(FreshStore::get(QStringLiteral("Options\\Process"), QStringLiteral("AllowExternal")));
    EXPECT_EQ(FreshStore::get(kOptions, QStringLiteral("Netmail Flags")), QStringLiteral("385"));
    EXPECT_EQ(FreshStore::get(kOptions, QStringLiteral("NetmailPosition")), QStringLiteral("Bottom"));
    EXPECT_FALSE(FreshStore::get(QStringLiteral("Options\\HotKeys"), QStringLiteral("Count")));
}

TEST(SettingsModel, EmptyListSavesTheTypedText)
{
    const struct {
        const char *what;
        const char *typed;
        const char *stored; // nullptr: the value reads as missing
    } cases[] = {
        {"a typed name", "Vasya", "Vasya"},
        {"nothing typed", "", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        FreshStore store;
        OptionsData d = OptionsModel::Read(nullptr);
        d.nameText = QString::fromUtf8(c.typed);
        d.akaText = QString::fromUtf8(c.typed);
        ASSERT_TRUE(OptionsModel::Save(d));
        EXPECT_EQ(FreshStore::get(kOptions, QStringLiteral("UserName0")).value_or(QString()), QString::fromUtf8(c.stored));
        EXPECT_EQ(FreshStore::get(kOptions, QStringLiteral("AkA0")).value_or(QString()), QString::fromUtf8(c.stored));
    }
}

TEST(SettingsModel, SchemeNamedInTheBoxDecidesTheColourKeys)
{
    const struct {
        const char *what;
        const char *defaultSheme;
        int boxIndex;
        bool colourKeys;
    } cases[] = {
        {"box names scheme 1", "0", 1, true},
        {"box names no scheme", "0", -1, false},
        {"stored index past the last scheme", "5", -1, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        FreshStore store;
        FreshStore::set(QStringLiteral("Options\\Shemes"), QStringLiteral("ShemeName1"), QStringLiteral("B"));
        FreshStore::set(QStringLiteral("Options\\Shemes"), QStringLiteral("Sheme1"), QStringLiteral("1 2 3 4 5 6 7 8 9"));
        FreshStore::set(kOptions, QStringLiteral("DefaultColorSheme"), QString::fromUtf8(c.defaultSheme));
        OptionsData d = OptionsModel::Read(nullptr);
        d.shemeIndex = c.boxIndex;
        ASSERT_TRUE(OptionsModel::Save(d));
        // A scheme of nine numbers goes back with ten.
        EXPECT_EQ(FreshStore::get(QStringLiteral("Options\\Shemes"), QStringLiteral("Sheme1")),
                  c.colourKeys ? ColorSheme::Format(d.buttons) : QStringLiteral("1 2 3 4 5 6 7 8 9 -2147483646"));
        EXPECT_EQ(FreshStore::get(kOptions, QStringLiteral("DefaultColorSheme")).value_or(QString()),
                  c.colourKeys ? QString::number(c.boxIndex) : QString::fromUtf8(c.defaultSheme));
        EXPECT_EQ(FreshStore::get(kOptions, QStringLiteral("MyMessagesColor")).has_value(), c.colourKeys);
        EXPECT_EQ(FreshStore::get(kOptions, QStringLiteral("AlienCitatColor")).has_value(), c.colourKeys);
    }
}

TEST(SettingsModel, RemovingAStoredEntryKeepsTheListWithoutGaps)
{
    const struct {
        const char *what;
        QStringList stored;
        int remove;
        QStringList left;
    } cases[] = {
        {"first of three", {"A", "B", "C"}, 0, {"B", "C"}},
        {"middle of three", {"A", "B", "C"}, 1, {"A", "C"}},
        {"last of three", {"A", "B", "C"}, 2, {"A", "B"}},
        {"only one", {"A"}, 0, {}},
        {"past the end", {"A", "B"}, 5, {"A", "B"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        FreshStore store;
        for (int i = 0; i < c.stored.size(); ++i) {
            FreshStore::set(kOptions, QStringLiteral("UserName%1").arg(i), c.stored[i]);
            FreshStore::set(kOptions, QStringLiteral("AkA%1").arg(i), c.stored[i]);
            FreshStore::set(kOptions, QStringLiteral("Netmail Dir%1").arg(i), QStringLiteral("/n/") + c.stored[i]);
            FreshStore::set(kOptions, QStringLiteral("Netmail Name%1").arg(i), c.stored[i]);
            FreshStore::set(QStringLiteral("Options\\Replacments"), QStringLiteral("Replacment%1").arg(i + 1),
                            c.stored[i] + QStringLiteral(" x"));
        }
        OptionsModel::RemoveName(c.remove);
        OptionsModel::RemoveAka(c.remove);
        OptionsModel::RemoveNetmail(c.remove);
        OptionsModel::RemoveReplacement(c.remove + 1);
        const OptionsData d = OptionsModel::Read(nullptr);
        EXPECT_EQ(texts(d.names), c.left);
        EXPECT_EQ(texts(d.akas), c.left);
        QStringList netNames, replWhat;
        for (const NetmailRow &r : d.netmail) {
            netNames << r.name;
            EXPECT_EQ(r.dir, QStringLiteral("/n/") + r.name);
        }
        EXPECT_EQ(netNames, c.left);
        if (!c.left.isEmpty()) {
            for (const Replacement &r : d.replacements)
                replWhat << r.what;
            EXPECT_EQ(replWhat, c.left);
        }
        const int n = int(c.left.size());
        EXPECT_FALSE(FreshStore::get(kOptions, QStringLiteral("UserName%1").arg(n)));
        EXPECT_FALSE(FreshStore::get(kOptions, QStringLiteral("Netmail Name%1").arg(n)));
        EXPECT_FALSE(FreshStore::get(QStringLiteral("Options\\Replacments"), QStringLiteral("Replacment%1").arg(n + 1)));
    }
}

TEST(SettingsModel, RemovingASchemeKeepsTheDefaultOnTheSameScheme)
{
    const struct {
        const char *what;
        int remove;
        const char *defaultBefore;
        const char *defaultAfter;
        QStringList namesAfter;
    } cases[] = {
        {"a scheme before the default", 0, "2", "1", {"B", "C"}},
        {"the default itself", 1, "1", "0", {"A", "C"}},
        {"a scheme after the default", 2, "1", "1", {"A", "B"}},
        {"default past the list stays", 0, "7", "6", {"B", "C"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        FreshStore store;
        const QString sec = QStringLiteral("Options\\Shemes");
        const QStringList names{"A", "B", "C"};
        for (int i = 0; i < 3; ++i) {
            FreshStore::set(sec, QStringLiteral("ShemeName%1").arg(i), names[i]);
            FreshStore::set(sec, QStringLiteral("Sheme%1").arg(i), QStringLiteral("%1 2 3 4 5 6 7 8 9 10").arg(i));
        }
        FreshStore::set(kOptions, QStringLiteral("DefaultColorSheme"), QString::fromUtf8(c.defaultBefore));
        OptionsModel::RemoveSheme(c.remove);
        const OptionsData d = OptionsModel::Read(nullptr);
        QStringList left;
        for (const NamedSheme &s : d.schemes) {
            left << s.name;
            EXPECT_EQ(s.colours[AlienCitat], names.indexOf(s.name));
        }
        EXPECT_EQ(left, c.namesAfter);
        EXPECT_FALSE(FreshStore::get(sec, QStringLiteral("ShemeName2")));
        EXPECT_FALSE(FreshStore::get(sec, QStringLiteral("Sheme2")));
        EXPECT_EQ(FreshStore::get(kOptions, QStringLiteral("DefaultColorSheme")), QString::fromUtf8(c.defaultAfter));
    }
}

TEST(SettingsModel, FlagWordKeepsTheSixBoxes)
{
    const struct {
        qint32 stored;
        qint32 loaded;
    } cases[] = {
        {0x1FF, 0x187}, {385, 385}, {0, 0}, {0x200, 0x200}, {0x387, 0x387}, {-1, 0x387}, {0x40, 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(OptionsModel::CheckedFlags(c.stored), c.loaded) << c.stored;
}

TEST(SettingsModel, FlagWordLoadsFromTheStore)
{
    FreshStore store;
    FreshStore::set(kOptions, QStringLiteral("Netmail Flags"), QStringLiteral("511"));
    OptionsData d = OptionsModel::Read(nullptr);
    EXPECT_EQ(d.netmailFlags, 0x187);
    ASSERT_TRUE(OptionsModel::Save(d));
    EXPECT_EQ(FreshStore::get(kOptions, QStringLiteral("Netmail Flags")), QStringLiteral("391"));
}

TEST(SettingsModel, ReplacementsKeepWholeTexts)
{
    const struct {
        const char *stored;
        const char *what;
        const char *with;
        const char *savedAgain;
    } cases[] = {
        {"Н H", "Н", "H", "Н H"},
        {"AB C", "AB", "C", "AB C"},
        {"A", "A", "", "A "},
        {"A  B", "A", " B", "A  B"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.stored);
        const Replacement r = OptionsModel::ParseReplacement(QString::fromUtf8(c.stored));
        EXPECT_EQ(r.what, QString::fromUtf8(c.what));
        EXPECT_EQ(r.with, QString::fromUtf8(c.with));
        EXPECT_EQ(OptionsModel::FormatReplacement(r), QString::fromUtf8(c.savedAgain));
    }
}

TEST(SettingsModel, HotKeyRows)
{
    const struct {
        const char *what;
        QList<std::pair<const char *, const char *>> values; // key, value in Options\HotKeys
        bool stored;
        QStringList keys;
    } cases[] = {
        {"no count: no rows", {{"Key0", "Ctrl + 1"}}, false, {}},
        {"count without Key0", {{"Count", "1"}}, true, {"Ctrl + x"}},
        {"rows end at the first empty key", {{"Count", "3"}, {"Key0", "Ctrl + 1"}, {"Key2", "Ctrl + 3"}}, true, {"Ctrl + 1"}},
        {"at most ten rows",
         {{"Count", "11"}, {"Key0", "Ctrl + 0"}, {"Key1", "Ctrl + 1"}, {"Key2", "Ctrl + 2"}, {"Key3", "Ctrl + 3"},
          {"Key4", "Ctrl + 4"}, {"Key5", "Ctrl + 5"}, {"Key6", "Ctrl + 6"}, {"Key7", "Ctrl + 7"}, {"Key8", "Ctrl + 8"},
          {"Key9", "Ctrl + 9"}, {"Key10", "Ctrl + 0"}},
         true,
         {"Ctrl + 0", "Ctrl + 1", "Ctrl + 2", "Ctrl + 3", "Ctrl + 4", "Ctrl + 5", "Ctrl + 6", "Ctrl + 7", "Ctrl + 8", "Ctrl + 9"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        FreshStore store;
        for (const auto &[key, value] : c.values)
            FreshStore::set(QStringLiteral("Options\\HotKeys"), QString::fromUtf8(key), QString::fromUtf8(value));
        const OptionsData d = OptionsModel::Read(nullptr);
        EXPECT_EQ(d.hotKeysStored, c.stored);
        QStringList keys;
        for (const HotKeyRow &r : d.hotKeys)
            keys << r.key;
        EXPECT_EQ(keys, c.keys);
    }
}

TEST(SettingsModel, NetmailPositionComparedInLowerCase)
{
    const struct {
        const char *stored;
        bool top;
    } cases[] = {{"TOP", true}, {"top", true}, {"Top", true}, {"Bottom", false}, {"left", false}, {"top ", false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.stored);
        FreshStore store;
        FreshStore::set(kOptions, QStringLiteral("NetmailPosition"), QString::fromUtf8(c.stored));
        OptionsData d = OptionsModel::Read(nullptr);
        EXPECT_EQ(d.netmailTop, c.top);
        ASSERT_TRUE(OptionsModel::Save(d));
        EXPECT_EQ(FreshStore::get(kOptions, QStringLiteral("NetmailPosition")),
                  c.top ? QStringLiteral("Top") : QStringLiteral("Bottom"));
    }
}

TEST(SettingsModel, NetmailNamesDefaultToTheirIndex)
{
    FreshStore store;
    FreshStore::set(kOptions, QStringLiteral("Netmail Dir0"), QStringLiteral("/a"));
    FreshStore::set(kOptions, QStringLiteral("Netmail Dir1"), QStringLiteral("/b"));
    FreshStore::set(kOptions, QStringLiteral("Netmail Name1"), QStringLiteral("Вторая"));
    FreshStore::set(kOptions, QStringLiteral("Netmail Dir3"), QStringLiteral("/after-a-gap"));
    const OptionsData d = OptionsModel::Read(nullptr);
    EXPECT_EQ(d.netmail, (QList<NetmailRow>{{QStringLiteral("Netmail0"), QStringLiteral("/a"), 0},
                                            {QStringLiteral("Вторая"), QStringLiteral("/b"), 1}}));
}
