// A Squish and a *.MSG text end with the SEEN-BY lines of their echo and a
// PATH line, as a tosser stores them. On the demo point, through the menu
// commands: a reply quotes none of those lines and a forward into NETMAIL
// copies none (a SEEN-BY line inside the writer's text stays in both); a copy
// stores them as they are. What is checked is read from the stored files.
#include "../bases/MsgFixture.h"
#include "../platform/SquishFixture.h"
#include "CodePage.h"
#include "DemoProgram.h"

#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <functional>

namespace {

// Puts one message with tosser lines into a Squish echo and then into the netmail folder, and
// takes each through reply, forward and copy. The area table gives each format a function that
// writes its files and one that reads the stored bytes back, so one loop serves both. Filling must
// come before the area is opened. The steps build on each other: the reply is saved into the same
// area, which is then reopened, with row 1 selected again, before the forward and the copy.
class DemoSeenBy : public DemoProgram {};

// Begins like a tosser's line but stands inside the writer's text, before the tearline and Origin.
// Dropping lines by their prefix alone would lose it and fail the checks.
const QString kOwnLine = QStringLiteral("SEEN-BY: так пишет тоссер");
// Lines end in a carriage return, the last one too, so SEEN-BY lines appended to this text start
// on a line of their own.
const QString kText = QStringLiteral("Привет всем.\r") + kOwnLine
                      + QStringLiteral("\rПока.\r--- tosser\r * Origin: Demo (2:5020/1)\r");
const QByteArray kSeenBy = "SEEN-BY: 5020/1 2 3\rSEEN-BY: 5030/4\r";
const QByteArray kPath = "\x01PATH: 5020/1\r";

QByteArray oem(const QString &t) { return CodePage::toCp866(t); }

void fillSquish(const QString &out)
{
    // The sql file goes as well, though it is not written again below: nothing of the old base
    // stays beside the new one.
    for (const char *e : {"sqd", "sqi", "sql"})
        QFile::remove(out + QStringLiteral("/echo/fido7.humor.") + QLatin1String(e));
    sqfixture::Base b;
    sqfixture::Message m;
    m.from = oem(QStringLiteral("Вася Пупкин"));
    m.subj = "Seen-by";
    m.ctrl = "\x01MSGID: 2:5020/1 12345678";
    m.text = oem(kText) + kSeenBy + kPath;
    b.messages.push_back(m);
    // Runs after the message is added and before sqd and sqi are written out.
    b.build();
    testsupport::writeFile(out + QStringLiteral("/echo/fido7.humor.sqd"), b.sqd);
    testsupport::writeFile(out + QStringLiteral("/echo/fido7.humor.sqi"), b.sqi);
}

void fillNetmail(const QString &out)
{
    const QString dir = out + QStringLiteral("/netmail");
    // Emptying the folder leaves 1.msg as its sole message, so row 1 is the one under test.
    QDir(dir).removeRecursively();
    QDir().mkpath(dir);
    msgfixture::Header h;
    h.from = oem(QStringLiteral("Вася Пупкин")) + '\0';
    // The length 8 takes in the seven letters and the closing zero; without it the array would end
    // before the zero.
    h.subj = QByteArray("Seen-by\0", 8);
    h.origNet = 5020, h.origNode = 1, h.destNet = 5020, h.destNode = 1042;
    // Here the MSGID line is the first line of the text itself, while the Squish message keeps it
    // apart in ctrl.
    const QByteArray text = "\x01MSGID: 2:5020/1 12345678\r" + oem(kText) + kSeenBy + kPath;
    msgfixture::put(dir, QStringLiteral("1.msg"), msgfixture::message(h, text + '\0'));
}

QByteArray allOf(const QString &dir, const QString &pattern)
{
    QByteArray all;
    for (const QString &f : QDir(dir).entryList({pattern}, QDir::Files, QDir::Name))
        all += testsupport::readFile(dir + QLatin1Char('/') + f);
    return all;
}

struct Area {
    const char *name;
    std::function<void(const QString &out)> fill;
    // The stored bytes of the area's messages.
    std::function<QByteArray(const QString &out)> stored;
};

const Area kAreas[] = {
    {"FIDO7.HUMOR", fillSquish,
     [](const QString &out) { return testsupport::readFile(out + QStringLiteral("/echo/fido7.humor.sqd")); }},
    {"Netmail", fillNetmail, [](const QString &out) { return allOf(out + QStringLiteral("/netmail"), QStringLiteral("*.msg")); }},
};

TEST_F(DemoSeenBy, ReplyAndForwardCarryNoneACopyKeepsThem)
{
    // The start of the first tosser line. The own line does not match it, so its count tells how
    // many stored messages carry that tosser line.
    const QByteArray foreign = "SEEN-BY: 5020/1 2 3";
    for (const Area &area : kAreas) {
        SCOPED_TRACE(area.name);
        area.fill(out);
        const QString name = QString::fromLatin1(area.name);
        openArea(name);
        clickRow(1);
        ASSERT_EQ(area.stored(out).count(foreign), 1);

        // The reply: the quote holds the writer's lines, the own SEEN-BY line among them.
        command("mnuReplyQuote");
        ASSERT_TRUE(editor.isVisible());
        const QString quote = editor.rtfMessage->toPlainText();
        // A plain contains also accepts a quote prefix with something before the "> ".
        EXPECT_TRUE(quote.contains(QStringLiteral("> ") + kOwnLine)) << quote.toStdString();
        EXPECT_TRUE(quote.contains(QStringLiteral("> Пока."))) << quote.toStdString();
        // Looks for the addresses, as the word SEEN-BY is rightly there in the own line.
        EXPECT_FALSE(quote.contains(QStringLiteral("5030/4"))) << quote.toStdString();
        EXPECT_FALSE(quote.contains(QStringLiteral("5020/1 2 3"))) << quote.toStdString();
        editor.ToolBar_ButtonClick(1);
        ASSERT_FALSE(editor.isVisible());
        EXPECT_EQ(takeBoxTexts(), QStringList{QStringLiteral("Сообщение сохранено.")});
        const QByteArray afterReply = area.stored(out);
        // Still 1: the original kept its line and the reply added none. A leak into the reply
        // would make it 2.
        EXPECT_EQ(afterReply.count(foreign), 1);
        EXPECT_EQ(afterReply.count("SEEN-BY: 5030/4"), 1);
        EXPECT_EQ(afterReply.count(oem(QStringLiteral("> ") + kOwnLine)), 1);

        // The forward into NETMAIL: the writer's text, the own SEEN-BY line kept.
        openArea(name);
        clickRow(1);
        // In the Netmail pass this count already includes the reply just saved, hence a difference
        // and not a fixed number.
        const qint32 netBefore = netmail()->MessageCount();
        command("mnuForwardMessage");
        ASSERT_TRUE(editor.isVisible());
        const QString forward = editor.rtfMessage->toPlainText();
        // The editor's plain text parts lines with a newline, the stored text below with a
        // carriage return.
        EXPECT_TRUE(forward.contains(QStringLiteral("\n") + kOwnLine + QStringLiteral("\n"))) << forward.toStdString();
        EXPECT_TRUE(forward.contains(QStringLiteral(" * Origin: Demo (2:5020/1)"))) << forward.toStdString();
        EXPECT_FALSE(forward.contains(QStringLiteral("5030/4"))) << forward.toStdString();
        EXPECT_FALSE(forward.contains(QStringLiteral("5020/1 2 3"))) << forward.toStdString();
        editor.txtTo->setText(QStringLiteral("Павел Козлов"));
        editor.cboToAddress->setEditText(QStringLiteral("2:5020/1234"));
        // Queued before the save button is pressed, because the area is asked for during the save.
        chooseOnNextSelect({QStringLiteral("NETMAIL")});
        editor.ToolBar_ButtonClick(1);
        ASSERT_FALSE(editor.isVisible());
        EXPECT_EQ(takeBoxTexts(), QStringList{QStringLiteral("Сообщение сохранено.")});
        auto net = netmail();
        ASSERT_EQ(net->MessageCount(), netBefore + 1);
        // The key of a *.MSG message serves as its file name in the netmail folder.
        const QByteArray sent = testsupport::readFile(netFolder + QLatin1Char('/') + net->MessageKeyByNum(netBefore + 1));
        // Matches either tosser line, as both addresses begin with 50, but not the own line, which
        // goes on in words.
        EXPECT_EQ(sent.indexOf("SEEN-BY: 50"), -1) << sent.toStdString();
        EXPECT_EQ(sent.indexOf("\x01PATH:"), -1) << sent.toStdString();
        EXPECT_TRUE(sent.contains("\r" + oem(kOwnLine) + "\r")) << sent.toStdString();

        // A copy into a Squish and a JAM area stores the lines as they are.
        openArea(name);
        clickRow(1);
        const QString targets[] = {QStringLiteral("N5020.LOCAL"), QStringLiteral("SU.GENERAL")};
        chooseOnNextSelect({targets[0], targets[1]});
        command("mcCopyMail");
        EXPECT_EQ(takeBoxTexts(), QStringList{QStringLiteral("Копирование успешно выполнено!")});
        for (const QString &target : targets) {
            SCOPED_TRACE(target.toStdString());
            auto copy = reread(areaFile(target));
            ASSERT_GT(copy->MessageCount(), 0);
            // The new copy is the last message. On the second pass the targets already hold the
            // copy of the first.
            copy->GetMessageByNum(copy->MessageCount());
            const QString text = copy->Message();
            EXPECT_TRUE(text.contains(kOwnLine + QStringLiteral("\rПока.\r"))) << text.toStdString();
            // The Origin line and both SEEN-BY lines must follow each other directly, with nothing
            // lost or put between them.
            EXPECT_TRUE(text.contains(QStringLiteral(" * Origin: Demo (2:5020/1)\r") + QString::fromLatin1(kSeenBy)))
                << text.toStdString();
        }
    }
}

} // namespace
