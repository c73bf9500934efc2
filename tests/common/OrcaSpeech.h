#pragma once
// What Orca itself speaks in an Orca session (ReaderLog::inOrcaSession,
// reader-session with VLR_READER_ORCA): speech-dispatcher writes each
// utterance to a file, one line each, instead of a sound device. Times are
// the system's monotonic clock, as DesktopTyping's steadyMs.
#include "TestSupport.h"

#include <QFile>
#include <QStringList>

namespace testsupport {

class OrcaSpeech {
public:
    // Hears from now on.
    OrcaSpeech() { mark(); }

    static bool running() { return qEnvironmentVariableIsSet("VLR_ORCA_SPEECH"); }

    // What was spoken before now is not heard any more.
    void mark() { m_from = readAll().size(); }

    // Each utterance since the mark, in order.
    QStringList said() const
    {
        const QByteArray all = readAll();
        QStringList lines = QString::fromUtf8(all.mid(m_from)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        for (QString &line : lines)
            line = line.trimmed();
        lines.removeAll(QString());
        return lines;
    }

    // All of it as one text, utterances joined by " | ".
    QString text() const { return said().join(QStringLiteral(" | ")); }

    // Waits (the loop running) until an utterance since the mark contains `part`.
    bool waitFor(const QString &part, int ms = 10000) const
    {
        return soon([&] { return text().contains(part); }, ms);
    }

    // How often `part` was spoken since the mark.
    int count(const QString &part) const { return int(text().count(part)); }

private:
    static QByteArray readAll()
    {
        QFile f(qEnvironmentVariable("VLR_ORCA_SPEECH"));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    qsizetype m_from = 0;
};

} // namespace testsupport
