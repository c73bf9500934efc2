/*
 * Checks what jamBase makes of bases whose bytes the test itself lays down. A test describes a
 * base, build() writes its files, some tests then patch or replace bytes on disk, and open() loads
 * the result into a jamBase. The header and text calls fill the object's own members, which keep
 * their values between calls, so many tests plant a marker value first to tell "set to empty" from
 * "left alone". Boxes are collected by a ScriptedUi, which has to exist before the call whose
 * boxes are counted. The yield hook and the user name setting belong to the whole process, not to
 * one object.
 */
#include "test_jam_fixture.h"

#include "CodePage.h"
#include "JamRecords.h"
#include "ScriptedUi.h"
#include "SettingsKeys.h"
#include "jamBase.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <gtest/gtest.h>

using namespace jamfx;

namespace {

// The name has to be set before OpenDB, which finds the files by it. Messages are then addressed
// by position, from 1 to MessageCount(), not by record or message number. Boxes raised by the
// opening itself are only seen by a ScriptedUi that the caller made earlier.
std::unique_ptr<jamBase> open(const QString &jhr)
{
    auto b = std::make_unique<jamBase>();
    b->setDBName(jhr);
    b->OpenDB();
    return b;
}

// A message whose subfields come in the order sender, addressee, subject, MSGID. The MSGID makes
// FromAddr "2:5020/1.2", and the text is derived from the sender, so plain("second") must read
// back as "text of second". Tests that compare addresses or texts rely on both.
Msg plain(const QByteArray &from, const QByteArray &subj = "subj")
{
    Msg m;
    m.subs = usual(from, "To", subj, "2:5020/1.2 0abc1234");
    m.text = "text of " + from;
    return m;
}

} // namespace

TEST(JamRead, FactoryAndBaseMembers)
{
    auto b = MessageBase::create(BaseTypeCode::Jam);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->BaseType(), QStringLiteral("JAM"));
    EXPECT_NE(MessageBase::createForPath(QStringLiteral("/x/a.jhr")), nullptr);
    jamBase j;
    // The setter is expected to have no effect on a JAM base: the getter still answers an empty
    // string.
    j.setReplayNextS(QStringLiteral("x"));
    EXPECT_EQ(j.ReplayNextS(), QString());
    j.setDBName(QStringLiteral("C:\\Mail\\ru.test.jhr"));
    EXPECT_EQ(j.companionName(QStringLiteral("jdx")), QStringLiteral("C:\\Mail\\ru.test.jdx"));
    // The match on the ending minds the case. "ru.test.jhr" keeps its folder and stem and gets the
    // new ending, while for "RU.TEST.JHR" the answer is the bare extension.
    j.setDBName(QStringLiteral("/m/RU.TEST.JHR"));
    EXPECT_EQ(j.companionName(QStringLiteral("jdx")), QStringLiteral("jdx"));
}

// Two ways of reading are told apart here. When the subfields start 2, 3, 6, 4, those four are
// taken and a further subject is ignored, so "first" stays. In another order all are walked and
// the later one wins, so "s2" replaces "s1". The address comes from the MSGID up to the space, and
// without a space there is none; in the walk case it is 3:3/3 from the MSGID, not 1:1/1 from
// subfield 0.
TEST(JamRead, HeaderMembersBySubfieldOrder)
{
    const struct {
        const char *what;
        std::vector<std::pair<quint16, QByteArray>> subs;
        const char *from, *to, *subj, *addr;
    } cases[] = {
        {"usual order", {{2, "Ivan"}, {3, "Petr"}, {6, "Hi"}, {4, "2:5020/1.2 abcd"}}, "Ivan", "Petr", "Hi", "2:5020/1.2"},
        {"usual order, second subject ignored", {{2, "A"}, {3, "B"}, {6, "first"}, {4, "1:2/3 9"}, {6, "second"}}, "A", "B", "first", "1:2/3"},
        {"walk, later subfield wins", {{0, "1:1/1"}, {1, "2:2/2"}, {2, "A"}, {3, "B"}, {4, "3:3/3 1"}, {6, "s1"}, {6, "s2"}}, "A", "B", "s2", "3:3/3"},
        {"domain before @", {{2, "A"}, {3, "B"}, {6, "s"}, {4, "2:5020/52@fidonet 1234"}}, "A", "B", "s", "2:5020/52"},
        {"MSGID without serial", {{2, "A"}, {3, "B"}, {6, "s"}, {4, "2:5020/52"}}, "A", "B", "s", ""},
        {"REPLYTO line when MSGID gives nothing", {{2, "A"}, {3, "B"}, {6, "s"}, {4, "<abc>"}, {2000, "REPLYTO 9:999/999.9 UUCP"}}, "A", "B", "s", "9:999/999.9"},
        {"CP866 names", {{2, "\x88\xa2\xa0\xad"}, {3, "B"}, {6, "\x8f\xe0\xa8\xa2\xa5\xe2"}, {4, "1:1/1 2"}}, "Иван", "B", "Привет", "1:1/1"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Base base;
        Msg m;
        m.subs = c.subs;
        m.attr = 0x01000001;
        m.dateWritten = 111;
        m.dateProcessed = 222;
        base.msgs = {m};
        auto b = open(build(base, freshDir("order")).jhr);
        ASSERT_EQ(b->MessageCount(), 1);
        // Planted so that the row without a serial proves something: its MSGID is present but
        // yields no address, and the member must then become empty instead of keeping "stale".
        b->setFromAddr(QStringLiteral("stale"));
        b->GetHeadesByNum(1);
        EXPECT_EQ(b->From(), QString::fromUtf8(c.from));
        EXPECT_EQ(b->rTo(), QString::fromUtf8(c.to));
        EXPECT_EQ(b->Subj(), QString::fromUtf8(c.subj));
        EXPECT_EQ(b->FromAddr(), QString::fromUtf8(c.addr));
        EXPECT_EQ(b->DateWritten(), 111);
        EXPECT_EQ(b->DateArrived(), 222);
        EXPECT_EQ(b->MessageFlags(), 0x01000001);
    }
}

// A message with no MSGID at all differs from one whose MSGID is unusable: FromAddr is not touched
// and still shows the message read before. Callers that reuse one object for several messages see
// this carry-over.
TEST(JamRead, OutOfRangeAndMissingMsgIdKeepMembers)
{
    Base base;
    Msg noId;
    noId.subs = {{2, "X"}, {3, "Y"}, {6, "Z"}};
    base.msgs = {plain("A"), noId};
    auto b = open(build(base, freshDir("range")).jhr);
    b->GetHeadesByNum(1);
    b->GetHeadesByNum(2);
    EXPECT_EQ(b->From(), QStringLiteral("X"));
    EXPECT_EQ(b->FromAddr(), QStringLiteral("2:5020/1.2")); // kept from message 1
    // With two messages, 0 and 3 are the nearest positions outside the table on either side. Both
    // header calls must return without changing From.
    for (qint32 n : {0, 3}) {
        b->setFrom(QStringLiteral("keep"));
        b->GetHeadesByNum(n);
        b->GetHeadesByNumForTree(n);
        EXPECT_EQ(b->From(), QStringLiteral("keep")) << n;
    }
}

// The full header: the addresses as the subfields store them, whatever the
// object held before.
TEST(JamRead, FullHeaderTakesTheAddressesFromTheirSubfields)
{
    Base base;
    Msg netmail = plain("A");
    netmail.subs.push_back({0, "2:5020/1.2"});
    netmail.subs.push_back({1, "2:240/2188"});
    Msg noId;
    // Addresses stand between the names here, so the result cannot depend on the usual order, and
    // the addressee's address subfield is present but empty.
    noId.subs = {{2, "X"}, {0, "2:5030/7"}, {3, "Y"}, {6, "Z"}, {1, ""}};
    Msg echo = plain("B");
    base.msgs = {netmail, noId, echo};
    auto b = open(build(base, freshDir("fullheader")).jhr);
    const struct { qint32 n; const char *fromAddr, *toAddr; } cases[] = {
        {1, "2:5020/1.2", "2:240/2188"},
        {2, "2:5030/7", ""}, // no MSGID: the sender's address subfield
        {3, "2:5020/1.2", ""}, // no addressee's address subfield
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.n);
        // A foreign address is planted before each read. Message 3 has no addressee's address
        // subfield, so an empty result shows that the full header clears the member, unlike
        // GetHeadesByNum, which may keep an old FromAddr.
        b->setrToAddr(QStringLiteral("9:9/9"));
        b->setFromAddr(QString());
        b->GetHeadesByNumAll(c.n);
        EXPECT_EQ(b->FromAddr(), QLatin1String(c.fromAddr));
        EXPECT_EQ(b->rToAddr(), QLatin1String(c.toAddr));
    }
    // The loop ended on message 3, whose sender is "B", so "X" and "Z" can only come from a new
    // read of message 2.
    b->GetHeadesByNumAll(2);
    EXPECT_EQ(b->From(), QStringLiteral("X"));
    EXPECT_EQ(b->Subj(), QStringLiteral("Z"));
    // Outside the table nothing changes.
    for (qint32 n : {0, 4}) {
        b->setrToAddr(QStringLiteral("keep"));
        b->GetHeadesByNumAll(n);
        EXPECT_EQ(b->rToAddr(), QStringLiteral("keep")) << n;
    }
}

// The tree view's header call fills sender and subject by its own rule on the subfield order, so
// its results can differ from GetHeadesByNum for the same message. The rows pin that down,
// including the one where a stored subject is not taken.
TEST(JamRead, TreeHeaders)
{
    const struct {
        const char *what;
        std::vector<std::pair<quint16, QByteArray>> subs;
        const char *from, *subj;
    } cases[] = {
        {"2,2,7,6: second sender, subject untouched", {{2, "one"}, {2, "two"}, {7, "pid"}, {6, "s"}}, "two", "old"},
        {"2,3,6: both at once", {{2, "one"}, {3, "to"}, {6, "s"}}, "one", "s"},
        {"subject first", {{6, "s"}, {3, "to"}, {2, "one"}}, "one", "s"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Base base;
        Msg m;
        m.subs = c.subs;
        base.msgs = {m};
        auto b = open(build(base, freshDir("tree")).jhr);
        // In the first row "old" has to survive although the message holds the subject "s"; in the
        // other two rows it has to be replaced by "s".
        b->setSubj(QStringLiteral("old"));
        b->GetHeadesByNumForTree(1);
        EXPECT_EQ(b->From(), QString::fromUtf8(c.from));
        EXPECT_EQ(b->Subj(), QString::fromUtf8(c.subj));
    }
}

// The mark depends on the top bit of the attribute alone: 0x80000001 wraps the subject in [DEL],
// while 0, with no bits set, leaves it as stored. The sender is never wrapped in these cases.
TEST(JamRead, DeletedMarkOnlyForTheDeletedBit)
{
    const struct { const char *what; quint32 attr; const char *subj; } cases[] = {
        {"deleted bit", 0x80000001, "[DEL] s [DEL]"},
        {"attribute 0 is not deleted", 0, "s"},
        {"ordinary", 0x01000001, "s"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Base base;
        Msg m = plain("A", "s");
        m.attr = c.attr;
        base.msgs = {m};
        auto b = open(build(base, freshDir("del")).jhr);
        b->GetHeadesByNum(1);
        EXPECT_EQ(b->Subj(), QString::fromUtf8(c.subj));
        EXPECT_EQ(b->From(), QStringLiteral("A"));
    }
}

// Links on disk are message numbers (BaseMsgNum + index record); positions close
// up over cleared records.
TEST(JamRead, ReplyLinksAreNumbersMappedToPositions)
{
    // Base number 1 and base number 100 must give the same positions. With 100, the root's first
    // reply is stored as 102, which is record 2; record 1 is cleared, so that is position 2. With
    // numbers near 1 a mix-up of number, record and position is off by little, with 100 it is
    // obvious.
    for (qint32 baseNum : {1, 100}) {
        SCOPED_TRACE(baseNum);
        Base base;
        base.baseMsgNum = baseNum;
        const quint32 N = quint32(baseNum);
        Msg root = plain("root"), cleared, r1 = plain("r1"), r2 = plain("r2"), rr = plain("rr");
        cleared.cleared = true;
        // records: 0 root, 1 cleared, 2 r1, 3 r2, 4 rr (reply to r1)
        root.reply1st = N + 2;
        // For a base number of 100 these are 100, 103 and 104, that is records 0, 3 and 4, which
        // the reader has to turn into positions 1, 3 and 4. A link of 0 means none and stays 0.
        r1.replyTo = N;
        r1.replyNext = N + 3;
        r1.reply1st = N + 4;
        r2.replyTo = N;
        rr.replyTo = N + 2;
        base.msgs = {root, cleared, r1, r2, rr};
        auto b = open(build(base, freshDir("links")).jhr);
        ASSERT_EQ(b->MessageCount(), 4);
        const struct { qint32 pos; const char *from; qint32 to, first, next; } rows[] = {
            {1, "root", 0, 2, 0}, {2, "r1", 1, 4, 3}, {3, "r2", 1, 0, 0}, {4, "rr", 2, 0, 0},
        };
        for (const auto &r : rows) {
            b->GetHeadesByNumForTree(r.pos);
            EXPECT_EQ(b->From(), QString::fromUtf8(r.from));
            EXPECT_EQ(b->ReplayTo(), r.to) << r.pos;
            EXPECT_EQ(b->ReplayFirst(), r.first) << r.pos;
            EXPECT_EQ(b->ReplayNext(), r.next) << r.pos;
        }
    }
}

// The count comes from the index, not from the ActiveMsgs field: 1 stored over three indexed
// messages still gives 3, and -5 over two gives 2. The disagreement is tolerated silently, so no
// case may raise a box.
TEST(JamRead, OpeningCounts)
{
    ui::ScriptedUi sui;
    const struct { const char *what; std::optional<qint32> active; int msgs; qint32 count; } cases[] = {
        {"ActiveMsgs 0 over indexed messages shows them", 0, 3, 3},
        {"ActiveMsgs 0 over an empty index opens empty", 0, 0, 0},
        {"more headers than ActiveMsgs", 1, 3, 3},
        {"negative ActiveMsgs over indexed messages", -5, 2, 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Base base;
        base.active = c.active;
        for (int i = 0; i < c.msgs; ++i)
            base.msgs.push_back(plain("m"));
        auto b = open(build(base, freshDir("count")).jhr);
        EXPECT_EQ(b->MessageCount(), c.count);
    }
    EXPECT_TRUE(sui.boxes().isEmpty());
}

// The header signature is compared without regard to letter case, but its fourth byte must be
// zero: "jam" with a zero byte is accepted, "JAM" with a space is not. The rejected header takes
// no position, so the third message moves up to position 2.
TEST(JamRead, SignatureCaseAndSecondOpen)
{
    ui::ScriptedUi sui;
    Base base;
    Msg lower = plain("lower"), blank = plain("blank");
    lower.sig = QByteArray("jam\0", 4);
    blank.sig = "JAM ";
    base.msgs = {lower, blank, plain("third")};
    auto b = open(build(base, freshDir("sig")).jhr);
    ASSERT_EQ(b->MessageCount(), 2);
    b->GetHeadesByNum(2);
    EXPECT_EQ(b->From(), QStringLiteral("third"));
    EXPECT_EQ(sui.boxes().size(), 1); // the damaged header is reported

    Base small;
    small.msgs = {plain("only")};
    // The same object opens a smaller base. Its table must be replaced, not extended: position 2
    // was valid a moment ago and now has to leave the members alone.
    b->setDBName(build(small, freshDir("sig2")).jhr);
    b->OpenDB();
    EXPECT_EQ(b->MessageCount(), 1);
    b->setFrom(QStringLiteral("keep"));
    b->GetHeadesByNum(2);
    EXPECT_EQ(b->From(), QStringLiteral("keep"));
}

// In each row shape changes the description before the files are written, and spoil, where there
// is one, changes the finished files. The expected values are the positions left after opening and
// the boxes shown. Damage to one header costs that message alone, or nothing when just its
// subfields run past the end, while a bad base header leaves no messages.
TEST(JamRead, DamagedBasesReportAndStaySafe)
{
    const struct {
        const char *what;
        std::function<void(Base &)> shape;
        std::function<void(const QString &stem)> spoil;
        qint32 count;
        int boxes;
    } cases[] = {
        {"short .jhr", [](Base &) {}, [](const QString &s) { testsupport::writeFile(s + "jhr", QByteArray("JAM\0\1\2", 6)); }, 0, 1},
        {"empty .jhr", [](Base &) {}, [](const QString &s) { testsupport::writeFile(s + "jhr", QByteArray()); }, 0, 1},
        {"offset past the file", [](Base &b) { b.msgs[0].indexOffset = 0x7FFFFFF0; }, nullptr, 1, 1},
        {"offset inside the base header", [](Base &b) { b.msgs[0].indexOffset = 10; }, nullptr, 1, 1},
        {"header cut by the end of the file", [](Base &b) { b.msgs[1].indexOffset = 0; }, [](const QString &s) {
             QByteArray j = testsupport::readFile(s + "jhr");
             QByteArray x = testsupport::readFile(s + "jdx");
             // Keeps the first 8-byte index record and aims the second at 20 bytes before the end
             // of the .jhr, where a fixed header of 76 bytes cannot fit. The two messages make the
             // file 1296 bytes long, so the record points at 1276. The offset 0 set by shape is
             // overwritten by this.
             ByteWriter w; w.u32(0); w.u32(quint32(j.size() - 20));
             testsupport::writeFile(s + "jdx", x.left(8) + w.data());
         }, 1, 1},
        {"subfields past the end of the file", [](Base &b) { b.msgs[1].subfieldLen = 100000; }, nullptr, 2, 1},
        {"partial index record", [](Base &b) { b.indexTail = "\1\2\3"; }, nullptr, 2, 1},
        {"base header without its signature", [](Base &) {}, [](const QString &s) {
             QByteArray j = testsupport::readFile(s + "jhr");
             j.replace(0, 4, QByteArray("JAN\0", 4));
             testsupport::writeFile(s + "jhr", j);
         }, 0, 1},
        {"base header all zero, messages after it", [](Base &) {}, [](const QString &s) {
             QByteArray j = testsupport::readFile(s + "jhr");
             j.replace(0, 1024, QByteArray(1024, '\0'));
             testsupport::writeFile(s + "jhr", j);
         }, 0, 1},
        {"empty .jhr and index, texts left: the headers are gone", [](Base &) {}, [](const QString &s) {
             // The .jdt still holds both texts. That is the one difference from the next row, and
             // it decides between a box and a silent empty base.
             testsupport::writeFile(s + "jhr", QByteArray());
             testsupport::writeFile(s + "jdx", QByteArray());
         }, 0, 1},
        {"empty .jhr, index and texts: a base whose first save stopped at once", [](Base &) {}, [](const QString &s) {
             testsupport::writeFile(s + "jhr", QByteArray());
             testsupport::writeFile(s + "jdx", QByteArray());
             testsupport::writeFile(s + "jdt", QByteArray());
         }, 0, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ui::ScriptedUi sui;
        Base base;
        base.msgs = {plain("one"), plain("two")};
        c.shape(base);
        const QString jhr = build(base, freshDir("damage")).jhr;
        // Cutting "jhr" leaves the dot in place, so spoil can append an extension directly.
        if (c.spoil)
            c.spoil(jhr.left(jhr.size() - 3));
        auto b = open(jhr);
        EXPECT_EQ(b->MessageCount(), c.count);
        EXPECT_EQ(sui.boxes().size(), c.boxes);
        // A base header that is not one names the base.
        if (c.count == 0 && c.boxes == 1 && testsupport::readFile(jhr).size() >= 1024)
            EXPECT_TRUE(sui.boxes().value(0).prompt.contains(jhr + QStringLiteral(" has no JAM signature")))
                << sui.boxes().value(0).prompt.toStdString();
        // Nothing is compared here; the point is that each position that survived the damage can
        // be read by all three calls, including the header whose claimed subfields run past the
        // file.
        for (qint32 n = 1; n <= b->MessageCount(); ++n) {
            b->GetHeadesByNum(n);
            b->GetHeadesByNumForTree(n);
            b->GetMessageKlugeByNum(n);
        }
    }
}

TEST(JamRead, SubfieldLengthsPastTheAreaTakeTheRest)
{
    Base base;
    Msg m;
    // 30 bytes before the long subfield: two heads of 8 plus 14 data bytes.
    m.subs = {{2, "sender"}, {3, "receiver"}, {6, QByteArray(82, 'x')}};
    base.msgs = {m};
    const QString jhr = build(base, freshDir("len")).jhr;
    QByteArray j = testsupport::readFile(jhr);
    // Claim 1000 bytes for the subject; its area holds 82.
    const qsizetype subjHead = 1024 + 76 + 8 + 6 + 8 + 8;
    ByteWriter w;
    w.u32(1000);
    // The length stands 4 bytes into the subfield's head, behind two 16-bit ids. The message
    // header still gives the whole area as 120 bytes: 30 before this head, 8 for the head and 82
    // of data. The claim of 1000 therefore has to be cut to 82, and the subfield is kept rather
    // than dropped.
    j.replace(subjHead + 4, 4, w.data());
    testsupport::writeFile(jhr, j);
    auto b = open(jhr);
    const auto subs = b->subfields(1);
    ASSERT_EQ(subs.size(), 3);
    EXPECT_EQ(subs[2].Data.size(), 82);
}

// Covers the code page choice, a legitimately empty text and a text the .jdt cannot supply in
// full. The last two both give an empty Message(), but only the missing text is reported.
TEST(JamRead, MessageText)
{
    ui::ScriptedUi sui;
    Base base;
    Msg a = plain("A"), empty = plain("E"), past = plain("P");
    a.text = "\x8f\xe0\xa8\rline";
    empty.text.clear();
    past.text = "abc";
    base.msgs = {a, empty, past};
    const Built built = build(base, freshDir("text"));
    // Message 3 claims 100 bytes; the .jdt has 3 of them.
    QByteArray j = testsupport::readFile(built.jhr);
    ByteWriter w;
    w.u32(100);
    // Offset 64 in a message header is the text length. Message 3 starts at byte 8 of an 11-byte
    // .jdt, so a claim of 100 bytes runs far past the end. It has to be the last message, or the
    // claim would partly be met by its neighbours' texts.
    j.replace(built.headerOffsets[2] + 64, 4, w.data());
    testsupport::writeFile(built.jhr, j);
    auto b = open(built.jhr);
    b->GetMessageByNum(1);
    EXPECT_EQ(b->Message(), QStringLiteral("При\rline"));
    // With false the same bytes are decoded as CP1251 instead of CP866, so they turn into other
    // letters.
    b->GetMessageByNum(1, false);
    EXPECT_EQ(b->Message(), CodePage::fromCp1251("\x8f\xe0\xa8\rline"));
    b->GetMessageByNum(2);
    EXPECT_EQ(b->Message(), QString());
    EXPECT_TRUE(sui.boxes().isEmpty());
    // A text the .jdt holds only part of is not read: empty, told once per opening.
    b->GetMessageByNum(1);
    // Message 1 was read just before, so an empty result here proves that the old text is removed
    // when a read fails, not merely that none was there.
    b->GetMessageByNum(3);
    EXPECT_EQ(b->Message(), QString());
    EXPECT_EQ(sui.boxes().size(), 1);
    b->GetMessageByNum(3);
    EXPECT_EQ(sui.boxes().size(), 1);
    // A position outside the table is a separate complaint: it gets its own box although the
    // broken text has already been reported.
    b->GetMessageByNum(9);
    EXPECT_EQ(sui.boxes().size(), 2);
    // Opening again resets the memory of what was reported, so the same broken text raises a box
    // once more.
    b->OpenDB();
    b->GetMessageByNum(3);
    EXPECT_EQ(sui.boxes().size(), 3);
}

// No base is needed, since the decoding happens between setSubj and Subj(). The =XX bytes are
// decoded as KOI8-R only when the marker is present, in either case of letters, and the marker
// itself stays in the result. Without it "=F0" is left as ordinary text.
TEST(JamRead, Koi8Subjects)
{
    const struct { const char *what; const char *stored; const char *shown; } cases[] = {
        {"encoded word", "=?koi8-r?Q?=F0=D2=C9=D7=C5=D4?=", "=?koi8-r?Q?Привет?="},
        {"marker in capitals", "Re: =?KOI8-R?Q?=F0=D2=C9=D7=C5=D4?=", "Re: =?KOI8-R?Q?Привет?="},
        {"no marker", "a=F0=D2", "a=F0=D2"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        jamBase b;
        b.setSubj(QString::fromUtf8(c.stored));
        EXPECT_EQ(b.Subj(), QString::fromUtf8(c.shown));
        EXPECT_EQ(b.Subj(), QString::fromUtf8(c.shown)); // a second read gives the same
    }
}

// The lines keep the order of the subfields. Ids 4 and 5 get their MSGID and REPLY labels, and
// lines under id 2000 keep their own text behind the @. Names, addresses, subject and id 7 are
// left out, and so are the SEEN-BY and Via lines. Positions 0 and 2 lie outside this one-message
// base and give an empty string.
TEST(JamRead, KludgeLines)
{
    Base base;
    Msg m;
    m.subs = {{0, "1:1/1"}, {1, ""}, {2, "A"}, {3, "B"}, {4, "1:1/1 abcd"}, {6, "s"}, {7, "Vellora 1.0"},
              {2000, "CHRS: CP866 2"}, {5, "2:2/2 1234"}, {2000, "SEEN-BY: 1/1"}, {2000, "Via 1:1/1"}, {2000, "tid: x"}};
    base.msgs = {m};
    auto b = open(build(base, freshDir("kludge")).jhr);
    EXPECT_EQ(b->GetMessageKlugeByNum(1),
              QStringLiteral("@MSGID: 1:1/1 abcd\r\n@CHRS: CP866 2\r\n@REPLY: 2:2/2 1234\r\n@tid: x\r\n"));
    EXPECT_EQ(b->GetMessageKlugeByNum(0), QString());
    EXPECT_EQ(b->GetMessageKlugeByNum(2), QString());
}

TEST(JamRead, TableFollowsTheIndexWhateverTheFileHolds)
{
    ui::ScriptedUi sui;
    // Headers in the file as A, B, C; each case lets the index point at them
    // in another order, or makes one header longer than a read of the .jhr.
    const QByteArray big(3 << 20, 's'); // a SEEN-BY of 3 MiB
    struct Case {
        const char *what;
        std::vector<int> order; // index record k -> header of message order[k]
        bool bigHeader;
        const char *expected;  // From, FromAddr and PID per position
    };
    const Case cases[] = {
        {"file order", {0, 1, 2}, false, "A 1:1/1 pa|B 2:2/2 pb|C 3:3/3 pc|"},
        {"reversed", {2, 1, 0}, false, "C 3:3/3 pc|B 2:2/2 pb|A 1:1/1 pa|"},
        {"one moved back", {1, 2, 0}, false, "B 2:2/2 pb|C 3:3/3 pc|A 1:1/1 pa|"},
        {"a header past the read window", {0, 1, 2}, true, "A 1:1/1 pa|B 2:2/2 pb|C 3:3/3 pc|"},
        {"reversed, a header past the read window", {2, 1, 0}, true, "C 3:3/3 pc|B 2:2/2 pb|A 1:1/1 pa|"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Base base;
        for (const char *name : {"A", "B", "C"}) {
            Msg m;
            // Each name yields its own set of values: "B" gives z = 2, the address 2:2/2 and the
            // PID "pb". A header read at the wrong place would therefore show up in the joined
            // string.
            const QByteArray n(name), z = QByteArray::number(n[0] - 'A' + 1);
            m.subs = {{7, "p" + n.toLower()}, {2, n}, {3, "All"}, {6, "subj " + n}};
            if (c.bigHeader && n == "B")
                m.subs.push_back({2001, big});
            // Added last on purpose: in the big case the MSGID of B lies behind 3 MiB of data, so
            // its address is right only if the reader gets past them.
            m.subs.push_back({4, z + ":" + z + "/" + z + " 0000000" + z});
            base.msgs.push_back(m);
        }
        const QString dir = freshDir("order");
        // The first build serves to learn the header offsets. The second writes the same messages
        // to the same folder, so the headers land at the same places and only the index changes.
        // For the reversed order, record 0 gets the offset of C and record 2 that of A.
        const Built inFileOrder = build(base, dir);
        for (size_t k = 0; k < c.order.size(); ++k)
            base.msgs[k].indexOffset = inFileOrder.headerOffsets[size_t(c.order[k])];
        auto b = open(build(base, dir).jhr);
        EXPECT_TRUE(sui.boxes().empty());
        ASSERT_EQ(b->MessageCount(), 3);
        QString got;
        for (qint32 n = 1; n <= 3; ++n) {
            b->GetHeadesByNum(n);
            const QString kludges = b->GetMessageKlugeByNum(n);
            const QStringList subs = [&] {
                QStringList out;
                for (const JamSubfield &f : b->subfields(n))
                    if (f.LoID == 7)
                        out << QString::fromLatin1(f.Data);
                return out;
            }();
            got += b->From() + QLatin1Char(' ') + b->FromAddr() + QLatin1Char(' ') + subs.join(QLatin1Char(','))
                   + QLatin1Char('|');
            EXPECT_TRUE(kludges.startsWith(QStringLiteral("@MSGID: "))) << kludges.toStdString();
        }
        EXPECT_EQ(got, QLatin1String(c.expected));
    }
}

// The read mark is the bit of value 8: 0x01000009 is read, 0x01000001 is not. Called with a
// position alone, the method reports the state; with a second argument it marks the message and
// answers 0.
TEST(JamRead, ReadMark)
{
    ui::ScriptedUi sui;
    Base base;
    Msg read = plain("r"), unread = plain("u");
    read.attr = 0x01000009;
    unread.attr = 0x01000001;
    base.msgs = {read, unread};
    const Built built = build(base, freshDir("mark"));
    auto b = open(built.jhr);
    EXPECT_EQ(b->GetMessageStatusByNum(1), 1);
    EXPECT_EQ(b->GetMessageStatusByNum(2), 0);
    // The file is kept to prove that positions outside the table and an already read message cause
    // no write at all, not even a raised ModCounter.
    const QByteArray before = testsupport::readFile(built.jhr);
    for (qint32 n : {0, -1, 3})
        EXPECT_EQ(b->GetMessageStatusByNum(n, 1), 0);
    EXPECT_EQ(b->GetMessageStatusByNum(1, 1), 0); // already read: nothing written
    EXPECT_EQ(testsupport::readFile(built.jhr), before);

    EXPECT_EQ(b->GetMessageStatusByNum(2, 0), 0); // any other status marks read
    const QByteArray after = testsupport::readFile(built.jhr);
    EXPECT_EQ(at32(after, built.headerOffsets[1] + 52), 0x01000009u);
    EXPECT_EQ(at32(after, 8), 8u); // ModCounter 7 + 1
    EXPECT_EQ(b->GetMessageStatusByNum(2), 1);
    // The mark is on disk and the status call already answers 1, yet the header members still come
    // from the table loaded by OpenDB and show the old attribute.
    b->GetHeadesByNum(2);
    EXPECT_EQ(b->MessageFlags(), 0x01000001); // the table until the next OpenDB
    EXPECT_TRUE(sui.boxes().isEmpty());

    // An object that was never given a base must answer 0 as well.
    jamBase fresh;
    EXPECT_EQ(fresh.GetMessageStatusByNum(1), 0);
}

// Without a position, or with 0, the call answers the last-read position; with another position it
// stores that one and answers 0. The .jlr holds message numbers, so both directions go through the
// mapping over the cleared record.
TEST(JamRead, LastRead)
{
    ui::ScriptedUi sui;
    // Our record is found by the CRC of the lower-cased user name, so the setting has to be in
    // place before the first last-read call.
    Settings::Save(Settings::UserName0, QStringLiteral("Ivan Petrov"));
    const quint32 me = refJamCrc("ivan petrov");
    for (qint32 baseNum : {1, 100}) {
        SCOPED_TRACE(baseNum);
        Base base;
        base.baseMsgNum = baseNum;
        for (int i = 0; i < 30; ++i)
            base.msgs.push_back(plain("m"));
        base.msgs[3].cleared = true; // positions close up after record 3
        const QString jhr = build(base, freshDir("lr")).jhr;
        const QString jlr = jhr.left(jhr.size() - 3) + QStringLiteral("jlr");
        // Another reader's record comes first and must stay as it is.
        ByteWriter other;
        // Records are 16 bytes long, so this one fills bytes 0 to 15 and ours must be appended at
        // 16, with its last-read number at 24 and its Highread at 28.
        JamLastReadRecord{0x11111111, 5, 9, 9}.write(other);
        testsupport::writeFile(jlr, other.data());
        auto b = open(jhr);
        ASSERT_EQ(b->MessageCount(), 29);
        EXPECT_EQ(b->GetLastReadMsgNum(), 29); // no record of ours: the last message
        EXPECT_EQ(b->GetLastReadMsgNum(25), 0);
        const QByteArray bytes = testsupport::readFile(jlr);
        ASSERT_EQ(bytes.size(), 32);
        EXPECT_EQ(bytes.left(16), other.data());
        EXPECT_EQ(at32(bytes, 16), me);
        // Position 25 is record 25 (record 3 skipped): number BaseMsgNum + 25.
        EXPECT_EQ(at32(bytes, 24), quint32(baseNum + 25));
        EXPECT_EQ(at32(bytes, 28), quint32(baseNum + 25)); // Highread raised
        EXPECT_EQ(b->GetLastReadMsgNum(0), 25);
        // Going back to position 3 stores a smaller number, BaseMsgNum + 2. The last-read number
        // follows it down, while Highread must stay at the mark reached with position 25.
        EXPECT_EQ(b->GetLastReadMsgNum(3), 0);
        EXPECT_EQ(b->GetLastReadMsgNum(0), 3);
        EXPECT_EQ(at32(testsupport::readFile(jlr), 28), quint32(baseNum + 25)); // Highread never lowered
    }
    EXPECT_TRUE(sui.boxes().isEmpty());
}

// Looking at an area that does not exist yet, or whose .jhr is empty, must leave the folder
// exactly as it was. The folder listing is compared, so a stray index, text or last-read file
// would fail the test too.
TEST(JamRead, ReadingCreatesNoFile)
{
    ui::ScriptedUi sui;
    const QString dir = freshDir("nofile");
    QDir().mkpath(dir);
    const QString jhr = dir + QStringLiteral("/area.jhr");
    jamBase b;
    b.setDBName(jhr);
    EXPECT_EQ(b.MessageCountByEcho(jhr), 0);
    b.OpenDB();
    EXPECT_EQ(b.GetLastReadMsgNum(0), 0);
    EXPECT_EQ(QDir(dir).entryList(QDir::Files), QStringList());

    testsupport::writeFile(jhr, QByteArray());
    EXPECT_EQ(b.MessageCountByEcho(jhr), 0);
    EXPECT_EQ(QFileInfo(jhr).size(), 0); // a short base is not rewritten by reading
    EXPECT_EQ(QDir(dir).entryList(QDir::Files), QStringList{QStringLiteral("area.jhr")});

    // A negative stored count must come back as 0, so that an area list never shows -3 messages.
    Base neg;
    neg.active = -3;
    EXPECT_EQ(b.MessageCountByEcho(build(neg, dir, QStringLiteral("neg")).jhr), 0);
    Base five;
    for (int i = 0; i < 5; ++i)
        five.msgs.push_back(plain("m"));
    EXPECT_EQ(b.MessageCountByEcho(build(five, dir, QStringLiteral("five")).jhr), 5);
}

TEST(JamRead, CreateDefaultBase)
{
    // freshDir only composes a path, so adding the extension names a file directly in the scratch
    // folder. It is made empty first, and CreateDefaultBase has to fill it to one complete base
    // header of 1024 bytes.
    const QString path = freshDir("def") + QStringLiteral(".jhr");
    testsupport::writeFile(path, QByteArray());
    jamBase b;
    b.CreateDefaultBase(path);
    const QByteArray h = testsupport::readFile(path);
    ASSERT_EQ(h.size(), 1024);
    EXPECT_EQ(h.left(4), QByteArray("JAM\0", 4));
    EXPECT_NE(at32(h, 4), 0u);
    EXPECT_EQ(at32(h, 20), 1u); // BaseMsgNum 1, as a new area starts
    EXPECT_EQ(h.mid(8, 8), QByteArray(8, '\0'));   // ModCounter, ActiveMsgs
    EXPECT_EQ(at32(h, 16), 0xFFFFFFFFu);             // PasswordCRC: no password
    // From byte 24 to the end: 4 bytes of HighWater and the 996 reserved ones.
    EXPECT_EQ(h.mid(24), QByteArray(1000, '\0'));
}

// A tosser adding a message while OpenDB reads. The index is read before the
// headers, so a tosser that writes the header before the index never makes
// OpenDB see a record without its header; a record whose header appears only
// after the read (the .jhr grew meanwhile) is not there yet, with no box; a
// record past the real end of the .jhr is still a damaged base.
TEST(JamRead, TosserWritingWhileTheBaseIsOpened)
{
    // The hook is static and would outlive this test while holding references to its locals. The
    // destructor installs one that processes events, whichever way the test is left.
    struct YieldHookGuard {
        ~YieldHookGuard() { jamBase::setYieldHook([] { QCoreApplication::processEvents(); }); }
    } guard;
    const struct {
        const char *what;
        bool newIndexBefore;  // the index already names the third message when OpenDB starts
        int writeAtYield;     // yield call (1: between the two reads, 2: after them) that writes; 0: none
        bool indexToo;        // the tosser writes the index after the header
        int boxes;
    } cases[] = {
        {"header then index, between the reads", false, 1, true, 0},
        {"header then index, after the reads", false, 2, true, 0},
        {"index first, header after the reads", true, 2, false, 0},
        {"index names a header that never comes", true, 0, false, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ui::ScriptedUi sui;
        Base two, three;
        two.msgs = {plain("one"), plain("two")};
        three.msgs = {plain("one"), plain("two"), plain("three")};
        const QString dir = freshDir("tosser");
        const QString jhr = build(two, dir).jhr;
        const QString stem = jhr.left(jhr.size() - 3);
        // The three-message base is built in a folder of its own just for its bytes. Its first two
        // messages equal those of the small base, so writing its files over the small ones looks
        // like a tosser appending a message and raising ActiveMsgs.
        const QString later = build(three, freshDir("tosser")).jhr;
        const QByteArray laterJhr = testsupport::readFile(later);
        const QByteArray laterJdx = testsupport::readFile(later.left(later.size() - 3) + "jdx");
        // The third index record now points exactly at the end of the current .jhr, where its
        // header does not exist yet.
        if (c.newIndexBefore)
            testsupport::writeFile(stem + "jdx", laterJdx);
        int calls = 0;
        // The count is raised before the comparison, so it starts at 1 and a writeAtYield of 0
        // never matches. The header goes to disk before the index, the order that the reader
        // depends on.
        jamBase::setYieldHook([&] {
            if (++calls != c.writeAtYield)
                return;
            testsupport::writeFile(stem + "jhr", laterJhr);
            if (c.indexToo)
                testsupport::writeFile(stem + "jdx", laterJdx);
        });
        auto b = open(jhr);
        EXPECT_EQ(b->MessageCount(), 2);
        EXPECT_EQ(sui.boxes().size(), c.boxes);
        b->GetHeadesByNum(2);
        EXPECT_EQ(b->From(), QStringLiteral("two"));
        // Switched off before the base is opened again, so that the second opening reads the
        // finished files without being written to and without a count that goes on from the first.
        jamBase::setYieldHook([] {});
        // The next opening sees the third message once it is whole.
        if (c.writeAtYield)
            EXPECT_EQ(open(jhr)->MessageCount(), 3);
    }
}

// Texts stay readable when a failed read-mark open has set the count to 0; a
// failed last-read store says so once, in its own box, and answers 0; the dump
// shows reply links as positions and bytes a file lacks as 0.
TEST(JamRead, FailurePathsAnswerAsTheViewerExpects)
{
    const QString dir = freshDir("fail");
    Base base;
    base.msgs = {plain("first"), plain("second")};
    auto b = open(build(base, dir).jhr);
    ASSERT_EQ(b->MessageCount(), 2);
    ui::ScriptedUi ui;
    // Stands in for the failed read-mark open. Texts must still be found by position although the
    // count says there are none.
    b->setMessageCount(0);
    b->GetMessageByNum(2);
    EXPECT_EQ(b->Message(), QStringLiteral("text of second"));
    EXPECT_TRUE(ui.boxes().isEmpty());

    // Opening again undoes the count of 0 set above. Only then is the folder removed, so the store
    // of the last-read position has nowhere to write and must show exactly one box.
    b->OpenDB();
    QDir(dir).removeRecursively();
    EXPECT_EQ(b->GetLastReadMsgNum(1), 0);
    EXPECT_EQ(ui.boxes().size(), 1);
}
