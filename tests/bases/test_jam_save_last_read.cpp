// A message written into a JAM base moves the user's last-read mark in the
// .jlr to the message before the new one; other users' records stay as they are.
#include "test_jam_fixture.h"

#include "BaseLock.h"
#include "ByteReader.h"
#include "ScriptedUi.h"
#include "SettingsKeys.h"
#include "jamBase.h"

#include <QFileInfo>
#include <QScopeGuard>
#include <gtest/gtest.h>

#include <optional>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace jamfx;

namespace {

Msg plain(const QByteArray &from)
{
    Msg m;
    m.subs = usual(from, "All", "subj", "2:5020/1.2 0abc1234");
    m.text = "text of " + from;
    return m;
}

QByteArray record(quint32 crc, quint32 id, quint32 lastRead, quint32 highRead)
{
    QByteArray b;
    u32(b, crc);
    u32(b, id);
    u32(b, lastRead);
    u32(b, highRead);
    return b;
}

void fill(jamBase &b)
{
    b.setFrom(QStringLiteral("Ivan Petrov"));
    b.setFromAddr(QStringLiteral("2:5020/1234.56"));
    b.setrTo(QStringLiteral("All"));
    b.setrToAddr(QString());
    b.setSubj(QStringLiteral("subj"));
    b.setMessage(QStringLiteral("text\r"));
    b.setMessageFlags(0x01000001);
    b.setReplayTo(0);
}

// The user's name for the test's length; the one before is put back.
class UserName {
public:
    explicit UserName(const QString &name) { Settings::Save(Settings::UserName0, name); }
    ~UserName() { Settings::Save(Settings::UserName0, m_before); }

private:
    QString m_before = Settings::Get(Settings::UserName0);
};

} // namespace

TEST(JamSaveLastRead, RecordsAfterAWrite)
{
    ui::ScriptedUi sui;
    const UserName user(QStringLiteral("Ivan Petrov"));
    const quint32 me = refJamCrc("Ivan Petrov");
    const quint32 other = 0x11111111;
    const QByteArray otherRec = record(other, 5, 2, 2);
    const struct {
        const char *what;
        int messages;
        qint32 baseMsgNum;
        bool opened; // the object opened the base before writing
        std::optional<QByteArray> before;
        QByteArray after;
    } cases[] = {
        {"first save into an empty area makes an empty last-read file", 0, 1, true, std::nullopt, QByteArray()},
        {"an object made only for this write makes a missing last-read file", 3, 1, false, std::nullopt, QByteArray()},
        {"first save into an empty area keeps the records", 0, 1, true, otherRec + record(me, me, 0, 0),
         otherRec + record(me, me, 0, 0)},
        {"save after others moves ours to the message before the new one", 3, 1, true,
         otherRec + record(me, 77, 1, 1), otherRec + record(me, 77, 3, 3)},
        {"a user without a record gets one after the others", 3, 1, true, otherRec, otherRec + record(me, me, 3, 3)},
        {"no last-read file yet", 3, 1, true, std::nullopt, record(me, me, 3, 3)},
        {"numbers count from BaseMsgNum", 3, 100, true, record(me, me, 100, 100), record(me, me, 102, 102)},
        {"the high-read mark is never lowered", 3, 1, true, record(me, me, 1, 9) + otherRec,
         record(me, me, 3, 9) + otherRec},
        {"an object made only for this write keeps every mark", 3, 1, false, otherRec + record(me, me, 1, 1),
         otherRec + record(me, me, 1, 1)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Base base;
        base.baseMsgNum = c.baseMsgNum;
        for (int i = 0; i < c.messages; ++i)
            base.msgs.push_back(plain("m" + QByteArray::number(i)));
        const QString jhr = build(base, freshDir("savelr")).jhr;
        const QString jlr = jhr.chopped(3) + QStringLiteral("jlr");
        if (c.before)
            ASSERT_TRUE(testsupport::writeFile(jlr, *c.before));
        jamBase b;
        b.setDBName(jhr);
        if (c.opened)
            b.OpenDB();
        fill(b);
        ASSERT_EQ(b.WriteMessage(), 0);
        EXPECT_TRUE(sui.boxes().isEmpty());
        EXPECT_TRUE(QFileInfo(jlr).isFile());
        EXPECT_EQ(testsupport::readFile(jlr).toHex(' '), c.after.toHex(' '));
        // The base holds the new message after the others.
        jamBase r;
        r.setDBName(jhr);
        r.OpenDB();
        EXPECT_EQ(r.MessageCount(), c.messages + 1);
    }
}

// Two messages written in a row by one object: the second moves the mark to
// the first, and an opening finds the last-read there.
TEST(JamSaveLastRead, SecondWriteMovesTheMarkToTheFirst)
{
    ui::ScriptedUi sui;
    const UserName user(QStringLiteral("Ivan Petrov"));
    Base base;
    for (int i = 0; i < 2; ++i)
        base.msgs.push_back(plain("m"));
    const QString jhr = build(base, freshDir("savelr2")).jhr;
    jamBase b;
    b.setDBName(jhr);
    b.OpenDB();
    fill(b);
    ASSERT_EQ(b.WriteMessage(), 0);
    EXPECT_EQ(b.GetLastReadMsgNum(0), 2);
    ASSERT_EQ(b.WriteMessage(), 0);
    EXPECT_EQ(b.GetLastReadMsgNum(0), 3);
    const QByteArray jlr = testsupport::readFile(jhr.chopped(3) + QStringLiteral("jlr"));
    EXPECT_EQ(jlr.toHex(' '), record(refJamCrc("Ivan Petrov"), refJamCrc("Ivan Petrov"), 3, 3).toHex(' '));
    jamBase r;
    r.setDBName(jhr);
    r.OpenDB();
    ASSERT_EQ(r.MessageCount(), 4);
    EXPECT_EQ(r.GetLastReadMsgNum(0), 3);
    EXPECT_TRUE(sui.boxes().isEmpty());
}

// A last-read file that cannot be written is reported; the message stays
// written and the write still succeeds.
TEST(JamSaveLastRead, UnwritableLastReadKeepsTheMessage)
{
    ui::ScriptedUi sui;
    const UserName user(QStringLiteral("Ivan Petrov"));
    Base base;
    base.msgs.push_back(plain("m"));
    const QString jhr = build(base, freshDir("savelr3")).jhr;
    ASSERT_TRUE(QDir().mkpath(jhr.chopped(3) + QStringLiteral("jlr")));
    jamBase b;
    b.setDBName(jhr);
    b.OpenDB();
    fill(b);
    EXPECT_EQ(b.WriteMessage(), 0);
    ASSERT_EQ(sui.boxes().size(), 1);
    EXPECT_TRUE(sui.boxes()[0].prompt.contains(QStringLiteral("jamBase::GetLastReadMsgNum"))) << sui.boxes()[0].prompt.toStdString();
    jamBase r;
    r.setDBName(jhr);
    r.OpenDB();
    EXPECT_EQ(r.MessageCount(), 2);
}

namespace {

// Another program's write lock on the first byte of `path`, taken when asked
// and held until this object ends.
class ForeignLock {
public:
    enum Kind { OwnDescriptor, OtherProcess };
    ForeignLock(Kind kind, const QString &path) : m_kind(kind), m_path(QFile::encodeName(path)) {}
    ~ForeignLock()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        if (m_child > 0) {
            (void)!::write(m_go[1], "g", 1);
            waitpid(m_child, nullptr, 0);
            for (int fd : {m_ready[0], m_ready[1], m_go[0], m_go[1]})
                ::close(fd);
        }
    }
    bool take()
    {
        struct flock fl {};
        fl.l_type = F_WRLCK;
        fl.l_whence = SEEK_SET;
        fl.l_len = 1;
        if (m_kind == OwnDescriptor) {
            // An open-file-description lock on a descriptor of its own.
            m_fd = ::open(m_path.constData(), O_RDWR);
            return m_fd >= 0 && fcntl(m_fd, F_OFD_SETLK, &fl) == 0;
        }
        // A tosser: a classic record lock, in a process of its own.
        if (pipe(m_ready) != 0 || pipe(m_go) != 0)
            return false;
        m_child = fork();
        if (m_child == 0) {
            const int fd = ::open(m_path.constData(), O_RDWR);
            const char ok = fd >= 0 && fcntl(fd, F_SETLK, &fl) == 0 ? 'y' : 'n';
            (void)!::write(m_ready[1], &ok, 1);
            char c;
            (void)!::read(m_go[0], &c, 1);
            _exit(0);
        }
        char ok = 0;
        return m_child > 0 && ::read(m_ready[0], &ok, 1) == 1 && ok == 'y';
    }

private:
    Kind m_kind;
    QByteArray m_path;
    int m_fd = -1;
    pid_t m_child = -1;
    int m_ready[2] = {-1, -1}, m_go[2] = {-1, -1};
};

} // namespace

// Another program takes the base's lock the moment a save gives it back: the
// save has moved the mark under its own lock, and no box tells of a failure.
TEST(JamSaveLastRead, LockTakenRightAfterTheSave)
{
    const UserName user(QStringLiteral("Ivan Petrov"));
    const quint32 me = refJamCrc("Ivan Petrov");
    for (const ForeignLock::Kind kind : {ForeignLock::OwnDescriptor, ForeignLock::OtherProcess}) {
        SCOPED_TRACE(kind);
        ui::ScriptedUi sui;
        Base base;
        for (int i = 0; i < 3; ++i)
            base.msgs.push_back(plain("m"));
        const QString jhr = build(base, freshDir("savelr4")).jhr;
        jamBase b;
        b.setDBName(jhr);
        b.OpenDB();
        fill(b);
        ForeignLock foreign(kind, jhr);
        bool taken = false;
        BaseLock::setRetry(2, std::chrono::milliseconds(10));
        BaseLock::setReleaseHook([&] {
            if (!taken)
                taken = foreign.take();
        });
        const auto restore = qScopeGuard([] {
            BaseLock::setReleaseHook(nullptr);
            BaseLock::setRetry(50, std::chrono::milliseconds(100));
        });
        EXPECT_EQ(b.WriteMessage(), 0);
        EXPECT_TRUE(taken);
        EXPECT_TRUE(sui.boxes().isEmpty()) << sui.boxes().value(0).prompt.toStdString();
        EXPECT_EQ(testsupport::readFile(jhr.chopped(3) + QStringLiteral("jlr")).toHex(' '),
                  record(me, me, 3, 3).toHex(' '));
    }
}

// A mark that cannot be moved is told once the save has given the base back:
// no box waits for the user while the base is locked against other programs.
TEST(JamSaveLastRead, MarkFailureIsToldWithTheBaseFree)
{
    ui::ScriptedUi sui;
    const UserName user(QStringLiteral("Ivan Petrov"));
    Base base;
    base.msgs.push_back(plain("m"));
    const QString jhr = build(base, freshDir("savelr5")).jhr;
    ASSERT_TRUE(QDir().mkpath(jhr.chopped(3) + QStringLiteral("jlr")));
    std::vector<bool> freeAtBox;
    sui.onShow = [&](const ui::ShownBox &) {
        ForeignLock probe(ForeignLock::OwnDescriptor, jhr);
        freeAtBox.push_back(probe.take());
    };
    jamBase b;
    b.setDBName(jhr);
    b.OpenDB();
    fill(b);
    EXPECT_EQ(b.WriteMessage(), 0);
    ASSERT_EQ(sui.boxes().size(), 1);
    EXPECT_TRUE(sui.boxes()[0].prompt.contains(QStringLiteral("jamBase::GetLastReadMsgNum"))) << sui.boxes()[0].prompt.toStdString();
    ASSERT_EQ(freeAtBox.size(), 1u);
    EXPECT_TRUE(freeAtBox[0]);
}
