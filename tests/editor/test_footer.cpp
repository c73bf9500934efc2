// The footer: signature, tagline or now-playing line, tearline, origin line.
#include "CodePage.h"
#include "EditorFakes.h"
#include "MailTemplate.h"
#include "OriginFile.h"
#include "Ui.h"

namespace {

const QString kTitle = QStringLiteral("Vellora 1.0 build 1");

// Fixture for the footer tests. It fixes the title, user name, greeting and origin file, so that a
// footer can be compared as one whole string.
class FooterTest : public EditorTest {
protected:
    void SetUp() override
    {
        EditorTest::SetUp();
        MailTemplate::resetFallbackNoticeForTesting();
        ui::setAppTitle(kTitle);
        set("Options", "UserName0", QStringLiteral("Vasya Pupkin"));
        set("Options\\Template", "Greeting", QStringLiteral("H"));
        // One origin in the file makes the pick independent of the random value; tests that need
        // another text overwrite or remove this file.
        ASSERT_TRUE(writeFile(QStringLiteral("Origin.txt"), "My origin\r\n"));
    }
    // The context keeps a pointer to the fixture's base, so it must not outlive the test. The
    // sender's name differs from UserName0 on purpose: the expected signature shows which of the
    // two is used. The random source is fixed at 0.0, which picks the first origin.
    TemplateContext context(qint32 mode = 0)
    {
        TemplateContext c;
        c.EditorMode = mode;
        c.EditorBase = &base;
        c.EditorMsgNum = 7;
        c.txtFrom = QStringLiteral("Me Myself");
        c.txtTo = QStringLiteral("Andrey");
        c.cboAddress = QStringLiteral("2:5020/1.1@fidonet");
        c.programDir = dir;
        c.random = [] { return 0.0; };
        return c;
    }
    // The text a new message gets; the header is left out.
    QString footer(const TemplateContext &c)
    {
        MailTemplate m(c);
        m.InsertHeader(QString());
        const QString head = m.Text();
        m.InsertFooter();
        // The domain is dropped: "2:5020/1.1@fidonet" gives "2:5020/1.1". Since this is checked on
        // each call, a context with another address can't go through this helper.
        EXPECT_EQ(m.OriginAddress(), QStringLiteral("2:5020/1.1"));
        const QString text = m.Text();
        EXPECT_TRUE(text.startsWith(head.left(2)));
        // The footer is cut out by length, which relies on InsertFooter adding its text behind the
        // header and leaving the header's length as it was.
        return text.mid(head.size());
    }
    // Puts one playing player on the fake bus and turns the now-playing line on. Both stay in
    // force until they are undone, so a test that goes on with other layouts must clear them.
    void play(const QString &title)
    {
        set("Options", "NpEnabled", QStringLiteral("1"));
        players.players[nowplaying::kMprisPrefix + QStringLiteral("vlc")] =
            nowplaying::PlayerStatus{QStringLiteral("Playing"), title, {QStringLiteral("Artist")}};
    }
    HeaderBase base;
};

TEST_F(FooterTest, BuiltInLayouts)
{
    // The addressee comes from the context's txtTo, the closing name from the UserName0 setting
    // and not from txtFrom.
    const QString sig = QStringLiteral("Пока,Andrey!!! С вами был,есть и будет:Vasya Pupkin\r\n");
    const QString tear = QStringLiteral("--- ") + kTitle + QStringLiteral("\r\n");
    const QString origin = QStringLiteral(" * Origin: My origin (2:5020/1.1)");
    const QString np = QStringLiteral("... np: Artist - Song @OName Uptime: 0 days 5:7:9\r\n");
    const struct {
        const char *what;
        // Runs after the fixture's SetUp, so a row can override the settings and the origin file
        // written there.
        std::function<void()> setUp;
        QString expected;
    } cases[] = {
        {"defaults", [] {}, sig + tear + origin},
        {"tagline", [this] { set("Options\\Template", "TagLine", QStringLiteral("Tag @TFName")); },
         sig + QStringLiteral("... Tag Andrey\r\n") + tear + origin},
        // The player's title is kept as written; the tagline is not used.
        {"now playing", [this] {
             set("Options\\Template", "TagLine", QStringLiteral("Tag"));
             play(QStringLiteral("Song @OName"));
         },
         sig + np + tear + origin},
        {"player not running", [this] { set("Options", "NpEnabled", QStringLiteral("1")); },
         sig + QStringLiteral("... Winamp Not Found! Uptime: 0 days 5:7:9\r\n") + tear + origin},
        {"tearline setting", [this] { set("Options\\Template", "TirLine", QStringLiteral("Tear @CName")); },
         sig + QStringLiteral("--- Tear Vasya Pupkin\r\n") + origin},
        {"signature of two lines", [this] { set("Options\\Template", "Signature", QStringLiteral("Bye\\nSee you")); },
         QStringLiteral("Bye\r\nSee you\r\n") + tear + origin},
        // Origin texts are not macros.
        {"origin text kept as written", [this] { writeFile(QStringLiteral("Origin.txt"), "At @TFName's"); },
         sig + tear + QStringLiteral(" * Origin: At @TFName's (2:5020/1.1)")},
        {"no origin file", [this] { QFile::remove(dir + QStringLiteral("/Origin.txt")); },
         sig + tear + QStringLiteral(" * Origin: ...CONNECT 220 Вольт/MNP5/V42Bis =:-E (2:5020/1.1)")},
    };
    for (const auto &row : cases) {
        SCOPED_TRACE(row.what);
        // Repeated for each row because some rows rewrite or delete Origin.txt; this brings "My
        // origin" back before the row's own changes.
        SetUp();
        row.setUp();
        EXPECT_EQ(footer(context()), row.expected);
        // What a row may have set is taken back here, or it would show up in the next one: the
        // "now playing" row, for example, leaves a TagLine, NpEnabled and a player behind.
        for (const char *key : {"TagLine", "TirLine", "Signature"})
            unset("Options\\Template", key);
        unset("Options", "NpEnabled");
        players.players.clear();
    }
}

// With the template file in use the footer has no signature and ignores the TagLine setting, but a
// playing title still gets its line before the tearline.
TEST_F(FooterTest, TemplateFileLayouts)
{
    set("Options\\Template", "GoldedTemplate", QStringLiteral("1"));
    set("Options\\Template", "TagLine", QStringLiteral("Not used"));
    ASSERT_TRUE(writeFile(QStringLiteral("vlr.tpl"), "Hi\r\n"));
    const QString tail = QStringLiteral("--- ") + kTitle + QStringLiteral("\r\n * Origin: My origin (2:5020/1.1)");
    EXPECT_EQ(footer(context()), tail);
    play(QStringLiteral("Song"));
    EXPECT_EQ(footer(context()), QStringLiteral("... np: Artist - Song Uptime: 0 days 5:7:9\r\n") + tail);
}

TEST_F(FooterTest, OriginLineIsCutTo79InBothModes)
{
    // 85 characters uncut: the origin text loses its last six.
    const QString origin = QString(61, QLatin1Char('o'));
    ASSERT_TRUE(writeFile(QStringLiteral("Origin.txt"), origin.toLatin1()));
    // The fixed parts take 11 characters before the text and 13 after it, which leaves 79 - 24 =
    // 55 for the origin text. The address is kept whole.
    const QString line = QStringLiteral(" * Origin: ") + origin.left(55) + QStringLiteral(" (2:5020/1.1)");
    ASSERT_EQ(line.size(), 79);
    for (const char *mode : {"0", "1"}) {
        SCOPED_TRACE(mode);
        set("Options\\Template", "GoldedTemplate", QString::fromLatin1(mode));
        ASSERT_TRUE(writeFile(QStringLiteral("vlr.tpl"), "Hi\r\n"));
        // What stands before the origin line differs between the modes, so just the end is
        // compared. The line break in front proves that the 79 characters are the whole line.
        EXPECT_TRUE(footer(context()).endsWith(QStringLiteral("\r\n") + line));
    }
}

// An address box without a FidoNet address makes InsertFooter report one error box and leave the
// text untouched. The footer() helper is not used, as it expects a valid origin address.
TEST_F(FooterTest, OwnAddressWithoutFidoNetAddressGivesNoFooter)
{
    TemplateContext c = context();
    c.cboAddress = QStringLiteral("Vasya");
    MailTemplate m(c);
    m.InsertHeader(QString());
    const QString before = m.Text();
    m.InsertFooter();
    EXPECT_EQ(m.Text(), before);
    // Stops the test unless there is exactly one box, since the checks below index the first one.
    ASSERT_EQ(boxes.boxes().size(), 1) << qPrintable(boxes.boxes().value(0).prompt);
    EXPECT_TRUE(boxes.boxes()[0].prompt.contains(QStringLiteral("frmMailEditor::InsertFooter")));
    EXPECT_TRUE(boxes.boxes()[0].prompt.contains(QStringLiteral("Error #5")));
}

TEST(OriginPick, FixedRandomSequence)
{
    const QStringList three{"first", "second", "third"};
    const struct {
        QStringList lines;
        double r;
        QString expected;
    } cases[] = {
        {three, 0.0, "first"},    {three, 0.24, "first"},  {three, 0.25, "first"}, // 0.5 rounds to even
        {three, 0.26, "second"},  {three, 0.74, "second"}, {three, 0.75, "third"}, // 1.5 rounds to even
        {three, 0.999, "third"},  {{"a", "b", "c", "d"}, 0.5, "c"},                 // 1.5 -> 2
        {{"only"}, 0.0, "only"},  {{"only"}, 0.99, "only"},
        {{}, 0.3, Origins::kFallbackOrigin},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.r);
        EXPECT_EQ(Origins::PickOrigin(c.lines, [&c] { return c.r; }), c.expected);
    }
}

TEST(OriginPick, EveryTextOfTheFileCanBeDrawn)
{
    // Over an even spread of r the middle text comes twice as often as the ends.
    const QStringList three{"first", "second", "third"};
    QMap<QString, int> seen;
    // r runs from 0.005 to 0.995 and never hits a tie. Doubled, it rounds to 0 for i = 0 to 24, to
    // 1 for 25 to 74 and to 2 for 75 to 99, hence 25, 50 and 25.
    for (int i = 0; i < 100; ++i)
        ++seen[Origins::PickOrigin(three, [i] { return (i + 0.5) / 100.0; })];
    EXPECT_EQ(seen.value("first"), 25);
    EXPECT_EQ(seen.value("second"), 50);
    EXPECT_EQ(seen.value("third"), 25);
}

class OriginFileTest : public EditorTest {};

TEST_F(OriginFileTest, ReadingTheList)
{
    const struct {
        const char *what;
        // Raw bytes, so that line ends and the code page reach the reader exactly as written here.
        QByteArray bytes;
        QStringList expected;
    } cases[] = {
        {"CR LF", "a\r\nb\r\n", {"a", "b"}},
        {"LF", "a\nb", {"a", "b"}},
        {"CR", "a\rb\r", {"a", "b"}},
        {"empty and blank lines are never drawn", "\r\n\r\nOnly\r\n  \r\n\r\n", {"Only"}},
        {"OEM code page", CodePage::toCp866(QStringLiteral("Привет из Москвы\r\n")), {"Привет из Москвы"}},
        {"empty file", "", {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(writeFile(QStringLiteral("Origin.txt"), c.bytes));
        // An empty file gives an empty list, which is not the same as the nullopt of a missing
        // file below.
        EXPECT_EQ(Origins::ReadOrigins(dir), std::optional<QStringList>(c.expected));
    }
    // The file must be gone for the missing-file checks, and also so that the lower-case file
    // written later is the one that is read.
    QFile::remove(dir + QStringLiteral("/Origin.txt"));
    EXPECT_EQ(Origins::ReadOrigins(dir), std::nullopt);
    EXPECT_EQ(Origins::OriginText(dir, [] { return 0.5; }), Origins::kFallbackOrigin);
    // The picker's lower-case name finds the same file.
    ASSERT_TRUE(writeFile(QStringLiteral("origin.txt"), "lower\r\n"));
    EXPECT_EQ(Origins::OriginText(dir, [] { return 0.5; }), QStringLiteral("lower"));
}

// Just the text between "Origin:" and the address changes, and two blanks then stand before the
// address, where InsertFooter writes one. Without an origin line, or with one that has no text,
// the message comes back unchanged.
TEST(OriginLine, ReplacingTheOriginText)
{
    const QString head = QStringLiteral("Text\r\n--- Vellora\r\n");
    const struct {
        const char *what;
        QString text, origin, expected;
    } cases[] = {
        {"last line", head + " * Origin: old one (2:5020/1.1)", "new", head + " * Origin: new  (2:5020/1.1)"},
        {"line end kept", head + " * Origin: old (2:5020/1.1)\r\n", "new", head + " * Origin: new  (2:5020/1.1)\r\n"},
        {"only the last line, also when the text is quoted", " XX>  * Origin: old (1:1/1)\r\n" + head + " * Origin: old (2:2/2)",
         "new", " XX>  * Origin: old (1:1/1)\r\n" + head + " * Origin: new  (2:2/2)"},
        {"no origin line", head, "new", head},
        {"origin line without text", head + " * Origin: (2:5020/1.1)", "new", head + " * Origin: (2:5020/1.1)"},
        {"cut to 79", head + " * Origin: a (2:5020/1.1)", QString(100, 'n'),
         head + " * Origin: " + QString(54, 'n') + "  (2:5020/1.1)"}, // 79 characters
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Origins::ReplaceOrigin(c.text, c.origin), c.expected);
    }
}

} // namespace
