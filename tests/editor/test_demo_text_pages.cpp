// Messages stored in the code page their CHRS line names, in a JAM, a Squish
// and a *.MSG area of the demo point, read as the user reads them: the list
// rows, the viewer's header and text, and a reply's quote; the saved reply is
// CP866 with its usual CHRS line.
#include "../bases/MsgFixture.h"
#include "../bases/test_jam_fixture.h"
#include "../platform/SquishFixture.h"
#include "CodePage.h"
#include "DemoProgram.h"
#include "ListRoles.h"

#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <functional>

namespace {

// Fills three areas with the same five messages, each encoded in a different way, and checks that
// they read as the same Cyrillic text. The page table gives the encoder and the CHRS line, the
// area table the writer and reader of each base format, and the test runs every page in every
// area. Fill functions replace the base on disk, so they run before the area is opened. Each round
// also saves a reply into the area, which therefore grows as the pages go by, while the five
// originals keep numbers 1 to 5.
class DemoTextPages : public DemoProgram {};

// Cyrillic letters have different bytes in each of the four encodings, so text decoded with the
// wrong one cannot equal these strings.
const QString kFrom = QStringLiteral("Вася Пупкин");
const QString kTo = QStringLiteral("Всем Ёжикам");
const QString kBody = QStringLiteral("Съешь же ещё этих мягких французских булок.");

struct Page {
    const char *name;
    QByteArray chrs; // the CHRS line's text; empty: none
    std::function<QByteArray(const QString &)> encode;
};

QByteArray oem(const QString &t) { return CodePage::toCp866(t); }

// The last entry has CP866 bytes and no CHRS line: it checks what is assumed when a message names
// no page. The order matters, since entry k becomes message k+1 in each base.
const Page kPages[] = {
    {"KOI8-R", "CHRS: KOI8-R 2", [](const QString &t) { return CodePage::toKoi8r(t); }},
    {"UTF-8", "CHRS: UTF-8 4", [](const QString &t) { return t.toUtf8(); }},
    {"CP1251", "CHRS: CP1251 2", [](const QString &t) { return CodePage::toCp1251(t); }},
    {"CP866", "CHRS: CP866 2", oem},
    {"none", "", oem},
};

// Message k (from 1) of an area holds page k-1; its subject names the page.
QString subjectOf(const Page &p) { return QStringLiteral("Проверка ") + QLatin1String(p.name); }
// For k = 1 this gives "2:5020/1 12345671". The number has eight digits as long as k is a single
// digit.
QByteArray msgIdOf(size_t k) { return "2:5020/1 1234567" + QByteArray::number(int(k)); }

struct Area {
    const char *name;
    // Picks the program's base object for the area, and how the saved reply is read back.
    qint32 type;
    // Puts the messages of kPages in place of the area's base under the point's folder.
    std::function<void(const QString &out)> fill;
    // The stored bytes that hold the texts of the area's messages.
    std::function<QByteArray(const QString &out)> stored;
};

// A file that is not there is passed over, as the result of remove is not looked at.
void removeBase(const QString &stem, std::initializer_list<const char *> exts)
{
    for (const char *e : exts)
        QFile::remove(stem + QLatin1Char('.') + QLatin1String(e));
}

void fillJam(const QString &out)
{
    removeBase(out + QStringLiteral("/echo/su.general"), {"jhr", "jdt", "jdx", "jlr"});
    jamfx::Base b;
    for (size_t k = 0; k < std::size(kPages); ++k) {
        const Page &p = kPages[k];
        jamfx::Msg m;
        // Names and subject are encoded in the same page as the body, so the header depends on the
        // CHRS line too.
        m.subs = jamfx::usual(p.encode(kFrom), p.encode(kTo), p.encode(subjectOf(p)), msgIdOf(k + 1));
        m.subs.push_back({7, "hpt/lnx 1.9"});
        // For the page without a CHRS line no subfield is added at all, not an empty one.
        if (!p.chrs.isEmpty())
            m.subs.push_back({2000, p.chrs});
        m.subs.push_back({2001, "5020/1"});
        m.text = p.encode(kBody) + '\r';
        // Each message is one second later than the one before: 1790000000 for the first,
        // 1790000004 for the fifth.
        m.dateWritten = m.dateProcessed = 1790000000 + qint32(k);
        b.msgs.push_back(m);
    }
    jamfx::build(b, out + QStringLiteral("/echo"), QStringLiteral("su.general"));
}

void fillSquish(const QString &out)
{
    removeBase(out + QStringLiteral("/echo/fido7.humor"), {"sqd", "sqi", "sql"});
    sqfixture::Base b;
    for (size_t k = 0; k < std::size(kPages); ++k) {
        const Page &p = kPages[k];
        sqfixture::Message m;
        m.from = p.encode(kFrom);
        m.to = p.encode(kTo);
        m.subj = p.encode(subjectOf(p));
        m.orig = {2, 5020, 1, 0};
        // Control lines stand one after another in ctrl, each opened by \x01 and with no carriage
        // return between; in the *.MSG text below each ends in one.
        m.ctrl = "\x01MSGID: " + msgIdOf(k + 1);
        if (!p.chrs.isEmpty())
            m.ctrl += '\x01' + p.chrs;
        m.text = p.encode(kBody) + '\r';
        b.messages.push_back(m);
    }
    b.build();
    testsupport::writeFile(out + QStringLiteral("/echo/fido7.humor.sqd"), b.sqd);
    testsupport::writeFile(out + QStringLiteral("/echo/fido7.humor.sqi"), b.sqi);
}

void fillNetmail(const QString &out)
{
    const QString dir = out + QStringLiteral("/netmail");
    // Files left from before would shift the message numbers, which must match the page order.
    QDir(dir).removeRecursively();
    QDir().mkpath(dir);
    for (size_t k = 0; k < std::size(kPages); ++k) {
        const Page &p = kPages[k];
        msgfixture::Header h;
        h.from = p.encode(kFrom) + '\0';
        h.to = p.encode(kTo) + '\0';
        h.subj = p.encode(subjectOf(p)) + '\0';
        h.origNet = 5020, h.origNode = 1, h.destNet = 5020, h.destNode = 1042;
        QByteArray text = "\x01MSGID: " + msgIdOf(k + 1) + '\r';
        if (!p.chrs.isEmpty())
            text += '\x01' + p.chrs + '\r';
        text += p.encode(kBody) + '\r';
        // Names run from 1.msg to 5.msg, so the file number is the message number. The text gets a
        // closing zero, as the header strings do.
        msgfixture::put(dir, QStringLiteral("%1.msg").arg(k + 1), msgfixture::message(h, text + '\0'));
    }
}

QByteArray allOf(const QString &dir, const QString &pattern)
{
    QByteArray all;
    for (const QString &f : QDir(dir).entryList({pattern}, QDir::Files, QDir::Name))
        all += testsupport::readFile(dir + QLatin1Char('/') + f);
    return all;
}

const Area kAreas[] = {
    {"SU.GENERAL", BaseTypeCode::Jam, fillJam,
     [](const QString &out) { return testsupport::readFile(out + QStringLiteral("/echo/su.general.jdt")); }},
    {"FIDO7.HUMOR", BaseTypeCode::Squish, fillSquish,
     [](const QString &out) { return testsupport::readFile(out + QStringLiteral("/echo/fido7.humor.sqd")); }},
    {"Netmail", BaseTypeCode::Msg, fillNetmail,
     [](const QString &out) { return allOf(out + QStringLiteral("/netmail"), QStringLiteral("*.msg")); }},
};

// The control lines a base gives for a message: JAM and Squish list them,
// a *.MSG text holds them.
QString controlLinesOf(MessageBase &b, qint32 n)
{
    // Message() takes no number: it gives the message read last, so this call must come first.
    b.GetMessageByNum(n);
    return b.BaseType() == QLatin1String("MSG") ? b.Message() : b.GetMessageKlugeByNum(n);
}

TEST_F(DemoTextPages, ListViewerAndReplyReadTheChrsPage)
{
    // The first five words of kBody, so a quote that wraps after them still matches.
    const QString piece = QStringLiteral("Съешь же ещё этих мягких");
    for (const Area &area : kAreas) {
        SCOPED_TRACE(area.name);
        area.fill(out);
        const QString name = QString::fromLatin1(area.name);
        openArea(name);
        // Fetched once and used for all five pages, across the reopening of the area at the end of
        // each round.
        MessageBase *base = w->baseObject(area.type);
        ASSERT_NE(base, nullptr);
        ASSERT_EQ(base->MessageCount(), qint32(std::size(kPages)));
        const QAbstractItemModel *list = w->flatModel();
        ASSERT_EQ(list->rowCount(), qint32(std::size(kPages)));
        for (qint32 pos = 1; pos <= qint32(std::size(kPages)); ++pos) {
            const Page &p = kPages[pos - 1];
            SCOPED_TRACE(p.name);
            // The list row.
            int row = -1;
            // Rows are found by the stored position, not by row number: replies join the list as
            // the rounds go on, and its order is not taken for granted.
            for (int r = 0; r < list->rowCount(); ++r)
                if (list->index(r, 0).data(ListRoles::Position).toInt() == pos)
                    row = r;
            ASSERT_GE(row, 0);
            // For the first page the cell reads "1:Проверка KOI8-R".
            EXPECT_EQ(list->index(row, 0).data().toString(), QString::number(pos) + QLatin1Char(':') + subjectOf(p));
            EXPECT_EQ(list->index(row, 1).data().toString(), kFrom);
            EXPECT_EQ(list->index(row, 2).data().toString(), kTo);

            // The viewer.
            clickRow(pos);
            auto *from = w->findChild<QLabel *>(QStringLiteral("flFrom"));
            auto *to = w->findChild<QLabel *>(QStringLiteral("hfTo"));
            ASSERT_TRUE(from && to);
            EXPECT_EQ(from->text(), QStringLiteral("От кого: ") + kFrom);
            EXPECT_EQ(to->text(), QStringLiteral("Кому: ") + kTo);
            EXPECT_TRUE(w->MailHead->title().startsWith(subjectOf(p))) << w->MailHead->title().toStdString();
            EXPECT_TRUE(w->MailViewer->toPlainText().contains(kBody)) << w->MailViewer->toPlainText().toStdString();

            // F4: the reply quotes the text as shown, and is saved in CP866.
            const QByteArray storedBefore = area.stored(out);
            const qint32 before = base->MessageCount();
            frmMain::hooks().ViewMail(base, pos, 1);
            ASSERT_TRUE(editor.isVisible());
            const QString quoted = editor.rtfMessage->toPlainText();
            EXPECT_TRUE(quoted.contains(QStringLiteral("> ") + piece)) << quoted.toStdString();
            EXPECT_EQ(editor.txtTo->text(), kFrom);
            editor.WriteMessage();
            ASSERT_FALSE(editor.isVisible());
            EXPECT_EQ(takeBoxTexts(), QStringList{QStringLiteral("Сообщение сохранено.")});
            const QByteArray storedAfter = area.stored(out);
            // The search is for CP866 bytes whatever the page of the original, so a reply stored
            // as UTF-8 or KOI8-R would not be counted.
            EXPECT_EQ(storedAfter.count(oem(QStringLiteral("> ") + piece)),
                      storedBefore.count(oem(QStringLiteral("> ") + piece)) + 1);
            // The reply is checked through another base object, not the one the program works
            // with, so what counts is what was stored.
            auto back = area.type == BaseTypeCode::Msg ? netmail() : reread(base->DBName());
            // The reply comes last: number 6 in the first round, when before is 5, and 10 in the
            // fifth.
            ASSERT_EQ(back->MessageCount(), before + 1);
            const QString lines = controlLinesOf(*back, before + 1);
            // Exactly one: a CHRS line carried over from the original beside the reply's own would
            // make it two.
            EXPECT_EQ(lines.count(QStringLiteral("CHRS")), 1) << lines.toStdString();
            EXPECT_TRUE(lines.contains(QStringLiteral("CHRS: CP866 2"))) << lines.toStdString();
            back->GetMessageByNum(before + 1);
            EXPECT_TRUE(back->Message().contains(QStringLiteral("> ") + piece));
            // The list gains the reply; the messages read before stay as they were.
            openArea(name);
        }
    }
}

} // namespace
