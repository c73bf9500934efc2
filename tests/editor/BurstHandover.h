#pragma once
// The fixture of the type-ahead bursts typed into the real windows and boxes
// (test_burst_handover.cpp and test_keys_as_typed.cpp): the demo point's area
// opened with a message shown, a burst of replies typed, and what was saved
// checked: each line whole, once, alone in its message, as a reply to the
// message shown when its editor opened, nothing left up.
#include "BurstKeys.h"
#include "CodePage.h"
#include "DemoProgram.h"
#include "DesktopTyping.h"
#include "DesktopBoxes.h"
#include "ReaderEar.h"
#include "ReaderLog.h"
#include "TypeAhead.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTest>
#include <QThread>
#include <QTimer>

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
    // The key goes where the desktop sends it now. With no window of the
    // program active yet it waits at the desktop: on X the program hands the
    // keyboard to the next window itself before one goes (the desktop tests
    // check that seam), which this desktop cannot show before Qt has made that
    // window active.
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
    static QStringList burst(const BurstCase &c, int run, QList<int> &keys, bool cyrillic = false)
    {
        QStringList lines;
        if (c.replies) {
            for (int r = 1; r <= c.replies; ++r)
                lines << (cyrillic ? QStringLiteral("прогон %1 ответ %2 набран разом").arg(run).arg(r)
                                   : QStringLiteral("Run %1 reply %2 typed in one burst.").arg(run).arg(r));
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
        default: break;
        }
        // A Cyrillic letter by its key, as a Russian keymap or input method makes it.
        if (k >= 0x430 && k <= 0x44f)
            return QString::number(testsupport::desktop::keycodeOf(QChar(k)));
        return QString(QChar(k));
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
                copies += int(bytes.count(CodePage::toCp866(line)));
            EXPECT_EQ(copies, c.replies ? 1 : 2) << line.toStdString() << (c.replies ? std::string() : lastLines().toStdString());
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
                // What became of the line: the messages that end as it does (the lines of a burst all do).
                QString found;
                for (qint32 p = 1; p <= base->MessageCount(); ++p) {
                    base->GetMessageByNum(p);
                    const QString text = base->Message();
                    const qsizetype end = text.indexOf(lines[r].right(8));
                    if (end >= 0)
                        found += QStringLiteral(" [%1] ").arg(p)
                                 + text.mid(std::max<qsizetype>(0, end - lines[r].size()), lines[r].size() + 8);
                }
                if (found.isEmpty()) {
                    // The burst's messages are the last ones: their last lines.
                    for (qint32 p = std::max<qint32>(1, base->MessageCount() - lines.size() + 1); p <= base->MessageCount(); ++p) {
                        base->GetMessageByNum(p);
                        const QStringList text = base->Message().split(QRegularExpression(QStringLiteral("[\r\n]+")), Qt::SkipEmptyParts);
                        found += QStringLiteral(" [%1] ").arg(p) + (text.isEmpty() ? QString() : text.constLast());
                    }
                }
                ADD_FAILURE() << "no reply of its own; saved as: " << found.toStdString();
                continue;
            }
            EXPECT_FALSE(shows.parentIds[r].isEmpty());
            EXPECT_EQ(base->ReplyIdByNum(at), shows.parentIds[r]);
        }
    }
    // The text of the last message of each echo area: where a posting went.
    QString lastLines() const
    {
        QString found;
        for (const QString &a : kEchoAreas) {
            std::unique_ptr<MessageBase> base = reread(areaFile(a));
            if (!base || base->MessageCount() == 0)
                continue;
            base->GetMessageByNum(base->MessageCount());
            found += QStringLiteral(" [%1] ").arg(a)
                     + base->Message().split(QRegularExpression(QStringLiteral("[\r\n]+")), Qt::SkipEmptyParts).join(QStringLiteral(" | "));
        }
        return QStringLiteral("; saved as:") + found;
    }
    // Nothing left up; what a lost key left is closed so the next run starts clean.
    static void nothingLeft(ModalRescue &rescue)
    {
        rescue.closeLeftovers();
        EXPECT_EQ(rescue.leftUp, QStringList());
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
    // The bursts typed through the X server, idle and under load; with `ear`,
    // each key heard by the reader once, in order.
    // `first` (xdotool's key names) is typed before each burst.
    void typeOnTheDesktop(testsupport::ReaderEar *ear, const QList<BurstCase> &cases = QList<BurstCase>(std::begin(kBurstCases), std::end(kBurstCases)),
                          bool cyrillic = false, const QStringList &first = {})
    {
        Watching watching(*this);
        int run = 0;
        for (const bool held : {false, true}) {
            for (const BurstCase &c : cases) {
                ++run;
                SCOPED_TRACE(std::string(c.what) + (held ? ", the loop held at every turn" : ", at the program's pace"));
                QList<int> keys;
                const QStringList lines = burst(c, run, keys, cyrillic);
                QStringList args = QStringList{QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("8")} + first;
                for (const int k : keys)
                    args << keyName(k);
                ASSERT_NO_FATAL_FAILURE(typeBurst(c, lines, QStringLiteral("xdotool"), args, held, ear, watching.boxes, watching.shows));
                if (ear)
                    heardOnceInOrder(*ear, keys);
            }
        }
    }
    // One burst of case `c` typed by `program` (`args`) through the X server
    // from the list of its area, the message shown; the program at its pace
    // or with its loop held at every turn. Then, once all is done or after
    // `settleMs`, nothing is left up and `lines` are saved as checkSaved has them.
    void typeBurst(const BurstCase &c, const QStringList &lines, const QString &program, const QStringList &args, bool held,
                   testsupport::ReaderEar *ear, DesktopBoxes &desktopBoxes, EditorShows &shows, int settleMs = 30000)
    {
        ASSERT_NO_FATAL_FAILURE(readyAt(c, shows, desktopBoxes));
        if (ear)
            ear->forget();
        ModalRescue rescue(editor);
        QTimer load;
        QObject::connect(&load, &QTimer::timeout, [] { QThread::msleep(15); });
        if (held)
            load.start(0);
        QProcess sender;
        sender.start(program, args);
        ASSERT_TRUE(sender.waitForStarted(5000)) << program.toStdString() << " (scripts/setup installs it)";
        if (!c.replies)
            w->action(QStringLiteral("ToolButton14"))->trigger(); // returns once its editor closed
        const auto settled = [&] {
            return sender.state() == QProcess::NotRunning && !editor.isVisible() && !QApplication::activeModalWidget()
                   && !TypeAhead::holding();
        };
        EXPECT_TRUE(soon(settled, settleMs)) << "still up after " << settleMs << " ms";
        // Keys still on their way from the X server.
        soon([] { return false; }, 300);
        EXPECT_TRUE(settled());
        load.stop();
        EXPECT_EQ(sender.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(sender.exitCode(), 0) << sender.readAllStandardError().toStdString();
        nothingLeft(rescue);
        checkSaved(c, lines, shows, desktopBoxes);
    }
    // Qt's bridge asks the reader about keys once it has heard of its
    // listeners: a key that changes nothing, typed until the reader hears one.
    static bool bridgeAsks(const testsupport::ReaderEar &ear)
    {
        return soon([&ear] {
            QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("shift")});
            return !ear.heard().isEmpty();
        }, 20000);
    }
    // The reader heard each key of the burst once, in order.
    static void heardOnceInOrder(const testsupport::ReaderEar &ear, const QList<int> &keys)
    {
        const QStringList heard = ear.pressed();
        ASSERT_EQ(heard.size(), keys.size()) << heard.join(QLatin1Char('|')).toStdString();
        for (int i = 0; i < keys.size(); ++i)
            if (keys[i] < 0x80 && keys[i] != ' ')
                EXPECT_EQ(heard[i], QString(QChar(keys[i]))) << "key " << i;
    }
    void unwatch(EditorShows &shows)
    {
        editor.removeEventFilter(&shows);
        ui::setBackend(&boxes);
    }
    // While one lives, the real boxes come up and the editor's openings are noted.
    struct Watching {
        explicit Watching(BurstHandover &test) : test(test) { test.watch(boxes, shows); }
        ~Watching() { test.unwatch(shows); }
        Watching(const Watching &) = delete;
        Watching &operator=(const Watching &) = delete;
        BurstHandover &test;
        DesktopBoxes boxes;
        EditorShows shows;
    };
};

