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
    void rowsMatchTheBase()
    {
        auto fresh = jam();
        ASSERT_EQ(w->flatModel()->rowCount(), fresh->MessageCount());
        MessageBase *b = w->baseObjectIfAny(3);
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
