// The viewer in the main window, offscreen: wiring only (the rules have their own tests).
#include "FakeBase.h"
#include "ListRoles.h"
#include "ScriptedUi.h"
#include "SettingsKeys.h"
#include "VellButton.h"
#include "ViewerCommands.h"
#include "frmMain.h"
#include "frmStart.h"
#include "modCommon.h"
#include "modMain.h"
#include "modTextWork.h"
#include "modUUCode.h"
#include "SpecialFiles.h"
#include "TestSupport.h"

#include <QAction>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QGroupBox>
#include <QLabel>
#include <QTest>
#include <QTextEdit>
#include <QToolBar>
#include <QtEndian>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

class Reader : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString ConfigFile READ ConfigFile WRITE setConfigFile)
    Q_PROPERTY(QString EchosCount READ EchosCount)
public:
    QString ConfigFile() const { return QString(); }
    // The path is accepted and dropped, as the answers below are fixed.
    void setConfigFile(const QString &) {}
    // The count is a string, as the property is declared, and must match the two numbers the
    // lookups know.
    QString EchosCount() const { return QStringLiteral("2"); }
    Q_INVOKABLE void ParseConfig() {}
    // Areas count from 1. A number outside 1 and 2 gives an empty name here, an empty file below
    // and type -1.
    Q_INVOKABLE QString GetEchoNameByNum(int n) { return n == 1 ? QStringLiteral("ECHO.A") : n == 2 ? QStringLiteral("PASS") : QString(); }
    Q_INVOKABLE QString GetEchoFileByNum(int n) { return n == 1 ? QStringLiteral("/bases/a.jhr") : n == 2 ? QStringLiteral("/bases/pass.") : QString(); }
    Q_INVOKABLE QString GetEchoDescriptionByNum(int) { return QStringLiteral("about"); }
    Q_INVOKABLE QString GetEchoAkAByNum(int) { return QStringLiteral("2:5020/1.7"); }
    // Type 3 is the one SetUp registers the memory base under, so ECHO.A opens onto it. PASS has
    // type 7, which the copy test expects to be refused as a target.
    Q_INVOKABLE int GetEchoTypeByNum(int n) { return n == 1 ? 3 : n == 2 ? 7 : -1; }
    // Must return the same paths as the lookup by number.
    Q_INVOKABLE QString GetEchoFileByName(const QString &name)
    {
        return name == QLatin1String("ECHO.A") ? QStringLiteral("/bases/a.jhr") : name == QLatin1String("PASS") ? QStringLiteral("/bases/pass.") : QString();
    }
};

class MainViewer : public ::testing::Test {
protected:
    // The order counts: static state is reset first, settings and hooks come next, and only then
    // is the window made and loaded, so that it starts from known values.
    void SetUp() override
    {
        frmMain::resetForTesting();
        frmMain::hooks() = {};
        // Empty values wipe the position and splitter sizes that an earlier run or test may have
        // saved.
        for (const char *k : {"X", "Y", "Width", "Height", "WindowState", "ELSplitter", "TVSplitter"})
            modCommon::SaveSettingValue(QStringLiteral("Screen\\Main"), QLatin1String(k), QString());
        Settings::Save(Settings::MainFormEffect, QStringLiteral("0"));
        Settings::Save(Settings::cfgMsgBase, QStringLiteral("/etc/fidoconfig"));
        Settings::Save(Settings::MailListView, QStringLiteral("ListView"));
        Settings::Save(Settings::LastReadEcho, QStringLiteral("ECHO.A"));
        // Puts the Reader in place unless one is there already; the deleter passed along ends its
        // life when the object is released.
        frmMain::hooks().Main = [](frmMain *) {
            if (!modCommon::EchoReader)
                modCommon::EchoReader = com::Object(new Reader, [](QObject *o) { delete o; });
        };
        // With the hook set, loading smileys only counts. Tests read the counter as the number of
        // times an area was opened.
        if (countOpenings)
            frmMain::hooks().LoadSmiles = [this] { ++openings; };
        w = std::make_unique<frmMain>();
        auto b = std::make_unique<MemoryBase>(QStringLiteral("JAM"));
        // The raw pointer is taken before the move below gives the window ownership. Tests use it
        // to edit messages and read the log while the window lives.
        base = b.get();
        // Three messages, at positions 1 to 3. The first quotes with the initials of its
        // addressee's correspondent, and its lines end in a bare CR as in a stored message.
        base->setMessages({{QStringLiteral("Xavier Young"), QStringLiteral("2:5020/1"), QStringLiteral("Zoe"), QString(),
                            QStringLiteral("First"), QStringLiteral("Hi\r XY> quoted\rbye"), QString(), 0, 0},
                           {QStringLiteral("Zoe"), QStringLiteral("2:5020/2"), QStringLiteral("Xavier Young"), QString(),
                            QStringLiteral("Second"), QStringLiteral("second text"), QString(), 0, 0},
                           {QStringLiteral("Ann"), QStringLiteral("2:5020/3"), QStringLiteral("All"), QString(),
                            QStringLiteral("Third"), QStringLiteral("third text"), QString(), 0, 0}});
        w->setBaseObject(3, std::move(b));
        ASSERT_TRUE(w->Form_Load());
        // A start window may have been opened during loading; it is unloaded so that it does not
        // stay over the tests.
        if (frmStart *s = frmStart::openForm())
            s->UnloadMe();
    }
    // The window goes before the reader and the hooks it was built with. The area chooser is a
    // global too and would otherwise leak into the next test.
    void TearDown() override
    {
        ViewerCommands::AreaChooser = {};
        w->close();
        w.reset();
        frmStart::resetForTesting();
        modCommon::EchoReader.reset();
        frmMain::hooks() = {};
        // Lets events still queued by the closed window run before the next test starts.
        QCoreApplication::processEvents();
    }
    void openEchoA()
    {
        // Selecting the row is followed by a direct call of the mouse handler, in place of a real
        // click.
        w->EchoList->selectRow(0);
        w->EchoList_MouseUp(1);
    }
    // A toolbar position, clicked as the user does.
    void clickTool(int index)
    {
        QAction *a = w->findChild<QAction *>(QStringLiteral("ToolButton%1").arg(index));
        // A failed ASSERT leaves only this helper; the calling test goes on.
        ASSERT_NE(a, nullptr);
        QWidget *b = w->NavigationToolBar->widgetForAction(a);
        ASSERT_NE(b, nullptr);
        QTest::mouseClick(b, Qt::LeftButton);
    }

    // Records the dialogs the window asks for and answers them from a script, so no test waits for
    // a user.
    ui::ScriptedUi boxes;
    MemoryBase *base = nullptr;
    std::unique_ptr<frmMain> w;
    int openings = 0;
    bool countOpenings = true; // false: the window reads the smiley table itself
};

// The window as the program has it: the smiley table and the cities come from
// the program folder, here a folder of the test's own.
class ProgramFolderViewer : public MainViewer {
protected:
    // The constructor runs before SetUp, which reads the flag to decide whether to install the
    // counting hook.
    ProgramFolderViewer() { countOpenings = false; }
    // The window is torn down first, while the test's folder is still set. The table is then put
    // back to its one filler entry, since it is global and outlives the fixture.
    void TearDown() override
    {
        MainViewer::TearDown();
        modCommon::setStartupDirForTesting(QString());
        modTextWork::SmileyTable = {QStringLiteral("nothing")};
    }
};

} // namespace

TEST_F(MainViewer, ShowsTheOpenedMessageColouredAndWalksWithTheToolbar)
{
    openEchoA();
    // A JAM area whose last-read position is 0: nothing shown, nothing stored.
    EXPECT_TRUE(w->MailViewer->toPlainText().isEmpty());
    EXPECT_FALSE(base->log.contains(QStringLiteral("status 0 1")));
    // The current number is 1 although the viewer is empty, which is why one step forward lands on
    // 2.
    EXPECT_EQ(w->CurrentMsgNum(), 1);
    clickTool(2);
    EXPECT_EQ(w->CurrentMsgNum(), 2);
    EXPECT_EQ(w->MailViewer->toPlainText(), QStringLiteral("second text"));
    clickTool(1);
    EXPECT_TRUE(w->MailViewer->toPlainText().contains(QStringLiteral("XY> quoted")));
    // Two blanks follow the bracket, the JAM form of the caption.
    EXPECT_TRUE(w->MailHead->title().startsWith(QStringLiteral("First [ 1 из 3 ]  ")));
    EXPECT_EQ(w->flFrom->text(), QStringLiteral("От кого: Xavier Young"));
}

TEST_F(MainViewer, ToolbarGuardWithNothingShown)
{
    // No area is opened and the position is 0, so these buttons have no message to work on and
    // must neither show a box nor open an area.
    w->setCurrentMsgNum(0);
    for (int i : {1, 2, 11, 16, 22, 24})
        clickTool(i);
    EXPECT_TRUE(boxes.boxes().isEmpty());
    EXPECT_EQ(openings, 0);
    clickTool(19); // the address book may act: it is not there
    ASSERT_EQ(boxes.boxes().size(), 1);
    EXPECT_EQ(boxes.boxes().first().prompt, QStringLiteral("Плугин Perslist.dll не зарегистрирован или не найден."));
}

TEST_F(MainViewer, RefreshSeesMailTheTosserAdded)
{
    openEchoA();
    // Opening the area has moved the counter already, so the checks compare with this value and
    // not with zero.
    const int before = openings;
    w->action(QStringLiteral("mcRefresh"))->trigger();
    EXPECT_EQ(openings, before);
    // The base still holds three messages, but reports four for the area. The differing count is
    // what makes the second refresh reopen it.
    base->countByEcho = 4;
    w->action(QStringLiteral("mcRefresh"))->trigger();
    EXPECT_EQ(openings, before + 1);
}

TEST_F(MainViewer, CopyChooserClosedAndPassThroughTarget)
{
    openEchoA();
    // An empty optional means the chooser was closed without a choice, which must end the command
    // silently.
    ViewerCommands::AreaChooser = [](QWidget *) { return std::optional<QStringList>(); };
    w->action(QStringLiteral("mcMoveMail"))->trigger();
    EXPECT_TRUE(boxes.boxes().isEmpty());
    // One area is chosen this time, the pass-through one. A single box names it.
    ViewerCommands::AreaChooser = [](QWidget *) { return std::optional<QStringList>(QStringList{QStringLiteral("PASS")}); };
    w->action(QStringLiteral("mcMoveMail"))->trigger();
    ASSERT_EQ(boxes.boxes().size(), 1);
    EXPECT_TRUE(boxes.boxes().first().prompt.contains(QStringLiteral("PASS (транзитная область)")));
    // With the target refused, the source message must stay, or the mail would be lost.
    EXPECT_FALSE(base->log.contains(QStringLiteral("delete 1")));
}

TEST_F(MainViewer, TerminalFontForEveryMessageAndKludges)
{
    openEchoA();
    w->action(QStringLiteral("mcTerminalFont"))->trigger();
    EXPECT_TRUE(QFontInfo(w->MailViewer->font()).fixedPitch());
    // Showing another message must not bring back the proportional font.
    for (qint32 p : {2, 3}) {
        w->setCurrentMsgNum(p);
        w->ShowMail(p, 0, 3);
        EXPECT_TRUE(QFontInfo(w->MailViewer->font()).fixedPitch()) << p;
    }
    // The same action switches the font off again.
    w->action(QStringLiteral("mcTerminalFont"))->trigger();
    EXPECT_FALSE(QFontInfo(w->MailViewer->font()).fixedPitch());
    w->action(QStringLiteral("mcDumpMail"))->trigger();
    w->ShowMail(2, 0, 3);
    // The dump that the base gives for message 2 takes the place of its text.
    EXPECT_EQ(w->MailViewer->toPlainText(), QStringLiteral("DUMP 2"));
}

namespace {

// A UU section as a base gives it: CR line ends; `blankZero` writes the zero
// value as a blank, as many encoders do.
QString uuMessage(const QString &name, const QByteArray &data, bool blankZero = false)
{
    // The section splits into the begin line, the data lines, a zero-length line and "end".
    QStringList lines = modUUCode::EncodeSection(name, data).split(QStringLiteral("\r\n"));
    // Starting at 1 spares the file name in the begin line. The bound leaves the last two lines
    // alone, so the zero-length line keeps its backquote here.
    if (blankZero)
        for (qsizetype i = 1; i + 2 < lines.size(); ++i)
            lines[i].replace(QLatin1Char('`'), QLatin1Char(' '));
    return QStringLiteral("Hello\r") + lines.join(QLatin1Char('\r')) + QStringLiteral("\rbye");
}

QByteArray bytes(int n, int seed)
{
    QByteArray b(n, '\0');
    // A repeatable pattern: seed 1 gives 1, 38, 75 and so on. As 37 is odd, 256 bytes in a row
    // hold every value once.
    for (int i = 0; i < n; ++i)
        b[i] = char((i * 37 + seed) & 0xFF);
    return b;
}

} // namespace

// The decode button saves the shown message's file, whatever its data and name.
TEST_F(MainViewer, DecodeButtonSavesEveryByteOfTheFile)
{
    // A data line ending in "END" (the last group of 45 bytes encodes as "END").
    QByteArray endData = bytes(120, 1);
    // A full line carries 45 bytes, so 42 to 44 are its last group. Bytes 134, 91, 164 split into
    // the six-bit values 33, 37, 46, 36; adding 32 gives "AEND", and the line ends in "END"
    // without being the end line.
    endData[42] = char(134);
    endData[43] = char(91);
    endData[44] = char(164);
    ASSERT_TRUE(uuMessage(QStringLiteral("e.bin"), endData).contains(QLatin1String("END\r")));
    // A data line holding " :)" where a blank stands for zero.
    QByteArray smileData = bytes(60, 2);
    // Bytes 1, 162, 65 split into 0, 26, 9, 1. The zero is written as a blank and the others as
    // ":", ")" and "!", which puts " :)!" into the line.
    smileData[3] = char(1);
    smileData[4] = char(162);
    smileData[5] = char(65);
    ASSERT_TRUE(uuMessage(QStringLiteral("s.bin"), smileData, true).contains(QLatin1String(" :)")));
    QString upperEnd = uuMessage(QStringLiteral("u.bin"), bytes(50, 3));
    // The end line must be known in any case and with blanks after it.
    upperEnd.replace(QLatin1String("\rend\r"), QLatin1String("\rEND  \r"));
    const struct { const char *what; QString text; QString name; QByteArray data; } cases[] = {
        {"data line ending in END", uuMessage(QStringLiteral("e.bin"), endData), QStringLiteral("e.bin"), endData},
        {"one-character name", uuMessage(QStringLiteral("D"), bytes(100, 4)), QStringLiteral("D"), bytes(100, 4)},
        {"blank zero and a smiley in the data", uuMessage(QStringLiteral("s.bin"), smileData, true), QStringLiteral("s.bin"), smileData},
        {"END line in upper case with blanks", upperEnd, QStringLiteral("u.bin"), bytes(50, 3)},
        {"empty file", uuMessage(QStringLiteral("zero.bin"), QByteArray()), QStringLiteral("zero.bin"), QByteArray()},
    };
    const QString dir = testsupport::scratchDir() + QStringLiteral("/uu-button");
    // Files left by an earlier run could make a comparison pass by themselves.
    QDir(dir).removeRecursively();
    QDir().mkpath(dir);
    openEchoA();
    int k = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Index 1 is the message at position 2. ShowMail fetches it anew, so the change takes
        // effect without reopening the area.
        base->messages[1].text = c.text;
        w->setCurrentMsgNum(2);
        w->ShowMail(2, 0, 3);
        // isHidden() asks about the button's own state; isVisible() would depend on its parents
        // too.
        EXPECT_FALSE(w->cmdUUEDec->isHidden());
        // The tag carries the file name from the begin line, which the save dialog then proposes.
        EXPECT_EQ(w->cmdUUEDec->Tag(), c.name);
        boxes.clear();
        const QString target = dir + QStringLiteral("/out%1").arg(++k);
        // The path the scripted save dialog returns. It differs from the proposed name, so the
        // test also shows that the user's choice wins.
        boxes.textAnswers = {target};
        emit w->cmdUUEDec->Click();
        // One dialog and nothing else, so no error box came with it.
        ASSERT_EQ(boxes.shown.size(), 1);
        EXPECT_EQ(boxes.shown.first().kind, QStringLiteral("save"));
        EXPECT_EQ(boxes.shown.first().file.fileName, c.name);
        // The proposed folder ends in a slash.
        EXPECT_EQ(boxes.shown.first().file.directory, modCommon::UserDataDir() + QLatin1Char('/'));
        EXPECT_EQ(testsupport::readFile(target), c.data);
    }
}

// A letter that mentions a begin line above its picture, the picture written
// with blanks for zero (the zero-length line a blank too), as most encoders do:
// the letter keeps its text, the picture shows whole and the button saves every byte.
TEST_F(MainViewer, PictureFromACommonEncoderInALetter)
{
    QImage img(13, 9, QImage::Format_RGB32);
    // Colours that vary from pixel to pixel keep the PNG from shrinking to next to nothing.
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            img.setPixel(x, y, qRgb(x * 19, y * 27, (x * y * 7) & 0xFF));
    QByteArray png;
    QBuffer buf(&png);
    buf.open(QIODevice::WriteOnly);
    ASSERT_TRUE(img.save(&buf, "PNG"));
    ASSERT_NE(png.size() % 45, 0); // a short last line
    QStringList lines = modUUCode::EncodeSection(QStringLiteral("notes.png"), png).split(QStringLiteral("\r\n"));
    // This bound reaches one line further than the one in uuMessage, so the zero-length line
    // becomes a blank too and only "end" is spared.
    for (qsizetype i = 1; i + 1 < lines.size(); ++i)
        lines[i].replace(QLatin1Char('`'), QLatin1Char(' '));
    ASSERT_EQ(lines[lines.size() - 2], QStringLiteral(" "));
    openEchoA();
    // The words "begin 644 notes.png" stand in mid line and go on after the name. Taking them for
    // the start of the section would swallow the letter's text.
    base->messages[1].text = QStringLiteral("Hello\rsee begin 644 notes.png below, it is the\rreal text of the letter\r")
                             + lines.join(QLatin1Char('\r')) + QStringLiteral("\rBye");
    w->setCurrentMsgNum(2);
    w->ShowMail(2, 0, 3);
    EXPECT_FALSE(w->picDec->isHidden());
    // The text edit reports an inline picture as one object replacement character. The lines
    // around it must be unchanged.
    EXPECT_EQ(w->MailViewer->toPlainText(), QStringLiteral("Hello\nsee begin 644 notes.png below, it is the\nreal text of the letter\n")
                                                + QChar(QChar::ObjectReplacementCharacter) + QStringLiteral("\nBye"));
    EXPECT_EQ(w->cmdUUEDec->Tag(), QStringLiteral("notes.png"));
    const QString target = testsupport::scratchDir() + QStringLiteral("/notes.png");
    // Whatever is read back below must have been written by this click.
    QFile::remove(target);
    boxes.clear();
    boxes.textAnswers = {target};
    emit w->cmdUUEDec->Click();
    EXPECT_EQ(testsupport::readFile(target), png);
    // The save dialog is not among these; a message box here means something went wrong, and its
    // text goes into the failure.
    for (const auto &b : boxes.boxes())
        ADD_FAILURE() << qPrintable(b.prompt);
}

// A picture encoded from a file of any common mode shows inline, and the
// button saves it: one begin-line rule for both.
TEST_F(MainViewer, PictureOfAnyFileModeShowsInline)
{
    QImage img(6, 4, QImage::Format_RGB32);
    img.fill(Qt::darkGreen);
    QByteArray png;
    QBuffer buf(&png);
    buf.open(QIODevice::WriteOnly);
    ASSERT_TRUE(img.save(&buf, "PNG"));
    openEchoA();
    int k = 0;
    for (const char *mode : {"644", "664", "600", "755", "666"}) {
        SCOPED_TRACE(mode);
        QString text = uuMessage(QStringLiteral("shot.png"), png);
        // The helper writes mode 644, so the mode is swapped in the finished text.
        text.replace(QStringLiteral("begin 644 "), QStringLiteral("begin %1 ").arg(QLatin1String(mode)));
        base->messages[1].text = text;
        w->setCurrentMsgNum(2);
        w->ShowMail(2, 0, 3);
        EXPECT_FALSE(w->picDec->isHidden());
        EXPECT_EQ(w->MailViewer->toPlainText(),
                  QStringLiteral("Hello\n") + QChar(QChar::ObjectReplacementCharacter) + QStringLiteral("\nbye"));
        EXPECT_FALSE(w->cmdUUEDec->isHidden());
        EXPECT_EQ(w->cmdUUEDec->Tag(), QStringLiteral("shot.png"));
        // A picture for a look by eye: VLR_VIEWER_SHOTS names a folder.
        if (const QString shots = qEnvironmentVariable("VLR_VIEWER_SHOTS"); !shots.isEmpty())
            EXPECT_TRUE(w->grab().save(shots + QStringLiteral("/viewer-picture-%1.png").arg(QLatin1String(mode))));
        // Mode and counter make the name differ for each pass, so no pass reads the file of
        // another.
        const QString target = testsupport::scratchDir() + QStringLiteral("/mode-%1-%2.png").arg(QLatin1String(mode)).arg(++k);
        QFile::remove(target);
        boxes.clear();
        boxes.textAnswers = {target};
        emit w->cmdUUEDec->Click();
        EXPECT_EQ(testsupport::readFile(target), png);
        for (const auto &b : boxes.boxes())
            ADD_FAILURE() << qPrintable(b.prompt);
    }
}

// The inline picture is decoded from the message, not from the text after
// smileys were put into it.
TEST_F(MainViewer, InlinePictureWithASmileyInItsData)
{
    // The table splits at "_": a folder whose path holds none (the test's
    // scratch folder may hold one).
    QTemporaryDir tmp(QDir::tempPath() + QStringLiteral("/vlrsmileXXXXXX"));
    ASSERT_TRUE(tmp.isValid());
    const QString folder = tmp.path();
    ASSERT_FALSE(folder.contains(QLatin1Char('_')));
    QDir().mkpath(folder + QStringLiteral("/smilez"));
    QImage smile(8, 8, QImage::Format_RGB32);
    smile.fill(Qt::yellow);
    ASSERT_TRUE(smile.save(folder + QStringLiteral("/smilez/smile.png"), "PNG"));
    // One table row: the smiley, the separating "_" and the path of its picture.
    ASSERT_TRUE(testsupport::writeFile(folder + QStringLiteral("/smilez/defsmile.txt"),
                                       ":)_" + QFile::encodeName(folder) + "/smilez/smile.png\r\n"));
    // The fixture's hook only counts openings, so openEchoA() below leaves this table in place.
    modTextWork::LoadSmiles(folder);

    QImage img(4, 3, QImage::Format_RGB32);
    img.fill(Qt::blue);
    QByteArray bmp;
    QBuffer buf(&bmp);
    buf.open(QIODevice::WriteOnly);
    ASSERT_TRUE(img.save(&buf, "BMP"));
    // Pixel bytes whose group encodes as " :)!" in a data line.
    const qsizetype pixels = qFromLittleEndian<quint32>(bmp.constData() + 10);
    // Rounds up to a multiple of 3, as the encoder takes bytes in threes: 54 stays 54, 55 would
    // become 57. Lines of 45 bytes keep that grouping. Going up and not down keeps the header
    // whole.
    const qsizetype at = (pixels + 2) / 3 * 3;
    ASSERT_LE(at + 3, bmp.size());
    bmp[at] = char(1);
    bmp[at + 1] = char(162);
    bmp[at + 2] = char(65);
    const QString text = uuMessage(QStringLiteral("pic.bmp"), bmp, true);
    // Makes sure the trap is really there; without blanks for zero the data would hold no " :)".
    ASSERT_TRUE(text.contains(QLatin1String(" :)!")));
    ASSERT_FALSE(QImage::fromData(bmp).isNull());

    openEchoA();
    base->messages[1].text = text;
    w->setCurrentMsgNum(2);
    w->ShowMail(2, 0, 3);
    EXPECT_FALSE(w->picDec->isHidden());
    // A smiley put into the data would have spoiled the picture or left a piece of the section in
    // the text.
    EXPECT_EQ(w->MailViewer->toPlainText(),
              QStringLiteral("Hello\n") + QChar(QChar::ObjectReplacementCharacter) + QStringLiteral("\nbye"));
    EXPECT_FALSE(w->cmdUUEDec->isHidden());
    EXPECT_EQ(w->cmdUUEDec->Tag(), QStringLiteral("pic.bmp"));
    for (const auto &b : boxes.boxes())
        ADD_FAILURE() << qPrintable(b.prompt);
    // The table is global, and the folder with its picture is deleted when the test ends.
    modTextWork::SmileyTable = {QStringLiteral("nothing")};
}

// The smiley table and the city list are read for the messages shown: one
// that is there but cannot be read is told once, in Russian, naming the file,
// and the messages show without smileys and cities.
TEST_F(ProgramFolderViewer, UnreadableProgramFilesAreToldOnce)
{
    enum class Kind { Fifo, Folder, SparseBig, DanglingLink, Unreadable };
    const struct { const char *what; Kind kind; const char *reason; } cases[] = {
        {"FIFO", Kind::Fifo, "Не обычный файл (канал, устройство или папка), он не читается: "},
        {"folder", Kind::Folder, "Не обычный файл (канал, устройство или папка), он не читается: "},
        {"sparse file of 20 GB", Kind::SparseBig, "Файл больше 8 МБ, он не читается: "},
        {"link to a file that is not there", Kind::DanglingLink, "Ссылка ведёт к файлу, которого нет: "},
        // Opens as a regular file, every read fails (root reads any file mode).
        {"file whose read fails", Kind::Unreadable, "Не удалось прочитать файл: "},
    };
    // Holds a smiley that must stay as typed, since no table can be read.
    base->messages[0].text = QStringLiteral("Hello :) all");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // A new folder for each case gives new paths, so a notice already shown for an earlier
        // case cannot hide the one expected now.
        QTemporaryDir tmp(testsupport::scratchDir() + QStringLiteral("/progXXXXXX"));
        ASSERT_TRUE(tmp.isValid());
        const QString folder = tmp.path();
        QDir().mkpath(folder + QStringLiteral("/smilez"));
        // The order matters: the boxes are compared by index, the smiley table first and the city
        // list second.
        const QStringList files = {folder + QStringLiteral("/smilez/defsmile.txt"), folder + QStringLiteral("/city.txt")};
        // Keeps the pipes alive until the check at the end of the case.
        std::vector<std::unique_ptr<testsupport::FifoTrap>> fifos;
        for (const QString &file : files) {
            const QByteArray name = QFile::encodeName(file);
            switch (c.kind) {
            case Kind::Fifo:
                fifos.push_back(std::make_unique<testsupport::FifoTrap>(file));
                ASSERT_TRUE(fifos.back()->made());
                break;
            case Kind::Folder: ASSERT_TRUE(QDir().mkpath(file)); break;
            // The cast makes the shift 64-bit; 20 << 30 does not fit an int. A sparse file has
            // this size without filling the disk.
            case Kind::SparseBig: ASSERT_TRUE(testsupport::makeSparseFile(file, qint64(20) << 30)); break;
            // The relative target is looked up in the link's own folder, where no such file is
            // made.
            case Kind::DanglingLink: ASSERT_EQ(::symlink("gone.txt", name.constData()), 0); break;
            // Reading starts at address 0 of the process, which is not mapped, so the open
            // succeeds and the read fails.
            case Kind::Unreadable: ASSERT_EQ(::symlink("/proc/self/mem", name.constData()), 0); break;
            }
        }
        // Must come before the area is opened, as that is when the smiley table is read.
        modCommon::setStartupDirForTesting(folder);
        boxes.clear();
        openEchoA();
        for (qint32 p : {1, 2}) {
            w->setCurrentMsgNum(p);
            w->ShowMail(p, 0, 3);
        }
        openEchoA(); // the table is read again
        w->setCurrentMsgNum(1);
        w->ShowMail(1, 0, 3);
        EXPECT_EQ(w->MailViewer->toPlainText(), QStringLiteral("Hello :) all"));
        // Without the city list the address still shows, with the placeholder for the city.
        EXPECT_EQ(w->flFromAddr->text(), QStringLiteral("2:5020/1 (Unknown City)"));
        const auto shown = boxes.boxes();
        // Two openings and three shown messages, yet one box for each file.
        ASSERT_EQ(shown.size(), 2);
        for (int i = 0; i < 2; ++i) {
            // The reason is followed directly by the full path, so the user can tell which file is
            // meant.
            EXPECT_TRUE(shown[i].prompt.contains(QString::fromUtf8(c.reason) + files[i])) << qPrintable(shown[i].prompt);
            // System error texts in English must not slip into the Russian message.
            for (const char *english : {"Invalid argument", "File too large", "Input/output error:", "No such file"})
                EXPECT_FALSE(shown[i].prompt.contains(QLatin1String(english))) << qPrintable(shown[i].prompt);
        }
        // Checked after all the reading is done: the pipe has to be turned down without a wait on
        // it, or the window would hang.
        for (const auto &f : fifos)
            EXPECT_FALSE(f->waited());
    }
}

#include "test_frmMainViewer.moc"
