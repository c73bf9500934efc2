// The settings window offscreen: its controls are wired to the model, the
// buttons write what they should and the boxes go through the scripted double.
#include "AccessibleNames.h"
#include "AnnouncementLog.h"
#include "ColourWords.h"
#include "ComObject.h"
#include "ControlTable.h"
#include "FontText.h"
#include "ImportCfg.h"
#include "OrcaFields.h"
#include "PasteChecks.h"
#include "ReaderLog.h"
#include "ScriptedUi.h"
#include "SettingsHooks.h"
#include "SettingsStoreFixture.h"
#include "Ui.h"
#include "VbColor.h"
#include "frmAddReplacment.h"
#include "frmOptions.h"
#include "modMain.h"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QProcess>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTabBar>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <QTreeWidget>
#include <QFontDialog>
#include <QFontInfo>
#include <gtest/gtest.h>
#include <functional>
#include <memory>

// The echo-area reader as the window reaches it: by member name.
class FakeEchoReader : public QObject {
    Q_OBJECT
    Q_PROPERTY(qint32 TosserCount READ TosserCount)
public:
    // Q_INVOKABLE puts the method into the meta-object, which is what lets a call by name find it;
    // as a plain member it would still compile but not be found that way. Ids 0 to 5 index the
    // table, and an id outside that range gives the text "-1" instead of reading past the end.
    Q_INVOKABLE QString TosserName(qint32 id) const
    {
        static const char *names[] = {"Areas.bbs", "FastEcho 1.46", "HPT 1.4", "BBToss 2.50", "FIPS", "squish.cfg"};
        return id >= 0 && id <= 5 ? QString::fromLatin1(names[id]) : QStringLiteral("-1");
    }
    // Returns the highest id, not the number of entries: the table above holds six names, ids 0 to
    // 5. EmptyStoreOpensWithTheDefaults relies on this when it looks for optTosser(5), the sixth
    // button.
    qint32 TosserCount() const { return 5; }
    // Decides by the ending alone, and the comparison is case-sensitive. "/fido/hpt/config.cfg"
    // gives 2, so a test that picks that path expects optTosser(2); "/new/file" gives 0. The file
    // itself is not opened, so the paths in the tests need not exist.
    Q_INVOKABLE qint32 TosserHeuristicAnalyzer(const QString &file) { return file.endsWith(QLatin1String(".cfg")) ? 2 : 0; }
};

namespace {

// The section most tests write to. Its subsections are spelled out where they are used, joined
// with a backslash, as in "Options\\Template". The List struct further down also takes it as its
// default section.
const QString kOptions = QStringLiteral("Options");

// A fresh store, the fake reader, the box double and no hooks for each test.
class SettingsWindow : public ::testing::Test {
protected:
    // Runs after the members store and boxes have been constructed and before the test body, so a
    // window opened in a test meets an empty store and scripted boxes. The title has to be set
    // before a window is built, because the tear line falls back to it when nothing is stored.
    void SetUp() override
    {
        ui::setAppTitle(QStringLiteral("Vellora 1.0 build 7"));
        // Set anew for each test, so a test may replace the reader or reset it, as the two tests
        // on the built reader and on no reader do, without affecting the next one.
        modCommon::EchoReader = std::make_shared<FakeEchoReader>();
        SettingsHooks::HighlightLines = nullptr;
        SettingsHooks::getNP = nullptr;
        SettingsHooks::afterSettingsClosed = nullptr;
    }
    // Runs once the test body has returned. A window held in a local unique_ptr is therefore
    // already destroyed when the reader is released here, while store and boxes, being members of
    // the fixture, still exist.
    void TearDown() override
    {
        modCommon::EchoReader.reset();
        // The hooks hold the test's own locals: none outlives the test.
        SettingsHooks::HighlightLines = nullptr;
        SettingsHooks::getNP = nullptr;
        SettingsHooks::afterSettingsClosed = nullptr;
    }

    // The constructor already fills the controls, so stored values and hooks a test needs at load
    // time must be in place before this call. The window is not shown: tests that depend on
    // visibility, focus or key presses call show() themselves.
    std::unique_ptr<frmOptions> open() { return std::make_unique<frmOptions>(); }

    // Finds a control at any depth by its object name; the parentheses in names such as
    // "optTosser(0)" are part of the name. A miss is recorded as a failure carrying that name, but
    // null is still returned, because ASSERT cannot be used in a function that returns a value. To
    // check that a control is absent, use findChild directly.
    template <typename T> static T *child(QWidget *w, const char *name)
    {
        T *c = w->findChild<T *>(QString::fromUtf8(name));
        EXPECT_NE(c, nullptr) << name;
        return c;
    }
    // Works for push buttons, check boxes and radio buttons alike, since it looks for the common
    // base class. QAbstractButton::click() runs the connected handlers even when the window is not
    // shown, but does nothing on a disabled button, so a click on cmdApply needs an edit first.
    static void click(QWidget *w, const char *name) { child<QAbstractButton>(w, name)->click(); }

    // Declared before boxes, so it is constructed first and destroyed last. Tests that declare
    // another FreshStore in a loop put that one in use for the length of a pass.
    FreshStore store;
    ui::ScriptedUi boxes;
};

} // namespace

// Fixes what an empty store means for each page. Other tests build on these numbers: the flag word
// 385, the single scheme "Golded", the one replacement row and the option buttons checked by
// default.
TEST_F(SettingsWindow, EmptyStoreOpensWithTheDefaults)
{
    auto w = open();
    // boxes.shown records each dialog, file, folder and font pickers included, whereas
    // boxes.boxes() lists the message boxes. Checking shown here means that opening neither asks
    // nor reports anything.
    EXPECT_TRUE(boxes.shown.isEmpty());
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Настройки"));
    EXPECT_EQ(child<QComboBox>(w.get(), "cboNames")->count(), 0);
    EXPECT_EQ(child<QComboBox>(w.get(), "cboNames")->currentText(), QString());
    EXPECT_EQ(child<QComboBox>(w.get(), "cboAkAs")->count(), 0);
    EXPECT_EQ(child<QLineEdit>(w.get(), "txtMainAddress")->text(), QString());
    EXPECT_EQ(child<QLineEdit>(w.get(), "txtBasePath")->text(), QString());
    EXPECT_TRUE(child<QRadioButton>(w.get(), "optTosser(0)")->isChecked());
    EXPECT_EQ(child<QRadioButton>(w.get(), "optTosser(5)")->text(), QStringLiteral("squish.cfg"));
    auto *shemes = child<QComboBox>(w.get(), "cboColorsSheme");
    ASSERT_EQ(shemes->count(), 1);
    EXPECT_EQ(shemes->currentText(), QStringLiteral("Golded"));
    // The literal has its top bit set and fits only an unsigned number; the cast turns it into
    // -2147483646. Colours are held as signed 32-bit numbers and stored as decimal text, which is
    // why negative values such as "-2147483640" appear in the stored data below.
    EXPECT_EQ(w->buttonColour(MyMsgs), qint32(0x80000002u));
    // 12632256 is 0xC0C0C0: 192 in each of the three colour bytes, 192 * 65536 + 192 * 256 + 192.
    EXPECT_EQ(w->buttonColour(MainText), 12632256);
    auto *repl = child<QTreeWidget>(w.get(), "lstReplacments");
    // The built-in row. Its two letters look the same but are different characters: column 0 holds
    // the Cyrillic one, column 1 the Latin one that replaces it.
    ASSERT_EQ(repl->topLevelItemCount(), 1);
    EXPECT_EQ(repl->topLevelItem(0)->text(0), QStringLiteral("Н"));
    EXPECT_EQ(repl->topLevelItem(0)->text(1), QStringLiteral("H"));
    EXPECT_EQ(child<QTreeWidget>(w.get(), "lvNetmailDirs")->topLevelItemCount(), 0);
    EXPECT_TRUE(child<QRadioButton>(w.get(), "optNetmailPosition(1)")->isChecked());
    // The expected state of chkFlags(0) to chkFlags(5), in that order. Boxes 0, 3 and 4 are
    // ticked, and the flag word checked after the loop has three bits set as well.
    const bool ticked[] = {true, false, false, true, true, false};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(child<QCheckBox>(w.get(), QStringLiteral("chkFlags(%1)").arg(i).toUtf8())->isChecked(), ticked[i]) << i;
    // 385 is 0x181, that is 256 + 128 + 1. FlagBoxesClickedByTheLoad shows that box 0 stands for
    // the lowest bit and box 5 for 0x200, which is not set here.
    EXPECT_EQ(w->NetmailFlagWord(), 385);
    EXPECT_EQ(child<QLabel>(w.get(), "lblSubjFont")->text(), QStringLiteral("Arial - Bold Italic - 8pt"));
    // The label is drawn in the font its own text names, so the caption and the label's QFont are
    // two results of the same load and have to agree.
    EXPECT_TRUE(child<QLabel>(w.get(), "lblSubjFont")->font().italic());
    EXPECT_FALSE(child<QCheckBox>(w.get(), "chkNpEnabled")->isChecked());
    EXPECT_TRUE(child<QCheckBox>(w.get(), "chkUptimeEnabled")->isChecked());
    EXPECT_FALSE(child<QCheckBox>(w.get(), "chkExtProcess")->isChecked());
    EXPECT_TRUE(child<QRadioButton>(w.get(), "optStartupType(1)")->isChecked());
    EXPECT_EQ(w->HotKeyCount(), 0);
    // isHidden() tells whether the control itself was hidden and so gives an answer in a window
    // that was never shown; isVisible() would be false here for each control. The row's label
    // exists even with no hot key, it is merely hidden.
    EXPECT_TRUE(child<QLabel>(w.get(), "lblActions(0)")->isHidden());
    EXPECT_EQ(child<QLineEdit>(w.get(), "txtTirLine")->text(), QStringLiteral("Vellora 1.0 build 7"));
    EXPECT_EQ(child<QLineEdit>(w.get(), "txtTirLine")->maxLength(), 73);
    EXPECT_EQ(child<QLineEdit>(w.get(), "txtGreeting")->maxLength(), 255);
    EXPECT_FALSE(child<QPushButton>(w.get(), "cmdImportConfig")->isHidden());
    EXPECT_FALSE(child<QPushButton>(w.get(), "cmdApply")->isEnabled());
    // Splitting at the newlines counts the lines of the sample text: six parts, hence five line
    // breaks. An empty sample would give one part, so the check also covers a preview that was
    // never filled.
    EXPECT_EQ(child<QTextEdit>(w.get(), "rtfSample")->toPlainText().split(QLatin1Char('\n')).size(), 6);
    // Opening wrote nothing.
    EXPECT_TRUE(FreshStore::all().isEmpty());
}

// Three stored values cannot be read: a tosser id and a hot key count that are no numbers, and a
// font text with two of its three parts. Each gives one box and leaves a default behind, and the
// values read after them still arrive.
TEST_F(SettingsWindow, ABadValueIsReportedAndTheRestFills)
{
    FreshStore::set(kOptions, QStringLiteral("TosserId"), QStringLiteral("HPT"));
    FreshStore::set(QStringLiteral("Options\\Template"), QStringLiteral("Greeting"), QStringLiteral("Здравствуй"));
    FreshStore::set(QStringLiteral("Options\\HotKeys"), QStringLiteral("Count"), QStringLiteral("x"));
    FreshStore::set(QStringLiteral("Options\\HotKeys"), QStringLiteral("Key0"), QStringLiteral("Ctrl + 5"));
    FreshStore::set(QStringLiteral("Fonts"), QStringLiteral("FromFont"), QStringLiteral("Arial - Bold"));
    auto w = open();
    QStringList locations;
    // A report starts with "Error #" and a number, then "\r\n", then the location. section(..., 1,
    // 1) takes the part with index 1, so "Error #91\r\nLocation: frmOptions::ReadSettings" yields
    // "Location: frmOptions::ReadSettings".
    for (const ui::ShownBox &b : boxes.boxes())
        locations << b.prompt.section(QStringLiteral("\r\n"), 1, 1);
    // Lists are compared in order, so this also fixes the sequence: the font's report comes first,
    // then the two from ReadSettings. One box more or fewer fails as well.
    EXPECT_EQ(locations, (QStringList{"Location: frmOptions::SetFontAttr", "Location: frmOptions::ReadSettings",
                                      "Location: frmOptions::ReadSettings"}));
    EXPECT_TRUE(child<QRadioButton>(w.get(), "optTosser(0)")->isChecked());
    EXPECT_EQ(child<QLineEdit>(w.get(), "txtGreeting")->text(), QStringLiteral("Здравствуй"));
    EXPECT_EQ(child<QLineEdit>(w.get(), "txtQuote")->text(),
              QStringLiteral("Стучал как-то по клаве некто @OName и достучался он до @DName:"));
    // The count "x" cannot be read, yet Key0 is loaded as a row. Without that the OK below would
    // have no row to write and the stored key would be lost.
    EXPECT_EQ(w->HotKeyCount(), 1);
    // OK keeps the hot key, the texts and the font text as they were.
    click(w.get(), "cmdOK");
    EXPECT_EQ(FreshStore::get(QStringLiteral("Options\\HotKeys"), QStringLiteral("Key0")), QStringLiteral("Ctrl + 5"));
    EXPECT_EQ(FreshStore::get(QStringLiteral("Fonts"), QStringLiteral("FromFont")), QStringLiteral("Arial - Bold"));
    EXPECT_EQ(FreshStore::get(QStringLiteral("Options\\Template"), QStringLiteral("Greeting")), QStringLiteral("Здравствуй"));
}

// One scenario run through the three closing buttons. Two fields on different pages are edited,
// then the table says whether the store must hold the edits and whether the window must be gone.
TEST_F(SettingsWindow, OkApplyAndCancel)
{
    const struct {
        const char *what;
        const char *button;
        bool written;
        bool closed;
    } cases[] = {
        {"OK writes and closes", "cmdOK", true, true},
        {"Apply writes and stays", "cmdApply", true, false},
        {"Cancel writes nothing", "cmdCancel", false, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // A store for this row alone, so what OK wrote is not there when Apply and Cancel are
        // tried. It is declared before the window and therefore destroyed after it.
        FreshStore own;
        FreshStore::set(kOptions, QStringLiteral("UserName0"), QStringLiteral("Ivan"));
        // Taken before the window opens. For Cancel the whole map is compared with it, so a single
        // extra key written while loading, editing or closing is a failure.
        const QMap<QString, QString> before = FreshStore::all();
        auto w = open();
        // Needed for the visibility check below: in a window that was never shown, isVisible() is
        // false whichever button is clicked, and the Apply row could not pass.
        w->show();
        child<QLineEdit>(w.get(), "txtMainAddress")->setText(QStringLiteral("2:5020/1.7"));
        child<QLineEdit>(w.get(), "txtGreeting")->setText(QStringLiteral("Hello"));
        // Also a precondition of the Apply row: click() on a disabled button does nothing, so the
        // row would fail for lack of a save and not because of what the save writes.
        EXPECT_TRUE(child<QPushButton>(w.get(), "cmdApply")->isEnabled());
        click(w.get(), c.button);
        EXPECT_EQ(w->isVisible(), !c.closed);
        if (c.written) {
            EXPECT_EQ(FreshStore::get(kOptions, QStringLiteral("MainAddress")), QStringLiteral("2:5020/1.7"));
            EXPECT_EQ(FreshStore::get(QStringLiteral("Options\\Template"), QStringLiteral("Greeting")), QStringLiteral("Hello"));
            EXPECT_EQ(FreshStore::get(kOptions, QStringLiteral("UserName0")), QStringLiteral("Ivan"));
            // After a save there is nothing left to apply, so the button is off again. The check
            // runs for OK too, although that window has already closed.
            EXPECT_FALSE(child<QPushButton>(w.get(), "cmdApply")->isEnabled());
            // Neither the echo processor nor the external switch is the save's.
            EXPECT_FALSE(FreshStore::get(kOptions, QStringLiteral("TosserId")));
            EXPECT_FALSE(FreshStore::get(QStringLiteral("Options\\Process"), QStringLiteral("AllowExternal")));
        } else {
            EXPECT_EQ(FreshStore::all(), before);
        }
    }
}

// A store where every value differs from the window's defaults: opening the
// window and pressing OK gives every value back as it was.
TEST_F(SettingsWindow, OkWithoutEditsKeepsEveryStoredValue)
{
    // 4 + 90 = 94 characters, more than the 73 that txtTirLine takes; the greeting's 300 exceed
    // its 255 in the same way. QLineEdit cuts a text set beyond its maximum length, so a save that
    // simply wrote the field back would shorten the stored value. Untouched fields must return the
    // stored text whole.
    const QString longTear = QStringLiteral("--- ") + QString(90, QLatin1Char('t'));
    const QString longGreeting = QString(300, QLatin1Char('g'));
    // The rows depend on each other. DefaultColorSheme picks Sheme1, and the ten single colours at
    // the end repeat its numbers, 11 to 19 and then -2147483640, so scheme and colours do not
    // contradict each other. Names, AKAs, folders, schemes and hot keys count from 0, the
    // replacements from 1. A new stored setting belongs in this table with a value that is not its
    // default.
    const struct {
        const char *section;
        const char *key;
        QString value;
    } values[] = {
        {"Options", "UserName0", QStringLiteral("Иван Петров")},
        {"Options", "UserName1", QStringLiteral("Petrov")},
        {"Options", "MainAddress", QStringLiteral("2:5020/1.7")},
        {"Options", "AkA0", QStringLiteral("2:5020/1.8")},
        {"Options", "Semaphore", testsupport::scratchDir() + QStringLiteral("/echoscan.sem")},
        {"Options", "Imported", QStringLiteral("1")},
        {"Options\\Shemes", "ShemeName0", QStringLiteral("Dark")},
        {"Options\\Shemes", "Sheme0", QStringLiteral("1 2 3 4 5 6 7 8 9 10")},
        {"Options\\Shemes", "ShemeName1", QStringLiteral("Light")},
        {"Options\\Shemes", "Sheme1", QStringLiteral("11 12 13 14 15 16 17 18 19 -2147483640")},
        {"Options", "DefaultColorSheme", QStringLiteral("1")},
        {"Options\\Replacments", "Replacment1", QStringLiteral("а a")},
        {"Options\\Replacments", "Replacment2", QStringLiteral("Б B")},
        {"Options", "cfgMsgBase", QStringLiteral("/fido/hpt.cfg")},
        {"Options", "TosserId", QStringLiteral("2")},
        {"Options", "Netmail Dir0", QStringLiteral("/fido/netmail")},
        {"Options", "Netmail Name0", QStringLiteral("Почта")},
        {"Options", "NetmailPosition", QStringLiteral("Top")},
        {"Options", "Netmail Flags", QStringLiteral("643")},
        {"Fonts", "EcholistFont", QStringLiteral("Arial - Bold - 10pt")},
        {"Fonts", "TreeViewFont", QStringLiteral("DejaVu Sans - Regular - 9pt")},
        {"Fonts", "MainTextViewFont", QStringLiteral("Courier New - Regular - 12pt")},
        {"Fonts", "EditorWindowFont", QStringLiteral("Courier New - Bold Italic - 11pt")},
        {"Fonts", "FromFont", QStringLiteral("Arial - Regular - 9pt")},
        {"Fonts", "ToFont", QStringLiteral("Arial - Italic - 9pt")},
        {"Fonts", "SubjFont", QStringLiteral("Courier New - Italic - 9pt")},
        {"Options", "NpPrefix", QStringLiteral("now:")},
        {"Options", "Stopped", QStringLiteral("off")},
        {"Options", "Uptime", QStringLiteral("up:")},
        {"Options", "NotLoading", QStringLiteral("none")},
        {"Options", "NpEnabled", QStringLiteral("1")},
        {"Options", "UptimeEnabled", QStringLiteral("0")},
        {"Options\\Process", "ExtProcess", QStringLiteral("/usr/bin/true")},
        {"Options\\Process", "ExtProcessParams", QStringLiteral("-x")},
        {"Options\\Process", "AllowExternal", QStringLiteral("1")},
        {"Options\\Process", "StartUpType", QStringLiteral("0")},
        {"Options\\HotKeys", "Count", QStringLiteral("2")},
        {"Options\\HotKeys", "Key0", QStringLiteral("Ctrl + 1")},
        {"Options\\HotKeys", "Action0", QStringLiteral("Привет")},
        {"Options\\HotKeys", "Key1", QStringLiteral("Ctrl + 2")},
        {"Options\\HotKeys", "Action1", QStringLiteral("Пока")},
        {"Options\\Template", "Greeting", longGreeting},
        {"Options\\Template", "Changed", QStringLiteral("changed")},
        {"Options\\Template", "Quote", QStringLiteral("quote")},
        {"Options\\Template", "Moved", QStringLiteral("moved")},
        {"Options\\Template", "Signature", QStringLiteral("bye\\nme")},
        {"Options\\Template", "TagLine", QStringLiteral("tag")},
        {"Options\\Template", "TirLine", longTear},
        {"Options", "AlienCitatColor", QStringLiteral("11")},
        {"Options", "BackMessageColor", QStringLiteral("12")},
        {"Options", "MainTextColor", QStringLiteral("13")},
        {"Options", "msgModeratorColor", QStringLiteral("14")},
        {"Options", "MyCitatColor", QStringLiteral("15")},
        {"Options", "msgRulesColor", QStringLiteral("16")},
        {"Options", "TaglineColor", QStringLiteral("17")},
        {"Options", "TirlineColor", QStringLiteral("18")},
        {"Options", "OriginColor", QStringLiteral("19")},
        {"Options", "MyMessagesColor", QStringLiteral("-2147483640")},
    };
    for (const auto &v : values)
        FreshStore::set(QString::fromUtf8(v.section), QString::fromUtf8(v.key), v.value);
    const QMap<QString, QString> before = FreshStore::all();
    // Both buttons work on the same store, one after the other, and are measured against the same
    // snapshot. Cancel therefore opens on what OK has written, which adds a second load of saved
    // data.
    for (const char *button : {"cmdOK", "cmdCancel"}) {
        SCOPED_TRACE(button);
        auto w = open();
        click(w.get(), button);
        EXPECT_TRUE(boxes.shown.isEmpty());
        // The loop compares value by value, as std::string, so a failure prints the key and both
        // texts in readable form. A key that has vanished gives an empty text and fails there too.
        const QMap<QString, QString> after = FreshStore::all();
        for (auto it = before.cbegin(); it != before.cend(); ++it)
            EXPECT_EQ(after.value(it.key()).toStdString(), it.value().toStdString()) << it.key().toStdString();
        // The loop walks the old keys and would miss one that a save added. QMap returns its keys
        // sorted, so comparing the two lists finds added and missing keys alike.
        EXPECT_EQ(after.keys(), before.keys());
    }
}

// A refused write must not keep the user in the window: OK reports the failure and closes all the
// same. The edited address is lost and the stored one stays.
TEST_F(SettingsWindow, OkClosesWhenTheStoreRefusesTheSave)
{
    FreshStore::set(kOptions, QStringLiteral("MainAddress"), QStringLiteral("2:5020/1.7"));
    auto w = open();
    w->show();
    child<QLineEdit>(w.get(), "txtMainAddress")->setText(QStringLiteral("2:5020/9"));
    // The store's folder cannot be made: every write fails.
    const QString blocker = testsupport::scratchDir() + QStringLiteral("/not-a-folder");
    // A plain file takes the place where a folder would be needed. A path below a file cannot be
    // created whatever rights the test runs with, which would not hold for a folder that is merely
    // write-protected.
    ASSERT_TRUE(testsupport::writeFile(blocker, "x"));
    // VLR_REGISTRY names the store's file. The present value is kept and put back right after the
    // click, because the last check has to read the real store and not the unreachable one.
    const QByteArray own = qgetenv("VLR_REGISTRY");
    qputenv("VLR_REGISTRY", (blocker + QStringLiteral("/settings.db")).toLocal8Bit());
    click(w.get(), "cmdOK");
    qputenv("VLR_REGISTRY", own);
    // The save stops at its first refused write, which is reported once.
    ASSERT_EQ(boxes.boxes().size(), 1);
    // The location in the report is the function that writes one value. One box, although the save
    // has many values to write, shows that it ended at the first refusal instead of reporting
    // each.
    EXPECT_TRUE(boxes.boxes()[0].prompt.contains(QStringLiteral("modCommon::SaveSettingValue")));
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(FreshStore::get(kOptions, QStringLiteral("MainAddress")), QStringLiteral("2:5020/1.7"));
}

// Three controls write from their own handlers and not through the save: the echo processor, the
// external process switch and the now-playing prefix. Cancel has nothing to undo them with, so
// their values remain.
TEST_F(SettingsWindow, ValuesWrittenAtOnceStayAfterCancel)
{
    FreshStore::set(QStringLiteral("Options\\Process"), QStringLiteral("AllowExternal"), QStringLiteral("1"));
    auto w = open();
    // Loading ticked the box without writing it again.
    EXPECT_TRUE(child<QCheckBox>(w.get(), "chkExtProcess")->isChecked());
    // The one key is the preset AllowExternal. Ticking the box during the load must not run the
    // handler's write, nor may any other control store its default.
    EXPECT_EQ(FreshStore::all().size(), 1);
    click(w.get(), "optTosser(3)");
    click(w.get(), "chkExtProcess");
    child<QLineEdit>(w.get(), "txtNpPrefix")->setText(QStringLiteral("♫"));
    click(w.get(), "cmdCancel");
    EXPECT_EQ(FreshStore::get(kOptions, QStringLiteral("TosserId")), QStringLiteral("3"));
    EXPECT_EQ(FreshStore::get(QStringLiteral("Options\\Process"), QStringLiteral("AllowExternal")), QStringLiteral("0"));
    EXPECT_EQ(FreshStore::get(kOptions, QStringLiteral("NpPrefix")), QStringLiteral("♫"));
    // AllowExternal, which was there before, plus TosserId and NpPrefix. A fourth key would mean
    // that Cancel or one of the handlers had written more than its own value.
    EXPECT_EQ(FreshStore::all().size(), 3);
}

// By keyboard alone: Enter in a field is OK (never a browse button), Enter on a
// focused button presses that one, Esc is Cancel; Tab follows the rows of the
// first page, the echo processors before the buttons below the pages; boxes
// and options toggled through the accessibility tree run their handlers.
TEST_F(SettingsWindow, KeyboardAndAccessibility)
{
    {
        // Each case has a block of its own, so its window is destroyed before the next one opens
        // and cannot hold the focus that the following key presses depend on.
        auto w = open();
        w->show();
        auto *address = child<QLineEdit>(w.get(), "txtMainAddress");
        address->setText(QStringLiteral("2:5020/1.7"));
        address->setFocus();
        QTest::keyClick(address, Qt::Key_Return);
        EXPECT_FALSE(w->isVisible());
        // In a Qt dialog Enter goes to the default button, and push buttons are auto-default
        // unless told otherwise, so a browse button near the field could take the key. An empty
        // list shows that no picker opened.
        EXPECT_TRUE(boxes.shown.isEmpty()) << "no file dialog";
        EXPECT_EQ(FreshStore::get(kOptions, QStringLiteral("MainAddress")), QStringLiteral("2:5020/1.7"));
    }
    {
        // The value is an optional, read after the OK above has saved, so it holds whatever that
        // save left, be it a text or no key at all. The comparison after Esc works in both cases.
        const auto stored = FreshStore::get(kOptions, QStringLiteral("Semaphore"));
        auto w = open();
        w->show();
        auto *browse = child<QPushButton>(w.get(), "cmdSelectSemaphore");
        browse->setFocus();
        // The same key as above with the focus on the button instead of a field. The picker opens
        // and the window stays, so Enter was not taken as OK.
        QTest::keyClick(browse, Qt::Key_Return);
        ASSERT_EQ(boxes.shown.size(), 1);
        EXPECT_EQ(boxes.shown[0].kind, QStringLiteral("save"));
        EXPECT_TRUE(w->isVisible());
        auto *semaphore = child<QLineEdit>(w.get(), "txtSemaphore");
        semaphore->setText(testsupport::scratchDir() + QStringLiteral("/x.now"));
        semaphore->setFocus();
        QTest::keyClick(semaphore, Qt::Key_Escape);
        EXPECT_FALSE(w->isVisible());
        EXPECT_EQ(FreshStore::get(kOptions, QStringLiteral("Semaphore")), stored);
    }
    boxes.clear();

    auto w = open();
    w->show();
    auto *tabs = child<QTabBar>(w.get(), "opTabStrip");
    for (int t = 0; t < tabs->count(); ++t) {
        SCOPED_TRACE(t);
        tabs->setCurrentIndex(t);
        // Collected once per page, after the page has been turned, so that each page is examined
        // while it is the one shown.
        const testsupport::AccessibleControls names = testsupport::accessibleControls(w.get());
        // Guards the next check, which an empty result would satisfy as well: with no controls
        // found, none would be without a name.
        EXPECT_GT(names.count, 5);
        EXPECT_TRUE(names.unnamed.isEmpty()) << names.unnamed.join(QStringLiteral(", ")).toStdString();
        EXPECT_EQ(testsupport::unreadReport(w.get()), "");
    }
    tabs->setCurrentIndex(0);
    // A selection, not the full chain: other controls may stand between these. The six echo
    // processors are represented by the first and the last, which is enough to place the group
    // before the buttons below the pages.
    const QStringList order{"txtMainAddress", "cboNames", "cmdAdd(0)", "cmdDel(0)", "cboAkAs", "cmdAdd(1)", "cmdDel(1)",
                            "txtSemaphore", "cmdSelectSemaphore", "txtBasePath", "cmdSelectBase", "optTosser(0)",
                            "optTosser(5)", "cmdImportConfig", "cmdOK", "cmdCancel", "cmdApply"};
    QStringList seen;
    QWidget *start = child<QWidget>(w.get(), "txtMainAddress");
    // Follows Qt's focus chain directly instead of pressing Tab, so hidden and unfocusable widgets
    // turn up too and are passed over by name. The chain is a ring; the walk ends when the names
    // have been found or when it is back at the start, so a missing control gives a shorter list
    // and not an endless loop.
    for (QWidget *x = start; seen.size() < order.size();) {
        if (order.contains(x->objectName()) && !seen.contains(x->objectName()))
            seen << x->objectName();
        x = x->nextInFocusChain();
        if (x == start)
            break;
    }
    EXPECT_EQ(seen, order);

    // Triggers the control as assistive software does, through its accessible action, and not
    // through click(). The ASSERT leaves the lambda, not the test, so the checks after each call
    // are what catch a toggle that had no effect.
    const auto toggle = [](QWidget *b) {
        QAccessibleInterface *a = QAccessible::queryAccessibleInterface(b);
        ASSERT_TRUE(a && a->actionInterface());
        a->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    };
    const qint32 flags = w->NetmailFlagWord();
    toggle(child<QCheckBox>(w.get(), "chkFlags(5)"));
    // Reads the word the window computes, not the box's tick: a box that changed state without its
    // handler running would leave the word as it was.
    EXPECT_NE(w->NetmailFlagWord(), flags);
    EXPECT_TRUE(child<QPushButton>(w.get(), "cmdApply")->isEnabled());
    toggle(child<QRadioButton>(w.get(), "optTosser(3)"));
    EXPECT_EQ(FreshStore::get(kOptions, QStringLiteral("TosserId")), QStringLiteral("3"));
    toggle(child<QCheckBox>(w.get(), "chkExtProcess"));
    EXPECT_EQ(FreshStore::get(QStringLiteral("Options\\Process"), QStringLiteral("AllowExternal")), QStringLiteral("1"));
    click(w.get(), "cmdCancel");
}

TEST_F(SettingsWindow, NowPlayingExampleFollowsTheTexts)
{
    SettingsHooks::getNP = [] { return modCommon::GetSettingValue(QStringLiteral("Options"), QStringLiteral("NpPrefix"), QStringLiteral("np:")) + QStringLiteral(" song"); };
    auto w = open();
    EXPECT_EQ(child<QLineEdit>(w.get(), "txtExample")->text(), QStringLiteral("np: song"));
    child<QLineEdit>(w.get(), "txtNpPrefix")->setText(QStringLiteral("now:"));
    EXPECT_EQ(child<QLineEdit>(w.get(), "txtExample")->text(), QStringLiteral("now: song"));
    // The prefix is already stored at this point, so there is nothing for Apply to save.
    EXPECT_FALSE(child<QPushButton>(w.get(), "cmdApply")->isEnabled());
}

TEST_F(SettingsWindow, FlagBoxesClickedByTheLoad)
{
    // 511 is 0x1FF, all nine low bits. After the load the word is 0x187, so the bits 0x78 do not
    // survive. From there box 5 adds and removes 0x200 (0x387 and back), and box 0 clears the
    // lowest bit: 0x186, which OK stores in decimal as "390".
    FreshStore::set(kOptions, QStringLiteral("Netmail Flags"), QStringLiteral("511"));
    auto w = open();
    EXPECT_EQ(w->NetmailFlagWord(), 0x187);
    auto *hold = child<QCheckBox>(w.get(), "chkFlags(5)");
    hold->click();
    EXPECT_EQ(w->NetmailFlagWord(), 0x387);
    hold->click();
    EXPECT_EQ(w->NetmailFlagWord(), 0x187);
    click(w.get(), "chkFlags(0)");
    EXPECT_EQ(w->NetmailFlagWord(), 0x186);
    click(w.get(), "cmdOK");
    EXPECT_EQ(FreshStore::get(kOptions, QStringLiteral("Netmail Flags")), QStringLiteral("390"));
}

TEST_F(SettingsWindow, BaseFilePickerChoosesTheEchoProcessor)
{
    // The path ends in ".cfg", so the fake reader answers 2. The window then checks optTosser(2),
    // and that button's handler stores the id at once, which is why TosserId is there without OK.
    boxes.textAnswers.push_back(QStringLiteral("/fido/hpt/config.cfg"));
    auto w = open();
    click(w.get(), "cmdSelectBase");
    EXPECT_EQ(child<QLineEdit>(w.get(), "txtBasePath")->text(), QStringLiteral("/fido/hpt/config.cfg"));
    EXPECT_TRUE(child<QRadioButton>(w.get(), "optTosser(2)")->isChecked());
    EXPECT_EQ(FreshStore::get(kOptions, QStringLiteral("TosserId")), QStringLiteral("2"));
    ASSERT_EQ(boxes.shown.size(), 1);
    EXPECT_EQ(boxes.shown[0].title, QStringLiteral("Select MsgBase Configuration..."));
    // Cancelled: nothing changes.
    boxes.textAnswers.push_back(std::nullopt);
    click(w.get(), "cmdSelectBase");
    EXPECT_EQ(child<QLineEdit>(w.get(), "txtBasePath")->text(), QStringLiteral("/fido/hpt/config.cfg"));
}

TEST_F(SettingsWindow, FilePickers)
{
    // One row for each button that fills a field from a file picker. The kind matters: the
    // semaphore file may not exist yet and is asked for with a save box, the other two with an
    // open box.
    const struct {
        const char *button;
        const char *box;
        const char *kind;
        const char *title;
        const char *filter; // first name filter
    } cases[] = {
        {"cmdSelectSemaphore", "txtSemaphore", "save", "Создание флага нового письма...", "All Files (*)"},
        {"cmdSelectProcess(0)", "txtExtProcess", "open", "Выберете скрипт или приложение...", "All Files (*)"},
        {"cmdSelectBase", "txtBasePath", "open", "Select MsgBase Configuration...", "All Files (*)"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.button);
        auto w = open();
        auto *box = child<QLineEdit>(w.get(), c.box);
        box->setText(QStringLiteral("/old/file"));
        // Setting the text one line earlier has itself enabled Apply. Switching it off by hand
        // lets the following checks see what the picker does, rather than what the preparation
        // did.
        child<QPushButton>(w.get(), "cmdApply")->setEnabled(false);
        boxes.clear();
        // Answers are used up in order: the first click gets the cancelled one, the second the new
        // path.
        boxes.textAnswers = {std::nullopt, QStringLiteral("/new/file")};
        click(w.get(), c.button); // cancelled
        EXPECT_EQ(box->text(), QStringLiteral("/old/file"));
        EXPECT_FALSE(child<QPushButton>(w.get(), "cmdApply")->isEnabled());
        click(w.get(), c.button);
        EXPECT_EQ(box->text(), QStringLiteral("/new/file"));
        EXPECT_TRUE(child<QPushButton>(w.get(), "cmdApply")->isEnabled());
        // Both clicks opened a picker, the cancelled one included. The details are read from
        // shown[0], which was opened while the field still held "/old/file".
        ASSERT_EQ(boxes.shown.size(), 2);
        EXPECT_EQ(boxes.shown[0].kind, QString::fromUtf8(c.kind));
        EXPECT_EQ(boxes.shown[0].title, QString::fromUtf8(c.title));
        // The picker starts in the folder of the path already in the field; the trailing slash
        // belongs to the expected text.
        EXPECT_EQ(boxes.shown[0].file.directory, QStringLiteral("/old/"));
        // value(0) gives an empty string when the list has no entry, so a picker without filters
        // fails the comparison instead of reading past the end of the list.
        EXPECT_EQ(boxes.shown[0].file.filters.value(0), QString::fromUtf8(c.filter));
    }
}

// The same steps as with the fake reader, but with the library from the build folder loaded
// through its registered class name. It shows that the member names and results the window relies
// on are those the real reader offers.
TEST_F(SettingsWindow, WorksWithTheBuiltEchoAreaReader)
{
    const QString progId = QStringLiteral("Tosscfg.clsEchoNames");
    ASSERT_TRUE(com::RegisterClass(progId, testsupport::binDir() + QStringLiteral("/Tosscfg.so")));
    modCommon::EchoReader = com::CreateObject(progId);
    // Starts on 4, so the 0 expected after picking areas.bbs must come from the reader's judgement
    // of the file; starting from the default 0 would prove nothing.
    FreshStore::set(kOptions, QStringLiteral("TosserId"), QStringLiteral("4"));
    boxes.textAnswers = {QStringLiteral("/home/fido/areas.bbs")};
    auto w = open();
    EXPECT_TRUE(boxes.boxes().isEmpty());
    EXPECT_EQ(child<QRadioButton>(w.get(), "optTosser(2)")->text(), QStringLiteral("HPT 1.4"));
    EXPECT_TRUE(child<QRadioButton>(w.get(), "optTosser(4)")->isChecked());
    click(w.get(), "cmdSelectBase");
    EXPECT_TRUE(child<QRadioButton>(w.get(), "optTosser(0)")->isChecked());
    EXPECT_EQ(FreshStore::get(kOptions, QStringLiteral("TosserId")), QStringLiteral("0"));
}

// With no reader there are no echo processors to name, so that step fails and is reported once.
// The fields outside it must still be filled.
TEST_F(SettingsWindow, WithoutAnEchoAreaReaderTheRestFills)
{
    modCommon::EchoReader.reset();
    FreshStore::set(kOptions, QStringLiteral("MainAddress"), QStringLiteral("2:5020/1.7"));
    auto w = open();
    ASSERT_EQ(boxes.boxes().size(), 1);
    EXPECT_TRUE(boxes.boxes()[0].prompt.startsWith(QStringLiteral("Error #91\r\nLocation: frmOptions::ReadSettings")));
    // Uses findChild and not the helper, because the absence of the button is the expected result
    // and the helper would record a null as a failure.
    EXPECT_EQ(w->findChild<QRadioButton *>(QStringLiteral("optTosser(0)")), nullptr);
    EXPECT_EQ(child<QLineEdit>(w.get(), "txtMainAddress")->text(), QStringLiteral("2:5020/1.7"));
    EXPECT_EQ(child<QLineEdit>(w.get(), "txtTirLine")->text(), QStringLiteral("Vellora 1.0 build 7"));
}

TEST_F(SettingsWindow, WhichEditsEnableApply)
{
    // Each option button listed is one that is not checked by default: position 0 and start type 0
    // against the default 1, tosser 1 against the default 0. Clicking a checked radio button
    // changes nothing and would say nothing about Apply. The four texts marked false are stored as
    // they are typed, so they leave nothing to apply.
    const struct {
        const char *control;
        bool enables;
    } cases[] = {
        {"txtMainAddress", true}, {"txtSemaphore", true},  {"txtBasePath", true},   {"txtExtProcess", true},
        {"txtExtProcessParams", true}, {"txtGreeting", true}, {"txtChanged", true}, {"txtQuote", true},
        {"txtMoved", true},       {"txtSignature", true},  {"txtTagLine", true},    {"txtTirLine", true},
        {"txtNpPrefix", false},   {"txtStopped", false},   {"txtUptime", false},    {"txtNotLoading", false},
        {"chkNpEnabled", true},   {"chkUptimeEnabled", true}, {"optNetmailPosition(0)", true},
        {"optStartupType(0)", true}, {"chkFlags(2)", true}, {"optTosser(1)", true}, {"txtKeyAction(0)", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.control);
        // A new window for each row: once Apply is on it stays on until a save, so a shared window
        // would carry one row's result into the next.
        auto w = open();
        QWidget *control = child<QWidget>(w.get(), c.control);
        // Appending to whatever the field holds makes sure the text differs, since QLineEdit
        // signals no change when the same text is set again.
        if (auto *edit = qobject_cast<QLineEdit *>(control))
            edit->setText(edit->text() + QStringLiteral("x"));
        else if (auto *button = qobject_cast<QAbstractButton *>(control))
            button->click();
        EXPECT_EQ(child<QPushButton>(w.get(), "cmdApply")->isEnabled(), c.enables);
    }
}

TEST_F(SettingsWindow, AkaDeletedByItsStoredIndex)
{
    // The middle entry is the beginning of both others. Removing by a partial match, or by the
    // first text that starts alike, would take "2:5020/1.1" or "2:5020/1.11" instead.
    FreshStore::set(kOptions, QStringLiteral("AkA0"), QStringLiteral("2:5020/1.1"));
    FreshStore::set(kOptions, QStringLiteral("AkA1"), QStringLiteral("2:5020/1"));
    FreshStore::set(kOptions, QStringLiteral("AkA2"), QStringLiteral("2:5020/1.11"));
    auto w = open();
    auto *akas = child<QComboBox>(w.get(), "cboAkAs");
    // Selects the row that the delete button then acts on. The entry with stored index 1 goes, and
    // "2:5020/1.11" moves from index 2 to 1, so no gap is left in the numbering.
    akas->setCurrentIndex(1);
    click(w.get(), "cmdDel(1)");
    // A text that equals no entry removes nothing.
    akas->setEditText(QStringLiteral("2:5020"));
    click(w.get(), "cmdDel(1)");
    click(w.get(), "cmdCancel");
    EXPECT_EQ(FreshStore::get(kOptions, QStringLiteral("AkA0")), QStringLiteral("2:5020/1.1"));
    EXPECT_EQ(FreshStore::get(kOptions, QStringLiteral("AkA1")), QStringLiteral("2:5020/1.11"));
    // Two deletions were clicked but one entry has gone, and Cancel has not brought it back: the
    // old last index is empty and the two other entries remain.
    EXPECT_FALSE(FreshStore::get(kOptions, QStringLiteral("AkA2")));
}

// Choosing a name swaps it with the first one, in the window alone. Third row: choosing entry 2
// gives Ivanov, Petrov, Ivan Petrov; deleting position 0 removes Ivanov, which is still stored at
// index 2. The list is then Petrov, Ivan Petrov while the store keeps Ivan Petrov, Petrov. A
// delete by list position would have removed the wrong stored name.
TEST_F(SettingsWindow, NamesChosenAndDeletedByIndex)
{
    const struct {
        const char *what;
        int choose;      // entry chosen in the box, -1 none
        int deleteIndex; // entry selected when deleting, -1 none
        QStringList list;
        QStringList storedAfterCancel;
    } cases[] = {
        {"a surname contained in the first name", 1, -1, {"Petrov", "Ivan Petrov", "Ivanov"}, {"Ivan Petrov", "Petrov", "Ivanov"}},
        {"delete the second, cancel", -1, 1, {"Ivan Petrov", "Ivanov"}, {"Ivan Petrov", "Ivanov"}},
        {"choose the third then delete it", 2, 0, {"Petrov", "Ivan Petrov"}, {"Ivan Petrov", "Petrov"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        FreshStore own;
        FreshStore::set(kOptions, QStringLiteral("UserName0"), QStringLiteral("Ivan Petrov"));
        FreshStore::set(kOptions, QStringLiteral("UserName1"), QStringLiteral("Petrov"));
        FreshStore::set(kOptions, QStringLiteral("UserName2"), QStringLiteral("Ivanov"));
        auto w = open();
        auto *names = child<QComboBox>(w.get(), "cboNames");
        // Calls the handler as a choice from the drop-down list does. setCurrentIndex, used for
        // the deletion below, selects a row without counting as the user's choice.
        if (c.choose >= 0)
            w->cboNames_Click(c.choose);
        if (c.deleteIndex >= 0) {
            names->setCurrentIndex(c.deleteIndex);
            click(w.get(), "cmdDel(0)");
        }
        QStringList list;
        for (int i = 0; i < names->count(); ++i)
            list << names->itemText(i);
        EXPECT_EQ(list, c.list);
        click(w.get(), "cmdCancel");
        QStringList stored;
        // Looks one index past the three names that were set, so an entry written behind the list
        // would show up. Missing indexes are skipped, so this list gives the order of the names
        // but not their exact numbers.
        for (int i = 0; i < 4; ++i)
            if (auto v = FreshStore::get(kOptions, QStringLiteral("UserName%1").arg(i)))
                stored << *v;
        EXPECT_EQ(stored, c.storedAfterCancel);
    }
}

TEST_F(SettingsWindow, NamesAndAkasAddedAndSaved)
{
    // One answer for each of the three clicks, in that order; the empty optional stands for a
    // cancelled prompt. Since cancelled prompts are recorded too, the AKA's prompt is shown[2],
    // not shown[1].
    boxes.textAnswers = {QStringLiteral("Vasya"), std::nullopt, QStringLiteral("2:5020/1.8")};
    auto w = open();
    click(w.get(), "cmdAdd(0)");
    click(w.get(), "cmdAdd(0)"); // cancelled
    click(w.get(), "cmdAdd(1)");
    EXPECT_EQ(boxes.shown[0].prompt, QStringLiteral("Введите дополнительное имя"));
    EXPECT_EQ(boxes.shown[2].prompt, QStringLiteral("Введите дополнительное AkA"));
    // Two clicks on the add button but one entry: the cancelled prompt must not leave an empty
    // name behind, which OK would then store.
    EXPECT_EQ(child<QComboBox>(w.get(), "cboNames")->count(), 1);
    click(w.get(), "cmdOK");
    EXPECT_EQ(FreshStore::get(kOptions, QStringLiteral("UserName0")), QStringLiteral("Vasya"));
    EXPECT_EQ(FreshStore::get(kOptions, QStringLiteral("AkA0")), QStringLiteral("2:5020/1.8"));
}

// An entry added, applied and then deleted leaves the store at once, whether
// the window then closes with OK or Cancel, and does not come back.
TEST_F(SettingsWindow, EntriesAppliedThenDeletedStayDeleted)
{
    // Describes one list of the window by what a user can do to it, so that the same add, apply
    // and delete scenario runs over all five. Members left out of an entry take the defaults given
    // here, which suit the lists that start empty at stored index 0.
    struct List {
        const char *name;
        std::function<void(frmOptions *, const QString &)> add;
        std::function<void(frmOptions *, int)> remove;
        std::function<QStringList(frmOptions *)> shown;
        QStringList keys; // the stored keys of an entry, without the index
        QString section = kOptions;
        int preset = 0; // rows a fresh store shows before the added ones
        int first = 0;  // stored index of the list's first row
    };
    const auto boxTexts = [](QComboBox *box) {
        QStringList out;
        for (int i = 0; i < box->count(); ++i)
            out << box->itemText(i);
        return out;
    };
    const List lists[] = {
        {"names",
         [&](frmOptions *w, const QString &text) {
             boxes.textAnswers = {text};
             click(w, "cmdAdd(0)");
         },
         [&](frmOptions *w, int row) {
             child<QComboBox>(w, "cboNames")->setCurrentIndex(row);
             click(w, "cmdDel(0)");
         },
         [&](frmOptions *w) { return boxTexts(child<QComboBox>(w, "cboNames")); },
         {"UserName"}},
        {"AKAs",
         [&](frmOptions *w, const QString &text) {
             boxes.textAnswers = {text};
             click(w, "cmdAdd(1)");
         },
         [&](frmOptions *w, int row) {
             child<QComboBox>(w, "cboAkAs")->setCurrentIndex(row);
             click(w, "cmdDel(1)");
         },
         [&](frmOptions *w) { return boxTexts(child<QComboBox>(w, "cboAkAs")); },
         {"AkA"}},
        {"netmail folders",
         [&](frmOptions *w, const QString &text) {
             // Adding a folder asks twice, first for the folder and then for its name, so two
             // answers are queued. The list shows the name in column 0, which is the text the test
             // compares.
             boxes.textAnswers = {QStringLiteral("/net/") + text, text};
             w->mnuNetmailAdd_Click();
         },
         [&](frmOptions *w, int row) {
             auto *list = child<QTreeWidget>(w, "lvNetmailDirs");
             // The menu's delete command acts on the current row, so the row has to be made
             // current first.
             list->setCurrentItem(list->topLevelItem(row));
             w->mnuNetmailDel_Click();
         },
         [&](frmOptions *w) {
             QStringList out;
             auto *list = child<QTreeWidget>(w, "lvNetmailDirs");
             for (int i = 0; i < list->topLevelItemCount(); ++i)
                 out << list->topLevelItem(i)->text(0);
             return out;
         },
         {"Netmail Dir", "Netmail Name"}},
        {"replacements",
         [&](frmOptions *w, const QString &text) {
             // The add button opens a modal dialog, and the click does not return until it is
             // closed. The steps are therefore queued beforehand and run from the dialog's own
             // event loop; queued after the click they would never be reached.
             QTimer::singleShot(0, [text] {
                 auto *dlg = qobject_cast<frmAddReplacment *>(QApplication::activeModalWidget());
                 ASSERT_NE(dlg, nullptr);
                 dlg->findChild<QLineEdit *>(QStringLiteral("txtWhat"))->setText(text);
                 // The second box needs one character as well; the lower-case letter is just a
                 // different one, and the comparison looks only at column 0.
                 dlg->findChild<QLineEdit *>(QStringLiteral("txtOnWhat"))->setText(text.toLower());
                 dlg->cmdOk_Click();
             });
             click(w, "cmdAddSymbol");
         },
         [&](frmOptions *w, int row) {
             auto *list = child<QTreeWidget>(w, "lstReplacments");
             list->setCurrentItem(list->topLevelItem(row));
             click(w, "cmdDelSymbol");
         },
         [&](frmOptions *w) {
             QStringList out;
             auto *list = child<QTreeWidget>(w, "lstReplacments");
             for (int i = 0; i < list->topLevelItemCount(); ++i)
                 out << list->topLevelItem(i)->text(0);
             return out;
         },
         {"Replacment"}, QStringLiteral("Options\\Replacments"), 1, 1},
        {"colour schemes",
         [&](frmOptions *w, const QString &text) {
             // A new scheme needs nothing but a name; its colours are those in force, as the
             // ColourSchemes test shows.
             boxes.textAnswers = {text};
             click(w, "cmdAddColor");
         },
         [&](frmOptions *w, int row) {
             child<QComboBox>(w, "cboColorsSheme")->setCurrentIndex(row);
             click(w, "cmdDelColor");
         },
         [&](frmOptions *w) { return boxTexts(child<QComboBox>(w, "cboColorsSheme")); },
         {"ShemeName", "Sheme"}, QStringLiteral("Options\\Shemes"), 1, 0},
    };
    // deleteRow counts the added entries, without the rows a fresh store already shows. A is
    // stored and loaded again before B and C are applied, so row 0 is an entry read from the
    // store, while rows 1 and 2 became stored entries during the life of this window. Deleting row
    // 1 leaves A and C.
    const struct { const char *what; const char *close; int deleteRow; QStringList after; } cases[] = {
        {"the added one, then Cancel", "cmdCancel", 1, {"A", "C"}},
        {"the added one, then OK", "cmdOK", 1, {"A", "C"}},
        {"the last added one, then Cancel", "cmdCancel", 2, {"A", "B"}},
        {"the stored one before them, then Cancel", "cmdCancel", 0, {"B", "C"}},
    };
    for (const List &l : lists) {
        for (const auto &c : cases) {
            SCOPED_TRACE(std::string(l.name) + ": " + c.what);
            FreshStore own;
            auto w = open();
            l.add(w.get(), QStringLiteral("A"));
            click(w.get(), "cmdOK");
            // Reopened so that A comes from the store. B and C are then added and applied in this
            // one window, which has to learn their stored indexes from its own save to be able to
            // delete them later.
            w = open();
            l.add(w.get(), QStringLiteral("B"));
            l.add(w.get(), QStringLiteral("C"));
            click(w.get(), "cmdApply");
            // Skips the built-in row where a list has one: added entry 0 of the replacements is
            // row 1 of the list. The same offset is cut off with mid() before comparing.
            l.remove(w.get(), c.deleteRow + l.preset);
            EXPECT_EQ(l.shown(w.get()).mid(l.preset), c.after);
            click(w.get(), c.close);
            w = open();
            EXPECT_EQ(l.shown(w.get()).mid(l.preset), c.after) << "reopened";
            // Exactly the rows shown stored, from the list's first index on.
            const int last = l.first + l.preset + 1;
            // Two added entries are left, plus the built-in row if there is one, so `last` is
            // first + preset + 1. Names: 0 + 0 + 1 = 1. Schemes: 0 + 1 + 1 = 2. Replacements: 1 +
            // 1 + 1 = 3, with the built-in row at index 1. Each key must exist at `last` and be
            // missing one further on, also for lists that store two keys per entry.
            for (const QString &key : l.keys) {
                EXPECT_TRUE(FreshStore::get(l.section, key + QString::number(last))) << qPrintable(key);
                EXPECT_FALSE(FreshStore::get(l.section, key + QString::number(last + 1))) << qPrintable(key);
            }
            click(w.get(), "cmdCancel");
        }
    }
}

// A save writes each list's rows and clears what is stored behind them, also
// past a gap, where a later save would bring it back into the list.
TEST_F(SettingsWindow, EveryListPageWritesTheRowsItShows)
{
    const QString shemes = QStringLiteral("Options\\Shemes"), repl = QStringLiteral("Options\\Replacments");
    // For each list, one entry that is shown and some leftovers behind it: past a gap, or half of
    // a pair, such as a netmail name without its folder or scheme colours without a name. "Netmail
    // Dir" and "UserNameX" carry no number and so belong to no list; clearing by the beginning of
    // the key alone would delete them too.
    const struct { QString section; const char *key; const char *value; bool kept; } values[] = {
        {kOptions, "UserName0", "Ivan", true},
        {kOptions, "UserName2", "stale name", false},
        {kOptions, "AkA0", "2:5020/1.1", true},
        {kOptions, "AkA5", "stale aka", false},
        {kOptions, "Netmail Dir0", "/net/a", true},
        {kOptions, "Netmail Name0", "A", true},
        {kOptions, "Netmail Name1", "stale name without a folder", false},
        {kOptions, "Netmail Dir3", "/net/stale", false},
        {kOptions, "Netmail Dir", "C:\\T-Mail\\Mail", true},
        {kOptions, "UserNameX", "not a list entry", true},
        {repl, "Replacment1", "a b", true},
        {repl, "Replacment3", "c d", false},
        {shemes, "ShemeName1", "Night", true},
        {shemes, "Sheme1", "1 2 3 4 5 6 7 8 9 10", true},
        {shemes, "Sheme2", "11 12 13 14 15 16 17 18 19 20", false},
        {shemes, "ShemeName4", "Stale", false},
    };
    for (const auto &v : values)
        FreshStore::set(v.section, QString::fromLatin1(v.key), QString::fromUtf8(v.value));
    auto w = open();
    // Nothing has been edited, so what disappears is removed by the save itself and not by a
    // delete command.
    click(w.get(), "cmdOK");
    for (const auto &v : values) {
        SCOPED_TRACE(v.key);
        const auto stored = FreshStore::get(v.section, QString::fromLatin1(v.key));
        if (v.kept)
            EXPECT_EQ(stored, QString::fromUtf8(v.value));
        else
            EXPECT_FALSE(stored);
    }
}

// Schemes 1 and 2 are stored and index 0 is left to the built-in one, so the box has three entries
// and "2" selects Day. Two rules are followed through the edits: a colour changed in the window
// belongs to the scheme chosen when OK is pressed, and a scheme that was left keeps its stored
// colours.
TEST_F(SettingsWindow, ColourSchemes)
{
    FreshStore::set(QStringLiteral("Options\\Shemes"), QStringLiteral("ShemeName1"), QStringLiteral("Night"));
    FreshStore::set(QStringLiteral("Options\\Shemes"), QStringLiteral("Sheme1"), QStringLiteral("1 2 3 4 5 6 7 8 9 10"));
    FreshStore::set(QStringLiteral("Options\\Shemes"), QStringLiteral("ShemeName2"), QStringLiteral("Day"));
    FreshStore::set(QStringLiteral("Options\\Shemes"), QStringLiteral("Sheme2"), QStringLiteral("11 12 13 14 15 16 17 18 19 20"));
    FreshStore::set(kOptions, QStringLiteral("DefaultColorSheme"), QStringLiteral("2"));
    QList<QList<qint32>> previews;
    // Takes the place of the preview's painter and records the colours it would receive. The list
    // is declared before the window, so it outlives the calls made by it.
    SettingsHooks::HighlightLines = [&](QTextEdit *box, const QList<qint32> &c) {
        EXPECT_EQ(box->objectName(), QStringLiteral("rtfSample"));
        previews << c;
    };
    auto w = open();
    ASSERT_FALSE(previews.isEmpty());
    // Seven of Day's ten numbers reach the preview, in an order of their own: the third, second,
    // fifth, first, seventh, eighth and ninth. 14, 16 and 20 are not passed on. The main text
    // comes first, which is why previews.last()[0] is read below.
    EXPECT_EQ(previews.last(), (QList<qint32>{13, 12, 15, 11, 17, 18, 19}));
    auto *box = child<QComboBox>(w.get(), "cboColorsSheme");
    EXPECT_EQ(box->currentText(), QStringLiteral("Day"));

    // Edit a colour of Day, then choose Night and edit one of its colours: Day keeps its stored colours.
    boxes.colorAnswers = {QColor(1, 2, 3), QColor(0, 0, 255)};
    click(w.get(), "cmdMainText");
    // The red part is in the lowest byte: 1 + 2 * 256 + 3 * 65536 = 0x030201. The preview is
    // redrawn right after the choice, before anything is saved.
    EXPECT_EQ(previews.last()[0], 0x030201);
    // The handler is called directly to load Night's colours, and then the box is set to the same
    // entry so that its text agrees with what the window works on.
    w->cboColorsSheme_Click(1);
    box->setCurrentIndex(1);
    EXPECT_EQ(w->buttonColour(MyMsgs), 10);
    // Uses the second colour answer, pure blue, which becomes 255 * 65536 = 16711680 and belongs
    // to Night, now the chosen scheme.
    click(w.get(), "cmdOriginColor");

    // A name that differs only in case is refused; a new name is added, not chosen.
    boxes.textAnswers = {QStringLiteral("night"), QStringLiteral("Evening")};
    click(w.get(), "cmdAddColor");
    ASSERT_EQ(boxes.boxes().size(), 1);
    EXPECT_EQ(boxes.boxes()[0].prompt, QStringLiteral("Тема уже существует!"));
    EXPECT_EQ(boxes.boxes()[0].icon(), ui::vbInformation);
    click(w.get(), "cmdAddColor");
    // Golded, Night, Day and Evening. The refused "night" has left no entry.
    EXPECT_EQ(box->count(), 4);
    EXPECT_EQ(box->currentText(), QStringLiteral("Night"));

    click(w.get(), "cmdOK");
    const QString sec = QStringLiteral("Options\\Shemes");
    // Day's third colour was changed in the window, but another scheme was chosen before OK, so
    // its stored text is the original.
    EXPECT_EQ(FreshStore::get(sec, QStringLiteral("Sheme2")), QStringLiteral("11 12 13 14 15 16 17 18 19 20"));
    // The ninth number has become the blue chosen above; the other nine are untouched.
    EXPECT_EQ(FreshStore::get(sec, QStringLiteral("Sheme1")), QStringLiteral("1 2 3 4 5 6 7 8 16711680 10"));
    EXPECT_EQ(FreshStore::get(sec, QStringLiteral("ShemeName3")), QStringLiteral("Evening"));
    // Evening was added while Night, with its changed ninth colour, was in force, so it starts as
    // a copy of those ten numbers and not of Golded's.
    EXPECT_EQ(FreshStore::get(sec, QStringLiteral("Sheme3")), QStringLiteral("1 2 3 4 5 6 7 8 16711680 10"));
    EXPECT_EQ(FreshStore::get(kOptions, QStringLiteral("DefaultColorSheme")), QStringLiteral("1"));
    // The colours in use are also stored one by one beside the schemes. They follow the chosen
    // scheme: the ninth number is the origin's, the tenth that of the user's own messages.
    EXPECT_EQ(FreshStore::get(kOptions, QStringLiteral("OriginColor")), QStringLiteral("16711680"));
    EXPECT_EQ(FreshStore::get(kOptions, QStringLiteral("MyMessagesColor")), QStringLiteral("10"));
}

TEST_F(SettingsWindow, DeletedSchemeLeavesTheStoreAtOnce)
{
    const QString sec = QStringLiteral("Options\\Shemes");
    const QStringList names{"A", "B", "C"};
    for (int i = 0; i < 3; ++i) {
        // Each scheme's first colour is its original index, which would tell the schemes apart if
        // their colours ended up beside the wrong names.
        FreshStore::set(sec, QStringLiteral("ShemeName%1").arg(i), names[i]);
        FreshStore::set(sec, QStringLiteral("Sheme%1").arg(i), QStringLiteral("%1 2 3 4 5 6 7 8 9 10").arg(i));
    }
    // The stored default is C at index 2, while B at index 1 is the one deleted. C moves down to
    // 1, so the stored default has to become 1 too, or it would point past the end of the list.
    // All of that has to be in the store before Cancel.
    FreshStore::set(kOptions, QStringLiteral("DefaultColorSheme"), QStringLiteral("2"));
    auto w = open();
    auto *box = child<QComboBox>(w.get(), "cboColorsSheme");
    box->setCurrentIndex(1);
    click(w.get(), "cmdDelColor");
    EXPECT_EQ(box->count(), 2);
    // After the deletion no scheme is selected; the window does not pick a neighbour by itself.
    EXPECT_EQ(box->currentIndex(), -1);
    click(w.get(), "cmdCancel");
    EXPECT_EQ(FreshStore::get(sec, QStringLiteral("ShemeName1")), QStringLiteral("C"));
    EXPECT_FALSE(FreshStore::get(sec, QStringLiteral("ShemeName2")));
    EXPECT_EQ(FreshStore::get(kOptions, QStringLiteral("DefaultColorSheme")), QStringLiteral("1"));
}

TEST_F(SettingsWindow, NetmailRows)
{
    FreshStore::set(kOptions, QStringLiteral("Netmail Dir0"), QStringLiteral("/net/a"));
    FreshStore::set(kOptions, QStringLiteral("Netmail Dir1"), QStringLiteral("/net/b"));
    FreshStore::set(kOptions, QStringLiteral("Netmail Name1"), QStringLiteral("B"));
    // Two answers for each folder added: the path, then the name. The first name is empty, the
    // second is "D".
    boxes.textAnswers = {QStringLiteral("/net/c"), QString(), QStringLiteral("/net/d"), QStringLiteral("D")};
    auto w = open();
    auto *list = child<QTreeWidget>(w.get(), "lvNetmailDirs");
    ASSERT_EQ(list->topLevelItemCount(), 2);
    EXPECT_EQ(list->topLevelItem(0)->text(0), QStringLiteral("Netmail0"));
    w->mnuNetmailAdd_Click();
    w->mnuNetmailAdd_Click();
    ASSERT_EQ(list->topLevelItemCount(), 4);
    EXPECT_EQ(boxes.shown[0].kind, QStringLiteral("folder"));
    EXPECT_EQ(boxes.shown[0].title, QStringLiteral("Выбор папки содержащую Netmail..."));
    EXPECT_EQ(list->topLevelItem(2)->text(0), QStringLiteral("Netmail"));
    // The first stored row leaves the store at once; the unsaved row "D" leaves the list.
    list->setCurrentItem(list->topLevelItem(0));
    w->mnuNetmailDel_Click();
    // The remaining stored folder moves up from index 1 to 0 together with its name. The two rows
    // added in the window are not stored yet, so index 1 is empty at this point.
    EXPECT_EQ(FreshStore::get(kOptions, QStringLiteral("Netmail Dir0")), QStringLiteral("/net/b"));
    EXPECT_FALSE(FreshStore::get(kOptions, QStringLiteral("Netmail Dir1")));
    // After the first deletion the rows are B, Netmail and D, so index 2 is D. It has no stored
    // entry; deleting it must touch neither the store nor the other rows.
    list->setCurrentItem(list->topLevelItem(2));
    w->mnuNetmailDel_Click();
    ASSERT_EQ(list->topLevelItemCount(), 2);
    click(w.get(), "optNetmailPosition(0)");
    click(w.get(), "cmdOK");
    EXPECT_EQ(FreshStore::get(kOptions, QStringLiteral("Netmail Dir0")), QStringLiteral("/net/b"));
    EXPECT_EQ(FreshStore::get(kOptions, QStringLiteral("Netmail Name0")), QStringLiteral("B"));
    // The unsaved folder gets the next free index at OK. The checks after it make sure that D was
    // not written and that no key without a number appeared.
    EXPECT_EQ(FreshStore::get(kOptions, QStringLiteral("Netmail Dir1")), QStringLiteral("/net/c"));
    EXPECT_FALSE(FreshStore::get(kOptions, QStringLiteral("Netmail Dir2")));
    EXPECT_FALSE(FreshStore::get(kOptions, QStringLiteral("Netmail Dir")));
    EXPECT_EQ(FreshStore::get(kOptions, QStringLiteral("NetmailPosition")), QStringLiteral("Top"));
}

// The folder list's menu opens by the keyboard's right click, Shift+F10 or the
// menu key (as a key and as the desktop's context menu event), under the
// current row with its first entry highlighted; Down and Enter there delete
// the row. A right click opens it too, with nothing highlighted.
TEST_F(SettingsWindow, NetmailMenuByKeys)
{
    // Four ways to open the same menu. The keyboard ways go to the focused list and must highlight
    // the first entry, so that the arrows have a place to start; the mouse way must highlight
    // nothing.
    const struct {
        const char *what;
        std::function<void(QTreeWidget *)> open;
        bool byKey;
    } ways[] = {
        {"Shift+F10", [](QTreeWidget *) { QTest::keyClick(QApplication::focusWidget(), Qt::Key_F10, Qt::ShiftModifier); },
         true},
        {"menu key pressed", [](QTreeWidget *) { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Menu); }, true},
        {"menu key from the desktop",
         [](QTreeWidget *) {
             QWidget *focus = QApplication::focusWidget();
             // A context menu event with the reason Keyboard carries a position that has nothing
             // to do with the current row. The check of underRow shows that the window places the
             // menu by the row instead.
             QContextMenuEvent menuKey(QContextMenuEvent::Keyboard, QPoint(2, 2), focus->mapToGlobal(QPoint(2, 2)));
             QApplication::sendEvent(focus, &menuKey);
         },
         true},
        {"right click",
         [](QTreeWidget *list) {
             // Aims at row 0 although row 1 is current. The event goes to the viewport, the child
             // widget in which an item view receives its mouse events.
             const QPoint at = list->visualItemRect(list->topLevelItem(0)).center();
             QContextMenuEvent click(QContextMenuEvent::Mouse, at, list->viewport()->mapToGlobal(at));
             QApplication::sendEvent(list->viewport(), &click);
         },
         false},
    };
    for (const auto &way : ways) {
        SCOPED_TRACE(way.what);
        // Written again in each pass, because the previous pass has deleted the second folder from
        // the store.
        FreshStore::set(kOptions, QStringLiteral("Netmail Dir0"), QStringLiteral("/net/a"));
        FreshStore::set(kOptions, QStringLiteral("Netmail Dir1"), QStringLiteral("/net/b"));
        auto w = open();
        w->show();
        // Qt reports a focus widget only within the active window; without an active window
        // setFocus() would have no visible effect and the assertion below would stop the test.
        QApplication::setActiveWindow(w.get());
        child<QTabBar>(w.get(), "opTabStrip")->setCurrentIndex(2);
        auto *list = child<QTreeWidget>(w.get(), "lvNetmailDirs");
        ASSERT_EQ(list->topLevelItemCount(), 2);
        list->setCurrentItem(list->topLevelItem(1));
        list->setFocus();
        ASSERT_EQ(QApplication::focusWidget(), list);
        QString active;
        bool underRow = false;
        // The menu runs its own event loop inside way.open, so the steps must be queued before it.
        // What they find is kept in active and underRow and compared after the menu has closed.
        QTimer::singleShot(0, [&] {
            auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
            ASSERT_TRUE(menu);
            EXPECT_EQ(menu->objectName(), QStringLiteral("mnuNetmail"));
            // No active action means that nothing is highlighted, which is told apart from an
            // empty caption only by the expected value: an empty text for the mouse, "&Добавить"
            // for the keys.
            active = menu->activeAction() ? menu->activeAction()->text() : QString();
            const QRect row = list->visualItemRect(list->topLevelItem(1));
            underRow = menu->pos().y() >= list->viewport()->mapToGlobal(row.topLeft()).y();
            if (!way.byKey) {
                menu->close();
                return;
            }
            QTest::keyClick(menu, Qt::Key_Down); // past the disabled "Изменить"
            QTest::keyClick(menu, Qt::Key_Return);
        });
        way.open(list);
        EXPECT_EQ(active, way.byKey ? QStringLiteral("&Добавить") : QString());
        if (!way.byKey)
            continue;
        // Both heights are in global coordinates and the top edge of row 1 is the limit, so a menu
        // opened at the event's position near the top of the list would be above it.
        EXPECT_TRUE(underRow);
        ASSERT_EQ(list->topLevelItemCount(), 1);
        EXPECT_EQ(list->topLevelItem(0)->text(1), QStringLiteral("/net/a"));
        EXPECT_FALSE(FreshStore::get(kOptions, QStringLiteral("Netmail Dir1")));
    }
}

// The check is a static function on the pair, so no dialog is needed. One blank is refused
// although it is one character: a pair is stored as two characters with a space between them, as
// in "б b". An empty replacement is refused too, so a character cannot simply be removed.
TEST_F(SettingsWindow, ReplacementDialogTakesOneCharacterPerBox)
{
    const struct {
        const char *what, *with;
        bool valid;
    } cases[] = {{"а", "a", true}, {"ab", "c", false}, {" ", "x", false}, {"x", "", false}, {"Н", "H", true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(frmAddReplacment::IsValid({QString::fromUtf8(c.what), QString::fromUtf8(c.with)}), c.valid);
    }
}

TEST_F(SettingsWindow, Replacements)
{
    const QString sec = QStringLiteral("Options\\Replacments");
    FreshStore::set(sec, QStringLiteral("Replacment1"), QStringLiteral("а a"));
    FreshStore::set(sec, QStringLiteral("Replacment2"), QStringLiteral("б b"));
    FreshStore::set(sec, QStringLiteral("Replacment3"), QStringLiteral("в v"));
    auto w = open();
    auto *list = child<QTreeWidget>(w.get(), "lstReplacments");
    // Without a selected row: a reported failure, nothing changes.
    list->setCurrentItem(nullptr);
    // With no current row the handler fails and the failure is reported under its own name; the
    // rows and the store are the same afterwards, as the counts below show.
    click(w.get(), "cmdDelSymbol");
    ASSERT_EQ(boxes.boxes().size(), 1);
    EXPECT_TRUE(boxes.boxes()[0].prompt.contains(QStringLiteral("frmOptions::cmdDelSymbol_Click")));
    // The dialog refuses two characters, then takes one.
    QTimer::singleShot(0, [&] {
        // Runs inside the dialog opened by the click further down. The refused attempt leaves the
        // dialog open with its second box still filled, so correcting the first box is enough for
        // the second OK to close it.
        auto *dlg = qobject_cast<frmAddReplacment *>(QApplication::activeModalWidget());
        ASSERT_NE(dlg, nullptr);
        dlg->findChild<QLineEdit *>(QStringLiteral("txtWhat"))->setText(QStringLiteral("гд"));
        dlg->findChild<QLineEdit *>(QStringLiteral("txtOnWhat"))->setText(QStringLiteral("g"));
        dlg->cmdOk_Click();
        EXPECT_TRUE(dlg->isVisible());
        dlg->findChild<QLineEdit *>(QStringLiteral("txtWhat"))->setText(QStringLiteral("г"));
        dlg->cmdOk_Click();
    });
    click(w.get(), "cmdAddSymbol");
    ASSERT_EQ(list->topLevelItemCount(), 4);
    EXPECT_EQ(list->topLevelItem(3)->text(0), QStringLiteral("г"));
    // The first row leaves the store at once.
    list->setCurrentItem(list->topLevelItem(0));
    click(w.get(), "cmdDelSymbol");
    // The first row is gone and the others have moved up by one: 2 to 1 and 3 to 2. The new row is
    // not stored yet, so index 3 is empty until OK.
    EXPECT_EQ(FreshStore::get(sec, QStringLiteral("Replacment1")), QStringLiteral("б b"));
    EXPECT_FALSE(FreshStore::get(sec, QStringLiteral("Replacment3")));
    click(w.get(), "cmdOK");
    // values() follows the sorted keys Replacment1 to Replacment3, so the comparison covers the
    // order as well as the number of entries.
    EXPECT_EQ(FreshStore::section(sec).values(), (QList<QString>{"б b", "в v", "г g"}));
}

// Escape out of the folder list's menu: the list never lost the focus, and
// the reader is told its row has it again.
TEST_F(SettingsWindow, EscapeOutOfTheNetmailMenuIsHeard)
{
    // Needs a session in which accessibility events can be listened to. Elsewhere the test ends
    // here and counts as passed, not as skipped.
    if (!testsupport::ReaderLog::inSession())
        return;
    FreshStore::set(kOptions, QStringLiteral("Netmail Dir0"), QStringLiteral("/net/a"));
    FreshStore::set(kOptions, QStringLiteral("Netmail Dir1"), QStringLiteral("/net/b"));
    auto w = open();
    w->show();
    w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
    child<QTabBar>(w.get(), "opTabStrip")->setCurrentIndex(2);
    auto *list = child<QTreeWidget>(w.get(), "lvNetmailDirs");
    list->setFocus();
    list->setCurrentItem(list->topLevelItem(1));
    ASSERT_EQ(QApplication::focusWidget(), list);
    // Listening starts after the window, the page and the row have been set up, so the preparation
    // is not what the test waits for.
    testsupport::ReaderLog reader;
    bool opened = false;
    QTimer::singleShot(0, [&] {
        // Records whether the right menu came up instead of asserting here: an assertion that left
        // the callback would also leave the menu open, and the key press below would not return.
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        opened = menu && menu->objectName() == QStringLiteral("mnuNetmail");
        if (menu)
            QTest::keyClick(menu, Qt::Key_Escape);
    });
    QTest::keyClick(list, Qt::Key_F10, Qt::ShiftModifier);
    EXPECT_TRUE(opened);
    const QString row = list->topLevelItem(1)->text(0);
    QStringList heard;
    // take() hands over what has arrived since the last call, so the pieces are collected in one
    // list; looking at a single piece could miss the line. The wait ends after three seconds at
    // the latest, and on failure the message shows what was heard.
    EXPECT_TRUE(QTest::qWaitFor([&] { return (heard << reader.take()).contains(QStringLiteral("focus ") + row); }, 3000))
        << heard.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(list->topLevelItemCount(), 2);
}

TEST_F(SettingsWindow, HotKeyDrops)
{
    auto w = open();
    auto *dragBox = child<QLineEdit>(w.get(), "txtDragHKey");
    auto *keys = child<QComboBox>(w.get(), "cboHotKey");
    // Puts a text into the drag box and calls the drop handler with that box as the source, which
    // stands for the end of a mouse drag.
    auto drop = [&](const QString &key) {
        dragBox->setText(key);
        w->fraKeyActions_DragDrop(dragBox);
    };
    drop(QStringLiteral("Drag")); // nothing chosen yet
    EXPECT_EQ(w->HotKeyCount(), 0);
    QObject stranger;
    // The source counts, not just the key: the drag box holds a usable combination here, but the
    // object dropped is another one, so nothing is added.
    stranger.setObjectName(QStringLiteral("txtSomething"));
    dragBox->setText(QStringLiteral("Ctrl + 1"));
    w->fraKeyActions_DragDrop(&stranger);
    EXPECT_EQ(w->HotKeyCount(), 0);
    for (int d = 0; d <= 9; ++d) {
        keys->setCurrentIndex(d);
        // QComboBox emits activated only for a choice made by the user, not for setCurrentIndex.
        // It is emitted by hand so that the window puts the chosen key into the drag box, as it
        // does after a real choice.
        emit keys->activated(d);
        w->fraKeyActions_DragDrop(dragBox);
    }
    EXPECT_EQ(w->HotKeyCount(), 10);
    EXPECT_EQ(child<QLabel>(w.get(), "lblActions(9)")->text(), QStringLiteral("Ctrl + 9"));
    drop(QStringLiteral("ctrl + 3")); // an eleventh is refused
    EXPECT_EQ(w->HotKeyCount(), 10);
    // "ctrl + 3" is both an eleventh key and a repeated one. The pointer stays an arrow, while a
    // repeated key in a list with room gives the no-drop pointer below, so it is the full list
    // that refuses it.
    EXPECT_EQ(w->cursor().shape(), Qt::ArrowCursor);
    // Removing row 2 of the ten: the last row takes its place.
    child<QLineEdit>(w.get(), "txtKeyAction(9)")->setText(QStringLiteral("девять"));
    w->lblActions_RightClick(2);
    // Row 9 has moved into row 2 with its key and its text. No other row shifts, which is cheaper
    // than closing the gap but changes the order.
    EXPECT_EQ(w->HotKeyCount(), 9);
    EXPECT_EQ(child<QLabel>(w.get(), "lblActions(2)")->text(), QStringLiteral("Ctrl + 9"));
    EXPECT_EQ(child<QLineEdit>(w.get(), "txtKeyAction(2)")->text(), QStringLiteral("девять"));
    // The same key in another case is refused with the no-drop pointer.
    drop(QStringLiteral("CTRL + 9"));
    EXPECT_EQ(w->HotKeyCount(), 9);
    EXPECT_EQ(w->cursor().shape(), Qt::ForbiddenCursor);
    click(w.get(), "cmdOK");
    const QMap<QString, QString> hk = FreshStore::section(QStringLiteral("Options\\HotKeys"));
    // Nine rows are stored as Key0 to Key8; the absence of Key9 shows that the emptied last row is
    // not written.
    EXPECT_EQ(hk.value(QStringLiteral("Count")), QStringLiteral("9"));
    EXPECT_EQ(hk.value(QStringLiteral("Key2")), QStringLiteral("Ctrl + 9"));
    EXPECT_EQ(hk.value(QStringLiteral("Action2")), QStringLiteral("девять"));
    EXPECT_FALSE(hk.contains(QStringLiteral("Key9")));
}

// The hot keys by keyboard alone, keys to the focused control: a key chosen in
// the box, Tab to the drag box, Enter adds it as a drop does (the window stays
// open) and puts the focus in its text; a key added twice is refused; Delete,
// Shift+F10 or the menu key on a row's label removes the row as a right click
// does; Tab walks the rows in order, and Ok keeps what the keyboard did.
TEST_F(SettingsWindow, HotKeysByKeyboard)
{
    auto w = open();
    w->show();
    // Key presses below go to whatever control has the focus, and Qt keeps a focus widget only for
    // the active window, so the window is made active first.
    QApplication::setActiveWindow(w.get());
    auto *tabs = child<QTabBar>(w.get(), "opTabStrip");
    tabs->setCurrentIndex(7);
    auto *keys = child<QComboBox>(w.get(), "cboHotKey");
    auto *dragBox = child<QLineEdit>(w.get(), "txtDragHKey");
    keys->setFocus();
    // Sends the key to the control that really has the focus and not to one the test names. If a
    // step leaves the focus in the wrong place, the following steps fail instead of passing by
    // accident.
    const auto press = [](Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QWidget *focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        QTest::keyClick(focus, key, mods);
    };
    const auto focused = [] { return QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString(); };
    // Enter with nothing chosen adds nothing and keeps the window.
    keys->setFocus();
    press(Qt::Key_Tab);
    ASSERT_EQ(focused(), QStringLiteral("txtDragHKey"));
    press(Qt::Key_Return);
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->HotKeyCount(), 0);
    // Ctrl + 0 to Ctrl + 3, each with its text.
    for (int d = 0; d <= 3; ++d) {
        SCOPED_TRACE(d);
        keys->setFocus();
        // The box starts with nothing chosen, so the first Down picks entry 0 and each later one
        // the next: in pass d the drag box shows "Ctrl + d".
        press(Qt::Key_Down);
        EXPECT_EQ(dragBox->text(), QStringLiteral("Ctrl + %1").arg(d));
        press(Qt::Key_Tab);
        ASSERT_EQ(focused(), QStringLiteral("txtDragHKey"));
        // Qt tells the main Enter key (Key_Return) from the one on the number pad (Key_Enter);
        // alternating them covers both.
        press(d % 2 ? Qt::Key_Enter : Qt::Key_Return);
        EXPECT_TRUE(w->isVisible());
        ASSERT_EQ(w->HotKeyCount(), d + 1);
        // The focus is already in the new row's text, so the text can be typed at once; the next
        // two lines do that and check that the field's accessible name contains its key.
        ASSERT_EQ(focused(), QStringLiteral("txtKeyAction(%1)").arg(d));
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("text%1").arg(d));
        QAccessibleInterface *a = QAccessible::queryAccessibleInterface(QApplication::focusWidget());
        EXPECT_EQ(a->text(QAccessible::Name), QStringLiteral("Текст сочетания Ctrl + %1").arg(d));
    }
    // The same key again is refused; the window stays.
    keys->setFocus();
    // Up from "Ctrl + 3" gives "Ctrl + 2", which row 2 already holds.
    press(Qt::Key_Up);
    press(Qt::Key_Tab);
    ASSERT_EQ(dragBox->text(), QStringLiteral("Ctrl + 2"));
    press(Qt::Key_Return);
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->HotKeyCount(), 4);
    EXPECT_EQ(focused(), QStringLiteral("txtDragHKey"));
    // Tab walks the drop area, then label and text of each row in turn.
    QStringList walk;
    // Nine presses: one for the drop area and two for each of the four rows.
    for (int i = 0; i < 9; ++i) {
        press(Qt::Key_Tab);
        walk << focused();
    }
    EXPECT_EQ(walk, (QStringList{"fraKeyActions", "lblActions(0)", "txtKeyAction(0)", "lblActions(1)", "txtKeyAction(1)",
                                 "lblActions(2)", "txtKeyAction(2)", "lblActions(3)", "txtKeyAction(3)"}));
    // Delete on row 1's label: the last row takes its place, the focus stays there.
    child<QLabel>(w.get(), "lblActions(1)")->setFocus();
    press(Qt::Key_Delete);
    ASSERT_EQ(w->HotKeyCount(), 3);
    EXPECT_EQ(child<QLabel>(w.get(), "lblActions(1)")->text(), QStringLiteral("Ctrl + 3"));
    EXPECT_EQ(child<QLineEdit>(w.get(), "txtKeyAction(1)")->text(), QStringLiteral("text3"));
    EXPECT_EQ(focused(), QStringLiteral("lblActions(1)"));
    // Shift+F10 on the last row's label: the focus goes to the row before.
    child<QLabel>(w.get(), "lblActions(2)")->setFocus();
    press(Qt::Key_F10, Qt::ShiftModifier);
    ASSERT_EQ(w->HotKeyCount(), 2);
    // Rows were Ctrl + 0, Ctrl + 3 and Ctrl + 2 after the Delete; the last of them has now gone,
    // and row 1 with Ctrl + 3 receives the focus. The menu key below removes that one too, so Ctrl
    // + 0 is the row that reaches the store.
    EXPECT_EQ(focused(), QStringLiteral("lblActions(1)"));
    // The menu key, as the desktop delivers it: a context menu event to the focus.
    {
        QContextMenuEvent menuKey(QContextMenuEvent::Keyboard, QPoint(2, 2), QApplication::focusWidget()->mapToGlobal(QPoint(2, 2)));
        QApplication::sendEvent(QApplication::focusWidget(), &menuKey);
    }
    ASSERT_EQ(w->HotKeyCount(), 1);
    EXPECT_EQ(focused(), QStringLiteral("lblActions(0)"));
    press(Qt::Key_Tab);
    EXPECT_EQ(focused(), QStringLiteral("txtKeyAction(0)"));
    // Enter in a row's text is the dialog's Ok.
    press(Qt::Key_Return);
    EXPECT_FALSE(w->isVisible());
    const QMap<QString, QString> hk = FreshStore::section(QStringLiteral("Options\\HotKeys"));
    EXPECT_EQ(hk.value(QStringLiteral("Count")), QStringLiteral("1"));
    EXPECT_EQ(hk.value(QStringLiteral("Key0")), QStringLiteral("Ctrl + 0"));
    EXPECT_EQ(hk.value(QStringLiteral("Action0")), QStringLiteral("text0"));
    EXPECT_FALSE(hk.contains(QStringLiteral("Key1")));
}

// The page's assignment area by keys alone, keys to the focused control: Tab
// from the key box reaches the drag box, then the area itself (a stop even
// while it holds no row), named for a screen reader; Space or Enter there
// drops the chosen key as the mouse does; Delete on the row's key takes it
// away and the focus goes back to the area, never through hidden controls.
TEST_F(SettingsWindow, HotKeyAreaByKeys)
{
    auto w = open();
    w->show();
    w->activateWindow();
    QApplication::setActiveWindow(w.get());
    child<QTabBar>(w.get(), "opTabStrip")->setCurrentIndex(7);
    auto *area = child<QGroupBox>(w.get(), "fraKeyActions");
    const auto press = [](Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QWidget *focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        QTest::keyClick(focus, key, mods);
    };
    const auto focused = [] { return QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString(); };
    child<QComboBox>(w.get(), "cboHotKey")->setFocus();
    QStringList walk;
    // Two presses and two stops: the area is reached although no row exists yet, since it takes
    // the focus itself.
    for (int i = 0; i < 2; ++i) {
        press(Qt::Key_Tab);
        walk << focused();
    }
    EXPECT_EQ(walk, (QStringList{"txtDragHKey", "fraKeyActions"}));
    EXPECT_EQ(testsupport::readerView(area), QStringLiteral("Grouping 'Горячие клавиши'"));
    // The folder may be given by VLR_TEST_PICTURES; otherwise the picture goes to the scratch
    // folder. It is taken while the area has the focus, so the focus mark is in it.
    const QString picture = qEnvironmentVariableIsSet("VLR_TEST_PICTURES")
                                ? qEnvironmentVariable("VLR_TEST_PICTURES") + QStringLiteral("/hotkeys-area-focus.png")
                                : testsupport::scratchDir() + QStringLiteral("/hotkeys-area-focus.png");
    EXPECT_TRUE(w->grab().save(picture));
    // Nothing chosen yet: nothing dropped.
    press(Qt::Key_Space);
    EXPECT_EQ(w->HotKeyCount(), 0);
    EXPECT_EQ(focused(), QStringLiteral("fraKeyActions"));
    const struct { Qt::Key key; const char *chosen; } drops[] = {{Qt::Key_Space, "Ctrl + 0"}, {Qt::Key_Return, "Ctrl + 1"}};
    for (const auto &d : drops) {
        SCOPED_TRACE(d.chosen);
        child<QComboBox>(w.get(), "cboHotKey")->setFocus();
        // The first pass picks entry 0, the second entry 1, because the box keeps its choice
        // between the passes. Two Tabs then lead past the drag box to the area.
        press(Qt::Key_Down);
        press(Qt::Key_Tab);
        press(Qt::Key_Tab);
        ASSERT_EQ(focused(), QStringLiteral("fraKeyActions"));
        press(d.key);
        EXPECT_TRUE(w->isVisible());
        // A new row is appended, so its index is the count minus one: 0 in the first pass, 1 in
        // the second. The same index names the text field that must receive the focus.
        QLabel *key = w->findChild<QLabel *>(QStringLiteral("lblActions(%1)").arg(w->HotKeyCount() - 1));
        ASSERT_NE(key, nullptr);
        EXPECT_EQ(key->text(), QString::fromLatin1(d.chosen));
        EXPECT_EQ(focused(), QStringLiteral("txtKeyAction(%1)").arg(w->HotKeyCount() - 1));
    }
    ASSERT_EQ(w->HotKeyCount(), 2);
    // Space on the drag box adds as Enter does; the same key twice is refused.
    child<QLineEdit>(w.get(), "txtDragHKey")->setFocus();
    press(Qt::Key_Space);
    // The drag box still holds "Ctrl + 1" from the last pass, and row 1 has that key, so the count
    // stays at two.
    EXPECT_EQ(w->HotKeyCount(), 2);
    // Removing both rows by Delete: the focus ends in the area.
    child<QLabel>(w.get(), "lblActions(1)")->setFocus();
    press(Qt::Key_Delete);
    EXPECT_EQ(focused(), QStringLiteral("lblActions(0)"));
    press(Qt::Key_Delete);
    EXPECT_EQ(w->HotKeyCount(), 0);
    EXPECT_EQ(focused(), QStringLiteral("fraKeyActions"));
    click(w.get(), "cmdOK");
    // With no row left OK stores nothing for the section, not even a count of zero.
    EXPECT_TRUE(FreshStore::section(QStringLiteral("Options\\HotKeys")).isEmpty());
}

// What a screen reader hears while keys assign and remove a hot key: the
// area, the new row's text, and on removal the area again, nothing between
// (no caret of the new row's text moving before its focus).
TEST_F(SettingsWindow, HotKeyAreaIsHeard)
{
    if (!testsupport::ReaderLog::inSession())
        return;
    auto w = open();
    w->show();
    w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
    child<QTabBar>(w.get(), "opTabStrip")->setCurrentIndex(7);
    auto *keys = child<QComboBox>(w.get(), "cboHotKey");
    keys->setFocus();
    // The key is chosen before the log is created, so the announcements of the box are not part of
    // what is compared.
    QTest::keyClick(keys, Qt::Key_Down);
    testsupport::ReaderLog reader;
    // A caret moved in the new row's text before its focus would be heard as
    // the user already there, and the focus as nothing new.
    reader.ear().hearCarets();
    // A reader reads each object as the focus reaches it, before the next key.
    QStringList heard, carets;
    // Empties the log after each key, so the events belong to that key press. Focus changes and
    // notifications go into heard; a caret or selection event goes into carets only if no focus
    // event came before it in the same batch. `focused` starts at false for each key for that
    // reason.
    const auto press = [&](Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QTest::keyClick(QApplication::focusWidget(), key, mods);
        bool focused = false;
        for (const testsupport::Heard &h : reader.ear().takeHeard()) {
            focused = focused || h.kind == testsupport::Heard::Focus;
            // The carets and selections moved before the focus.
            if (h.kind == testsupport::Heard::Caret || h.kind == testsupport::Heard::Selection) {
                if (!focused)
                    carets << h.line();
            } else if (h.kind == testsupport::Heard::Focus || h.kind == testsupport::Heard::Notification) {
                heard << h.line();
            }
        }
    };
    press(Qt::Key_Tab);
    press(Qt::Key_Tab);
    press(Qt::Key_Space);
    // Shift+Tab reaches a widget as Key_Backtab with the Shift modifier; Key_Tab with Shift is not
    // what a real keyboard produces in Qt.
    press(Qt::Key_Backtab, Qt::ShiftModifier);
    press(Qt::Key_Delete);
    EXPECT_EQ(carets, QStringList());
    EXPECT_EQ(w->HotKeyCount(), 0);
    // One line for each key in turn: the drag box, the area, the new row's text after Space, the
    // row's key after Shift+Tab. Delete then gives two lines, first the area's focus and after it
    // the notice of the removal.
    EXPECT_EQ(heard, (QStringList{"focus Перетащите сочетание клавиш в соседнюю область.", "focus Горячие клавиши",
                                  "focus Текст сочетания Ctrl + 0", "focus Ctrl + 0", "focus Горячие клавиши",
                                  "notification Сочетание Ctrl + 0 удалено."}));
}

// A combination taken out by the keyboard: the focus lands on a combination
// beside it (the last row takes the removed row's place), else on the drop
// area, and the removal is told after the focus, whichever key took it out.
TEST_F(SettingsWindow, HotKeyRemovedByKeysIsTold)
{
    if (!testsupport::ReaderLog::inSession())
        return;
    auto w = open();
    w->show();
    w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
    child<QTabBar>(w.get(), "opTabStrip")->setCurrentIndex(7);
    auto *keys = child<QComboBox>(w.get(), "cboHotKey");
    auto *area = child<QGroupBox>(w.get(), "fraKeyActions");
    // Box entry k is "Ctrl + k", so the rows are Ctrl + 1, Ctrl + 2 and Ctrl + 3. The signal
    // activated is called directly because setCurrentIndex does not emit it.
    for (int k = 1; k <= 3; ++k) {
        keys->setCurrentIndex(k);
        keys->activated(k);
        area->setFocus();
        QTest::keyClick(area, Qt::Key_Return);
    }
    ASSERT_EQ(w->HotKeyCount(), 3);
    testsupport::ReaderLog reader;
    // The cases share one window and each starts from what the one before left: rows 1, 2, 3;
    // Delete on the first gives 3, 2; Shift+F10 on the last gives 3; the menu key leaves none.
    // Changing the order or adding a case in between changes the expected texts.
    const struct {
        const char *how;
        const char *label;
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        QStringList heard;
    } cases[] = {
        // The first row: the last row's key comes into its place and the focus stays there.
        {"Delete on the first", "lblActions(0)", Qt::Key_Delete, Qt::NoModifier,
         {"notification Сочетание Ctrl + 1 удалено."}},
        // The last row: the focus goes to the row before.
        {"Shift+F10 on the last", "lblActions(1)", Qt::Key_F10, Qt::ShiftModifier,
         {"focus Ctrl + 3", "notification Сочетание Ctrl + 2 удалено."}},
        // None left: the drop area.
        {"the menu key on the only one", "lblActions(0)", Qt::Key_Menu, Qt::NoModifier,
         {"focus Горячие клавиши", "notification Сочетание Ctrl + 3 удалено."}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.how);
        auto *label = child<QLabel>(w.get(), c.label);
        ASSERT_TRUE(label);
        label->setFocus();
        // Throws away the events of the setFocus above, which would otherwise be counted as caused
        // by the key.
        reader.take();
        const int before = w->HotKeyCount();
        // The desktop delivers the menu key as a context menu event with the reason Keyboard, so
        // that is what is sent; the other keys arrive as key presses.
        if (c.key == Qt::Key_Menu) {
            QContextMenuEvent menu(QContextMenuEvent::Keyboard, label->rect().center());
            QApplication::sendEvent(label, &menu);
        } else {
            QTest::keyClick(label, c.key, c.mods);
        }
        EXPECT_EQ(w->HotKeyCount(), before - 1);
        QStringList heard = reader.take();
        // Keeps focus changes and notifications. Other events, such as those of a changed name,
        // may come or not and are no part of the order compared here.
        heard.removeIf([](const QString &l) { return !l.startsWith(QLatin1String("focus ")) && !l.startsWith(QLatin1String("notification ")); });
        EXPECT_EQ(heard, c.heard);
    }
    click(w.get(), "cmdCancel");
}

// Under Orca itself, by keys alone: the key box's value on Down, a hot key
// added by Return on the area (the new row's text heard) and taken out by
// Delete on its key, then by the menu key (the focus heard where it lands).
TEST_F(SettingsWindow, OrcaHearsHotKeysSetAndRemovedByKeys)
{
    if (!testsupport::ReaderLog::inOrcaSession())
        return;
    auto w = open();
    w->show();
    w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
    // Qt's own view of the active window is not enough here: the keys and Orca work on the
    // desktop, so the window has to be the active one there as well.
    ASSERT_TRUE(testsupport::desktop::activate(w->winId()));
    child<QTabBar>(w.get(), "opTabStrip")->setCurrentIndex(7);
    auto *keys = child<QComboBox>(w.get(), "cboHotKey");
    keys->setFocus();
    // Waits until Orca has finished with the opening of the window; otherwise that speech would be
    // counted as the answer to the first key.
    testsupport::orcaSettles(testsupport::OrcaSpeech());
    const auto report = [](const QStringList &said) { return said.join(QStringLiteral(" | ")).toStdString(); };
    using testsupport::saidTimes;
    QStringList said = testsupport::orcaSays({QStringLiteral("Down")}, QStringLiteral("Ctrl + 0"));
    // "At least once" is enough for a value, since Orca may repeat it. For a new row's text and
    // for the notice of a removal exactly one is demanded further down, because hearing them twice
    // would be wrong.
    EXPECT_GE(saidTimes(said, QStringLiteral("Ctrl + 0")), 1) << report(said);
    said = testsupport::orcaSays({QStringLiteral("Down")}, QStringLiteral("Ctrl + 1"));
    EXPECT_GE(saidTimes(said, QStringLiteral("Ctrl + 1")), 1) << report(said);
    said = testsupport::orcaSays({QStringLiteral("Tab"), QStringLiteral("Tab")});
    ASSERT_EQ(QApplication::focusWidget()->objectName(), QStringLiteral("fraKeyActions"));
    said = testsupport::orcaSays({QStringLiteral("Return")}, QStringLiteral("Текст сочетания"));
    ASSERT_EQ(w->HotKeyCount(), 1);
    EXPECT_EQ(saidTimes(said, QStringLiteral("Текст сочетания Ctrl + 1")), 1) << report(said);
    said = testsupport::orcaSays({QStringLiteral("shift+Tab")}, QStringLiteral("Ctrl + 1"));
    EXPECT_GE(saidTimes(said, QStringLiteral("Ctrl + 1")), 1) << report(said);
    said = testsupport::orcaSays({QStringLiteral("Delete")}, QStringLiteral("удалено"));
    EXPECT_EQ(w->HotKeyCount(), 0);
    EXPECT_GE(saidTimes(said, QStringLiteral("Горячие клавиши")), 1) << report(said);
    EXPECT_EQ(saidTimes(said, QStringLiteral("Сочетание Ctrl + 1 удалено")), 1) << report(said);
    // Again, taken out by the menu key this time.
    keys->setFocus();
    // The box still has "Ctrl + 1" chosen, so no Down is needed: two Tabs reach the area, Return
    // adds the row and puts the focus in its text, and Shift+Tab goes back to the row's key.
    testsupport::orcaSays({QStringLiteral("Tab"), QStringLiteral("Tab"), QStringLiteral("Return"), QStringLiteral("shift+Tab")});
    ASSERT_EQ(w->HotKeyCount(), 1);
    said = testsupport::orcaSays({QStringLiteral("Menu")}, QStringLiteral("удалено"));
    EXPECT_EQ(w->HotKeyCount(), 0);
    EXPECT_GE(saidTimes(said, QStringLiteral("Горячие клавиши")), 1) << report(said);
    EXPECT_EQ(saidTimes(said, QStringLiteral("Сочетание Ctrl + 1 удалено")), 1) << report(said);
    // Two combinations, the first taken out by Shift+F10: the second takes its
    // place under the focus, and both are heard.
    keys->setFocus();
    testsupport::orcaSays({QStringLiteral("Tab"), QStringLiteral("Tab"), QStringLiteral("Return")});
    keys->setFocus();
    // Down chooses Ctrl + 2 and Return adds it as row 1, with the focus in its text. Three times
    // Shift+Tab then leads over the key of row 1 and the text of row 0 to the key of row 0, which
    // the assertion below confirms before Shift+F10 is pressed.
    testsupport::orcaSays({QStringLiteral("Down"), QStringLiteral("Tab"), QStringLiteral("Tab"), QStringLiteral("Return"),
                           QStringLiteral("shift+Tab"), QStringLiteral("shift+Tab"), QStringLiteral("shift+Tab")});
    ASSERT_EQ(w->HotKeyCount(), 2);
    ASSERT_EQ(QApplication::focusWidget(), child<QLabel>(w.get(), "lblActions(0)"));
    said = testsupport::orcaSays({QStringLiteral("shift+F10")}, QStringLiteral("удалено"));
    EXPECT_EQ(w->HotKeyCount(), 1);
    EXPECT_EQ(saidTimes(said, QStringLiteral("Сочетание Ctrl + 1 удалено")), 1) << report(said);
    // The second key has moved into row 0 without the focus leaving that label, so its new text
    // has to be spoken although no focus change brings it.
    EXPECT_GE(saidTimes(said, QStringLiteral("Ctrl + 2")), 1) << report(said);
    click(w.get(), "cmdCancel");
}

// Under Orca itself, by keys alone: each field of the page of now-playing
// texts is heard by its label once on its first arrival by Tab, and in a
// fresh window by Shift+Tab.
TEST_F(SettingsWindow, OrcaHearsEachFieldOnItsFirstArrival)
{
    if (!testsupport::ReaderLog::inOrcaSession())
        return;
    // One pass for each direction, with a new window each, since a first arrival happens once in
    // the life of a window.
    for (const bool backwards : {false, true}) {
        SCOPED_TRACE(backwards ? "Shift+Tab" : "Tab");
        auto w = open();
        w->show();
        w->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
        ASSERT_TRUE(testsupport::desktop::activate(w->winId()));
        child<QTabBar>(w.get(), "opTabStrip")->setCurrentIndex(5);
        // The fields of page 5 with the label Orca must speak for each, letter for letter as the
        // window shows it. The example field takes part as well, although the window fills it
        // itself.
        const QList<testsupport::OrcaField> fields = {
            {child<QLineEdit>(w.get(), "txtNpPrefix"), QStringLiteral("Np Prefix")},
            {child<QLineEdit>(w.get(), "txtStopped"), QStringLiteral("Stoped String")},
            {child<QLineEdit>(w.get(), "txtUptime"), QStringLiteral("Uptime String")},
            {child<QLineEdit>(w.get(), "txtNotLoading"), QStringLiteral("Winamp Not Loaded String")},
            {child<QCheckBox>(w.get(), "chkNpEnabled"), QStringLiteral("Разрешить NP")},
            {child<QCheckBox>(w.get(), "chkUptimeEnabled"), QStringLiteral("Разрешить Uptime")},
            {child<QLineEdit>(w.get(), "txtExample"), QStringLiteral("Пример")},
        };
        // Stops before the walk if a control was not found, so that the helper receives real
        // widgets.
        for (const auto &f : fields)
            ASSERT_TRUE(f.field) << f.name.toStdString();
        testsupport::expectEachFieldHeardOnce(fields, backwards);
        click(w.get(), "cmdCancel");
    }
}

TEST_F(SettingsWindow, RemovingTheOnlyHotKeyDeletesTheSection)
{
    const QString sec = QStringLiteral("Options\\HotKeys");
    FreshStore::set(sec, QStringLiteral("Count"), QStringLiteral("1"));
    FreshStore::set(sec, QStringLiteral("Key0"), QStringLiteral("Ctrl + 1"));
    FreshStore::set(sec, QStringLiteral("Action0"), QStringLiteral("x"));
    auto w = open();
    EXPECT_EQ(w->HotKeyCount(), 1);
    // Visible state is asked with isHidden() because the window is not shown. The row was hidden
    // by default and must have been made visible by the load.
    EXPECT_FALSE(child<QLabel>(w.get(), "lblActions(0)")->isHidden());
    w->lblActions_RightClick(0);
    EXPECT_EQ(w->HotKeyCount(), 0);
    // The last row is not destroyed but set back to the placeholder it starts with, ready for the
    // next key.
    EXPECT_EQ(child<QLabel>(w.get(), "lblActions(0)")->text(), QStringLiteral("Ctrl + x"));
    click(w.get(), "cmdOK");
    // The three stored keys have gone. A count of "0" left behind would keep the section alive.
    EXPECT_TRUE(FreshStore::section(sec).isEmpty());
}

TEST_F(SettingsWindow, FontChoice)
{
    boxes.fontAnswers.push_back(std::nullopt);
    QFont arial(QStringLiteral("Arial"));
    // Half a point on purpose: the caption gives whole points and shows "10pt", while the label's
    // QFont keeps 10.5. What OK stores is the caption's text, so the half point is not kept.
    arial.setPointSizeF(10.5);
    arial.setBold(true);
    boxes.fontAnswers.push_back(std::make_pair(arial, QColor(Qt::black)));
    auto w = open();
    auto *from = child<QLabel>(w.get(), "lblFromFont");
    // Kept to show that a cancelled dialog leaves the label's QFont alone, not just its caption.
    const QFont before = from->font();
    click(w.get(), "cmdSelectFont(4)"); // cancelled: caption and font stay
    EXPECT_EQ(from->text(), QStringLiteral("Arial - Bold - 8pt"));
    EXPECT_EQ(from->font(), before);
    click(w.get(), "cmdSelectFont(4)");
    EXPECT_EQ(from->text(), QStringLiteral("Arial - Bold - 10pt"));
    EXPECT_DOUBLE_EQ(from->font().pointSizeF(), 10.5);
    EXPECT_TRUE(child<QPushButton>(w.get(), "cmdApply")->isEnabled());
    click(w.get(), "cmdOK");
    EXPECT_EQ(FreshStore::get(QStringLiteral("Fonts"), QStringLiteral("FromFont")), QStringLiteral("Arial - Bold - 10pt"));
    // A font that was never touched is stored with its default, so a save writes the whole set of
    // fonts.
    EXPECT_EQ(FreshStore::get(QStringLiteral("Fonts"), QStringLiteral("EcholistFont")),
              QStringLiteral("Times New Roman - Regular - 8pt"));
}

// Each font button is named after the font it sets; each font label reads the
// font it shows, labelled by the caption beside it.
TEST_F(SettingsWindow, FontRowsNamedAfterWhatTheySet)
{
    // The number in cmdSelectFont(n) is the row's place in this table, 0 to 6. The tooltip is the
    // same on each button, so it cannot tell them apart for a screen reader; the accessible name
    // has to.
    const struct {
        const char *button, *label, *name, *caption;
    } rows[] = {
        {"cmdSelectFont(0)", "lblEcholistFont", "Выбор шрифта в списке эх", "В списке эх:"},
        {"cmdSelectFont(1)", "lblTreeViewFont", "Выбор шрифта в дереве сообщений", "В дереве сообщений:"},
        {"cmdSelectFont(2)", "lblMainTextViewFont", "Выбор шрифта в главном окне просмотра", "В главном окне просмотра:"},
        {"cmdSelectFont(3)", "lblEditorWindowFont", "Выбор шрифта в окне редактора", "В окне редактора:"},
        {"cmdSelectFont(4)", "lblFromFont", "Выбор шрифта в поле «От кого»", "В поле «От кого»:"},
        {"cmdSelectFont(5)", "lblToFont", "Выбор шрифта в поле «Кому»", "В поле «Кому»:"},
        {"cmdSelectFont(6)", "lblSubjFont", "Выбор шрифта в поле «Тема»", "В поле «Тема»:"},
    };
    auto w = open();
    w->show();
    child<QTabBar>(w.get(), "opTabStrip")->setCurrentIndex(4);
    for (const auto &r : rows) {
        SCOPED_TRACE(r.button);
        auto *button = child<QPushButton>(w.get(), r.button);
        QAccessibleInterface *a = QAccessible::queryAccessibleInterface(button);
        ASSERT_TRUE(a);
        EXPECT_EQ(a->text(QAccessible::Name), QString::fromUtf8(r.name));
        EXPECT_EQ(button->toolTip(), QStringLiteral("Выбор шрифта"));
        auto *label = child<QLabel>(w.get(), r.label);
        QAccessibleInterface *l = QAccessible::queryAccessibleInterface(label);
        ASSERT_TRUE(l);
        EXPECT_FALSE(label->text().isEmpty());
        // The label's name is its own text, the font. The caption beside it must not replace that
        // name; it is attached as a relation, which the loop below collects.
        EXPECT_EQ(l->text(QAccessible::Name), label->text());
        QStringList labelledBy;
        // Asks for the objects that act as a label of this one. There may be several, so the test
        // looks for the caption among them.
        for (const auto &rel : l->relations(QAccessible::Label))
            labelledBy << rel.first->text(QAccessible::Name);
        EXPECT_TRUE(labelledBy.contains(QString::fromUtf8(r.caption))) << labelledBy.join(QLatin1Char('|')).toStdString();
    }
}

// A cancelled font dialog, or the font a label already names, changes no
// setting: "Принять" stays off.
TEST_F(SettingsWindow, CancelledFontDialogChangesNothing)
{
    const char *const labels[] = {"lblEcholistFont", "lblTreeViewFont", "lblMainTextViewFont", "lblEditorWindowFont",
                                  "lblFromFont", "lblToFont", "lblSubjFont"};
    // The same font that lblFromFont names by default, "Arial - Bold - 8pt", for the last step, in
    // which the dialog is answered with the font already set.
    QFont arialBold(QStringLiteral("Arial"));
    arialBold.setPointSizeF(8);
    arialBold.setBold(true);
    auto w = open();
    auto *apply = child<QPushButton>(w.get(), "cmdApply");
    ASSERT_FALSE(apply->isEnabled());
    for (int i = 0; i < 7; ++i) {
        SCOPED_TRACE(labels[i]);
        auto *label = child<QLabel>(w.get(), labels[i]);
        const QString caption = label->text();
        const QFont font = label->font();
        // Also empties the record of dialogs, so the size of 1 checked below refers to this pass.
        boxes.clear();
        boxes.fontAnswers.push_back(std::nullopt);
        click(w.get(), QStringLiteral("cmdSelectFont(%1)").arg(i).toUtf8().constData());
        ASSERT_EQ(boxes.shown.size(), 1); // the dialog was shown and answered
        EXPECT_EQ(label->text(), caption);
        EXPECT_EQ(label->font(), font);
        EXPECT_FALSE(apply->isEnabled());
    }
    // The From field's font chosen again as it is: still nothing to apply.
    boxes.fontAnswers.push_back(std::make_pair(arialBold, QColor(Qt::black)));
    click(w.get(), "cmdSelectFont(4)");
    EXPECT_EQ(child<QLabel>(w.get(), "lblFromFont")->text(), QStringLiteral("Arial - Bold - 8pt"));
    EXPECT_FALSE(apply->isEnabled());
    EXPECT_TRUE(FreshStore::all().isEmpty());
}

// The real font dialog, opened as the window opens it and closed with OK;
// `change` acts in it first, as the user would.
static void realFontDialog(ui::ScriptedUi &boxes, std::function<void(QFontDialog &)> change = {})
{
    // Holds `change` by value, because the function is stored in boxes and called long after
    // realFontDialog has returned.
    boxes.fontDialogRun = [change](const QFont &font, const QColor &colour) -> std::optional<std::pair<QFont, QColor>> {
        QFontDialog d(font);
        // exec() does not return until the dialog is closed, so the user's part is queued before
        // it. The dialog is given as the timer's context, which drops the call if the dialog is
        // gone. References are enough here, as both objects live until exec() returns.
        QTimer::singleShot(0, &d, [&d, &change] {
            if (change)
                change(d);
            d.accept();
        });
        if (d.exec() != QDialog::Accepted)
            return std::nullopt;
        // The font dialog has no choice of colour, so the colour is handed back as it came.
        return std::make_pair(d.selectedFont(), colour);
    };
}

// OK in the font dialog without a change leaves every font as it was and
// "Принять" off; a font really changed turns it on.
TEST_F(SettingsWindow, FontDialogOkWithoutAChangeChangesNothing)
{
    // labels and keys run in the same order, and the position is also the number in
    // cmdSelectFont(n); the loops below use one index for all three.
    const char *const labels[] = {"lblEcholistFont", "lblTreeViewFont", "lblMainTextViewFont", "lblEditorWindowFont",
                                  "lblFromFont", "lblToFont", "lblSubjFont"};
    const char *const keys[] = {"EcholistFont", "TreeViewFont", "MainTextViewFont", "EditorWindowFont",
                                "FromFont", "ToFont", "SubjFont"};
    realFontDialog(boxes);
    auto w = open();
    auto *apply = child<QPushButton>(w.get(), "cmdApply");
    ASSERT_FALSE(apply->isEnabled());
    QStringList captions;
    for (int i = 0; i < 7; ++i) {
        SCOPED_TRACE(labels[i]);
        auto *label = child<QLabel>(w.get(), labels[i]);
        const QString caption = label->text();
        const QFont font = label->font();
        boxes.clear();
        click(w.get(), QStringLiteral("cmdSelectFont(%1)").arg(i).toUtf8().constData());
        ASSERT_EQ(boxes.shown.size(), 1);
        // The dialog opens on the face the label is drawn in.
        EXPECT_EQ(boxes.shown[0].prompt, QFontInfo(font).family());
        EXPECT_EQ(label->text(), caption);
        EXPECT_EQ(label->font(), font);
        EXPECT_FALSE(apply->isEnabled());
        // Collected for the check after OK, where each stored font text must equal the caption
        // seen before the dialogs were opened.
        captions << caption;
    }
    EXPECT_TRUE(FreshStore::all().isEmpty());
    // OK keeps the names as they were, not the faces put in their place.
    click(w.get(), "cmdOK");
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(FreshStore::get(QStringLiteral("Fonts"), QLatin1String(keys[i])), captions[i]) << keys[i];
    w.reset();

    // A size really changed in the dialog is a change.
    realFontDialog(boxes, [](QFontDialog &d) {
        // Starts from the font the dialog shows and changes nothing but the size, so a different
        // caption can be put down to the size alone.
        QFont f = d.currentFont();
        f.setPointSizeF(12);
        d.setCurrentFont(f);
    });
    auto w2 = open();
    auto *from = child<QLabel>(w2.get(), "lblFromFont");
    click(w2.get(), "cmdSelectFont(4)");
    // Once a change is taken over, the caption carries the family that is really used for drawing.
    // QFontInfo resolves it here too, so the test passes whether or not Arial is installed.
    EXPECT_EQ(from->text(), QFontInfo(from->font()).family() + QStringLiteral(" - Bold - 12pt"));
    EXPECT_DOUBLE_EQ(from->font().pointSizeF(), 12);
    EXPECT_TRUE(child<QPushButton>(w2.get(), "cmdApply")->isEnabled());
}

TEST_F(SettingsWindow, ImportFillsTheWindowAgain)
{
    const QString path = testsupport::scratchDir() + QStringLiteral("/golded-window.cfg");
    // Two lines are enough: one fills the name list, the other the main address. The remaining
    // settings keep what they had.
    ASSERT_TRUE(testsupport::writeFile(path, "USERNAME Ivan Petrov\nADDRESS 2:5020/1.7\n"));
    boxes.textAnswers = {path};
    auto w = open();
    click(w.get(), "cmdImportConfig");
    ASSERT_EQ(boxes.shown.size(), 1);
    EXPECT_EQ(boxes.shown[0].title, QStringLiteral("Import GoldED Configuration..."));
    EXPECT_EQ(boxes.shown[0].file.filterIndex, 1);
    // The import is followed by a new fill of the same window, so the imported values are in the
    // controls without reopening.
    EXPECT_EQ(child<QComboBox>(w.get(), "cboNames")->currentText(), QStringLiteral("Ivan Petrov"));
    EXPECT_EQ(child<QLineEdit>(w.get(), "txtMainAddress")->text(), QStringLiteral("2:5020/1.7"));
    EXPECT_TRUE(child<QPushButton>(w.get(), "cmdImportConfig")->isHidden());
    EXPECT_TRUE(child<QPushButton>(w.get(), "cmdApply")->isEnabled());
    // The fill runs a second time over boxes that are already ticked. The unchanged word shows
    // that this sets the flags again and does not flip them.
    EXPECT_EQ(w->NetmailFlagWord(), 385);
}

// An import that found nothing leaves the button for a second try, which then works.
TEST_F(SettingsWindow, AnImportThatFoundNothingCanBeTriedAgain)
{
    // The first file is readable but holds no line the import knows, so this is about an empty
    // result and not about a file that cannot be opened.
    const QString wrong = testsupport::scratchDir() + QStringLiteral("/wrong.cfg");
    const QString right = testsupport::scratchDir() + QStringLiteral("/right.cfg");
    ASSERT_TRUE(testsupport::writeFile(wrong, "; a file of another program\n[Main]\nUser=Ivan\n"));
    ASSERT_TRUE(testsupport::writeFile(right, "USERNAME Ivan Petrov\n"));
    boxes.textAnswers = {wrong, right};
    auto w = open();
    click(w.get(), "cmdImportConfig");
    // The picker and then the message box. After the second try the total is 3, one more picker
    // and no further message.
    ASSERT_EQ(boxes.shown.size(), 2);
    EXPECT_TRUE(boxes.shown[1].prompt.startsWith(QStringLiteral("Import Error!\r\nВ файле ")));
    // "Imported" is what marks the import as done. Setting it after a fruitless try would take the
    // button away for good.
    EXPECT_FALSE(FreshStore::get(kOptions, QStringLiteral("Imported")));
    EXPECT_FALSE(child<QPushButton>(w.get(), "cmdImportConfig")->isHidden());
    click(w.get(), "cmdImportConfig");
    EXPECT_EQ(boxes.shown.size(), 3);
    EXPECT_EQ(FreshStore::get(kOptions, QStringLiteral("Imported")), QStringLiteral("1"));
    EXPECT_TRUE(child<QPushButton>(w.get(), "cmdImportConfig")->isHidden());
    EXPECT_EQ(child<QComboBox>(w.get(), "cboNames")->currentText(), QStringLiteral("Ivan Petrov"));
}

// Stored numbers that convert out of range fail the load like other bad values.
TEST_F(SettingsWindow, NumbersOutOfRangeAreLoadFailures)
{
    // "1e20pt" and "nan" can be read as floating-point numbers, so a check for digits alone would
    // let them through; the failure has to come from converting them to the size or colour range.
    FreshStore::set(QStringLiteral("Fonts"), QStringLiteral("FromFont"), QStringLiteral("Arial - Bold - 1e20pt"));
    FreshStore::set(QStringLiteral("Options\\Shemes"), QStringLiteral("Sheme0"), QStringLiteral("nan 0 12632256 255 16777215 4259584 16777215 255 16777215 1"));
    auto w = open();
    QStringList locations;
    for (const ui::ShownBox &b : boxes.boxes())
        locations << b.prompt.section(QStringLiteral("\r\n"), 1, 1);
    EXPECT_EQ(locations, (QStringList{"Location: frmOptions::SetFontAttr", "Location: frmOptions::ReadSettings"}));
    auto *from = child<QLabel>(w.get(), "lblFromFont");
    // The style is kept although the size next to it was refused: one bad part does not discard
    // the rest of the font text.
    EXPECT_TRUE(from->font().bold());
    EXPECT_LT(from->font().pointSizeF(), 100) << "the size was not applied";
    EXPECT_EQ(child<QComboBox>(w.get(), "cboColorsSheme")->count(), 1) << "the scheme is read with its default colours";
}

TEST_F(SettingsWindow, TabsShowOnePageEach)
{
    auto w = open();
    w->show();
    auto *tabs = child<QTabBar>(w.get(), "opTabStrip");
    ASSERT_EQ(tabs->count(), 9);
    for (int t = 0; t < 9; ++t) {
        tabs->setCurrentIndex(t);
        // Tabs count from 0 and the pages from op(1), so tab t belongs to page t + 1. All nine
        // pages are asked each time, which also finds a page that stays visible beside the right
        // one.
        for (int p = 1; p <= 9; ++p)
            EXPECT_EQ(child<QWidget>(w.get(), QStringLiteral("op(%1)").arg(p).toUtf8())->isVisible(), p == t + 1);
    }
}

// Ctrl+Tab and Ctrl+PgDn forward, Ctrl+Shift+Tab and Ctrl+PgUp back, from a
// field of each page in turn (a line, a list, a combo box, a text box), round
// past the last page to the first.
TEST_F(SettingsWindow, PagesTurnByKeyboardWhereverTheFocusIs)
{
    const struct { const char *what; Qt::Key key; Qt::KeyboardModifiers mods; int step; } keys[] = {
        {"Ctrl+Tab", Qt::Key_Tab, Qt::ControlModifier, 1},
        {"Ctrl+PgDn", Qt::Key_PageDown, Qt::ControlModifier, 1},
        {"Ctrl+Shift+Tab", Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier, -1},
        {"Ctrl+PgUp", Qt::Key_PageUp, Qt::ControlModifier, -1},
    };
    auto w = open();
    w->show();
    QApplication::setActiveWindow(w.get());
    auto *tabs = child<QTabBar>(w.get(), "opTabStrip");
    auto *pages = w->findChild<QStackedWidget *>();
    ASSERT_NE(pages, nullptr);
    const int n = tabs->count();
    for (const auto &k : keys) {
        SCOPED_TRACE(k.what);
        tabs->setCurrentIndex(0);
        child<QWidget>(w.get(), "txtMainAddress")->setFocus();
        int expected = 0;
        QStringList focusedIn;
        // One press more than there are pages, so the turn from the last page to the first, or the
        // other way round, is passed and one more follows it.
        for (int press = 0; press < n + 1; ++press) {
            QWidget *focus = QApplication::focusWidget();
            ASSERT_NE(focus, nullptr) << press;
            QTest::keyClick(focus, k.key, k.mods);
            // n is added before the remainder is taken because in C++ the remainder of a negative
            // number is negative: from page 0 backwards, (0 - 1 + 9) % 9 = 8.
            expected = (expected + k.step + n) % n;
            ASSERT_EQ(tabs->currentIndex(), expected) << "from " << focus->metaObject()->className() << " "
                                                      << focus->objectName().toStdString();
            EXPECT_EQ(pages->currentIndex(), expected);
            EXPECT_TRUE(pages->currentWidget()->isVisible());
            // Counts the turns after which the focus is inside the page shown. With nine pages
            // there are ten presses, and at least n - 2 = 7 of them must take the focus along; the
            // class names are kept for the failure message.
            if (QWidget *now = QApplication::focusWidget(); now && pages->currentWidget()->isAncestorOf(now))
                focusedIn << QString::fromLatin1(now->metaObject()->className());
        }
        // The focus went along into the page shown on most turns.
        EXPECT_GE(focusedIn.size(), n - 2) << focusedIn.join(QLatin1Char(' ')).toStdString();
    }
    click(w.get(), "cmdCancel");
}

TEST_F(SettingsWindow, ClosingRunsTheHook)
{
    int runs = 0;
    SettingsHooks::afterSettingsClosed = [&] { ++runs; };
    // ShowModal blocks until the window is closed, so the closing is queued first and runs from
    // the modal loop.
    QTimer::singleShot(0, [] {
        if (auto *w = qobject_cast<frmOptions *>(QApplication::activeModalWidget()))
            w->cmdCancel_Click();
    });
    frmOptions::ShowModal(nullptr);
    // Exactly one run: neither left out after Cancel nor called both on closing and on
    // destruction.
    EXPECT_EQ(runs, 1);
}

// Pictures of the pages for a look by eye: VLR_SETTINGS_SHOTS names a folder.
TEST_F(SettingsWindow, PagesIntoPictures)
{
    const QString dir = qEnvironmentVariable("VLR_SETTINGS_SHOTS");
    // Marks the test as skipped, because without a folder there is nothing to write; no check is
    // lost by it.
    if (dir.isEmpty())
        GTEST_SKIP() << "VLR_SETTINGS_SHOTS not set";
    FreshStore::set(kOptions, QStringLiteral("UserName0"), QStringLiteral("Иван Петров"));
    FreshStore::set(kOptions, QStringLiteral("Netmail Dir0"), QStringLiteral("/home/fido/netmail"));
    // The count and the six rows have to agree; row 2 is the one that is given the focus on page 7
    // below.
    FreshStore::set(QStringLiteral("Options\\HotKeys"), QStringLiteral("Count"), QStringLiteral("6"));
    for (int i = 0; i < 6; ++i) {
        FreshStore::set(QStringLiteral("Options\\HotKeys"), QStringLiteral("Key%1").arg(i), QStringLiteral("Ctrl + %1").arg(i));
        FreshStore::set(QStringLiteral("Options\\HotKeys"), QStringLiteral("Action%1").arg(i), QStringLiteral("Текст %1").arg(i));
    }
    auto w = open();
    w->show();
    auto *tabs = child<QTabBar>(w.get(), "opTabStrip");
    QApplication::setActiveWindow(w.get());
    for (int t = 0; t < tabs->count(); ++t) {
        tabs->setCurrentIndex(t);
        if (t == 7) // a hot key's label with the keyboard's focus
            child<QWidget>(w.get(), "lblActions(2)")->setFocus();
        // Lets the page turn, the layout and the focus take effect before the picture is grabbed.
        QApplication::processEvents();
        // File names count from 1, like the object names of the pages, while the tab index counts
        // from 0.
        EXPECT_TRUE(w->grab().save(dir + QStringLiteral("/settings-page%1.png").arg(t + 1)));
    }
    frmAddReplacment dialog(w.get());
    dialog.setReplacement({QStringLiteral("Н"), QStringLiteral("H")});
    dialog.show();
    QApplication::processEvents();
    EXPECT_TRUE(dialog.grab().save(dir + QStringLiteral("/settings-replacement.png")));
}

// The replacement dialog as a screen reader walks it, empty and filled.
TEST_F(SettingsWindow, ReplacementDialogReadsEachObjectByName)
{
    auto w = open();
    // Two passes, since a filled box might be read by its content and an empty one not at all;
    // both states must give a name to each control.
    for (const bool filled : {false, true}) {
        SCOPED_TRACE(filled);
        frmAddReplacment dialog(w.get());
        if (filled)
            dialog.setReplacement({QStringLiteral("Н"), QStringLiteral("H")});
        dialog.show();
        QApplication::processEvents();
        EXPECT_TRUE(testsupport::announcedAsWindow(&dialog));
        const testsupport::AccessibleControls names = testsupport::accessibleControls(&dialog);
        EXPECT_TRUE(names.unnamed.isEmpty()) << names.unnamed.join(QStringLiteral(", ")).toStdString();
        EXPECT_EQ(testsupport::unreadReport(&dialog), "");
    }
}

#include "test_window.moc"

// Every text box of every page: a paste or a drop that offers nothing (a
// clipboard no program owns) inserts nothing; a text goes in as before.
TEST_F(SettingsWindow, PasteAndDropIntoEveryBox)
{
    auto w = open();
    w->show();
    auto *tabs = w->findChild<QTabBar *>();
    ASSERT_NE(tabs, nullptr);
    int checked = 0;
    for (int page = 0; page < tabs->count(); ++page) {
        tabs->setCurrentIndex(page);
        // checkWindow works on the page in front, so the pages are turned one by one and the
        // numbers of boxes it reports are added up.
        checked += pastecheck::checkWindow(w.get());
    }
    // Without a lower limit the test would also pass if no text box had been found.
    EXPECT_GE(checked, 10);
    w->close();
}

// The window fills its controls from the store before it is shown: a reader
// hears none of those states, whatever page they are on, stored or default.
TEST_F(SettingsWindow, OpeningAnnouncesNoStates)
{
    if (!testsupport::ReaderLog::inSession())
        return;
    // Each value differs from the default the empty window shows, so the load really has to change
    // the state of these controls and could be heard doing it.
    FreshStore::set(kOptions, QStringLiteral("TosserId"), QStringLiteral("2"));
    FreshStore::set(kOptions, QStringLiteral("NetmailPosition"), QStringLiteral("Top"));
    FreshStore::set(kOptions, QStringLiteral("NpEnabled"), QStringLiteral("1"));
    FreshStore::set(kOptions, QStringLiteral("UptimeEnabled"), QStringLiteral("0"));
    FreshStore::set(QStringLiteral("Options\\Process"), QStringLiteral("AllowExternal"), QStringLiteral("1"));
    FreshStore::set(QStringLiteral("Options\\Process"), QStringLiteral("StartUpType"), QStringLiteral("0"));
    // Created before the window, so that a state announced from inside the constructor is recorded
    // too.
    testsupport::AnnouncementLog log;
    auto w = open();
    w->show();
    QApplication::setActiveWindow(w.get());
    // Taken before the controls are asked for their state and before the click, and compared
    // later: it holds what the opening alone announced.
    const QStringList atOpening = log.takeChecked();
    EXPECT_TRUE(child<QRadioButton>(w.get(), "optTosser(2)")->isChecked());
    EXPECT_TRUE(child<QRadioButton>(w.get(), "optNetmailPosition(0)")->isChecked());
    EXPECT_TRUE(child<QCheckBox>(w.get(), "chkNpEnabled")->isChecked());
    EXPECT_TRUE(child<QCheckBox>(w.get(), "chkExtProcess")->isChecked());
    EXPECT_TRUE(child<QRadioButton>(w.get(), "optStartupType(0)")->isChecked());
    // What the user turns is heard.
    child<QCheckBox>(w.get(), "chkNpEnabled")->click();
    {
        EXPECT_EQ(atOpening, QStringList());
        // The box was loaded as ticked, so the click turns it off. The line also proves that the
        // log works, without which the empty list above would mean little.
        EXPECT_EQ(log.takeChecked(), QStringList{QStringLiteral("Разрешить NP unchecked")});
    }
    click(w.get(), "cmdCancel");
}

// Tab and Shift+Tab into each group of radio buttons land on the checked
// one, wherever it stands in the group; the arrows then move and check.
TEST_F(SettingsWindow, RadioGroupsAreEnteredOnTheCheckedButton)
{
    FreshStore::set(kOptions, QStringLiteral("TosserId"), QStringLiteral("2"));
    FreshStore::set(QStringLiteral("Options\\Process"), QStringLiteral("StartUpType"), QStringLiteral("0"));
    // The checked button stands in the middle, at the end and at the start of its group. For the
    // group where it is the last one, no Down is tried, which the null pointer says.
    const struct {
        const char *what;
        int page;
        QStringList group;
        const char *checked, *afterDown;
    } groups[] = {
        {"echo processor", 0,
         {"optTosser(0)", "optTosser(1)", "optTosser(2)", "optTosser(3)", "optTosser(4)", "optTosser(5)"},
         "optTosser(2)", "optTosser(3)"},
        {"netmail position", 2, {"optNetmailPosition(0)", "optNetmailPosition(1)"}, "optNetmailPosition(1)", nullptr},
        {"start of the process", 6, {"optStartupType(0)", "optStartupType(1)"}, "optStartupType(0)", "optStartupType(1)"},
    };
    auto w = open();
    w->show();
    QApplication::setActiveWindow(w.get());
    auto *tabs = child<QTabBar>(w.get(), "opTabStrip");
    for (const auto &g : groups) {
        SCOPED_TRACE(g.what);
        tabs->setCurrentIndex(g.page);
        QList<QWidget *> members;
        for (const QString &name : g.group)
            members << child<QWidget>(w.get(), name.toUtf8());
        QWidget *checked = child<QWidget>(w.get(), g.checked);
        ASSERT_TRUE(static_cast<QRadioButton *>(checked)->isChecked());
        // The Tab stops before and after the group.
        const auto stop = [&](QWidget *from, bool forward) {
            QWidget *x = from;
            do
                x = forward ? x->nextInFocusChain() : x->previousInFocusChain();
            while (x != from && (members.contains(x) || !x->isVisible() || !x->isEnabled()
                                 || !(x->focusPolicy() & Qt::TabFocus) || x->focusProxy()));
            return x;
        };
        QWidget *before = stop(members.first(), false), *after = stop(members.last(), true);
        for (const bool forward : {true, false}) {
            SCOPED_TRACE(forward ? "Tab" : "Shift+Tab");
            // Tab enters the group from the stop before it, Shift+Tab from the stop after it; both
            // have to end on the same, checked button.
            QWidget *from = forward ? before : after;
            from->setFocus(Qt::OtherFocusReason);
            ASSERT_EQ(QApplication::focusWidget(), from);
            if (forward)
                QTest::keyClick(from, Qt::Key_Tab);
            else
                QTest::keyClick(from, Qt::Key_Backtab, Qt::ShiftModifier);
            EXPECT_EQ(QApplication::focusWidget(), checked)
                << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : "none");
            QAccessibleInterface *a = QAccessible::queryAccessibleInterface(QApplication::focusWidget());
            // The same fact from the accessible side: what a screen reader is given is a radio
            // button in checked state.
            EXPECT_TRUE(a && a->role() == QAccessible::RadioButton && a->state().checked);
        }
        if (g.afterDown) {
            QTest::keyClick(checked, Qt::Key_Down);
            QWidget *next = child<QWidget>(w.get(), g.afterDown);
            EXPECT_EQ(QApplication::focusWidget(), next);
            // In a radio group an arrow key moves the focus and checks the new button in one step,
            // so the button to land on is now another one; the lines below leave the group and
            // enter it again to test that.
            EXPECT_TRUE(static_cast<QRadioButton *>(next)->isChecked());
            // Leaving and coming back lands on the button checked now.
            before->setFocus(Qt::OtherFocusReason);
            QTest::keyClick(before, Qt::Key_Tab);
            EXPECT_EQ(QApplication::focusWidget(), next);
        }
    }
    click(w.get(), "cmdCancel");
}

// The first page's fields read by their labels; an editable box's text is its value.
TEST_F(SettingsWindow, FieldsReadByTheirLabels)
{
    FreshStore::set(kOptions, QStringLiteral("UserName0"), QStringLiteral("Иван Петров"));
    FreshStore::set(kOptions, QStringLiteral("AkA0"), QStringLiteral("2:5020/1234.56"));
    FreshStore::set(kOptions, QStringLiteral("MainAddress"), QStringLiteral("2:5020/1234"));
    auto w = open();
    w->show();
    using testsupport::ReadAs;
    // Each row gives the control, its role, its label and, where it matters, its value and checked
    // state. The semaphore's value is left open, and the radio button has none.
    const ReadAs rows[] = {
        {"txtMainAddress", QAccessible::EditableText, QStringLiteral("Основной Адрес:"), QStringLiteral("2:5020/1234")},
        {"cboNames", QAccessible::ComboBox, QStringLiteral("Имя:"), QStringLiteral("Иван Петров")},
        {"cboAkAs", QAccessible::ComboBox, QStringLiteral("AKA:"), QStringLiteral("2:5020/1234.56")},
        {"txtSemaphore", QAccessible::EditableText, QStringLiteral("Флаг нового письма:")},
        {"optTosser(0)", QAccessible::RadioButton, QStringLiteral("Areas.bbs"), std::nullopt, true},
    };
    // The helper returns a description of the first difference, so an empty string means a match
    // and a failure prints what was read instead.
    for (const ReadAs &row : rows)
        EXPECT_EQ(testsupport::readAsMismatch(w.get(), row), QString());
    // No combo box of any page is named by its text.
    for (QComboBox *box : w->findChildren<QComboBox *>()) {
        SCOPED_TRACE(box->objectName().toStdString());
        QAccessibleInterface *a = QAccessible::queryAccessibleInterface(box);
        EXPECT_FALSE(a->text(QAccessible::Name).isEmpty());
        // Compared only when the box has a text; for an empty box the check above, that it has a
        // name at all, is the one that counts.
        if (!box->currentText().isEmpty())
            EXPECT_NE(a->text(QAccessible::Name), box->currentText());
        EXPECT_EQ(a->text(QAccessible::Value), box->currentText());
    }
    click(w.get(), "cmdCancel");
}

namespace {

// What a reader hears until `line` comes, waiting a few seconds at most.
QList<testsupport::Heard> hearUntil(testsupport::AtspiListener &ear, const QString &line)
{
    // Collects across the calls, since takeHeard() empties the listener. When the line does not
    // come in time the list is returned all the same, so the caller can show what was heard
    // instead.
    QList<testsupport::Heard> heard;
    QTest::qWaitFor(
        [&] {
            heard << ear.takeHeard();
            return std::any_of(heard.begin(), heard.end(), [&](const testsupport::Heard &h) { return h.line() == line; });
        },
        3000);
    return heard;
}

QString lines(const QList<testsupport::Heard> &heard)
{
    // Joins the lines for the failure messages of the tests below.
    QStringList l;
    for (const testsupport::Heard &h : heard)
        l << h.line();
    return l.join(QLatin1Char('|'));
}

} // namespace

// Over the AT-SPI bus, as a reader gets them: a combo box that cannot be
// typed into is heard by its label and its value on focus and by its new
// value on each change, and its list has that value selected.
TEST_F(SettingsWindow, ComboBoxValuesReachAReader)
{
    if (!testsupport::ReaderLog::inSession())
        return;
    FreshStore::set(QStringLiteral("Options\\Shemes"), QStringLiteral("ShemeName1"), QStringLiteral("Night"));
    FreshStore::set(QStringLiteral("Options\\Shemes"), QStringLiteral("Sheme1"), QStringLiteral("1 2 3 4 5 6 7 8 9 10"));
    // Hides the fixture's member of the same name within this test; no scripted answers are needed
    // here. The scheme stored above gives the second box two entries, which the Down key below
    // requires.
    const struct { int page; const char *box; QString label; } boxes[] = {
        {7, "cboHotKey", QStringLiteral("Сочетание клавиш")},
        {1, "cboColorsSheme", QStringLiteral("Цветовая схема")},
    };
    auto w = open();
    w->show();
    w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
    testsupport::ReaderLog reader;
    testsupport::AtspiListener &ear = reader.ear();
    for (const auto &b : boxes) {
        SCOPED_TRACE(b.box);
        child<QTabBar>(w.get(), "opTabStrip")->setCurrentIndex(b.page);
        auto *box = child<QComboBox>(w.get(), b.box);
        ASSERT_GE(box->count(), 2);
        box->setCurrentIndex(0);
        // Drops what the page turn and the setCurrentIndex caused, so the next lines heard come
        // from the focus.
        ear.takeHeard();
        box->setFocus();
        const QString first = b.label + QStringLiteral(": ") + box->itemText(0);
        QList<testsupport::Heard> heard = hearUntil(ear, QStringLiteral("focus ") + first);
        auto focus = std::find_if(heard.begin(), heard.end(), [](const auto &h) { return h.kind == testsupport::Heard::Focus; });
        ASSERT_NE(focus, heard.end()) << lines(heard).toStdString();
        EXPECT_EQ(focus->name, first);
        EXPECT_EQ(focus->role, QStringLiteral("combo box"));
        // The object's path on the bus identifies the box. Later events are filtered by it,
        // because other controls may change at the same time.
        const QString path = focus->path;

        QTest::keyClick(box, Qt::Key_Down);
        ASSERT_EQ(box->currentIndex(), 1);
        const QString second = b.label + QStringLiteral(": ") + box->itemText(1);
        heard = hearUntil(ear, QStringLiteral("value 1"));
        // The new name, then the change of the value: a reader that takes a
        // name's change of a combo box for noise reads the box again on the
        // value's, by its new name.
        QStringList changes;
        for (const auto &h : heard)
            if ((h.kind == testsupport::Heard::Name || h.kind == testsupport::Heard::Value) && h.path == path)
                changes << h.line();
        EXPECT_EQ(changes, (QStringList{QStringLiteral("name ") + second, QStringLiteral("value 1")})) << lines(heard).toStdString();
        // Asked over the bus again: the name has not just been announced but is also what a reader
        // gets when it looks the box up.
        EXPECT_EQ(ear.name(path), second);
        // The label is in the name: no relation says it a second time.
        EXPECT_EQ(ear.labels(path), QStringList());

        // The list below the box: the current item, and that one only, selected.
        const QStringList below = ear.children(path);
        // The first child of the box is its list, and the entries are the children of that list.
        ASSERT_FALSE(below.isEmpty());
        QStringList selected;
        for (const QString &item : ear.children(below.first()))
            if (ear.states(item).contains(QStringLiteral("selected")))
                selected << ear.name(item);
        EXPECT_EQ(selected, QStringList{box->itemText(1)});
    }
    click(w.get(), "cmdCancel");
}

// A page turn by keys says the new page's name, whether the focus goes along
// into the page or stays on a button below; once, and on the tabs by their
// own focus.
TEST_F(SettingsWindow, PageTurnsSayThePage)
{
    if (!testsupport::ReaderLog::inSession())
        return;
    const struct { const char *what; Qt::Key key; Qt::KeyboardModifiers mods; int step; } keys[] = {
        {"Ctrl+Tab", Qt::Key_Tab, Qt::ControlModifier, 1},
        {"Ctrl+Shift+Tab", Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier, -1},
    };
    // One field inside the page, two buttons that are there on each page, the import button and
    // the tab strip itself: the places from which the focus either has to move or may stay.
    const char *const places[] = {"txtMainAddress", "cmdOK", "cmdCancel", "cmdImportConfig", "opTabStrip"};
    auto w = open();
    w->show();
    w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
    auto *tabs = child<QTabBar>(w.get(), "opTabStrip");
    testsupport::ReaderLog reader;
    for (const auto &k : keys)
        for (const char *place : places) {
            SCOPED_TRACE(std::string(k.what) + " from " + place);
            tabs->setCurrentIndex(0);
            child<QWidget>(w.get(), place)->setFocus();
            // Lets events still queued from the preparation go out, so that the take() after it
            // removes them.
            QTest::qWait(0);
            reader.take();
            QTest::keyClick(QApplication::focusWidget(), k.key, k.mods);
            // One step from page 0: 1 forwards, and backwards (-1 + 9) % 9 = 8.
            const int now = (k.step + tabs->count()) % tabs->count();
            ASSERT_EQ(tabs->currentIndex(), now);
            const QString page = tabs->tabText(now);
            QStringList heard;
            QTest::qWaitFor(
                [&] {
                    heard << reader.take();
                    return heard.contains(QStringLiteral("notification ") + page) || heard.contains(QStringLiteral("focus ") + page);
                },
                3000);
            // The page's name may arrive as a notification or as a focus, depending on where the
            // focus was. The two counts are added, so hearing it both ways fails as hearing it
            // twice would.
            const qsizetype said = heard.count(QStringLiteral("notification ") + page) + heard.count(QStringLiteral("focus ") + page);
            EXPECT_EQ(said, 1) << heard.join(QLatin1Char('|')).toStdString();
            if (QLatin1String(place) == QLatin1String("opTabStrip"))
                EXPECT_EQ(heard, QStringList{QStringLiteral("focus ") + page});
        }
    click(w.get(), "cmdCancel");
}

// The colour buttons tell their colour in their description, over the bus:
// when met, and anew when a colour is chosen or a scheme brings others.
TEST_F(SettingsWindow, ColourButtonsSayTheirColour)
{
    if (!testsupport::ReaderLog::inSession())
        return;
    FreshStore::set(QStringLiteral("Options\\Shemes"), QStringLiteral("ShemeName1"), QStringLiteral("Night"));
    FreshStore::set(QStringLiteral("Options\\Shemes"), QStringLiteral("Sheme1"), QStringLiteral("1 2 3 4 5 6 7 8 9 10"));
    auto w = open();
    w->show();
    w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
    child<QTabBar>(w.get(), "opTabStrip")->setCurrentIndex(1);
    auto *button = child<QPushButton>(w.get(), "cmdMainText");
    testsupport::ReaderLog reader;
    testsupport::AtspiListener &ear = reader.ear();
    // The description comes with the focus event, so what a reader is told on meeting the button
    // is compared with the words computed from the button's present colour.
    button->setFocus();
    QList<testsupport::Heard> heard = hearUntil(ear, QStringLiteral("focus Основной Текст"));
    auto focus = std::find_if(heard.begin(), heard.end(), [](const auto &h) { return h.kind == testsupport::Heard::Focus; });
    ASSERT_NE(focus, heard.end()) << lines(heard).toStdString();
    EXPECT_EQ(focus->description, ColourWords(VbColor::toQColor(w->buttonColour(MainText))));

    boxes.colorAnswers = {QColor(0xFF, 0x80, 0x00)};
    // Space presses the focused button; its colour dialog is answered by the script. The new
    // description must be announced without the focus leaving the button.
    QTest::keyClick(button, Qt::Key_Space);
    heard = hearUntil(ear, QStringLiteral("description оранжевый, #FF8000"));
    EXPECT_EQ(ear.description(focus->path), QStringLiteral("оранжевый, #FF8000")) << lines(heard).toStdString();

    // Night's main text is 3 (red 3, green 0, blue 0): near black.
    auto *schemes = child<QComboBox>(w.get(), "cboColorsSheme");
    schemes->setFocus();
    QTest::keyClick(schemes, Qt::Key_Down);
    ASSERT_EQ(schemes->currentText(), QStringLiteral("Night"));
    ear.takeHeard();
    // The stored number 3 has its value in the lowest byte, the red one, hence #030000. The
    // description is fetched from the bus by the path kept from the focus event, while the focus
    // is now on the scheme box.
    EXPECT_EQ(ear.description(focus->path), QStringLiteral("чёрный, #030000"));
    click(w.get(), "cmdCancel");
}

// How a colour is told: the nearest plain colour's name, then the exact value.
TEST(ColourWordsTable, NearestNameAndValue)
{
    // The exact value follows the name because the names are coarse: #F0F0F0 and #FFFFFF are both
    // called white and can be told apart by the number alone. The rows include colours that lie
    // off the plain ones, where the nearest name has to be found.
    const struct { QColor colour; const char *words; } cases[] = {
        {QColor(0, 0, 0), "чёрный, #000000"},
        {QColor(255, 255, 255), "белый, #FFFFFF"},
        {QColor(0xFF, 0xFF, 0x00), "жёлтый, #FFFF00"},
        {QColor(0x80, 0xFF, 0x80), "светло-зелёный, #80FF80"},
        {QColor(0xFF, 0x80, 0x00), "оранжевый, #FF8000"},
        {QColor(0xC0, 0x40, 0x00), "коричневый, #C04000"},
        {QColor(0x00, 0x00, 0x90), "тёмно-синий, #000090"},
        {QColor(0xF0, 0xF0, 0xF0), "белый, #F0F0F0"},
        {QColor(0x80, 0xC0, 0xF0), "голубой, #80C0F0"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ColourWords(c.colour), QString::fromUtf8(c.words)) << c.words;
}

namespace {

// The path by which a reader meets a widget on the bus.
QString busPathOf(QWidget *widget)
{
    // Qt's AT-SPI bridge names an object by this prefix and the unique id of its accessible
    // interface, so the path can be computed in the test and compared with the path of an event.
    return QStringLiteral("/org/a11y/atspi/accessible/")
           + QString::number(QAccessible::uniqueId(QAccessible::queryAccessibleInterface(widget)));
}

} // namespace

// Opened, the window says the page it shows, as a page turn does: the focus
// on its tab strip is heard as the focus of the current tab.
TEST_F(SettingsWindow, OpeningSaysTheFirstPage)
{
    if (!testsupport::ReaderLog::inSession())
        return;
    // Created before the window, unlike in the neighbouring tests, because here the announcements
    // of the opening are what is examined.
    testsupport::ReaderLog reader;
    auto w = open();
    w->show();
    w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
    ASSERT_EQ(QApplication::focusWidget(), child<QTabBar>(w.get(), "opTabStrip"));
    QStringList heard;
    QTest::qWaitFor([&] { return (heard << reader.take()).contains(QStringLiteral("focus Основные")); }, 3000);
    // Exactly one focus line in total: a focus that first landed on another control and then moved
    // to the tabs would give two.
    EXPECT_EQ(heard.filter(QStringLiteral("focus ")), QStringList{QStringLiteral("focus Основные")});
    click(w.get(), "cmdCancel");
}

// A page turn from a control inside a page moves the focus into the new page
// before the old one is hidden: nothing of the old page, nor of the buttons
// below the pages, is heard on the way.
TEST_F(SettingsWindow, PageTurnsHearNothingOfTheOldPage)
{
    if (!testsupport::ReaderLog::inSession())
        return;
    // Turns from several fields in both directions, including the two that go round the end: from
    // page 0 back to 8 and from page 8 on to 0.
    const struct {
        const char *what;
        int page;
        const char *from;
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        int to;
    } turns[] = {
        {"Ctrl+Tab from the main address", 0, "txtMainAddress", Qt::Key_Tab, Qt::ControlModifier, 1},
        {"Ctrl+Shift+Tab from the main address", 0, "txtMainAddress", Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier, 8},
        {"Ctrl+Tab from the semaphore", 0, "txtSemaphore", Qt::Key_Tab, Qt::ControlModifier, 1},
        {"Ctrl+Tab from the template", 8, "txtGreeting", Qt::Key_Tab, Qt::ControlModifier, 0},
        {"Ctrl+Shift+Tab from the greeting", 8, "txtGreeting", Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier, 7},
    };
    auto w = open();
    w->show();
    w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
    auto *tabs = child<QTabBar>(w.get(), "opTabStrip");
    auto *pages = w->findChild<QStackedWidget *>();
    ASSERT_NE(pages, nullptr);
    testsupport::ReaderLog reader;
    for (const auto &t : turns) {
        SCOPED_TRACE(t.what);
        tabs->setCurrentIndex(t.page);
        QWidget *from = child<QWidget>(w.get(), t.from);
        ASSERT_TRUE(from);
        from->setFocus();
        QTest::qWait(0);
        ASSERT_EQ(QApplication::focusWidget(), from);
        reader.ear().takeHeard();
        QTest::keyClick(from, t.key, t.mods);
        ASSERT_EQ(tabs->currentIndex(), t.to);
        QWidget *page = pages->widget(t.to);
        // The paths of the new page and of everything inside it, taken after the turn. An event
        // names its object by path, so membership in this list tells whether a focus belongs to
        // the new page.
        QStringList inPage{busPathOf(page)};
        for (QWidget *c : page->findChildren<QWidget *>())
            inPage << busPathOf(c);
        const QString said = QStringLiteral("notification ") + tabs->tabText(t.to);
        QList<testsupport::Heard> heard;
        QTest::qWaitFor(
            [&] {
                heard << reader.ear().takeHeard();
                // The page's notification is the line waited for; the focus events that came
                // before it are in the list by then and are judged below.
                return std::any_of(heard.begin(), heard.end(), [&](const testsupport::Heard &h) { return h.line() == said; });
            },
            3000);
        QStringList focus, lines;
        for (const testsupport::Heard &h : heard) {
            lines << h.line();
            if (h.kind == testsupport::Heard::Focus) {
                focus << h.line();
                EXPECT_TRUE(inPage.contains(h.path)) << "heard outside the new page: " << h.line().toStdString();
            }
        }
        // One focus and no more: an intermediate stop, even inside the new page, would be heard as
        // an extra line.
        EXPECT_EQ(focus.size(), 1) << lines.join(u'|').toStdString();
        EXPECT_TRUE(lines.contains(said)) << lines.join(u'|').toStdString();
        EXPECT_TRUE(page->isAncestorOf(QApplication::focusWidget()));
    }
    click(w.get(), "cmdCancel");
}

// A folder typed into the Netmail page's folder chooser on a real desktop,
// keys sent through the X server by another program: the menu opened by the
// menu key, "Добавить" chosen with Return, then a path typed at 30 ms a key
// while the chooser's completion list comes up under its field. A popup's
// hold on the keyboard is no change of focus: the whole path is in the field
// within a second of the last key.
TEST_F(SettingsWindow, PathTypedIntoTheFolderChooserOnTheDesktop)
{
    if (!testsupport::ReaderLog::inDesktopSession())
        return;
    const QString base = testsupport::scratchDir() + QStringLiteral("/chooser");
    // "second" and "secure" begin alike, as do "inbound" and "incoming", so the chooser has
    // several completions to offer while the path is being typed.
    for (const char *folder : {"inbound/second", "inbound/secure", "incoming", "outbound"})
        ASSERT_TRUE(QDir().mkpath(base + QLatin1Char('/') + QLatin1String(folder)));
    const QString path = base + QStringLiteral("/inbound/second");
    // Takes the scripted double away, since the test is about the real dialog. The guard on the
    // next line puts it back however the test ends, an assertion that returns early included.
    ui::setBackend(nullptr); // the program's own chooser
    const auto back = qScopeGuard([this] { ui::setBackend(&boxes); });
    // True only if the program could be started and ended with code 0; a failed call sends the
    // steps below to 9, which ends the wait.
    const auto xdotool = [](const QStringList &args) { return QProcess::execute(QStringLiteral("xdotool"), args) == 0; };

    auto w = open();
    w->show();
    child<QTabBar>(w.get(), "opTabStrip")->setCurrentIndex(2);
    auto *list = child<QTreeWidget>(w.get(), "lvNetmailDirs");
    list->setFocus();
    w->activateWindow();
    // Both conditions are needed before the first key is sent: the X server delivers keys to the
    // active window, and Qt passes them on to the focused list.
    ASSERT_TRUE(testsupport::soon([&] { return QApplication::activeWindow() == w.get() && QApplication::focusWidget() == list; }));

    // Each step waits for what the one before brought up; the menu and the
    // chooser run loops of their own, so the steps run from a timer.
    int step = 0;
    bool sawCompletion = false;
    QString inField;
    qint64 wholeAfter = -1;
    QElapsedTimer sinceLastKey;
    QProcess typist;
    QTimer steps;
    // A small state machine driven by the timer: 0 opens the menu, 1 chooses its first entry, 2
    // starts the typing, 3 watches it, 4 waits for the path to be whole, 5 is the end, and 9 a
    // failed xdotool call. A step that is not ready yet simply waits for the next tick.
    QObject::connect(&steps, &QTimer::timeout, [&] {
        auto *chooser = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        auto *field = chooser ? chooser->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")) : nullptr;
        switch (step) {
        case 0:
            step = xdotool({QStringLiteral("key"), QStringLiteral("Menu")}) ? 1 : 9;
            break;
        case 1:
            if (qobject_cast<QMenu *>(QApplication::activePopupWidget()))
                step = xdotool({QStringLiteral("key"), QStringLiteral("Return")}) ? 2 : 9;
            break;
        case 2:
            // The field must exist, the chooser must be active and the field must have the focus,
            // or the first characters would go to another control.
            if (field && chooser->isActiveWindow() && QApplication::focusWidget() == field) {
                field->clear();
                // Started without waiting, unlike the single keys above: the typing takes a while,
                // and the event loop has to run meanwhile so that the keys and the completion list
                // are handled.
                typist.start(QStringLiteral("xdotool"), {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("30"), path});
                step = 3;
            }
            break;
        case 3:
            // A popup that is not the chooser itself while the typing goes on is the completion
            // list. Without having seen it the test would not have covered the case it is about.
            if (QApplication::activePopupWidget() && chooser && QApplication::activePopupWidget() != chooser)
                sawCompletion = true;
            if (typist.state() == QProcess::NotRunning) {
                // The clock starts at the first tick that finds the typing finished, so the time
                // measured can fall short of the real one by about one tick of 20 ms.
                sinceLastKey.start();
                step = 4;
            }
            break;
        case 4:
            if (field)
                inField = field->text();
            if (inField == path)
                wholeAfter = sinceLastKey.elapsed();
            // Gives up after five seconds so that a path that stays incomplete ends the test with
            // what is in the field. The chooser is closed by rejecting it, which is why the list
            // has to be empty at the end.
            if (inField == path || sinceLastKey.elapsed() > 5000) {
                if (chooser)
                    chooser->reject();
                step = 5;
            }
            break;
        default:
            break;
        }
    });
    steps.start(20);
    // Any step from 5 on ends the wait, so a failed command (9) stops at once and the message
    // tells where. The minute is the limit for a step that never becomes ready.
    EXPECT_TRUE(testsupport::soon([&] { return step >= 5; }, 60000)) << "stopped at step " << step;
    steps.stop();
    // If the time ran out with the chooser still open, it is closed here; its modal loop would
    // otherwise go on.
    if (auto *chooser = qobject_cast<QFileDialog *>(QApplication::activeModalWidget()))
        chooser->reject();
    EXPECT_TRUE(sawCompletion) << "no completion list came up";
    EXPECT_EQ(inField, path);
    // wholeAfter starts at -1 and is set only when the whole path was seen in the field, so this
    // separates "never complete" from "complete, but late".
    EXPECT_GE(wholeAfter, 0);
    EXPECT_LT(wholeAfter, 1000) << "the path was whole only " << wholeAfter << " ms after the last key";
    EXPECT_EQ(list->topLevelItemCount(), 0) << "nothing was chosen";
}
