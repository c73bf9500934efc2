// The reader object: its members, ParseConfig's dispatch, boxes and message-loop yields.
#include "Registry.h"
#include "ScriptedUi.h"
#include "TosscfgTestUtil.h"
#include "clsEchoNames.h"

#include <QMetaMethod>
#include <QMetaObject>
#include <gtest/gtest.h>
#include <memory>

using namespace tosscfgtest;

namespace {

// Values are stored as text, so a test can also supply a TosserId that is no number. ParseConfig
// reads TosserId and MainAddress from this key, so call this before parsing.
void setOption(const char *name, const QString &value)
{
    Registry::SaveRegString(Registry::HKEY_CURRENT_USER, QStringLiteral("SOFTWARE\\VLR\\Options"),
                            QString::fromLatin1(name), value);
}

// Bytes go out unchanged, so each test fixes its own line ends and byte-order mark. A failed write
// is recorded without stopping the test, and the path is returned either way.
QString write(const QString &dir, const QString &name, const QByteArray &bytes)
{
    const QString path = dir + QLatin1Char('/') + name;
    EXPECT_TRUE(testsupport::writeFile(path, bytes));
    return path;
}

// Expected both from About() and as the title of the message boxes.
const QString kTitle = QStringLiteral("Tosscfg 1.0 build 42");

// Gives every test an empty Options key, a yield hook that does nothing and a new list of shown
// boxes. The key and the hook are shared between objects, so they have to be reset around each
// test; tests that parse in a loop clear the boxes themselves.
class EchoNames : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Without this a TosserId or MainAddress left by an earlier test would choose the reader
        // or the default address of the next one.
        Registry::DeleteRegKey(Registry::HKEY_CURRENT_USER, QStringLiteral("SOFTWARE\\VLR\\Options"));
        clsEchoNames::setYieldHook([] {}, 0);
    }
    // Some tests install hooks that capture their locals by reference. Those locals are gone once
    // the test body returns, so the hook must not stay installed.
    void TearDown() override { clsEchoNames::setYieldHook(nullptr); }
    ui::ScriptedUi boxes;
};

} // namespace

TEST_F(EchoNames, NewObjectAnswersNeutrally)
{
    clsEchoNames e;
    EXPECT_EQ(e.About(), kTitle);
    EXPECT_EQ(e.ConfigFile(), QString());
    EXPECT_EQ(e.EchosCount(), QStringLiteral("0"));
    EXPECT_EQ(e.CurrentTosserType(), QStringLiteral("Areas.bbs"));
    // Areas are numbered from 1, so on an empty table even 1 is out of range. Text getters then
    // answer with an empty string, while group and type answer -1, because 0 is a real group.
    for (qint32 n : {-1, 0, 1}) {
        EXPECT_EQ(e.GetEchoNameByNum(n), QString());
        EXPECT_EQ(e.GetEchoFileByNum(n), QString());
        EXPECT_EQ(e.GetEchoDescriptionByNum(n), QString());
        EXPECT_EQ(e.GetEchoAkAByNum(n), QString());
        EXPECT_EQ(e.GetEchoUplinkByNum(n), QString());
        EXPECT_EQ(e.GetEchoDownlinksByNum(n), QString());
        EXPECT_EQ(e.GetEchoGroupByNum(n), -1);
        EXPECT_EQ(e.GetEchoTypeByNum(n), -1);
    }
    EXPECT_EQ(e.GetEchoNumByName(QStringLiteral("RU.TEST")), -1);
    EXPECT_EQ(e.GetEchoFileByName(QStringLiteral("RU.TEST")), QString());
}

TEST_F(EchoNames, TosserTable)
{
    clsEchoNames e;
    // The value equals the highest id, not the number of names: ids 0 to 5 give six names, hence
    // the inclusive loop below.
    EXPECT_EQ(e.TosserCount(), 5);
    const char *const names[] = {"Areas.bbs", "FastEcho 1.46", "HPT 1.4", "BBToss 2.50", "FIPS", "squish.cfg"};
    for (int id = 0; id <= 5; ++id)
        EXPECT_EQ(e.TosserName(id), QString::fromLatin1(names[id]));
    // An id outside the table yields the text "-1", not an empty string.
    EXPECT_EQ(e.TosserName(6), QStringLiteral("-1"));
    EXPECT_EQ(e.TosserName(-1), QStringLiteral("-1"));
}

TEST_F(EchoNames, TosserHeuristicAnalyzer)
{
    const struct {
        const char *file;
        qint32 id;
    } cases[] = {
        {"C:\\FE\\FASTECHO.CFG", 1}, {"C:\\Squish\\squish.cfg", 1}, {"D:\\Hpt\\config", 2},
        {"C:\\T\\areas.con", 2},     {"C:\\FIPS\\AREAS.WWD", 4},    {"C:\\BBTOSS\\areas.dat", 3},
        {"x.y", 0},                  {"C:\\fido\\areas.bbs", 0},    {"/etc/hpt/config", 2},
        {"/home/p/bbt/areas.dat", 3}, {"C:\\BB\\AREAS.INI", 3},
    };
    clsEchoNames e;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        EXPECT_EQ(e.TosserHeuristicAnalyzer(QString::fromLatin1(c.file)), c.id);
        EXPECT_EQ(e.lastError(), 0);
    }
    // Two characters are too few and give -1 with 5 in lastError, whereas the three-character
    // "x.y" above falls back to id 0 without an error. This case comes last because the loop
    // expects lastError to be 0 on the same object.
    EXPECT_EQ(e.TosserHeuristicAnalyzer(QStringLiteral("ab")), -1);
    EXPECT_EQ(e.lastError(), 5);
}

// The check looks at shape, not digits: text before the colon, then a slash after it, then text
// after the slash. So "x:y/z" passes and "2:/1" passes with nothing between the marks, but "1/2:3"
// fails because its slash precedes the colon.
TEST_F(EchoNames, IsAdressString)
{
    const struct {
        const char *text;
        bool address;
    } cases[] = {
        {"2:5020/1", true},   {"2:/1", true},     {"2:5020/1.5@fidonet", true}, {"x:y/z", true},
        {"5020/1", false},    {":5020/1", false}, {"2:5020/", false},           {"1/2:3", false},
        {"", false},          {"2:5020", false},
    };
    clsEchoNames e;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(e.IsAdressString(QString::fromLatin1(c.text)), c.address);
    }
}

TEST_F(EchoNames, ParseConfigReadsSortsAndAnswers)
{
    // The lines are out of order on purpose. "-g B" becomes group 1 and no -g becomes group 0, so
    // both RU.MID lines move ahead of RU.ALPHA. "-b Squish" gives type 2 and .sqd, the others type
    // 3 and .jhr. Of the three addresses on the first line, the first becomes the uplink and the
    // rest the downlinks.
    const QString cfg = write(freshDir(QStringLiteral("parse")), QStringLiteral("config"),
                              "EchoArea ru.zeta /z -g B 2:5020/1 2:5020/2 2:5020/3\n"
                              "EchoArea RU.ALPHA /a -g B -d \"Alpha\"\n"
                              "EchoArea RU.MID /m -b Squish -a 2:5020/1.7\n"
                              "EchoArea RU.MID /m2\n");
    setOption("TosserId", QStringLiteral("2"));
    // Used as the AkA of each area without its own -a; only the first RU.MID line overrides it,
    // with 2:5020/1.7.
    setOption("MainAddress", QStringLiteral("2:5020/1.5"));
    clsEchoNames e;
    e.setConfigFile(cfg);
    e.ParseConfig();
    EXPECT_TRUE(boxes.boxes().isEmpty());
    EXPECT_EQ(e.CurrentTosserType(), QStringLiteral("HPT 1.4"));
    ASSERT_EQ(e.EchosCount(), QStringLiteral("4"));
    // Group 0 first; names equal but for their base keep the file's order.
    EXPECT_EQ(describeAll(e.areas()), (QStringList{
                                          "RU.MID|/m.sqd|2|No Description|0|2:5020/1.7||",
                                          "RU.MID|/m2.jhr|3|No Description|0|2:5020/1.5||",
                                          "RU.ALPHA|/a.jhr|3|Alpha|1|2:5020/1.5||",
                                          "ru.zeta|/z.jhr|3|No Description|1|2:5020/1.5|2:5020/1|2:5020/2,2:5020/3",
                                      }));
    // Numbers refer to the sorted table. With two areas of the same name, the lookup returns the
    // first, here the one stored in /m.sqd.
    EXPECT_EQ(e.GetEchoNumByName(QStringLiteral("RU.MID")), 1);
    EXPECT_EQ(e.GetEchoFileByName(QStringLiteral("RU.MID")), QStringLiteral("/m.sqd"));
    // The lookup is case-sensitive: only the spelling used in the file finds area 4.
    EXPECT_EQ(e.GetEchoNumByName(QStringLiteral("RU.ZETA")), -1);
    EXPECT_EQ(e.GetEchoNumByName(QStringLiteral("ru.zeta")), 4);
    // Downlinks are joined by CR LF with none after the last one.
    EXPECT_EQ(e.GetEchoDownlinksByNum(4), QStringLiteral("2:5020/2\r\n2:5020/3"));
    EXPECT_EQ(e.GetEchoUplinkByNum(4), QStringLiteral("2:5020/1"));
    EXPECT_EQ(e.GetEchoGroupByNum(3), 1);
    EXPECT_EQ(e.GetEchoTypeByNum(1), 2);
    EXPECT_EQ(e.GetEchoDescriptionByNum(3), QStringLiteral("Alpha"));
    EXPECT_EQ(e.GetEchoAkAByNum(1), QStringLiteral("2:5020/1.7"));
    EXPECT_EQ(e.GetEchoTypeByNum(5), -1);

    // A second parse starts from an empty table.
    const auto first = describeAll(e.areas());
    // If the table were not cleared first, the four areas would be listed twice.
    e.ParseConfig();
    EXPECT_EQ(describeAll(e.areas()), first);
}

TEST_F(EchoNames, MainAddressDefaultsToUnknown)
{
    // The line has no -a and the fixture has removed MainAddress, so neither source can supply an
    // address.
    const QString cfg = write(freshDir(QStringLiteral("unknown")), QStringLiteral("squish.cfg"), "EchoArea A /a -$\n");
    setOption("TosserId", QStringLiteral("5"));
    clsEchoNames e;
    e.setConfigFile(cfg);
    e.ParseConfig();
    EXPECT_EQ(e.GetEchoAkAByNum(1), QStringLiteral("unknown"));
}

// A refused id must leave the object as new: no areas and the type name of id 0. Id 7 is a valid
// number without a table entry, "abc" fails conversion, and 70000 does not fit a signed 16-bit
// integer, whose maximum is 32767.
TEST_F(EchoNames, BadTosserIdGivesItsBox)
{
    const struct {
        const char *what;
        const char *id;
        const char *prompt;
    } cases[] = {
        {"out of the table", "7",
         "Ошибка в параметре реестра\r\nHCU\\SOFTWARE\\VLR\\Options\\TosserId\r\nПроверьте настройки типа эхопроцессора."},
        {"letters", "abc", "Error #13\r\nLocation: EchoNamesRead::ParseConfig\r\nDescription: "},
        {"past 16 bits", "70000", "Error #6\r\nLocation: EchoNamesRead::ParseConfig\r\nDescription: "},
    };
    // Holds a valid area line, so a count of 0 shows that no reader ran, not that the file was
    // empty.
    const QString cfg = write(freshDir(QStringLiteral("badid")), QStringLiteral("areas.bbs"), "!C:\\a A\r\n");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        boxes.clear();
        setOption("TosserId", QString::fromLatin1(c.id));
        clsEchoNames e;
        e.setConfigFile(cfg);
        e.ParseConfig();
        EXPECT_EQ(e.EchosCount(), QStringLiteral("0"));
        EXPECT_EQ(e.CurrentTosserType(), QStringLiteral("Areas.bbs"));
        ASSERT_EQ(boxes.boxes().size(), 1);
        const ui::ShownBox box = boxes.boxes().first();
        // Only the start is compared, since the text after "Description: " is not fixed by this
        // test.
        EXPECT_TRUE(box.prompt.startsWith(QString::fromUtf8(c.prompt))) << box.prompt.toStdString();
        EXPECT_EQ(box.title, kTitle);
        // Differs from the box for a missing configuration file, which is expected to carry 0x30.
        EXPECT_EQ(box.buttons, 0x1030);
        EXPECT_EQ(box.prompt.count(QStringLiteral("\r\n")), 2);
    }
}

TEST_F(EchoNames, MissingTosserIdReadsAreasBbs)
{
    // Lines end in a bare LF here, while other Areas.bbs fixtures use CR LF; both are accepted.
    const QString cfg = write(freshDir(QStringLiteral("noid")), QStringLiteral("areas.bbs"), "!C:\\a A\n$C:\\b B\n");
    clsEchoNames e;
    e.setConfigFile(cfg);
    e.ParseConfig();
    EXPECT_EQ(e.EchosCount(), QStringLiteral("2"));
    EXPECT_TRUE(boxes.boxes().isEmpty());
}

// An Areas.bbs with a tab between path and tag, saved with a byte-order mark:
// every area is listed and no box is shown.
TEST_F(EchoNames, AreasBbsFromAnEditorGivesNoBox)
{
    // A mark left in the text would hide the leading "!" of the first line. "!" leads to .jhr and
    // "$" to .sqd. In the literal, "\xBF" ends at "!" only because that is no hex digit; a
    // following letter from a to f would be absorbed into the escape.
    const QString cfg = write(freshDir(QStringLiteral("editor")), QStringLiteral("areas.bbs"),
                              "\xEF\xBB\xBF!/fido/z\tRU.ZETA\r\n$/fido/a\tRU.ALPHA\t2:5020/1\r\n!/fido/m RU.MID\r\n");
    setOption("TosserId", QStringLiteral("0"));
    clsEchoNames e;
    e.setConfigFile(cfg);
    e.ParseConfig();
    // Reports each prompt, so a failure shows what the box said.
    for (const auto &b : boxes.boxes())
        ADD_FAILURE() << qPrintable(b.prompt);
    ASSERT_EQ(e.EchosCount(), QStringLiteral("3"));
    EXPECT_EQ(e.GetEchoNameByNum(1), QStringLiteral("RU.ALPHA"));
    EXPECT_EQ(e.GetEchoFileByNum(1), QStringLiteral("/fido/a.sqd"));
    EXPECT_EQ(e.GetEchoNameByNum(3), QStringLiteral("RU.ZETA"));
    EXPECT_EQ(e.GetEchoFileByNum(3), QStringLiteral("/fido/z.jhr"));
}

TEST_F(EchoNames, MissingConfigurationFile)
{
    // The kind is the wording used in the box, which differs from TosserName: "HPT" against "HPT
    // 1.4". Ids 3 and 4 pass over a missing file silently.
    const struct {
        const char *id;
        const char *kind; // empty: no box
    } cases[] = {{"0", "Areas.bbs"}, {"1", "Fastecho"}, {"2", "HPT"}, {"3", ""}, {"4", ""}, {"5", "SQUISH"}};
    const QString missing = freshDir(QStringLiteral("missing")) + QStringLiteral("/none.cfg");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.id);
        boxes.clear();
        setOption("TosserId", QString::fromLatin1(c.id));
        clsEchoNames e;
        e.setConfigFile(missing);
        e.ParseConfig();
        EXPECT_EQ(e.EchosCount(), QStringLiteral("0"));
        // Unlike a bad id, a missing file still leaves the chosen tosser as the current type.
        EXPECT_EQ(e.CurrentTosserType(), e.TosserName(QString::fromLatin1(c.id).toInt()));
        if (!*c.kind) {
            EXPECT_TRUE(boxes.boxes().isEmpty());
            continue;
        }
        ASSERT_EQ(boxes.boxes().size(), 1);
        const ui::ShownBox box = boxes.boxes().first();
        // Both values are passed in a single arg() call, so a percent sign in the path is not
        // taken for a placeholder.
        EXPECT_EQ(box.prompt, QStringLiteral("Ошибка чтения конфигурации %1!\r\nФайл %2 не найден!")
                                  .arg(QString::fromLatin1(c.kind), missing));
        EXPECT_EQ(box.title, kTitle);
        EXPECT_EQ(box.buttons, 0x30);
    }
    // Trying to read must not create the file, whichever of the six ids was used.
    EXPECT_FALSE(QFile::exists(missing));
}

TEST_F(EchoNames, ReaderFailureKeepsEarlierAreasAndStillSorts)
{
    // The third line has no path and stops the reader. B and A are already stored and get sorted
    // to A, B; C is never reached, so the count is 2.
    const QString cfg = write(freshDir(QStringLiteral("fail")), QStringLiteral("config"),
                              "EchoArea B /b\nEchoArea A /a\nEchoArea NOPATH\nEchoArea C /c\n");
    setOption("TosserId", QStringLiteral("2"));
    clsEchoNames e;
    e.setConfigFile(cfg);
    e.ParseConfig();
    ASSERT_EQ(boxes.boxes().size(), 1);
    EXPECT_TRUE(boxes.boxes().first().prompt.contains(QStringLiteral("\r\nLocation: EchoNamesRead::ReadHPTCfg\r\n")));
    EXPECT_EQ(e.GetEchoNameByNum(1), QStringLiteral("A"));
    EXPECT_EQ(e.GetEchoNameByNum(2), QStringLiteral("B"));
    EXPECT_EQ(e.EchosCount(), QStringLiteral("2"));
    EXPECT_EQ(e.CurrentTosserType(), QStringLiteral("HPT 1.4"));
}

// Clearing, sorting and setting the current type belong to ParseConfig. Called directly, a reader
// only appends: two reads of two areas give 4, Z stays first and the type keeps its initial value.
TEST_F(EchoNames, DirectReadersAppendWithoutSorting)
{
    const QString dir = freshDir(QStringLiteral("direct"));
    const QString sq = write(dir, QStringLiteral("squish.cfg"), "EchoArea Z /z -$\nEchoArea A /a -$\n");
    clsEchoNames e;
    e.setConfigFile(sq);
    e.ReadSQUISHCfg();
    e.ReadSQUISHCfg();
    EXPECT_EQ(e.EchosCount(), QStringLiteral("4"));
    EXPECT_EQ(e.GetEchoNameByNum(1), QStringLiteral("Z"));
    EXPECT_EQ(e.CurrentTosserType(), QStringLiteral("Areas.bbs"));
    e.setConfigFile(dir + QStringLiteral("/nothing/areas.wwd"));
    e.ReadFIPSCfg();
    EXPECT_EQ(e.EchosCount(), QStringLiteral("4"));
    EXPECT_TRUE(boxes.boxes().isEmpty());
}

TEST_F(EchoNames, MembersAreReachableByName)
{
    const QString cfg = write(freshDir(QStringLiteral("late")), QStringLiteral("areas.bbs"), "!C:\\a RU.A\r\n");
    clsEchoNames e;
    QObject *o = &e;
    // setProperty returns true only for a declared property; an unknown name would create a
    // dynamic property and return false.
    EXPECT_TRUE(o->setProperty("ConfigFile", cfg));
    EXPECT_EQ(o->property("About").toString(), kTitle);
    EXPECT_EQ(o->property("TosserCount").toInt(), 5);
    // The object lives in the calling thread, so the call is direct and the parse has finished
    // when invokeMethod returns.
    ASSERT_TRUE(QMetaObject::invokeMethod(o, "ParseConfig"));
    EXPECT_EQ(o->property("EchosCount").toString(), QStringLiteral("1"));
    EXPECT_EQ(o->property("CurrentTosserType").toString(), QStringLiteral("Areas.bbs"));
    QString file;
    ASSERT_TRUE(QMetaObject::invokeMethod(o, "GetEchoFileByName", Q_RETURN_ARG(QString, file),
                                          Q_ARG(QString, QStringLiteral("RU.A"))));
    EXPECT_EQ(file, QStringLiteral("C:\\a.jhr"));
    qint32 type = 0;
    ASSERT_TRUE(QMetaObject::invokeMethod(o, "GetEchoTypeByNum", Q_RETURN_ARG(qint32, type), Q_ARG(qint32, 1)));
    EXPECT_EQ(type, 3);

    // Every published member is there under its name.
    const char *const members[] = {"TosserName", "TosserHeuristicAnalyzer", "GetEchoFileByName", "GetEchoFileByNum",
                                   "GetEchoNameByNum", "GetEchoDescriptionByNum", "GetEchoGroupByNum",
                                   "GetEchoAkAByNum", "GetEchoTypeByNum", "GetEchoNumByName", "GetEchoUplinkByNum",
                                   "GetEchoDownlinksByNum", "ParseConfig", "ReadFIPSCfg", "ReadSQUISHCfg",
                                   "IsAdressString"};
    const QMetaObject *mo = o->metaObject();
    for (const char *m : members) {
        bool found = false;
        // Starting at methodOffset() leaves out members inherited from QObject, so only those
        // declared by the class itself can match.
        for (int i = mo->methodOffset(); i < mo->methodCount(); ++i)
            found = found || mo->method(i).name() == m;
        EXPECT_TRUE(found) << m;
    }
}

TEST_F(EchoNames, YieldsAreThrottledByTime)
{
    // Names run from AREA199 down to AREA0 over three groups, so the sort has real work to do as
    // well as the reader.
    QByteArray text;
    for (int i = 0; i < 200; ++i)
        text += "EchoArea AREA" + QByteArray::number(199 - i) + " /a -g " + char('A' + i % 3) + "\n";
    const QString cfg = write(freshDir(QStringLiteral("yield")), QStringLiteral("config"), text);
    setOption("TosserId", QStringLiteral("2"));

    int yields = 0;
    // An interval of 0 lets every yield point fire. The check below is a loose lower bound, so
    // yield points can move without breaking it.
    clsEchoNames::setYieldHook([&yields] { ++yields; }, 0);
    clsEchoNames e;
    e.setConfigFile(cfg);
    e.ParseConfig();
    EXPECT_GT(yields, 20);

    yields = 0;
    // One hour in milliseconds, far longer than the parse, so even the first yield point must stay
    // quiet. The resulting table must still equal the one built with yields.
    clsEchoNames::setYieldHook([&yields] { ++yields; }, 3600 * 1000);
    clsEchoNames slow;
    slow.setConfigFile(cfg);
    slow.ParseConfig();
    EXPECT_EQ(yields, 0);
    EXPECT_EQ(describeAll(slow.areas()), describeAll(e.areas()));
}

TEST_F(EchoNames, YieldIsGuardedAgainstReentryAndDestruction)
{
    QByteArray text;
    for (int i = 0; i < 50; ++i)
        text += "EchoArea AREA" + QByteArray::number(49 - i) + " /a -g " + char('A' + i % 2) + "\n";
    const QString cfg = write(freshDir(QStringLiteral("guard")), QStringLiteral("config"), text);
    setOption("TosserId", QStringLiteral("2"));

    // A second parse while the first yields is a no-op.
    auto e = std::make_unique<clsEchoNames>();
    e->setConfigFile(cfg);
    int reentries = 0;
    // Runs inside the outer ParseConfig. Both nested calls must return at once: a nested parse
    // would clear the table being filled and a nested reader would append to it, so the count
    // would not be exactly 50.
    clsEchoNames::setYieldHook([&] {
        ++reentries;
        e->ParseConfig();
        e->ReadSQUISHCfg();
    }, 0);
    e->ParseConfig();
    EXPECT_GT(reentries, 0);
    EXPECT_EQ(e->EchosCount(), QStringLiteral("50"));

    // The object released while it yields: the parse ends without touching it.
    clsEchoNames::setYieldHook([&] { e.reset(); }, 0);
    // Configured under another name and then moved into e, because the hook releases whatever e
    // holds at the time of the yield.
    auto victim = std::make_unique<clsEchoNames>();
    victim->setConfigFile(cfg);
    e = std::move(victim);
    // The object is destroyed while this call is still running on it, so after the yield the parse
    // may not read or write any member. The null pointer below confirms that the hook really
    // fired.
    e->ParseConfig();
    EXPECT_EQ(e, nullptr);
}
