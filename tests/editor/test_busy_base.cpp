// A base another program (a tosser) keeps locked, on the demo point with the
// program as main() runs it. Reading never waits for the lock: the list, the
// viewer, a walk down the list and a search of every area read at once (the
// waits are counted through the pause every lock wait makes, never timed).
// The read marks and the last-read position are skipped, and the area is
// told of in one box while the lock lasts; a search names its busy areas once,
// at its end, and stops at the yield where "Стоп" is pressed. Saves and
// deletes still wait and say so. Once the lock is given back everything is
// written again.
#include "BaseBusy.h"
#include "DemoAreaRun.h"
#include "LockHolder.h"
#include "frmFindDialog.h"
#include "jamBase.h"
#include "modFind.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QSet>
#include <QStatusBar>
#include <QTest>
#include <QTreeView>

namespace {

class BusyBase : public DemoAreaRun {
protected:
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
    // The file another program locks for an area: the .jhr or the .sqd.
    QString lockedFileOf(const QString &area) const
    {
        QString base = areaFile(area);
        for (const char *ext : {".jhr", ".sqd"})
            if (QFileInfo::exists(base + QLatin1String(ext)))
                base += QLatin1String(ext);
        return base;
    }
};

// Counts the pauses of every lock wait while it lives; nothing sleeps.
struct Waits {
    Waits() : previous(BaseBusy::setPauseHook([this](std::chrono::milliseconds) { ++count; })) {}
    ~Waits() { BaseBusy::setPauseHook(previous); }
    int count = 0;
    BaseBusy::PauseHook previous;
};

} // namespace

TEST_F(BusyBase, LockedAreaTellsOnceAndWorksOnceFree)
{
    const Waits waits;
    install();
    runProgram([this, &waits] {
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
            // A click on another message: told already while the lock lasts.
            boxes.clear();
            const QModelIndex first = list()->model()->index(0, 0);
            list()->scrollTo(first);
            QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, list()->visualRect(first).center());
            settle();
            EXPECT_EQ(boxTexts(), QStringList());
            // F2 in the list opens the editor; opening it writes nothing.
            boxes.clear();
            ASSERT_EQ(focused(), list());
            type(Qt::Key_F2);
            ASSERT_TRUE(waitFor([this] { return editor.isVisible(); }));
            EXPECT_EQ(boxTexts(), QStringList());
            closeEditor();
            EXPECT_EQ(filesOf(base), before) << "written while another program held the lock";
            EXPECT_EQ(waits.count, 0) << "a read waited for the lock";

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
            EXPECT_EQ(waits.count, 0);
        }
    });
}

// Five Downs in the message list of a locked area: each shows its message at
// once, nothing waits, one box names the area and nothing is written. Given
// back, the next Down marks again without a box; held again, one box again.
TEST_F(BusyBase, WalkDownTheListOfALockedArea)
{
    const Waits waits;
    install();
    runProgram([this, &waits] {
        for (const char *name : {"RU.LINUX", "N5020.LOCAL"}) {
            const QString area = QString::fromLatin1(name);
            SCOPED_TRACE(name);
            const QString locked = lockedFileOf(area);
            LockHolder tosser(locked);
            ASSERT_TRUE(tosser.take()) << qPrintable(locked);
            const QMap<QString, QByteArray> before = filesOf(locked);
            boxes.clear();
            clickArea(area);
            ASSERT_GT(list()->model()->rowCount(), 7);
            const QModelIndex first = list()->model()->index(0, 0);
            list()->scrollTo(first);
            QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, list()->visualRect(first).center());
            settle();
            ASSERT_EQ(focused(), list());
            QStringList shown{w->MailViewer->toPlainText()};
            for (int k = 0; k < 5; ++k) {
                ASSERT_NO_FATAL_FAILURE(down());
                shown << w->MailViewer->toPlainText();
            }
            EXPECT_EQ(QSet<QString>(shown.begin(), shown.end()).size(), shown.size()) << "a Down showed no new message";
            EXPECT_FALSE(shown.contains(QString()));
            EXPECT_EQ(waits.count, 0) << "a read waited for the lock";
            EXPECT_EQ(boxTexts(), QStringList{BaseBusy::BoxText({area})});
            EXPECT_EQ(filesOf(locked), before) << "written while another program held the lock";

            tosser.release();
            boxes.clear();
            ASSERT_NO_FATAL_FAILURE(down());
            EXPECT_EQ(boxTexts(), QStringList());
            EXPECT_NE(filesOf(locked), before) << "the read mark was not written once the lock was free";

            ASSERT_TRUE(tosser.take());
            for (int k = 0; k < 2; ++k)
                ASSERT_NO_FATAL_FAILURE(down());
            EXPECT_EQ(boxTexts(), QStringList{BaseBusy::BoxText({area})}) << "held again: told again, once";
            EXPECT_EQ(waits.count, 0);
        }
    });
}

// A search of every area while a tosser holds a JAM and a Squish area: the same
// hits as with no lock, no wait, one box naming both areas at its end. A hit
// of the locked Squish area opens in the viewer at once, with no second box.
TEST_F(BusyBase, SearchOfEveryAreaWithLockedAreas)
{
    install();
    runProgram([this] {
        frmFindDialog *find = searchAllAreas(QStringLiteral("Origin"));
        ASSERT_TRUE(find);
        auto *begin = find->findChild<QPushButton *>(QStringLiteral("cmdBeginFind"));
        begin->click();
        const QStringList freeHits = hitsOf(find);
        ASSERT_GT(freeHits.size(), 20);
        EXPECT_EQ(boxTexts(), QStringList());

        const QStringList lockedAreas{QStringLiteral("RU.LINUX"), QStringLiteral("N5020.LOCAL")};
        LockHolder jam(lockedFileOf(lockedAreas[0])), squish(lockedFileOf(lockedAreas[1]));
        ASSERT_TRUE(jam.take());
        ASSERT_TRUE(squish.take());
        const QMap<QString, QByteArray> jamBefore = filesOf(lockedFileOf(lockedAreas[0]));
        const QMap<QString, QByteArray> squishBefore = filesOf(lockedFileOf(lockedAreas[1]));
        const Waits waits;
        boxes.clear();
        begin->click();
        EXPECT_EQ(hitsOf(find), freeHits);
        EXPECT_EQ(waits.count, 0) << "the search waited for a lock";
        const QStringList told = boxTexts();
        ASSERT_EQ(told.size(), 1) << told.join(QLatin1Char('|')).toStdString();
        EXPECT_TRUE(told[0] == BaseBusy::BoxText(lockedAreas)
                    || told[0] == BaseBusy::BoxText({lockedAreas[1], lockedAreas[0]}))
            << told[0].toStdString();
        EXPECT_EQ(find->findChild<QStatusBar *>()->currentMessage(), QStringLiteral("Поиск окончен"));
        find->grab().save(testsupport::scratchDir() + QStringLiteral("/busy_search.png"));

        // The viewer on a hit of the locked Squish area.
        int row = -1;
        for (int r = 0; r < find->results().rowCount() && row < 0; ++r)
            if (find->results().hit(r).area == lockedAreas[1])
                row = r;
        ASSERT_GE(row, 0);
        boxes.clear();
        find->findChild<QTreeView *>(QStringLiteral("FindList"))->setCurrentIndex(find->results().index(row, 0));
        find->findChild<QPushButton *>(QStringLiteral("cmdView"))->click();
        ASSERT_TRUE(waitFor([this] { return editor.isVisible(); }));
        EXPECT_EQ(editor.EditorMode(), 99);
        EXPECT_TRUE(editor.rtfMessage->toPlainText().contains(QStringLiteral("Origin")));
        EXPECT_EQ(boxTexts(), QStringList()) << "the search has told of the area";
        EXPECT_EQ(waits.count, 0);
        closeEditor();
        EXPECT_EQ(filesOf(lockedFileOf(lockedAreas[0])), jamBefore);
        EXPECT_EQ(filesOf(lockedFileOf(lockedAreas[1])), squishBefore);
        find->close();
    });
}

// "Стоп" pressed (a click posted to the button) at each yield of a search of
// every area, a Squish area locked: the search ends there. No area is scanned
// after it, no hit is added, the window says so and can search again.
TEST_F(BusyBase, StopAtEveryYieldOfTheSearchEndsItThere)
{
    install();
    runProgram([this] {
        LockHolder squish(lockedFileOf(QStringLiteral("N5020.LOCAL")));
        ASSERT_TRUE(squish.take());
        frmFindDialog *find = searchAllAreas(QStringLiteral("Origin"));
        ASSERT_TRUE(find);
        auto *begin = find->findChild<QPushButton *>(QStringLiteral("cmdBeginFind"));
        auto *stop = find->findChild<QPushButton *>(QStringLiteral("cmdStopFind"));
        const Waits waits;

        // The search's own yields (one per area scanned) and the JAM reader's.
        int yields = 0, scans = 0, stopAt = 0, scansAfter = 0, hitsAtStop = -1;
        std::vector<int> hitsBy; // the whole search's hits at each of its yields
        const auto at = [&](bool scanYield) {
            ++yields;
            scans += scanYield;
            if (stopAt == 0)
                hitsBy.push_back(find->results().rowCount());
            if (stopAt > 0 && yields > stopAt)
                scansAfter += scanYield;
            if (yields == stopAt) {
                ASSERT_TRUE(stop->isEnabled());
                postClick(stop);
                QCoreApplication::processEvents();
                hitsAtStop = find->results().rowCount();
                return;
            }
            QCoreApplication::processEvents();
        };
        const SearchYields yieldsRun(at);
        begin->click();
        const int total = yields, allScans = scans, allHits = find->results().rowCount();
        ASSERT_GT(allScans, 3);
        ASSERT_GT(total, allScans);
        for (stopAt = 1; stopAt <= total; ++stopAt) {
            SCOPED_TRACE(stopAt);
            yields = scans = scansAfter = 0;
            hitsAtStop = -1;
            boxes.clear();
            begin->click();
            EXPECT_FALSE(find->scanning());
            EXPECT_EQ(scansAfter, 0) << "an area was scanned after the stop";
            EXPECT_EQ(find->results().rowCount(), hitsAtStop) << "hits were added after the stop";
            // Fewer hits, where the rest of the search found more (the netmail
            // folder, scanned last, holds none).
            if (hitsBy[size_t(stopAt - 1)] < allHits)
                EXPECT_LT(find->results().rowCount(), allHits);
            EXPECT_EQ(find->findChild<QStatusBar *>()->currentMessage(), QStringLiteral("Поиск приостановлен"));
            EXPECT_TRUE(begin->isEnabled());
            EXPECT_FALSE(stop->isEnabled());
            EXPECT_LE(boxes.boxes().size(), 1);
        }
        EXPECT_EQ(waits.count, 0);
        find->close();
    });
}

// Saves and deletes still wait for the lock (all their tries) and say so, in
// the same words for a JAM and a Squish base; the base is untouched.
TEST_F(BusyBase, SavesAndDeletesWaitAndSaySo)
{
    install();
    runProgram([this] {
        const struct { const char *area; bool remove; const char *says; } cases[] = {
            {"RU.LINUX", false, "База сообщений занята другой программой."},
            {"RU.LINUX", true, "База сообщений занята другой программой."},
            {"N5020.LOCAL", false, "База сообщений занята другой программой."},
        };
        for (const auto &c : cases) {
            const QString area = QString::fromLatin1(c.area);
            SCOPED_TRACE(std::string(c.area) + (c.remove ? " delete" : " save"));
            const QString locked = lockedFileOf(area);
            clickArea(area);
            LockHolder tosser(locked);
            ASSERT_TRUE(tosser.take());
            const QMap<QString, QByteArray> before = filesOf(locked);
            const Waits waits;
            boxes.clear();
            if (c.remove) {
                boxes.msgBoxAnswers = {ui::vbYes};
                command("mcDeleteMail");
            } else {
                ASSERT_EQ(focused(), list());
                type(Qt::Key_F2);
                ASSERT_TRUE(waitFor([this] { return editor.isVisible(); }));
                editor.txtSubj->setText(QStringLiteral("Под замком"));
                boxes.msgBoxAnswers = {ui::vbNo};
                editor.ToolBar_ButtonClick(1);
                settle();
                closeEditor();
            }
            EXPECT_GT(waits.count, 0) << "the write did not wait for the lock";
            const QStringList said = boxTexts();
            EXPECT_TRUE(said.join(QLatin1Char('|')).contains(QString::fromUtf8(c.says)))
                << said.join(QLatin1Char('|')).toStdString();
            // In Russian, as for every base: no detail of the Squish kit in English.
            EXPECT_FALSE(said.join(QLatin1Char('|')).contains(QStringLiteral("locked by another program")));
            EXPECT_FALSE(said.join(QLatin1Char('|')).contains(QStringLiteral("Open Area")))
                << said.join(QLatin1Char('|')).toStdString();
            EXPECT_FALSE(said.contains(QStringLiteral("Сообщение сохранено.")));
            EXPECT_EQ(filesOf(locked), before);
        }
    });
}
