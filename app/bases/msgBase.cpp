#include "msgBase.h"

#include "BaseBusy.h"
#include "CodePage.h"
#include "LastLineEnd.h"
#include "MessageDump.h"
#include "Mod_UnixTime.h"
#include "MsgIdSerial.h"
#include "PathResolve.h"
#include "RegularFile.h"
#include "Ui.h"
#include "VbError.h"
#include "modCommon.h"
#include "modErrors.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <limits>
#include <mutex>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString kClass = QStringLiteral("msgBase::");

// The box of a netmail folder that does not exist.
void showPathNotFound()
{
    ui::MsgBox(QStringLiteral("Ошибка!\r\nПуть к Netmail области не найден!"), ui::vbOKOnly | ui::vbCritical | ui::vbSystemModal);
}

// Runs a member's body; a failure becomes the folder box (76, when the member
// shows it) or ReportError with "msgBase::<proc>". A read of `unreadable`
// that fails is told once per opening of the folder. True when the body ran through.
template <class F>
bool guarded(const char *proc, bool pathBox, F &&body, const MessageBase *unreadable = nullptr)
{
    qint32 number = 0;
    QString description;
    try {
        body();
        return true;
    } catch (const VbError &e) {
        number = e.number;
        description = e.description;
    } catch (const std::bad_alloc &) {
        number = VbErr::OutOfMemory;
        description = VbError::standardDescription(number);
    }
    const auto tell = [&] {
        if (number == VbErr::PathNotFound && pathBox)
            showPathNotFound();
        else
            modErrors::ReportError(number, description, kClass + QLatin1String(proc));
    };
    if (unreadable)
        BaseBusy::Unreadable(*unreadable, tell);
    else
        tell();
    return false;
}

bool isWordChar(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_';
}

// One or more word characters followed by ".msg", any case ("17.msg", "abc_1.MSG").
bool isMessageName(const QString &name)
{
    if (name.size() < 5 || !name.endsWith(QLatin1String(".msg"), Qt::CaseInsensitive))
        return false;
    return std::all_of(name.begin(), name.end() - 4, isWordChar);
}

// The number of a "<digits>.msg" name, else -1.
qint64 fileNumberOf(const QString &name)
{
    if (!name.endsWith(QLatin1String(".msg"), Qt::CaseInsensitive))
        return -1;
    const QStringView digits = QStringView(name).chopped(4);
    if (digits.isEmpty() || digits.size() > 18)
        return -1;
    qint64 v = 0;
    for (QChar c : digits) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return -1;
        v = v * 10 + (c.unicode() - '0');
    }
    return v;
}

// A new message's bytes under a temporary name in the message folder: hidden
// and not ending in ".msg", so no reader or tosser takes it for a message.
// The writer holds a lock on the file while the name stands, so that a later
// save can tell a writer's file from one a stopped writer left. The name is
// removed when the object goes (the message keeps its link).
class NewFileTemp {
public:
    NewFileTemp() = default;
    NewFileTemp(const NewFileTemp &) = delete;
    NewFileTemp &operator=(const NewFileTemp &) = delete;
    ~NewFileTemp()
    {
        if (!m_path.isEmpty())
            ::unlink(m_path.toLocal8Bit().constData());
        if (m_fd >= 0)
            ::close(m_fd); // the lock goes with the name
    }
    const QString &path() const { return m_path; }

    // Creates a fresh file (never an existing one), locks it and writes all
    // of `bytes`; 0, or the errno of the failure (the file is removed again).
    int create(const QString &folder, const QByteArray &bytes)
    {
        static std::atomic<quint32> counter{0};
        QString path;
        for (int attempt = 0; m_fd < 0 && attempt < 100; ++attempt) {
            path = JoinPath(folder, QStringLiteral(".vlr-new-%1-%2-%3.tmp")
                                        .arg(::getpid())
                                        .arg(counter++)
                                        .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0')));
            do
                m_fd = ::open(path.toLocal8Bit().constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            while (m_fd < 0 && errno == EINTR);
            if (m_fd < 0 && errno != EEXIST)
                return errno;
        }
        if (m_fd < 0)
            return EEXIST;
        m_path = path;
        struct flock fl {};
        fl.l_type = F_WRLCK;
        fl.l_whence = SEEK_SET;
        // A file system without such locks still takes the save; the file's
        // writer is then known by its process alone.
        (void)::fcntl(m_fd, F_OFD_SETLK, &fl);
        qsizetype done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::write(m_fd, bytes.constData() + done, size_t(bytes.size() - done));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return n < 0 ? errno : EIO;
            done += n;
        }
        return 0;
    }

private:
    QString m_path;
    int m_fd = -1;
};

// The writer's process of a new message's temporary file, by its exact name
// ".vlr-new-<pid>-<count>-<8 lower-case hex digits>.tmp"; 0 for any other name.
pid_t tempFileWriter(const QString &name)
{
    static const QRegularExpression pattern(QStringLiteral("^\\.vlr-new-([1-9][0-9]{0,9})-[0-9]{1,10}-[0-9a-f]{8}\\.tmp$"));
    const QRegularExpressionMatch m = pattern.match(name);
    if (!m.hasMatch())
        return 0;
    const qint64 pid = m.captured(1).toLongLong();
    return pid > 0 && pid <= std::numeric_limits<pid_t>::max() ? pid_t(pid) : 0;
}

// Removes the temporary files that stopped saves left in `folder`: a file of
// that exact name whose writer's process is gone and which no one holds
// locked (a process of that number in another pid namespace, or a writer on
// another machine, still holds its lock). An empty one made within the last
// minute may be a writer's that has not taken its lock yet, and stays.
// Nothing else is touched; what cannot be checked stays.
void removeStoppedSavesFiles(const QString &folder)
{
    const QStringList names = QDir(folder).entryList({QStringLiteral(".vlr-new-*.tmp")},
                                                     QDir::Files | QDir::Hidden | QDir::System, QDir::NoSort);
    for (const QString &name : names) {
        const pid_t pid = tempFileWriter(name);
        if (pid == 0 || pid == ::getpid() || ::kill(pid, 0) == 0 || errno != ESRCH)
            continue;
        const QByteArray path = JoinPath(folder, name).toLocal8Bit();
        const int fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat st {};
        struct flock fl {};
        fl.l_type = F_RDLCK;
        fl.l_whence = SEEK_SET;
        struct stat now {};
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && (st.st_size > 0 || ::time(nullptr) - st.st_mtime >= 60)
            && ::fcntl(fd, F_OFD_SETLK, &fl) == 0 && ::lstat(path.constData(), &now) == 0 && now.st_dev == st.st_dev
            && now.st_ino == st.st_ino)
            ::unlink(path.constData());
        ::close(fd);
    }
}

// rename(2) that never replaces an existing file; 0 or the errno.
int renameNoReplace(const QString &from, const QString &to)
{
    return ::renameat2(AT_FDCWD, from.toLocal8Bit().constData(), AT_FDCWD, to.toLocal8Bit().constData(),
                       RENAME_NOREPLACE) == 0
        ? 0
        : errno;
}

QByteArray readWholeFile(const QString &path, qsizetype from = 0)
{
    QFile f;
    if (!OpenRegularFile(f, path, QIODevice::ReadOnly)) {
        if (!QFileInfo::exists(path))
            throw VbError(VbErr::FileNotFound, QStringLiteral("File not found: ") + QFileInfo(path).fileName());
        throw VbError(VbErr::PathFileAccess, QStringLiteral("Cannot read ") + QFileInfo(path).fileName());
    }
    if (from > 0 && !f.seek(from))
        return QByteArray();
    return f.readAll();
}

// Reads a message file and its header; a file shorter than a header fails.
FtsMessageHeader readHeaderOf(const QByteArray &bytes, const QString &name)
{
    auto h = FtsMessageHeader::read(bytes);
    if (!h)
        throw VbError(VbErr::SubscriptOutOfRange, QStringLiteral("Message file shorter than its header: ") + name);
    return *h;
}

// Decimal digits as a signed 16-bit number; more fails with overflow.
qint16 toInt16(QByteArrayView digits)
{
    qint32 v = 0;
    for (char c : digits) {
        v = v * 10 + (c - '0');
        if (v > 32767)
            throw VbError(VbErr::Overflow, QStringLiteral("Zone does not fit 16 bits: ") + QString::fromLatin1(digits));
    }
    return qint16(v);
}

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Digits at pos; returns the position after them (pos when there are none).
qsizetype digitsAt(QByteArrayView t, qsizetype pos)
{
    while (pos < t.size() && isDigit(t[pos]))
        ++pos;
    return pos;
}

// First zone of "<keyword><blank><zone>:<net>/<node>", the keyword in any case,
// anywhere in the text; `blankAfterNode` also wants a blank after the node
// (INTL). Empty when nothing matches.
QByteArray firstZone(QByteArrayView text, QByteArrayView lowerText, QByteArrayView keyword, bool blankAfterNode)
{
    for (qsizetype at = lowerText.indexOf(keyword); at >= 0; at = lowerText.indexOf(keyword, at + 1)) {
        qsizetype p = at + keyword.size();
        if (p >= text.size() || !isSpace(text[p]))
            continue;
        const qsizetype zoneStart = ++p;
        p = digitsAt(text, p);
        if (p == zoneStart || p >= text.size() || text[p] != ':')
            continue;
        const qsizetype zoneEnd = p;
        qsizetype q = digitsAt(text, ++p);
        if (q == p || q >= text.size() || text[q] != '/')
            continue;
        p = q + 1;
        q = digitsAt(text, p);
        if (q == p)
            continue;
        if (blankAfterNode && (q >= text.size() || !isSpace(text[q])))
            continue;
        return text.sliced(zoneStart, zoneEnd - zoneStart).toByteArray();
    }
    return QByteArray();
}

// A header text field cut before its first NUL, in the message's page; a
// field without one fails.
QString headerText(const QByteArray &field, const char *what, CodePage::TextPage page)
{
    const qsizetype n = field.indexOf('\0');
    if (n < 0)
        throw VbError(VbErr::InvalidArgument, QStringLiteral("Header field without NUL: ") + QLatin1String(what));
    return CodePage::fromPage(QByteArrayView(field).first(n), page);
}

// The stored text up to its NUL.
QByteArrayView beforeNul(QByteArrayView text)
{
    const qsizetype nul = text.indexOf('\0');
    return nul < 0 ? text : text.first(nul);
}

// A name field as written: at most width - 1 bytes, cut between two
// characters of its page, a NUL, blanks up to the width.
QByteArray nameField(const QByteArray &stored, qsizetype width, CodePage::TextPage page)
{
    QByteArray f = CodePage::leftWhole(stored, width - 1, page);
    f += '\0';
    f += QByteArray(width - f.size(), ' ');
    return f;
}

// Serials of MSGID lines: the clock in 1/32 seconds, never repeating (also
// across runs); the 32-bit counter comes round after about four years.
quint32 nextMsgIdSerial()
{
    return quint32(MsgIdSerial::next(JoinPath(modCommon::UserDataDir(), QStringLiteral("msg.msgid")),
                                     Mod_UnixTime::SecondsSince1970() * 32));
}

struct FidoAddress {
    QString zone;
    qint16 net = 0, node = 0;
    QString point;
};

// Exactly one "zone:net/node[.point]" in the text, else nullopt. Nets and nodes
// that do not fit 16 bits throw overflow.
std::optional<FidoAddress> parseSingleAddress(const QString &text)
{
    static const QRegularExpression re(QStringLiteral("(\\d+):(\\d+)/(\\d+)\\.{0,1}(\\d*)"),
                                       QRegularExpression::CaseInsensitiveOption);
    auto it = re.globalMatch(text);
    if (!it.hasNext())
        return std::nullopt;
    const QRegularExpressionMatch m = it.next();
    if (it.hasNext())
        return std::nullopt;
    auto to16 = [](const QString &digits) {
        bool ok = false;
        const qint32 v = digits.toInt(&ok);
        if (!ok || v > 32767)
            throw VbError(VbErr::Overflow, QStringLiteral("Net or node does not fit 16 bits: ") + digits);
        return qint16(v);
    };
    FidoAddress a;
    a.zone = m.captured(1);
    a.net = to16(m.captured(2));
    a.node = to16(m.captured(3));
    a.point = m.captured(4);
    return a;
}

// The control lines of a stored text (before its NUL), without their byte 1.
QList<QByteArray> controlLines(const QByteArray &text)
{
    QList<QByteArray> out;
    const qsizetype nul = text.indexOf('\0');
    const QByteArrayView body = nul < 0 ? QByteArrayView(text) : QByteArrayView(text).first(nul);
    for (QByteArrayView line : body.toByteArray().split('\r')) {
        while (!line.isEmpty() && line.front() == '\n')
            line = line.sliced(1);
        if (!line.isEmpty() && line.front() == '\x01')
            out.append(line.sliced(1).toByteArray());
    }
    return out;
}

} // namespace

msgBase::msgBase()
    : MonthNames{QStringLiteral("Jan"), QStringLiteral("Feb"), QStringLiteral("Mar"), QStringLiteral("Apr"),
                 QStringLiteral("May"), QStringLiteral("Jun"), QStringLiteral("Jul"), QStringLiteral("Aug"),
                 QStringLiteral("Sep"), QStringLiteral("Oct"), QStringLiteral("Nov"), QStringLiteral("Dec")}
{
}

QByteArray msgBase::FtsDateTime(const QDateTime &local) { return Mod_UnixTime::FtsDateText(local); }

QDateTime msgBase::fileCreationTime(const QFileInfo &info) const
{
    const QDateTime born = info.birthTime();
    return born.isValid() ? born : info.lastModified();
}

QString msgBase::folderPath() const
{
    if (PathTooLong(m_DBName))
        throw VbError(VbErr::PathFileAccess, PathTooLongText(m_DBName));
    const QString folder = ResolvePath(m_DBName);
    if (m_DBName.isEmpty() || !QFileInfo(folder).isDir())
        throw VbError(VbErr::PathNotFound, QStringLiteral("Path not found: ") + m_DBName);
    return folder;
}

QString msgBase::filePath(const MsgHeaderEntry &e) const { return JoinPath(folderPath(), e.DiskName); }

void msgBase::checkPosition(qint32 n) const
{
    if (n < 1 || n > qint32(m_table.size()))
        throw VbError(VbErr::SubscriptOutOfRange);
}

qint32 msgBase::MessageCountByEcho(const QString &Echo)
{
    qint32 count = 0;
    guarded("MessageCountByEcho", true, [&] {
        const QString folder = ResolvePath(Echo);
        if (Echo.isEmpty() || !QFileInfo(folder).isDir())
            throw VbError(VbErr::PathNotFound);
        const QDir dir(folder);
        for (const QString &name : dir.entryList(QDir::Files, QDir::NoSort))
            if (isMessageName(name))
                ++count;
    });
    return count;
}

void msgBase::OpenDB()
{
    BaseBusy::Opened(*this);
    std::vector<MsgHeaderEntry> table;
    QString firstBad;
    qint32 firstBadNumber = 0;
    const bool ok = guarded("OpenDB", true, [&] {
        const QDir dir(folderPath());
        // Regular files only: a FIFO or device named like a message is never opened.
        const QFileInfoList files = dir.entryInfoList(QDir::Files, QDir::NoSort);
        table.reserve(size_t(files.size()));
        for (const QFileInfo &info : files) {
            const QString name = info.fileName();
            if (!isMessageName(name) || info.size() == 0)
                continue;
            // A file that cannot be a message (short, unreadable, a zone out of
            // range) is left out; the first such failure is reported below.
            try {
                const QByteArray bytes = readWholeFile(info.filePath());
                MsgHeaderEntry e;
                e.Header = readHeaderOf(bytes, name);
                const QByteArrayView text = QByteArrayView(bytes).sliced(FtsMessageHeader::Size);
                const QByteArray lower = text.toByteArray().toLower();
                const QByteArray orig = firstZone(text, lower, "msgid:", false);
                const QByteArray dest = firstZone(text, lower, "intl", true);
                e.OrigZone = orig.isEmpty() ? 2 : toInt16(orig);
                e.DestZone = dest.isEmpty() ? 2 : toInt16(dest);
                e.FileName = name.toLower();
                e.DiskName = name;
                e.DateCreated = fileCreationTime(info);
                e.FileNumber = fileNumberOf(name);
                e.Page = CodePage::pageOfControlLines(beforeNul(text));
                table.push_back(std::move(e));
            } catch (const VbError &err) {
                if (firstBadNumber == 0) {
                    firstBadNumber = err.number;
                    firstBad = err.description;
                }
            }
        }
        std::stable_sort(table.begin(), table.end(), [](const MsgHeaderEntry &a, const MsgHeaderEntry &b) {
            if (a.DateCreated != b.DateCreated)
                return a.DateCreated < b.DateCreated;
            const quint64 na = quint64(a.FileNumber), nb = quint64(b.FileNumber); // -1 sorts last
            if (na != nb)
                return na < nb;
            return a.FileName < b.FileName;
        });
    });
    m_table = ok ? std::move(table) : std::vector<MsgHeaderEntry>();
    m_tableFolder = m_DBName;
    m_MessageCount = qint32(m_table.size());
    if (firstBadNumber != 0)
        BaseBusy::Unreadable(*this, [&] { modErrors::ReportError(firstBadNumber, firstBad, kClass + QLatin1String("OpenDB")); });
}

namespace {

struct HeaderDates {
    qint32 written, arrived;
};

// Bytes 176..183 hold two time stamps in the files this class writes, but the
// zones and points of FTS-0001's own layout in those of other tossers. The
// date text is the field both share: where the written stamp disagrees with
// it, the text gives the date and the eight bytes give no arrival.
HeaderDates datesOf(const FtsMessageHeader &h)
{
    const auto text = Mod_UnixTime::FtsDateFromText(h.DateTime);
    if (!text || text->seconds < std::numeric_limits<qint32>::min() || text->seconds > std::numeric_limits<qint32>::max())
        return {h.Written, h.Arrived};
    const qint64 past = qint64(h.Written) - text->seconds;
    if (past >= 0 && past < text->span)
        return {h.Written, h.Arrived};
    return {qint32(text->seconds), 0};
}

} // namespace

void msgBase::GetHeadesByNum(qint32 NumberMessage)
{
    if (NumberMessage == 0 || m_MessageCount < 1 || NumberMessage > m_MessageCount)
        return;
    setHeaderMembers(NumberMessage, "GetHeadesByNum");
}

bool msgBase::setHeaderMembers(qint32 NumberMessage, const char *proc)
{
    QString from, to, subj;
    const bool ok = guarded(proc, false, [&] {
        checkPosition(NumberMessage);
        const MsgHeaderEntry &e = entry(NumberMessage);
        const FtsMessageHeader &h = e.Header;
        from = headerText(h.From, "From", e.Page);
        to = headerText(h.To, "To", e.Page);
        subj = headerText(h.Subject, "Subject", e.Page);
    });
    // A failed read leaves neutral members, never another message's values.
    m_From = ok ? from : QString();
    m_rTo = ok ? to : QString();
    m_Subj = ok ? subj : QString();
    if (!ok) {
        m_FromAddr.clear();
        m_rToAddr.clear();
        m_MessageFlags = m_DateArrived = m_DateWritten = m_ReplayTo = m_ReplayNext = 0;
        return false;
    }
    const MsgHeaderEntry &e = entry(NumberMessage);
    const FtsMessageHeader &h = e.Header;
    m_FromAddr = QStringLiteral("%1:%2/%3").arg(e.OrigZone).arg(h.OrigNet).arg(h.OrigNode);
    m_rToAddr = QStringLiteral("%1:%2/%3").arg(e.DestZone).arg(h.DestNet).arg(h.DestNode);
    m_MessageFlags = h.Attribute;
    const HeaderDates dates = datesOf(h);
    m_DateArrived = dates.arrived;
    m_DateWritten = dates.written;
    m_ReplayTo = h.ReplyTo;
    m_ReplayNext = h.NextReply;
    return true;
}

void msgBase::GetHeadesByNumForTree(qint32 NumberMessage)
{
    if (NumberMessage == 0 || m_MessageCount < 1 || NumberMessage > m_MessageCount)
        return;
    QString from, subj;
    const bool ok = guarded("GetHeadesByNumForTree", false, [&] {
        checkPosition(NumberMessage);
        const MsgHeaderEntry &e = entry(NumberMessage);
        const FtsMessageHeader &h = e.Header;
        subj = headerText(h.Subject, "Subject", e.Page);
        from = headerText(h.From, "From", e.Page);
    });
    m_Subj = ok ? subj : QString();
    m_From = ok ? from : QString();
    m_ReplayTo = ok ? entry(NumberMessage).Header.ReplyTo : 0;
    m_ReplayNext = ok ? entry(NumberMessage).Header.NextReply : 0;
}

void msgBase::GetHeadesByNumAll(qint32 NumberMessage)
{
    if (NumberMessage == 0 || m_MessageCount < 1 || NumberMessage > m_MessageCount)
        return;
    QString fromAddr, toAddr;
    const bool ok = guarded("GetHeadesByNumAll", true, [&] {
        checkPosition(NumberMessage);
        const MsgHeaderEntry &e = entry(NumberMessage);
        const QByteArray bytes = readWholeFile(filePath(e));
        readHeaderOf(bytes, e.FileName);
        QByteArray fromZone, toZone, fromPoint, toPoint, intlFrom, intlTo;
        // The digits need no code-page conversion; a later line overwrites an earlier one.
        auto zoneAfter = [](const QByteArray &line, qsizetype at) {
            const qsizetype blank = line.indexOf(' ', at);
            if (blank < 0)
                return QByteArray();
            const qsizetype colon = line.indexOf(':', blank + 1);
            return line.mid(blank + 1, colon < 0 ? -1 : colon - blank - 1);
        };
        for (const QByteArray &line : bytes.mid(FtsMessageHeader::Size).split('\r')) {
            qsizetype at;
            if ((at = line.indexOf("\x01TOPT ")) >= 0)
                toPoint = line.mid(at + 6);
            else if ((at = line.indexOf("\x01" "FMPT ")) >= 0)
                fromPoint = line.mid(at + 6);
            if ((at = line.indexOf("\x01MSGID: ")) >= 0)
                fromZone = zoneAfter(line, at);
            if ((at = line.indexOf("\x01REPLY: ")) >= 0)
                toZone = zoneAfter(line, at);
            // INTL names both zones; it stands in where MSGID or REPLY is missing.
            if (intlTo.isEmpty() && (at = line.indexOf("\x01INTL ")) >= 0) {
                const QList<QByteArray> ends = line.mid(at + 6).trimmed().split(' ');
                if (ends.size() >= 2 && ends.at(0).contains(':') && ends.at(1).contains(':')) {
                    intlTo = ends.at(0).left(ends.at(0).indexOf(':'));
                    intlFrom = ends.at(1).left(ends.at(1).indexOf(':'));
                }
            }
        }
        if (fromZone.isEmpty())
            fromZone = intlFrom;
        if (toZone.isEmpty())
            toZone = intlTo;
        const FtsMessageHeader &h = e.Header;
        fromAddr = QStringLiteral("%1:%2/%3.%4")
                       .arg(CodePage::fromCp866(fromZone))
                       .arg(h.OrigNet)
                       .arg(h.OrigNode)
                       .arg(fromPoint.isEmpty() ? QStringLiteral("0") : CodePage::fromCp866(fromPoint));
        toAddr = QStringLiteral("%1:%2/%3.%4")
                     .arg(CodePage::fromCp866(toZone))
                     .arg(h.DestNet)
                     .arg(h.DestNode)
                     .arg(toPoint.isEmpty() ? QStringLiteral("0") : CodePage::fromCp866(toPoint));
    });
    if (!ok || !setHeaderMembers(NumberMessage, "GetHeadesByNumAll"))
        return;
    m_FromAddr = fromAddr;
    m_rToAddr = toAddr;
}

void msgBase::GetMessageByNum(qint32 NumberMessage, bool ReCode)
{
    (void)ReCode;
    beginTextRead();
    if (NumberMessage == 0 || m_MessageCount <= 0 || NumberMessage > m_MessageCount)
        return;
    if (!guarded("GetMessageByNum", true, [&] { checkPosition(NumberMessage); }))
        return;
    m_textUnreadable = !guarded("GetMessageByNum", true, [&] {
        const QByteArray text = readWholeFile(filePath(entry(NumberMessage)), FtsMessageHeader::Size);
        const QByteArrayView stored = beforeNul(text);
        QString message = modCommon::TrimBlanks(CodePage::fromPage(stored, CodePage::pageOfControlLines(stored)));
        message.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
        m_Message = message;
    }, this);
}

qint32 msgBase::GetMessageStatusByNum(qint32 NumberMessage, qint32 Status)
{
    if (NumberMessage > m_MessageCount || NumberMessage <= 0 || m_DBName.isEmpty())
        return 0;
    // A file gone or cut short since OpenDB reads as unread and is never created.
    const MsgHeaderEntry &e = entry(NumberMessage);
    const QString path = JoinPath(ResolvePath(m_DBName), e.DiskName);
    QFile f;
    if (!OpenRegularFile(f, path, QIODevice::ReadOnly))
        return 0;
    const auto h = FtsMessageHeader::read(f.read(FtsMessageHeader::Size));
    f.close();
    if (!h)
        return 0;
    const bool read = (h->Attribute & 0x0004) != 0;
    if (Status == -1)
        return read ? 1 : 0;
    if (read)
        return 0;
    beforeReadMarkWrite(path);
    // Only the attribute word is written back, read again right before: bits a
    // tosser set meanwhile (Sent...) are kept.
    guarded("GetMessageStatusByNum", false, [&] {
        QFile w;
        if (!OpenRegularFile(w, path, QIODevice::ReadWrite | QIODevice::ExistingOnly)) {
            if (!QFileInfo::exists(path))
                return; // gone since: nothing to mark, nothing created
            throw VbError(VbErr::PathFileAccess, QStringLiteral("Cannot write ") + e.FileName);
        }
        if (w.size() < FtsMessageHeader::Size)
            return; // cut short since: not a message to mark
        QByteArray now;
        if (w.seek(FtsMessageHeader::AttributeOffset))
            now = w.read(2);
        if (now.size() != 2)
            throw VbError(VbErr::PathFileAccess, QStringLiteral("Cannot read ") + e.FileName);
        const quint16 attr = ByteReader(now).u16();
        if (attr & 0x0004)
            return;
        ByteWriter word;
        word.u16(quint16(attr | 0x0004));
        if (!w.seek(FtsMessageHeader::AttributeOffset) || w.write(word.data()) != 2 || !w.flush())
            throw VbError(VbErr::PathFileAccess, QStringLiteral("Cannot write ") + e.FileName);
    });
    return 0;
}

qint32 msgBase::GetLastReadMsgNum(qint32 NumberMessage)
{
    qint32 result = 0;
    qint32 number = 0;
    QString description;
    try {
        if (NumberMessage == 0) {
            if (m_MessageCount <= 0)
                return 0;
            const QString folder = folderPath();
            // A lastread that is no regular file (a FIFO) reads as missing.
            QFile f;
            quint16 v = 0;
            if (OpenRegularFile(f, ResolvePath(JoinPath(folder, QStringLiteral("lastread"))), QIODevice::ReadOnly)) {
                QByteArray two = f.read(2);
                two.resize(2, '\0');
                v = ByteReader(two).u16();
            }
            result = 1;
            for (qint32 i = 1; i <= m_MessageCount; ++i)
                if (entry(i).FileNumber == v) {
                    result = i;
                    break;
                }
            return result;
        }
        // Store the file number of that position; one that a 16-bit word cannot hold is not stored.
        if (NumberMessage < 0 || NumberMessage > m_MessageCount)
            return 0;
        const qint64 fileNumber = entry(NumberMessage).FileNumber;
        if (fileNumber < 0 || fileNumber > 0xFFFF)
            return 0;
        const QString folder = folderPath();
        const QString path = ResolvePath(JoinPath(folder, QStringLiteral("lastread")));
        QFile f;
        if (!OpenRegularFile(f, path, QIODevice::ReadWrite))
            throw VbError(VbErr::PathFileAccess, QStringLiteral("Cannot write lastread"));
        ByteWriter word;
        word.u16(quint16(fileNumber));
        if (f.write(word.data()) != 2 || !f.flush())
            throw VbError(VbErr::PathFileAccess, QStringLiteral("Cannot write lastread"));
        return 0;
    } catch (const VbError &e) {
        number = e.number;
        description = e.description;
    } catch (const std::bad_alloc &) {
        number = VbErr::OutOfMemory;
        description = VbError::standardDescription(number);
    }
    if (number != VbErr::PathNotFound && number != VbErr::SubscriptOutOfRange)
        modErrors::ReportError(number, description, kClass + QLatin1String("GetLastReadMsgNum"));
    return 0;
}

void msgBase::DeleteMessageByNum(qint32 NumberMessage)
{
    if (NumberMessage == 0 || m_MessageCount < 1 || NumberMessage > m_MessageCount)
        return;
    guarded("DeleteMessageByNum", true, [&] {
        checkPosition(NumberMessage);
        const MsgHeaderEntry &e = entry(NumberMessage);
        const QString path = filePath(e);
        QFile f(path);
        if (!f.remove()) {
            if (!QFileInfo::exists(path))
                throw VbError(VbErr::FileNotFound, QStringLiteral("File not found: ") + e.FileName);
            throw VbError(VbErr::PathFileAccess, QStringLiteral("Cannot delete ") + e.FileName);
        }
        m_table.erase(m_table.begin() + (NumberMessage - 1));
        m_MessageCount = qint32(m_table.size());
    });
}

CodePage::TextPage msgBase::PageByNum(qint32 NumberMessage) const
{
    if (NumberMessage < 1 || size_t(NumberMessage) > m_table.size())
        return CodePage::TextPage::Cp866;
    return m_table[size_t(NumberMessage - 1)].Page;
}

QString msgBase::MessageKeyByNum(qint32 NumberMessage) const
{
    if (NumberMessage < 1 || size_t(NumberMessage) > m_table.size())
        return QString();
    return m_table[size_t(NumberMessage - 1)].FileName;
}

qint32 msgBase::PositionOfKey(const QString &key) const
{
    if (key.isEmpty())
        return 0;
    for (size_t i = 0; i < m_table.size(); ++i)
        if (m_table[i].FileName == key)
            return qint32(i + 1);
    return 0;
}

int msgBase::linkFile(const QString &from, const QString &to) const
{
    return ::link(from.toLocal8Bit().constData(), to.toLocal8Bit().constData()) == 0 ? 0 : errno;
}

qint64 msgBase::nextFileNumber(const QString &folder) const
{
    qint64 highest = 0;
    // Every entry counts, folders too; names other than "<digits>.msg" are not ours.
    for (const QString &name : QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                                      QDir::NoSort))
        highest = std::max(highest, fileNumberOf(name));
    return highest + 1;
}

QByteArray msgBase::controlValue(qint32 position, QByteArrayView name) const
{
    // The table names files of the folder it was read from: another folder, no message.
    if (position < 1 || position > m_MessageCount || m_tableFolder != m_DBName)
        return QByteArray();
    try {
        const QByteArray bytes = readWholeFile(filePath(entry(position)));
        if (bytes.size() < FtsMessageHeader::Size)
            return QByteArray();
        for (const QByteArray &line : controlLines(bytes.mid(FtsMessageHeader::Size)))
            if (line.startsWith(name))
                return line.mid(name.size()).trimmed();
    } catch (const VbError &) {
    }
    return QByteArray();
}

QString msgBase::MsgIdByNum(qint32 NumberMessage) { return CodePage::fromCp866(controlValue(NumberMessage, "MSGID: ")); }

QString msgBase::ReplyIdByNum(qint32 NumberMessage) { return CodePage::fromCp866(controlValue(NumberMessage, "REPLY: ")); }

qint32 msgBase::WriteMessage()
{
    const int warn = ui::vbOKOnly | ui::vbExclamation | ui::vbSystemModal;
    if (m_rToAddr.isEmpty() || m_FromAddr.isEmpty()) {
        ui::MsgBox(QStringLiteral("Адрес получателя или отправителя не должены быть пустыми!"), warn);
        return -1;
    }
    qint32 result = -1;
    guarded("WriteMessage", true, [&] {
        const CodePage::TextPage page = m_WritePage;
        const QByteArray subj = CodePage::toPage(m_Subj, page);
        const QByteArray from = CodePage::toPage(m_From, page);
        const QByteArray to = CodePage::toPage(m_rTo, page);
        const QByteArray text = CodePage::toPage(WithLastLineEnd(m_Message), page);
        const qint64 writtenSecs = m_KeepDates ? m_DateWritten : Mod_UnixTime::SecondsSince1970();
        const QDateTime written = Mod_UnixTime::UnixToDateTime(writtenSecs);

        const auto dest = parseSingleAddress(m_rToAddr);
        if (!dest) {
            ui::MsgBox(QStringLiteral("Адрес получателя должен соответствовать формату!"), warn);
            return;
        }
        const auto orig = parseSingleAddress(m_FromAddr);
        if (!orig) {
            ui::MsgBox(QStringLiteral("Адрес отправителя должен соответствовать формату!"), warn);
            return;
        }
        // Everything that can fail on a number is checked before the file exists.
        if (m_MessageFlags < -32768 || m_MessageFlags > 0xFFFF)
            throw VbError(VbErr::Overflow, QStringLiteral("Attribute does not fit 16 bits"));
        auto zone16 = [](const QString &zone) {
            bool ok = false;
            const qint32 v = zone.toInt(&ok);
            if (!ok || v > 32767)
                throw VbError(VbErr::Overflow, QStringLiteral("Zone does not fit 16 bits: ") + zone);
            return qint16(v);
        };
        const qint16 origZone = zone16(orig->zone), destZone = zone16(dest->zone);
        const QString folder = folderPath();

        FtsMessageHeader h;
        h.From = nameField(from, FtsMessageHeader::NameWidth, page);
        h.To = nameField(to, FtsMessageHeader::NameWidth, page);
        h.Subject = nameField(subj, FtsMessageHeader::SubjectWidth, page);
        h.DateTime = FtsDateTime(written); // 19 characters and a NUL
        h.DestNode = dest->node;
        h.OrigNode = orig->node;
        h.OrigNet = orig->net;
        h.DestNet = dest->net;
        h.Written = qint32(writtenSecs);
        if (m_KeepDates)
            h.Arrived = m_DateArrived;
        h.Attribute = qint16(quint16(m_MessageFlags));

        QByteArray body;
        auto kludge = [&body](const QString &line) {
            body += '\x01';
            body += CodePage::toCp866(line);
            body += '\r';
        };
        kludge(QStringLiteral("INTL %1:%2/%3 %4:%5/%6")
                   .arg(dest->zone).arg(dest->net).arg(dest->node)
                   .arg(orig->zone).arg(orig->net).arg(orig->node));
        if (!dest->point.isEmpty() && dest->point != QLatin1String("0"))
            kludge(QStringLiteral("TOPT ") + dest->point);
        if (!orig->point.isEmpty() && orig->point != QLatin1String("0"))
            kludge(QStringLiteral("FMPT ") + orig->point);
        const QByteArray replyId =
            m_ReplyId.trimmed().isEmpty() ? controlValue(m_ReplayTo, "MSGID: ") : CodePage::toCp866(m_ReplyId.trimmed());
        if (!replyId.isEmpty()) {
            body += "\x01REPLY: ";
            body += replyId;
            body += '\r';
        }
        kludge(QStringLiteral("MSGID: ") + m_FromAddr + QLatin1Char(' ') + QString::number(nextMsgIdSerial(), 16));
        kludge(QStringLiteral("PID: ") + ui::appTitle());
        body += "\x01" "CHRS: " + CodePage::chrsValue(page) + '\r';
        body += text;
        body += '\0';
        const QByteArray bytes = h.write() + body;

        // The whole file is written under a temporary name first and then
        // linked to its number, so that no tosser ever sees a half-written
        // *.msg. The link never replaces a file: a name that appeared since the
        // folder was listed (a tosser, another copy of us) is skipped for the next number.
        removeStoppedSavesFiles(folder);
        NewFileTemp temp;
        if (const int err = temp.create(folder, bytes); err != 0)
            throw VbError(err == ENOENT ? VbErr::PathNotFound : VbErr::PathFileAccess,
                          QStringLiteral("Cannot write a new message in ") + folder + QStringLiteral(" (")
                              + QString::fromLocal8Bit(std::strerror(err)) + QLatin1Char(')'));
        qint64 number = nextFileNumber(folder);
        QString name;
        for (int attempt = 0;; ++attempt, ++number) {
            name = QString::number(number) + QStringLiteral(".msg");
            const QString path = JoinPath(folder, name);
            int err = linkFile(temp.path(), path);
            if (err == EPERM || err == EOPNOTSUPP || err == ENOSYS)
                err = renameNoReplace(temp.path(), path); // a file system without hard links
            if (err == 0)
                break;
            if (err == EEXIST && attempt < 1000)
                continue;
            throw VbError(VbErr::PathFileAccess, QStringLiteral("Cannot create ") + name + QStringLiteral(" (")
                                                     + QString::fromLocal8Bit(std::strerror(err)) + QLatin1Char(')'));
        }

        MsgHeaderEntry e;
        e.Header = h;
        e.FileName = name;
        e.DiskName = name;
        e.DateCreated = QDateTime::currentDateTime();
        e.OrigZone = origZone;
        e.DestZone = destZone;
        e.FileNumber = number;
        e.Page = page;
        m_table.push_back(std::move(e));
        m_MessageCount = qint32(m_table.size());
        result = 0;
    });
    return result;
}

QString msgBase::GetMessageDumpByNum(qint32 NumberMessage)
{
    if (NumberMessage == 0 || m_MessageCount <= 0 || NumberMessage > m_MessageCount)
        return QString();
    QString out;
    guarded("GetMessageDumpByNum", true, [&] {
        checkPosition(NumberMessage);
        // A copy: the dump yields to the event loop while it runs.
        const MsgHeaderEntry e = entry(NumberMessage);
        const QByteArray bytes = readWholeFile(filePath(e));
        if (bytes.size() < FtsMessageHeader::Size)
            throw VbError(VbErr::SubscriptOutOfRange, QStringLiteral("Message file shorter than its header: ") + e.FileName);
        const FtsMessageHeader &h = e.Header;
        const QString crlf = QStringLiteral("\r\n");
        auto field = [](const QByteArray &f) { return CodePage::fromCp1251(QByteArray(f).replace('\0', QByteArray())); };
        auto block = [](QByteArrayView b) {
            QString s = modCommon::TrimBlanks(DumpByteArray(b, 0, DumpChars::Oem));
            s.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
            return s;
        };
        QString t;
        t += QStringLiteral("Hexdump of Fido/Opus-style message header and text") + crlf;
        t += QString(78, QLatin1Char('-')) + crlf;
        t += crlf;
        t += QStringLiteral("File\t\t: ") + m_DBName + QLatin1Char('\\') + e.FileName + crlf;
        t += QStringLiteral("From\t\t: ") + field(h.From) + crlf;
        t += QStringLiteral("To\t\t: ") + field(h.To) + crlf;
        t += QStringLiteral("Subject\t\t: ") + field(h.Subject) + crlf;
        t += QStringLiteral("DateTime\t: ") + field(h.DateTime) + crlf;
        t += QStringLiteral("OrigAddr\t\t: %1/%2").arg(h.OrigNet).arg(h.OrigNode) + crlf;
        t += QStringLiteral("DestAddr\t: %1/%2").arg(h.DestNet).arg(h.DestNode) + crlf;
        t += QStringLiteral("Reply\t\t: %1\tSee : %2").arg(h.ReplyTo).arg(h.NextReply) + crlf;
        t += QStringLiteral("TimesRead\t: %1\tCost: %2").arg(h.TimesRead).arg(h.Cost) + crlf;
        t += QStringLiteral("Attribute\t\t: %1 (%2h)").arg(h.Attribute).arg(DumpHex(h.Attribute, 2)) + crlf;
        t += QStringLiteral("Written\t\t: ") + Mod_UnixTime::UnixToDate(h.Written) + QStringLiteral(" (")
            + DumpHex(h.Written, 4) + QStringLiteral("h)") + crlf;
        t += QStringLiteral("Arrived\t\t: ") + Mod_UnixTime::UnixToDate(h.Arrived) + QStringLiteral(" (")
            + DumpHex(h.Arrived, 4) + QStringLiteral("h)") + crlf;
        t += crlf;
        t += QStringLiteral("Hexdump of message header:") + crlf;
        t += block(QByteArrayView(bytes).first(FtsMessageHeader::Size));
        t += crlf + crlf + QStringLiteral("Hexdump message text:") + crlf;
        t += block(QByteArrayView(bytes).sliced(FtsMessageHeader::Size));
        t += crlf + crlf;
        out = t;
    });
    return out;
}
