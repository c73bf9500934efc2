#pragma once
// Builds the demo point from the message texts under demo/messages: the bases
// (through the program's own writers), the HPT configuration naming them, and
// the demo user's settings.
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

namespace DemoPoint {

struct Message {
    int id = 0;
    QString from, fromAddr, to, toAddr, subj;
    QDateTime date;
    int reply = 0;          // id of the message replied to, 0 none
    QString body;           // lines ended with CR
};

struct Area {
    QString name, kind, base, description, group;
    QList<Message> messages;
};

// When the tosser of the demo point put a message into its base.
QDateTime arrivalOf(const Message &m);

// Reads one area file; false with a reason when it is malformed.
bool parseArea(const QString &path, Area &area, QString *error = nullptr);
QList<Area> readAreas(const QString &demoDir, QString *error = nullptr);

// Whether the program lists the area on the demo point: the HPT configuration
// names the echo areas and the settings the netmail folder; no HPT line can
// name a FIPS base, which is there for a FIPS configuration.
bool listedOnThePoint(const Area &area);

// Writes the bases, the configuration and the pointlist under `outDir`; returns the number
// of messages written, -1 on failure (reason in `error`).
int build(const QString &demoDir, const QString &outDir, QString *error = nullptr);

// Fills the settings of the demo user for a point built in `outDir`; run it
// before build(), which keeps last-read marks under the user's name.
bool writeSettings(const QString &outDir);

// As an installer does: the libraries beside the program in `programDir` (the
// readers and the plug-ins) register themselves. Returns those that did not.
QStringList registerLibraries(const QString &programDir);

// Base path of an area as configured (".jhr", ".sqd" or a folder).
QString basePath(const QString &outDir, const Area &area);
// The HPT configuration's main file.
QString configPath(const QString &outDir);

} // namespace DemoPoint
