#include "clsFIPS_Base.h"
#include "BaseBusy.h"

#include "CodePage.h"
#include "Mod_UnixTime.h"
#include "PathResolve.h"
#include "PosixFile.h"
#include "RegularFile.h"
#include "TrimAtNull.h"
#include "VbError.h"
#include "modErrors.h"

#include <QDir>
#include <algorithm>
#include <QFile>
#include <QFileInfo>
#include <QTimeZone>
#include <functional>
#include <limits>

namespace {

constexpr qint32 BadRecordNumber = 63;

void report(const VbError &e, const char *member)
{
    modErrors::ReportError(e.number, e.description, QStringLiteral("clsFIPS_Base::") + QLatin1String(member));
}

qint32 openErrorFor(const QString &path)
{
    const QFileInfo fi(path);
    if (!fi.exists())
        return fi.dir().exists() ? VbErr::FileNotFound : VbErr::PathNotFound;
    return VbErr::PathFileAccess;
}

QByteArray readWhole(const QString &path)
{
    QFile f;
    if (!OpenRegularFile(f, path, QIODevice::ReadOnly))
        throw VbError(openErrorFor(path));
    QByteArray bytes = f.readAll();
    if (f.error() != QFileDevice::NoError)
        throw VbError(VbErr::PathFileAccess);
    return bytes;
}

// Up to `len` bytes at `off`; fewer (or none) when the file ends first.
QByteArray readAt(const QString &path, qint64 off, qint64 len)
{
    QFile f;
    if (!OpenRegularFile(f, path, QIODevice::ReadOnly))
        throw VbError(openErrorFor(path));
    const qint64 size = f.size();
    if (off < 0 || len < 0)
        throw VbError(VbErr::InvalidArgument);
    if (off > size)
        return QByteArray();
    len = std::min(len, size - off);
    QByteArray bytes;
    if (len > 0) {
        if (!f.seek(off))
            throw VbError(VbErr::PathFileAccess);
        bytes = f.read(len);
        if (bytes.size() != len)
            throw VbError(VbErr::PathFileAccess);
    }
    return bytes;
}

// Reads the whole record of `size` bytes at `off`, lets `change` edit it and
// writes it back in place when `change` returns true. The file is never
// created or lengthened: false when the file does not hold the record whole.
bool updateRecord(const QString &path, qint64 off, qint64 size, const std::function<bool(QByteArray &)> &change)
{
    QFile f;
    if (!OpenRegularFile(f, path, QIODevice::ReadWrite | QIODevice::ExistingOnly))
        throw VbError(openErrorFor(path));
    const qint64 fileSize = f.size();
    if (off < 0 || off > fileSize || size > fileSize - off)
        return false;
    if (!f.seek(off))
        throw VbError(VbErr::PathFileAccess);
    QByteArray record = f.read(size);
    if (record.size() != size)
        throw VbError(VbErr::PathFileAccess);
    if (!change(record))
        return true;
    if (!f.seek(off) || f.write(record) != size || !f.flush())
        throw VbError(VbErr::PathFileAccess);
    return true;
}

// Where areas.wwd lies for a .hdr path, and the base file name that its records are keyed by.
struct AreaKey {
    QString areasPath;
    QString key; // padded with NULs to the field's width
};

AreaKey areaKeyFor(const QString &hdrPath)
{
    const qsizetype cut = std::max(hdrPath.lastIndexOf(QLatin1Char('\\')), hdrPath.lastIndexOf(QLatin1Char('/')));
    QString name = hdrPath.mid(cut + 1);
    name.remove(QStringLiteral(".hdr"), Qt::CaseInsensitive);
    if (name.size() > FipsAreaRecord::BaseFileNameWidth)
        throw VbError(VbErr::InvalidArgument, QStringLiteral("Base file name is longer than 128 characters"));
    return {hdrPath.left(cut + 1) + QStringLiteral("areas.wwd"),
            name.leftJustified(FipsAreaRecord::BaseFileNameWidth, QChar(0))};
}

bool isAreaOf(const FipsAreaRecord &a, const QString &key) { return CodePage::fromCp1251(a.BaseFileName) == key; }

// The first record of areas.wwd whose base file name is the key; nullopt when
// the file is missing or holds no such whole record.
std::optional<std::pair<qint32, FipsAreaRecord>> findArea(const AreaKey &k)
{
    const QString path = ResolvePath(k.areasPath);
    if (!QFileInfo::exists(path))
        return std::nullopt;
    const std::vector<FipsAreaRecord> areas = FipsRecords::readAreas(readWhole(path));
    for (std::size_t i = 0; i < areas.size(); ++i)
        if (isAreaOf(areas[i], k.key))
            return std::make_pair(qint32(i), areas[i]);
    return std::nullopt;
}

// The fields that tell one message from another; the status word may change.
bool sameMessage(const FipsHeaderRecord &a, const FipsHeaderRecord &b)
{
    return a.TextOffset == b.TextOffset && a.DateText == b.DateText && a.FromName == b.FromName
        && a.ToName == b.ToName && a.Subject == b.Subject;
}

// The .mes file of a .hdr path: the last ".hdr" (any case) becomes ".mes"; empty without one.
QString textFileFor(const QString &hdrPath)
{
    const qsizetype cut = std::max(hdrPath.lastIndexOf(QLatin1Char('\\')), hdrPath.lastIndexOf(QLatin1Char('/')));
    const qsizetype dot = hdrPath.lastIndexOf(QStringLiteral(".hdr"), -1, Qt::CaseInsensitive);
    if (dot <= cut)
        return QString();
    return hdrPath.left(dot + 1) + QStringLiteral("mes") + hdrPath.mid(dot + 4);
}

// Month abbreviations, upper case, as FIPS writes them.
const QString &monthNumber(const QString &upper)
{
    static const struct { const char16_t *names[3]; QString number; } table[] = {
        {{u"JAN", u"ЯНВ", nullptr}, QStringLiteral("01")}, {{u"FEB", u"ФЕВ", nullptr}, QStringLiteral("02")},
        {{u"MAR", u"МАР", nullptr}, QStringLiteral("03")}, {{u"APR", u"АПР", nullptr}, QStringLiteral("04")},
        {{u"MAY", u"МАЙ", nullptr}, QStringLiteral("05")}, {{u"JUN", u"ИЮН", nullptr}, QStringLiteral("06")},
        {{u"JUL", u"ИЮЛ", nullptr}, QStringLiteral("07")}, {{u"AUG", u"АВГ", nullptr}, QStringLiteral("08")},
        {{u"SEP", u"СЕН", nullptr}, QStringLiteral("09")}, {{u"OCT", u"ОКТ", u"OKT"}, QStringLiteral("10")},
        {{u"NOV", u"НОЯ", nullptr}, QStringLiteral("11")}, {{u"DEC", u"ДЕК", nullptr}, QStringLiteral("12")},
    };
    static const QString none;
    for (const auto &row : table)
        for (const char16_t *n : row.names)
            if (n && upper == QStringView(n))
                return row.number;
    return none;
}

// The month field as a number text, or as read when it names no month. The
// field was read in the Windows code page; FIPS itself stores Russian names in
// CP866, so that reading of the same bytes is tried too.
QString monthText(const QString &field)
{
    if (const QString &n = monthNumber(field.toUpper()); !n.isEmpty())
        return n;
    const QString oem = CodePage::fromCp866(CodePage::toCp1251(field));
    if (const QString &n = monthNumber(oem.toUpper()); !n.isEmpty())
        return n;
    return field;
}

// A number with blanks around it allowed.
std::optional<int> number(const QString &s)
{
    bool ok = false;
    const int v = s.trimmed().toInt(&ok);
    return ok ? std::optional<int>(v) : std::nullopt;
}

std::optional<QTime> timeOf(const QString &text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return QTime(0, 0);
    const QStringList parts = t.split(QLatin1Char(':'));
    if (parts.size() > 3)
        return std::nullopt;
    int v[3] = {0, 0, 0};
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const auto n = number(parts[i]);
        if (!n)
            return std::nullopt;
        v[i] = *n;
    }
    const QTime time(v[0], v[1], v[2]);
    return time.isValid() ? std::optional<QTime>(time) : std::nullopt;
}

QString twoDigits(int v) { return QString::number(v).rightJustified(2, QLatin1Char('0')); }

// dd, mm (minutes right after hh, else month), yy, yyyy, hh, nn, ss; other characters as they are.
QString formatDate(const QDateTime &dt, const QString &pattern)
{
    QString out;
    QString last;
    for (qsizetype i = 0; i < pattern.size();) {
        const QString four = pattern.mid(i, 4).toLower();
        const QString two = pattern.mid(i, 2).toLower();
        if (four == QLatin1String("yyyy")) {
            out += QString::number(dt.date().year()).rightJustified(4, QLatin1Char('0'));
            last = four;
            i += 4;
            continue;
        }
        if (two == QLatin1String("dd")) out += twoDigits(dt.date().day());
        else if (two == QLatin1String("mm")) out += twoDigits(last == QLatin1String("hh") ? dt.time().minute() : dt.date().month());
        else if (two == QLatin1String("yy")) out += twoDigits(dt.date().year() % 100);
        else if (two == QLatin1String("hh")) out += twoDigits(dt.time().hour());
        else if (two == QLatin1String("nn")) out += twoDigits(dt.time().minute());
        else if (two == QLatin1String("ss")) out += twoDigits(dt.time().second());
        else {
            out += pattern[i];
            ++i;
            continue;
        }
        last = two;
        i += 2;
    }
    return out;
}

} // namespace

QString clsFIPS_Base::OemToAnsiText(QByteArrayView field)
{
    return CodePage::fromCp866(TrimAtNull(field));
}

std::optional<QDateTime> clsFIPS_Base::FtsDateTime(const QString &text)
{
    const int day = number(text.mid(0, 2)).value_or(1);
    const int month = number(monthText(text.mid(3, 3))).value_or(1);
    const int year = number(text.mid(7, 2)).value_or(0);
    const auto time = timeOf(text.mid(11, 8));
    if (!time || year < 0 || year > 99)
        return std::nullopt;
    // Two-digit years: 00-29 are 2000-2029, 30-99 are 1930-1999.
    const QDate date(year < 30 ? 2000 + year : 1900 + year, month, day);
    if (!date.isValid())
        return std::nullopt;
    return QDateTime(date, *time, QTimeZone::utc());
}

QString clsFIPS_Base::ParseFtsDate(const QString &text, const QString &pattern)
{
    const QString p = QString(pattern).remove(QLatin1Char(' '));
    if (p.isEmpty() || p == QLatin1String("0"))
        return QString();
    const auto dt = FtsDateTime(text);
    return dt ? formatDate(*dt, pattern) : QString();
}

qint32 clsFIPS_Base::MessageCountByEcho(const QString &Echo)
{
    try {
        const auto found = findArea(areaKeyFor(Echo));
        // A damaged record's negative count is no count.
        return found ? std::max(found->second.MessageCount, 0) : 0;
    } catch (const VbError &e) {
        report(e, "MessageCountByEcho");
        return 0;
    }
}

void clsFIPS_Base::OpenDB()
{
    // The table belongs to the base opened last; a failed open leaves none, so
    // that nothing read or written later goes to another area's files.
    BaseBusy::Opened(*this);
    m_table.clear();
    m_MessageCount = 0;
    m_areaIndex = -1;
    m_areaKey.clear();
    m_hdrPath = ResolvePath(m_DBName);
    m_mesPath = textFileFor(m_DBName);
    m_areasPath.clear();
    // An area whose base does not exist yet opens empty; the caller tells the user.
    m_noBaseFiles = !m_DBName.isEmpty() && NoneOfFilesExists({m_hdrPath, ResolvePath(m_mesPath)});
    if (m_noBaseFiles)
        return;
    try {
        if (PathTooLong(m_DBName))
            throw VbError(VbErr::PathFileAccess, PathTooLongText(m_DBName));
        const QByteArray bytes = readWhole(m_hdrPath);
        // Whole records only: a header the file ends inside is not a message.
        const qint64 count = bytes.size() / FipsHeaderRecord::Size;
        if (count > std::numeric_limits<qint32>::max())
            throw VbError(VbErr::Overflow);
        std::vector<FipsHeaderRecord> table;
        table.reserve(std::size_t(count));
        ByteReader r(bytes);
        for (qint64 i = 0; i < count; ++i)
            table.push_back(*FipsRecords::readHeader(r));
        m_table = std::move(table);
        m_MessageCount = qint32(count);

        const AreaKey key = areaKeyFor(m_DBName);
        m_areasPath = key.areasPath;
        m_areaKey = key.key;
        if (const auto found = findArea(key))
            m_areaIndex = found->first;
    } catch (const VbError &e) {
        report(e, "OpenDB");
    }
}

void clsFIPS_Base::GetHeadesByNum(qint32 NumberMessage)
{
    try {
        if (NumberMessage < 1 || NumberMessage > m_MessageCount)
            throw VbError(VbErr::SubscriptOutOfRange);
        m_current = m_table[std::size_t(NumberMessage - 1)];
        const FipsHeaderRecord &h = m_current;
        m_From = OemToAnsiText(h.FromName);
        m_FromAddr = QStringLiteral("%1:%2/%3").arg(h.FromZone).arg(h.FromNet).arg(h.FromNode);
        m_rTo = OemToAnsiText(h.ToName);
        m_rToAddr = QStringLiteral("%1:%2/%3").arg(h.ToZone).arg(h.ToNet).arg(h.ToNode);
        m_Subj = OemToAnsiText(h.Subject);
        m_MessageFlags = h.Attribute;
        m_DateArrived = h.ArrivedDate;
        m_msgDateTime = CodePage::fromCp1251(h.DateText).remove(QChar(0));
        const auto written = FtsDateTime(m_msgDateTime);
        if (!written)
            throw VbError(VbErr::TypeMismatch);
        m_DateWritten = qint32(Mod_UnixTime::DateTimeToUnix(*written));
        m_ReplayTo = h.ReplyTo;
    } catch (const VbError &e) {
        report(e, "GetHeadesByNum");
    }
}

std::optional<QByteArray> clsFIPS_Base::storedText(const FipsHeaderRecord &h) const
{
    if (h.TextLength < 0)
        throw VbError(VbErr::InvalidArgument, QStringLiteral("Negative text length"));
    const qint64 offset = qint64(h.TextOffset) + FipsHeaderRecord::TextBase;
    if (offset < 0)
        throw VbError(VbErr::InvalidArgument, QStringLiteral("Negative text position"));
    if (h.TextLength == 0)
        return std::nullopt;
    if (m_mesPath.isEmpty())
        throw VbError(VbErr::FileNotFound);
    // A text that runs past the end of the file ends there.
    return TrimAtNull(readAt(ResolvePath(m_mesPath), offset, h.TextLength));
}

CodePage::TextPage clsFIPS_Base::PageByNum(qint32 NumberMessage) const
{
    if (NumberMessage < 1 || NumberMessage > m_MessageCount)
        return CodePage::TextPage::Cp866;
    try {
        const auto stored = storedText(m_table[std::size_t(NumberMessage - 1)]);
        return stored ? CodePage::pageOfControlLines(*stored) : CodePage::TextPage::Cp866;
    } catch (const VbError &) {
        return CodePage::TextPage::Cp866;
    }
}

void clsFIPS_Base::GetMessageByNum(qint32 NumberMessage, bool)
{
    if (NumberMessage == 0)
        return;
    beginTextRead();
    m_kluge.clear();
    m_seenBy.clear();
    try {
        // The header of the position asked for; the current one when it is out of range.
        const FipsHeaderRecord &h = NumberMessage >= 1 && NumberMessage <= m_MessageCount
            ? m_table[std::size_t(NumberMessage - 1)]
            : m_current;
        const auto stored = storedText(h);
        if (!stored)
            return;
        // The text in the page its CHRS line names (CP866 without one).
        const QString text = CodePage::fromPage(*stored, CodePage::pageOfControlLines(*stored));
        // An empty text has no lines at all, not one empty line.
        const QStringList lines = text.isEmpty() ? QStringList() : text.split(QLatin1Char('\r'));
        for (qsizetype i = 0; i < lines.size(); ++i) {
            const QString &line = lines[i];
            if (line.startsWith(QChar(1))) {
                m_kluge += line + QStringLiteral("\r\n");
            } else if (line.left(8).toUpper() == QLatin1String("SEEN-BY:")) {
                for (qsizetype j = i; j < lines.size(); ++j)
                    m_seenBy += lines[j] + QLatin1Char('\r');
                break;
            } else {
                m_Message += line + QLatin1Char('\r');
            }
        }
    } catch (const VbError &e) {
        textUnreadable([&] { report(e, "GetMessageByNum"); });
    }
}

qint32 clsFIPS_Base::GetMessageStatusByNum(qint32 NumberMessage, qint32 Status)
{
    if (NumberMessage <= 0)
        return 0;
    try {
        if (NumberMessage > m_MessageCount)
            throw VbError(VbErr::SubscriptOutOfRange);
        FipsHeaderRecord &h = m_table[std::size_t(NumberMessage - 1)];
        if (Status == -1)
            return (quint32(h.Status) & FipsHeaderRecord::ReadMark) ? 1 : 0;
        if (quint32(h.Status) & FipsHeaderRecord::ReadMark)
            return 0;

        // Only the bit changes on disk, even when another program rewrote the
        // header since OpenDB; a record that now holds another message is left alone.
        bool moved = false;
        const FipsHeaderRecord opened = h;
        if (!updateRecord(m_hdrPath, qint64(NumberMessage - 1) * FipsHeaderRecord::Size, FipsHeaderRecord::Size,
                          [&](QByteArray &rec) {
                              ByteReader r(rec);
                              FipsHeaderRecord onDisk = *FipsRecords::readHeader(r);
                              if (!sameMessage(onDisk, opened)) {
                                  moved = true;
                                  return false;
                              }
                              onDisk.Status = qint32(quint32(onDisk.Status) | FipsHeaderRecord::ReadMark);
                              rec = FipsRecords::writeHeader(onDisk);
                              return true;
                          }))
            throw VbError(BadRecordNumber, QStringLiteral("Bad record number"));
        if (moved)
            throw VbError(VbErr::SubscriptOutOfRange,
                          VbError::standardDescription(VbErr::SubscriptOutOfRange)
                              + QStringLiteral(" (the message header is no longer where the base was opened)"));
        h.Status = qint32(quint32(h.Status) | FipsHeaderRecord::ReadMark);

        updateAreaRecord([](FipsAreaRecord &a) {
            if (qint64(a.ReadCounter) + 1 > a.MessageCount)
                return false;
            a.ReadCounter += 1;
            return true;
        });
    } catch (const VbError &e) {
        report(e, "GetMessageStatusByNum");
    }
    return 0;
}

bool clsFIPS_Base::updateAreaRecord(const std::function<bool(FipsAreaRecord &)> &change)
{
    // areas.wwd may have been rewritten since OpenDB: the record is taken only
    // while it still names this base, else it is looked up again.
    for (int tries = 0; tries < 2 && m_areaIndex >= 0; ++tries) {
        bool ours = false;
        updateRecord(ResolvePath(m_areasPath), qint64(m_areaIndex) * FipsAreaRecord::Size, FipsAreaRecord::Size,
                     [&](QByteArray &rec) {
                         ByteReader r(rec);
                         FipsAreaRecord a = *FipsRecords::readArea(r);
                         ours = isAreaOf(a, m_areaKey);
                         if (!ours || !change(a))
                             return false;
                         rec = FipsRecords::writeArea(a);
                         return true;
                     });
        if (ours)
            return true;
        const auto found = findArea({m_areasPath, m_areaKey});
        m_areaIndex = found ? found->first : -1;
    }
    return false;
}

std::optional<FipsAreaRecord> clsFIPS_Base::readAreaRecord()
{
    if (m_areaIndex < 0)
        return std::nullopt;
    const QByteArray rec = readAt(ResolvePath(m_areasPath), qint64(m_areaIndex) * FipsAreaRecord::Size, FipsAreaRecord::Size);
    ByteReader r(rec);
    if (const auto a = FipsRecords::readArea(r); a && isAreaOf(*a, m_areaKey))
        return a;
    const auto found = findArea({m_areasPath, m_areaKey});
    m_areaIndex = found ? found->first : -1;
    return found ? std::optional<FipsAreaRecord>(found->second) : std::nullopt;
}

qint32 clsFIPS_Base::GetLastReadMsgNum(qint32 NumberMessage)
{
    // Without the area's own record there is nothing to read or store.
    if (NumberMessage < 0 || m_areaIndex < 0)
        return 0;
    try {
        if (NumberMessage == 0) {
            const auto a = readAreaRecord();
            return a ? a->LastRead : 0;
        }
        updateAreaRecord([&](FipsAreaRecord &a) {
            a.LastRead = NumberMessage;
            return true;
        });
    } catch (const VbError &e) {
        report(e, "GetLastReadMsgNum");
    }
    return 0;
}
