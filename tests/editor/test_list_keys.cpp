// Keys on the message lists of the program as main() runs it, on the demo
// point: whatever the rate at which presses and releases arrive, the message
// in the viewer, the highlighted row and the message a command takes are one;
// a command that needs a message does nothing without one.
#include "DemoProgram.h"
#include "ListRoles.h"
#include "MessageListModels.h"

#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTest>
#include <QTextEdit>
#include <QToolBar>
#include <QTreeView>

namespace {

// How a press and its release reach the list.
enum class Rate {
    ReleaseInYield,   // the release arrives while the press is handled (a quick key)
    TwoInYield,       // a release, another press and its release arrive meanwhile (typed ahead)
    HeldDown,         // repeats of the press arrive meanwhile, then the release (a key held)
    PostedBackToBack, // both queued before anything runs
    PostedApart,      // the press handled before the release is queued
    Click,            // QTest's press and release
};

// The repeats of a key held down that arrive while its press is handled.
constexpr int kRepeats = 2;

const char *nameOf(Rate r)
{
    switch (r) {
    case Rate::ReleaseInYield: return "release while the press is handled";
    case Rate::TwoInYield: return "a second key typed while the first is handled";
    case Rate::HeldDown: return "a key held down";
    case Rate::PostedBackToBack: return "press and release queued back to back";
    case Rate::PostedApart: return "press and release queued apart";
    case Rate::Click: return "key click";
    }
    return "";
}

class ListKeys : public DemoProgramRun {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(DemoProgramRun::SetUp());
        Settings::Save(Settings::MailListView, QStringLiteral("TreeView"));
    }
    // The windows main() makes; every editor opening a command asks for is noted.
    void make()
    {
        install();
        auto real = frmMain::hooks().ViewMail;
        frmMain::hooks().ViewMail = [this, real](MessageBase *b, qint32 p, qint32 m) {
            openings << QStringLiteral("%1 %2").arg(p).arg(m);
            real(b, p, m);
        };
    }
    QTreeView *list() const { return w->ListViewMode() == QLatin1String("TreeView") ? w->MailList : w->MailList2; }
    // The position the viewer's caption names ("… [ 7 из 49 ]"), 0 for none.
    qint32 shown() const
    {
        static const QRegularExpression re(QStringLiteral("\\[ (\\d+) из "));
        const QRegularExpressionMatch m = re.match(w->MailHead->title());
        return m.hasMatch() ? m.captured(1).toInt() : 0;
    }
    static qint32 positionOf(const QModelIndex &i)
    {
        qint32 pos = 0;
        return i.isValid() && ParseRowTag(i.data(ListRoles::Tag).toString(), &pos, nullptr) ? pos : 0;
    }
    // The highlighted row, and its position (0 for none).
    QModelIndex highlightedRow() const
    {
        const QModelIndexList sel = list()->selectionModel()->selectedRows();
        return sel.isEmpty() ? QModelIndex() : sel.first();
    }
    qint32 highlighted() const { return positionOf(highlightedRow()); }
    // Viewer, highlight and current message name one message.
    void expectOneMessage()
    {
        EXPECT_GT(shown(), 0);
        EXPECT_EQ(highlighted(), shown()) << qPrintable(w->MailHead->title());
        EXPECT_EQ(w->CurrentMsgNum(), shown());
    }
    static void settle()
    {
        for (int i = 0; i < 4; ++i)
            QCoreApplication::processEvents();
    }
    // A press and release of `key` on the list at a rate.
    void hit(Qt::Key key, Rate rate, const QString &text = QString())
    {
        QTreeView *v = list();
        const auto press = [&] { return new QKeyEvent(QEvent::KeyPress, key, Qt::NoModifier, text); };
        const auto release = [&] { return new QKeyEvent(QEvent::KeyRelease, key, Qt::NoModifier, text); };
        switch (rate) {
        case Rate::ReleaseInYield:
        case Rate::TwoInYield:
        case Rate::HeldDown: {
            bool sent = false;
            frmMain::setYieldHook([&] {
                if (!sent) {
                    sent = true;
                    if (rate == Rate::HeldDown)
                        for (int i = 0; i < kRepeats; ++i)
                            QCoreApplication::postEvent(v, new QKeyEvent(QEvent::KeyPress, key, Qt::NoModifier, text, true));
                    QCoreApplication::postEvent(v, release());
                    if (rate == Rate::TwoInYield) {
                        QCoreApplication::postEvent(v, press());
                        QCoreApplication::postEvent(v, release());
                    }
                }
                QCoreApplication::processEvents();
            });
            QCoreApplication::postEvent(v, press());
            QCoreApplication::processEvents();
            frmMain::setYieldHook({});
            if (!sent)
                QCoreApplication::postEvent(v, release());
            settle();
            break;
        }
        case Rate::PostedBackToBack:
            QCoreApplication::postEvent(v, press());
            QCoreApplication::postEvent(v, release());
            settle();
            break;
        case Rate::PostedApart:
            QCoreApplication::postEvent(v, press());
            settle();
            QCoreApplication::postEvent(v, release());
            settle();
            break;
        case Rate::Click:
            QTest::keyClick(v, key);
            settle();
            break;
        }
    }
    void focusList()
    {
        QApplication::setActiveWindow(w.get());
        list()->setFocus();
        settle();
    }
    // A control line of message `pos` of the open area, read from its files.
    QString kludgeOf(qint32 type, const QString &path, qint32 pos, const QString &name)
    {
        if (type == BaseTypeCode::Msg) {
            auto b = netmail();
            return QString::fromLatin1(
                kludge(testsupport::readFile(netFolder + QLatin1Char('/') + b->MessageKeyByNum(pos)), name.toLatin1()));
        }
        auto b = reread(path);
        b->GetMessageByNum(pos);
        const QString all = b->GetMessageKlugeByNum(pos);
        const QRegularExpressionMatch m =
            QRegularExpression(QRegularExpression::escape(name) + QStringLiteral("([^\\r\\n\\x01]*)")).match(all);
        return m.hasMatch() ? m.captured(1) : QString();
    }
    // The MSGIDs of the open area's messages, in base order, read afresh.
    QStringList msgids(qint32 type, const QString &path)
    {
        QStringList ids;
        const qint32 n = type == BaseTypeCode::Msg ? netmail()->MessageCount() : reread(path)->MessageCount();
        for (qint32 p = 1; p <= n; ++p)
            ids << kludgeOf(type, path, p, QStringLiteral("MSGID: "));
        return ids;
    }

    QStringList openings;
};

} // namespace

// Down and Up in the threaded list at every rate: the viewer shows the row
// the highlight reached, and a key typed meanwhile moves on from there.
TEST_F(ListKeys, ThreadedListArrowsAtEveryRate)
{
    make();
    runProgram([this] {
        for (const char *area : {"SU.GENERAL", "Netmail"}) {
            SCOPED_TRACE(area);
            openArea(QString::fromLatin1(area));
            focusList();
            // From the top, so that Down always has a row to reach.
            hit(Qt::Key_Home, Rate::Click);
            expectOneMessage();
            for (Rate rate : {Rate::ReleaseInYield, Rate::TwoInYield, Rate::HeldDown, Rate::PostedBackToBack,
                              Rate::PostedApart, Rate::Click}) {
                SCOPED_TRACE(nameOf(rate));
                for (Qt::Key key : {Qt::Key_Down, Qt::Key_Up}) {
                    SCOPED_TRACE(key == Qt::Key_Down ? "Down" : "Up");
                    const auto step = [&](const QModelIndex &i) {
                        return key == Qt::Key_Down ? list()->indexBelow(i) : list()->indexAbove(i);
                    };
                    // Keys typed meanwhile move on from the row reached; a held
                    // key moves once for each of its repeats, as in any program.
                    QModelIndex expected = step(highlightedRow());
                    if (rate == Rate::TwoInYield)
                        expected = step(expected);
                    for (int i = 0; rate == Rate::HeldDown && i < kRepeats; ++i)
                        expected = step(expected);
                    ASSERT_TRUE(expected.isValid());
                    hit(key, rate);
                    EXPECT_EQ(highlighted(), positionOf(expected));
                    expectOneMessage();
                }
                // Down once more, so that every rate starts lower than the last.
                hit(Qt::Key_Down, rate);
                expectOneMessage();
            }
            w->resize(1000, 720);
            settle();
            w->grab().save(testsupport::scratchDir() + QStringLiteral("/list_keys_%1.png").arg(QLatin1String(area)));
        }
        EXPECT_EQ(boxTexts(), QStringList());
    });
}

// End, Home and a row's first characters move the highlight as the arrows do.
TEST_F(ListKeys, ThreadedListJumpsAtEveryRate)
{
    make();
    runProgram([this] {
        openArea(QStringLiteral("SU.GENERAL"));
        focusList();
        for (Rate rate : {Rate::ReleaseInYield, Rate::PostedBackToBack, Rate::PostedApart, Rate::Click}) {
            SCOPED_TRACE(nameOf(rate));
            hit(Qt::Key_End, rate);
            expectOneMessage();
            const QModelIndex last = highlightedRow();
            hit(Qt::Key_Home, rate);
            expectOneMessage();
            EXPECT_NE(highlightedRow(), last);
            // The first digit of a row further down ("9: Тема") that no row above starts with.
            QModelIndex target;
            for (QModelIndex i = list()->indexBelow(highlightedRow()); i.isValid() && !target.isValid();
                 i = list()->indexBelow(i)) {
                const QChar c = i.data().toString().at(0);
                bool earlier = false;
                for (QModelIndex j = highlightedRow(); j != i; j = list()->indexBelow(j))
                    earlier |= j.data().toString().startsWith(c, Qt::CaseInsensitive);
                if (c.isDigit() && !earlier)
                    target = i;
            }
            ASSERT_TRUE(target.isValid());
            const QChar c = target.data().toString().at(0);
            QTest::qWait(QApplication::keyboardInputInterval() + 50); // a fresh search
            hit(Qt::Key(Qt::Key_0 + c.digitValue()), rate == Rate::Click ? Rate::PostedApart : rate, QString(c));
            EXPECT_EQ(highlightedRow(), target);
            expectOneMessage();
        }
    });
}

// F4 and Delete typed quickly after the arrows take the message on screen:
// the saved reply's REPLY names it, and Delete removes it.
TEST_F(ListKeys, ReplyAndDeleteTakeTheMessageOnScreen)
{
    make();
    runProgram([this] {
        for (const char *area : {"SU.GENERAL", "Netmail"}) {
            SCOPED_TRACE(area);
            openArea(QString::fromLatin1(area));
            const qint32 type = w->OpenAreaType();
            MessageBase *base = w->baseObjectIfAny(type);
            ASSERT_NE(base, nullptr);
            const QString path = base->DBName();
            focusList();
            hit(Qt::Key_Home, Rate::Click);
            for (int i = 0; i < 3; ++i)
                hit(Qt::Key_Down, Rate::ReleaseInYield);
            expectOneMessage();
            const qint32 original = shown();
            ASSERT_GT(original, 1);
            const QString msgid = kludgeOf(type, path, original, QStringLiteral("MSGID: "));
            ASSERT_FALSE(msgid.isEmpty());

            openings.clear();
            hit(Qt::Key_F4, Rate::ReleaseInYield);
            EXPECT_EQ(openings, QStringList{QStringLiteral("%1 1").arg(original)});
            ASSERT_TRUE(editor.isVisible());
            const qint32 before = type == BaseTypeCode::Msg ? netmail()->MessageCount() : reread(path)->MessageCount();
            boxes.msgBoxAnswers = {ui::vbNo}; // the original stays
            editor.ToolBar_ButtonClick(1);
            ASSERT_FALSE(editor.isVisible());
            const qint32 written = type == BaseTypeCode::Msg ? netmail()->MessageCount() : reread(path)->MessageCount();
            ASSERT_EQ(written, before + 1);
            EXPECT_EQ(kludgeOf(type, path, written, QStringLiteral("REPLY: ")), msgid);
            if (type == BaseTypeCode::Jam) {
                auto back = reread(path);
                back->GetHeadesByNum(written);
                EXPECT_EQ(back->ReplayTo(), original);
            }

            focusList();
            expectOneMessage();
            const qint32 victim = shown();
            const QStringList idsBefore = msgids(type, path);
            const QString victimId = kludgeOf(type, path, victim, QStringLiteral("MSGID: "));
            ASSERT_EQ(idsBefore.count(victimId), 1);
            boxes.msgBoxAnswers = {ui::vbYes}; // "Удалить письмо?" of a *.MSG area
            hit(Qt::Key_Delete, Rate::ReleaseInYield);
            // Read afresh, the base holds every message but the one that was on screen.
            QStringList expected = idsBefore;
            expected.removeOne(victimId);
            EXPECT_EQ(msgids(type, path), expected);
            expectOneMessage();
            boxes.clear();
        }
    });
}

namespace {

// The demo point with two areas emptied: a *.MSG folder and a JAM base.
class EmptyAreas : public ListKeys {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(ListKeys::SetUp());
        ASSERT_NO_FATAL_FAILURE(emptyNetmailAndSuGeneral());
    }
    // Every command that opens the editor on a message, with how the user gives it.
    void everyMessageCommand(const std::function<void(const char *)> &after)
    {
        for (const char *entry : {"mnuReplyQuote", "mnuReplyNotCit", "mnuReplyTo", "mnuReplyAnotherEcho",
                                  "mnuForwardMessage", "mcForwardMail", "mnuEditMessage", "mcChange", "mcCreateMail"}) {
            command(entry);
            after(entry);
        }
        for (int button : {6, 7, 8, 9, 1, 2, 11}) {
            frmMain::hooks().ToolBarButtonClick(button);
            after(qPrintable(QStringLiteral("toolbar button %1").arg(button)));
        }
        const struct { const char *what; QWidget *widget; } panes[] = {
            {"F4 in the viewer", w->MailViewer}, {"F4 in the area list", w->EchoList}, {"F4 in the list", list()},
        };
        for (const auto &p : panes) {
            QApplication::setActiveWindow(w.get());
            p.widget->setFocus();
            QTest::keyClick(p.widget, Qt::Key_F4);
            settle();
            after(p.what);
        }
    }
};

} // namespace

// In an empty area no reply, forward or change opens: there is no message to
// answer. A new message still opens.
TEST_F(EmptyAreas, CommandsThatNeedAMessageDoNothing)
{
    make();
    runProgram([this] {
        for (const char *mode : {"TreeView", "ListView"}) {
            for (const char *area : {"Netmail", "SU.GENERAL"}) {
                SCOPED_TRACE(std::string(area) + ", " + mode);
                Settings::Save(Settings::MailListView, QLatin1String(mode));
                openArea(QString::fromLatin1(area));
                ASSERT_EQ(w->baseObjectIfAny(w->OpenAreaType())->MessageCount(), 0);
                EXPECT_EQ(list()->model()->rowCount(), 0);
                // A JAM area without its base files says so at its opening; a folder without messages does not.
                EXPECT_EQ(takeBoxTexts().size(), qstrcmp(area, "SU.GENERAL") == 0 ? 1 : 0);
                // The entries the opening enables.
                EXPECT_TRUE(w->action(QStringLiteral("mnuReplyQuote"))->isEnabled());
                openings.clear();
                everyMessageCommand([this](const char *what) {
                    SCOPED_TRACE(what);
                    EXPECT_EQ(openings, QStringList());
                    EXPECT_FALSE(editor.isVisible()) << qPrintable(editor.windowTitle());
                    EXPECT_EQ(takeBoxTexts(), QStringList());
                    if (editor.isVisible()) {
                        editor.settxtChangeFlag(false);
                        editor.close();
                        settle();
                    }
                    openings.clear();
                });
                command("mnuNewMessage");
                ASSERT_EQ(openings.size(), 1);
                EXPECT_TRUE(openings.first().endsWith(QStringLiteral(" 0")));
                ASSERT_TRUE(editor.isVisible());
                EXPECT_EQ(editor.EditorMode(), 0);
                editor.settxtChangeFlag(false);
                editor.close();
                settle();
            }
        }
    });
}

// Every area of the demo point opens with the viewer on the highlighted row,
// in both list modes.
TEST_F(ListKeys, OpeningShowsTheHighlightedRow)
{
    make();
    runProgram([this] {
        for (const char *mode : {"TreeView", "ListView"}) {
            Settings::Save(Settings::MailListView, QLatin1String(mode));
            for (int r = 0; r < w->EchoList->areaModel()->size(); ++r) {
                const AreaListRow row = w->EchoList->areaModel()->row(r);
                if (row.SubItems[1].toInt() < 1)
                    continue;
                SCOPED_TRACE(row.Text.toStdString() + ", " + mode);
                openArea(row.Text);
                expectOneMessage();
            }
        }
    });
}

// The highlight taken off the row (Ctrl and a click): the commands on a row
// find none and do nothing, the replies still take the message on screen.
TEST_F(ListKeys, NoSelectedRow)
{
    make();
    runProgram([this] {
        for (const char *mode : {"TreeView", "ListView"}) {
            SCOPED_TRACE(mode);
            Settings::Save(Settings::MailListView, QLatin1String(mode));
            openArea(QStringLiteral("RU.LINUX"));
            expectOneMessage();
            const qint32 onScreen = shown();
            MessageBase *base = w->baseObjectIfAny(w->OpenAreaType());
            const QString path = base->DBName();
            const qint32 count = reread(path)->MessageCount();
            const QRect at = list()->visualRect(highlightedRow());
            QTest::mouseClick(list()->viewport(), Qt::LeftButton, Qt::ControlModifier, at.center());
            settle();
            ASSERT_FALSE(highlightedRow().isValid());
            EXPECT_EQ(shown(), onScreen);
            openings.clear();
            for (const char *entry : {"mnuEditMessage", "mcChange", "mcCreateMail"}) {
                command(entry);
                EXPECT_EQ(openings, QStringList()) << entry;
            }
            frmMain::hooks().ToolBarButtonClick(11);
            EXPECT_EQ(reread(path)->MessageCount(), count);
            EXPECT_EQ(takeBoxTexts(), QStringList());
            EXPECT_FALSE(editor.isVisible());
            command("mnuReplyQuote");
            EXPECT_EQ(openings, QStringList{QStringLiteral("%1 1").arg(onScreen)});
            editor.settxtChangeFlag(false);
            editor.close();
            settle();
        }
    });
}

// The highlight taken off the row on screen by Ctrl+Space (fcitx5's layout
// switch, which reaches the list: a list takes no input method) or by Ctrl and
// a click: F4 typed in the list then answers the message on screen, as the
// menu's reply does; Ctrl+Space leaves the row highlighted.
TEST_F(ListKeys, F4AnswersTheMessageOnScreenWhateverTheHighlight)
{
    make();
    runProgram([this] {
        for (const char *mode : {"TreeView", "ListView"}) {
            for (const bool click : {false, true}) {
                SCOPED_TRACE(std::string(mode) + (click ? ", Ctrl and a click" : ", Ctrl+Space"));
                Settings::Save(Settings::MailListView, QLatin1String(mode));
                openArea(QStringLiteral("RU.LINUX"));
                focusList();
                hit(Qt::Key_Home, Rate::Click);
                hit(Qt::Key_Down, Rate::ReleaseInYield);
                expectOneMessage();
                const qint32 onScreen = shown();
                if (click) {
                    QTest::mouseClick(list()->viewport(), Qt::LeftButton, Qt::ControlModifier,
                                      list()->visualRect(highlightedRow()).center());
                    settle();
                    ASSERT_FALSE(highlightedRow().isValid());
                } else {
                    QTest::keyClick(list(), Qt::Key_Space, Qt::ControlModifier);
                    settle();
                    expectOneMessage();
                    w->resize(1000, 720);
                    settle();
                    w->grab().save(testsupport::scratchDir() + QStringLiteral("/list_after_ctrl_space_%1.png").arg(QLatin1String(mode)));
                }
                EXPECT_EQ(shown(), onScreen);
                openings.clear();
                hit(Qt::Key_F4, Rate::ReleaseInYield);
                EXPECT_EQ(openings, QStringList{QStringLiteral("%1 1").arg(onScreen)});
                EXPECT_EQ(takeBoxTexts(), QStringList());
                ASSERT_TRUE(editor.isVisible());
                editor.settxtChangeFlag(false);
                editor.close();
                settle();
                expectOneMessage();
            }
        }
    });
}
