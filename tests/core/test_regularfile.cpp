// Files from outside are opened only when they are regular files, and never
// wait on a FIFO or a device.
#include "RegularFile.h"
#include "SpecialFiles.h"
#include "TestSupport.h"

#include <QDir>
#include <cerrno>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

// Tries the ways of opening outside files on real objects made in a scratch folder: plain files,
// links, a FIFO, a folder, /dev/zero and a name that does not exist. One table of cases drives
// each test. The first runs both forms of OpenRegularFile, the one returning a descriptor and the
// one filling a QFile. The second runs ReadBoundedFile and then, for the refused rows,
// OpenBoundedFile with the same bound, while a FifoTrap on the FIFO records whether a call waited
// on it.
TEST(RegularFile, OpensOnlyRegularFiles)
{
    const QString dir = testsupport::scratchDir() + QStringLiteral("/regular");
    // mkfifo and symlink fail when the name is taken, so a folder left by an earlier run has to go
    // first.
    QDir(dir).removeRecursively();
    QDir().mkpath(dir + QStringLiteral("/folder"));
    ASSERT_TRUE(testsupport::writeFile(dir + QStringLiteral("/plain"), "bytes"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(dir + QStringLiteral("/fifo")).constData(), 0600), 0);
    // The target is relative and is resolved from the link's own folder, not from the working
    // directory.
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
        // Cleared so that an errno left by the row before cannot satisfy the check of this one.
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
        // This form is opened for reading in the O_RDWR row too, so the content check below holds
        // for each row that opens.
        EXPECT_EQ(OpenRegularFile(f, c.path, QIODevice::ReadOnly), c.opens);
        if (c.opens)
            EXPECT_EQ(f.readAll(), QByteArray("bytes"));
    }
}

// Whole-file reads of outside files: a FIFO, a device, a folder, a missing
// file and a file past the bound are refused at once, with a text that names
// the file and the reason.
TEST(RegularFile, BoundedReadsRefuseWithAReason)
{
    const QString dir = testsupport::scratchDir() + QStringLiteral("/bounded");
    QDir(dir).removeRecursively();
    QDir().mkpath(dir + QStringLiteral("/folder"));
    ASSERT_TRUE(testsupport::writeFile(dir + QStringLiteral("/ten"), "0123456789"));
    // Eleven bytes against a bound of 10, while the file "ten" holds exactly 10: the bound itself
    // is still allowed.
    ASSERT_TRUE(testsupport::makeSparseFile(dir + QStringLiteral("/big"), 11));
    testsupport::FifoTrap fifo(dir + QStringLiteral("/fifo"));
    ASSERT_TRUE(fifo.made());
    const struct {
        const char *what;
        QString path;
        qint64 bound;
        bool reads;
        qint32 number;
        const char *reason;
    } cases[] = {
        {"at the bound", dir + QStringLiteral("/ten"), 10, true, 0, ""},
        {"one byte past the bound", dir + QStringLiteral("/big"), 10, false, 75, "Файл больше 10 байт"},
        {"FIFO", dir + QStringLiteral("/fifo"), 10, false, 75, "Не обычный файл"},
        {"device without end", QStringLiteral("/dev/zero"), 10, false, 75, "Не обычный файл"},
        {"folder", dir + QStringLiteral("/folder"), 10, false, 75, "Не обычный файл"},
        {"missing", dir + QStringLiteral("/none"), 10, false, 53, "Файл не найден"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        FileRefusal refusal;
        const std::optional<QByteArray> bytes = ReadBoundedFile(c.path, c.bound, &refusal);
        EXPECT_EQ(bytes.has_value(), c.reads);
        if (bytes) {
            EXPECT_EQ(*bytes, QByteArray("0123456789"));
            continue;
        }
        EXPECT_EQ(refusal.number, c.number);
        // Only the start and the end of the text are fixed: the reason first, the path last.
        EXPECT_TRUE(refusal.description.startsWith(QString::fromUtf8(c.reason))) << refusal.description.toStdString();
        EXPECT_TRUE(refusal.description.endsWith(c.path)) << refusal.description.toStdString();
        QFile f;
        EXPECT_FALSE(OpenBoundedFile(f, c.path, QIODevice::ReadOnly, c.bound));
        EXPECT_FALSE(f.isOpen());
    }
    // Asked after the loop, so it covers both the read and the open of the FIFO row.
    EXPECT_FALSE(fifo.waited());
    // 32 << 20 is 32 * 1024 * 1024 and 64 << 10 is 64 * 1024, so both come out as whole units;
    // 1000 is no multiple of 1024 and stays in bytes.
    EXPECT_EQ(FileSizeLimitText(32 << 20), QStringLiteral("32 МБ"));
    EXPECT_EQ(FileSizeLimitText(64 << 10), QStringLiteral("64 КБ"));
    EXPECT_EQ(FileSizeLimitText(1000), QStringLiteral("1000 байт"));
}
