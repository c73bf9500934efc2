// The built-in template mode: header texts and the macro pass.
#include "EditorFakes.h"
#include "MailTemplate.h"
#include "VbError.h"
#include "modMain.h"

namespace {

// Expected texts are compared whole, so every line end built here has to be CR LF; a bare line
// feed would fail the comparison.
const QString kCrLf = QStringLiteral("\r\n");

// QDateTime(d, t) is local time, so the clock texts expected below don't depend on the time zone
// of the machine that runs the tests. The qint32 result limits the dates to those before 2038.
qint32 localSeconds(QDate d, QTime t) { return qint32(Mod_UnixTime::DateTimeToUnix(QDateTime(d, t))); }

// The fixture pairs one fake base, whose message 7 is the message worked on, with a context full
// of fixed values. A test takes context(mode), changes the field it is about, and either runs the
// macro pass alone through expand() or builds a whole MailTemplate.
class MacroTest : public EditorTest {
protected:
    void SetUp() override
    {
        EditorTest::SetUp();
        set("Options", "UserName0", QStringLiteral("Vasya Pupkin"));
        set("Options", "MainAddress", QStringLiteral("2:5020/9999"));
        // The fake hands this out as the message's date whenever a header is loaded, so it has to
        // be set before the load on the next line.
        base.written = localSeconds(QDate(2026, 3, 1), QTime(9, 5, 7));
        base.GetHeadesByNum(7); // the editor has loaded the header of the message worked on
    }
    // Values that could be confused differ on purpose: txtFrom is not UserName0 and cboAddress is
    // not MainAddress, so a macro that reads the wrong source shows in the result.
    TemplateContext context(qint32 mode)
    {
        TemplateContext c;
        c.EditorMode = mode;
        // The context points at the fixture's own member, so it must not be used after the test
        // ends.
        c.EditorBase = &base;
        c.EditorMsgNum = 7;
        c.txtFrom = QStringLiteral("Me Myself");
        c.txtTo = QStringLiteral("Andrey");
        c.txtSubj = QStringLiteral("Test subj");
        c.cboAddress = QStringLiteral("2:5020/1.1@fidonet");
        c.echoName = QStringLiteral("SU.TEST");
        c.echoKey = QStringLiteral("r3");
        // The argument is the number in echoKey: "r3" asks for 3, the one number answered here.
        // Any other number gives an empty description.
        c.echoDescription = [](qint32 n) { return n == 3 ? QStringLiteral("Test area") : QString(); };
        c.programDir = dir;
        return c;
    }
    // Runs the macro pass only, without the built-in header, so the result holds nothing but the
    // given text. The check is EXPECT because ASSERT can't be used in a function that returns a
    // value.
    QString expand(const TemplateContext &c, const QString &text)
    {
        MailTemplate m(c);
        TemplateText t(text);
        EXPECT_TRUE(m.ParseTemplateMacros(t));
        return t.toString();
    }
    HeaderBase base;
};

TEST_F(MacroTest, EveryMacroTakesItsValue)
{
    // Mode 1 is a reply and mode 5 a forward. Two macros depend on it: @OAddr stays as typed
    // outside a forward, and @CAddr changes from the MainAddress setting to the address box.
    const struct {
        const char *what;
        qint32 mode;
        const char *text;
        QString expected;
    } cases[] = {
        {"addressee box", 1, "Hi @TFName!", QStringLiteral("Hi Andrey!")},
        {"subject box", 1, "@Subject", QStringLiteral("Test subj")},
        {"selected area", 1, "@OEcho", QStringLiteral("SU.TEST")},
        {"area description by the row's number", 1, "@ODesc", QStringLiteral("Test area")},
        {"date of the message", 1, "@ODate", QStringLiteral("01.03.2026")},
        {"time of the message", 1, "@OTime", QStringLiteral("09:05:07")},
        {"sender of the message", 1, "@OName", QStringLiteral("Ivan Petrov")},
        {"addressee of the message", 1, "@DName", QStringLiteral("Sergey Sidorov")},
        {"sender address outside a forward stays", 1, "@OAddr", QStringLiteral("@OAddr")},
        {"sender address in a forward", 5, "@OAddr", QStringLiteral("2:5020/100.5")},
        {"first user name", 1, "@CName", QStringLiteral("Vasya Pupkin")},
        {"main address outside a forward", 1, "@CAddr", QStringLiteral("2:5020/9999")},
        {"own address box in a forward", 5, "@CAddr", QStringLiteral("2:5020/1.1@fidonet")},
        {"current date is not a macro here", 1, "@CDate @CTime", QStringLiteral("@CDate @CTime")},
        {"any letter case, every occurrence", 1, "@tfname @TFNAME", QStringLiteral("Andrey Andrey")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(expand(context(c.mode), QString::fromUtf8(c.text)), c.expected);
    }
}

// Replacing the macros one after another over the growing text would fail here: @TFName gives
// "@Subject", which a later step would turn into "$1 @OName" and then into a name. The "$1" also
// has to come through as plain characters.
TEST_F(MacroTest, ValuesAreNotExpandedAgain)
{
    TemplateContext c = context(1);
    c.txtTo = QStringLiteral("@Subject");
    c.txtSubj = QStringLiteral("$1 @OName");
    EXPECT_EQ(expand(c, QStringLiteral("@TFName / @Subject")), QStringLiteral("@Subject / $1 @OName"));
}

// "NetMail Area" can't come from the context's function, which answers 3 alone, so the first two
// rows prove a rule on the name that ignores letter case. "Netmail2" shows that the whole name has
// to match. Unusable numbers give an empty text, not an error.
TEST_F(MacroTest, AreaDescriptionRules)
{
    const struct {
        const char *what;
        QString name, key, expected;
    } cases[] = {
        {"netmail by name", QStringLiteral("NetMail"), QStringLiteral("r1"), QStringLiteral("NetMail Area")},
        {"netmail in capitals", QStringLiteral("NETMAIL"), QStringLiteral("r1"), QStringLiteral("NetMail Area")},
        {"netmail folder of another name", QStringLiteral("Netmail2"), QStringLiteral("r41"), QString()},
        {"number outside the table", QStringLiteral("SU.X"), QStringLiteral("r0"), QString()},
        {"key without a number", QStringLiteral("SU.X"), QStringLiteral("r"), QString()},
    };
    for (const auto &row : cases) {
        SCOPED_TRACE(row.what);
        TemplateContext c = context(1);
        c.echoName = row.name;
        c.echoKey = row.key;
        EXPECT_EQ(expand(c, QStringLiteral("@ODesc")), row.expected);
    }
}

// The program's echo-area reader, reached by member name.
class DescriptionReader : public QObject {
    Q_OBJECT
public:
    // Q_INVOKABLE lets the method be called by its name at run time, so renaming it or changing
    // its argument breaks the lookup without a compile error.
    Q_INVOKABLE QString GetEchoDescriptionByNum(qint32 n) const { return QStringLiteral("area %1").arg(n); }
};

TEST_F(MacroTest, AreaDescriptionFromTheProgramsReader)
{
    TemplateContext c = context(1);
    // With no function in the context the description has to come from the program-wide reader.
    c.echoDescription = nullptr;
    // EchoReader is shared by the whole program, so it is emptied first to keep the next check
    // independent of what ran before, and again at the end so that this reader doesn't reach later
    // tests.
    modCommon::EchoReader.reset();
    EXPECT_EQ(expand(c, QStringLiteral("[@ODesc]")), QStringLiteral("[]"));
    modCommon::EchoReader = std::make_shared<DescriptionReader>();
    EXPECT_EQ(expand(c, QStringLiteral("[@ODesc]")), QStringLiteral("[area 3]"));
    modCommon::EchoReader.reset();
}

// The date and time follow the locale's formats. In US English 21:05:07 comes out as "9:05:07",
// the same as the morning row: the h:mm:ss group is taken and the AM or PM is dropped.
TEST_F(MacroTest, DateAndTimeOfTheMessage)
{
    const struct {
        const char *what;
        QLocale locale;
        qint32 written;
        QString date, time;
    } cases[] = {
        {"russian", QLocale(QLocale::Russian, QLocale::Russia), localSeconds(QDate(2026, 3, 1), QTime(9, 5, 7)),
         QStringLiteral("01.03.2026"), QStringLiteral("09:05:07")},
        // The hour without a leading zero: the date is still the date alone.
        {"hour without leading zero", QLocale(QLocale::English, QLocale::UnitedStates),
         localSeconds(QDate(2026, 3, 1), QTime(9, 5, 7)), QStringLiteral("3/1/26"), QStringLiteral("9:05:07")},
        {"afternoon", QLocale(QLocale::English, QLocale::UnitedStates), localSeconds(QDate(2026, 3, 1), QTime(21, 5, 7)),
         QStringLiteral("3/1/26"), QStringLiteral("9:05:07")},
        // Time texts without an h:mm:ss group take our own "hh:mm:ss".
        {"finnish dots", QLocale(QLocale::Finnish, QLocale::Finland), localSeconds(QDate(2026, 3, 1), QTime(9, 5, 7)),
         QStringLiteral("1.3.2026"), QStringLiteral("09:05:07")},
        {"japanese", QLocale(QLocale::Japanese, QLocale::Japan), localSeconds(QDate(2026, 3, 1), QTime(21, 5, 7)),
         QStringLiteral("2026/03/01"), QStringLiteral("21:05:07")},
        // A message of midnight still has a time.
        {"midnight", QLocale(QLocale::Russian, QLocale::Russia), localSeconds(QDate(2026, 3, 1), QTime(0, 0)),
         QStringLiteral("01.03.2026"), QStringLiteral("00:00:00")},
        // No date: today as month-day-year and the time now.
        {"no date", QLocale(QLocale::Russian, QLocale::Russia), 0, QStringLiteral("12-14-2026"), QStringLiteral("15:04:05")},
        {"negative date", QLocale(QLocale::Russian, QLocale::Russia), -5, QStringLiteral("12-14-2026"),
         QStringLiteral("15:04:05")},
    };
    for (const auto &row : cases) {
        SCOPED_TRACE(row.what);
        Mod_UnixTime::setLocaleForTesting(row.locale);
        // Both values are needed. The pass reads the date already loaded and then reloads the
        // header, which brings in base.written. With written alone, each row would print the date
        // of the row before it: "no date" would give 01.03.2026|00:00:00.
        base.setDateWritten(row.written);
        base.written = row.written;
        EXPECT_EQ(expand(context(1), QStringLiteral("@ODate|@OTime")), row.date + QLatin1Char('|') + row.time);
    }
}

TEST_F(MacroTest, DateIsReadBeforeTheHeaderIsReloaded)
{
    // The base holds another message's header; the date comes from it, the names from message 7.
    base.setDateWritten(localSeconds(QDate(2025, 1, 2), QTime(3, 4, 5)));
    // The reload inside the pass has to replace this name; if it were skipped, @OName would give
    // "Someone Else".
    base.setFrom(QStringLiteral("Someone Else"));
    EXPECT_EQ(expand(context(1), QStringLiteral("@ODate @OName")), QStringLiteral("02.01.2025 Ivan Petrov"));
    // The pass leaves the base with message 7's header loaded, so its date is no longer the one
    // from 2025.
    EXPECT_EQ(base.DateWritten(), base.written);
}

// A null EditorBase is valid input: the pass still succeeds, the names become empty and the date
// falls back to today.
TEST_F(MacroTest, WithoutBaseObjectTheMessageMacrosAreEmpty)
{
    TemplateContext c = context(0);
    c.EditorBase = nullptr;
    EXPECT_EQ(expand(c, QStringLiteral("[@OName][@DName][@ODate]")), QStringLiteral("[][][12-14-2026]"));
}

TEST_F(MacroTest, DefaultHeaderPerMode)
{
    // The macro inside the body must survive in every mode, while the same macro in the header
    // text around it is filled in.
    const QString body = QStringLiteral(" IP> quoted @OName line\r\n");
    const QString greeting = QStringLiteral("Glad To Read You, Andrey !\r\n\r\n");
    // One asterisk and 69 dashes make a line of 70 characters.
    const QString rule = QStringLiteral("*") + QString(69, QLatin1Char('-')) + kCrLf;
    // Modes 0, 3 and 9 put two empty lines where the others have their introduction. Modes 1, 2, 4
    // and 8 add an empty line after the body; 0, 3, 5 and 9 end with the body itself.
    const struct {
        qint32 mode;
        QString expected;
    } cases[] = {
        {0, greeting + kCrLf + kCrLf + body},
        {1, greeting + QStringLiteral("Стучал как-то по клаве некто Ivan Petrov и достучался он до Sergey Sidorov:\r\n\r\n") +
                body + kCrLf},
        {2, greeting + QStringLiteral("Стучал как-то по клаве некто Ivan Petrov и достучался он до Sergey Sidorov:\r\n\r\n") +
                body + kCrLf},
        {3, greeting + kCrLf + kCrLf + body},
        {4, greeting +
                QStringLiteral("*** Ответ на мессагу закинутую и зачитанную до битиков в арию SU.TEST\r\n\r\n") + body + kCrLf},
        {5, greeting + rule + QStringLiteral("* Forwarded by Vasya Pupkin (2:5020/1.1@fidonet)\r\n") +
                QStringLiteral("* Area : SU.TEST (Test area)\r\n") +
                QStringLiteral("* From : Ivan Petrov, 2:5020/100.5 (01.03.2026)\r\n") +
                QStringLiteral("* To   : Sergey Sidorov\r\n") + QStringLiteral("* Subj : Test subj\r\n") + rule + body},
        {8, greeting + QStringLiteral("*** Изменено непреднамеренно Vasya Pupkin ***\r\n\r\n") + body + kCrLf},
        {9, greeting + kCrLf + kCrLf + body},
    };
    for (const auto &row : cases) {
        SCOPED_TRACE(row.mode);
        MailTemplate m(context(row.mode));
        // The body is already in the text when the macro pass runs, so the pass itself has to tell
        // the body from the template around it.
        TemplateText t = m.ParseTemplate(body);
        ASSERT_TRUE(m.ParseTemplateMacros(t));
        EXPECT_EQ(t.toString(), row.expected);
    }
}

TEST_F(MacroTest, StoredTextsTakeLineBreaksAndDefaults)
{
    // In the rows "\\n" is a backslash and a letter, two characters as stored in the settings, not
    // a line feed.
    const struct {
        const char *what;
        QString greeting;
        QString expected;
    } cases[] = {
        {"empty setting gives the default", QString(), QStringLiteral("Glad To Read You, Andrey !")},
        {"\\n makes two lines", QStringLiteral("Hello\\nAndrey"), QStringLiteral("Hello\r\nAndrey")},
        {"\\N too", QStringLiteral("Hello\\NAndrey"), QStringLiteral("Hello\r\nAndrey")},
    };
    for (const auto &row : cases) {
        SCOPED_TRACE(row.what);
        set("Options\\Template", "Greeting", row.greeting);
        MailTemplate m(context(0));
        TemplateText t = m.ParseTemplate(QString());
        ASSERT_TRUE(m.ParseTemplateMacros(t));
        // With an empty body, mode 0 leaves four line breaks: two that close the greeting and two
        // for the empty lines after it.
        EXPECT_EQ(t.toString(), row.expected + QStringLiteral("\r\n\r\n\r\n\r\n"));
    }
}

TEST_F(MacroTest, TemplateModeSetting)
{
    // A file that shows which mode built the header.
    ASSERT_TRUE(writeFile(QStringLiteral("vlr.tpl"), "FROM FILE\r\n@Position\r\n"));
    // The template file exists for every row, so the setting alone decides. Only "1" selects the
    // file; "2", "yes" and a missing value act like "0".
    const struct {
        const char *value;
        bool file;
    } cases[] = {{"1", true}, {"0", false}, {"2", false}, {"yes", false}, {nullptr, false}};
    for (const auto &row : cases) {
        SCOPED_TRACE(row.value ? row.value : "missing");
        // A null value stands for a missing key. It has to be removed, or the "yes" of the row
        // before would still be there.
        if (row.value)
            set("Options\\Template", "GoldedTemplate", QString::fromLatin1(row.value));
        else
            unset("Options\\Template", "GoldedTemplate");
        MailTemplate m(context(0));
        m.InsertHeader(QString());
        EXPECT_EQ(m.UsesTemplateFile(), row.file);
        EXPECT_EQ(m.Text().startsWith(QStringLiteral("FROM FILE")), row.file);
    }
}

TEST_F(MacroTest, QuotedBodyIsNeverExpanded)
{
    MailTemplate m(context(1));
    const QString body = QStringLiteral(" IP> @OName said @TFName\r\n IP> @Comment @Quote\r\n");
    m.InsertHeader(body);
    set("Options\\Template", "Signature", QStringLiteral("Bye, @TFName"));
    // The signature was stored after InsertHeader and still appears, so the setting is read when
    // the footer is inserted.
    m.InsertFooter();
    const QString text = m.Text();
    EXPECT_TRUE(text.contains(body)) << qPrintable(text);
    EXPECT_TRUE(text.contains(QStringLiteral("Bye, Andrey\r\n")));
    // The header's own @OName is filled in, so the body was spared by its place in the text and
    // not because the pass did nothing.
    EXPECT_TRUE(text.contains(QStringLiteral("некто Ivan Petrov")));
}

// Where the header and its body end in the finished text, with names longer
// and shorter than the macros they stand for, from the built-in texts and
// from the template file.
TEST_F(MacroTest, HeaderAndBodyEndInTheFinishedText)
{
    ASSERT_TRUE(writeFile(QStringLiteral("vlr.tpl"),
                          "Hi, @TFName!\r\n@Quoted@OName wrote to @DName:\r\n@Quoted@Position\r\n"
                          "@Forward@Subject\r\n@Message\r\n@Position\r\nBye, @CName.\r\n"));
    set("Options\\Template", "Signature", QStringLiteral("Bye, @TFName"));
    const QString body = QStringLiteral(" IP> quoted @TFName\r\n IP> more\r\n");
    // In a built-in reply the header ends one empty line after the body; in a forward it ends with
    // the body.
    const QString tail = body + kCrLf;
    // "Татьяна Белова" has 14 characters and "Ян" 2, against the 7 of "@TFName", so a position
    // measured before the pass would be off by 7 or 5 for that macro alone. In the template file
    // @CName gives the sender box, Me Myself, where the built-in texts use UserName0.
    const struct {
        const char *what;
        qint32 mode;
        const char *templateFile;
        const char *to;
        const char *greeting;  // the first line
        const char *afterBody; // what the text holds from the body's end
        QString headerEnd;     // what the header ends with
    } cases[] = {
        {"reply, long name", 1, "0", "Татьяна Белова", "Glad To Read You, Татьяна Белова !",
         "\r\nBye, Татьяна Белова\r\n", tail},
        {"reply, short name", 1, "0", "Ян", "Glad To Read You, Ян !", "\r\nBye, Ян\r\n", tail},
        {"forward", 5, "0", "Татьяна Белова", "Glad To Read You, Татьяна Белова !", "Bye, Татьяна Белова\r\n", body},
        {"reply from the template file", 1, "1", "Татьяна Белова", "Hi, Татьяна Белова!", "\r\nBye, Me Myself.\r\n",
         QStringLiteral("Bye, Me Myself.\r\n")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        set("Options\\Template", "GoldedTemplate", QString::fromLatin1(c.templateFile));
        TemplateContext ctx = context(c.mode);
        ctx.txtTo = QString::fromUtf8(c.to);
        MailTemplate m(ctx);
        m.InsertHeader(body);
        m.InsertFooter();
        const QString text = m.Text();
        EXPECT_TRUE(text.startsWith(QString::fromUtf8(c.greeting) + kCrLf)) << qPrintable(text);
        // A smaller BodyEnd would make the start position below negative, so the test stops here.
        ASSERT_GE(m.BodyEnd(), body.size()) << qPrintable(text);
        EXPECT_EQ(text.mid(m.BodyEnd() - body.size(), body.size()), body) << qPrintable(text);
        EXPECT_TRUE(text.mid(m.BodyEnd()).startsWith(QString::fromUtf8(c.afterBody))) << qPrintable(text);
        // HeaderLength may lie past BodyEnd: with the template file the "Bye" line after @Position
        // still counts as header.
        EXPECT_TRUE(text.left(m.HeaderLength()).endsWith(c.headerEnd)) << qPrintable(text);
    }
    // A failed macro pass reports itself in a message box, so an empty list shows that no row
    // failed quietly.
    EXPECT_TRUE(boxes.boxes().isEmpty());
}

TEST_F(MacroTest, FailingMacroPassLeavesTheTextAsItWas)
{
    // GetHeadesByNum failing inside the pass: nothing is half replaced.
    class ThrowingBase : public HeaderBase {
    public:
        void GetHeadesByNum(qint32) override { throw VbError(VbErr::ObjectNotSet); }
    } bad;
    TemplateContext c = context(1);
    c.EditorBase = &bad;
    MailTemplate m(c);
    // @TFName comes first and needs no base, so it could already have been replaced when the
    // reload throws; the text must still come back unchanged.
    TemplateText t(QStringLiteral("@TFName @OName"));
    EXPECT_FALSE(m.ParseTemplateMacros(t));
    EXPECT_EQ(t.toString(), QStringLiteral("@TFName @OName"));
    // ASSERT, because the next line reads the first box.
    ASSERT_EQ(boxes.boxes().size(), 1);
    EXPECT_TRUE(boxes.boxes()[0].prompt.contains(QStringLiteral("frmMailEditor::ParseTemplateMacros")));
}

} // namespace

#include "test_macros.moc"
