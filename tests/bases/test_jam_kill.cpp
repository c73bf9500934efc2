// A JAM save stopped after each of its writes, as a kill stops it (a child
// process ends at the writer's file seam before its next write): the base is
// one that this reader and a strict reader accept, the next save works, and
// no message saved before is lost.
#include "test_jam_fixture.h"

#include "JamRecords.h"
#include "PosixFile.h"
#include "ScriptedUi.h"
#include "StoppedChild.h"
#include "jamBase.h"

#include <QFileInfo>
#include <gtest/gtest.h>

using namespace jamfx;
using stoppedchild::kStopped;

namespace {

Msg plain(const QByteArray &from, const QByteArray &subj)
{
    Msg m;
    m.subs = usual(from, "All", subj, "2:5020/1.2 0abc1234");
    m.text = "text of " + subj + "\r";
    return m;
}

void fill(jamBase &b, const QString &subj, qint32 replayTo = 0)
{
    b.setFrom(QStringLiteral("Ivan Petrov"));
    b.setFromAddr(QStringLiteral("2:5020/1234.56"));
    b.setrTo(QStringLiteral("All"));
    b.setrToAddr(replayTo ? QStringLiteral("2:5020/1.2") : QString());
    b.setSubj(subj);
    b.setMessage(QStringLiteral("text of ") + subj + QLatin1Char('\r'));
    b.setMessageFlags(0x01000001);
    b.setReplayTo(replayTo);
}

// One save in a child process that ends before its write number `stopAt` + 1.
// kStopped when it was stopped there, 0 when the save ended first.
int saveStoppedAfter(int stopAt, const QString &jhr, bool opened, qint32 replayTo)
{
    return stoppedchild::exitCodeOf([&] {
        int writes = 0;
        PosixFile::setWriteHook([&writes, stopAt] {
            if (writes++ == stopAt)
                _exit(kStopped);
        });
        ui::ScriptedUi sui;
        jamBase b;
        b.setDBName(jhr);
        if (opened)
            b.OpenDB();
        fill(b, QStringLiteral("saved"), replayTo);
        return b.WriteMessage() == 0 && sui.boxes().isEmpty() ? 0 : 1;
    });
}

struct Sound {
    int live = 0;
    qint32 active = 0;
};

// What a strict reader (a tosser, an NNTP gate) needs of a base: a signed base
// header numbering from 1; every live index record at a signed header of the
// .jhr whose number is its record's and whose text lies in the .jdt; reply
// links only to live records. A .jhr still empty, with an empty index, is a
// base not yet made. ADD_FAILUREs where it falls short.
Sound expectSound(const QString &jhrPath)
{
    Sound s;
    const QString stem = jhrPath.chopped(3);
    const QByteArray h = testsupport::readFile(jhrPath), x = testsupport::readFile(stem + "jdx"),
                     t = testsupport::readFile(stem + "jdt");
    if (h.isEmpty()) {
        EXPECT_TRUE(x.isEmpty()) << "an index without a base header";
        return s;
    }
    if (h.size() < 1024 || h.left(4) != QByteArray("JAM\0", 4)) {
        ADD_FAILURE() << "no signed base header: " << h.left(16).toHex(' ').constData();
        return s;
    }
    EXPECT_EQ(at32(h, 20), 1u) << "BaseMsgNum";
    s.active = qint32(at32(h, 12));
    EXPECT_EQ(x.size() % 8, 0);
    const qint64 records = x.size() / 8;
    const auto liveRecord = [&](quint32 number) {
        const qint64 k = qint64(number) - 1;
        if (k < 0 || k >= records)
            return false;
        const quint32 off = at32(x, k * 8 + 4);
        return off != 0 && off != 0xFFFFFFFFu;
    };
    for (qint64 k = 0; k < records; ++k) {
        const quint32 off = at32(x, k * 8 + 4);
        if (off == 0 || off == 0xFFFFFFFFu)
            continue;
        ++s.live;
        if (off < 1024 || qint64(off) + 76 > h.size()) {
            ADD_FAILURE() << "record " << k << " points past the headers";
            continue;
        }
        EXPECT_EQ(h.mid(off, 4), QByteArray("JAM\0", 4)) << "record " << k;
        EXPECT_EQ(at32(h, off + 48), quint32(k + 1)) << "record " << k;
        EXPECT_LE(qint64(off) + 76 + at32(h, off + 8), h.size()) << "subfields of record " << k;
        EXPECT_LE(qint64(at32(h, off + 60)) + at32(h, off + 64), t.size()) << "text of record " << k;
        for (int link : {24, 28, 32}) {
            if (const quint32 n = at32(h, off + link)) {
                EXPECT_TRUE(liveRecord(n)) << "record " << k << " links to " << n;
            }
        }
    }
    return s;
}

// The subjects of the messages that the base holds, as this program reads them.
QStringList subjects(jamBase &b)
{
    QStringList out;
    for (qint32 n = 1; n <= b.MessageCount(); ++n) {
        b.GetHeadesByNum(n);
        b.GetMessageByNum(n);
        out << b.Subj();
        QString subj = b.Subj();
        if (subj.startsWith(QStringLiteral("[DEL] ")) && subj.endsWith(QStringLiteral(" [DEL]")))
            subj = subj.mid(6).chopped(6);
        EXPECT_EQ(b.Message(), QStringLiteral("text of ") + subj + QLatin1Char('\r')) << n;
    }
    return out;
}

// A delete of `position` in a child process that ends before its write number
// `stopAt` + 1, as saveStoppedAfter.
int deleteStoppedAfter(int stopAt, const QString &jhr, qint32 position)
{
    return stoppedchild::exitCodeOf([&] {
        int writes = 0;
        PosixFile::setWriteHook([&writes, stopAt] {
            if (writes++ == stopAt)
                _exit(kStopped);
        });
        ui::ScriptedUi sui;
        jamBase b;
        b.setDBName(jhr);
        b.OpenDB();
        b.DeleteMessageByNum(position);
        return sui.boxes().isEmpty() ? 0 : 1;
    });
}

} // namespace

TEST(JamKill, SaveStoppedAfterEveryWrite)
{
    const struct {
        const char *what;
        int messages;       // in the base before the save; -1: no base files at all
        bool opened;        // the saving object opened the base first
        qint32 replayTo;
        int writes;         // the save's writes, all through the seam
    } cases[] = {
        // base header, text, header, index, base header, echomail.jam
        {"first save into a new area", -1, true, 0, 6},
        {"save through an object made only for it", -1, false, 0, 6},
        // text, header, index, base header, echomail.jam, last-read
        {"save into a base with messages", 3, true, 0, 6},
        // text, header, index, the replied message's link, base header, echomail.jam, last-read
        {"reply in a base with messages", 3, true, 2, 7},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        int stopAt = 0;
        for (;; ++stopAt) {
            SCOPED_TRACE(stopAt);
            ASSERT_LE(stopAt, c.writes);
            const QString dir = freshDir("kill");
            QString jhr = dir + QStringLiteral("/area.jhr");
            QStringList before;
            if (c.messages < 0) {
                QDir().mkpath(dir);
            } else {
                Base base;
                for (int i = 0; i < c.messages; ++i)
                    base.msgs.push_back(plain("m", "m" + QByteArray::number(i)));
                jhr = build(base, dir).jhr;
                for (int i = 0; i < c.messages; ++i)
                    before << QStringLiteral("m") + QString::number(i);
            }
            const int result = saveStoppedAfter(stopAt, jhr, c.opened, c.replayTo);
            ASSERT_TRUE(result == kStopped || result == 0) << result;

            const Sound s = expectSound(jhr);
            // The count may lag one behind a stopped save's index record, never more.
            EXPECT_TRUE(s.active == s.live || s.active == s.live - 1) << s.active << " of " << s.live;
            ui::ScriptedUi sui;
            jamBase r;
            r.setDBName(jhr);
            r.OpenDB();
            EXPECT_TRUE(sui.boxes().isEmpty()) << sui.boxes().value(0).prompt.toStdString();
            const QStringList read = subjects(r);
            for (const QString &m : before)
                EXPECT_TRUE(read.contains(m)) << m.toStdString();

            // The next save works, on the object that opened the base.
            fill(r, QStringLiteral("next"));
            ASSERT_EQ(r.WriteMessage(), 0);
            EXPECT_TRUE(sui.boxes().isEmpty()) << sui.boxes().value(0).prompt.toStdString();
            expectSound(jhr);
            jamBase z;
            z.setDBName(jhr);
            z.OpenDB();
            const QStringList after = subjects(z);
            for (const QString &m : before + QStringList{QStringLiteral("next")})
                EXPECT_TRUE(after.contains(m)) << m.toStdString();
            // The stopped save's message is there once its index record is.
            EXPECT_EQ(after.contains(QStringLiteral("saved")), s.live > std::max(c.messages, 0));
            EXPECT_TRUE(result == kStopped || s.live > std::max(c.messages, 0));
            EXPECT_TRUE(sui.boxes().isEmpty()) << sui.boxes().value(0).prompt.toStdString();
            if (result == 0)
                break;
        }
        EXPECT_EQ(stopAt, c.writes);
    }
}

// A delete stopped after each of its writes: the base stays sound with its
// count at most one short, the message can be deleted again if it still
// shows, and the next save works.
TEST(JamKill, DeleteStoppedAfterEveryWrite)
{
    constexpr int writes = 3; // the message's header, the base header, the index record
    int stopAt = 0;
    for (;; ++stopAt) {
        SCOPED_TRACE(stopAt);
        ASSERT_LE(stopAt, writes);
        Base base;
        for (int i = 0; i < 3; ++i)
            base.msgs.push_back(plain("m", "m" + QByteArray::number(i)));
        const QString jhr = build(base, freshDir("killdel")).jhr;
        const int result = deleteStoppedAfter(stopAt, jhr, 2);
        ASSERT_TRUE(result == kStopped || result == 0) << result;

        Sound s = expectSound(jhr);
        EXPECT_TRUE(s.active == s.live || s.active == s.live - 1) << s.active << " of " << s.live;
        ui::ScriptedUi sui;
        jamBase r;
        r.setDBName(jhr);
        r.OpenDB();
        EXPECT_TRUE(sui.boxes().isEmpty()) << sui.boxes().value(0).prompt.toStdString();
        QStringList read = subjects(r);
        EXPECT_TRUE(read.contains(QStringLiteral("m0")) && read.contains(QStringLiteral("m2"))) << read.join(u'|').toStdString();
        // Still listed (its index record not yet cleared): deleted again.
        for (const QString &m1 : {QStringLiteral("m1"), QStringLiteral("[DEL] m1 [DEL]")})
            if (const qint32 at = qint32(read.indexOf(m1)); at >= 0)
                r.DeleteMessageByNum(at + 1);
        // Its header marked before, counted out or not: the base counts its live headers.
        s = expectSound(jhr);
        EXPECT_EQ(s.live, 2);
        EXPECT_EQ(s.active, 2);

        fill(r, QStringLiteral("next"));
        ASSERT_EQ(r.WriteMessage(), 0);
        jamBase z;
        z.setDBName(jhr);
        z.OpenDB();
        read = subjects(z);
        EXPECT_EQ(read, (QStringList{QStringLiteral("m0"), QStringLiteral("m2"), QStringLiteral("next")}));
        EXPECT_TRUE(sui.boxes().isEmpty()) << sui.boxes().value(0).prompt.toStdString();
        if (result == 0)
            break;
    }
    EXPECT_EQ(stopAt, writes);
}
