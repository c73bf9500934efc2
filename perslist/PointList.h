#pragma once
// Reading a FidoNet pointlist into rows of points. A line whose first field is
// "Boss" names the boss node; a line whose first field is "Point" is one point
// of that boss (number, station, location, sysop, ...). Comments (";") and
// every other line are passed over, and so is a line that lacks its fields.
#include <QByteArray>
#include <QList>
#include <QString>

namespace PointList {

struct Row {
    QString address; // boss address, ".", point number, "@FidoNet" in zone 2
    QString sysop;   // "_" read as blanks
    QString station; // "_" read as blanks
};

// The text of a pointlist file: Windows-1251, any line ends. A point whose
// full address is no address (a boss that is not zone:net/node, a point
// number that is not a number) or does not fit the book's address field is
// left out (cut, it would give a wrong address and duplicates); `refused`
// counts them.
QList<Row> parse(const QString &text, int *refused = nullptr);
QString decode(const QByteArray &bytes);

// Zone of an address text ("2:5020/1234" -> 2); -1 when it has none.
int zoneOf(const QString &address);

} // namespace PointList
