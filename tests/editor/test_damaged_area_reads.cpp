// Areas the program can read but not as usual, on the demo point with the
// program as main() runs it: JAM and Squish areas on a read-only folder are
// read whole and say once per opening that their marks are not stored; a
// Squish .sqd cut in its middle lists only the messages whose headers read,
// and nothing is written past the cut; an area whose base files are gone
// says so at each opening.
#include "DemoAreaRun.h"

#include <QFileInfo>
#include <QGroupBox>
#include <QMap>
#include <QProcess>
#include <QScopeGuard>
#include <QtEndian>
#include <QTextEdit>

namespace {

// What the viewer shows of a message.
struct Shown {
    QString caption, from, text;
    bool operator==(const Shown &o) const { return caption == o.caption && from == o.from && text == o.text; }
};

class DamagedAreaReads : public DemoAreaRun {
protected:
    void clickMessageRow(int row)
    {
        const QModelIndex i = list()->model()->index(row, 0);
        ASSERT_TRUE(i.isValid()) << row;
        list()->scrollTo(i);
        QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, list()->visualRect(i).center());
        settle();
    }
    Shown shown() const { return {w->MailHead->title(), w->flFrom->text(), w->MailViewer->toPlainText()}; }
    // Opens the area, clicks its first row and steps down to its last one.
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
    QString stem(const QString &area) const { return areaFile(area).chopped(4); }
    // The base files of an area (all that share its stem), by name.
    QMap<QString, QByteArray> files(const QString &area) const
    {
        QMap<QString, QByteArray> f;
        const QFileInfo s(stem(area));
        for (const QFileInfo &i : QDir(s.absolutePath()).entryInfoList({s.fileName() + QStringLiteral(".*")}, QDir::Files))
            f[i.fileName()] = testsupport::readFile(i.absoluteFilePath());
        return f;
    }
    // Puts an area's files back as `kept` holds them; those it lacks go.
    void put(const QString &area, const QMap<QString, QByteArray> &kept) const
    {
        const QString folder = QFileInfo(stem(area)).absolutePath();
        for (const QString &name : files(area).keys())
            if (!kept.contains(name))
                ASSERT_TRUE(QFile::remove(folder + QLatin1Char('/') + name));
        for (auto it = kept.cbegin(); it != kept.cend(); ++it)
            ASSERT_TRUE(testsupport::writeFile(folder + QLatin1Char('/') + it.key(), it.value()));
    }
};

// Runs `args` and says whether it ended with 0.
bool run(const QString &program, const QStringList &args)
{
    QProcess p;
    p.start(program, args);
    return p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

const char kInsideEnv[] = "VLR_TEST_IN_OWN_MOUNTS";

} // namespace

// RU.LINUX (JAM) and N5020.LOCAL (Squish) on a folder mounted read-only: every
// message lists and shows as it did before, with its own text; each opening
// says once that marks are not stored, and the list stays whole. The mount
// is made in a mount namespace of the test's own (this test runs again in
// one, made by unshare), which needs the right to mount there.
TEST_F(DamagedAreaReads, AreasOnAReadOnlyFolderAreReadWhole)
{
    if (!qEnvironmentVariableIsSet(kInsideEnv)) {
        if (!run(QStringLiteral("unshare"), {QStringLiteral("-m"), QStringLiteral("--propagation"), QStringLiteral("private"),
                                             QStringLiteral("true")}))
            GTEST_SKIP() << "no mount namespace of our own here (unshare -m): a read-only folder cannot be made for root";
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(kInsideEnv), QStringLiteral("1"));
        p.setProcessEnvironment(env);
        p.setProcessChannelMode(QProcess::MergedChannels);
        const auto *test = ::testing::UnitTest::GetInstance()->current_test_info();
        p.start(QStringLiteral("unshare"), {QStringLiteral("-m"), QStringLiteral("--propagation"), QStringLiteral("private"),
                                            QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget(),
                                            QStringLiteral("--gtest_filter=%1.%2").arg(QString::fromLatin1(test->test_suite_name()),
                                                                                     QString::fromLatin1(test->name()))});
        ASSERT_TRUE(p.waitForFinished(280000));
        const QString said = QString::fromLocal8Bit(p.readAll());
        EXPECT_EQ(p.exitCode(), 0) << said.toStdString();
        EXPECT_TRUE(said.contains(QStringLiteral("[  PASSED  ] 1 test"))) << said.toStdString();
        return;
    }
    install();
    runProgram([this] {
        const QStringList areas{QStringLiteral("RU.LINUX"), QStringLiteral("N5020.LOCAL")};
        QMap<QString, QMap<QString, QByteArray>> kept;
        QMap<QString, QMap<qint32, Shown>> before;
        for (const QString &area : areas) {
            kept[area] = files(area);
            before[area] = walk(area);
            ASSERT_FALSE(HasFatalFailure());
            ASSERT_GT(before[area].size(), 5);
        }
        ASSERT_EQ(boxTexts(), QStringList());
        // The files as they were before the walk marked its messages read.
        const QString folder = QFileInfo(areaFile(areas[0])).absolutePath();
        ASSERT_EQ(QFileInfo(areaFile(areas[1])).absolutePath(), folder);
        for (const QString &area : areas)
            ASSERT_NO_FATAL_FAILURE(put(area, kept[area]));
        ASSERT_TRUE(run(QStringLiteral("mount"), {QStringLiteral("--bind"), folder, folder}));
        const auto unmount = qScopeGuard([&] { run(QStringLiteral("umount"), {folder}); });
        ASSERT_TRUE(run(QStringLiteral("mount"), {QStringLiteral("-o"), QStringLiteral("remount,ro,bind"), folder}));
        ASSERT_FALSE(testsupport::writeFile(folder + QStringLiteral("/probe"), "x")) << "the folder is not read-only";

        for (const QString &area : areas) {
            SCOPED_TRACE(area.toStdString());
            for (int opening = 0; opening < 2; ++opening) {
                SCOPED_TRACE(opening);
                boxes.clear();
                const QMap<qint32, Shown> now = walk(area);
                ASSERT_FALSE(HasFatalFailure());
                EXPECT_EQ(now.keys(), before[area].keys());
                for (auto it = now.cbegin(); it != now.cend(); ++it)
                    EXPECT_TRUE(it.value() == before[area].value(it.key())) << it.key();
                const QStringList told = boxTexts();
                ASSERT_EQ(told.size(), 1) << told.join(QStringLiteral("\n--\n")).toStdString();
                EXPECT_TRUE(told[0].startsWith(QStringLiteral("Область ") + area
                                               + QStringLiteral(" открыта только для чтения")))
                    << told[0].toStdString();
                EXPECT_EQ(list()->model()->rowCount(), before[area].size());
            }
            EXPECT_EQ(files(area), kept[area]);
        }
        w->resize(900, 640);
        settle();
        w->grab().save(testsupport::scratchDir() + QStringLiteral("/read_only_area.png"));
    });
}

// N5020.LOCAL's .sqd cut inside the frame of a message past its middle: the
// messages before it list with their headers, none after it is listed with a
// made-up one; one box; the walk stores read marks on the listed messages
// only: nothing past the cut is written and the file keeps its length.
TEST_F(DamagedAreaReads, ASquishBaseCutInItsMiddleListsNoMadeUpMessage)
{
    install();
    runProgram([this] {
        const QString area = QStringLiteral("N5020.LOCAL");
        const QMap<qint32, Shown> before = walk(area);
        ASSERT_FALSE(HasFatalFailure());
        const int count = int(before.size());
        ASSERT_GT(count, 6);
        // The frame of message k lies where its index record says. The cut
        // keeps room for as many headers as the base header counts, so that
        // the area still opens, as a cut in a base of longer texts does.
        const QByteArray sqi = testsupport::readFile(stem(area) + QStringLiteral(".sqi"));
        const auto frameOf = [&sqi](int n) { return qint64(qFromLittleEndian<quint32>(sqi.constData() + (n - 1) * 12)); };
        int k = 2;
        while (k < count && frameOf(k) + 20 < 256 + 266 * count)
            ++k;
        ASSERT_LT(k, count);
        const qint64 frame = frameOf(k);
        const QString sqd = stem(area) + QStringLiteral(".sqd");
        {
            QFile f(sqd);
            ASSERT_TRUE(f.resize(frame + 20));
        }
        const QByteArray cut = testsupport::readFile(sqd);
        clickArea(QStringLiteral("RU.LINUX"));
        boxes.clear();

        const QMap<qint32, Shown> after = walk(area);
        ASSERT_FALSE(HasFatalFailure());
        EXPECT_EQ(list()->model()->rowCount(), k - 1);
        EXPECT_EQ(after.keys(), before.keys().mid(0, k - 1));
        for (auto it = after.cbegin(); it != after.cend(); ++it) {
            EXPECT_EQ(it.value().from, before.value(it.key()).from) << it.key();
            // The caption as before but for the count it ends with.
            EXPECT_EQ(it.value().caption.section(QLatin1Char('['), 0, 0), before.value(it.key()).caption.section(QLatin1Char('['), 0, 0))
                << it.key();
        }
        const QStringList told = boxTexts();
        EXPECT_EQ(told.size(), 1) << told.join(QStringLiteral("\n--\n")).toStdString();
        const QByteArray now = testsupport::readFile(sqd);
        ASSERT_EQ(now.size(), cut.size());
        EXPECT_EQ(now.mid(frame), cut.mid(frame));
    });
}

// SU.GENERAL (JAM) and FIDO7.HUMOR (Squish) whose base files were all
// removed: each opening of the area says, in one box, which file it looked
// for, and the area opens empty; nothing is created.
TEST_F(DamagedAreaReads, AnAreaWhoseFilesAreGoneSaysSoAtEachOpening)
{
    install();
    runProgram([this] {
        for (const QString &area : {QStringLiteral("SU.GENERAL"), QStringLiteral("FIDO7.HUMOR")}) {
            SCOPED_TRACE(area.toStdString());
            const QString file = areaFile(area);
            const QFileInfo s(stem(area));
            for (const QFileInfo &i : QDir(s.absolutePath()).entryInfoList({s.fileName() + QStringLiteral(".*")}, QDir::Files))
                ASSERT_TRUE(QFile::remove(i.absoluteFilePath()));
            for (int opening = 0; opening < 2; ++opening) {
                clickArea(QStringLiteral("RU.LINUX"));
                boxes.clear();
                clickArea(area);
                EXPECT_EQ(list()->model()->rowCount(), 0);
                const QStringList told = takeBoxTexts();
                ASSERT_EQ(told.size(), 1) << told.join(QStringLiteral("\n--\n")).toStdString();
                EXPECT_TRUE(told[0].contains(area) && told[0].contains(file)) << told[0].toStdString();
            }
            EXPECT_TRUE(files(area).isEmpty());
        }
    });
}

// N5020.LOCAL read to its end (its last-read pointer at its last message),
// then its .sqd cut inside a message before that one: the opening shows the
// last message listed, with its own header, never one past the list ("[ n из
// k ]" with n > k, an empty sender, no text).
TEST_F(DamagedAreaReads, ALastReadPastTheCutShowsTheLastMessageListed)
{
    install();
    runProgram([this] {
        const QString area = QStringLiteral("N5020.LOCAL");
        const QMap<qint32, Shown> before = walk(area);
        ASSERT_FALSE(HasFatalFailure());
        const int count = int(before.size());
        const QByteArray sqi = testsupport::readFile(stem(area) + QStringLiteral(".sqi"));
        const auto frameOf = [&sqi](int n) { return qint64(qFromLittleEndian<quint32>(sqi.constData() + (n - 1) * 12)); };
        int k = 2;
        while (k < count && frameOf(k) + 20 < 256 + 266 * count)
            ++k;
        ASSERT_LT(k, count);
        clickArea(QStringLiteral("RU.LINUX"));
        {
            QFile f(stem(area) + QStringLiteral(".sqd"));
            ASSERT_TRUE(f.resize(frameOf(k) + 20));
        }
        for (int opening = 0; opening < 2; ++opening) {
            SCOPED_TRACE(opening);
            clickArea(QStringLiteral("RU.LINUX"));
            boxes.clear();
            clickArea(area);
            ASSERT_EQ(list()->model()->rowCount(), k - 1);
            const Shown now = shown();
            EXPECT_EQ(w->MessageInView(), k - 1);
            EXPECT_EQ(now.from, before.value(k - 1).from);
            EXPECT_EQ(now.text, before.value(k - 1).text);
            EXPECT_TRUE(now.caption.contains(QStringLiteral("[ %1 из %1 ]").arg(k - 1))) << now.caption.toStdString();
            EXPECT_EQ(takeBoxTexts().size(), 1);
        }
        w->resize(900, 640);
        settle();
        w->grab().save(testsupport::scratchDir() + QStringLiteral("/last_read_past_cut.png"));
    });
}

// N5020.LOCAL's .sqd cut to its header, opened after a good Squish area was
// read: its box comes once; Escape in its empty message list (the list's
// error path opens the area again) brings none; the next opening the user
// asks for tells again.
TEST_F(DamagedAreaReads, AnAreaThatCannotBeOpenedIsToldOncePerOpening)
{
    install();
    runProgram([this] {
        const QString area = QStringLiteral("N5020.LOCAL");
        walk(QStringLiteral("FIDO7.HUMOR"));
        ASSERT_FALSE(HasFatalFailure());
        {
            QFile f(stem(area) + QStringLiteral(".sqd"));
            ASSERT_TRUE(f.resize(256));
        }
        for (int opening = 0; opening < 2; ++opening) {
            SCOPED_TRACE(opening);
            clickArea(QStringLiteral("RU.LINUX"));
            boxes.clear();
            clickArea(area);
            EXPECT_EQ(list()->model()->rowCount(), 0);
            QStringList told = takeBoxTexts();
            ASSERT_EQ(told.size(), 1) << told.join(QStringLiteral("\n--\n")).toStdString();
            EXPECT_TRUE(told[0].contains(QStringLiteral("Error #999"))) << told[0].toStdString();
            for (int press = 0; press < 2; ++press) {
                list()->setFocus();
                settle();
                type(Qt::Key_Escape);
                settle();
                told = takeBoxTexts();
                EXPECT_EQ(told, QStringList()) << told.join(QStringLiteral("\n--\n")).toStdString();
            }
        }
    });
}
