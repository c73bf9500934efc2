// Readers of FastEcho's binary configuration, FIPS's areas.wwd and BBToss's area file.
#include "EchoReaders.h"

#include "ByteReader.h"
#include "CodePage.h"
#include "ConfigText.h"
#include "FipsRecords.h"
#include "TrimAtNull.h"
#include "VbError.h"
#include "clsINI.h"

#include <algorithm>
#include <array>
#include <cmath>

using namespace ConfigText;

namespace EchoReaders {

namespace {

// A fixed-width field as text, every NUL a blank, trimmed (one character per byte).
QString blankedField(QByteArrayView field)
{
    QString raw = rawText(field.toByteArray());
    raw.replace(QChar(0), QLatin1Char(' '));
    return trimBlanks(raw);
}

// `len` bytes at `off`; bytes past the end of the data read as zero.
QByteArray paddedSlice(const QByteArray &data, qsizetype off, qsizetype len)
{
    QByteArray out(len, '\0');
    if (off >= 0 && off < data.size()) {
        const qsizetype n = std::min(len, data.size() - off);
        std::copy_n(data.constData() + off, n, out.data());
    }
    return out;
}

struct FastEchoAka {
    qint16 zone = 0, net = 0, node = 0, point = 0;
    QString domain;
    QString text() const
    {
        return QString::number(zone) + QLatin1Char(':') + QString::number(net) + QLatin1Char('/')
            + QString::number(node) + QLatin1Char('.') + QString::number(point) + QLatin1Char('@') + domain;
    }
};

constexpr qsizetype kFastEchoAkaSize = 42;
constexpr qsizetype kFastEchoAkaCount = 32;
constexpr qsizetype kFastEchoAreaSize = 190;

std::array<FastEchoAka, kFastEchoAkaCount> readFastEchoAkaTable(const QByteArray &data, qsizetype tableAt)
{
    std::array<FastEchoAka, kFastEchoAkaCount> akas{};
    const QByteArray table = paddedSlice(data, tableAt, kFastEchoAkaSize * kFastEchoAkaCount);
    ByteReader r(table);
    for (FastEchoAka &a : akas) {
        FastEchoAka e;
        e.zone = r.i16();
        e.net = r.i16();
        e.node = r.i16();
        e.point = r.i16();
        e.domain = ansi(blankedField(r.bytes(28)));
        r.skip(6);
        if (e.net != 0)
            a = e;
    }
    return akas;
}

// The table is found by its first domain, "fido..." at byte 8 of entry 0. The
// file is searched in 1000-byte windows from its start, each starting more
// than 192 bytes before the end; an occurrence that spans two windows is not
// seen. "fido" also turns up in paths (C:\FIDONET\IN), so an occurrence whose
// entry 0 is not an address (zone 1 to 32767, net not 0) is passed over.
std::array<FastEchoAka, kFastEchoAkaCount> readFastEchoAkas(const QByteArray &data)
{
    constexpr qsizetype kWindow = 1000;
    for (qsizetype start = 0; data.size() - start > 192; start += kWindow) {
        const QByteArray window = data.mid(start, kWindow).toLower();
        for (qsizetype at = window.indexOf("fido"); at >= 0; at = window.indexOf("fido", at + 1)) {
            const qsizetype tableAt = start + at - 8;
            if (tableAt < 0)
                throw VbError(VbErr::InvalidArgument, QStringLiteral("Address table before the start of the file"));
            const auto akas = readFastEchoAkaTable(data, tableAt);
            if (akas[0].zone > 0 && akas[0].net != 0)
                return akas;
        }
    }
    return {};
}

// Group byte: 0 to 25 is the group itself, "A" to "Z" the letter's group, anything else group 0.
qint32 fastEchoGroup(quint8 b)
{
    if (b <= 25)
        return b;
    if (b >= 'A' && b <= 'Z')
        return b - 'A';
    return 0;
}

} // namespace

void ReadFastechoCfg(const QString &configFile, const AddEchoFn &add)
{
    const auto file = readConfigFile(configFile);
    if (!file)
        throw VbError(VbErr::FileNotFound);
    const QByteArray &data = *file;
    const auto akas = readFastEchoAkas(data);

    // Area records are taken in 190-byte blocks aligned at the end of the file, last first.
    const qsizetype blocks = data.size() / kFastEchoAreaSize;
    for (qsizetype k = 0; k < blocks; ++k) {
        const qsizetype off = data.size() - kFastEchoAreaSize * (k + 1);
        ByteReader r(QByteArrayView(data).sliced(off, kFastEchoAreaSize));
        const QByteArrayView nameField = r.bytes(52);
        r.skip(8);
        const quint8 akaIndex = r.u8();
        const quint8 groupByte = r.u8();
        const quint8 storage = r.u8() & 0x0F;
        r.skip(1 + 2);
        const quint16 taken = r.u16();
        r.skip(8 + 6);
        const QByteArrayView pathField = r.bytes(56);
        const QByteArrayView descField = r.bytes(52);
        if (!r.ok())
            break;

        const QString path = blankedField(pathField);
        if (path.isEmpty() || !pathField.contains('\\') || quint8(pathField.at(0)) < 65 || taken != 0 || storage == 7)
            continue;
        if (akaIndex >= kFastEchoAkaCount)
            throw VbError(VbErr::SubscriptOutOfRange, QStringLiteral("Address index %1 out of range").arg(akaIndex));

        EchoAreaRecord rec;
        rec.Name = ansi(blankedField(nameField));
        rec.Description = oem(blankedField(descField));
        rec.Group = fastEchoGroup(groupByte);
        rec.AkA = akas[akaIndex].text();
        const bool squish = storage == 2;
        rec.Type = squish ? Squish : Jam;
        rec.File = ansi(path) + (squish ? QStringLiteral(".sqd") : QStringLiteral(".jhr"));
        add(rec);
    }
}

void ReadFIPSCfg(const QString &configFile, const AddEchoFn &add)
{
    QString folder = configFile;
    folder.remove(QStringLiteral("areas.wwd"), Qt::CaseInsensitive);
    const auto file = readConfigFile(configFile);
    if (!file)
        return;
    const QByteArray &data = *file;
    // The count rounds to the nearest whole record, a half to the even one;
    // bytes past the end read as zero.
    const qsizetype records = qsizetype(std::nearbyint(double(data.size()) / double(FipsAreaRecord::Size)));
    for (qsizetype i = 0; i < records; ++i) {
        const QByteArray bytes = paddedSlice(data, i * FipsAreaRecord::Size, FipsAreaRecord::Size);
        ByteReader r(bytes);
        const std::optional<FipsAreaRecord> rec = FipsRecords::readArea(r);
        if (!rec)
            break;
        EchoAreaRecord e;
        e.Name = ansi(rawText(TrimAtNull(rec->Name)));
        e.Description = ansi(rawText(TrimAtNull(rec->Description)));
        e.File = folder + ansi(rawText(TrimAtNull(rec->BaseFileName))) + QStringLiteral(".hdr");
        e.AkA = ansi(rawText(TrimAtNull(rec->Address)));
        e.Uplink = ansi(rawText(TrimAtNull(rec->Uplink)));
        e.Type = FIPS;
        add(e);
    }
}

void ReadBBTossCfg(const QString &configFile, const AddEchoFn &add)
{
    clsINI ini;
    ini.setFileName(configFile);
    // A key the section lacks gives an empty text; no NUL reaches a field.
    const auto text = [&ini](const QString &section, const char *key) {
        QString v = ini.Value(section, QLatin1String(key));
        return v.remove(QChar(0));
    };
    for (qint32 i = 1; i <= ini.SectionsCount(); ++i) {
        const QString section = ini.SectionName(i);
        const QString baseType = ConfigText::upperEach(ini.Value(section, QStringLiteral("Basetyp")));
        if (baseType == QLatin1String("P"))
            continue;
        EchoAreaRecord r;
        r.Name = section;
        r.AkA = text(section, "Mainaka");
        r.Description = text(section, "Desc");
        if (baseType == QLatin1String("J")) {
            r.Type = Jam;
            r.File = text(section, "Path") + QStringLiteral(".jhr");
        } else if (baseType == QLatin1String("S")) {
            r.Type = Squish;
            r.File = text(section, "Path") + QStringLiteral(".sqd");
        } else {
            r.Type = Passthru;
            r.File = QStringLiteral(".");
        }
        // A missing Group is the NUL text and gives -65; an empty one fails.
        const QString group = ConfigText::upperEach(ini.Value(section, QStringLiteral("Group")));
        if (group.isEmpty())
            throw VbError(VbErr::InvalidArgument, QStringLiteral("Empty Group value in section %1").arg(section));
        const int code = CodePage::cp1251Byte(group.at(0));
        r.Group = (code >= 0 ? code : group.at(0).unicode()) - 65;
        add(r);
    }
}

QString ToBinaryDigits(qint32 n)
{
    if (n == 0)
        return QStringLiteral("00000000");
    if (n < 0)
        return QString();
    return QString::number(n, 2);
}

qint32 FromBinaryDigits(const QString &text)
{
    qint64 value = 0;
    for (const QChar c : text) {
        if (!c.isDigit() || c.unicode() > '9')
            throw VbError(VbErr::TypeMismatch);
        value = value * 2 + (c.unicode() - '0');
        if (value > 2147483647LL)
            throw VbError(VbErr::Overflow);
    }
    return qint32(value);
}

} // namespace EchoReaders
