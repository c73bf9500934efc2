// Netmail on the demo point through the program's wiring and the real
// area-select window: NETMAIL chosen there as the target of a forward or of a
// reply in another area, and the addresses of *.MSG messages as the editor and
// a copy take them. What the *.MSG writer stores is read back byte by byte.
#include "AppWiring.h"
#include "ComObject.h"
#include "DemoPoint.h"
#include "EditorSave.h"
#include "MainWindowHost.h"
#include "MessageBase.h"
#include "ScriptedUi.h"
#include "SettingsKeys.h"
#include "TestSupport.h"
#include "Ui.h"
#include "ViewerCommands.h"
#include "clsEchoNames.h"
#include "frmEchoSelect.h"
#include "frmMailEditor.h"
#include "frmMain.h"
#include "frmStart.h"
#include "modCommon.h"
#include "modMain.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QtEndian>
#include <gtest/gtest.h>

namespace {

// The program's own area choice (the area-select window), taken before any test replaces it.
const std::function<QStringList(frmMailEditor *, bool)> kAreaSelectWindow = frmMailEditor::chooseAreas();
const std::function<void(frmMailEditor *)> kModalEditor = frmMailEditor::runModal();

class NetmailChosen : public ::testing::Test {
protected:
    void SetUp() override
    {
        out = testsupport::scratchDir() + QStringLiteral("/netmail-chosen");
        QDir(out).removeRecursively();
        ASSERT_TRUE(DemoPoint::writeSettings(out));
        QString error;
        ASSERT_GT(DemoPoint::build(QStringLiteral(VLR_DEMO_SOURCE), out, &error), 0) << error.toStdString();
        Settings::Save(Settings::MailListView, QStringLiteral("ListView"));
        Settings::Save(Settings::Semaphore, out + QStringLiteral("/toss.now"));
        frmMailEditor::sweepLights() = false;
        frmMailEditor::programDir() = out;
        frmMailEditor::chooseAreas() = kAreaSelectWindow;
        frmMailEditor::runModal() = kModalEditor;
        // The windows as main() builds and wires them; the start-up reads the demo's configuration.
        w = std::make_unique<frmMain>();
        host = std::make_unique<MainWindowHost>(w.get());
        AppWiring::Install(*w, editor, *host);
        frmMain::hooks().Main = [](frmMain *) {
            auto reader = std::make_shared<clsEchoNames>();
            reader->setConfigFile(Settings::Get(Settings::cfgMsgBase));
            reader->ParseConfig();
            modCommon::EchoReader = reader;
        };
        ASSERT_TRUE(w->Form_Load());
        if (frmStart *s = frmStart::openForm())
            s->UnloadMe();
        netFolder = Settings::NetmailFolder();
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
        ViewerCommands::AreaChooser = {};
        QCoreApplication::processEvents();
    }
    void open(const QString &name)
    {
        for (int r = 0; r < w->EchoList->areaModel()->size(); ++r)
            if (w->EchoList->areaModel()->row(r).Text == name)
                w->EchoList->selectRow(r);
        w->EchoList_MouseUp(1);
    }
    void click(qint32 position)
    {
        w->SelectRowOfPosition(position, QStringLiteral("ListView"));
        w->MailList2_Click();
        ASSERT_EQ(w->CurrentMsgNum(), position);
    }
    void trigger(const char *name) { w->action(QLatin1String(name))->trigger(); }
    // While the next area-select window is open: note its lines, tick these, OK.
    void chooseOnNextSelect(const QStringList &names)
    {
        QTimer::singleShot(0, [this, names] {
            auto *dlg = qobject_cast<frmEchoSelect *>(QApplication::activeModalWidget());
            ASSERT_NE(dlg, nullptr);
            listed.clear();
            for (int r = 0; r < dlg->model()->rowCount(); ++r) {
                const QModelIndex i = dlg->model()->index(r);
                listed << i.data().toString();
                dlg->model()->setData(i, names.contains(i.data().toString()) ? Qt::Checked : Qt::Unchecked,
                                      Qt::CheckStateRole);
            }
            dlg->grab().save(QStringLiteral("/tmp/area_select_netmail.png"));
            dlg->cmdOk->click();
        });
    }
    QStringList prompts()
    {
        QStringList t;
        for (const ui::ShownBox &b : boxes.boxes())
            t << b.prompt;
        boxes.clear();
        return t;
    }
    std::unique_ptr<MessageBase> netmail() const
    {
        auto b = MessageBase::create(BaseTypeCode::Msg);
        b->setDBName(netFolder);
        b->OpenDB();
        return b;
    }
    QByteArray fileOf(qint32 position) const
    {
        return testsupport::readFile(netFolder + QLatin1Char('/') + netmail()->MessageKeyByNum(position));
    }
    static QByteArray kludge(const QByteArray &bytes, const QByteArray &name)
    {
        const qsizetype at = bytes.indexOf("\x01" + name);
        if (at < 0)
            return QByteArray();
        const qsizetype from = at + 1 + name.size();
        return bytes.mid(from, bytes.indexOf('\r', from) - from);
    }
    static qint16 word(const QByteArray &bytes, int offset) { return qFromLittleEndian<qint16>(bytes.constData() + offset); }

    ui::ScriptedUi boxes;
    QString out, netFolder;
    QStringList listed;
    frmMailEditor editor;
    std::unique_ptr<frmMain> w;
    std::unique_ptr<MainWindowHost> host;
};

// A forward from an echo area: the area-select window offers NETMAIL after the
// echo areas; the draft stays open until the addressee's address is given.
TEST_F(NetmailChosen, ForwardIntoNetmailChosenInTheAreaSelectWindow)
{
    open(QStringLiteral("RU.LINUX"));
    click(2);
    const qint32 before = netmail()->MessageCount();
    trigger("mnuForwardMessage");
    ASSERT_TRUE(editor.isVisible());
    editor.txtTo->setText(QStringLiteral("Павел Козлов"));

    chooseOnNextSelect({QStringLiteral("NETMAIL")});
    editor.ToolBar_ButtonClick(1);
    ASSERT_FALSE(listed.isEmpty());
    EXPECT_EQ(listed.last(), QStringLiteral("NETMAIL"));
    EXPECT_EQ(listed.count(QStringLiteral("NETMAIL")), 1);
    EXPECT_TRUE(listed.contains(QStringLiteral("SU.GENERAL")));
    EXPECT_TRUE(editor.isVisible());
    EXPECT_TRUE(editor.cboToAddress->isVisibleTo(&editor));
    EXPECT_EQ(prompts(), QStringList{EditorSave::NetmailAddressText(QString())});
    EXPECT_EQ(netmail()->MessageCount(), before);

    editor.cboToAddress->setEditText(QStringLiteral("2:5020/1234"));
    chooseOnNextSelect({QStringLiteral("NETMAIL")});
    editor.ToolBar_ButtonClick(1);
    EXPECT_FALSE(editor.isVisible());
    EXPECT_EQ(prompts(), QStringList{QStringLiteral("Сообщение сохранено.")});
    ASSERT_EQ(netmail()->MessageCount(), before + 1);
    const QByteArray bytes = fileOf(before + 1);
    EXPECT_EQ(word(bytes, 174), 5020); // DestNet
    EXPECT_EQ(word(bytes, 166), 1234); // DestNode
    EXPECT_EQ(kludge(bytes, "INTL "), QByteArray("2:5020/1234 2:5020/1234"));
    EXPECT_EQ(kludge(bytes, "CHRS: "), QByteArray("CP866 2"));
    EXPECT_EQ(bytes.indexOf("\x01REPLY:"), -1); // a forward answers nothing
    EXPECT_TRUE(bytes.endsWith(QByteArray("\r\0", 2))) << bytes.right(40).toStdString();
}

// A reply in another area from the netmail area into NETMAIL names the
// message it answers: REPLY carries that message's MSGID.
TEST_F(NetmailChosen, ReplyInAnotherAreaIntoNetmailCarriesReply)
{
    open(QStringLiteral("Netmail"));
    click(1);
    const QByteArray msgid = kludge(fileOf(1), "MSGID: ");
    ASSERT_FALSE(msgid.isEmpty());
    const qint32 before = netmail()->MessageCount();
    trigger("mnuReplyAnotherEcho");
    ASSERT_TRUE(editor.isVisible());
    ASSERT_TRUE(EditorSave::IsNetmailAddress(editor.cboToAddress->currentText()))
        << editor.cboToAddress->currentText().toStdString();
    chooseOnNextSelect({QStringLiteral("NETMAIL")});
    editor.ToolBar_ButtonClick(1);
    EXPECT_FALSE(editor.isVisible());
    ASSERT_EQ(netmail()->MessageCount(), before + 1);
    const QByteArray bytes = fileOf(before + 1);
    EXPECT_EQ(kludge(bytes, "REPLY: "), msgid);
    EXPECT_TRUE(bytes.endsWith(QByteArray("\r\0", 2))) << bytes.right(40).toStdString();
}

// A netmail message without REPLY (the demo's first, written as new) names its
// addressee's zone in INTL: the view, a change and a copy take the whole address;
// the copy's text leaves the control lines of the *.MSG file behind.
TEST_F(NetmailChosen, AddresseeOfANewNetmailMessageKeepsItsZone)
{
    open(QStringLiteral("Netmail"));
    click(1);
    ASSERT_EQ(kludge(fileOf(1), "REPLY: "), QByteArray());
    trigger("mcOpenMail");
    ASSERT_TRUE(editor.isVisible());
    EXPECT_EQ(editor.cboToAddress->currentText(), QStringLiteral("2:5020/1234.56"));
    editor.close();

    // The user's own message, changed and saved again.
    open(QStringLiteral("Netmail"));
    const qint32 count = netmail()->MessageCount();
    qint32 own = 0;
    for (qint32 n = 1; n <= count && own == 0; ++n)
        if (kludge(fileOf(n), "REPLY: ").isEmpty() && kludge(fileOf(n), "FMPT ") == "56")
            own = n;
    ASSERT_GT(own, 0);
    click(own);
    trigger("mcChange");
    ASSERT_TRUE(editor.isVisible());
    EXPECT_TRUE(EditorSave::IsNetmailAddress(editor.cboToAddress->currentText()))
        << editor.cboToAddress->currentText().toStdString();
    editor.ToolBar_ButtonClick(1);
    EXPECT_FALSE(editor.isVisible());
    EXPECT_EQ(prompts(), QStringList{QStringLiteral("Сообщение сохранено.")});
    EXPECT_EQ(netmail()->MessageCount(), count + 1);

    // Copied into an echo area, the addressee's address keeps its zone.
    open(QStringLiteral("Netmail"));
    w->SelectRowOfPosition(1, QStringLiteral("ListView"));
    chooseOnNextSelect({QStringLiteral("SU.GENERAL")});
    trigger("mcCopyMail");
    EXPECT_EQ(prompts(), QStringList{QStringLiteral("Копирование успешно выполнено!")});
    const QString general = com::Call(modCommon::EchoReader, QStringLiteral("GetEchoFileByName"), {QStringLiteral("SU.GENERAL")}).toString();
    auto jam = MessageBase::createForPath(general);
    jam->setDBName(general);
    jam->OpenDB();
    jam->GetHeadesByNumAll(jam->MessageCount());
    EXPECT_EQ(jam->rToAddr(), QStringLiteral("2:5020/1234.56"));
    // Its text is the message's lines; the control lines of the *.MSG file
    // (INTL, TOPT, the old MSGID) are not written into the echo area's text.
    jam->GetMessageByNum(jam->MessageCount());
    EXPECT_TRUE(jam->Message().startsWith(QStringLiteral("Привет, Иван!\r\rПоздравляю,"))) << jam->Message().toStdString();
    EXPECT_FALSE(jam->Message().contains(QChar(1))) << jam->Message().toStdString();
    EXPECT_TRUE(jam->Message().endsWith(QStringLiteral("Павел\r")));
}

// The multi-area toolbar button: NETMAIL ticked beside an echo area asks for
// the addressee's address, then both get the message.
TEST_F(NetmailChosen, MultiAreaPostingWithNetmail)
{
    open(QStringLiteral("RU.LINUX"));
    const qint32 before = netmail()->MessageCount();
    const QString general = com::Call(modCommon::EchoReader, QStringLiteral("GetEchoFileByName"), {QStringLiteral("SU.GENERAL")}).toString();
    auto jamCount = [&] {
        auto b = MessageBase::createForPath(general);
        b->setDBName(general);
        b->OpenDB();
        return b->MessageCount();
    };
    const qint32 generalBefore = jamCount();
    chooseOnNextSelect({QStringLiteral("SU.GENERAL"), QStringLiteral("NETMAIL")});
    QStringList seen;
    QTimer save;
    QObject::connect(&save, &QTimer::timeout, [&] {
        if (!editor.isVisible())
            return;
        save.stop();
        EXPECT_TRUE(editor.cboToAddress->isVisibleTo(&editor));
        editor.txtTo->setText(QStringLiteral("Павел Козлов"));
        editor.txtSubj->setText(QStringLiteral("Всем и Павлу"));
        editor.ToolBar_ButtonClick(1);
        seen = prompts();
        EXPECT_TRUE(editor.isVisible());
        editor.cboToAddress->setEditText(QStringLiteral("2:5020/1234"));
        editor.ToolBar_ButtonClick(1);
    });
    save.start(0);
    frmMain::hooks().ToolBarButtonClick(14);
    EXPECT_FALSE(editor.isVisible());
    EXPECT_EQ(seen, QStringList{EditorSave::NetmailAddressText(QString())});
    EXPECT_EQ(prompts().value(0), QStringLiteral("Mail Sended."));
    ASSERT_EQ(netmail()->MessageCount(), before + 1);
    const QByteArray bytes = fileOf(before + 1);
    EXPECT_EQ(kludge(bytes, "INTL "), QByteArray("2:5020/1234 2:5020/1234"));
    EXPECT_TRUE(bytes.endsWith(QByteArray("\r\0", 2))) << bytes.right(40).toStdString();
    EXPECT_EQ(jamCount(), generalBefore + 1);
}

} // namespace
