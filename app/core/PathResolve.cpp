#include "PathResolve.h"

#include <QFile>
#include <climits>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A directory descriptor that closes itself.
class DirFd {
public:
    explicit DirFd(int fd = -1) : m_fd(fd) {}
    DirFd(const DirFd &) = delete;
    DirFd &operator=(const DirFd &) = delete;
    ~DirFd() { reset(-1); }
    void reset(int fd)
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = fd;
    }
    int get() const { return m_fd; }

private:
    int m_fd;
};

// The entry of the folder at `dir` whose name equals `part` without regard to case.
QString matchWithoutCase(int dir, const QString &part)
{
    const int fd = ::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return QString();
    DIR *d = ::fdopendir(fd);
    if (!d) {
        ::close(fd);
        return QString();
    }
    QString match;
    while (const dirent *e = ::readdir(d)) {
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0)
            continue;
        const QString name = QFile::decodeName(e->d_name);
        if (name.compare(part, Qt::CaseInsensitive) == 0) {
            match = name;
            break;
        }
    }
    ::closedir(d);
    return match;
}

void appendPart(QString &path, const QString &part)
{
    if (!path.isEmpty() && !path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    path += part;
}

} // namespace

bool PathTooLong(const QString &path) { return QFile::encodeName(path).size() >= PATH_MAX; }

QString PathTooLongText(const QString &path)
{
    return QStringLiteral("Path longer than the system's limit of %1 bytes: %2...").arg(PATH_MAX).arg(path.left(60));
}

QString ResolvePath(const QString &configured)
{
    QString path = configured;
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // A path past the limit is given back as it is; opening it fails with ENAMETOOLONG.
    if (path.isEmpty() || PathTooLong(path))
        return path;
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) == 0)
        return path;

    // Level by level from a descriptor of the folder reached so far, so that
    // each level costs the same however deep the path is.
    const bool absolute = path.startsWith(QLatin1Char('/'));
    const QStringList parts = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString current = absolute ? QStringLiteral("/") : QString();
    DirFd dir(::open(absolute ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const QString &part = parts[i];
        QString name = part;
        if (dir.get() < 0
            || (part != QLatin1String(".") && part != QLatin1String("..")
                && ::fstatat(dir.get(), QFile::encodeName(part).constData(), &st, 0) != 0)) {
            name = dir.get() < 0 ? QString() : matchWithoutCase(dir.get(), part);
            if (name.isEmpty()) {
                // Nothing further can match: keep the rest as written.
                appendPart(current, parts.mid(i).join(QLatin1Char('/')));
                return current;
            }
        }
        appendPart(current, name);
        if (i + 1 < parts.size() && name != QLatin1String("."))
            dir.reset(::openat(dir.get(), QFile::encodeName(name).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    }
    return current;
}

QString JoinPath(const QString &folder, const QString &name)
{
    if (folder.isEmpty())
        return name;
    if (folder.endsWith(QLatin1Char('/')) || folder.endsWith(QLatin1Char('\\')))
        return folder + name;
    return folder + QLatin1Char('/') + name;
}
