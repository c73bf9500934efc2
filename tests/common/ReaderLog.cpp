/*
 * Collects the spoken-style lines a test compares, and decides whether a test body runs in this
 * process or in a child. The session functions all go through runInSession(), which tells the two
 * sides apart by VLR_READER_SESSION. Outside a session it passes the test's needs on as
 * environment variables, starts the session program on that one test and turns a bad outcome into
 * failures here. Inside one it checks that those needs were met before letting the body run.
 */
#include "ReaderLog.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QProcess>
#include <gtest/gtest.h>

namespace testsupport {

namespace {

bool inReaderProcess() { return qEnvironmentVariableIsSet("VLR_READER_SESSION"); }

bool underWindowManager() { return qEnvironmentVariable("VLR_READER_DESKTOP") == QLatin1String("openbox"); }

} // namespace

ReaderLog::ReaderLog()
{
    if (inReaderProcess() && !m_ear.listening())
        ADD_FAILURE() << "reader session: no listener on the AT-SPI bus for this program's bridge";
}

QStringList ReaderLog::take()
{
    QStringList lines;
    for (const Heard &h : m_ear.takeHeard())
        if (h.kind == Heard::Focus || h.kind == Heard::Checked || h.kind == Heard::Unchecked || h.kind == Heard::Notification)
            lines << h.line(true);
    return lines;
}

void ReaderLog::awaitBridge()
{
    if (!inReaderProcess())
        return;
    // The bridge turns on once it has found the AT-SPI bus, a few turns of the loop after start.
    QDeadlineTimer limit(20000);
    // Running out of time is silent here; runInSession() reports the missing bridge through
    // hears().
    while (!QAccessible::isActive() && !limit.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
}

bool ReaderLog::inSession() { return runInSession(false); }

bool ReaderLog::inDesktopSession() { return runInSession(true); }

bool ReaderLog::inDesktopSessionOfItsOwn() { return runInSession(true, true); }

bool ReaderLog::inDesktopSessionWith(const char *inputMethod) { return runInSession(true, false, inputMethod); }

bool ReaderLog::inOrcaSession(const char *inputMethod) { return runInSession(true, true, inputMethod, true); }

QString ReaderLog::inputMethod() { return qEnvironmentVariable("VLR_READER_IM"); }

// True only inside a session that meets every need. The parent gets false even when the child
// passed, so the caller skips its body and recorded failures alone carry the outcome.
bool ReaderLog::runInSession(bool windowManager, bool ownBus, const char *inputMethod, bool orca)
{
    if (inReaderProcess()) {
        if (orca && !qEnvironmentVariableIsSet("VLR_ORCA_SPEECH"))
            ADD_FAILURE() << "reader session: this test needs Orca (VLR_READER_ORCA)";
        // The parameter hides the static function of the same name, hence the qualified call.
        if (inputMethod && ReaderLog::inputMethod() != QLatin1String(inputMethod))
            ADD_FAILURE() << "reader session: this test types through " << inputMethod << " (VLR_READER_IM)";
        if (!hears())
            ADD_FAILURE() << "reader session: Qt's accessibility bridge did not come up on the AT-SPI bus";
        if (windowManager && !underWindowManager())
            ADD_FAILURE() << "reader session: this test needs a window manager (VLR_READER_DESKTOP=openbox)";
        return hears() && (!windowManager || underWindowManager()) && (!orca || qEnvironmentVariableIsSet("VLR_ORCA_SPEECH"))
               && (!inputMethod || ReaderLog::inputMethod() == QLatin1String(inputMethod));
    }
    // Null outside a running test, so call this from a test body only.
    const ::testing::TestInfo *info = ::testing::UnitTest::GetInstance()->current_test_info();
    const QString name = QString::fromUtf8(info->test_suite_name()) + QLatin1Char('.') + QString::fromUtf8(info->name());
    QProcess run;
    run.setProcessChannelMode(QProcess::MergedChannels);
    // Variables are only added, so one already set here reaches the child even when this test did
    // not ask for it.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (windowManager)
        env.insert(QStringLiteral("VLR_READER_DESKTOP"), QStringLiteral("openbox"));
    if (ownBus)
        env.insert(QStringLiteral("VLR_READER_OWN_BUS"), QStringLiteral("1"));
    if (inputMethod)
        env.insert(QStringLiteral("VLR_READER_IM"), QString::fromLatin1(inputMethod));
    env.insert(QStringLiteral("QT_PLUGIN_PATH"), QStringLiteral(VLR_TEST_PLUGINS));
    if (orca)
        env.insert(QStringLiteral("VLR_READER_ORCA"), QStringLiteral("1"));
    run.setProcessEnvironment(env);
    // Colour codes would split the "[  PASSED  ] 1 test." text searched for below, and a disabled
    // test would be left out without the second flag.
    run.start(QStringLiteral(VLR_TEST_READER_SESSION),
              {QCoreApplication::applicationFilePath(), QStringLiteral("--gtest_filter=") + name,
               QStringLiteral("--gtest_also_run_disabled_tests"), QStringLiteral("--gtest_color=no")});
    if (!run.waitForStarted(10000)) {
        ADD_FAILURE() << "reader session: cannot start " << VLR_TEST_READER_SESSION;
        return false;
    }
    run.closeWriteChannel();
    const bool finished = run.waitForFinished(240000);
    if (!finished)
        run.kill(), run.waitForFinished(5000);
    const QString out = QString::fromLocal8Bit(run.readAll());
    // The timeout comes first because a killed run would also count as an abnormal exit. Exit code
    // 0 is not proof enough: a skipped test ends with 0 too, but prints "[  PASSED  ] 0 tests."
    if (!finished)
        ADD_FAILURE() << "reader session: " << name.toStdString() << " did not end in time:\n" << out.toStdString();
    else if (run.exitStatus() != QProcess::NormalExit || run.exitCode() != 0)
        ADD_FAILURE() << "reader session: " << name.toStdString() << " failed (exit " << run.exitCode() << "):\n"
                      << out.toStdString();
    else if (!out.contains(QStringLiteral("[  PASSED  ] 1 test.")))
        ADD_FAILURE() << "reader session: " << name.toStdString() << " did not run:\n" << out.toStdString();
    return false;
}

} // namespace testsupport
