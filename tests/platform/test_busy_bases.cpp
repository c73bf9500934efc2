// The wait for another program's lock: a whole wait outside a user command and
// at the first meeting inside one; a single try at a file the command found
// held, when the caller asks for that, until the outermost command ends.
#include "BusyBases.h"
#include "TestSupport.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

struct OpenFile {
    explicit OpenFile(const QString &path)
    {
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write("x");
        f.close();
        fd = ::open(QFile::encodeName(path).constData(), O_RDWR);
    }
    ~OpenFile() { ::close(fd); }
    int fd = -1;
};

// Tries made by one wait at `fd`; the lock is never given.
int triesOf(int fd, bool oncePerCommand, int answer = EAGAIN, BusyBases::Wait *result = nullptr)
{
    int tries = 0;
    const BusyBases::Wait w = BusyBases::Take(fd, 4, std::chrono::milliseconds(0), oncePerCommand, [&] {
        ++tries;
        return answer;
    });
    if (result)
        *result = w;
    return tries;
}

} // namespace

TEST(BusyBases, OneWaitPerBaseWithinACommand)
{
    const QString dir = testsupport::scratchDir();
    OpenFile a(dir + QStringLiteral("/busy-a.jhr")), b(dir + QStringLiteral("/busy-b.jhr"));
    ASSERT_GE(a.fd, 0);
    ASSERT_GE(b.fd, 0);
    // The same file through a descriptor of its own is the same base.
    const int a2 = ::open(QFile::encodeName(dir + QStringLiteral("/busy-a.jhr")).constData(), O_RDWR);
    ASSERT_GE(a2, 0);

    // Outside a command every wait is whole.
    EXPECT_EQ(triesOf(a.fd, true), 4);
    EXPECT_EQ(triesOf(a.fd, true), 4);

    BusyBases::BeginCommand();
    BusyBases::Wait w{};
    EXPECT_EQ(triesOf(a.fd, true, EAGAIN, &w), 4);
    EXPECT_EQ(w, BusyBases::Wait::Busy);
    EXPECT_EQ(triesOf(a2, true, EACCES, &w), 1);
    EXPECT_EQ(w, BusyBases::Wait::Busy);
    EXPECT_EQ(triesOf(b.fd, true), 4) << "another base is waited for";
    EXPECT_EQ(triesOf(a.fd, false), 4) << "a save waits whole";
    BusyBases::BeginCommand(); // a command inside it shares what it found
    EXPECT_EQ(triesOf(a.fd, true), 1);
    BusyBases::EndCommand();
    EXPECT_EQ(triesOf(a.fd, true), 1);
    // A failure other than another holder ends the wait at once.
    EXPECT_EQ(triesOf(b.fd, false, ENOLCK, &w), 1);
    EXPECT_EQ(w, BusyBases::Wait::Failed);
    BusyBases::EndCommand();
    EXPECT_FALSE(BusyBases::InCommand());

    // The next command waits again.
    BusyBases::BeginCommand();
    EXPECT_EQ(triesOf(a.fd, true), 4);
    int tries = 0;
    EXPECT_EQ(BusyBases::Take(a.fd, 4, std::chrono::milliseconds(0), true, [&] { return ++tries == 1 ? EAGAIN : 0; }),
              BusyBases::Wait::Busy)
        << "one try at a base found held";
    BusyBases::EndCommand();
    tries = 0;
    EXPECT_EQ(BusyBases::Take(a.fd, 4, std::chrono::milliseconds(0), true, [&] { return ++tries < 3 ? EAGAIN : 0; }),
              BusyBases::Wait::Taken);
    EXPECT_EQ(tries, 3);
    ::close(a2);
}
