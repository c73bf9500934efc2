#pragma once
// Keys typed at the desktop of an Orca session (ReaderLog::inOrcaSession) as
// a user types them, and what Orca says in answer.
#include "DesktopTyping.h"
#include "OrcaSpeech.h"

#include <gtest/gtest.h>

namespace testsupport {

// What Orca has said since `speech` was made, once it has been quiet for `quietMs`.
inline QStringList orcaSettles(const OrcaSpeech &speech, int quietMs = 1500)
{
    qsizetype heard = -1;
    qint64 since = desktop::steadyMs();
    soon([&] {
        const qsizetype now = speech.said().size();
        if (now != heard) {
            heard = now;
            since = desktop::steadyMs();
        }
        return desktop::steadyMs() - since > quietMs;
    }, 20000);
    return speech.said();
}

// Types `keys` (xdotool's names) at the window the desktop has focused,
// `delayMs` apart, and gives each utterance of Orca from the first key until
// it has been quiet for `quietMs` (once it has said `until`, when given, or
// has been waited for long): its echo of the keys too ("tab").
inline QStringList orcaSays(const QStringList &keys, const QString &until = QString(), int delayMs = 400,
                            int quietMs = 1500)
{
    OrcaSpeech speech;
    desktop::Typist typist;
    if (!typist.start(keys, delayMs) || !typist.finish()) {
        ADD_FAILURE() << "xdotool (scripts/setup installs it)";
        return {};
    }
    if (!until.isEmpty())
        speech.waitFor(until, 15000);
    return orcaSettles(speech, quietMs);
}

// How many utterances contain `part`.
inline int saidTimes(const QStringList &said, const QString &part)
{
    int n = 0;
    for (const QString &s : said)
        n += int(s.count(part));
    return n;
}

} // namespace testsupport
