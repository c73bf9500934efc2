#pragma once
// The computer report of the about box, read on Linux from QSysInfo,
// /proc/cpuinfo and /proc/meminfo.
#include <QString>

namespace modSystemInfo {

// Last values filled by GetSystemInformation; kept between calls.
struct SystemReport {
    QString OSName;
    qint32 OSType = 0;
    QString OSVersion;
    QString OSBuild;
    QString ServicePack;
    qint32 NumberOfProcessors = 0;
    QString ProcessorType;
    QString ProcessorSpeed;
    QString InstalledMemory;
};
extern SystemReport Report;

// Fills the OS part of Report; false when the system gives no kernel name.
bool GetOSVersion();
// Fills the whole of Report; false (nothing changed) when GetOSVersion fails.
bool GetSystemInformation();

// Processor and memory facts taken from the texts of /proc/cpuinfo and /proc/meminfo.
struct CpuFacts {
    qint32 count = 0;
    QString type;   // empty when the text names no model
    qint64 mhz = 0; // 0 when unknown
};
CpuFacts ParseCpuInfo(const QString &cpuinfo);
// MemTotal in bytes; -1 when missing.
qint64 ParseMemTotal(const QString &meminfo);

// The text of the Computer page for a report.
QString ComputerText(const SystemReport &r);

// A byte count as "1.00KB (1,024 bytes)" in the user's locale.
QString FormatByteSize(qint64 n);

} // namespace modSystemInfo
