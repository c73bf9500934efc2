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
#include "BurstKeys.h"
#include "DemoProgram.h"
#include "DesktopBoxes.h"
#include "ReaderLog.h"
#include "TypeAhead.h"
#include "YieldSeam.h"

#include <QElapsedTimer>
#include <QMessageBox>
#include <QProcess>
#include <QTest>
#include <QThread>

namespace {


using testsupport::soon;

enum class Desktop {
    LeavesNone, // turns to no window by itself when one closes
    LateMain,   // activates the main window once the next editor is on screen, then the editor
};

// What the desktop does when the editor comes on screen, and what the editor was opened for.
class EditorShows : public QObject {
public:
    Desktop desktop = Desktop::LeavesNone;
    QWidget *main = nullptr;
    MessageBase *shownBase = nullptr; // the base of the area the main window shows
    std::function<qint32()> shownPosition;
    QList<qint32> modes;
    QStringList parentIds; // the MSGID of the message shown as each editor opened
    frmMailEditor *editor = nullptr;
    bool eventFilter(QObject *o, QEvent *e) override
    {
        if (o != editor || e->type() != QEvent::Show)
            return false;
        modes << editor->EditorMode();
        parentIds << (shownBase ? shownBase->MsgIdByNum(shownPosition()) : QString());
        if (desktop == Desktop::LateMain) {
            // The main window's activation, due since a window closed before, comes now.
            QApplication::setActiveWindow(nullptr);
            QApplication::setActiveWindow(main);
        }
        return false;
    }
};

struct BurstCase {
    const char *what;
    const char *area;
    int replies; // 0: the multi-area posting
};
const BurstCase kBurstCases[] = {
    {"three replies in an echo area", "RU.LINUX", 3},
    {"two replies in Netmail", "Netmail", 2},
    {"the multi-area posting", "RU.LINUX", 0},
};
const QStringList kEchoAreas = {QStringLiteral("RU.LINUX"), QStringLiteral("SU.GENERAL"), QStringLiteral("FIDONET.ENG"),
                                QStringLiteral("FIDO7.HUMOR")};

class BurstHandover : public DemoProgramRun {
protected:
    QString jdtOf(const QString &area) const { return areaFile(area).chopped(4) + QStringLiteral(".jdt"); }
    // The key goes where the desktop sends it now; with no window of the program active it is lost.
    bool typeAtDesktop(int k)
    {
        QWidget *to = QApplication::activePopupWidget();
        if (!to && QApplication::activeWindow())
            to = QApplication::focusWidget() ? QApplication::focusWidget() : QApplication::activeWindow();
        if (!to)
            return false;
        if (k < 0x80)
            QTest::keyClick(to, char(k));
        else
            QTest::keyClick(to, Qt::Key(k));
        return true;
    }
    // The lines a case types in run `run`, and its keys.
    static QStringList burst(const BurstCase &c, int run, QList<int> &keys)
    {
        QStringList lines;
        if (c.replies) {
            for (int r = 1; r <= c.replies; ++r)
                lines << QStringLiteral("Run %1 reply %2 typed in one burst.").arg(run).arg(r);
            keys = burstkeys::replies(lines);
        } else {
            lines << QStringLiteral("Run %1 posting to two areas.").arg(run);
            keys = burstkeys::posting(lines.last());
        }
        return lines;
    }
    // The area opened, its first message shown, the list focused in the active main window.
    void readyAt(const BurstCase &c, EditorShows &shows, DesktopBoxes &desktopBoxes)
    {
        ASSERT_NO_FATAL_FAILURE(openArea(QString::fromLatin1(c.area)));
        ASSERT_NO_FATAL_FAILURE(clickRow(1));
        if (onX()) {
            // The user clicks the main window: the desktop turns to it.
            w->activateWindow();
            ASSERT_TRUE(soon([this] { return desktopActive() == w->winId(); }, 5000)) << "the desktop shows another window";
        } else {
            QApplication::setActiveWindow(w.get());
        }
        w->MailList2->setFocus();
        ASSERT_TRUE(soon(
            [this] { return QApplication::activeWindow() == w.get() && QApplication::focusWidget() == w->MailList2; },
            5000));
        shows.shownBase = c.replies ? w->baseObjectIfAny(w->OpenAreaType()) : nullptr;
        shows.modes.clear();
        shows.parentIds.clear();
        desktopBoxes.prompts.clear();
    }
    static bool onX() { return QGuiApplication::platformName() == QLatin1String("xcb"); }
    // The window the X desktop has active now (its window manager's word).
    static WId desktopActive()
    {
        QProcess ask;
        ask.start(QStringLiteral("xdotool"), {QStringLiteral("getactivewindow")});
        if (!ask.waitForFinished(5000))
            return 0;
        return WId(ask.readAllStandardOutput().trimmed().toULongLong());
    }
    // A key's name for xdotool.
    static QString keyName(int k)
    {
        switch (k) {
        case Qt::Key_F2: return QStringLiteral("F2");
        case Qt::Key_F4: return QStringLiteral("F4");
        case Qt::Key_Return: return QStringLiteral("Return");
        case Qt::Key_Down: return QStringLiteral("Down");
        case Qt::Key_Space: return QStringLiteral("space");
        case '.': return QStringLiteral("period");
        default: return QString(QChar(k));
        }
    }
    // The whole program's files of the case's areas.
    QList<QByteArray> stored(const BurstCase &c) const
    {
        QList<QByteArray> all;
        if (isNetmail(c)) {
            for (const QString &f : QDir(netFolder).entryList({QStringLiteral("*.msg")}, QDir::Files))
                all << testsupport::readFile(netFolder + QLatin1Char('/') + f);
        } else {
            for (const QString &a : kEchoAreas)
                all << testsupport::readFile(jdtOf(a));
        }
        return all;
    }
    static bool isNetmail(const BurstCase &c) { return QString::fromLatin1(c.area) == QLatin1String("Netmail"); }
    // Each line whole, once, alone in its message, each reply answering the
    // message shown when its editor opened, the boxes the saves show.
    void checkSaved(const BurstCase &c, const QStringList &lines, const EditorShows &shows, const DesktopBoxes &desktopBoxes)
    {
        const QList<QByteArray> all = stored(c);
        for (const QString &line : lines) {
            int copies = 0;
            for (const QByteArray &bytes : all)
                copies += int(bytes.count(line.toLatin1()));
            EXPECT_EQ(copies, c.replies ? 1 : 2) << line.toStdString();
        }
        if (!c.replies) {
            EXPECT_EQ(desktopBoxes.prompts,
                      QStringList({QStringLiteral("Тема письма не заполнена! Продолжить?"), QStringLiteral("Mail Sended.")}));
            return;
        }
        EXPECT_EQ(desktopBoxes.prompts, QStringList(c.replies, QStringLiteral("Сообщение сохранено.")));
        EXPECT_EQ(shows.modes, QList<qint32>(c.replies, 1));
        std::unique_ptr<MessageBase> base = isNetmail(c) ? netmail() : reread(areaFile(QString::fromLatin1(c.area)));
        for (int r = 0; r < lines.size(); ++r) {
            SCOPED_TRACE(lines[r].toStdString());
            qint32 at = 0;
            for (qint32 p = 1; p <= base->MessageCount(); ++p) {
                base->GetMessageByNum(p);
                if (base->Message().contains(lines[r])) {
                    EXPECT_EQ(at, 0) << "in two messages";
                    at = p;
                    for (const QString &other : lines)
                        EXPECT_TRUE(other == lines[r] || !base->Message().contains(other)) << "glued";
                }
            }
            if (at == 0 || r >= shows.parentIds.size()) {
                ADD_FAILURE() << "no reply of its own";
                continue;
            }
            EXPECT_FALSE(shows.parentIds[r].isEmpty());
            EXPECT_EQ(base->ReplyIdByNum(at), shows.parentIds[r]);
        }
    }
    // Nothing left up; what a lost key left is closed so the next run starts clean.
    void nothingLeft(ModalRescue &rescue)
    {
        rescue.stop();
        EXPECT_EQ(rescue.leftUp, QStringList());
        if (QWidget *modal = QApplication::activeModalWidget())
            modal->close();
        if (editor.isVisible()) {
            editor.settxtChangeFlag(false);
            editor.close();
        }
    }
    // The real boxes come up; the editor's openings are noted.
    void watch(DesktopBoxes &desktopBoxes, EditorShows &shows)
    {
        ui::setBackend(nullptr);
        desktopBoxes.qt = &ui::backend();
        desktopBoxes.scripted = &boxes;
        ui::setBackend(&desktopBoxes);
        shows.main = w.get();
        shows.editor = &editor;
        shows.shownPosition = [this] { return w->CurrentMsgNum(); };
        editor.installEventFilter(&shows);
    }
    void unwatch(EditorShows &shows)
    {
        editor.removeEventFilter(&shows);
        ui::setBackend(&boxes);
    }
};

} // namespace

TEST_F(BurstHandover, RepliesAndTheMultiAreaPostingTypedAtOnceLoseNothing)
{
    runProgram([this] {
        DesktopBoxes desktopBoxes;
        EditorShows shows;
        watch(desktopBoxes, shows);
        const auto back = qScopeGuard([&] { unwatch(shows); });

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
                    QList<int> lost;
                    const auto typeNext = [&] {
                        if (next >= keys.size())
                            return;
                        const int k = keys[next++];
                        if (!typeAtDesktop(k))
                            lost << k;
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
                    EXPECT_EQ(lost, QList<int>());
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
    runProgram([this] {
        DesktopBoxes desktopBoxes;
        EditorShows shows;
        watch(desktopBoxes, shows);
        const auto back = qScopeGuard([&] { unwatch(shows); });

        int run = 0;
        for (const bool held : {false, true}) {
            for (const BurstCase &c : kBurstCases) {
                ++run;
                SCOPED_TRACE(std::string(c.what) + (held ? ", the loop held at every turn" : ", at the program's pace"));
                ASSERT_NO_FATAL_FAILURE(readyAt(c, shows, desktopBoxes));
                QList<int> keys;
                const QStringList lines = burst(c, run, keys);
                QStringList args = {QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("8")};
                for (const int k : keys)
                    args << keyName(k);

                ModalRescue rescue(editor);
                QTimer load;
                QObject::connect(&load, &QTimer::timeout, [] { QThread::msleep(15); });
                if (held)
                    load.start(0);
                QProcess sender;
                sender.start(QStringLiteral("xdotool"), args);
                ASSERT_TRUE(sender.waitForStarted(5000)) << "xdotool (scripts/setup installs it)";
                if (!c.replies)
                    w->action(QStringLiteral("ToolButton14"))->trigger(); // returns once its editor closed
                const auto settled = [&] {
                    return sender.state() == QProcess::NotRunning && !editor.isVisible() && !QApplication::activeModalWidget()
                           && !TypeAhead::holding();
                };
                EXPECT_TRUE(soon(settled, 30000));
                // Keys still on their way from the X server.
                soon([] { return false; }, 300);
                EXPECT_TRUE(settled());
                load.stop();
                EXPECT_EQ(sender.exitStatus(), QProcess::NormalExit);
                EXPECT_EQ(sender.exitCode(), 0) << sender.readAllStandardError().toStdString();
                nothingLeft(rescue);
                checkSaved(c, lines, shows, desktopBoxes);
            }
        }
    });
}
