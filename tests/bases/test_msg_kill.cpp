// A *.MSG save stopped as a kill stops it, before and after the link that
// names the new message (a child process ends there): the folder reads with no
// box, every message saved before is there, the stopped one is there whole or
// not at all, and the next save works.
#include "ScriptedUi.h"
#include "StoppedChild.h"
#include "TestSupport.h"
#include "msgBase.h"

#include <QDir>
#include <gtest/gtest.h>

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
        }
}
