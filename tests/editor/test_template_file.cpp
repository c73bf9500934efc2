// The template file vlr.tpl: markers per mode, reading, and the fall-back to
// the built-in texts.
#include "CodePage.h"
#include "EditorFakes.h"
#include "MailTemplate.h"

namespace {

const QString kCrLf = QStringLiteral("\r\n");

// Every marker once; each line says which one it is.
const QString kTemplate = QStringLiteral(
    ";comment\n"
    "Hi @TFName\n"
    "@Reply R-line\n"
    "@Quoted Q-line @OName\n"
    "@Quoted@Position\n"
    "@Reply@Position\n"
    "@Forward F-line @OAddr\n"
    "@Message\n"
    "@Moved M-line @OEcho\n"
    "@Changed C-line @CName @CAddr\n"
    "@Position\n"
    " ;kept\n"
    "@Comment gone\n"
    "Bye @CName (@CAddr) @CDate @CTime\n");

// Expects `text` to break its lines with a bare \n, because every \n is replaced: a \r\n passed in
// with ends "\r\n" would come out as \r\r\n. The text is encoded to code page 866 last, so the
// result is the exact bytes of a template file.
QByteArray withLineEnds(const QString &text, const char *ends)
{
    QString t = text;
    t.replace(QLatin1Char('\n'), QString::fromLatin1(ends));
    return CodePage::toCp866(t);
}

// The tests write a vlr.tpl into `dir`, build a MailTemplate from context() and compare its Text()
// with the expected mail. `base` is the message being answered, forwarded or changed, and each
// context points to it, so a MailTemplate must not outlive the fixture. `boxes` records the
// notices shown when the file cannot be used.
class TemplateFileTest : public EditorTest {
protected:
    void SetUp() override
    {
        EditorTest::SetUp();
        // The notice about falling back is shown once per run, so a test that ran earlier in the
        // same process could otherwise have used it up.
        MailTemplate::resetFallbackNoticeForTesting();
        set("Options\\Template", "GoldedTemplate", QStringLiteral("1"));
        set("Options", "UserName0", QStringLiteral("Vasya Pupkin"));
        set("Options", "MainAddress", QStringLiteral("2:5020/9999"));
        // The same number as EditorMsgNum in context(), so that the header loaded here belongs to
        // the message the template is built for.
        base.GetHeadesByNum(7);
    }
    // The typed sender and address differ on purpose from the UserName0 and MainAddress set in
    // SetUp. The expected text thus shows which source a marker used: mode 8 takes the stored
    // pair, the other modes the typed one.
    TemplateContext context(qint32 mode)
    {
        TemplateContext c;
        c.EditorMode = mode;
        c.EditorBase = &base;
        c.EditorMsgNum = 7;
        c.txtFrom = QStringLiteral("Me Myself");
        c.txtTo = QStringLiteral("Andrey");
        c.txtSubj = QStringLiteral("Subj");
        c.cboAddress = QStringLiteral("2:5020/1.1");
        c.echoName = QStringLiteral("SU.TEST");
        c.echoKey = QStringLiteral("r3");
        c.echoDescription = [](qint32) { return QStringLiteral("Test area"); };
        // Copied when context() is called, so a test that points `dir` elsewhere has to do so
        // first.
        c.programDir = dir;
        // A constant makes whatever is picked at random the same in each run, which lets the tests
        // compare whole texts.
        c.random = [] { return 0.0; };
        return c;
    }
    // InsertFooter is not called: with a template file, InsertHeader alone already gives the lines
    // below the body too.
    QString header(qint32 mode, const QString &body)
    {
        MailTemplate m(context(mode));
        m.InsertHeader(body);
        return m.Text();
    }
    HeaderBase base;
};

TEST_F(TemplateFileTest, MarkersPerMode)
{
    ASSERT_TRUE(writeFile(QStringLiteral("vlr.tpl"), withLineEnds(kTemplate, "\r\n")));
    const QString body = QStringLiteral("BODY\r\n");
    // The tail common to most rows. " ;kept" survives because its semicolon is not in the first
    // column, while ";comment" and "@Comment gone" leave no line at all.
    const QString bye = QStringLiteral(" ;kept\r\nBye Me Myself (2:5020/1.1) 14.12.2026 15:04:05\r\n");
    const struct {
        qint32 mode;
        QString body, expected;
    } cases[] = {
        {0, QString(), QStringLiteral("Hi Andrey\r\n\r\n\r\n") + bye},
        {1, body, QStringLiteral("Hi Andrey\r\n Q-line Ivan Petrov\r\n\r\nBODY\r\n\r\n") + bye},
        {2, body, QStringLiteral("Hi Andrey\r\n Q-line Ivan Petrov\r\n\r\nBODY\r\n\r\n") + bye},
        {3, body, QStringLiteral("Hi Andrey\r\n R-line\r\nBODY\r\n\r\n") + bye},
        {4, body, QStringLiteral("Hi Andrey\r\n M-line SU.TEST\r\n\r\nBODY\r\n\r\n") + bye},
        {5, body, QStringLiteral("Hi Andrey\r\n F-line 2:5020/100.5\r\nBODY\r\n\r\n\r\n") + bye},
        // A change takes the stored name and address, in every line.
        {8, body, QStringLiteral("Hi Andrey\r\n C-line Vasya Pupkin 2:5020/9999\r\n\r\nBODY\r\n\r\n ;kept\r\n"
                                 "Bye Vasya Pupkin (2:5020/9999) 14.12.2026 15:04:05\r\n")},
        {9, QString(), QStringLiteral("Hi Andrey\r\n\r\n\r\n") + bye},
    };
    // Blank lines are part of what is compared. In mode 1 the body has one blank line above and
    // one below it; in mode 3 it follows the R-line directly; in mode 5 it follows the F-line
    // directly and two blank lines come after it. With no body, modes 0 and 9 keep just the two
    // blank lines.
    for (const auto &row : cases) {
        SCOPED_TRACE(row.mode);
        EXPECT_EQ(header(row.mode, row.body), row.expected);
    }
    EXPECT_TRUE(boxes.boxes().isEmpty());
}

TEST_F(TemplateFileTest, LineEndsAndCodePage)
{
    const QString tpl = QStringLiteral("Привет, @TFName!\n;коммент\n\n@Quoted@Position\nПока\n");
    // Two blank lines stand before BODY: the template's own empty line, then the one that
    // @Quoted@Position puts above the body. The ";коммент" line adds none.
    const QString expected = QStringLiteral("Привет, Andrey!\r\n\r\n\r\nBODY\r\n\r\nПока\r\n");
    for (const char *ends : {"\r\n", "\n", "\r"}) {
        // The line ends are control characters, so a failure names them in hex: 0d0a, 0a or 0d.
        SCOPED_TRACE(QByteArray(ends).toHex().constData());
        ASSERT_TRUE(writeFile(QStringLiteral("vlr.tpl"), withLineEnds(tpl, ends)));
        EXPECT_EQ(header(1, QStringLiteral("BODY\r\n")), expected);
    }
    // The last line needs no line end.
    ASSERT_TRUE(writeFile(QStringLiteral("vlr.tpl"), CodePage::toCp866(QStringLiteral("Привет\r\nПока"))));
    EXPECT_EQ(header(0, QString()), QStringLiteral("Привет\r\nПока\r\n"));
}

// Tells something only on a file system that distinguishes case; elsewhere VLR.TPL and vlr.tpl are
// the same file anyway.
TEST_F(TemplateFileTest, FileNameFoundInAnyCase)
{
    ASSERT_TRUE(writeFile(QStringLiteral("VLR.TPL"), "Upper\r\n"));
    EXPECT_EQ(header(0, QString()), QStringLiteral("Upper\r\n"));
}

TEST_F(TemplateFileTest, SmallRules)
{
    const struct {
        const char *what;
        qint32 mode;
        QString tpl, expected;
    } cases[] = {
        {"@CTime after a blank takes the time, the blank too", 0, QStringLiteral("at @CTime\n@CTime\n\t@CTime\n"),
         QStringLiteral("at15:04:05\r\n@CTime\r\n\t@CTime\r\n")},
        {"current date alone", 0, QStringLiteral("@CDate\n"), QStringLiteral("14.12.2026\r\n")},
        {"lower-case markers", 1, QStringLiteral("@quoted x\n@QUOTED@position\n"), QStringLiteral(" x\r\n\r\nB\r\n\r\n")},
        {"@Reply line goes in mode 1, @Quoted keeps its rest", 1, QStringLiteral("@Reply a\n@Quoted  b\n@Quoted@Position\n"),
         QStringLiteral("  b\r\n\r\nB\r\n\r\n")},
        {"comment, quote and language lines go", 0, QStringLiteral("@Comment x\n@Quote y\n@LoadLanguage z\nkeep\n"),
         QStringLiteral("keep\r\n")},
        {"empty line stays, blank then ; stays", 0, QStringLiteral("a\n\n ;b\n;c\n"), QStringLiteral("a\r\n\r\n ;b\r\n")},
        {"only comments", 0, QStringLiteral(";a\n;b\n"), QString()},
        {"sender address outside a forward stays", 1, QStringLiteral("@OAddr\n@Quoted@Position\n"),
         QStringLiteral("@OAddr\r\n\r\nB\r\n\r\n")},
        {"area description", 0, QStringLiteral("@ODesc\n"), QStringLiteral("Test area\r\n")},
        {"no date: 24-hour time", 0, QStringLiteral("@ODate @OTime\n"), QStringLiteral("12-14-2026 15:04:05\r\n")},
    };
    for (const auto &row : cases) {
        SCOPED_TRACE(row.what);
        ASSERT_TRUE(writeFile(QStringLiteral("vlr.tpl"), withLineEnds(row.tpl, "\r\n")));
        // With a zero date, @ODate and @OTime are expected to give the same moment as @CDate and
        // @CTime, but with the month first: 12-14-2026 against 14.12.2026.
        base.setDateWritten(0);
        // A new message has no text to place; the other rows get a one-line body whose position
        // shows in the result.
        const QString body = row.mode == 0 ? QString() : QStringLiteral("B\r\n");
        EXPECT_EQ(header(row.mode, body), row.expected);
    }
}

TEST_F(TemplateFileTest, CurrentTimeWhereTheLocaleWritesNoColons)
{
    // Danish writes times with dots, as 15.04.05, so a time formatted by the locale would fail the
    // comparison with 15:04:05.
    Mod_UnixTime::setLocaleForTesting(QLocale(QLocale::Danish, QLocale::Denmark));
    ASSERT_TRUE(writeFile(QStringLiteral("vlr.tpl"), "@CDate @CTime\r\nat @CTime\r\n"));
    // The blank between @CDate and @CTime stays, whereas the one in "at @CTime" is swallowed along
    // with the marker.
    EXPECT_EQ(header(0, QString()), QStringLiteral("14.12.2026 15:04:05\r\nat15:04:05\r\n"));
}

TEST_F(TemplateFileTest, BodyIsProtectedFromMacrosAndLineRemovals)
{
    // The template supplies only the frame, so each macro or marker in the result comes from the
    // body.
    ASSERT_TRUE(writeFile(QStringLiteral("vlr.tpl"), withLineEnds(QStringLiteral("Hi\n@Quoted@Position\nBye\n"), "\r\n")));
    // Holds what would be expanded or dropped in a template line: macros, @Comment, @Quote,
    // @Position and @Reply. It must come out unchanged, its own final blank line included, which
    // is why the expected text simply joins `body` in.
    const QString body = QStringLiteral(" IP> @OName @ODesc @CName\r\n IP> @Comment this stays\r\n IP> @Quote this too\r\n"
                                        "@Position\r\n@Reply x\r\n\r\n");
    EXPECT_EQ(header(1, body), QStringLiteral("Hi\r\n\r\n") + body + QStringLiteral("\r\nBye\r\n"));
}

TEST_F(TemplateFileTest, FallsBackToTheBuiltInTextsKeepingTheBody)
{
    const QString body = QStringLiteral(" IP> quoted\r\n");
    const struct {
        const char *what;
        bool makeFile;
        bool asFolder;
        QByteArray content;
        QString box;
    } cases[] = {
        {"missing file", false, false, {}, QStringLiteral("не удалось прочитать")},
        {"unreadable (a folder)", false, true, {}, QStringLiteral("не удалось прочитать")},
        {"no marker for the mode", true, false, "Hi @TFName\r\n@Reply@Position\r\n", QStringLiteral("нет места")},
        {"empty file", true, false, "", QStringLiteral("нет места")},
        {"marker only in a comment", true, false, ";@Quoted@Position\r\n", QStringLiteral("нет места")},
    };
    for (const auto &row : cases) {
        SCOPED_TRACE(row.what);
        // An earlier row may have left vlr.tpl as a file or as a folder. The removal takes `dir`
        // itself too, hence the mkpath after it.
        QDir(dir).removeRecursively();
        QDir().mkpath(dir);
        if (row.makeFile) {
            ASSERT_TRUE(writeFile(QStringLiteral("vlr.tpl"), row.content));
        }
        // A folder of that name exists but cannot be read as a file, which gives a read failure
        // without relying on file permissions.
        if (row.asFolder)
            QDir().mkpath(dir + QStringLiteral("/vlr.tpl"));
        // Without this only the first row would show a box, and the count of one below would fail
        // for the rest.
        MailTemplate::resetFallbackNoticeForTesting();
        boxes.clear();

        MailTemplate m(context(1));
        m.InsertHeader(body);
        EXPECT_FALSE(m.UsesTemplateFile());
        // The built-in texts come in two steps, unlike a template file: the closing lines appear
        // only after this call.
        m.InsertFooter();
        const QString text = m.Text();
        EXPECT_TRUE(text.startsWith(QStringLiteral("Glad To Read You, Andrey !\r\n\r\nСтучал как-то по клаве некто "
                                                   "Ivan Petrov и достучался он до Sergey Sidorov:\r\n\r\n") +
                                    body))
            << qPrintable(text);
        // The built-in footer and its macro pass follow.
        EXPECT_TRUE(text.contains(QStringLiteral("Пока,Andrey!!! С вами был,есть и будет:Vasya Pupkin\r\n")));
        ASSERT_EQ(boxes.boxes().size(), 1);
        EXPECT_TRUE(boxes.boxes()[0].prompt.contains(row.box)) << qPrintable(boxes.boxes()[0].prompt);

        // Said once per run.
        MailTemplate again(context(1));
        // A second template falls back for the same reason. The boxes were not cleared in between,
        // so a count still at one means that it stayed silent.
        again.InsertHeader(body);
        EXPECT_EQ(boxes.boxes().size(), 1);
    }
}

// Mode 0 brings no body, so a file without a place for one is still used. In mode 1 the same lack
// leads to the built-in texts. No blank lines appear either, since those come with the marker.
TEST_F(TemplateFileTest, NewMessageNeedsNoMarker)
{
    ASSERT_TRUE(writeFile(QStringLiteral("vlr.tpl"), "Hi @TFName\r\n"));
    MailTemplate m(context(0));
    m.InsertHeader(QString());
    EXPECT_TRUE(m.UsesTemplateFile());
    EXPECT_EQ(m.Text(), QStringLiteral("Hi Andrey\r\n"));
    EXPECT_TRUE(boxes.boxes().isEmpty());
}

TEST_F(TemplateFileTest, ShippedTemplateBuildsEveryMode)
{
    // Reads the vlr.tpl next to the program instead of a written one; this test writes no file
    // there.
    dir = testsupport::binDir();
    const QString quote = QStringLiteral(" IP> quoted\r\n");
    const struct {
        qint32 mode;
        QString body;
        QString mustHave;
    } cases[] = {
        {0, QString(), QStringLiteral("Привет, Andrey!\r\n")},
        {1, quote, QStringLiteral("\r\n12-14-2026 в 15:04:05 Ivan Petrov написал(а) Sergey Sidorov:\r\n\r\n") + quote},
        {2, quote, quote},
        {3, QString(), QStringLiteral("Привет, Andrey!\r\n")},
        {4, quote, QStringLiteral("\r\n* Ответ на письмо из SU.TEST (Test area)\r\n\r\n") + quote},
        {5, quote, QStringLiteral("* От  : Ivan Petrov, 2:5020/100.5 (") },
        {8, quote, QStringLiteral("*** Изменено: Vasya Pupkin (2:5020/9999) ***\r\n\r\n") + quote},
        {9, QString(), QStringLiteral("С уважением, Me Myself.\r\n")},
    };
    for (const auto &row : cases) {
        SCOPED_TRACE(row.mode);
        MailTemplate m(context(row.mode));
        m.InsertHeader(row.body);
        EXPECT_TRUE(m.UsesTemplateFile());
        const QString text = m.Text();
        EXPECT_TRUE(text.contains(row.mustHave)) << qPrintable(text);
        EXPECT_TRUE(text.contains(row.body)) << qPrintable(text);
        // Neither the quote nor the context's values contain an @, so one left in the text is a
        // marker that was neither replaced nor removed.
        EXPECT_FALSE(text.contains(QLatin1Char('@'))) << qPrintable(text);
    }
    EXPECT_TRUE(boxes.boxes().isEmpty());
}

} // namespace
