#pragma once
// Helpers shared by the tests.
#include <QByteArray>
#include <QFile>
#include <QString>

namespace testsupport {

// Folder of this test process's scratch files (removed at exit).
QString scratchDir();

inline bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

inline QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Folder of the built program (bin/), where vlr and its libraries lie.
inline QString binDir() { return qEnvironmentVariable("VLR_BIN_DIR"); }
inline QString fixturesDir() { return qEnvironmentVariable("VLR_FIXTURES"); }

} // namespace testsupport
