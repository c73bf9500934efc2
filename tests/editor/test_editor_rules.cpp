// Rules of the editor window kept apart from it.
#include "EditorFakes.h"
#include "EditorRules.h"
#include "TemplateContext.h"
#include "jamBase.h"

#include <Qt>

namespace {

using namespace EditorRules;

TEST(EditorRules, LineOfTheCaret)
{
    const struct {
        const char *what;
        QString text;
        qsizetype caret;
        qint32 line;
    } cases[] = {
        {"empty text has no lines", "", 0, 0},
        {"start of the text", "abc\r\ndef", 0, 1},
        {"end of line 1", "abc\r\ndef", 3, 1},
        {"right after the line break of line 1", "abc\r\ndef", 5, 2},
        {"end of the text", "abc\r\ndef", 8, 2},
        {"empty last line", "abc\r\n", 5, 2},
        {"third line", "a\r\n\r\nccc", 6, 3},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(GetLineCount(c.text, c.caret), c.line);
    }
}

TEST(EditorRules, CtrlYDeletesTheCaretsLine)
{
    const struct {
        const char *what;
        QString text;
        qsizetype caret;
        Range range;
        QString after;
    } cases[] = {
        {"first line with its CR LF", "one\r\ntwo\r\nthree", 1, {0, 5}, "two\r\nthree"},
        {"middle line", "one\r\ntwo\r\nthree", 6, {5, 5}, "one\r\nthree"},
        {"last line keeps the break before it", "one\r\ntwo", 7, {5, 3}, "one\r\n"},
        {"empty line: its CR LF", "one\r\n\r\nthree", 5, {5, 2}, "one\r\nthree"},
        {"caret at the end of a line", "one\r\ntwo", 3, {0, 5}, "two"},
        {"empty text", "", 0, {0, 0}, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const Range r = LineToDelete(c.text, c.caret);
        // QString::remove clips a length that runs past the end, so the text check alone would
        // accept too long a range for the last line. The range is therefore compared by itself
        // too.
        EXPECT_EQ(r, c.range);
        EXPECT_EQ(QString(c.text).remove(r.start, r.length), c.after);
    }
}

// The caret behind 77 characters stands in column 78, the first column that breaks. The break
// offset is where the new line starts: the blank sits at 40, so 41 is the first "b" and the blank
// stays on the upper line.
TEST(EditorRules, LineBreakAtColumn78)
{
    const QString words = QString(40, 'a') + " " + QString(36, 'b'); // 77 characters
    const QString noBlank(77, 'x');
    const struct {
        const char *what;
        // Both the caret and the break are offsets into the whole text, not into the line. "first
        // line\r\n" is 12 characters long, which is why that row adds 12 to each.
        QString text;
        qsizetype caret;
        std::optional<qsizetype> breakAt;
    } cases[] = {
        {"column 78 breaks after the last blank", words, 77, 41},
        {"column 77 does nothing", words.left(76), 76, std::nullopt},
        {"in a later line", "first line\r\n" + words, 12 + 77, 12 + 41},
        {"caret inside a long line", words + " tail", 77, 41},
        // A line without blanks is not broken at a blank of an earlier line.
        {"no blank in the line", "a b\r\n" + noBlank, 5 + 77, std::nullopt},
        {"no blank at all", noBlank, 77, std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(WrapBreak(c.text, c.caret), c.breakAt);
    }
    // Columns count from 1 and restart on each line: in "ab\r\ncd" the second line starts at 4, so
    // caret 5 is column 5 - 4 + 1 = 2.
    EXPECT_EQ(CaretColumn(words, 77), 78);
    EXPECT_EQ(CaretColumn("ab\r\ncd", 5), 2);
}

// Only zone and net have to agree: 2:4999/1.5 picks 2:4999/99.3 although node and point differ.
// 3:7111/2 stands before 3:711/5 in the list, so comparing "3:711" as a text prefix would pick the
// wrong one. Without a match, or without a net to compare, the address passed last comes back.
TEST(EditorRules, OwnAddressForANetmailReply)
{
    const QStringList own{"2:4888/7.1", "3:7111/2", "2:4999/99.3", "3:711/5"};
    const struct {
        const char *what;
        QString to, expected;
    } cases[] = {
        {"zone and net of the destination", "2:4999/1.5", "2:4999/99.3"},
        {"numbers, not text: 3:711 is not 3:7111", "3:711/5.2", "3:711/5"},
        {"none matches", "1:1/1", "current"},
        {"no net", "2:4999", "current"},
        {"empty", "", "current"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(SetCurrentOurNetMailAKA(c.to, own, "current"), c.expected);
    }
    // The two lists run in parallel: RU.FIDO at index 0 belongs to 2:1/1. That address wins
    // although su.general stands earlier in the quote, in lower case.
    EXPECT_EQ(AkaOfAreaInQuote(" IP> see su.general and RU.FIDO", {"RU.FIDO", "SU.GENERAL"}, {"2:1/1", "2:2/2"}),
              std::optional<QString>("2:1/1"));
    // No area found gives nullopt rather than a fallback address, so the caller can tell the two
    // cases apart.
    EXPECT_EQ(AkaOfAreaInQuote(" IP> nothing", {"RU.FIDO"}, {"2:1/1"}), std::nullopt);
}

// The old address has to match as a whole: 2:5020/1.1 is also the beginning of 2:5020/1.12, and
// 2:5020/1 of 2:5020/1.5, and neither longer address may change. With several origin lines only
// the last is rewritten. An empty old address leaves the text as it is.
TEST(EditorRules, AddressChoiceRewritesTheOriginLineOnly)
{
    const struct {
        const char *what;
        QString text, old, now, expected;
    } cases[] = {
        {"origin line", "Hi\r\n--- X\r\n * Origin: here (2:5020/1.1)", "2:5020/1.1", "2:5020/9",
         "Hi\r\n--- X\r\n * Origin: here (2:5020/9)"},
        {"quotes keep the old address", " IP> 2:5020/1.1 said\r\n * Origin: here (2:5020/1.1)\r\n", "2:5020/1.1", "2:5020/9",
         " IP> 2:5020/1.1 said\r\n * Origin: here (2:5020/9)\r\n"},
        {"a longer address is not touched", " * Origin: 2:5020/1.12 (2:5020/1.1)", "2:5020/1.1", "1:1/1",
         " * Origin: 2:5020/1.12 (1:1/1)"},
        {"point address is not a node address", " * Origin: x (2:5020/1.5)", "2:5020/1", "1:1/1",
         " * Origin: x (2:5020/1.5)"},
        {"the last origin line", " * Origin: a (2:5020/1)\r\n * Origin: b (2:5020/1)", "2:5020/1", "1:1/1",
         " * Origin: a (2:5020/1)\r\n * Origin: b (1:1/1)"},
        {"no old address", " * Origin: a (2:5020/1)", "", "1:1/1", " * Origin: a (2:5020/1)"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ReplaceOriginAddress(c.text, c.old, c.now), c.expected);
    }
    // The address is cut out of the surrounding words and ends before the "@" of its domain. Text
    // without an address gives an empty string.
    EXPECT_EQ(FirstAddress("Main 2:5020/1.1@fidonet"), "2:5020/1.1");
    EXPECT_EQ(FirstAddress("Vasya"), "");
}

// The same button stands for different bits in different base types: Pvt is 0x1 for MSG and SQU
// but 0x4 for JAM. Typ is lit in the JAM, SQU and FIPS rows whatever the flags, and in neither MSG
// row. FIPS with all bits set (-1) still lights nothing else.
TEST(EditorRules, FlagLightsPerBaseType)
{
    using namespace Flag;
    const struct {
        const char *type;
        qint32 flags;
        QList<int> lit;
        // True only for the MSG row with KillSent. The JAM and SQU rows that light KillSent do not
        // ask.
        bool askDelete;
    } cases[] = {
        {"MSG", 0x0181, {Loc, KillSent, Pvt}, true},
        {"MSG", 0x7A1A, {Crh, Snt, Att, Hld, Frq, RqR, RqA, ReR}, false},
        {"JAM", 0x1000001, {Loc, Typ}, false},
        {"JAM", 0xB4, {KillSent, Snt, Pvt, Hld, Typ}, false},
        {"SQU", 0x0001, {Pvt, Typ}, false},
        {"SQU", 0x0388, {KillSent, Snt, Loc, Hld, Typ}, false},
        {"FIPS", -1, {Typ}, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.type) + " " + std::to_string(c.flags));
        QList<int> expected = c.lit;
        // The buttons are compared as sorted lists, so the rows above may name them in any order.
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(LitButtons(c.type, c.flags), expected);
        EXPECT_EQ(AskDeleteOriginal(c.type, c.flags), c.askDelete);
    }
}

// A button that has a bit in the given type sets or clears it, and the other bits pass through. In
// JAM, 0x1000001 with Loc and Pvt lit becomes 0x1000005: Pvt adds 0x4 and 0x1000000 survives. Crh
// and Att have no JAM bit, so lighting them changes nothing.
TEST(EditorRules, SavedAttributeWordFollowsTheLights)
{
    using namespace Flag;
    const struct {
        const char *what, *type;
        qint32 flags;
        QList<int> lit;
        qint32 expected;
    } cases[] = {
        {"netmail: K/s switched off", "MSG", 0x0181, {Loc, Pvt}, 0x0101},
        {"netmail: crash switched on", "MSG", 0x0101, {Loc, Pvt, Crh}, 0x0103},
        {"JAM keeps bits without a light", "JAM", 0x1000001, {Loc, Pvt}, 0x1000005},
        {"Squish: local off, hold on", "SQU", 0x0100, {Hld}, 0x0200},
        {"a button the type has no bit for", "JAM", 0x1, {Loc, Crh, Att}, 0x1},
        {"FIPS has no bits", "FIPS", 0x5, {Loc}, 0x5},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(FlagsFromButtons(c.type, c.flags, c.lit), c.expected);
        // What is shown is what is saved back.
        EXPECT_EQ(FlagsFromButtons(c.type, c.flags, LitButtons(c.type, c.flags)), c.flags);
    }
}

class NewMessageFlagsTest : public EditorTest {};

TEST_F(NewMessageFlagsTest, PerBaseType)
{
    // The setting has to be absent here, or the defaults below would not be what is tested. 385 is
    // 0x181, the word that lights Loc, KillSent and Pvt in the flag table.
    unset("Options", "Netmail Flags");
    EXPECT_EQ(NewMessageFlags("JAM"), 0x1000001);
    EXPECT_EQ(NewMessageFlags("MSG"), 385);
    EXPECT_EQ(NewMessageFlags("SQU"), 256);
    EXPECT_EQ(NewMessageFlags("FIPS"), 0);
    set("Options", "Netmail Flags", "259");
    // The setting is read as a decimal number: 259 is 0x103, which is Loc, Crh and Pvt without
    // KillSent.
    EXPECT_EQ(NewMessageFlags("MSG"), 259);
}

// Case, blanks and the plus sign make no difference to the result. The modifier is 1 for Shift, 2
// for Ctrl and -1 for none; with both named the answer is 2, not a sum. The key is the code of the
// capital letter, for Cyrillic as well.
TEST(EditorRules, HotKeyTexts)
{
    const struct {
        const char *text;
        int key, modifier;
    } cases[] = {
        {"Ctrl + x", Qt::Key_X, 2}, // a letter, never F9
        {"CTRL+X", Qt::Key_X, 2},
        {"Shift + q", Qt::Key_Q, 1},
        {"ctrl shift 1", Qt::Key_1, 2},
        {"z", Qt::Key_Z, -1},
        {"Ctrl + ж", QChar(u'Ж').unicode(), 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        // The table holds plain bytes, so the Cyrillic row has to be decoded as UTF-8 to arrive as
        // one letter.
        const HotKey k = ParseHotKey(QString::fromUtf8(c.text));
        EXPECT_EQ(k.key, c.key);
        EXPECT_EQ(k.modifier, c.modifier);
    }
}

class OpeningTest : public EditorTest {
protected:
    void SetUp() override
    {
        // GoogleTest calls only the most derived SetUp, so the parent's preparation has to be
        // called by hand, before the base is filled.
        EditorTest::SetUp();
        base.setSubj("Subject");
        base.setrToAddr("2:5020/77");
        base.GetHeadesByNum(7);
    }
    // Each test gets a new fixture object, so a message text that one test sets here does not
    // reach the next.
    HeaderBase base;
};

// Mode 1 answers the sender of the message and mode 2 its addressee. Mode 3 has the same header as
// mode 1 but takes no quote. Modes 8 and 99 keep the message's own sender and addresses instead of
// "Me" and 2:1/1.
TEST_F(OpeningTest, HeaderPerMode)
{
    const QString area = "SU.TEST";
    const struct {
        qint32 mode;
        QString from, address, toAddress, to, subj, caption;
        Body body;
    } cases[] = {
        {0, "Me", "2:1/1", "", "All", "", "Редактор::[SU.TEST]::Новое Письмо", Body::Empty},
        {1, "Me", "2:1/1", "", "Ivan Petrov", "Subject", "Редактор::[SU.TEST]::Ответ к Ivan Petrov", Body::Quote},
        {2, "Me", "2:1/1", "", "Sergey Sidorov", "Subject", "Редактор::[SU.TEST]::Ответ к Sergey Sidorov", Body::Quote},
        {3, "Me", "2:1/1", "", "Ivan Petrov", "Subject", "Редактор::[SU.TEST]::Ответ к Ivan Petrov", Body::Empty},
        // A reply in another area may go to NETMAIL: the sender's address is there.
        {4, "Me", "2:1/1", "2:5020/100.5", "Ivan Petrov", "Subject",
         "Редактор::[SU.TEST]::Ответ к Ivan Petrov в другую область", Body::Quote},
        {5, "Me", "2:1/1", "", "All", "Subject", "Редактор::[SU.TEST]::Пересылка письма", Body::KeptLines},
        {8, "Ivan Petrov", "2:5020/100.5", "2:5020/77", "Sergey Sidorov", "Subject", "Редактор::[SU.TEST]::Изменение письма",
         Body::KeptLines},
        {9, "Me", "2:1/1", "2:2/2", "Contact", "", "Редактор::[SU.TEST]::Новое письмо к 2:2/2", Body::Empty},
        {99, "Ivan Petrov", "2:5020/100.5", "2:5020/77", "Sergey Sidorov", "Subject",
         "Редактор::[SU.TEST]::Просмотр письма от Ivan Petrov к Sergey Sidorov", Body::KeptLines},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.mode);
        // The contact is passed in for each mode, but only mode 9 may use it. The other rows would
        // show "Contact" or 2:2/2 if it leaked into them.
        const Opening o = OpeningFor(c.mode, base, area, "Me", "2:1/1", {"Contact", "2:2/2", "NetMail"});
        EXPECT_EQ(o.txtFrom, c.from);
        EXPECT_EQ(o.cboAddress, c.address);
        EXPECT_EQ(o.cboToAddress, c.toAddress);
        EXPECT_EQ(o.txtTo, c.to);
        EXPECT_EQ(o.txtSubj, c.subj);
        EXPECT_EQ(o.caption, c.caption);
        EXPECT_EQ(o.body, c.body);
    }
}

// Differs from its parent only in the reported type, which is enough to bring the sender's address
// into replies.
class NetmailBase : public HeaderBase {
public:
    QString BaseType() const override { return QStringLiteral("MSG"); }
};

TEST_F(OpeningTest, NetmailRepliesShowTheSendersAddress)
{
    NetmailBase netmail;
    netmail.GetHeadesByNum(7);
    // In an echo area modes 1, 2, 3 and 5 leave this address empty, as the header table shows;
    // here they fill it in.
    for (qint32 mode : {1, 2, 3, 4, 5})
        EXPECT_EQ(OpeningFor(mode, netmail, "NETMAIL", "Me", "2:1/1").cboToAddress, "2:5020/100.5") << mode;
    // A new message answers nobody, so it gets no address even in netmail.
    EXPECT_EQ(OpeningFor(0, netmail, "NETMAIL", "Me", "2:1/1").cboToAddress, "");
}

// A deleted JAM message is listed between "[DEL]" marks; a reply, a forward
// or a change of it starts from its own subject, never from the marks.
TEST_F(OpeningTest, ADeletedMessagesMarksStayOutOfTheSubject)
{
    const QString jhr = dir + QStringLiteral("/area.jhr");
    QDir().mkpath(dir);
    // The order matters: the second text becomes message 2, the one deleted and read below. Each
    // message is written through its own object, which is gone before the base is opened for
    // reading.
    for (const QString &s : {QStringLiteral("Живое"), QStringLiteral("Удалённое письмо")}) {
        jamBase w;
        w.setDBName(jhr);
        w.setFrom(QStringLiteral("Олекса Гонта"));
        w.setFromAddr(QStringLiteral("2:5020/1.1"));
        w.setrTo(QStringLiteral("All"));
        w.setSubj(s);
        w.setMessage(QStringLiteral("Текст.\r"));
        ASSERT_EQ(w.WriteMessage(), 0);
    }
    jamBase jam;
    jam.setDBName(jhr);
    jam.OpenDB();
    jam.DeleteMessageByNum(2);
    jam.GetHeadesByNum(2);
    // The marks have to be present in the base's own subject. Without them the loop below would
    // pass without proving that they are stripped.
    ASSERT_EQ(jam.Subj(), QStringLiteral("[DEL] Удалённое письмо [DEL]"));
    // Modes 0 and 9 are left out because their subject starts empty.
    for (qint32 mode : {1, 2, 3, 4, 5, 8, 99})
        EXPECT_EQ(OpeningFor(mode, jam, "SU.TEST", "Me", "2:1/1").txtSubj, QStringLiteral("Удалённое письмо")) << mode;
}

TEST(EditorRules, KeptLinesOfAForward)
{
    // Kludge lines go, empty lines stay; the last line end starts no line.
    EXPECT_EQ(KeptLines("\x01MSGID: 1 2\rHello\r\rWorld\r\x01PATH: 1\r"), "Hello\r\n\r\nWorld\r\n");
    // CR LF counts as one line end, so text already in this form comes back unchanged.
    EXPECT_EQ(KeptLines("Hello\r\nWorld\r\n\r\n"), "Hello\r\nWorld\r\n\r\n");
    // A last line without an end, like the "B" here, gets one.
    EXPECT_EQ(KeptLines("\rA\r\r\rB"), "\r\nA\r\n\r\n\r\nB\r\n");
    // The 0x01 character drops its whole line wherever it stands, not just at the start.
    EXPECT_EQ(KeptLines("text \x01 kludge inside\rnext\r"), "next\r\n");
    // The literal is split because a hex escape takes in as many hex digits as follow: "\x01C"
    // would be the single character 0x1C.
    EXPECT_EQ(KeptLines("\x01" "CHRS: CP866 2\r"), "");
    // One line end is one empty line and stays; text with no characters has no line at all.
    EXPECT_EQ(KeptLines("\r"), "\r\n");
    EXPECT_EQ(KeptLines(""), "");
}

// The kludge line is missing in all modes. The empty line between the two others is dropped from a
// quote (modes 1, 2 and 4) but kept in modes 5, 8 and 99. The quote prefix holds the initials of
// the person answered: IP for the sender, SS for the addressee.
TEST_F(OpeningTest, BodyPerMode)
{
    base.setMessage("\x01MSGID: 1\rFirst line\r\rSecond\r");
    const struct {
        qint32 mode;
        QString body;
    } cases[] = {
        {0, ""},
        {1, " IP> First line\r\n IP> Second\r\n"},
        {2, " SS> First line\r\n SS> Second\r\n"},
        {3, ""},
        {4, " IP> First line\r\n IP> Second\r\n"},
        {5, "First line\r\n\r\nSecond\r\n"},
        {8, "First line\r\n\r\nSecond\r\n"},
        {9, ""},
        {99, "First line\r\n\r\nSecond\r\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.mode);
        TemplateContext ctx;
        ctx.EditorMode = c.mode;
        ctx.EditorBase = &base;
        // The same number that SetUp loaded the headers for.
        ctx.EditorMsgNum = 7;
        ctx.txtFrom = "Me Myself";
        EXPECT_EQ(OpeningBody(ctx), c.body);
    }
}

// Only SEEN-BY lines in the closing part of the message go. Blank lines and kludges between or
// after them stay and do not end that part, but an ordinary line does: in "SEEN-BY:
// mine\rtext\rSEEN-BY: 5020/1\r" the first one is kept because "text" follows it. Case is ignored,
// but a leading blank makes the line ordinary text.
TEST(EditorRules, SeenByLinesAtTheEndOnly)
{
    const struct {
        const char *what;
        // A removed line takes its own line end with it, whether CR, LF or CR LF, and the ends of
        // the kept lines are not converted. If the removed last line has no end, the break before
        // it goes instead: "Hi\nSEEN-BY: 5020/1" leaves "Hi".
        QString message, kept;
    } cases[] = {
        {"after the origin", "Hi\r * Origin: X (2:5020/1)\rSEEN-BY: 5020/1 2\rSEEN-BY: 5030/3\r",
         "Hi\r * Origin: X (2:5020/1)\r"},
        {"a PATH kludge after them", "Hi\rSEEN-BY: 5020/1\r\x01PATH: 5020/1\r", "Hi\r\x01PATH: 5020/1\r"},
        {"blank lines among them", "Hi\r\rSEEN-BY: 5020/1\r \rseen-by: 5030/3\r\r", "Hi\r\r \r\r"},
        {"CR LF ends", "Hi\r\nSEEN-BY: 5020/1\r\nSEEN-BY: 5030/3\r\n", "Hi\r\n"},
        {"written in the text", "SEEN-BY: 5020/1 is how a tosser marks it\rso it is.\r",
         "SEEN-BY: 5020/1 is how a tosser marks it\rso it is.\r"},
        {"in the text and at the end", "SEEN-BY: mine\rtext\rSEEN-BY: 5020/1\r", "SEEN-BY: mine\rtext\r"},
        {"a line that only mentions it", "Hi\r SEEN-BY: 5020/1\r", "Hi\r SEEN-BY: 5020/1\r"},
        {"none", "Hi\rthere", "Hi\rthere"},
        {"nothing else", "SEEN-BY: 5020/1\r", ""},
        {"empty", "", ""},
        {"LF ends", "Hi\n * Origin: X (2:5020/1)\nSEEN-BY: 5020/1 2\nSEEN-BY: 5030/3\n", "Hi\n * Origin: X (2:5020/1)\n"},
        {"LF ends, a PATH kludge after them", "Hi\nSEEN-BY: 5020/1\n\x01PATH: 5020/1\n", "Hi\n\x01PATH: 5020/1\n"},
        {"LF ends, written in the text", "SEEN-BY: mine\ntext\nSEEN-BY: 5020/1\n", "SEEN-BY: mine\ntext\n"},
        {"LF ends, nothing else", "SEEN-BY: 5020/1\nSEEN-BY: 5030/3\n", ""},
        {"LF ends, no end after the last", "Hi\nSEEN-BY: 5020/1", "Hi"},
        {"mixed ends", "Hi\r\nthere\nSEEN-BY: 5020/1\rSEEN-BY: 5030/3\n\r\n", "Hi\r\nthere\n\r\n"},
        {"a lone CR before an LF line", "Hi\rSEEN-BY: 5020/1\n", "Hi\r"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(WithoutSeenBy(c.message), c.kept);
    }
}

// A Squish or *.MSG text ends with the SEEN-BY lines of its echo: a reply and a
// forward carry none of them, a change and a view show the text as stored.
TEST_F(OpeningTest, SeenByLinesOfTheEndPerMode)
{
    // "SEEN-BY: own" has text after it and so belongs to the message. The PATH kludge comes last,
    // so the lines to drop have to be found in front of it.
    base.setMessage("First\rSEEN-BY: own\rSecond\r * Origin: O (2:5020/1)\rSEEN-BY: 5020/1 2\rSEEN-BY: 5030/3\r"
                    "\x01PATH: 5020/1\r");
    const QString kept = "First\r\nSEEN-BY: own\r\nSecond\r\n * Origin: O (2:5020/1)\r\n";
    // Even the stored form lacks the PATH line, because kludges are dropped in each mode; only the
    // SEEN-BY lines make the difference.
    const QString stored = kept + "SEEN-BY: 5020/1 2\r\nSEEN-BY: 5030/3\r\n";
    const struct {
        qint32 mode;
        QString body;
    } cases[] = {
        {1, " IP> First\r\n IP> SEEN-BY: own\r\n IP> Second\r\n IP>  * Origin: O (2:5020/1)\r\n"},
        {2, " SS> First\r\n SS> SEEN-BY: own\r\n SS> Second\r\n SS>  * Origin: O (2:5020/1)\r\n"},
        {4, " IP> First\r\n IP> SEEN-BY: own\r\n IP> Second\r\n IP>  * Origin: O (2:5020/1)\r\n"},
        {5, kept},
        {8, stored},
        {99, stored},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.mode);
        TemplateContext ctx;
        ctx.EditorMode = c.mode;
        ctx.EditorBase = &base;
        ctx.EditorMsgNum = 7;
        ctx.txtFrom = "Me Myself";
        EXPECT_EQ(OpeningBody(ctx), c.body);
    }
}

// Lines are what splitting the file at its line ends gives, so a file ending in one has an empty
// last entry. Exactly one such entry is dropped: {"one", "", ""} keeps one empty line, and {""}
// leaves just the two marks.
TEST(EditorRules, FileInsertBlock)
{
    const QString b = "<b>", e = "<e>";
    const struct {
        const char *what;
        QStringList lines;
        // The marks need lines of their own. A caret not at the line's start puts CR LF before the
        // block, and one not at its end puts CR LF after it.
        bool quoted, atLineStart, atLineEnd;
        QString block;
    } cases[] = {
        {"quoted, on an empty line", {"one", "two"}, true, true, true, "<b>\r\n > one\r\n > two\r\n<e>"},
        {"the last line end adds no line", {"one", "two", ""}, true, true, true, "<b>\r\n > one\r\n > two\r\n<e>"},
        {"an empty line inside stays", {"one", "", "two", ""}, false, true, true, "<b>\r\none\r\n\r\ntwo\r\n<e>"},
        {"two empty last lines: one stays", {"one", "", ""}, false, true, true, "<b>\r\none\r\n\r\n<e>"},
        {"empty file", {""}, true, true, true, "<b>\r\n<e>"},
        {"after text on the line", {"one"}, false, false, true, "\r\n<b>\r\none\r\n<e>"},
        {"before text on the line", {"one"}, false, true, false, "<b>\r\none\r\n<e>\r\n"},
        {"inside a line", {"one"}, true, false, false, "\r\n<b>\r\n > one\r\n<e>\r\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(FileInsertBlock(c.lines, c.quoted, b, e, c.atLineStart, c.atLineEnd), c.block);
    }
}

// With no quote or forwarded text to go by, the caret looks for three line breaks in a row and
// then for an empty line, both only up to the footer. The start of the text is the last resort.
TEST(EditorRules, CaretAfterOpening)
{
    // Offsets of the final text: the header (greeting, quote line, quote, CR LF) ends at 38,
    // the quote at 36.
    const QString final = "Greeting\r\n\r\nQuote line\r\n > x\r\n > y\r\n\r\nsig\r\n--- t\r\n * Origin: o (1:1/1)";
    const QString unended = "Hi\r\n > x\r\nsig";
    // The four CR LF pairs start at offsets 2, 4, 6 and 8. Offset 5 would part the second pair, so
    // the caret goes on to 6.
    const QString fresh = "Hi\r\n\r\n\r\n\r\nsig";
    // A forward: the greeting and an empty line at 11, a line of 40 at 13, one of 68 at 55.
    const QString forwarded = "Hi, All !\r\n\r\n" + QString(40, 'a') + "\r\n" + QString(68, 'b') + "\r\n\r\nsig";
    // A forwarded message ends with its own tear and origin lines, which the header holds;
    // 70 before the header's end lies on that tear line.
    const QString withTear = "Hi, All !\r\n\r\n*---\r\nText\r\n\r\nMore\r\n--- Vellora 1.0\r\n * Origin: " +
                             QString(40, 'o') + " (1:1/1)\r\nsig\r\n--- Vellora 1.0\r\n * Origin: p (1:1/1)";
    // The footer begins at "sig", so its offset is also the header's length: 111 here, and 111 -
    // 70 = 41 falls in the tear line that runs from 33 to 50.
    const qsizetype tearHeader = withTear.indexOf("sig");
    // Checks the sample itself: if its wording changes and the offset leaves the tear line, the
    // row below would no longer test that case.
    ASSERT_EQ(withTear.mid(withTear.lastIndexOf('\n', tearHeader - 70) + 1, 4), "--- ");
    // The same without an empty line in the forwarded text: the one after the greeting.
    const QString packed = "Hi, All !\r\n\r\n*---\r\nText\r\n--- Vellora 1.0\r\n * Origin: " + QString(40, 'o') +
                           " (1:1/1)\r\nsig";
    const qsizetype packedHeader = packed.indexOf("sig");
    const QString changed = "Glad To Read You, All !\r\n\r\nText\r\n\r\nsig";
    const QString noEmptyLine = "Hi\r\nText\r\nsig";
    const struct {
        const char *what;
        qint32 mode;
        bool bodyTaken;
        // The header length is also where the footer starts in the final text. A body end of -1
        // goes with each row that took no body, and with the view. For the quote without a line
        // end the answer 10 lies past the length 8, because the header stops in mid-line.
        qsizetype headerLength, bodyEnd;
        QString finalText;
        qsizetype caret;
    } cases[] = {
        {"reply: the line after the quote", 1, true, 38, 36, final, 36},
        {"reply to the addressee: the same", 2, true, 38, 36, final, 36},
        {"reply whose quote has no line end: the next line", 1, true, 8, 8, unended, 10},
        // No empty line at or before the start of the text: the first one after it.
        {"reply whose quote was dropped", 2, false, 38, -1, final, 10},
        {"forward: 70 before the end of the header, on a line's start", 5, true, 125, 125, forwarded, 11},
        {"forward: 70 before the end of the header, inside a line", 5, true, 100, 100, forwarded, 11},
        {"forward: the offset on the forwarded tear line", 5, true, tearHeader, tearHeader, withTear, 25},
        {"forward of a text without an empty line", 5, true, packedHeader, packedHeader, packed, 11},
        {"forward with a short header stays inside", 5, true, 5, 5, "short text", 0},
        // The run starts at 1-based 3; 5 falls inside a CR LF and moves past it.
        {"new message: in the first three line breaks", 0, false, 10, -1, fresh, 6},
        {"no three line breaks: the start of the text", 0, false, 0, -1, "a", 0},
        {"change without three line breaks: the first empty line", 8, true, 31, 29, changed, 25},
        {"no empty line at all: the start of the text", 8, true, 8, 6, noEmptyLine, 0},
        // The footer starts at the header's length; the caret stays before it.
        {"no empty line before the footer: the start of the text", 0, false, 4, -1, "Hi\r\nsig\r\n", 0},
        {"an empty line before the footer", 0, false, 6, -1, "Hi\r\n\r\nsig\r\n", 4},
        {"the footer starts with an empty line: its start", 0, false, 4, -1, "Hi\r\n\r\nsig\r\n", 4},
        {"three line breaks inside the footer only", 0, false, 4, -1, "Hi\r\nsig\r\n\r\n\r\n--- t", 0},
        {"change: the only empty line is in the footer", 8, true, 6, 4, "Text\r\nsig\r\n\r\n * Origin: o", 0},
        {"reply whose quote was dropped, no empty line before the footer", 2, false, 4, -1, "Hi\r\nsig\r\n\r\n", 0},
        {"view without three line breaks", 99, true, 0, -1, changed, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(CaretAfterOpening(c.mode, c.bodyTaken, c.headerLength, c.bodyEnd, c.finalText), c.caret);
    }
}

// Readings of a window framed by a window manager (1 px left, 20 px title bar)
// while it maps the window, as they come: only those after the window was
// first active give the frame's place.
TEST(EditorRules, FramePlaceOnlyFromTrustedReadings)
{
    // Left, top, right and bottom. The frame's place is the inner place less the left and top
    // margins: (101 - 1, 100 - 20) = (100, 80).
    const QMargins frame(1, 20, 1, 5);
    const struct {
        const char *what;
        QPoint inner;
        QMargins margins;
        // Framed tells whether a frame was seen before this reading. It decides what empty margins
        // mean: after a frame was seen they are not known yet and the reading is dropped,
        // otherwise there is no frame and the inner place is the answer. Negative margins are
        // refused even when the window is active.
        bool activated, framed;
        std::optional<QPoint> place;
    } cases[] = {
        {"framed and active", {101, 100}, frame, true, true, QPoint(100, 80)},
        {"the first frame seen, active", {101, 100}, frame, true, false, QPoint(100, 80)},
        {"inner place inside the new frame, not yet active", {0, 0}, frame, false, true, std::nullopt},
        {"frame not yet known, not yet active", {101, 100}, {}, false, false, std::nullopt},
        {"extents in the making", {0, 0}, {0, 0, -399, -299}, true, true, std::nullopt},
        {"extents not known after a frame was seen", {101, 100}, {}, true, true, std::nullopt},
        {"no frame at all (no window manager)", {150, 120}, {}, true, false, QPoint(150, 120)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(FramePlace(c.inner, c.margins, c.activated, c.framed), c.place);
    }
}

TEST(EditorRules, FirstPlaceKeepsTheFrameOnTheScreen)
{
    // The usable area runs from x 0 to 1280 and from y 30 to 1024. A window of 500 by 400 can thus
    // be placed at (780, 624) at most; QRect::right() and bottom() are one less than these edges,
    // so using them as they are would give 779 and 623.
    const QRect screen(0, 30, 1280, 994); // a panel above
    const struct {
        const char *what;
        QSize size;
        QRect over;
        // Centring comes first, then the limits. Over the main window x is 100 + (700 - 500) / 2 =
        // 200; for the one in the corner -50 + (200 - 500) / 2 = -200 is raised to 0. The left and
        // top limits win over the right and bottom ones: a width of 1500 would otherwise give 1280
        // - 1500 = -220.
        QPoint place;
    } cases[] = {
        {"centred on the main window", {500, 400}, {100, 100, 700, 600}, {200, 200}},
        {"centred on the screen without one", {500, 400}, {}, {390, 327}},
        {"main window in the corner: not above or left of the screen", {500, 400}, {-50, 0, 200, 100}, {0, 30}},
        {"main window past the right and bottom", {500, 400}, {1200, 900, 400, 300}, {780, 624}},
        {"larger than the screen: its corner", {1500, 1100}, {100, 100, 700, 600}, {0, 30}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(FirstPlace(c.size, c.over, screen), c.place);
    }
}

} // namespace
