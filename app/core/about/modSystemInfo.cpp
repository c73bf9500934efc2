/*
 * Collects facts about the system and processor into the shared Report and turns them into text.
 * GetSystemInformation drives it: GetOSVersion comes first and can end the run, then the /proc
 * texts are read and parsed, with fallbacks where they lack a value. The parsers take plain text
 * and touch no shared state, so they can be used on any sample. ComputerText formats whichever
 * report it is given.
 */
#include "modSystemInfo.h"

#include <QFile>
#include <QLocale>
#include <QRegularExpression>
#include <QSysInfo>
#include <QThread>
#include <cmath>

namespace modSystemInfo {

SystemReport Report;

namespace {

// A file that cannot be opened gives an empty text, which the parsers treat like one without the
// wanted fields.
QString readProcText(const QString &path)
{
    QFile f(path);
    // /proc files report size 0: read until the end.
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(f.readAll());
}

// "key : value" lines of /proc/cpuinfo and /proc/meminfo.
bool splitField(const QString &line, QString &key, QString &value)
{
    // Splits at the first colon, so later ones stay in the value: "a : b:c" gives "a" and "b:c".
    // Without a colon, key and value keep their old contents, so callers must check the result.
    const qsizetype colon = line.indexOf(QLatin1Char(':'));
    if (colon < 0)
        return false;
    key = line.left(colon).trimmed();
    value = line.mid(colon + 1).trimmed();
    return true;
}

} // namespace

// Numbered "processor" lines are counted: entries 0 and 1 give a count of 2.
CpuFacts ParseCpuInfo(const QString &cpuinfo)
{
    CpuFacts facts;
    QString key, value;
    for (const QString &line : cpuinfo.split(QRegularExpression(QStringLiteral("\r\n|\r|\n")))) {
        if (!splitField(line, key, value))
            continue;
        const QString k = key.toLower();
        if (k == QLatin1String("processor")) {
            bool isNumber = false;
            value.toInt(&isNumber);
            if (isNumber)
                ++facts.count;
            else if (facts.type.isEmpty()) // older ARM kernels name the model under "Processor"
                facts.type = value;
        } else if ((k == QLatin1String("model name") || k == QLatin1String("cpu model")) && !value.isEmpty()) {
            // "model name" takes precedence and replaces an earlier find, while "cpu model" only
            // fills an empty type.
            if (facts.type.isEmpty() || k == QLatin1String("model name"))
                facts.type = value;
        } else if (k == QLatin1String("cpu mhz") && facts.mhz == 0) {
            bool ok = false;
            // The first positive speed is kept, rounded to whole MHz: 2394.455 becomes 2394.
            const double mhz = value.toDouble(&ok);
            if (ok && mhz > 0)
                facts.mhz = qint64(std::llround(mhz));
        }
    }
    return facts;
}

// The first MemTotal line decides; if it is malformed the answer is -1 and no later line is tried.
// "16384 kB" gives 16777216.
qint64 ParseMemTotal(const QString &meminfo)
{
    QString key, value;
    for (const QString &line : meminfo.split(QRegularExpression(QStringLiteral("\r\n|\r|\n")))) {
        if (!splitField(line, key, value) || key != QLatin1String("MemTotal"))
            continue;
        const QStringList parts = value.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (parts.isEmpty())
            return -1;
        bool ok = false;
        const qint64 n = parts.first().toLongLong(&ok);
        if (!ok || n < 0)
            return -1;
        const bool inKb = parts.size() > 1 && parts.at(1).compare(QLatin1String("kB"), Qt::CaseInsensitive) == 0;
        // Checked before multiplying, because the product would overflow a signed 64-bit number.
        if (inKb && n > (std::numeric_limits<qint64>::max() / 1024))
            return -1;
        // Without the kB unit the number is taken as bytes.
        return inKb ? n * 1024 : n;
    }
    return -1;
}

// The check comes before any assignment, so a failure leaves Report as it was.
bool GetOSVersion()
{
    if (QSysInfo::kernelType().isEmpty())
        return false;
    Report.OSName = QSysInfo::prettyProductName();
    // No Windows platform number here.
    Report.OSType = 0;
    Report.OSVersion = QSysInfo::productVersion();
    Report.OSBuild = QSysInfo::kernelVersion();
    // The kernel's own build line stands in for the service-pack level.
    Report.ServicePack = readProcText(QStringLiteral("/proc/sys/kernel/version")).trimmed();
    return true;
}

bool GetSystemInformation()
{
    if (!GetOSVersion())
        return false;
    const CpuFacts cpu = ParseCpuInfo(readProcText(QStringLiteral("/proc/cpuinfo")));
    // If no numbered processor line was found, Qt's thread count is used instead.
    Report.NumberOfProcessors = cpu.count > 0 ? cpu.count : QThread::idealThreadCount();
    Report.ProcessorType = cpu.type.isEmpty() ? QSysInfo::currentCpuArchitecture() : cpu.type;
    qint64 mhz = cpu.mhz;
    if (mhz == 0) {
        // Without "cpu MHz" (most ARM systems) take the top frequency, in kHz.
        bool ok = false;
        const qint64 khz =
            readProcText(QStringLiteral("/sys/devices/system/cpu/cpu0/cpufreq/cpuinfo_max_freq")).trimmed().toLongLong(&ok);
        // 3600000 kHz becomes 3600. If this source fails too, the speed is shown as "0 MHz".
        if (ok && khz > 0)
            mhz = khz / 1000;
    }
    Report.ProcessorSpeed = QString::number(mhz) + QStringLiteral(" MHz");
    const qint64 total = ParseMemTotal(readProcText(QStringLiteral("/proc/meminfo")));
    // Unknown memory is passed as 0 and shows as "0 bytes"; -1 would select the special text in
    // FormatByteSize.
    Report.InstalledMemory = FormatByteSize(total < 0 ? 0 : total);
    return true;
}

// Lines end in CR LF and the last has no line end; the about box converts them for display.
QString ComputerText(const SystemReport &r)
{
    const QString crlf = QStringLiteral("\r\n");
    return QStringLiteral("The OS Codename =") + r.OSName + crlf
        + QStringLiteral("The Type of OS = Windows ") + QString::number(r.OSType) + crlf
        + QStringLiteral("The OS Version = ") + r.OSVersion + crlf
        + QStringLiteral("The OS Build = ") + r.OSBuild + crlf
        + QStringLiteral("The OS ServicePack = ") + r.ServicePack + crlf + crlf
        + QStringLiteral("The # of CPUs installed = ") + QString::number(r.NumberOfProcessors) + crlf
        + QStringLiteral("The Type of CPU = ") + r.ProcessorType + crlf
        + QStringLiteral("The CPU Speed = ") + r.ProcessorSpeed + crlf + crlf
        + QStringLiteral("The Installed RAM = ") + r.InstalledMemory;
}

// The unit is chosen by whole kilobytes, with two decimals below ten of them and one above. The
// switch to the next unit comes at 1000, not 1024, so 1024000 bytes show as 0.98MB. In an English
// locale 1536 gives "1.50KB (1,536 bytes)".
QString FormatByteSize(qint64 n)
{
    if (n == -1)
        return QStringLiteral("0.0KB (0 bytes)");
    const QLocale grouped;
    // Fixed decimals carry no grouping, as the "0.0" format gives them.
    QLocale plain = grouped;
    plain.setNumberOptions(plain.numberOptions() | QLocale::OmitGroupSeparator);
    if (n < 1024)
        return grouped.toString(n) + QStringLiteral(" bytes");
    const qint64 k = n / 1024;
    const double d = double(n);
    QString size;
    if (k < 10)
        size = plain.toString(d / 1024, 'f', 2) + QStringLiteral("KB");
    else if (k < 1000)
        size = plain.toString(d / 1024, 'f', 1) + QStringLiteral("KB");
    else if (k < 10000)
        size = plain.toString(d / 1048576, 'f', 2) + QStringLiteral("MB");
    else if (k < 1000000)
        size = plain.toString(d / 1048576, 'f', 1) + QStringLiteral("MB");
    else if (k < 10000000)
        size = plain.toString(d / 1048576 / 1024, 'f', 2) + QStringLiteral("GB");
    else if (k < 1000000000LL)
        size = plain.toString(d / 1048576 / 1024, 'f', 1) + QStringLiteral("GB");
    else if (k < 10000000000LL)
        size = plain.toString(d / 1048576 / 1048576, 'f', 2) + QStringLiteral("TB");
    else
        size = plain.toString(d / 1048576 / 1048576, 'f', 1) + QStringLiteral("TB");
    return size + QStringLiteral(" (") + grouped.toString(n) + QStringLiteral(" bytes)");
}

} // namespace modSystemInfo
