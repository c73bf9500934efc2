/*
 * Checks how ResolvePath turns a path with backslashes and arbitrary case into the spelling found
 * on disk, using real files in the scratch folder. Paths beyond the system's length limit are not
 * looked up, and PathTooLong tells them apart.
 */
#include "PathResolve.h"
#include "TestSupport.h"

#include <QDir>
#include <gtest/gtest.h>

TEST(ResolvePath, BackslashesAndCase)
{
    const QString root = testsupport::scratchDir() + QStringLiteral("/Fido");
    QDir().mkpath(root + QStringLiteral("/Echo/RU.Linux"));
    ASSERT_TRUE(testsupport::writeFile(root + QStringLiteral("/Echo/RU.Linux/base.jhr"), "x"));
    // Each level is matched on its own. In the last row "echo" is found as "Echo", but "none" has
    // no match, so from there on the text is kept and only the slashes change.
    const struct { const char *what; QString in; QString out; } cases[] = {
        {"exact", root + "/Echo/RU.Linux/base.jhr", root + "/Echo/RU.Linux/base.jhr"},
        {"backslashes", root + "\\Echo\\RU.Linux\\base.jhr", root + "/Echo/RU.Linux/base.jhr"},
        {"any case per level", root + "/ECHO/ru.linux/BASE.JHR", root + "/Echo/RU.Linux/base.jhr"},
        {"missing keeps the rest as written", root + "\\echo\\none\\x.jhr", root + "/Echo/none/x.jhr"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ResolvePath(c.in), c.out);
    }
}

// Paths of many "./" levels (an include line of 64 KB): resolved level by
// level while the system can open them, given back unresolved past its limit.
TEST(ResolvePath, LongPaths)
{
    const QString root = testsupport::scratchDir() + QStringLiteral("/LongPaths");
    QDir().mkpath(root + QStringLiteral("/Sub"));
    ASSERT_TRUE(testsupport::writeFile(root + QStringLiteral("/Sub/area.jhr"), "x"));
    // Gives whole "./" pairs and stays below the requested size: asking for 10 gives 8 characters.
    const auto dots = [](qsizetype bytes) {
        QString s;
        while (s.size() + 2 < bytes)
            s += QStringLiteral("./");
        return s;
    };
    // Keeps the full path under about 4013 characters, whatever the length of root, and so below
    // the 4096 bytes Linux allows.
    const qsizetype under = 4000 - root.size();
    // The too-long rows still have backslashes turned into slashes, but "sub" does not become
    // "Sub".
    const struct {
        const char *what;
        QString in;
        QString out;
        bool tooLong;
    } cases[] = {
        {"dots under the limit, found without case", root + QLatin1Char('/') + dots(under) + QStringLiteral("SUB/AREA.JHR"),
         root + QLatin1Char('/') + dots(under) + QStringLiteral("Sub/area.jhr"), false},
        {"dots under the limit, missing", root + QLatin1Char('/') + dots(under) + QStringLiteral("sub/none.jhr"),
         root + QLatin1Char('/') + dots(under) + QStringLiteral("Sub/none.jhr"), false},
        {"16 KB of dots", root + QLatin1Char('/') + dots(16 << 10) + QStringLiteral("sub\\area.jhr"),
         root + QLatin1Char('/') + dots(16 << 10) + QStringLiteral("sub/area.jhr"), true},
        {"64 KB of dots", root + QLatin1Char('\\') + dots(64 << 10) + QStringLiteral("SUB/AREA.JHR"),
         root + QLatin1Char('/') + dots(64 << 10) + QStringLiteral("SUB/AREA.JHR"), true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(PathTooLong(c.in), c.tooLong);
        EXPECT_EQ(ResolvePath(c.in), c.out);
    }
    // Takes the 64 KB row by its position, so rows added before it would shift the index.
    EXPECT_TRUE(PathTooLongText(cases[3].in).startsWith(QStringLiteral("Path longer than the system's limit")));
}
