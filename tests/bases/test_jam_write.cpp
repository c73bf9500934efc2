#include "test_jam_fixture.h"

#include "BaseBusy.h"
#include "BaseLock.h"
#include "LockHolder.h"
#include "CodePage.h"
#include "JamRecords.h"
#include "MessageDump.h"
#include "Mod_UnixTime.h"
#include "ScriptedUi.h"
#include "Ui.h"
#include "clsCRC32.h"
#include "jamBase.h"
#include "modCommon.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QMap>
#include <QScopeGuard>
#include <QSet>
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace jamfx;

namespace {

Msg plain(const QByteArray &from, const QByteArray &msgid = "2:5020/1.2 0abc1234")
{
    Msg m;
    m.subs = usual(from, "To", "subj", msgid);
    m.text = "text";
    return m;
}

void fillMessage(jamBase &b)
{
    b.setFrom(QStringLiteral("Иван"));
    b.setFromAddr(QStringLiteral("2:5020/9.1"));
    b.setrTo(QStringLiteral("Petr Ivanov"));
    b.setrToAddr(QString());
    b.setSubj(QStringLiteral("Тема"));
    b.setMessage(QStringLiteral("Привет\rline 2\r"));
    b.setMessageFlags(0x01000001);
    b.setReplayTo(0);
}

QString stemOf(const QString &jhr) { return jhr.left(jhr.size() - 3); }

// The subfields of a header at `off` in the .jhr bytes.
QList<JamSubfield> subsAt(const QByteArray &jhr, quint32 off)
{
    const quint32 len = at32(jhr, off + 8);
    return JamReadSubfields(QByteArrayView(jhr).sliced(off + 76, len));
}

// $VLR_DATA (where the MSGID serials are kept) pointed at `dir` while it lives.
struct DataFolder {
    explicit DataFolder(const QString &dir) : old(qgetenv("VLR_DATA")) { qputenv("VLR_DATA", QFile::encodeName(dir)); }
    ~DataFolder() { qputenv("VLR_DATA", old); }
    QByteArray old;
};

struct FixedClock {
    explicit FixedClock(const QDateTime &t) { Mod_UnixTime::setClockForTesting(t); }
    ~FixedClock() { Mod_UnixTime::setClockForTesting(QDateTime()); }
};

} // namespace

// A message written into a base that holds only a base header, checked byte by
// byte against the JAM layout.
TEST(JamWrite, NewMessageBytes)
{
    ui::ScriptedUi sui;
    ui::setAppTitle(QStringLiteral("Vellora 1.0 build 5"));
    // A data folder of its own: no serial that writes of other tests (or of
    // this one, repeated) took, so the MSGID serial is the clock's own.
    const QString dir = freshDir("bytes");
    const DataFolder data(dir + QStringLiteral("-data"));
    FixedClock clock(QDateTime(QDate(2037, 5, 6), QTime(7, 8, 9)));
    QDir().mkpath(dir);
    const QString jhr = dir + QStringLiteral("/ru.test.jhr");
    jamBase b;
    b.CreateDefaultBase(jhr);
    b.setDBName(jhr);
    fillMessage(b);
    ASSERT_EQ(b.WriteMessage(), 0);
    EXPECT_TRUE(sui.boxes().isEmpty());

    const QByteArray h = testsupport::readFile(jhr);
    const QByteArray x = testsupport::readFile(stemOf(jhr) + "jdx");
    const QByteArray t = testsupport::readFile(stemOf(jhr) + "jdt");
    // Base header: one active message, one modification, numbering from 1.
    EXPECT_EQ(h.left(4), QByteArray("JAM\0", 4));
    EXPECT_EQ(at32(h, 8), 1u);
    EXPECT_EQ(at32(h, 12), 1u);
    EXPECT_EQ(at32(h, 20), 1u);
    // Text: OEM bytes followed by two CRs.
    EXPECT_EQ(t, CodePage::toCp866(QStringLiteral("Привет\rline 2\r")) + "\r\r");
    // Index: CRC of the lower-cased addressee as stored, header at 1024.
    ASSERT_EQ(x.size(), 8);
    EXPECT_EQ(at32(x, 0), refJamCrc("petr ivanov"));
    EXPECT_EQ(at32(x, 0), 0x12AA70ACu); // computed outside: zlib.crc32(b"petr ivanov") ^ 0xFFFFFFFF
    EXPECT_EQ(at32(x, 4), 1024u);
    // Header fields.
    const qint64 now = Mod_UnixTime::SecondsSince1970();
    const QByteArray msgid = "2:5020/9.1 " + QByteArray::number(quint32(clsCRC32().GetStringCRC32(QStringLiteral("2:5020/9.1") + QString::number(now))), 16);
    EXPECT_EQ(h.mid(1024, 4), QByteArray("JAM\0", 4));
    EXPECT_EQ(qFromLittleEndian<quint16>(h.constData() + 1028), 1); // Revision
    const QList<JamSubfield> subs = subsAt(h, 1024);
    qsizetype sublen = 0;
    for (const JamSubfield &s : subs)
        sublen += 8 + s.Data.size();
    EXPECT_EQ(at32(h, 1024 + 8), quint32(sublen));
    EXPECT_EQ(h.size(), 1024 + 76 + sublen);
    const struct { int off; quint32 v; const char *name; } fields[] = {
        {16, refJamCrc(msgid), "MSGIDcrc"}, {20, 0xFFFFFFFF, "REPLYcrc"},
        {24, 0, "ReplyTo"}, {28, 0, "Reply1st"}, {32, 0, "ReplyNext"}, {36, quint32(now), "DateWritten"},
        {48, 1, "MessageNumber"}, {52, 0x01000001, "Attribute"}, {56, 0, "Attribute2"}, {60, 0, "Offset"},
        {64, quint32(CodePage::toCp866(QStringLiteral("Привет\rline 2\r")).size()), "TxtLen"},
    };
    for (const auto &f : fields)
        EXPECT_EQ(at32(h, 1024 + f.off), f.v) << f.name;
    const std::vector<std::pair<quint16, QByteArray>> want = {
        {2, CodePage::toCp866(QStringLiteral("Иван"))}, {0, "2:5020/9.1"}, {3, "Petr Ivanov"}, {1, ""},
        {6, CodePage::toCp866(QStringLiteral("Тема"))}, {4, msgid}, {7, "Vellora 1.0 build 5 betta5"},
        {2000, "CHRS: CP866 2"},
    };
    ASSERT_EQ(subs.size(), qsizetype(want.size())); // no REPLY for a new message
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(subs[qsizetype(i)].LoID, want[i].first) << i;
        EXPECT_EQ(subs[qsizetype(i)].Data, want[i].second) << i;
    }
    EXPECT_EQ(testsupport::readFile(dir + QStringLiteral("/echomail.jam")), dir.toLocal8Bit() + "/ru.test 1\r\n");
    // The first message leaves the user's last-read unset; reading it made the
    // missing last-read file, empty.
    EXPECT_TRUE(QFileInfo(stemOf(jhr) + "jlr").isFile());
    EXPECT_EQ(testsupport::readFile(stemOf(jhr) + "jlr"), QByteArray());

    // The object's table holds the new message; a fresh opening reads the same.
    ASSERT_EQ(b.MessageCount(), 1);
    jamBase r;
    r.setDBName(jhr);
    r.OpenDB();
    ASSERT_EQ(r.MessageCount(), 1);
    for (jamBase *o : {&b, &r}) {
        o->GetHeadesByNum(1);
        o->GetMessageByNum(1);
        EXPECT_EQ(o->From(), QStringLiteral("Иван"));
        EXPECT_EQ(o->rTo(), QStringLiteral("Petr Ivanov"));
        EXPECT_EQ(o->Subj(), QStringLiteral("Тема"));
        EXPECT_EQ(o->FromAddr(), QStringLiteral("2:5020/9.1"));
        EXPECT_EQ(o->Message(), QStringLiteral("Привет\rline 2\r"));
        EXPECT_EQ(o->GetMessageKlugeByNum(1), QStringLiteral("@MSGID: ") + QString::fromLatin1(msgid) + QStringLiteral("\r\n@CHRS: CP866 2\r\n"));
    }
}

TEST(JamWrite, NumbersFollowTheIndexAndBaseMsgNum)
{
    const struct {
        const char *what;
        qint32 baseNum;
        int live, clearedTail;
        bool opened;
        quint32 slot;
    } cases[] = {
        {"append", 1, 3, 0, true, 3},
        {"BaseMsgNum 100", 100, 3, 0, true, 3},
        {"cleared records end the index", 1, 10, 2, true, 10},
        {"never opened object, BaseMsgNum 500", 500, 10, 0, false, 10},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ui::ScriptedUi sui;
        Base base;
        base.baseMsgNum = c.baseNum;
        for (int i = 0; i < c.live; ++i)
            base.msgs.push_back(plain("m"));
        for (int i = 0; i < c.clearedTail; ++i) {
            Msg m;
            m.cleared = true;
            base.msgs.push_back(m);
        }
        const QString dir = freshDir("num");
        const QString jhr = build(base, dir).jhr;
        const QByteArray xBefore = testsupport::readFile(stemOf(jhr) + "jdx");
        jamBase b;
        b.setDBName(jhr);
        if (c.opened)
            b.OpenDB();
        fillMessage(b);
        ASSERT_EQ(b.WriteMessage(), 0);
        const QByteArray h = testsupport::readFile(jhr);
        const QByteArray x = testsupport::readFile(stemOf(jhr) + "jdx");
        const quint32 off = at32(x, c.slot * 8 + 4);
        const quint32 number = quint32(c.baseNum) + c.slot;
        EXPECT_EQ(at32(h, off + 48), number);
        EXPECT_EQ(x.left(c.slot * 8), xBefore.left(c.slot * 8)); // no other record changes
        EXPECT_EQ(testsupport::readFile(dir + QStringLiteral("/echomail.jam")),
                  (dir + QStringLiteral("/area ") + QString::number(number) + QStringLiteral("\r\n")).toLocal8Bit());
        EXPECT_EQ(b.MessageCount(), c.opened ? c.live + 1 : 1);
        EXPECT_EQ(at32(h, 12), quint32(c.live + 1));
    }
}

// Links are made on the headers that the message numbers name, also when
// BaseMsgNum is not 1 and a cleared record stands before them.
TEST(JamWrite, ReplyLinks)
{
    ui::ScriptedUi sui;
    Base base;
    base.baseMsgNum = 50;
    Msg gap;
    gap.cleared = true;
    base.msgs = {plain("root", "1:1/1 aaaa"), gap, plain("other", "1:1/2 bbbb")};
    const Built built = build(base, freshDir("reply"));
    jamBase b;
    b.setDBName(built.jhr);
    b.OpenDB();
    ASSERT_EQ(b.MessageCount(), 2);

    for (int i = 0; i < 3; ++i) {
        fillMessage(b);
        b.setrToAddr(i == 0 ? QStringLiteral("1:1/1") : QString());
        b.setReplayTo(1);
        ASSERT_EQ(b.WriteMessage(), 0) << i;
    }
    const QByteArray h = testsupport::readFile(built.jhr);
    const QByteArray x = testsupport::readFile(stemOf(built.jhr) + "jdx");
    ASSERT_EQ(x.size(), 6 * 8);
    const quint32 r1 = at32(x, 3 * 8 + 4), r2 = at32(x, 4 * 8 + 4), r3 = at32(x, 5 * 8 + 4);
    EXPECT_EQ(at32(h, built.headerOffsets[0] + 28), 53u); // root.Reply1st = first reply's number
    EXPECT_EQ(at32(h, r1 + 32), 54u);                      // r1.ReplyNext
    EXPECT_EQ(at32(h, r2 + 32), 55u);                      // r2.ReplyNext
    EXPECT_EQ(at32(h, r3 + 32), 0u);
    for (quint32 off : {r1, r2, r3}) {
        EXPECT_EQ(at32(h, off + 24), 50u); // ReplyTo = root's number
        // REPLY, with the parent's MSGID, goes only with a reply that names the address replied to.
        const QList<JamSubfield> subs = subsAt(h, off);
        if (off == r1) {
            ASSERT_EQ(subs.last().LoID, Jam::ReplyId);
            EXPECT_EQ(subs.last().Data, QByteArray("1:1/1 aaaa"));
            EXPECT_EQ(at32(h, off + 20), refJamCrc("1:1/1 aaaa"));
        } else {
            EXPECT_NE(subs.last().LoID, Jam::ReplyId);
            EXPECT_EQ(at32(h, off + 20), 0xFFFFFFFFu);
        }
    }
    EXPECT_EQ(at32(h, built.headerOffsets[2] + 32), 0u); // the other message is untouched

    jamBase r;
    r.setDBName(built.jhr);
    r.OpenDB();
    ASSERT_EQ(r.MessageCount(), 5);
    r.GetHeadesByNumForTree(1);
    EXPECT_EQ(r.ReplayFirst(), 3);
    r.GetHeadesByNumForTree(3);
    EXPECT_EQ(r.ReplayTo(), 1);
    EXPECT_EQ(r.ReplayNext(), 4);
    // The writing object's table already shows the links.
    b.GetHeadesByNumForTree(1);
    EXPECT_EQ(b.ReplayFirst(), 3);
    b.GetHeadesByNumForTree(4);
    EXPECT_EQ(b.ReplayNext(), 5);
    EXPECT_TRUE(sui.boxes().isEmpty());
}

// A reply written by an object that read the base before another object or
// program changed it: the parent deleted since, or its header rewritten at the
// end of the .jhr. The reply goes in either way; it is linked to the parent's
// live header, found by its number, and never into the stale copy.
TEST(JamWrite, ReplyAfterTheParentChangedElsewhere)
{
    const struct {
        const char *what;
        bool deleted; // else rewritten
    } cases[] = {{"the parent deleted by another object", true}, {"the parent's header rewritten at the end", false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ui::ScriptedUi sui;
        Base base;
        base.baseMsgNum = 10;
        base.msgs = {plain("root", "1:1/1 aaaa"), plain("other", "1:1/2 bbbb")};
        const Built built = build(base, freshDir(QStringLiteral("reply-changed")));
        const QString jdx = stemOf(built.jhr) + "jdx";
        jamBase b;
        b.setDBName(built.jhr);
        b.OpenDB();
        ASSERT_EQ(b.MessageCount(), 2);

        quint32 moved = 0;
        if (c.deleted) {
            jamBase other;
            other.setDBName(built.jhr);
            other.OpenDB();
            other.DeleteMessageByNum(1);
        } else {
            QByteArray h = testsupport::readFile(built.jhr);
            const quint32 off = built.headerOffsets[0];
            moved = quint32(h.size());
            h.append(h.mid(off, 76 + at32(h, off + 8)));
            QByteArray x = testsupport::readFile(jdx);
            qToLittleEndian(moved, x.data() + 4);
            ASSERT_TRUE(testsupport::writeFile(built.jhr, h));
            ASSERT_TRUE(testsupport::writeFile(jdx, x));
        }
        const QByteArray staleHeader = testsupport::readFile(built.jhr).mid(built.headerOffsets[0], 76);

        fillMessage(b);
        b.setrToAddr(QStringLiteral("1:1/1"));
        b.setReplayTo(1);
        ASSERT_EQ(b.WriteMessage(), 0);
        EXPECT_TRUE(sui.boxes().isEmpty()) << sui.boxes()[0].prompt.toStdString();

        const QByteArray h = testsupport::readFile(built.jhr);
        const QByteArray x = testsupport::readFile(jdx);
        ASSERT_EQ(x.size(), 3 * 8);
        const quint32 reply = at32(x, 2 * 8 + 4);
        ASSERT_EQ(subsAt(h, reply).last().LoID, Jam::ReplyId);
        EXPECT_EQ(subsAt(h, reply).last().Data, QByteArray("1:1/1 aaaa"));
        if (!c.deleted)
            EXPECT_EQ(h.mid(built.headerOffsets[0], 76), staleHeader); // the old copy is left alone
        EXPECT_EQ(at32(h, reply + 24), c.deleted ? 0u : 10u);           // ReplyTo
        if (!c.deleted)
            EXPECT_EQ(at32(h, moved + 28), 12u); // the live header's Reply1st
    }
}

TEST(JamWrite, ReplyChainThatLoopsEnds)
{
    ui::ScriptedUi sui;
    Base base;
    Msg root = plain("root"), a = plain("a"), c = plain("c");
    root.reply1st = 2;
    a.replyNext = 3;
    c.replyNext = 2; // back to a
    base.msgs = {root, a, c};
    const QString jhr = build(base, freshDir("loop")).jhr;
    jamBase b;
    b.setDBName(jhr);
    b.OpenDB();
    fillMessage(b);
    b.setReplayTo(1);
    EXPECT_EQ(b.WriteMessage(), 0);
    EXPECT_EQ(b.MessageCount(), 4);
}

TEST(JamWrite, SerialsDifferWithinOneSecond)
{
    ui::ScriptedUi sui;
    FixedClock clock(QDateTime(QDate(2024, 1, 1), QTime(0, 0)));
    const QString jhr = build(Base{}, freshDir("serial")).jhr;
    jamBase b;
    b.setDBName(jhr);
    QSet<QByteArray> ids;
    for (int i = 0; i < 3; ++i) {
        fillMessage(b);
        ASSERT_EQ(b.WriteMessage(), 0);
        ids.insert(b.subfields(b.MessageCount())[5].Data);
    }
    EXPECT_EQ(ids.size(), 3);
}

TEST(JamWrite, RefusalsTouchNothing)
{
    const struct {
        const char *what;
        std::function<void(jamBase &)> set;
        std::deque<int> answers;
        QString box;
        qint32 result;
    } cases[] = {
        {"no sender address", [](jamBase &b) { b.setFromAddr(QString()); b.setFrom(QString()); }, {}, QStringLiteral("Адрес  отправителя не должен быть пустыми!"), -1},
        {"no sender", [](jamBase &b) { b.setFrom(QString()); }, {}, QStringLiteral("Имя отправителя не должно быть пустым!"), -1},
        {"no addressee, No", [](jamBase &b) { b.setrTo(QString()); }, {ui::vbNo}, QStringLiteral("Имя получателя не должно быть пустым! Продолжить?"), -1},
        {"reply position outside the table", [](jamBase &b) { b.setReplayTo(5); }, {}, QString(), -1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ui::ScriptedUi sui;
        sui.msgBoxAnswers = c.answers;
        Base base;
        base.msgs = {plain("a"), plain("b"), plain("c")};
        const QString dir = freshDir("refuse");
        const QString jhr = build(base, dir).jhr;
        const QByteArray h = testsupport::readFile(jhr), t = testsupport::readFile(stemOf(jhr) + "jdt");
        jamBase b;
        b.setDBName(jhr);
        b.OpenDB();
        fillMessage(b);
        c.set(b);
        EXPECT_EQ(b.WriteMessage(), c.result);
        ASSERT_EQ(sui.boxes().size(), 1);
        if (!c.box.isEmpty()) {
            EXPECT_EQ(sui.boxes()[0].prompt, c.box);
        }
        EXPECT_EQ(testsupport::readFile(jhr), h);
        EXPECT_EQ(testsupport::readFile(stemOf(jhr) + "jdt"), t);
        EXPECT_FALSE(QFileInfo::exists(dir + QStringLiteral("/echomail.jam")));
        EXPECT_EQ(b.MessageCount(), 3);
    }
}

TEST(JamWrite, AddresseeAllAfterYes)
{
    ui::ScriptedUi sui;
    sui.msgBoxAnswers = {ui::vbYes};
    const QString jhr = build(Base{}, freshDir("all")).jhr;
    jamBase b;
    b.setDBName(jhr);
    fillMessage(b);
    b.setrTo(QString());
    ASSERT_EQ(b.WriteMessage(), 0);
    EXPECT_EQ(b.rTo(), QStringLiteral("All"));
    EXPECT_EQ(at32(testsupport::readFile(stemOf(jhr) + "jdx"), 0), refJamCrc("all"));
}

TEST(JamWrite, MissingFolder)
{
    ui::ScriptedUi sui;
    ui::setAppTitle(QStringLiteral("Vellora"));
    jamBase b;
    b.setDBName(freshDir("nowhere") + QStringLiteral("/sub/area.jhr"));
    fillMessage(b);
    EXPECT_EQ(b.WriteMessage(), -1);
    ASSERT_EQ(sui.boxes().size(), 1);
    EXPECT_EQ(sui.boxes()[0].prompt, QStringLiteral("Ошибка!\r\nПуть к JAM области не найден!"));
    EXPECT_EQ(sui.boxes()[0].title, QStringLiteral("Vellora - jamBase::WriteMessage"));
    EXPECT_EQ(sui.boxes()[0].icon(), ui::vbCritical);
}

TEST(JamWrite, Delete)
{
    ui::ScriptedUi sui;
    Base base;
    base.highWater = 77;
    Msg gap;
    gap.cleared = true;
    base.msgs = {plain("a"), gap, plain("b"), plain("c")};
    const Built built = build(base, freshDir("delete"));
    jamBase b;
    b.setDBName(built.jhr);
    b.OpenDB();
    ASSERT_EQ(b.MessageCount(), 3);
    b.DeleteMessageByNum(2); // position 2 is index record 2
    b.DeleteMessageByNum(2);
    EXPECT_TRUE(sui.boxes().isEmpty());
    const QByteArray h = testsupport::readFile(built.jhr);
    const QByteArray x = testsupport::readFile(stemOf(built.jhr) + "jdx");
    EXPECT_EQ(at32(h, 12), 2u);  // counted down once
    EXPECT_EQ(at32(h, 8), 9u);   // ModCounter 7 + 2
    EXPECT_EQ(at32(h, 24), 77u); // reserved area untouched
    EXPECT_EQ(at32(h, built.headerOffsets[2] + 52) & 0x80000000u, 0x80000000u);
    EXPECT_EQ(at32(x, 2 * 8), 0xFFFFFFFFu);
    EXPECT_EQ(at32(x, 2 * 8 + 4), 0xFFFFFFFFu);
    EXPECT_EQ(at32(x, 0 * 8 + 4), built.headerOffsets[0]);
    EXPECT_EQ(at32(x, 3 * 8 + 4), built.headerOffsets[3]);
    EXPECT_EQ(b.MessageCount(), 3);
    b.GetHeadesByNum(2);
    EXPECT_EQ(quint32(b.MessageFlags()) & 0x80000000u, 0x80000000u);

    b.DeleteMessageByNum(9); // outside the table: reported, nothing written
    EXPECT_EQ(sui.boxes().size(), 1);
    EXPECT_EQ(testsupport::readFile(built.jhr), h);
}

// A message keeps its key (its number: BaseMsgNum plus its .jdx record) in
// every object of the base: one that read the base before a delete, one that
// read it after (where later positions closed up), and after a write.
TEST(JamWrite, KeysNameTheSameMessageAcrossObjects)
{
    ui::ScriptedUi sui;
    Base base;
    base.baseMsgNum = 100;
    Msg gap;
    gap.cleared = true;
    base.msgs = {plain("a"), gap, plain("b"), plain("c"), plain("d")};
    const Built built = build(base, freshDir("keys"));
    jamBase before;
    before.setDBName(built.jhr);
    before.OpenDB();
    ASSERT_EQ(before.MessageCount(), 4);
    const QStringList keys = {before.MessageKeyByNum(1), before.MessageKeyByNum(2), before.MessageKeyByNum(3),
                              before.MessageKeyByNum(4)};
    EXPECT_EQ(keys, (QStringList{"100", "102", "103", "104"}));
    before.DeleteMessageByNum(2); // "b", number 102
    jamBase after;
    after.setDBName(built.jhr);
    after.OpenDB();
    ASSERT_EQ(after.MessageCount(), 3);
    const struct { const char *key; qint32 before, after; const char *from; } cases[] = {
        {"100", 1, 1, "a"}, {"102", 2, 0, "b"}, {"103", 3, 2, "c"}, {"104", 4, 3, "d"},
        {"101", 0, 0, ""},  {"99", 0, 0, ""},   {"105", 0, 0, ""},  {"", 0, 0, ""}, {"x", 0, 0, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(before.PositionOfKey(QLatin1String(c.key)), c.before);
        EXPECT_EQ(after.PositionOfKey(QLatin1String(c.key)), c.after);
        if (c.after > 0) {
            EXPECT_EQ(after.MessageKeyByNum(c.after), QLatin1String(c.key));
            after.GetHeadesByNum(c.after);
            EXPECT_EQ(after.From(), QLatin1String(c.from));
        }
    }
    EXPECT_EQ(after.MessageKeyByNum(0), QString());
    EXPECT_EQ(after.MessageKeyByNum(4), QString());
    fillMessage(after);
    ASSERT_EQ(after.WriteMessage(), 0);
    EXPECT_EQ(after.MessageKeyByNum(4), QStringLiteral("105"));
    EXPECT_EQ(after.PositionOfKey(QStringLiteral("105")), 4);
    EXPECT_EQ(after.PositionOfKey(QStringLiteral("104")), 3);
    EXPECT_TRUE(sui.boxes().isEmpty());
}

// What the object is asked at a yield of its own OpenDB (the windows' rows
// read, a delete typed, a save, the area opened again or another opened):
// the table read before answers, a delete there deletes its message and no
// other, and OpenDB ends with the base as it is after it, under the name
// the object has then.
TEST(JamWrite, AskedAtAYieldOfItsOwnOpening)
{
    struct YieldHookGuard {
        ~YieldHookGuard() { jamBase::setYieldHook([] { QCoreApplication::processEvents(); }); }
    } guard;
    enum class Act { Delete, Write, OpenAgain, OpenAnother };
    const struct {
        const char *what;
        Act act;
        int atYield;
        QStringList keys;  // of the table after OpenDB
        const char *first; // sender of position 1 then
    } cases[] = {
        {"delete, between the reads", Act::Delete, 1, {"1", "3"}, "a"},
        {"delete, after them", Act::Delete, 2, {"1", "3"}, "a"},
        {"write, between the reads", Act::Write, 1, {"1", "2", "3", "4"}, "a"},
        {"write, after them", Act::Write, 2, {"1", "2", "3", "4"}, "a"},
        {"opened again", Act::OpenAgain, 1, {"1", "2", "3"}, "a"},
        {"another base opened", Act::OpenAnother, 2, {"1", "2"}, "x"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ui::ScriptedUi sui;
        const QString dir = freshDir("own-yield");
        const DataFolder data(dir + QStringLiteral("-data"));
        Base base, other;
        base.msgs = {plain("a"), plain("b"), plain("c")};
        other.msgs = {plain("x"), plain("y")};
        const QString jhr = build(base, dir).jhr;
        const QString otherJhr = build(other, dir, QStringLiteral("other")).jhr;
        jamBase b;
        b.setDBName(jhr);
        b.OpenDB();
        ASSERT_EQ(b.MessageCount(), 3);
        int calls = 0;
        jamBase::setYieldHook([&] {
            if (++calls != c.atYield)
                return;
            EXPECT_EQ(b.MessageCount(), 3);
            b.GetHeadesByNum(2);
            EXPECT_EQ(b.From(), QStringLiteral("b"));
            switch (c.act) {
            case Act::Delete:
                b.DeleteMessageByNum(2);
                break;
            case Act::Write:
                fillMessage(b);
                EXPECT_EQ(b.WriteMessage(), 0);
                EXPECT_EQ(b.MessageKeyByNum(4), QStringLiteral("4"));
                break;
            case Act::OpenAgain:
                b.OpenDB();
                EXPECT_EQ(b.MessageCount(), 3);
                break;
            case Act::OpenAnother:
                // Never the first base's table under the other's name.
                b.setDBName(otherJhr);
                b.OpenDB();
                EXPECT_EQ(b.MessageCount(), 0);
                break;
            }
        });
        b.OpenDB();
        jamBase::setYieldHook([] {});
        EXPECT_GE(calls, c.atYield);
        EXPECT_TRUE(sui.boxes().isEmpty());
        const auto keysOf = [](jamBase &base) {
            QStringList keys;
            for (qint32 p = 1; p <= base.MessageCount(); ++p)
                keys << base.MessageKeyByNum(p);
            return keys;
        };
        EXPECT_EQ(keysOf(b), c.keys);
        b.GetHeadesByNum(1);
        EXPECT_EQ(b.From(), QLatin1String(c.first));
        // The table is the base as stored.
        jamBase fresh;
        fresh.setDBName(b.DBName());
        fresh.OpenDB();
        EXPECT_EQ(keysOf(fresh), c.keys);
    }
}

// Another process holding the JAM lock makes a write wait, or fail cleanly
// when the lock is not given back in time.
TEST(JamWrite, SecondWriterHoldsTheLock)
{
    const struct { const char *what; int holdMs; int attempts; qint32 result; } cases[] = {
        {"lock held throughout: the write fails cleanly", 3000, 3, -1},
        {"lock given back: the write waits and succeeds", 300, 100, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ui::ScriptedUi sui;
        Base base;
        base.msgs = {plain("a")};
        const QString dir = freshDir("lock");
        const QString jhr = build(base, dir).jhr;
        const QByteArray h = testsupport::readFile(jhr), x = testsupport::readFile(stemOf(jhr) + "jdx"),
                         t = testsupport::readFile(stemOf(jhr) + "jdt");
        int ready[2];
        int done[2];
        ASSERT_EQ(pipe(ready), 0);
        ASSERT_EQ(pipe(done), 0);
        const QByteArray path = jhr.toLocal8Bit();
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // A tosser: classic record lock on the first byte of the .jhr.
            const int fd = ::open(path.constData(), O_RDWR);
            struct flock fl {};
            fl.l_type = F_WRLCK;
            fl.l_whence = SEEK_SET;
            fl.l_len = 1;
            const char ok = (fd >= 0 && fcntl(fd, F_SETLK, &fl) == 0) ? 'y' : 'n';
            (void)!write(ready[1], &ok, 1);
            // Hold until told to go, or for the given time.
            struct timeval tv {c.holdMs / 1000, (c.holdMs % 1000) * 1000};
            fd_set set;
            FD_ZERO(&set);
            FD_SET(done[0], &set);
            select(done[0] + 1, &set, nullptr, nullptr, &tv);
            _exit(0);
        }
        char ok = 0;
        ASSERT_EQ(read(ready[0], &ok, 1), 1);
        ASSERT_EQ(ok, 'y');
        BaseLock::setRetry(c.attempts, std::chrono::milliseconds(50));
        jamBase b;
        b.setDBName(jhr);
        b.OpenDB();
        fillMessage(b);
        EXPECT_EQ(b.WriteMessage(), c.result);
        const char go = 'g';
        (void)!write(done[1], &go, 1);
        int status = 0;
        waitpid(child, &status, 0);
        for (int fd : {ready[0], ready[1], done[0], done[1]})
            ::close(fd);
        BaseLock::setRetry(50, std::chrono::milliseconds(100));
        if (c.result == -1) {
            ASSERT_EQ(sui.boxes().size(), 1);
            EXPECT_EQ(testsupport::readFile(jhr), h);
            EXPECT_EQ(testsupport::readFile(stemOf(jhr) + "jdx"), x);
            EXPECT_EQ(testsupport::readFile(stemOf(jhr) + "jdt"), t);
            EXPECT_FALSE(QFileInfo::exists(dir + QStringLiteral("/echomail.jam")));
        } else {
            EXPECT_TRUE(sui.boxes().isEmpty());
            EXPECT_EQ(at32(testsupport::readFile(jhr), 12), 2u);
        }
    }
}

// Another program (a tosser's classic record lock) holds the base: the read
// mark and the last-read position are not written, each after a single try
// (no pause). The area is told of once while the lock lasts, inside a user
// command or outside one. Once the lock is given back both are written; held
// again, the area is told of again.
TEST(JamWrite, MarksUnderAnotherProgramsLock)
{
    ui::ScriptedUi sui;
    const auto prompts = [&sui] {
        QStringList p;
        for (const ui::ShownBox &b : sui.boxes())
            p << b.prompt;
        sui.clear();
        return p;
    };
    Base base;
    base.msgs = {plain("a"), plain("b")};
    const QString jhr = build(base, freshDir("busymarks")).jhr;
    const auto files = [&jhr] {
        QList<QByteArray> all;
        for (const char *ext : {"jhr", "jdx", "jdt", "jlr"})
            all << testsupport::readFile(stemOf(jhr) + ext);
        return all;
    };
    const QList<QByteArray> before = files();
    int pauses = 0;
    const BaseBusy::PauseHook previous = BaseBusy::setPauseHook([&pauses](std::chrono::milliseconds) { ++pauses; });
    const auto restorePause = qScopeGuard([&previous] { BaseBusy::setPauseHook(previous); });
    LockHolder tosser(jhr);
    ASSERT_TRUE(tosser.take());
    BaseLock::setRetry(3, std::chrono::milliseconds(10));
    const auto restore = qScopeGuard([] { BaseLock::setRetry(50, std::chrono::milliseconds(100)); });
    jamBase b;
    b.setDBName(jhr);
    b.OpenDB();

    EXPECT_EQ(b.GetMessageStatusByNum(1, 1), 0);
    EXPECT_EQ(b.GetLastReadMsgNum(1), 0);
    EXPECT_EQ(b.GetMessageStatusByNum(2, 1), 0);
    EXPECT_EQ(prompts(), QStringList{BaseBusy::BoxText({jhr})});
    {
        const BaseBusy::Command command;
        b.GetMessageStatusByNum(1, 1);
        b.GetMessageStatusByNum(2, 1);
        b.GetLastReadMsgNum(2);
    }
    EXPECT_EQ(prompts(), QStringList()) << "told already while the lock lasts";
    EXPECT_EQ(pauses, 0);
    EXPECT_EQ(files(), before);

    tosser.release();
    {
        const BaseBusy::Command command;
        b.GetMessageStatusByNum(1, 1);
        b.GetLastReadMsgNum(1);
    }
    EXPECT_EQ(prompts(), QStringList());
    EXPECT_EQ(b.GetMessageStatusByNum(1, -1), 1);
    EXPECT_EQ(b.GetLastReadMsgNum(0), 1);

    // Held again after it was seen free: told again, once.
    ASSERT_TRUE(tosser.take());
    {
        const BaseBusy::Command command;
        b.GetMessageStatusByNum(2, 1);
        b.GetLastReadMsgNum(2);
    }
    b.GetMessageStatusByNum(2, 1);
    EXPECT_EQ(prompts(), QStringList{BaseBusy::BoxText({jhr})});
    EXPECT_EQ(pauses, 0);
    EXPECT_EQ(b.GetMessageStatusByNum(2, -1), 0);
}

// A .jhr whose base header lacks the signature (the zeros a save stopped
// before its base header left) is damaged: the write is refused with a box
// naming the base, and no file is touched or made.
TEST(JamWrite, UnsignedBaseIsRefusedUntouched)
{
    const struct { const char *what; bool companions; } cases[] = {
        {"zeroed base header and a message after it", true},
        {"zeroed base header alone", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ui::ScriptedUi sui;
        Base base;
        base.msgs = {plain("a")};
        const QString dir = freshDir("unsigned");
        const QString jhr = build(base, dir).jhr;
        QByteArray h = testsupport::readFile(jhr);
        h.replace(0, 1024, QByteArray(1024, '\0'));
        if (!c.companions) {
            h.truncate(1024);
            QFile::remove(stemOf(jhr) + "jdx");
            QFile::remove(stemOf(jhr) + "jdt");
        }
        testsupport::writeFile(jhr, h);
        const QStringList filesBefore = QDir(dir).entryList(QDir::Files, QDir::Name);
        const QByteArray x = testsupport::readFile(stemOf(jhr) + "jdx"), t = testsupport::readFile(stemOf(jhr) + "jdt");
        jamBase b;
        b.setDBName(jhr);
        fillMessage(b);
        EXPECT_EQ(b.WriteMessage(), -1);
        ASSERT_EQ(sui.boxes().size(), 1);
        EXPECT_TRUE(sui.boxes()[0].prompt.contains(jhr + QStringLiteral(" has no JAM signature")))
            << sui.boxes()[0].prompt.toStdString();
        EXPECT_TRUE(sui.boxes()[0].prompt.contains(QStringLiteral("jamBase::WriteMessage")));
        EXPECT_EQ(QDir(dir).entryList(QDir::Files, QDir::Name), filesBefore);
        EXPECT_EQ(testsupport::readFile(jhr), h);
        EXPECT_EQ(testsupport::readFile(stemOf(jhr) + "jdx"), x);
        EXPECT_EQ(testsupport::readFile(stemOf(jhr) + "jdt"), t);
    }
}

// Headers that point at texts the .jdt does not hold (it is gone, or shorter
// than they say): a write would put its text where they point. It is refused
// with a box that names the base and why, by the object that read the base
// and by one made for the write alike (a copy's), and no file changes or is
// made. A base whose headers hold empty texts only takes a write without its
// .jdt (it is made), as a new base does.
TEST(JamWrite, NoTextGoesUnderHeadersThatPointPastTheTexts)
{
    const struct {
        const char *what;
        bool opened;      // the object read the base first
        qint64 jdtKept;   // bytes of the .jdt left; -1: removed
        bool emptyTexts;  // every message has an empty text
        const char *why;  // in the box; empty: written
    } cases[] = {
        {"no .jdt, base read", true, -1, false, "area.jdt is missing"},
        {"no .jdt, object for the write", false, -1, false, "area.jdt is missing"},
        {".jdt cut in the last text, base read", true, 9, false, "area.jdt holds 9 bytes, its headers point up to byte"},
        {".jdt cut in the last text, object for the write", false, 9, false, "area.jdt holds 9 bytes"},
        {".jdt empty, object for the write", false, 0, false, "area.jdt holds 0 bytes"},
        {"whole", false, 12, false, ""},
        {"empty texts, no .jdt", false, -1, true, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ui::ScriptedUi sui;
        Base base;
        base.msgs = {plain("a"), plain("b"), plain("c")}; // texts of 4 bytes each
        if (c.emptyTexts)
            for (Msg &m : base.msgs)
                m.text.clear();
        const QString dir = freshDir("texts-gone");
        const QString jhr = build(base, dir).jhr;
        const QString jdt = stemOf(jhr) + "jdt";
        if (c.jdtKept < 0)
            ASSERT_TRUE(QFile::remove(jdt));
        else
            ASSERT_TRUE(QFile(jdt).resize(c.jdtKept));
        QMap<QString, QByteArray> before;
        for (const QString &f : QDir(dir).entryList(QDir::Files))
            before[f] = testsupport::readFile(dir + QLatin1Char('/') + f);
        jamBase b;
        b.setDBName(jhr);
        b.setEchoName(QStringLiteral("RU.TEST"));
        if (c.opened)
            b.OpenDB();
        sui.clear();
        fillMessage(b);
        const bool refused = *c.why != '\0';
        EXPECT_EQ(b.WriteMessage(), refused ? -1 : 0);
        if (!refused) {
            EXPECT_EQ(sui.boxes().size(), 0);
            jamBase back;
            back.setDBName(jhr);
            back.OpenDB();
            ASSERT_EQ(back.MessageCount(), 4);
            back.GetMessageByNum(4);
            EXPECT_EQ(back.Message(), QStringLiteral("Привет\rline 2\r"));
            continue;
        }
        ASSERT_EQ(sui.boxes().size(), 1);
        const QString box = sui.boxes()[0].prompt;
        EXPECT_TRUE(box.contains(QStringLiteral("damaged base RU.TEST: ") + QString::fromLatin1(c.why))) << box.toStdString();
        EXPECT_TRUE(box.contains(QStringLiteral("jamBase::WriteMessage"))) << box.toStdString();
        QMap<QString, QByteArray> after;
        for (const QString &f : QDir(dir).entryList(QDir::Files))
            after[f] = testsupport::readFile(dir + QLatin1Char('/') + f);
        EXPECT_EQ(after, before);
    }
}

// The JAM lock stays with its holder when the process closes another
// descriptor of the .jhr (a classic record lock would go with it): a tosser
// in another process still cannot take it.
TEST(JamWrite, LockOutlivesAnotherDescriptorClosed)
{
    Base base;
    base.msgs = {plain("a")};
    const QString jhr = build(base, freshDir("ofd")).jhr;
    const QByteArray path = jhr.toLocal8Bit();
    const int fd = ::open(path.constData(), O_RDWR);
    ASSERT_GE(fd, 0);
    BaseLock::setRetry(1, std::chrono::milliseconds(0));
    {
        BaseLock lock(fd);
        ASSERT_TRUE(lock.locked());
        ::close(::open(path.constData(), O_RDONLY));
        jamBase reader; // opens and closes the .jhr too
        reader.setDBName(jhr);
        reader.OpenDB();
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            const int other = ::open(path.constData(), O_RDWR);
            struct flock fl {};
            fl.l_type = F_WRLCK;
            fl.l_whence = SEEK_SET;
            fl.l_len = 1;
            _exit(other >= 0 && fcntl(other, F_SETLK, &fl) != 0 && (errno == EAGAIN || errno == EACCES) ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the lock went with the closed descriptor";
    }
    BaseLock::setRetry(50, std::chrono::milliseconds(100));
    ::close(fd);
}

TEST(JamWrite, FailedStepLeavesTheBaseAsItWas)
{
    // echomail.jam cannot be made (a folder stands in its place): the message
    // is taken back out of the base.
    ui::ScriptedUi sui;
    Base base;
    base.msgs = {plain("a")};
    const QString dir = freshDir("undo");
    const QString jhr = build(base, dir).jhr;
    QDir().mkpath(dir + QStringLiteral("/echomail.jam"));
    const QByteArray h = testsupport::readFile(jhr), x = testsupport::readFile(stemOf(jhr) + "jdx"),
                     t = testsupport::readFile(stemOf(jhr) + "jdt");
    jamBase b;
    b.setDBName(jhr);
    b.OpenDB();
    fillMessage(b);
    EXPECT_EQ(b.WriteMessage(), -1);
    EXPECT_EQ(sui.boxes().size(), 1);
    EXPECT_EQ(testsupport::readFile(jhr), h);
    EXPECT_EQ(testsupport::readFile(stemOf(jhr) + "jdx"), x);
    EXPECT_EQ(testsupport::readFile(stemOf(jhr) + "jdt"), t);
    EXPECT_EQ(b.MessageCount(), 1);

    // The first save into a new area fails the same way: the base keeps its
    // empty base header, and the next save, the folder gone, works.
    sui.clear();
    const QString dir2 = freshDir("undonew");
    QDir().mkpath(dir2 + QStringLiteral("/echomail.jam"));
    const QString jhr2 = dir2 + QStringLiteral("/area.jhr");
    jamBase n;
    n.setDBName(jhr2);
    fillMessage(n);
    EXPECT_EQ(n.WriteMessage(), -1);
    EXPECT_EQ(sui.boxes().size(), 1);
    const QByteArray h2 = testsupport::readFile(jhr2);
    ASSERT_EQ(h2.size(), 1024);
    EXPECT_EQ(h2.left(4), QByteArray("JAM\0", 4));
    EXPECT_EQ(at32(h2, 12), 0u); // ActiveMsgs
    EXPECT_EQ(at32(h2, 20), 1u); // BaseMsgNum
    EXPECT_EQ(testsupport::readFile(stemOf(jhr2) + "jdx"), QByteArray());
    EXPECT_EQ(testsupport::readFile(stemOf(jhr2) + "jdt"), QByteArray());
    ASSERT_TRUE(QDir(dir2 + QStringLiteral("/echomail.jam")).removeRecursively());
    sui.clear();
    jamBase again;
    again.setDBName(jhr2);
    again.OpenDB();
    fillMessage(again);
    EXPECT_EQ(again.WriteMessage(), 0);
    EXPECT_TRUE(sui.boxes().isEmpty());
    EXPECT_EQ(again.MessageCount(), 1);
}

TEST(JamDump, HexLines)
{
    const struct { const char *what; QByteArray bytes; qint32 base; const char *text; } cases[] = {
        {"empty", QByteArray(), 0, ""},
        {"sixteen bytes, one line", QByteArray("ABCDEFGHIJKLMNOP"), 0,
         "\r\n0000\t41 42 43 44 45 46 47 48 49 4A 4B 4C 4D 4E 4F 50 \tABCDEFGHIJKLMNOP"},
        {"seventeen bytes, padded second line", QByteArray("ABCDEFGHIJKLMNOPQ"), 0,
         "\r\n0000\t41 42 43 44 45 46 47 48 49 4A 4B 4C 4D 4E 4F 50 \tABCDEFGHIJKLMNOP"
         "\r\n00010\t51 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 \tQ..............."},
        {"control bytes and blank", QByteArray("\x01\x1f \x7e", 4), 256,
         "\r\n000100\t01 1F 20 7E 00 00 00 00 00 00 00 00 00 00 00 00 \t.. ~............"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(DumpByteArray(c.bytes, c.base), QString::fromLatin1(c.text));
    }
    EXPECT_EQ(DumpByteArray(QByteArray("\x8f"), 0, DumpChars::Oem).right(16), QStringLiteral("П..............."));
}

TEST(JamDump, MessageDumpAndDebugFile)
{
    ui::ScriptedUi sui;
    Base base;
    Msg m;
    m.subs = {{2, "Ivan"}, {6, "Subject of twelve"}, {4, "1:1/1 abcd"}};
    m.attr = 0x80000001;
    m.text = "Hi";
    base.msgs = {plain("x"), m};
    const QString jhr = build(base, freshDir("dump")).jhr;
    jamBase b;
    b.setDBName(jhr);
    b.OpenDB();
    const QString d = b.GetMessageDumpByNum(2);
    EXPECT_EQ(b.GetMessageDumpByNum(2), d);
    EXPECT_EQ(b.GetMessageDumpByNum(0), QString());
    EXPECT_EQ(b.GetMessageDumpByNum(3), QString());
    const QStringList lines = d.split(QStringLiteral("\r\n"));
    EXPECT_EQ(lines[0], QStringLiteral("Hexdump of JAM message header, subfields and text"));
    EXPECT_EQ(lines[1], QString(78, QLatin1Char('-')));
    EXPECT_EQ(lines[3], QStringLiteral("Msgbase\t\t: ") + jhr);
    EXPECT_EQ(lines[4], QStringLiteral("Signature\t: JAM"));
    EXPECT_EQ(lines[17], QStringLiteral("MessageNumber\t: 2"));
    EXPECT_EQ(lines[18], QStringLiteral("Attribute\t: 80000001h (b)"));
    EXPECT_EQ(lines[19], QStringLiteral("Attribute2\t: 0h (0b)"));
    EXPECT_EQ(lines[27], QStringLiteral("UserCrc\t\t: 0h"));
    EXPECT_TRUE(lines.contains(QStringLiteral("00002  [   4]:  Ivan")));
    EXPECT_TRUE(lines.contains(QStringLiteral("00006  [ 29]:  [DEL] Subject of twelve [DEL]")));
    EXPECT_TRUE(lines.contains(QStringLiteral("ModCounter\t: 7")));
    EXPECT_TRUE(d.endsWith(QStringLiteral("Hexdump message text:\r\n\r\n0000\t48 69 00 00 00 00 00 00 00 00 00 00 00 00 00 00 \tHi..............\r\n")));

    const QString p1 = jamBase::SaveDebugDump(d), p2 = jamBase::SaveDebugDump(d);
    ASSERT_FALSE(p1.isEmpty());
    EXPECT_NE(p1, p2); // unique names
    EXPECT_TRUE(QFileInfo(p1).fileName().startsWith(QStringLiteral("jamBaseDump_")));
    EXPECT_EQ(QFileInfo(p1).absolutePath(), QFileInfo(modCommon::UserDataDir()).absoluteFilePath());
    EXPECT_EQ(testsupport::readFile(p1), CodePage::toCp1251(d));
    EXPECT_TRUE(sui.boxes().isEmpty());
}

// Writers of two bases in one folder append to the same echomail.jam at the
// same time (each holds only its own base's lock): no line is lost or cut.
TEST(JamWrite, EchomailLinesOfTwoWritersAtOnceAreAllKept)
{
    constexpr int perWriter = 40;
    const QString dir = freshDir("echo2");
    Base base;
    base.msgs = {plain("a")};
    const QString jhrA = build(base, dir, QStringLiteral("area.a")).jhr;
    const QString jhrB = build(base, dir, QStringLiteral("area.b")).jhr;
    int go[2];
    ASSERT_EQ(pipe(go), 0);
    std::vector<pid_t> children;
    for (const QString &jhr : {jhrA, jhrB}) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            char c;
            (void)!read(go[0], &c, 1); // start together
            jamBase b;
            b.setDBName(jhr);
            int failed = 0;
            for (int i = 0; i < perWriter; ++i) {
                fillMessage(b);
                failed += b.WriteMessage() != 0;
            }
            _exit(failed);
        }
        children.push_back(child);
    }
    const char start[2] = {'g', 'g'};
    ASSERT_EQ(write(go[1], start, 2), 2);
    for (pid_t child : children) {
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    ::close(go[0]);
    ::close(go[1]);

    QSet<QByteArray> lines;
    const QList<QByteArray> got = testsupport::readFile(dir + QStringLiteral("/echomail.jam")).split('\n');
    for (const QByteArray &l : got)
        if (!l.isEmpty())
            lines.insert(l);
    QSet<QByteArray> want;
    for (int n = 2; n <= perWriter + 1; ++n)
        for (const char *area : {"/area.a ", "/area.b "})
            want.insert(dir.toLocal8Bit() + area + QByteArray::number(n) + "\r");
    EXPECT_EQ(got.size(), 2 * perWriter + 1); // the last split is the empty tail
    EXPECT_EQ(lines, want);
}

// echomail.jam cannot take the line (the file-size limit stands at its end):
// the message is taken back out of the base, the failure reported, and the
// lines other programs wrote are neither cut nor changed.
TEST(JamWrite, FailedEchomailLineKeepsTheLinesOfOthers)
{
    ui::ScriptedUi sui;
    Base base;
    base.msgs = {plain("a")};
    const QString dir = freshDir("echofail");
    const QString jhr = build(base, dir).jhr;
    QByteArray others;
    for (int i = 0; others.size() < 64 * 1024; ++i)
        others += dir.toLocal8Bit() + "/other " + QByteArray::number(i) + "\r\n";
    testsupport::writeFile(dir + QStringLiteral("/echomail.jam"), others);
    const QByteArray h = testsupport::readFile(jhr), x = testsupport::readFile(stemOf(jhr) + "jdx"),
                     t = testsupport::readFile(stemOf(jhr) + "jdt");
    jamBase b;
    b.setDBName(jhr);
    b.OpenDB();
    fillMessage(b);

    struct rlimit old {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    const auto oldSignal = signal(SIGXFSZ, SIG_IGN);
    struct rlimit lim = old;
    lim.rlim_cur = rlim_t(others.size());
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &lim), 0);
    const qint32 result = b.WriteMessage();
    setrlimit(RLIMIT_FSIZE, &old);
    signal(SIGXFSZ, oldSignal);

    EXPECT_EQ(result, -1);
    EXPECT_EQ(sui.boxes().size(), 1);
    EXPECT_EQ(testsupport::readFile(dir + QStringLiteral("/echomail.jam")), others);
    EXPECT_EQ(testsupport::readFile(jhr), h);
    EXPECT_EQ(testsupport::readFile(stemOf(jhr) + "jdx"), x);
    EXPECT_EQ(testsupport::readFile(stemOf(jhr) + "jdt"), t);
}
