// Files from outside are opened only when they are regular files, and never
// wait on a FIFO or a device.
#include "RegularFile.h"
#include "TestSupport.h"

#include <QDir>
#include <cerrno>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

TEST(RegularFile, OpensOnlyRegularFiles)
{
    const QString dir = testsupport::scratchDir() + QStringLiteral("/regular");
    QDir(dir).removeRecursively();
    QDir().mkpath(dir + QStringLiteral("/folder"));
    ASSERT_TRUE(testsupport::writeFile(dir + QStringLiteral("/plain"), "bytes"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(dir + QStringLiteral("/fifo")).constData(), 0600), 0);
    ASSERT_EQ(::symlink("plain", QFile::encodeName(dir + QStringLiteral("/link")).constData()), 0);
    ASSERT_EQ(::symlink("fifo", QFile::encodeName(dir + QStringLiteral("/link-to-fifo")).constData()), 0);
    const struct {
        const char *what;
        QString path;
        int flags;
        bool opens;
        int error;
    } cases[] = {
        {"regular file", dir + QStringLiteral("/plain"), O_RDONLY, true, 0},
        {"link to a regular file", dir + QStringLiteral("/link"), O_RDONLY, true, 0},
        {"regular file for writing", dir + QStringLiteral("/plain"), O_RDWR, true, 0},
        {"FIFO for reading", dir + QStringLiteral("/fifo"), O_RDONLY, false, EINVAL},
        {"FIFO for writing", dir + QStringLiteral("/fifo"), O_RDWR, false, EINVAL},
        {"link to a FIFO", dir + QStringLiteral("/link-to-fifo"), O_RDONLY, false, EINVAL},
        {"device without end", QStringLiteral("/dev/zero"), O_RDONLY, false, EINVAL},
        {"folder", dir + QStringLiteral("/folder"), O_RDONLY, false, EINVAL},
        {"missing", dir + QStringLiteral("/none"), O_RDONLY, false, ENOENT},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        errno = 0;
        const int fd = OpenRegularFile(c.path, c.flags);
        EXPECT_EQ(fd >= 0, c.opens);
        if (fd >= 0) {
            // Blocking again, as any descriptor the readers use.
            EXPECT_EQ(::fcntl(fd, F_GETFL) & O_NONBLOCK, 0);
            ::close(fd);
        } else {
            EXPECT_EQ(errno, c.error);
        }
        QFile f;
        EXPECT_EQ(OpenRegularFile(f, c.path, QIODevice::ReadOnly), c.opens);
        if (c.opens)
            EXPECT_EQ(f.readAll(), QByteArray("bytes"));
    }
}
