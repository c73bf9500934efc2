// Counts and rows follow the base: on the demo point, each save, delete, copy
// and move changes the row of the area it touched, whatever row the area list
// has selected, and a message saved into the open area shows in its list.
#include "BaseLock.h"
#include "DemoProgram.h"
#include "ListRoles.h"
#include "Registry.h"
#include "TemplateContext.h"

#include <QGroupBox>
#include <QLabel>
#include <QStatusBar>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QListView>
#include <QTest>
#include <QTreeView>

#include <fcntl.h>
#include <unistd.h>

namespace {

class DemoCounts : public DemoProgram {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(buildPoint());
        Settings::Save(Settings::Semaphore, QString());
        // A first start: no stored counts, so the fill marks no area bold.
        Registry::DeleteRegKey(Registry::HKEY_CURRENT_USER, modCommon::kSettingsRoot + QStringLiteral("LastRead\\Echos"));
    }
    // The program starts; the list mode is read at the first opening.
    void start()
    {
        ASSERT_NO_FATAL_FAILURE(DemoProgram::start());
        for (int r = 0; r < w->EchoList->areaModel()->size(); ++r)
            ASSERT_FALSE(w->EchoList->areaModel()->row(r).Bold) << w->EchoList->areaModel()->row(r).Text.toStdString();
    }
    const AreaListRow &area(const QString &name) const { return w->EchoList->areaModel()->row(rowOf(name)); }
    int count(const QString &name) const { return area(name).SubItems[1].toInt(); }
    QString caption() const { return w->MailHead->title(); }
};

// Reply in RU.LINUX, move the selection to SU.GENERAL, save: RU.LINUX counts
// the reply, SU.GENERAL stays as it was.
TEST_F(DemoCounts, SaveCountsTheAreaWrittenToNotTheSelectedRow)
{
    start();
    openArea(QStringLiteral("RU.LINUX"));
    const int linux = count(QStringLiteral("RU.LINUX")), general = count(QStringLiteral("SU.GENERAL"));
    const int rows = w->flatModel()->rowCount();
    ASSERT_FALSE(area(QStringLiteral("RU.LINUX")).Bold);
    frmMain::hooks().ViewMail(w->baseObject(BaseTypeCode::Jam), 1, EditorModes::Reply);
    ASSERT_TRUE(editor.isVisible());
    select(QStringLiteral("SU.GENERAL"));
    editor.WriteMessage();
    ASSERT_FALSE(editor.isVisible());

    EXPECT_EQ(count(QStringLiteral("RU.LINUX")), linux + 1);
    EXPECT_TRUE(area(QStringLiteral("RU.LINUX")).Bold);
    EXPECT_EQ(count(QStringLiteral("SU.GENERAL")), general);
    EXPECT_FALSE(area(QStringLiteral("SU.GENERAL")).Bold);
    // RU.LINUX is still the open area: its list shows the reply.
    EXPECT_EQ(w->flatModel()->rowCount(), rows + 1);
}

// A forward goes into the areas chosen in the area-select window: each one
// counts it, and the open area among them lists it too.
TEST_F(DemoCounts, ForwardCountsEveryChosenArea)
{
    start();
    openArea(QStringLiteral("RU.LINUX"));
    const int linux = count(QStringLiteral("RU.LINUX")), general = count(QStringLiteral("SU.GENERAL")),
              eng = count(QStringLiteral("FIDONET.ENG"));
    const int rows = w->flatModel()->rowCount();
    const qint32 listed = w->baseObject(BaseTypeCode::Jam)->MessageCount();
    frmMain::hooks().ViewMail(w->baseObject(BaseTypeCode::Jam), 2, EditorModes::Forward);
    ASSERT_TRUE(editor.isVisible());
    chooseOnNextSelect({QStringLiteral("SU.GENERAL"), QStringLiteral("RU.LINUX")});
    editor.WriteMessage();
    ASSERT_FALSE(editor.isVisible());

    EXPECT_EQ(count(QStringLiteral("SU.GENERAL")), general + 1);
    EXPECT_TRUE(area(QStringLiteral("SU.GENERAL")).Bold);
    EXPECT_EQ(count(QStringLiteral("RU.LINUX")), linux + 1);
    EXPECT_EQ(count(QStringLiteral("FIDONET.ENG")), eng);
    EXPECT_FALSE(area(QStringLiteral("FIDONET.ENG")).Bold);
    ASSERT_EQ(w->flatModel()->rowCount(), rows + 1);
    EXPECT_EQ(w->flatModel()->tagAt(rows), QStringLiteral("r%1r").arg(listed + 1));
    EXPECT_EQ(reread(areaFile(QStringLiteral("SU.GENERAL")))->MessageCount(), general + 1);
}

// A message to several areas (the editor opened for "All" and "EchoMail"):
// each chosen area counts it, and the open one lists it.
TEST_F(DemoCounts, MultiAreaMailCountsEveryChosenArea)
{
    start();
    openArea(QStringLiteral("RU.LINUX"));
    const int linux = count(QStringLiteral("RU.LINUX")), general = count(QStringLiteral("SU.GENERAL"));
    const int rows = w->flatModel()->rowCount();
    select(QStringLiteral("N5020.LOCAL"));
    const int local = count(QStringLiteral("N5020.LOCAL"));
    chooseOnNextSelect({QStringLiteral("SU.GENERAL"), QStringLiteral("RU.LINUX")});
    // Once the editor shows, the user writes a subject and saves.
    QTimer save;
    QObject::connect(&save, &QTimer::timeout, [&] {
        if (!editor.isVisible())
            return;
        save.stop();
        editor.txtSubj->setText(QStringLiteral("Всем"));
        editor.WriteMessage();
    });
    save.start(0);
    QStringList request{QStringLiteral("All"), QString(), QStringLiteral("EchoMail")};
    editor.ShowFromPerslist(request);
    EXPECT_FALSE(editor.isVisible());
    ASSERT_FALSE(boxes.boxes().isEmpty());
    EXPECT_EQ(boxes.boxes().last().prompt, QStringLiteral("Mail Sended."));

    EXPECT_EQ(count(QStringLiteral("SU.GENERAL")), general + 1);
    EXPECT_TRUE(area(QStringLiteral("SU.GENERAL")).Bold);
    EXPECT_EQ(count(QStringLiteral("RU.LINUX")), linux + 1);
    EXPECT_EQ(w->flatModel()->rowCount(), rows + 1);
    EXPECT_EQ(count(QStringLiteral("N5020.LOCAL")), local);
    EXPECT_FALSE(area(QStringLiteral("N5020.LOCAL")).Bold);
}

// A reply saved into the open area shows in the threaded list under the
// message it answers, and the caption counts it.
TEST_F(DemoCounts, ReplyAppearsUnderItsParentInTheTree)
{
    Settings::Save(Settings::MailListView, QStringLiteral("TreeView"));
    start();
    openArea(QStringLiteral("RU.LINUX"));
    ASSERT_EQ(w->ListViewMode(), QStringLiteral("TreeView"));
    MessageBase *jam = w->baseObject(BaseTypeCode::Jam);
    const qint32 before = jam->MessageCount();
    const qint32 parentNode = w->MsgRowMap(1);
    ASSERT_GT(parentNode, 0);
    const QModelIndex parent = w->treeModel()->indexOfNode(parentNode);
    const int children = w->treeModel()->rowCount(parent);
    const int topLevel = w->treeModel()->rowCount();
    w->setCurrentMsgNum(1);
    w->ShowMail(1, 0, BaseTypeCode::Jam);
    ASSERT_TRUE(caption().contains(QStringLiteral(" из %1 ]").arg(before))) << caption().toStdString();

    frmMain::hooks().ViewMail(jam, 1, EditorModes::Reply);
    ASSERT_TRUE(editor.isVisible());
    editor.WriteMessage();
    ASSERT_FALSE(editor.isVisible());

    ASSERT_EQ(jam->MessageCount(), before + 1);
    const qint32 node = w->MsgRowMap(before + 1);
    ASSERT_GT(node, 0);
    const QModelIndex reply = w->treeModel()->indexOfNode(node);
    EXPECT_EQ(reply.parent(), parent);
    EXPECT_EQ(w->treeModel()->rowCount(parent), children + 1);
    EXPECT_EQ(reply.row(), children); // the last reply
    EXPECT_EQ(reply.data(ListRoles::Tag).toString(), QStringLiteral("c%1c").arg(before + 1));
    EXPECT_EQ(w->treeModel()->rowCount(), topLevel);
    EXPECT_TRUE(caption().contains(QStringLiteral(" из %1 ]").arg(before + 1))) << caption().toStdString();
    // The new row reads its own header.
    EXPECT_TRUE(reply.data(Qt::DisplayRole).toString().startsWith(QString::number(before + 1) + QStringLiteral(": ")));
    w->resize(1000, 700);
    w->show();
    w->MailList->expand(parent);
    QCoreApplication::processEvents();
    w->grab().save(testsupport::scratchDir() + QStringLiteral("/counts_tree_reply.png"));

    // A new message (no parent) goes to the top level.
    frmMain::hooks().ViewMail(jam, 1, EditorModes::NewMessage);
    editor.txtSubj->setText(QStringLiteral("Новая тема"));
    editor.WriteMessage();
    ASSERT_FALSE(editor.isVisible());
    EXPECT_EQ(w->treeModel()->rowCount(), topLevel + 1);
    EXPECT_FALSE(w->treeModel()->indexOfNode(w->MsgRowMap(before + 2)).parent().isValid());
}

// Copy and move through the context menu and the area-select window: every
// area written counts the message, the open one lists it, and a move lowers
// the source's count and marks its row.
TEST_F(DemoCounts, CopyAndMoveChangeEveryAreaTheyTouched)
{
    start();
    openArea(QStringLiteral("RU.LINUX"));
    const int linux = count(QStringLiteral("RU.LINUX")), general = count(QStringLiteral("SU.GENERAL")),
              eng = count(QStringLiteral("FIDONET.ENG"));
    const int rows = w->flatModel()->rowCount();
    // The selection has moved to another area without opening it.
    select(QStringLiteral("FIDO7.HUMOR"));
    const int humor = count(QStringLiteral("FIDO7.HUMOR"));

    // Copy message 2 into SU.GENERAL and into the open area itself.
    w->SelectRowOfPosition(2, QStringLiteral("ListView"));
    chooseOnNextSelect({QStringLiteral("SU.GENERAL"), QStringLiteral("RU.LINUX")});
    boxes.clear();
    command("mcCopyMail");
    ASSERT_FALSE(boxes.boxes().isEmpty());
    EXPECT_EQ(boxes.boxes().last().prompt, QStringLiteral("Копирование успешно выполнено!"));
    EXPECT_EQ(count(QStringLiteral("SU.GENERAL")), general + 1);
    EXPECT_TRUE(area(QStringLiteral("SU.GENERAL")).Bold);
    EXPECT_EQ(count(QStringLiteral("RU.LINUX")), linux + 1);
    EXPECT_EQ(w->flatModel()->rowCount(), rows + 1);
    EXPECT_EQ(count(QStringLiteral("FIDO7.HUMOR")), humor);
    EXPECT_FALSE(area(QStringLiteral("FIDO7.HUMOR")).Bold);

    // Move message 3 into FIDONET.ENG: it counts there, and RU.LINUX loses it.
    w->SelectRowOfPosition(3, QStringLiteral("ListView"));
    const int row3 = w->MsgRowMap(3) - 1;
    chooseOnNextSelect({QStringLiteral("FIDONET.ENG")});
    boxes.clear();
    command("mcMoveMail");
    ASSERT_FALSE(boxes.boxes().isEmpty());
    EXPECT_EQ(boxes.boxes().last().prompt, QStringLiteral("Перемещение успешно выполнено!"));
    EXPECT_EQ(count(QStringLiteral("FIDONET.ENG")), eng + 1);
    EXPECT_EQ(count(QStringLiteral("RU.LINUX")), linux);
    EXPECT_EQ(w->flatModel()->iconAt(row3), 4);
    EXPECT_EQ(count(QStringLiteral("FIDO7.HUMOR")), humor);
    EXPECT_EQ(reread(areaFile(QStringLiteral("FIDONET.ENG")))->MessageCount(), eng + 1);
}

// "Удалить" on a JAM row lowers the area's count once: deleting the row again,
// or a delete the base refuses, leaves it.
// The status line counts the areas and messages the list shows, and the demo
// generator's count of the point is the window's: with the netmail folder of
// the demo's settings, and with none set.
TEST_F(DemoCounts, TheStatusLineCountsWhatTheListShows)
{
    const struct { const char *what; bool netmailFolder; } cases[] = {
        {"the demo's settings", true},
        {"no netmail folder set", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        if (!c.netmailFolder)
            modCommon::SaveSettingValue(QStringLiteral("Options"), Settings::NetmailDir.keyAt(0), QString());
        ASSERT_NO_FATAL_FAILURE(start());
        const AreaListModel *list = w->EchoList->areaModel();
        int shown = 0;
        for (int r = 0; r < list->size(); ++r)
            shown += list->row(r).SubItems[1].toInt();
        const QString status = w->StatusBar->findChild<QLabel *>(QStringLiteral("StatusBarPanel1"))->text();
        EXPECT_EQ(status, QStringLiteral("Новых 0, всего %1 писем в %2 эхах").arg(shown).arg(list->size()));
        // What the generator says of the point.
        int generated = 0, areas = 0;
        for (const DemoPoint::Area &a : DemoPoint::readAreas(QStringLiteral(VLR_DEMO_SOURCE)))
            if (DemoPoint::listedOnThePoint(a) && (c.netmailFolder || a.kind != QLatin1String("msg"))) {
                generated += int(a.messages.size());
                ++areas;
            }
        EXPECT_EQ(list->size(), areas);
        EXPECT_EQ(shown, generated);
    }
}

// A JAM area whose base header counts no message while its index holds them
// all (as some tossers leave it): Delete on a row in the middle marks that row,
// and the highlight, the viewer, the caption and the area's count all go on to
// the next message, as in any JAM area.
TEST_F(DemoCounts, JamDeleteUnderAHeaderCountingNone)
{
    const QString jhr = out + QStringLiteral("/echo/ru.linux.jhr");
    QByteArray bytes = testsupport::readFile(jhr);
    ASSERT_GT(bytes.size(), 16);
    bytes.replace(12, 4, QByteArray(4, '\0')); // ActiveMsgs
    ASSERT_TRUE(testsupport::writeFile(jhr, bytes));
    start();
    openArea(QStringLiteral("RU.LINUX"));
    const qint32 total = w->flatModel()->rowCount();
    ASSERT_GT(total, 30);
    EXPECT_EQ(count(QStringLiteral("RU.LINUX")), 0) << "the header's count, until the base is written";
    clickRow(21);
    ASSERT_TRUE(caption().contains(QStringLiteral("[ 21 из %1 ]").arg(total))) << caption().toStdString();
    const int row21 = w->MsgRowMap(21) - 1;

    w->show();
    QApplication::setActiveWindow(w.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
    w->MailList2->setFocus();
    boxes.clear();
    QTest::keyClick(w->MailList2, Qt::Key_Delete); // a JAM message is marked, unasked
    EXPECT_EQ(boxTexts(), QStringList());

    // The list keeps its rows, the deleted one marked; the next message is highlighted and shown.
    EXPECT_EQ(w->flatModel()->rowCount(), total);
    EXPECT_EQ(w->flatModel()->iconAt(row21), 4);
    EXPECT_EQ(w->CurrentMsgNum(), 22);
    const QModelIndexList sel = w->MailList2->selectionModel()->selectedRows();
    ASSERT_EQ(sel.size(), 1);
    EXPECT_EQ(sel.first().row(), w->MsgRowMap(22) - 1);
    EXPECT_TRUE(caption().contains(QStringLiteral("[ 22 из %1 ]").arg(total))) << caption().toStdString();
    auto base = reread(jhr);
    base->GetMessageByNum(22);
    const QString first = base->Message().section(QLatin1Char('\r'), 0, 0).trimmed();
    ASSERT_FALSE(first.isEmpty());
    EXPECT_TRUE(w->MailViewer->toPlainText().contains(first)) << w->MailViewer->toPlainText().left(200).toStdString();
    // The area counts the messages it still holds.
    EXPECT_EQ(count(QStringLiteral("RU.LINUX")), total - 1);
}

TEST_F(DemoCounts, JamDeleteLowersTheCountOnlyWhenTheBaseDeleted)
{
    start();
    openArea(QStringLiteral("RU.LINUX"));
    const int linux = count(QStringLiteral("RU.LINUX"));
    const QString path = areaFile(QStringLiteral("RU.LINUX"));
    // The selection moved to another area: the delete still counts in RU.LINUX.
    select(QStringLiteral("SU.GENERAL"));
    const int general = count(QStringLiteral("SU.GENERAL"));
    w->SelectRowOfPosition(2, QStringLiteral("ListView"));
    const int row2 = w->MsgRowMap(2) - 1;

    boxes.msgBoxAnswers = {ui::vbYes};
    command("mcDeleteMail");
    EXPECT_EQ(count(QStringLiteral("RU.LINUX")), linux - 1);
    EXPECT_EQ(count(QStringLiteral("SU.GENERAL")), general);
    EXPECT_EQ(w->flatModel()->iconAt(row2), 4);

    // The same row once more: the base has it deleted already.
    w->SelectRowOfPosition(2, QStringLiteral("ListView"));
    boxes.msgBoxAnswers = {ui::vbYes};
    command("mcDeleteMail");
    EXPECT_EQ(count(QStringLiteral("RU.LINUX")), linux - 1);

    // Another program holds the base's write lock: the base refuses and says so.
    w->SelectRowOfPosition(3, QStringLiteral("ListView"));
    const int row3 = w->MsgRowMap(3) - 1;
    const int icon3 = w->flatModel()->iconAt(row3);
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR);
    ASSERT_GE(fd, 0);
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0;
    lock.l_len = 1;
    ASSERT_EQ(::fcntl(fd, F_OFD_SETLK, &lock), 0);
    BaseLock::setRetry(1, std::chrono::milliseconds(0));
    boxes.clear();
    boxes.msgBoxAnswers = {ui::vbYes};
    command("mcDeleteMail");
    ::close(fd);
    EXPECT_GE(boxes.boxes().size(), 2); // the question and the base's error
    EXPECT_EQ(count(QStringLiteral("RU.LINUX")), linux - 1);
    EXPECT_EQ(w->flatModel()->iconAt(row3), icon3);
    BaseLock::setRetry(50, std::chrono::milliseconds(100));
}

} // namespace
