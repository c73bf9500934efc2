// The demo point, built into a scratch folder, read back through the echo-area
// reader and the base classes as the program reads it.
#include "DemoPoint.h"
#include "MessageBase.h"
#include "Mod_UnixTime.h"
#include "ScriptedUi.h"
#include "SettingsKeys.h"
#include "TestSupport.h"
#include "clsEchoNames.h"

#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace {

// Builds the point once for the suite and shares it through the static members, while `boxes` is
// made afresh for each test, so `shown` holds just the boxes of the test that is running. The
// files on disk and the settings are shared too, so a test that changes either has to put it back.
struct Demo : ::testing::Test {
    static void SetUpTestSuite()
    {
        // The suite can be set up more than once in a process, as with gtest's repeat option.
        // Deleting first frees the last round's objects, and on the first round the pointers are
        // null, which delete accepts.
        delete out;
        delete areas;
        out = new QString(testsupport::scratchDir() + QStringLiteral("/point"));
        // Built anew for each run of the suite: nothing of an earlier run is counted.
        QDir(*out).removeRecursively();
        ASSERT_TRUE(DemoPoint::writeSettings(*out));
        QString error;
        written = DemoPoint::build(QStringLiteral(VLR_DEMO_SOURCE), *out, &error);
        ASSERT_GT(written, 0) << error.toStdString();
        // The areas are read again from the source texts, not from the built point, so they serve
        // as the expected side of the comparisons in the tests.
        areas = new QList<DemoPoint::Area>(DemoPoint::readAreas(QStringLiteral(VLR_DEMO_SOURCE)));
    }
    // Gives a reference into the shared list, or an empty area when no name matches. A caller that
    // could miss has to check the name, description or messages first, or it compares against
    // blanks.
    static const DemoPoint::Area &area(const QString &name)
    {
        for (const auto &a : *areas)
            if (a.name == name)
                return a;
        // Static, so that the reference returned for an unknown name stays valid after the call.
        static DemoPoint::Area none;
        return none;
    }
    static inline QString *out = nullptr;
    static inline QList<DemoPoint::Area> *areas = nullptr;
    static inline int written = 0;
    ui::ScriptedUi boxes;
};

} // namespace

TEST_F(Demo, TextsMakeEnoughMessagesInEveryKindOfBase)
{
    int total = 0;
    QStringList kinds;
    for (const auto &a : *areas) {
        total += int(a.messages.size());
        kinds << a.kind;
    }
    EXPECT_EQ(written, total);
    EXPECT_GE(total, 150);
    for (const char *kind : {"jam", "squish", "msg", "fips"})
        EXPECT_TRUE(kinds.contains(QLatin1String(kind))) << kind;
}

TEST_F(Demo, ThePointlistComesAlong)
{
    const QByteArray list = testsupport::readFile(*out + QStringLiteral("/pointlist/points.pnt"));
    // The line end is part of the text looked for, so a list written with bare LF fails here.
    EXPECT_TRUE(list.contains("Boss,2:5020/1234\r\n"));
    EXPECT_TRUE(list.contains("Point,56,"));
}

TEST_F(Demo, EveryConfiguredAreaOpensWithItsMessages)
{
    clsEchoNames reader;
    reader.setConfigFile(Settings::Get(Settings::cfgMsgBase));
    // The tosser setting is checked before parsing; NetmailAndFipsAreasOpen switches it for a
    // while and relies on its guard to bring this value back.
    EXPECT_EQ(Settings::Get(Settings::TosserId), QStringLiteral("2"));
    reader.ParseConfig();
    EXPECT_TRUE(boxes.shown.isEmpty());
    const int count = reader.EchosCount().toInt();
    // Stops here on a wrong count, since the loop below takes its bound from it. Areas are
    // numbered from 1, so the last one is `count` itself.
    ASSERT_EQ(count, 5);
    for (int n = 1; n <= count; ++n) {
        const QString name = reader.GetEchoNameByNum(n);
        SCOPED_TRACE(name.toStdString());
        const DemoPoint::Area &a = area(name);
        ASSERT_FALSE(a.name.isEmpty());
        EXPECT_EQ(reader.GetEchoDescriptionByNum(n), a.description);
        EXPECT_EQ(reader.GetEchoAkAByNum(n), QStringLiteral("2:5020/1234.56"));
        EXPECT_EQ(reader.GetEchoUplinkByNum(n), QStringLiteral("2:5020/1234"));
        auto base = MessageBase::create(reader.GetEchoTypeByNum(n));
        ASSERT_TRUE(base);
        base->setDBName(reader.GetEchoFileByNum(n));
        base->OpenDB();
        EXPECT_EQ(base->MessageCount(), a.messages.size());
        // The same total asked a second way, by the area's file and not from the base just opened.
        EXPECT_EQ(base->MessageCountByEcho(reader.GetEchoFileByNum(n)), a.messages.size());
    }
    EXPECT_TRUE(boxes.shown.isEmpty());
}

TEST_F(Demo, NetmailAndFipsAreasOpen)
{
    // These two are opened by a type and path given here, not through the configured list the
    // reader parses.
    const struct { const char *area; qint32 type; QString path; } cases[] = {
        {"Netmail", BaseTypeCode::Msg, Settings::NetmailFolder()},
        {"FIPS.LOCAL", BaseTypeCode::Fips, *out + QStringLiteral("/fips/local.hdr")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.area);
        auto base = MessageBase::create(c.type);
        base->setDBName(c.path);
        base->OpenDB();
        ASSERT_EQ(base->MessageCount(), area(QString::fromLatin1(c.area)).messages.size());
        base->GetHeadesByNum(1);
        // Bases number messages from 1 and the source list from 0, so message 1 is compared with
        // messages[0].
        EXPECT_EQ(base->Subj(), area(QString::fromLatin1(c.area)).messages[0].subj);
    }
    // The FIPS area file lists the area too; the point's own tosser again afterwards.
    const QString tosser = Settings::Get(Settings::TosserId);
    // A destructor puts the setting back because a failed ASSERT returns from the test at once,
    // and a plain call at the end would then be skipped.
    struct Restore {
        QString id;
        ~Restore() { Settings::Save(Settings::TosserId, id); }
    } restore{tosser};
    Settings::Save(Settings::TosserId, QStringLiteral("4"));
    clsEchoNames fips;
    fips.setConfigFile(*out + QStringLiteral("/fips/areas.wwd"));
    fips.ParseConfig();
    ASSERT_EQ(fips.EchosCount().toInt(), 1);
    EXPECT_EQ(fips.GetEchoNameByNum(1), QStringLiteral("FIPS.LOCAL"));
    // Its texts read as the demo wrote them, the Russian description included.
    const DemoPoint::Area &local = area(QStringLiteral("FIPS.LOCAL"));
    ASSERT_FALSE(local.description.isEmpty());
    EXPECT_EQ(fips.GetEchoDescriptionByNum(1), local.description);
    EXPECT_EQ(fips.GetEchoAkAByNum(1), QStringLiteral("2:5020/1234.56"));
    EXPECT_EQ(fips.GetEchoUplinkByNum(1), QStringLiteral("2:5020/1234"));
    EXPECT_EQ(QFileInfo(fips.GetEchoFileByNum(1)).fileName(), QStringLiteral("local.hdr"));
    EXPECT_TRUE(boxes.shown.isEmpty());
}

TEST_F(Demo, ThreadsDatesAndTextsSurviveTheWriters)
{
    const DemoPoint::Area &a = area(QStringLiteral("SU.GENERAL"));
    auto base = MessageBase::create(BaseTypeCode::Jam);
    base->setDBName(DemoPoint::basePath(*out, a));
    base->OpenDB();
    ASSERT_EQ(base->MessageCount(), a.messages.size());
    int replies = 0;
    for (const DemoPoint::Message &m : a.messages) {
        SCOPED_TRACE(m.id);
        // The id from the source doubles as the message's position in the base, so this holds only
        // while messages are stored in id order with no gaps.
        base->GetHeadesByNum(m.id);
        EXPECT_EQ(base->From(), m.from);
        EXPECT_EQ(base->Subj(), m.subj);
        EXPECT_EQ(base->DateWritten(), qint32(Mod_UnixTime::DateTimeToUnix(m.date)));
        // `reply` is the number of the message answered, and 0 means the message starts a thread.
        EXPECT_EQ(base->ReplayTo(), m.reply);
        if (m.reply) {
            ++replies;
            EXPECT_TRUE(base->GetMessageKlugeByNum(m.id).contains(QStringLiteral("REPLY:")));
        }
    }
    // Without a floor the reply checks above could pass by never running.
    EXPECT_GT(replies, 10);
    // The first reply of the winter thread hangs under its root.
    base->GetHeadesByNumForTree(2);
    EXPECT_EQ(base->ReplayFirst(), 3);
    base->GetMessageByNum(10);
    EXPECT_TRUE(base->Message().contains(QStringLiteral("Привет")));
    base->GetMessageByNum(1);
    EXPECT_TRUE(base->Message().startsWith(QStringLiteral("Правила эхоконференции SU.GENERAL\r")));
    // The older part is read, the newer is not, and last-read sits between them.
    EXPECT_EQ(base->GetMessageStatusByNum(1), 1);
    EXPECT_EQ(base->GetMessageStatusByNum(base->MessageCount()), 0);
    // Integer arithmetic that multiplies first: with 12 messages, 36 / 5 gives 7. Dividing 3 by 5
    // first would always give 0.
    EXPECT_EQ(base->GetLastReadMsgNum(), base->MessageCount() * 3 / 5);
    EXPECT_TRUE(boxes.shown.isEmpty());
}

// Every base dates its messages as written; the arrival is what a tosser would
// have stamped, and the list's date column (JAM and FIPS) never shows the epoch.
TEST_F(Demo, MessagesCarryTheirWrittenAndArrivalDates)
{
    // `ownArrives` tells whether the user's own messages carry an arrival date in that base: the
    // JAM rows expect one, the Squish and Msg rows expect 0.
    const struct { const char *area; qint32 type; bool ownArrives; } cases[] = {
        {"SU.GENERAL", BaseTypeCode::Jam, true},
        {"FIDONET.ENG", BaseTypeCode::Jam, true},
        {"RU.LINUX", BaseTypeCode::Jam, true},
        {"FIDO7.HUMOR", BaseTypeCode::Squish, false},
        {"N5020.LOCAL", BaseTypeCode::Squish, false},
        {"Netmail", BaseTypeCode::Msg, false},
    };
    const QString me = Settings::Get(Settings::UserName0);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.area);
        const DemoPoint::Area &a = area(QString::fromLatin1(c.area));
        ASSERT_FALSE(a.messages.isEmpty());
        auto base = MessageBase::create(c.type);
        base->setDBName(DemoPoint::basePath(*out, a));
        base->OpenDB();
        ASSERT_EQ(base->MessageCount(), a.messages.size());
        int own = 0;
        for (const DemoPoint::Message &m : a.messages) {
            SCOPED_TRACE(m.id);
            base->GetHeadesByNum(m.id);
            const qint32 written = qint32(Mod_UnixTime::DateTimeToUnix(m.date));
            EXPECT_EQ(base->DateWritten(), written);
            const bool mine = m.from == me;
            own += mine;
            if (mine && !c.ownArrives) {
                EXPECT_EQ(base->DateArrived(), 0);
                continue;
            }
            EXPECT_EQ(base->DateArrived(), qint32(Mod_UnixTime::DateTimeToUnix(DemoPoint::arrivalOf(m))));
            EXPECT_GT(base->DateArrived(), written);
            // The arrival must fall strictly inside the five hours after writing, 18000 seconds: a
            // message written at 1000000 may arrive from 1000001 to 1017999.
            EXPECT_LT(base->DateArrived(), written + 5 * 3600);
        }
        // At least one message must come from somebody else, so the arrival checks ran even where
        // own messages are skipped.
        EXPECT_LT(own, a.messages.size());
    }
    // FIPS keeps its own rule: a local message arrives as it is written.
    const DemoPoint::Area &fips = area(QStringLiteral("FIPS.LOCAL"));
    auto base = MessageBase::create(BaseTypeCode::Fips);
    base->setDBName(DemoPoint::basePath(*out, fips));
    base->OpenDB();
    for (const DemoPoint::Message &m : fips.messages) {
        base->GetHeadesByNum(m.id);
        EXPECT_EQ(base->DateArrived(), qint32(Mod_UnixTime::DateTimeToUnix(m.date))) << m.id;
    }
    EXPECT_TRUE(boxes.shown.isEmpty());
}

// Every message reads back as its source: CP866 text under its CHRS line, and
// a plain subject.
TEST_F(Demo, EveryMessageReadsAsItsSource)
{
    for (const auto &a : *areas) {
        // Skipped before the type is chosen, as the choice below would take this kind for Msg.
        if (a.kind == QLatin1String("fips"))
            continue;
        SCOPED_TRACE(a.name.toStdString());
        const qint32 type = a.kind == QLatin1String("jam")      ? BaseTypeCode::Jam
                            : a.kind == QLatin1String("squish") ? BaseTypeCode::Squish
                                                                : BaseTypeCode::Msg;
        auto base = MessageBase::create(type);
        base->setDBName(DemoPoint::basePath(*out, a));
        base->OpenDB();
        ASSERT_EQ(base->MessageCount(), a.messages.size());
        for (const DemoPoint::Message &m : a.messages) {
            SCOPED_TRACE(m.id);
            // "=?" opens a MIME encoded word, which a plain subject must not hold.
            EXPECT_FALSE(m.subj.contains(QLatin1String("=?")));
            base->GetHeadesByNum(m.id);
            EXPECT_EQ(base->Subj(), m.subj);
            base->GetMessageByNum(m.id);
            EXPECT_TRUE(base->Message().contains(m.body.trimmed())) << base->Message().toStdString();
            // For MSG the control lines are looked for in the message text itself; the other bases
            // hand them out separately.
            const QString control = base->BaseType() == QLatin1String("MSG") ? base->Message() : base->GetMessageKlugeByNum(m.id);
            EXPECT_TRUE(control.contains(QLatin1String("CHRS: CP866 2"))) << control.toStdString();
        }
    }
    EXPECT_TRUE(boxes.shown.isEmpty());
}
