// Where the windows of the program hand over to each other, run as main() runs
// them (AppWiring::Install, RunProgram) on the demo point: a click in the
// viewer's text, the editor's status bar of a reply, and the editor deleting
// the original while the main window builds the list of the same area.
#include "CrLfPositions.h"
#include "DemoProgram.h"
#include "MessageListModels.h"

#include <QAbstractTextDocumentLayout>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>

namespace {

class Handover : public DemoProgramRun {
protected:
    // The position of the first message of the open area from `address`.
    qint32 positionFrom(qint32 type, const QString &address) const
    {
        MessageBase *b = w->baseObjectIfAny(type);
        for (qint32 p = 1; b && p <= b->MessageCount(); ++p) {
            b->GetHeadesByNum(p);
            if (b->FromAddr() == address || b->FromAddr().startsWith(address + QLatin1Char('.'))
                || b->FromAddr().startsWith(address + QLatin1Char('@')))
                return p;
        }
        return 0;
    }
    // Left clicks on the text of `box` scrolled to its end: on the middle of the
    // character at document position `address`, on empty space below the text
    // (at the left and under that character) and `beside` pixels right of the
    // character at `lineEnd`. Only the click on the address shows `onAddress`.
    void clickAround(QTextEdit *box, int address, int lineEnd, int beside, const QStringList &onAddress)
    {
        box->verticalScrollBar()->setValue(box->verticalScrollBar()->maximum());
        QCoreApplication::processEvents();
        const auto pointOf = [box](int position) {
            QTextCursor c(box->document());
            c.setPosition(position);
            const QRect before = box->cursorRect(c);
            c.movePosition(QTextCursor::NextCharacter);
            return QPoint((before.x() + box->cursorRect(c).x()) / 2, before.center().y());
        };
        const QPoint onWord = pointOf(address);
        const QPoint end = pointOf(lineEnd);
        const QRectF lastRect = box->document()->documentLayout()->blockBoundingRect(box->document()->lastBlock());
        const int belowText = int(lastRect.bottom()) - box->verticalScrollBar()->value() + 8;
        ASSERT_LT(belowText, box->viewport()->height()) << "no empty space below the text";

        const struct {
            const char *what;
            QPoint at;
            QStringList prompts;
        } cases[] = {
            {"below the text", QPoint(5, belowText), {}},
            {"below the text, under the address", QPoint(onWord.x(), belowText), {}},
            {"right of a line's end", QPoint(end.x() + beside, end.y()), {}},
            {"on the origin's address", onWord, onAddress},
        };
        for (const auto &c : cases) {
            SCOPED_TRACE(c.what);
            boxes.clear();
            boxes.msgBoxAnswers = {ui::vbNo};
            QTest::mouseClick(box->viewport(), Qt::LeftButton, {}, c.at);
            QCoreApplication::processEvents();
            EXPECT_EQ(boxTexts(), c.prompts);
        }
    }
};

// A left click on the viewer's text: on an address it opens or offers the
// contact, on empty space beside or below the text it does nothing.
TEST_F(Handover, ViewerClicksOnlyOnWords)
{
    runProgram([this] {
        w->resize(1200, 900);
        openArea(QStringLiteral("RU.LINUX"));
        const qint32 pos = positionFrom(3, QStringLiteral("2:5015/11"));
        ASSERT_GT(pos, 0);
        clickRow(pos);
        QTextEdit *viewer = w->MailViewer;
        QCoreApplication::processEvents();
        const QString text = crLfTextOf(*viewer->document());
        const QString origin = QStringLiteral("(2:5015/11)");
        ASSERT_TRUE(text.trimmed().endsWith(origin)) << qPrintable(text);
        const CrLfMap map(text);
        const int address = int(text.lastIndexOf(origin)) + 1;
        // The last line in view, with room below it; beside the first line's end.
        clickAround(viewer, map.toDocument(address + 3), map.toDocument(int(text.indexOf(QStringLiteral("\r\n")))), 200,
                    {QStringLiteral("Контакт с адресом: 2:5015/11 не найден!\r\nДобавить?")});
    });
}

// A left click in the editor's text: on an address it offers the contact, on
// empty space below the text or beside a line's end it only places the caret.
TEST_F(Handover, EditorClicksOnlyOnWords)
{
    runProgram([this] {
        openArea(QStringLiteral("RU.LINUX"));
        const qint32 pos = positionFrom(w->OpenAreaType(), QStringLiteral("2:5015/11"));
        ASSERT_GT(pos, 0);
        clickRow(pos);
        w->action(QStringLiteral("mnuReplyNotCit"))->trigger();
        ASSERT_TRUE(editor.isVisible());
        editor.resize(900, 700);
        QCoreApplication::processEvents();
        QTextEdit *text = editor.rtfMessage;
        const QString plain = text->toPlainText();
        const QString own = QStringLiteral("2:5020/1234.56");
        const int address = int(plain.lastIndexOf(own));
        ASSERT_GT(address, 0) << qPrintable(plain);
        // Beside the origin line's end.
        clickAround(text, address + 3, int(plain.lastIndexOf(QLatin1Char(')'))), 60,
                    {QStringLiteral("Контакт с адресом: ") + own + QStringLiteral(" не найден!\r\nДобавить?")});
    });
}

// The status bar of a reply names the cities of both addresses from the
// program folder's city.txt, also for echomail, whose address box stays empty.
TEST_F(Handover, ReplyStatusBarNamesTheAddresseesCity)
{
    runProgram([this] {
        const struct {
            const char *area, *command, *to;
        } cases[] = {
            {"RU.LINUX", "mnuReplyQuote", "В город Тверь"},
            {"RU.LINUX", "mnuReplyNotCit", "В город Тверь"},
            {"FIDO7.HUMOR", "mnuReplyQuote", "В город Тверь"},
        };
        for (const auto &c : cases) {
            SCOPED_TRACE(std::string(c.area) + " " + c.command);
            openArea(QString::fromLatin1(c.area));
            const qint32 type = w->OpenAreaType();
            const qint32 pos = positionFrom(type, QStringLiteral("2:5015/11"));
            ASSERT_GT(pos, 0);
            clickRow(pos);
            w->action(QLatin1String(c.command))->trigger();
            ASSERT_TRUE(editor.isVisible());
            EXPECT_EQ(editor.StatusPanel2->text(), QString::fromUtf8(c.to));
            EXPECT_NE(editor.StatusPanel1->text(), QStringLiteral("Письмо из города Unknown City"));
            editor.settxtChangeFlag(false);
            editor.close();
            QCoreApplication::processEvents();
        }
        EXPECT_TRUE(boxes.boxes().isEmpty()) << qPrintable(boxTexts().join(QLatin1Char('|')));
    });
}

// "Удалить оригинал?" answered Yes while the main window builds the list of
// the same *.MSG folder: the file goes and the list matches the folder after.
TEST_F(Handover, DeleteOriginalDuringABuildOfTheSameArea)
{
    const QString folder = netFolder;
    // One kill/sent message, copied to 2,100 files with subjects of their own.
    QByteArray bytes;
    {
        auto b = MessageBase::create(BaseTypeCode::Msg);
        const QString scratch = out + QStringLiteral("/one");
        QDir().mkpath(scratch);
        b->setDBName(scratch);
        b->OpenDB();
        b->setFrom(QStringLiteral("Павел Козлов"));
        b->setFromAddr(QStringLiteral("2:5020/1234"));
        b->setrTo(QStringLiteral("Иван Петров"));
        b->setrToAddr(QStringLiteral("2:5020/1234.56"));
        b->setSubj(QStringLiteral("Subject"));
        b->setMessageFlags(0x0100 | 0x0080 | 0x0001);
        b->setMessage(QStringLiteral("text\r"));
        ASSERT_EQ(b->WriteMessage(), 0);
        const QStringList files = QDir(scratch).entryList({QStringLiteral("*.msg")}, QDir::Files);
        ASSERT_EQ(files.size(), 1);
        QFile f(scratch + QLatin1Char('/') + files.first());
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        bytes = f.readAll();
    }
    ASSERT_GT(bytes.size(), 190);
    for (int i = 1; i <= 2100; ++i) {
        QByteArray copy = bytes;
        const QByteArray subj = "Kill " + QByteArray::number(i);
        copy.replace(72, 72, subj + QByteArray(72 - subj.size(), '\0'));
        QFile f(folder + QStringLiteral("/%1.msg").arg(1000 + i));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(copy);
    }
    runProgram([this, folder] {
        openArea(QStringLiteral("Netmail"));
        MessageBase *b = w->baseObjectIfAny(1);
        ASSERT_TRUE(b);
        ASSERT_GT(b->MessageCount(), 2100);
        const qint32 pos = 40;
        clickRow(pos);
        b->GetHeadesByNum(pos);
        const QString subject = b->Subj();
        ASSERT_TRUE(subject.startsWith(QStringLiteral("Kill "))) << qPrintable(subject);
        w->action(QStringLiteral("mnuReplyQuote"))->trigger();
        ASSERT_TRUE(editor.isVisible());
        ASSERT_EQ(editor.txtSubj->text(), subject);

        bool replySaved = false;
        frmMain::setYieldHook([&] {
            if (replySaved || !w->KeepBuilding() || w->flatModel()->rowCount() < 10)
                return;
            replySaved = true;
            boxes.msgBoxAnswers = {ui::vbYes};
            editor.ToolBar_ButtonClick(1);
        });
        openArea(QStringLiteral("Netmail"));
        frmMain::setYieldHook({});
        ASSERT_TRUE(replySaved);
        EXPECT_FALSE(editor.isVisible());
        EXPECT_TRUE(boxTexts().contains(QStringLiteral("Сообщение сохранено.\r\nУдалить оригинал письма?")));

        // The folder as it is now, read afresh.
        auto fresh = MessageBase::create(BaseTypeCode::Msg);
        fresh->setDBName(folder);
        fresh->OpenDB();
        const qint32 now = fresh->MessageCount();
        bool originalThere = false;
        for (qint32 p = 1; p <= now; ++p) {
            fresh->GetHeadesByNum(p);
            originalThere |= fresh->Subj() == subject && fresh->From() == QStringLiteral("Павел Козлов");
        }
        EXPECT_FALSE(originalThere) << qPrintable(boxTexts().join(QLatin1Char('|')));
        ASSERT_EQ(b->MessageCount(), now);
        ASSERT_EQ(w->flatModel()->rowCount(), now);
        for (qint32 r = 0; r < now; ++r) {
            ASSERT_EQ(w->flatModel()->tagAt(r), QStringLiteral("N%1N").arg(r + 1)) << r;
            ASSERT_EQ(w->MsgRowMap(r + 1), r + 1) << r;
        }
        for (qint32 p : {1, pos - 1, pos, pos + 1, now}) {
            fresh->GetHeadesByNum(p);
            EXPECT_TRUE(w->flatModel()->index(p - 1, 0).data().toString().endsWith(fresh->Subj())) << p;
        }
    });
}

// A reply saved (the original kept) while the main window builds the list of
// the same *.MSG folder: once the opening ends, the list holds the reply too.
TEST_F(Handover, ReplySavedDuringABuildOfTheSameAreaIsListed)
{
    const QString folder = netFolder;
    {
        auto b = MessageBase::create(BaseTypeCode::Msg);
        b->setDBName(folder);
        b->OpenDB();
        for (int i = 1; i <= 2100; ++i) {
            b->setFrom(QStringLiteral("Павел Козлов"));
            b->setFromAddr(QStringLiteral("2:5020/1234"));
            b->setrTo(QStringLiteral("Иван Петров"));
            b->setrToAddr(QStringLiteral("2:5020/1234.56"));
            b->setSubj(QStringLiteral("Keep %1").arg(i));
            b->setMessageFlags(0x0100 | 0x0001);
            b->setMessage(QStringLiteral("text\r"));
            if (i == 1) {
                ASSERT_EQ(b->WriteMessage(), 0);
                continue;
            }
            // The same file under further numbers: quicker than 2,100 writes.
            const QStringList files = QDir(folder).entryList({QStringLiteral("*.msg")}, QDir::Files, QDir::Name);
            QFile first(folder + QLatin1Char('/') + files.first());
            ASSERT_TRUE(first.open(QIODevice::ReadOnly));
            const QByteArray bytes = first.readAll();
            for (int n = 2; n <= 2100; ++n) {
                QFile f(folder + QStringLiteral("/%1.msg").arg(5000 + n));
                ASSERT_TRUE(f.open(QIODevice::WriteOnly));
                f.write(bytes);
            }
            break;
        }
    }
    runProgram([this, folder] {
        openArea(QStringLiteral("Netmail"));
        MessageBase *b = w->baseObjectIfAny(1);
        ASSERT_TRUE(b);
        const qint32 before = b->MessageCount();
        ASSERT_GT(before, 2100);
        clickRow(40);
        w->action(QStringLiteral("mnuReplyQuote"))->trigger();
        ASSERT_TRUE(editor.isVisible());

        bool replySaved = false;
        frmMain::setYieldHook([&] {
            if (replySaved || !w->KeepBuilding() || w->flatModel()->rowCount() < 10)
                return;
            replySaved = true;
            boxes.msgBoxAnswers = {ui::vbNo};
            editor.ToolBar_ButtonClick(1);
        });
        openArea(QStringLiteral("Netmail"));
        frmMain::setYieldHook({});
        ASSERT_TRUE(replySaved);
        EXPECT_FALSE(editor.isVisible());

        auto fresh = MessageBase::create(BaseTypeCode::Msg);
        fresh->setDBName(folder);
        fresh->OpenDB();
        const qint32 now = fresh->MessageCount();
        ASSERT_EQ(now, before + 1); // the reply, the original kept
        EXPECT_EQ(b->MessageCount(), now);
        EXPECT_EQ(w->flatModel()->rowCount(), now);
        EXPECT_EQ(w->MsgRowMap(now), now);
    });
}

} // namespace
