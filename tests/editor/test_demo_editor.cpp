// The editor on the demo point, opened by the main window's commands as a user
// would: a new message and a reply in a JAM area, read back through the base
// classes, with the new rows in the main window's list.
#include "AppWiring.h"
#include "ComObject.h"
#include "DemoPoint.h"
#include "EditorSeams.h"
#include "ListRoles.h"
#include "MainWindowHost.h"
#include "MessageBase.h"
#include "ScriptedUi.h"
#include "SettingsKeys.h"
#include "TestSupport.h"
#include "Ui.h"
#include "clsEchoNames.h"
#include "frmMailEditor.h"
#include "frmMain.h"
#include "frmStart.h"
#include "modCommon.h"
#include "modMain.h"

#include <QCoreApplication>
#include <QLineEdit>
#include <QTextEdit>
#include <QTreeView>
#include <gtest/gtest.h>

namespace {

class DemoEditor : public ::testing::Test {
protected:
    void SetUp() override
    {
        out = testsupport::scratchDir() + QStringLiteral("/editor-demo");
        ASSERT_TRUE(DemoPoint::writeSettings(out));
        QString error;
        ASSERT_GT(DemoPoint::build(QStringLiteral(VLR_DEMO_SOURCE), out, &error), 0) << error.toStdString();
        Settings::Save(Settings::MailListView, QStringLiteral("ListView"));
        Settings::Save(Settings::Semaphore, out + QStringLiteral("/toss.now"));
        frmMailEditor::sweepLights() = false;
        frmMailEditor::programDir() = out;
        frmMain::hooks().Main = [](frmMain *) {
            auto reader = std::make_shared<clsEchoNames>();
            reader->setConfigFile(Settings::Get(Settings::cfgMsgBase));
            reader->ParseConfig();
            modCommon::EchoReader = reader;
        };
        w = std::make_unique<frmMain>();
        host = std::make_unique<MainWindowHost>(w.get());
        EditorWiring::Install(*w, editor, *host);
        ASSERT_TRUE(w->Form_Load());
        if (frmStart *s = frmStart::openForm())
            s->UnloadMe();
    }
    void TearDown() override
    {
        editor.settxtChangeFlag(false);
        editor.close();
        if (w)
            w->close();
        w.reset();
        frmStart::resetForTesting();
        frmMain::resetForTesting();
        modCommon::EchoReader.reset();
        frmMain::hooks() = {};
        QCoreApplication::processEvents();
    }
    void openArea(const QString &name)
    {
        for (int r = 0; r < w->EchoList->areaModel()->size(); ++r)
            if (w->EchoList->areaModel()->row(r).Text == name)
                w->EchoList->selectRow(r);
        w->EchoList_MouseUp(1);
    }
    std::unique_ptr<MessageBase> reread(const QString &path)
    {
        auto b = MessageBase::createForPath(path);
        b->setDBName(path);
        b->OpenDB();
        return b;
    }

    ui::ScriptedUi boxes;
    QString out;
    frmMailEditor editor;
    std::unique_ptr<frmMain> w;
    std::unique_ptr<MainWindowHost> host;
};

TEST_F(DemoEditor, NewMessageAndReplyInAJamArea)
{
    openArea(QStringLiteral("RU.LINUX"));
    MessageBase *base = w->baseObject(BaseTypeCode::Jam);
    ASSERT_NE(base, nullptr);
    const QString path = base->DBName();
    const qint32 before = base->MessageCount();
    ASSERT_GT(before, 1);
    const int rowsBefore = w->flatModel()->rowCount();
    const QString countBefore = host->AreaSubItem(1);

    // F4 on the first message: a quoted reply.
    w->setCurrentMsgNum(1);
    w->ShowMail(1, 0, BaseTypeCode::Jam);
    frmMain::hooks().ViewMail(base, 1, 1);
    ASSERT_TRUE(editor.isVisible());
    editor.resize(760, 560);
    QCoreApplication::processEvents();
    editor.grab().save(QStringLiteral("/tmp/editor_demo_reply.png"));
    base->GetHeadesByNum(1);
    const QString original = base->From();
    EXPECT_EQ(editor.txtTo->text(), original);
    EXPECT_TRUE(editor.windowTitle().startsWith(QStringLiteral("Редактор::[RU.LINUX]::Ответ к ")));
    editor.WriteMessage();
    EXPECT_FALSE(editor.isVisible());

    auto back = reread(path);
    ASSERT_EQ(back->MessageCount(), before + 1);
    back->GetHeadesByNum(before + 1);
    EXPECT_EQ(back->rTo(), original);
    EXPECT_EQ(back->ReplayTo(), 1);
    EXPECT_EQ(back->MessageFlags(), 0x1000001);
    back->GetMessageByNum(before + 1);
    const QString kludges = back->GetMessageKlugeByNum(before + 1);
    EXPECT_TRUE(kludges.contains(QStringLiteral("REPLY: "))) << kludges.toStdString();
    EXPECT_TRUE(back->Message().contains(QStringLiteral(" * Origin: ")));
    EXPECT_EQ(w->flatModel()->rowCount(), rowsBefore + 1);
    EXPECT_EQ(host->AreaSubItem(1), QString::number(countBefore.toInt() + 1));
    const QModelIndex last = w->flatModel()->index(w->flatModel()->rowCount() - 1, 0);
    EXPECT_EQ(last.data(ListRoles::Tag).toString(), QStringLiteral("r%1r").arg(before + 1));

    // F2: a new message.
    frmMain::hooks().ViewMail(base, w->CurrentMsgNum(), 0);
    ASSERT_TRUE(editor.isVisible());
    editor.resize(760, 560);
    QCoreApplication::processEvents();
    editor.grab().save(QStringLiteral("/tmp/editor_demo_new.png"));
    editor.txtSubj->setText(QStringLiteral("Новое письмо"));
    editor.rtfMessage->moveCursor(QTextCursor::Start);
    editor.rtfMessage->insertPlainText(QStringLiteral("Привет всем!\n"));
    editor.WriteMessage();
    back = reread(path);
    ASSERT_EQ(back->MessageCount(), before + 2);
    back->GetHeadesByNum(before + 2);
    EXPECT_EQ(back->rTo(), QStringLiteral("All"));
    EXPECT_EQ(back->Subj(), QStringLiteral("Новое письмо"));
    EXPECT_EQ(back->ReplayTo(), 0);
    EXPECT_EQ(w->flatModel()->rowCount(), rowsBefore + 2);
}

// The main window opens another JAM area while the reply is being written:
// the reply still goes where it was opened for, and the other area's list and
// count stay as they are.
TEST_F(DemoEditor, AreaOpenedMeanwhileDoesNotRedirectTheReply)
{
    openArea(QStringLiteral("RU.LINUX"));
    MessageBase *base = w->baseObject(BaseTypeCode::Jam);
    const QString linux = base->DBName();
    const qint32 linuxCount = base->MessageCount();
    w->setCurrentMsgNum(1);
    w->ShowMail(1, 0, BaseTypeCode::Jam);
    frmMain::hooks().ViewMail(base, 1, 1);
    ASSERT_TRUE(editor.isVisible());

    openArea(QStringLiteral("SU.GENERAL"));
    ASSERT_EQ(w->baseObject(BaseTypeCode::Jam), base); // one object per type, now on another area
    const QString general = base->DBName();
    ASSERT_NE(general, linux);
    const qint32 generalCount = base->MessageCount();
    const int rows = w->flatModel()->rowCount();
    const QString shownCount = host->AreaSubItem(1);

    editor.WriteMessage();
    EXPECT_FALSE(editor.isVisible());
    EXPECT_EQ(reread(linux)->MessageCount(), linuxCount + 1);
    EXPECT_EQ(reread(general)->MessageCount(), generalCount);
    EXPECT_EQ(w->flatModel()->rowCount(), rows);
    EXPECT_EQ(host->AreaSubItem(1), shownCount);
}

} // namespace
