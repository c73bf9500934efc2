#pragma once
// A screen reader listening to the keyboard while a test runs (reader-ear
// beside this file): registered on the AT-SPI bus of the reader session with
// a synchronous keystroke listener for every modifier mask and listeners for
// focus and window activation, as every screen reader is. While it listens,
// Qt's bridge asks it about every key the desktop sends before the program
// has the key. It consumes the key whose keysym is `consumed` (a reader's
// own command), no other. Works in a reader session only.
#include "ReaderLog.h"
#include "TestSupport.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QStringList>

namespace testsupport {

class ReaderEar {
public:
    explicit ReaderEar(uint consumed = 0)
        : m_log(scratchDir() + QStringLiteral("/reader-ear.log"))
    {
        writeFile(m_log, QByteArray());
        QStringList args{m_log};
        if (consumed)
            args << QString::number(consumed, 16);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(QStringLiteral(VLR_TEST_READER_EAR), args);
        m_ready = m_process.waitForStarted(5000)
                  && soon([this] { return m_process.canReadLine() || m_process.state() != QProcess::Running; }, 20000)
                  && m_process.readLine().trimmed() == "ready";
    }
    ~ReaderEar()
    {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
    ReaderEar(const ReaderEar &) = delete;
    ReaderEar &operator=(const ReaderEar &) = delete;

    bool ready() const { return m_ready; }
    // "press <keysym> <text>" / "release <keysym> <text>" for each key heard, in order.
    QStringList heard() const
    {
        return QString::fromUtf8(readFile(m_log)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    // The texts of the keys pressed, in order (empty for a key without
    // one); the modifiers (Shift, Control, Alt, ...) left out.
    QStringList pressed() const
    {
        QStringList keys;
        for (const QString &line : heard()) {
            if (!line.startsWith(QLatin1String("press ")))
                continue;
            const qsizetype end = line.indexOf(QLatin1Char(' '), 6);
            const uint keysym = line.mid(6, end < 0 ? -1 : end - 6).toUInt(nullptr, 16);
            const bool modifier = (keysym >= 0xffe1 && keysym <= 0xffee) || keysym == 0xfe03;
            if (!modifier)
                keys << (end < 0 ? QString() : line.mid(end + 1));
        }
        return keys;
    }
    void forget() { writeFile(m_log, QByteArray()); }
    // The reader quits as readers do: it takes its listeners off the registry first.
    void quit()
    {
        m_process.write("quit\n");
        m_process.waitForFinished(5000);
    }

private:
    // The test main's short cut past the bridge is off meanwhile.
    ReaderLog::KeysThroughBridge m_bridge;
    QString m_log;
    QProcess m_process;
    bool m_ready = false;
};

} // namespace testsupport
