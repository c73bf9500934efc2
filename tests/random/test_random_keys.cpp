// Random keys on the demo point: the program, run as main() runs it, gets a
// few thousand keys of its own alphabet (F-keys with modifiers, Insert,
// Delete, Enter, Esc, Tab, arrows, Menu, Shift+F10, Alt+letters of both
// alphabets, Ctrl+C/V/X, text in both alphabets) through the window system's
// own path into whatever window has the focus, every box answered at random.
// It fails on a crash, a sanitizer report, a window that stops answering
// (the message loop standing still), an error box the program raises for a
// failure of its own, a program that will not start with the demo user's
// settings, and a base of the point that no longer reads clean at the end:
// the bases are never made anew during a run. The seed is printed;
// VLR_RANDOM_SEED replays one, VLR_RANDOM_KEYS sets how many keys are typed.
#include "DemoProgram.h"
#include "MainWindowHost.h"
#include "clsEchoNames.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QMenu>
#include <QMimeData>
#include <QTreeView>
#include <QTest>
#include <QUrl>
#include <QWindow>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <deque>
#include <execinfo.h>
#include <mutex>
#include <pthread.h>
#include <random>
#include <thread>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/common_interface_defs.h>
#endif

namespace {

// ---- the keys ----

struct Key {
    int key = 0;
    Qt::KeyboardModifiers mods;
    QString text;
};

QString describe(const Key &k)
{
    QString s = QKeySequence(k.key | k.mods.toInt()).toString();
    if (!k.text.isEmpty() && k.mods == Qt::NoModifier)
        s = QLatin1Char('"') + k.text + QLatin1Char('"');
    return s;
}

const QString kLatin = QStringLiteral("abcdefghijklmnopqrstuvwxyz0123456789 .,:;!?-()");
const QString kCyrillic = QStringLiteral("абвгдеёжзийклмнопрстуфхцчшщъыьэюяАБВГДЕЖЗИЙКЛМНОПРСТУФХЦЧШЩЬЭЮЯ");

// A letter or sign typed as the keyboard gives it: the key code is the
// upper-case letter, the text what is typed.
Key typed(QChar c, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    Key k;
    k.key = c == QLatin1Char(' ') ? int(Qt::Key_Space) : int(c.toUpper().unicode());
    k.mods = mods;
    if (c.isUpper() && c.isLetter())
        k.mods |= Qt::ShiftModifier;
    if (!(mods & (Qt::AltModifier | Qt::ControlModifier)))
        k.text = QString(c);
    return k;
}

class KeySource {
public:
    explicit KeySource(quint64 seed) : m_rng(seed) {}

    Key next()
    {
        const int kind = pick(100);
        static const Qt::KeyboardModifiers fMods[] = {Qt::NoModifier, Qt::NoModifier, Qt::ShiftModifier,
                                                      Qt::ControlModifier, Qt::AltModifier};
        static const int moves[] = {Qt::Key_Up,   Qt::Key_Down, Qt::Key_Left,     Qt::Key_Right,
                                    Qt::Key_Home, Qt::Key_End,  Qt::Key_PageUp,   Qt::Key_PageDown};
        static const int singles[] = {Qt::Key_Insert, Qt::Key_Delete, Qt::Key_Return, Qt::Key_Enter,
                                      Qt::Key_Escape, Qt::Key_Tab,    Qt::Key_Menu,   Qt::Key_Backspace,
                                      Qt::Key_Space};
        if (kind < 30) { // text
            const QString &from = pick(2) ? kLatin : kCyrillic;
            return typed(from.at(pick(from.size())));
        }
        if (kind < 50) { // moves, Shift (select) or Ctrl with some
            static const Qt::KeyboardModifiers m[] = {Qt::NoModifier, Qt::NoModifier, Qt::ShiftModifier,
                                                      Qt::ControlModifier};
            return {moves[pick(std::size(moves))], m[pick(std::size(m))], {}};
        }
        if (kind < 64) { // F-keys
            return {Qt::Key_F1 + pick(12), fMods[pick(std::size(fMods))], {}};
        }
        if (kind < 78) { // Insert, Delete, Enter, Esc, Tab, Menu...
            Key k{singles[pick(std::size(singles))], Qt::NoModifier, {}};
            if (k.key == Qt::Key_Tab && pick(3) == 0) {
                k.key = Qt::Key_Backtab;
                k.mods = Qt::ShiftModifier;
            }
            if ((k.key == Qt::Key_Insert || k.key == Qt::Key_Delete) && pick(3) == 0)
                k.mods = pick(2) ? Qt::ShiftModifier : Qt::ControlModifier;
            if (k.key == Qt::Key_Space)
                k.text = QStringLiteral(" ");
            return k;
        }
        if (kind < 80)
            return {Qt::Key_F10, Qt::ShiftModifier, {}};
        if (kind < 89) { // Alt+letters: menu accelerators, both alphabets
            const QString &from = pick(2) ? QStringLiteral("abcdefghijklmnopqrstuvwxyz") : kCyrillic.left(33);
            return typed(from.at(pick(from.size())), Qt::AltModifier);
        }
        // Ctrl+C/V/X and a few more of the program's own
        static const char ctrl[] = "CVXCVXYZAN";
        return typed(QLatin1Char(ctrl[pick(sizeof ctrl - 1)]), Qt::ControlModifier);
    }
    int pick(qsizetype n) { return int(std::uniform_int_distribution<qsizetype>(0, n - 1)(m_rng)); }

private:
    std::mt19937_64 m_rng;
};

// ---- the watchdog ----

// Stops the test when the message loop stands still: prints what was typed
// last and the main thread's stack, then aborts.
class Watchdog {
public:
    Watchdog(int seconds, std::function<std::string()> context) : m_limit(seconds), m_context(std::move(context))
    {
        s_main = pthread_self();
        std::signal(SIGUSR2, &Watchdog::dumpAndAbort);
        m_thread = std::thread([this] { watch(); });
    }
    ~Watchdog()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_all();
        m_thread.join();
        std::signal(SIGUSR2, SIG_DFL);
    }
    void beat() { ++m_beats; }

private:
    void watch()
    {
        unsigned seen = m_beats;
        auto last = std::chrono::steady_clock::now();
        std::unique_lock<std::mutex> lock(m_mutex);
        while (!m_stop) {
            m_wake.wait_for(lock, std::chrono::milliseconds(250));
            const unsigned now = m_beats;
            if (now != seen) {
                seen = now;
                last = std::chrono::steady_clock::now();
                continue;
            }
            if (std::chrono::steady_clock::now() - last > std::chrono::seconds(m_limit)) {
                std::fprintf(stderr, "\nrandom keys: the message loop stood still for %d s; %s\n", m_limit,
                             m_context().c_str());
                std::fflush(stderr);
                pthread_kill(s_main, SIGUSR2);
                std::this_thread::sleep_for(std::chrono::seconds(10));
                std::abort();
            }
        }
    }
    static void dumpAndAbort(int)
    {
#if defined(__SANITIZE_ADDRESS__)
        __sanitizer_print_stack_trace();
#else
        void *frames[64];
        backtrace_symbols_fd(frames, backtrace(frames, 64), STDERR_FILENO);
#endif
        std::abort();
    }

    const int m_limit;
    std::function<std::string()> m_context;
    std::atomic<unsigned> m_beats{0};
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stop = false;
    std::thread m_thread;
    static inline pthread_t s_main;
};

// Whether the message list in use has no selected row, as the main window's
// commands find it.
bool noRowSelected(const frmMain *w)
{
    const QString mode = Settings::Get(Settings::MailListView);
    const QTreeView *list = !w                                    ? nullptr
                            : mode == QLatin1String("TreeView") ? w->MailList
                            : mode == QLatin1String("ListView") ? w->MailList2
                                                                 : nullptr;
    return !list || list->selectionModel()->selectedRows().isEmpty();
}

// A box through which the program reports a failure of its own: its error
// report ("Error #n" with the place and the description, a failed system call)
// or any box with the error icon. Questions, information and the warnings a
// user's own action brings ("Удалить письмо?", "Сообщение сохранено.", an
// empty field) are the program's answers to random keys, not failures; so are
// the error reports the program is meant to give for an action on nothing:
// an origin or an address chosen for a text or a field that lacks one, a
// context-menu command on a list with no row selected.
bool isErrorReport(const ui::ShownBox &box, const frmMain *w)
{
    static const struct {
        const char *location, *description;
        bool rowMissing; // given only while no row is selected
    } userCaused[] = {
        {"frmMailEditor::Origin", "В тексте нет строки Origin", false},
        {"frmMailEditor::cboAddress_Click", "В поле адреса нет FidoNet-адреса", false},
        {"frmMain::mcOpenMail_Click", "Object variable or With block variable not set", true},
        {"frmMain::mcCopyMail_Click", "Object variable or With block variable not set", true},
        {"frmMain::mcMoveMail_Click", "Object variable or With block variable not set", true},
    };
    if (box.kind != QLatin1String("msgbox"))
        return false;
    for (const auto &u : userCaused)
        if (box.prompt.contains(QStringLiteral("\r\nLocation: ") + QString::fromUtf8(u.location) + QStringLiteral("\r\n"))
            && box.prompt.endsWith(QStringLiteral("\r\nDescription: ") + QString::fromUtf8(u.description))
            && (!u.rowMissing || noRowSelected(w)))
            return false;
    return box.icon() == ui::vbCritical || box.prompt.startsWith(QLatin1String("Error #"));
}

// Records what the program hands to the desktop (a browser, a mail program, a
// document's program) instead of starting it.
class DesktopStandIn : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    void open(const QUrl &url) { opened << url; }
};

quint64 seedFromEnvironment()
{
    bool ok = false;
    const quint64 given = qEnvironmentVariable("VLR_RANDOM_SEED").toULongLong(&ok);
    if (ok)
        return given;
    return (quint64(std::random_device{}()) << 32) ^ std::random_device{}();
}

int keysFromEnvironment()
{
    bool ok = false;
    const int n = qEnvironmentVariableIntValue("VLR_RANDOM_KEYS", &ok);
    return ok && n > 0 ? n : 3000;
}

class RandomKeys : public DemoProgramRun {
protected:
    // The window a key goes to: the open popup menu, the modal window, the
    // focused window; when none has the focus (the active window closed), the
    // user clicks the top one still shown.
    static QWindow *keyWindow()
    {
        QWidget *top = QApplication::activePopupWidget();
        if (!top)
            top = QApplication::activeModalWidget();
        if (top) {
            if (!top->isActiveWindow())
                top->activateWindow();
            return top->windowHandle();
        }
        if (QWindow *focused = QGuiApplication::focusWindow(); focused && focused->isVisible())
            return focused;
        QWidget *shown = nullptr;
        for (QWidget *t : QApplication::topLevelWidgets())
            if (t->isVisible() && t->windowHandle() && !t->inherits("QMenu") && t->windowType() != Qt::ToolTip)
                shown = t;
        if (!shown)
            return nullptr;
        shown->activateWindow();
        QApplication::setActiveWindow(shown);
        return shown->windowHandle();
    }

    // Answers every box and dialog at random, keeping what the program writes
    // inside the point's folder.
    // An error report is noted with `context` (the seed and the last keys)
    // and answered like any box, so the run goes on.
    void answerAtRandom(quint64 seed, std::function<std::string()> context)
    {
        auto rng = std::make_shared<std::mt19937_64>(seed ^ 0x5bd1e995);
        boxes.onShow = [this, rng, context](const ui::ShownBox &box) {
            const QString prompt = QString(box.prompt).replace(QLatin1String("\r\n"), QLatin1String(" / "));
            if (qEnvironmentVariableIsSet("VLR_RANDOM_TRACE"))
                std::fprintf(stderr, "box %s: %s\n", qPrintable(box.kind), qPrintable(prompt));
            if (isErrorReport(box, w.get())) {
                ++errorReports;
#if defined(__SANITIZE_ADDRESS__)
                // Where the program raised it: a timing of one run may not come again.
                __sanitizer_print_stack_trace();
#endif
                ADD_FAILURE() << "the program reports a failure: \"" << prompt.toStdString()
                              << "\" (" << box.title.toStdString() << "); " << context();
            }
            const auto pick = [&](int n) { return int(std::uniform_int_distribution<int>(0, n - 1)(*rng)); };
            if (box.kind == QLatin1String("msgbox")) {
                static const std::vector<int> sets[] = {
                    {ui::vbOK},
                    {ui::vbOK, ui::vbCancel},
                    {ui::vbAbort, ui::vbRetry, ui::vbIgnore},
                    {ui::vbYes, ui::vbNo, ui::vbCancel},
                    {ui::vbYes, ui::vbNo},
                    {ui::vbRetry, ui::vbCancel},
                };
                const int set = box.buttonSet() < 6 ? box.buttonSet() : 0;
                int answer = sets[set][pick(int(sets[set].size()))];
                // Retry again and again only keeps a box up.
                if (answer == ui::vbRetry && pick(2))
                    answer = sets[set].back();
                boxes.msgBoxAnswers.push_back(answer);
            } else if (box.kind == QLatin1String("input")) {
                const QString words[] = {QString(), QStringLiteral("Тема"), QStringLiteral("test 1")};
                if (pick(3) == 0)
                    boxes.textAnswers.push_back(std::nullopt);
                else
                    boxes.textAnswers.push_back(words[pick(3)]);
            } else if (box.kind == QLatin1String("open")) {
                if (pick(2) && !pointFiles.isEmpty())
                    boxes.textAnswers.push_back(pointFiles.at(pick(int(pointFiles.size()))));
                else
                    boxes.textAnswers.push_back(std::nullopt);
            } else if (box.kind == QLatin1String("save")) {
                if (pick(2))
                    boxes.textAnswers.push_back(out + QStringLiteral("/saved/file%1.txt").arg(pick(5)));
                else
                    boxes.textAnswers.push_back(std::nullopt);
            } else if (box.kind == QLatin1String("folder")) {
                boxes.textAnswers.push_back(pick(2) ? std::optional<QString>(out + QStringLiteral("/saved"))
                                                    : std::nullopt);
            } else if (box.kind == QLatin1String("print")) {
                boxes.printAnswers.push_back(pick(2) ? std::optional<QString>(out + QStringLiteral("/saved/print.pdf"))
                                                     : std::nullopt);
            }
        };
    }

    // The windows as main() makes and wires them, a fresh editor for each run.
    void makeWindows()
    {
        runEditor = std::make_unique<frmMailEditor>();
        programSeams();
        w = std::make_unique<frmMain>();
        host = std::make_unique<MainWindowHost>(w.get());
        AppWiring::Install(*w, *runEditor, *host);
        // The main window's seam for an external program: recorded, not started.
        frmMain::hooks().StartProgram = [this](const QString &program, const QString &) { started << program; };
    }
    // What the end of the process does after main() returns: the windows go,
    // the objects are released, nothing of the run is left for the next one.
    void endProcess()
    {
        for (QWidget *t : QApplication::topLevelWidgets())
            if (t->isVisible() && t != w.get() && t != runEditor.get())
                t->close();
        host.reset();
        w.reset();
        runEditor.reset();
        frmStart::resetForTesting();
        frmMain::resetForTesting();
        modCommon::ReleaseObjects();
        modPlugins::resetForTesting();
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // The hooks and seams as a new process has them: the wiring chains
        // onto what it finds, and must not find the last run's windows.
        saved.restore();
    }

    std::unique_ptr<frmMailEditor> runEditor;
    int errorReports = 0;
    QStringList pointFiles;
    QStringList started; // programs the program would have started
};

TEST_F(RandomKeys, NothingTypedKillsOrHangsTheProgram)
{
    const quint64 seed = seedFromEnvironment();
    const int total = keysFromEnvironment();
    std::fprintf(stderr, "random keys: seed %llu, %d keys (replay: VLR_RANDOM_SEED=%llu)\n",
                 static_cast<unsigned long long>(seed), total, static_cast<unsigned long long>(seed));
    std::fflush(stderr);
    RecordProperty("seed", QString::number(seed).toStdString());

    // Nothing leaves the test's folder: no session bus to start, the desktop's
    // programs recorded, the main window's external program recorded.
    const QByteArray bus = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    qputenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + out + QStringLiteral("/no-bus")).toLocal8Bit());
    DesktopStandIn desktop;
    const char *schemes[] = {"http", "https", "mailto", "file", "ftp", "news"};
    for (const char *s : schemes)
        QDesktopServices::setUrlHandler(QString::fromLatin1(s), &desktop, "open");
    const auto restore = qScopeGuard([&] {
        for (const char *s : schemes)
            QDesktopServices::unsetUrlHandler(QString::fromLatin1(s));
        qputenv("DBUS_SESSION_BUS_ADDRESS", bus);
        QGuiApplication::clipboard()->clear();
        boxes.onShow = nullptr;
    });
    // As main() runs it: the program ends with its main window's shut-down.
    const bool quitOnLast = QApplication::quitOnLastWindowClosed();
    QApplication::setQuitOnLastWindowClosed(false);
    const auto quitBack = qScopeGuard([quitOnLast] { QApplication::setQuitOnLastWindowClosed(quitOnLast); });
    QDir(out).mkpath(QStringLiteral("saved"));
    for (QDirIterator it(out, QDir::Files, QDirIterator::Subdirectories); it.hasNext();)
        pointFiles << it.next();

    KeySource source(seed);
    std::deque<QString> last; // the keys typed last, for a report
    int sent = 0, runs = 0, unseen = 0;
    bool typing = false;
    const std::function<std::string()> context = [&] {
        QString s = QStringLiteral("seed %1, key %2 of %3, run %4; last keys:").arg(seed).arg(sent).arg(total).arg(runs);
        for (const QString &k : last)
            s += QLatin1Char(' ') + k;
        return s.toStdString();
    };
    answerAtRandom(seed, context);
    const int stall = qEnvironmentVariableIntValue("VLR_RANDOM_STALL");
    Watchdog watchdog(stall > 0 ? stall : 30, context);

    // At the end of the keys the program is closed as the end of the process
    // would: menus and dialogs closed, the editor's text dropped, the main
    // window closed (again while a question keeps it).
    bool finishing = false;
    std::function<void()> finish = [&] {
        if (!finishing)
            return;
        watchdog.beat();
        QTimer::singleShot(50, finish);
        if (QWidget *popup = QApplication::activePopupWidget()) {
            popup->close();
        } else if (QWidget *modal = QApplication::activeModalWidget()) {
            if (modal == runEditor.get())
                runEditor->settxtChangeFlag(false);
            modal->close();
        } else if (runEditor && runEditor->isVisible()) {
            runEditor->settxtChangeFlag(false);
            runEditor->close();
        } else if (w && !w->Unloaded()) {
            w->close();
        } else {
            QCoreApplication::quit();
        }
    };

    // One key per turn of whatever message loop runs; the next one is due
    // before this one is typed, so a window the key opens gets the next keys.
    std::function<void()> typeOne = [&] {
        if (!typing)
            return;
        watchdog.beat();
        if (sent >= total) {
            typing = false;
            finishing = true;
            finish();
            return;
        }
        const int pause = source.pick(20) == 0 ? 40 : 1;
        QTimer::singleShot(pause, typeOne);
        const Key k = source.next();
        // Now and then the clipboard's owner goes away (an empty clipboard).
        if (source.pick(50) == 0)
            QGuiApplication::clipboard()->setMimeData(new QMimeData);
        QWindow *target = keyWindow();
        if (!target) {
            // No window shown any more: the program is over, as for the user.
            if (++unseen > 200) {
                typing = false;
                finishing = true;
                finish();
            }
            return;
        }
        unseen = 0;
        ++sent;
        last.push_back(describe(k));
        if (last.size() > 24)
            last.pop_front();
        if (qEnvironmentVariableIsSet("VLR_RANDOM_TRACE"))
            std::fprintf(stderr, "key %d: %s -> %s\n", sent, qPrintable(describe(k)),
                         qPrintable(target->objectName()));
        qt_handleKeyEvent(target, QEvent::KeyPress, k.key, k.mods, k.text);
        if (QWindow *now = keyWindow())
            qt_handleKeyEvent(now, QEvent::KeyRelease, k.key, k.mods, k.text);
    };

    QElapsedTimer clock;
    clock.start();
    bool settingsAnew = false; // the demo user's settings were written for this run
    while (sent < total) {
        ++runs;
        const int before = sent;
        const qsizetype boxesBefore = boxes.shown.size();
        makeWindows();
        // A start-up that ends without a message loop leaves this step waiting: not for the next run.
        inTheLoop([&, run = runs] {
            if (run != runs)
                return;
            if (frmStart *s = frmStart::openForm())
                s->UnloadMe();
            QApplication::setActiveWindow(w.get());
            typing = true;
            typeOne();
        });
        w->RunProgram();
        typing = false;
        finishing = false;
        watchdog.beat();
        QCoreApplication::processEvents();
        endProcess();
        // The keys ended the program and it is started again. A start-up that
        // ends before a key is typed (settings typed away) gets the demo
        // user's settings back, as a user would; the bases stay as the run
        // left them. One that ends again with those settings is a fault.
        if (sent == before) {
            ASSERT_FALSE(settingsAnew) << "the program ends at start-up with the demo user's settings; " << context();
            QString shown;
            for (qsizetype i = boxesBefore; i < boxes.shown.size(); ++i)
                shown += QStringLiteral(" \"%1\"").arg(QString(boxes.shown[i].prompt).replace(QLatin1String("\r\n"), QLatin1String(" / ")));
            std::fprintf(stderr, "random keys: run %d ended at start-up (boxes:%s); the demo user's settings are written anew\n",
                         runs, shown.isEmpty() ? " none" : qPrintable(shown));
            ASSERT_NO_FATAL_FAILURE(writeSettings());
            Settings::Save(Settings::MainFormEffect, QStringLiteral("0"));
            settingsAnew = true;
        } else {
            settingsAnew = false;
        }
    }
    // Every base of the point reads clean: every message's header and text
    // without a box.
    boxes.onShow = nullptr;
    boxes.clear();
    clsEchoNames reader;
    reader.setConfigFile(Settings::Get(Settings::cfgMsgBase));
    reader.ParseConfig();
    QList<std::pair<qint32, QString>> bases{{BaseTypeCode::Msg, Settings::NetmailFolder()}};
    for (qint32 n = 1; n <= reader.EchosCount().toInt(); ++n)
        bases.append({reader.GetEchoTypeByNum(n), reader.GetEchoFileByNum(n)});
    for (const auto &[type, path] : bases) {
        auto base = MessageBase::create(type);
        ASSERT_TRUE(base) << path.toStdString();
        base->setDBName(path);
        base->OpenDB();
        for (qint32 m = 1; m <= base->MessageCount(); ++m) {
            base->GetHeadesByNum(m);
            base->GetMessageByNum(m);
        }
        EXPECT_EQ(boxTexts(), QStringList()) << path.toStdString() << "; seed " << seed;
        boxes.clear();
    }
    std::fprintf(stderr, "random keys: seed %llu, %d keys in %d runs, %.1f s; %d addresses handed to the desktop, %d programs to start, %d error reports\n",
                 static_cast<unsigned long long>(seed), sent, runs, clock.elapsed() / 1000.0,
                 int(desktop.opened.size()), int(started.size()), errorReports);
}

// The watchdog itself: a main thread that stops turning is reported with the
// run's context and ends the test.
TEST(RandomKeysWatchdog, AStandingLoopIsReportedAndEndsTheRun)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            Watchdog dog(1, [] { return std::string("seed 42"); });
            std::this_thread::sleep_for(std::chrono::seconds(5));
        },
        "stood still for 1 s; seed 42");
}

} // namespace

#include "test_random_keys.moc"
