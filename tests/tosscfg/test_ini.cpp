// The INI class: loading, lookups without letter case, changes and writing back.
#include "TosscfgTestUtil.h"
#include "clsINI.h"

#include <gtest/gtest.h>

using namespace tosscfgtest;

namespace {
// Writes the bytes to test.ini in a directory of its own and hands back a clsINI pointed at it; no
// load call follows, naming the file is enough. The write is checked with EXPECT because gtest's
// ASSERT macros return without a value and so do not compile here.
clsINI loaded(const QString &name, const QByteArray &bytes)
{
    const QString path = freshDir(name) + QStringLiteral("/test.ini");
    EXPECT_TRUE(testsupport::writeFile(path, bytes));
    clsINI ini;
    ini.setFileName(path);
    return ini;
}
} // namespace

TEST(clsINI, LoadsSectionsAndValuesWithEveryLineEnd)
{
    // One file with CRLF, LF and lone CR as line end. The CR body also stops without a final line
    // end, so its last value must be taken at the end of the data.
    const QByteArray bodies[] = {
        "[Area1]\r\nPath=C:\\A\r\n; comment\r\n[area1]\r\nPath=C:\\B\r\n",
        "[Area1]\nPath=C:\\A\n; comment\n[area1]\nPath=C:\\B\n",
        "[Area1]\rPath=C:\\A\r; comment\r[area1]\rPath=C:\\B",
    };
    for (const QByteArray &body : bodies) {
        SCOPED_TRACE(body.toStdString());
        const clsINI ini = loaded(QStringLiteral("ini-ends"), body);
        EXPECT_EQ(ini.SectionsCount(), 2);
        EXPECT_EQ(ini.SectionName(1), QStringLiteral("Area1"));
        EXPECT_EQ(ini.SectionName(2), QStringLiteral("area1"));
        // Two sections whose names differ only in case are both kept, but a lookup goes to the
        // first: C:\A, not C:\B.
        EXPECT_EQ(ini.Value(QStringLiteral("AREA1"), QStringLiteral("PATH")), QStringLiteral("C:\\A"));
        EXPECT_TRUE(ini.ValueExists(QStringLiteral("area1"), QStringLiteral("path")));
    }
}

TEST(clsINI, LineSyntax)
{
    // "Orphan" stands before the first section and is dropped. "[]" and "[broken" open no section,
    // so the lines below them still belong to S, while "[T]junk" does open T.
    const clsINI ini = loaded(QStringLiteral("ini-syntax"),
                              "Orphan=1\r\n"
                              "[S]\r\n"
                              "   Desc=Test ; comment\r\n"
                              "[]\r\n"
                              "[broken\r\n"
                              "=nothing\r\n"
                              "Empty=\r\n"
                              " a = b \r\n"
                              "[T]junk\r\n");
    EXPECT_EQ(ini.SectionsCount(), 2);
    EXPECT_EQ(ini.SectionName(2), QStringLiteral("T"));
    // The line is trimmed before its comment is cut off, so the blank in front of ";" stays in the
    // value.
    EXPECT_EQ(ini.Value(QStringLiteral("S"), QStringLiteral("Desc")), QStringLiteral("Test "));
    EXPECT_EQ(ini.Value(QStringLiteral("S"), QStringLiteral("Empty")), QString());
    // Blanks around "=" belong to the name and the value: " a = b " gives the name "a " and the
    // value " b".
    EXPECT_EQ(ini.Value(QStringLiteral("S"), QStringLiteral("a ")), QStringLiteral(" b"));
    // Desc, Empty and "a " count; "=nothing" has no name and does not.
    EXPECT_EQ(ini.ValuesCount(QStringLiteral("S")), 3);
    EXPECT_FALSE(ini.SectionExists(QStringLiteral("broken")));
}

TEST(clsINI, MissingThingsAnswerTheNulText)
{
    const clsINI ini = loaded(QStringLiteral("ini-missing"), "[S]\r\nA=1\r\n");
    // One character of code 0, not an empty text, so a caller can tell an absent key from
    // "Empty=".
    const QString nul(QChar(0));
    EXPECT_EQ(ini.Value(QStringLiteral("S"), QStringLiteral("B")), nul);
    EXPECT_EQ(ini.Value(QStringLiteral("X"), QStringLiteral("A")), nul);
    // Sections are numbered from 1, so 0 and 2 lie just outside the single one here.
    EXPECT_EQ(ini.SectionName(0), nul);
    EXPECT_EQ(ini.SectionName(2), nul);
    EXPECT_EQ(ini.ValueName(QStringLiteral("S"), 2), nul);
    EXPECT_EQ(ini.ValueName(QStringLiteral("S"), 1), QStringLiteral("A"));
    EXPECT_EQ(ini.ValuesCount(QStringLiteral("X")), -1);

    clsINI none;
    none.setFileName(freshDir(QStringLiteral("ini-none")) + QStringLiteral("/absent.ini"));
    EXPECT_EQ(none.SectionsCount(), 0);
}

TEST(clsINI, ChangesInMemoryAndWritesBackWithoutComments)
{
    clsINI ini = loaded(QStringLiteral("ini-write"), "; head\r\n[S]\r\na=1\r\nb=2 ; two\r\nc=3\r\nd=4\r\n");
    EXPECT_TRUE(ini.RemoveValue(QStringLiteral("s"), QStringLiteral("B")));
    // Removal closes the gap: c moves from number 3 to 2.
    EXPECT_EQ(ini.ValueName(QStringLiteral("S"), 2), QStringLiteral("c"));
    EXPECT_FALSE(ini.RemoveValue(QStringLiteral("S"), QStringLiteral("b")));
    // AddValue refuses a name already there, in other letter case too, but creates an absent
    // section, as the next line shows.
    EXPECT_FALSE(ini.AddValue(QStringLiteral("S"), QStringLiteral("A"), QStringLiteral("x")));
    EXPECT_TRUE(ini.AddValue(QStringLiteral("New"), QStringLiteral("k"), QStringLiteral("v")));
    EXPECT_FALSE(ini.AddSection(QStringLiteral("new")));
    // setValue overwrites: "D" finds d, and the file keeps the old spelling, d=44. For an absent
    // section it adds section and key.
    ini.setValue(QStringLiteral("S"), QStringLiteral("D"), QStringLiteral("44"));
    ini.setValue(QStringLiteral("Other"), QStringLiteral("z"), QStringLiteral("26"));
    EXPECT_TRUE(ini.AddSection(QStringLiteral("Empty")));
    EXPECT_TRUE(ini.RemoveSection(QStringLiteral("EMPTY")));
    EXPECT_FALSE(ini.RemoveSection(QStringLiteral("Empty")));
    ASSERT_TRUE(ini.UpdateFile());
    // Sections come out in the order they were added, each followed by a blank line; the head
    // comment is gone.
    EXPECT_EQ(testsupport::readFile(ini.FileName()),
              QByteArray("[S]\r\na=1\r\nc=3\r\nd=44\r\n\r\n[New]\r\nk=v\r\n\r\n[Other]\r\nz=26\r\n\r\n"));

    clsINI unnamed;
    EXPECT_FALSE(unnamed.UpdateFile());
}
