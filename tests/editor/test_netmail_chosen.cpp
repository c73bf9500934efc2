// Netmail on the demo point through the program's wiring and the real
// area-select window: NETMAIL chosen there as the target of a forward or of a
// reply in another area, and the addresses of *.MSG messages as the editor and
// a copy take them. What the *.MSG writer stores is read back byte by byte.
#include "DemoProgram.h"
#include "EditorSave.h"

#include <QComboBox>
#include <QLineEdit>
#include <QtEndian>

namespace {

class NetmailChosen : public DemoProgram {
protected:
    QByteArray fileOf(qint32 position) const
    {
        return testsupport::readFile(netFolder + QLatin1Char('/') + netmail()->MessageKeyByNum(position));
    }
    static qint16 word(const QByteArray &bytes, int offset) { return qFromLittleEndian<qint16>(bytes.constData() + offset); }
};

// A forward from an echo area: the area-select window offers NETMAIL after the
// echo areas; the draft stays open until the addressee's address is given.
TEST_F(NetmailChosen, ForwardIntoNetmailChosenInTheAreaSelectWindow)
{
    openArea(QStringLiteral("RU.LINUX"));
    clickRow(2);
    const qint32 before = netmail()->MessageCount();
    command("mnuForwardMessage");
    ASSERT_TRUE(editor.isVisible());
    editor.txtTo->setText(QStringLiteral("Павел Козлов"));

    chooseOnNextSelect({QStringLiteral("NETMAIL")},
                       testsupport::scratchDir() + QStringLiteral("/area_select_netmail.png"));
    editor.ToolBar_ButtonClick(1);
    ASSERT_FALSE(listed.isEmpty());
    EXPECT_EQ(listed.last(), QStringLiteral("NETMAIL"));
    EXPECT_EQ(listed.count(QStringLiteral("NETMAIL")), 1);
    EXPECT_TRUE(listed.contains(QStringLiteral("SU.GENERAL")));
    EXPECT_TRUE(editor.isVisible());
    EXPECT_TRUE(editor.cboToAddress->isVisibleTo(&editor));
    EXPECT_EQ(takeBoxTexts(), QStringList{EditorSave::NetmailAddressText(QString())});
    EXPECT_EQ(netmail()->MessageCount(), before);

    editor.cboToAddress->setEditText(QStringLiteral("2:5020/1234"));
    chooseOnNextSelect({QStringLiteral("NETMAIL")});
    editor.ToolBar_ButtonClick(1);
    EXPECT_FALSE(editor.isVisible());
    EXPECT_EQ(takeBoxTexts(), QStringList{QStringLiteral("Сообщение сохранено.")});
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
    openArea(QStringLiteral("Netmail"));
    clickRow(1);
    const QByteArray msgid = kludge(fileOf(1), "MSGID: ");
    ASSERT_FALSE(msgid.isEmpty());
    const qint32 before = netmail()->MessageCount();
    command("mnuReplyAnotherEcho");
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
    openArea(QStringLiteral("Netmail"));
    clickRow(1);
    ASSERT_EQ(kludge(fileOf(1), "REPLY: "), QByteArray());
    command("mcOpenMail");
    ASSERT_TRUE(editor.isVisible());
    EXPECT_EQ(editor.cboToAddress->currentText(), QStringLiteral("2:5020/1234.56"));
    editor.close();

    // The user's own message, changed and saved again.
    openArea(QStringLiteral("Netmail"));
    const qint32 count = netmail()->MessageCount();
    qint32 own = 0;
    for (qint32 n = 1; n <= count && own == 0; ++n)
        if (kludge(fileOf(n), "REPLY: ").isEmpty() && kludge(fileOf(n), "FMPT ") == "56")
            own = n;
    ASSERT_GT(own, 0);
    clickRow(own);
    command("mcChange");
    ASSERT_TRUE(editor.isVisible());
    EXPECT_TRUE(EditorSave::IsNetmailAddress(editor.cboToAddress->currentText()))
        << editor.cboToAddress->currentText().toStdString();
    editor.ToolBar_ButtonClick(1);
    EXPECT_FALSE(editor.isVisible());
    EXPECT_EQ(takeBoxTexts(), QStringList{QStringLiteral("Сообщение сохранено.")});
    EXPECT_EQ(netmail()->MessageCount(), count + 1);

    // Copied into an echo area, the addressee's address keeps its zone.
    openArea(QStringLiteral("Netmail"));
    w->SelectRowOfPosition(1, QStringLiteral("ListView"));
    chooseOnNextSelect({QStringLiteral("SU.GENERAL")});
    command("mcCopyMail");
    EXPECT_EQ(takeBoxTexts(), QStringList{QStringLiteral("Копирование успешно выполнено!")});
    const QString general = areaFile(QStringLiteral("SU.GENERAL"));
    auto jam = reread(general);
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
    openArea(QStringLiteral("RU.LINUX"));
    const qint32 before = netmail()->MessageCount();
    const QString general = areaFile(QStringLiteral("SU.GENERAL"));
    auto jamCount = [&] { return reread(general)->MessageCount(); };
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
        seen = takeBoxTexts();
        EXPECT_TRUE(editor.isVisible());
        editor.cboToAddress->setEditText(QStringLiteral("2:5020/1234"));
        editor.ToolBar_ButtonClick(1);
    });
    save.start(0);
    frmMain::hooks().ToolBarButtonClick(14);
    EXPECT_FALSE(editor.isVisible());
    EXPECT_EQ(seen, QStringList{EditorSave::NetmailAddressText(QString())});
    EXPECT_EQ(takeBoxTexts().value(0), QStringLiteral("Mail Sended."));
    ASSERT_EQ(netmail()->MessageCount(), before + 1);
    const QByteArray bytes = fileOf(before + 1);
    EXPECT_EQ(kludge(bytes, "INTL "), QByteArray("2:5020/1234 2:5020/1234"));
    EXPECT_TRUE(bytes.endsWith(QByteArray("\r\0", 2))) << bytes.right(40).toStdString();
    EXPECT_EQ(jamCount(), generalBefore + 1);
}

} // namespace
