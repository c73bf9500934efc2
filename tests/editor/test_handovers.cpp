// Where the windows of the program hand over to each other, run as main() runs
// them (AppWiring::Install, RunProgram) on the demo point: a click in the
// viewer's text, the editor's status bar of a reply, and the editor deleting
// the original while the main window builds the list of the same area.
#include "AppWiring.h"
#include "ComObject.h"
#include "CrLfPositions.h"
#include "DemoPoint.h"
#include "MainWindowHost.h"
#include "MessageBase.h"
#include "MessageListModels.h"
#include "ScriptedUi.h"
#include "SettingsKeys.h"
#include "TestSupport.h"
#include "Ui.h"
#include "frmMailEditor.h"
#include "frmMain.h"
#include "frmStart.h"
#include "modCommon.h"
#include "modMain.h"

#include <QAction>
#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QScopeGuard>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

class Handover : public ::testing::Test {
protected:
    void SetUp() override
    {
        out = testsupport::scratchDir() + QStringLiteral("/handover-demo");
        QDir(out).removeRecursively();
        ASSERT_TRUE(DemoPoint::writeSettings(out));
        QString error;
        ASSERT_GT(DemoPoint::build(QStringLiteral(VLR_DEMO_SOURCE), out, &error), 0) << error.toStdString();
        Settings::Save(Settings::MainFormEffect, QStringLiteral("0"));
        Settings::Save(Settings::MailListView, QStringLiteral("ListView"));
        Settings::Save(Settings::Semaphore, QString());
        modCommon::setStartupDirForTesting(testsupport::binDir() + QLatin1Char('/'));
        ASSERT_TRUE(com::RegisterClass(QStringLiteral("Tosscfg.clsEchoNames"), testsupport::binDir() + QStringLiteral("/Tosscfg.so")));
        ASSERT_TRUE(com::RegisterClass(QStringLiteral("Norrow.clsReadDb"), testsupport::binDir() + QStringLiteral("/Norrow.so")));
        const auto reg = com::RegisterLibrary(testsupport::binDir() + QStringLiteral("/Plugins/Perslist.so"), std::chrono::seconds(10));
        ASSERT_EQ(reg.kind, com::RegisterOutcome::Registered) << qPrintable(reg.description);
        frmMailEditor::sweepLights() = false;
        frmMailEditor::programDir() = out;
    }
    void TearDown() override
    {
        frmMain::setYieldHook({});
        if (editor) {
            editor->settxtChangeFlag(false);
            editor->close();
        }
        if (w)
            w->close();
        host.reset();
        w.reset();
        editor.reset();
        frmStart::resetForTesting();
        frmMain::resetForTesting();
        frmMain::hooks() = {};
        modCommon::ReleaseObjects();
        modCommon::setStartupDirForTesting(QString());
        QCoreApplication::processEvents();
    }
    // The windows main() makes, wired as main() wires them; `step` runs once
    // the program's message loop runs, then the program is closed.
    void run(std::function<void()> step)
    {
        editor = std::make_unique<frmMailEditor>();
        w = std::make_unique<frmMain>();
        host = std::make_unique<MainWindowHost>(w.get());
        AppWiring::Install(*w, *editor, *host);
        inTheLoop([this, step] {
            if (frmStart *s = frmStart::openForm())
                s->UnloadMe();
            QApplication::setActiveWindow(w.get());
            const auto finish = qScopeGuard([this] {
                if (editor->isVisible()) {
                    editor->settxtChangeFlag(false);
                    editor->close();
                }
                w->close();
            });
            step();
        });
        EXPECT_EQ(w->RunProgram(), 0);
    }
    static void inTheLoop(std::function<void()> step)
    {
        QTimer::singleShot(0, [step] {
            if (QThread::currentThread()->loopLevel() == 0)
                inTheLoop(step);
            else
                step();
        });
    }
    void openArea(const QString &name)
    {
        int row = -1;
        for (int r = 0; r < w->EchoList->areaModel()->size(); ++r)
            if (w->EchoList->areaModel()->row(r).Text == name)
                row = r;
        ASSERT_GE(row, 0) << name.toStdString();
        w->EchoList->selectRow(row);
        w->EchoList_MouseUp(1);
    }
    void clickRow(qint32 position)
    {
        w->SelectRowOfPosition(position, QStringLiteral("ListView"));
        w->MailList2_Click();
        ASSERT_EQ(w->CurrentMsgNum(), position);
    }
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
    QStringList prompts() const
    {
        QStringList t;
        for (const ui::ShownBox &b : boxes.boxes())
            t << b.prompt;
        return t;
    }

    QString out;
    ui::ScriptedUi boxes;
    std::unique_ptr<frmMailEditor> editor;
    std::unique_ptr<frmMain> w;
    std::unique_ptr<MainWindowHost> host;
};

// A left click on the viewer's text: on an address it opens or offers the
// contact, on empty space beside or below the text it does nothing.
TEST_F(Handover, ViewerClicksOnlyOnWords)
{
    run([this] {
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
        const auto pointOf = [viewer, &text](int offset) {
            QTextCursor c(viewer->document());
            c.setPosition(CrLfMap(text).toDocument(offset));
            const QRect before = viewer->cursorRect(c);
            c.movePosition(QTextCursor::NextCharacter);
            const QRect after = viewer->cursorRect(c);
            return QPoint((before.x() + after.x()) / 2, before.center().y());
        };
        const int address = int(text.lastIndexOf(origin)) + 1;
        QPoint onAddress = pointOf(address + 3);
        // The last line in view, with room below it.
        viewer->verticalScrollBar()->setValue(viewer->verticalScrollBar()->maximum());
        QCoreApplication::processEvents();
        onAddress = pointOf(address + 3);
        const QTextBlock last = viewer->document()->lastBlock();
        const QRectF lastRect = viewer->document()->documentLayout()->blockBoundingRect(last);
        const int belowText = int(lastRect.bottom()) - viewer->verticalScrollBar()->value() + 8;
        ASSERT_LT(belowText, viewer->viewport()->height()) << "no empty space below the text";
        const QPoint lineEnd = pointOf(int(text.indexOf(QStringLiteral("\r\n"))));

        const struct {
            const char *what;
            QPoint at;
            QStringList prompts;
        } cases[] = {
            {"below the text", QPoint(5, belowText), {}},
            {"below the text, under the address", QPoint(onAddress.x(), belowText), {}},
            {"right of the first line's end", QPoint(lineEnd.x() + 200, lineEnd.y()), {}},
            {"on the origin's address", onAddress, {QStringLiteral("Контакт с адресом: 2:5015/11 не найден!\r\nДобавить?")}},
        };
        for (const auto &c : cases) {
            SCOPED_TRACE(c.what);
            boxes.clear();
            boxes.msgBoxAnswers = {ui::vbNo};
            QTest::mouseClick(viewer->viewport(), Qt::LeftButton, {}, c.at);
            QCoreApplication::processEvents();
            EXPECT_EQ(prompts(), c.prompts);
        }
    });
}

// A left click in the editor's text: on an address it offers the contact, on
// empty space below the text or beside a line's end it only places the caret.
TEST_F(Handover, EditorClicksOnlyOnWords)
{
    run([this] {
        openArea(QStringLiteral("RU.LINUX"));
        const qint32 pos = positionFrom(w->OpenAreaType(), QStringLiteral("2:5015/11"));
        ASSERT_GT(pos, 0);
        clickRow(pos);
        w->action(QStringLiteral("mnuReplyNotCit"))->trigger();
        ASSERT_TRUE(editor->isVisible());
        editor->resize(900, 700);
        QCoreApplication::processEvents();
        QTextEdit *text = editor->rtfMessage;
        const QString plain = text->toPlainText();
        const QString own = QStringLiteral("2:5020/1234.56");
        const int address = int(plain.lastIndexOf(own));
        ASSERT_GT(address, 0) << qPrintable(plain);
        text->verticalScrollBar()->setValue(text->verticalScrollBar()->maximum());
        QCoreApplication::processEvents();
        const auto pointOf = [text](int position) {
            QTextCursor c(text->document());
            c.setPosition(position);
            const QRect before = text->cursorRect(c);
            c.movePosition(QTextCursor::NextCharacter);
            return QPoint((before.x() + text->cursorRect(c).x()) / 2, before.center().y());
        };
        const QPoint onAddress = pointOf(address + 3);
        const QRectF lastRect =
            text->document()->documentLayout()->blockBoundingRect(text->document()->lastBlock());
        const int belowText = int(lastRect.bottom()) - text->verticalScrollBar()->value() + 8;
        ASSERT_LT(belowText, text->viewport()->height()) << "no empty space below the text";
        const QPoint lineEnd = pointOf(int(plain.lastIndexOf(QLatin1Char(')'))));

        const struct {
            const char *what;
            QPoint at;
            QStringList prompts;
        } cases[] = {
            {"below the text", QPoint(5, belowText), {}},
            {"below the text, under the address", QPoint(onAddress.x(), belowText), {}},
            {"right of the origin line's end", QPoint(lineEnd.x() + 60, lineEnd.y()), {}},
            {"on the origin's address", onAddress, {QStringLiteral("Контакт с адресом: ") + own + QStringLiteral(" не найден!\r\nДобавить?")}},
        };
        for (const auto &c : cases) {
            SCOPED_TRACE(c.what);
            boxes.clear();
            boxes.msgBoxAnswers = {ui::vbNo};
            QTest::mouseClick(text->viewport(), Qt::LeftButton, {}, c.at);
            QCoreApplication::processEvents();
            EXPECT_EQ(prompts(), c.prompts);
        }
    });
}

// The status bar of a reply names the cities of both addresses from the
// program folder's city.txt, also for echomail, whose address box stays empty.
TEST_F(Handover, ReplyStatusBarNamesTheAddresseesCity)
{
    run([this] {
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
            ASSERT_TRUE(editor->isVisible());
            EXPECT_EQ(editor->StatusPanel2->text(), QString::fromUtf8(c.to));
            EXPECT_NE(editor->StatusPanel1->text(), QStringLiteral("Письмо из города Unknown City"));
            editor->settxtChangeFlag(false);
            editor->close();
            QCoreApplication::processEvents();
        }
        EXPECT_TRUE(boxes.boxes().isEmpty()) << qPrintable(prompts().join(QLatin1Char('|')));
    });
}

// "Удалить оригинал?" answered Yes while the main window builds the list of
// the same *.MSG folder: the file goes and the list matches the folder after.
TEST_F(Handover, DeleteOriginalDuringABuildOfTheSameArea)
{
    const QString folder = out + QStringLiteral("/netmail");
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
    run([this, folder] {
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
        ASSERT_TRUE(editor->isVisible());
        ASSERT_EQ(editor->txtSubj->text(), subject);

        bool saved = false;
        frmMain::setYieldHook([&] {
            if (saved || !w->KeepBuilding() || w->flatModel()->rowCount() < 10)
                return;
            saved = true;
            boxes.msgBoxAnswers = {ui::vbYes};
            editor->ToolBar_ButtonClick(1);
        });
        openArea(QStringLiteral("Netmail"));
        frmMain::setYieldHook({});
        ASSERT_TRUE(saved);
        EXPECT_FALSE(editor->isVisible());
        EXPECT_TRUE(prompts().contains(QStringLiteral("Сообщение сохранено.\r\nУдалить оригинал письма?")));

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
        EXPECT_FALSE(originalThere) << qPrintable(prompts().join(QLatin1Char('|')));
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

} // namespace
