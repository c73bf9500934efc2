#pragma once
// One echo area of the table and the base-type numbers the program shares.
#include <QString>
#include <QStringList>

// Base type of an area; the main program opens 1, 2, 3 and 9.
enum ecType : qint32 {
    QBBS = 0,
    Fido = 1,
    Squish = 2,
    Jam = 3,
    Passthru = 7,
    FIPS = 9,
    Unknown = -1,
};

struct EchoAreaRecord {
    QString Name;
    QString File;
    QString Description;
    qint32 Group = 0;
    QString AkA;
    qint32 Type = 0;
    QString Uplink;
    QStringList Downlinks;
};

// Echo-processor kinds, the values of Options\TosserId.
namespace TosserIds {
constexpr qint32 AreasBbs = 0, FastEcho = 1, Hpt = 2, BBToss = 3, Fips = 4, SquishCfg = 5;
constexpr qint32 Highest = 5;
} // namespace TosserIds
