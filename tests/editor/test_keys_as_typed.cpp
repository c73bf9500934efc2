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
        // xtrace passes no file descriptors: the program's drawing takes no shared memory (Qt 6's variable).
        run.start(QStringLiteral("xtrace"),
                  {QStringLiteral("-D"), traced, QStringLiteral("-d"), qEnvironmentVariable("DISPLAY"), QStringLiteral("-n"),
                   QStringLiteral("-o"), trace, QStringLiteral("--"), QStringLiteral("env"), QStringLiteral("DISPLAY=") + traced,
                   QStringLiteral("QT_XCB_NO_MITSHM=1"), QCoreApplication::applicationFilePath(),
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

namespace {

// An input method as desktops run it, and the language its bursts are typed in.
struct KeyboardCase {
    const char *name;    // its test name
    const char *session; // reader-session's VLR_READER_IM
    bool russian;        // the input method set to Russian first
    bool reader;         // a screen reader listening: to the keyboard and to inserted text
};

// fcitx5's default mode starts each new window (a reply too) on the first
// keyboard of the group: its bursts are typed in English.
const KeyboardCase kKeyboardCases[] = {
    {"IbusWithItsPanel", "ibus-desktop", true, false},
    {"IbusWithItsPanelBesideAReader", "ibus-desktop", true, true},
    {"Fcitx5OwnStates", "fcitx5-default", false, false},
    {"Fcitx5OwnStatesBesideAReader", "fcitx5-default", false, true},
    {"Fcitx5SharedState", "fcitx5", true, false},
    {"Fcitx5SharedStateBesideAReader", "fcitx5", true, true},
};

void PrintTo(const KeyboardCase &k, std::ostream *out) { *out << k.name; }

// A busy loop on every CPU while one lives.
class BusyCpus {
public:
    BusyCpus()
    {
        for (int i = 0; i < QThread::idealThreadCount(); ++i) {
            m_loops.push_back(std::make_unique<QProcess>());
            m_loops.back()->start(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("while :; do :; done")});
            EXPECT_TRUE(m_loops.back()->waitForStarted(5000));
        }
    }
    ~BusyCpus()
    {
        for (const auto &loop : m_loops) {
            loop->kill();
            loop->waitForFinished(5000);
        }
    }
    BusyCpus(const BusyCpus &) = delete;
    BusyCpus &operator=(const BusyCpus &) = delete;

private:
    std::vector<std::unique_ptr<QProcess>> m_loops;
};

class BurstsOfPhysicalKeys : public BurstHandover, public ::testing::WithParamInterface<KeyboardCase> {
protected:
    // Three replies' lines (physical-keys types lower case only).
    static QStringList linesOf(int run, bool russian)
    {
        QStringList lines;
        for (int r = 1; r <= 3; ++r)
            lines << (russian ? QStringLiteral("прогон %1 ответ %2 набран с клавиатуры").arg(run).arg(r)
                              : QStringLiteral("run %1 reply %2 typed at a keyboard.").arg(run).arg(r));
        return lines;
    }
    // physical-keys' steps: F4, the line, F2, Return for each line.
    static QStringList stepsOf(const QStringList &lines)
    {
        QStringList steps;
        for (const QString &line : lines)
            steps << QStringLiteral("F4") << QStringLiteral("text:") + line << QStringLiteral("F2") << QStringLiteral("Return");
        return steps;
    }
    // The keys typed into the bare program; what it shows once it has them or a while after.
    static QString typedIntoBare(desktop::BareField &bare, const QStringList &steps, const QString &wanted)
    {
        if (!desktop::activate(bare.window())) {
            ADD_FAILURE() << "the bare program's window did not become active";
            return QString();
        }
        bare.clear();
        // The input method's context follows the window's activation a moment later.
        soon([] { return false; }, 500);
        QProcess typist;
        typist.start(QStringLiteral(VLR_TEST_PHYSICAL_KEYS), steps);
        EXPECT_TRUE(typist.waitForStarted(5000)) << "physical-keys";
        EXPECT_TRUE(soon([&typist] { return typist.state() == QProcess::NotRunning; }, 30000));
        EXPECT_EQ(typist.exitCode(), 0) << typist.readAllStandardError().toStdString();
        soon([&] { return bare.text() == wanted; }, 5000);
        return bare.text();
    }
    // How many times each line is in the area's files.
    QString savedCopies(const BurstCase &c, const QStringList &lines) const
    {
        const QList<QByteArray> all = stored(c);
        QStringList counts;
        for (const QString &line : lines) {
            int copies = 0;
            for (const QByteArray &bytes : all)
                copies += int(bytes.count(CodePage::toCp866(line)));
            counts << QStringLiteral("\"%1\" %2 time(s)").arg(line).arg(copies);
        }
        return counts.join(QStringLiteral(", "));
    }
};

QString quoted(const QString &text)
{
    QString q = text;
    return QLatin1Char('"') + q.replace(QLatin1Char('\n'), QStringLiteral("\\n")) + QLatin1Char('"');
}

} // namespace

// Three replies typed in one burst as a keyboard types them, in the list of
// an area with a message shown, through ibus as desktops start it, fcitx5 in
// its default mode and fcitx5 sharing one input state, each also with a
// screen reader listening; idle and with every CPU busy. The same keys into
// the bare program under the same input method give it the three lines
// whole; the program saves each line whole, once, in order, as a reply to
// the message shown, nothing left up.
TEST_P(BurstsOfPhysicalKeys, ThreeRepliesWholeAsInABareProgram)
{
    const KeyboardCase &k = GetParam();
    if (!testsupport::ReaderLog::inDesktopSessionWith(k.session))
        return;
    if (k.russian) {
        ASSERT_TRUE(desktop::switchLayout(true));
    }
    runProgram([this, &k] {
        desktop::BareField bare;
        ASSERT_TRUE(bare.ready()) << "the bare program did not start";
        std::unique_ptr<testsupport::ReaderEar> ear;
        std::unique_ptr<testsupport::AtspiListener> inserts;
        if (k.reader) {
            ear = std::make_unique<testsupport::ReaderEar>();
            ASSERT_TRUE(ear->ready()) << "the reader's listener did not register";
            inserts = std::make_unique<testsupport::AtspiListener>();
            ASSERT_TRUE(inserts->listening()) << "no listener for inserted text on the AT-SPI bus";
            w->activateWindow();
            ASSERT_TRUE(soon([this] { return desktopActive() == w->winId(); }, 5000));
            ASSERT_TRUE(bridgeAsks(*ear)) << "the bridge does not ask the reader";
        }
        Watching watching(*this);
        const BurstCase &c = kBurstCases[0];
        int run = 0;
        for (const bool loaded : {false, true}) {
            ++run;
            SCOPED_TRACE(loaded ? "every CPU busy" : "idle");
            const QStringList lines = linesOf(run, k.russian);
            const QStringList steps = stepsOf(lines);
            const QString bareWants = lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
            std::optional<BusyCpus> busy;
            if (loaded)
                busy.emplace();
            // Qt itself at times lets an input method's text overtake a key it
            // gave back just before (beside a reader, on a loaded machine): the
            // bare program has three tries, the program one.
            QString bareGot;
            for (int bareTry = 0; bareTry < 3 && bareGot != bareWants; ++bareTry)
                bareGot = typedIntoBare(bare, steps, bareWants);
            {
                SCOPED_TRACE("the bare program got " + quoted(bareGot).toStdString());
                ASSERT_NO_FATAL_FAILURE(typeBurst(c, lines, QStringLiteral(VLR_TEST_PHYSICAL_KEYS), steps, false, nullptr,
                                                  watching.boxes, watching.shows, 10000));
            }
            busy.reset();
            // The program's own lines are checked above; a bare program that
            // lost its order too (Qt and the input method on a machine too
            // busy) is told, not held against the program.
            if (bareGot != bareWants)
                std::fprintf(stderr, "the bare program under the same keys got %s; the program saved %s\n",
                             qPrintable(quoted(bareGot)), qPrintable(savedCopies(c, lines)));
        }
    });
}

INSTANTIATE_TEST_SUITE_P(, BurstsOfPhysicalKeys, ::testing::ValuesIn(kKeyboardCases),
                         [](const ::testing::TestParamInfo<KeyboardCase> &info) { return std::string(info.param.name); });
