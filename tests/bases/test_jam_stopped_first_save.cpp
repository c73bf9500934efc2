// What a first save into a JAM area leaves when it stops, told apart from a
// damaged base: a .jhr still empty beside an empty index and no texts is an
// area with no message yet; headers gone beside an index or texts is damage,
// reported and left as it is; a whole, indexed message under a base header
// that counts none is shown.
#include "RobustMutate.h"
#include "ScriptedUi.h"
#include "test_jam_fixture.h"

#include "jamBase.h"

#include <QDir>
#include <gtest/gtest.h>

#include <optional>

using namespace jamfx;

namespace {

void fill(jamBase &b, const QString &subj)
{
    b.setFrom(QStringLiteral("Ivan Petrov"));
    b.setFromAddr(QStringLiteral("2:5020/1234.56"));
    b.setrTo(QStringLiteral("All"));
    b.setrToAddr(QString());
    b.setSubj(subj);
    b.setMessage(QStringLiteral("text of ") + subj + QLatin1Char('\r'));
    b.setMessageFlags(0x01000001);
    b.setReplayTo(0);
}

QStringList subjects(jamBase &b)
{
    QStringList out;
    for (qint32 n = 1; n <= b.MessageCount(); ++n) {
        b.GetHeadesByNum(n);
        out << b.Subj();
    }
    return out;
}

QStringList openedSubjects(const QString &jhr)
{
    jamBase b;
    b.setDBName(jhr);
    b.OpenDB();
    return subjects(b);
}

qint32 activeMsgs(const QString &jhr) { return qint32(at32(testsupport::readFile(jhr), 12)); }

Msg message(const QByteArray &subj, quint32 attr = 0x01000001)
{
    Msg m;
    m.subs = usual("Sender", "All", subj, "2:5020/1.2 0abc1234");
    m.text = "text of " + subj + "\r";
    m.attr = attr;
    return m;
}

} // namespace

TEST(JamStoppedFirstSave, HeadersGoneWithIndexOrTextsLeftIsDamaged)
{
    QByteArray record;
    u32(record, 0);
    u32(record, 1024);
    const QByteArray texts = "text of an earlier message\r\r";
    const std::optional<QByteArray> none;
    const struct {
        const char *what;
        std::optional<QByteArray> jhr, jdx, jdt; // none: no such file
        const char *names; // the file the box names; empty: no box, an empty area
    } cases[] = {
        {"all three empty: a first save stopped at once", QByteArray(), QByteArray(), QByteArray(), ""},
        {"an empty .jhr alone", QByteArray(), none, none, ""},
        {"empty .jhr and .jdx, texts left", QByteArray(), QByteArray(), texts, "area.jdt"},
        {"empty .jhr and no index, texts left", QByteArray(), none, texts, "area.jdt"},
        {"empty .jhr, index left", QByteArray(), record, QByteArray(), "area.jdx"},
        {"empty .jhr, index and texts left", QByteArray(), record, texts, "area.jd"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const QString dir = robust::cleanDir(QStringLiteral("jam_headless"));
        const QString jhr = dir + QStringLiteral("/area.jhr");
        const std::pair<const char *, const std::optional<QByteArray> &> files[] = {
            {"area.jhr", c.jhr}, {"area.jdx", c.jdx}, {"area.jdt", c.jdt}};
        for (const auto &[name, bytes] : files)
            if (bytes)
                ASSERT_TRUE(testsupport::writeFile(dir + QLatin1Char('/') + QLatin1String(name), *bytes));
        const robust::Snapshot before = robust::snapshot(dir);
        const bool damaged = *c.names != '\0';

        ui::ScriptedUi sui;
        jamBase b;
        b.setDBName(jhr);
        b.OpenDB();
        EXPECT_EQ(b.MessageCount(), 0);
        if (damaged) {
            ASSERT_EQ(sui.boxes().size(), 1);
            const QString box = sui.boxes()[0].prompt;
            EXPECT_TRUE(box.startsWith(QStringLiteral("Error #9\r\nLocation: jamBase::OpenDB"))) << box.toStdString();
            EXPECT_TRUE(box.contains(QStringLiteral("(damaged base: ") + jhr)) << box.toStdString();
            EXPECT_TRUE(box.contains(QLatin1String(c.names))) << box.toStdString();
        } else {
            EXPECT_TRUE(sui.boxes().isEmpty()) << sui.boxes().value(0).prompt.toStdString();
        }
        EXPECT_EQ(robust::changedFiles(before, robust::snapshot(dir)), QStringList());

        // A save is refused with one box, every file left as it was; into the
        // empty area it makes the base.
        sui.clear();
        fill(b, QStringLiteral("new"));
        if (damaged) {
            EXPECT_EQ(b.WriteMessage(), -1);
            ASSERT_EQ(sui.boxes().size(), 1);
            const QString box = sui.boxes()[0].prompt;
            EXPECT_TRUE(box.startsWith(QStringLiteral("Error #9\r\nLocation: jamBase::WriteMessage"))) << box.toStdString();
            EXPECT_TRUE(box.contains(QLatin1String(c.names))) << box.toStdString();
            EXPECT_EQ(robust::changedFiles(before, robust::snapshot(dir)), QStringList());
        } else {
            EXPECT_EQ(b.WriteMessage(), 0);
            EXPECT_TRUE(sui.boxes().isEmpty()) << sui.boxes().value(0).prompt.toStdString();
            EXPECT_EQ(openedSubjects(jhr), QStringList{QStringLiteral("new")});
            EXPECT_EQ(activeMsgs(jhr), 1);
        }
    }
}

// Headers gone and no .jhr at all beside an index and texts: the save makes
// no .jhr and writes nothing.
TEST(JamStoppedFirstSave, NoHeaderFileBesideIndexAndTextsIsNotANewBase)
{
    const QString dir = robust::cleanDir(QStringLiteral("jam_nojhr"));
    Base base;
    base.msgs = {message("earlier")};
    const QString jhr = build(base, dir).jhr;
    ASSERT_TRUE(QFile::remove(jhr));
    const robust::Snapshot before = robust::snapshot(dir);
    ui::ScriptedUi sui;
    jamBase b;
    b.setDBName(jhr);
    fill(b, QStringLiteral("new"));
    EXPECT_EQ(b.WriteMessage(), -1);
    ASSERT_EQ(sui.boxes().size(), 1);
    EXPECT_TRUE(sui.boxes()[0].prompt.contains(QStringLiteral("(damaged base: ") + jhr)) << sui.boxes()[0].prompt.toStdString();
    EXPECT_EQ(robust::changedFiles(before, robust::snapshot(dir)), QStringList());
}

// A base header that counts no message over an index that holds some: the
// messages not marked deleted show; the base header stays as it is until the
// next save, which counts them.
TEST(JamStoppedFirstSave, IndexedMessagesUnderAZeroCountShow)
{
    const quint32 deleted = 0x80000001;
    const struct {
        const char *what;
        qint32 active;
        std::vector<Msg> msgs;
        QStringList shown;
        qint32 activeAfterSave;
    } cases[] = {
        {"a first save stopped before its last base-header write", 0, {message("one")}, {"one"}, 2},
        {"a negative count", -5, {message("one"), message("two")}, {"one", "two"}, 3},
        {"a deleted message beside a live one", 0, {message("gone", deleted), message("one")},
         {"[DEL] gone [DEL]", "one"}, 2},
        // Nothing active: the area is empty, as the base says.
        {"only a deleted message", 0, {message("gone", deleted)}, {}, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Base base;
        base.active = c.active;
        base.msgs = c.msgs;
        const QString dir = freshDir("zerocount");
        const QString jhr = build(base, dir).jhr;
        const robust::Snapshot before = robust::snapshot(dir);
        ui::ScriptedUi sui;
        jamBase b;
        b.setDBName(jhr);
        b.OpenDB();
        EXPECT_EQ(subjects(b), c.shown);
        if (const qint32 one = qint32(c.shown.indexOf(QStringLiteral("one"))) + 1; one > 0) {
            b.GetMessageByNum(one);
            EXPECT_EQ(b.Message(), QStringLiteral("text of one\r"));
        }
        EXPECT_EQ(robust::changedFiles(before, robust::snapshot(dir)), QStringList()) << "opening writes nothing";

        fill(b, QStringLiteral("next"));
        ASSERT_EQ(b.WriteMessage(), 0);
        EXPECT_EQ(activeMsgs(jhr), c.activeAfterSave);
        QStringList all = c.shown;
        if (all.isEmpty() && c.msgs.size() == 1)
            all << QStringLiteral("[DEL] gone [DEL]"); // shown once the base counts a message
        EXPECT_EQ(openedSubjects(jhr), all << QStringLiteral("next"));
        EXPECT_TRUE(sui.boxes().isEmpty()) << sui.boxes().value(0).prompt.toStdString();
    }
}

// The message shown under a count of 0 can be deleted, before or after the
// next save; the count never goes below 0 and follows the saves.
TEST(JamStoppedFirstSave, DeleteOfAMessageShownUnderAZeroCount)
{
    for (const bool saveFirst : {false, true}) {
        SCOPED_TRACE(saveFirst);
        Base base;
        base.active = 0;
        base.msgs = {message("one")};
        const QString jhr = build(base, freshDir("zerodel")).jhr;
        ui::ScriptedUi sui;
        jamBase b;
        b.setDBName(jhr);
        b.OpenDB();
        ASSERT_EQ(b.MessageCount(), 1);
        if (saveFirst) {
            fill(b, QStringLiteral("next"));
            ASSERT_EQ(b.WriteMessage(), 0);
            EXPECT_EQ(activeMsgs(jhr), 2);
        }
        b.DeleteMessageByNum(1);
        EXPECT_EQ(activeMsgs(jhr), saveFirst ? 1 : 0);
        EXPECT_EQ(openedSubjects(jhr), saveFirst ? QStringList{QStringLiteral("next")} : QStringList());
        // The next save after the delete.
        jamBase z;
        z.setDBName(jhr);
        z.OpenDB();
        fill(z, QStringLiteral("last"));
        ASSERT_EQ(z.WriteMessage(), 0);
        EXPECT_EQ(activeMsgs(jhr), saveFirst ? 2 : 1);
        EXPECT_EQ(openedSubjects(jhr), saveFirst ? (QStringList{QStringLiteral("next"), QStringLiteral("last")})
                                                 : QStringList{QStringLiteral("last")});
        EXPECT_TRUE(sui.boxes().isEmpty()) << sui.boxes().value(0).prompt.toStdString();
    }
}

// The save over a count of 0 and the delete of a message marked deleted
// before both count the base anew, by one rule: index records that lead to a
// signed header inside the .jhr, not marked deleted. Records of a header that
// is unsigned, lies past the end of the .jhr, or was cleared count for neither.
TEST(JamStoppedFirstSave, SaveAndDeleteCountTheSameLiveHeaders)
{
    const quint32 deleted = 0x80000001;
    for (const bool save : {true, false}) {
        SCOPED_TRACE(save ? "save" : "delete");
        Base base;
        base.active = 0;
        Msg unsigned_ = message("unsigned");
        unsigned_.sig = QByteArray("XAM\0", 4);
        Msg past = message("past");
        past.indexOffset = 0x7FFFFF00u;
        Msg cleared = message("cleared");
        cleared.cleared = true;
        base.msgs = {message("one"), message("gone", deleted), unsigned_, past, cleared, message("two")};
        const QString jhr = build(base, freshDir("livecount")).jhr;
        ui::ScriptedUi sui;
        jamBase b;
        b.setDBName(jhr);
        b.OpenDB();
        const QStringList shown = subjects(b);
        ASSERT_EQ(shown, (QStringList{QStringLiteral("one"), QStringLiteral("[DEL] gone [DEL]"), QStringLiteral("two")}));
        if (save) {
            fill(b, QStringLiteral("next"));
            ASSERT_EQ(b.WriteMessage(), 0);
            EXPECT_EQ(activeMsgs(jhr), 3); // "one", "two" and the new one
        } else {
            b.DeleteMessageByNum(2); // "gone", marked before
            EXPECT_EQ(activeMsgs(jhr), 2);
        }
    }
}
