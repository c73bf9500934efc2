// Showing a message: per base type, toggles, last-read, position 0, UU picture.
#include "FakeBase.h"
#include "MailViewerPane.h"
#include "Mod_UnixTime.h"
#include "ScriptedUi.h"
#include "ShowMail.h"
#include "TestSupport.h"
#include "VellButton.h"
#include "modTextWork.h"
#include "modUUCode.h"

#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QTextEdit>
#include <gtest/gtest.h>

namespace {

// Lines end in CR here, and the one that opens with byte 01 is a kludge inside the text itself: a
// JAM base shows it, the other kinds drop it.
const QString kText = QStringLiteral("\x01MSGID: 1\rHello 2:5020/1\rbye");

// One pane, a base in memory with two messages, and the context that joins them. The callbacks in
// ctx capture this, so an object has to stay where it was made: in a copy they would still reach
// into the old one.
struct ShownPane {
    MailViewerPane pane;
    MemoryBase base;
    ShowMailContext ctx;
    explicit ShownPane(const QString &type, const QString &subj = QStringLiteral("Subject")) : base(type)
    {
        // Message 1 has a second kludge, PID, stored beside its text, and message 2 has none. So
        // the tests can tell kludges within the text from those kept apart, and an empty kludge
        // field from a filled one.
        base.setMessages({{QStringLiteral("Ivan"), QStringLiteral("2:5020/1.5"), QStringLiteral("All"), QString(), subj,
                           kText, QStringLiteral("\x01PID: x\r"), 0, 0},
                          {QStringLiteral("Petr"), QStringLiteral("1:261/38"), QStringLiteral("Ivan"), QString(),
                           QStringLiteral("Second"), QStringLiteral("second text"), QString(), 0, 0}});
        // A code other than the base's own gives null, which is how a test asks for a base that is
        // not open.
        ctx.baseForType = [this](qint32 code) -> MessageBase * { return code == typeCode() ? &base : nullptr; };
        ctx.dumpTypeCode = [this] { return typeCode(); };
        ctx.programFolder = cityFolder();
    }
    // FIPS has no branch of its own and falls through to 9.
    qint32 typeCode() const
    {
        const QString t = base.BaseType();
        return t == QLatin1String("JAM") ? 3 : t == QLatin1String("MSG") ? 1 : t == QLatin1String("SQU") ? 2 : 9;
    }
    // The position goes in twice, as the second and the fifth argument, and the code is the one of
    // the base. A test that needs a foreign code has to call ShowMail itself.
    void show(qint32 pos, qint32 editor = 0) { ViewerShow::ShowMail(pane, pos, editor, typeCode(), pos, ctx); }
    QString text() const { return pane.MailViewer()->toPlainText(); }
    // Writes city.txt anew for each pane, with a single net in it: 2:5020/1.5 becomes Moscow,
    // while 1:261/38 finds no line.
    static QString cityFolder()
    {
        const QString dir = testsupport::scratchDir() + QStringLiteral("/showcity");
        QDir().mkpath(dir);
        testsupport::writeFile(dir + QStringLiteral("/city.txt"), "2:5020 = Moscow\r\n");
        return dir;
    }
};

} // namespace

TEST(ShowMail, PerBaseType)
{
    // Taken from the conversion function, so the expected captions do not spell out how the date
    // is written.
    const QString date = Mod_UnixTime::UnixToDate(0);
    // JAM differs from the rest twice: its text keeps the MSGID line and gets no line break at the
    // end, and its caption has two blanks before the date instead of one.
    const struct { const char *type; const char *text; const char *caption; } cases[] = {
        {"JAM", "\x01MSGID: 1\nHello 2:5020/1\nbye", "Subject [ 1 из 2 ]  "},
        {"MSG", "Hello 2:5020/1\nbye\n", "Subject [ 1 из 2 ] "},
        {"SQU", "Hello 2:5020/1\nbye\n", "Subject [ 1 из 2 ] "},
        {"FIPS", "Hello 2:5020/1\nbye\n", "Subject [ 1 из 2 ] "},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.type);
        ui::ScriptedUi script;
        ShownPane s(QString::fromUtf8(c.type));
        s.show(1);
        EXPECT_EQ(s.text(), QString::fromUtf8(c.text));
        EXPECT_EQ(s.pane.MailHead()->title(), QString::fromUtf8(c.caption) + date);
        EXPECT_EQ(s.pane.flFrom()->text(), QStringLiteral("От кого: Ivan"));
        EXPECT_EQ(s.pane.flFromAddr()->text(), QStringLiteral("2:5020/1.5 (Moscow)"));
        EXPECT_EQ(s.pane.hfTo()->text(), QStringLiteral("Кому: All"));
        // An MSG header is fetched through another call of the base, which the log records as
        // headAll.
        const QString head = c.type == QLatin1String("MSG") ? QStringLiteral("headAll 1") : QStringLiteral("head 1");
        // The whole log is compared, so the order counts too: the last-read mark is stored after
        // the header and the text were fetched, and nothing is fetched twice.
        EXPECT_EQ(s.base.log, (QStringList{QStringLiteral("status 1 1"), head, QStringLiteral("text 1"), QStringLiteral("lastread 1")}));
        EXPECT_TRUE(script.boxes().isEmpty());
    }
}

TEST(ShowMail, PollSubjectHidesTextExceptInJam)
{
    // The word is found in any letter case and at any place in the subject, but as a whole word:
    // "Apollo 11" contains the letters poll and its text is still shown.
    const struct { const char *type; const char *subj; bool empty; } cases[] = {
        {"MSG", "Poll: vote", true}, {"SQU", "new POLL", true}, {"FIPS", "poll", true},
        {"JAM", "Poll", false},      {"MSG", "Apollo 11", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.type) + " " + c.subj);
        ShownPane s(QString::fromUtf8(c.type), QString::fromUtf8(c.subj));
        s.show(1);
        EXPECT_EQ(s.text().isEmpty(), c.empty);
        // Just the text is held back. The header fields are filled and the last-read mark is
        // stored as for other messages.
        EXPECT_EQ(s.pane.flFrom()->text(), QStringLiteral("От кого: Ivan"));
        EXPECT_TRUE(s.base.log.contains(QStringLiteral("lastread 1")));
    }
}

TEST(ShowMail, LastReadFailureBox)
{
    ui::ScriptedUi script;
    ShownPane s(QStringLiteral("SQU"));
    // The base's result code ends up behind the prompt, here as "!-7". A failed store costs one
    // box, and the message stays on show.
    s.base.lastReadResult = -7;
    s.show(2);
    ASSERT_EQ(script.boxes().size(), 1);
    EXPECT_EQ(script.boxes().first().prompt, QStringLiteral("Error In Save SQU LastRead!-7"));
    EXPECT_EQ(script.boxes().first().icon(), ui::vbCritical);
    EXPECT_EQ(s.text(), QStringLiteral("second text\n"));
}

TEST(ShowMail, KludgeAndDumpToggles)
{
    {
        ShownPane s(QStringLiteral("JAM"));
        s.ctx.showKludges = true;
        s.show(1);
        // The stored kludges come first, then a line break of their own. PID already ends in one,
        // hence the blank line before the MSGID line.
        EXPECT_EQ(s.text(), QStringLiteral("\x01PID: x\n\n\x01MSGID: 1\nHello 2:5020/1\nbye"));
    }
    {
        ShownPane s(QStringLiteral("MSG"));
        s.ctx.showKludges = true;
        s.show(2);
        // Message 2 has no stored kludges, yet the separating break is still put in, so the text
        // starts with an empty line.
        EXPECT_EQ(s.text(), QStringLiteral("\nsecond text\n"));
    }
    {
        ShownPane s(QStringLiteral("JAM"));
        // Made visible beforehand, because the check below has to tell a button left alone from
        // one that the dump hid.
        s.pane.picDec()->setVisible(true);
        s.ctx.dump = true;
        s.show(2);
        EXPECT_EQ(s.text(), QStringLiteral("DUMP 2"));
        EXPECT_FALSE(s.pane.picDec()->isHidden()); // left as it was
    }
}

TEST(ShowMail, TerminalFontStaysForEveryMessage)
{
    ShownPane s(QStringLiteral("JAM"));
    QFont settingsFont(QStringLiteral("DejaVu Serif"), 10);
    // Stands for settings that ask for a proportional font. The terminal font has to win over it
    // at each message, so it must be applied after the settings are read.
    s.ctx.readSettings = [&] { s.pane.setViewerFont(settingsFont); };
    s.ctx.terminalFont = true;
    // Three messages in a row, with a return to the first, would catch a font that is switched
    // over at each call instead of being set.
    for (qint32 pos : {1, 2, 1}) {
        s.show(pos);
        // QFontInfo tells about the font that was really matched, not the one asked for, so this
        // looks at what the pane draws with.
        EXPECT_TRUE(QFontInfo(s.pane.MailViewer()->font()).fixedPitch()) << pos;
    }
    s.ctx.terminalFont = false;
    s.show(2);
    EXPECT_FALSE(QFontInfo(s.pane.MailViewer()->font()).fixedPitch());
}

TEST(ShowMail, PositionZeroEditorAndOtherTypes)
{
    {
        ShownPane s(QStringLiteral("JAM"));
        // A message is shown first so that position 0 has something to clear.
        s.show(1);
        s.base.log.clear();
        s.show(0);
        EXPECT_TRUE(s.text().isEmpty());
        EXPECT_EQ(s.pane.MailHead()->title(), QStringLiteral("Письма отсутствуют"));
        EXPECT_TRUE(s.base.log.isEmpty()); // no read mark, no last-read store
    }
    {
        ShownPane s(QStringLiteral("JAM"));
        s.show(1);
        s.base.log.clear();
        QList<qint32> handed;
        s.ctx.viewMail = [&](MessageBase *b, qint32 pos, qint32 mode) { EXPECT_EQ(b, &s.base); handed << pos << mode; };
        s.show(2, 1);
        // The editor gets the position and the mode 99. The log below has no head or text entry,
        // as the pane itself fetches nothing on this path, but the message is still marked and
        // stored as last read.
        EXPECT_EQ(handed, (QList<qint32>{2, 99}));
        EXPECT_EQ(s.pane.flFrom()->text(), QStringLiteral("От кого: Ivan")); // the pane keeps the previous message
        EXPECT_EQ(s.base.log, (QStringList{QStringLiteral("status 2 1"), QStringLiteral("lastread 2")}));
    }
    {
        ShownPane s(QStringLiteral("JAM"));
        // No base belongs to code 7, so baseForType returns null and the call has to end before it
        // touches one.
        ViewerShow::ShowMail(s.pane, 1, 0, 7, 1, s.ctx);
        EXPECT_TRUE(s.base.log.isEmpty());
    }
}

TEST(ShowMail, UuPictureReplacesTheBlock)
{
    ShownPane s(QStringLiteral("JAM"));
    s.base.messages[0].text = QStringLiteral("look\rbegin 644 pic.jpg\rM86%B\r`\rend\rafter");
    QImage img(4, 4, QImage::Format_RGB32);
    img.fill(Qt::red);
    // Both stubs replace the real decoding: the picture comes back whatever the text is, and the
    // check merely looks for the begin line and names the file.
    s.ctx.decodePicture = [&](const QString &) { return img; };
    s.ctx.checkDataUUE = [](const QString &t, QString &name) {
        name = QStringLiteral("pic.jpg");
        return t.contains(QLatin1String("begin 644"));
    };
    s.show(1);
    // Qt keeps a picture inside a document as one object replacement character, so the whole block
    // from begin to end shrinks to a single character in the plain text.
    EXPECT_EQ(s.text(), QStringLiteral("look\n") + QChar(QChar::ObjectReplacementCharacter) + QStringLiteral("\nafter"));
    // isHidden reads the widget's own flag. isVisible would be false here in any case, since the
    // pane is never put on the screen.
    EXPECT_FALSE(s.pane.picDec()->isHidden());
    EXPECT_FALSE(s.pane.cmdUUEDec()->isHidden());
    EXPECT_EQ(s.pane.cmdUUEDec()->Tag(), QStringLiteral("pic.jpg"));
}

// The block that the picture replaces ends at the first line that is "end"
// alone, whatever the data lines end in.
TEST(ShowMail, UuPictureBlockEndsAtItsEndLine)
{
    QImage img(2, 2, QImage::Format_RGB32);
    img.fill(Qt::green);
    const QChar pic(QChar::ObjectReplacementCharacter);
    // In the second case the replacement stops right behind END, so the blank after it survives in
    // front of the line break. In the last one no line is an end line, and the text stays whole.
    const struct { const char *what; const char *text; QString shown; } cases[] = {
        {"data line ending in END", "a\r\nbegin 644 p.png\r\nM86)C86)CEND\r\nM86)C\r\n`\r\nend\r\nz",
         QStringLiteral("a\n") + pic + QStringLiteral("\nz")},
        {"END in upper case with a blank", "begin 644 p.png\r\nM86)C\r\nEND \r\nz", pic + QStringLiteral(" \nz")},
        {"end as the last line", "a\r\nbegin 644 p.png\r\nM86)C\r\nend", QStringLiteral("a\n") + pic},
        {"the word end in a text line only", "begin 644 p.png\r\nthe end\r\nz", QStringLiteral("begin 644 p.png\nthe end\nz")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QTextEdit box;
        box.setPlainText(QString::fromUtf8(c.text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
        ViewerShow::ReplaceUuBlockByPicture(&box, img);
        EXPECT_EQ(box.toPlainText(), c.shown);
    }
}

// The picture takes the place of the block from its begin line on: words that
// merely mention a begin or a section line above it stay in the letter.
TEST(ShowMail, UuPictureKeepsTheTextAboveItsBlock)
{
    QImage img(2, 2, QImage::Format_RGB32);
    img.fill(Qt::blue);
    const QChar pic(QChar::ObjectReplacementCharacter);
    // The data line decodes to "abc": # stands for 35 - 32 = 3 bytes, and 86)C gives the values
    // 24, 22, 9 and 35, which join to 97, 98 and 99.
    const QString block = QStringLiteral("begin 644 notes.png\r\n#86)C\r\n`\r\nend");
    const struct { const char *what; QString text; QString shown; } cases[] = {
        {"begin mentioned inside a line",
         QStringLiteral("Hello\r\nsee begin 644 notes.png below, it is the\r\nreal text of the letter\r\n") + block + QStringLiteral("\r\nBye"),
         QStringLiteral("Hello\nsee begin 644 notes.png below, it is the\nreal text of the letter\n") + pic + QStringLiteral("\nBye")},
        {"section 1 of 1 mentioned inside a line",
         QStringLiteral("Hi\r\nthis is section 1 of 1 of my notes\r\n") + block + QStringLiteral("\r\nBye"),
         QStringLiteral("Hi\nthis is section 1 of 1 of my notes\n") + pic + QStringLiteral("\nBye")},
        {"section line of its own above the block",
         QStringLiteral("section 1 of 1 of file notes.png\r\n") + block,
         QStringLiteral("section 1 of 1 of file notes.png\n") + pic},
        {"a quoted begin line is text", QStringLiteral("> begin 644 old.png\r\n") + block + QStringLiteral("\r\n"),
         QStringLiteral("> begin 644 old.png\n") + pic + QStringLiteral("\n")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QTextEdit box;
        // The box is filled with LF breaks while c.text keeps its CR LF, so the block is found
        // once in each form.
        box.setPlainText(QString(c.text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
        EXPECT_TRUE(ViewerShow::ReplaceUuBlockByPicture(&box, img));
        EXPECT_EQ(box.toPlainText(), c.shown);
        // What the pane decodes is the block it replaces.
        EXPECT_EQ(modUUCode::DecodeSection(c.text.mid(modUUCode::PictureBlock(c.text)->begin)).bytes, QByteArray("abc"));
    }
}

// The city beside the sender's address comes from city.txt read once, not
// once per message shown.
TEST(ShowMail, CityFileReadOnceForManyMessages)
{
    ShownPane s(QStringLiteral("JAM"));
    s.show(1);
    // Counted after the first message, which leaves the reading of the freshly written city.txt
    // out of the comparison.
    const int reads = modTextWork::CityFileReads();
    // Position 2 has an address without a city. A miss must not send the helper back to the file
    // either.
    for (qint32 p : {2, 1, 2, 1}) {
        s.show(p);
        EXPECT_EQ(s.pane.flFromAddr()->text(), p == 1 ? QStringLiteral("2:5020/1.5 (Moscow)") : QStringLiteral("1:261/38 (Unknown City)"));
    }
    EXPECT_EQ(modTextWork::CityFileReads(), reads);
}
