// Areas configured before their first message: no base file at all opens as an
// empty table without a box and creates nothing; a base found only in part, or
// named by a path past the system's limit, is still reported.
#include "MessageBase.h"
#include "RobustBase.h"

using namespace robust;

TEST(NoBaseYet, EmptyWithoutBoxUnlessPartlyThere)
{
    // A name past the system's path limit is no missing base: it is refused.
    QString tooLong;
    while (tooLong.size() < 5000)
        tooLong += QStringLiteral("./");
    const struct {
        const char *what;
        qint32 type;
        QString dbName;               // relative to the case folder
        std::vector<const char *> files; // present before opening (a few bytes each)
        bool box;
        const char *boxSays = ""; // part of the box's text
    } rows[] = {
        {"JAM, no file", BaseTypeCode::Jam, "area.jhr", {}, false},
        {"JAM, folder missing too", BaseTypeCode::Jam, "gone/area.jhr", {}, false},
        {"JAM, text file only", BaseTypeCode::Jam, "area.jhr", {"area.jdt"}, true},
        {"JAM, last-read file only", BaseTypeCode::Jam, "area.jhr", {"area.jlr"}, true},
        {"Squish, no file", BaseTypeCode::Squish, "area.sqd", {}, false},
        {"Squish, named without extension", BaseTypeCode::Squish, "area", {}, false},
        {"Squish, last-read file only", BaseTypeCode::Squish, "area.sqd", {"area.sql"}, true},
        {"Squish, data file only", BaseTypeCode::Squish, "area.sqd", {"area.sqd"}, true},
        {"Squish, index only", BaseTypeCode::Squish, "area.sqd", {"area.sqi"}, true},
        {"FIPS, no file", BaseTypeCode::Fips, "AREA1.hdr", {}, false},
        {"FIPS, text file only", BaseTypeCode::Fips, "AREA1.hdr", {"AREA1.mes"}, true},
        // *.MSG: an empty folder is an empty area; a missing folder keeps its own box.
        {"*.MSG, empty folder", BaseTypeCode::Msg, "", {}, false},
        {"*.MSG, folder missing", BaseTypeCode::Msg, "gone", {}, true},
        {"JAM, path too long", BaseTypeCode::Jam, tooLong + "area.jhr", {}, true, "Error #36"},
        {"Squish, path too long", BaseTypeCode::Squish, tooLong + "area.sqd", {}, true, "longer than the system's limit"},
        {"FIPS, path too long", BaseTypeCode::Fips, tooLong + "AREA1.hdr", {}, true, "longer than the system's limit"},
        {"*.MSG, path too long", BaseTypeCode::Msg, tooLong + "netmail", {}, true, "longer than the system's limit"},
    };
    ui::ScriptedUi ui;
    for (const auto &row : rows) {
        SCOPED_TRACE(row.what);
        const QString dir = cleanDir(QStringLiteral("no_base_yet"));
        for (const char *f : row.files)
            ASSERT_TRUE(testsupport::writeFile(dir + QLatin1Char('/') + QLatin1String(f), QByteArray(7, 'x')));
        const QString name = dir + QLatin1Char('/') + row.dbName;
        const Snapshot before = snapshot(dir);
        ui.clear();
        auto base = MessageBase::create(row.type);
        ASSERT_TRUE(base);
        base->setDBName(name);
        base->OpenDB();
        EXPECT_EQ(base->MessageCount(), 0);
        EXPECT_EQ(!ui.boxes().isEmpty(), row.box) << (ui.boxes().isEmpty() ? "" : qPrintable(ui.boxes()[0].prompt));
        if (!ui.boxes().isEmpty())
            EXPECT_TRUE(ui.boxes()[0].prompt.contains(QLatin1String(row.boxSays))) << qPrintable(ui.boxes()[0].prompt);
        if (!row.box) {
            // Nothing else the windows read of the area shows a box either.
            EXPECT_EQ(readEverything(*base, name, false), 0);
            EXPECT_TRUE(ui.boxes().isEmpty()) << qPrintable(ui.boxes()[0].prompt);
        }
        EXPECT_EQ(changedFiles(before, snapshot(dir)), QStringList());
        EXPECT_EQ(QDir(dir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size(), qsizetype(row.files.size()));
    }
}
