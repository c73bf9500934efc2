// The export loop and the "&Convert" steps over an in-memory base.
#include "ExportJob.h"

#include "FakeBase.h"
#include "ScriptedUi.h"
#include "SpecialFiles.h"
#include "TestSupport.h"
#include "jamBase.h"

#include <QDir>
#include <QFileInfo>
#include <QtEndian>
#include <gtest/gtest.h>

using namespace jamexport;

namespace {

// Keeps the messages it accepts in call order and ignores the file name, so the loop can be
// checked without any file on disk.
class RecordingWriter : public RecordWriter {
public:
    QList<ExportMessage> written;
    int failAt = 0; // call number that fails
    bool write(const QString &, const ExportMessage &m) override
    {
        // As long as the earlier calls succeeded, size + 1 is the number of the current call. With
        // failAt 3 two messages are stored and the third call returns false. The default 0 never
        // matches, since the lowest call number is 1.
        if (written.size() + 1 == failAt)
            return false;
        written << m;
        return true;
    }
};

// Records what the loop reports to its progress display and plays the user's stop after a set
// number of yields.
class RecordingProgress : public ExportProgress {
public:
    QList<std::pair<int, int>> moves;
    int yields = 0;
    int stopAfterYields = 0; // 0: never
    std::function<void()> onYield;
    void moved(qint32 done, qint32 total) override { moves << std::pair<int, int>(done, total); }
    void yield() override
    {
        ++yields;
        if (onYield)
            onYield();
    }
    // Stays true once the count is reached. With stopAfterYields at 0 the first operand is already
    // false, so the export runs to its end.
    bool stopRequested() override { return stopAfterYields && yields >= stopAfterYields; }
};

// Gives an empty scratch folder with a Plugins folder inside. The latter serves as libraryDir,
// whose parent is where the save dialog has to start.
QString freshDir(const QString &name)
{
    const QString d = testsupport::scratchDir() + QLatin1Char('/') + name;
    QDir(d).removeRecursively();
    QDir().mkpath(d + QStringLiteral("/Plugins"));
    return d;
}

// Hidden files are listed too, so a leftover temporary file with a leading dot would show up.
// Folders are left out, which keeps Plugins from appearing, and the order by name lets the result
// be compared with a plain list.
QStringList filesIn(const QString &dir)
{
    return QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

qint32 le(const QByteArray &b, qsizetype off) { return qFromLittleEndian<qint32>(b.constData() + off); }

// A JAM area of `count` messages "text 1" ... written by our own writer.
void writeJamArea(const QString &jhr, int count)
{
    // Takes any box raised while writing, so that the caller's own ScriptedUi, created later,
    // counts the boxes of the export alone.
    ui::ScriptedUi quiet;
    jamBase b;
    b.CreateDefaultBase(jhr);
    b.setDBName(jhr);
    for (int i = 1; i <= count; ++i) {
        b.setFrom(QStringLiteral("Sender"));
        b.setFromAddr(QStringLiteral("2:5020/1"));
        b.setrTo(QStringLiteral("All"));
        b.setSubj(QStringLiteral("Subject %1").arg(i));
        b.setMessage(QStringLiteral("text %1\r").arg(i));
        // A failed ASSERT leaves this function but not its caller, and it needs a void return
        // type. The callers therefore wrap the call in ASSERT_NO_FATAL_FAILURE to stop as well.
        ASSERT_EQ(b.WriteMessage(), 0);
    }
}

} // namespace

// The bar moves at positions divisible by ten and at the last one. 25 messages give moves at 10,
// 20 and 25; with ten messages both rules meet at position 10 and must yield one move, not two.
TEST(ExportLoop, MovesTheBarEveryTenthAndAtTheEnd)
{
    const struct {
        const char *what;
        int count;
        QList<std::pair<int, int>> moves;
    } cases[] = {
        {"no messages", 0, {}},
        {"one message", 1, {{1, 1}}},
        {"ten messages", 10, {{10, 10}}},
        {"25 messages", 25, {{10, 25}, {20, 25}, {25, 25}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        FakeBase base;
        base.messages = FakeBase::numbered(c.count);
        base.lastRead = 7;
        // ExportMessages expects a base that is already open: the fake base sets its message count
        // in OpenDB, so the call has to come after the messages are filled in.
        base.OpenDB();
        RecordingWriter writer;
        RecordingProgress progress;
        EXPECT_EQ(ExportMessages(base, Build::Palm, writer, QStringLiteral("x.hbh"), progress), ExportResult::Completed);
        EXPECT_EQ(progress.moves, c.moves);
        ASSERT_EQ(writer.written.size(), c.count);
        for (int i = 0; i < c.count; ++i) {
            EXPECT_EQ(writer.written[i].number, i + 1);
            // Only the last call carries the base's last-read position.
            EXPECT_EQ(writer.written[i].lastRead, i + 1 == c.count ? 7 : 0);
        }
        // The mark is asked for once, with 0 as the message number, and not at all when there is
        // no record to carry it.
        EXPECT_EQ(base.calls.filter(QStringLiteral("LastRead")), c.count ? QStringList{QStringLiteral("LastRead 0")} : QStringList{});
    }
}

// Uses the second message, whose reply links 102, 202 and 302 differ from each other, so swapped
// fields would be noticed. The Palm build passes the links on, the phone build leaves them at 0.
TEST(ExportLoop, HandsTheHeaderOverAsTheBuildWantsIt)
{
    for (Build build : {Build::Palm, Build::Phone}) {
        SCOPED_TRACE(build == Build::Palm ? "palm" : "phone");
        FakeBase base;
        base.messages = FakeBase::numbered(2);
        base.OpenDB();
        RecordingWriter writer;
        RecordingProgress progress;
        ExportMessages(base, build, writer, QStringLiteral("x"), progress);
        ASSERT_EQ(writer.written.size(), 2);
        const ExportMessage &m = writer.written[1];
        // Name and address are joined by two spaces into one sender field.
        EXPECT_EQ(m.from, QStringLiteral("Sender 2  2:5020/2"));
        EXPECT_EQ(m.to, QStringLiteral("All"));
        // The raw subject is wanted. FakeBase::Subj() puts "decoded " in front, so a loop that
        // went through it would hand over "decoded Subject 2" and fail here.
        EXPECT_EQ(m.subj, QStringLiteral("Subject 2"));
        EXPECT_EQ(m.dateWritten, 2 * 86400);
        EXPECT_EQ(m.text, QStringLiteral("text 2\r"));
        const bool links = build == Build::Palm;
        EXPECT_EQ(m.replyTo, links ? 102 : 0);
        EXPECT_EQ(m.replyFirst, links ? 202 : 0);
        EXPECT_EQ(m.replyNext, links ? 302 : 0);
        // Texts are read with OEM decoding.
        EXPECT_TRUE(base.calls.contains(QStringLiteral("Text 2 1")));
    }
}

// A message the base cannot read is left out without a box and counted; a
// failed write or the user's stop ends the export.
TEST(ExportLoop, SkipsUnreadableMessagesAndStopsOnWriteFailure)
{
    // Positions are 1-based and 0 switches a failure off. The written count is 25 less the skipped
    // ones when the loop completes: 25 - 2 = 23 with both a header and a text unreadable.
    const struct {
        const char *what;
        int failHeader, failText, failWrite, stopAfterYields;
        ExportResult result;
        int written, skipped;
    } cases[] = {
        {"header of 5 unreadable", 5, 0, 0, 0, ExportResult::Completed, 24, 1},
        {"text of 12 unreadable", 0, 12, 0, 0, ExportResult::Completed, 24, 1},
        {"header of 5 and text of 12 unreadable", 5, 12, 0, 0, ExportResult::Completed, 23, 2},
        {"last message unreadable", 25, 0, 0, 0, ExportResult::Completed, 24, 1},
        {"write of 3 fails", 0, 0, 3, 0, ExportResult::WriteFailed, 2, 0},
        // Message 20 waits for the next readable one, which is never read.
        {"stopped at the second yield", 0, 0, 0, 2, ExportResult::Stopped, 19, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ui::ScriptedUi boxes;
        FakeBase base;
        base.messages = FakeBase::numbered(25);
        base.failHeaderAt = c.failHeader;
        base.failTextAt = c.failText;
        base.OpenDB();
        RecordingWriter writer;
        writer.failAt = c.failWrite;
        RecordingProgress progress;
        progress.stopAfterYields = c.stopAfterYields;
        // The count comes back through the optional last argument; the tests that don't need it
        // leave it out.
        qint32 skipped = 0;
        EXPECT_EQ(ExportMessages(base, Build::Palm, writer, QStringLiteral("x"), progress, &skipped), c.result);
        EXPECT_EQ(writer.written.size(), c.written);
        EXPECT_EQ(skipped, c.skipped);
        // FakeBase raises a box for each failed read, so an empty list shows that the loop keeps
        // these boxes from the user.
        EXPECT_TRUE(boxes.boxes().isEmpty());
        // The rest in order, under their own positions.
        for (int k = 1; k < writer.written.size(); ++k)
            EXPECT_LT(writer.written[k - 1].number, writer.written[k].number);
        for (const ExportMessage &m : writer.written) {
            EXPECT_NE(m.number, c.failHeader);
            EXPECT_NE(m.number, c.failText);
            // On a failed read the fake base returns with its old fields unchanged. A loop that
            // missed the failure would write the previous message's text under the new number, and
            // this comparison would catch it.
            EXPECT_EQ(m.text, QStringLiteral("text %1\r").arg(m.number));
        }
        // When the progress reaches its end, the bar was moved for the last position.
        if (c.result == ExportResult::Completed)
            EXPECT_EQ(progress.moves.last(), (std::pair<int, int>(25, 25)));
    }
}

// The last record written carries the base's last-read position, also when
// the base's last messages are damaged and left out.
TEST(ExportLoop, LastRecordWrittenCarriesTheLastRead)
{
    // The loop can't tell that a message is the last readable one until it has tried the rest, so
    // it holds one message back. With 4 and 5 damaged, message 3 is held until the base ends and
    // is then written with the mark.
    const struct {
        const char *what;
        int failHeader, failText;
        int written, lastNumber;
    } cases[] = {
        {"all readable", 0, 0, 5, 5},
        {"last text damaged", 0, 5, 4, 4},
        {"last header damaged", 5, 0, 4, 4},
        {"last two damaged", 4, 5, 3, 3},
        {"first damaged", 1, 0, 4, 5},
        {"a single message", 0, 0, 1, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ui::ScriptedUi boxes;
        FakeBase base;
        // The written count doubles as a switch: the row that expects one record gets a base of
        // one message, the other rows get five.
        base.messages = FakeBase::numbered(c.written == 1 ? 1 : 5);
        base.failHeaderAt = c.failHeader;
        base.failTextAt = c.failText;
        base.lastRead = 4;
        base.OpenDB();
        RecordingWriter writer;
        RecordingProgress progress;
        EXPECT_EQ(ExportMessages(base, Build::Palm, writer, QStringLiteral("x"), progress), ExportResult::Completed);
        ASSERT_EQ(writer.written.size(), c.written);
        EXPECT_EQ(writer.written.last().number, c.lastNumber);
        for (int k = 0; k < writer.written.size(); ++k)
            EXPECT_EQ(writer.written[k].lastRead, k + 1 == writer.written.size() ? 4 : 0) << k;
        // One request even if damaged messages follow the last good one: the mark must not be
        // asked for again at each position tried.
        EXPECT_EQ(base.calls.filter(QStringLiteral("LastRead")), QStringList{QStringLiteral("LastRead 0")});
        EXPECT_TRUE(boxes.boxes().isEmpty());
    }
    // Nothing readable: nothing written, no last-read asked.
    FakeBase base;
    // Both messages fail, the first by its header and the second by its text, so either kind of
    // failure alone has to leave nothing to write.
    base.messages = FakeBase::numbered(2);
    base.failTextAt = 2;
    base.failHeaderAt = 1;
    base.OpenDB();
    RecordingWriter writer;
    RecordingProgress progress;
    ui::ScriptedUi boxes;
    // For the loop itself a base with nothing readable still counts as completed. RunExport is the
    // one that turns this into a read failure, as the test with the FIFO in place of the .jdt
    // shows.
    EXPECT_EQ(ExportMessages(base, Build::Palm, writer, QStringLiteral("x"), progress), ExportResult::Completed);
    EXPECT_TRUE(writer.written.isEmpty());
    EXPECT_TRUE(base.calls.filter(QStringLiteral("LastRead")).isEmpty());
}

// The width is scale * done / total. The two half cases belong together: rounding half up would
// give 3 for 2.5, and cutting off the fraction would give 3 for 3.5. A total of 0 must give 0
// without a division.
TEST(ExportLoop, BarWidthRoundsHalfToEven)
{
    const struct {
        const char *what;
        int scale, done, total, width;
    } cases[] = {
        {"full", 259, 25, 25, 259},
        {"nothing to do", 259, 0, 0, 0},
        {"ten of 25", 259, 10, 25, 104},          // 103.6
        {"half rounds to even, down", 5, 1, 2, 2}, // 2.5
        {"half rounds to even, up", 7, 1, 2, 4},   // 3.5
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ProgressWidth(c.scale, c.done, c.total), c.width);
    }
}

// The comparison ignores case and looks for the wanted extension alone. Another extension counts
// as part of the name, so "ru.fido.mbh" becomes "ru.fido.mbh.hbh", and the ".fido" of an area name
// is kept.
TEST(ExportLoop, TargetNameGetsTheExtensionOnlyWhenMissing)
{
    EXPECT_EQ(TargetName(QStringLiteral("/t/ru.fido"), QStringLiteral(".hbh")), QStringLiteral("/t/ru.fido.hbh"));
    EXPECT_EQ(TargetName(QStringLiteral("/t/ru.fido.hbh"), QStringLiteral(".hbh")), QStringLiteral("/t/ru.fido.hbh"));
    EXPECT_EQ(TargetName(QStringLiteral("/t/ru.fido.HBH"), QStringLiteral(".hbh")), QStringLiteral("/t/ru.fido.HBH"));
    EXPECT_EQ(TargetName(QStringLiteral("/t/ru.fido.mbh"), QStringLiteral(".hbh")), QStringLiteral("/t/ru.fido.mbh.hbh"));
}

namespace {
// One "&Convert" over a fake base with 25 messages.
struct ConvertRun {
    // Made anew for each run, so filesIn(dir) lists just what this run, or the test's own setup,
    // has put there.
    QString dir = freshDir(QStringLiteral("convert"));
    ui::ScriptedUi boxes;
    // Set by the factory in run(), so it tells whether the export got as far as asking for a base
    // at all.
    bool baseMade = false;
    // Filled by the destructor of the fake base, so it holds the calls only after run() has let go
    // of the base.
    QStringList baseCalls;
    std::vector<FakeMessage> messages = FakeBase::numbered(25);
    bool failOpen = false;
    int failText = 0;
    RecordingProgress progress;
    ExportRequest request;

    ConvertRun(Build build = Build::Palm)
    {
        // The build is set in two places, for the whole process here and in the request below, and
        // the two have to agree. The process-wide value outlives this object, so each run sets it
        // again.
        SetCurrentBuild(build);
        request.build = build;
        request.jamPath = QStringLiteral("/bases/ru.fido.jhr");
        request.areaName = QStringLiteral("RU.FIDO");
        request.libraryDir = dir + QStringLiteral("/Plugins");
    }
    ExportResult run()
    {
        // Declared before the writer made from it, so it is destroyed after it. A new one per run
        // keeps the state of an earlier export out.
        modCommon::PocketWriter pocket;
        auto writer = WriterFor(request.build, pocket);
        // RunExport calls this factory when it wants a base, in place of the real JAM class. The
        // base gets its own copy of the messages, while baseCalls is reached by pointer, so this
        // object must outlive the base.
        return RunExport(request, *writer, progress, [this] {
            auto b = std::make_unique<FakeBase>();
            b->messages = messages;
            b->failOpen = failOpen;
            b->failTextAt = failText;
            b->lastRead = 3;
            b->callsOut = &baseCalls;
            baseMade = true;
            return b;
        });
    }
    // Takes the prompts of message boxes alone. The save dialog is listed in boxes.shown but not
    // in boxes(), so a normal run gives a single text.
    QStringList boxTexts() const
    {
        QStringList l;
        for (const auto &b : boxes.boxes())
            l << b.prompt;
        return l;
    }
};
} // namespace

TEST(Convert, WithoutABasePathOnlyTheErrorBox)
{
    ConvertRun r;
    r.request.jamPath.clear();
    EXPECT_EQ(r.run(), ExportResult::NoBase);
    // Counted in shown, not in boxes(), so that a save dialog opened after the error would fail
    // the test too.
    ASSERT_EQ(r.boxes.shown.size(), 1);
    EXPECT_EQ(r.boxes.shown[0].prompt, QStringLiteral("Error!\r\nYou not select JAM base!"));
    EXPECT_EQ(r.boxes.shown[0].icon(), ui::vbExclamation);
    EXPECT_EQ(r.boxes.shown[0].title, QStringLiteral("Palmexport"));
}

TEST(Convert, CancellingTheDialogWritesNothing)
{
    ConvertRun r;
    // An empty optional stands for a dialog closed with Cancel, as opposed to a typed name.
    r.boxes.textAnswers.push_back(std::nullopt);
    EXPECT_EQ(r.run(), ExportResult::NoFile);
    EXPECT_TRUE(r.boxes.boxes().isEmpty());
    // The file is chosen before any base is created, so a cancelled dialog never touches the
    // user's base.
    EXPECT_FALSE(r.baseMade);
    EXPECT_EQ(filesIn(r.dir), QStringList());
}

TEST(Convert, WritesTheChosenPairAndConfirms)
{
    // The typed name may lack the extension; the index file then gets it, and the text file takes
    // the same stem with its own extension.
    const struct {
        const char *what;
        Build build;
        const char *typed;
        const char *index, *text;
        qint32 recordSize;
    } cases[] = {
        {"palm, name without extension", Build::Palm, "ru.fido", "ru.fido.hbh", "ru.fido.hbt", 140},
        {"palm, name with extension", Build::Palm, "ru.fido.hbh", "ru.fido.hbh", "ru.fido.hbt", 140},
        {"phone", Build::Phone, "area", "area.mbh", "area.mbt", 142},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ConvertRun r(c.build);
        r.boxes.textAnswers.push_back(r.dir + QLatin1Char('/') + QLatin1String(c.typed));
        EXPECT_EQ(r.run(), ExportResult::Completed);
        // The dialog: its title and filter, the area as name, started above the library's folder.
        const ui::ShownBox &dlg = r.boxes.shown.first();
        EXPECT_EQ(dlg.kind, QStringLiteral("save"));
        EXPECT_EQ(dlg.file.title, QStringLiteral("Save Converted Base As..."));
        EXPECT_EQ(dlg.file.fileName, QStringLiteral("RU.FIDO"));
        // The request names the Plugins folder, and the dialog must start one level above it.
        // Canonical paths are compared because the folder may be spelled with ".." or reached
        // through a link.
        EXPECT_EQ(QDir(dlg.file.directory).canonicalPath(), QDir(r.dir).canonicalPath());
        EXPECT_EQ(dlg.file.filters.size(), 2);
        // A single box also means that no question about replacing was asked, since neither file
        // existed before.
        EXPECT_EQ(r.boxTexts(), QStringList{QStringLiteral("Okay! Complited.")});
        EXPECT_EQ(r.boxes.boxes().first().icon(), ui::vbInformation);
        EXPECT_EQ(r.baseCalls.first(), QStringLiteral("OpenDB /bases/ru.fido.jhr"));
        // Only the pair remains: no temporary files beside it.
        QStringList expected{QString::fromLatin1(c.index), QString::fromLatin1(c.text)};
        // filesIn sorts by name, so the expected pair has to be sorted the same way.
        expected.sort();
        EXPECT_EQ(filesIn(r.dir), expected);
        const QByteArray idx = testsupport::readFile(r.dir + QLatin1Char('/') + QLatin1String(c.index));
        // The 12-byte header and 25 records: 12 + 25 * 140 = 3512 bytes for Palm, 12 + 25 * 142 =
        // 3562 for the phone.
        EXPECT_EQ(idx.size(), 12 + 25 * c.recordSize);
        // Both files of the pair are readable as any new file, not private to the owner.
        EXPECT_EQ(QFile::permissions(r.dir + QLatin1Char('/') + QLatin1String(c.index)),
                  QFile::permissions(r.dir + QLatin1Char('/') + QLatin1String(c.text)));
        EXPECT_EQ(r.progress.moves.last(), (std::pair<int, int>(25, 25)));
    }
}

TEST(Convert, AsksBeforeReplacingAnExistingPair)
{
    // Without the extension the typed name "old" matches no file on disk, yet "old.hbh" would be
    // replaced. The question therefore has to be based on the completed name, and both spellings
    // must behave alike.
    const struct {
        const char *what;
        const char *typed;
        int answer;
        bool replaced;
    } cases[] = {
        {"typed with extension, No", "old.hbh", ui::vbNo, false},
        {"typed with extension, Yes", "old.hbh", ui::vbYes, true},
        {"typed without extension, No", "old", ui::vbNo, false},
        {"typed without extension, Yes", "old", ui::vbYes, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ConvertRun r;
        const QString hbh = r.dir + QStringLiteral("/old.hbh");
        const QString hbt = r.dir + QStringLiteral("/old.hbt");
        ASSERT_TRUE(testsupport::writeFile(hbh, "old index"));
        ASSERT_TRUE(testsupport::writeFile(hbt, "old text"));
        r.boxes.textAnswers.push_back(r.dir + QLatin1Char('/') + QLatin1String(c.typed));
        // Answers for message boxes are queued apart from those for dialogs: the typed name goes
        // to the dialog, this one to the Yes/No question.
        r.boxes.msgBoxAnswers.push_back(c.answer);
        r.run();
        ASSERT_FALSE(r.boxes.boxes().isEmpty());
        const ui::ShownBox q = r.boxes.boxes().first();
        EXPECT_EQ(q.buttonSet(), ui::vbYesNo);
        // The prompt must show the full name with its extension, also when the user typed it
        // without one.
        EXPECT_TRUE(q.prompt.contains(hbh)) << qPrintable(q.prompt);
        if (c.replaced) {
            // A fresh pair in place of the old one, not appended to it.
            const QByteArray idx = testsupport::readFile(hbh);
            ASSERT_EQ(idx.size(), 12 + 25 * 140);
            // The header holds the number of records and the last-read mark, here 25 and the 3 set
            // by ConvertRun::run(). Had the export been appended, the old bytes would still stand
            // at the start.
            EXPECT_EQ(le(idx, 4), 25);
            EXPECT_EQ(le(idx, 8), 3);
            EXPECT_TRUE(testsupport::readFile(hbt).startsWith("text 1\r"));
        } else {
            EXPECT_EQ(testsupport::readFile(hbh), QByteArray("old index"));
            EXPECT_EQ(testsupport::readFile(hbt), QByteArray("old text"));
            // No is answered before the base is created, so refusing costs no read of the base.
            EXPECT_FALSE(r.baseMade);
        }
    }
}

TEST(Convert, AFailedExportLeavesTheUsersFileAsItWas)
{
    // One failure comes before the first message and one in the middle of the loop. In both the
    // user has already agreed to the replacement, so the old pair must survive until the new one
    // is complete.
    const struct {
        const char *what;
        bool failOpen;
        int failText;
        int stopAfterYields;
        ExportResult result;
    } cases[] = {
        {"base cannot be opened", true, 0, 0, ExportResult::ReadFailed},
        {"stopped by the user", false, 0, 1, ExportResult::Stopped},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ConvertRun r;
        const QString hbh = r.dir + QStringLiteral("/keep.hbh");
        ASSERT_TRUE(testsupport::writeFile(hbh, "user's index"));
        ASSERT_TRUE(testsupport::writeFile(r.dir + QStringLiteral("/keep.hbt"), "user's text"));
        r.failOpen = c.failOpen;
        r.failText = c.failText;
        r.progress.stopAfterYields = c.stopAfterYields;
        r.boxes.textAnswers.push_back(hbh);
        r.boxes.msgBoxAnswers.push_back(ui::vbYes);
        EXPECT_EQ(r.run(), c.result);
        EXPECT_EQ(testsupport::readFile(hbh), QByteArray("user's index"));
        EXPECT_EQ(testsupport::readFile(r.dir + QStringLiteral("/keep.hbt")), QByteArray("user's text"));
        // Just the old pair may remain: whatever the broken-off export wrote in the meantime has
        // to be removed again.
        EXPECT_EQ(filesIn(r.dir), (QStringList{QStringLiteral("keep.hbh"), QStringLiteral("keep.hbt")}));
        EXPECT_FALSE(r.boxTexts().contains(QStringLiteral("Okay! Complited.")));
        if (c.failOpen) // the base's own box is shown
            EXPECT_TRUE(r.boxTexts().contains(QStringLiteral("Error #2 in jamBase::OpenDB")));
    }
}

// With no messages the writer is never called, so no file comes into being, not even one with a
// bare header. The run still counts as completed and the bar does not move.
TEST(Convert, AnEmptyAreaWritesNothingAndConfirms)
{
    ConvertRun r;
    r.messages.clear();
    r.boxes.textAnswers.push_back(r.dir + QStringLiteral("/empty"));
    EXPECT_EQ(r.run(), ExportResult::Completed);
    EXPECT_EQ(r.boxTexts(), QStringList{QStringLiteral("Okay! Complited.")});
    EXPECT_TRUE(r.progress.moves.isEmpty());
    EXPECT_EQ(filesIn(r.dir), QStringList());
}

TEST(Convert, AnUnwritableFolderIsReported)
{
    ConvertRun r;
    // The parent folders do not exist, so the target cannot be created. Error 75 is Visual Basic's
    // "Path/File access error"; it must be the one box, with no confirmation after it.
    r.boxes.textAnswers.push_back(r.dir + QStringLiteral("/no/such/folder/x"));
    EXPECT_EQ(r.run(), ExportResult::WriteFailed);
    ASSERT_EQ(r.boxes.boxes().size(), 1);
    EXPECT_TRUE(r.boxes.boxes().first().prompt.startsWith(QStringLiteral("Error #75"))) << qPrintable(r.boxes.boxes().first().prompt);
}

TEST(Convert, UnreadableMessagesAreLeftOutAndCountedOnce)
{
    ConvertRun r(Build::Phone);
    // One damaged text out of 25 leaves 24 records. The closing box gets a second line with the
    // count, which runs without damage do not show.
    r.failText = 17;
    r.boxes.textAnswers.push_back(r.dir + QStringLiteral("/area"));
    EXPECT_EQ(r.run(), ExportResult::Completed);
    EXPECT_EQ(r.boxTexts(), QStringList{QStringLiteral("Okay! Complited.\r\nПропущено повреждённых записей базы: 1")});
    const QByteArray idx = testsupport::readFile(r.dir + QStringLiteral("/area.mbh"));
    EXPECT_EQ(idx.size(), 12 + 24 * 142);
}

// The handheld and phone files keep the base's last-read position in their
// header when the base's last message is damaged.
TEST(Convert, DamagedLastMessageKeepsTheLastReadInTheHeader)
{
    for (Build build : {Build::Palm, Build::Phone}) {
        SCOPED_TRACE(build == Build::Palm ? "palm" : "phone");
        ConvertRun r(build);
        // Position 25 is the last of the base, so message 24 has to become the record that brings
        // the mark to the writer.
        r.failText = 25;
        r.boxes.textAnswers.push_back(r.dir + QStringLiteral("/area"));
        EXPECT_EQ(r.run(), ExportResult::Completed);
        const QByteArray idx = testsupport::readFile(r.dir + (build == Build::Palm ? QStringLiteral("/area.hbh") : QStringLiteral("/area.mbh")));
        ASSERT_EQ(idx.size(), 12 + 24 * (build == Build::Palm ? 140 : 142));
        // Both builds put the count at offset 4 and the mark at offset 8, Palm in little-endian
        // and the phone in big-endian order. The count is the 24 records written, not the 25
        // messages in the base.
        const qint32 count = build == Build::Palm ? le(idx, 4) : qFromBigEndian<qint32>(idx.constData() + 4);
        const qint32 lastRead = build == Build::Palm ? le(idx, 8) : qFromBigEndian<qint32>(idx.constData() + 8);
        EXPECT_EQ(count, 24);
        EXPECT_EQ(lastRead, 3);
    }
}

// A JAM base whose index points nowhere for some messages: the others are
// exported in order and the damaged ones counted in the closing box.
TEST(Convert, DamagedJamRecordsAreSkipped)
{
    const QString dir = freshDir(QStringLiteral("convert-damaged"));
    const QString jhr = dir + QStringLiteral("/area.jhr");
    ASSERT_NO_FATAL_FAILURE(writeJamArea(jhr, 7));
    // Index records are 8 bytes: the name CRC, then the header offset.
    const QString jdx = dir + QStringLiteral("/area.jdx");
    QByteArray index = testsupport::readFile(jdx);
    ASSERT_EQ(index.size(), 7 * 8);
    const qint64 jhrSize = QFileInfo(jhr).size();
    // The offset of the first message's header, taken from bytes 4 to 7 of its index record. Two
    // bytes further on lies data that exists but does not start with the signature.
    const quint32 firstHeader = qFromLittleEndian<quint32>(index.constData() + 4);
    // All five are left out, but the closing box counts 3: an offset of 0 and one of 0xFFFFFFFF
    // mark messages that are absent rather than damaged. Of seven messages, 1 and 7 remain.
    const quint32 offsets[] = {
        0,                        // message 2: no header (JAM's "never written")
        0xFFFFFFFFu,              // message 3: deleted
        100,                      // message 4: inside the base header
        quint32(jhrSize + 100),   // message 5: past the end of the .jhr
        firstHeader + 2,          // message 6: no "JAM" signature there
    };
    // Entry k belongs to message k + 2. For k = 0 the record starts at byte 8 and its offset field
    // at byte 12; the name CRC in front of it stays as it was.
    for (int k = 0; k < 5; ++k)
        qToLittleEndian<quint32>(offsets[k], index.data() + (k + 1) * 8 + 4);
    ASSERT_TRUE(testsupport::writeFile(jdx, index));

    SetCurrentBuild(Build::Phone);
    ExportRequest request;
    request.build = Build::Phone;
    request.jamPath = jhr;
    request.areaName = QStringLiteral("AREA");
    request.libraryDir = dir + QStringLiteral("/Plugins");
    ui::ScriptedUi boxes;
    boxes.textAnswers.push_back(dir + QStringLiteral("/out"));
    modCommon::PocketWriter pocket;
    auto writer = WriterFor(Build::Phone, pocket);
    RecordingProgress progress;
    // No factory is passed, so RunExport opens the real JAM files that were just altered.
    EXPECT_EQ(RunExport(request, *writer, progress), ExportResult::Completed);
    ASSERT_EQ(boxes.boxes().size(), 1);
    EXPECT_EQ(boxes.boxes().first().prompt, QStringLiteral("Okay! Complited.\r\nПропущено повреждённых записей базы: 3"));
    const QByteArray idx = testsupport::readFile(dir + QStringLiteral("/out.mbh"));
    ASSERT_EQ(idx.size(), 12 + 2 * 142);
    // The subject is the last field of a phone record and starts at its byte 106. Reading it in
    // both records shows that message 7 directly follows message 1.
    EXPECT_EQ(idx.mid(12 + 106, 9), QByteArray("Subject 1"));
    EXPECT_EQ(idx.mid(12 + 142 + 106, 9), QByteArray("Subject 7"));
    EXPECT_EQ(testsupport::readFile(dir + QStringLiteral("/out.mbt")), QByteArray("text 1\rtext 7\r"));
}

// A FIFO in place of any file of the JAM area: the export returns at once
// with one box that says what could not be read; nothing is written.
TEST(Convert, SpecialFilesInPlaceOfTheBaseAreRefused)
{
    // A broken .jhr or .jdx stops the opening. The .jdt is needed first for the texts, so the base
    // opens, both messages fail, and the box gives their number, 2. Without the .jlr all messages
    // can still be exported.
    const struct {
        const char *ext;
        ExportResult result;
        const char *prompt; // the start of the one box
    } cases[] = {
        {"jhr", ExportResult::ReadFailed, "Error #22 in jamBase::OpenDB"},
        {"jdx", ExportResult::ReadFailed, "Error #22 in jamBase::OpenDB"},
        {"jdt", ExportResult::ReadFailed, "Не удалось прочитать ни одного сообщения базы (2): "},
        {"jlr", ExportResult::Completed, "Okay! Complited."}, // the last-read mark is not needed
    };
    for (const auto &c : cases) {
        const char *ext = c.ext;
        SCOPED_TRACE(ext);
        const QString dir = freshDir(QStringLiteral("convert-fifo-") + QLatin1String(ext));
        const QString jhr = dir + QStringLiteral("/area.jhr");
        // The area is written while its files are still regular ones; the FIFO takes the place of
        // one of them afterwards.
        ASSERT_NO_FATAL_FAILURE(writeJamArea(jhr, 2));
        testsupport::FifoTrap fifo(dir + QStringLiteral("/area.") + QLatin1String(ext));
        ASSERT_TRUE(fifo.made());
        SetCurrentBuild(Build::Phone);
        ExportRequest request;
        request.build = Build::Phone;
        request.jamPath = jhr;
        request.areaName = QStringLiteral("AREA");
        request.libraryDir = dir + QStringLiteral("/Plugins");
        ui::ScriptedUi boxes;
        boxes.textAnswers.push_back(dir + QStringLiteral("/out"));
        modCommon::PocketWriter pocket;
        auto writer = WriterFor(Build::Phone, pocket);
        RecordingProgress progress;
        EXPECT_EQ(RunExport(request, *writer, progress), c.result);
        // Opening a FIFO for reading normally blocks until someone writes to it, so an export that
        // simply opened the file would hang here.
        EXPECT_FALSE(fifo.waited());
        ASSERT_EQ(boxes.boxes().size(), 1);
        EXPECT_TRUE(boxes.boxes()[0].prompt.startsWith(QString::fromUtf8(c.prompt))) << boxes.boxes()[0].prompt.toStdString();
        EXPECT_EQ(QFileInfo::exists(dir + QStringLiteral("/out.mbh")), c.result == ExportResult::Completed);
    }
}

// A Squish (or *.MSG, FIPS) area's base in either build: a box says before
// any dialog that the converter takes JAM areas only, names the base and
// calls it nothing worse; no base is opened and nothing is written.
TEST(Convert, AnotherKindsBaseIsToldBeforeAnyDialog)
{
    for (const Build build : {Build::Palm, Build::Phone}) {
        // Three other kinds of base, one with its extension in capitals, so the refusal may not
        // depend on case.
        for (const char *path : {"/bases/n5020local.sqd", "/bases/netmail/1.msg", "/bases/area.HDR"}) {
            SCOPED_TRACE(path);
            ConvertRun r(build);
            r.request.jamPath = QString::fromLatin1(path);
            EXPECT_EQ(r.run(), ExportResult::NoBase);
            // All shown windows are counted, so this also proves that no save dialog followed the
            // message.
            ASSERT_EQ(r.boxes.shown.size(), 1);
            const QString said = r.boxes.shown[0].prompt;
            EXPECT_TRUE(said.contains(QStringLiteral("только области JAM"))) << said.toStdString();
            EXPECT_TRUE(said.contains(QString::fromLatin1(path))) << said.toStdString();
            EXPECT_FALSE(said.contains(QStringLiteral("damaged"))) << said.toStdString();
            EXPECT_EQ(r.boxes.shown[0].title, build == Build::Palm ? QStringLiteral("Palmexport") : QStringLiteral("Phonexport"));
            EXPECT_FALSE(r.baseMade);
            EXPECT_EQ(filesIn(r.dir), QStringList());
        }
    }
    // A JAM base named in capitals is converted as before.
    ConvertRun r;
    r.request.jamPath = QStringLiteral("/bases/RU.FIDO.JHR");
    // Cancelling is enough here: NoFile means that the path got past the check and the dialog was
    // opened, whereas a refused path would give NoBase.
    r.boxes.textAnswers.push_back(std::nullopt);
    EXPECT_EQ(r.run(), ExportResult::NoFile);
    EXPECT_TRUE(r.boxes.boxes().isEmpty());
}
