#include "PathResolve.h"
#include "TestSupport.h"

#include <QDir>
#include <gtest/gtest.h>

TEST(ResolvePath, BackslashesAndCase)
{
    const QString root = testsupport::scratchDir() + QStringLiteral("/Fido");
    QDir().mkpath(root + QStringLiteral("/Echo/RU.Linux"));
    ASSERT_TRUE(testsupport::writeFile(root + QStringLiteral("/Echo/RU.Linux/base.jhr"), "x"));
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
