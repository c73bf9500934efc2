// Copy on the demo point through the main window's menu entry, after the
// editor has worked on the same base object: the copy is the chosen message,
// field by field, and keeps its attribute word within one kind of base.
#include "../bases/test_jam_fixture.h"
#include "DemoProgram.h"
#include "ListRoles.h"
#include "Mod_UnixTime.h"
#include "jamBase.h"

#include <QTreeView>
#include <tuple>

namespace {

class DemoCopy : public DemoProgram {
protected:
    void SetUp() override
    {
        DemoProgram::SetUp();
        areas = DemoPoint::readAreas(QStringLiteral(VLR_DEMO_SOURCE));
    }
    const DemoPoint::Area &area(const QString &name) const
    {
        for (const auto &a : areas)
            if (a.name == name)
                return a;
        static const DemoPoint::Area none;
        return none;
    }
    // Selects the flat-list row of a message, as a click on it does.
    bool selectRow(qint32 position)
    {
        QAbstractItemModel *m = w->MailList2->model();
        for (int r = 0; r < m->rowCount(); ++r) {
            const QModelIndex i = m->index(r, 0);
            if (i.data(ListRoles::Tag).toString() == QStringLiteral("r%1r").arg(position)) {
                w->MailList2->selectionModel()->setCurrentIndex(
                    i, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
                return true;
            }
        }
        return false;
    }
    void copyInto(const QStringList &targets)
    {
        chooseOnNextSelect(targets);
        command("mcCopyMail");
    }
    QList<DemoPoint::Area> areas;
};

struct Header {
    QString from, fromAddr, to, toAddr, subj, text;
    qint32 written = 0, arrived = 0, flags = 0;
};

Header headerOf(MessageBase &b, qint32 n)
{
    b.GetHeadesByNumAll(n);
    if (b.BaseType() != QLatin1String("JAM") && b.BaseType() != QLatin1String("MSG"))
        b.GetHeadesByNum(n);
    b.GetMessageByNum(n);
    return {b.From(), b.FromAddr(), b.rTo(), b.rToAddr(), b.Subj(), b.Message(),
            b.DateWritten(), b.DateArrived(), b.MessageFlags()};
}

} // namespace

TEST_F(DemoCopy, CopyWritesTheChosenMessageAfterAReplyFilledTheObject)
{
    const QString me = Settings::Get(Settings::UserName0);
    openArea(QStringLiteral("RU.LINUX"));
    MessageBase *base = w->baseObject(BaseTypeCode::Jam);
    ASSERT_NE(base, nullptr);
    const QString linux = base->DBName();

    // A message of someone else that answers nothing and names no address.
    qint32 chosen = 0;
    for (const DemoPoint::Message &m : area(QStringLiteral("RU.LINUX")).messages)
        if (m.id > 1 && m.reply == 0 && m.toAddr.isEmpty() && m.from != me) {
            chosen = m.id;
            break;
        }
    ASSERT_GT(chosen, 1);

    // F4 on message 1: the reply leaves that sender's address in the object.
    w->setCurrentMsgNum(1);
    w->ShowMail(1, 0, BaseTypeCode::Jam);
    frmMain::hooks().ViewMail(base, 1, 1);
    ASSERT_TRUE(editor.isVisible());
    editor.WriteMessage();
    ASSERT_FALSE(editor.isVisible());
    const QString repliedAddr = base->rToAddr();
    ASSERT_FALSE(repliedAddr.isEmpty());
    const qint32 reply = reread(linux)->MessageCount();

    const QString general = DemoPoint::basePath(out, area(QStringLiteral("SU.GENERAL")));
    const QString humor = DemoPoint::basePath(out, area(QStringLiteral("FIDO7.HUMOR")));
    const qint32 generalBefore = reread(general)->MessageCount();
    const qint32 humorBefore = reread(humor)->MessageCount();

    // The chosen message, then the reply, each into a JAM and a Squish area.
    for (const qint32 n : {chosen, reply}) {
        SCOPED_TRACE(n);
        boxes.shown.clear();
        ASSERT_TRUE(selectRow(n));
        copyInto({QStringLiteral("SU.GENERAL"), QStringLiteral("FIDO7.HUMOR")});
        ASSERT_EQ(boxes.boxes().size(), 1);
        EXPECT_EQ(boxes.boxes().first().prompt, QStringLiteral("Копирование успешно выполнено!"));
    }

    auto source = reread(linux);
    auto jam = reread(general);
    auto squish = reread(humor);
    ASSERT_EQ(jam->MessageCount(), generalBefore + 2);
    ASSERT_EQ(squish->MessageCount(), humorBefore + 2);
    const struct { qint32 from, to; qint32 squishFlags; } cases[] = {
        {chosen, 1, 0},   // read: a bit Squish does not share
        {reply, 2, 0x0100}, // local; Squish has no echomail bit
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.from);
        const Header s = headerOf(*source, c.from);
        const Header j = headerOf(*jam, generalBefore + c.to);
        EXPECT_EQ(j.from, s.from);
        EXPECT_EQ(j.fromAddr, s.fromAddr);
        EXPECT_EQ(j.to, s.to);
        EXPECT_EQ(j.toAddr, s.toAddr);
        EXPECT_EQ(j.subj, s.subj);
        EXPECT_EQ(j.text, s.text);
        EXPECT_EQ(j.written, s.written);
        EXPECT_EQ(j.arrived, s.arrived);
        EXPECT_EQ(j.flags, s.flags);
        EXPECT_EQ(jam->ReplayTo(), 0);

        const Header q = headerOf(*squish, humorBefore + c.to);
        EXPECT_EQ(q.from, s.from);
        EXPECT_TRUE(q.fromAddr.startsWith(s.fromAddr)) << q.fromAddr.toStdString();
        EXPECT_EQ(q.to, s.to);
        EXPECT_EQ(q.subj, s.subj);
        EXPECT_EQ(q.text, s.text);
        // Squish dates count in steps of two seconds.
        EXPECT_GE(q.written, s.written - 1);
        EXPECT_LE(q.written, s.written);
        EXPECT_EQ(q.arrived, s.arrived);
        EXPECT_EQ(q.flags, c.squishFlags);
    }
    // The editor's word is local and echomail; its copy keeps it whole.
    EXPECT_EQ(headerOf(*source, reply).flags, 0x01000001);
    EXPECT_EQ(headerOf(*jam, generalBefore + 2).flags, 0x01000001);
    // The chosen message names no addressee address, and its copies none either.
    EXPECT_EQ(headerOf(*source, chosen).toAddr, QString());
    EXPECT_FALSE(headerOf(*squish, humorBefore + 1).toAddr.startsWith(repliedAddr));
    // The reply names the address replied to, and so does its copy.
    EXPECT_EQ(headerOf(*jam, generalBefore + 2).toAddr, repliedAddr);
    // Dates as the demo stored them, not the time of copying.
    const DemoPoint::Message &m = area(QStringLiteral("RU.LINUX")).messages[chosen - 1];
    EXPECT_EQ(headerOf(*jam, generalBefore + 1).written, qint32(Mod_UnixTime::DateTimeToUnix(m.date)));
    EXPECT_EQ(headerOf(*jam, generalBefore + 1).arrived, qint32(Mod_UnixTime::DateTimeToUnix(DemoPoint::arrivalOf(m))));
}

// A message deleted in the list is copied into a JAM and a Squish area, then
// moved into JAM, through the main window's commands: each target stores the
// message's own subject as a live message, every JAM base counts exactly its
// live headers, and the move reads its copy back and succeeds.
TEST_F(DemoCopy, ADeletedMessageIsCopiedAndMovedAsItIs)
{
    openArea(QStringLiteral("RU.LINUX"));
    const QString linux = w->baseObject(BaseTypeCode::Jam)->DBName();
    const QString general = DemoPoint::basePath(out, area(QStringLiteral("SU.GENERAL")));
    const QString humor = DemoPoint::basePath(out, area(QStringLiteral("FIDO7.HUMOR")));
    const qint32 n = 3;
    const Header own = headerOf(*reread(linux), n);
    ASSERT_FALSE(own.subj.contains(QStringLiteral("[DEL]")));
    const qint32 generalBefore = reread(general)->MessageCount();
    const qint32 humorBefore = reread(humor)->MessageCount();

    w->SelectRowOfPosition(n, QStringLiteral("ListView"));
    boxes.msgBoxAnswers = {ui::vbYes};
    command("mcDeleteMail");
    MessageBase *listed = w->baseObject(BaseTypeCode::Jam);
    listed->GetHeadesByNum(n);
    ASSERT_EQ(listed->Subj(), QStringLiteral("[DEL] ") + own.subj + QStringLiteral(" [DEL]"));

    const struct { const char *command; QStringList targets; QString box; } steps[] = {
        {"mcCopyMail", {"SU.GENERAL", "FIDO7.HUMOR"}, "Копирование успешно выполнено!"},
        {"mcMoveMail", {"SU.GENERAL"}, "Перемещение успешно выполнено!"},
    };
    for (const auto &step : steps) {
        SCOPED_TRACE(step.command);
        boxes.clear();
        ASSERT_TRUE(selectRow(n));
        chooseOnNextSelect(step.targets);
        command(step.command);
        EXPECT_EQ(boxTexts(), QStringList{step.box});
    }
    auto jam = reread(general);
    auto squish = reread(humor);
    ASSERT_EQ(jam->MessageCount(), generalBefore + 2);
    ASSERT_EQ(squish->MessageCount(), humorBefore + 1);
    for (const auto &[what, b, at] : {std::tuple{"JAM copy", jam.get(), generalBefore + 1},
                                      std::tuple{"JAM move", jam.get(), generalBefore + 2},
                                      std::tuple{"Squish copy", squish.get(), humorBefore + 1}}) {
        SCOPED_TRACE(what);
        const Header h = headerOf(*b, at);
        EXPECT_EQ(h.subj, own.subj);
        EXPECT_EQ(h.text, own.text);
        EXPECT_EQ(quint32(h.flags) & 0x80000000u, 0u);
    }
    // As stored: the subject subfield of the JAM copies holds no mark, each JAM base counts its live headers.
    jamBase stored;
    stored.setDBName(general);
    stored.OpenDB();
    for (const qint32 at : {generalBefore + 1, generalBefore + 2})
        for (const JamSubfield &f : stored.subfields(at))
            if (f.LoID == 6)
                EXPECT_FALSE(f.Data.contains("[DEL]")) << at << ": " << f.Data.constData();
    for (const QString &jhr : {linux, general}) {
        const auto [active, live] = jamfx::activeAndLiveHeaders(jhr);
        EXPECT_EQ(qint64(active), qint64(live)) << qPrintable(jhr);
    }
}
