#pragma once
// Helpers shared by the tests.
#include <QByteArray>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QString>

#include <functional>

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

// Runs the event loop until `done` holds, or `ms` pass; whether it holds.
inline bool soon(const std::function<bool()> &done, int ms = 10000)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

} // namespace testsupport
