#pragma once
// What the program hands on to a screen reader over the AT-SPI bus
// (AtspiListener): names that change ("name <new name>") and checked states
// that change ("<name> checked" / "<name> unchecked"), the lines a reader's
// cache of names and states follows. As ReaderLog, it hears something only in
// a reader session (ReaderLog::inSession()).
#include "AtspiListener.h"

#include <QStringList>

namespace testsupport {

class AnnouncementLog {
public:
    AnnouncementLog() = default;
    AnnouncementLog(const AnnouncementLog &) = delete;
    AnnouncementLog &operator=(const AnnouncementLog &) = delete;

    QStringList take()
    {
        QStringList lines;
        for (const Heard &h : m_ear.takeHeard())
            if (h.kind == Heard::Name || h.kind == Heard::Checked || h.kind == Heard::Unchecked)
                lines << h.line();
        return lines;
    }
    // The lines that tell a checked state.
    QStringList takeChecked()
    {
        QStringList checked;
        for (const QString &l : take())
            if (l.endsWith(QLatin1String(" checked")) || l.endsWith(QLatin1String(" unchecked")))
                checked << l;
        return checked;
    }
    AtspiListener &ear() { return m_ear; }

private:
    AtspiListener m_ear;
};

} // namespace testsupport
