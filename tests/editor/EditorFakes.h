/*
 * Gives the editor tests fixed inputs in place of a stored message base, a media-player bus, the
 * clock, the locale and the uptime. SetUp clears the listed settings, installs the overrides and
 * makes an empty scratch folder, so a test body states only what differs from that. The player bus
 * is installed as a pointer to a fixture member, and TearDown withdraws it before that member is
 * destroyed. A test fills the header fields or the player map first, then runs the code that reads
 * them.
 */
#pragma once
// Small stand-ins for the editor tests: a message base holding one header, a
// fake media player, and settings, clock and locale fixed per test.
#include "MessageBase.h"
#include "Mod_UnixTime.h"
#include "NowPlaying.h"
#include "Registry.h"
#include "ScriptedUi.h"
#include "TestSupport.h"
#include "modCommon.h"

#include <QDir>
#include <gtest/gtest.h>
#include <map>
#include <ostream>

// Failures show texts readably, line ends visible.
inline void PrintTo(const QString &s, std::ostream *os)
{
    QString t = s;
    // Each line end becomes two visible characters, so a, CR, LF, b prints on one line as
    // "a\r\nb".
    t.replace(QLatin1Char('\r'), QLatin1String("\\r")).replace(QLatin1Char('\n'), QLatin1String("\\n"));
    *os << '"' << t.toStdString() << '"';
}

// Holds the header of message 7; GetHeadesByNum(7) loads it, other numbers change nothing.
class HeaderBase : public MessageBase {
public:
    QString from = QStringLiteral("Ivan Petrov"), fromAddr = QStringLiteral("2:5020/100.5"),
            to = QStringLiteral("Sergey Sidorov");
    qint32 written = 0;
    // Counts every header request, including those for numbers other than 7.
    int headerLoads = 0;

    QString BaseType() const override { return QStringLiteral("JAM"); }
    qint32 MessageCountByEcho(const QString &) override { return 0; }
    void OpenDB() override {}
    void GetHeadesByNum(qint32 n) override
    {
        ++headerLoads;
        if (n != 7)
            return;
        // The fields are copied at load time, so a test that changes them later must load message
        // 7 again to see the change.
        setFrom(from);
        setFromAddr(fromAddr);
        setrTo(to);
        setDateWritten(written);
    }
    void GetHeadesByNumForTree(qint32) override {}
    void GetMessageByNum(qint32, bool) override {}
    qint32 GetMessageStatusByNum(qint32, qint32) override { return 0; }
    qint32 GetLastReadMsgNum(qint32) override { return 0; }
    qint32 WriteMessage() override { return 0; }
};

class FakePlayers : public nowplaying::Bus {
public:
    std::map<QString, std::optional<nowplaying::PlayerStatus>> players;
    QStringList playerServices() override
    {
        QStringList names;
        for (const auto &p : players)
            names << p.first;
        return names;
    }
    std::optional<nowplaying::PlayerStatus> status(const QString &service) override
    {
        const auto it = players.find(service);
        // An unlisted service and a listed one holding nullopt give the same answer; only the
        // second appears in playerServices().
        return it == players.end() ? std::nullopt : it->second;
    }
};

// Every editor test: empty settings, a fixed clock, the Russian locale, no
// player, five hours of uptime, boxes recorded.
class EditorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // TearDown leaves saved settings in place, so a key that a test sets must be in these
        // lists or it reaches the next test.
        for (const char *key : {"Greeting", "Quote", "Moved", "Changed", "Signature", "TagLine", "TirLine", "GoldedTemplate"})
            unset("Options\\Template", key);
        for (const char *key : {"UserName0", "MainAddress", "NpEnabled", "UptimeEnabled", "NpPrefix", "Stopped", "Uptime",
                                "NotLoading"})
            unset("Options", key);
        Mod_UnixTime::setClockForTesting(QDateTime(QDate(2026, 12, 14), QTime(15, 4, 5)));
        Mod_UnixTime::setLocaleForTesting(QLocale(QLocale::Russian, QLocale::Russia));
        nowplaying::setBusForTesting(&players);
        // In seconds: 18000 + 420 + 9 = 18429, that is 5:07:09.
        nowplaying::setUptimeForTesting(5 * 3600 + 7 * 60 + 9);
        // The name of a parameterized test contains a slash, which would otherwise make a nested
        // folder.
        dir = testsupport::scratchDir() + QStringLiteral("/") +
              QString::fromLatin1(::testing::UnitTest::GetInstance()->current_test_info()->name()).replace('/', '_');
        QDir(dir).removeRecursively();
        QDir().mkpath(dir);
    }
    void TearDown() override
    {
        Mod_UnixTime::setClockForTesting(QDateTime());
        Mod_UnixTime::setLocaleForTesting(std::nullopt);
        nowplaying::setBusForTesting(nullptr);
        nowplaying::setUptimeForTesting(std::nullopt);
    }
    void set(const char *section, const char *key, const QString &value)
    {
        modCommon::SaveSettingValue(QString::fromUtf8(section), QString::fromUtf8(key), value);
    }
    // Removes a value, so its reader's default applies.
    void unset(const char *section, const char *key)
    {
        // Root and section are joined with no separator, so the root has to end in a backslash.
        Registry::DeleteRegValue(Registry::HKEY_CURRENT_USER, modCommon::kSettingsRoot + QString::fromUtf8(section),
                                 QString::fromUtf8(key));
    }
    bool writeFile(const QString &name, const QByteArray &bytes)
    {
        return testsupport::writeFile(dir + QLatin1Char('/') + name, bytes);
    }

    ui::ScriptedUi boxes;
    FakePlayers players;
    QString dir;
};
