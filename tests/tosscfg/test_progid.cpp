// The module Tosscfg.so: self-registration, creation by ProgID, members called late-bound.
#include "ComObject.h"
#include "ErrorOf.h"
#include "Registry.h"
#include "ScriptedUi.h"
#include "TosscfgTestUtil.h"

#include <QCoreApplication>
#include <QDir>
#include <gtest/gtest.h>

using namespace std::chrono_literals;
using namespace tosscfgtest;

namespace {

// Tosscfg.so has to lie in this directory, or the test stops at its check of the path.
QString programDir()
{
    return testsupport::binDir(); // set by the test main
}

using testsupport::errorOf;

} // namespace

// The steps form one sequence on a single object: register, create, read constants, parse a good
// configuration, then a refused setting. Later counts depend on what earlier steps left behind.
TEST(TosscfgLibrary, RegistersItselfAndIsCreatedByProgId)
{
    // Collects the message boxes, so the test can ask for none after the good parse and exactly
    // one after the refused one.
    ui::ScriptedUi boxes;
    const QString progId = QStringLiteral("Tosscfg.clsEchoNames");
    // The registration is this test's alone: gone again when it ends.
    struct Unregister {
        QString progId;
        // Runs on an early return from a failed ASSERT as well. The object created further down is
        // declared later, so it is released before its class is unregistered.
        ~Unregister() { com::UnregisterClass(progId); }
    } unregister{progId};
    // Creation has to fail first; otherwise a registration left from elsewhere would make the
    // later success prove nothing.
    EXPECT_EQ(errorOf([&] { com::CreateObject(progId); }), VbErr::CantCreateObject);

    const QString path = QDir(programDir()).absoluteFilePath(QStringLiteral("Tosscfg.so"));
    ASSERT_TRUE(QFile::exists(path)) << path.toStdString();
    // The rest needs the class, so a failed registration ends the test here. The call gets a limit
    // of ten seconds.
    ASSERT_EQ(com::RegisterLibrary(path, 10000ms).kind, com::RegisterOutcome::Registered);
    EXPECT_EQ(com::RegisteredLibrary(progId), path);

    const com::Object reader = com::CreateObject(progId);
    ASSERT_TRUE(reader);
    EXPECT_EQ(com::Get(reader, QStringLiteral("About")).toString(), QStringLiteral("Tosscfg 1.0 build 42"));
    EXPECT_EQ(com::Get(reader, QStringLiteral("TosserCount")).toInt(), 5);
    EXPECT_EQ(com::Call(reader, QStringLiteral("TosserName"), {2}).toString(), QStringLiteral("HPT 1.4"));
    EXPECT_EQ(com::Call(reader, QStringLiteral("TosserHeuristicAnalyzer"), {QStringLiteral("C:\\FIPS\\AREAS.WWD")}).toInt(), 4);
    // A two-character path is refused, and the error arrives at the caller with its VbErr number
    // although it was raised behind a late-bound call.
    EXPECT_EQ(errorOf([&] { com::Call(reader, QStringLiteral("TosserHeuristicAnalyzer"), {QStringLiteral("ab")}); }),
              VbErr::InvalidArgument);
    EXPECT_TRUE(com::Call(reader, QStringLiteral("IsAdressString"), {QStringLiteral("2:5020/1")}).toBool());

    // The library reads the settings and the configuration itself.
    const QString cfg = freshDir(QStringLiteral("progid")) + QStringLiteral("/config");
    // RU.B comes first in the file, yet number 1 below is RU.A: numbers do not follow the file's
    // order. RU.B has no -b and no -a, RU.A has both, so defaults and options are each seen once.
    ASSERT_TRUE(testsupport::writeFile(cfg, "EchoArea RU.B /b -g B 2:5020/1 2:5020/2 2:5020/3\n"
                                            "EchoArea RU.A /a -b Squish -d \"Area A\" -a 2:5020/1.5\n"));
    // ParseConfig picks its reader by this setting, so it must be stored before the call. Id 2 is
    // the same number that TosserName answers with HPT 1.4.
    Registry::SaveRegString(Registry::HKEY_CURRENT_USER, QStringLiteral("SOFTWARE\\VLR\\Options"),
                            QStringLiteral("TosserId"), QStringLiteral("2"));
    com::Set(reader, QStringLiteral("ConfigFile"), cfg);
    EXPECT_EQ(com::Get(reader, QStringLiteral("ConfigFile")).toString(), cfg);
    com::Call(reader, QStringLiteral("ParseConfig"));
    // The count is compared as text, while the type and group further down are compared as
    // integers.
    EXPECT_EQ(com::Get(reader, QStringLiteral("EchosCount")).toString(), QStringLiteral("2"));
    EXPECT_EQ(com::Get(reader, QStringLiteral("CurrentTosserType")).toString(), QStringLiteral("HPT 1.4"));
    EXPECT_EQ(com::Call(reader, QStringLiteral("GetEchoNameByNum"), {1}).toString(), QStringLiteral("RU.A"));
    // The configured path is /a; "-b Squish" adds .sqd and gives type 2. RU.B without -b ends in
    // .jhr.
    EXPECT_EQ(com::Call(reader, QStringLiteral("GetEchoFileByNum"), {1}).toString(), QStringLiteral("/a.sqd"));
    EXPECT_EQ(com::Call(reader, QStringLiteral("GetEchoTypeByNum"), {1}).toInt(), 2);
    EXPECT_EQ(com::Call(reader, QStringLiteral("GetEchoDescriptionByNum"), {1}).toString(), QStringLiteral("Area A"));
    EXPECT_EQ(com::Call(reader, QStringLiteral("GetEchoAkAByNum"), {1}).toString(), QStringLiteral("2:5020/1.5"));
    // Group letters count from A as 0, so "-g B" is 1.
    EXPECT_EQ(com::Call(reader, QStringLiteral("GetEchoGroupByNum"), {2}).toInt(), 1);
    // The first address of RU.B is its uplink; the other two are downlinks, joined by CRLF in one
    // text.
    EXPECT_EQ(com::Call(reader, QStringLiteral("GetEchoUplinkByNum"), {2}).toString(), QStringLiteral("2:5020/1"));
    EXPECT_EQ(com::Call(reader, QStringLiteral("GetEchoDownlinksByNum"), {2}).toString(),
              QStringLiteral("2:5020/2\r\n2:5020/3"));
    EXPECT_EQ(com::Call(reader, QStringLiteral("GetEchoNumByName"), {QStringLiteral("RU.B")}).toInt(), 2);
    EXPECT_EQ(com::Call(reader, QStringLiteral("GetEchoFileByName"), {QStringLiteral("RU.B")}).toString(),
              QStringLiteral("/b.jhr"));
    // Only two areas exist; a number past the end answers -1 and raises no error.
    EXPECT_EQ(com::Call(reader, QStringLiteral("GetEchoTypeByNum"), {3}).toInt(), -1);
    EXPECT_TRUE(boxes.boxes().isEmpty());

    // Its boxes reach the host's box layer, titled with the library's own title.
    Registry::SaveRegString(Registry::HKEY_CURRENT_USER, QStringLiteral("SOFTWARE\\VLR\\Options"),
                            QStringLiteral("TosserId"), QStringLiteral("7"));
    // Id 7 lies beyond the five known tossers. The call itself does not fail; it reports through a
    // box.
    com::Call(reader, QStringLiteral("ParseConfig"));
    ASSERT_EQ(boxes.boxes().size(), 1);
    EXPECT_EQ(boxes.boxes()[0].title, QStringLiteral("Tosscfg 1.0 build 42"));
    // Only the start of the prompt is compared, so the rest of the wording may change.
    EXPECT_TRUE(boxes.boxes()[0].prompt.startsWith(QStringLiteral("Ошибка в параметре реестра")));
    // The refused parse also drops the two areas read before, so no stale list stays behind.
    EXPECT_EQ(com::Get(reader, QStringLiteral("EchosCount")).toString(), QStringLiteral("0"));

    // The directly called readers append.
    com::Set(reader, QStringLiteral("ConfigFile"), cfg + QStringLiteral(".absent/areas.wwd"));
    // The folder in this path does not exist. The FIPS reader then adds nothing and raises
    // nothing, so the count stays at 0.
    com::Call(reader, QStringLiteral("ReadFIPSCfg"));
    EXPECT_EQ(com::Get(reader, QStringLiteral("EchosCount")).toString(), QStringLiteral("0"));
}
