// Copy and move between real bases keep every character: a message stored in
// CP1251, UTF-8 or KOI8-R reaches JAM, *.MSG and Squish targets as the bytes of
// its source with one CHRS line naming the page (CP866 where that page holds
// every character), and a move gives up its source only after the copy reads
// back whole.
#include "../bases/MsgFixture.h"
#include "../bases/test_jam_fixture.h"
#include "../platform/SquishFixture.h"
#include "CodePage.h"
#include "MessageBase.h"
#include "MoveCopy.h"
#include "ScriptedUi.h"
#include "jamBase.h"
#include "msgBase.h"
#include "sqBase.h"

#include <QDir>
#include <gtest/gtest.h>

namespace {

using CodePage::TextPage;

// One source page and the message written in it.
struct PageCase {
    const char *name;
    TextPage page;   // the source's
    QByteArray chrs; // the source's CHRS value
    TextPage stored; // the page the copy is stored in
    QString from, to, subj, text;
};

const QString kUtfText = QStringLiteral("Цитата: « » — – “ ” „ … і ґ ≤ ≥ ² ÷ © 😀\rВторая строка\r");

const PageCase kPages[] = {
    {"CP1251", TextPage::Cp1251, "CP1251 2", TextPage::Cp1251, QStringLiteral("Олексій Ґонта «Майстер»"),
     QStringLiteral("Всім «Друзям»"),
     QStringLiteral("Тема «в ёлочках» — тире – і ґ © „лапки“ “кавычки” … и ещё немного слов для длины"),
     QStringLiteral("Текст «в ёлочках» — тире – і ґ © …\rВторая строка „лапки“ “кавычки”\r")},
    {"UTF-8", TextPage::Utf8, "UTF-8 4", TextPage::Utf8,
     // Its 36th byte falls inside a character, its subject's 72nd too.
     QStringLiteral("Олексій Ґонта, 😀 «Кобзарь»"), QStringLiteral("Всім 😀"),
     QStringLiteral("Тема «в ёлочках» — і ґ ≤ ≥ ² ÷ © 😀 „лапки“ … и ещё слова"), kUtfText},
    {"KOI8-R", TextPage::Koi8r, "KOI8-R 2", TextPage::Koi8r, QStringLiteral("Олекса Гонта © ≤≥"), QStringLiteral("Всем ≈"),
     QStringLiteral("Тема ≤ 5 ≥ 3, x² ÷ 2 ⌠⌡ ≈ √ · и ещё немного слов для длины поля темы письма"),
     QStringLiteral("Неравенства: 2 ≤ 3 ≥ 1, x² ÷ 4 ≈ √9 · ©\r╔═══╗ таблица\r")},
    {"KOI8-R that CP866 holds", TextPage::Koi8r, "KOI8-R 2", TextPage::Cp866, QStringLiteral("Олекса Гонта"),
     QStringLiteral("Всем"), QStringLiteral("Проверка кодировки"), QStringLiteral("Только кириллица ╔═╗\r")},
    {"CP866", TextPage::Cp866, "CP866 2", TextPage::Cp866, QStringLiteral("Олекса Гонта"), QStringLiteral("Всем"),
     QStringLiteral("Проверка ░▒▓ № ╔═╗ и ещё немного слов для длины поля темы письма тут ещё"),
     QStringLiteral("Псевдографика ░▒▓ № ╔═╗\r")},
};

QByteArray in(const PageCase &c, const QString &t) { return CodePage::toPage(t, c.page); }

// A fixed-width name field as a base stores it: cut between characters, NUL-ended.
QByteArray fixedField(const PageCase &c, const QString &t, qsizetype width)
{
    return CodePage::leftWhole(in(c, t), width - 1, c.page);
}

enum class Kind { Jam, Msg, Squish };
const char *nameOf(Kind k) { return k == Kind::Jam ? "JAM" : k == Kind::Msg ? "*.MSG" : "Squish"; }

// The source: a base of one message in the case's page; `text` as stored.
struct Source {
    std::unique_ptr<MessageBase> base;
    qint32 code = 0;
    QByteArray from, to, subj; // as stored
};

Source makeSource(Kind k, const PageCase &c, const QByteArray &text, const QString &dir)
{
    Source s;
    const QByteArray chrs = "CHRS: " + c.chrs;
    if (k == Kind::Jam) {
        s.from = in(c, c.from), s.to = in(c, c.to), s.subj = in(c, c.subj);
        jamfx::Base b;
        jamfx::Msg m;
        m.subs = jamfx::usual(s.from, s.to, s.subj, "2:5020/1 12345678");
        m.subs.push_back({1, "2:5020/2"});
        m.subs.push_back({2000, chrs});
        m.text = text;
        b.msgs.push_back(m);
        auto base = std::make_unique<jamBase>();
        base->setDBName(jamfx::build(b, dir + QStringLiteral("/src")).jhr);
        s.base = std::move(base);
        s.code = BaseTypeCode::Jam;
    } else if (k == Kind::Msg) {
        s.from = fixedField(c, c.from, 36), s.to = fixedField(c, c.to, 36), s.subj = fixedField(c, c.subj, 72);
        msgfixture::Header h;
        h.from = s.from + '\0';
        h.to = s.to + '\0';
        h.subj = s.subj + '\0';
        const QString folder = dir + QStringLiteral("/src");
        QDir().mkpath(folder);
        msgfixture::put(folder, QStringLiteral("1.msg"),
                        msgfixture::message(h, "\x01INTL 2:5030/2 2:5020/1\r\x01MSGID: 2:5020/1 12345678\r\x01" + chrs + '\r'
                                                   + text + '\0'));
        auto base = std::make_unique<msgBase>();
        base->setDBName(folder);
        s.base = std::move(base);
        s.code = BaseTypeCode::Msg;
    } else {
        s.from = fixedField(c, c.from, 36), s.to = fixedField(c, c.to, 36), s.subj = fixedField(c, c.subj, 72);
        sqfixture::Base b;
        sqfixture::Message m;
        m.from = s.from;
        m.to = s.to;
        m.subj = s.subj;
        m.ctrl = "\x01MSGID: 2:5020/1 12345678\x01" + chrs;
        m.text = text;
        b.messages.push_back(m);
        b.build();
        QDir().mkpath(dir + QStringLiteral("/src"));
        const QString sqd = dir + QStringLiteral("/src/area.sqd");
        testsupport::writeFile(sqd, b.sqd);
        testsupport::writeFile(dir + QStringLiteral("/src/area.sqi"), b.sqi);
        auto base = std::make_unique<sqBase>();
        base->setDBName(sqd);
        s.base = std::move(base);
        s.code = BaseTypeCode::Squish;
    }
    s.base->OpenDB();
    return s;
}

// What a target holds of the one message written into it, as bytes.
struct Stored {
    QByteArray from, to, subj, text;
    QList<QByteArray> chrs; // the values of its CHRS lines
    quint32 attr = 0;       // JAM: Attribute; Squish: attr
};

// A field or text up to its first NUL.
QByteArray cut(const QByteArray &f)
{
    const qsizetype n = f.indexOf('\0');
    return n < 0 ? f : f.left(n);
}

Stored readJam(const QString &jhr)
{
    Stored st;
    jamBase t;
    t.setDBName(jhr);
    t.OpenDB();
    EXPECT_EQ(t.MessageCount(), 1);
    for (const JamSubfield &f : t.subfields(1)) {
        if (f.LoID == 2)
            st.from = f.Data;
        else if (f.LoID == 3)
            st.to = f.Data;
        else if (f.LoID == 6)
            st.subj = f.Data;
        else if (f.LoID == 2000 && f.Data.startsWith("CHRS: "))
            st.chrs << f.Data.mid(6);
    }
    if (const JamHeaderEntry *e = t.entry(1)) {
        st.text = testsupport::readFile(t.companionName(QStringLiteral("jdt"))).mid(e->Offset, e->TxtLen);
        st.attr = e->Attribute;
    }
    return st;
}

Stored readMsg(const QString &folder)
{
    Stored st;
    const QStringList files = QDir(folder).entryList({QStringLiteral("*.msg")}, QDir::Files);
    EXPECT_EQ(files.size(), 1);
    if (files.isEmpty())
        return st;
    const QByteArray b = testsupport::readFile(folder + QLatin1Char('/') + files.first());
    st.from = cut(b.mid(0, 36));
    st.to = cut(b.mid(36, 36));
    st.subj = cut(b.mid(72, 72));
    QList<QByteArray> lines = cut(b.mid(190)).split('\r');
    QList<QByteArray> text;
    for (const QByteArray &l : lines)
        if (l.startsWith("\x01" "CHRS: "))
            st.chrs << l.mid(7);
        else if (!l.startsWith('\x01'))
            text << l;
    st.text = text.join('\r');
    return st;
}

Stored readSquish(const QString &sqd)
{
    Stored st;
    const sqBase kitUser; // the kit runs while a Squish object lives
    const FMAHANDLE area = FmaOpenArea(sqd, Fma::DriverSquish, Fma::AreaOpenExisting, 0, nullptr);
    EXPECT_NE(area, 0u) << FmaGetLastErrorText().toStdString();
    if (!area)
        return st;
    EXPECT_EQ(FmaGetMsgCount(area), 1);
    const FMAHANDLE msg = FmaOpenMsg(area, Fma::MsgRead, 1, 0);
    quint32 len = 0, offset = 0, ctrlLen = 0;
    SqMsgHeader h;
    QByteArray ctrl, text;
    if (msg && FmaGetMsgTextLen(msg, &len) && FmaReadMsg(msg, &h, &ctrl, &ctrlLen, &text, &len, &offset)) {
        st.from = cut(h.from);
        st.to = cut(h.to);
        st.subj = cut(h.subj);
        st.attr = h.attr;
        st.text = text;
        for (const QByteArray &k : ctrl.left(qsizetype(ctrlLen)).split('\x01'))
            if (k.startsWith("CHRS: "))
                st.chrs << cut(k.mid(6));
        FmaMemFree(ctrl);
    } else {
        ADD_FAILURE() << "the Squish target's message does not read";
    }
    if (msg)
        FmaCloseMsg(msg);
    FmaCloseArea(area);
    return st;
}

// Targets of every kind for one run: area names, their files, the env.
struct Targets {
    QString dir;
    QString file(Kind k) const
    {
        switch (k) {
        case Kind::Jam: return dir + QStringLiteral("/jam/area.jhr");
        case Kind::Msg: return dir + QStringLiteral("/net.msg");
        case Kind::Squish: return dir + QStringLiteral("/sq/area.sqd");
        }
        return QString();
    }
    MoveCopyEnv env() const
    {
        QDir().mkpath(dir + QStringLiteral("/jam"));
        QDir().mkpath(dir + QStringLiteral("/sq"));
        QDir().mkpath(dir + QStringLiteral("/netmail"));
        MoveCopyEnv e;
        e.echoFileByName = [this](const QString &area) {
            return area == QLatin1String("JAM")      ? file(Kind::Jam)
                   : area == QLatin1String("NET")    ? file(Kind::Msg)
                   : area == QLatin1String("SQUISH") ? file(Kind::Squish)
                                                     : QString();
        };
        e.createBase = [](const QString &path) { return MessageBase::createForPath(path); };
        e.netmailDir = dir + QStringLiteral("/netmail");
        return e;
    }
    static QString area(Kind k) { return k == Kind::Jam ? QStringLiteral("JAM") : k == Kind::Msg ? QStringLiteral("NET") : QStringLiteral("SQUISH"); }
    Stored read(Kind k) const
    {
        switch (k) {
        case Kind::Jam: return readJam(file(Kind::Jam));
        case Kind::Msg: return readMsg(dir + QStringLiteral("/netmail"));
        case Kind::Squish: return readSquish(file(Kind::Squish));
        }
        return {};
    }
};

// Whether the source still holds its message as a live one.
bool sourceKept(Kind k, const QString &dir)
{
    if (k == Kind::Msg)
        return QFileInfo::exists(dir + QStringLiteral("/src/1.msg"));
    if (k == Kind::Jam) {
        jamBase s;
        s.setDBName(dir + QStringLiteral("/src/area.jhr"));
        s.OpenDB();
        const JamHeaderEntry *e = s.entry(1);
        return e && !(e->Attribute & 0x80000000u);
    }
    return true; // a Squish source cannot delete
}

QString freshDir(const QString &what)
{
    static int n = 0;
    const QString d = testsupport::scratchDir() + QStringLiteral("/movecopy_") + what + QString::number(++n);
    QDir(d).removeRecursively();
    QDir().mkpath(d);
    return d;
}

} // namespace

TEST(MoveCopyPages, TargetsStoreTheSourcesBytesWithOneChrsLine)
{
    ui::ScriptedUi ui;
    for (const PageCase &c : kPages)
        for (Kind from : {Kind::Jam, Kind::Msg, Kind::Squish})
            for (Kind to : {Kind::Jam, Kind::Msg, Kind::Squish})
                for (bool move : {false, true}) {
                    SCOPED_TRACE(std::string(c.name) + ": " + nameOf(from) + " to " + nameOf(to) + (move ? ", move" : ", copy"));
                    const QString dir = freshDir(QStringLiteral("pages"));
                    Source s = makeSource(from, c, in(c, c.text), dir);
                    ASSERT_EQ(s.base->MessageCount(), 1);
                    const Targets t{dir};
                    const MoveCopyOutcome o = MoveCopyMessages(*s.base, s.code, 1, move, {Targets::area(to)}, t.env());
                    EXPECT_EQ(o.written, QStringList{Targets::area(to)});
                    EXPECT_TRUE(o.notWritten.isEmpty());
                    EXPECT_TRUE(ui.boxes().isEmpty()) << ui.boxes().value(0).prompt.toStdString();
                    ui.clear();

                    // The bytes of the source in its page, or the text in CP866 when that page holds it all.
                    const auto expect = [&](const QByteArray &stored) {
                        return c.stored == c.page ? stored : CodePage::toCp866(CodePage::fromPage(stored, c.page));
                    };
                    const bool fixed = to != Kind::Jam;
                    const auto expectField = [&](const QByteArray &stored, qsizetype width) {
                        const QByteArray e = expect(stored);
                        return fixed ? CodePage::leftWhole(e, width - 1, c.stored) : e;
                    };
                    const Stored st = t.read(to);
                    EXPECT_EQ(st.from, expectField(s.from, 36));
                    EXPECT_EQ(st.to, expectField(s.to, 36));
                    EXPECT_EQ(st.subj, expectField(s.subj, 72));
                    EXPECT_EQ(st.text, expect(in(c, c.text)));
                    EXPECT_EQ(st.chrs, QList<QByteArray>{CodePage::chrsValue(c.stored)});
                    if (c.page == TextPage::Utf8 && fixed)
                        for (const QByteArray &f : {st.from, st.subj})
                            EXPECT_TRUE(QByteArrayView(f).isValidUtf8());
                    // A move gives the source up once the copy read back whole; a copy never.
                    EXPECT_EQ(o.sourceDeleted, move && from != Kind::Squish);
                    EXPECT_EQ(sourceKept(from, dir), !o.sourceDeleted);
                }
}

TEST(MoveCopyPages, AMoveKeepsItsSourceWhenTheTargetDoesNotReadBackWhole)
{
    // A NUL inside the text: JAM keeps what follows it, a *.MSG or Squish
    // reader ends the text there.
    const struct {
        const char *what;
        Kind to;
        bool deleted;
    } cases[] = {
        {"JAM reads the whole text back", Kind::Jam, true},
        {"*.MSG ends the text at the NUL", Kind::Msg, false},
        {"Squish ends the text at the NUL", Kind::Squish, false},
    };
    const PageCase &c = kPages[0];
    for (const auto &x : cases) {
        SCOPED_TRACE(x.what);
        ui::ScriptedUi ui;
        const QString dir = freshDir(QStringLiteral("nul"));
        Source s = makeSource(Kind::Jam, c, in(c, QStringLiteral("Начало")) + QByteArray("\0", 1) + in(c, QStringLiteral("хвост «»\r")), dir);
        const Targets t{dir};
        const MoveCopyOutcome o = MoveCopyMessages(*s.base, s.code, 1, true, {Targets::area(x.to)}, t.env());
        EXPECT_EQ(o.sourceDeleted, x.deleted);
        EXPECT_EQ(sourceKept(Kind::Jam, dir), !x.deleted);
        // The target got the message all the same: its area is counted anew.
        EXPECT_EQ(o.writtenBases.size(), 1);
        const MoveCopyReport r = ReportMoveCopy(o, true);
        if (x.deleted) {
            EXPECT_TRUE(ui.boxes().isEmpty());
            EXPECT_EQ(r.text, QStringLiteral("Перемещение успешно выполнено!"));
            continue;
        }
        // The program's error box names the area, then the closing box says the source stays.
        ASSERT_EQ(ui.boxes().size(), 1);
        const QString box = ui.boxes().first().prompt;
        EXPECT_TRUE(box.contains(QStringLiteral("frmMain::MoveCopyMessage"))) << box.toStdString();
        EXPECT_TRUE(box.contains(QStringLiteral("Письмо, записанное в область ") + Targets::area(x.to))) << box.toStdString();
        EXPECT_EQ(ui.boxes().first().icon(), ui::vbExclamation);
        EXPECT_EQ(r.buttons & 0x70, ui::vbExclamation);
        EXPECT_TRUE(r.text.contains(Targets::area(x.to) + QStringLiteral(" (не читается после записи)"))) << r.text.toStdString();
        EXPECT_TRUE(r.text.contains(QStringLiteral("Исходное письмо не удалено."))) << r.text.toStdString();
        // A *.MSG copy that does not read back is taken out again: the move
        // tried again leaves no copy either (a Squish base cannot delete one).
        if (x.to == Kind::Msg) {
            const QDir netmail(dir + QStringLiteral("/netmail"));
            EXPECT_TRUE(netmail.entryList({QStringLiteral("*.msg")}, QDir::Files).isEmpty());
            ui.clear();
            const MoveCopyOutcome again = MoveCopyMessages(*s.base, s.code, 1, true, {Targets::area(x.to)}, t.env());
            EXPECT_FALSE(again.sourceDeleted);
            EXPECT_EQ(ui.boxes().size(), 1);
            EXPECT_TRUE(netmail.entryList({QStringLiteral("*.msg")}, QDir::Files).isEmpty());
            EXPECT_TRUE(sourceKept(Kind::Jam, dir));
        }
    }
}

namespace {

// A JAM base of two messages whose second is deleted: by the program, whose
// open list keeps its row, or by another program that left its index record.
std::unique_ptr<jamBase> deletedJamSource(const QString &dir, const QString &subj, bool byTheProgram)
{
    ui::ScriptedUi ui;
    const QString folder = dir + QStringLiteral("/src");
    const QString jhr = folder + QStringLiteral("/area.jhr");
    QDir().mkpath(folder);
    auto source = std::make_unique<jamBase>();
    source->setDBName(jhr);
    if (byTheProgram) {
        for (const QString &s : {QStringLiteral("J07 Живое письмо"), subj}) {
            jamBase b;
            b.setDBName(jhr);
            b.setFrom(QStringLiteral("Олекса Гонта"));
            b.setFromAddr(QStringLiteral("2:5020/1.1"));
            b.setrTo(QStringLiteral("All"));
            b.setSubj(s);
            b.setMessage(QStringLiteral("Удалённое, но нужное.\r"));
            EXPECT_EQ(b.WriteMessage(), 0);
        }
        source->OpenDB();
        source->DeleteMessageByNum(2);
    } else {
        jamfx::Base b;
        b.active = 1;
        for (const QString &s : {QStringLiteral("J07 Живое письмо"), subj}) {
            jamfx::Msg m;
            m.subs = jamfx::usual(CodePage::toCp866(QStringLiteral("Олекса Гонта")), "All", CodePage::toCp866(s),
                                  "2:5020/1.1 12345678");
            m.text = CodePage::toCp866(QStringLiteral("Удалённое, но нужное.\r"));
            b.msgs.push_back(m);
        }
        b.msgs[1].attr |= 0x80000000u;
        jamfx::build(b, folder);
        source->OpenDB();
    }
    EXPECT_TRUE(ui.boxes().isEmpty());
    return source;
}

} // namespace

// A deleted JAM message copied or moved into JAM and Squish: the list shows
// its subject between "[DEL]" marks, the target stores the message's own
// subject as a live message; a JAM base header counts exactly its live
// headers, in the target and in the source; a JAM-to-JAM move reads back.
TEST(MoveCopyPages, ADeletedJamMessageIsCopiedLiveWithItsOwnSubject)
{
    const QString subj = QStringLiteral("J08 Удалённое JAM письмо");
    for (bool byTheProgram : {true, false})
    for (Kind to : {Kind::Jam, Kind::Squish})
        for (bool move : {false, true}) {
            SCOPED_TRACE(std::string(byTheProgram ? "deleted here, " : "deleted by another program, ") + nameOf(to)
                         + (move ? ", move" : ", copy"));
            ui::ScriptedUi ui;
            const QString dir = freshDir(QStringLiteral("deleted"));
            const std::unique_ptr<jamBase> from = deletedJamSource(dir, subj, byTheProgram);
            jamBase &source = *from;
            const QString src = source.DBName();
            ASSERT_EQ(source.MessageCount(), 2);
            source.GetHeadesByNum(2);
            ASSERT_EQ(source.Subj(), QStringLiteral("[DEL] ") + subj + QStringLiteral(" [DEL]"));
            ASSERT_EQ(jamfx::activeAndLiveHeaders(src), std::make_pair(1u, 1));

            const Targets t{dir};
            const MoveCopyOutcome o = MoveCopyMessages(source, BaseTypeCode::Jam, 2, move, {Targets::area(to)}, t.env());
            EXPECT_EQ(o.written, QStringList{Targets::area(to)});
            EXPECT_TRUE(o.notWritten.isEmpty());
            EXPECT_TRUE(ui.boxes().isEmpty()) << ui.boxes().value(0).prompt.toStdString();
            EXPECT_EQ(ReportMoveCopy(o, move).text,
                      move ? QStringLiteral("Перемещение успешно выполнено!") : QStringLiteral("Копирование успешно выполнено!"));
            const Stored st = t.read(to);
            EXPECT_EQ(st.subj, CodePage::toCp866(subj));
            EXPECT_EQ(st.text, CodePage::toCp866(QStringLiteral("Удалённое, но нужное.\r")));
            if (to == Kind::Jam) {
                EXPECT_EQ(st.attr & 0x80000000u, 0u);
                EXPECT_EQ(jamfx::activeAndLiveHeaders(t.file(Kind::Jam)), std::make_pair(1u, 1));
            }
            // The source was deleted already: its count stays that of its live headers.
            EXPECT_EQ(jamfx::activeAndLiveHeaders(src), std::make_pair(1u, 1));
            // The copy reads as a live message with its own subject.
            const std::unique_ptr<MessageBase> back = MessageBase::createForPath(t.file(to));
            back->setDBName(t.file(to));
            back->OpenDB();
            ASSERT_EQ(back->MessageCount(), 1);
            back->GetHeadesByNum(1);
            EXPECT_EQ(back->Subj(), subj);
        }
}

// The JAM writer stores a message as a live one, whatever attribute word it
// was handed: the base header's count stays that of its live headers.
TEST(MoveCopyPages, TheJamWriterNeverWritesADeletedMessage)
{
    ui::ScriptedUi ui;
    const QString dir = freshDir(QStringLiteral("writer"));
    const QString jhr = dir + QStringLiteral("/area.jhr");
    for (const qint32 flags : {qint32(0x80000000u | 0x01000001u), 0x01000001}) {
        auto b = MessageBase::create(BaseTypeCode::Jam);
        b->setDBName(jhr);
        b->setFrom(QStringLiteral("Олекса Гонта"));
        b->setFromAddr(QStringLiteral("2:5020/1.1"));
        b->setrTo(QStringLiteral("All"));
        b->setSubj(QStringLiteral("Тема"));
        b->setMessageFlags(flags);
        b->setMessage(QStringLiteral("Текст.\r"));
        EXPECT_EQ(b->WriteMessage(), 0);
    }
    EXPECT_EQ(jamfx::activeAndLiveHeaders(jhr), std::make_pair(2u, 2));
    EXPECT_TRUE(ui.boxes().isEmpty());
}
