// Which message a command takes after the open area changed under the list:
// a delete, a move or a save into the same area, then a reply, a delete or
// the rows read again, all through the windows as main() wires them on the
// demo point, with the stored bytes read afterwards by a fresh base object.
#include "ByteReader.h"
#include "DemoProgram.h"
#include "JamRecords.h"
#include "ListRoles.h"
#include "MessageListModels.h"
#include "jamBase.h"

#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QSet>
#include <QTest>
#include <QTextEdit>
#include <QToolBar>

namespace {

// One stored JAM message as a reader of the files sees it.
struct Stored {
    qint32 position = 0;
    quint32 number = 0, replyTo = 0, reply1st = 0, replyNext = 0;
    QByteArray msgId, replyId;
    QString from, to, subj;
};

class SameMessage : public DemoProgramRun {
protected:
    QString linux() const { return areaFile(QStringLiteral("RU.LINUX")); }

    // RU.LINUX read afresh from its files.
    std::unique_ptr<jamBase> jam() const
    {
        auto b = std::make_unique<jamBase>();
        b->setDBName(linux());
        b->OpenDB();
        return b;
    }
    static Stored stored(jamBase &b, qint32 p)
    {
        Stored s;
        s.position = p;
        b.GetHeadesByNum(p);
        s.from = b.From();
        s.to = b.rTo();
        s.subj = b.Subj();
        const JamHeaderEntry *e = b.entry(p);
        if (!e)
            return s;
        QFile f(b.DBName());
        if (!f.open(QIODevice::ReadOnly) || !f.seek(e->SubfieldOffset - JamMessageHeader::Size))
            return s;
        const QByteArray bytes = f.read(JamMessageHeader::Size);
        ByteReader r(bytes);
        const JamMessageHeader h = JamMessageHeader::read(r);
        s.number = h.MessageNumber;
        s.replyTo = h.ReplyTo;
        s.reply1st = h.Reply1st;
        s.replyNext = h.ReplyNext;
        for (const JamSubfield &sf : b.subfields(p)) {
            if (sf.LoID == Jam::MsgId)
                s.msgId = sf.Data;
            else if (sf.LoID == Jam::ReplyId)
                s.replyId = sf.Data;
        }
        return s;
    }
    // The stored message from `from` with subject `subj`; position 0 when there is none.
    static Stored find(jamBase &b, const QString &from, const QString &subj)
    {
        for (qint32 p = 1; p <= b.MessageCount(); ++p) {
            b.GetHeadesByNum(p);
            if (b.From() == from && b.Subj() == subj)
                return stored(b, p);
        }
        return {};
    }
    // The numbers of the replies of a stored message, along its reply chain.
    static QList<quint32> replies(jamBase &b, const Stored &parent)
    {
        QList<quint32> out;
        for (quint32 n = parent.reply1st; n != 0 && out.size() < 100;) {
            out << n;
            const qint32 p = b.PositionOfKey(QString::number(n));
            if (p == 0)
                break;
            n = stored(b, p).replyNext;
        }
        return out;
    }

    // A key pressed and released on a widget of the main window that has the focus.
    void press(QWidget *widget, Qt::Key key)
    {
        QApplication::setActiveWindow(w.get());
        widget->setFocus();
        QTest::keyClick(widget, key);
        QCoreApplication::processEvents();
    }
    QString caption() const { return w->MailHead->title(); }
    // Every row of the flat list shows the message of its position in the main
    // window's base object, as a fresh reader of the base finds it there.
    void rowsMatchTheBase(const QString &path, qint32 type)
    {
        auto fresh = reread(path);
        ASSERT_EQ(w->flatModel()->rowCount(), fresh->MessageCount());
        MessageBase *b = w->baseObjectIfAny(type);
        ASSERT_EQ(b->MessageCount(), fresh->MessageCount());
        for (int r = 0; r < w->flatModel()->rowCount(); ++r) {
            SCOPED_TRACE(r);
            const qint32 p = w->flatModel()->index(r, 0).data(ListRoles::Position).toInt();
            ASSERT_EQ(b->MessageKeyByNum(p), fresh->MessageKeyByNum(r + 1));
            fresh->GetHeadesByNum(r + 1);
            EXPECT_EQ(w->flatModel()->index(r, 0).data().toString(), QString::number(p) + QLatin1Char(':') + fresh->Subj());
            EXPECT_EQ(w->flatModel()->index(r, 1).data().toString(), fresh->From());
            EXPECT_EQ(w->flatModel()->index(r, 2).data().toString(), fresh->rTo());
        }
    }
    void rowsMatchTheBase() { rowsMatchTheBase(linux(), 3); }
    // What a tosser's purge leaves of a Squish base: message k's index record
    // gone, the later messages one number lower, their UMSGIDs kept.
    static void purgeSquish(const QString &sqd, qint32 k)
    {
        const QString sqi = sqd.chopped(1) + QLatin1Char('i');
        QFile index(sqi), data(sqd);
        ASSERT_TRUE(index.open(QIODevice::ReadWrite));
        QByteArray records = index.readAll();
        records.remove(qsizetype(k - 1) * 12, 12);
        ASSERT_TRUE(index.resize(0));
        ASSERT_EQ(index.write(records), records.size());
        ASSERT_TRUE(data.open(QIODevice::ReadWrite));
        QByteArray head = data.read(12);
        for (int at : {4, 8}) {
            const quint32 v = quint8(head[at]) | quint8(head[at + 1]) << 8 | quint8(head[at + 2]) << 16 | quint32(quint8(head[at + 3])) << 24;
            const quint32 less = v - 1;
            for (int i = 0; i < 4; ++i)
                head[at + i] = char(less >> (8 * i));
        }
        ASSERT_TRUE(data.seek(0));
        ASSERT_EQ(data.write(head), 12);
    }
    // The value of a control line in a kludge text ("MSGID: " gives the MSGID).
    static QString line(const QString &kludges, const QString &name)
    {
        const qsizetype at = kludges.indexOf(name);
        if (at < 0)
            return QString();
        const qsizetype from = at + name.size();
        qsizetype end = from;
        while (end < kludges.size() && kludges[end] != QLatin1Char('\r') && kludges[end] != QLatin1Char('\n'))
            ++end;
        return kludges.mid(from, end - from);
    }
    // Saves the open reply into the open area; the original is kept.
    void sendReply()
    {
        boxes.msgBoxAnswers = {ui::vbNo};
        editor.ToolBar_ButtonClick(1);
        QCoreApplication::processEvents();
        ASSERT_FALSE(editor.isVisible()) << qPrintable(boxTexts().join(QLatin1Char('|')));
    }
    // The reply just written (the last message) answers `parent`: REPLY holds
    // its MSGID, the header its number, and its reply chain ends in the reply.
    void replyAnswers(const Stored &parent)
    {
        auto fresh = jam();
        const Stored reply = stored(*fresh, fresh->MessageCount());
        EXPECT_EQ(reply.subj, parent.subj);
        EXPECT_EQ(reply.to, parent.from);
        ASSERT_FALSE(parent.msgId.isEmpty());
        EXPECT_EQ(reply.replyId, parent.msgId);
        EXPECT_EQ(reply.replyTo, parent.number);
        const QList<quint32> chain = replies(*fresh, find(*fresh, parent.from, parent.subj));
        ASSERT_FALSE(chain.isEmpty());
        EXPECT_EQ(chain.last(), reply.number);
    }

    const QString editorQuestion = QStringLiteral("Какой редактор лучше?");
    const QString volkov = QStringLiteral("Дмитрий Волков");
};

} // namespace

// Message 3 deleted from the flat list, message 10 shown: the quoted reply
// from the list, from the viewer and from the toolbar answers message 10, and
// the reply saved links to it.
TEST_F(SameMessage, DeleteThenReplyAnswersTheShownMessage)
{
    runProgram([this] {
        openArea(QStringLiteral("RU.LINUX"));
        const Stored original = find(*jam(), volkov, editorQuestion);
        ASSERT_EQ(original.position, 10);
        const Stored third = stored(*jam(), 3);
        clickRow(3);
        press(w->MailList2, Qt::Key_Delete);
        ASSERT_EQ(jam()->MessageCount(), 42);
        EXPECT_EQ(jam()->PositionOfKey(QString::number(third.number)), 0);
        clickRow(10);
        ASSERT_TRUE(caption().startsWith(editorQuestion)) << qPrintable(caption());

        QWidget *toolButton = w->NavigationToolBar->widgetForAction(w->findChild<QAction *>(QStringLiteral("ToolButton6")));
        const struct {
            const char *how;
            std::function<void()> open;
        } openers[] = {
            {"F4 in the list", [&] { press(w->MailList2, Qt::Key_F4); }},
            {"F4 in the viewer", [&] { press(w->MailViewer, Qt::Key_F4); }},
            {"toolbar button", [&] {
                 QTest::mouseClick(toolButton, Qt::LeftButton);
                 QCoreApplication::processEvents();
             }},
        };
        for (const auto &o : openers) {
            SCOPED_TRACE(o.how);
            o.open();
            ASSERT_TRUE(editor.isVisible());
            EXPECT_TRUE(editor.windowTitle().contains(QStringLiteral("Ответ к ") + volkov)) << qPrintable(editor.windowTitle());
            EXPECT_EQ(editor.txtTo->text(), volkov);
            EXPECT_TRUE(editor.rtfMessage->toPlainText().contains(QStringLiteral("Vim или Emacs?")));
            if (&o != &openers[std::size(openers) - 1]) {
                editor.settxtChangeFlag(false);
                editor.close();
                QCoreApplication::processEvents();
            }
        }
        ASSERT_NO_FATAL_FAILURE(sendReply());
        ASSERT_EQ(jam()->MessageCount(), 43);
        replyAnswers(original);
        rowsMatchTheBase();
    });
}

// Message 3 moved to another area, message 10 shown: the reply answers it.
TEST_F(SameMessage, MoveThenReplyAnswersTheShownMessage)
{
    runProgram([this] {
        const QString general = areaFile(QStringLiteral("SU.GENERAL"));
        const qint32 generalBefore = reread(general)->MessageCount();
        openArea(QStringLiteral("RU.LINUX"));
        const Stored original = find(*jam(), volkov, editorQuestion);
        const Stored third = stored(*jam(), 3);
        clickRow(3);
        chooseOnNextSelect({QStringLiteral("SU.GENERAL")});
        command("mcMoveMail");
        ASSERT_EQ(boxTexts(), QStringList{QStringLiteral("Перемещение успешно выполнено!")});
        boxes.clear();
        EXPECT_EQ(reread(general)->MessageCount(), generalBefore + 1);
        EXPECT_EQ(jam()->PositionOfKey(QString::number(third.number)), 0);
        clickRow(10);
        press(w->MailList2, Qt::Key_F4);
        ASSERT_TRUE(editor.isVisible());
        EXPECT_EQ(editor.txtTo->text(), volkov);
        ASSERT_NO_FATAL_FAILURE(sendReply());
        replyAnswers(original);
        rowsMatchTheBase();
    });
}

// Home, Down, Delete (message 2), Home, F4, send: the reply gets its row, the
// caption counts it, every row shows its own message, and Delete on the row
// of message 5 deletes message 5.
TEST_F(SameMessage, DeleteSaveDeleteKeepsRowsOnTheirMessages)
{
    runProgram([this] {
        openArea(QStringLiteral("RU.LINUX"));
        const Stored first = stored(*jam(), 1), second = stored(*jam(), 2), fifth = stored(*jam(), 5),
                     sixth = stored(*jam(), 6);
        press(w->MailList2, Qt::Key_Home);
        press(w->MailList2, Qt::Key_Down);
        ASSERT_EQ(w->CurrentMsgNum(), 2);
        press(w->MailList2, Qt::Key_Delete);
        ASSERT_EQ(jam()->PositionOfKey(QString::number(second.number)), 0);
        press(w->MailList2, Qt::Key_Home);
        ASSERT_EQ(w->CurrentMsgNum(), 1);
        press(w->MailList2, Qt::Key_F4);
        ASSERT_TRUE(editor.isVisible());
        ASSERT_NO_FATAL_FAILURE(sendReply());
        ASSERT_EQ(jam()->MessageCount(), 43);
        replyAnswers(first);
        rowsMatchTheBase();
        EXPECT_TRUE(caption().contains(QStringLiteral(" из 43 "))) << qPrintable(caption());
        // The list's current row is still the message replied to.
        MessageBase *b = w->baseObjectIfAny(3);
        EXPECT_EQ(b->MessageKeyByNum(w->CurrentMsgNum()), QString::number(first.number));

        // The row of message 5 shows it; Delete there deletes it, not message 6.
        const qint32 row5 = b->PositionOfKey(QString::number(fifth.number));
        ASSERT_GT(row5, 0);
        clickRow(row5);
        EXPECT_EQ(w->flatModel()->index(w->MsgRowMap(row5) - 1, 1).data().toString(), fifth.from);
        EXPECT_EQ(w->flatModel()->index(w->MsgRowMap(row5) - 1, 2).data().toString(), fifth.to);
        EXPECT_TRUE(w->flFrom->text().contains(fifth.from)) << qPrintable(w->flFrom->text());
        EXPECT_TRUE(w->hfTo->text().contains(fifth.to)) << qPrintable(w->hfTo->text());
        press(w->MailList2, Qt::Key_Delete);
        auto fresh = jam();
        EXPECT_EQ(fresh->PositionOfKey(QString::number(fifth.number)), 0);
        EXPECT_GT(fresh->PositionOfKey(QString::number(sixth.number)), 0);
        EXPECT_EQ(fresh->MessageCount(), 42);
    });
}

// The tosser purged message 3 of the Squish area on screen, renumbering the
// messages after it: the reply to the message shown quotes and answers it, and
// the list follows the base once the reply is saved.
TEST_F(SameMessage, SquishPurgeThenReplyAnswersTheShownMessage)
{
    runProgram([this] {
        const QString humor = areaFile(QStringLiteral("FIDO7.HUMOR"));
        openArea(QStringLiteral("FIDO7.HUMOR"));
        ASSERT_EQ(w->OpenAreaType(), 2);
        auto before = reread(humor);
        const qint32 count = before->MessageCount();
        before->GetHeadesByNum(10);
        const QString from = before->From(), subj = before->Subj();
        before->GetMessageByNum(10);
        const QString firstLine = before->Message().section(QLatin1Char('\r'), 0, 0, QString::SectionSkipEmpty).trimmed();
        const QString msgId = line(before->GetMessageKlugeByNum(10), QStringLiteral("MSGID: "));
        ASSERT_FALSE(msgId.isEmpty());
        ASSERT_FALSE(firstLine.isEmpty());
        clickRow(10);
        ASSERT_NO_FATAL_FAILURE(purgeSquish(humor, 3));
        ASSERT_EQ(reread(humor)->MessageCount(), count - 1);

        press(w->MailList2, Qt::Key_F4);
        ASSERT_TRUE(editor.isVisible());
        EXPECT_EQ(editor.txtTo->text(), from);
        EXPECT_EQ(editor.txtSubj->text(), subj);
        EXPECT_TRUE(editor.rtfMessage->toPlainText().contains(firstLine)) << qPrintable(firstLine);
        ASSERT_NO_FATAL_FAILURE(sendReply());

        auto fresh = reread(humor);
        ASSERT_EQ(fresh->MessageCount(), count);
        fresh->GetHeadesByNum(count);
        EXPECT_EQ(fresh->rTo(), from);
        EXPECT_EQ(line(fresh->GetMessageKlugeByNum(count), QStringLiteral("REPLY: ")), msgId);
        rowsMatchTheBase(humor, 2);
        // The row current is still the message replied to.
        EXPECT_EQ(w->baseObjectIfAny(2)->MessageKeyByNum(w->CurrentMsgNum()), before->MessageKeyByNum(10));
    });
}

// The same in the reply tree: after a delete and a reply saved, every node
// names a message of the base, the reply hangs under the message it answers,
// and Delete on a node deletes that node's message.
TEST_F(SameMessage, TreeFollowsTheBaseAfterDeleteAndReply)
{
    Settings::Save(Settings::MailListView, QStringLiteral("TreeView"));
    runProgram([this] {
        openArea(QStringLiteral("RU.LINUX"));
        ASSERT_EQ(w->ListViewMode(), QStringLiteral("TreeView"));
        const Stored second = stored(*jam(), 2), tenth = stored(*jam(), 10), fifth = stored(*jam(), 5);
        const auto clickNode = [this](qint32 position) {
            w->SelectRowOfPosition(position, QStringLiteral("TreeView"));
            w->MailList_Click();
            ASSERT_EQ(w->CurrentMsgNum(), position);
        };
        clickNode(2);
        press(w->MailList, Qt::Key_Delete);
        ASSERT_EQ(jam()->PositionOfKey(QString::number(second.number)), 0);
        clickNode(10);
        press(w->MailList, Qt::Key_F4);
        ASSERT_TRUE(editor.isVisible());
        EXPECT_EQ(editor.txtTo->text(), volkov);
        ASSERT_NO_FATAL_FAILURE(sendReply());
        replyAnswers(tenth);

        auto fresh = jam();
        MessageBase *b = w->baseObjectIfAny(3);
        const TreeMessageModel *tree = w->treeModel();
        ASSERT_EQ(tree->nodeCount(), fresh->MessageCount());
        QSet<QString> named;
        for (qint32 n = 1; n <= tree->nodeCount(); ++n) {
            const QString key = b->MessageKeyByNum(tree->positionOfNode(n));
            EXPECT_GT(fresh->PositionOfKey(key), 0) << n;
            named.insert(key);
        }
        EXPECT_EQ(named.size(), fresh->MessageCount());
        const Stored reply = stored(*fresh, fresh->MessageCount());
        const qint32 replyNode = w->MsgRowMap(b->PositionOfKey(QString::number(reply.number)));
        ASSERT_GT(replyNode, 0);
        const QModelIndex parent = tree->indexOfNode(replyNode).parent();
        ASSERT_TRUE(parent.isValid());
        EXPECT_EQ(b->MessageKeyByNum(tree->positionOfNode(tree->nodeNumber(parent))), QString::number(tenth.number));
        EXPECT_EQ(b->MessageKeyByNum(w->CurrentMsgNum()), QString::number(tenth.number));

        clickNode(b->PositionOfKey(QString::number(fifth.number)));
        EXPECT_TRUE(w->flFrom->text().contains(fifth.from)) << qPrintable(w->flFrom->text());
        press(w->MailList, Qt::Key_Delete);
        fresh = jam();
        EXPECT_EQ(fresh->PositionOfKey(QString::number(fifth.number)), 0);
        EXPECT_EQ(fresh->MessageCount(), 42);
    });
}
