// Bases another program keeps locked: the wait for a lock and its pauses, a
// read mark's single try, and what the user is told: once per area while the
// lock lasts, again after it was seen free; one box per command; a search's
// areas named by the search alone.
#include "BaseBusy.h"
#include "BaseLock.h"
#include "LockHolder.h"
#include "ScriptedUi.h"
#include "SquishKit.h"
#include "TestSupport.h"
#include "jamBase.h"
#include "sqBase.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>

#include <cerrno>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <memory>
#include <unistd.h>
#include <vector>

namespace {

// Counts the pauses of every wait while it lives.
struct PauseCounter {
    PauseCounter()
        : previous(BaseBusy::setPauseHook([this](std::chrono::milliseconds) { ++pauses; }))
    {
    }
    ~PauseCounter() { BaseBusy::setPauseHook(previous); }
    int pauses = 0;
    BaseBusy::PauseHook previous;
};

QStringList prompts(ui::ScriptedUi &sui)
{
    QStringList p;
    for (const ui::ShownBox &b : sui.boxes())
        p << b.prompt;
    sui.clear();
    return p;
}

// A base object by its name alone (nothing is opened).
std::unique_ptr<jamBase> named(const QString &area)
{
    auto b = std::make_unique<jamBase>();
    b->setDBName(testsupport::scratchDir() + QStringLiteral("/told-") + area + QStringLiteral(".jhr"));
    b->setEchoName(area);
    return b;
}

} // namespace

TEST(BaseBusy, TakeTriesPausesAndStops)
{
    const struct {
        const char *what;
        int tries;
        std::vector<int> answers; // the last one repeats
        BaseBusy::Wait result;
        int made, pauses;
    } cases[] = {
        {"taken at once", 4, {0}, BaseBusy::Wait::Taken, 1, 0},
        {"taken at the third try", 4, {EAGAIN, EACCES, 0}, BaseBusy::Wait::Taken, 3, 2},
        {"held through every try", 4, {EAGAIN}, BaseBusy::Wait::Busy, 4, 3},
        {"a single try does not pause", 1, {EAGAIN}, BaseBusy::Wait::Busy, 1, 0},
        {"an interrupted try counts as held", 2, {EINTR}, BaseBusy::Wait::Busy, 2, 1},
        {"another failure ends the wait", 4, {ENOLCK}, BaseBusy::Wait::Failed, 1, 0},
        {"fewer than one try makes one", 0, {EAGAIN}, BaseBusy::Wait::Busy, 1, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        PauseCounter counter;
        int made = 0, afterBusy = 0, err = -1;
        const BaseBusy::Wait w = BaseBusy::Take(
            c.tries, std::chrono::milliseconds(100),
            [&] { return c.answers[std::min<size_t>(size_t(made++), c.answers.size() - 1)]; }, [&] { ++afterBusy; },
            &err);
        EXPECT_EQ(w, c.result);
        EXPECT_EQ(made, c.made);
        EXPECT_EQ(counter.pauses, c.pauses);
        EXPECT_EQ(err, c.answers[std::min<size_t>(size_t(made - 1), c.answers.size() - 1)]);
        EXPECT_EQ(afterBusy, c.result == BaseBusy::Wait::Failed ? 0 : made - (c.result == BaseBusy::Wait::Taken));
    }
}

// Each letter an event: a/b the lock of area A/B met by a mark, A/B seen
// free, ( and ) a user command's span.
TEST(BaseBusy, ToldOncePerAreaWhileTheLockLasts)
{
    const struct {
        const char *what;
        const char *events;
        QList<QStringList> boxes;
    } cases[] = {
        {"a walk of messages under one lock", "aaaaa", {{"A"}}},
        {"seen free, then held again", "aaAaa", {{"A"}, {"A"}}},
        {"free twice, held once more", "aAAa", {{"A"}, {"A"}}},
        {"each area once", "abab", {{"A"}, {"B"}}},
        {"a command names its areas in one box at its end", "(abab)", {{"A", "B"}}},
        {"nested commands: the outermost end tells", "((a)b)", {{"A", "B"}}},
        {"told before the command, not again in it", "a(aa)", {{"A"}}},
        {"free and held again inside one command", "(aAa)", {{"A"}}},
        {"the other area's freedom changes nothing", "aBa", {{"A"}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ui::ScriptedUi sui;
        const auto a = named(QStringLiteral("A")), b = named(QStringLiteral("B"));
        BaseBusy::Free(*a);
        BaseBusy::Free(*b);
        std::vector<std::unique_ptr<BaseBusy::Command>> commands;
        for (const char *e = c.events; *e; ++e) {
            switch (*e) {
            case 'a': BaseBusy::Met(*a); break;
            case 'b': BaseBusy::Met(*b); break;
            case 'A': BaseBusy::Free(*a); break;
            case 'B': BaseBusy::Free(*b); break;
            case '(': commands.push_back(std::make_unique<BaseBusy::Command>()); break;
            case ')': commands.pop_back(); break;
            }
        }
        QStringList expected;
        for (const QStringList &areas : c.boxes)
            expected << BaseBusy::BoxText(areas);
        EXPECT_EQ(prompts(sui), expected);
    }
}

// Failed reads of a base that cannot be read: the first after an opening of
// its area is told, the others are not, whatever command or search runs.
TEST(BaseBusy, UnreadableToldOncePerOpening)
{
    const struct {
        const char *what;
        const char *events; // a, b: a failed read; A, B: the area opened; ( ): a command; [ ]: a search
        QStringList told;
    } cases[] = {
        {"a walk of unreadable messages", "Aaaaa", {"a"}},
        {"opened again: told again", "AaaAa", {"a", "a"}},
        {"each area once", "ABabab", {"a", "b"}},
        {"the other area's opening changes nothing", "AaBa", {"a"}},
        {"in a command: at once, once", "A(aa)a", {"a"}},
        {"in a search: at once, once", "A[aaa]", {"a"}},
        {"a lock seen free changes nothing", "Aa*a", {"a"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const auto a = named(QStringLiteral("A")), b = named(QStringLiteral("B"));
        QStringList told;
        std::vector<std::unique_ptr<BaseBusy::Command>> commands;
        std::vector<std::unique_ptr<BaseBusy::Search>> searches;
        for (const char *e = c.events; *e; ++e) {
            switch (*e) {
            case 'a': BaseBusy::Unreadable(*a, [&] { told << QStringLiteral("a"); }); break;
            case 'b': BaseBusy::Unreadable(*b, [&] { told << QStringLiteral("b"); }); break;
            case 'A': BaseBusy::Opened(*a); break;
            case 'B': BaseBusy::Opened(*b); break;
            case '*': BaseBusy::Free(*a); break;
            case '(': commands.push_back(std::make_unique<BaseBusy::Command>()); break;
            case ')': commands.pop_back(); break;
            case '[': searches.push_back(std::make_unique<BaseBusy::Search>()); break;
            case ']': searches.pop_back(); break;
            }
        }
        EXPECT_EQ(told, c.told);
    }
}

TEST(BaseBusy, SearchNamesItsAreasAndCountsThemTold)
{
    ui::ScriptedUi sui;
    const auto a = named(QStringLiteral("SA")), b = named(QStringLiteral("SB")), c = named(QStringLiteral("SC"));
    for (const auto *x : {a.get(), b.get(), c.get()})
        BaseBusy::Free(*x);
    BaseBusy::Met(*c); // told before the search
    EXPECT_EQ(prompts(sui), QStringList{BaseBusy::BoxText({QStringLiteral("SC")})});
    {
        const BaseBusy::Search search;
        for (int n = 0; n < 3; ++n) {
            BaseBusy::ReadWithoutLock(*a);
            BaseBusy::ReadWithoutLock(*c);
        }
        BaseBusy::Met(*b);
        EXPECT_EQ(search.areas(), QStringList({QStringLiteral("SA"), QStringLiteral("SC"), QStringLiteral("SB")}));
        EXPECT_EQ(prompts(sui), QStringList()) << "the search tells at its own end";
    }
    // What the search named counts as told while the lock lasts.
    BaseBusy::Met(*a);
    BaseBusy::Met(*b);
    EXPECT_EQ(prompts(sui), QStringList());
    BaseBusy::Free(*a);
    BaseBusy::Met(*a);
    EXPECT_EQ(prompts(sui), QStringList{BaseBusy::BoxText({QStringLiteral("SA")})});
    // Outside a search a read without the lock tells nothing; a new search starts empty.
    BaseBusy::Free(*a);
    BaseBusy::ReadWithoutLock(*a);
    EXPECT_EQ(prompts(sui), QStringList());
    const BaseBusy::Search next;
    EXPECT_EQ(next.areas(), QStringList());
}

// Another process holds the lock: a mark's try does not pause, a save's wait
// pauses between its tries; a look at the lock takes nothing.
TEST(BaseBusy, RealLockTryOnceAndWait)
{
    const sqBase kitUser; // passes the program's pause to the Squish kit
    const QString dir = testsupport::scratchDir() + QStringLiteral("/busy-real");
    QDir().mkpath(dir);
    const QString jhr = dir + QStringLiteral("/area.jhr");
    {
        QFile f(jhr);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(1024, '\0'));
    }
    BaseLock::setRetry(3, std::chrono::milliseconds(1));
    const auto restore = qScopeGuard([] { BaseLock::setRetry(50, std::chrono::milliseconds(100)); });
    const int fd = ::open(QFile::encodeName(jhr).constData(), O_RDWR);
    ASSERT_GE(fd, 0);
    const auto closeFd = qScopeGuard([fd] { ::close(fd); });

    LockHolder tosser(jhr);
    ASSERT_TRUE(tosser.take());
    EXPECT_TRUE(BaseLock::heldByAnother(fd));
    const struct { const char *what; BaseLock::WaitMode mode; int pauses; } cases[] = {
        {"a read mark's single try", BaseLock::TryOnce, 0},
        {"a save's wait", BaseLock::FullWait, 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        PauseCounter counter;
        const BaseLock lock(fd, c.mode);
        EXPECT_TRUE(lock.busy());
        EXPECT_FALSE(lock.locked());
        EXPECT_EQ(counter.pauses, c.pauses);
    }
    tosser.release();
    EXPECT_FALSE(BaseLock::heldByAnother(fd));
    PauseCounter counter;
    {
        const BaseLock lock(fd, BaseLock::TryOnce);
        EXPECT_TRUE(lock.locked());
        EXPECT_FALSE(BaseLock::heldByAnother(fd)) << "our own lock is not another's";
    }
    EXPECT_EQ(counter.pauses, 0);
}
