// Rules of the viewer pane and the save command.
#include "MessageBase.h"
#include "ViewerRules.h"
#include "modCommon.h"

#include <QSet>
#include <gtest/gtest.h>

using namespace ViewerRules;
using namespace BaseTypeCode;

// Checks the plain functions of the viewer rules by value: body text, captions, poll hiding,
// header lines, file names and position tags. Expected strings are written out in full, so a
// change of one blank or line end fails a test. Most tests walk a table of cases, with a trace
// naming the failing row. The tests share no state, but the rows of the save-name test depend on
// each other's order.
TEST(ViewerRules, BodyPerBaseType)
{
    // No hex digit follows either \x01, so the escape ends where it should. The second one sits in
    // mid line on purpose.
    const QString withKludge = QStringLiteral("\x01MSGID: 1\rHello\rmid\x01line\rbye");
    // For Msg and Squish two of the four lines go, "mid\x01line" among them, and what is left gets
    // CR LF after each line, the last included. Jam turns CR into CR LF and adds nothing at the
    // end.
    const struct { const char *what; qint32 type; QString message, body; } cases[] = {
        {"*.MSG drops lines holding byte 1", Msg, withKludge, QStringLiteral("Hello\r\nbye\r\n")},
        {"Squish likewise", Squish, withKludge, QStringLiteral("Hello\r\nbye\r\n")},
        {"FIPS likewise", Fips, QStringLiteral("a\rb"), QStringLiteral("a\r\nb\r\n")},
        {"JAM keeps every line", Jam, withKludge, QStringLiteral("\x01MSGID: 1\r\nHello\r\nmid\x01line\r\nbye")},
        {"empty *.MSG text is one line end", Msg, QString(), QStringLiteral("\r\n")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(PrepareBody(c.type, c.message), c.body);
    }
}

TEST(ViewerRules, CaptionForms)
{
    // The second blank of JAM goes away when the placeholder replaces the subject. Trimming serves
    // only the blank test: " Re: x " keeps its outer blanks, hence two before the bracket.
    const struct { const char *what; qint32 type; const char *subj; qint32 pos; const char *caption; } cases[] = {
        {"JAM has two blanks before the date", Jam, "Hello", 5, "Hello [ 5 из 120 ]  D"},
        {"*.MSG one", Msg, "Hello", 5, "Hello [ 5 из 120 ] D"},
        {"Squish one", Squish, "Hello", 5, "Hello [ 5 из 120 ] D"},
        {"FIPS one", Fips, "Hello", 5, "Hello [ 5 из 120 ] D"},
        {"blank subject", Jam, "   ", 5, "Письмо без названия [ 5 из 120 ] D"},
        {"empty subject", Msg, "", 1, "Письмо без названия [ 1 из 120 ] D"},
        {"untrimmed subject", Squish, " Re: x ", 2, " Re: x  [ 2 из 120 ] D"},
        {"position 0", Jam, "S", 0, "S [ 0 из 120 ]  D"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(MailCaption(c.type, QString::fromUtf8(c.subj), c.pos, 120, QStringLiteral("D")),
                  QString::fromUtf8(c.caption));
    }
}

TEST(ViewerRules, PollHidesTextOnlyAsAWholeWord)
{
    // Case does not matter and punctuation ends a word, so "POLL:" counts while "Apollo" and
    // "polls" do not. JAM shows the text even for a bare "Poll".
    const struct { qint32 type; const char *subj; bool hides; } cases[] = {
        {Msg, "Poll", true},         {Squish, "new POLL: vote", true}, {Fips, "the poll", true},
        {Msg, "Apollo", false},      {Msg, "polls", false},            {Jam, "Poll", false},
        {Squish, "Опрос poll", true}, {Msg, "", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.subj);
        EXPECT_EQ(HidesTextForPoll(c.type, QString::fromUtf8(c.subj)), c.hides);
    }
}

TEST(ViewerRules, LastReadFailureTexts)
{
    // The code follows the exclamation mark with no blank, and Squish is spelled SQU.
    EXPECT_EQ(LastReadFailureText(Msg, -1), QStringLiteral("Error In Save MSG LastRead!-1"));
    EXPECT_EQ(LastReadFailureText(Squish, -2), QStringLiteral("Error In Save SQU LastRead!-2"));
    EXPECT_EQ(LastReadFailureText(Jam, -3), QStringLiteral("Error In Save JAM LastRead!-3"));
    EXPECT_EQ(LastReadFailureText(Fips, -4), QStringLiteral("Error In Save FIPS LastRead!-4"));
}

TEST(ViewerRules, KludgesAboveTheText)
{
    // With kludges on, a CR LF goes between them and the body even when they are empty. Their own
    // closing CR stays, which gives \r\r\n in the next check.
    EXPECT_EQ(ViewerText(QString(), QStringLiteral("body\r\n"), true), QStringLiteral("\r\nbody\r\n"));
    EXPECT_EQ(ViewerText(QStringLiteral("\x01PID: x\r"), QStringLiteral("b"), true), QStringLiteral("\x01PID: x\r\r\nb"));
    EXPECT_EQ(ViewerText(QStringLiteral("k"), QStringLiteral("b"), false), QStringLiteral("b"));
}

TEST(ViewerRules, ExportHeaderLines)
{
    ExportHeaderFields f;
    f.Description = QStringLiteral("Netmail Area");
    f.Aka = QStringLiteral("2:5020/1234.56");
    f.AreaName = QStringLiteral("NETMAIL");
    f.Position = 5;
    f.Count = 120;
    f.From = QStringLiteral("Иван");
    f.FromAddr = QStringLiteral("2:5020/1");
    f.DateWritten = QStringLiteral("W");
    f.To = QStringLiteral("All");
    f.ToAddr = QStringLiteral("2:5020/2");
    f.DateArrived = QStringLiteral("A");
    f.Subj = QStringLiteral("Тема");
    // The header ends in CR LF, so the split yields six lines and an empty seventh.
    const QStringList lines = MessageExportHeader(f).split(QStringLiteral("\r\n"));
    ASSERT_EQ(lines.size(), 7);
    EXPECT_EQ(lines[0], QStringLiteral("- Netmail Area(2:5020/1234.56) ") + QString(30, u'-') + QStringLiteral(" NETMAIL -"));
    EXPECT_EQ(lines[1], QStringLiteral("Msg   : 5 из 120"));
    // Names of four and three letters are both followed by 20 blanks, so the addresses start at
    // different columns, 31 here and 33 in the next row.
    EXPECT_EQ(lines[2], QStringLiteral("From : Иван") + QString(20, u' ') + QStringLiteral("2:5020/1      W"));
    EXPECT_EQ(lines[3], QStringLiteral("To      : All") + QString(20, u' ') + QStringLiteral("2:5020/2      A"));
    EXPECT_EQ(lines[4], QStringLiteral("Subj   : Тема"));
    EXPECT_EQ(lines[5], QString(79, u'-'));
    EXPECT_EQ(lines[6], QString());
}

TEST(ViewerRules, SaveFileNames)
{
    // Stands in for the folder on disk.
    QSet<QString> taken;
    const auto exists = [&](const QString &p) { return taken.contains(p); };
    // Numbering starts at _0, on the second use of a name. "<|>" is left empty and takes
    // No_subject, so the empty subject after it gets _0. "../.." loses its slash, and four dots
    // plus ".txt" make five.
    const struct { const char *what; const char *subj; const char *name; } cases[] = {
        {"subject", "Hello", "/d/Hello.txt"},
        {"same subject again", "Hello", "/d/Hello_0.txt"},
        {"and again", "Hello", "/d/Hello_1.txt"},
        {"folder characters removed", "a/b:c\\d", "/d/abcd.txt"},
        {"only removed characters", "<|>", "/d/No_subject.txt"},
        {"empty subject after that", "", "/d/No_subject_0.txt"},
        {"dots stay inside the folder", "../..", "/d/.....txt"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const QString name = SaveFileName(QStringLiteral("/d"), QString::fromUtf8(c.subj), exists);
        EXPECT_EQ(name, QString::fromUtf8(c.name));
        // Without this the next row with the same subject would get the plain name again.
        taken.insert(name);
    }
}

TEST(ViewerRules, SuggestedNamesHaveNoFolders)
{
    // What follows the last slash, backslash or colon is kept; ".." and a trailing slash give an
    // empty name.
    const struct { const char *named, *name; } cases[] = {
        {"pic.jpg", "pic.jpg"},   {"../../etc/passwd", "passwd"}, {"c:\\windows\\x.exe", "x.exe"},
        {"..", ""},               {"dir/", ""},                   {"C:x.bin", "x.bin"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.named);
        EXPECT_EQ(SafeSuggestedFileName(QString::fromUtf8(c.named)), QString::fromUtf8(c.name));
    }
}

TEST(ViewerRules, PositionTags)
{
    // The number stands between two equal letters; a tag without one gives 0.
    EXPECT_EQ(PositionOfTag(QStringLiteral("r17r")), 17);
    EXPECT_EQ(PositionOfTag(QStringLiteral("N12N")), 12);
    EXPECT_EQ(PositionOfTag(QStringLiteral("F1F")), 1);
    EXPECT_EQ(PositionOfTag(QStringLiteral("x")), 0);
}
