// About box: module list, licensee, computer report, byte sizes, what's-new scroller.
#include "AccessibleNames.h"
#include "ReaderLog.h"
#include "Registry.h"
#include "ScriptedUi.h"
#include "SpecialFiles.h"
#include "TestSupport.h"
#include "VbError.h"
#include "WhatsNewScroller.h"
#include "frmAbout.h"
#include "modSystemInfo.h"

#include <QAccessible>
#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLocale>
#include <QPlainTextEdit>
#include <QTabBar>
#include <QTest>
#include <QUrl>
#include <gtest/gtest.h>
#include <memory>
#include <optional>

// Links the about box opened, as the desktop would be asked to open them.
class UrlsOpened : public QObject {
    Q_OBJECT
public:
    // Addresses in the order they were opened, kept as strings. LinksByKeyboard compares the whole
    // list, so an address opened twice shows up as a failure.
    QStringList urls;
public slots:
    // QDesktopServices finds this slot by its name, given as the string "open", and passes it the
    // QUrl. Renaming it or changing its parameter still compiles, but the links would no longer
    // arrive here.
    void open(const QUrl &url) { urls << url.toString(); }
};

namespace {

AboutSource text(const char *s)
{
    // The closure owns its own QString and hands out a copy on each call, so the source can be
    // called repeatedly and does not depend on the pointer passed in.
    return [t = QString::fromUtf8(s)] { return t; };
}
AboutSource failing()
{
    // The return type has to be spelled out: the body only throws, so the lambda would otherwise
    // be deduced as returning void and would not fit a source of text.
    return []() -> QString { throw VbError(VbErr::NoSuchMember); };
}

// Sets the default locale for one scope. The destructor puts the earlier one back even when a test
// leaves early through a failed ASSERT, so later tests do not format numbers in a foreign locale.
class LocaleGuard {
public:
    explicit LocaleGuard(const QLocale &l) { QLocale::setDefault(l); }
    ~LocaleGuard() { QLocale::setDefault(m_old); }

private:
    // Default-constructed, a QLocale is a copy of the current default. Members are initialised
    // before the constructor body runs, so this holds the locale from before setDefault; assigning
    // it after that call would save the new one.
    QLocale m_old;
};

} // namespace

// A line's number comes from its place, not from how many lines succeeded: the reader is 1, the
// plug-ins count from 2, and the address book takes the number after the last plug-in. With two
// plug-ins it is 4, even when one of them throws and its line is missing.
TEST(AboutModules, NumbersFromOneAndKeepsNumbersOfFailedLines)
{
    const struct {
        const char *what;
        ModuleSources sources;
        const char *expected;
    } cases[] = {
        {"reader, two plug-ins, address book",
         {text("Tosscfg 1.0"), {text("Palm"), text("Phone")}, text("Perslist")},
         "1. Tosscfg 1.0\r\n2. Palm\r\n3. Phone\r\n4. Perslist"},
        {"no plug-ins: address book is number 2", {text("Tosscfg"), {}, text("Perslist")}, "1. Tosscfg\r\n2. Perslist"},
        {"failing plug-in is left out, numbers stay",
         {text("Tosscfg"), {failing(), text("Phone")}, text("Perslist")},
         "1. Tosscfg\r\n3. Phone\r\n4. Perslist"},
        {"failing reader", {failing(), {text("Palm")}, text("Perslist")}, "2. Palm\r\n3. Perslist"},
        {"reader not created", {AboutSource(), {}, text("Perslist")}, "2. Perslist"},
        {"failing address book leaves the last line's end", {text("Tosscfg"), {text("Palm")}, failing()},
         "1. Tosscfg\r\n2. Palm\r\n"},
        {"nothing works", {failing(), {failing()}, failing()}, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // The line break belongs to the reader's and the plug-ins' lines, not to the address
        // book's. That is why a failing address book leaves "\r\n" at the end, while a list in
        // which everything fails is empty. An empty AboutSource is treated like one that throws.
        EXPECT_EQ(BuildModuleList(c.sources), QString::fromUtf8(c.expected));
    }
}

TEST(AboutModules, ReadsAboutOfObjectsByName)
{
    QObject reader;
    // QObject declares no "About" property, so setProperty adds a dynamic one. The source has to
    // find it by name at run time.
    reader.setProperty("About", QStringLiteral("Tosscfg 1.0 build 3"));
    QObject noAbout;
    auto gone = std::make_unique<QObject>();
    gone->setProperty("About", QStringLiteral("never shown"));
    const AboutSource goneSource = AboutSourceOf(gone.get());
    // The object dies after its source was made and before the source is called. The source must
    // notice this by itself instead of following the old pointer.
    gone.reset();
    QObject book;
    book.setProperty("About", QStringLiteral("Perslist"));

    const ModuleSources sources{AboutSourceOf(&reader), {AboutSourceOf(&noAbout), goneSource}, AboutSourceOf(&book)};
    // Two plug-ins fail for different reasons, one without the property and one deleted. Both
    // still use up their numbers, 2 and 3, so the address book is 4.
    EXPECT_EQ(BuildModuleList(sources), QStringLiteral("1. Tosscfg 1.0 build 3\r\n4. Perslist"));

    try {
        goneSource();
        // Reached only if the call above did not throw; without it a source that quietly returned
        // text would pass.
        FAIL() << "a released object must fail";
    } catch (const VbError &e) {
        EXPECT_EQ(e.number, VbErr::ObjectNotSet);
    }
    try {
        AboutSourceOf(&noAbout)();
        FAIL() << "an object without About must fail";
    } catch (const VbError &e) {
        // The two failures keep different numbers: a deleted object gives ObjectNotSet, a living
        // one without the property gives NoSuchMember. BuildModuleList treats them alike, so only
        // these direct calls tell them apart.
        EXPECT_EQ(e.number, VbErr::NoSuchMember);
    }
}

TEST(AboutBox, ShowsModulesAndLicensee)
{
    const QString key = QStringLiteral("SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion");
    // Values left by an earlier run would hide the built-in owner and organization, which the next
    // line expects when the key is absent.
    Registry::DeleteRegKey(Registry::HKEY_LOCAL_MACHINE, key);
    EXPECT_EQ(frmAbout::LicenseText(), QStringLiteral("This Product Licensed to:\r\nPetya Zaglushkin - Zaglushkin Ltd."));
    Registry::SaveRegString(Registry::HKEY_LOCAL_MACHINE, key, QStringLiteral("RegisteredOwner"), QStringLiteral("Иван"));
    Registry::SaveRegString(Registry::HKEY_LOCAL_MACHINE, key, QStringLiteral("RegisteredOrganization"), QString());
    // Owner and organization fall back separately. The stored owner replaces the built-in one,
    // while the organization, stored as an empty string, counts as not set and keeps its default.
    EXPECT_EQ(frmAbout::LicenseText(), QStringLiteral("This Product Licensed to:\r\nИван - Zaglushkin Ltd."));
    // The current user's branch is not where the owner is read from.
    Registry::SaveRegString(Registry::HKEY_CURRENT_USER, key, QStringLiteral("RegisteredOrganization"), QStringLiteral("X"));
    EXPECT_EQ(frmAbout::LicenseText(), QStringLiteral("This Product Licensed to:\r\nИван - Zaglushkin Ltd."));

    frmAbout about({text("Tosscfg"), {failing()}, text("Perslist")});
    EXPECT_EQ(about.windowTitle(), QStringLiteral("About Vellora 1.0"));
    auto *modules = about.findChild<QPlainTextEdit *>(QStringLiteral("txtModules"));
    ASSERT_NE(modules, nullptr);
    // QPlainTextEdit splits the list into blocks and gives them back joined by "\n", so the "\r\n"
    // of BuildModuleList is not seen here. The failing plug-in leaves the gap at number 2.
    EXPECT_EQ(modules->toPlainText(), QStringLiteral("1. Tosscfg\n3. Perslist"));
    EXPECT_TRUE(modules->isReadOnly());
    auto *version = about.findChild<QLabel *>(QStringLiteral("lblVersionBuild"));
    ASSERT_NE(version, nullptr);
    EXPECT_EQ(version->text(), QStringLiteral("Version: %1.%2 (Build %3)")
                                   .arg(VLR_VERSION_MAJOR)
                                   .arg(VLR_VERSION_MINOR)
                                   .arg(VLR_VERSION_REVISION));
    // The test wrote to both branches, so both keys go; a remaining owner or organization would
    // change the licence text for whatever runs next.
    Registry::DeleteRegKey(Registry::HKEY_LOCAL_MACHINE, key);
    Registry::DeleteRegKey(Registry::HKEY_CURRENT_USER, key);
}

TEST(AboutBox, ScrollerRunsOnlyOnItsPage)
{
    // Must come before the page is turned to, because the scroller's text begins with this title.
    ui::setAppTitle(QStringLiteral("Vellora 1.0 build 1"));
    frmAbout about;
    auto *tabs = about.findChild<QTabBar *>(QStringLiteral("tabAbout"));
    auto *scroller = about.findChild<WhatsNewScroller *>(QStringLiteral("picTab3"));
    ASSERT_NE(tabs, nullptr);
    ASSERT_NE(scroller, nullptr);
    EXPECT_EQ(tabs->count(), 3);
    // Labels are compared letter for letter, and OpeningSaysTheFirstPage waits for this same word
    // in the reader's log. A change to the label has to reach both tests.
    EXPECT_EQ(tabs->tabText(0), QStringLiteral("Genaral"));
    EXPECT_EQ(tabs->tabText(2), QStringLiteral("What Is New?"));
    EXPECT_FALSE(scroller->isRunning());

    tabs->setCurrentIndex(2);
    EXPECT_TRUE(scroller->isRunning());
    // The title is 19 characters long and gets 20 blanks in front, the same count
    // TextReadsTheFileWithoutChangingIt works out for WhatsNewText.
    EXPECT_TRUE(scroller->text().startsWith(QString(20, QLatin1Char(' ')) + QStringLiteral("Vellora 1.0 build 1\n")));
    // Two steps move the text off its starting place. Without them the check on coming back would
    // hold even if the page never reset its position.
    scroller->step();
    scroller->step();
    tabs->setCurrentIndex(1);
    EXPECT_FALSE(scroller->isRunning());
    auto *computer = about.findChild<QPlainTextEdit *>(QStringLiteral("txtComputer"));
    ASSERT_NE(computer, nullptr);
    EXPECT_TRUE(computer->toPlainText().startsWith(QStringLiteral("The OS Codename =")));

    tabs->setCurrentIndex(2);
    EXPECT_EQ(scroller->textTop(), scroller->height()) << "coming back starts below the page";
    // Closing the box while the scroller runs is a separate way to stop it, apart from turning to
    // another page.
    about.reject();
    EXPECT_FALSE(scroller->isRunning());
}

// By keyboard: from the tabs, Right to "What Is New?" and Tab reach the page,
// which reads to a screen reader as a text named after its tab, its whole
// text as the description.
TEST(AboutBox, WhatIsNewPageIsReadByKeyboard)
{
    ui::setAppTitle(QStringLiteral("Vellora 1.0 build 1"));
    frmAbout about;
    about.show();
    // QApplication::focusWidget() gives null while no window of the program is active, and the key
    // presses below are sent to whatever it returns.
    QApplication::setActiveWindow(&about);
    auto *tabs = about.findChild<QTabBar *>(QStringLiteral("tabAbout"));
    auto *scroller = about.findChild<WhatsNewScroller *>(QStringLiteral("picTab3"));
    ASSERT_TRUE(tabs && scroller);
    tabs->setFocus();
    // The focus widget is asked for anew before each key because the focus moves: two Rights go
    // from page 0 to page 2 on the tab strip, then Tab leaves the strip for the page.
    for (Qt::Key key : {Qt::Key_Right, Qt::Key_Right, Qt::Key_Tab})
        QTest::keyClick(QApplication::focusWidget(), key);
    EXPECT_EQ(tabs->currentIndex(), 2);
    ASSERT_EQ(QApplication::focusWidget(), scroller);
    QAccessibleInterface *a = QAccessible::queryAccessibleInterface(scroller);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->role(), QAccessible::StaticText);
    EXPECT_EQ(a->text(QAccessible::Name), QStringLiteral("What Is New?"));
    // The blanks that centre the title are left out of what is read, hence the trimmed comparison.
    EXPECT_EQ(a->text(QAccessible::Description), scroller->text().trimmed());
    EXPECT_TRUE(a->text(QAccessible::Description).startsWith(QStringLiteral("Vellora 1.0 build 1")));
    // Another text set on the page is the one read.
    scroller->setText(QStringLiteral("Новое в этой версии\nСтрока 2"));
    // The same interface object is asked again, so the description has to be taken from the
    // scroller at each query and not stored when the interface was made.
    EXPECT_EQ(a->text(QAccessible::Description), QStringLiteral("Новое в этой версии\nСтрока 2"));
    // With this variable set to a directory, the test also saves a picture of the page there.
    // Unset, it skips the whole block.
    const QString shots = qEnvironmentVariable("VLR_ABOUT_SHOTS");
    if (!shots.isEmpty()) {
        scroller->setText(WhatsNewText(ui::appTitle(), testsupport::binDir()));
        scroller->start();
        // start() puts the text's top at the page's lower edge and a step lifts it by one pixel,
        // so half the height in steps brings it to the middle: at height 200, 100 steps leave the
        // top at 100.
        for (int i = 0; i < scroller->height() / 2; ++i)
            scroller->step();
        QApplication::processEvents();
        EXPECT_TRUE(about.grab().save(shots + QStringLiteral("/about-whatsnew.png")));
    }
    about.reject();
}

// The web page and mail links by keyboard: Tab from the module list reaches
// each in turn, Enter or Space opens what a click opens; each reads as a link
// named by its text.
TEST(AboutBox, LinksByKeyboard)
{
    UrlsOpened opened;
    // While a handler is set, openUrl for that scheme calls the object's slot instead of starting
    // a browser or mail program, so the test sees the address and nothing opens on the desktop.
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &opened, "open");
    QDesktopServices::setUrlHandler(QStringLiteral("mailto"), &opened, "open");
    const struct {
        const char *what;
        int tabs;
        Qt::Key key;
        const char *link, *url;
    } cases[] = {
        {"web page by Enter", 1, Qt::Key_Return, "lblUrl", "https://vellora.example.org/"},
        {"mail by Enter", 2, Qt::Key_Return, "lblMail", "mailto:vellora@example.org?subject=VLR_Question "},
        {"mail by Space", 2, Qt::Key_Space, "lblMail", "mailto:vellora@example.org?subject=VLR_Question "},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // The recorder is shared by the three cases, whereas the box is built anew for each, so
        // that focus starts from the same state.
        opened.urls.clear();
        frmAbout about;
        about.show();
        QApplication::setActiveWindow(&about);
        // Tabs are counted from the module list: one Tab gives the web link, two the mail link. A
        // new control placed between them in the tab order changes the counts in the table.
        about.findChild<QPlainTextEdit *>(QStringLiteral("txtModules"))->setFocus();
        for (int i = 0; i < c.tabs; ++i)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        auto *link = about.findChild<QLabel *>(QString::fromLatin1(c.link));
        ASSERT_TRUE(link);
        ASSERT_EQ(QApplication::focusWidget(), link);
        QAccessibleInterface *a = QAccessible::queryAccessibleInterface(link);
        ASSERT_TRUE(a);
        EXPECT_EQ(a->role(), QAccessible::Link);
        EXPECT_EQ(a->text(QAccessible::Name), link->text());
        QTest::keyClick(link, c.key);
        // Exact comparison of the whole list: one press opens one address, and the blank that ends
        // the mail subject is part of it.
        EXPECT_EQ(opened.urls, QStringList{QString::fromLatin1(c.url)});
        // Return in a dialog normally presses its default button, so the link has to consume the
        // key itself; otherwise the box would close behind the opened page.
        EXPECT_TRUE(about.isVisible()) << "Enter on a link is not the box's OK";
        about.reject();
    }
    // Handlers are registered for the whole process, while the recorder is local to this test, so
    // the schemes are released before it goes out of scope.
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    QDesktopServices::unsetUrlHandler(QStringLiteral("mailto"));
}

// Each page of the box as a screen reader walks it: every object it reads has
// a name, the tab list is not named like one of its tabs.
TEST(AboutBox, EveryPageReadsEachObjectByName)
{
    frmAbout about;
    about.show();
    auto *tabs = about.findChild<QTabBar *>(QStringLiteral("tabAbout"));
    ASSERT_TRUE(tabs);
    for (int t = 0; t < tabs->count(); ++t) {
        SCOPED_TRACE(tabs->tabText(t).toStdString());
        tabs->setCurrentIndex(t);
        // The report is built for the page currently shown, so it is taken again after every turn.
        // An empty report means nothing was found unread, and a failure prints the report itself.
        EXPECT_EQ(testsupport::unreadReport(&about), "");
    }
    about.reject();
}

TEST(WhatsNew, ScrollsUpAndStartsAgainBelowThePage)
{
    WhatsNewScroller s;
    s.resize(200, 50);
    s.setText(QStringLiteral("one\ntwo\nthree"));
    s.start();
    // The page is 50 pixels high, so a top of 50 puts the text just below the visible part.
    EXPECT_EQ(s.textTop(), 50);
    ASSERT_GT(s.textHeight(), 0);
    s.step();
    EXPECT_EQ(s.textTop(), 49);
    // From 49 down to -height, then once more past it.
    for (int i = 0; i < 49 + s.textHeight(); ++i)
        s.step();
    // At minus its own height the text has just left the upper edge. With a text 30 pixels high,
    // 49 + 30 = 79 steps lead from 49 to -30, and this position is still held for one step before
    // the jump back to 50.
    EXPECT_EQ(s.textTop(), -s.textHeight());
    s.step();
    EXPECT_EQ(s.textTop(), 50);
    s.stop();
}

TEST(WhatsNew, TextReadsTheFileWithoutChangingIt)
{
    const QString dir = testsupport::scratchDir() + QStringLiteral("/whatsnew");
    QDir().mkpath(dir);
    const QString file = dir + QStringLiteral("/WhatsNew.txt");
    // The directory may survive from an earlier run, and the first check needs the file to be
    // absent.
    QFile::remove(file);

    const QString title = QStringLiteral("Vellora 1.0 build 1"); // 19 characters: 20 blanks before it
    const QString head = QString(20, QLatin1Char(' ')) + title + QLatin1Char('\n');
    EXPECT_EQ(WhatsNewText(title, dir), head);
    EXPECT_FALSE(QFile::exists(file)) << "a missing file is not created";

    const struct {
        const char *what;
        QByteArray bytes;
        QString body;
    } cases[] = {
        {"CR LF", "a\r\nb\r\n", QStringLiteral("a\nb\n")},
        {"lone CR", "a\rb", QStringLiteral("a\nb")},
        {"UTF-8", "\xd0\x9d\xd0\xbe\xd0\xb2\xd0\xbe\xd0\xb5\n", QStringLiteral("Новое\n")},
        {"Windows-1251", "\xcd\xee\xe2\xee\xe5", QStringLiteral("Новое")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // The case before left the file read-only, so write permission has to come back before the
        // new bytes go in. In the first case there is no file yet and the call has no effect.
        QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner);
        ASSERT_TRUE(testsupport::writeFile(file, c.bytes));
        // Reading has to work without write permission, as for a file in an installed program
        // directory.
        QFile::setPermissions(file, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
        // Both "\r\n" and a lone "\r" come out as "\n". The encoding is recognised from the bytes:
        // CD EE is not valid UTF-8, since EE cannot continue a sequence, so that case is read as
        // Windows-1251.
        EXPECT_EQ(WhatsNewText(title, dir), head + c.body);
        EXPECT_EQ(testsupport::readFile(file), c.bytes);
    }
    // A title longer than the line gets no blanks.
    EXPECT_TRUE(WhatsNewText(QString(70, QLatin1Char('x')), dir).startsWith(QLatin1Char('x')));
    // Leaves the file writable, so that a later run can replace it.
    QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner);
}

TEST(SystemInfo, FormatByteSizeInEnglishLocale)
{
    // Separators follow the default locale, so without the guard the expected strings would depend
    // on the machine's settings.
    LocaleGuard guard(QLocale(QLocale::English, QLocale::UnitedStates));
    const struct {
        // Needs 64 bits: the terabyte case is far beyond what a 32-bit integer holds.
        qint64 n;
        const char *expected;
    } cases[] = {
        {-1, "0.0KB (0 bytes)"},
        {0, "0 bytes"},
        {1023, "1,023 bytes"},
        {1024, "1.00KB (1,024 bytes)"},
        {10239, "10.00KB (10,239 bytes)"},
        {10240, "10.0KB (10,240 bytes)"},
        {1023999, "1000.0KB (1,023,999 bytes)"},
        {1024000, "0.98MB (1,024,000 bytes)"},
        {10240000, "9.8MB (10,240,000 bytes)"},
        {536870912, "512.0MB (536,870,912 bytes)"},
        {1073741824, "1.00GB (1,073,741,824 bytes)"},
        {2147483647, "2.00GB (2,147,483,647 bytes)"},
        {17179869184LL, "16.0GB (17,179,869,184 bytes)"},
        {2199023255552LL, "2.00TB (2,199,023,255,552 bytes)"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.n);
        // The unit changes at 1000 of the smaller one, not at 1024: 1,023,999 bytes are 999.999 KB
        // and print as 1000.0KB, while 1,024,000 are exactly 1000 KB and become 1,024,000 /
        // 1,048,576 = 0.98MB. Decimals are chosen before rounding: 10,239 bytes are 9.999 KB, keep
        // two places and print 10.00KB, while 10,240 print 10.0KB.
        EXPECT_EQ(modSystemInfo::FormatByteSize(c.n), QString::fromUtf8(c.expected));
    }
}

TEST(SystemInfo, FormatByteSizeFollowsTheUsersLocale)
{
    LocaleGuard guard(QLocale(QLocale::German, QLocale::Germany));
    // 1536 / 1024 = 1.5 with two places. German swaps the signs, a comma for decimals and a dot
    // between thousands, in both numbers of the text.
    EXPECT_EQ(modSystemInfo::FormatByteSize(1536), QStringLiteral("1,50KB (1.536 bytes)"));
    EXPECT_EQ(modSystemInfo::FormatByteSize(536870912), QStringLiteral("512,0MB (536.870.912 bytes)"));
}

TEST(SystemInfo, ComputerPageText)
{
    // A local report filled by hand, so the text does not depend on this machine and the shared
    // modSystemInfo::Report stays untouched.
    modSystemInfo::SystemReport r;
    r.OSName = QStringLiteral("Debian GNU/Linux 12 (bookworm)");
    r.OSType = 0;
    r.OSVersion = QStringLiteral("12");
    r.OSBuild = QStringLiteral("6.1.0-18-amd64");
    r.ServicePack = QStringLiteral("#1 SMP Debian 6.1.76-1");
    r.NumberOfProcessors = 8;
    r.ProcessorType = QStringLiteral("Intel(R) Core(TM) i7");
    r.ProcessorSpeed = QStringLiteral("2400 MHz");
    r.InstalledMemory = QStringLiteral("512.0MB (536,870,912 bytes)");
    // The layout is fixed to the character: no blank after the first "=", an empty line between
    // the groups, and no line break after the last line. The type is put in as a bare number, so 0
    // reads "Windows 0".
    EXPECT_EQ(modSystemInfo::ComputerText(r),
              QStringLiteral("The OS Codename =Debian GNU/Linux 12 (bookworm)\r\n"
                             "The Type of OS = Windows 0\r\n"
                             "The OS Version = 12\r\n"
                             "The OS Build = 6.1.0-18-amd64\r\n"
                             "The OS ServicePack = #1 SMP Debian 6.1.76-1\r\n"
                             "\r\n"
                             "The # of CPUs installed = 8\r\n"
                             "The Type of CPU = Intel(R) Core(TM) i7\r\n"
                             "The CPU Speed = 2400 MHz\r\n"
                             "\r\n"
                             "The Installed RAM = 512.0MB (536,870,912 bytes)"));
}

TEST(SystemInfo, ParsesCpuAndMemoryFiles)
{
    const struct {
        const char *what;
        const char *cpuinfo;
        qint32 count;
        const char *type;
        qint64 mhz;
    } cases[] = {
        {"x86, two cores",
         "processor\t: 0\nvendor_id\t: GenuineIntel\nmodel name\t: Intel(R) Xeon(R) CPU\ncpu MHz\t\t: 2394.567\n\n"
         "processor\t: 1\nmodel name\t: Intel(R) Xeon(R) CPU\ncpu MHz\t\t: 1200.000\n",
         2, "Intel(R) Xeon(R) CPU", 2395},
        {"ARM without model or speed", "processor\t: 0\nBogoMIPS\t: 48.00\n\nprocessor\t: 1\nBogoMIPS\t: 48.00\n", 2, "",
         0},
        {"old ARM names the model under Processor", "Processor\t: ARMv7 rev 5 (v7l)\nprocessor\t: 0\n", 1,
         "ARMv7 rev 5 (v7l)", 0},
        {"empty", "", 0, "", 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const auto facts = modSystemInfo::ParseCpuInfo(QString::fromUtf8(c.cpuinfo));
        // Processors are counted by lines whose key is "processor" in lower case. In the old ARM
        // text the capitalised "Processor" line gives the model instead, so the count there is 1,
        // not 2.
        EXPECT_EQ(facts.count, c.count);
        EXPECT_EQ(facts.type, QString::fromUtf8(c.type));
        // Speed comes from the first processor and is rounded: 2394.567 gives 2395, and the second
        // core's 1200 does not replace it. Without a speed line it is 0.
        EXPECT_EQ(facts.mhz, c.mhz);
    }
    EXPECT_EQ(modSystemInfo::ParseMemTotal(QStringLiteral("MemTotal:       16316412 kB\nMemFree: 1 kB\n")),
              16316412LL * 1024);
    EXPECT_EQ(modSystemInfo::ParseMemTotal(QStringLiteral("MemFree: 1 kB\n")), -1);
    EXPECT_EQ(modSystemInfo::ParseMemTotal(QStringLiteral("MemTotal: lots kB\n")), -1);
    // The digits fit into 64 bits, but times 1024 they make about 1.02e20, above the limit of
    // about 9.22e18. The result is -1, as for a missing or unreadable line, and not a wrapped
    // number.
    EXPECT_EQ(modSystemInfo::ParseMemTotal(QStringLiteral("MemTotal: 99999999999999999 kB\n")), -1);
}

TEST(SystemInfo, ReadsThisComputer)
{
    // Fills the shared Report that is read below. The values belong to the machine running the
    // test, so the checks look at their form and not at exact figures.
    ASSERT_TRUE(modSystemInfo::GetSystemInformation());
    const auto &r = modSystemInfo::Report;
    EXPECT_GT(r.NumberOfProcessors, 0);
    EXPECT_FALSE(r.ProcessorType.isEmpty());
    EXPECT_TRUE(r.ProcessorSpeed.endsWith(QStringLiteral(" MHz")));
    // The closing bracket appears when FormatByteSize writes a unit before the byte count, so a
    // memory size of plain "0 bytes" fails here.
    EXPECT_TRUE(r.InstalledMemory.endsWith(QStringLiteral(" bytes)")));
    EXPECT_FALSE(r.OSBuild.isEmpty());
}

// A FIFO or an oversized file in place of WhatsNew.txt gives the title alone
// at once and says why; a missing file is no failure.
TEST(WhatsNew, SpecialFilesAreRefusedWithAReason)
{
    const QString dir = testsupport::scratchDir() + QStringLiteral("/whatsnew-special");
    QDir(dir).removeRecursively();
    QDir().mkpath(dir);
    const QString file = dir + QStringLiteral("/WhatsNew.txt");
    const QString title = QStringLiteral("Vellora");
    // 26 blanks centre a 7-character title on the same axis as 20 blanks do a 19-character one: 26
    // + 7 + 26 and 20 + 19 + 20 both make 59.
    const QString head = QString(26, QLatin1Char(' ')) + title + QLatin1Char('\n');
    {
        FileRefusal refusal;
        EXPECT_EQ(WhatsNewText(title, dir, &refusal), head);
        // The caller tells "no file" from "file refused" by this number alone, since the returned
        // text is the same in both cases.
        EXPECT_EQ(refusal.number, 0) << "missing";
    }
    const struct {
        const char *what;
        bool fifo;
        qint64 size;
        const char *reason;
    } cases[] = {
        {"FIFO", true, 0, "Не обычный файл"},
        {"one byte past the bound", false, kMaxWhatsNewBytes + 1, "Файл больше 1 МБ"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Optional because only the FIFO case needs it; declared outside the if so that the pipe
        // is still there while WhatsNewText runs.
        std::optional<testsupport::FifoTrap> fifo;
        if (c.fifo)
            fifo.emplace(file);
        else
            ASSERT_TRUE(testsupport::makeSparseFile(file, c.size));
        FileRefusal refusal;
        EXPECT_EQ(WhatsNewText(title, dir, &refusal), head);
        // Both refusals carry the same number; the description sets them apart, with the reason
        // first and the file's path last.
        EXPECT_EQ(refusal.number, 75);
        EXPECT_TRUE(refusal.description.startsWith(QString::fromUtf8(c.reason))) << refusal.description.toStdString();
        EXPECT_TRUE(refusal.description.endsWith(file));
        if (fifo) {
            // Opening a FIFO for reading normally blocks until someone writes to it, which would
            // freeze the about box. The refusal must come without such a wait.
            EXPECT_FALSE(fifo->waited());
        }
        // The trap is let go before its path is removed, and the path has to be free because the
        // next case creates its own file there.
        fifo.reset();
        QFile::remove(file);
    }
}

#include "test_about.moc"

// Opened, the about box says the page it shows, as a page turn does: its
// tab strip takes the focus and is heard as the focus of the current tab;
// turning to another page from a control inside a page hears nothing of the
// page left.
TEST(AboutBox, OpeningSaysTheFirstPage)
{
    // Without a session in which the reader's log can be kept there is nothing to listen to, and
    // the test ends as passed.
    if (!testsupport::ReaderLog::inSession())
        return;
    // Created before the box, so that what is said while the box opens is already being recorded.
    testsupport::ReaderLog reader;
    frmAbout about({text("Tosscfg")});
    about.show();
    about.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&about));
    auto *tabs = about.findChild<QTabBar *>(QStringLiteral("tabAbout"));
    ASSERT_NE(tabs, nullptr);
    ASSERT_EQ(QApplication::focusWidget(), tabs);
    QStringList heard;
    // Lines arrive over time, so each poll adds the newly taken ones to those heard before and
    // stops once the expected one is there. A timeout is not checked here; the comparison below
    // then fails and shows what was heard.
    QTest::qWaitFor([&] { return (heard << reader.take()).contains(QStringLiteral("focus Genaral")); }, 3000);
    // The whole filtered list is compared, so a second focus line, for a control inside the page
    // or the same tab again, fails too.
    EXPECT_EQ(heard.filter(QStringLiteral("focus ")), QStringList{QStringLiteral("focus Genaral")});
    // A turn by the tabs is heard as before: the new tab.
    QTest::keyClick(tabs, Qt::Key_Right);
    // Drops just the lines already taken. What the key press caused is still waiting in the reader
    // and is collected by the next take().
    heard.clear();
    QTest::qWaitFor([&] { return (heard << reader.take()).contains(QStringLiteral("focus Computer")); }, 3000);
    EXPECT_EQ(heard.filter(QStringLiteral("focus ")), QStringList{QStringLiteral("focus Computer")});
    about.close();
}
