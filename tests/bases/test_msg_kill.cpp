// A *.MSG save stopped as a kill stops it, before and after the link that
// names the new message (a child process ends there): the folder reads with no
// box, every message saved before is there, the stopped one is there whole or
// not at all, and the next save works.
#include "ScriptedUi.h"
#include "StoppedChild.h"
#include "TestSupport.h"
#include "msgBase.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <utility>

using stoppedchild::kStopped;

namespace {

// Ends the process at the link of the new message: before it, or after it
// (the temporary name not yet removed).
class StoppingMsgBase : public msgBase {
public:
    bool afterLink = false;

protected:
    int linkFile(const QString &from, const QString &to) const override
    {
        if (!afterLink)
            _exit(kStopped);
        msgBase::linkFile(from, to);
        _exit(kStopped);
    }
};

void fill(msgBase &b, const QString &dir, const QString &subj)
{
    b.setDBName(dir);
    b.setFrom(QStringLiteral("Ivan Petrov"));
    b.setFromAddr(QStringLiteral("2:5020/1042.7"));
    b.setrTo(QStringLiteral("Sysop"));
    b.setrToAddr(QStringLiteral("2:5020/1042"));
    b.setSubj(subj);
    b.setMessage(QStringLiteral("text of ") + subj + QLatin1Char('\r'));
}

QStringList subjects(msgBase &b)
{
    QStringList out;
    for (qint32 n = 1; n <= b.MessageCount(); ++n) {
        b.GetHeadesByNumAll(n);
        b.GetMessageByNum(n);
        out << b.Subj();
        EXPECT_TRUE(b.Message().contains(QStringLiteral("text of ") + b.Subj())) << n;
    }
    return out;
}

} // namespace

TEST(MsgKill, SaveStoppedAtTheLink)
{
    static int serial = 0;
    for (const int messages : {0, 2})
        for (const bool afterLink : {false, true}) {
            SCOPED_TRACE(messages);
            SCOPED_TRACE(afterLink);
            const QString dir = testsupport::scratchDir() + QStringLiteral("/msgkill_%1").arg(++serial);
            QDir(dir).removeRecursively();
            QDir().mkpath(dir);
            QStringList before;
            for (int i = 0; i < messages; ++i) {
                ui::ScriptedUi sui;
                msgBase w;
                fill(w, dir, QStringLiteral("m%1").arg(i));
                ASSERT_EQ(w.WriteMessage(), 0);
                before << QStringLiteral("m%1").arg(i);
            }
            ASSERT_EQ(stoppedchild::exitCodeOf([&] {
                          ui::ScriptedUi sui;
                          StoppingMsgBase s;
                          s.afterLink = afterLink;
                          fill(s, dir, QStringLiteral("saved"));
                          s.WriteMessage();
                          return 1;
                      }),
                      kStopped);

            ui::ScriptedUi sui;
            msgBase r;
            r.setDBName(dir);
            r.OpenDB();
            QStringList want = before;
            if (afterLink)
                want << QStringLiteral("saved");
            EXPECT_EQ(subjects(r), want);
            EXPECT_EQ(r.GetLastReadMsgNum(0), messages + afterLink > 0 ? 1 : 0);
            fill(r, dir, QStringLiteral("next"));
            ASSERT_EQ(r.WriteMessage(), 0);
            msgBase z;
            z.setDBName(dir);
            z.OpenDB();
            EXPECT_EQ(subjects(z), want << QStringLiteral("next"));
            EXPECT_TRUE(sui.boxes().isEmpty()) << sui.boxes().value(0).prompt.toStdString();
            // The stopped save's temporary file went with the next save.
            EXPECT_EQ(QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).filter(QStringLiteral(".tmp")),
                      QStringList());
        }
}

namespace {

// A save held at its first try to link its new message (its temporary file
// written and locked) while the test goes on meanwhile.
class HeldMsgBase : public msgBase {
public:
    mutable std::function<void()> hold;

protected:
    int linkFile(const QString &from, const QString &to) const override
    {
        if (hold)
            std::exchange(hold, nullptr)();
        return msgBase::linkFile(from, to);
    }
};

// The number of a process that has ended.
pid_t endedProcess()
{
    for (int tries = 0; tries < 10; ++tries) {
        const pid_t pid = fork();
        if (pid == 0)
            _exit(0);
        int status = 0;
        if (pid > 0 && waitpid(pid, &status, 0) == pid && ::kill(pid, 0) != 0 && errno == ESRCH)
            return pid;
    }
    return 0;
}

enum Kind { File, Empty, OldEmpty, Link, Folder };

QStringList entries(const QString &dir)
{
    QStringList out = QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    return out;
}

} // namespace

// A live writer's temporary file stays while another save runs, and so does
// every file that is not one a stopped save left.
TEST(MsgKill, LiveWritersFilesStay)
{
    static int serial = 0;
    const QString dir = testsupport::scratchDir() + QStringLiteral("/msgkeep_%1").arg(++serial);
    QDir(dir).removeRecursively();
    QDir().mkpath(dir);
    ui::ScriptedUi sui;
    QStringList heldTemps;
    const int live = stoppedchild::exitCodeHeldWhile(
        [&](const std::function<void()> &hold) {
            ui::ScriptedUi childUi;
            HeldMsgBase w;
            w.hold = hold;
            fill(w, dir, QStringLiteral("held"));
            return w.WriteMessage() == 0 && childUi.boxes().isEmpty() ? 0 : 1;
        },
        [&] {
            heldTemps = entries(dir);
            msgBase b;
            fill(b, dir, QStringLiteral("meanwhile"));
            EXPECT_EQ(b.WriteMessage(), 0);
            // The held writer's file is there still, for its link to come.
            EXPECT_EQ(entries(dir).filter(QStringLiteral(".vlr-new-")), heldTemps);
        });
    EXPECT_EQ(heldTemps.size(), 1) << heldTemps.join(u' ').toStdString();
    EXPECT_EQ(live, 0) << "the held save";
    msgBase r;
    r.setDBName(dir);
    r.OpenDB();
    QStringList read = subjects(r);
    read.sort();
    EXPECT_EQ(read, (QStringList{QStringLiteral("held"), QStringLiteral("meanwhile")}));

    // A file whose writer's number is gone here but which a live process
    // holds locked (a writer in another pid namespace, or on another machine).
    const pid_t gone = endedProcess();
    ASSERT_NE(gone, 0);
    const QString lockedName = QStringLiteral(".vlr-new-%1-0-0000abcd.tmp").arg(gone);
    ASSERT_TRUE(testsupport::writeFile(dir + QLatin1Char('/') + lockedName, "locked"));
    const int locker = stoppedchild::exitCodeHeldWhile(
        [&](const std::function<void()> &hold) {
            const int fd = ::open(QFile::encodeName(dir + QLatin1Char('/') + lockedName).constData(), O_WRONLY);
            struct flock fl {};
            fl.l_type = F_WRLCK;
            fl.l_whence = SEEK_SET;
            if (fd < 0 || ::fcntl(fd, F_OFD_SETLK, &fl) != 0)
                return 1;
            hold();
            return 0;
        },
        [&] {
            msgBase b;
            fill(b, dir, QStringLiteral("beside a locked one"));
            EXPECT_EQ(b.WriteMessage(), 0);
            EXPECT_TRUE(QFileInfo::exists(dir + QLatin1Char('/') + lockedName));
        });
    EXPECT_EQ(locker, 0);

    // Beside it, files of other names and kinds, all with the ended process's number.
    const QString g = QString::number(gone);
    const QString outside = testsupport::scratchDir() + QStringLiteral("/msgkeep_target_%1").arg(serial);
    ASSERT_TRUE(testsupport::writeFile(outside, "not ours"));
    const struct {
        const char *name; // %1: the ended process's number
        Kind kind;
        bool removed;
    } cases[] = {
        {".vlr-new-%1-7-0123abcd.tmp", File, true},
        {".vlr-new-%1-7-0123abce.tmp", OldEmpty, true},
        {".vlr-new-%1-7-0123abcf.tmp", Empty, false}, // may be a writer's not yet locked
        {".vlr-new-%1-7-0123ABCD.tmp", File, false},
        {".vlr-new-%1-7-0123abc.tmp", File, false},
        {".vlr-new-%1-0123abcd.tmp", File, false},
        {".vlr-new-%1-7-0123abcd.tmp.bak", File, false},
        {".vlr-new-%1-7-0123abcd.TMP", File, false},
        {"vlr-new-%1-7-0123abcd.tmp", File, false},
        {".vlr-new-0-7-0123abcd.tmp", File, false},
        {".vlr-new-1-7-0123abcd.tmp", File, false}, // a live process's number
        {".vlr-new-%1-8-0123abcd.tmp", Link, false},
        {".vlr-new-%1-9-0123abcd.tmp", Folder, false},
        {"%1.msg.tmp", File, false},
    };
    QStringList kept = entries(dir);
    for (const auto &c : cases) {
        const QString name = QString::fromLatin1(c.name).replace(QStringLiteral("%1"), g);
        const QString path = dir + QLatin1Char('/') + name;
        if (c.kind == Link) {
            ASSERT_TRUE(QFile::link(outside, path));
        } else if (c.kind == Folder) {
            ASSERT_TRUE(QDir().mkpath(path));
        } else {
            ASSERT_TRUE(testsupport::writeFile(path, c.kind == File ? QByteArray("bytes") : QByteArray()));
            if (c.kind == OldEmpty) {
                QFile f(path);
                ASSERT_TRUE(f.open(QIODevice::ReadWrite));
                ASSERT_TRUE(f.setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime));
            }
        }
        if (!c.removed)
            kept << name;
    }
    kept.removeAll(lockedName); // its locker has ended: it goes too
    msgBase b;
    fill(b, dir, QStringLiteral("last"));
    ASSERT_EQ(b.WriteMessage(), 0);
    QStringList now = entries(dir);
    now.removeAll(b.MessageKeyByNum(b.MessageCount()));
    kept.sort();
    EXPECT_EQ(now, kept);
    EXPECT_EQ(testsupport::readFile(outside), QByteArray("not ours"));
    EXPECT_TRUE(sui.boxes().isEmpty()) << sui.boxes().value(0).prompt.toStdString();
}
