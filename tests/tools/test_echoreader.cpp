// The search's late-bound questions to the echo-area reader.
#include "EchoReaderAreas.h"
#include "QtPrint.h"
#include "modMain.h"

#include <QObject>
#include <gtest/gtest.h>

namespace {

// Answers for area 1 with real values and for other numbers with neutral ones, so a call that
// passes a wrong number shows. EchoReaderAreas reaches it by property and method name through Qt's
// meta-object, so renaming a member here breaks the call at run time, not at compile time.
class StandInReader : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString EchosCount READ EchosCount)
public:
    // A string with a leading blank, which has to come out as the number 2.
    QString EchosCount() const { return QStringLiteral(" 2"); }
    Q_INVOKABLE QString GetEchoNameByNum(qint32 n) const { return n == 1 ? QStringLiteral("RU.LINUX") : QString(); }
    Q_INVOKABLE QString GetEchoFileByNum(qint32 n) const { return n == 1 ? QStringLiteral("/b/ru.linux.jhr") : QString(); }
    Q_INVOKABLE qint32 GetEchoTypeByNum(qint32 n) const { return n == 1 ? 3 : 7; }
    Q_INVOKABLE qint32 GetEchoNumByName(const QString &name) const { return name == QLatin1String("RU.LINUX") ? 1 : -1; }
};

} // namespace

TEST(EchoReaderAreas, LateBoundAndNeutralWithoutReader)
{
    // The reader is shared by the whole program, so the old one is put back at the end.
    const com::Object saved = modCommon::EchoReader;
    modCommon::EchoReader = std::make_shared<StandInReader>();
    EXPECT_EQ(EchoReaderAreas::EchosCount(), 2);
    EXPECT_EQ(EchoReaderAreas::GetEchoNameByNum(1), QStringLiteral("RU.LINUX"));
    EXPECT_EQ(EchoReaderAreas::GetEchoFileByNum(1), QStringLiteral("/b/ru.linux.jhr"));
    EXPECT_EQ(EchoReaderAreas::GetEchoTypeByNum(2), 7);
    EXPECT_EQ(EchoReaderAreas::GetEchoNumByName(QStringLiteral("RU.LINUX")), 1);
    EXPECT_EQ(EchoReaderAreas::GetEchoNumByName(QStringLiteral("NETMAIL")), -1);
    modCommon::EchoReader.reset();
    EXPECT_EQ(EchoReaderAreas::EchosCount(), 0);
    EXPECT_EQ(EchoReaderAreas::GetEchoFileByNum(1), QString());
    EXPECT_EQ(EchoReaderAreas::GetEchoTypeByNum(1), -1);
    modCommon::EchoReader = saved;
}

#include "test_echoreader.moc"
