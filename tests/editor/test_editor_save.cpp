// The save decisions, replacements, hot keys, export header and text offsets
// of the editor, without the window.
#include "EditorFakes.h"
#include "EditorRules.h"
#include "EditorSave.h"
#include "SettingsKeys.h"
#include "CrLfPositions.h"
#include "TemplateContext.h"
#include "TextColouring.h"

#include <QFileInfo>
#include <QImage>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextImageFormat>

using namespace EditorSave;

namespace {

// A base of any type that only keeps what it is given.
class TypedBase : public HeaderBase {
public:
    explicit TypedBase(const char *type) : m_type(QString::fromLatin1(type)) {}
    // PrepareCurrentArea is expected to choose its rules by this text: the tests below pass "JAM",
    // "SQU" and "MSG", which are accepted, and "FIPS", which is refused.
    QString BaseType() const override { return m_type; }

private:
    QString m_type;
};

// Each pair works on the result of the pair before it, so the order of the list matters: "aab"
// becomes "bbb" by the first pair and "ccc" by the second.
TEST(EditorSaveRules, ReplacementsInOrder)
{
    const struct {
        const char *what;
        QList<Replacement> pairs;
        const char *in, *out;
    } cases[] = {
        {"none", {}, "abc", "abc"},
        {"later pair sees the earlier one", {{"a", "b"}, {"b", "c"}}, "aab", "ccc"},
        {"case counts", {{"a", "x"}}, "Aa", "Ax"},
        {"empty search text is skipped", {{"", "x"}, {"b", "y"}}, "ab", "ay"},
        {"Cyrillic En to Latin H", {{"Н", "H"}}, "Нет", "Hет"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ApplyReplacements(QString::fromUtf8(c.in), c.pairs), QString::fromUtf8(c.out));
    }
}

TEST_F(EditorTest, ReplacementPairsFromTheSettings)
{
    set("Options\\Replacments", "Replacment1", QStringLiteral("Н H"));
    set("Options\\Replacments", "Replacment2", QStringLiteral("nospace"));
    set("Options\\Replacments", "Replacment3", QStringLiteral("x y"));
    // The list must end after the third entry, so a fourth one left in the settings could spoil
    // the expected size.
    unset("Options\\Replacments", "Replacment4");
    const QList<Replacement> pairs = ReadReplacementPairs();
    // The size is asserted, not just expected, because the lines below index into the list. The
    // entry without a blank still takes its place, so the count is 3 and not 2.
    ASSERT_EQ(pairs.size(), 3);
    EXPECT_EQ(pairs[0].find, QStringLiteral("Н"));
    EXPECT_EQ(pairs[0].put, QStringLiteral("H"));
    EXPECT_TRUE(pairs[1].find.isEmpty()); // no blank: skipped when applied
    // The first pair turns the Cyrillic letter into the Latin one and the third turns x into y.
    // The second has an empty search text, so "nospace" comes through untouched.
    EXPECT_EQ(ApplyReplacements(QStringLiteral("Нx nospace"), pairs), QStringLiteral("Hy nospace"));
}

TEST(EditorSaveRules, HotKeysOnlyWithCtrlAlone)
{
    // The two Key_X entries hold different modifiers, 2 and -1, yet Ctrl+X is expected to give
    // both texts: the state of the keys pressed decides, not the modifier stored in the entry.
    const QList<HotKeyEntry> table{{Qt::Key_X, 2, QStringLiteral("one")},
                                   {Qt::Key_Q, 2, QStringLiteral("other")},
                                   {Qt::Key_X, -1, QStringLiteral("two")}};
    const struct {
        const char *what;
        // The shift value is a sum of bits: 2 is Ctrl, and 3 is Ctrl with Shift (1). Only exactly
        // 2 gives texts, so a test of the Ctrl bit alone would wrongly let 3 through.
        int key, shift;
        QStringList texts;
    } cases[] = {
        {"Ctrl+X: every entry of the key, in order", Qt::Key_X, 2, {QStringLiteral("one"), QStringLiteral("two")}},
        {"Ctrl+Shift+X: nothing", Qt::Key_X, 3, {}},
        {"X alone: nothing", Qt::Key_X, 0, {}},
        {"Ctrl with a key of no entry", Qt::Key_Z, 2, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(HotKeyTexts(table, c.key, c.shift), c.texts);
    }
}

TEST_F(EditorTest, HotKeyTableFromTheSettings)
{
    set("Options\\HotKeys", "Key0", QStringLiteral("Ctrl + x"));
    set("Options\\HotKeys", "Action0", QStringLiteral("Привет"));
    set("Options\\HotKeys", "Key1", QStringLiteral("Shift + F"));
    // A key without an action stays in the table with an empty text, so the size below is 2. Key2
    // is removed as well, to end the table there.
    unset("Options\\HotKeys", "Action1");
    unset("Options\\HotKeys", "Key2");
    const QList<HotKeyEntry> t = ReadHotKeyTable();
    ASSERT_EQ(t.size(), 2);
    // The character code of "x" is 120, which is F9 as a Windows virtual key, while Qt::Key_X is
    // 88, the code of the capital letter. The letter therefore has to be raised to upper case
    // before it serves as a key.
    EXPECT_EQ(t[0].key, int(Qt::Key_X)); // a lower-case letter is its key, never F9
    EXPECT_EQ(t[0].modifier, 2);
    EXPECT_EQ(t[0].action, QStringLiteral("Привет"));
    EXPECT_EQ(t[1].key, int(Qt::Key_F));
    EXPECT_EQ(t[1].modifier, 1);
    EXPECT_TRUE(t[1].action.isEmpty());
}

// Only the first failing check is reported: with all three fields empty the answer is NoAddressee,
// and the empty subject is reached only once addressee and sender are filled. The subject leads to
// a question, the other two to a refusal text.
TEST(EditorSaveRules, FieldChecksInOrder)
{
    const struct {
        const char *from, *to, *subj;
        Check check;
    } cases[] = {
        {"", "", "", Check::NoAddressee},
        {"", "All", "", Check::NoSender},
        {"Me", "All", "", Check::AskEmptySubject},
        {"Me", "All", "Hi", Check::Ok},
    };
    for (const auto &c : cases)
        EXPECT_EQ(CheckFields(QString::fromUtf8(c.from), QString::fromUtf8(c.to), QString::fromUtf8(c.subj)), c.check);
    EXPECT_EQ(CheckText(Check::NoAddressee), QStringLiteral("Поле \"Кому\" не должно быть пустым!"));
    EXPECT_EQ(CheckText(Check::NoSender), QStringLiteral("Поле \"От\" не должно быть пустым!"));
    EXPECT_EQ(CheckText(Check::AskEmptySubject), QStringLiteral("Тема письма не заполнена! Продолжить?"));
}

TEST_F(EditorTest, AttributeWordFollowsTheLights)
{
    using namespace EditorRules::Flag;
    // Without this setting a *.MSG word starts from the built-in 385 = 256 + 128 + 1. Switching
    // kill/sent off takes away 128 and leaves 257; switching crash on adds 2 and gives 387.
    unset("Options", "Netmail Flags");
    const struct {
        const char *what, *type;
        // Only a light that differs between the two lists changes the word. The reply case has Snt
        // and Pvt in both, so its word stays at the Squish default of 256.
        QList<int> opening, now;
        // The same light is a different bit in each base type: private adds 4 in JAM (0x1000001 to
        // 0x1000005) but 1 in Squish (256 to 257).
        qint32 word;
    } cases[] = {
        {"*.MSG untouched: private, kill/sent, local", "MSG", {Pvt, KillSent, Loc}, {Pvt, KillSent, Loc}, 385},
        {"*.MSG kill/sent switched off", "MSG", {Pvt, KillSent, Loc}, {Pvt, Loc}, 257},
        {"*.MSG crash switched on", "MSG", {Pvt, KillSent, Loc}, {Pvt, KillSent, Loc, Crh}, 387},
        {"JAM untouched", "JAM", {Loc, Typ}, {Loc, Typ}, 0x1000001},
        {"JAM private switched on", "JAM", {Loc, Typ}, {Loc, Pvt, Typ}, 0x1000005},
        {"Squish untouched: local only", "SQU", {Loc, Typ}, {Loc, Typ}, 256},
        {"Squish private switched on", "SQU", {Loc, Typ}, {Loc, Pvt, Typ}, 257},
        {"a light of another type's bit changes nothing", "JAM", {Loc, Typ}, {Loc, Typ, Crh}, 0x1000001},
        {"a reply's lights of the source message are not copied", "SQU", {Snt, Pvt, Typ}, {Snt, Pvt, Typ}, 256},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(SaveFlags(QString::fromLatin1(c.type), c.opening, c.now), c.word);
    }
    set("Options", "Netmail Flags", QStringLiteral("1"));
    // The setting replaces the whole default word, 1 instead of 385, and is not added to it.
    EXPECT_EQ(DefaultSaveFlags(QStringLiteral("MSG")), 1);
    EXPECT_EQ(DefaultSaveFlags(QStringLiteral("FIPS")), 0);
}

TEST(EditorSaveRules, MembersOfACurrentAreaSave)
{
    // The sender's address and the addressee's differ so that the cases can tell which one was
    // written. The text has CR LF line ends, and a base is expected to receive a bare CR.
    const Fields f{QStringLiteral("Me"), QStringLiteral("2:5020/9.1"), QStringLiteral("You"),
                   QStringLiteral("2:5020/7"), QStringLiteral("Subj"), QStringLiteral("Нет\r\nline\r\n")};
    // The search text is Cyrillic and the replacement Latin, though they look alike. The expected
    // messages below differ only in that first letter: it is Latin in the JAM rows and Cyrillic in
    // the others.
    const QList<Replacement> pairs{{QStringLiteral("Н"), QStringLiteral("H")}};
    const struct {
        const char *what, *type;
        // As the case names show, 0 is a new message, 1 and 3 are replies, and 8 is a change.
        qint32 mode;
        const char *toAddr;
        qint32 replyTo;
        const char *message, *replyId;
    } cases[] = {
        {"new JAM: own address, no link, replacements", "JAM", 0, "2:5020/9.1", 0, "Hет\rline\r", ""},
        {"JAM reply: the source's sender, linked", "JAM", 1, "2:5020/100.5", 12, "Hет\rline\r", ""},
        {"Squish reply: no replacements", "SQU", 3, "2:5020/100.5", 12, "Нет\rline\r", ""},
        {"new Squish", "SQU", 0, "2:5020/9.1", 0, "Нет\rline\r", ""},
        // A change stays where the message stood: under the message it answers, with its REPLY.
        {"JAM change keeps its addressee address, link and REPLY", "JAM", 8, "old", 7, "Hет\rline\r",
         "2:5020/215.3 6c4d1f8e"},
        {"Squish change keeps its REPLY (no position to link to)", "SQU", 8, "old", 0, "Нет\rline\r",
         "2:5020/215.3 6c4d1f8e"},
        {"*.MSG reply: the addressee field, linked", "MSG", 1, "2:5020/7", 12, "Нет\rline\r", ""},
        {"*.MSG reply without quote, linked", "MSG", 3, "2:5020/7", 12, "Нет\rline\r", ""},
        {"new *.MSG: no link", "MSG", 0, "2:5020/7", 0, "Нет\rline\r", ""},
        {"*.MSG change: no link, its REPLY kept", "MSG", 8, "2:5020/7", 0, "Нет\rline\r", "2:5020/215.3 6c4d1f8e"},
    };
    // The link 7 differs from the position 12 passed below, so a result shows its origin: a reply
    // links to 12, and a JAM change keeps 7.
    const Source source{QStringLiteral("2:5020/100.5"), QStringLiteral("2:5020/215.3 6c4d1f8e"), 7};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        TypedBase b(c.type);
        // The base starts with leftovers. "old" may survive only in a JAM or Squish change, while
        // 99 and "stale" must be overwritten in every case, with 0 or an empty text where there is
        // no link.
        b.setrToAddr(QStringLiteral("old"));
        b.setReplayTo(99);
        b.setReplyId(QStringLiteral("stale"));
        ASSERT_TRUE(PrepareCurrentArea(b, f, c.mode, 12, 77, source, pairs));
        EXPECT_EQ(b.From(), QStringLiteral("Me"));
        EXPECT_EQ(b.FromAddr(), QStringLiteral("2:5020/9.1"));
        EXPECT_EQ(b.rTo(), QStringLiteral("You"));
        EXPECT_EQ(b.Subj(), QStringLiteral("Subj"));
        EXPECT_EQ(b.MessageFlags(), 77);
        EXPECT_EQ(b.rToAddr(), QString::fromUtf8(c.toAddr));
        EXPECT_EQ(b.ReplayTo(), c.replyTo);
        EXPECT_EQ(b.Message(), QString::fromUtf8(c.message));
        EXPECT_EQ(b.ReplyId(), QString::fromUtf8(c.replyId));
    }
    // A *.MSG netmail to an address with its domain (an imported contact's) is written without it.
    TypedBase net("MSG");
    Fields toDomain = f;
    // The blanks at both ends go as well as the domain; the point number .12 has to stay.
    toDomain.toAddr = QStringLiteral(" 2:5030/100.12@FidoNet ");
    ASSERT_TRUE(PrepareCurrentArea(net, toDomain, 0, 0, 77, {}, pairs));
    EXPECT_EQ(net.rToAddr(), QStringLiteral("2:5030/100.12"));
    TypedBase fips("FIPS");
    EXPECT_FALSE(PrepareCurrentArea(fips, f, 0, 0, 0, {}, pairs));
    // A refused type leaves the base untouched, so the refusal has to come before the first field
    // is set.
    EXPECT_TRUE(fips.From().isEmpty());
}

TEST(EditorSaveRules, WritableEchoFiles)
{
    // The extension is compared without regard to case. A name that ends in a bare dot and an
    // empty path are both refused.
    EXPECT_TRUE(IsWritableEchoFile(QStringLiteral("/b/RU.TEST.JHR")));
    EXPECT_TRUE(IsWritableEchoFile(QStringLiteral("/b/area.sqd")));
    EXPECT_FALSE(IsWritableEchoFile(QStringLiteral("/b/area.hdr")));
    EXPECT_FALSE(IsWritableEchoFile(QStringLiteral("/b/passthru.")));
    EXPECT_FALSE(IsWritableEchoFile(QString()));
}

TEST_F(EditorTest, SemaphoreFile)
{
    unset("Options", "Semaphore");
    // No semaphore path in the settings counts as success, not as a failure to create one.
    EXPECT_TRUE(CreateFlag());
    const QString path = dir + QStringLiteral("/toss.now");
    set("Options", "Semaphore", path);
    ASSERT_TRUE(CreateFlag());
    EXPECT_TRUE(QFileInfo::exists(path));
    ASSERT_TRUE(writeFile(QStringLiteral("toss.now"), "old"));
    ASSERT_TRUE(CreateFlag());
    // An existing file is emptied: its three bytes are gone after the second call. A fresh
    // QFileInfo is built here, so no size cached earlier can be read.
    EXPECT_EQ(QFileInfo(path).size(), 0);
    set("Options", "Semaphore", dir + QStringLiteral("/missing/toss.now"));
    EXPECT_FALSE(CreateFlag());
}

TEST(EditorSaveRules, ExportHeaderBlock)
{
    // The entries are taken by position. The empty tenth one, the address beside "All", must stay
    // in the list, or the date and subject would move up a place.
    const QStringList h{"Тестовая эха", "2:5020/9.1", "RU.TEST", "12", "40", "Ivan", "2:5020/1", "14.12.2026",
                        "All", "", "15.12.2026", "Hello"};
    // The blanks are part of the format, including the uneven labels "From : " and "To      : ",
    // so aligning them would break the comparison.
    const QString expected = QStringLiteral("- Тестовая эха(2:5020/9.1) ------------------------------ RU.TEST -\r\n"
                                            "Msg   : 12 из 40\r\n"
                                            "From : Ivan                    2:5020/1      14.12.2026\r\n"
                                            "To      : All                          15.12.2026\r\n"
                                            "Subj   : Hello\r\n") +
                             QString(79, QLatin1Char('-')) + QStringLiteral("\r\n");
    EXPECT_EQ(ExportHeaderBlock(h), expected);
}

TEST(EditorSaveRules, RichTextKeepsColoursAndCyrillic)
{
    QTextDocument doc;
    QTextCursor c(&doc);
    QTextCharFormat red;
    red.setForeground(QColor(255, 0, 0));
    red.setFontWeight(QFont::Bold);
    // Braces and the backslash are control characters in RTF, so each must come out with a
    // backslash before it.
    c.insertText(QStringLiteral("Привет {x}\\"), red);
    c.insertBlock();
    // The explicit empty format is needed because the cursor would otherwise go on in bold red.
    c.insertText(QStringLiteral("plain"), QTextCharFormat());
    const QByteArray rtf = ToRtf(doc);
    EXPECT_TRUE(rtf.startsWith("{\\rtf1"));
    EXPECT_TRUE(rtf.contains("\\red255\\green0\\blue0;")) << rtf.toStdString();
    // RTF writes a character beyond ASCII as its decimal code, here U+041F = 1055, followed by "?"
    // for readers that don't know the code.
    EXPECT_TRUE(rtf.contains("\\b \\u1055?")) << rtf.toStdString();
    EXPECT_TRUE(rtf.contains("\\{x\\}\\\\")) << rtf.toStdString();
    EXPECT_TRUE(rtf.contains("\\par\r\n{\\cf1 plain}")) << rtf.toStdString();
}

// What a colouring lays over the text (display formats, not the text's own)
// and pictures standing for smileys reach the rich text and the plain text.
TEST(EditorSaveRules, RichTextOfTheShownText)
{
    QTextDocument doc;
    // The quote line takes positions 0 to 9 and the break is 10, so "plain" starts at 11 in the
    // document. The colouring run below says 12 because its offsets count the break as CR LF, two
    // characters.
    doc.setPlainText(QStringLiteral(" ИП> quote\nplain x text"));
    const QList<QColor> palette{QColor(10, 20, 30), QColor(200, 0, 0)};
    // The quote line in slot 1, bold; "plain" in slot 0.
    TextColouring::of(&doc)->apply({{0, 10, 1, TextStyle::Bold}, {12, 5, 0, 0}}, CrLfMap(crLfTextOf(doc)), palette);
    // " x" becomes a picture that stands for " :)".
    doc.addResource(QTextDocument::ImageResource, QUrl(QStringLiteral("smiley:face")), QImage(4, 4, QImage::Format_RGB32));
    QTextCursor c(&doc);
    // These are document positions, with the break counted once: 16 is the blank and 17 the "x".
    // Keeping the anchor selects both, and the inserted picture replaces them.
    c.setPosition(16);
    c.setPosition(18, QTextCursor::KeepAnchor);
    QTextImageFormat face;
    face.setName(QStringLiteral("smiley:face"));
    face.setProperty(QTextFormat::ImageAltText, QStringLiteral(" :)"));
    c.insertImage(face);
    ASSERT_EQ(doc.toPlainText(), QStringLiteral(" ИП> quote\nplain\uFFFC text"));

    EXPECT_EQ(DocumentText(doc), QStringLiteral(" ИП> quote\r\nplain :) text"));
    const QByteArray rtf = ToRtf(doc);
    // Colour table: black, then the colours in order of use.
    EXPECT_TRUE(rtf.contains("{\\colortbl;\\red0\\green0\\blue0;\\red200\\green0\\blue0;\\red10\\green20\\blue30;}"))
        << rtf.toStdString();
    // Palette slot 1 becomes \cf2 and slot 0 becomes \cf3, since the quote line comes first. Of
    // two blanks after a control word, the first ends the word and the second is text. The
    // smiley's text has no colour of its own and joins " text" in one black run.
    EXPECT_TRUE(rtf.contains("{\\cf2\\b  \\u1048?\\u1055?> quote}\\par\r\n{\\cf3 plain}{\\cf1  :) text}"))
        << rtf.toStdString();
    // A picture without a text of its own leaves nothing.
    QTextDocument bare;
    QTextCursor b(&bare);
    b.insertText(QStringLiteral("a"));
    bare.addResource(QTextDocument::ImageResource, QUrl(QStringLiteral("pic")), QImage(4, 4, QImage::Format_RGB32));
    b.insertImage(QStringLiteral("pic"));
    b.insertText(QStringLiteral("b"));
    EXPECT_EQ(DocumentText(bare), QStringLiteral("ab"));
    // The letters on both sides of the dropped picture also join into a single run.
    EXPECT_TRUE(ToRtf(bare).contains("{\\cf1 ab}")) << ToRtf(bare).toStdString();
}

} // namespace
