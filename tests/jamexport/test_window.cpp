// The converter window: its controls per build, the progress bar, and what
// "&Exit" or a second "&Convert" do while an export runs.
#include "frmMain.h"

#include "AccessibleNames.h"
#include "FakeBase.h"
#include "ScriptedUi.h"
#include "TestSupport.h"

#include <QAccessible>
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using namespace jamexport;

namespace {

// Looks a control up by object name at any depth. The result is null if the name or the type does
// not match, which the lblEcho check relies on.
template <typename T>
T *child(QWidget *w, const char *name)
{
    return w->findChild<T *>(QString::fromLatin1(name));
}

// Leftovers of an earlier run are removed first, since some tests check which files exist
// afterwards. mkpath creates the directory itself along with Plugins.
QString freshDir(const QString &name)
{
    const QString d = testsupport::scratchDir() + QLatin1Char('/') + name;
    QDir(d).removeRecursively();
    QDir().mkpath(d + QStringLiteral("/Plugins"));
    return d;
}

// Objects released with deleteLater are destroyed only when their event is delivered. These tests
// run no event loop, so it is delivered here, for all receivers.
void flushDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

// The count is captured by value because the factory is called long after this function has
// returned. Each call builds a new base with that many messages.
BaseFactory fakeWith(int count)
{
    return [count] {
        auto b = std::make_unique<FakeBase>();
        b->messages = FakeBase::numbered(count);
        return b;
    };
}

} // namespace

TEST(ConverterWindow, ControlsOfEachBuild)
{
    // The phone build has the extra echo label, so its path field and bar sit 24 pixels lower: 20
    // becomes 44 and 50 becomes 74.
    const struct {
        const char *what;
        Build build;
        QSize client;
        bool hasEcho;
        const char *jamLabel;
        QRect txt, back, save, cancel;
        bool readOnly;
    } cases[] = {
        {"palm", Build::Palm, {272, 110}, false, "Selected Jam Base:", {5, 20, 261, 19}, {5, 50, 261, 21},
         {24, 78, 61, 21}, {185, 80, 61, 21}, true},
        {"phone", Build::Phone, {272, 129}, true, "Файл JAM Базы:", {5, 44, 261, 19}, {5, 74, 261, 21},
         {18, 102, 61, 21}, {185, 102, 61, 21}, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // QPointer turns null when the window is destroyed, which is how the end of the loop sees
        // that closing also deletes it.
        QPointer<frmMain> w = new frmMain(c.build);
        EXPECT_EQ(w->windowTitle(), QStringLiteral("Jam To PocketVLR Base Converter"));
        EXPECT_EQ(w->size(), c.client);
        EXPECT_EQ(child<QLabel>(w, "lblEcho") != nullptr, c.hasEcho);
        EXPECT_EQ(child<QLabel>(w, "lblSJam")->text(), QString::fromUtf8(c.jamLabel));
        EXPECT_EQ(child<QLineEdit>(w, "txtOpenDB")->geometry(), c.txt);
        EXPECT_EQ(child<QLineEdit>(w, "txtOpenDB")->isReadOnly(), c.readOnly);
        EXPECT_EQ(child<QFrame>(w, "picBack")->geometry(), c.back);
        EXPECT_EQ(child<QPushButton>(w, "cmdSave")->geometry(), c.save);
        EXPECT_EQ(child<QPushButton>(w, "cmdSave")->text(), QStringLiteral("&Convert"));
        // Convert is first in the tab order, Exit second.
        EXPECT_EQ(child<QPushButton>(w, "cmdSave")->nextInFocusChain(), child<QPushButton>(w, "cmdCancel"));
        // The window has not been shown, so this is the control that will receive the focus, not
        // one that has it now.
        EXPECT_EQ(w->focusWidget(), child<QPushButton>(w, "cmdSave"));
        EXPECT_EQ(child<QPushButton>(w, "cmdCancel")->geometry(), c.cancel);
        EXPECT_EQ(child<QPushButton>(w, "cmdCancel")->text(), QStringLiteral("&Exit"));
        // Load leaves the bar empty.
        EXPECT_EQ(child<QFrame>(w, "picFill")->size(), QSize(0, 0));
        EXPECT_FALSE(w->windowIcon().isNull());

        // Filling sets the tag and the path in both builds, but the echo name is visible only
        // where the label exists.
        w->fill(QStringLiteral("RU.FIDO"), QStringLiteral("/b/ru.fido.jhr"));
        EXPECT_EQ(w->Tag(), QStringLiteral("RU.FIDO"));
        EXPECT_EQ(child<QLineEdit>(w, "txtOpenDB")->text(), QStringLiteral("/b/ru.fido.jhr"));
        if (c.hasEcho)
            EXPECT_EQ(child<QLabel>(w, "lblEcho")->text(), QStringLiteral("Выбранная эха: RU.FIDO"));
        w->close();
        flushDeletes();
        EXPECT_TRUE(w.isNull());
    }
}

TEST(ConverterWindow, BarFollowsTheExport)
{
    const QString dir = freshDir(QStringLiteral("window-bar"));
    ui::ScriptedUi boxes;
    // The answer to the save question is queued before the click, since the click returns only
    // after the export is over. It has no extension; the finished file is bar.hbh.
    boxes.textAnswers.push_back(dir + QStringLiteral("/bar"));
    QPointer<frmMain> w = new frmMain(Build::Palm);
    w->libraryDir = dir + QStringLiteral("/Plugins");
    w->baseFactory = fakeWith(25);
    w->fill(QStringLiteral("BAR"), QStringLiteral("/b/bar.jhr"));
    QList<int> widths;
    // The hook runs inside the export, so it sees the widths in between, which are gone by the
    // time click() returns.
    w->yieldHook = [&] { widths << child<QFrame>(w, "picFill")->width(); };
    child<QPushButton>(w, "cmdSave")->click();
    EXPECT_EQ(w->lastResult(), ExportResult::Completed);
    const int scale = w->ScaleWidth();
    // The inner width is two pixels less than the frame's 261.
    EXPECT_EQ(scale, 259);
    // With 25 messages the export yields after 10, after 20 and at the end: two fifths, four
    // fifths and the whole of 259. The last step must be exactly full.
    EXPECT_EQ(widths, (QList<int>{ProgressWidth(scale, 10, 25), ProgressWidth(scale, 20, 25), scale}));
    EXPECT_EQ(child<QFrame>(w, "picFill")->height(), w->ScaleHeight());
    EXPECT_TRUE(QFile::exists(dir + QStringLiteral("/bar.hbh")));
    w->close();
    flushDeletes();
}

// To a screen reader the bar is one named progress bar (the fill is no
// control of its own) whose value follows the export started by Enter.
TEST(ConverterWindow, BarReadsAsANamedProgressBarWithItsValue)
{
    for (const Build build : {Build::Palm, Build::Phone}) {
        SCOPED_TRACE(build == Build::Palm ? "Palm" : "Phone");
        const QString dir = freshDir(QStringLiteral("window-bar-a11y"));
        ui::ScriptedUi boxes;
        boxes.textAnswers.push_back(dir + QStringLiteral("/bar"));
        QPointer<frmMain> w = new frmMain(build);
        w->libraryDir = dir + QStringLiteral("/Plugins");
        w->baseFactory = fakeWith(25);
        w->fill(QStringLiteral("BAR"), QStringLiteral("/b/bar.jhr"));
        w->show();
        // QApplication::focusWidget(), used below, is null unless a window of the application is
        // active.
        QApplication::setActiveWindow(w);
        // The interface is taken from the frame, not from the fill, because the frame has to stand
        // for the whole bar.
        QAccessibleInterface *bar = QAccessible::queryAccessibleInterface(child<QFrame>(w, "picBack"));
        ASSERT_TRUE(bar);
        EXPECT_EQ(bar->role(), QAccessible::ProgressBar);
        EXPECT_EQ(bar->text(QAccessible::Name),
                  build == Build::Palm ? QStringLiteral("Conversion progress") : QStringLiteral("Ход конвертирования"));
        // No children means the fill is not announced as a second, nameless element.
        EXPECT_EQ(bar->childCount(), 0);
        ASSERT_TRUE(bar->valueInterface());
        EXPECT_EQ(bar->text(QAccessible::Value), QStringLiteral("0%"));
        EXPECT_EQ(bar->valueInterface()->maximumValue().toInt(), 100);
        QStringList values;
        QList<int> current;
        // The interface taken before the export is read while it runs, as a screen reader would
        // do, so the value must follow the bar and not be a copy from the start.
        w->yieldHook = [&] {
            values << bar->text(QAccessible::Value);
            current << bar->valueInterface()->currentValue().toInt();
            const QString shots = qEnvironmentVariable("VLR_EXPORT_SHOTS");
            // Pictures are saved only if the environment variable names a directory. The second
            // yield is chosen, where the bar stands at 80%.
            if (current.size() == 2 && !shots.isEmpty())
                w->grab().save(shots + (build == Build::Palm ? QStringLiteral("/export-palm.png") : QStringLiteral("/export-phone.png")));
        };
        // An assertion, because the key press below goes to whatever widget has the focus.
        ASSERT_EQ(QApplication::focusWidget(), child<QPushButton>(w, "cmdSave"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        EXPECT_EQ(w->lastResult(), ExportResult::Completed);
        // 10 of 25 is 40% and 20 of 25 is 80%; the closing yield gives 100%.
        EXPECT_EQ(values, (QStringList{"40%", "80%", "100%"}));
        EXPECT_EQ(current, (QList<int>{40, 80, 100}));
        w->close();
        flushDeletes();
    }
}

TEST(ConverterWindow, ExitDuringAnExportStopsItAndThenCloses)
{
    const QString dir = freshDir(QStringLiteral("window-exit"));
    ui::ScriptedUi boxes;
    boxes.textAnswers.push_back(dir + QStringLiteral("/stop"));
    QPointer<frmMain> w = new frmMain(Build::Phone);
    w->libraryDir = dir + QStringLiteral("/Plugins");
    w->baseFactory = fakeWith(40);
    w->fill(QStringLiteral("STOP"), QStringLiteral("/b/stop.jhr"));
    w->show();
    int yields = 0;
    w->yieldHook = [&] {
        // Exit is pressed from inside the running export, at its first yield.
        if (++yields == 1)
            child<QPushButton>(w, "cmdCancel")->click();
    };
    child<QPushButton>(w, "cmdSave")->click();
    // Forty messages would yield several times. A count of one shows that the export ended right
    // after the click.
    EXPECT_EQ(yields, 1);
    // The window must outlive the click: the handler of Convert is still running in it when Exit
    // is pressed. It is hidden at once, but destroyed only by flushDeletes below.
    ASSERT_FALSE(w.isNull());
    EXPECT_EQ(w->lastResult(), ExportResult::Stopped);
    EXPECT_FALSE(w->isVisible());
    flushDeletes();
    EXPECT_TRUE(w.isNull());
    // A stopped export leaves no partial output. Hidden files are listed too, while the Plugins
    // directory is not, as it is no file.
    EXPECT_EQ(QDir(dir).entryList(QDir::Files | QDir::Hidden), QStringList());
    EXPECT_TRUE(boxes.boxes().isEmpty());
}

TEST(ConverterWindow, SecondConvertDuringAnExportDoesNothing)
{
    const QString dir = freshDir(QStringLiteral("window-twice"));
    ui::ScriptedUi boxes;
    boxes.textAnswers.push_back(dir + QStringLiteral("/twice"));
    QPointer<frmMain> w = new frmMain(Build::Palm);
    w->libraryDir = dir + QStringLiteral("/Plugins");
    w->baseFactory = fakeWith(30);
    w->fill(QStringLiteral("TWICE"), QStringLiteral("/b/twice.jhr"));
    // Convert is pressed again at every yield, each time from within the first export.
    w->yieldHook = [&] { child<QPushButton>(w, "cmdSave")->click(); };
    child<QPushButton>(w, "cmdSave")->click();
    int dialogs = 0;
    // Counting the save questions shows whether a nested click got as far as starting a second
    // export.
    for (const auto &b : boxes.shown)
        dialogs += b.kind == QStringLiteral("save");
    EXPECT_EQ(dialogs, 1);
    // 12 bytes plus 140 for each of the 30 messages, 4212 in all: each message was written once.
    EXPECT_EQ(testsupport::readFile(dir + QStringLiteral("/twice.hbh")).size(), 12 + 30 * 140);
    w->close();
    flushDeletes();
}

TEST(ConverterWindow, ClosingThePalmWindowReleasesTheCoder)
{
    const QString dir = freshDir(QStringLiteral("window-coder"));
    // Pocket() is shared by all tests in the process, so a coder left by an earlier one is dropped
    // first.
    modCommon::Pocket().ReleaseCoder();
    const QString hbh = dir + QStringLiteral("/c.hbh");
    ASSERT_TRUE(modCommon::Pocket().WritePocketRecord(hbh, 1, QString(), QString(), QString(), 0, QStringLiteral("a"), 0, 0, 0, 0));
    // Longer than the running average of the texts this library wrote so far
    // (in this test or before it): the text is coded.
    const qsizetype longText = qMax<qint64>(4000, modCommon::Pocket().runningTotal() + 1);
    ASSERT_TRUE(modCommon::Pocket().WritePocketRecord(hbh, 2, QString(), QString(), QString(), 0,
                                                      QString(longText, QLatin1Char('z')) + QStringLiteral("ab"), 0, 0, 0, 0));
    // The precondition of the test: without a coder here the last check would pass with nothing
    // released.
    ASSERT_TRUE(modCommon::Pocket().hasCoder());
    QPointer<frmMain> w = new frmMain(Build::Palm);
    // The window was neither shown nor used for an export; closing it is enough to release the
    // coder.
    w->close();
    flushDeletes();
    EXPECT_FALSE(modCommon::Pocket().hasCoder());
}

// By keyboard alone: Enter in the path field converts, Enter on "&Exit" leaves,
// Esc leaves from any control (stopping an export first).
TEST(ConverterWindow, EnterConvertsAndEscLeaves)
{
    for (Build build : {Build::Palm, Build::Phone}) {
        SCOPED_TRACE(int(build));
        const QString dir = freshDir(QStringLiteral("window-keys"));
        ui::ScriptedUi boxes;
        boxes.textAnswers.push_back(dir + QStringLiteral("/keys"));
        QPointer<frmMain> w = new frmMain(build);
        w->libraryDir = dir + QStringLiteral("/Plugins");
        w->baseFactory = fakeWith(3);
        w->fill(QStringLiteral("KEYS"), QStringLiteral("/b/keys.jhr"));
        w->show();
        const testsupport::AccessibleControls names = testsupport::accessibleControls(w);
        EXPECT_EQ(names.count, 3);
        EXPECT_TRUE(names.unnamed.isEmpty()) << names.unnamed.join(QStringLiteral(", ")).toStdString();
        EXPECT_EQ(testsupport::unreadReport(w), "");
        EXPECT_TRUE(testsupport::announcedAsWindow(w));
        // No two controls may share an Alt key, or the key would no longer press one button
        // directly.
        EXPECT_EQ(testsupport::sharedMnemonics(w), QStringList());
        auto *path = child<QLineEdit>(w, "txtOpenDB");
        path->setFocus();
        // The key goes to the path field, not to the button. In the Palm build that field is
        // read-only, and Enter must still start the conversion.
        QTest::keyClick(path, Qt::Key_Return);
        EXPECT_EQ(w->lastResult(), ExportResult::Completed);
        // A completed export leaves the window open, so the second one can run in it.
        ASSERT_FALSE(w.isNull());
        // Esc during an export stops it, then the window closes.
        boxes.textAnswers.push_back(dir + QStringLiteral("/again"));
        // Set only now, so the first export ran undisturbed. With three messages only the closing
        // yield is left to press Esc at, and the export must still count as stopped.
        w->yieldHook = [&] { QTest::keyClick(child<QPushButton>(w, "cmdSave"), Qt::Key_Escape); };
        child<QPushButton>(w, "cmdSave")->setFocus();
        // This is the Enter of the number pad; the main one, Key_Return, was used above. Both have
        // to work.
        QTest::keyClick(child<QPushButton>(w, "cmdSave"), Qt::Key_Enter);
        ASSERT_FALSE(w.isNull());
        EXPECT_EQ(w->lastResult(), ExportResult::Stopped);
        EXPECT_FALSE(w->isVisible());
        flushDeletes();
        EXPECT_TRUE(w.isNull());
    }
    // Enter on the focused "&Exit" leaves without converting.
    ui::ScriptedUi boxes;
    QPointer<frmMain> w = new frmMain(Build::Palm);
    w->show();
    child<QPushButton>(w, "cmdCancel")->setFocus();
    QTest::keyClick(child<QPushButton>(w, "cmdCancel"), Qt::Key_Return);
    flushDeletes();
    EXPECT_TRUE(w.isNull());
    // Not even the save question was asked, so Enter pressed Exit and did not fall through to
    // Convert.
    EXPECT_TRUE(boxes.shown.isEmpty());
}
