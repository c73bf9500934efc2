// The area-list fill over a small fake reader.
#include "AreaList.h"
#include "SettingsKeys.h"
#include "modCommon.h"

#include <gtest/gtest.h>

namespace {

struct Area {
    QString name, file, description, aka;
    qint32 type;
};

// Area numbers count from 1. The accessors index without a check, so the fill must stay within
// count().
class FakeReader : public EchoSource {
public:
    std::vector<Area> areas;
    bool isAlive = true;
    int dieAfter = -1; // released after this many names were read
    int namesRead = 0;
    bool alive() const override { return isAlive; }
    qint32 count() override { return qint32(areas.size()); }
    QString name(qint32 n) override
    {
        // The read that reaches the limit releases the reader but still returns its name, so with
        // 2 the second area can be listed. The count starts at 1, so -1 is not matched.
        if (++namesRead == dieAfter)
            isAlive = false;
        return areas[size_t(n - 1)].name;
    }
    QString file(qint32 n) override { return areas[size_t(n - 1)].file; }
    QString description(qint32 n) override { return areas[size_t(n - 1)].description; }
    QString aka(qint32 n) override { return areas[size_t(n - 1)].aka; }
    qint32 type(qint32 n) override { return areas[size_t(n - 1)].type; }
};

// Settings outlive a single test, so each fill test starts here; otherwise a folder or a stored
// count from one case would change the rows of the next.
void clearSettings()
{
    for (int i = 0; i < 4; ++i) {
        modCommon::SaveSettingValue(QStringLiteral("Options"), Settings::NetmailDir.keyAt(i), QString());
        modCommon::SaveSettingValue(QStringLiteral("Options"), Settings::NetmailName.keyAt(i), QString());
    }
    Settings::Save(Settings::NetmailPosition, QString());
    Settings::Save(Settings::LastReadEcho, QString());
    Settings::Save(Settings::MainAddress, QStringLiteral("2:5020/1.7"));
    // Names whose stored counts are wiped. An area given a stored count in a new test belongs in
    // this list too, or its count carries over and decides which rows are bold.
    for (const char *n : {"ECHO.A", "ECHO.B", "PASS", "Netmail0", "MyNet", "ECHO.C"})
        modCommon::SaveSettingValue(QString::fromUtf8(Settings::LastReadEchos), QLatin1String(n), QString());
}

// Two areas with a message base and, between them, a passthrough one of type 7, so that skipping
// its count can be told apart from stopping at it.
FakeReader reader3()
{
    FakeReader r;
    r.areas = {{QStringLiteral("ECHO.A"), QStringLiteral("/b/a.jhr"), QStringLiteral("Area A"), QStringLiteral("2:1/1"), 3},
               {QStringLiteral("PASS"), QStringLiteral("/b/pass."), QStringLiteral("Passthru"), QStringLiteral("2:1/2"), 7},
               {QStringLiteral("ECHO.B"), QStringLiteral("/b/b.sqd"), QStringLiteral("Area B"), QStringLiteral("2:1/3"), 2}};
    return r;
}

// The map is copied into the hook, but the list behind the pointer is not, so it must live until
// the fill is over. A path missing from the map counts as 0 messages.
AreaListFillHooks counts(std::map<QString, qint32> byPath, QStringList *asked = nullptr)
{
    AreaListFillHooks h;
    h.countOf = [byPath, asked](qint32 type, const QString &path) {
        if (asked)
            *asked << QString::number(type) + QLatin1Char(' ') + path;
        auto it = byPath.find(path);
        return it == byPath.end() ? 0 : it->second;
    };
    return h;
}

QStringList texts(const AreaListFillResult &r)
{
    QStringList l;
    for (const AreaListRow &row : r.rows)
        l << row.Key + QLatin1Char(' ') + row.Text;
    return l;
}

} // namespace

TEST(AreaListFill, NetmailPositionAndKeys)
{
    // Netmail keys come after those of the echoes wherever the rows are shown: with three areas
    // the folders are r4 and r5 even at the top. The position is matched without regard to case,
    // and an unknown word leaves the netmail rows out.
    const struct { const char *position; QStringList rows; } cases[] = {
        {"Bottom", {"r1 ECHO.A", "r2 PASS", "r3 ECHO.B", "r4 Netmail0", "r5 MyNet"}},
        {"TOP", {"r4 Netmail0", "r5 MyNet", "r1 ECHO.A", "r2 PASS", "r3 ECHO.B"}},
        {"top", {"r4 Netmail0", "r5 MyNet", "r1 ECHO.A", "r2 PASS", "r3 ECHO.B"}},
        {"Middle", {"r1 ECHO.A", "r2 PASS", "r3 ECHO.B"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.position);
        clearSettings();
        Settings::Save(Settings::NetmailPosition, QString::fromLatin1(c.position));
        // Folder 0 gets no name of its own, so its row falls back to "Netmail0", while folder 1
        // shows the name stored for it.
        modCommon::SaveSettingValue(QStringLiteral("Options"), QStringLiteral("Netmail Dir0"), QStringLiteral("/n/0"));
        modCommon::SaveSettingValue(QStringLiteral("Options"), QStringLiteral("Netmail Dir1"), QStringLiteral("/n/1"));
        modCommon::SaveSettingValue(QStringLiteral("Options"), QStringLiteral("Netmail Name1"), QStringLiteral("MyNet"));
        FakeReader r = reader3();
        const AreaListFillResult res = FillAreaList(r, counts({{QStringLiteral("/n/0"), 4}}));
        EXPECT_EQ(texts(res), c.rows);
        // The status line counts the areas the list shows.
        EXPECT_TRUE(res.status.endsWith(QStringLiteral(" в %1 эхах").arg(c.rows.size()))) << qPrintable(res.status);
    }
}

TEST(AreaListFill, RowFields)
{
    clearSettings();
    modCommon::SaveSettingValue(QStringLiteral("Options"), QStringLiteral("Netmail Dir0"), QStringLiteral("/n/0"));
    FakeReader r = reader3();
    QStringList asked;
    const AreaListFillResult res =
        FillAreaList(r, counts({{QStringLiteral("/b/a.jhr"), 12}, {QStringLiteral("/b/b.sqd"), 3}, {QStringLiteral("/n/0"), 2}},
                               &asked));
    ASSERT_EQ(res.rows.size(), 4u);
    const AreaListRow &a = res.rows[0];
    EXPECT_EQ(a.SubItems[1], QStringLiteral("12"));
    EXPECT_EQ(a.SubItems[2], QStringLiteral("Area A"));
    EXPECT_EQ(a.SubItems[3], QStringLiteral("2:1/1"));
    EXPECT_EQ(a.SubItems[4], QStringLiteral("3"));
    EXPECT_EQ(a.ToolTipText, QStringLiteral("Area A"));
    EXPECT_TRUE(a.Tag.isEmpty());
    EXPECT_TRUE(res.rows[1].SubItems[1].isEmpty()); // passthrough: no count
    EXPECT_EQ(res.rows[1].SubItems[4], QStringLiteral("7"));
    const AreaListRow &n = res.rows[3];
    EXPECT_EQ(n.Tag, QStringLiteral("/n/0"));
    EXPECT_EQ(n.SubItems[1], QStringLiteral("2"));
    EXPECT_EQ(n.SubItems[2], QStringLiteral("Netmail Area"));
    EXPECT_EQ(n.SubItems[3], QStringLiteral("2:5020/1.7"));
    EXPECT_EQ(n.SubItems[4], QStringLiteral("1"));
    EXPECT_EQ(n.ToolTipText, QStringLiteral("Netmail Area"));
    // The passthrough area is missing from the calls: its base is not asked at all, rather than
    // asked and hidden. Netmail is asked as type 1.
    EXPECT_EQ(asked, (QStringList{"3 /b/a.jhr", "2 /b/b.sqd", "1 /n/0"}));
    // 12 + 3 + 2 = 17 messages. Nothing is new although no counts were stored: an area without a
    // stored count adds nothing to the new total. The passthrough row still counts among the four
    // areas.
    EXPECT_EQ(res.status, QStringLiteral("Новых 0, всего 17 писем в 4 эхах"));
}

TEST(AreaListFill, BoldRulesAndStoredCounts)
{
    clearSettings();
    const QString sec = QString::fromUtf8(Settings::LastReadEchos);
    // Stored 10 against 12 now gives two new messages. ECHO.B goes from 5 to 3, and the loss of
    // two must not be taken off the total, which would make it 0.
    modCommon::SaveSettingValue(sec, QStringLiteral("ECHO.A"), QStringLiteral("10"));
    modCommon::SaveSettingValue(sec, QStringLiteral("ECHO.B"), QStringLiteral("5"));
    // Unreadable as a number on purpose: the passthrough row must neither use this value nor
    // overwrite it.
    modCommon::SaveSettingValue(sec, QStringLiteral("PASS"), QStringLiteral("junk"));
    FakeReader r = reader3();
    const AreaListFillResult res =
        FillAreaList(r, counts({{QStringLiteral("/b/a.jhr"), 12}, {QStringLiteral("/b/b.sqd"), 3}}));
    EXPECT_TRUE(res.rows[0].Bold);  // grew by 2
    EXPECT_FALSE(res.rows[1].Bold); // no count: takes no part
    EXPECT_FALSE(res.rows[2].Bold); // shrank
    EXPECT_EQ(res.newTotal, 2);
    EXPECT_EQ(res.msgTotal, 15);
    // The fill writes the fresh counts back, for areas that shrank as well, so the next comparison
    // starts from the present size.
    EXPECT_EQ(modCommon::GetSettingValue(sec, QStringLiteral("ECHO.A"), {}), QStringLiteral("12"));
    EXPECT_EQ(modCommon::GetSettingValue(sec, QStringLiteral("ECHO.B"), {}), QStringLiteral("3"));
    EXPECT_EQ(modCommon::GetSettingValue(sec, QStringLiteral("PASS"), {}), QStringLiteral("junk"));
    EXPECT_EQ(res.status, QStringLiteral("Новых 2, всего 15 писем в 3 эхах")) << "no netmail folder: the three areas listed";

    // The next fill (next start) finds the counts it stored: nothing bold.
    FakeReader again = reader3();
    const AreaListFillResult res2 =
        FillAreaList(again, counts({{QStringLiteral("/b/a.jhr"), 12}, {QStringLiteral("/b/b.sqd"), 3}}));
    EXPECT_FALSE(res2.rows[0].Bold);
    EXPECT_EQ(res2.newTotal, 0);
}

TEST(AreaListFill, Selection)
{
    const struct {
        const char *what, *position, *stored;
        bool netmail;
        // Row index from 0, with -1 for no selection. With netmail at the top every echo moves
        // down one row, so ECHO.B goes from 2 to 3. A name that is not found selects the last row
        // at Bottom and nothing at the other positions; "echo.a" lands there because names are
        // compared with case.
        int selected;
    } cases[] = {
        {"stored echo, bottom", "Bottom", "ECHO.B", true, 2},
        {"stored echo, top", "Top", "ECHO.B", true, 3},
        {"stored netmail row, bottom: last row", "Bottom", "Netmail0", true, 3},
        {"stored netmail row, top: none", "Top", "Netmail0", true, -1},
        {"unknown name without netmail, bottom: last echo", "Bottom", "NOPE", false, 2},
        {"case counts", "Bottom", "echo.a", false, 2},
        {"other position: no fallback", "Middle", "NOPE", false, -1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        clearSettings();
        Settings::Save(Settings::NetmailPosition, QString::fromLatin1(c.position));
        Settings::Save(Settings::LastReadEcho, QString::fromLatin1(c.stored));
        if (c.netmail)
            modCommon::SaveSettingValue(QStringLiteral("Options"), QStringLiteral("Netmail Dir0"), QStringLiteral("/n/0"));
        FakeReader r = reader3();
        EXPECT_EQ(FillAreaList(r, counts({})).selected, c.selected);
    }
}

TEST(AreaListFill, EmptyConfigurationAndNoNetmail)
{
    clearSettings();
    FakeReader r;
    const AreaListFillResult res = FillAreaList(r, counts({}));
    EXPECT_TRUE(res.rows.empty());
    // With no rows the fallback to the last one must give -1 as well.
    EXPECT_EQ(res.selected, -1);
    EXPECT_EQ(res.status, QStringLiteral("Новых 0, всего 0 писем в 0 эхах"));
}

TEST(AreaListFill, NetmailKeyFollowsTheEchoCount)
{
    clearSettings();
    Settings::Save(Settings::NetmailPosition, QStringLiteral("top"));
    modCommon::SaveSettingValue(QStringLiteral("Options"), QStringLiteral("Netmail Dir0"), QStringLiteral("/n/0"));
    FakeReader r;
    for (int i = 0; i < 120; ++i)
        r.areas.push_back({QStringLiteral("E%1").arg(i), QStringLiteral("/e%1.jhr").arg(i), {}, {}, 3});
    const AreaListFillResult res = FillAreaList(r, counts({}));
    // 120 echoes put the first netmail folder at 121. The row is first in the list, so its key
    // cannot be taken as its place.
    EXPECT_EQ(res.rows.front().Key, QStringLiteral("r121"));
}

TEST(AreaListFill, ReaderReleasedDuringTheFillEndsIt)
{
    clearSettings();
    FakeReader r = reader3();
    // Released while the second of three names is being read. That area still gets its row and its
    // yield, the third is not begun, and completed tells the caller that the list is partial.
    r.dieAfter = 2;
    int yields = 0;
    AreaListFillHooks h = counts({});
    h.yield = [&] { ++yields; };
    const AreaListFillResult res = FillAreaList(r, h);
    EXPECT_FALSE(res.completed);
    EXPECT_EQ(res.rows.size(), 2u);
    EXPECT_EQ(yields, 2);
}
