// Writes into a JAM base by objects made for the one write (a copy's, a
// move's, a reply's in another area): the check of where the old texts end
// is remembered between writes, and whatever changes the base between two
// writes (a .jdt removed or cut, a header edited, a message added by another
// writer) is seen by the next one. A base whose texts are missing or cut
// takes no read mark and no last-read position. A write read back through
// its key alone reads what was written.
#include "test_jam_fixture.h"

#include "ScriptedUi.h"
#include "jamBase.h"

#include <QDir>
#include <QMap>
#include <gtest/gtest.h>

using namespace jamfx;

namespace {

Msg plain(const QByteArray &from)
{
    Msg m;
    m.subs = usual(from, "To", "subj", "2:5020/1.2 0abc1234");
    m.text = "text";
    return m;
}

QString stemOf(const QString &jhr) { return jhr.left(jhr.size() - 3); }

// A base of three plain messages in a fresh folder named after `name`: its .jhr.
QString threeMessages(const char *name)
{
    Base base;
    base.msgs = {plain("a"), plain("b"), plain("c")};
    return build(base, freshDir(name)).jhr;
}

// One message written by an object made for it; its result.
qint32 writeByNewObject(const QString &jhr, const QString &text = QStringLiteral("Привет\r"))
{
    jamBase b;
    b.setDBName(jhr);
    b.setEchoName(QStringLiteral("RU.TEST"));
    b.setFrom(QStringLiteral("Иван"));
    b.setFromAddr(QStringLiteral("2:5020/9.1"));
    b.setrTo(QStringLiteral("All"));
    b.setSubj(QStringLiteral("Тема"));
    b.setMessage(text);
    b.setMessageFlags(0x01000001);
    return b.WriteMessage();
}

// The text length of the base's first header set in place, and the base
// header's count of changes raised, as a writer does.
void setFirstTextLength(const QString &jhr, quint32 length)
{
    QFile f(jhr);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    const QByteArray head = f.read(1024 + 76);
    ASSERT_EQ(head.mid(1024, 4), QByteArray("JAM\0", 4));
    QByteArray bytes;
    u32(bytes, length);
    ASSERT_TRUE(f.seek(1024 + 64));
    ASSERT_EQ(f.write(bytes), 4);
    bytes.clear();
    u32(bytes, at32(head, 8) + 1);
    ASSERT_TRUE(f.seek(8));
    ASSERT_EQ(f.write(bytes), 4);
}

QMap<QString, QByteArray> filesOf(const QString &dir)
{
    QMap<QString, QByteArray> f;
    for (const QString &name : QDir(dir).entryList(QDir::Files))
        f[name] = testsupport::readFile(dir + QLatin1Char('/') + name);
    return f;
}

} // namespace

// Two writes by new objects go in; then the base is changed as a tosser or
// a lost file changes it, and the third write is refused when its text would
// go under an old header, not one byte changing; the write after the damage
// is mended goes in.
TEST(JamTextsKept, WhatChangesBetweenWritesIsSeenByTheNext)
{
    const struct {
        const char *what;
        std::function<void(const QString &jhr)> damage, mend;
    } cases[] = {
        {"the .jdt removed",
         [](const QString &jhr) { ASSERT_TRUE(QFile::rename(stemOf(jhr) + "jdt", stemOf(jhr) + "kept")); },
         [](const QString &jhr) { ASSERT_TRUE(QFile::rename(stemOf(jhr) + "kept", stemOf(jhr) + "jdt")); }},
        {"the .jdt cut in the last text",
         [](const QString &jhr) {
             QFile::copy(stemOf(jhr) + "jdt", stemOf(jhr) + "kept");
             QFile f(stemOf(jhr) + "jdt");
             ASSERT_TRUE(f.resize(f.size() - 3));
         },
         [](const QString &jhr) {
             QFile::remove(stemOf(jhr) + "jdt");
             ASSERT_TRUE(QFile::rename(stemOf(jhr) + "kept", stemOf(jhr) + "jdt"));
         }},
        // The first header's text made to run past the end of the .jdt, in
        // place, as a writer changes a header (its count of changes raised in
        // the base header): the .jhr keeps its size.
        {"a header edited in place",
         [](const QString &jhr) { setFirstTextLength(jhr, quint32(QFileInfo(stemOf(jhr) + "jdt").size() + 100)); },
         [](const QString &jhr) { setFirstTextLength(jhr, 4); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ui::ScriptedUi sui;
        const QString jhr = threeMessages("texts-kept");
        const QString dir = QFileInfo(jhr).path();
        ASSERT_EQ(writeByNewObject(jhr), 0);
        ASSERT_EQ(writeByNewObject(jhr), 0);
        ASSERT_EQ(sui.boxes().size(), 0);
        ASSERT_NO_FATAL_FAILURE(c.damage(jhr));
        const QMap<QString, QByteArray> before = filesOf(dir);
        EXPECT_EQ(writeByNewObject(jhr), -1);
        ASSERT_EQ(sui.boxes().size(), 1);
        EXPECT_TRUE(sui.boxes()[0].prompt.contains(QStringLiteral("damaged base RU.TEST"))) << sui.boxes()[0].prompt.toStdString();
        EXPECT_EQ(filesOf(dir), before);
        ASSERT_NO_FATAL_FAILURE(c.mend(jhr));
        sui.clear();
        EXPECT_EQ(writeByNewObject(jhr, QStringLiteral("После\r")), 0);
        EXPECT_EQ(sui.boxes().size(), 0);
        jamBase back;
        back.setDBName(jhr);
        back.OpenDB();
        ASSERT_EQ(back.MessageCount(), 6);
        back.GetMessageByNum(6);
        EXPECT_EQ(back.Message(), QStringLiteral("После\r"));
        back.GetMessageByNum(5);
        EXPECT_EQ(back.Message(), QStringLiteral("Привет\r"));
    }
}

// A message another writer adds between two of ours (through its own
// object, as a tosser appends) with a text past what we knew: our next write
// goes after it, and a .jdt cut into that text is still seen.
TEST(JamTextsKept, AnotherWritersMessageCountsToo)
{
    ui::ScriptedUi sui;
    Base base;
    base.msgs = {plain("a")};
    const QString dir = freshDir("texts-other");
    const QString jhr = build(base, dir).jhr;
    ASSERT_EQ(writeByNewObject(jhr), 0);
    {
        jamBase other;
        other.setDBName(jhr);
        other.OpenDB();
        other.setFrom(QStringLiteral("Tosser"));
        other.setFromAddr(QStringLiteral("2:5020/1"));
        other.setrTo(QStringLiteral("All"));
        other.setSubj(QStringLiteral("long"));
        other.setMessage(QString(500, QLatin1Char('x')));
        ASSERT_EQ(other.WriteMessage(), 0);
    }
    QFile f(stemOf(jhr) + "jdt");
    ASSERT_TRUE(f.resize(f.size() - 100));
    const QMap<QString, QByteArray> before = filesOf(dir);
    EXPECT_EQ(writeByNewObject(jhr), -1);
    EXPECT_EQ(sui.boxes().size(), 1);
    EXPECT_EQ(filesOf(dir), before);
}

// The key of a written message read back alone: the header and the text at
// position 1; a key the base does not hold finds nothing; the message can be
// deleted through it.
TEST(JamTextsKept, OneMessageReadBackByItsKey)
{
    ui::ScriptedUi sui;
    const QString jhr = threeMessages("read-back");
    jamBase w;
    w.setDBName(jhr);
    w.setFrom(QStringLiteral("Иван"));
    w.setFromAddr(QStringLiteral("2:5020/9.1"));
    w.setrTo(QStringLiteral("Петр"));
    w.setSubj(QStringLiteral("Тема"));
    w.setMessage(QStringLiteral("Строка\r"));
    w.setMessageFlags(0x01000001);
    ASSERT_EQ(w.WriteMessage(), 0);
    const QString key = w.MessageKeyByNum(w.MessageCount());
    ASSERT_FALSE(key.isEmpty());

    jamBase one;
    one.setDBName(jhr);
    one.OpenDBForKey(key);
    EXPECT_EQ(one.MessageCount(), 1);
    ASSERT_EQ(one.PositionOfKey(key), 1);
    one.GetHeadesByNum(1);
    one.GetMessageByNum(1);
    EXPECT_EQ(one.From(), QStringLiteral("Иван"));
    EXPECT_EQ(one.rTo(), QStringLiteral("Петр"));
    EXPECT_EQ(one.StoredSubj(), QStringLiteral("Тема"));
    EXPECT_EQ(one.Message(), QStringLiteral("Строка\r"));

    // A key past the index: the whole table, which does not hold it either.
    jamBase none;
    none.setDBName(jhr);
    none.OpenDBForKey(QString::number(key.toLongLong() + 5));
    EXPECT_EQ(none.MessageCount(), 4);
    EXPECT_EQ(none.PositionOfKey(QString::number(key.toLongLong() + 5)), 0);

    one.DeleteMessageByNum(1);
    EXPECT_EQ(sui.boxes().size(), 0);
    jamBase all;
    all.setDBName(jhr);
    all.OpenDB();
    all.GetHeadesByNum(all.PositionOfKey(key));
    const JamHeaderEntry *gone = all.entry(all.PositionOfKey(key));
    EXPECT_TRUE(!gone || (gone->Attribute & Jam::MsgDeleted));
    EXPECT_EQ(all.MessageCount(), gone ? 4 : 3);
}

// A base whose .jdt is gone or cut: its texts read as unreadable, and its
// read marks and last-read positions are not written, not a byte of its
// files changing; once the .jdt is back, they are.
TEST(JamTextsKept, NoMarkIntoABaseWhoseTextsAreMissing)
{
    for (const qint64 kept : {qint64(-1), qint64(6)}) {
        SCOPED_TRACE(kept);
        ui::ScriptedUi sui;
        const QString jhr = threeMessages("texts-no-marks");
        const QString dir = QFileInfo(jhr).path();
        const QString jdt = stemOf(jhr) + "jdt";
        ASSERT_TRUE(QFile::copy(jdt, stemOf(jhr) + "kept"));
        if (kept < 0)
            ASSERT_TRUE(QFile::remove(jdt));
        else
            ASSERT_TRUE(QFile(jdt).resize(kept));
        const QMap<QString, QByteArray> before = filesOf(dir);
        jamBase b;
        b.setDBName(jhr);
        b.setEchoName(QStringLiteral("RU.TEST"));
        b.OpenDB();
        ASSERT_EQ(b.MessageCount(), 3);
        b.GetMessageByNum(3);
        EXPECT_TRUE(b.TextUnreadable());
        b.GetMessageStatusByNum(3, 1);
        b.GetLastReadMsgNum(3);
        EXPECT_EQ(filesOf(dir), before);
        ASSERT_EQ(sui.boxes().size(), 1);
        if (kept < 0) {
            const QString box = sui.boxes()[0].prompt;
            EXPECT_TRUE(box.contains(QStringLiteral("RU.TEST")) && box.contains(jdt)) << box.toStdString();
            EXPECT_TRUE(box.contains(QStringLiteral("тексты писем этой области показать нельзя"))) << box.toStdString();
            EXPECT_FALSE(box.contains(QStringLiteral("Error #2 "))) << box.toStdString();
        }

        QFile::remove(jdt);
        ASSERT_TRUE(QFile::rename(stemOf(jhr) + "kept", jdt));
        b.GetMessageStatusByNum(3, 1);
        b.GetLastReadMsgNum(3);
        EXPECT_EQ(b.GetMessageStatusByNum(3), 1);
        EXPECT_TRUE(QFileInfo::exists(stemOf(jhr) + "jlr"));
    }
}

// A healthy base of another kind opened by the JAM class (a Squish .sqd): its
// box says it is no JAM base, never that it is damaged; a .jhr without the
// signature is still called damaged.
TEST(JamTextsKept, AnotherKindsBaseIsNotCalledDamaged)
{
    const QString dir = freshDir("other-kind");
    ASSERT_TRUE(QDir().mkpath(dir));
    const struct {
        const char *name, *said, *notSaid;
    } cases[] = {
        {"n5020local.sqd", "not a JAM base", "damaged"},
        {"area.jhr", "damaged base", "not a JAM base"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ui::ScriptedUi sui;
        const QString path = dir + QLatin1Char('/') + QLatin1String(c.name);
        ASSERT_TRUE(testsupport::writeFile(path, QByteArray("SD") + QByteArray(254, '\0')));
        jamBase b;
        b.setDBName(path);
        b.OpenDB();
        EXPECT_EQ(b.MessageCount(), 0);
        ASSERT_EQ(sui.boxes().size(), 1);
        const QString box = sui.boxes()[0].prompt;
        EXPECT_TRUE(box.contains(QLatin1String(c.said))) << box.toStdString();
        EXPECT_FALSE(box.contains(QLatin1String(c.notSaid))) << box.toStdString();
    }
}

// A write by a new object right after the area was opened (its headers read
// whole then): into a healthy area, a read mark between or not, the text goes
// after the last old one; into one whose .jdt is missing or cut, before or
// after the opening, or whose header was changed since, nothing is written.
// The texts may end under any header, not only the last.
TEST(JamTextsKept, AWriteAfterAnOpeningKnowsWhereTheTextsEnd)
{
    const auto cut = [](const QString &jhr, qint64 by) {
        QFile f(stemOf(jhr) + "jdt");
        ASSERT_TRUE(f.resize(f.size() - by));
    };
    // The first text made to end past the others: the .jdt grown by bytes no
    // later header holds, the first header's text running to its end.
    const auto firstTextLast = [](const QString &jhr) {
        QFile f(stemOf(jhr) + "jdt");
        ASSERT_TRUE(f.open(QIODevice::Append));
        ASSERT_EQ(f.write(QByteArray(50, 'z')), 50);
        f.close();
        setFirstTextLength(jhr, quint32(f.size()));
    };
    const std::function<void(const QString &)> none = [](const QString &) {};
    const struct {
        const char *what;
        std::function<void(const QString &jhr)> before;
        bool markRead;
        std::function<void(const QString &jhr)> after;
        bool refused;
    } cases[] = {
        {"healthy", none, false, none, false},
        {"healthy, a message marked read", none, true, none, false},
        {"healthy, the first text ending last", firstTextLast, true, none, false},
        {"the .jdt cut before the opening", [&](const QString &jhr) { cut(jhr, 3); }, false, none, true},
        {"the .jdt cut after the opening", none, true, [&](const QString &jhr) { cut(jhr, 3); }, true},
        {"the .jdt removed after the opening", none, false,
         [](const QString &jhr) { ASSERT_TRUE(QFile::remove(stemOf(jhr) + "jdt")); }, true},
        {"the first text ending last, the .jdt cut in it", [&](const QString &jhr) { firstTextLast(jhr), cut(jhr, 3); },
         false, none, true},
        {"a header edited in place after a read mark",
         none, true, [](const QString &jhr) { setFirstTextLength(jhr, quint32(QFileInfo(stemOf(jhr) + "jdt").size() + 100)); },
         true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ui::ScriptedUi sui;
        const QString jhr = threeMessages("texts-opened");
        const QString dir = QFileInfo(jhr).path();
        ASSERT_NO_FATAL_FAILURE(c.before(jhr));
        const qint64 oldEnd = QFileInfo(stemOf(jhr) + "jdt").size();
        {
            jamBase reader;
            reader.setDBName(jhr);
            reader.OpenDB();
            ASSERT_EQ(reader.MessageCount(), 3);
            if (c.markRead)
                reader.GetMessageStatusByNum(2, 1);
        }
        ASSERT_NO_FATAL_FAILURE(c.after(jhr));
        sui.clear();
        const QMap<QString, QByteArray> before = filesOf(dir);
        if (c.refused) {
            EXPECT_EQ(writeByNewObject(jhr), -1);
            ASSERT_EQ(sui.boxes().size(), 1);
            EXPECT_TRUE(sui.boxes()[0].prompt.contains(QStringLiteral("damaged base RU.TEST"))) << sui.boxes()[0].prompt.toStdString();
            EXPECT_EQ(filesOf(dir), before);
            continue;
        }
        EXPECT_EQ(writeByNewObject(jhr), 0);
        EXPECT_EQ(sui.boxes().size(), 0);
        jamBase back;
        back.setDBName(jhr);
        back.OpenDB();
        ASSERT_EQ(back.MessageCount(), 4);
        ASSERT_NE(back.entry(4), nullptr);
        EXPECT_EQ(qint64(back.entry(4)->Offset), oldEnd);
        back.GetMessageByNum(4);
        EXPECT_EQ(back.Message(), QStringLiteral("Привет\r"));
        back.GetMessageByNum(3);
        EXPECT_EQ(back.Message(), QStringLiteral("text"));
        EXPECT_EQ(back.GetMessageStatusByNum(2), c.markRead ? 1 : 0);
    }
}
