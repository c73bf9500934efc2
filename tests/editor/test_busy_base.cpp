// A base another program (a tosser) keeps locked, on the demo point with the
// program as main() runs it: a click on the area waits for the lock as a save
// does, then one box names the area; nothing in the base changes while the
// lock is held; once it is given back the area opens without a box and F2
// opens the editor whose save lands.
#include "BaseBusy.h"
#include "BaseLock.h"
#include "DemoProgram.h"
#include "LockHolder.h"
#include "SquishKit.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMap>
#include <QTest>
#include <QTreeView>

namespace {

class BusyBase : public DemoProgramRun {
protected:
    static void settle()
    {
        for (int i = 0; i < 6; ++i)
            QCoreApplication::processEvents();
    }
    // Lets the loop run until `done` holds, for at most 10 s.
    static bool waitFor(const std::function<bool()> &done)
    {
        const QDeadlineTimer limit(10000);
        while (!done() && !limit.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return done();
    }
    // A click on an area's row; the opening runs inside it.
    void clickArea(const QString &name)
    {
        QApplication::setActiveWindow(w.get());
        w->EchoList->setFocus();
        settle();
        const QModelIndex i = w->EchoList->areaModel()->index(rowOf(name), 0);
        ASSERT_TRUE(i.isValid()) << qPrintable(name);
        w->EchoList->scrollTo(i);
        QTest::mouseClick(w->EchoList->viewport(), Qt::LeftButton, {}, w->EchoList->visualRect(i).center());
        ASSERT_TRUE(waitFor([this] { return !w->AreaOpening(); }));
        settle();
    }
    QTreeView *list() const { return w->ListViewMode() == QLatin1String("TreeView") ? w->MailList : w->MailList2; }
    // The files of an area's base, by name, with their bytes.
    static QMap<QString, QByteArray> filesOf(const QString &base)
    {
        const QFileInfo info(base);
        const QString stem = info.completeBaseName().toLower();
        QMap<QString, QByteArray> files;
        for (const QFileInfo &f : info.dir().entryInfoList(QDir::Files))
            if (f.completeBaseName().toLower() == stem || f.fileName() == QLatin1String("echomail.jam"))
                files[f.fileName()] = testsupport::readFile(f.filePath());
        return files;
    }
    void closeEditor()
    {
        editor.settxtChangeFlag(false);
        editor.close();
        settle();
    }
};

} // namespace

TEST_F(BusyBase, LockedAreaTellsOnceAndWorksOnceFree)
{
    // The wait for the lock, shortened; the program's is 50 tries 100 ms apart.
    BaseLock::setRetry(5, std::chrono::milliseconds(20));
    FmaSetLockRetries(3);
    const auto restore = qScopeGuard([] {
        BaseLock::setRetry(50, std::chrono::milliseconds(100));
        FmaSetLockRetries(50);
    });
    install();
    runProgram([this] {
        const struct { const char *area; const char *lockedFile; } cases[] = {
            {"RU.LINUX", ".jhr"},
            {"N5020.LOCAL", ".sqd"},
        };
        for (const auto &c : cases) {
            const QString area = QString::fromLatin1(c.area);
            SCOPED_TRACE(c.area);
            QString base = areaFile(area);
            if (!base.endsWith(QLatin1String(c.lockedFile), Qt::CaseInsensitive))
                base += QLatin1String(c.lockedFile);
            ASSERT_TRUE(QFileInfo::exists(base)) << qPrintable(base);
            const qint32 count = reread(areaFile(area))->MessageCount();
            ASSERT_GT(count, 1);

            LockHolder tosser(base);
            ASSERT_TRUE(tosser.take());
            const QMap<QString, QByteArray> before = filesOf(base);
            boxes.clear();
            clickArea(area);
            // One box, naming the area; the messages are listed and one is shown all the same.
            EXPECT_EQ(boxTexts(), QStringList{BaseBusy::BoxText({area})});
            EXPECT_TRUE(boxTexts().value(0).contains(QStringLiteral("База сообщений занята другой программой.")));
            EXPECT_EQ(list()->model()->rowCount(), count);
            EXPECT_FALSE(w->MailViewer->toPlainText().trimmed().isEmpty());
            // A click on another message: the same, once.
            boxes.clear();
            const QModelIndex first = list()->model()->index(0, 0);
            list()->scrollTo(first);
            QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, list()->visualRect(first).center());
            settle();
            EXPECT_EQ(boxTexts(), QStringList{BaseBusy::BoxText({area})});
            // F2 in the list opens the editor; opening it writes nothing.
            boxes.clear();
            ASSERT_EQ(focused(), list());
            type(Qt::Key_F2);
            ASSERT_TRUE(waitFor([this] { return editor.isVisible(); }));
            EXPECT_EQ(boxTexts(), QStringList());
            closeEditor();
            EXPECT_EQ(filesOf(base), before) << "written while another program held the lock";

            // The lock given back: the area opens without a box, F2 writes a message.
            tosser.release();
            boxes.clear();
            clickArea(area);
            EXPECT_EQ(boxTexts(), QStringList());
            ASSERT_EQ(focused(), list());
            type(Qt::Key_F2);
            ASSERT_TRUE(waitFor([this] { return editor.isVisible(); }));
            editor.txtSubj->setText(QStringLiteral("После тоссера"));
            boxes.msgBoxAnswers = {ui::vbNo}; // an original stays
            editor.ToolBar_ButtonClick(1);
            ASSERT_TRUE(waitFor([this] { return !editor.isVisible(); }));
            EXPECT_EQ(boxTexts(), QStringList{QStringLiteral("Сообщение сохранено.")});
            auto back = reread(areaFile(area));
            ASSERT_EQ(back->MessageCount(), count + 1);
            back->GetHeadesByNum(count + 1);
            EXPECT_EQ(back->Subj(), QStringLiteral("После тоссера"));
        }
    });
}
