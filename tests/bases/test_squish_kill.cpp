// A Squish save, last-read mark and read mark stopped before each of their
// writes, as a kill stops them (a child process ends at the kit's write seam):
// the base is one that this reader and a reader going by the format's frame
// chain, index and header counts accept, the next save works, and no message
// saved before is lost.
#include "../platform/SquishFixture.h"
#include "ScriptedUi.h"
#include "StoppedChild.h"
#include "sqBase.h"

#include <QDir>
#include <QFileInfo>
#include <QtEndian>
#include <gtest/gtest.h>

#include <set>

using namespace sqfixture;
using stoppedchild::kStopped;

namespace {

QString freshDir(const QString &name)
{
    static int serial = 0;
    const QString dir = testsupport::scratchDir() + QStringLiteral("/sqkill_%1_%2").arg(name).arg(++serial);
    QDir(dir).removeRecursively();
    QDir().mkpath(dir);
    return dir;
}

void fill(sqBase &b, const QString &sqd, const QString &subj)
{
    b.setDBName(sqd);
    b.setFrom(QStringLiteral("Ivan Petrov"));
    b.setFromAddr(QStringLiteral("2:5020/1042.7"));
    b.setrTo(QStringLiteral("All"));
    b.setrToAddr(QStringLiteral("2:5020/1042"));
    b.setSubj(subj);
    b.setMessageFlags(257);
    b.setMessage(QStringLiteral("text of ") + subj + QLatin1Char('\r'));
}

enum class Act { Save, LastRead, ReadMark };

// One action in a child process that ends before the kit's write number
// `stopAt` + 1. kStopped when it was stopped there, 0 when the action ended first.
int stoppedAfter(int stopAt, const QString &sqd, Act act)
{
    return stoppedchild::exitCodeOf([&] {
        ui::ScriptedUi sui;
        sqBase b;
        int writes = 0;
        FmaSetIoHookForTesting([&writes, stopAt](Fma::TestIo kind, const QString &) {
            if (kind == Fma::TestIo::Write && writes++ == stopAt)
                _exit(kStopped);
            return true;
        });
        bool ok = true;
        if (act == Act::Save) {
            fill(b, sqd, QStringLiteral("saved"));
            ok = b.WriteMessage() == 0;
        } else {
            b.setDBName(sqd);
            b.OpenDB();
            ok = act == Act::LastRead ? b.GetLastReadMsgNum(2) == 2 : b.GetMessageStatusByNum(2, 1) == 0;
        }
        return ok && sui.boxes().isEmpty() ? 0 : 1;
    });
}

quint32 at32(const QByteArray &b, qint64 at) { return qFromLittleEndian<quint32>(b.constData() + at); }
quint16 at16(const QByteArray &b, qint64 at) { return qFromLittleEndian<quint16>(b.constData() + at); }

// What a reader going by the format needs of a base: a version one header;
// the frame chain from its first frame through num_msg normal frames, linked
// both ways, to last_frame; index record n at chain frame n with its UMSGID,
// rising and below the next one to give; the free chain of free frames from
// free_frame to last_free; every frame inside end_frame. A stopped save may
// have linked an uncounted frame past last_frame and left its index record
// past the count. -1 for a base not made yet: no files, or a .sqd without an
// index that holds nothing (empty, or a new base's header alone), which the
// next save completes. ADD_FAILUREs where it falls short; else num_msg.
qint64 expectSound(const QString &sqdPath)
{
    const QString sqiPath = sqdPath.chopped(1) + QLatin1Char('i');
    const QByteArray d = testsupport::readFile(sqdPath), x = testsupport::readFile(sqiPath);
    if (!QFileInfo::exists(sqiPath)) {
        EXPECT_TRUE(d.isEmpty() || (d.size() == 256 && at32(d, 4) == 0 && at32(d, 120) == 256))
            << "a .sqd without an index holds " << d.size() << " bytes";
        return -1;
    }
    if (d.size() < 256) {
        ADD_FAILURE() << "no base header: " << d.size() << " bytes";
        return -1;
    }
    EXPECT_EQ(at16(d, 0), 256);
    EXPECT_EQ(at16(d, 130), 28) << "sz_sqhdr";
    const quint32 count = at32(d, 4), high = at32(d, 8), uid = at32(d, 20), begin = at32(d, 104),
                  last = at32(d, 108), freeHead = at32(d, 112), freeTail = at32(d, 116), end = at32(d, 120);
    EXPECT_EQ(high, count) << "high_msg";
    EXPECT_LE(qint64(end), d.size()) << "end_frame";
    EXPECT_EQ(x.size() % 12, 0);
    EXPECT_TRUE(x.size() == qint64(count) * 12 || x.size() == qint64(count + 1) * 12) << x.size() << " for " << count;
    std::set<quint32> seen;
    const auto frame = [&](quint32 ofs, quint16 type) {
        if (ofs < 256 || qint64(ofs) + 28 > end || !seen.insert(ofs).second) {
            ADD_FAILURE() << "frame at " << ofs << " outside the frames or met twice";
            return false;
        }
        EXPECT_EQ(at32(d, ofs), 0xAFAE4453u) << "frame id at " << ofs;
        EXPECT_EQ(at16(d, ofs + 24), type) << "frame type at " << ofs;
        EXPECT_LE(qint64(ofs) + 28 + at32(d, ofs + 12), qint64(end)) << "frame length at " << ofs;
        EXPECT_LE(at32(d, ofs + 16), at32(d, ofs + 12)) << "message length at " << ofs;
        return true;
    };
    quint32 ofs = count ? begin : 0, prev = 0, lastUid = 0;
    EXPECT_EQ(begin == 0, count == 0) << "begin_frame";
    for (quint32 n = 1; n <= count; ++n) {
        if (ofs == 0 || !frame(ofs, 0)) {
            ADD_FAILURE() << "the chain ends before message " << n;
            return count;
        }
        EXPECT_EQ(at32(d, ofs + 8), prev) << "back link of message " << n;
        if (qint64(n) * 12 <= x.size()) {
            EXPECT_EQ(at32(x, (n - 1) * 12), ofs) << "index record " << n;
            const quint32 u = at32(x, (n - 1) * 12 + 4);
            EXPECT_EQ(at32(d, ofs + 28 + 214), u) << "UMSGID of message " << n;
            EXPECT_GT(u, lastUid);
            EXPECT_LT(u, uid);
            lastUid = u;
        }
        prev = ofs;
        ofs = at32(d, ofs + 4);
    }
    EXPECT_EQ(prev, last) << "last_frame";
    const quint32 past = ofs;
    prev = 0;
    for (ofs = freeHead; ofs != 0; ofs = at32(d, ofs + 4)) {
        if (!frame(ofs, 1))
            break;
        EXPECT_EQ(at32(d, ofs + 8), prev) << "back link of free frame " << ofs;
        prev = ofs;
    }
    EXPECT_EQ(prev, freeTail) << "last_free";
    if (past != 0) {
        // Only an uncounted frame: appended past the frames, linked back to
        // the last message, or a free frame (on the free chain or just taken
        // off it), which the next save takes up.
        const bool isFree = qint64(past) + 28 <= end && at16(d, past + 24) == 1;
        EXPECT_TRUE(qint64(past) + 28 > end || at32(d, past + 8) == last || isFree)
            << "a frame linked past the last: " << past;
        EXPECT_TRUE(x.size() == qint64(count + 1) * 12 ? at32(x, count * 12) == past : true);
    }
    return count;
}

QStringList subjects(sqBase &b)
{
    QStringList out;
    for (qint32 n = 1; n <= b.MessageCount(); ++n) {
        b.GetHeadesByNum(n);
        b.GetMessageByNum(n);
        out << b.Subj();
        EXPECT_EQ(b.Message(), QStringLiteral("text of ") + b.Subj() + QLatin1Char('\r')) << n;
    }
    return out;
}

// A base of `messages` messages m0, m1, ...; with a free frame the next save fills.
QString makeBase(const QString &dir, int messages, bool freeFrame)
{
    const QString sqd = dir + QStringLiteral("/area.sqd");
    if (messages < 0)
        return sqd;
    Base base;
    for (int i = 0; i < messages; ++i) {
        Message m;
        m.subj = "m" + QByteArray::number(i);
        m.text = "text of " + m.subj + "\r";
        base.messages.push_back(m);
    }
    if (freeFrame)
        base.freeFrames = {{1, 600}};
    base.build();
    testsupport::writeFile(sqd, base.sqd);
    testsupport::writeFile(dir + QStringLiteral("/area.sqi"), base.sqi);
    testsupport::writeFile(dir + QStringLiteral("/area.sql"), QByteArray(4, '\0'));
    return sqd;
}

} // namespace

TEST(SquishKill, StoppedBeforeEveryWrite)
{
    ui::setAppTitle(QStringLiteral("Vellora"));
    const struct {
        const char *what;
        int messages; // in the base before; -1: no base files at all
        bool freeFrame;
        Act act;
        int writes; // the kit's writes of the action
    } cases[] = {
        // .sqd made, base header, .sqi made, .sql made, message frame, index
        // record, base header
        {"first save into a new area", -1, false, Act::Save, 7},
        // message frame, index record, last message's link, base header
        {"save into a base with messages", 2, false, Act::Save, 4},
        // message, index record, last message's link, base header (the free
        // chain's ends), frame header, base header
        {"save into a free frame", 2, true, Act::Save, 6},
        // the last-read record
        {"last-read mark", 3, false, Act::LastRead, 1},
        // the attribute word, the index record's read bit
        {"read mark", 3, false, Act::ReadMark, 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        int stopAt = 0;
        for (;; ++stopAt) {
            SCOPED_TRACE(stopAt);
            ASSERT_LE(stopAt, c.writes);
            const QString dir = freshDir(QStringLiteral("c"));
            const QString sqd = makeBase(dir, c.messages, c.freeFrame);
            QStringList before;
            for (int i = 0; i < c.messages; ++i)
                before << QStringLiteral("m") + QString::number(i);
            const int result = stoppedAfter(stopAt, sqd, c.act);
            ASSERT_TRUE(result == kStopped || result == 0) << result;

            const qint64 count = expectSound(sqd);
            ui::ScriptedUi sui;
            sqBase r;
            r.setDBName(sqd);
            EXPECT_EQ(r.MessageCountByEcho(sqd), std::max<qint64>(count, 0));
            r.OpenDB();
            EXPECT_TRUE(sui.boxes().isEmpty()) << sui.boxes().value(0).prompt.toStdString();
            EXPECT_EQ(r.MessageCount(), std::max<qint64>(count, 0));
            EXPECT_GE(r.GetLastReadMsgNum(0), -1);
            const QStringList read = subjects(r);
            for (const QString &m : before)
                EXPECT_TRUE(read.contains(m)) << m.toStdString();
            if (c.act == Act::ReadMark) {
                // Read once its attribute word is written; the index's read bit may lag.
                EXPECT_EQ(r.GetMessageStatusByNum(2), result == 0 || stopAt > 0 ? 1 : 0);
            }
            EXPECT_TRUE(sui.boxes().isEmpty()) << sui.boxes().value(0).prompt.toStdString();

            // The next save works, on the object that opened the base.
            fill(r, sqd, QStringLiteral("next"));
            ASSERT_EQ(r.WriteMessage(), 0);
            EXPECT_EQ(expectSound(sqd), std::max<qint64>(count, 0) + 1);
            sqBase z;
            z.setDBName(sqd);
            z.OpenDB();
            const QStringList after = subjects(z);
            for (const QString &m : before + QStringList{QStringLiteral("next")})
                EXPECT_TRUE(after.contains(m)) << m.toStdString();
            EXPECT_EQ(after.contains(QStringLiteral("saved")), count > std::max(c.messages, 0));
            EXPECT_TRUE(result == kStopped || c.act != Act::Save || count > std::max(c.messages, 0));
            EXPECT_TRUE(sui.boxes().isEmpty()) << sui.boxes().value(0).prompt.toStdString();
            if (result == 0)
                break;
        }
        EXPECT_EQ(stopAt, c.writes);
    }
}

// Two writers create one new area: A makes the empty .sqd and is held before
// its lock (a child process waits at the kit's seam); B meanwhile takes the
// .sqd for a creation that stopped, completes the base and saves. Then A goes
// on: it must find B's base under the lock and add to it, never write a fresh
// header over it.
TEST(SquishKill, TwoWritersCreateOneArea)
{
    ui::setAppTitle(QStringLiteral("Vellora"));
    const QString dir = freshDir(QStringLiteral("two"));
    const QString sqd = dir + QStringLiteral("/area.sqd");
    ui::ScriptedUi sui;
    bool meanwhile = false;
    const int a = stoppedchild::exitCodeHeldWhile(
        [&](const std::function<void()> &hold) {
            ui::ScriptedUi childUi;
            sqBase w;
            fill(w, sqd, QStringLiteral("first"));
            FmaSetIoHookForTesting([&](Fma::TestIo kind, const QString &path) {
                if (kind == Fma::TestIo::Created && path.endsWith(QLatin1String(".sqd")))
                    hold();
                return true;
            });
            const qint32 r = w.WriteMessage();
            return r == 0 ? (childUi.boxes().isEmpty() ? 0 : 2) : 1;
        },
        [&] {
            meanwhile = true;
            sqBase b;
            fill(b, sqd, QStringLiteral("second"));
            EXPECT_EQ(b.WriteMessage(), 0);
            EXPECT_TRUE(sui.boxes().isEmpty()) << sui.boxes().value(0).prompt.toStdString();
        });
    ASSERT_TRUE(meanwhile) << "writer A never reached its seam";
    EXPECT_EQ(a, 0) << "writer A: 1 refused, 2 a box";

    // The base as its bytes stand: both messages counted, indexed and chained.
    EXPECT_EQ(expectSound(sqd), 2);
    const QByteArray bytes = testsupport::readFile(sqd);
    EXPECT_TRUE(bytes.contains("text of first\r")) << "A's message";
    EXPECT_TRUE(bytes.contains("text of second\r")) << "B's message";
    sqBase r;
    r.setDBName(sqd);
    r.OpenDB();
    QStringList read = subjects(r);
    read.sort();
    EXPECT_EQ(read, (QStringList{QStringLiteral("first"), QStringLiteral("second")}));
    // And the next save adds a third.
    fill(r, sqd, QStringLiteral("third"));
    ASSERT_EQ(r.WriteMessage(), 0);
    EXPECT_EQ(expectSound(sqd), 3);
    EXPECT_TRUE(sui.boxes().isEmpty()) << sui.boxes().value(0).prompt.toStdString();
}
