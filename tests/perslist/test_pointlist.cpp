// Reading pointlists: boss and point lines, the zone-2 domain, lines that
// lack fields, and the line ends of any system.
#include "PointList.h"

#include "CodePage.h"

#include <QFile>
#include <gtest/gtest.h>

namespace {
// Puts all rows into one string, so a single comparison also checks their number and order; no
// rows give an empty string. The sysop stands before the station here, the reverse of their order
// in a point line.
QString rowsText(const QList<PointList::Row> &rows)
{
    QStringList out;
    for (const auto &r : rows)
        out << r.address + QLatin1Char('|') + r.sysop + QLatin1Char('|') + r.station;
    return out.join(QLatin1Char('\n'));
}
} // namespace

TEST(PointListParse, Lines)
{
    // A point takes the address of the last boss line, then a dot and its number, and in zone 2
    // the domain: 2:5020/1234 and 1 give 2:5020/1234.1@FidoNet. Underscores in names become
    // blanks. A point line needs five fields and a number, so "Point,1,Station,L" and
    // "Point,,S,L,Op" give no row, while "Point,5,S,L,Op" is just enough.
    const struct { const char *what; const char *text; const char *rows; } cases[] = {
        {"boss and point in zone 2",
         "Boss,2:5020/1234\nPoint,1,Home_Station,Moscow,Ivan_Petrov,-Unpublished-,300,XA\n",
         "2:5020/1234.1@FidoNet|Ivan Petrov|Home Station"},
        {"zone 1 gets no domain", "Boss,1:234/5\nPoint,7,Den,City,Joe_Smith,-,9600\n", "1:234/5.7|Joe Smith|Den"},
        {"zones 12 and 22 are not zone 2",
         "Boss,12:3/4\nPoint,1,A,L,S_1,-\nBoss,22:3/4\nPoint,2,B,L,S_2,-\n",
         "12:3/4.1|S 1|A\n22:3/4.2|S 2|B"},
        {"boss and point words in any case", "BOSS,2:5030/1\npoint,4,St,L,Op,-\n", "2:5030/1.4@FidoNet|Op|St"},
        {"a station or sysop named boss changes nothing",
         "Boss,2:5020/1\nPoint,1,Boss_Station,L,Big_Boss,-\nPoint,2,St,L,Op,-\n",
         "2:5020/1.1@FidoNet|Big Boss|Boss Station\n2:5020/1.2@FidoNet|Op|St"},
        {"a line naming Point elsewhere is no point",
         "Boss,2:5020/1\n,5,Point_Station,L,Op,-\nHost,5020,Pointers,L,Op,-\n", ""},
        {"comments are skipped", ";S Boss,9:9/9\n;Point,1,x,y,z\nBoss,2:1/1\n;Point,2,x,y,z\nPoint,3,x,y,z\n",
         "2:1/1.3@FidoNet|z|x"},
        {"short point lines are skipped", "Boss,2:1/1\nPoint,1,Station,L\nPoint\nPoint,,S,L,Op\nPoint,5,S,L,Op\n",
         "2:1/1.5@FidoNet|Op|S"},
        {"a boss line without address keeps the boss", "Boss,2:1/1\nBoss\nBoss,\nPoint,1,S,L,Op\n", "2:1/1.1@FidoNet|Op|S"},
        {"CR LF and lone CR line ends", "Boss,2:1/1\r\nPoint,1,S,L,Op\rPoint,2,T,L,Op2\r\n",
         "2:1/1.1@FidoNet|Op|S\n2:1/1.2@FidoNet|Op2|T"},
        {"the sixth field keeps the rest", "Boss,2:1/1\nPoint,9,S,L,Op,+7-495,9600,V34,XA,CM\n", "2:1/1.9@FidoNet|Op|S"},
        {"empty file", "", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // The counter of refused rows is optional and left out here.
        EXPECT_EQ(rowsText(PointList::parse(QString::fromLatin1(c.text))), QString::fromLatin1(c.rows));
    }
}

TEST(PointListParse, AddressesLongerThanTheFieldAreRefused)
{
    // The limit is 32 characters for the full address, domain included. 2:5020/123456789012 has
    // 19, .1234 adds 5 and @FidoNet 8, which makes exactly 32; point 12345 makes 33. The boss
    // address keeps everything after the first comma, so the first case reaches 26 + 2 + 8 = 36.
    // The zone 1 address fits with 31 only because no domain is added.
    const struct { const char *what; const char *text; const char *rows; int refused; } cases[] = {
        {"text behind the boss address", "Boss,2:5020/1234,Moscow Central\nPoint,1,A,L,S,-\nPoint,2,B,L,S,-\nPoint,3,C,L,S,-\n", "", 3},
        {"exactly the field's width", "Boss,2:5020/123456789012\nPoint,1234,A,L,S,-\n", "2:5020/123456789012.1234@FidoNet|S|A", 0},
        {"one over", "Boss,2:5020/123456789012\nPoint,12345,A,L,S,-\nPoint,1,B,L,S,-\n", "2:5020/123456789012.1@FidoNet|S|B", 1},
        {"zone 1 has no domain to add", "Boss,1:234/5678901234567890123\nPoint,12345,A,L,S,-\n", "1:234/5678901234567890123.12345|S|A", 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Starts at -1, so a row expecting 0 also proves that parse sets the counter.
        int refused = -1;
        EXPECT_EQ(rowsText(PointList::parse(QString::fromLatin1(c.text), &refused)), QString::fromLatin1(c.rows));
        EXPECT_EQ(refused, c.refused);
    }
}

// A row whose full address is no address is refused, never stored with a
// broken address; the rows of a sound boss around it are kept.
TEST(PointListParse, AddressesThatDoNotParseAreRefused)
{
    // The first case comes to exactly 32 characters (21 + 3 + 8), so its length is allowed and
    // only the parsing of the address can refuse it. The counter counts points, not boss lines: a
    // bad boss followed by one point gives 1. Blanks around a field are trimmed, but one inside an
    // address, as in "2:5020/1 2", spoils it.
    const struct { const char *what; const char *text; const char *rows; int refused; } cases[] = {
        {"short text behind the boss address", "Boss,2:5020/1234,abcdefghi\nPoint,12,A,L,S,-\n", "", 1},
        {"a point before any boss", "Point,3,Attic,L,Sysop,-\nBoss,2:5020/1\nPoint,4,B,L,S,-\n", "2:5020/1.4@FidoNet|S|B", 1},
        {"a boss without its node", "Boss,2:5020\nPoint,1,A,L,S,-\n", "", 1},
        {"a boss with letters", "Boss,2:50x0/1\nPoint,1,A,L,S,-\n", "", 1},
        {"a point number with letters", "Boss,2:5020/1\nPoint,1a,A,L,S,-\nPoint,2,B,L,S,-\n", "2:5020/1.2@FidoNet|S|B", 1},
        {"a bad boss, then a sound one", "Boss,2:5020/1 2\nPoint,1,A,L,S,-\nBoss,2:5020/3\nPoint,1,B,L,S,-\n",
         "2:5020/3.1@FidoNet|S|B", 1},
        {"blanks around the fields are no fault", "Boss, 2:5020/1 \nPoint, 7 ,A,L,S,-\n", "2:5020/1.7@FidoNet|S|A", 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        int refused = -1;
        EXPECT_EQ(rowsText(PointList::parse(QString::fromLatin1(c.text), &refused)), QString::fromLatin1(c.rows));
        EXPECT_EQ(refused, c.refused);
    }
}

TEST(PointListParse, Windows1251Names)
{
    const QByteArray bytes = CodePage::toCp1251(QStringLiteral("Boss,2:5020/1\r\nPoint,1,Дача,Москва,Иван_Петров,-\r\n"));
    // parse works on text, so the bytes of a file go through decode first.
    const auto rows = PointList::parse(PointList::decode(bytes));
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].sysop, QStringLiteral("Иван Петров"));
    EXPECT_EQ(rows[0].station, QStringLiteral("Дача"));
}

TEST(PointListParse, ZoneOfAnAddress)
{
    // The zone is the whole number before the colon, with blanks trimmed. Without a colon, or with
    // nothing or no number before it, the answer is -1, so "5020/1" has no zone.
    const struct { const char *address; int zone; } cases[] = {
        {"2:5020/1", 2}, {"12:1/1", 12}, {" 2 :1/1", 2}, {"5020/1", -1}, {"", -1}, {"x:1/1", -1}, {":1/1", -1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.address);
        EXPECT_EQ(PointList::zoneOf(QString::fromLatin1(c.address)), c.zone);
    }
}

TEST(PointListParse, TheDemoList)
{
    QFile f(QStringLiteral(VLR_DEMO_POINTLIST));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const auto rows = PointList::parse(PointList::decode(f.readAll()));
    // The rows are checked by position, so a change to the demo list that adds, drops or moves
    // points has to be followed here. ASSERT keeps rows[7] within the list.
    ASSERT_EQ(rows.size(), 8);
    EXPECT_EQ(rows[3].address, QStringLiteral("2:5020/1234.56@FidoNet"));
    EXPECT_EQ(rows[3].sysop, QStringLiteral("Ivan Petrov"));
    EXPECT_EQ(rows[7].address, QStringLiteral("1:234/5.1"));
}
