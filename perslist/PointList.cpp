/*
 * Walks a pointlist line by line, remembering the latest boss address and building one row from
 * each usable point line under it. The order of lines therefore matters: a point belongs to the
 * last boss named above it. Malformed or overlong addresses are counted as refused, while lines
 * with missing fields are passed over uncounted.
 */
#include "PointList.h"

#include "AddrDb.h"
#include "CodePage.h"

#include <QRegularExpression>

namespace PointList {

namespace {

bool firstFieldIs(const QStringList &fields, QLatin1String word)
{
    return fields.value(0).trimmed().compare(word, Qt::CaseInsensitive) == 0;
}

QString blanks(QString s) { return s.replace(QLatin1Char('_'), QLatin1Char(' ')).trimmed(); }

} // namespace

QString decode(const QByteArray &bytes) { return CodePage::fromCp1251(bytes); }

int zoneOf(const QString &address)
{
    const qsizetype colon = address.indexOf(QLatin1Char(':'));
    // A colon in first place leaves no zone digits, so it counts as no zone, like a missing colon.
    if (colon <= 0)
        return -1;
    bool ok = false;
    const int zone = address.left(colon).trimmed().toInt(&ok);
    return ok ? zone : -1;
}

QList<Row> parse(const QString &text, int *refused)
{
    if (refused)
        *refused = 0;
    static const QRegularExpression lineEnd(QStringLiteral("\r\n|\r|\n"));
    QList<Row> rows;
    QString boss;
    for (const QString &line : text.split(lineEnd)) {
        if (line.startsWith(QLatin1Char(';')))
            continue;
        const QStringList fields = line.split(QLatin1Char(','));
        if (firstFieldIs(fields, QLatin1String("Boss"))) {
            // A boss line without its address leaves the boss as it was.
            if (fields.size() >= 2 && !fields[1].trimmed().isEmpty())
                boss = line.section(QLatin1Char(','), 1).trimmed();
            continue;
        }
        // Five fields are the minimum because the sysop is read from fields[4].
        if (!firstFieldIs(fields, QLatin1String("Point")) || fields.size() < 5)
            continue;
        const QString number = fields[1].trimmed();
        if (number.isEmpty())
            continue;
        Row r;
        r.address = boss + QLatin1Char('.') + number;
        // Boss "2:5020/1234" with point 7 becomes "2:5020/1234.7@FidoNet"; the suffix counts
        // towards the width checked below.
        if (zoneOf(boss) == 2)
            r.address += QStringLiteral("@FidoNet");
        // Only a zone:net/node boss and a point number make an address; text
        // behind the boss address, or no boss yet, makes none.
        static const QRegularExpression bossForm(QStringLiteral("^[0-9]+:[0-9]+/[0-9]+$"));
        static const QRegularExpression pointForm(QStringLiteral("^[0-9]+$"));
        if (!bossForm.match(boss).hasMatch() || !pointForm.match(number).hasMatch()
            || r.address.size() > AddrDb::kAddressWidth) {
            if (refused)
                ++*refused;
            continue;
        }
        r.station = blanks(fields[2]);
        r.sysop = blanks(fields[4]);
        rows << r;
    }
    return rows;
}

} // namespace PointList
