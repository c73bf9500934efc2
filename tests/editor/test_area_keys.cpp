// Keys and clicks on the area list of the program as main() runs it, on the
// demo point, delivered as the desktop does (to the widget focused at that
// moment, press and release back to back): whatever moment of an opening they
// arrive at, the highlighted area is the open one, the keys reach the list the
// opening gives the focus to, and the editor's caption names the area the
// message is saved into. Commands on an empty area and on a JAM area opened
// with nothing shown.
#include "DemoProgram.h"
#include "ListRoles.h"
#include "MessageListModels.h"
#include "jamBase.h"

#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QRegularExpression>
#include <QTest>
#include <QTreeView>

namespace {

class AreaKeys : public DemoProgramRun {
protected:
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
    static void settle()
    {
        for (int i = 0; i < 6; ++i)
            QCoreApplication::processEvents();
    }
    // A click on an area's row.
    void clickArea(const QString &name)
    {
        const QModelIndex i = w->EchoList->areaModel()->index(rowOf(name), 0);
        ASSERT_TRUE(i.isValid()) << qPrintable(name);
        w->EchoList->scrollTo(i);
        QTest::mouseClick(w->EchoList->viewport(), Qt::LeftButton, {}, w->EchoList->visualRect(i).center());
    }
    void focusAreaList()
    {
        QApplication::setActiveWindow(w.get());
        w->EchoList->setFocus();
        settle();
    }
    QString highlightedArea() const
    {
        const int r = w->EchoList->selectedRow();
        return r < 0 ? QString() : w->EchoList->areaModel()->row(r).Text;
    }
    // The echo area whose base the lists show.
    QString openedArea() const
    {
        const MessageBase *b = w->baseObjectIfAny(w->OpenAreaType());
        const AreaListModel *m = w->EchoList->areaModel();
        for (int r = 0; b && r < m->size(); ++r)
            if (!b->DBName().isEmpty() && areaFile(m->row(r).Text) == b->DBName())
                return m->row(r).Text;
        return QString();
    }
    QTreeView *list() const { return w->ListViewMode() == QLatin1String("TreeView") ? w->MailList : w->MailList2; }
    // The position the viewer's caption names ("… [ 7 из 49 ]"), 0 for none.
    qint32 shown() const
    {
        static const QRegularExpression re(QStringLiteral("\\[ (\\d+) из "));
        const QRegularExpressionMatch m = re.match(w->MailHead->title());
        return m.hasMatch() ? m.captured(1).toInt() : 0;
    }
    qint32 highlighted() const
    {
        const QModelIndexList sel = list()->selectionModel()->selectedRows();
        qint32 pos = 0;
        return !sel.isEmpty() && ParseRowTag(sel.first().data(ListRoles::Tag).toString(), &pos, nullptr) ? pos : 0;
    }
    qint32 countOf(const QString &area) { return reread(areaFile(area))->MessageCount(); }
    // The sender of a message of an area, read from its files.
    QString fromOf(const QString &area, qint32 pos)
    {
        auto b = reread(areaFile(area));
        b->GetHeadesByNum(pos);
        return b->From();
    }
    // Saves the open editor; the saved message is the area's last one.
    void save()
    {
        boxes.msgBoxAnswers = {ui::vbNo}; // an original stays
        editor.ToolBar_ButtonClick(1);
        settle();
        EXPECT_FALSE(editor.isVisible());
        EXPECT_EQ(takeBoxTexts(), QStringList{QStringLiteral("Сообщение сохранено.")});
    }
    void closeEditor()
    {
        editor.settxtChangeFlag(false);
        editor.close();
        settle();
    }
    // How many times an opening of an area yields to the message loop.
    int yieldsOfOpening(const QString &area)
    {
        int yields = 0;
        frmMain::setYieldHook([&] {
            if (w->AreaOpening())
                ++yields;
            QCoreApplication::processEvents();
        });
        openArea(area);
        frmMain::setYieldHook({});
        return yields;
    }

    QStringList openings;
};

} // namespace

// A click on SU.GENERAL, then Down and F4 typed at once: at whatever moment of
// the opening the keys arrive (before it runs, or at any of its yields), they
// wait for it and go to the message list it gives the focus to. The area list
// stays on SU.GENERAL, Down moves the message list, F4 answers the message
// then shown, and the reply, captioned with SU.GENERAL, is saved there.
TEST_F(AreaKeys, KeysTypedWhileAnAreaOpensReachTheListItFocuses)
{
    make();
    runProgram([this] {
        for (const char *mode : {"ListView", "TreeView"}) {
            Settings::Save(Settings::MailListView, QLatin1String(mode));
            const int yields = yieldsOfOpening(QStringLiteral("SU.GENERAL"));
            ASSERT_GT(yields, 1);
            for (int moment = 0; moment <= yields; ++moment) {
                SCOPED_TRACE(std::string(mode) + ", keys at yield " + std::to_string(moment));
                openArea(QStringLiteral("RU.LINUX"));
                focusAreaList();
                const qint32 general = countOf(QStringLiteral("SU.GENERAL"));
                const qint32 ruLinux = countOf(QStringLiteral("RU.LINUX"));
                qint32 lastRead = 0; // the row the opening highlights
                int seen = 0;
                bool typed = false;
                frmMain::setYieldHook([&] {
                    if (!typed && w->AreaOpening() && ++seen == moment) {
                        typed = true;
                        type(Qt::Key_Down);
                        type(Qt::Key_F4);
                    }
                    QCoreApplication::processEvents();
                    if (w->AreaOpening() && w->MsgRowMapSize() > 0 && highlighted() > 0)
                        lastRead = highlighted();
                });
                openings.clear();
                clickArea(QStringLiteral("SU.GENERAL"));
                if (moment == 0) {
                    typed = true;
                    type(Qt::Key_Down);
                    type(Qt::Key_F4);
                }
                settle();
                frmMain::setYieldHook({});
                ASSERT_TRUE(typed);

                EXPECT_EQ(highlightedArea(), QStringLiteral("SU.GENERAL"));
                EXPECT_EQ(openedArea(), QStringLiteral("SU.GENERAL"));
                EXPECT_EQ(w->focusWidget(), list());
                // The list moved on from the row the opening highlighted, the viewer with it.
                const qint32 answered = shown();
                EXPECT_GT(answered, 0);
                EXPECT_EQ(highlighted(), answered);
                if (lastRead > 0) {
                    EXPECT_NE(answered, lastRead);
                }
                EXPECT_EQ(openings, QStringList{QStringLiteral("%1 1").arg(answered)});
                ASSERT_TRUE(editor.isVisible());
                EXPECT_EQ(editor.txtTo->text(), fromOf(QStringLiteral("SU.GENERAL"), answered));
                EXPECT_EQ(editor.windowTitle(), QStringLiteral("Редактор::[SU.GENERAL]::Ответ к ") + editor.txtTo->text());
                // Last (a save moves the area's last-read mark to the message
                // written): the reply is saved into SU.GENERAL, answering that message.
                if (std::string(mode) != "TreeView" || moment < yields) {
                    closeEditor();
                    continue;
                }
                save();
                EXPECT_EQ(countOf(QStringLiteral("RU.LINUX")), ruLinux);
                ASSERT_EQ(countOf(QStringLiteral("SU.GENERAL")), general + 1);
                auto back = reread(areaFile(QStringLiteral("SU.GENERAL")));
                back->GetHeadesByNum(general + 1);
                EXPECT_EQ(back->ReplayTo(), answered);
                EXPECT_EQ(back->rTo(), fromOf(QStringLiteral("SU.GENERAL"), answered));
            }
        }
        EXPECT_EQ(boxTexts(), QStringList());
    });
}

// A click on another area while one opens (or before the first click's
// opening has run) opens that area once the running opening has ended: the
// highlighted area is the open one, and F4 then answers in it.
TEST_F(AreaKeys, ClickOnAnotherAreaWhileOneOpens)
{
    make();
    runProgram([this] {
        for (const char *mode : {"ListView", "TreeView"}) {
            Settings::Save(Settings::MailListView, QLatin1String(mode));
            const int yields = yieldsOfOpening(QStringLiteral("SU.GENERAL"));
            for (int moment = 0; moment <= yields; ++moment) {
                SCOPED_TRACE(std::string(mode) + ", second click at yield " + std::to_string(moment));
                openArea(QStringLiteral("FIDONET.ENG"));
                focusAreaList();
                int seen = 0;
                bool clicked = false;
                frmMain::setYieldHook([&] {
                    if (!clicked && w->AreaOpening() && ++seen == moment) {
                        clicked = true;
                        clickArea(QStringLiteral("RU.LINUX"));
                    }
                    QCoreApplication::processEvents();
                });
                clickArea(QStringLiteral("SU.GENERAL"));
                if (moment == 0) {
                    clicked = true;
                    clickArea(QStringLiteral("RU.LINUX"));
                }
                settle();
                frmMain::setYieldHook({});
                ASSERT_TRUE(clicked);
                EXPECT_EQ(highlightedArea(), QStringLiteral("RU.LINUX"));
                EXPECT_EQ(openedArea(), QStringLiteral("RU.LINUX"));
                EXPECT_EQ(w->baseObjectIfAny(BaseTypeCode::Jam)->DBName(), areaFile(QStringLiteral("RU.LINUX")));
                EXPECT_GT(shown(), 0);
                EXPECT_EQ(highlighted(), shown());

                openings.clear();
                type(Qt::Key_F4);
                settle();
                EXPECT_EQ(openings, QStringList{QStringLiteral("%1 1").arg(shown())});
                ASSERT_TRUE(editor.isVisible());
                EXPECT_TRUE(editor.windowTitle().startsWith(QStringLiteral("Редактор::[RU.LINUX]::Ответ к ")))
                    << qPrintable(editor.windowTitle());
                closeEditor();
            }
        }
        EXPECT_EQ(boxTexts(), QStringList());
    });
}

// The area list's highlight moved on by a key, without opening that area: a
// reply from the toolbar answers the message on screen in the open area, and
// its caption names that area, where it is saved.
TEST_F(AreaKeys, ReplyAfterTheHighlightMovedOnNamesTheOpenArea)
{
    make();
    runProgram([this] {
        openArea(QStringLiteral("SU.GENERAL"));
        const qint32 answered = shown();
        ASSERT_GT(answered, 0);
        const qint32 general = countOf(QStringLiteral("SU.GENERAL"));
        focusAreaList();
        type(Qt::Key_Down);
        settle();
        const QString next = highlightedArea();
        ASSERT_NE(next, QStringLiteral("SU.GENERAL"));
        ASSERT_EQ(openedArea(), QStringLiteral("SU.GENERAL"));
        const qint32 nextCount = countOf(next);

        frmMain::hooks().ToolBarButtonClick(6);
        settle();
        ASSERT_TRUE(editor.isVisible());
        EXPECT_EQ(openings, QStringList{QStringLiteral("%1 1").arg(answered)});
        EXPECT_EQ(editor.windowTitle(),
                  QStringLiteral("Редактор::[SU.GENERAL]::Ответ к ") + fromOf(QStringLiteral("SU.GENERAL"), answered));
        save();
        EXPECT_EQ(countOf(QStringLiteral("SU.GENERAL")), general + 1);
        EXPECT_EQ(countOf(next), nextCount);
    });
}

namespace {

// The demo point with two areas emptied: the *.MSG netmail folder and SU.GENERAL (JAM).
class EmptyArea : public AreaKeys {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(AreaKeys::SetUp());
        ASSERT_NO_FATAL_FAILURE(emptyNetmailAndSuGeneral());
    }
};

} // namespace

// F2 and Insert typed in the empty list of an empty area (where its opening
// leaves the focus) open the editor for a new message in that area.
TEST_F(EmptyArea, NewMessageKeysInTheEmptyList)
{
    make();
    runProgram([this] {
        for (const char *mode : {"ListView", "TreeView"}) {
            for (const char *area : {"SU.GENERAL", "Netmail"}) {
                for (Qt::Key key : {Qt::Key_F2, Qt::Key_Insert}) {
                    SCOPED_TRACE(std::string(area) + ", " + mode + (key == Qt::Key_F2 ? ", F2" : ", Insert"));
                    Settings::Save(Settings::MailListView, QLatin1String(mode));
                    openArea(QStringLiteral("RU.LINUX")); // a list of the mode built before
                    openArea(QString::fromLatin1(area));
                    QApplication::setActiveWindow(w.get());
                    settle();
                    ASSERT_EQ(list()->model()->rowCount(), 0);
                    ASSERT_EQ(focused(), list());
                    openings.clear();
                    type(key);
                    settle();
                    ASSERT_EQ(openings.size(), 1);
                    EXPECT_TRUE(openings.first().endsWith(QStringLiteral(" 0")));
                    ASSERT_TRUE(editor.isVisible());
                    EXPECT_EQ(editor.EditorMode(), 0);
                    EXPECT_EQ(editor.windowTitle(),
                              QStringLiteral("Редактор::[") + QLatin1String(area) + QStringLiteral("]::Новое Письмо"));
                    EXPECT_EQ(highlightedArea(), QLatin1String(area));
                    closeEditor();
                }
            }
        }
        // Written: the area holds it, and the list shows its row.
        Settings::Save(Settings::MailListView, QStringLiteral("ListView"));
        openArea(QStringLiteral("RU.LINUX"));
        boxes.clear();
        openArea(QStringLiteral("SU.GENERAL"));
        QApplication::setActiveWindow(w.get());
        settle();
        // Its files are not there yet: the opening says so, once.
        const QStringList told = takeBoxTexts();
        ASSERT_EQ(told.size(), 1);
        EXPECT_TRUE(told[0].startsWith(QStringLiteral("Файлы базы области SU.GENERAL не найдены"))) << told[0].toStdString();
        type(Qt::Key_F2);
        settle();
        ASSERT_TRUE(editor.isVisible());
        editor.txtSubj->setText(QStringLiteral("Первое письмо"));
        save();
        EXPECT_EQ(countOf(QStringLiteral("SU.GENERAL")), 1);
        EXPECT_EQ(w->flatModel()->rowCount(), 1);
        EXPECT_EQ(boxTexts(), QStringList());
    });
}

namespace {

// A JAM base whose last-read mark names no message of the area (the opening
// gets position 0: nothing is shown and row 1 is highlighted).
class MarkBeforeTheArea : public jamBase {
public:
    qint32 GetLastReadMsgNum(qint32 msgNumber) override
    {
        return msgNumber == 0 ? 0 : jamBase::GetLastReadMsgNum(msgNumber);
    }
};

class LastReadZero : public AreaKeys {};

} // namespace

// F4 typed in the message list or in the area list of such an area shows the
// highlighted message first, then opens the reply to it.
TEST_F(LastReadZero, F4ShowsTheHighlightedMessageThenAnswersIt)
{
    make();
    w->setBaseObject(BaseTypeCode::Jam, std::make_unique<MarkBeforeTheArea>());
    runProgram([this] {
        bool saved = false;
        for (const char *mode : {"ListView", "TreeView"}) {
            for (const char *where : {"message list", "area list"}) {
                SCOPED_TRACE(std::string(mode) + ", F4 in the " + where);
                Settings::Save(Settings::MailListView, QLatin1String(mode));
                openArea(QStringLiteral("SU.GENERAL"));
                QApplication::setActiveWindow(w.get());
                if (std::string(where) == "area list")
                    w->EchoList->setFocus();
                settle();
                ASSERT_EQ(shown(), 0);
                ASSERT_EQ(highlighted(), 1);
                const qint32 general = countOf(QStringLiteral("SU.GENERAL"));
                openings.clear();
                type(Qt::Key_F4);
                settle();
                EXPECT_EQ(shown(), 1);
                EXPECT_EQ(highlighted(), 1);
                EXPECT_EQ(openings, QStringList{QStringLiteral("1 1")});
                ASSERT_TRUE(editor.isVisible());
                EXPECT_EQ(editor.windowTitle(),
                          QStringLiteral("Редактор::[SU.GENERAL]::Ответ к ") + fromOf(QStringLiteral("SU.GENERAL"), 1));
                if (saved) {
                    closeEditor();
                    continue;
                }
                saved = true;
                save();
                ASSERT_EQ(countOf(QStringLiteral("SU.GENERAL")), general + 1);
                auto back = reread(areaFile(QStringLiteral("SU.GENERAL")));
                back->GetHeadesByNum(general + 1);
                EXPECT_EQ(back->ReplayTo(), 1);
            }
        }
        w->resize(1000, 720);
        settle();
        w->grab().save(testsupport::scratchDir() + QStringLiteral("/area_keys_last_read_zero.png"));
        EXPECT_EQ(boxTexts(), QStringList());
    });
}

// The menu key and Shift+F10 in the area list, while an area opens and after:
// the message context menu belongs to the message lists and does not open
// there, and the area list keeps its highlight.
TEST_F(AreaKeys, MenuKeyInTheAreaListOpensNoMessageMenu)
{
    make();
    runProgram([this] {
        openArea(QStringLiteral("SU.GENERAL"));
        focusAreaList();
        for (Qt::Key key : {Qt::Key_Menu, Qt::Key_F10}) {
            const Qt::KeyboardModifiers mods = key == Qt::Key_F10 ? Qt::ShiftModifier : Qt::NoModifier;
            QWidget *to = focused();
            ASSERT_EQ(to, w->EchoList);
            QCoreApplication::postEvent(to, new QKeyEvent(QEvent::KeyPress, key, mods));
            QCoreApplication::postEvent(to, new QKeyEvent(QEvent::KeyRelease, key, mods));
            settle();
            EXPECT_FALSE(w->MailContext->isVisible());
            w->MailContext->hide();
            EXPECT_EQ(highlightedArea(), QStringLiteral("SU.GENERAL"));
        }
    });
}
