// The outside reader Norrow.so, loaded and registered as the program does it.
#include "ComObject.h"
#include "TestSupport.h"

#include <QDir>
#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

QString programDir() { return testsupport::binDir(); } // set by the test main

} // namespace

TEST(Norrow, RegistersItselfAndAnswersReadMarks)
{
    const QString path = QDir(programDir()).absoluteFilePath(QStringLiteral("Norrow.so"));
    ASSERT_EQ(com::RegisterLibrary(path, 10000ms).kind, com::RegisterOutcome::Registered);
    EXPECT_EQ(com::RegisteredLibrary(QStringLiteral("Norrow.clsReadDb")), path);
    const com::Object reader = com::CreateObject(QStringLiteral("Norrow.clsReadDb"));
    com::Set(reader, QStringLiteral("DBName"), QStringLiteral("/nowhere/area.txt"));
    EXPECT_EQ(com::Get(reader, QStringLiteral("DBName")).toString(), QStringLiteral("/nowhere/area.txt"));
    // A base of no known kind has no read messages.
    EXPECT_EQ(com::Call(reader, QStringLiteral("GetMessageStatusByNum"), {1}).toInt(), 0);
}
