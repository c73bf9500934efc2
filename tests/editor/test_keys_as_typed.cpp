// Keys typed on a real desktop (Xvfb and openbox) as users type them.
// KeysSentAgain runs the program with its X connection through xtrace and
// reads the trace: a key the program has is never sent again through the X
// server (a SendEvent request of a KeyPress or KeyRelease), neither while a
// reply is typed nor in a burst of replies. BurstsOfPhysicalKeys types
// replies in one burst as a keyboard does (physical-keys beside the tests'
// common files: physical key codes at 8-30 ms gaps) through the input
// methods of Linux desktops, idle and with every CPU busy, and the same keys
// into a bare Qt program (bare-field) under the same input method.
#include "BurstHandover.h"

#include <QCoreApplication>
#include <QFile>
#include <QRegularExpression>

#include <cstdio>
#include <optional>

namespace {

namespace desktop = testsupport::desktop;

// The key events sent through the X server in a trace xtrace wrote: its
// SendEvent requests (request 25) whose event is a KeyPress (2) or a
// KeyRelease (3), with or without the flag of a sent event (128).
struct SentKeys {
    QStringList requests; // as xtrace wrote them
    int toMarker = 0;     // of those, the Shift sent to the marker window
    int allSends = 0;     // every SendEvent request, of any event
};

SentKeys sentKeysIn(const QString &trace, quint64 marker)
{
    static const QRegularExpression sendEvent(QStringLiteral(R"(\bRequest\(25\): SendEvent\b)"));
    static const QRegularExpression keyEvent(QStringLiteral(R"(\b(KeyPress|KeyRelease)\((2|3|130|131)\))"));
    const QString markerWindow = QStringLiteral("destination=0x%1").arg(marker, 8, 16, QLatin1Char('0'));
    SentKeys sent;
    QFile file(trace);
    if (!file.open(QIODevice::ReadOnly))
        return sent;
    while (!file.atEnd()) {
        const QString line = QString::fromLatin1(file.readLine()).trimmed();
        if (!line.contains(sendEvent))
            continue;
        ++sent.allSends;
        if (!line.contains(keyEvent))
            continue;
        sent.requests << line;
        // Shift_L's key code on Xvfb's evdev keymap.
        if (marker && line.contains(markerWindow) && line.contains(QStringLiteral("keycode=0x32")))
            ++sent.toMarker;
    }
    return sent;
}

class KeysSentAgain : public BurstHandover {
protected:
    // In the desktop session: runs this test again with its X connection
    // through xtrace, checks the keys that run sent through the X server, and
    // returns false. In that run: true.
    static bool underXtrace()
    {
        if (qEnvironmentVariableIsSet("VLR_XTRACE_RUN"))
            return true;
        const ::testing::TestInfo *info = ::testing::UnitTest::GetInstance()->current_test_info();
        const QString name = QString::fromUtf8(info->test_suite_name()) + QLatin1Char('.') + QString::fromUtf8(info->name());
        const QString trace = testsupport::scratchDir() + QStringLiteral("/xtrace-") + QString::fromUtf8(info->name()) + QStringLiteral(".txt");
        QFile::remove(trace);
        const QString traced = QStringLiteral(":%1").arg(freeDisplay());
        QProcess run;
        run.setProcessChannelMode(QProcess::MergedChannels);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("VLR_XTRACE_RUN"), QStringLiteral("1"));
        run.setProcessEnvironment(env);
        run.start(QStringLiteral("xtrace"),
                  {QStringLiteral("-D"), traced, QStringLiteral("-d"), qEnvironmentVariable("DISPLAY"), QStringLiteral("-n"),
                   QStringLiteral("-o"), trace, QStringLiteral("--"), QStringLiteral("env"), QStringLiteral("DISPLAY=") + traced,
                   QStringLiteral("QT_X11_NO_MITSHM=1"), QCoreApplication::applicationFilePath(),
                   QStringLiteral("--gtest_filter=") + name, QStringLiteral("--gtest_color=no")});
        if (!run.waitForStarted(5000)) {
            ADD_FAILURE() << "xtrace (scripts/setup installs it)";
            return false;
        }
        run.closeWriteChannel();
        const bool finished = run.waitForFinished(180000);
        if (!finished)
            run.kill(), run.waitForFinished(5000);
        const QString out = QString::fromLocal8Bit(run.readAll());
        if (!finished || run.exitCode() != 0 || !out.contains(QStringLiteral("[  PASSED  ] 1 test."))) {
            ADD_FAILURE() << "the run under xtrace failed:\n" << out.toStdString();
            return false;
        }
        const QRegularExpressionMatch m = QRegularExpression(QStringLiteral(R"(marker window (\d+))")).match(out);
        const SentKeys sent = sentKeysIn(trace, m.hasMatch() ? m.captured(1).toULongLong() : 0);
        // xdotool's own keys, sent at the end, show that the trace is read right.
        EXPECT_EQ(sent.toMarker, 2) << "the trace (" << trace.toStdString() << ") has " << sent.allSends
                                    << " SendEvent requests; xdotool's two keys to the marker window not among them";
        EXPECT_EQ(sent.requests.size() - sent.toMarker, 0)
            << "keys sent through the X server (" << trace.toStdString() << "):\n"
            << sent.requests.mid(0, 20).join(QLatin1Char('\n')).toStdString();
        return false;
    }
    // A display number no X server or proxy has.
    static int freeDisplay()
    {
        for (int n = 200 + int(QCoreApplication::applicationPid() % 600);; ++n)
            if (!QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n)) && !QFile::exists(QStringLiteral("/tmp/.X%1-lock").arg(n)))
                return n;
    }
    // Shift sent by xdotool (XSendEvent) to a window of the program's that
    // is not shown (to the focused window xdotool would type through XTest):
    // the trace's own sent keys, which the count must find.
    static void sendMarker()
    {
        QWidget marker;
        const WId id = marker.winId();
        std::printf("marker window %llu\n", static_cast<unsigned long long>(id));
        std::fflush(stdout);
        EXPECT_EQ(QProcess::execute(QStringLiteral("xdotool"),
                                    {QStringLiteral("key"), QStringLiteral("--window"), QString::number(id), QStringLiteral("shift")}),
                  0);
    }
    // Runs `args` of xdotool while the program's loop goes on.
    static void xdotool(const QStringList &args)
    {
        QProcess p;
        p.start(QStringLiteral("xdotool"), args);
        ASSERT_TRUE(p.waitForStarted(5000)) << "xdotool (scripts/setup installs it)";
        ASSERT_TRUE(soon([&p] { return p.state() == QProcess::NotRunning; }, 30000));
        ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    }
};

} // namespace

// A reply open and settled, no command running: a line typed with no gap
// between keys, one at 30 ms a key, BackSpace held 1.5 s.
TEST_F(KeysSentAgain, NoneWhileTypingInAReply)
{
    if (!testsupport::ReaderLog::inDesktopSession() || !underXtrace())
        return;
    runProgram([this] {
        Watching watching(*this);
        ASSERT_NO_FATAL_FAILURE(readyAt(kBurstCases[0], watching.shows, watching.boxes));
        ASSERT_NO_FATAL_FAILURE(xdotool({QStringLiteral("key"), QStringLiteral("F4")}));
        ASSERT_TRUE(soon([this] {
            return editor.isVisible() && QApplication::activeWindow() == &editor && QApplication::focusWidget() == editor.rtfMessage
                   && !TypeAhead::holding();
        }, 10000)) << "the reply did not open";
        soon([] { return false; }, 500);

        const QString first = QStringLiteral("typed with no gap at all between the keys"),
                      second = QStringLiteral("typed at thirty ms a key.");
        ASSERT_NO_FATAL_FAILURE(xdotool(QStringList{QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("0")}
                                        << desktop::keysOf(first) << QStringLiteral("Return")));
        ASSERT_NO_FATAL_FAILURE(xdotool(QStringList{QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("30")}
                                        << desktop::keysOf(second)));
        const QString both = first + QLatin1Char('\n') + second;
        EXPECT_TRUE(soon([&] { return editor.rtfMessage->toPlainText().contains(both); }, 10000))
            << editor.rtfMessage->toPlainText().toStdString();

        const qsizetype typed = editor.rtfMessage->toPlainText().size();
        ASSERT_NO_FATAL_FAILURE(xdotool({QStringLiteral("keydown"), QStringLiteral("BackSpace"), QStringLiteral("sleep"),
                                         QStringLiteral("1.5"), QStringLiteral("keyup"), QStringLiteral("BackSpace")}));
        soon([] { return false; }, 300);
        // The server repeats the held key: more than one character goes, not the first line.
        const QString left = editor.rtfMessage->toPlainText();
        EXPECT_GT(typed - left.size(), 1) << left.toStdString();
        EXPECT_TRUE(left.contains(first)) << left.toStdString();

        editor.settxtChangeFlag(false);
        editor.close();
        ASSERT_TRUE(soon([this] { return !editor.isVisible(); }, 5000));
        sendMarker();
    });
}

// Three replies (F4, a line, F2, Return) typed at once, 8 ms apart, at the
// program's pace and with its loop held at every turn.
TEST_F(KeysSentAgain, NoneInABurstOfReplies)
{
    if (!testsupport::ReaderLog::inDesktopSession() || !underXtrace())
        return;
    runProgram([this] {
        ASSERT_NO_FATAL_FAILURE(typeOnTheDesktop(nullptr, {kBurstCases[0]}));
        sendMarker();
    });
}
