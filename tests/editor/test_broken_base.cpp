// Bases that cannot be read, on the demo point with the program as main() runs
// it: a JAM area without its .jdt, a JAM area whose .jdt is cut short, a
// Squish area whose last frame runs past the end of its .sqd, a Squish area
// whose .sqd is cut after its header, and a *.MSG file of 100 bytes among good
// ones. A message whose text cannot be read shows its header and an empty
// text, never the text or the paper clip of the message read before; each
// area says so in at most one box per opening, a search of every area goes on
// past them and stops at "Стоп", and Ctrl+Q ends the program.
#include "DemoAreaRun.h"
#include "VellButton.h"
#include "jamBase.h"
#include "modFind.h"

#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QMap>
#include <QStatusBar>
#include <QWindow>

namespace {

// What the viewer shows of a message.
struct Shown {
    QString caption, from, text;
    bool paperClip = false;
};

class BrokenBase : public DemoAreaRun {
protected:
    // A click on a row of the message list.
    void clickMessageRow(int row)
    {
        const QModelIndex i = list()->model()->index(row, 0);
        ASSERT_TRUE(i.isValid()) << row;
        list()->scrollTo(i);
        QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, list()->visualRect(i).center());
        settle();
    }
    Shown shown() const
    {
        return {w->MailHead->title(), w->flFrom->text(), w->MailViewer->toPlainText(), w->cmdUUEDec->isVisible()};
    }
    // Opens the area, clicks its first row and steps down to its last one:
    // what the viewer showed of each position.
    QMap<qint32, Shown> walk(const QString &area)
    {
        QMap<qint32, Shown> seen;
        clickArea(area);
        const int rows = list()->model()->rowCount();
        if (rows == 0)
            return seen;
        clickMessageRow(0);
        seen[w->MessageInView()] = shown();
        for (int r = 1; r < rows; ++r) {
            down();
            if (::testing::Test::HasFatalFailure())
                return seen;
            seen[w->MessageInView()] = shown();
        }
        return seen;
    }
    // The netmail message with a UU picture on show: its text and its paper clip.
    void showTheMessageWithAFile()
    {
        clickArea(QStringLiteral("Netmail"));
        for (int r = 0; r < list()->model()->rowCount(); ++r) {
            clickMessageRow(r);
            if (w->cmdUUEDec->isVisible())
                return;
        }
        FAIL() << "no netmail message shows a paper clip";
    }
    static void cut(const QString &path, qint64 size)
    {
        QFile f(path);
        ASSERT_TRUE(f.resize(size)) << qPrintable(path);
    }
    // An area's base files without their extension.
    QString stem(const QString &area) const
    {
        const QString file = areaFile(area);
        return file.endsWith(QLatin1String(".jhr"), Qt::CaseInsensitive) || file.endsWith(QLatin1String(".sqd"), Qt::CaseInsensitive)
                   ? file.chopped(4)
                   : file;
    }
    // The offset of the last message's frame in a Squish base (its last index record).
    static qint64 lastFrame(const QString &stem)
    {
        const QByteArray sqi = testsupport::readFile(stem + QStringLiteral(".sqi"));
        return sqi.size() < 12 ? -1 : qFromLittleEndian<quint32>(sqi.constData() + sqi.size() - 12);
    }
    // The damage of each kind, done to the demo point.
    void breakJamWithoutTexts() { ASSERT_TRUE(QFile::remove(stem(QStringLiteral("FIDONET.ENG")) + QStringLiteral(".jdt"))); }
    void breakJamTextsCutShort()
    {
        const QString jdt = stem(QStringLiteral("RU.LINUX")) + QStringLiteral(".jdt");
        cut(jdt, QFileInfo(jdt).size() / 2);
    }
    void breakSquishLastFrame()
    {
        const QString base = stem(QStringLiteral("FIDO7.HUMOR"));
        const qint64 last = lastFrame(base);
        ASSERT_GT(last, 256);
        cut(base + QStringLiteral(".sqd"), last + 28 + 238 + 10);
    }
    void breakSquishAfterItsHeader() { cut(stem(QStringLiteral("N5020.LOCAL")) + QStringLiteral(".sqd"), 256); }
    void addShortMsgFile() { ASSERT_TRUE(testsupport::writeFile(netFolder + QStringLiteral("/99.msg"), QByteArray(100, 'x'))); }

    // The hits of areas other than these.
    static QStringList hitsOutside(const QStringList &hits, const QStringList &areas)
    {
        QStringList kept;
        for (const QString &h : hits)
            if (!areas.contains(h.section(QLatin1Char('|'), 0, 0)))
                kept << h;
        return kept;
    }
};

const QStringList kBrokenAreas{QStringLiteral("FIDONET.ENG"), QStringLiteral("RU.LINUX"), QStringLiteral("FIDO7.HUMOR"),
                               QStringLiteral("N5020.LOCAL"), QStringLiteral("Netmail")};

} // namespace

// Each broken area walked from its first message to its last after the
// netmail message with a file was read: one box, at its opening; each
// message shows what it showed before the damage, or its header over an
// empty text without a paper clip; a message whose header cannot be read
// (the Squish frame cut short) is not listed at all.
TEST_F(BrokenBase, WalkThroughABrokenAreaShowsNothingOfAnotherMessage)
{
    install();
    runProgram([this] {
        const struct {
            const char *area;
            std::function<void()> damage;
            bool emptyTexts; // some messages lose their texts
            int unlisted;    // the last messages that are no longer listed
        } cases[] = {
            {"FIDONET.ENG", [this] { breakJamWithoutTexts(); }, true, 0},
            {"RU.LINUX", [this] { breakJamTextsCutShort(); }, true, 0},
            {"FIDO7.HUMOR", [this] { breakSquishLastFrame(); }, false, 1},
            {"Netmail", [this] { addShortMsgFile(); }, false, 0},
        };
        for (const auto &c : cases) {
            const QString area = QString::fromLatin1(c.area);
            SCOPED_TRACE(c.area);
            const QMap<qint32, Shown> before = walk(area);
            ASSERT_FALSE(HasFatalFailure());
            ASSERT_GT(before.size(), 5);
            ASSERT_EQ(boxTexts(), QStringList());
            c.damage();
            ASSERT_FALSE(HasFatalFailure());
            ASSERT_NO_FATAL_FAILURE(showTheMessageWithAFile());
            const Shown withFile = shown();
            boxes.clear();

            const QMap<qint32, Shown> after = walk(area);
            ASSERT_FALSE(HasFatalFailure());
            const QStringList told = boxTexts();
            EXPECT_EQ(told.size(), 1) << told.join(QStringLiteral("\n--\n")).toStdString();
            EXPECT_EQ(after.keys(), before.keys().mid(0, before.size() - c.unlisted));
            int empty = 0;
            for (auto it = after.cbegin(); it != after.cend(); ++it) {
                SCOPED_TRACE(it.key());
                const Shown &was = before.value(it.key()), &now = it.value();
                if (now.text == was.text) {
                    EXPECT_EQ(now.paperClip, was.paperClip);
                } else {
                    // Empty: a Squish or *.MSG text shows its one line end.
                    EXPECT_EQ(now.text.trimmed(), QString()) << now.text.left(200).toStdString();
                    EXPECT_NE(now.text, withFile.text);
                    EXPECT_FALSE(now.paperClip);
                    ++empty;
                }
                // The header as the base keeps it.
                if (!now.from.endsWith(QStringLiteral(": ")))
                    EXPECT_EQ(now.from, was.from);
            }
            if (c.emptyTexts)
                EXPECT_GT(empty, 0);
            else
                EXPECT_EQ(empty, 0);
            // The last message as the user sees it.
            w->resize(900, 640);
            settle();
            w->grab().save(testsupport::scratchDir() + QStringLiteral("/broken_") + area + QStringLiteral(".png"));
            boxes.clear();
        }
    });
}

// A search of every area with five broken ones: the hits of every other area
// as before, at most one box per broken area, and the end of the search.
// Then "Стоп" (a click posted to the button) and the window's close at each
// yield of the search: it ends there, with no more boxes than broken areas.
TEST_F(BrokenBase, SearchOfEveryAreaGoesOnPastBrokenAreasAndStops)
{
    install();
    runProgram([this] {
        frmFindDialog *find = searchAllAreas(QStringLiteral("Origin"));
        ASSERT_TRUE(find);
        auto *begin = find->findChild<QPushButton *>(QStringLiteral("cmdBeginFind"));
        auto *stop = find->findChild<QPushButton *>(QStringLiteral("cmdStopFind"));
        begin->click();
        const QStringList goodHits = hitsOf(find);
        ASSERT_GT(goodHits.size(), 20);
        ASSERT_EQ(boxTexts(), QStringList());

        breakJamWithoutTexts();
        breakJamTextsCutShort();
        breakSquishLastFrame();
        breakSquishAfterItsHeader();
        addShortMsgFile();
        ASSERT_FALSE(HasFatalFailure());
        boxes.clear();
        begin->click();
        EXPECT_EQ(hitsOutside(hitsOf(find), kBrokenAreas), hitsOutside(goodHits, kBrokenAreas));
        const QStringList told = boxTexts();
        EXPECT_GE(told.size(), 1);
        EXPECT_LE(told.size(), kBrokenAreas.size()) << told.join(QStringLiteral("\n--\n")).toStdString();
        EXPECT_EQ(find->findChild<QStatusBar *>()->currentMessage(), QStringLiteral("Поиск окончен"));
        const int allBoxes = int(told.size());

        // The search's own yields (one per area) and the JAM reader's.
        for (const bool closeWindow : {false, true}) {
            SCOPED_TRACE(closeWindow ? "the window closed" : "Стоп");
            int yields = 0, stopAt = 0, scansAfter = 0;
            const auto at = [&](bool scanYield) {
                ++yields;
                if (stopAt > 0 && yields > stopAt)
                    scansAfter += scanYield;
                if (yields == stopAt) {
                    if (closeWindow) {
                        QCloseEvent e;
                        QCoreApplication::sendEvent(find->windowHandle(), &e);
                    } else {
                        ASSERT_TRUE(stop->isEnabled());
                        postClick(stop);
                    }
                }
                QCoreApplication::processEvents();
            };
            const SearchYields yieldsRun(at);
            boxes.clear();
            begin->click();
            const int total = yields;
            ASSERT_GT(total, kBrokenAreas.size());
            EXPECT_EQ(boxTexts().size(), allBoxes);
            for (stopAt = 1; stopAt <= total; ++stopAt) {
                SCOPED_TRACE(stopAt);
                if (closeWindow && !find) {
                    find = frmFindDialog::current();
                    find = find ? find : searchAllAreas(QStringLiteral("Origin"));
                    ASSERT_TRUE(find);
                    begin = find->findChild<QPushButton *>(QStringLiteral("cmdBeginFind"));
                    stop = find->findChild<QPushButton *>(QStringLiteral("cmdStopFind"));
                }
                const QPointer<frmFindDialog> window(find);
                yields = scansAfter = 0;
                boxes.clear();
                begin->click();
                settle();
                EXPECT_EQ(scansAfter, 0) << "an area was scanned after the stop";
                EXPECT_LE(boxTexts().size(), allBoxes);
                if (closeWindow) {
                    EXPECT_TRUE(window.isNull()) << "the window stayed";
                    find = nullptr;
                } else {
                    EXPECT_FALSE(find->scanning());
                    EXPECT_EQ(find->findChild<QStatusBar *>()->currentMessage(), QStringLiteral("Поиск приостановлен"));
                    EXPECT_TRUE(begin->isEnabled());
                }
            }
        }
        if (find)
            find->close();
    });
}

// Ctrl+Q with a Squish area open whose .sqd is cut after its header: the area
// opened empty with one box, and the program ends without another.
TEST_F(BrokenBase, CtrlQWithASquishAreaCutAfterItsHeaderOpen)
{
    // The window shrinks as it closes, as it does for a user by default.
    Settings::Save(Settings::MainFormEffect, QStringLiteral("1"));
    // A box runs the message loop while it is up, as a real one does.
    boxes.onShow = [](const ui::ShownBox &) {
        const QDeadlineTimer up(50);
        while (!up.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    };
    install();
    bool ended = false;
    runProgram([this, &ended] {
        breakSquishAfterItsHeader();
        ASSERT_FALSE(HasFatalFailure());
        clickArea(QStringLiteral("N5020.LOCAL"));
        EXPECT_EQ(list()->model()->rowCount(), 0);
        const QStringList told = takeBoxTexts();
        ASSERT_EQ(told.size(), 1) << told.join(QStringLiteral("\n--\n")).toStdString();
        EXPECT_TRUE(told[0].contains(QStringLiteral("sqBase::OpenDB"))) << told[0].toStdString();
        QObject::connect(w.get(), &frmMain::unloaded, [&ended] { ended = true; });
        QApplication::setActiveWindow(w.get());
        QWindow *native = w->windowHandle();
        ASSERT_NE(native, nullptr);
        qt_handleKeyEvent(native, QEvent::KeyPress, Qt::Key_Q, Qt::ControlModifier, QString());
        qt_handleKeyEvent(native, QEvent::KeyRelease, Qt::Key_Q, Qt::ControlModifier, QString());
        EXPECT_TRUE(waitFor([&ended] { return ended; }));
        EXPECT_EQ(boxTexts(), QStringList());
    });
    EXPECT_TRUE(ended);
    EXPECT_EQ(boxTexts(), QStringList());
}
