// Netmail written by the editor on the demo point, opened by the main window's
// commands: the folder the settings window stores, a NETMAIL target chosen for
// a forward or a reply from an echo area, the REPLY line of a netmail reply,
// and the *.MSG message the user chose while the mailer removes files.
#include "DemoProgram.h"
#include "EditorSave.h"

#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QTextEdit>

namespace {

TEST(NetmailTargets, AddressesTheWriterTakes)
{
    const struct {
        const char *address;
        bool ok;
        const char *written; // the address as the *.MSG writer gets it
    } cases[] = {
        {"2:5020/1234", true, "2:5020/1234"},
        {" 2:5020/1234.56 ", true, "2:5020/1234.56"},
        {"2:5020/1234.0", true, "2:5020/1234.0"},
        {"", false, ""},
        {"   ", false, "   "},
        {"2:5020", false, "2:5020"},
        {"Павел Козлов", false, "Павел Козлов"},
        {"2:5020/1234.", false, "2:5020/1234."},
        {"2:5020/1234 2:5020/1", false, "2:5020/1234 2:5020/1"},
        {"2:99999/1", false, "2:99999/1"},
        {"2:5020/1234.70000", false, "2:5020/1234.70000"},
        {"2:5020/12a", false, "2:5020/12a"},
        // The address book's pointlist import writes the domain after the address.
        {"2:5030/100.12@FidoNet", true, "2:5030/100.12"},
        {" 2:5020/1234@fidonet.org ", true, "2:5020/1234"},
        {"2:5030/100.12@", false, "2:5030/100.12@"},
        {"@FidoNet", false, "@FidoNet"},
        {"2:5030/100.12@Fido Net", false, "2:5030/100.12@Fido Net"},
        {"2:5030/100.12@FidoNet@x", false, "2:5030/100.12@FidoNet@x"},
        {"2:99999/1@FidoNet", false, "2:99999/1@FidoNet"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.address);
        EXPECT_EQ(EditorSave::IsNetmailAddress(QString::fromUtf8(c.address)), c.ok);
        EXPECT_EQ(EditorSave::AddressWithoutDomain(QString::fromUtf8(c.address)), QString::fromUtf8(c.written));
    }
}

class NetmailDemo : public DemoProgram {
protected:
    QString fileOf(qint32 position) const
    {
        auto *b = w->baseObjectIfAny(BaseTypeCode::Msg);
        return netFolder + QLatin1Char('/') + b->MessageKeyByNum(position);
    }
};

// The demo stores its folder as the settings window does, under the numbered key only.
TEST_F(NetmailDemo, TheFolderOfTheSettingsWindowIsTheOneUsed)
{
    EXPECT_TRUE(modCommon::GetSettingValue(QStringLiteral("Options"), QStringLiteral("Netmail Dir"), QString()).isEmpty());
    EXPECT_EQ(Settings::NetmailFolder(), netFolder);

    // Netmail to an address-book contact whose card has no address yet.
    const qint32 before = netmail()->MessageCount();
    frmMailEditor::runModal() = [this, before](frmMailEditor *e) {
        e->show();
        EXPECT_TRUE(e->cboToAddress->isVisibleTo(e));
        e->txtSubj->setText(QStringLiteral("Привет"));
        e->WriteMessage();
        EXPECT_TRUE(e->isVisible());
        EXPECT_EQ(netmail()->MessageCount(), before);
        e->cboToAddress->setEditText(QStringLiteral("2:5020/1234"));
        e->WriteMessage();
        EXPECT_FALSE(e->isVisible());
    };
    // The address book reaches the editor late-bound, by name.
    QVariantList request{QStringList{QStringLiteral("Павел Козлов"), QString(), QStringLiteral("NetMail")}};
    com::CallByRef(&editor, QStringLiteral("ShowFromPerslist"), request);
    EXPECT_EQ(boxTexts(), (QStringList{EditorSave::NetmailAddressText(QString()), QStringLiteral("Сообщение сохранено.")}));
    auto back = netmail();
    ASSERT_EQ(back->MessageCount(), before + 1);
    back->GetHeadesByNum(before + 1);
    EXPECT_EQ(back->rTo(), QStringLiteral("Павел Козлов"));
    EXPECT_EQ(back->Subj(), QStringLiteral("Привет"));
}

// A forward and a reply in another area from a JAM area, into NETMAIL: the
// addressee's address box appears (a reply's shows the sender's address from
// the start) and the draft stays open until it holds an address.
TEST_F(NetmailDemo, ForwardAndReplyFromAnEchoAreaIntoNetmail)
{
    frmMailEditor::chooseAreas() = [](frmMailEditor *, bool) { return QStringList{QStringLiteral("NETMAIL")}; };
    const struct {
        const char *command, *address, *node, *point;
        bool shownAtOpening;
        const char *addressAtOpening;
    } cases[] = {{"mnuForwardMessage", "2:5020/1234", "2:5020/1234", "", false, ""},
                 {"mnuReplyAnotherEcho", " 2:5030/7.12 ", "2:5030/7", "12", true, "2:5020/1234.56"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.command);
        boxes.clear();
        openArea(QStringLiteral("RU.LINUX"));
        clickRow(2);
        const qint32 before = netmail()->MessageCount();
        command(c.command);
        ASSERT_TRUE(editor.isVisible());
        EXPECT_EQ(editor.cboToAddress->isVisibleTo(&editor), c.shownAtOpening);
        EXPECT_EQ(editor.cboToAddress->currentText(), QString::fromLatin1(c.addressAtOpening));
        // The user empties the address.
        editor.cboToAddress->setEditText(QString());
        editor.txtTo->setText(QStringLiteral("Павел Козлов"));

        editor.ToolBar_ButtonClick(1); // save: NETMAIL chosen, no address
        EXPECT_TRUE(editor.isVisible());
        EXPECT_TRUE(editor.cboToAddress->isVisibleTo(&editor));
        EXPECT_TRUE(editor.txtChangeFlag());
        EXPECT_EQ(boxTexts(), QStringList{EditorSave::NetmailAddressText(QString())});
        look(testsupport::scratchDir() + QStringLiteral("/editor_netmail_address.png"));

        boxes.clear();
        editor.cboToAddress->setEditText(QStringLiteral("2:5020"));
        editor.ToolBar_ButtonClick(1);
        EXPECT_TRUE(editor.isVisible());
        EXPECT_EQ(boxTexts(), QStringList{EditorSave::NetmailAddressText(QStringLiteral("2:5020"))});
        EXPECT_EQ(netmail()->MessageCount(), before);

        boxes.clear();
        editor.cboToAddress->setEditText(QString::fromUtf8(c.address));
        editor.ToolBar_ButtonClick(1);
        EXPECT_FALSE(editor.isVisible());
        EXPECT_EQ(boxTexts(), QStringList{QStringLiteral("Сообщение сохранено.")});
        auto back = netmail();
        ASSERT_EQ(back->MessageCount(), before + 1);
        back->GetHeadesByNum(before + 1);
        EXPECT_EQ(back->rToAddr(), QString::fromUtf8(c.node));
        EXPECT_EQ(back->rTo(), QStringLiteral("Павел Козлов"));
        const QByteArray written = testsupport::readFile(netFolder + QLatin1Char('/') + back->MessageKeyByNum(before + 1));
        EXPECT_EQ(kludge(written, "TOPT "), QByteArray(c.point));
    }
}

// A reply in a *.MSG area names the original's MSGID in its REPLY line.
TEST_F(NetmailDemo, NetmailReplyCarriesTheOriginalsMsgid)
{
    openArea(QStringLiteral("Netmail"));
    MessageBase *main = w->baseObjectIfAny(BaseTypeCode::Msg);
    ASSERT_NE(main, nullptr);
    const qint32 count = main->MessageCount();
    ASSERT_GT(count, 2);
    clickRow(1);
    const QByteArray msgid = kludge(testsupport::readFile(fileOf(1)), "MSGID: ");
    ASSERT_FALSE(msgid.isEmpty());
    command("mnuReplyQuote");
    ASSERT_TRUE(editor.isVisible());
    editor.ToolBar_ButtonClick(1);
    EXPECT_FALSE(editor.isVisible());
    auto back = netmail();
    ASSERT_EQ(back->MessageCount(), count + 1);
    const QByteArray written = testsupport::readFile(netFolder + QLatin1Char('/') + back->MessageKeyByNum(count + 1));
    EXPECT_EQ(kludge(written, "REPLY: "), msgid);
    EXPECT_LT(written.indexOf("\x01REPLY: "), written.indexOf("\x01MSGID: "));

    // A new message answers nothing.
    command("mnuNewMessage");
    ASSERT_TRUE(editor.isVisible());
    editor.cboToAddress->setEditText(QStringLiteral("2:5020/1234"));
    editor.txtSubj->setText(QStringLiteral("Новое"));
    editor.ToolBar_ButtonClick(1);
    back = netmail();
    ASSERT_EQ(back->MessageCount(), count + 2);
    EXPECT_EQ(testsupport::readFile(netFolder + QLatin1Char('/') + back->MessageKeyByNum(count + 2)).indexOf("\x01REPLY:"), -1);
}

// The mailer removes sent files while the list still shows them: the editor
// works on the file of the row the user chose, or opens nothing.
TEST_F(NetmailDemo, EditorWorksOnTheChosenFileAfterTheMailerRemovedOthers)
{
    openArea(QStringLiteral("Netmail"));
    MessageBase *main = w->baseObjectIfAny(BaseTypeCode::Msg);
    const qint32 count = main->MessageCount();
    ASSERT_GT(count, 3);
    clickRow(count);
    main->GetHeadesByNum(count);
    const QString from = main->From(), to = main->rTo(), subj = main->Subj();
    const QString chosen = fileOf(count);
    ASSERT_TRUE(QFile::remove(fileOf(1))); // sent and removed by the mailer

    command("mnuReplyQuote");
    ASSERT_TRUE(editor.isVisible());
    EXPECT_EQ(editor.txtTo->text(), from);
    EXPECT_EQ(editor.txtSubj->text(), subj);
    editor.settxtChangeFlag(false);
    editor.close();

    // View mode on the same row.
    command("mcOpenMail");
    ASSERT_TRUE(editor.isVisible());
    EXPECT_EQ(editor.txtTo->text(), to);
    EXPECT_TRUE(editor.windowTitle().contains(from));
    editor.close();

    // The chosen file itself is gone.
    boxes.clear();
    ASSERT_TRUE(QFile::remove(chosen));
    command("mnuReplyQuote");
    EXPECT_FALSE(editor.isVisible());
    ASSERT_EQ(boxes.boxes().size(), 1);
    EXPECT_TRUE(boxes.boxes()[0].prompt.contains(QFileInfo(chosen).fileName())) << boxes.boxes()[0].prompt.toStdString();
    EXPECT_EQ(netmail()->MessageCount(), count - 2);
}

// "Удалить оригинал?" deletes the file replied to, also when the mailer
// removed another one while the reply was being written.
TEST_F(NetmailDemo, DeleteOriginalDeletesTheChosenFile)
{
    // Our own sent message that goes when answered (kill/sent).
    {
        auto b = MessageBase::create(BaseTypeCode::Msg);
        b->setDBName(netFolder);
        b->OpenDB();
        b->setFrom(QStringLiteral("Павел Козлов"));
        b->setFromAddr(QStringLiteral("2:5020/1234"));
        b->setrTo(QStringLiteral("Иван Петров"));
        b->setrToAddr(QStringLiteral("2:5020/1234.56"));
        b->setSubj(QStringLiteral("Удалить после ответа"));
        b->setMessageFlags(0x0100 | 0x0080 | 0x0001);
        b->setMessage(QStringLiteral("Текст\r"));
        ASSERT_EQ(b->WriteMessage(), 0);
    }
    openArea(QStringLiteral("Netmail"));
    MessageBase *main = w->baseObjectIfAny(BaseTypeCode::Msg);
    const qint32 count = main->MessageCount();
    clickRow(count);
    const QString original = fileOf(count);
    ASSERT_TRUE(original.endsWith(QStringLiteral("11.msg"))) << original.toStdString();
    const QString removedMeanwhile = fileOf(2), kept = fileOf(1);

    command("mnuReplyQuote");
    ASSERT_TRUE(editor.isVisible());
    EXPECT_EQ(editor.txtSubj->text(), QStringLiteral("Удалить после ответа"));
    ASSERT_TRUE(QFile::remove(removedMeanwhile));
    boxes.msgBoxAnswers = {ui::vbYes};
    editor.ToolBar_ButtonClick(1);
    EXPECT_FALSE(editor.isVisible());
    EXPECT_EQ(boxTexts().value(0), QStringLiteral("Сообщение сохранено.\r\nУдалить оригинал письма?"));
    EXPECT_FALSE(QFile::exists(original));
    EXPECT_TRUE(QFile::exists(kept));
    auto back = netmail();
    EXPECT_EQ(back->MessageCount(), count - 1); // one removed by the mailer, one deleted, the reply added
    bool replyThere = false;
    for (qint32 p = 1; p <= back->MessageCount(); ++p) {
        back->GetHeadesByNum(p);
        replyThere |= back->Subj() == QStringLiteral("Удалить после ответа") && back->rTo() == QStringLiteral("Павел Козлов");
    }
    EXPECT_TRUE(replyThere);
}

} // namespace
