// Replies typed in one burst ("F4, a line, F2, Return", again and again) and
// the multi-area posting typed at once, into the real windows and boxes, one
// key at each turn of the loop and at each yield, and with the loop held
// between keys (a loaded machine). The desktop here is a plain one: it sends
// a key to the focus of the window it has active and loses the key when it
// has none of the program's active; it never turns to a window by itself
// when one closes, and in the second kind it activates the main window late,
// once the next editor is already on screen. Every line is saved whole, once,
// as a reply to the message shown when its editor opened; no key is lost
// between two windows, no other editor opens, none is left.
#include "BurstHandover.h"
#include "YieldSeam.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusReply>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>
#include <QTextDocument>
#include <QTextEdit>
#include <QThread>

#include <atomic>
#include <cstdio>

namespace {

// Qt's bridge waits 100 ms for the readers' answer about a key; then it gives
// the key to the program itself and says "keyEventError". On a machine too
// busy for the reader to answer in time, a key the reader takes reaches the
// program through Qt's own give-up, whatever the program does.
class BridgeGiveUps {
public:
    BridgeGiveUps()
    {
        s_count = 0;
        s_previous = qInstallMessageHandler(&BridgeGiveUps::note);
    }
    ~BridgeGiveUps() { qInstallMessageHandler(s_previous); }
    int count() const { return s_count; }

private:
    static void note(QtMsgType type, const QMessageLogContext &context, const QString &text)
    {
        if (text.contains(QLatin1String("keyEventError")))
            ++s_count;
        if (s_previous)
            s_previous(type, context, text);
    }
    static inline std::atomic<int> s_count{0};
    static inline QtMessageHandler s_previous = nullptr;
};

} // namespace

TEST_F(BurstHandover, RepliesAndTheMultiAreaPostingTypedAtOnceLoseNothing)
{
    runProgram([this] {
        Watching watching(*this);
        DesktopBoxes &desktopBoxes = watching.boxes;
        EditorShows &shows = watching.shows;

        enum Pace { OneEachTurn, LoopHeld };
        int run = 0;
        for (const Desktop desktop : {Desktop::LeavesNone, Desktop::LateMain}) {
            for (const BurstCase &c : kBurstCases) {
                for (const Pace pace : {OneEachTurn, LoopHeld}) {
                    ++run;
                    SCOPED_TRACE(std::string(c.what) + (pace == LoopHeld ? ", the loop held between keys" : ", a key a turn")
                                 + (desktop == Desktop::LateMain ? ", the main window activated late"
                                                                 : ", the desktop turning to no window"));
                    ASSERT_NO_FATAL_FAILURE(readyAt(c, shows, desktopBoxes));
                    shows.desktop = desktop;
                    QList<int> keys;
                    const QStringList lines = burst(c, run, keys);

                    int next = 0;
                    const auto typeNext = [&] {
                        if (next >= keys.size())
                            return;
                        // Counted before it is typed: a key may start a command that yields.
                        if (!typeAtDesktop(keys[next++]))
                            --next; // nothing was typed: it waits for a window
                        if (pace == LoopHeld)
                            QThread::msleep(15);
                    };
                    ModalRescue rescue(editor);
                    // A key at every turn of the loop, the loops of boxes and modal windows too.
                    QObject feeder;
                    std::function<void()> turn = [&] {
                        if (next >= keys.size())
                            return;
                        QTimer::singleShot(0, &feeder, turn);
                        typeNext();
                    };
                    {
                        YieldSeam seam([&](int) { typeNext(); });
                        QTimer::singleShot(0, &feeder, turn);
                        if (c.replies)
                            typeNext(); // the first F4
                        else
                            w->action(QStringLiteral("ToolButton14"))->trigger(); // returns once its editor closed
                        EXPECT_TRUE(soon(
                            [&] {
                                return next == keys.size() && !editor.isVisible() && !QApplication::activeModalWidget()
                                       && !TypeAhead::holding();
                            },
                            20000))
                            << next << " of " << keys.size() << " keys typed";
                    }
                    nothingLeft(rescue);
                    checkSaved(c, lines, shows, desktopBoxes);
                }
            }
        }
    });
}

// The same bursts on a real X desktop whose window manager (openbox) turns to
// each window a moment after it is shown. Another program (xdotool, through
// the X server) sends the keys back to back, 8 ms apart, to the window the
// desktop has focused, waiting for nothing; once at the program's own pace,
// once with its loop held 15 ms at every turn, as on a loaded machine.
TEST_F(BurstHandover, TypedOnARealDesktopLoseNothing)
{
    if (!testsupport::ReaderLog::inDesktopSession())
        return;
    runProgram([this] { typeOnTheDesktop(nullptr); });
}

// The same with a screen reader listening to the keyboard: Qt's bridge asks
// it about every key before the program has the key, and hands the key back
// later to the window it was first sent to. The reader hears every key once,
// in order, and the program loses none of them.
TEST_F(BurstHandover, TypedOnARealDesktopWithAScreenReaderLoseNothing)
{
    if (!testsupport::ReaderLog::inDesktopSessionOfItsOwn())
        return;
    runProgram([this] {
        testsupport::ReaderEar ear;
        ASSERT_TRUE(ear.ready()) << "the reader's listener did not register";
        // The bridge asks the reader once it has heard of its listeners.
        w->activateWindow();
        ASSERT_TRUE(soon([this] { return desktopActive() == w->winId(); }, 5000));
        ASSERT_TRUE(bridgeAsks(ear)) << "the bridge does not ask the reader";
        typeOnTheDesktop(&ear);
    });
}

// A key the screen reader takes for itself (F12 here, as a reader's own
// command) never reaches the program; the keys around it go on in order.
TEST_F(BurstHandover, AKeyTheScreenReaderTakesNeverReachesTheProgram)
{
    if (!testsupport::ReaderLog::inDesktopSessionOfItsOwn())
        return;
    runProgram([this] {
        constexpr uint kF12 = 0xffc9;
        const BurstCase c = {"one reply", "RU.LINUX", 1};
        testsupport::ReaderEar ear(kF12);
        ASSERT_TRUE(ear.ready()) << "the reader's listener did not register";
        Watching watching(*this);
        DesktopBoxes &desktopBoxes = watching.boxes;
        EditorShows &shows = watching.shows;
        ASSERT_NO_FATAL_FAILURE(readyAt(c, shows, desktopBoxes));
        ASSERT_TRUE(bridgeAsks(ear)) << "the bridge does not ask the reader";

        // Any F12 that reaches a control of the program (the bridge takes the
        // desktop's keys at their window, after this filter has seen them).
        struct SeesF12 : QObject {
            int seen = 0;
            bool eventFilter(QObject *o, QEvent *e) override
            {
                if (e->type() == QEvent::KeyPress && o->isWidgetType() && static_cast<QKeyEvent *>(e)->key() == Qt::Key_F12)
                    ++seen;
                return false;
            }
        } f12;
        qApp->installEventFilter(&f12);
        const BridgeGiveUps giveUps;
        const QString first = QStringLiteral("Typed around a key"), second = QStringLiteral(" the reader takes.");
        QStringList args = {QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("8"), keyName(Qt::Key_F4)};
        for (const int k : burstkeys::text(first))
            args << keyName(k);
        args << QStringLiteral("F12");
        for (const int k : burstkeys::text(second))
            args << keyName(k);
        args << keyName(Qt::Key_F2) << keyName(Qt::Key_Return);
        ear.forget();
        ModalRescue rescue(editor);
        QProcess sender;
        sender.start(QStringLiteral("xdotool"), args);
        ASSERT_TRUE(sender.waitForStarted(5000));
        const bool settled = soon([&] {
            return sender.state() == QProcess::NotRunning && !editor.isVisible() && !QApplication::activeModalWidget()
                   && !TypeAhead::holding();
        }, 30000);
        const QTextEdit *text = editor.findChild<QTextEdit *>();
        const std::string left = "sender " + std::string(sender.state() == QProcess::NotRunning ? "done" : "running") + ", editor "
                                 + (editor.isVisible() ? "up" : "closed") + (editor.isActiveWindow() ? " active" : "") + ", modal "
                                 + (QApplication::activeModalWidget() ? QApplication::activeModalWidget()->windowTitle().toStdString() : "none")
                                 + ", keys kept " + std::to_string(TypeAhead::waiting()) + (TypeAhead::holding() ? " (holding)" : "")
                                 + ", typed text in the editor: "
                                 + (text && text->toPlainText().contains(first) ? "first half " : "")
                                 + (text && text->toPlainText().contains(second) ? "second half" : "");
        qApp->removeEventFilter(&f12);
        nothingLeft(rescue);
        EXPECT_TRUE(ear.heard().contains(QStringLiteral("press ffc9 "))) << "the reader did not hear it: "
                                                                        << ear.heard().join(QLatin1Char('|')).toStdString();
        if (giveUps.count() == 0) {
            EXPECT_EQ(f12.seen, 0) << "the reader's own key reached the program";
        } else if (f12.seen > 0) {
            // Qt's bridge, once it gave up on a key, hands on every key it
            // holds and takes the reader's later answers for the keys behind:
            // the answer that keeps F12 drops another key in its place.
            std::fprintf(stderr, "the bridge gave %d keys to the program unanswered and F12 with them, out of step with the "
                                 "reader's answers: the burst not checked (%s)\n", giveUps.count(), left.c_str());
            return;
        } else {
            std::fprintf(stderr, "the bridge gave %d keys to the program unanswered: F12 not checked\n", giveUps.count());
        }
        EXPECT_TRUE(settled) << "not settled: " << left;
        checkSaved(c, {first + second}, shows, desktopBoxes);
    });
}

// Replies typed in Russian under a Russian keymap, through the X server.
TEST_F(BurstHandover, TypedInCyrillicOnARealDesktopLoseNothing)
{
    if (!testsupport::ReaderLog::inDesktopSession())
        return;
    // This session's own X server: the keymap goes back for nothing else.
    ASSERT_EQ(QProcess::execute(QStringLiteral("setxkbmap"), {QStringLiteral("-layout"), QStringLiteral("ru")}), 0);
    const auto back = qScopeGuard([] { QProcess::execute(QStringLiteral("setxkbmap"), {QStringLiteral("-layout"), QStringLiteral("us")}); });
    runProgram([this] { typeOnTheDesktop(nullptr, {kBurstCases[0], kBurstCases[1]}, true); });
}

// Replies typed in one burst through an input method started in the test's
// own session: fcitx5 with its Russian keyboard, ibus with the US one. Under
// fcitx5 the keys typed while a reply comes up reach the list, which takes no
// input method, and are Russian letters only once the reply's input method
// has them; the reply's input context is made on its first focus; a key
// fcitx5 has no use for (F2, Return, F4) comes back through Qt's queue after
// the letters typed behind it were made, and after the box it raised.
TEST_F(BurstHandover, TypedThroughFcitx5InRussianLoseNothing)
{
    if (!testsupport::ReaderLog::inDesktopSessionWith("fcitx5"))
        return;
    ASSERT_TRUE(testsupport::desktop::switchLayout(true));
    runProgram([this] { typeOnTheDesktop(nullptr, {kBurstCases[0]}, true); });
}

TEST_F(BurstHandover, TypedThroughIbusLoseNothing)
{
    if (!testsupport::ReaderLog::inDesktopSessionWith("ibus"))
        return;
    runProgram([this] { typeOnTheDesktop(nullptr, {kBurstCases[0]}); });
}

// An input method that gives each key's release back after the key typed next
// (fcitx5 does so at times): F2's release comes after the Return typed for its
// box, and the Return answers the box all the same.
TEST_F(BurstHandover, ReleasesGivenBackLateKeepTheTypedOrder)
{
    if (!testsupport::ReaderLog::inDesktopSessionWith("late-release"))
        return;
    runProgram([this] { typeOnTheDesktop(nullptr, {kBurstCases[0]}); });
}

namespace {

// An input method as users run it, and how the bursts go through it.
struct DesktopInputMethod {
    const char *name;     // its test name
    const char *session;  // reader-session's VLR_READER_IM
    bool russian;         // typed in Russian, the layout switched first
    bool reader = false;  // a screen reader's listener registered
    bool ctrlSpace = false; // Ctrl+Space (fcitx5's layout switch) typed in the list first
};

// fcitx5's default mode starts each new window (a reply too) on the first
// keyboard of the group: its bursts are typed in English.
const DesktopInputMethod kDesktopInputMethods[] = {
    {"IbusWithItsPanel", "ibus-desktop", true},
    {"Fcitx5OwnStates", "fcitx5-default", false},
    {"Fcitx5SharedStateBesideAReader", "fcitx5", true, true},
    {"Fcitx5OwnStatesBesideAReader", "fcitx5-default", false, true},
    {"Fcitx5OwnStatesCtrlSpaceFirst", "fcitx5-default", false, false, true},
};

void PrintTo(const DesktopInputMethod &im, std::ostream *out) { *out << im.name; }

class BurstsThroughDesktopInputMethods : public BurstHandover, public ::testing::WithParamInterface<DesktopInputMethod> {};

} // namespace

// Three replies typed in one burst through ibus as desktops start it (its
// panel sets the X keymap of each engine) and through fcitx5 in its default
// mode, also with a screen reader's listener registered (the bridge then
// takes the keys fcitx5 gives back) and after Ctrl+Space in the list, which
// takes no input method: each line whole, in the typed order, saved once as a
// reply to the message shown, nothing left up.
TEST_P(BurstsThroughDesktopInputMethods, ThreeRepliesWholeInOrder)
{
    const DesktopInputMethod &im = GetParam();
    if (!testsupport::ReaderLog::inDesktopSessionWith(im.session))
        return;
    if (im.russian) {
        ASSERT_TRUE(testsupport::desktop::switchLayout(true));
    }
    runProgram([this, &im] {
        std::unique_ptr<testsupport::ReaderEar> ear;
        if (im.reader) {
            ear = std::make_unique<testsupport::ReaderEar>();
            ASSERT_TRUE(ear->ready()) << "the reader's listener did not register";
            w->activateWindow();
            ASSERT_TRUE(soon([this] { return desktopActive() == w->winId(); }, 5000));
            ASSERT_TRUE(bridgeAsks(*ear)) << "the bridge does not ask the reader";
        }
        // The letters an input method makes never reach the bridge: what the
        // reader hears is not compared, the saved lines are.
        typeOnTheDesktop(nullptr, {kBurstCases[0]}, im.russian,
                         im.ctrlSpace ? QStringList{QStringLiteral("ctrl+space")} : QStringList());
    });
}

INSTANTIATE_TEST_SUITE_P(, BurstsThroughDesktopInputMethods, ::testing::ValuesIn(kDesktopInputMethods),
                         [](const ::testing::TestParamInfo<DesktopInputMethod> &info) { return std::string(info.param.name); });

// The user types a reply and turns to another program right after its F2:
// the save acts at once, as without the turn, and the program does not take
// the focus back afterwards.
TEST_F(BurstHandover, TurningToAnotherProgramAfterF2)
{
    if (!testsupport::ReaderLog::inDesktopSession())
        return;
    runProgram([this] {
        Watching watching(*this);
        DesktopBoxes &desktopBoxes = watching.boxes;
        EditorShows &shows = watching.shows;
        const BurstCase &c = kBurstCases[0];

        // The other program, on screen before the burst.
        QProcess other;
        other.start(QStringLiteral("xmessage"), {QStringLiteral("-name"), QStringLiteral("vlr-other"), QStringLiteral("another program")});
        ASSERT_TRUE(other.waitForStarted(5000)) << "xmessage (x11-utils)";
        const auto stopOther = qScopeGuard([&] {
            other.kill();
            other.waitForFinished(5000);
        });
        WId otherId = 0;
        ASSERT_TRUE(soon([&] {
            QProcess find;
            find.start(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--classname"), QStringLiteral("vlr-other")});
            find.waitForFinished(5000);
            const QList<QByteArray> ids = find.readAllStandardOutput().trimmed().split('\n');
            otherId = WId(ids.constLast().toULongLong());
            return otherId != 0;
        }, 10000));
        ASSERT_NO_FATAL_FAILURE(readyAt(c, shows, desktopBoxes));

        QList<int> keys;
        const QString line = QStringLiteral("Typed before the turn to another program.");
        keys << Qt::Key_F4 << burstkeys::text(line) << Qt::Key_F2;
        QStringList args = {QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("8")};
        for (const int k : keys)
            args << keyName(k);
        args << QStringLiteral("windowactivate") << QString::number(otherId);
        // The save's box runs its own loop: what follows the turn is watched
        // from a timer, within it, and the box answered 15 s after the turn.
        QProcess sender;
        QElapsedTimer sinceTurn;
        qint64 savedAfter = -1;
        QStringList taken;
        bool answered = false;
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            if (sender.state() != QProcess::NotRunning)
                return;
            if (!sinceTurn.isValid())
                sinceTurn.start();
            if (savedAfter < 0 && testsupport::readFile(jdtOf(QString::fromLatin1(c.area))).contains(line.toLatin1()))
                savedAfter = sinceTurn.elapsed();
            const WId active = desktopActive();
            if (active && active != otherId) {
                QString name = QString::number(active);
                for (QWidget *top : QApplication::topLevelWidgets())
                    if (top->internalWinId() == active)
                        name = top->windowTitle();
                taken << QStringLiteral("%1 ms: %2").arg(sinceTurn.elapsed()).arg(name);
            }
            if (sinceTurn.elapsed() < 15000 || answered)
                return;
            // The user comes back and answers the box.
            answered = true;
            if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget()))
                box->accept();
        });
        watch.start(250);
        sender.start(QStringLiteral("xdotool"), args);
        ASSERT_TRUE(sender.waitForStarted(5000));
        EXPECT_TRUE(soon([&] { return answered; }, 40000));
        watch.stop();
        // The save acted at once, as without the turn.
        EXPECT_GE(savedAfter, 0) << "the F2 did not act";
        EXPECT_LT(savedAfter, 3000) << "the F2 acted only " << savedAfter << " ms after the turn";
        EXPECT_EQ(desktopBoxes.prompts, QStringList(QStringLiteral("Сообщение сохранено.")));
        EXPECT_TRUE(taken.isEmpty()) << "the program took the focus back: " << taken.join(QStringLiteral(", ")).toStdString();
        EXPECT_TRUE(soon([this] { return !editor.isVisible() && !QApplication::activeModalWidget(); }, 5000));
    });
}

namespace {

// When each text the field shows first appeared, from the moment a clock starts.
class TextArrivals : public QObject {
public:
    explicit TextArrivals(QTextEdit *field) : m_field(field)
    {
        m_clock.start();
        connect(field->document(), &QTextDocument::contentsChanged, this, [this] {
            m_seen.append({m_clock.elapsed(), m_field->toPlainText()});
        });
    }
    // When the field first held `text`; -1 if never.
    qint64 when(const QString &text) const
    {
        for (const auto &[at, shown] : m_seen)
            if (shown.contains(text))
                return at;
        return -1;
    }
    qint64 now() const { return m_clock.elapsed(); }

private:
    QTextEdit *m_field;
    QElapsedTimer m_clock;
    QList<std::pair<qint64, QString>> m_seen;
};

} // namespace

class KeysBesideAScreenReader : public BurstHandover {
protected:
    // A reply opened with F4 through the X server, its text focused in the active editor.
    void replyOpen(EditorShows &shows, DesktopBoxes &desktopBoxes)
    {
        ASSERT_NO_FATAL_FAILURE(readyAt(kBurstCases[0], shows, desktopBoxes));
        ASSERT_EQ(QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("F4")}), 0);
        ASSERT_TRUE(soon([this] {
            return editor.isVisible() && QApplication::activeWindow() == &editor
                   && QApplication::focusWidget() == editor.rtfMessage && !TypeAhead::holding();
        }, 10000)) << "the reply did not open";
    }
    void replyClosed(ModalRescue &rescue)
    {
        editor.settxtChangeFlag(false);
        editor.close();
        nothingLeft(rescue);
    }
    // Types `keys` (xdotool's names) `delayMs` apart; returns once they are typed, `doneAt` by `clock`.
    static void type(const QStringList &keys, int delayMs, const TextArrivals &clock, qint64 &doneAt)
    {
        QProcess sender;
        sender.start(QStringLiteral("xdotool"), QStringList{QStringLiteral("key"), QStringLiteral("--delay"),
                                                            QString::number(delayMs)}
                                                    + keys);
        ASSERT_TRUE(sender.waitForStarted(5000)) << "xdotool (scripts/setup installs it)";
        ASSERT_TRUE(soon([&] { return sender.state() == QProcess::NotRunning; }, 30000));
        doneAt = clock.now();
        ASSERT_EQ(sender.exitCode(), 0) << sender.readAllStandardError().toStdString();
    }
    // Whether any program listens to events on the AT-SPI registry of this session.
    static bool registryHasListeners()
    {
        QString address = qEnvironmentVariable("AT_SPI_BUS_ADDRESS");
        if (address.isEmpty()) {
            const QDBusReply<QString> reply = QDBusConnection::sessionBus().call(QDBusMessage::createMethodCall(
                QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"), QStringLiteral("org.a11y.Bus"), QStringLiteral("GetAddress")));
            address = reply.value();
        }
        QDBusConnection bus = QDBusConnection::connectToBus(address, QStringLiteral("vlr-registry-look"));
        const auto gone = qScopeGuard([] { QDBusConnection::disconnectFromBus(QStringLiteral("vlr-registry-look")); });
        const QDBusMessage reply = bus.call(QDBusMessage::createMethodCall(QStringLiteral("org.a11y.atspi.Registry"), QStringLiteral("/org/a11y/atspi/registry"),
                                                                           QStringLiteral("org.a11y.atspi.Registry"), QStringLiteral("GetRegisteredEvents")));
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return true;
        const auto events = qvariant_cast<QDBusArgument>(reply.arguments().constFirst());
        events.beginArray();
        const bool any = !events.atEnd();
        events.endArray();
        return any;
    }
};

// A key the screen reader consumes (Insert pressed alone, a reader's own
// modifier) holds nothing after it: the letter typed next reaches the text as
// soon as the letter before it did, a few key strokes later; the old key path
// held the keys after its press and after its release half a second each.
TEST_F(KeysBesideAScreenReader, AKeyTheScreenReaderConsumesHoldsNothingAfterIt)
{
    if (!testsupport::ReaderLog::inDesktopSessionOfItsOwn())
        return;
    runProgram([this] {
        constexpr uint kInsert = 0xff63;
        testsupport::ReaderEar ear(kInsert);
        ASSERT_TRUE(ear.ready()) << "the reader's listener did not register";
        DesktopBoxes desktopBoxes;
        EditorShows shows;
        watch(desktopBoxes, shows);
        const auto unwatched = qScopeGuard([&] { unwatch(shows); });
        ModalRescue rescue(editor);
        w->activateWindow();
        ASSERT_TRUE(soon([this] { return desktopActive() == w->winId(); }, 5000));
        ASSERT_TRUE(bridgeAsks(ear)) << "the bridge does not ask the reader";
        ASSERT_NO_FATAL_FAILURE(replyOpen(shows, desktopBoxes));

        TextArrivals arrivals(editor.rtfMessage);
        qint64 typedAt = 0;
        ASSERT_NO_FATAL_FAILURE(type({QStringLiteral("q"), QStringLiteral("Insert"), QStringLiteral("z")}, 30, arrivals, typedAt));
        EXPECT_TRUE(soon([&] { return arrivals.when(QStringLiteral("qz")) >= 0; }, 10000))
            << editor.rtfMessage->toPlainText().toStdString();
        const qint64 first = arrivals.when(QStringLiteral("q")), both = arrivals.when(QStringLiteral("qz"));
        EXPECT_GE(first, 0);
        EXPECT_LT(both - first, 700) << "q at " << first << " ms, z at " << both << " ms";
        EXPECT_TRUE(ear.heard().contains(QStringLiteral("press ff63 Insert"))) << ear.heard().join(QLatin1Char('|')).toStdString();
        replyClosed(rescue);
    });
}

// The first shortcut typed after the screen reader stops listening acts, as
// any other: F4 opens the reply.
TEST_F(KeysBesideAScreenReader, TheFirstShortcutAfterTheScreenReaderStopsListeningActs)
{
    if (!testsupport::ReaderLog::inDesktopSessionOfItsOwn())
        return;
    runProgram([this] {
        DesktopBoxes desktopBoxes;
        EditorShows shows;
        watch(desktopBoxes, shows);
        const auto unwatched = qScopeGuard([&] { unwatch(shows); });
        ModalRescue rescue(editor);
        ASSERT_NO_FATAL_FAILURE(readyAt(kBurstCases[0], shows, desktopBoxes));
        testsupport::ReaderEar ear;
        ASSERT_TRUE(ear.ready()) << "the reader's listener did not register";
        ASSERT_TRUE(bridgeAsks(ear)) << "the bridge does not ask the reader";
        ear.quit();
        // The reader is gone: the registry has dropped its listeners and told Qt's bridge.
        ASSERT_TRUE(soon([] { return !registryHasListeners(); }, 10000)) << "the registry still has the reader's listeners";
        soon([] { return false; }, 500);
        ASSERT_TRUE(QApplication::activeWindow() == w.get() && !editor.isVisible());
        ASSERT_EQ(QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("F4")}), 0);
        EXPECT_TRUE(soon([this] { return editor.isVisible(); }, 5000)) << "F4 did not open the reply";
        replyClosed(rescue);
    });
}

// The user turns to another program right after a reply's F2, and comes back
// to the program 0.2 s after the box "Сообщение сохранено." has come on screen:
// by a pager (xdotool windowactivate, as a taskbar does) or by Alt+Tab
// (openbox's own binding). The box takes the keyboard: the keys typed after
// the return reach it (its Return closes it), none reaches the other program.
TEST_F(BurstHandover, ReturningToABoxShownWhileAway)
{
    if (!testsupport::ReaderLog::inDesktopSession())
        return;
    runProgram([this] {
        Watching watching(*this);
        DesktopBoxes &desktopBoxes = watching.boxes;
        EditorShows &shows = watching.shows;
        const BurstCase c = {"one reply", "RU.LINUX", 1};
        // The other program: a bare text field, where a key that goes astray shows.
        testsupport::desktop::BareField other;
        ASSERT_TRUE(other.ready()) << "the bare program did not start";
        const WId otherId = other.window();

        struct Return {
            const char *how;
            QStringList keys; // xdotool's commands that bring the user back
        };
        const QList<Return> returns = {
            {"by a pager", {QStringLiteral("windowactivate"), QStringLiteral("%box")}},
            {"by Alt+Tab", {QStringLiteral("key"), QStringLiteral("alt+Tab")}},
        };
        int run = 0;
        for (const Return &r : returns) {
            ++run;
            SCOPED_TRACE(r.how);
            ASSERT_NO_FATAL_FAILURE(readyAt(c, shows, desktopBoxes));
            other.clear();
            const QString line = QStringLiteral("Run %1 typed before a turn to another program.").arg(run);
            QStringList args = {QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("8"), keyName(Qt::Key_F4)};
            for (const int k : burstkeys::text(line))
                args << keyName(k);
            args << keyName(Qt::Key_F2) << QStringLiteral("windowactivate") << QString::number(otherId);
            QProcess sender, returner;
            QElapsedTimer sinceShown;
            WId activeAtShow = 0;
            QPointer<QMessageBox> box;
            bool boxSeen = false;
            QTimer watch;
            QObject::connect(&watch, &QTimer::timeout, [&] {
                if (!boxSeen) {
                    auto *up = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
                    if (!up || !up->isVisible())
                        return;
                    box = up;
                    boxSeen = true;
                    sinceShown.start();
                    activeAtShow = desktopActive();
                    return;
                }
                if (!box || returner.state() != QProcess::NotRunning || sinceShown.elapsed() < 200 || !returner.arguments().isEmpty())
                    return;
                // The user comes back and types at once.
                // (Two runs of xdotool: one sends its request to the desktop
                // only with the next one that needs an answer.)
                QStringList back = r.keys;
                back.replaceInStrings(QStringLiteral("%box"), QString::number(box->winId()));
                returner.start(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("xdotool %1 && xdotool sleep 0.5 key --delay 30 x y z Return")
                                                                              .arg(back.join(QLatin1Char(' ')))});
            });
            watch.start(10);
            ModalRescue rescue(editor);
            sender.start(QStringLiteral("xdotool"), args);
            ASSERT_TRUE(sender.waitForStarted(5000));
            // The box's Return closes it within a moment of the keys.
            EXPECT_TRUE(soon([&] { return boxSeen && (!box || !box->isVisible()) && returner.state() == QProcess::NotRunning; }, 14000))
                << "the keys typed after the return did not reach the box";
            watch.stop();
            nothingLeft(rescue);
            EXPECT_EQ(activeAtShow, otherId) << "the box came up before the user had turned away";
            EXPECT_EQ(other.text().toStdString(), "") << "keys typed after the return reached the other program";
            EXPECT_EQ(returner.exitCode(), 0) << returner.readAllStandardError().toStdString();
            checkSaved(c, {line}, shows, desktopBoxes);
        }
    });
}
