// The exact order of the two exchange passes: names (upper-cased), then groups.
#include "EchoSort.h"
#include "TosscfgTestUtil.h"

#include <gtest/gtest.h>

namespace {

// "A:1,B:1,C:0" -> areas named A, B, C in groups 1, 1, 0.
std::vector<EchoAreaRecord> table(const QString &layout)
{
    std::vector<EchoAreaRecord> out;
    // Empty parts are skipped, so "" gives an empty table and a comma at the end adds no area.
    for (const QString &item : layout.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        EchoAreaRecord r;
        r.Name = item.section(QLatin1Char(':'), 0, 0);
        r.Group = item.section(QLatin1Char(':'), 1, 1).toInt();
        // The file name is derived from the area name so that render can tell when a sort has
        // moved one field without the other.
        r.File = r.Name + QStringLiteral(".jhr");
        out.push_back(r);
    }
    return out;
}

// Turns a table back into the layout text that table() reads, so input and result can be compared
// as strings.
QString render(const std::vector<EchoAreaRecord> &areas)
{
    QStringList out;
    for (const EchoAreaRecord &r : areas) {
        EXPECT_EQ(r.File, r.Name + QStringLiteral(".jhr")) << "records must move whole";
        out << r.Name + QLatin1Char(':') + QString::number(r.Group);
    }
    return out.join(QLatin1Char(','));
}

} // namespace

// The expected orders are those of an exchange sort, not of a stable one. In "A:1,B:1,C:0" the
// group pass swaps C with A and gives C:0,B:1,A:1; a stable sort would give C:0,A:1,B:1 and fail.
TEST(EchoSort, GivesTheExactOrderOfTheTwoExchangePasses)
{
    const struct {
        const char *what;
        const char *input;
        const char *expected;
    } cases[] = {
        {"empty table", "", ""},
        {"one area", "X:0", "X:0"},
        {"names of one group come out in order", "D:0,C:0,B:0,A:0", "A:0,B:0,C:0,D:0"},
        {"names compare upper-cased", "b:0,A:0,c:0", "A:0,b:0,c:0"},
        {"a prefix is smaller", "RU.TEST:0,RU:0", "RU:0,RU.TEST:0"},
        {"names equal but for case keep their places when nothing moves them", "ru.test:0,RU.TEST:0",
         "ru.test:0,RU.TEST:0"},
        {"names equal but for case are reordered by an exchange", "X:0,x:0,A:0", "A:0,x:0,X:0"},
        {"group pass leaves a group out of name order", "A:1,B:1,C:0", "C:0,B:1,A:1"},
        {"group pass can keep a group in order", "A:2,B:1,C:0,D:1", "C:0,B:1,D:1,A:2"},
        {"one low group at the end scrambles the rest", "A:1,B:1,C:1,D:0", "D:0,B:1,C:1,A:1"},
        {"negative groups come first", "A:0,B:-65,C:2", "B:-65,A:0,C:2"},
        {"names first, then groups", "Z:0,Y:1,X:0,W:1", "X:0,Z:0,Y:1,W:1"},
        {"Cyrillic names upper-case as letters", "яблоко:0,Арбуз:0,ZZZ:0", "ZZZ:0,Арбуз:0,яблоко:0"},
        {"a letter upper-cases to one letter, never two", "ß:0,T:0", "T:0,ß:0"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        auto areas = table(QString::fromUtf8(c.input));
        SortEchoAreas(areas, [] {});
        EXPECT_EQ(render(areas), QString::fromUtf8(c.expected));
    }
}

TEST(EchoSort, YieldsAtTheExchangePointsAndCanBeAbandoned)
{
    // Groups 1..0 reversed over 30 areas: every group-pass exchange is a yield point.
    QString layout;
    // The names already rise from N00 to N29 while the groups fall from 29 to 0, so the name pass
    // has nothing to move and the exchanges fall to the group pass.
    for (int i = 0; i < 30; ++i)
        layout += QStringLiteral("N%1:%2,").arg(i, 2, 10, QLatin1Char('0')).arg(29 - i);
    auto areas = table(layout);
    int yields = 0;
    SortEchoAreas(areas, [&yields] { ++yields; });
    EXPECT_GT(yields, 0);
    EXPECT_EQ(areas.front().Group, 0);
    EXPECT_EQ(areas.back().Group, 29);

    // A yield that throws leaves the table as it was.
    auto again = table(layout);
    // A type known only here, so no other exception can pass for the one thrown by the yield.
    struct Stop {};
    EXPECT_THROW(SortEchoAreas(again, [] { throw Stop{}; }), Stop);
    // Compared with a freshly built table: an abandoned sort must not leave a half-exchanged order
    // behind.
    EXPECT_EQ(render(again), render(table(layout)));
}
