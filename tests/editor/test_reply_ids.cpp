// What the stored messages say of the messages they answer and of their
// addressees, with the windows wired as main() wires them on the demo point:
// the REPLY of a reply into another area or base, a changed message's REPLY
// and addressee, the addressee's address in the print and the saved text, and
// netmail to an address-book contact imported from the pointlist.
#include "CodePage.h"
#include "DemoProgram.h"
#include "jamBase.h"

#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QTest>
#include <QTextEdit>
#include <QTreeWidget>

namespace {

class ReplyIds : public DemoProgram {
protected:
    // The value after `key` in control text, up to the end of its line.
    static QString valueAfter(const QString &text, const QString &key)
    {
        const qsizetype at = text.indexOf(key);
        if (at < 0)
            return QString();
        qsizetype end = at + key.size();
        while (end < text.size() && text.at(end) != QLatin1Char('\r') && text.at(end) != QChar(1)
               && text.at(end) != QChar(0))
            ++end;
        return text.mid(at + key.size(), end - at - key.size()).trimmed();
    }
    // The MSGID or REPLY of a stored message, read back from its base as the
    // viewer's kludge display lists them (JAM "@MSGID: ", Squish byte 1 and
    // "MSGID: ", *.MSG the file's own control lines).
    QString storedId(const QString &area, qint32 position, const char *kind) const
    {
        const QString name = QString::fromLatin1(kind);
        if (area.compare(QStringLiteral("NETMAIL"), Qt::CaseInsensitive) == 0) {
            auto b = netmail();
            const QByteArray bytes = testsupport::readFile(netFolder + QLatin1Char('/') + b->MessageKeyByNum(position));
            return QString::fromLatin1(kludge(bytes, name.toLatin1() + ": "));
        }
        auto b = reread(areaFile(area));
        const QString kludges = b->GetMessageKlugeByNum(position);
        const QString jam = valueAfter(kludges, QLatin1Char('@') + name + QStringLiteral(": "));
        return b->BaseType() == QLatin1String("JAM") ? jam : valueAfter(kludges, QChar(1) + name + QStringLiteral(": "));
    }
    qint32 countOf(const QString &area) const
    {
        return area.compare(QStringLiteral("NETMAIL"), Qt::CaseInsensitive) == 0 ? netmail()->MessageCount()
                                                                                 : reread(areaFile(area))->MessageCount();
    }
    // The first position of the open area whose sender has `address`.
    qint32 positionFrom(qint32 type, const QString &address) const
    {
        MessageBase *b = w->baseObjectIfAny(type);
        for (qint32 p = 1; b && p <= b->MessageCount(); ++p) {
            b->GetHeadesByNum(p);
            if (b->FromAddr() == address)
                return p;
        }
        return 0;
    }
    // The addressee's address subfield of a JAM message, as its bytes stand.
    QByteArray jamAddresseeAddress(const QString &area, qint32 position) const
    {
        auto b = reread(areaFile(area));
        auto *jam = dynamic_cast<jamBase *>(b.get());
        if (!jam)
            return "no JAM base";
        for (const JamSubfield &s : jam->subfields(position))
            if (s.LoID == Jam::DAddress)
                return s.Data;
        return "no addressee address";
    }
};

// A reply in another area, in every kind of base, answers its parent by the
// parent's MSGID; a forward answers nothing.
TEST_F(ReplyIds, AReplyInAnotherAreaCarriesItsParentsMsgid)
{
    const struct {
        const char *what, *source;
        qint32 type;
        const char *target, *command;
        bool reply;
    } cases[] = {
        {"echo to echo (JAM)", "RU.LINUX", BaseTypeCode::Jam, "SU.GENERAL", "mnuReplyAnotherEcho", true},
        {"JAM echo into NETMAIL", "RU.LINUX", BaseTypeCode::Jam, "NETMAIL", "mnuReplyAnotherEcho", true},
        {"Squish echo into NETMAIL", "N5020.LOCAL", BaseTypeCode::Squish, "NETMAIL", "mnuReplyAnotherEcho", true},
        {"Squish echo into a JAM echo", "N5020.LOCAL", BaseTypeCode::Squish, "SU.GENERAL", "mnuReplyAnotherEcho", true},
        {"JAM echo into a Squish echo", "RU.LINUX", BaseTypeCode::Jam, "FIDO7.HUMOR", "mnuReplyAnotherEcho", true},
        {"a forward answers nothing", "RU.LINUX", BaseTypeCode::Jam, "SU.GENERAL", "mnuForwardMessage", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const QString source = QString::fromLatin1(c.source), target = QString::fromLatin1(c.target);
        boxes.clear();
        ASSERT_NO_FATAL_FAILURE(openArea(source));
        ASSERT_NO_FATAL_FAILURE(clickRow(4));
        const QString parentId = storedId(source, 4, "MSGID");
        ASSERT_FALSE(parentId.isEmpty());
        MessageBase *shown = w->baseObjectIfAny(c.type);
        shown->GetHeadesByNum(4);
        const QString parentFrom = shown->FromAddr();
        const qint32 before = countOf(target);
        frmMailEditor::chooseAreas() = [target](frmMailEditor *, bool) { return QStringList{target}; };

        ASSERT_NO_FATAL_FAILURE(command(c.command));
        ASSERT_TRUE(editor.isVisible());
        editor.ToolBar_ButtonClick(1);
        EXPECT_FALSE(editor.isVisible());
        EXPECT_EQ(boxTexts().value(boxTexts().size() - 1), QStringLiteral("Сообщение сохранено.")) << qPrintable(boxTexts().join(u'|'));
        ASSERT_EQ(countOf(target), before + 1);
        EXPECT_EQ(storedId(target, before + 1, "REPLY"), c.reply ? parentId : QString());
        if (target == QLatin1String("NETMAIL") && c.reply) {
            // To the parent's sender, as the address field showed it.
            auto back = netmail();
            back->GetHeadesByNumAll(before + 1);
            EXPECT_EQ(back->rToAddr().section(QLatin1Char('.'), 0, 0), parentFrom.section(QLatin1Char('.'), 0, 0));
        }
    }
}

// "В другую Эху" with NETMAIL ticked goes to the sender's address, shown and
// editable in the address field; NETMAIL is ticked once.
TEST_F(ReplyIds, AReplyIntoNetmailGoesToTheSenderWithOneTick)
{
    const struct {
        const char *what, *typed;
        const char *node, *point;
    } cases[] = {
        {"the sender's address as shown", nullptr, "2:5015/11", ""},
        {"the address the user typed", "2:5015/11.7", "2:5015/11", "7"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        boxes.clear();
        ASSERT_NO_FATAL_FAILURE(openArea(QStringLiteral("RU.LINUX")));
        ASSERT_NO_FATAL_FAILURE(clickRow(4));
        const QString parentId = storedId(QStringLiteral("RU.LINUX"), 4, "MSGID");
        const qint32 before = netmail()->MessageCount();
        ASSERT_NO_FATAL_FAILURE(command("mnuReplyAnotherEcho"));
        ASSERT_TRUE(editor.isVisible());
        EXPECT_TRUE(editor.cboToAddress->isVisibleTo(&editor));
        EXPECT_EQ(editor.cboToAddress->currentText(), QStringLiteral("2:5015/11"));
        EXPECT_EQ(editor.txtTo->text(), QStringLiteral("Андрей Лебедев"));
        if (c.typed)
            editor.cboToAddress->setEditText(QString::fromLatin1(c.typed));
        else
            look(testsupport::scratchDir() + QStringLiteral("/editor_reply_other_area.png"));

        int selects = 0;
        const auto program = kProgramChooseAreas;
        frmMailEditor::chooseAreas() = [this, &selects, program](frmMailEditor *e, bool selectEcho) {
            ++selects;
            chooseOnNextSelect({QStringLiteral("NETMAIL")});
            return program(e, selectEcho);
        };
        editor.ToolBar_ButtonClick(1);
        EXPECT_EQ(selects, 1);
        EXPECT_FALSE(editor.isVisible());
        EXPECT_EQ(boxTexts(), QStringList{QStringLiteral("Сообщение сохранено.")});
        auto back = netmail();
        ASSERT_EQ(back->MessageCount(), before + 1);
        back->GetHeadesByNum(before + 1);
        EXPECT_EQ(back->rToAddr(), QString::fromLatin1(c.node));
        EXPECT_EQ(back->rTo(), QStringLiteral("Андрей Лебедев"));
        const QByteArray written = testsupport::readFile(netFolder + QLatin1Char('/') + back->MessageKeyByNum(before + 1));
        EXPECT_EQ(kludge(written, "TOPT "), QByteArray(c.point));
        EXPECT_EQ(QString::fromLatin1(kludge(written, "REPLY: ")), parentId);
    }
}

// "Изменить" of one's own reply writes a message that still answers the same
// message (REPLY, and in JAM the thread link) and goes to the same addressee.
TEST_F(ReplyIds, AChangedReplyKeepsItsReplyAndAddressee)
{
    // Our own netmail reply, written first by the editor.
    ASSERT_NO_FATAL_FAILURE(openArea(QStringLiteral("Netmail")));
    ASSERT_NO_FATAL_FAILURE(clickRow(1));
    ASSERT_NO_FATAL_FAILURE(command("mnuReplyQuote"));
    ASSERT_TRUE(editor.isVisible());
    editor.ToolBar_ButtonClick(1);
    ASSERT_FALSE(editor.isVisible());
    const QString ownKey = netmail()->MessageKeyByNum(netmail()->MessageCount());
    const qint32 ownNetmail = netmail()->PositionOfKey(ownKey);
    ASSERT_GT(ownNetmail, 0);
    const struct {
        const char *what, *area;
        qint32 type, position;
    } cases[] = {
        {"JAM", "RU.LINUX", BaseTypeCode::Jam, 5},
        {"Squish", "N5020.LOCAL", BaseTypeCode::Squish, 3},
        {"*.MSG", "Netmail", BaseTypeCode::Msg, ownNetmail},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const QString area = QString::fromLatin1(c.area);
        const QString storedArea = c.type == BaseTypeCode::Msg ? QStringLiteral("NETMAIL") : area;
        boxes.clear();
        ASSERT_NO_FATAL_FAILURE(openArea(area));
        ASSERT_NO_FATAL_FAILURE(clickRow(c.position));
        const QString replyId = storedId(storedArea, c.position, "REPLY");
        ASSERT_FALSE(replyId.isEmpty());
        auto before = c.type == BaseTypeCode::Msg ? netmail() : reread(areaFile(area));
        const qint32 count = before->MessageCount();
        before->GetHeadesByNum(c.position);
        before->GetHeadesByNumAll(c.position);
        const QString to = before->rTo(), toAddr = before->rToAddr();
        const qint32 parent = before->ReplayTo();

        ASSERT_NO_FATAL_FAILURE(command("mnuEditMessage"));
        ASSERT_TRUE(editor.isVisible());
        EXPECT_EQ(editor.EditorMode(), 8);
        // Our netmail goes when sent: the original is kept.
        boxes.msgBoxAnswers = {ui::vbNo};
        editor.ToolBar_ButtonClick(1);
        EXPECT_FALSE(editor.isVisible());
        ASSERT_EQ(boxTexts().size(), 1);
        EXPECT_TRUE(boxTexts().first().startsWith(QStringLiteral("Сообщение сохранено."))) << qPrintable(boxTexts().first());

        auto after = c.type == BaseTypeCode::Msg ? netmail() : reread(areaFile(area));
        ASSERT_EQ(after->MessageCount(), count + 1);
        EXPECT_EQ(storedId(storedArea, count + 1, "REPLY"), replyId);
        after->GetHeadesByNum(count + 1);
        after->GetHeadesByNumAll(count + 1);
        EXPECT_EQ(after->rTo(), to);
        EXPECT_EQ(after->rToAddr(), toAddr);
        if (c.type == BaseTypeCode::Jam) {
            EXPECT_EQ(jamAddresseeAddress(area, count + 1), jamAddresseeAddress(area, c.position));
            EXPECT_EQ(jamAddresseeAddress(area, c.position), QByteArray("2:5020/215.3"));
            // Threaded under the same message as the original.
            EXPECT_GT(parent, 0);
            EXPECT_EQ(after->ReplayTo(), parent);
        }
        if (c.type == BaseTypeCode::Msg) {
            const auto file = [this](MessageBase &b, qint32 p) {
                return testsupport::readFile(netFolder + QLatin1Char('/') + b.MessageKeyByNum(p));
            };
            EXPECT_EQ(kludge(file(*after, count + 1), "INTL "), kludge(file(*after, c.position), "INTL "));
            EXPECT_EQ(kludge(file(*after, count + 1), "TOPT "), kludge(file(*after, c.position), "TOPT "));
        }
    }
}

// The print and the saved text show the addressee's address the message
// stores, not one an earlier reply or forward left in the shared base object.
TEST_F(ReplyIds, PrintAndSaveShowTheMessagesOwnAddressee)
{
    const QString saved = out + QStringLiteral("/saved.txt");
    // Line 4 of the header: the addressee.
    const auto toLine = [](QString text) {
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
        text.replace(QChar::ParagraphSeparator, QLatin1Char('\n')).replace(QChar::LineSeparator, QLatin1Char('\n'));
        return text.split(QLatin1Char('\n')).value(3);
    };
    const auto expected = [](const QString &to, const QString &address) {
        return QStringLiteral("To      : ") + to + QString(20, QLatin1Char(' ')) + address + QString(6, QLatin1Char(' '));
    };
    const auto save = [&](qint32 position) {
        QFile::remove(saved);
        ASSERT_NO_FATAL_FAILURE(clickRow(position));
        boxes.msgBoxAnswers = {ui::vbYes};
        boxes.textAnswers = {saved};
        ASSERT_NO_FATAL_FAILURE(command("mcSaveMessage"));
    };
    // The text of the print window for the row of a position.
    const auto print = [&](qint32 position) {
        clickRow(position);
        return printedText();
    };

    // A fresh start: nothing has been set in the JAM object yet.
    ASSERT_NO_FATAL_FAILURE(openArea(QStringLiteral("RU.LINUX")));
    ASSERT_NO_FATAL_FAILURE(save(5));
    EXPECT_TRUE(toLine(CodePage::fromCp1251(testsupport::readFile(saved)))
                    .startsWith(expected(QStringLiteral("Алексей Кузнецов"), QStringLiteral("2:5020/215.3"))))
        << qPrintable(toLine(CodePage::fromCp1251(testsupport::readFile(saved))));

    // Our reply to Татьяна Белова becomes the area's last message.
    const qint32 tatiana = positionFrom(BaseTypeCode::Jam, QStringLiteral("2:5025/16.4"));
    ASSERT_GT(tatiana, 0);
    ASSERT_NO_FATAL_FAILURE(clickRow(tatiana));
    ASSERT_NO_FATAL_FAILURE(command("mnuReplyQuote"));
    ASSERT_TRUE(editor.isVisible());
    editor.ToolBar_ButtonClick(1);
    ASSERT_FALSE(editor.isVisible());
    const qint32 ours = reread(areaFile(QStringLiteral("RU.LINUX")))->MessageCount();
    EXPECT_EQ(jamAddresseeAddress(QStringLiteral("RU.LINUX"), ours), QByteArray("2:5025/16.4"));

    // A forward of Hans Mueller's message in another JAM area, not saved.
    ASSERT_NO_FATAL_FAILURE(openArea(QStringLiteral("FIDONET.ENG")));
    const qint32 hans = positionFrom(BaseTypeCode::Jam, QStringLiteral("2:240/2188"));
    ASSERT_GT(hans, 0);
    ASSERT_NO_FATAL_FAILURE(clickRow(hans));
    ASSERT_NO_FATAL_FAILURE(command("mnuForwardMessage"));
    ASSERT_TRUE(editor.isVisible());
    editor.settxtChangeFlag(false);
    editor.close();

    ASSERT_NO_FATAL_FAILURE(openArea(QStringLiteral("RU.LINUX")));
    const QString printed = print(ours);
    EXPECT_TRUE(toLine(printed).startsWith(expected(QStringLiteral("Татьяна Белова"), QStringLiteral("2:5025/16.4"))))
        << qPrintable(toLine(printed));
    ASSERT_NO_FATAL_FAILURE(save(ours));
    EXPECT_TRUE(toLine(CodePage::fromCp1251(testsupport::readFile(saved)))
                    .startsWith(expected(QStringLiteral("Татьяна Белова"), QStringLiteral("2:5025/16.4"))));
    // A message to All stores no address: none is shown.
    EXPECT_TRUE(toLine(print(1)).startsWith(expected(QStringLiteral("All"), QString()))) << qPrintable(toLine(print(1)));

    // Netmail to a point: the address with the point its control line names.
    ASSERT_NO_FATAL_FAILURE(openArea(QStringLiteral("Netmail")));
    auto net = netmail();
    qint32 toTatiana = 0;
    for (qint32 p = 1; p <= net->MessageCount() && !toTatiana; ++p) {
        net->GetHeadesByNum(p);
        if (net->rTo() == QStringLiteral("Татьяна Белова"))
            toTatiana = p;
    }
    ASSERT_GT(toTatiana, 0);
    EXPECT_EQ(kludge(testsupport::readFile(netFolder + QLatin1Char('/') + net->MessageKeyByNum(toTatiana)), "TOPT "),
              QByteArray("4"));
    const QString netPrinted = print(toTatiana);
    EXPECT_TRUE(toLine(netPrinted).startsWith(expected(QStringLiteral("Татьяна Белова"), QStringLiteral("2:5025/16.4"))))
        << qPrintable(toLine(netPrinted));
}

// A contact imported from the pointlist keeps the domain in its address
// ("2:5030/100.12@FidoNet"); netmail to it is written to 2:5030/100.12.
TEST_F(ReplyIds, NetmailToAnImportedContact)
{
    const QString address = QStringLiteral("2:5030/100.12@FidoNet");
    QWidget *book = nullptr;
    ASSERT_NO_FATAL_FAILURE(openBookImporting(book, address));

    // The book shown again, on the imported contact.
    QString byAddress = address;
    QVariantList args{byAddress};
    com::CallByRef(modCommon::AddressBook, QStringLiteral("DisplayContacts"), args);
    auto *contacts = book->findChild<QTreeWidget *>(QStringLiteral("ListContacts"));
    ASSERT_NE(contacts, nullptr);
    ASSERT_FALSE(contacts->selectedItems().isEmpty());
    ASSERT_EQ(contacts->selectedItems().first()->text(1), address);

    const qint32 before = netmail()->MessageCount();
    bool shown = false;
    frmMailEditor::runModal() = [&](frmMailEditor *e) {
        e->show();
        // The window manager makes it the active window; keys typed before wait for that.
        for (int i = 0; i < 50 && QApplication::activeWindow() != e; ++i)
            QCoreApplication::processEvents();
        shown = true;
        EXPECT_EQ(e->cboToAddress->currentText(), address);
        e->txtSubj->setText(QStringLiteral("Привет"));
        boxes.clear();
        e->rtfMessage->setFocus();
        QTest::keyClick(e->rtfMessage, Qt::Key_F2);
        EXPECT_FALSE(e->isVisible());
    };
    boxes.clear();
    QAction *send = book->findChild<QAction *>(QStringLiteral("SendNetMail"));
    ASSERT_NE(send, nullptr);
    send->trigger();
    ASSERT_TRUE(shown);
    EXPECT_EQ(boxTexts(), QStringList{QStringLiteral("Сообщение сохранено.")});
    auto back = netmail();
    ASSERT_EQ(back->MessageCount(), before + 1);
    back->GetHeadesByNum(before + 1);
    EXPECT_EQ(back->rTo(), QStringLiteral("Elena Popova"));
    EXPECT_EQ(back->rToAddr(), QStringLiteral("2:5030/100"));
    const QByteArray written = testsupport::readFile(netFolder + QLatin1Char('/') + back->MessageKeyByNum(before + 1));
    EXPECT_TRUE(kludge(written, "INTL ").startsWith("2:5030/100 ")) << written.constData();
    EXPECT_EQ(kludge(written, "TOPT "), QByteArray("12"));
    EXPECT_FALSE(written.contains("100.12@")) << written.constData();
    book->close();
}

} // namespace
