// The display going away under the running program, as at the end of a
// desktop session: on an X server of the test's own, with a window manager,
// the program runs on the demo point (its plug-ins loaded) with a reply
// editor open; the X server is killed. Qt's X layer then ends the process
// with exit(), whose handlers release the plug-ins' objects: nothing may run
// the event loop or paint there. The process ends without a sanitizer's
// report, and every base reads as whole as before.
#include "DemoAreaRun.h"
#include "ScriptedUi.h"
#include "TemplateContext.h"

#include <QEventLoop>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

#include <csignal>

namespace {

const char kMarkEnv[] = "VLR_TEST_DISPLAY_MARK";
const QStringList kAreas{QStringLiteral("RU.LINUX"), QStringLiteral("SU.GENERAL")};

class DisplayGone : public DemoAreaRun {};

// An X server on a display number no other uses; its process, or none.
std::unique_ptr<QProcess> startXServer(QString *display)
{
    for (int n = 140; n < 240; ++n) {
        if (QFileInfo::exists(QStringLiteral("/tmp/.X%1-lock").arg(n))
            || QFileInfo::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n)))
            continue;
        auto x = std::make_unique<QProcess>();
        x->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        x->start(QStringLiteral("Xvfb"), {QStringLiteral(":%1").arg(n), QStringLiteral("-nolisten"), QStringLiteral("tcp"),
                                          QStringLiteral("-screen"), QStringLiteral("0"), QStringLiteral("1280x1024x24")});
        if (!x->waitForStarted(5000))
            return nullptr;
        for (int i = 0; i < 100 && x->state() == QProcess::Running; ++i) {
            if (QFileInfo::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n))) {
                *display = QStringLiteral(":%1").arg(n);
                return x;
            }
            QThread::msleep(100);
        }
        x->kill();
        x->waitForFinished(5000);
    }
    return nullptr;
}

} // namespace

// The program's side, run by the test below on its X server: RU.LINUX
// opened, a reply to its current message in the editor; the bases are
// named in the mark file, and the program waits for its display to go.
TEST_F(DisplayGone, ProgramWithAReplyOpen)
{
    const QString mark = qEnvironmentVariable(kMarkEnv);
    if (mark.isEmpty())
        GTEST_SKIP() << "run by DisplayGone.TheProgramEndsWholeWhenItsXServerIsKilled on an X server of its own";
    install();
    runProgram([&] {
        clickArea(kAreas[1]);
        clickArea(kAreas[0]);
        ASSERT_FALSE(HasFatalFailure());
        frmMain::hooks().ViewMail(w->baseObject(BaseTypeCode::Jam), w->CurrentMsgNum(), EditorModes::Reply);
        ASSERT_TRUE(editor.isVisible());
        editor.rtfMessage->insertPlainText(QStringLiteral("Ответ, который не будет дописан"));
        settle();
        QStringList bases;
        for (const QString &area : kAreas)
            bases << areaFile(area);
        ASSERT_TRUE(testsupport::writeFile(mark, bases.join(QLatin1Char('\n')).toUtf8()));
        // Text keeps coming into the editor, as while the user types: a
        // repaint is always pending when the display goes.
        QTimer typing;
        QObject::connect(&typing, &QTimer::timeout, &editor, [this] { editor.rtfMessage->insertPlainText(QStringLiteral("ы")); });
        typing.start(2);
        // Qt's X layer ends the process once the display is gone.
        QEventLoop loop;
        QTimer::singleShot(120000, &loop, &QEventLoop::quit);
        loop.exec();
        ADD_FAILURE() << "the program outlived its display by two minutes";
    });
}

// The program with a reply editor open, on an X server with openbox; the X
// server killed: the program ends (Qt's X layer exits with 1) without a
// crash or a sanitizer's report, and both JAM areas it had open read as
// before: the same messages, no damage told.
TEST(DisplayGoneRun, TheProgramEndsWholeWhenItsXServerIsKilled)
{
    if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty())
        GTEST_SKIP() << "Xvfb is not installed (scripts/setup installs it)";
    QString display;
    std::unique_ptr<QProcess> x = startXServer(&display);
    ASSERT_TRUE(x) << "no X server could be started";
    QProcess wm;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), display);
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    if (!QStandardPaths::findExecutable(QStringLiteral("openbox")).isEmpty()) {
        wm.setProcessEnvironment(env);
        wm.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        wm.start(QStringLiteral("openbox"), {});
    }
    const QString mark = testsupport::scratchDir() + QStringLiteral("/display-gone.mark");
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    // What the system's D-Bus and font libraries hold when exit() comes from
    // under Qt is theirs, not the program's; every other leak is reported.
    const QString suppressions = testsupport::scratchDir() + QStringLiteral("/display-gone.lsan");
    ASSERT_TRUE(testsupport::writeFile(suppressions, "leak:libdbus-1.so\nleak:libfontconfig.so\n"));
    env.insert(QStringLiteral("LSAN_OPTIONS"), QStringLiteral("suppressions=") + suppressions + QStringLiteral(":print_suppressions=0"));
    env.insert(QString::fromLatin1(kMarkEnv), mark);
    QProcess program;
    program.setProcessEnvironment(env);
    program.setProcessChannelMode(QProcess::MergedChannels);
    program.start(QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget(),
                  {QStringLiteral("--gtest_filter=DisplayGone.ProgramWithAReplyOpen")});
    ASSERT_TRUE(program.waitForStarted(10000));
    QByteArray said;
    for (int i = 0; i < 1800 && !QFileInfo::exists(mark) && program.state() == QProcess::Running; ++i) {
        program.waitForReadyRead(100);
        said += program.readAll();
    }
    ASSERT_TRUE(QFileInfo::exists(mark)) << "the reply editor did not come up:\n" << said.toStdString();
    QThread::msleep(300);
    const QStringList bases = QString::fromUtf8(testsupport::readFile(mark)).split(QLatin1Char('\n'));
    // What each base holds before the display goes: the messages by key.
    QMap<QString, QStringList> keys;
    for (const QString &path : bases) {
        jamBase b;
        b.setDBName(path);
        b.OpenDB();
        for (qint32 n = 1; n <= b.MessageCount(); ++n)
            keys[path] << b.MessageKeyByNum(n);
    }

    x->kill();
    x->waitForFinished(10000);
    const bool ended = program.waitForFinished(60000);
    said += program.readAll();
    if (!ended) {
        program.kill();
        program.waitForFinished(10000);
    }
    if (wm.state() != QProcess::NotRunning) {
        wm.kill();
        wm.waitForFinished(5000);
    }
    const std::string log = said.toStdString();
    ASSERT_TRUE(ended) << log;
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << log;
    EXPECT_TRUE(said.contains("X11 connection broke")) << log;
    for (const char *report : {"AddressSanitizer", "LeakSanitizer", "runtime error:", "QPainter", "SEGV"})
        EXPECT_FALSE(said.contains(report)) << report << "\n" << log;

    ui::ScriptedUi boxes;
    for (const QString &path : bases) {
        SCOPED_TRACE(path.toStdString());
        jamBase b;
        b.setDBName(path);
        b.OpenDB();
        QStringList now;
        for (qint32 n = 1; n <= b.MessageCount(); ++n) {
            now << b.MessageKeyByNum(n);
            b.GetMessageByNum(n);
            EXPECT_FALSE(b.TextUnreadable()) << n;
        }
        EXPECT_GT(now.size(), 0);
        EXPECT_EQ(now, keys[path]);
    }
    EXPECT_EQ(boxes.shown.size(), 0);
    // The program's scratch folder stays after exit(): its point goes with ours.
}
