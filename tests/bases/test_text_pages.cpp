// Messages in the code page their CHRS control line names, read through each
// base class: the header members the lists and the viewer show, and the text.
#include "../platform/SquishFixture.h"
#include "CodePage.h"
#include "MsgFixture.h"
#include "ScriptedUi.h"
#include "jamBase.h"
#include "msgBase.h"
#include "sqBase.h"
#include "test_jam_fixture.h"

#include <QDir>
#include <functional>
#include <gtest/gtest.h>

namespace {

// Stores the same Russian header strings and body in seven page cases and three kinds of base,
// then checks that reading gives back the Unicode originals. A row of kPages supplies the encoder
// and the control line, a row of kKinds turns it into files in a scratch folder and returns an
// unopened base, and the first test opens that base and collects the results through readAt. The
// two later tests use no files and feed control lines straight to the CodePage parsers. CP866 is
// the page expected when no line names a known one.
const QString kFrom = QStringLiteral("Вася Пупкин");
const QString kTo = QStringLiteral("Всем Ёжикам");
const QString kSubj = QStringLiteral("Проверка кодировки");
const QString kBody = QStringLiteral("Съешь же ещё этих мягких французских булок, да выпей чаю.");

// One stored page: the CHRS line a message carries (empty: none) and how
// its texts are stored.
struct PageCase {
    const char *name;
    // Held without the leading byte 1: the JAM maker stores it as a subfield just as it stands,
    // the other two makers put byte 1 in front.
    QByteArray chrs;
    // Applied to the three header strings and to the body alike, so the page named by the control
    // line has to reach the header members too.
    std::function<QByteArray(const QString &)> encode;
};

QByteArray oem(const QString &t) { return CodePage::toCp866(t); }

// The rows with an empty line store CP866 bytes, so they pass only if the reader falls back to
// that page.
const PageCase kPages[] = {
    {"KOI8-R", "CHRS: KOI8-R 2", [](const QString &t) { return CodePage::toKoi8r(t); }},
    {"UTF-8", "CHRS: UTF-8 4", [](const QString &t) { return t.toUtf8(); }},
    {"CP1251", "CHRS: CP1251 2", [](const QString &t) { return CodePage::toCp1251(t); }},
    {"CP866", "CHRS: CP866 2", oem},
    {"IBMPC", "CHRS: IBMPC 2", oem},
    {"no CHRS", "", oem},
    // A control line quoted inside a line of the text (a forwarded message) is text.
    {"quoted CHRS in the text", "",
     [](const QString &t) {
         // Only the body gets the quoted line. Were it taken for a control line, the CP866 bytes
         // would be decoded as KOI8-R and the comparison would fail. The literal is split after
         // \x01 because C is a hex digit and would be read as part of the escape.
         return t == kBody ? oem(t) + "\r" + oem(QStringLiteral("Пересылаю: ")) + "\x01" "CHRS: KOI8-R 2" : oem(t);
     }},
};

// Each base is made with the case's message first and a plain CP866
// message after it, so that nothing of one message's page passes to the next.
struct Read {
    // treeFrom and treeSubj come from a second, separate header read, the one for the tree.
    QString from, to, subj, treeFrom, treeSubj, text;
};

struct Kind {
    const char *name;
    // Writes the files into dir, which must exist already, and hands over a base that has its name
    // set but is not open.
    std::function<std::unique_ptr<MessageBase>(const PageCase &, const QString &dir)> make;
};

std::unique_ptr<MessageBase> makeJam(const PageCase &c, const QString &dir)
{
    jamfx::Base b;
    jamfx::Msg m;
    m.subs = jamfx::usual(c.encode(kFrom), c.encode(kTo), c.encode(kSubj), "2:5020/1 12345678");
    m.subs.push_back({7, "hpt/lnx 1.9"});
    // Without a CHRS line the subfield is left out, not stored empty.
    if (!c.chrs.isEmpty())
        m.subs.push_back({2000, c.chrs});
    m.subs.push_back({2001, "5020/1 2"});
    m.subs.push_back({2002, "5020/1"});
    m.text = c.encode(kBody) + '\r';
    b.msgs.push_back(m);
    jamfx::Msg plain;
    plain.subs = jamfx::usual(oem(kFrom), oem(kTo), oem(kSubj), "2:5020/1 12345679");
    plain.text = oem(kBody) + '\r';
    b.msgs.push_back(plain);
    const jamfx::Built built = jamfx::build(b, dir);
    auto base = std::make_unique<jamBase>();
    base->setDBName(built.jhr);
    return base;
}

std::unique_ptr<MessageBase> makeMsg(const PageCase &c, const QString &dir)
{
    msgfixture::Header h;
    // The header strings are given their closing NUL here, as an appended char.
    h.from = c.encode(kFrom) + '\0';
    h.to = c.encode(kTo) + '\0';
    h.subj = c.encode(kSubj) + '\0';
    QByteArray text = "\x01MSGID: 2:5020/1 12345678\r";
    // In a *.MSG file the control lines stand at the head of the text, each opened by byte 1 and
    // closed by CR.
    if (!c.chrs.isEmpty())
        text += '\x01' + c.chrs + '\r';
    text += c.encode(kBody) + "\r";
    msgfixture::put(dir, QStringLiteral("1.msg"), msgfixture::message(h, text + '\0'));
    msgfixture::Header p;
    p.from = oem(kFrom) + '\0';
    p.to = oem(kTo) + '\0';
    p.subj = oem(kSubj) + '\0';
    // The NUL is added as a char of its own: inside the "\r" literal it would be lost, since
    // appending a C string stops at the first NUL.
    msgfixture::put(dir, QStringLiteral("2.msg"), msgfixture::message(p, oem(kBody) + "\r" + '\0'));
    auto base = std::make_unique<msgBase>();
    base->setDBName(dir);
    return base;
}

std::unique_ptr<MessageBase> makeSquish(const PageCase &c, const QString &dir)
{
    sqfixture::Base b;
    sqfixture::Message m;
    m.from = c.encode(kFrom);
    m.to = c.encode(kTo);
    m.subj = c.encode(kSubj);
    // Squish keeps its control lines apart from the text and runs them together, with byte 1 as
    // the only separator and no CR.
    m.ctrl = "\x01MSGID: 2:5020/1 12345678\x01PID: hpt";
    if (!c.chrs.isEmpty())
        m.ctrl += '\x01' + c.chrs;
    m.text = c.encode(kBody) + '\r';
    b.messages.push_back(m);
    sqfixture::Message plain;
    plain.from = oem(kFrom);
    plain.to = oem(kTo);
    plain.subj = oem(kSubj);
    plain.ctrl = "\x01MSGID: 2:5020/1 12345679";
    plain.text = oem(kBody) + '\r';
    b.messages.push_back(plain);
    // Fills sqd and sqi from the messages, so it runs after both are added and before the files
    // are written.
    b.build();
    const QString sqd = dir + QStringLiteral("/area.sqd");
    testsupport::writeFile(sqd, b.sqd);
    testsupport::writeFile(dir + QStringLiteral("/area.sqi"), b.sqi);
    auto base = std::make_unique<sqBase>();
    base->setDBName(sqd);
    return base;
}

const Kind kKinds[] = {{"JAM", makeJam}, {"MSG", makeMsg}, {"Squish", makeSquish}};

Read readAt(MessageBase &b, qint32 n)
{
    Read r;
    // The getters return what the last read call loaded, so each group of values is copied before
    // the next call replaces it.
    b.GetHeadesByNum(n);
    r.from = b.From();
    r.to = b.rTo();
    r.subj = b.Subj();
    b.GetHeadesByNumForTree(n);
    r.treeFrom = b.From();
    r.treeSubj = b.Subj();
    b.GetMessageByNum(n);
    r.text = b.Message();
    return r;
}

TEST(TextPages, EachBaseReadsTheMessageInThePageItsChrsNames)
{
    ui::ScriptedUi ui;
    int k = 0;
    for (const Kind &kind : kKinds)
        for (const PageCase &c : kPages) {
            SCOPED_TRACE(std::string(kind.name) + " / " + c.name);
            // Three kinds times seven pages give folders pages_1 to pages_21, one base in each.
            const QString dir = testsupport::scratchDir() + QStringLiteral("/pages_%1").arg(++k);
            // Files left by an earlier run would otherwise add to the message count.
            QDir(dir).removeRecursively();
            QDir().mkpath(dir);
            const auto base = kind.make(c, dir);
            base->OpenDB();
            ASSERT_EQ(base->MessageCount(), 2);
            for (qint32 n : {1, 2}) {
                SCOPED_TRACE(n);
                const Read r = readAt(*base, n);
                EXPECT_EQ(r.from, kFrom);
                EXPECT_EQ(r.to, kTo);
                EXPECT_EQ(r.subj, kSubj);
                EXPECT_EQ(r.treeFrom, kFrom);
                EXPECT_EQ(r.treeSubj, kSubj);
                // Looks for the body inside the text instead of comparing the whole, because the
                // stored text also holds a final CR and, in one case, the quoted line.
                EXPECT_TRUE(r.text.contains(kBody)) << r.text.toStdString();
            }
            EXPECT_EQ(ui.boxes().size(), 0u);
        }
}

TEST(TextPages, ChrsLinesNameThePage)
{
    using CodePage::TextPage;
    // The name is matched without regard to case and as a whole word (KOI8-RU is not KOI8-R), the
    // blank after the colon may be missing, and CHRS must open the line: after "PID: " it does not
    // count.
    const struct {
        const char *line;
        TextPage page;
    } cases[] = {
        {"CHRS: KOI8-R 2", TextPage::Koi8r},
        {"chrs: koi8-r", TextPage::Koi8r},
        {"CHARSET: KOI8-R 2", TextPage::Koi8r},
        {"CHRS: UTF-8 4", TextPage::Utf8},
        {"CHRS: UTF-8 2", TextPage::Utf8},
        {"CHRS:UTF-8", TextPage::Utf8},
        {"CHRS: CP1251 2", TextPage::Cp1251},
        {"CHRS: CP866 2", TextPage::Cp866},
        {"CHRS: IBMPC 2", TextPage::Cp866},
        {"CHRS: +7_FIDO 2", TextPage::Cp866},
        {"CHRS: LATIN-1 2", TextPage::Cp866},
        {"CHRS: KOI8-RU 2", TextPage::Cp866},
        {"CHRS: ", TextPage::Cp866},
        {"PID: CHRS: KOI8-R 2", TextPage::Cp866},
        {"REPLYTO 2:5020/1 UUCP", TextPage::Cp866},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(CodePage::pageOfChrsLine(c.line), c.page);
        // Among control lines: the first CHRS line counts.
        const QByteArray lines = "\x01MSGID: 2:5020/1 1\r\x01" + QByteArray(c.line) + "\r\x01" "CHRS: CP1251 2\rText";
        // A CHRS line with an unknown page still ends the search: "CHRS: LATIN-1 2" gives CP866.
        // "PID: CHRS: KOI8-R 2" is no such line, so the search goes on to the next one and gives
        // CP1251.
        const bool chrsLine = QByteArray(c.line).toUpper().startsWith("CHRS:")
                              || QByteArray(c.line).toUpper().startsWith("CHARSET:");
        EXPECT_EQ(CodePage::pageOfControlLines(lines), chrsLine ? c.page : TextPage::Cp1251);
    }
    EXPECT_EQ(CodePage::pageOfControlLines("Text CHRS: KOI8-R 2 without its byte 1"), TextPage::Cp866);
}

TEST(TextPages, ByteOneOpensAControlLineOnlyAtTheStartOfALine)
{
    using CodePage::TextPage;
    // An LF after the CR still leaves byte 1 at the start of a line, but blanks before it do not.
    // A quoted line is passed over without ending the search, so a real one further on is found.
    const struct {
        const char *what;
        QByteArray text;
        TextPage page;
    } cases[] = {
        {"first in the text", "\x01" "CHRS: KOI8-R 2\rText\r", TextPage::Koi8r},
        {"after a CR", "\x01MSGID: 2:5020/1 1\r\x01" "CHRS: KOI8-R 2\rText\r", TextPage::Koi8r},
        {"after a CR LF", "\x01MSGID: 2:5020/1 1\r\n\x01" "CHRS: UTF-8 4\r\nText\r\n", TextPage::Utf8},
        {"quoted in a line of text", "\x01MSGID: 2:5020/1 1\rtext \x01" "CHRS: KOI8-R 2\r", TextPage::Cp866},
        {"after blanks", "  \x01" "CHRS: KOI8-R 2\r", TextPage::Cp866},
        {"after another control line's text", "\x01PID: x \x01" "CHRS: KOI8-R 2\r", TextPage::Cp866},
        {"a quoted one before the real one", "Text \x01" "CHRS: KOI8-R 2\r\x01" "CHRS: CP1251 2\r", TextPage::Cp1251},
        {"quoted CHARSET", "> \x01" "CHARSET: UTF-8\r", TextPage::Cp866},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(CodePage::pageOfControlLines(c.text), c.page);
    }
    // A Squish message's control information holds only control lines, one after another.
    EXPECT_EQ(CodePage::pageOfControlInfo("\x01MSGID: 2:5020/1 1\x01PID: hpt\x01" "CHRS: KOI8-R 2"), TextPage::Koi8r);
    // Here byte 1 opens a line wherever it stands: the CHRS above follows "hpt" with no CR and
    // counts, while pageOfControlLines takes the same layout for text.
    EXPECT_EQ(CodePage::pageOfControlInfo("\x01MSGID: 2:5020/1 1\x01PID: hpt"), TextPage::Cp866);
}

} // namespace
